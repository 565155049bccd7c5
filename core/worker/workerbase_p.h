#ifndef VESK_WORKERBASE_P_H
#define VESK_WORKERBASE_P_H

#include "connectionbackend_p.h"
#include "slavebase.h"
#include "workerbase.h"

namespace Vesk
{
/**
 * Runs a WorkerBase on the SlaveBase machinery: each operation of the
 * older class calls the WorkerBase operation of the same name and sends
 * the message that its result stands for.
 */
class WorkerSlaveBaseBridge final : public SlaveBase
{
public:
    WorkerSlaveBaseBridge(WorkerBase *base, const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket);

    void setHost(const QString &host, quint16 port, const QString &user, const QString &pass) override;
    void openConnection() override;
    void closeConnection() override;
    void get(const QUrl &url) override;
    void open(const QUrl &url, QIODevice::OpenMode mode) override;
    void read(filesize_t size) override;
    void write(const QByteArray &data) override;
    void seek(filesize_t offset) override;
    void close() override;
    void put(const QUrl &url, int permissions, JobFlags flags) override;
    void stat(const QUrl &url) override;
    void mimetype(const QUrl &url) override;
    void listDir(const QUrl &url) override;
    void mkdir(const QUrl &url, int permissions) override;
    void rename(const QUrl &src, const QUrl &dest, JobFlags flags) override;
    void symlink(const QString &target, const QUrl &dest, JobFlags flags) override;
    void chmod(const QUrl &url, int permissions) override;
    void chown(const QUrl &url, const QString &owner, const QString &group) override;
    void setModificationTime(const QUrl &url, const QDateTime &mtime) override;
    void copy(const QUrl &src, const QUrl &dest, int permissions, JobFlags flags) override;
    void del(const QUrl &url, bool isfile) override;
    void special(const QByteArray &data) override;
    void multiGet(const QByteArray &data) override;
    void slave_status() override;
    void reparseConfiguration() override;

    void setIncomingMetaData(const MetaData &metaData);
    /** data() of up to @p maxLength bytes of the file @p fd; see sendFileData(). */
    ConnectionBackend::FileFrame sendFileData(int fd, int maxLength, int *length);
    QByteArray protocolName() const
    {
        return mProtocol;
    }

protected:
    void virtual_hook(int id, void *data) override;

private:
    // finished() on success, error() on failure.
    void finalize(const WorkerResult &result);
    // error() on failure only: the operation itself reported its success.
    void maybeError(const WorkerResult &result);

    WorkerBase *const m_base;
};

class WorkerBasePrivate
{
public:
    WorkerBasePrivate(WorkerBase *base, const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket)
        : bridge(base, protocol, poolSocket, appSocket)
    {
    }

    static WorkerBasePrivate *of(WorkerBase *worker)
    {
        return worker->d.get();
    }

    WorkerSlaveBaseBridge bridge;
};

/**
 * For the workers of this tree: what data() does for the next @p maxLength
 * bytes of the file @p fd read into a buffer, from the file's offset on,
 * but the system moves the bytes from the file to the application's
 * socket without their passing through the worker. Sets @p length to how
 * many went. A worker thread, or a file that does not allow it, gets
 * FileFrameUnsupported with nothing read: it reads and sends the data as
 * before. FileFrameEnd at the end of the file, FileFrameReadFailed with
 * errno set when reading failed.
 */
VESKCORE_TESTS_EXPORT ConnectionBackend::FileFrame sendFileData(WorkerBase *worker, int fd, int maxLength, int *length);
}

#endif
