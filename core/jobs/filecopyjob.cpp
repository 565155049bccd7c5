#include "filecopyjob.h"
#include "filecopyjob_p.h"

#include "askuseractioninterface.h"
#include "commands.h"
#include "copyjobdebug.h"
#include "directcopyjob_p.h"
#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "payloadstream_p.h"
#include "scheduler.h"
#include "simplejob_p.h"
#include "slave.h"
#include "transferjob.h"
#include "transferjob_p.h"
#include "vesk_global.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"
#include "zprotocolmanager.h"

#include <QMetaMethod>
#include <QTimer>

namespace Vesk
{
namespace
{
bool onOneWorker(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port() && a.userName(QUrl::FullyDecoded) == b.userName(QUrl::FullyDecoded)
        && a.password(QUrl::FullyDecoded) == b.password(QUrl::FullyDecoded);
}

// Workers read any non-zero byte as "overwrite"; the flag's own value is
// what has always been sent.
qint8 overwriteByte(JobFlags flags)
{
    return qint8(flags & Overwrite);
}

Slave *workerOf(SimpleJob *job)
{
    return job ? SimpleJobPrivate::get(job)->m_slave.data() : nullptr;
}

TransferJobPrivate *transferOf(TransferJob *job)
{
    return TransferJobPrivate::get(job);
}
}

FileCopyJob *FileCopyJobPrivate::newJob(const QUrl &source, const QUrl &dest, int permissions, bool move, JobFlags flags, StartMode mode)
{
    auto *d = new FileCopyJobPrivate(source, dest, permissions, move, flags);
    auto *job = new FileCopyJob(*d);
    if (mode == StartOnNextTurn) {
        // On the next turn, once the caller has set sizes and times: a
        // queued call costs one posted event where a single-shot timer
        // costs an object, a timer and its deletion.
        QMetaObject::invokeMethod(
            job,
            [d]() {
                d->start();
            },
            Qt::QueuedConnection);
    }
    job->setProperty("destUrl", dest.toString());
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        if (ZJobTrackerInterface *tracker = getJobTracker()) {
            tracker->registerJob(job);
        }
    }
    if (!(flags & NoPrivilegeEscalation)) {
        d->privilegeExecutionEnabled = true;
        d->operationType = move ? OpMoveItems : OpCopyFiles;
    }
    if (move) {
        if (JobUiDelegateExtension *extension = job->uiDelegateExtension()) {
            extension->createClipboardUpdater(job, JobUiDelegateExtension::UpdateContent);
        }
    }
    return job;
}

void FileCopyJobPrivate::start()
{
    Q_Q(FileCopyJob);
    // Killed before its first turn: the queued call outlives the kill
    // until the job is deleted. Started already by its parent: nothing
    // left to do.
    if (q->isFinished() || m_started) {
        return;
    }
    m_started = true;
    // The description is two display texts of URLs; the file copies of a
    // tree copy have nobody who follows them, so it is made only for a
    // receiver.
    static const QMetaMethod descriptionSignal = QMetaMethod::fromSignal(&ZJob::description);
    const bool described = q->isSignalConnected(descriptionSignal);
    if (m_move) {
        if (described) {
            emitMoving(q, m_src, m_dest);
        }
        if (onOneWorker(m_src, m_dest)) {
            qCDebug(VESK_COPYJOB_LOG) << "rename on the worker of both" << m_src << m_dest;
            startRenameJob(m_src);
            return;
        }
        if (m_src.isLocalFile() && ZProtocolManager::canRenameFromFile(m_dest)) {
            qCDebug(VESK_COPYJOB_LOG) << "rename from a local file on the worker of" << m_dest;
            startRenameJob(m_dest);
            return;
        }
        if (m_dest.isLocalFile() && ZProtocolManager::canRenameToFile(m_src)) {
            qCDebug(VESK_COPYJOB_LOG) << "rename to a local file on the worker of" << m_src;
            startRenameJob(m_src);
            return;
        }
    } else if (described) {
        emitCopying(q, m_src, m_dest);
    }
    startBestCopyMethod();
}

