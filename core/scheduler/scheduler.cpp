/*
 * Decides when each job runs and on which worker. doJob() puts a job into the ProtoQueue of its
 * worker protocol, which sorts jobs by host and, from a zero timer, starts the one with the lowest
 * key while the total and per-host limits allow. Finished jobs come back through jobFinished(),
 * which returns the worker for reuse and makes room for the next job. Workers opened for a caller
 * live apart in ConnectedSlaveQueue and run their own jobs one at a time. A job's m_schedSerial is
 * nonzero while a scheduler knows it; its m_slave names its worker.
 */
#include "scheduler.h"
#include "scheduler_p.h"

#include "commands.h"
#include "netrc.h"
#include "sessiondata_p.h"
// Above this layer: the scheduler serves jobs, so it knows Vesk::SimpleJob.
#include "simplejob.h"
#include "simplejob_p.h"
#include "slave.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerconfig.h"
#include "zlocalizedstring.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadStorage>

namespace Vesk
{
namespace
{
// The core library's one load-time object: every thread that runs jobs
// keeps its scheduler here, deleted when the thread ends (for the main
// thread, when the application object goes).
QThreadStorage<SchedulerPrivate *> s_schedulers;

// One factory for the whole process, built on first use, whereas the schedulers are kept per
// thread.
SchedulerPrivate::SlaveFactory &slaveFactory()
{
    static SchedulerPrivate::SlaveFactory factory;
    return factory;
}

// The host part by which jobs and workers are matched.
QString hostOf(const QUrl &url)
{
    return url.host(QUrl::FullyDecoded);
}

QString deathText(const Slave *slave)
{
    const QString host = slave->host();
    return host.isEmpty() ? slave->protocol() : slave->protocol() + QLatin1String("://") + host;
}

// Ends a job that was waiting for a worker that will never serve it.
void failWaitingJob(SimpleJob *job, int error, const QString &text)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    // Known to no queue any more: its finish must not come back here.
    jobPriv->m_schedSerial = 0;
    jobPriv->m_slave = nullptr;
    job->slotError(error, text);
}
}

// ConnectedSlaveQueue

ConnectedSlaveQueue::ConnectedSlaveQueue()
{
    // Starting is always left to a later turn of the event loop, so queueing or removing a job
    // never starts another one inside the same call.
    m_startJobsTimer.setSingleShot(true);
    m_startJobsTimer.setInterval(0);
    connect(&m_startJobsTimer, &QTimer::timeout, this, &ConnectedSlaveQueue::startRunnableJobs);
}

ConnectedSlaveQueue::~ConnectedSlaveQueue() = default;

void ConnectedSlaveQueue::addSlave(Slave *slave)
{
    // Adding a worker twice must not replace its queue, or the jobs waiting there would be lost.
    if (!m_connectedSlaves.contains(slave)) {
        m_connectedSlaves.insert(slave, PerSlaveQueue());
    }
}

// Fails for a worker that was not added with addSlave(). The job's m_slave is set already while it
// waits, since removeJob() finds the queue through it.
bool ConnectedSlaveQueue::queueJob(SimpleJob *job, Slave *slave)
{
    auto it = m_connectedSlaves.find(slave);
    if (it == m_connectedSlaves.end()) {
        return false;
    }
    SimpleJobPrivate::get(job)->m_slave = slave;
    it->waitingList.append(job);
    // A busy worker is not marked runnable here; removeJob() does that when its running job
    // leaves.
    if (!it->runningJob) {
        m_runnableSlaves.insert(slave);
        startRunnableJobsSoon();
    }
    return true;
}

// Takes out a running or a waiting job and reports whether it was found. A job without a worker
// has a null m_slave, which matches no entry.
bool ConnectedSlaveQueue::removeJob(SimpleJob *job)
{
    Slave *slave = SimpleJobPrivate::get(job)->m_slave;
    auto it = m_connectedSlaves.find(slave);
    if (it == m_connectedSlaves.end()) {
        return false;
    }
    const bool wasRunning = it->runningJob == job;
    const int removedWaiting = it->waitingList.removeAll(job);
    if (wasRunning) {
        it->runningJob = nullptr;
    }
    // Worked out before forgetSlave(), which erases the entry that the iterator points to.
    const bool found = wasRunning || removedWaiting > 0;

    if (!slave->isAlive()) {
        // Dying: its death handling deletes it, the others waiting for it
        // must hear that it is gone.
        forgetSlave(slave, true);
        return found;
    }
    // The worker has become free and has a next job. In the other case the last waiting job was
    // withdrawn, so the worker has nothing left to start and leaves the runnable set.
    if (wasRunning && !it->waitingList.isEmpty()) {
        m_runnableSlaves.insert(slave);
        startRunnableJobsSoon();
    } else if (removedWaiting > 0 && it->waitingList.isEmpty()) {
        m_runnableSlaves.remove(slave);
    }
    return found;
}

// Drops the worker's entry and ends the jobs that wait for it: with ERR_PROCESS_DIED if it died,
// quietly if the caller gave it up. The running job is left to the caller, and the worker itself
// is not killed.
bool ConnectedSlaveQueue::forgetSlave(Slave *slave, bool died)
{
    auto it = m_connectedSlaves.find(slave);
    if (it == m_connectedSlaves.end()) {
        return false;
    }
    // Copied, since the entry is erased before the jobs end. Anything they set off that asks for
    // this worker again then finds no entry and returns.
    const QList<SimpleJob *> waiting = it->waitingList;
    const QPointer<SimpleJob> running = it->runningJob;
    m_connectedSlaves.erase(it);
    m_runnableSlaves.remove(slave);

    // Ending one job may delete another of the list, so each is checked again just before its
    // turn.
    QList<QPointer<SimpleJob>> guarded;
    guarded.reserve(waiting.size());
    for (SimpleJob *job : waiting) {
        guarded.append(job);
    }
    const QString text = deathText(slave);
    for (const QPointer<SimpleJob> &job : qAsConst(guarded)) {
        if (!job) {
            continue;
        }
        if (died) {
            failWaitingJob(job, ERR_PROCESS_DIED, text);
        } else {
            // So that the job's own kill does not come back here.
            SimpleJobPrivate::get(job)->m_schedSerial = 0;
            SimpleJobPrivate::get(job)->m_slave = nullptr;
            job->kill(ZJob::Quietly);
        }
    }
    Q_UNUSED(running)
    return true;
}

