/*
 * Runs one command for one URL on a worker, and offers functions that build such jobs for
 * deleting, renaming, mounting and the like. The constructor checks the URL and the size of the
 * arguments and queues the job with the scheduler; startOnWorker() later ties it to a worker and
 * sends metadata, sub-URL and command, in that order. The worker's signals come back through
 * connections made once per worker, and a finish or an error both lead to slotFinished(), which
 * gives the worker back before the result is emitted. Job types that follow redirections restart
 * the same job at the new URL instead of ending it.
 */
#include "simplejob.h"
#include "simplejob_p.h"

#include "connection_p.h"
#include "connectionbackend_p.h"
#include "jobtracker.h"
#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "scheduler.h"
#include "slave.h"
#include "slave_p.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zjobtrackerinterface.h"
#include "zurlauthorized.h"

#include <QDataStream>
#include <QDateTime>
#include <QTimer>

namespace Vesk
{
namespace
{
// Tells which kind of privileged operation a command amounts to. Commands without a case, such as
// CMD_SPECIAL, give OpUnset, although createJob() enables privilege execution for them too.
PrivilegeOperationType operationTypeFor(int command)
{
    switch (command) {
    case CMD_SYMLINK:
        return OpCreateSymlink;
    case CMD_DEL:
        return OpDeleteFiles;
    case CMD_RENAME:
        return OpRename;
    case CMD_CHMOD:
    case CMD_CHOWN:
        return OpChangeAttribute;
    default:
        return OpUnset;
    }
}

// Rename and symlink carry the masked flag value (4), not a plain boolean:
// workers read any non-zero byte as "overwrite", and older ones compared
// the byte against the flag.
qint8 overwriteByte(JobFlags flags)
{
    // Gives 4 when Overwrite is among the flags and 0 otherwise, whatever other flags are set.
    return qint8(flags & Overwrite);
}

// Writes the fields one after another in argument order, with no names or tags between them. The
// C++ type of each argument decides its width: qint32(1) takes four bytes, qint8(1) takes one.
// Changing an argument's type or place therefore changes the message, and the worker has to read
// the same sequence.
template<typename... Fields>
QByteArray packFields(const Fields &...fields)
{
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    (stream << ... << fields);
    return packed;
}
}

SimpleJobPrivate::SimpleJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs)
    : m_packedArgs(packedArgs)
    , m_url(url)
    , m_command(command)
{
}

SimpleJobPrivate::~SimpleJobPrivate() = default;

// Runs inside the SimpleJob constructor, before the constructors of derived classes have run and
// before the caller could connect to any signal. Failures are therefore only recorded here, and
// slotFinished() is left to a zero timer: by then the virtual call reaches the override of the
// derived class and the caller can hear the result. The job is the timer's context, so deleting it
// first cancels the call.
void SimpleJobPrivate::simpleJobInit()
{
    Q_Q(SimpleJob);
    if (!m_url.isValid() || m_url.scheme().isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "Invalid URL:" << m_url;
        q->setError(ERR_MALFORMED_URL);
        // Shown to users as it is: without the password.
        q->setErrorText(m_url.toString(QUrl::RemovePassword));
        QTimer::singleShot(0, q, &SimpleJob::slotFinished);
        return;
    }
    // A command no message can carry would be dropped on the way, and the
    // job would wait for an answer for ever.
    if (m_packedArgs.size() >= ConnectionBackend::MaxPayloadSize) {
        // A payload of exactly MaxPayloadSize bytes is refused as well.
        q->setError(ERR_INTERNAL);
        q->setErrorText(QStringLiteral("The command for %1 is too large to be sent to its worker (%2 bytes).")
                            .arg(m_url.toString(QUrl::RemovePassword))
                            .arg(m_packedArgs.size()));
        QTimer::singleShot(0, q, &SimpleJob::slotFinished);
        return;
    }
    Scheduler::doJob(q);
}

// The constructor has already queued the job, or its failure, when this returns. It has no UI
// delegate, is not registered with the tracker and has its privilege settings left untouched.
SimpleJob *SimpleJobPrivate::newJobNoUi(const QUrl &url, int command, const QByteArray &packedArgs)
{
    return new SimpleJob(*new SimpleJobPrivate(url, command, packedArgs));
}

