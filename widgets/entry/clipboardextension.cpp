#include "clipboardupdater_p.h"

#include <jobuidelegateextension.h>

#include <QGuiApplication>
#include <QThread>

// Until the library has its full job UI delegate, this extension is what
// keeps the clipboard in step with the core library's moves, renames and
// deletions. It asks nothing: every question is answered "cancel", as a
// job without an extension would end. A delegate installed by anyone else
// is left in place.

namespace
{
// The clipboard belongs to the GUI thread of a GUI application.
bool clipboardReachable()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication *>(app) && QThread::currentThread() == app->thread();
}

class ClipboardOnlyExtension : public Vesk::JobUiDelegateExtension
{
public:
    ~ClipboardOnlyExtension() override
    {
        if (Vesk::defaultJobUiDelegateExtension() == this) {
            Vesk::setDefaultJobUiDelegateExtension(nullptr);
        }
    }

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
        return 2; // Cancel
    }

    QObject *createClipboardUpdater(Vesk::Job *job, ClipboardUpdaterMode mode) override
    {
        if (!job || !clipboardReachable()) {
            return nullptr;
        }
        return new Vesk::ClipboardUpdater(job, mode);
    }

    void updateUrlInClipboard(const QUrl &src, const QUrl &dest) override
    {
        if (clipboardReachable()) {
            Vesk::ClipboardUpdater::update(src, dest);
        }
    }
};

ClipboardOnlyExtension s_extension;

void installClipboardExtension()
{
    if (!Vesk::defaultJobUiDelegateExtension()) {
        Vesk::setDefaultJobUiDelegateExtension(&s_extension);
    }
}
}

Q_CONSTRUCTOR_FUNCTION(installClipboardExtension)