// Gives up a connected worker on request: the waiting jobs end quietly, the worker is killed, and
// the running job ends with an error.
bool ConnectedSlaveQueue::removeSlave(Slave *slave)
{
    auto it = m_connectedSlaves.find(slave);
    if (it == m_connectedSlaves.end()) {
        return false;
    }
    // Both are fetched first, because forgetSlave() erases the entry and the kill ends the handle
    // that the text is read from.
    const QPointer<SimpleJob> running = it->runningJob;
    const QString text = deathText(slave);
    forgetSlave(slave, false);
    slave->kill();
    // The handle is gone with the kill, so the running job would never
    // hear from its worker again: it ends as if the worker had died.
    if (running) {
        SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(running);
        // A zero serial means that the job has already left the scheduler, so it gets no second
        // ending. The worker pointer is cleared before the error so that the job's finish does not
        // reach for the killed handle.
        if (jobPriv->m_schedSerial) {
            jobPriv->m_slave = nullptr;
            running->slotError(ERR_PROCESS_DIED, text);
        }
    }
    return true;
}

bool ConnectedSlaveQueue::removeDeadSlave(Slave *slave)
{
    return forgetSlave(slave, true);
}

// A worker that is not in this queue counts as not idle, which slotSlaveError() relies on to stay
// silent about workers of ordinary jobs.
bool ConnectedSlaveQueue::isIdle(Slave *slave) const
{
    auto it = m_connectedSlaves.constFind(slave);
    return it != m_connectedSlaves.constEnd() && !it->runningJob;
}

bool ConnectedSlaveQueue::contains(Slave *slave) const
{
    return m_connectedSlaves.contains(slave);
}

QList<Slave *> ConnectedSlaveQueue::allSlaves() const
{
    return m_connectedSlaves.keys();
}

QList<SimpleJob *> ConnectedSlaveQueue::allJobs() const
{
    QList<SimpleJob *> jobs;
    for (const PerSlaveQueue &queue : m_connectedSlaves) {
        jobs += queue.waitingList;
        if (queue.runningJob) {
            jobs.append(queue.runningJob);
        }
    }
    return jobs;
}

// Restarting the single-shot timer while it is pending still gives one run, so several calls in
// one turn are harmless.
void ConnectedSlaveQueue::startRunnableJobsSoon()
{
    if (!m_runnableSlaves.isEmpty()) {
        m_startJobsTimer.start();
    }
}

