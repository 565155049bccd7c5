/*
 * Moves bytes between a worker and the application for gets, puts and other data-carrying
 * commands, and restarts the job at a new URL when a redirection is followed. The worker's signals
 * are wired up when the job starts: incoming chunks are passed straight on, while its requests for
 * data are answered from parked bytes, a device or the application. Bytes parked in staticData go
 * out before a new chunk is asked for, and a flag set by each request decides whether a chunk may
 * be sent. A redirection is only recorded when announced and is acted on once the worker finishes.
 * A sub-URL job can feed an upload, in which case the two jobs take turns being paused.
 */
#include "transferjob.h"
#include "transferjob_p.h"

#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "slave.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zjobtrackerinterface.h"

#include <QDataStream>
#include <QDateTime>
#include <QMetaMethod>

namespace Vesk
{
// Bytes given here are the first answer to the worker's data request; if they are empty,
// slotDataReq() asks the application through dataReq() instead.
TransferJobPrivate::TransferJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &_staticData)
    : SimpleJobPrivate(url, command, packedArgs)
    , staticData(_staticData)
{
}

// Having a device here makes startOnWorker() connect the worker's requests to device reads instead
// of slotDataReq().
TransferJobPrivate::TransferJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *outgoingDevice)
    : SimpleJobPrivate(url, command, packedArgs)
    , m_outgoingDataSource(outgoingDevice)
{
}

TransferJobPrivate::~TransferJobPrivate() = default;

// Runs after construction because the tracker and the privilege settings need the finished job. A
// job created with HideProgress is not registered with the tracker, even if there is one.
void TransferJobPrivate::finishCreation(TransferJob *job, JobFlags flags)
{
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        job->setFinishedNotificationHidden();
        if (ZJobTrackerInterface *tracker = getJobTracker()) {
            tracker->registerJob(job);
        }
    }
    if (!(flags & NoPrivilegeEscalation)) {
        TransferJobPrivate *d = TransferJobPrivate::get(job);
        d->privilegeExecutionEnabled = true;
        d->operationType = OpTransferData;
    }
}

TransferJob *TransferJobPrivate::createJob(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &staticData, JobFlags flags)
{
    auto *job = new TransferJob(*new TransferJobPrivate(url, command, packedArgs, staticData));
    finishCreation(job, flags);
    return job;
}

TransferJob *TransferJobPrivate::createJob(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *outgoingDevice, JobFlags flags)
{
    auto *job = new TransferJob(*new TransferJobPrivate(url, command, packedArgs, outgoingDevice));
    finishCreation(job, flags);
    return job;
}

// Runs at each start on a worker. The first run only notes where the device stands; a later one,
// after a redirection, goes back there so that the new location gets the whole upload. A device
// handed over at position 100 is rewound to 100, not to 0.
void TransferJobPrivate::rewindUpload()
{
    Q_Q(TransferJob);
    if (m_command != CMD_PUT) {
        return;
    }
    QIODevice *device = m_outgoingDataSource;
    if (!m_uploadStarted) {
        m_uploadStarted = true;
        m_uploadDeviceStart = device ? device->pos() : 0;
        return;
    }
    // A sequential device cannot go back; it goes on where it stands.
    if (device && !device->isSequential()) {
        device->seek(m_uploadDeviceStart);
    }
    // The bytes are sent again from the start, so without this reset those of the first attempt
    // would be counted twice.
    if (extraFlags & EF_TransferJobDataSent) {
        q->setProcessedAmount(ZJob::Bytes, 0);
    }
}

void TransferJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(TransferJob);
    rewindUpload();
    emitTransferring(q, m_url);
    connectWorker(slave, &SlaveInterface::data, q, &TransferJob::slotData);

    // A restart at a redirection comes through here again: the device must
    // not end up connected twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_deviceConnections)) {
        QObject::disconnect(connection);
    }
    m_deviceConnections.clear();

    // Three ways to feed the worker: an asynchronous device pushes when it has data, a plain
    // device is read at each request, and without a device slotDataReq() uses parked bytes or asks
    // the application.
    if (m_outgoingDataSource && (extraFlags & EF_TransferJobAsync)) {
        QIODevice *device = m_outgoingDataSource;
        m_deviceConnections << QObject::connect(device, &QIODevice::readyRead, q, [this]() {
            readFromOutgoingDevice();
        });
        m_deviceConnections << QObject::connect(device, &QIODevice::readChannelFinished, q, [this]() {
            finishOutgoingDevice();
        });
        // A device announces new data once: what it holds past one read
        // goes out as the worker asks for more, instead of waiting for the
        // device's end, which a source that waits for an answer never
        // reaches.
        connectWorker(slave, &SlaveInterface::dataReq, q, [this]() {
            if (!staticData.isEmpty() || (m_outgoingDataSource && m_outgoingDataSource->bytesAvailable() > 0)) {
                readFromOutgoingDevice();
            }
        });
        // From here on the connection made above handles the end of the device, so the early
        // watcher set up in the constructor is no longer needed.
        QObject::disconnect(m_readChannelFinishedConnection);
        // The device's signals for an end or for data that came before this start are not
        // repeated, so the matching step is triggered by hand. It is queued so that it runs only
        // after this function has handed the command to the worker.
        if (m_closedBeforeStart) {
            QMetaObject::invokeMethod(
                q,
                [this]() {
                    finishOutgoingDevice();
                },
                Qt::QueuedConnection);
        } else if (device->bytesAvailable() > 0) {
            QMetaObject::invokeMethod(
                q,
                [this]() {
                    readFromOutgoingDevice();
                },
                Qt::QueuedConnection);
        }
    } else if (m_outgoingDataSource) {
        connectWorker(slave, &SlaveInterface::dataReq, q, [this]() {
            readFromOutgoingDevice();
        });
    } else {
        connectWorker(slave, &SlaveInterface::dataReq, q, &TransferJob::slotDataReq);
    }

    connectWorker(slave, &SlaveInterface::redirection, q, &TransferJob::slotRedirection);
    connectWorker(slave, &SlaveInterface::mimeType, q, &TransferJob::slotMimetype);
    connectWorker(slave, &SlaveInterface::errorPage, q, [this]() {
        m_errorPage = true;
    });
    connectWorker(slave, &SlaveInterface::needSubUrlData, q, [this]() {
        fetchSubUrlData();
    });
    connectWorker(slave, &SlaveInterface::canResume, q, [q, slave](filesize_t offset) {
        Q_EMIT q->canResume(q, offset);
        // A worker that offers to resume waits for the answer. Without
        // anybody to give it, the transfer starts over.
        static const QMetaMethod canResumeSignal = QMetaMethod::fromSignal(&TransferJob::canResume);
        if (offset > 0 && !q->isSignalConnected(canResumeSignal)) {
            slave->sendResumeAnswer(false);
        }
    });

    // A worker taken over from a job put on hold waits, suspended, in its
    // MIME-type announcement; it repeats the announcement for our command.
    if (slave->suspended()) {
        m_mimetype = QStringLiteral("unknown");
        slave->resume();
    }

    // Called after the connections are made, so that what the worker reports in answer to the
    // command finds its receivers.
    SimpleJobPrivate::startOnWorker(slave);

    // pauseInternally() only sets the flag while there is no worker; a pause asked for that early
    // takes effect here.
    if (m_internalSuspended) {
        slave->suspend();
    }
}

// Sends one read's worth of data. Setting the need-data flag first matters: sendAsyncData() drops
// the chunk without it, and in asynchronous mode this also runs on readyRead, without a request
// from the worker.
void TransferJobPrivate::readFromOutgoingDevice()
{
    Q_Q(TransferJob);
    extraFlags |= EF_TransferJobNeedData;

    QByteArray buffer;
    bool done = false;
    if (!staticData.isEmpty()) {
        // The rest of a chunk too large for one message goes first.
        buffer = staticData;
        staticData.clear();
    } else if (QIODevice *device = m_outgoingDataSource) {
        buffer.resize(DeviceReadSize);
        const qint64 count = device->read(buffer.data(), DeviceReadSize);
        buffer.resize(count < 0 ? 0 : int(count));
        // A read of -1 is the end. A read of 0 is the end only for a random-access device standing
        // at its end; for a sequential one it can just mean that nothing has arrived yet.
        done = count == -1 || (count == 0 && device->atEnd() && !device->isSequential());
    }

    if (buffer.isEmpty()) {
        Q_EMIT q->dataReq(q, buffer);
        // An empty chunk would end the upload, so an asynchronous job that is merely out of data
        // returns here. The need-data flag stays set, so a later sendAsyncData() is still
        // accepted. A job in the other mode goes on and sends the buffer, even if empty.
        if (!done && (extraFlags & EF_TransferJobAsync)) {
            return;
        }
    }

    q->sendAsyncData(buffer);
    alternateWithSubUrlJob();
}