void FileCopyJobPrivate::startNow()
{
    start();
}

void FileCopyJobPrivate::startBestCopyMethod()
{
    if (onOneWorker(m_src, m_dest)) {
        qCDebug(VESK_COPYJOB_LOG) << "copy on the worker of both" << m_src << m_dest;
        startCopyJob(m_src);
    } else if (m_src.isLocalFile() && ZProtocolManager::canCopyFromFile(m_dest)) {
        qCDebug(VESK_COPYJOB_LOG) << "copy from a local file on the worker of" << m_dest;
        startCopyJob(m_dest);
    } else if (m_dest.isLocalFile() && ZProtocolManager::canCopyToFile(m_src) && !Scheduler::isWorkerOnHoldFor(m_src)) {
        // A held worker already has the source open for a get: the pump
        // takes it over instead.
        qCDebug(VESK_COPYJOB_LOG) << "copy to a local file on the worker of" << m_src;
        startCopyJob(m_src);
    } else {
        startDataPump();
    }
}

void FileCopyJobPrivate::startRenameJob(const QUrl &workerUrl)
{
    Q_Q(FileCopyJob);
    // A worker's rename keeps the source's mode; the one asked for is set
    // afterwards.
    m_mustChmod = true;
    QByteArray packed;
    PayloadWriter(&packed) << m_src << m_dest << overwriteByte(m_flags);
    m_renameJob = SimpleJobPrivate::newJobNoUi(workerUrl, CMD_RENAME, packed);
    m_renameJob->setParentJob(q);
    if (m_modificationTime.isValid()) {
        m_renameJob->addMetaData(QStringLiteral("modified"), JobPrivate::modificationTimeText(m_modificationTime));
    }
    adopt(m_renameJob);
    connectProgress(m_renameJob);
}

void FileCopyJobPrivate::startCopyJob(const QUrl &workerUrl)
{
    Q_Q(FileCopyJob);
    QByteArray packed;
    PayloadWriter(&packed) << m_src << m_dest << qint32(m_permissions) << overwriteByte(m_flags);
    auto *job = new DirectCopyJob(workerUrl, packed);
    m_copyJob = job;
    job->setParentJob(q);
    if (m_modificationTime.isValid()) {
        job->addMetaData(QStringLiteral("modified"), JobPrivate::modificationTimeText(m_modificationTime));
    }
    adopt(job);
    connectProgress(job);
    QObject::connect(job, &DirectCopyJob::canResume, q, [this](Vesk::Job *asker, filesize_t offset) {
        slotCanResume(asker, offset);
    });
}

void FileCopyJobPrivate::startDataPump()
{
    Q_Q(FileCopyJob);
    qCDebug(VESK_COPYJOB_LOG) << "pumping the data from" << m_src << "to" << m_dest;
    m_canResume = false;
    m_resumeAnswerSent = false;
    m_getSucceeded = false;
    m_putSucceeded = false;
    m_writerWaiting = false;
    m_endQueued = false;
    m_endSent = false;
    m_readerThrottled = false;
    m_buffer.clear();
    m_bufferedBytes = 0;
    m_getJob = nullptr;

    m_putJob = Vesk::put(m_dest, m_permissions, m_flags | HideProgress);
    // The writer's requests are answered when the data is there, so that
    // neither side has to stop for every chunk.
    m_putJob->setAsyncDataEnabled(true);
    m_putJob->setParentJob(q);
    if (m_modificationTime.isValid()) {
        m_putJob->setModificationTime(m_modificationTime);
    }
    QObject::connect(m_putJob, &TransferJob::canResume, q, [this](Vesk::Job *asker, filesize_t offset) {
        slotCanResume(asker, offset);
    });
    QObject::connect(m_putJob, &TransferJob::dataReq, q, [this](Vesk::Job *asker, QByteArray &data) {
        slotDataReq(asker, data);
    });
    adopt(m_putJob);
}