// Gives each connected, free worker the first job of its list. A worker that is not connected yet
// stays in the runnable set and is looked at again at the next run.
void ConnectedSlaveQueue::startRunnableJobs()
{
    const QList<Slave *> runnable = m_runnableSlaves.values();
    for (Slave *slave : runnable) {
        // A job started before may have changed the set.
        if (!m_runnableSlaves.contains(slave)) {
            continue;
        }
        // Its connected() signal brings it back here; polling would spin
        // the thread until then.
        if (!slave->isConnected()) {
            continue;
        }
        // Leaves the set before its job starts. It comes back through queueJob() or removeJob()
        // once it is free and has work.
        m_runnableSlaves.remove(slave);
        auto it = m_connectedSlaves.find(slave);
        if (it == m_connectedSlaves.end() || it->waitingList.isEmpty()) {
            continue;
        }
        SimpleJob *job = it->waitingList.takeFirst();
        it->runningJob = job;

        const QUrl url = job->url();
        // A worker with this host has lost its settings, so it gets them all again before the job.
        // setConfig() goes before setHost(), the order that setupSlave() keeps too, and a URL
        // without a port passes 0.
        if (slave->host() == QLatin1String("<reset>")) {
            const MetaData configData = WorkerConfig::self()->configData(url.scheme(), hostOf(url));
            slave->setConfig(configData);
            slave->setProtocol(url.scheme());
            const int port = url.port();
            slave->setHost(hostOf(url), quint16(port == -1 ? 0 : port), url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
        }
        SimpleJobPrivate::get(job)->startOnWorker(slave);
    }
}

// ProtoQueue

ProtoQueue::ProtoQueue(const QString &protocol, int maxWorkers, int maxWorkersPerHost)
    : m_protocol(protocol)
    , m_maxConnectionsPerHost(maxWorkersPerHost)
    , m_maxConnectionsTotal(maxWorkers)
{
    // One job per expiry. The timer repeats and stays registered while
    // jobs can start, instead of being registered anew for every job;
    // startAJob() stops it when they cannot.
    m_startJobTimer.setInterval(0);
    connect(&m_startJobTimer, &QTimer::timeout, this, &ProtoQueue::startAJob);
}

ProtoQueue::~ProtoQueue()
{
    // Collected before forgetJobs(), which clears the m_slave pointers that allSlaves() reads. The
    // same worker may be listed more than once, and the set makes sure that it is killed once.
    QList<Slave *> slaves;
    QSet<Slave *> seen;
    for (Slave *slave : allSlaves()) {
        if (!seen.contains(slave)) {
            seen.insert(slave);
            slaves.append(slave);
        }
    }
    m_slaveKeeper.clear();
    // With their serials at zero, jobs that end because of the kills below return at once from
    // cancelJob() instead of reaching into this half-destroyed queue.
    forgetJobs();
    for (Slave *slave : qAsConst(slaves)) {
        slave->kill();
    }
}

// Cuts the link from every queued, running or connected job to this queue without ending the job.
void ProtoQueue::forgetJobs()
{
    auto forget = [](SimpleJob *job) {
        SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
        jobPriv->m_schedSerial = 0;
        jobPriv->m_slave = nullptr;
    };
    for (const HostJobQueue &hostQueue : qAsConst(m_queuesByHostname)) {
        for (SimpleJob *job : hostQueue.queuedJobs) {
            forget(job);
        }
        for (SimpleJob *job : hostQueue.runningJobs) {
            forget(job);
        }
    }
    for (SimpleJob *job : m_connectedSlaveQueue.allJobs()) {
        forget(job);
    }
}

// Works out both limits so that each is at least 1. The per-host limit comes from the
// "MaxConnections" setting of the host if there is a usable one, else from the protocol, and never
// exceeds the total.
void ProtoQueue::limitsFor(const QString &protocol, const QString &host, int &maxWorkers, int &maxWorkersPerHost)
{
    // A limit below one would keep every job of the protocol waiting for good.
    maxWorkers = ZProtocolInfo::maxWorkers(protocol);
    if (maxWorkers < 1) {
        qCWarning(VESK_CORE_LOG) << "Protocol" << protocol << "allows" << maxWorkers << "workers; using 1";
        maxWorkers = 1;
    }

    bool haveSetting = false;
    int perHost = 0;
    if (!host.isEmpty()) {
        bool ok = false;
        const int value = WorkerConfig::self()->configData(protocol, host, QStringLiteral("MaxConnections")).toInt(&ok, 10);
        // A value of -1 counts as not set, like a missing or non-numeric one, and falls through to
        // the protocol's own limit.
        if (ok && value != -1) {
            haveSetting = true;
            perHost = value;
            if (perHost < -1) {
                qCWarning(VESK_CORE_LOG) << "MaxConnections of" << value << "for" << protocol << "is not a limit; using 1";
                perHost = 1;
            }
        }
    }
    if (!haveSetting) {
        perHost = ZProtocolInfo::maxWorkersPerHost(protocol);
        if (perHost < 0) {
            qCWarning(VESK_CORE_LOG) << "Protocol" << protocol << "allows" << perHost << "workers per host; using 1";
            perHost = 1;
        }
    }

    // 0 lets each host use the whole limit.
    const int limit = qMin(maxWorkers, perHost);
    // With 5 workers in total, a per-host value of 3 gives 3, a value of 8 is cut to 5, and 0
    // gives 5.
    maxWorkersPerHost = limit == 0 ? maxWorkers : limit;
}

// Splits a key into serial and priority and puts the new priority in. Serial 5 at priority -3 has
// the key 5 - 3 * PriorityStep; its remainder is 5 - PriorityStep, adding the step gives 5 again,
// and priority 2 then makes 5 + 2 * PriorityStep. Lower keys start first, so a higher priority
// number means a later start.
int ProtoQueue::keyWithPriority(int key, int priority)
{
    // The serial part of a key moved by an earlier priority: negative keys
    // need the signed remainder brought back into range.
    const int serial = ((key % PriorityStep) + PriorityStep) % PriorityStep;
    // Clamped to -10 and 10, so each priority owns one band of PriorityStep keys.
    return serial + qBound(-10, priority, 10) * PriorityStep;
}

// Hands out keys in rising order, which makes jobs of equal priority start in the order they were
// queued.
int ProtoQueue::nextSerial(const HostJobQueue &hostQueue)
{
    int key;
    do {
        // Wraps to 1 and not to 0, because a serial of 0 marks a job that no scheduler knows.
        if (m_serial >= quint32(PriorityStep)) {
            m_serial = 1;
        }
        key = int(m_serial++);
        // Once the serials wrap, a long-queued job may still hold one;
        // sharing its key would drop it from the queue.
    } while (hostQueue.queuedJobs.contains(key));
    return key;
}

// The key must be the one the host queue was entered under, that is its lowest serial before the
// change. With any other key the old entry would stay behind.
void ProtoQueue::unschedule(HostJobQueue *hostQueue, int key)
{
    m_queuesBySerial.erase({key, hostQueue});
}

// Enters the host queue under its present lowest key. It must have a queued job and room under the
// per-host limit, since startAJob() takes the first job of each entry without checking.
void ProtoQueue::schedule(HostJobQueue *hostQueue)
{
    m_queuesBySerial.insert({hostQueue->lowestSerial(), hostQueue});
}

void ProtoQueue::startSoon()
{
    // A zero timer that runs already fires on the next turn; starting it
    // again would only cost its re-registration.
    if (!m_startJobTimer.isActive()) {
        m_startJobTimer.start();
    }
}

// Appends the job to the queue of its URL's host and makes that queue eligible to start if it has
// room.
void ProtoQueue::queueJob(SimpleJob *job)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    HostJobQueue &hostQueue = m_queuesByHostname[hostOf(jobPriv->m_url)];
    const int prevLowSerial = hostQueue.lowestSerial();

    const int serial = nextSerial(hostQueue);
    jobPriv->m_schedSerial = serial;
    hostQueue.queuedJobs.insert(serial, job);

    // The lowest key changes when the host had no queued job or only jobs with higher keys, and
    // the entry must then move. If it did not change, the entry is right already. A host at its
    // limit stays out until removeJob() frees a place.
    if (prevLowSerial != hostQueue.lowestSerial() && hostQueue.runningJobs.size() < m_maxConnectionsPerHost) {
        unschedule(&hostQueue, prevLowSerial);
        schedule(&hostQueue);
    }
    startSoon();
}

// Moves a waiting job to the key of its new priority. Running jobs, and jobs that wait for a
// connected worker, are left as they are.
void ProtoQueue::changeJobPriority(SimpleJob *job, int priority)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    auto hostIt = m_queuesByHostname.find(hostOf(jobPriv->m_url));
    if (hostIt == m_queuesByHostname.end()) {
        return;
    }
    HostJobQueue &hostQueue = *hostIt;
    const int prevLowSerial = hostQueue.lowestSerial();
    if (hostQueue.runningJobs.contains(job)) {
        return;
    }
    auto queuedIt = hostQueue.queuedJobs.find(jobPriv->m_schedSerial);
    // Compared by pointer as well, since keys are unique only within one host queue and another
    // job could sit under the same number.
    if (queuedIt == hostQueue.queuedJobs.end() || queuedIt.value() != job) {
        return;
    }
    hostQueue.queuedJobs.erase(queuedIt);

    int key = keyWithPriority(jobPriv->m_schedSerial, priority);
    // Another job may hold the same serial in this band after a wrap; the next free key puts this
    // one just behind it.
    while (hostQueue.queuedJobs.contains(key)) {
        ++key;
    }
    // Kept equal to the map key, because removeJob() looks the job up by it.
    jobPriv->m_schedSerial = key;
    hostQueue.queuedJobs.insert(key, job);

    // A host queue at its limit is not schedulable and stays out.
    if (prevLowSerial != hostQueue.lowestSerial() && m_queuesBySerial.erase({prevLowSerial, &hostQueue})) {
        schedule(&hostQueue);
    }
}