// Flushes the parked bytes, then what is left in the device, then an empty chunk that tells the
// worker the data is over. With nothing left, only the empty chunk goes out. The need-data flag is
// set before each send because sendAsyncData() clears it.
void TransferJobPrivate::finishOutgoingDevice()
{
    Q_Q(TransferJob);
    QByteArray rest = staticData;
    staticData.clear();
    if (QIODevice *device = m_outgoingDataSource) {
        rest += device->readAll();
    }
    // Pushed in pieces that one message can carry each.
    for (int offset = 0; offset < rest.size(); offset += MaxChunkSize) {
        extraFlags |= EF_TransferJobNeedData;
        q->sendAsyncData(rest.mid(offset, MaxChunkSize));
    }
    extraFlags |= EF_TransferJobNeedData;
    q->sendAsyncData(QByteArray());
    alternateWithSubUrlJob();
}

// Gives the turn to the sub-URL job after a chunk has gone to the worker: this job pauses and the
// other one may deliver its next chunk, which comes back through takeSubUrlData(). Does nothing
// without such a job.
void TransferJobPrivate::alternateWithSubUrlJob()
{
    if (m_subJob) {
        pauseInternally();
        TransferJobPrivate::get(m_subJob)->resumeInternally();
    }
}

// This pause is kept apart from the user's suspend. The worker should run only when neither is in
// force, which is why resumeInternally() checks isSuspended() and doResume() checks
// m_internalSuspended.
void TransferJobPrivate::pauseInternally()
{
    m_internalSuspended = true;
    if (m_slave) {
        m_slave->suspend();
    }
}

void TransferJobPrivate::resumeInternally()
{
    Q_Q(TransferJob);
    m_internalSuspended = false;
    if (m_slave && !q->isSuspended()) {
        m_slave->resume();
        endPendingMimeTypeHandshake();
    }
}

// Gives the worker the answer it still waits for after its MIME type was announced to a receiver
// that suspended the job. The flag is cleared first, so the answer goes out once per announcement.
void TransferJobPrivate::endPendingMimeTypeHandshake()
{
    if (m_mimeTypeHandshakePending && m_slave && !m_slave->suspended()) {
        m_mimeTypeHandshakePending = false;
        m_slave->send(CMD_NONE);
    }
}

// Starts a hidden get for m_subUrl and stops this job's own worker until the first chunk arrives.
// As a subjob, its end is reported to slotResult().
void TransferJobPrivate::fetchSubUrlData()
{
    Q_Q(TransferJob);
    m_subJob = Vesk::get(m_subUrl, NoReload, HideProgress);
    pauseInternally();
    QObject::connect(m_subJob, &TransferJob::data, q, [this](Vesk::Job *, const QByteArray &data) {
        takeSubUrlData(data);
    });
    q->addSubjob(m_subJob);
}

// The pointer is cleared before the job is removed and killed, so nothing that runs during those
// calls takes it for the current sub-URL job.
void TransferJobPrivate::dropSubUrlJob()
{
    Q_Q(TransferJob);
    if (TransferJob *subJob = m_subJob) {
        m_subJob = nullptr;
        q->removeSubjob(subJob);
        subJob->kill(ZJob::Quietly);
    }
}

// Parks the chunk in staticData, where slotDataReq() looks before it emits dataReq(), then stops
// the source and lets this job's worker run to fetch it.
void TransferJobPrivate::takeSubUrlData(const QByteArray &data)
{
    staticData = data;
    if (m_subJob) {
        TransferJobPrivate::get(m_subJob)->pauseInternally();
    }
    resumeInternally();
}