void FileCopyJobPrivate::startDeletion()
{
    // Not run on behalf of this job: the caller's refusal of privilege
    // escalation has to be passed on.
    m_delJob = Vesk::file_delete(m_src, HideProgress | (m_flags & NoPrivilegeEscalation));
    adopt(m_delJob);
}

void FileCopyJobPrivate::adopt(ZJob *job)
{
    Q_Q(FileCopyJob);
    q->addSubjob(job);
    if (q->isSuspended()) {
        job->suspend();
    }
}

void FileCopyJobPrivate::connectProgress(SimpleJob *job)
{
    Q_Q(FileCopyJob);
    const auto followSuspension = [q](ZJob *subjob) {
        if (q->isSuspended() && !subjob->isSuspended()) {
            subjob->suspend();
        }
    };
    QObject::connect(job, &ZJob::totalSize, q, [q, followSuspension](ZJob *subjob, qulonglong size) {
        if (size != q->totalAmount(ZJob::Bytes)) {
            q->setTotalAmount(ZJob::Bytes, size);
        }
        followSuspension(subjob);
    });
    QObject::connect(job, &ZJob::processedSize, q, [q, followSuspension](ZJob *subjob, qulonglong size) {
        q->setProcessedAmount(ZJob::Bytes, size);
        followSuspension(subjob);
    });
    QObject::connect(job, &ZJob::percentChanged, q, [q, followSuspension](ZJob *subjob, unsigned long percent) {
        if (percent > q->percent()) {
            q->setPercent(percent);
        }
        followSuspension(subjob);
    });
}

void FileCopyJobPrivate::slotCanResume(Vesk::Job *job, filesize_t offset)
{
    if (job && job == m_getJob) {
        m_canResume = true;
        Slave *reader = workerOf(m_getJob);
        Slave *writer = workerOf(m_putJob);
        if (reader && writer) {
            reader->setOffset(writer->offset());
        }
        return;
    }
    if (job && (job == m_putJob || job == m_copyJob)) {
        if (offset == 0) {
            m_resumeAnswerSent = true;
            decide(job, AnswerResume, 0);
        } else {
            askResume(job, offset);
        }
        return;
    }
    qCWarning(VESK_CORE_LOG) << "unknown job=" << job << "m_getJob=" << m_getJob << "m_putJob=" << m_putJob;
}

void FileCopyJobPrivate::askResume(Vesk::Job *job, filesize_t offset)
{
    Q_Q(FileCopyJob);
    ZJob *askJob = q->parentJob() ? static_cast<ZJob *>(q->parentJob()) : q;
    AskUserActionInterface *askUser = findAskUserActionInterface(askJob);
    if (ZProtocolManager::autoResume() || (m_flags & Overwrite)) {
        decide(job, AnswerResume, offset);
        return;
    }
    if (!askUser) {
        // Nobody to ask: what lies there may be left by another, unrelated
        // transfer, and continuing it would make the destination foreign
        // bytes plus the rest of the source. Only a caller that asked for
        // resuming gets it.
        decide(job, (m_flags & Resume) ? AnswerResume : AnswerOverwrite, offset);
        return;
    }

    dropQuestion();
    const QPointer<Vesk::Job> asker(job);
    m_questionConnection = QObject::connect(askUser,
                                            &AskUserActionInterface::askUserRenameResult,
                                            q,
                                            [this, asker, askJob, offset](RenameDialog_Result result, const QUrl &, ZJob *answeredJob) {
                                                if (answeredJob != askJob) {
                                                    return;
                                                }
                                                dropQuestion();
                                                decide(asker, result, offset);
                                            });
    askUser->askUserRename(askJob,
                           i18n("File Already Exists"),
                           m_src,
                           m_dest,
                           RenameDialog_Options(RenameDialog_OfferOverwrite | RenameDialog_OfferResume | RenameDialog_NoRename),
                           m_sourceSize,
                           offset,
                           QDateTime(),
                           QDateTime(),
                           QDateTime(),
                           QDateTime());
}

