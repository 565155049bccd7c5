#ifndef VESK_JOBUIDELEGATE_H
#define VESK_JOBUIDELEGATE_H

#include "jobuidelegateextension.h"
#include "veskwidgets_export.h"
#include "zdialogjobuidelegate.h"

#include <QList>

#include <memory>

class QWidget;

Q_DECLARE_INTERFACE(Vesk::JobUiDelegateExtension, "JobUiDelegateExtension")

namespace Vesk
{
class JobUiDelegatePrivate;

/**
 * The UI delegate of the widgets library: what jobs ask the user, in
 * dialogs. Loading the library installs a factory of these as the default
 * (so every job made by the core library's factory functions gets one)
 * and one static delegate as the default JobUiDelegateExtension.
 *
 * Jobs ask asynchronously through the four handlers each delegate owns as
 * direct children: Vesk::WidgetsUntrustedProgramHandler,
 * Vesk::WidgetsOpenWithHandler, Vesk::WidgetsOpenOrExecuteFileHandler and
 * Vesk::WidgetsAskUserActionHandler, or the objects given in place of
 * them. The JobUiDelegateExtension operations ask synchronously, in modal
 * dialogs run in a nested event loop.
 *
 * Widgets exist only under a QApplication, and on its thread. In any other
 * program, and when asked from another thread, no dialog is built: a
 * question logs a warning and gets the answer of a job that had nobody to
 * ask (cancel, do not delete, Cancel); answers the user kept still come.
 *
 * qobject_cast<Vesk::JobUiDelegateExtension *>() answers the extension
 * part of a delegate.
 */
class VESKWIDGETS_EXPORT JobUiDelegate : public ZDialogJobUiDelegate, public JobUiDelegateExtension
{
    Q_OBJECT
    Q_INTERFACES(Vesk::JobUiDelegateExtension)

public:
    /** Part of the signature of the constructor that takes handlers. */
    enum class Version {
        V2,
    };

    /** No window, no flags, the default handlers. */
    JobUiDelegate();
    /** As JobUiDelegate(Version::V2, flags, window, {}). */
    JobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window);
    /**
     * @p ifaces are handler objects used in place of the default ones: each
     * becomes a child of the delegate and serves the first of the four
     * handler interfaces it implements (a later object for the same
     * interface wins). Interfaces left without an object get the widget
     * handler of the library.
     */
    JobUiDelegate(Version version, ZJobUiDelegate::Flags flags, QWidget *window, const QList<QObject *> &ifaces);
    ~JobUiDelegate() override;

    /**
     * The window of this delegate's dialogs, and of its job; the widget
     * handlers get it too (handlers of other classes are left alone).
     */
    virtual void setWindow(QWidget *window);

    /** Forgets @p window in the registry of the windows that delegates were given. */
    static void unregisterWindow(QWidget *window);

    /**
     * The conflict question, modal to the job's window. A job that ends
     * while it is open closes it with AnswerCancel. @p newDest is always
     * set, to the path of the free name for AnswerAutoRename and of the
     * typed one otherwise.
     */
    RenameDialog_Result askFileRename(ZJob *job,
                                      const QString &title,
                                      const QUrl &src,
                                      const QUrl &dest,
                                      Vesk::RenameDialog_Options options,
                                      QString &newDest,
                                      quint64 sizeSrc,
                                      quint64 sizeDest,
                                      const QDateTime &ctimeSrc,
                                      const QDateTime &ctimeDest,
                                      const QDateTime &mtimeSrc,
                                      const QDateTime &mtimeDest) override;

    /** The skip question, modal to the job's window; closed with AnswerCancel when the job ends. */
    SkipDialog_Result askSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &errorText) override;

    /**
     * True to go ahead. Unless forced, asks only when the user's setting in
     * "veskrc" (group "Confirmations": "ConfirmDelete", "ConfirmTrash",
     * "ConfirmEmptyTrash") says so; "Do not ask again" turns that setting off.
     */
    bool askDeleteConfirmation(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType) override;

    /**
     * A worker's message box; answers 1 OK, 2 Cancel, 3 primary, 4
     * secondary, 5 Continue. Remembered answers live in "veskslaverc". The
     * SSL details (type 6) answer 1, or -1 when the certificate chain in
     * "ssl_peer_chain" is corrupt; an unknown type answers 0.
     */
    int requestMessageBox(MessageBoxType type,
                          const QString &text,
                          const QString &caption,
                          const QString &primaryButtonText,
                          const QString &secondaryButtonText,
                          const QString &primaryIconName,
                          const QString &secondaryIconName,
                          const QString &dontAskAgainName,
                          const Vesk::MetaData &metaData) override;

    /** A Vesk::ClipboardUpdater for @p job in a graphical application, else null. */
    QObject *createClipboardUpdater(Vesk::Job *job, ClipboardUpdaterMode mode) override;
    /** Replaces @p src by @p dest on the clipboard of a graphical application. */
    void updateUrlInClipboard(const QUrl &src, const QUrl &dest) override;

    /** Shows the job's error, unless there is no QApplication to show it in or this is not its thread. */
    void showErrorMessage() override;

protected Q_SLOTS:
    void slotWarning(ZJob *job, const QString &plain, const QString &rich) override;

private:
    std::unique_ptr<JobUiDelegatePrivate> const d;
};
}

#endif
