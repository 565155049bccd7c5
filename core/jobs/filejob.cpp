#include "filejob.h"

#include "jobuidelegatefactory.h"
#include "simplejob_p.h"
#include "slave.h"
#include "transferjob_p.h"
#include "workerprotocol_p.h"

namespace Vesk
{
class FileJobPrivate : public SimpleJobPrivate
{
public:
    FileJobPrivate(const QUrl &url, const QByteArray &packedArgs)
        : SimpleJobPrivate(url, CMD_OPEN, packedArgs)
    {
    }

    static FileJob *newJob(const QUrl &url, const QByteArray &packedArgs)
    {
        return new FileJob(*new FileJobPrivate(url, packedArgs));
    }

    void startOnWorker(Slave *slave) override;
    void workerFinished() override;
    void workerTotalSize(filesize_t size) override;
    void finishFile();

    /**
     * The worker to send an operation to: none unless the file is open and
     * the worker link still there (a worker that died is dropped before
     * the job learns of it).
     */
    Slave *openFileWorker() const
    {
        return m_open && m_slave && m_slave->isAlive() ? m_slave.data() : nullptr;
    }

    bool m_open = false;
    QString m_mimetype;
    filesize_t m_size = 0;

    Q_DECLARE_PUBLIC(FileJob)
};

void FileJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(FileJob);
    connectWorker(slave, &SlaveInterface::data, q, [q](const QByteArray &data) {
        Q_EMIT q->data(q, data);
    });
    connectWorker(slave, &SlaveInterface::redirection, q, [q](const QUrl &url) {
        Q_EMIT q->redirection(q, url);
    });
    connectWorker(slave, &SlaveInterface::mimeType, q, [this, q](const QString &type) {
        m_mimetype = type;
        Q_EMIT q->mimetype(q, type);
        Q_EMIT q->mimeTypeFound(q, type);
    });
    connectWorker(slave, &SlaveInterface::open, q, [this, q]() {
        m_open = true;
        Q_EMIT q->open(q);
    });
    connectWorker(slave, &SlaveInterface::position, q, [q](filesize_t offset) {
        Q_EMIT q->position(q, offset);
    });
    connectWorker(slave, &SlaveInterface::truncated, q, [q](filesize_t length) {
        Q_EMIT q->truncated(q, length);
    });
    connectWorker(slave, &SlaveInterface::written, q, [q](filesize_t count) {
        Q_EMIT q->written(q, count);
    });
    SimpleJobPrivate::startOnWorker(slave);
}

// Instead of the simple job's handlers.
void FileJobPrivate::workerFinished()
{
    finishFile();
}

void FileJobPrivate::workerTotalSize(filesize_t size)
{
    Q_Q(FileJob);
    m_size = size;
    q->setTotalAmount(ZJob::Bytes, size);
}

void FileJobPrivate::finishFile()
{
    Q_Q(FileJob);
    m_open = false;
    Q_EMIT q->close(q);
    Q_EMIT q->fileClosed(q);
    workerDone();
    q->emitResult();
}

FileJob::FileJob(FileJobPrivate &dd)
    : SimpleJob(dd)
{
}

FileJob::~FileJob() = default;

void FileJob::read(Vesk::filesize_t size)
{
    if (Slave *slave = d_func()->openFileWorker()) {
        slave->send(CMD_READ, WorkerProtocol::packSize(size));
    }
}

void FileJob::write(const QByteArray &data)
{
    if (Slave *slave = d_func()->openFileWorker()) {
        // One message could not carry more, and would not be sent at all:
        // larger data goes in pieces, each answered by its own written().
        int offset = 0;
        do {
            slave->send(CMD_WRITE, data.mid(offset, TransferJobPrivate::MaxChunkSize));
            offset += TransferJobPrivate::MaxChunkSize;
        } while (offset < data.size());
    }
}

void FileJob::close()
{
    if (Slave *slave = d_func()->openFileWorker()) {
        slave->send(CMD_CLOSE);
    }
}

void FileJob::seek(Vesk::filesize_t offset)
{
    if (Slave *slave = d_func()->openFileWorker()) {
        slave->send(CMD_SEEK, WorkerProtocol::packSize(offset));
    }
}

void FileJob::truncate(Vesk::filesize_t length)
{
    if (Slave *slave = d_func()->openFileWorker()) {
        slave->send(CMD_TRUNCATE, WorkerProtocol::packSize(length));
    }
}

Vesk::filesize_t FileJob::size()
{
    Q_D(FileJob);
    // A worker that failed or went away holds the file open no longer,
    // though it never reported the close.
    return d->openFileWorker() ? d->m_size : 0;
}

FileJob *open(const QUrl &url, QIODevice::OpenMode mode)
{
    WorkerProtocol::OpenArgs args;
    args.url = url;
    args.mode = mode;
    FileJob *job = FileJobPrivate::newJob(url, WorkerProtocol::pack(args));
    job->setUiDelegate(createDefaultJobUiDelegate());
    return job;
}
}
