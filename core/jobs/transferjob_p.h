#ifndef VESK_TRANSFERJOB_P_H
#define VESK_TRANSFERJOB_P_H

#include "simplejob_p.h"
#include "transferjob.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace Vesk
{
/** The private record of Vesk::TransferJob, and the base of its subclasses' records. */
class VESKCORE_EXPORT TransferJobPrivate : public SimpleJobPrivate
{
public:
    /** No chunk sent to a worker is larger than this; the rest waits for the next request. */
    static constexpr int MaxChunkSize = 0xE00000;
    /** An outgoing device is read in steps of at most this many bytes. */
    static constexpr int DeviceReadSize = 65536;
    /**
     * How often a transfer may come back to a URL it has been at: web
     * servers send a client back to the same page while they set a cookie
     * or finish a login, so only a longer run counts as a cycle.
     */
    static constexpr int MaxRepeatedRedirections = 6;

    TransferJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &staticData);
    /** For uploads from @p outgoingDevice, which is not owned and may be destroyed while the job runs. */
    TransferJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *outgoingDevice);
    ~TransferJobPrivate() override;

    static TransferJobPrivate *get(TransferJob *job)
    {
        return job->d_func();
    }

    /**
     * The common creation of transfer jobs: the default UI delegate,
     * tracking unless HideProgress, privilege execution for transferring
     * data unless NoPrivilegeEscalation.
     */
    static TransferJob *createJob(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &staticData, JobFlags flags);
    static TransferJob *createJob(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *outgoingDevice, JobFlags flags);
    /** Gives a new job, of this class or a subclass, its delegate, its tracker and its privilege handling as @p flags ask. */
    static void finishCreation(TransferJob *job, JobFlags flags);

    void startOnWorker(Slave *slave) override;

    /**
     * A put restarted at a redirection uploads its data again from the
     * start, at the new place: what the old place took is lost to the new
     * one.
     */
    void rewindUpload();

    /** Sends the next chunk of the outgoing device when the worker asks (or, asynchronously, when the device has data). */
    virtual void readFromOutgoingDevice();
    /** The device has ended: sends what it still has, then the end of the data. */
    void finishOutgoingDevice();

    /** Pauses the worker link while the job waits for data from elsewhere. */
    void pauseInternally();
    /** Lets the worker link go on, unless the job itself is suspended. */
    void resumeInternally();

    /** The worker wants the data of the sub-URL: a get job for it supplies the chunks. */
    void fetchSubUrlData();
    void takeSubUrlData(const QByteArray &data);

    /**
     * The worker has ended its command: the sub-URL job, which may be
     * waiting, paused, for its turn, has nobody left to feed.
     */
    void dropSubUrlJob();

    /** After a data request was answered: let the sub-URL job produce the next chunk. */
    void alternateWithSubUrlJob();

    /**
     * Answers a MIME-type announcement that the worker still waits on
     * because the link was suspended when it came; called whenever the
     * link may run again.
     */
    void endPendingMimeTypeHandshake();

    bool m_internalSuspended = false;
    bool m_errorPage = false;
    QByteArray staticData;
    QUrl m_redirectionURL;
    QString m_mimetype;
    bool m_mimetypeEmitted = false;
    bool m_closedBeforeStart = false;
    // A subjob, owned as such.
    TransferJob *m_subJob = nullptr;
    QPointer<QIODevice> m_outgoingDataSource;
    QMetaObject::Connection m_readChannelFinishedConnection;
    // Made when the job starts on a worker in asynchronous mode.
    QList<QMetaObject::Connection> m_deviceConnections;
    /**
     * The worker announced a MIME type while the link was suspended, so it
     * still waits for CMD_NONE.
     */
    bool m_mimeTypeHandshakePending = false;
    /** A put has been given to a worker; a later start is a restart at a redirection. */
    bool m_uploadStarted = false;
    /** Where the outgoing device stood when the put first started. */
    qint64 m_uploadDeviceStart = 0;

    Q_DECLARE_PUBLIC(TransferJob)
};
}

#endif
