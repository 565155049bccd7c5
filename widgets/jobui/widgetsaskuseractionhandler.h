#ifndef VESK_WIDGETSASKUSERACTIONHANDLER_H
#define VESK_WIDGETSASKUSERACTIONHANDLER_H

#include "askuseractioninterface.h"
#include "veskwidgets_export.h"

#include <memory>

namespace Vesk
{
class WidgetsAskUserActionHandlerPrivate;

/**
 * Asks the user with dialogs, without blocking: every request returns at
 * once and is answered later by the interface's signals, from the dialog's
 * finished(). Requests may come from any thread; the dialogs are built and
 * shown on the thread of the application object.
 *
 * Answers the user asked to keep are remembered: delete confirmations in
 * "veskrc" (group "Confirmations"), message boxes in "veskslaverc" (group
 * "Notification Messages"). A remembered answer comes at once, in the
 * caller's thread.
 *
 * In a program without a QApplication no widget can be shown: a request
 * that needs a dialog logs a warning and is answered at once the way a job
 * without any handler would decide (cancel, do not delete, Cancel).
 */
class VESKWIDGETS_EXPORT WidgetsAskUserActionHandler : public AskUserActionInterface
{
    Q_OBJECT

public:
    explicit WidgetsAskUserActionHandler(QObject *parent = nullptr);
    ~WidgetsAskUserActionHandler() override;

    void askUserRename(ZJob *job,
                       const QString &title,
                       const QUrl &src,
                       const QUrl &dest,
                       Vesk::RenameDialog_Options options,
                       quint64 sizeSrc,
                       quint64 sizeDest,
                       const QDateTime &ctimeSrc,
                       const QDateTime &ctimeDest,
                       const QDateTime &mtimeSrc,
                       const QDateTime &mtimeDest) override;

    void askUserSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &errorText) override;

    /**
     * A question that is forced, or whose confirmation the user kept on,
     * shows a dialog on @p parent itself. Deleting instead of trashing a
     * file too large for the Trash always asks, whatever was remembered.
     */
    void askUserDelete(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType, QWidget *parent = nullptr) override;

    /**
     * A type outside the enumeration, or a dialog ending with a code no
     * button gives, is logged and answered Cancel, so that nobody waits
     * for an answer that never comes.
     */
    void requestUserMessageBox(MessageDialogType type,
                               const QString &text,
                               const QString &caption,
                               const QString &primaryButtonText,
                               const QString &secondaryButtonText,
                               const QString &primaryIconName,
                               const QString &secondaryIconName,
                               const QString &dontAskAgainName,
                               const QString &details,
                               const Vesk::MetaData &metaData,
                               QWidget *parent = nullptr) override;

    /**
     * The window of questions that bring none: those of a job without a
     * window of its own and message boxes without a parent. Without it
     * they go to the active window.
     */
    void setWindow(QWidget *window);

private:
    friend class WidgetsAskUserActionHandlerPrivate;
    std::unique_ptr<WidgetsAskUserActionHandlerPrivate> const d;
};
}

#endif
