#include "filesystemfreespacejob.h"

#include "commands.h"
#include "jobuidelegatefactory.h"
#include "simplejob_p.h"
#include "veskerror.h"
#include "workerprotocol_p.h"

using namespace Vesk;

namespace Vesk
{
class FileSystemFreeSpaceJobPrivate : public SimpleJobPrivate
{
public:
    FileSystemFreeSpaceJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs)
        : SimpleJobPrivate(url, command, packedArgs)
    {
    }

    static FileSystemFreeSpaceJob *newJob(const QUrl &url)
    {
        auto *job = new FileSystemFreeSpaceJob(*new FileSystemFreeSpaceJobPrivate(url, CMD_FILE_SYSTEM_FREE_SPACE, WorkerProtocol::packUrl(url)));
        job->setUiDelegate(createDefaultJobUiDelegate());
        return job;
    }

    Q_DECLARE_PUBLIC(FileSystemFreeSpaceJob)
};
}

FileSystemFreeSpaceJob::FileSystemFreeSpaceJob(FileSystemFreeSpaceJobPrivate &dd)
    : SimpleJob(dd)
{
}

FileSystemFreeSpaceJob::~FileSystemFreeSpaceJob() = default;

void FileSystemFreeSpaceJob::slotFinished()
{
    const QString total = queryMetaData(QStringLiteral("total"));
    const QString available = queryMetaData(QStringLiteral("available"));
    if (available.isEmpty()) {
        // A worker error keeps its text; only the code says what went wrong.
        setError(ERR_UNSUPPORTED_ACTION);
    }
    // Text that is not a number reads as 0.
    Q_EMIT result(this, total.toULongLong(), available.toULongLong());
    SimpleJob::slotFinished();
}

FileSystemFreeSpaceJob *Vesk::fileSystemFreeSpace(const QUrl &url)
{
    return FileSystemFreeSpaceJobPrivate::newJob(url);
}
