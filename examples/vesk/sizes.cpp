// "du": the size of files and folders, through the folder-size job.

#include "commands.h"

#include "directorysizejob.h"
#include "statjob.h"
#include "zfileitem.h"
#include "zfileitemlist.h"

#include "zcompositejob.h"

#include <QTimer>

#include <cstdio>

namespace VeskCommands
{
namespace
{
// Each argument in turn: a stat tells a file from a folder, so that both
// can be given, then the size job counts the item. One line per argument,
// bytes first as "du -sb" writes them; the first failure ends the command.
class SizesJob : public ZCompositeJob
{
public:
    explicit SizesJob(const Arguments &arguments)
        : m_arguments(arguments)
    {
        QTimer::singleShot(0, this, [this] {
            next();
        });
    }

    void start() override
    {
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        // The file jobs word their errors themselves.
        m_errorString = job->errorString();
        ZCompositeJob::slotResult(job);
        if (error()) {
            return;
        }
        if (auto *stat = qobject_cast<Vesk::StatJob *>(job)) {
            addSubjob(Vesk::directorySize(ZFileItemList{ZFileItem(stat->statResult(), stat->url())}));
            return;
        }
        const auto *sizes = static_cast<Vesk::DirectorySizeJob *>(job);
        std::printf("%llu\t%llu\t%llu\t%s\n",
                    static_cast<unsigned long long>(sizes->totalSize()),
                    static_cast<unsigned long long>(sizes->totalFiles()),
                    static_cast<unsigned long long>(sizes->totalSubdirs()),
                    m_arguments.at(m_next - 1).constData());
        next();
    }

private:
    void next()
    {
        if (m_next == m_arguments.size()) {
            std::fflush(stdout);
            emitResult();
            return;
        }
        const QUrl url = urlFromArgument(m_arguments.at(m_next++));
        addSubjob(Vesk::stat(url, Vesk::HideProgress));
    }

    const Arguments m_arguments;
    int m_next = 0;
    QString m_errorString;
};

ZJob *makeSizes(const Arguments &arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: vesk du URL...\n");
        return nullptr;
    }
    return new SizesJob(arguments);
}

const Registrar registrar{
    {"du", "URL...", "print bytes, files and folders below each URL, tab-separated", -1, makeSizes},
};
}
}