SimpleJob *SimpleJobPrivate::createJob(const QUrl &url, int command, const QByteArray &packedArgs, JobFlags flags)
{
    SimpleJob *job = newJobNoUi(url, command, packedArgs);
    // Must be set before the job gets its worker: startOnWorker() tells the worker not to prompt
    // for passwords when there is no delegate.
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        // There may be no tracker; the job then runs unregistered.
        if (ZJobTrackerInterface *tracker = getJobTracker()) {
            tracker->registerJob(job);
        }
    }
    if (!(flags & NoPrivilegeEscalation)) {
        SimpleJobPrivate *d = job->d_func();
        d->privilegeExecutionEnabled = true;
        d->operationType = operationTypeFor(command);
    }
    return job;
}

namespace
{
// Connects a signal of the worker to whichever job it serves when the
// signal comes; nothing happens while it serves none.
template<typename Signal, typename Handler>
void toCurrentJob(Slave *slave, SlavePrivate *worker, Signal signal, Handler handler)
{
    // The slave is the context object too, so the connection ends together with it. The lambda
    // holds no job pointer, only the place where the current one is found, because the job changes
    // during the life of the connection.
    QObject::connect(slave, signal, slave, [worker, handler](const auto &...args) {
        if (SimpleJob *job = worker->job) {
            handler(job, args...);
        }
    });
}
}

// Called at each start of a job, but connects only the first time for a given worker. Without the
// flag, a worker serving its third job would deliver every signal three times.
void SimpleJobPrivate::forwardWorkerSignals(Slave *slave)
{
    SlavePrivate *worker = SlavePrivate::get(slave);
    if (worker->jobSignalsForwarded) {
        return;
    }
    worker->jobSignalsForwarded = true;
    // A worker serves one job after another, and each would connect these
    // signals and cut them again. They go to whichever job the worker
    // serves (Slave::job()), which is what those connections amounted to;
    // a job type handles them in its overrides of the worker*() hooks.
    toCurrentJob(slave, worker, &SlaveInterface::finished, [](SimpleJob *job) {
        job->d_func()->workerFinished();
    });
    toCurrentJob(slave, worker, &SlaveInterface::totalSize, [](SimpleJob *job, filesize_t size) {
        job->d_func()->workerTotalSize(size);
    });
    toCurrentJob(slave, worker, &SlaveInterface::statEntry, [](SimpleJob *job, const UDSEntry &entry) {
        job->d_func()->workerStatEntry(entry);
    });
    toCurrentJob(slave, worker, &SlaveInterface::redirection, [](SimpleJob *job, const QUrl &url) {
        job->d_func()->workerRedirection(url);
    });
    toCurrentJob(slave, worker, &SlaveInterface::metaData, [](SimpleJob *job, const MetaData &metaData) {
        job->slotMetaData(metaData);
    });
    // An error also ends the job, since slotError() goes on to slotFinished().
    toCurrentJob(slave, worker, &SlaveInterface::error, [](SimpleJob *job, int error, const QString &text) {
        job->slotError(error, text);
    });
    toCurrentJob(slave, worker, &SlaveInterface::warning, [](SimpleJob *job, const QString &text) {
        job->slotWarning(text);
    });
    toCurrentJob(slave, worker, &SlaveInterface::infoMessage, [](SimpleJob *job, const QString &text) {
        Q_EMIT job->infoMessage(job, text);
    });
    toCurrentJob(slave, worker, &SlaveInterface::connected, [](SimpleJob *job) {
        Q_EMIT job->connected(job);
    });
    toCurrentJob(slave, worker, &SlaveInterface::privilegeOperationRequested, [](SimpleJob *job) {
        SimpleJobPrivate *d = job->d_func();
        // The reply goes to the worker the job holds; a job that holds none sends nothing.
        if (d->m_slave) {
            d->m_slave->send(MSG_PRIVILEGE_OPERATION, d->privilegeOperationData());
        }
    });
    // Size and speed are passed on only if EF_TransferJobDataSent was not set when the job started
    // on this worker.
    toCurrentJob(slave, worker, &SlaveInterface::processedSize, [](SimpleJob *job, filesize_t size) {
        if (job->d_func()->m_workerSizesShown) {
            job->setProcessedAmount(ZJob::Bytes, size);
        }
    });
    toCurrentJob(slave, worker, &SlaveInterface::speed, [](SimpleJob *job, unsigned long bytesPerSecond) {
        if (job->d_func()->m_workerSizesShown) {
            job->emitSpeed(bytesPerSecond);
        }
    });
}

