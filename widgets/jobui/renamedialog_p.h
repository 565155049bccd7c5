#ifndef VESK_RENAMEDIALOG_P_H
#define VESK_RENAMEDIALOG_P_H

#include "veskwidgets_export.h"
#include "zfileitem.h"

#include <QString>
#include <QUrl>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace Vesk
{
class RenameDialog;

namespace RenameDialogCompare
{
enum Result {
    Identical = 0,
    SeemIdentical = 1,
    Different = 2,
};

/**
 * Compares two local files of @p size bytes by three 4096-byte blocks
 * (start, middle, end): identical when they cover the whole file, else
 * seemingly identical. Only regular files are opened, without blocking,
 * so that a FIFO or a device named as either file cannot hang the caller.
 */
VESKWIDGETS_TESTS_EXPORT Result compareFiles(const QString &first, const QString &second);
}

class RenameDialogPrivate
{
public:
    QPushButton *cancelButton = nullptr;
    QPushButton *renameButton = nullptr;
    QPushButton *skipButton = nullptr;
    QToolButton *overwriteButton = nullptr;
    QAction *overwriteWhenOlderAction = nullptr;
    QPushButton *resumeButton = nullptr;
    QPushButton *suggestNameButton = nullptr;
    QCheckBox *applyAllCheckBox = nullptr;
    QLineEdit *nameEdit = nullptr;

    QUrl srcUrl;
    QUrl destUrl;

    bool srcPreviewPending = false;
    bool destPreviewPending = false;
    QLabel *srcPreviewLabel = nullptr;
    QLabel *destPreviewLabel = nullptr;
    QScrollArea *srcScrollArea = nullptr;
    QScrollArea *destScrollArea = nullptr;

    ZFileItem srcItem;
    ZFileItem destItem;

    // Not among the dialog's answers: whether resizePanels already ran.
    bool previewsStarted = false;

    /** The decoded file name of the destination, as the name field shows it. */
    QString destName() const;
    void setName(const QString &name);
    /** One preview job per side; a side whose preview fails shows its icon. */
    void startPreviews(RenameDialog *q);
};
}

#endif
