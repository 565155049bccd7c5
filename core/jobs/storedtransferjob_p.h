#ifndef VESK_STOREDTRANSFERJOB_P_H
#define VESK_STOREDTRANSFERJOB_P_H

#include "storedtransferjob.h"
#include "transferjob_p.h"

#include <QByteArray>

namespace Vesk
{
class StoredTransferJobPrivate : public TransferJobPrivate
{
public:
    /** Upload chunks are at most this long. */
    static constexpr int UploadChunkSize = 65536;

    StoredTransferJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &staticData)
        : TransferJobPrivate(url, command, packedArgs, staticData)
    {
    }
    StoredTransferJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *device)
        : TransferJobPrivate(url, command, packedArgs, device)
    {
    }
    ~StoredTransferJobPrivate() override;

    static StoredTransferJob *createJob(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &staticData, JobFlags flags);
    static StoredTransferJob *createJob(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *device, JobFlags flags);

    void startOnWorker(Slave *slave) override;

    void appendReceivedData(const QByteArray &data);
    void supplyNextChunk(QByteArray &chunk);

    QByteArray m_data;
    int m_uploadOffset = 0;
    /** The whole upload, for a restart at a redirection; m_data is used up as it goes out. */
    QByteArray m_upload;

    Q_DECLARE_PUBLIC(StoredTransferJob)
};

/**
 * A stored job that never reaches a worker: it ends on the next turn of
 * the event loop with the error @p error and the text @p url.
 */
class PostErrorJob : public StoredTransferJob
{
    Q_OBJECT

public:
    PostErrorJob(int error, const QString &url, const QByteArray &packedArgs, const QByteArray &postData);
    PostErrorJob(int error, const QString &url, const QByteArray &packedArgs, QIODevice *device);
};
}

#endif
