/*
 * Files idle workers under their host, hands them to jobs and kills those idle too long.
 * returnSlave() marks a worker idle and makes sure the timer runs; takeSlaveForJob() removes the
 * worker it picks from the pool, which keeps it out of the reaper's reach. The timer is
 * single-shot, so grimReaper() restarts it while workers remain.
 */
#include "slavekeeper_p.h"

#include "scheduler_p.h"
// Above this layer: the keeper holds a worker for the job that asked for it.
#include "simplejob.h"
#include "slave.h"

namespace Vesk
{
SlaveKeeper::SlaveKeeper()
    : m_idleTime([](const Slave *slave) {
        return slave->idleTime();
    })
{
    m_reaper.setSingleShot(true);
    connect(&m_reaper, &QTimer::timeout, this, &SlaveKeeper::grimReaper);
}

SlaveKeeper::~SlaveKeeper()
{
    grimReaper();
}

void SlaveKeeper::returnSlave(Slave *slave)
{
    slave->setIdle();
    m_idleSlaves.insert(slave->host(), slave);
    scheduleReaper();
}

Slave *SlaveKeeper::takeSlaveForJob(SimpleJob *job)
{
    if (Slave *slave = SchedulerPrivate::self()->heldSlaveForJob(job)) {
        return slave;
    }
    if (m_idleSlaves.isEmpty()) {
        return nullptr;
    }
    // Of several workers of the host, the one that came back last.
    auto it = m_idleSlaves.find(job->url().host(QUrl::FullyDecoded));
    if (it == m_idleSlaves.end()) {
        it = m_idleSlaves.begin();
    }
    Slave *slave = it.value();
    m_idleSlaves.erase(it);
    return slave;
}

bool SlaveKeeper::removeSlave(Slave *slave)
{
    for (auto it = m_idleSlaves.begin(); it != m_idleSlaves.end(); ++it) {
        if (it.value() == slave) {
            m_idleSlaves.erase(it);
            return true;
        }
    }
    return false;
}

void SlaveKeeper::clear()
{
    m_idleSlaves.clear();
}

QList<Slave *> SlaveKeeper::allSlaves() const
{
    return m_idleSlaves.values();
}

void SlaveKeeper::setIdleTimeSource(std::function<int(const Slave *)> idleTime)
{
    m_idleTime = std::move(idleTime);
}

void SlaveKeeper::scheduleReaper()
{
    // A running timer is left alone, or frequent returns would keep postponing the reaper. A
    // worker returned 60 seconds into the 90-second interval is checked after 30 and 120 seconds
    // of idling and spared, then ended at 210.
    if (!m_reaper.isActive()) {
        m_reaper.start(ReaperInterval);
    }
}

void SlaveKeeper::grimReaper()
{
    auto it = m_idleSlaves.begin();
    while (it != m_idleSlaves.end()) {
        Slave *slave = it.value();
        if (m_idleTime(slave) >= IdleLifetime) {
            // The entry goes before kill(), so the pool no longer lists a worker being ended.
            it = m_idleSlaves.erase(it);
            slave->kill();
        } else {
            ++it;
        }
    }
    if (!m_idleSlaves.isEmpty()) {
        scheduleReaper();
    }
}
}