// Takes a job out wherever it is: among its host's running jobs, among the queued ones, or with a
// connected worker. Only the first two cases update the schedule and the counters and give the
// worker back; a connected worker stays reserved for its owner.
void ProtoQueue::removeJob(SimpleJob *job)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    const QString hostname = hostOf(jobPriv->m_url);
    auto hostIt = m_queuesByHostname.find(hostname);
    if (hostIt == m_queuesByHostname.end()) {
        m_connectedSlaveQueue.removeJob(job);
        return;
    }
    HostJobQueue &hostQueue = *hostIt;
    const int prevLowSerial = hostQueue.lowestSerial();
    const int prevRunningJobs = hostQueue.runningJobs.size();

    if (!hostQueue.runningJobs.remove(job)) {
        auto queuedIt = hostQueue.queuedJobs.find(jobPriv->m_schedSerial);
        if (queuedIt == hostQueue.queuedJobs.end() || queuedIt.value() != job) {
            m_connectedSlaveQueue.removeJob(job);
            return;
        }
        hostQueue.queuedJobs.erase(queuedIt);
    }

    // Removing the lowest queued job changes the lowest key, so the entry under the old one goes.
    // Removing a running job leaves the queued keys alone, so an unchanged key with a smaller
    // running set identifies that case, and the count of running jobs drops.
    if (hostQueue.lowestSerial() != prevLowSerial) {
        unschedule(&hostQueue, prevLowSerial);
    } else if (hostQueue.runningJobs.size() != prevRunningJobs) {
        --m_runningJobsCount;
        Q_ASSERT(m_runningJobsCount >= 0);
    }

    // Covers both a new lowest key and a host that was at its limit and has room again. If the
    // same entry is still there, inserting it changes nothing.
    if (!hostQueue.queuedJobs.isEmpty() && hostQueue.runningJobs.size() < m_maxConnectionsPerHost) {
        schedule(&hostQueue);
    }

    // Must come after the steps above: an entry in m_queuesBySerial points at this host queue, and
    // none may remain when it is destroyed.
    if (hostQueue.isEmpty()) {
        m_queuesByHostname.erase(hostIt);
    }

    // A live worker goes back to the keeper for the next job. One that is dying is left to
    // slotSlaveDied(), which deletes it.
    if (jobPriv->m_slave && jobPriv->m_slave->isAlive()) {
        m_slaveKeeper.returnSlave(jobPriv->m_slave);
    }

    // The place that was freed may allow another job to start.
    startSoon();
}

// Starts at most one job per timer tick, the one with the lowest key among the hosts that have
// room. The job is moved to the running set and counted before a worker is sought, so that a
// failure on the way can be undone by removeJob().
void ProtoQueue::startAJob()
{
    if (m_runningJobsCount >= m_maxConnectionsTotal) {
        // The next removal restarts the timer.
        m_startJobTimer.stop();
        return;
    }

    // Entries are ordered by key, so the first names the host whose next job has the lowest one.
    auto first = m_queuesBySerial.begin();
    if (first != m_queuesBySerial.end()) {
        HostJobQueue *hostQueue = first->second;
        auto jobIt = hostQueue->queuedJobs.begin();
        SimpleJob *startingJob = jobIt.value();
        hostQueue->queuedJobs.erase(jobIt);
        hostQueue->runningJobs.insert(startingJob);
        m_queuesBySerial.erase(first);

        // The old entry is gone, and the host comes back under the key of its next job only while
        // it is below its limit.
        if (!hostQueue->queuedJobs.isEmpty() && hostQueue->runningJobs.size() < m_maxConnectionsPerHost) {
            schedule(hostQueue);
        }

        // Counted before a worker is found: if the job goes away meanwhile
        // its removal subtracts it again.
        ++m_runningJobsCount;

        // createSlave() may report an error to the job, and the job may delete itself then. The
        // guarded pointer is therefore tested before jobPriv is touched in the failure branch.
        QPointer<SimpleJob> job = startingJob;
        SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(startingJob);
        bool isNewSlave = false;
        // An idle worker of the keeper is preferred to starting a new one.
        Slave *slave = m_slaveKeeper.takeSlaveForJob(startingJob);
        if (!slave) {
            isNewSlave = true;
            slave = createSlave(jobPriv->m_protocol, startingJob, jobPriv->m_url);
        }

        if (slave) {
            // Set before the setup, so that the worker can be found through the job in allSlaves()
            // from here on.
            jobPriv->m_slave = slave;
            SchedulerPrivate::self()->setupSlave(slave, jobPriv->m_url, jobPriv->m_protocol, jobPriv->m_proxyList, isNewSlave);
            jobPriv->startOnWorker(slave);
        } else if (job && jobPriv->m_schedSerial) {
            // The job's error normally removed it already.
            removeJob(job);
            jobPriv->m_schedSerial = 0;
        }
    }

    // The timer runs on only while some host can start a job; otherwise it would wake the thread
    // on every turn for nothing.
    if (m_queuesBySerial.empty()) {
        m_startJobTimer.stop();
    } else {
        startSoon();
    }
}

// Creates a worker and, on failure, reports the error to the job. A null job, as
// getConnectedSlave() passes, means that the failure is only logged and null returned.
Slave *ProtoQueue::createSlave(const QString &protocol, SimpleJob *job, const QUrl &url)
{
    // Preset so that a creator that fails without giving a reason still yields a usable error
    // code; the text gets a general message in the same way.
    int error = ERR_CANNOT_CREATE_WORKER;
    QString errorText;
    Slave *slave = SchedulerPrivate::self()->createSlave(protocol, url, error, errorText);
    if (slave) {
        return slave;
    }
    if (errorText.isEmpty()) {
        errorText = i18n("Can not create a Vesk worker for protocol '%1'.", protocol);
    }
    qCWarning(VESK_CORE_LOG) << "couldn't create worker:" << errorText;
    if (job) {
        job->slotError(error, errorText);
    }
    return nullptr;
}

// Forgets the worker without killing it; jobs that wait for it end with ERR_PROCESS_DIED. Killing
// or deleting the handle is up to the caller.
void ProtoQueue::removeSlave(Slave *slave)
{
    m_connectedSlaveQueue.removeDeadSlave(slave);
    m_slaveKeeper.removeSlave(slave);
}

