#ifndef VESKTEST_SILENTJOBUIEXTENSION_H
#define VESKTEST_SILENTJOBUIEXTENSION_H

#include "jobuidelegateextension.h"

namespace VeskTest
{
/**
 * A UI extension that asks nobody: every question is cancelled or refused.
 * Suites that only need an extension to exist, or that record the clipboard
 * hooks, derive from it instead of repeating the dialog overrides.
 */
class SilentJobUiExtension : public Vesk::JobUiDelegateExtension
{
public:
    Vesk::RenameDialog_Result askFileRename(ZJob *,
                                            const QString &,
                                            const QUrl &,
                                            const QUrl &,
                                            Vesk::RenameDialog_Options,
                                            QString &,
                                            quint64,
                                            quint64,
                                            const QDateTime &,
                                            const QDateTime &,
                                            const QDateTime &,
                                            const QDateTime &) override
    {
        return Vesk::AnswerCancel;
    }
    Vesk::SkipDialog_Result askSkip(ZJob *, Vesk::SkipDialog_Options, const QString &) override
    {
        return Vesk::AnswerCancel;
    }
    bool askDeleteConfirmation(const QList<QUrl> &, DeletionType, ConfirmationType) override
    {
        return false;
    }
    int requestMessageBox(MessageBoxType,
                          const QString &,
                          const QString &,
                          const QString &,
                          const QString &,
                          const QString &,
                          const QString &,
                          const QString &,
                          const Vesk::MetaData &) override
    {
        return 0;
    }
};
}

#endif
