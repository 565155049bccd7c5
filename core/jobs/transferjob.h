#ifndef VESK_TRANSFERJOB_H
#define VESK_TRANSFERJOB_H

#include "global.h"
#include "simplejob.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QDateTime;

namespace Vesk
{
class TransferJobPrivate;

/** Whether a get may be answered from a cache. */
enum LoadType {
    /** Fetch afresh: the worker receives "cache" = "reload". */
    Reload,
    NoReload,
};

/**
 * A job whose worker command moves bytes: the data of a get arrives as
 * data() chunks; the data of a put is asked for with dataReq() (or taken
 * from bytes or a device given at creation) and sent to the worker when
 * it asks.
 *
 * For a get the worker announces the MIME type before the first chunk
 * (mimeTypeFound()); a receiver that suspends the job there, for example
 * to decide which viewer takes the data, may put it on hold, kill it or
 * resume it later. A redirection from the worker is followed by starting
 * the same job again on the new URL (see isRedirectionHandlingEnabled());
 * a URL that keeps coming back, or a chain of more than a few dozen
 * redirections, ends the job with ERR_CYCLIC_LINK.
 *
 * No chunk sent to a worker is larger than 14 MiB: a bigger answer to
 * dataReq() goes out in parts, the rest on the worker's next requests,
 * before dataReq() is emitted again.
 */
class VESKCORE_EXPORT TransferJob : public SimpleJob
{
    Q_OBJECT

public:
    ~TransferJob() override;

    /**
     * In asynchronous mode dataReq() is still emitted, but its answer is
     * not used: the application sends each chunk with sendAsyncData() when
     * it has it, and an empty chunk when the data ends.
     */
    void setAsyncDataEnabled(bool enabled);

    /**
     * Sends @p data to the worker, if the worker is waiting for data;
     * otherwise the chunk is dropped. An empty chunk ends the data.
     */
    void sendAsyncData(const QByteArray &data);

    /**
     * With the flag set (every put sets it) the processed amount is the
     * number of bytes sent, and the worker's own size, progress and speed
     * reports are not taken. Set it before the job starts.
     */
    void setReportDataSent(bool enabled);
    bool reportDataSent() const;

    /** The MIME type the worker reported last; empty before it did. */
    QString mimetype() const;

    /** The target of the last redirection followed; empty when there was none. */
    QUrl redirectUrl() const;

    /** Whether the worker said that the data it sends is an error page. */
    bool isErrorPage() const;

    void setTotalSize(Vesk::filesize_t bytes);

    /** Asks the worker to give the uploaded file @p mtime ("modified" metadata). */
    void setModificationTime(const QDateTime &mtime);

    bool doResume() override;

Q_SIGNALS:
    /**
     * Data from the worker. The job keeps no copy; an empty chunk may come
     * at the end and carries nothing.
     */
    void data(Vesk::Job *job, const QByteArray &data);

    /**
     * The worker asks for data: fill @p data with the next chunk, or leave
     * it empty to end the data. Ignored in asynchronous mode.
     */
    void dataReq(Vesk::Job *job, QByteArray &data);

    /** The job follows a redirection to @p url (unless redirection handling is off). */
    void redirection(Vesk::Job *job, const QUrl &url);

    /** The worker said the redirection from @p fromUrl to @p toUrl is permanent. */
    void permanentRedirection(Vesk::Job *job, const QUrl &fromUrl, const QUrl &toUrl);

    /** Emitted before mimeTypeFound() for receivers of the older name. */
    void mimetype(Vesk::Job *job, const QString &mimeType);

    /**
     * The MIME type of the data, before its first chunk. The worker waits
     * until the receivers have returned; suspending the job here keeps it
     * waiting until the job is resumed, put on hold or killed.
     */
    void mimeTypeFound(Vesk::Job *job, const QString &mimeType);

    /** The worker can continue an earlier transfer at @p offset. */
    void canResume(Vesk::Job *job, Vesk::filesize_t offset);

protected Q_SLOTS:
    virtual void slotRedirection(const QUrl &url);
    void slotFinished() override;
    virtual void slotData(const QByteArray &data);
    virtual void slotDataReq();
    virtual void slotMimetype(const QString &mimeType);
    void slotMetaData(const Vesk::MetaData &metaData) override;
    /** A sub-URL job that ended passes its error on, or lets the remaining data flow. */
    void slotResult(ZJob *job) override;

protected:

    explicit TransferJob(TransferJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(TransferJob)
};

/**
 * Gets the data at @p url. With @p reload Reload the worker does not
 * answer from a cache.
 */
VESKCORE_EXPORT TransferJob *get(const QUrl &url, LoadType reload = NoReload, JobFlags flags = DefaultFlags);

/**
 * Writes the data of the job's dataReq() answers to @p url, which gets
 * @p permissions (-1 for the worker's default). Overwrite replaces an
 * existing file; Resume appends to a partial one.
 */
VESKCORE_EXPORT TransferJob *put(const QUrl &url, int permissions, JobFlags flags = DefaultFlags);
}

#endif
