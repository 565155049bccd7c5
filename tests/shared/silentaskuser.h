#ifndef VESKTEST_SILENTASKUSER_H
#define VESKTEST_SILENTASKUSER_H

#include "askuseractioninterface.h"

namespace VeskTest
{
/**
 * An ask-user handler that never answers. It is enough where only which
 * handler a job finds matters; suites that record or answer a question
 * derive from it and override just that question.
 */
class SilentAskUser : public Vesk::AskUserActionInterface
{
public:
    using AskUserActionInterface::AskUserActionInterface;

    void askUserRename(ZJob *,
                       const QString &,
                       const QUrl &,
                       const QUrl &,
                       Vesk::RenameDialog_Options,
                       quint64,
                       quint64,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &) override
    {
    }
    void askUserSkip(ZJob *, Vesk::SkipDialog_Options, const QString &) override
    {
    }
    void askUserDelete(const QList<QUrl> &, DeletionType, ConfirmationType, QWidget *) override
    {
    }
    void requestUserMessageBox(MessageDialogType,
                               const QString &,
                               const QString &,
                               const QString &,
                               const QString &,
                               const QString &,
                               const QString &,
                               const QString &,
                               const QString &,
                               const Vesk::MetaData &,
                               QWidget *) override
    {
    }
};
}

#endif