// Ties the job to the worker chosen for it and sends everything the command needs. It runs again
// with a new worker after a redirection, so whatever it adds to outgoingMetaData has to bear being
// inserted twice.
void SimpleJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(SimpleJob);
    m_slave = slave;

    // Before setJob(): the worker re-announces a secured connection it holds
    // to the job it is given.
    forwardWorkerSignals(slave);
    slave->setJob(q);

    // Decided once, as the job starts on its worker.
    m_workerSizesShown = !(extraFlags & EF_TransferJobDataSent);

    // Both are dynamic properties; most jobs have none, and looking a name
    // up costs a walk through every class's properties first.
    if (!q->dynamicPropertyNames().isEmpty()) {
        const QVariant windowId = q->property("window-id");
        if (windowId.isValid()) {
            outgoingMetaData.insert(QStringLiteral("window-id"), QString::number(windowId.toULongLong()));
        }
        const QVariant userTimestamp = q->property("userTimestamp");
        if (userTimestamp.isValid()) {
            outgoingMetaData.insert(QStringLiteral("user-timestamp"), QString::number(userTimestamp.toULongLong()));
        }
    }
    // Nobody could answer a password dialog for this job.
    if (!q->uiDelegate()) {
        outgoingMetaData.insert(QStringLiteral("no-auth-prompt"), QStringLiteral("true"));
    }

    // The command always follows: metadata and sub-URL ride along with it,
    // and wait for it without a timer.
    const Connection::Chain chain(SlavePrivate::get(slave)->connection);
    if (!outgoingMetaData.isEmpty()) {
        slave->sendWithNext(CMD_META_DATA, WorkerProtocol::packMetaData(outgoingMetaData));
    }
    if (!m_subUrl.isEmpty()) {
        slave->sendWithNext(CMD_SET_SUB_URL, WorkerProtocol::packUrl(m_subUrl));
    }
    slave->send(m_command, m_packedArgs);

    // A job suspended while it was still queued had no worker for doSuspend() to stop, so the
    // worker is suspended here.
    if (q->isSuspended()) {
        slave->suspend();
    }
}

// A virtual call, so job types such as MimetypeJob get their own slotFinished().
void SimpleJobPrivate::workerFinished()
{
    q_func()->slotFinished();
}

void SimpleJobPrivate::workerTotalSize(filesize_t size)
{
    Q_Q(SimpleJob);
    if (m_workerSizesShown && size != q->totalAmount(ZJob::Bytes)) {
        q->setTotalAmount(ZJob::Bytes, size);
    }
}

// Ignored by default; job types that expect an entry override this hook.
void SimpleJobPrivate::workerStatEntry(const UDSEntry &)
{
}

// Ignored by default, so a plain job stays at its URL; job types that follow redirections override
// this hook.
void SimpleJobPrivate::workerRedirection(const QUrl &)
{
}

// Clears the list after disconnecting, so a second call does nothing.
void SimpleJobPrivate::cutWorkerConnections()
{
    for (const QMetaObject::Connection &connection : m_workerConnections) {
        QObject::disconnect(connection);
    }
    m_workerConnections.clear();
}

// Gives the worker back without ending the job, which is why both a finish and a restart use it.
void SimpleJobPrivate::workerDone()
{
    Q_Q(SimpleJob);
    // CMD_CLOSE has to go out before the scheduler gets the worker back, as the worker may then
    // serve another job.
    if (m_slave && m_command == CMD_OPEN) {
        m_slave->send(CMD_CLOSE);
    }
    // A job refused by simpleJobInit() was never handed to the scheduler and has nothing to report
    // to it.
    if (m_schedSerial) {
        Scheduler::jobFinished(q, m_slave);
    }
}

