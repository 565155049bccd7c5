#ifndef ZOPENWITHDIALOG_H
#define ZOPENWITHDIALOG_H

#include "veskwidgets_export.h"

#include <zservice.h>

#include <QDialog>
#include <QList>
#include <QUrl>

#include <memory>

class ZOpenWithDialogPrivate;

/**
 * Lets the user choose the application that opens some URLs or a MIME
 * type: one from the tree of installed applications, filtered by what is
 * typed, or a typed command line.
 *
 * After the dialog was accepted, service() is the service to launch and
 * text() the command line (the terminal command when "Run in terminal"
 * was checked). When the user asks to remember the choice, or
 * setSaveNewApplications() is on, a typed command gets a desktop file of
 * its own and the MIME type is associated with the chosen application in
 * "mimeapps.list". A file that cannot be written is reported in an error
 * box; the choice is then used this once and the dialog still accepts.
 *
 * Always modal; object name "openwith".
 */
class VESKWIDGETS_EXPORT ZOpenWithDialog : public QDialog
{
    Q_OBJECT

public:
    /** For @p urls; the MIME type is that of a single URL. */
    explicit ZOpenWithDialog(const QList<QUrl> &urls, QWidget *parent = nullptr);
    /** With the label @p text and the initial command @p value. */
    ZOpenWithDialog(const QList<QUrl> &urls, const QString &text, const QString &value, QWidget *parent = nullptr);
    /** With a MIME type; an empty @p mimeType takes that of a single URL. */
    ZOpenWithDialog(const QList<QUrl> &urls, const QString &mimeType, const QString &text, const QString &value, QWidget *parent = nullptr);
    /** The application of a file type. */
    ZOpenWithDialog(const QString &mimeType, const QString &value, QWidget *parent = nullptr);
    /** Any program, without URLs or MIME type. */
    explicit ZOpenWithDialog(QWidget *parent = nullptr);
    ~ZOpenWithDialog() override;

    /** The command line of the choice: the terminal command when one was built, else the typed text. */
    QString text() const;
    /** The chosen service once the dialog was accepted; null before. */
    ZService::Ptr service() const;

    /** When on, an accepted typed command always gets a desktop file of its own. */
    void setSaveNewApplications(bool b);
    void hideRunInTerminal();
    void hideNoCloseOnExit();

public Q_SLOTS:
    void slotSelected(const QString &name, const QString &exec);
    void slotHighlighted(const QString &name, const QString &exec);
    void slotTextChanged();
    void slotTerminalToggled(bool);
    void accept() override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    friend class ZOpenWithDialogPrivate;
    std::unique_ptr<ZOpenWithDialogPrivate> const d;
};

#endif