// Joins the idle workers, those of the running jobs and the connected ones without removing
// duplicates, so callers that act on each worker once have to filter.
QList<Slave *> ProtoQueue::allSlaves() const
{
    QList<Slave *> slaves = m_slaveKeeper.allSlaves();
    for (const HostJobQueue &hostQueue : m_queuesByHostname) {
        for (SimpleJob *job : hostQueue.runningJobs) {
            if (Slave *slave = SimpleJobPrivate::get(job)->m_slave) {
                slaves.append(slave);
            }
        }
    }
    slaves += m_connectedSlaveQueue.allSlaves();
    return slaves;
}

const HostJobQueue *ProtoQueue::hostQueue(const QString &host) const
{
    auto it = m_queuesByHostname.constFind(host);
    return it == m_queuesByHostname.constEnd() ? nullptr : &*it;
}

// SchedulerPrivate

SchedulerPrivate::SchedulerPrivate()
    : q(new Scheduler)
    , m_sessionData(new SessionData)
{
}

// The held worker goes first, as no queue owns it. The Scheduler object goes before the queues,
// which cuts its signal connections: workers killed by the queues' destructors no longer reach
// slotSlaveDied().
SchedulerPrivate::~SchedulerPrivate()
{
    removeSlaveOnHold();
    delete q;
    q = nullptr;
    qDeleteAll(m_protocols);
    m_protocols.clear();
}

// Creates the calling thread's scheduler on first use. Code that may run after the scheduler has
// gone uses existing() instead, which never creates one.
SchedulerPrivate *SchedulerPrivate::self()
{
    if (!s_schedulers.hasLocalData()) {
        s_schedulers.setLocalData(new SchedulerPrivate);
        endWithApplication();
    }
    return s_schedulers.localData();
}

void SchedulerPrivate::endWithApplication()
{
    // The main thread's storage would otherwise be cleared only late in the
    // application object's destruction, when worker threads can no longer
    // end cleanly. Post routines run at its start.
    static bool registered = false;
    QCoreApplication *app = QCoreApplication::instance();
    // The thread is compared before the flag is read, so only the main thread ever touches the
    // static variable.
    if (app && QThread::currentThread() == app->thread() && !registered) {
        registered = true;
        qAddPostRoutine(&SchedulerPrivate::destroyThreadScheduler);
    }
}

SchedulerPrivate *SchedulerPrivate::existing()
{
    return s_schedulers.hasLocalData() ? s_schedulers.localData() : nullptr;
}

void SchedulerPrivate::destroyThreadScheduler()
{
    if (s_schedulers.hasLocalData()) {
        // Setting a new value makes the thread storage delete the old one, which runs the
        // destructor of this thread's scheduler.
        s_schedulers.setLocalData(nullptr);
    }
}

// An empty factory brings back Slave::createSlave(). The setting applies to all threads.
void SchedulerPrivate::setSlaveFactory(const SlaveFactory &factory)
{
    slaveFactory() = factory;
}

Slave *SchedulerPrivate::createSlave(const QString &protocol, const QUrl &url, int &error, QString &errorText) const
{
    const SlaveFactory &factory = slaveFactory();
    Slave *slave = factory ? factory(protocol, url, error, errorText) : Slave::createSlave(protocol, url, error, errorText);
    if (slave) {
        // Connected for every worker however it was made, so that a death always reaches the
        // queues and the handle gets deleted.
        QObject::connect(slave, &Slave::slaveDied, q, &Scheduler::slotSlaveDied);
    }
    return slave;
}

// Returns the queue of a protocol and creates it if needed. The limits are read once, at creation,
// so a later change of the settings does not alter a queue that exists.
ProtoQueue *SchedulerPrivate::protoQ(const QString &protocol, const QString &host)
{
    ProtoQueue *&protoQueue = m_protocols[protocol];
    if (!protoQueue) {
        int maxWorkers = 1;
        int maxWorkersPerHost = 1;
        ProtoQueue::limitsFor(protocol, host, maxWorkers, maxWorkersPerHost);
        protoQueue = new ProtoQueue(protocol, maxWorkers, maxWorkersPerHost);
    }
    return protoQueue;
}

ProtoQueue *SchedulerPrivate::existingProtoQ(const QString &protocol) const
{
    return m_protocols.value(protocol);
}

ProtoQueue *SchedulerPrivate::queueOf(const Slave *slave) const
{
    // A worker serving a URL through a proxy carries the URL's scheme as
    // its protocol(); the queue is the one of the protocol it was started for.
    return existingProtoQ(slave->slaveProtocol());
}

// Queues a job under the protocol of the worker that will serve it. For a URL reached through a
// proxy this can differ from the URL's scheme, and the proxies found are kept with the job for
// setupSlave().
void SchedulerPrivate::doJob(SimpleJob *job)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    jobPriv->m_proxyList.clear();
    jobPriv->m_protocol = ZProtocolManager::workerProtocol(job->url(), jobPriv->m_proxyList);
    ProtoQueue *protoQueue = protoQ(jobPriv->m_protocol, hostOf(job->url()));
    protoQueue->queueJob(job);
}

void SchedulerPrivate::setJobPriority(SimpleJob *job, int priority)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    // The protocol is empty until doJob() has run, so there is no queue in which to move the job.
    if (jobPriv->m_protocol.isEmpty()) {
        return;
    }
    ProtoQueue *protoQueue = protoQ(jobPriv->m_protocol, hostOf(job->url()));
    protoQueue->changeJobPriority(job, priority);
}

// Withdraws a job and kills the worker it was running on. A zero serial means that the job was
// never queued or has already left, which also stops a second call.
void SchedulerPrivate::cancelJob(SimpleJob *job)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    if (!jobPriv->m_schedSerial) {
        return;
    }
    Slave *slave = jobPriv->m_slave;
    // A job still waiting for a connected worker does not own it: the
    // worker goes on serving its running job.
    if (slave && slave->job() != job) {
        slave = nullptr;
    }
    // This hands the live worker back to the keeper, so it has to be taken out of the queue again
    // below before it is killed. Otherwise a later job could be given a dead handle.
    jobFinished(job, slave);
    if (slave) {
        if (ProtoQueue *protoQueue = queueOf(slave)) {
            protoQueue->removeSlave(slave);
        }
        slave->kill();
    }
}