// Runs the job again at the redirection's target; the caller must have packed the new arguments
// already, because this clears the URL it is given. Clearing it keeps the next finish from
// following the same redirection again. The worker goes back first, while m_url is still the
// address it was serving.
void SimpleJobPrivate::restartAtRedirection(QUrl *redirectionUrl)
{
    Q_Q(SimpleJob);
    workerDone();
    m_url = *redirectionUrl;
    redirectionUrl->clear();
    // A receiver of a signal sent on the way here may have killed the job, which must then not be
    // queued again.
    if (!(extraFlags & EF_KillCalled)) {
        Scheduler::doJob(q);
    }
}

// Decides whether a redirection may be followed, and records it if so. A forbidden target is
// either just ignored or made an error, depending on refused; a cycle is an error in both cases.
// Any error set here also stops followRedirection() later.
bool SimpleJobPrivate::admitRedirection(const QUrl &url, RefusedRedirection refused, int allowedReturns)
{
    Q_Q(SimpleJob);
    if (!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), m_url, url)) {
        qCWarning(VESK_CORE_LOG) << "Redirection from" << m_url << "to" << url << "REJECTED!";
        if (refused == FailRefusedRedirection) {
            q->setError(ERR_ACCESS_DENIED);
            q->setErrorText(url.toDisplayString());
        }
        return false;
    }
    // The starting URL counts as visited, so that a redirection straight back to it is noticed.
    if (m_visitedUrls.isEmpty()) {
        m_visitedUrls.append(m_url);
    }
    // With allowedReturns 0, going from A to B and back to A is refused, since A is already listed
    // once; with 1, that return is admitted and the next one is not. The list holds the starting
    // URL as well, so its size exceeds MaxRedirections only after that many redirections have been
    // admitted.
    if (m_visitedUrls.count(url) > allowedReturns || m_visitedUrls.size() > MaxRedirections) {
        qCWarning(VESK_CORE_LOG) << "Redirection from" << m_url << "to" << url << "ends a cycle after" << m_visitedUrls.size() - 1 << "redirections";
        q->setError(ERR_CYCLIC_LINK);
        q->setErrorText(m_url.toDisplayString());
        return false;
    }
    m_visitedUrls.append(url);
    return true;
}

// For commands whose only argument is the URL itself.
bool SimpleJobPrivate::followUrlRedirection(QUrl *redirectionUrl, const std::function<void()> &reportPermanent)
{
    return followRedirection(redirectionUrl, reportPermanent, [](const QUrl &url) {
        return WorkerProtocol::packUrl(url);
    });
}

// Returns true when the job was restarted, and the caller must then leave without emitting a
// result. On false the caller ends the job as usual: there was no valid redirection, an error is
// set, or redirection handling is off. In the last case a permanent redirection has still been
// reported and the URL is left in place.
bool SimpleJobPrivate::followRedirection(QUrl *redirectionUrl,
                                         const std::function<void()> &reportPermanent,
                                         const std::function<QByteArray(const QUrl &)> &packArguments)
{
    Q_Q(SimpleJob);
    if (redirectionUrl->isEmpty() || !redirectionUrl->isValid() || q->error()) {
        return false;
    }
    if (q->queryMetaData(QStringLiteral("permanent-redirect")) == QLatin1String("true")) {
        reportPermanent();
    }
    if (!m_redirectionHandlingEnabled) {
        return false;
    }
    // Has to come before the restart, which empties the URL.
    m_packedArgs = packArguments(*redirectionUrl);
    restartAtRedirection(redirectionUrl);
    return true;
}

SimpleJob::SimpleJob(SimpleJobPrivate &dd)
    : Job(dd)
{
    d_func()->simpleJobInit();
}

SimpleJob::~SimpleJob()
{
    Q_D(SimpleJob);
    // A job deleted while queued or running must not stay in its queue.
    if (d->m_schedSerial) {
        Scheduler::cancelJob(this);
    }
}

