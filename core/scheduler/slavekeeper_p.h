#ifndef VESK_SLAVEKEEPER_P_H
#define VESK_SLAVEKEEPER_P_H

#include "veskcore_export.h"

#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace Vesk
{
class SimpleJob;
class Slave;

/**
 * The idle workers of one protocol queue, by host, with the reaper that
 * ends those idle for too long.
 *
 * The reaper runs only while the pool holds workers: each run ends the
 * workers idle for three minutes or more, so an idle worker lives between
 * three and four and a half minutes.
 */
class VESKCORE_TESTS_EXPORT SlaveKeeper : public QObject
{
    Q_OBJECT

public:
    /** Seconds an idle worker lives. */
    static constexpr int IdleLifetime = 3 * 60;
    /** Milliseconds between reaper runs: half the lifetime. */
    static constexpr int ReaperInterval = IdleLifetime * 1000 / 2;

    SlaveKeeper();
    ~SlaveKeeper() override;

    /** Takes @p slave in as idle from now on. */
    void returnSlave(Slave *slave);

    /**
     * A worker for @p job, taken out of the pool: the worker held for the
     * job's URL, else an idle one of the job's host, else any idle one.
     * Null when there is none: the caller starts a new worker.
     */
    Slave *takeSlaveForJob(SimpleJob *job);

    /** Whether @p slave was in the pool; it is not any more. */
    bool removeSlave(Slave *slave);

    /** Forgets every worker without ending any. */
    void clear();

    QList<Slave *> allSlaves() const;

    bool isReaperActive() const
    {
        return m_reaper.isActive();
    }

    /** Replaces how the reaper learns how long a worker has been idle, in seconds. */
    void setIdleTimeSource(std::function<int(const Slave *)> idleTime);

public Q_SLOTS:
    /** Ends every worker idle for the lifetime or longer. */
    void grimReaper();

private:
    void scheduleReaper();

    QMultiHash<QString, Slave *> m_idleSlaves;
    QTimer m_reaper;
    std::function<int(const Slave *)> m_idleTime;
};
}

#endif