// Removes the job from its queue, frees its worker and clears the scheduling fields. The worker
// may be null, for example for a job that was still waiting.
void SchedulerPrivate::jobFinished(SimpleJob *job, Slave *slave)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    if (ProtoQueue *protoQueue = existingProtoQ(jobPriv->m_protocol)) {
        protoQueue->removeJob(job);
    }

    if (slave) {
        // Settings the job changed are passed on to the workers of the same host. This needs the
        // job's metadata and proxies, so it comes before they are cleared below.
        if (!jobPriv->internalMetaData.isEmpty()) {
            refreshSlaveConfiguration(slave, job);
        }
        // Cut first, so that the job hears nothing more from its worker.
        jobPriv->cutWorkerConnections();
        if (slave->job() == job) {
            slave->setJob(nullptr);
        }
    }

    jobPriv->m_schedSerial = 0;
    jobPriv->m_slave = nullptr;
    jobPriv->internalMetaData.clear();
}

// Takes the worker away from its job and keeps it suspended for a later request for the URL. One
// worker can be held at a time, so a different one held before is killed.
void SchedulerPrivate::putSlaveOnHold(SimpleJob *job, const QUrl &url)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    Slave *slave = jobPriv->m_slave;
    if (!slave) {
        return;
    }
    // The job is detached before the worker is stored, so that its end no longer touches the
    // worker.
    jobPriv->cutWorkerConnections();
    slave->setJob(nullptr);
    jobPriv->m_slave = nullptr;

    if (m_slaveOnHold && m_slaveOnHold != slave) {
        m_slaveOnHold->kill();
    }
    m_slaveOnHold = slave;
    m_urlOnHold = url;
    m_slaveOnHold->suspend();
}

void SchedulerPrivate::removeSlaveOnHold()
{
    if (m_slaveOnHold) {
        Slave *slave = m_slaveOnHold;
        // Cleared before the kill, so that nothing set off by the kill finds a worker on hold.
        m_slaveOnHold = nullptr;
        slave->kill();
    }
    m_urlOnHold.clear();
}

// Both URLs must be valid, since two empty ones would otherwise compare equal when nothing is on
// hold.
bool SchedulerPrivate::isSlaveOnHoldFor(const QUrl &url) const
{
    return url.isValid() && m_urlOnHold.isValid() && url == m_urlOnHold;
}

// Gives the held worker to a job for the same URL. A job for another URL leaves it on hold. Once
// the URL matches, the hold ends either way: the worker is handed over if the job can use it and
// killed if not.
Slave *SchedulerPrivate::heldSlaveForJob(SimpleJob *job)
{
    if (!m_slaveOnHold) {
        return nullptr;
    }
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    const int cmd = jobPriv->m_command;
    // Known by name: transfer jobs build on this library's simple jobs.
    const bool isTransferJob = job->inherits("Vesk::TransferJob");
    // The held worker has already begun to deliver the URL from its start, so only jobs that fetch
    // the content can take over.
    bool canJobReuse = cmd == CMD_GET || cmd == CMD_MULTI_GET || (isTransferJob && cmd == CMD_SPECIAL);
    if (canJobReuse && isTransferJob) {
        const MetaData outgoing = job->outgoingMetaData();
        const QString resume = outgoing.value(QStringLiteral("resume"));
        const QString rangeStart = outgoing.value(QStringLiteral("range-start"));
        // A job that wants to begin in the middle cannot use a stream that begins at the start. An
        // offset of "0" counts as none.
        canJobReuse = (resume.isEmpty() || resume == QLatin1Char('0')) && (rangeStart.isEmpty() || rangeStart == QLatin1Char('0'));
    }
    // A worker of another protocol cannot serve the job, whatever the URL.
    if (m_slaveOnHold->slaveProtocol() != jobPriv->m_protocol) {
        canJobReuse = false;
    }

    if (job->url() != m_urlOnHold) {
        return nullptr;
    }

    // The hold is dropped before the worker is resumed or killed, so nothing that follows from it
    // sees the old state.
    Slave *slave = m_slaveOnHold;
    m_slaveOnHold = nullptr;
    m_urlOnHold.clear();
    if (canJobReuse) {
        // Held workers are suspended. A transfer job sees that and resumes
        // it itself; any other job would never hear its answers.
        if (!isTransferJob) {
            slave->resume();
        }
        return slave;
    }
    slave->kill();
    return nullptr;
}

// Stores settings that came back with a job for later requests. A key such as
// "{internal~currenthost}foo" sets "foo" for the URL's host, and "{internal~allhosts}foo" sets it
// for every host of the scheme. Keys with neither prefix are ignored.
void SchedulerPrivate::updateInternalMetaData(SimpleJob *job)
{
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    const QUrl url = job->url();
    const QLatin1String currHostToken("{internal~currenthost}");
    const QLatin1String allHostsToken("{internal~allhosts}");
    WorkerConfig *config = WorkerConfig::self();
    // The URL's scheme, not the worker protocol: the settings describe what
    // the user asked for.
    const MetaData internal = jobPriv->internalMetaData;
    for (auto it = internal.cbegin(); it != internal.cend(); ++it) {
        if (it.key().startsWith(currHostToken, Qt::CaseInsensitive)) {
            config->setConfigData(url.scheme(), hostOf(url), it.key().mid(currHostToken.size()), it.value());
        } else if (it.key().startsWith(allHostsToken, Qt::CaseInsensitive)) {
            config->setConfigData(url.scheme(), QString(), it.key().mid(allHostsToken.size()), it.value());
        }
    }
}

// Sends the present configuration to the workers of the queue that serve the same host and scheme
// as this one. jobFinished() calls it after removeJob(), so a worker just returned to the keeper
// is among them.
void SchedulerPrivate::refreshSlaveConfiguration(Slave *slave, SimpleJob *job)
{
    ProtoQueue *protoQueue = queueOf(slave);
    if (!protoQueue) {
        return;
    }
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    const QString host = slave->host();
    // The configuration is the one of the finished job's request; a worker
    // of the host that serves another scheme (the other way round a proxy)
    // keeps its own.
    const QString scheme = slave->protocol();
    const MetaData configData = configForSlave(protoQueue->protocol(), jobPriv->m_proxyList, job->url());
    // allSlaves() can list a worker twice, and each one gets the configuration once.
    QSet<Slave *> done;
    for (Slave *other : protoQueue->allSlaves()) {
        if (other->host() == host && other->protocol() == scheme && !done.contains(other)) {
            done.insert(other);
            other->setConfig(configData);
        }
    }
}