// The flag is set before the scheduler is called, so code running from there on sees that the job
// is being killed and does not queue it again. A second kill skips the scheduler and only logs.
bool SimpleJob::doKill()
{
    Q_D(SimpleJob);
    if (d->extraFlags & JobPrivate::EF_KillCalled) {
        qCWarning(VESK_CORE_LOG) << this << "killed twice, this is overkill";
    } else {
        d->extraFlags |= JobPrivate::EF_KillCalled;
        Scheduler::cancelJob(this);
    }
    return Job::doKill();
}

// Without a worker only the base class notes the suspension, and startOnWorker() applies it later.
bool SimpleJob::doSuspend()
{
    Q_D(SimpleJob);
    if (d->m_slave) {
        d->m_slave->suspend();
    }
    return Job::doSuspend();
}

bool SimpleJob::doResume()
{
    Q_D(SimpleJob);
    if (d->m_slave) {
        d->m_slave->resume();
    }
    return Job::doResume();
}

const QUrl &SimpleJob::url() const
{
    return d_func()->m_url;
}

// A job that has no worker yet puts nothing on hold and is simply killed.
void SimpleJob::putOnHold()
{
    Q_D(SimpleJob);
    if (d->m_slave) {
        Scheduler::putWorkerOnHold(this, d->m_url);
    }
    // The worker is no longer ours, so the kill leaves it alone.
    kill(Quietly);
}

void SimpleJob::removeOnHold()
{
    Scheduler::removeWorkerOnHold();
}

bool SimpleJob::isRedirectionHandlingEnabled() const
{
    return d_func()->m_redirectionHandlingEnabled;
}

// When off, the job ends at a redirection instead of restarting; a permanent one is still
// reported.
void SimpleJob::setRedirectionHandlingEnabled(bool handle)
{
    d_func()->m_redirectionHandlingEnabled = handle;
}

void SimpleJob::storeSSLSessionFromJob(const QUrl &redirectUrl)
{
    Q_UNUSED(redirectUrl)
}

void SimpleJob::slotError(int error, const QString &errorText)
{
    Q_D(SimpleJob);
    setError(error);
    setErrorText(errorText);
    // The short text then says that no host name was given.
    if (error == ERR_UNKNOWN_HOST && d->m_url.host().isEmpty()) {
        setErrorText(QString());
    }
    slotFinished();
}

void SimpleJob::slotFinished()
{
    Q_D(SimpleJob);
    // The worker is released even when subjobs keep the job itself from ending below.
    d->workerDone();

    if (hasSubjobs()) {
        return;
    }
    // Only a successful rename moves the URL in the clipboard. Source and destination are read
    // back from the packed command, and if that fails the clipboard stays as it is.
    if (!error() && d->m_command == CMD_RENAME) {
        if (JobUiDelegateExtension *extension = d->uiDelegateExtension) {
            WorkerProtocol::RenameArgs args;
            if (WorkerProtocol::unpack(d->m_packedArgs, args)) {
                extension->updateUrlInClipboard(args.source, args.destination);
            }
        }
    }
    emitResult();
}

void SimpleJob::slotWarning(const QString &warning)
{
    Q_EMIT this->warning(this, warning);
}

// Sorts the worker's metadata by key: "{internal~" in any letter case, such as "{Internal~x", goes
// to the scheduler's map, everything else to the job's incoming metadata.
void SimpleJob::slotMetaData(const Vesk::MetaData &metaData)
{
    Q_D(SimpleJob);
    const QString internalPrefix = QStringLiteral("{internal~");
    for (auto it = metaData.cbegin(); it != metaData.cend(); ++it) {
        // The scheduler matches the internal prefixes in any case too.
        if (it.key().startsWith(internalPrefix, Qt::CaseInsensitive)) {
            d->internalMetaData.insert(it.key(), it.value());
        } else {
            d->incomingMetaData.insert(it.key(), it.value());
        }
    }
    if (!d->internalMetaData.isEmpty()) {
        Scheduler::updateInternalMetaData(this);
    }
}

