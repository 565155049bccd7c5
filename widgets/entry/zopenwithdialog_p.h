/*
 * Keeps the state and helper steps of the open-with dialog out of its exported header, which holds
 * nothing but a pointer to this class. The dialog owns the object through a unique_ptr and q leads
 * back to the dialog, so the object never outlives it.
 */
#ifndef ZOPENWITHDIALOG_P_H
#define ZOPENWITHDIALOG_P_H

#include <zservice.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Forward declarations are enough, because these classes appear below only as pointers.
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class ZApplicationView;
class ZCollapsibleGroupBox;
class ZOpenWithDialog;
class ZUrlRequester;

class ZOpenWithDialogPrivate
{
public:
    explicit ZOpenWithDialogPrivate(ZOpenWithDialog *qq)
        : q(qq)
    {
    }

    void setMimeTypeFromUrls(const QList<QUrl> &urls);
    void setMimeType(const QString &name);
    void init(const QString &text, const QString &value);
    bool storeChoice();
    // False when a file could not be written (named in failedFiles).
    bool rememberAssociation(const QString &id);
    void saveHistory();
    bool writeDesktopFile(const QString &path, const QString &fullExec, const QString &typed, const QString &terminalProgram);
    void reportFailedFiles();

    // Fixed at construction and not owned: the dialog owns this object, not the reverse.
    ZOpenWithDialog *const q;
    bool saveNewApplications = false;
    bool terminalDirty = false;
    ZService::Ptr curService;
    ZApplicationView *view = nullptr;
    ZUrlRequester *edit = nullptr;
    QString command;
    QLabel *label = nullptr;
    QString mimeType;
    QString mimeTypeComment;
    ZCollapsibleGroupBox *terminalGroup = nullptr;
    QCheckBox *terminal = nullptr;
    QCheckBox *remember = nullptr;
    QCheckBox *noCloseOnExit = nullptr;
    ZService::Ptr chosenService;
    QDialogButtonBox *buttonBox = nullptr;

    QStringList failedFiles;
};

#endif
