#ifndef VESK_STOREDTRANSFERJOB_H
#define VESK_STOREDTRANSFERJOB_H

#include "transferjob.h"
#include "veskcore_export.h"

#include <QByteArray>

class QIODevice;
class QUrl;

namespace Vesk
{
class StoredTransferJobPrivate;

/**
 * A transfer job that keeps the whole data in memory: a get collects
 * every chunk into data(), a put uploads the bytes given with setData()
 * in chunks of at most 64 KiB. Meant for small files; stream larger ones
 * with a plain TransferJob.
 */
class VESKCORE_EXPORT StoredTransferJob : public TransferJob
{
    Q_OBJECT

public:
    ~StoredTransferJob() override;

    /**
     * The bytes to upload, and the total size of the job. Call it once,
     * before the upload starts.
     */
    void setData(const QByteArray &arr);

    /** What a get received; empty after an upload. */
    QByteArray data() const;

protected:
    explicit StoredTransferJob(StoredTransferJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(StoredTransferJob)
    friend class StoredTransferJobPrivate;
};

/** Gets the data at @p url into memory. */
VESKCORE_EXPORT StoredTransferJob *storedGet(const QUrl &url, LoadType reload = NoReload, JobFlags flags = DefaultFlags);

/** Writes @p arr to @p url, which gets @p permissions (-1 for the worker's default). */
VESKCORE_EXPORT StoredTransferJob *storedPut(const QByteArray &arr, const QUrl &url, int permissions, JobFlags flags = DefaultFlags);

/**
 * Writes what @p device gives to @p url. The device must stay open for
 * reading until the job ends. Without a device the job fails with
 * ERR_INTERNAL on the next turn of the event loop.
 */
VESKCORE_EXPORT StoredTransferJob *storedPut(QIODevice *device, const QUrl &url, int permissions, JobFlags flags = DefaultFlags);

/**
 * Posts @p postData to @p url over HTTP. A URL with an empty path posts to
 * "/" and announces that with redirection() on the next turn of the event
 * loop. Posts to restricted ports (unless "OverriddenPorts" in
 * "vesk_httprc" lists them), to schemes other than http and https, or to
 * URLs that may not be opened fail without reaching a worker.
 */
VESKCORE_EXPORT TransferJob *http_post(const QUrl &url, const QByteArray &postData, JobFlags flags = DefaultFlags);

/** As above, with the data from @p device; a negative @p size means the device's size, if it has one. */
VESKCORE_EXPORT TransferJob *http_post(const QUrl &url, QIODevice *device, qint64 size = -1, JobFlags flags = DefaultFlags);

/** Posts @p arr to @p url and keeps the answer in memory; checked as http_post(), without the redirection signal. */
VESKCORE_EXPORT StoredTransferJob *storedHttpPost(const QByteArray &arr, const QUrl &url, JobFlags flags = DefaultFlags);

VESKCORE_EXPORT StoredTransferJob *storedHttpPost(QIODevice *device, const QUrl &url, qint64 size = -1, JobFlags flags = DefaultFlags);

/** Sends an HTTP DELETE for @p url. */
VESKCORE_EXPORT TransferJob *http_delete(const QUrl &url, JobFlags flags = DefaultFlags);

/**
 * The error code a POST to @p url gets before any worker is asked:
 * ERR_POST_PORT_DENIED for a restricted port that "OverriddenPorts" does
 * not list or a scheme other than http and https, ERR_ACCESS_DENIED when
 * the URL may not be opened, else 0. The override list is read once per
 * process.
 */
VESKCORE_EXPORT int checkPostTarget(const QUrl &url);
}

#endif