void FileCopyJobPrivate::dropQuestion()
{
    if (m_questionConnection) {
        QObject::disconnect(m_questionConnection);
        m_questionConnection = QMetaObject::Connection();
    }
}

void FileCopyJobPrivate::decide(Vesk::Job *job, RenameDialog_Result answer, filesize_t offset)
{
    // The asker may have ended meanwhile (a kill, or a failure).
    if (!job || (job != m_putJob && job != m_copyJob)) {
        return;
    }
    const filesize_t offered = offset;
    if (answer == AnswerOverwrite || (m_flags & Overwrite)) {
        offset = 0;
    } else if (answer == AnswerCancel) {
        if (job == m_putJob) {
            m_putJob = nullptr;
        } else {
            m_copyJob = nullptr;
        }
        discard(job);
        fail(ERR_USER_CANCELED, QString());
        return;
    }

    if (job == m_copyJob) {
        // Only a worker that offered a non-zero offset waits for the answer.
        if (offered != 0) {
            if (Slave *worker = workerOf(m_copyJob)) {
                worker->sendResumeAnswer(offset != 0);
            }
        }
        return;
    }
    startReading(offset);
}

void FileCopyJobPrivate::startReading(filesize_t offset)
{
    Q_Q(FileCopyJob);
    m_getJob = Vesk::get(m_src, NoReload, HideProgress);
    m_getJob->setParentJob(q);
    m_getJob->addMetaData(QStringLiteral("errorPage"), QStringLiteral("false"));
    m_getJob->addMetaData(QStringLiteral("AllowCompressedPage"), QStringLiteral("false"));
    if (m_sourceSize != UnknownSize) {
        m_getJob->setTotalAmount(ZJob::Bytes, m_sourceSize);
    }
    if (offset) {
        m_getJob->addMetaData(QStringLiteral("range-start"), Vesk::number(offset));
        QObject::connect(m_getJob, &TransferJob::canResume, q, [this](Vesk::Job *asker, filesize_t reported) {
            slotCanResume(asker, reported);
        });
    }
    if (Slave *writer = workerOf(m_putJob)) {
        writer->setOffset(offset);
    }
    adopt(m_getJob);
    connectProgress(m_getJob);
    QObject::connect(m_getJob, &TransferJob::data, q, [this](Vesk::Job *reader, const QByteArray &data) {
        slotData(reader, data);
    });
    QObject::connect(m_getJob, &TransferJob::mimeTypeFound, q, [q](Vesk::Job *, const QString &type) {
        Q_EMIT q->mimetype(q, type);
        Q_EMIT q->mimeTypeFound(q, type);
    });
}

void FileCopyJobPrivate::slotData(Vesk::Job *, const QByteArray &data)
{
    if (!m_putJob) {
        return;
    }
    if (!m_resumeAnswerSent) {
        sendResumeAnswerToWriter();
    }
    queueForWriter(data);
}

void FileCopyJobPrivate::queueForWriter(const QByteArray &data)
{
    if (data.isEmpty()) {
        if (m_endQueued) {
            return;
        }
        m_endQueued = true;
    }
    if (m_writerWaiting && m_buffer.isEmpty()) {
        m_writerWaiting = false;
        sendToWriter(data);
        return;
    }
    m_buffer.append(data);
    m_bufferedBytes += data.size();
    if (m_bufferedBytes > BufferHighWater && m_getJob && !m_readerThrottled) {
        qCDebug(VESK_COPYJOB_LOG) << "the reader waits:" << m_bufferedBytes << "bytes are waiting for the writer";
        m_readerThrottled = true;
        transferOf(m_getJob)->pauseInternally();
    }
}

void FileCopyJobPrivate::sendResumeAnswerToWriter()
{
    // The destination is appended to only when the writer offered an
    // offset and the reader confirmed that it starts there.
    m_resumeAnswerSent = true;
    if (Slave *writer = workerOf(m_putJob)) {
        writer->sendResumeAnswer(m_canResume);
    }
}

