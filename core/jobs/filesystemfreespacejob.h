#ifndef VESK_FILESYSTEMFREESPACEJOB_H
#define VESK_FILESYSTEMFREESPACEJOB_H

#include "global.h"
#include "simplejob.h"
#include "veskcore_export.h"

namespace Vesk
{
class FileSystemFreeSpaceJobPrivate;

/**
 * Asks the worker of a URL how large the file system holding it is and
 * how much of it is free. A worker that cannot tell ends the job with
 * ERR_UNSUPPORTED_ACTION.
 */
class VESKCORE_EXPORT FileSystemFreeSpaceJob : public SimpleJob
{
    Q_OBJECT

public:
    ~FileSystemFreeSpaceJob() override;

Q_SIGNALS:
    /**
     * The figures in bytes, emitted just before the job's result; 0 for
     * a figure the worker did not give.
     */
    void result(Vesk::Job *job, Vesk::filesize_t size, Vesk::filesize_t available);

protected Q_SLOTS:
    void slotFinished() override;

protected:
    explicit FileSystemFreeSpaceJob(FileSystemFreeSpaceJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(FileSystemFreeSpaceJob)
    friend class FileSystemFreeSpaceJobPrivate;
};

/** Asks for the size and free space of the file system that holds @p url. */
VESKCORE_EXPORT FileSystemFreeSpaceJob *fileSystemFreeSpace(const QUrl &url);
}

#endif