TransferJob::TransferJob(TransferJobPrivate &dd)
    : SimpleJob(dd)
{
    Q_D(TransferJob);
    if (d->m_command == CMD_PUT) {
        d->extraFlags |= JobPrivate::EF_TransferJobDataSent;
    }
    // A device can reach its end before the job has a worker. The signal is not repeated, so it is
    // noted here and startOnWorker() sends the end of the data later.
    if (d->m_outgoingDataSource) {
        d->m_readChannelFinishedConnection = connect(d->m_outgoingDataSource.data(), &QIODevice::readChannelFinished, this, [d]() {
            d->m_closedBeforeStart = true;
        });
    }
}

TransferJob::~TransferJob() = default;

void TransferJob::setAsyncDataEnabled(bool enabled)
{
    Q_D(TransferJob);
    if (enabled) {
        d->extraFlags |= JobPrivate::EF_TransferJobAsync;
    } else {
        d->extraFlags &= ~JobPrivate::EF_TransferJobAsync;
    }
}

// Each request allows one chunk: the flag is checked first and cleared at the end, so a second
// call before the next request sends nothing. With the 14 MiB limit, a 20 MiB chunk sends 14 MiB
// now and parks 6 MiB in staticData.
void TransferJob::sendAsyncData(const QByteArray &data)
{
    Q_D(TransferJob);
    if (d->extraFlags & JobPrivate::EF_TransferJobNeedData) {
        QByteArray chunk = data;
        // A larger message could not be sent at all. The rest goes out at
        // the worker's next request, before the application is asked again.
        if (chunk.size() > TransferJobPrivate::MaxChunkSize) {
            d->staticData.prepend(chunk.mid(TransferJobPrivate::MaxChunkSize));
            chunk.truncate(TransferJobPrivate::MaxChunkSize);
        }
        if (d->m_slave) {
            d->m_slave->send(MSG_DATA, chunk);
        }
        // Counts the chunk after it was cut, so parked bytes are added only when they are sent
        // themselves.
        if (d->extraFlags & JobPrivate::EF_TransferJobDataSent) {
            setProcessedAmount(ZJob::Bytes, processedAmount(ZJob::Bytes) + filesize_t(chunk.size()));
        }
    }
    d->extraFlags &= ~JobPrivate::EF_TransferJobNeedData;
}

void TransferJob::setReportDataSent(bool enabled)
{
    Q_D(TransferJob);
    if (enabled) {
        d->extraFlags |= JobPrivate::EF_TransferJobDataSent;
    } else {
        d->extraFlags &= ~JobPrivate::EF_TransferJobDataSent;
    }
}

bool TransferJob::reportDataSent() const
{
    return d_func()->extraFlags & JobPrivate::EF_TransferJobDataSent;
}

QString TransferJob::mimetype() const
{
    return d_func()->m_mimetype;
}

QUrl TransferJob::redirectUrl() const
{
    return d_func()->m_redirectionURL;
}

bool TransferJob::isErrorPage() const
{
    return d_func()->m_errorPage;
}

void TransferJob::setTotalSize(Vesk::filesize_t bytes)
{
    setTotalAmount(ZJob::Bytes, bytes);
}

void TransferJob::setModificationTime(const QDateTime &mtime)
{
    addMetaData(QStringLiteral("modified"), JobPrivate::modificationTimeText(mtime));
}

// A user's resume must not wake a worker that is waiting for its turn with the sub-URL job, so the
// internal pause is applied again. Otherwise a MIME-type announcement left unanswered during the
// suspension is answered now.
bool TransferJob::doResume()
{
    Q_D(TransferJob);
    if (!SimpleJob::doResume()) {
        return false;
    }
    if (d->m_internalSuspended) {
        d->pauseInternally();
    } else {
        d->endPendingMimeTypeHandshake();
    }
    return true;
}

void TransferJob::slotData(const QByteArray &data)
{
    Q_D(TransferJob);
    if (d->m_command == CMD_GET && !d->m_mimetypeEmitted) {
        qCWarning(VESK_CORE_LOG) << "mimeType() not emitted when sending first data!; job URL =" << d->m_url << "data size =" << data.size();
    }
    // Set even when the announcement was missing, so the warning is not repeated for every later
    // chunk.
    d->m_mimetypeEmitted = true;
    // Data that comes with a redirection is the old location's page.
    if (d->m_redirectionURL.isEmpty() || !d->m_redirectionURL.isValid() || error()) {
        Q_EMIT this->data(this, data);
    }
}