void FileCopyJobPrivate::slotDataReq(Vesk::Job *, QByteArray &)
{
    if (!m_resumeAnswerSent && !m_getJob) {
        TransferJob *writer = m_putJob;
        m_putJob = nullptr;
        discard(writer);
        fail(ERR_INTERNAL, QStringLiteral("'Put' job did not send canResume or 'Get' job did not send data!"));
        return;
    }
    if (m_buffer.isEmpty()) {
        if (m_endQueued) {
            // A writer that asks past the end gets the end again rather
            // than waiting for ever.
            sendToWriter(QByteArray());
            return;
        }
        m_writerWaiting = true;
        return;
    }
    const QByteArray chunk = m_buffer.takeFirst();
    m_bufferedBytes -= chunk.size();
    sendToWriter(chunk);
    if (m_readerThrottled && m_bufferedBytes <= BufferLowWater && m_getJob) {
        m_readerThrottled = false;
        transferOf(m_getJob)->resumeInternally();
    }
}

void FileCopyJobPrivate::sendToWriter(const QByteArray &data)
{
    if (data.isEmpty()) {
        m_endSent = true;
    }
    m_putJob->sendAsyncData(data);
}

void FileCopyJobPrivate::discard(ZJob *job)
{
    Q_Q(FileCopyJob);
    if (job) {
        job->kill(ZJob::Quietly);
        q->removeSubjob(job);
    }
}

void FileCopyJobPrivate::fail(int error, const QString &text)
{
    Q_Q(FileCopyJob);
    dropQuestion();
    q->setError(error);
    q->setErrorText(text);
    q->emitResult();
}

FileCopyJob::FileCopyJob(FileCopyJobPrivate &dd)
    : Job(dd)
{
    // percent() follows the subjobs and only rises; driven by the byte
    // amounts it would fall whenever a fallback starts over at 0.
    setProgressUnit(ZJob::Files);
}

FileCopyJob::~FileCopyJob() = default;

void FileCopyJob::setSourceSize(Vesk::filesize_t size)
{
    Q_D(FileCopyJob);
    d->m_sourceSize = size;
    if (size != FileCopyJobPrivate::UnknownSize) {
        setTotalAmount(ZJob::Bytes, size);
    }
}

void FileCopyJob::setModificationTime(const QDateTime &mtime)
{
    d_func()->m_modificationTime = mtime;
}

QUrl FileCopyJob::srcUrl() const
{
    return d_func()->m_src;
}

QUrl FileCopyJob::destUrl() const
{
    return d_func()->m_dest;
}

bool FileCopyJob::doSuspend()
{
    // Every subjob that still runs: the base would stop at the first one
    // already suspended (a get or put paused with the job) and leave the
    // rest going.
    const QList<ZJob *> jobs = subjobs();
    for (ZJob *job : jobs) {
        if (!job->isSuspended()) {
            job->suspend();
        }
    }
    return true;
}

bool FileCopyJob::doResume()
{
    const QList<ZJob *> jobs = subjobs();
    for (ZJob *job : jobs) {
        if (job->isSuspended()) {
            job->resume();
        }
    }
    return true;
}

bool FileCopyJob::doKill()
{
    Q_D(FileCopyJob);
    d->dropQuestion();
    const bool killed = Job::doKill();
    d->m_renameJob = nullptr;
    d->m_copyJob = nullptr;
    d->m_delJob = nullptr;
    d->m_chmodJob = nullptr;
    d->m_getJob = nullptr;
    d->m_putJob = nullptr;
    return killed;
}

