#ifndef VESK_SLAVE_P_H
#define VESK_SLAVE_P_H

#include "slave.h"
#include "slaveinterface_p.h"
#include "veskcore_export.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace Vesk
{
class ConnectionServer;

class VESKCORE_TESTS_EXPORT SlavePrivate : public SlaveInterfacePrivate
{
public:
    explicit SlavePrivate(const QString &protocol);
    ~SlavePrivate() override;

    static SlavePrivate *get(Slave *slave)
    {
        return slave->d_func();
    }

    /** "protocol" or "protocol://host": how a dead worker is named in its error. */
    QString deathArgument() const;

    /**
     * Closes the channel, marks the handle dead and reports the worker's
     * death (ERR_PROCESS_DIED), or, when the worker was given up for what
     * it sent (protocolFault), that fault as ERR_INTERNAL. The caller
     * holds a reference.
     */
    void reportDeath(Slave *q);

    /**
     * Watches the worker process until it connects, so that one that ends
     * before (a launcher that cannot load its plug-in, a crash at start)
     * is reported dead instead of being waited for.
     */
    void watchProcess(Slave *q, qint64 pid);
    void stopWatchingProcess();
    /** The watched process has ended: unless it connected meanwhile, it died. */
    void processEnded(Slave *q);

    // Not owned here: a child of the handle.
    QPointer<WorkerThread> workerThread;
    QString protocol;
    const QString slaveProtocol;
    QString host;
    QString user;
    QString passwd;
    // The worker's listening end, until the worker has connected.
    ConnectionServer *server = nullptr;
    // Guarded: the worker's signals reach it through the connections
    // that SimpleJobPrivate makes once per worker.
    QPointer<SimpleJob> job;
    qint64 pid = 0;
    quint16 port = 0;
    bool connected = false;
    bool dead = false;
    // Set while sendWithNext() runs send().
    bool sendingWithNext = false;
    // The signals every job handles alike are connected to job (see
    // SimpleJobPrivate::startOnWorker()).
    bool jobSignalsForwarded = false;
    QElapsedTimer contactStarted;
    QElapsedTimer idleSince;
    int refCount = 1;

    // Watching a process that has not connected yet: a pidfd where the
    // system has them, else a poll.
    int processFd = -1;
    QSocketNotifier *processNotifier = nullptr;
    QTimer *processPoll = nullptr;
};
}

#endif
