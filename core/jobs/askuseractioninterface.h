#ifndef VESK_ASKUSERACTIONINTERFACE_H
#define VESK_ASKUSERACTIONINTERFACE_H

#include "jobuidelegateextension.h"
#include "veskcore_export.h"

#include <QObject>

class QWidget;
class ZJob;
class ZJobUiDelegate;

namespace Vesk
{
class MetaData;

/**
 * Asks the user on behalf of a job, without blocking: each request is
 * answered later by the matching signal. A user interface creates one as
 * a direct child of each job UI delegate; jobs find it with
 * findAskUserActionInterface(). The job passed to a question comes back
 * with its answer, so that a job listening to a shared handler can tell
 * its own answers from another job's.
 */
class VESKCORE_EXPORT AskUserActionInterface : public QObject
{
    Q_OBJECT

public:
    enum DeletionType {
        Delete = 0,
        Trash = 1,
        EmptyTrash = 2,
        DeleteInsteadOfTrash = 3,
    };
    Q_ENUM(DeletionType)

    enum ConfirmationType {
        DefaultConfirmation = 0,
        ForceConfirmation = 1,
    };
    Q_ENUM(ConfirmationType)

    enum MessageDialogType {
        QuestionTwoActions = 1,
        QuestionTwoActionsCancel = 2,
        WarningTwoActions = 3,
        WarningTwoActionsCancel = 4,
        WarningContinueCancel = 5,
        SslInfo = 6,
        Information = 7,
        Notice = 8, // a message shown without a check box
        Error = 9,
    };
    Q_ENUM(MessageDialogType)

    /** The answers that messageBoxResult() carries. */
    enum MessageBoxAnswer {
        Ok = 1,
        Cancel = 2,
        PrimaryAction = 3,
        SecondaryAction = 4,
        Continue = 5,
    };

    explicit AskUserActionInterface(QObject *parent = nullptr);
    ~AskUserActionInterface() override;

    virtual void askUserRename(ZJob *job,
                               const QString &caption,
                               const QUrl &source,
                               const QUrl &destination,
                               Vesk::RenameDialog_Options options,
                               quint64 sourceSize,
                               quint64 destinationSize,
                               const QDateTime &sourceCreated,
                               const QDateTime &destinationCreated,
                               const QDateTime &sourceModified,
                               const QDateTime &destinationModified) = 0;

    virtual void askUserSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &message) = 0;

    virtual void askUserDelete(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType, QWidget *parent = nullptr) = 0;

    virtual void requestUserMessageBox(MessageDialogType type,
                                       const QString &text,
                                       const QString &caption,
                                       const QString &primaryActionText,
                                       const QString &secondaryActionText,
                                       const QString &primaryActionIcon,
                                       const QString &secondaryActionIcon,
                                       const QString &rememberAnswerKey,
                                       const QString &details,
                                       const Vesk::MetaData &sslDetails,
                                       QWidget *parent = nullptr) = 0;

Q_SIGNALS:
    void askUserRenameResult(Vesk::RenameDialog_Result result, const QUrl &newUrl, ZJob *parentJob);
    void askUserSkipResult(Vesk::SkipDialog_Result result, ZJob *parentJob);
    void askUserDeleteResult(bool allowDelete, const QList<QUrl> &urls, Vesk::AskUserActionInterface::DeletionType deletionType, QWidget *parent);
    void messageBoxResult(int result);

private:
    void *d = nullptr; // reserved
};

/**
 * The UI delegate whose direct children answer the questions of @p job:
 * the job's own, else its parent job's (one level only), else the one of
 * the nearest composite job among its Qt parents, as long as each parent
 * is a composite job; null when there is none. Every handler interface
 * is looked up among this delegate's direct children.
 */
VESKCORE_EXPORT ZJobUiDelegate *jobUiHandlerDelegate(ZJob *job);

/**
 * The handler through which the user is asked on behalf of @p job: the
 * first direct child of jobUiHandlerDelegate() that implements the
 * interface; null when there is none.
 */
VESKCORE_EXPORT AskUserActionInterface *findAskUserActionInterface(ZJob *job);
}

#endif