// Prepares a worker for a URL. A reused worker that already has the same host, port, user,
// password and scheme is left alone and keeps its state. The extra config, if given, is added on
// top of the stored settings.
void SchedulerPrivate::setupSlave(Slave *slave, const QUrl &url, const QString &protocol, const QStringList &proxyList, bool newSlave, const MetaData *config)
{
    // A URL without a port gives -1, which is turned into 0 so that it compares equal to the port
    // set on the worker earlier.
    int port = url.port();
    if (port == -1) {
        port = 0;
    }
    const QString host = hostOf(url);
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString passwd = url.password(QUrl::FullyDecoded);

    // A worker of a proxy's protocol serves the schemes it is the proxy for
    // under that proxy's settings, and its own scheme directly: the same
    // host reached the other way needs the other configuration.
    if (newSlave || slave->host() != host || slave->port() != port || slave->user() != user || slave->passwd() != passwd
        || slave->protocol() != url.scheme()) {
        MetaData configData = configForSlave(protocol, proxyList, url);
        if (config) {
            configData += *config;
        }
        // The configuration and the scheme are in place before setHost() names the host they
        // belong to.
        slave->setConfig(configData);
        slave->setProtocol(url.scheme());
        slave->setHost(host, quint16(port), user, passwd);
    }
}

