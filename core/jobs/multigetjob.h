#ifndef VESK_MULTIGETJOB_H
#define VESK_MULTIGETJOB_H

#include "metadata.h"
#include "transferjob.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Vesk
{
class MultiGetJobPrivate;

/**
 * Fetches several URLs through one job. Each request is known by the id
 * the caller gives it, and every per-request signal carries that id.
 *
 * Requests for the same HTTP server go to one worker together, matched to
 * its answers by their "request-id" metadata; requests for other protocols
 * run one after another as plain gets. Each request ends with result(id),
 * preceded by failed(id, ...) when it failed and followed by
 * fileTransferred(id) when it succeeded. A worker answers each command
 * once: the requests of a command that it did not finish one by one end
 * with the command's outcome, and a worker that dies fails them all. Once
 * every request has ended the job emits its own result.
 */
class VESKCORE_EXPORT MultiGetJob : public TransferJob
{
    Q_OBJECT

public:
    ~MultiGetJob() override;

    /** Adds a request, also while the job runs. The metadata goes with this request only. */
    void get(long id, const QUrl &url, const Vesk::MetaData &metaData);

Q_SIGNALS:
    void data(long id, const QByteArray &data);
    /** The same as data(), for receivers of this name. */
    void dataReceived(long id, const QByteArray &data);
    void mimetype(long id, const QString &mimeType);
    /** The same as mimetype(), for receivers of this name. */
    void mimeTypeFound(long id, const QString &mimeType);
    /** Request @p id has ended, successfully or not. */
    void result(long id);
    /** Request @p id has been received completely. */
    void fileTransferred(long id);
    /**
     * Request @p id failed with @p error (a Vesk::Error code) and
     * @p errorText; result(id) follows, fileTransferred(id) does not.
     */
    void failed(long id, int error, const QString &errorText);

protected Q_SLOTS:
    void slotRedirection(const QUrl &url) override;
    void slotFinished() override;
    void slotData(const QByteArray &data) override;
    void slotMimetype(const QString &mimeType) override;

protected:
    explicit MultiGetJob(MultiGetJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(MultiGetJob)
};

/** Starts a multi-get job with its first request; add the others with MultiGetJob::get(). */
VESKCORE_EXPORT MultiGetJob *multi_get(long id, const QUrl &url, const Vesk::MetaData &metaData);
}

#endif
