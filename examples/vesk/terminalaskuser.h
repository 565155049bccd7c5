#ifndef VESK_EXAMPLE_TERMINALASKUSER_H
#define VESK_EXAMPLE_TERMINALASKUSER_H

// The questions of cp -i and mv -i, on the terminal.

#include "askuseractioninterface.h"

namespace VeskCommands
{
/**
 * Asks on standard error and reads one answer a line from standard input:
 * "overwrite", "overwrite-all", "overwrite-older", "skip", "skip-all",
 * "rename NAME" (a new name in the same folder), "auto-rename", "retry",
 * "replace", "replace-all" or "cancel". A line that is none of these, or
 * an answer the question does not take, asks again; the end of the input
 * cancels. Set it as the only child of a plain ZJobUiDelegate of the job.
 */
class TerminalAskUser : public Vesk::AskUserActionInterface
{
public:
    using AskUserActionInterface::AskUserActionInterface;

    void askUserRename(ZJob *job,
                       const QString &caption,
                       const QUrl &source,
                       const QUrl &destination,
                       Vesk::RenameDialog_Options options,
                       quint64 sourceSize,
                       quint64 destinationSize,
                       const QDateTime &sourceCreated,
                       const QDateTime &destinationCreated,
                       const QDateTime &sourceModified,
                       const QDateTime &destinationModified) override;
    void askUserSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &message) override;
    void askUserDelete(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType, QWidget *parent) override;
    void requestUserMessageBox(MessageDialogType type,
                               const QString &text,
                               const QString &caption,
                               const QString &primaryActionText,
                               const QString &secondaryActionText,
                               const QString &primaryActionIcon,
                               const QString &secondaryActionIcon,
                               const QString &rememberAnswerKey,
                               const QString &details,
                               const Vesk::MetaData &sslDetails,
                               QWidget *parent) override;
};
}

#endif