// Shares CMD_DEL with rmdir(); isFile tells the worker which of the two is meant.
SimpleJob *file_delete(const QUrl &src, JobFlags flags)
{
    WorkerProtocol::DelArgs args;
    args.url = src;
    args.isFile = true;
    SimpleJob *job = SimpleJobPrivate::createJob(src, CMD_DEL, WorkerProtocol::pack(args), flags);
    if (JobUiDelegateExtension *extension = job->uiDelegateExtension()) {
        // The updater lives on as a child of the job.
        extension->createClipboardUpdater(job, JobUiDelegateExtension::RemoveContent);
    }
    return job;
}

SimpleJob *rmdir(const QUrl &url)
{
    WorkerProtocol::DelArgs args;
    args.url = url;
    args.isFile = false;
    return SimpleJobPrivate::createJob(url, CMD_DEL, WorkerProtocol::pack(args));
}

SimpleJob *chmod(const QUrl &url, int permissions)
{
    WorkerProtocol::ChmodArgs args;
    args.url = url;
    args.permissions = permissions;
    return SimpleJobPrivate::createJob(url, CMD_CHMOD, WorkerProtocol::pack(args));
}

SimpleJob *chown(const QUrl &url, const QString &owner, const QString &group)
{
    WorkerProtocol::ChownArgs args;
    args.url = url;
    args.owner = owner;
    args.group = group;
    return SimpleJobPrivate::createJob(url, CMD_CHOWN, WorkerProtocol::pack(args));
}

SimpleJob *setModificationTime(const QUrl &url, const QDateTime &mtime)
{
    WorkerProtocol::SetModificationTimeArgs args;
    args.url = url;
    args.mtime = mtime;
    // Used inside copies and moves: no delegate, no tracking, no privileges.
    return SimpleJobPrivate::newJobNoUi(url, CMD_SET_MODIFICATION_TIME, WorkerProtocol::pack(args));
}

SimpleJob *rename(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    // The job's URL is the source, so the worker for the source does the renaming; the destination
    // travels only in the arguments.
    return SimpleJobPrivate::createJob(src, CMD_RENAME, packFields(src, dest, overwriteByte(flags)), flags);
}

SimpleJob *symlink(const QString &target, const QUrl &dest, JobFlags flags)
{
    // Here the job's URL is the destination, where the link is made. The target is sent as plain
    // text, not as a URL.
    return SimpleJobPrivate::createJob(dest, CMD_SYMLINK, packFields(target, dest, overwriteByte(flags)), flags);
}

// The data is passed on untouched, so its layout is a matter between the caller and the worker for
// this URL.
SimpleJob *special(const QUrl &url, const QByteArray &data, JobFlags flags)
{
    return SimpleJobPrivate::createJob(url, CMD_SPECIAL, data, flags);
}

SimpleJob *mount(bool ro, const QByteArray &fstype, const QString &dev, const QString &point, JobFlags flags)
{
    // The type is a C string: it ends at the first zero byte.
    const QString type = fstype.isNull() ? QString() : QString::fromLatin1(fstype.constData(), int(qstrnlen(fstype.constData(), uint(fstype.size()))));
    // The leading 1 selects mounting and must come first, followed by the read-only byte, type,
    // device and mount point. A null type stays null on the stream, distinct from an empty one.
    const QByteArray packed = packFields(qint32(1), qint8(ro ? 1 : 0), type, dev, point);
    SimpleJob *job = special(QUrl(QStringLiteral("file:///")), packed, flags);
    if (!(flags & HideProgress)) {
        JobPrivate::emitMounting(job, dev, point);
    }
    return job;
}

SimpleJob *unmount(const QString &point, JobFlags flags)
{
    // Starts with 2 where mount() starts with 1, and carries the mount point alone.
    const QByteArray packed = packFields(qint32(2), point);
    SimpleJob *job = special(QUrl(QStringLiteral("file:///")), packed, flags);
    if (!(flags & HideProgress)) {
        JobPrivate::emitUnmounting(job, point);
    }
    return job;
}

SimpleJob *http_update_cache(const QUrl &url, bool no_cache, const QDateTime &expireDate)
{
    // Truncated toward zero, as integer division does.
    const qint64 expiry = expireDate.toMSecsSinceEpoch() / 1000;
    const QByteArray packed = packFields(qint32(2), url, no_cache, expiry);
    return SimpleJobPrivate::createJob(url, CMD_SPECIAL, packed);
}
}
