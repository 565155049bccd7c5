#ifndef VESK_SCHEDULER_P_H
#define VESK_SCHEDULER_P_H

#include "metadata.h"
#include "scheduler.h"
#include "slavekeeper_p.h"
#include "veskcore_export.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace Vesk
{
class SessionData;
class Slave;
class SimpleJob;

/**
 * The workers an application opened itself (Scheduler::getConnectedSlave),
 * with the jobs assigned to each: one job at a time per worker, in the
 * order of assignment. Their jobs start once the worker has connected.
 */
class VESKCORE_TESTS_EXPORT ConnectedSlaveQueue : public QObject
{
    Q_OBJECT

public:
    ConnectedSlaveQueue();
    ~ConnectedSlaveQueue() override;

    /** Takes @p slave in; a second call changes nothing. */
    void addSlave(Slave *slave);
    /** Appends @p job to the jobs of @p slave; false when the worker is not one of these. */
    bool queueJob(SimpleJob *job, Slave *slave);
    /** Forgets @p job (found through its worker); false when it was none of these jobs. */
    bool removeJob(SimpleJob *job);

    /**
     * Forgets @p slave and ends it: its waiting jobs are killed without a
     * result, its running job is left to learn of the end from the worker.
     */
    bool removeSlave(Slave *slave);
    /**
     * Forgets @p slave, which has died: its waiting jobs end with
     * ERR_PROCESS_DIED. The worker's own death handling deletes it.
     */
    bool removeDeadSlave(Slave *slave);

    /** One of these workers, without a running job. */
    bool isIdle(Slave *slave) const;
    bool contains(Slave *slave) const;
    QList<Slave *> allSlaves() const;
    /** The waiting and running jobs of every worker. */
    QList<SimpleJob *> allJobs() const;

    /** Starts the waiting jobs of connected workers on the next turn of the event loop. */
    void startRunnableJobsSoon();
    bool isStartTimerActive() const
    {
        return m_startJobsTimer.isActive();
    }

private Q_SLOTS:
    void startRunnableJobs();

private:
    struct PerSlaveQueue {
        QList<SimpleJob *> waitingList;
        SimpleJob *runningJob = nullptr;
    };

    bool forgetSlave(Slave *slave, bool died);

    QHash<Slave *, PerSlaveQueue> m_connectedSlaves;
    QSet<Slave *> m_runnableSlaves;
    QTimer m_startJobsTimer;
};

/** The jobs of one host in a protocol queue. */
class HostJobQueue
{
public:
    /** The lowest key of a host queue with nothing queued. */
    static constexpr int NoQueuedJob = 2000000000;

    int lowestSerial() const
    {
        return queuedJobs.isEmpty() ? NoQueuedJob : queuedJobs.firstKey();
    }
    bool isEmpty() const
    {
        return queuedJobs.isEmpty() && runningJobs.isEmpty();
    }

    QMap<int, SimpleJob *> queuedJobs;
    QSet<SimpleJob *> runningJobs;
};

/**
 * The jobs and workers of one worker protocol in one thread: host queues,
 * the idle pool, the connected workers and the limits.
 *
 * Only host queues that may start a job (something queued, fewer running
 * jobs than the per-host limit) stand among the schedulable ones, each
 * under its lowest key, so the next job to start is always the first of
 * them.
 */
class VESKCORE_TESTS_EXPORT ProtoQueue : public QObject
{
    Q_OBJECT

public:
    /** Keys of a priority step apart: serial numbers stay below this. */
    static constexpr int PriorityStep = 100000000;

    ProtoQueue(const QString &protocol, int maxWorkers, int maxWorkersPerHost);
    ~ProtoQueue() override;

    /** The limits for @p protocol, read as for a first request on @p host. */
    static void limitsFor(const QString &protocol, const QString &host, int &maxWorkers, int &maxWorkersPerHost);

    /** The key a job of @p key gets at @p priority (cut to -10...10). */
    static int keyWithPriority(int key, int priority);

    void queueJob(SimpleJob *job);
    void changeJobPriority(SimpleJob *job, int priority);
    void removeJob(SimpleJob *job);

    /** Starts a worker for @p protocol; on failure ends @p job (if given) with the error. */
    Slave *createSlave(const QString &protocol, SimpleJob *job, const QUrl &url);

    /** Takes @p slave out of the idle pool and the connected workers. */
    void removeSlave(Slave *slave);

    /** Idle workers, then those of running jobs host by host, then connected ones. */
    QList<Slave *> allSlaves() const;

    QString protocol() const
    {
        return m_protocol;
    }
    int maxWorkers() const
    {
        return m_maxConnectionsTotal;
    }
    int maxWorkersPerHost() const
    {
        return m_maxConnectionsPerHost;
    }
    int runningJobsCount() const
    {
        return m_runningJobsCount;
    }
    bool isStartTimerActive() const
    {
        return m_startJobTimer.isActive();
    }
    /** Number of host queues that may start a job now. */
    int schedulableHostCount() const
    {
        return int(m_queuesBySerial.size());
    }
    const HostJobQueue *hostQueue(const QString &host) const;
    /** Makes @p serial the next serial number; for tests of the wrap-around. */
    void setNextSerial(quint32 serial)
    {
        m_serial = serial;
    }

    ConnectedSlaveQueue m_connectedSlaveQueue;
    SlaveKeeper m_slaveKeeper;

    /** Forgets the jobs of this queue, as the queue is going away. */
    void forgetJobs();

private Q_SLOTS:
    void startAJob();

private:
    /** Starts the start timer unless it runs. */
    void startSoon();
    int nextSerial(const HostJobQueue &hostQueue);
    void unschedule(HostJobQueue *hostQueue, int key);
    void schedule(HostJobQueue *hostQueue);

    const QString m_protocol;
    quint32 m_serial = 1;
    QTimer m_startJobTimer;
    // The host queue rides along in the key so that two hosts with the same
    // lowest key (possible once serial numbers wrap) both stay schedulable.
    std::set<std::pair<int, HostJobQueue *>> m_queuesBySerial;
    // Node-based: the schedulable set points into it across rehashes.
    QHash<QString, HostJobQueue> m_queuesByHostname;
    const int m_maxConnectionsPerHost;
    const int m_maxConnectionsTotal;
    int m_runningJobsCount = 0;
};

/** The scheduler of one thread, kept in thread-local storage. */
class VESKCORE_TESTS_EXPORT SchedulerPrivate
{
public:
    SchedulerPrivate();
    ~SchedulerPrivate();

    /** The calling thread's scheduler, made on first use. */
    static SchedulerPrivate *self();
    /** The calling thread's scheduler, or null when it has none (yet, or any more). */
    static SchedulerPrivate *existing();

    /**
     * Destroys the calling thread's scheduler, ending its workers; the next
     * call makes a new one. For tests that need fresh queues and limits.
     */
    static void destroyThreadScheduler();

    using SlaveFactory = std::function<Slave *(const QString &protocol, const QUrl &url, int &error, QString &errorText)>;
    /**
     * Replaces Slave::createSlave() for every thread's scheduler, so that
     * tests can hand out worker handles of their own; an empty function
     * restores it. Set it before jobs run.
     */
    static void setSlaveFactory(const SlaveFactory &factory);

    void doJob(SimpleJob *job);
    void setJobPriority(SimpleJob *job, int priority);
    void cancelJob(SimpleJob *job);
    void jobFinished(SimpleJob *job, Slave *slave);
    void putSlaveOnHold(SimpleJob *job, const QUrl &url);
    void removeSlaveOnHold();
    bool isSlaveOnHoldFor(const QUrl &url) const;
    Slave *heldSlaveForJob(SimpleJob *job);
    void updateInternalMetaData(SimpleJob *job);

    Slave *getConnectedSlave(const QUrl &url, const MetaData &config);
    bool assignJobToSlave(Slave *slave, SimpleJob *job);
    bool disconnectSlave(Slave *slave);

    /**
     * Sends @p slave its configuration and host for @p url unless it is not
     * new and already has the URL's scheme, host, port, user and password.
     */
    void setupSlave(Slave *slave, const QUrl &url, const QString &protocol, const QStringList &proxyList, bool newSlave, const MetaData *config = nullptr);
    /** The configuration a worker of @p protocol gets for @p url. */
    MetaData configForSlave(const QString &protocol, const QStringList &proxyList, const QUrl &url);

    /** The queue of @p protocol, made with the limits of @p host when it is new. */
    ProtoQueue *protoQ(const QString &protocol, const QString &host);
    /** The queue of @p protocol, or null. */
    ProtoQueue *existingProtoQ(const QString &protocol) const;
    /** The queue that holds @p slave: the one of the protocol it was started for. */
    ProtoQueue *queueOf(const Slave *slave) const;

    void slotSlaveDied(Slave *slave);
    void slotSlaveConnected(Slave *slave);
    void slotSlaveError(Slave *slave, int error, const QString &errorMsg);

    /** Starts a worker (through the test factory when one is set) and watches for its death. */
    Slave *createSlave(const QString &protocol, const QUrl &url, int &error, QString &errorText) const;

    Scheduler *q;
    QPointer<Slave> m_slaveOnHold;
    QUrl m_urlOnHold;
    std::unique_ptr<SessionData> m_sessionData;
    QHash<QString, ProtoQueue *> m_protocols;

private:
    void refreshSlaveConfiguration(Slave *slave, SimpleJob *job);
    static void endWithApplication();

    Q_DISABLE_COPY(SchedulerPrivate)
};
}

#endif