// Answers one request of the worker. Parked bytes go first; otherwise receivers of dataReq() fill
// the chunk in place, and leaving it empty ends the data. In asynchronous mode the return keeps
// the need-data flag set, so the application's later sendAsyncData() counts as the answer.
void TransferJob::slotDataReq()
{
    Q_D(TransferJob);
    d->extraFlags |= JobPrivate::EF_TransferJobNeedData;

    QByteArray chunk;
    if (!d->staticData.isEmpty()) {
        chunk = d->staticData;
        d->staticData.clear();
    } else {
        Q_EMIT dataReq(this, chunk);
        if (d->extraFlags & JobPrivate::EF_TransferJobAsync) {
            return;
        }
    }

    // With the 14 MiB limit, a 30 MiB answer goes out as 14, 14 and 2 MiB over three requests, and
    // dataReq() is emitted again only at the fourth.
    if (chunk.size() > TransferJobPrivate::MaxChunkSize) {
        d->staticData = chunk.mid(TransferJobPrivate::MaxChunkSize);
        chunk.truncate(TransferJobPrivate::MaxChunkSize);
    }

    sendAsyncData(chunk);
    d->alternateWithSubUrlJob();
}

void TransferJob::slotMimetype(const QString &type)
{
    Q_D(TransferJob);
    d->m_mimetype = type;
    if (d->m_command == CMD_GET && d->m_mimetypeEmitted) {
        qCWarning(VESK_CORE_LOG) << "mimetype() emitted again, or after sending first data!; job URL =" << d->m_url;
    }
    d->m_mimetypeEmitted = true;

    // Receivers may put the job on hold or kill it while the signals are emitted, so the worker is
    // held through a guarded pointer and compared with the job's current one afterwards.
    QPointer<Slave> slave = d->m_slave;
    Q_EMIT mimetype(this, type);
    Q_EMIT mimeTypeFound(this, type);

    // The worker handle answers the announcement only while the link runs.
    // A receiver that suspended the job and later just resumes it leaves
    // the worker waiting unless the resume answers for it. A job put on
    // hold or killed has let go of the worker by now.
    if (slave && slave == d->m_slave && slave->suspended()) {
        d->m_mimeTypeHandshakePending = true;
    }
}

// Records the target only; slotFinished() starts the job there once this worker is done. A
// redirection that is not admitted returns before the URL is stored, so it is not followed.
void TransferJob::slotRedirection(const QUrl &url)
{
    Q_D(TransferJob);
    if (!d->admitRedirection(url, TransferJobPrivate::IgnoreRefusedRedirection, TransferJobPrivate::MaxRepeatedRedirections)) {
        return;
    }

    d->m_redirectionURL = url;
    const QString sslInUse = QStringLiteral("ssl_in_use");
    if (d->incomingMetaData.contains(sslInUse)) {
        addMetaData(QStringLiteral("ssl_was_in_use"), d->incomingMetaData.value(sslInUse));
    } else {
        addMetaData(QStringLiteral("ssl_was_in_use"), QStringLiteral("FALSE"));
    }
    Q_EMIT redirection(this, url);
}

