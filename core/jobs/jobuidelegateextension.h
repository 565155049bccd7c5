#ifndef VESK_JOBUIDELEGATEEXTENSION_H
#define VESK_JOBUIDELEGATEEXTENSION_H

#include "veskcore_export.h"

#include <QFlags>
#include <QList>
#include <QUrl>

class QDateTime;
class QObject;
class ZJob;

namespace Vesk
{
class Job;
class MetaData;

/**
 * The answer to a rename or a skip question. Dialogs return it, jobs act
 * on it; the values cross library boundaries and must not change.
 */
enum RenameDialog_Result {
    AnswerCancel = 0,
    AnswerRename = 1,
    AnswerSkip = 2,
    AnswerAutoSkip = 3,
    AnswerOverwrite = 4,
    AnswerOverwriteAll = 5,
    AnswerResume = 6,
    AnswerResumeAll = 7,
    AnswerAutoRename = 8,
    AnswerRetry = 9,
    AnswerOverwriteWhenOlder = 10,
    AnswerReplace = 11,
    AnswerReplaceAll = 12,
};
typedef RenameDialog_Result SkipDialog_Result;

/** Shapes a rename question. */
enum RenameDialog_Option {
    RenameDialog_OfferOverwrite = 0x1,
    RenameDialog_OverwriteItself = 0x2,
    RenameDialog_OfferSkip = 0x4,
    RenameDialog_MultipleItems = 0x8,
    RenameDialog_OfferResume = 0x10,
    RenameDialog_NoRename = 0x40,
    RenameDialog_FolderConflict = 0x80,
    RenameDialog_NoContentCompare = 0x100,
};
Q_DECLARE_FLAGS(RenameDialog_Options, RenameDialog_Option)

/** Shapes a skip question. */
enum SkipDialog_Option {
    SkipDialog_MultipleItems = 0x8,
    SkipDialog_ReplaceInvalidChars = 0x10,
    SkipDialog_HideRetry = 0x20,
};
Q_DECLARE_FLAGS(SkipDialog_Options, SkipDialog_Option)

/**
 * Synchronous questions and clipboard services that a user interface
 * installs for every job (setDefaultJobUiDelegateExtension). The core
 * library itself only asks for clipboard updaters.
 */
class VESKCORE_EXPORT JobUiDelegateExtension
{
public:
    enum DeletionType { Delete = 0, Trash = 1, EmptyTrash = 2 };
    enum ConfirmationType { DefaultConfirmation = 0, ForceConfirmation = 1 };
    enum ClipboardUpdaterMode { UpdateContent = 0, OverwriteContent = 1, RemoveContent = 2 };
    enum MessageBoxType {
        QuestionTwoActions = 1,
        WarningTwoActions = 2,
        WarningContinueCancel = 3,
        WarningTwoActionsCancel = 4,
        Information = 5,
        SslInfo = 6,
        WarningContinueCancelDetailed = 10,
    };

    JobUiDelegateExtension();
    virtual ~JobUiDelegateExtension();

    virtual RenameDialog_Result askFileRename(ZJob *job,
                                              const QString &caption,
                                              const QUrl &source,
                                              const QUrl &destination,
                                              RenameDialog_Options options,
                                              QString &chosenDestination,
                                              quint64 sourceSize,
                                              quint64 destinationSize,
                                              const QDateTime &sourceCreated,
                                              const QDateTime &destinationCreated,
                                              const QDateTime &sourceModified,
                                              const QDateTime &destinationModified) = 0;

    virtual SkipDialog_Result askSkip(ZJob *job, SkipDialog_Options options, const QString &message) = 0;

    virtual bool askDeleteConfirmation(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType) = 0;

    virtual int requestMessageBox(MessageBoxType type,
                                  const QString &text,
                                  const QString &caption,
                                  const QString &primaryActionText,
                                  const QString &secondaryActionText,
                                  const QString &primaryActionIcon,
                                  const QString &secondaryActionIcon,
                                  const QString &rememberAnswerKey,
                                  const Vesk::MetaData &sslDetails) = 0;

    /** The object that keeps the clipboard in step with @p job, or null. */
    virtual QObject *createClipboardUpdater(Vesk::Job *job, ClipboardUpdaterMode mode);
    /** Replaces @p src by @p dest where the clipboard holds it. */
    virtual void updateUrlInClipboard(const QUrl &src, const QUrl &dest);

private:
    Q_DISABLE_COPY(JobUiDelegateExtension)
    void *d = nullptr; // reserved
};

/** The extension that every new job copies, or null. */
VESKCORE_EXPORT JobUiDelegateExtension *defaultJobUiDelegateExtension();
/** Installs the extension; it is not owned. */
VESKCORE_EXPORT void setDefaultJobUiDelegateExtension(JobUiDelegateExtension *extension);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::RenameDialog_Options)
Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::SkipDialog_Options)

#endif