// Never log the result: it holds passwords.
MetaData SchedulerPrivate::configForSlave(const QString &protocol, const QStringList &proxyList, const QUrl &url)
{
    // Built up in layers: the stored settings, then the session's data, then the proxies and the
    // login, where a later insert replaces an earlier value.
    MetaData configData = WorkerConfig::self()->configData(protocol, hostOf(url));
    m_sessionData->configDataFor(configData, protocol);

    const QString useProxy = QStringLiteral("UseProxy");
    const QString proxyUrls = QStringLiteral("ProxyUrls");
    // Without a proxy both keys are removed and not just left out, since the layers above may
    // contain them, and the worker would then go through a proxy that was not chosen for this URL.
    if (proxyList.isEmpty()) {
        configData.remove(useProxy);
        configData.remove(proxyUrls);
    } else {
        // "UseProxy" holds the first proxy alone, and "ProxyUrls" the whole list joined with
        // commas in its original order.
        configData.insert(useProxy, proxyList.first());
        configData.insert(proxyUrls, proxyList.join(QLatin1Char(',')));
    }

    if (configData.value(QStringLiteral("EnableAutoLogin")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        NetRC::AutoLogin autoLogin;
        // The user named in the URL goes into the lookup.
        autoLogin.login = url.userName(QUrl::FullyDecoded);
        const bool isFtp = protocol == QLatin1String("ftp");
        if (NetRC::self()->lookup(url, autoLogin, isFtp, QString(), NetRC::LookUpMode(NetRC::MatchExact) | NetRC::MatchDefault)) {
            configData.insert(QStringLiteral("autoLoginUser"), autoLogin.login);
            configData.insert(QStringLiteral("autoLoginPass"), autoLogin.password);
            if (isFtp) {
                QString macdef;
                // Each macro becomes one line of its name and its commands separated by
                // backslashes: "init" with "bin" and "cd pub" gives init\bin\cd pub and a newline.
                for (auto it = autoLogin.macdef.cbegin(); it != autoLogin.macdef.cend(); ++it) {
                    macdef += it.key() + QLatin1Char('\\') + it.value().join(QLatin1Char('\\')) + QLatin1Char('\n');
                }
                configData.insert(QStringLiteral("autoLoginMacro"), macdef);
            }
        }
    }
    return configData;
}

// Opens a worker that belongs to the caller and not to a queued job. It is set up and entered in
// the connected queue before the command to connect goes out. Jobs assigned to it meanwhile wait
// until slotSlaveConnected() runs.
Slave *SchedulerPrivate::getConnectedSlave(const QUrl &url, const MetaData &config)
{
    QStringList proxyList;
    const QString protocol = ZProtocolManager::workerProtocol(url, proxyList);
    ProtoQueue *protoQueue = protoQ(protocol, hostOf(url));
    Slave *slave = protoQueue->createSlave(protocol, nullptr, url);
    if (!slave) {
        return nullptr;
    }
    setupSlave(slave, url, protocol, proxyList, true, &config);
    protoQueue->m_connectedSlaveQueue.addSlave(slave);
    slave->send(CMD_OPEN_CONNECTION);
    QObject::connect(slave, &SlaveInterface::connected, q, &Scheduler::slotSlaveConnected);
    QObject::connect(slave, &SlaveInterface::error, q, &Scheduler::slotSlaveError);
    return slave;
}

// Moves a job from the queue it was in to the list of one connected worker. False means that the
// worker is not one from getConnectedSlave() or is no longer known.
bool SchedulerPrivate::assignJobToSlave(Slave *slave, SimpleJob *job)
{
    ProtoQueue *protoQueue = queueOf(slave);
    if (!protoQueue) {
        return false;
    }
    SimpleJobPrivate *jobPriv = SimpleJobPrivate::get(job);
    // Out of the queue the job entered when it was built, which may be
    // another one than the worker's.
    if (ProtoQueue *ownQueue = existingProtoQ(jobPriv->m_protocol)) {
        ownQueue->removeJob(job);
    }
    if (!protoQueue->m_connectedSlaveQueue.queueJob(job, slave)) {
        return false;
    }
    // The job now belongs to the worker's queue, and jobFinished() finds that queue by this name.
    jobPriv->m_protocol = protoQueue->protocol();
    return true;
}

bool SchedulerPrivate::disconnectSlave(Slave *slave)
{
    ProtoQueue *protoQueue = queueOf(slave);
    return protoQueue && protoQueue->m_connectedSlaveQueue.removeSlave(slave);
}

// Cleans up after a worker that ended by itself. Its job leaves its queue first, so that the
// running count is right, and then the worker is forgotten everywhere.
void SchedulerPrivate::slotSlaveDied(Slave *slave)
{
    if (ProtoQueue *protoQueue = queueOf(slave)) {
        if (SimpleJob *job = slave->job()) {
            // The queue is looked up by the job's protocol, which is the one it was queued under.
            if (ProtoQueue *jobQueue = existingProtoQ(SimpleJobPrivate::get(job)->m_protocol)) {
                jobQueue->removeJob(job);
            }
        }
        protoQueue->removeSlave(slave);
    }
    if (slave == m_slaveOnHold) {
        m_slaveOnHold = nullptr;
        m_urlOnHold.clear();
    }
    slave->aboutToDelete();
    // Deferred, because this runs inside a signal that the worker itself emits.
    slave->deleteLater();
}

// Marks the worker connected, tells the owner, and starts the jobs that startRunnableJobs() had
// passed over until now.
void SchedulerPrivate::slotSlaveConnected(Slave *slave)
{
    QPointer<Slave> guard = slave;
    slave->setConnected(true);
    // Only the first connection counts; further connected() signals of this worker are not handled
    // here.
    QObject::disconnect(slave, &SlaveInterface::connected, q, &Scheduler::slotSlaveConnected);
    Q_EMIT q->slaveConnected(slave);
    // A receiver may have deleted the worker in answer to the signal.
    if (!guard) {
        return;
    }
    if (ProtoQueue *protoQueue = queueOf(slave)) {
        protoQueue->m_connectedSlaveQueue.startRunnableJobsSoon();
    }
}

// Passes an error on to the owner when no running job would hear it: while the worker is still
// connecting, or when it is connected and idle.
void SchedulerPrivate::slotSlaveError(Slave *slave, int error, const QString &errorMsg)
{
    ProtoQueue *protoQueue = protoQ(slave->slaveProtocol(), slave->host());
    // A running job hears the error through its own connection.
    if (!slave->isConnected() || protoQueue->m_connectedSlaveQueue.isIdle(slave)) {
        Q_EMIT q->slaveError(slave, error, errorMsg);
    }
}

// Scheduler

Scheduler::Scheduler()
{
    setObjectName(QStringLiteral("scheduler"));
}

Scheduler::~Scheduler() = default;

// Like the other forwarding functions here, this works on the scheduler of the calling thread, so
// a job has to be handled from one thread throughout.
void Scheduler::doJob(SimpleJob *job)
{
    SchedulerPrivate::self()->doJob(job);
}

void Scheduler::setJobPriority(SimpleJob *job, int priority)
{
    SchedulerPrivate::self()->setJobPriority(job, priority);
}

void Scheduler::setSimpleJobPriority(SimpleJob *job, int priority)
{
    setJobPriority(job, priority);
}

// Priority 1 moves the job behind all waiting jobs of priority 0, the one that queueJob() starts
// with.
void Scheduler::scheduleJob(SimpleJob *job)
{
    setJobPriority(job, 1);
}

// A job can be known only to a scheduler that exists; one killed after
// its thread's scheduler went must not make a new one.
void Scheduler::cancelJob(SimpleJob *job)
{
    if (SchedulerPrivate *d = SchedulerPrivate::existing()) {
        d->cancelJob(job);
    }
}

void Scheduler::jobFinished(SimpleJob *job, Slave *slave)
{
    if (SchedulerPrivate *d = SchedulerPrivate::existing()) {
        d->jobFinished(job, slave);
    }
}

void Scheduler::putWorkerOnHold(SimpleJob *job, const QUrl &url)
{
    SchedulerPrivate::self()->putSlaveOnHold(job, url);
}

void Scheduler::putSlaveOnHold(SimpleJob *job, const QUrl &url)
{
    putWorkerOnHold(job, url);
}

void Scheduler::removeWorkerOnHold()
{
    SchedulerPrivate::self()->removeSlaveOnHold();
}

void Scheduler::removeSlaveOnHold()
{
    removeWorkerOnHold();
}

bool Scheduler::isWorkerOnHoldFor(const QUrl &url)
{
    return SchedulerPrivate::self()->isSlaveOnHoldFor(url);
}

bool Scheduler::isSlaveOnHoldFor(const QUrl &url)
{
    return isWorkerOnHoldFor(url);
}

void Scheduler::updateInternalMetaData(SimpleJob *job)
{
    SchedulerPrivate::self()->updateInternalMetaData(job);
}

void Scheduler::publishSlaveOnHold()
{
}

void Scheduler::checkSlaveOnHold(bool b)
{
    Q_UNUSED(b)
}

Slave *Scheduler::getConnectedSlave(const QUrl &url, const Vesk::MetaData &config)
{
    return SchedulerPrivate::self()->getConnectedSlave(url, config);
}

bool Scheduler::assignJobToSlave(Slave *slave, SimpleJob *job)
{
    return SchedulerPrivate::self()->assignJobToSlave(slave, job);
}

bool Scheduler::disconnectSlave(Slave *slave)
{
    return SchedulerPrivate::self()->disconnectSlave(slave);
}

// Connects to the Scheduler object of the calling thread; signals from other threads' schedulers
// do not arrive through it.
bool Scheduler::connect(const char *signal, const QObject *receiver, const char *member)
{
    return bool(QObject::connect(SchedulerPrivate::self()->q, signal, receiver, member));
}

bool Scheduler::connect(const QObject *sender, const char *signal, const QObject *receiver, const char *member)
{
    return bool(QObject::connect(sender, signal, receiver, member));
}

bool Scheduler::disconnect(const QObject *sender, const char *signal, const QObject *receiver, const char *member)
{
    return QObject::disconnect(sender, signal, receiver, member);
}

bool Scheduler::connect(const QObject *sender, const char *signal, const char *member)
{
    return bool(QObject::connect(sender, signal, this, member));
}

void Scheduler::emitReparseSlaveConfiguration()
{
    Q_EMIT SchedulerPrivate::self()->q->reparseSlaveConfiguration(QString());
}

void Scheduler::slotSlaveDied(Vesk::Slave *slave)
{
    SchedulerPrivate::self()->slotSlaveDied(slave);
}

// Finds the worker through sender(), so it works only when called by a signal. Any other call has
// no sender and does nothing.
void Scheduler::slotSlaveConnected()
{
    if (auto *slave = qobject_cast<Slave *>(sender())) {
        SchedulerPrivate::self()->slotSlaveConnected(slave);
    }
}

// Uses sender() in the same way, since the signal carries the error but not the worker.
void Scheduler::slotSlaveError(int error, const QString &errorMsg)
{
    if (auto *slave = qobject_cast<Slave *>(sender())) {
        SchedulerPrivate::self()->slotSlaveError(slave, error, errorMsg);
    }
}
}