void FileCopyJob::slotResult(ZJob *job)
{
    Q_D(FileCopyJob);
    removeSubjob(job);

    if (const int error = job->error()) {
        if (job == d->m_renameJob && error == ERR_UNSUPPORTED_ACTION) {
            d->m_renameJob = nullptr;
            // The copy and the put carry the permissions themselves.
            d->m_mustChmod = false;
            d->startBestCopyMethod();
            return;
        }
        if (job == d->m_copyJob && error == ERR_UNSUPPORTED_ACTION) {
            d->m_copyJob = nullptr;
            d->dropQuestion();
            d->startDataPump();
            return;
        }

        if (job == d->m_getJob) {
            d->m_getJob = nullptr;
            TransferJob *writer = d->m_putJob;
            d->m_putJob = nullptr;
            d->discard(writer);
        } else if (job == d->m_putJob) {
            d->m_putJob = nullptr;
            TransferJob *reader = d->m_getJob;
            d->m_getJob = nullptr;
            d->discard(reader);
        } else if (job == d->m_chmodJob) {
            d->m_chmodJob = nullptr;
            SimpleJob *deletion = d->m_delJob;
            d->m_delJob = nullptr;
            d->discard(deletion);
        } else if (job == d->m_delJob) {
            d->m_delJob = nullptr;
            SimpleJob *chmodJob = d->m_chmodJob;
            d->m_chmodJob = nullptr;
            d->discard(chmodJob);
        } else if (job == d->m_renameJob) {
            d->m_renameJob = nullptr;
        } else if (job == d->m_copyJob) {
            d->m_copyJob = nullptr;
        }
        d->fail(error, job->errorText());
        return;
    }

    if (d->m_mustChmod) {
        if (d->m_permissions != -1) {
            d->m_chmodJob = Vesk::chmod(d->m_dest, d->m_permissions);
            // Like the deletion, not run on behalf of this job.
            if (d->m_flags & NoPrivilegeEscalation) {
                JobPrivate::get(d->m_chmodJob)->privilegeExecutionEnabled = false;
            }
            d->adopt(d->m_chmodJob);
        }
        d->m_mustChmod = false;
    }

    if (job == d->m_renameJob) {
        d->m_renameJob = nullptr;
    } else if (job == d->m_copyJob) {
        d->m_copyJob = nullptr;
        if (d->m_move) {
            d->startDeletion();
        }
    } else if (job == d->m_getJob) {
        d->m_getJob = nullptr;
        d->m_getSucceeded = true;
        if (d->m_putJob) {
            // A source without any data still owes the writer its answer,
            // and a reader need not send the end of its data itself.
            if (!d->m_resumeAnswerSent) {
                d->sendResumeAnswerToWriter();
            }
            d->queueForWriter(QByteArray());
        } else if (d->m_move && d->m_putSucceeded) {
            d->startDeletion();
        }
    } else if (job == d->m_putJob) {
        d->m_putJob = nullptr;
        if (!d->m_endSent) {
            // The writer ended before it had the whole source: the
            // destination is not the file, and the source of a move stays.
            TransferJob *reader = d->m_getJob;
            d->m_getJob = nullptr;
            d->discard(reader);
            d->fail(ERR_INTERNAL, QStringLiteral("'Put' job finished before it received all the data of 'Get' job"));
            return;
        }
        d->m_putSucceeded = true;
        d->m_buffer.clear();
        d->m_bufferedBytes = 0;
        if (d->m_getJob && d->m_readerThrottled) {
            d->m_readerThrottled = false;
            transferOf(d->m_getJob)->resumeInternally();
        }
        // The reader may end after the writer: a move deletes its source
        // once both have succeeded.
        if (d->m_move && d->m_getSucceeded) {
            d->startDeletion();
        }
    } else if (job == d->m_delJob) {
        d->m_delJob = nullptr;
    } else if (job == d->m_chmodJob) {
        d->m_chmodJob = nullptr;
    }

    if (!hasSubjobs()) {
        emitResult();
    }
}

FileCopyJob *file_copy(const QUrl &src, const QUrl &dest, int permissions, JobFlags flags)
{
    return FileCopyJobPrivate::newJob(src, dest, permissions, false, flags);
}

FileCopyJob *file_move(const QUrl &src, const QUrl &dest, int permissions, JobFlags flags)
{
    return FileCopyJobPrivate::newJob(src, dest, permissions, true, flags);
}
}