// Either restarts the job at the recorded redirection, in which case the job does not end yet, or
// lets the base class finish it. With redirection handling off, the signals and the switch to GET
// still happen, but the job then ends and redirectUrl() tells the caller where to go.
void TransferJob::slotFinished()
{
    Q_D(TransferJob);
    // Otherwise the job would wait for it for ever: it stays paused until
    // the worker asks for more.
    d->dropSubUrlJob();
    // After an error (a cycle, or the worker's own) the redirection is not
    // followed: the job ends with that error.
    if (!error() && !d->m_redirectionURL.isEmpty() && d->m_redirectionURL.isValid()) {
        if (queryMetaData(QStringLiteral("permanent-redirect")) == QLatin1String("true")) {
            Q_EMIT permanentRedirection(this, d->m_url, d->m_redirectionURL);
        }
        // The command changes before the switch below, so that the arguments are packed for a GET.
        // The custom method and content type belonged to the old request.
        if (queryMetaData(QStringLiteral("redirect-to-get")) == QLatin1String("true")) {
            d->m_command = CMD_GET;
            d->outgoingMetaData.remove(QStringLiteral("CustomHTTPMethod"));
            d->outgoingMetaData.remove(QStringLiteral("content-type"));
        }

        if (d->m_redirectionHandlingEnabled) {
            // Bytes still parked and metadata received belong to the old location. The metadata is
            // cleared only after the redirection flags above have been read from it.
            d->staticData.clear();
            d->incomingMetaData.clear();
            const QString cache = QStringLiteral("cache");
            // A cache setting of "reload" is kept; other values, or none, become "refresh".
            if (d->outgoingMetaData.value(cache) != QLatin1String("reload")) {
                d->outgoingMetaData.insert(cache, QStringLiteral("refresh"));
            }
            // The pause and the unanswered announcement concerned the old worker; carried over,
            // the pause would make startOnWorker() suspend the new one straight away.
            d->m_internalSuspended = false;
            d->m_mimeTypeHandshakePending = false;
            setError(0);
            setErrorText(QString());

            // The packed arguments still hold the old URL and must match the command the new
            // worker will get.
            switch (d->m_command) {
            case CMD_GET:
            case CMD_STAT:
            case CMD_DEL:
                d->m_packedArgs = WorkerProtocol::packUrl(d->m_redirectionURL);
                break;
            case CMD_PUT: {
                // Unpacked and packed again so that only the URL changes; permissions, overwrite
                // and resume stay as the caller gave them.
                WorkerProtocol::PutArgs args;
                WorkerProtocol::unpack(d->m_packedArgs, args);
                args.url = d->m_redirectionURL;
                d->m_packedArgs = WorkerProtocol::pack(args);
                break;
            }
            case CMD_SPECIAL: {
                QDataStream stream(d->m_packedArgs);
                qint32 specialCommand = 0;
                stream >> specialCommand;
                // A redirected POST is fetched with GET.
                if (specialCommand == 1) {
                    d->outgoingMetaData.remove(QStringLiteral("content-type"));
                    d->outgoingMetaData.insert(cache, QStringLiteral("reload"));
                    d->m_packedArgs = WorkerProtocol::packUrl(d->m_redirectionURL);
                    d->m_command = CMD_GET;
                }
                break;
            }
            default:
                break;
            }
            d->restartAtRedirection(&d->m_redirectionURL);
            // The base class must not finish the job here; this slot runs again when the worker at
            // the new location is done.
            return;
        }
    }
    SimpleJob::slotFinished();
}

void TransferJob::slotMetaData(const Vesk::MetaData &metaData)
{
    SimpleJob::slotMetaData(metaData);
}

// The base class takes over a subjob's error first, so error() below tells whether the sub-URL job
// failed. After a success this job's worker runs again, and with m_subJob cleared the two no
// longer take turns.
void TransferJob::slotResult(ZJob *job)
{
    Q_D(TransferJob);
    ZCompositeJob::slotResult(job);
    if (job == d->m_subJob) {
        // Forgotten in any case: it deletes itself after its result.
        d->m_subJob = nullptr;
        if (!error()) {
            d->resumeInternally();
        }
    }
}

// Only Reload adds metadata; NoReload leaves the cache setting unset, which slotFinished() turns
// into "refresh" if the get is redirected.
TransferJob *get(const QUrl &url, LoadType reload, JobFlags flags)
{
    TransferJob *job = TransferJobPrivate::createJob(url, CMD_GET, WorkerProtocol::packUrl(url), QByteArray(), flags);
    if (reload == Reload) {
        job->addMetaData(QStringLiteral("cache"), QStringLiteral("reload"));
    }
    return job;
}

// Created without bytes or a device, so each chunk comes from dataReq(), or from sendAsyncData()
// in asynchronous mode. Overwrite and Resume travel to the worker inside the packed arguments,
// while the other flags are used in finishCreation().
TransferJob *put(const QUrl &url, int permissions, JobFlags flags)
{
    WorkerProtocol::PutArgs args;
    args.url = url;
    args.overwrite = flags & Overwrite;
    args.resume = flags & Resume;
    args.permissions = permissions;
    return TransferJobPrivate::createJob(url, CMD_PUT, WorkerProtocol::pack(args), QByteArray(), flags);
}
}
