#ifndef VESK_SCHEDULER_H
#define VESK_SCHEDULER_H

#include "metadata.h"
#include "veskcore_export.h"

#include <QObject>

class QUrl;

namespace Vesk
{
class Slave;
class SimpleJob;
class SchedulerPrivate;

/**
 * Gives one-command jobs to workers, one scheduler per thread.
 *
 * Every simple job hands itself to its thread's scheduler when it is
 * built. The scheduler queues it by worker protocol and host, and starts
 * queued jobs one per turn of the event loop while the protocol stays
 * below its worker limit and the host below its connection limit: lower
 * keys first, where a job's key is its serial number moved by its
 * priority. A job runs on a worker held for its URL, an idle worker of
 * its host, any idle worker of its protocol, or a new one; a worker gets
 * its configuration and host only when they differ from what it has.
 * Finished jobs give their workers back to the idle pool, where workers
 * idle for three minutes are ended.
 *
 * Applications may also open workers of their own with
 * getConnectedSlave() and run jobs on them one after another.
 *
 * Every static member acts on the calling thread's scheduler, which is
 * made on first use and destroyed with the thread. Jobs, workers and the
 * scheduler belong to one thread; nothing here is locked.
 */
class VESKCORE_EXPORT Scheduler : public QObject
{
    Q_OBJECT

public:
    /** Queues @p job; every simple job calls this when it is built or restarted. */
    static void doJob(SimpleJob *job);

    /**
     * Moves a queued job before (negative @p priority) or after (positive)
     * the jobs of priority 0; the priority is cut to -10...10. A running
     * job is not affected.
     */
    static void setJobPriority(SimpleJob *job, int priority);
    static void setSimpleJobPriority(SimpleJob *job, int priority);

    /** Puts @p job behind every queued job of priority 0 of its protocol. */
    static void scheduleJob(SimpleJob *job);

    /** Forgets a job that is being killed, and ends its worker. */
    static void cancelJob(SimpleJob *job);

    /** Forgets a job that has ended and gives its @p slave (may be null) back. */
    static void jobFinished(SimpleJob *job, Slave *slave);

    /**
     * Keeps the worker of @p job, suspended, for a later get of @p url;
     * a worker held before is ended. Only one worker per thread is held.
     */
    static void putWorkerOnHold(SimpleJob *job, const QUrl &url);
    static void putSlaveOnHold(SimpleJob *job, const QUrl &url);
    /** Ends the held worker, if any. */
    static void removeWorkerOnHold();
    static void removeSlaveOnHold();
    /** Whether a worker is held for @p url. */
    static bool isWorkerOnHoldFor(const QUrl &url);
    static bool isSlaveOnHoldFor(const QUrl &url);

    /** Stores the internal metadata that the worker of @p job sent as worker settings. */
    static void updateInternalMetaData(SimpleJob *job);

    /** Held workers are not shared between applications here: these do nothing. */
    static void publishSlaveOnHold();
    static void checkSlaveOnHold(bool b);

    /**
     * Opens a worker of the application's own for @p url, configured with
     * @p config over the usual settings; null when none can be started.
     * slaveConnected() or slaveError() tell how the connection went; jobs
     * are given to it with assignJobToSlave() and it ends with
     * disconnectSlave().
     */
    static Slave *getConnectedSlave(const QUrl &url, const Vesk::MetaData &config = MetaData());

    /**
     * Queues @p job, fresh from its factory, on a worker from
     * getConnectedSlave(); its jobs run one after another in the order
     * they were assigned. False (and the job is not started) when the
     * worker is not one of those.
     */
    static bool assignJobToSlave(Slave *slave, SimpleJob *job);

    /**
     * Ends a worker from getConnectedSlave(). Its waiting jobs are killed
     * without a result; a running job learns of the end from its worker.
     */
    static bool disconnectSlave(Slave *slave);

    /** Connects a signal of the calling thread's scheduler by signature strings. */
    static bool connect(const char *signal, const QObject *receiver, const char *member);
    static bool connect(const QObject *sender, const char *signal, const QObject *receiver, const char *member);
    static bool disconnect(const QObject *sender, const char *signal, const QObject *receiver, const char *member);
    /** Connects @p sender's @p signal to a slot of this scheduler. */
    bool connect(const QObject *sender, const char *signal, const char *member);

    /** Emits reparseSlaveConfiguration() with an empty string; nothing is read again. */
    static void emitReparseSlaveConfiguration();

Q_SIGNALS:
    /** A worker from getConnectedSlave() has connected. */
    void slaveConnected(Vesk::Slave *slave);
    /** A worker from getConnectedSlave() failed while connecting or idle. */
    void slaveError(Vesk::Slave *slave, int error, const QString &errorMsg);
    void reparseSlaveConfiguration(const QString &protocol);
    /** Declared for listeners that expect it; never emitted. */
    void slaveOnHoldListChanged();

private Q_SLOTS:
    void slotSlaveDied(Vesk::Slave *slave);
    void slotSlaveConnected();
    void slotSlaveError(int error, const QString &errorMsg);

private:
    Scheduler();
    ~Scheduler() override;
    Q_DISABLE_COPY(Scheduler)

    friend class SchedulerPrivate;
};
}

#endif
