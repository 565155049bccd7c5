#ifndef VESK_SLAVE_H
#define VESK_SLAVE_H

#include "slaveinterface.h"
#include "veskcore_export.h"

#include <QString>

namespace Vesk
{
class SimpleJob;
class SlavePrivate;
class WorkerThread;

/**
 * The application-side handle of one worker.
 *
 * It owns the channel to the worker, decodes the worker's replies (see
 * SlaveInterface) and records what is needed to reuse the worker:
 * protocol, host, port, user, process id, idle time and the job it
 * serves. createSlave() starts a worker in process, on a thread or as a
 * process of the launcher; what is sent before the worker connects waits
 * in the channel and reaches it in order.
 *
 * A handle is reference counted: it starts with one reference, owned by
 * its creator, and deletes itself once the last one is dropped, after
 * cutting every signal connection. A worker that dies, crashes or sends
 * what this side does not understand is reported by error() with
 * ERR_PROCESS_DIED, followed by slaveDied().
 */
class VESKCORE_EXPORT Slave : public SlaveInterface
{
    Q_OBJECT

public:
    /** A handle that listens for its worker; start the worker with the address it listens on. */
    explicit Slave(const QString &protocol, QObject *parent = nullptr);
    ~Slave() override;

    /** Queued until the worker has connected. */
    virtual void send(int cmd, const QByteArray &arr = QByteArray());
    /**
     * Like send(), for a command that is always followed by another: it
     * may wait in the channel for the next one, so that both reach the
     * worker with one write and one wake-up. Goes through send(), so
     * handles that serve commands themselves see it like any other.
     */
    void sendWithNext(int cmd, const QByteArray &arr = QByteArray());
    virtual void suspend();
    virtual void resume();
    virtual bool suspended();
    /** Sends the host to connect to; forgets the state of an earlier secured connection. */
    virtual void setHost(const QString &host, quint16 port, const QString &user, const QString &passwd);
    virtual void setConfig(const MetaData &config);
    /** Lets the worker keep @p url for a later job and gives the worker up. */
    virtual void hold(const QUrl &url);

    /** Makes the next comparison of hosts differ, without telling the worker. */
    void resetHost();

    /**
     * Stops the worker: a process gets the terminate signal, a thread is
     * asked to leave its loop. Drops the caller's reference.
     */
    void kill();

    /** The protocol the handle serves now. */
    QString protocol() const;
    void setProtocol(const QString &protocol);
    /** The protocol the handle was created for. */
    QString slaveProtocol() const;
    QString host() const;
    quint16 port() const;
    QString user() const;
    QString passwd() const;

    /** Marks the worker idle from now on. */
    void setIdle();
    /** Whole seconds since setIdle(); 0 when it was never called. */
    int idleTime() const;

    /** A mark kept by the scheduler for explicitly connected workers; not the link state. */
    bool isConnected() const;
    void setConnected(bool connected);

    /**
     * Stores the job the worker serves now. A worker that holds a secured
     * connection announces its state to the job first, as metaData().
     */
    void setJob(SimpleJob *job);
    SimpleJob *job() const;

    /** Not killed, held or dead. */
    bool isAlive() const;

    void setPID(qint64 pid);
    qint64 slave_pid() const;
    void setWorkerThread(WorkerThread *thread);

    void ref();
    /** Deletes the handle when the last reference goes. */
    void deref();
    /** Cuts every connection of the channel to the handle and of the handle's signals. */
    void aboutToDelete();

    /**
     * Starts a worker for @p protocol: in process for "data", on a thread
     * for "admin" (and for "file" unless VESK_ENABLE_WORKER_THREADS is "0")
     * when the worker plug-in supports it, else in a launcher process.
     * Null with @p error and @p error_text set when no worker can be
     * started. @p url is not used.
     */
    static Slave *createSlave(const QString &protocol, const QUrl &url, int &error, QString &error_text);

    /** Workers are never held across applications here: null. */
    static Slave *holdSlave(const QString &protocol, const QUrl &url);
    /** Always false. */
    static bool checkForHeldSlave(const QUrl &url);

public Q_SLOTS:
    /** Takes the worker's connection and writes what was queued. */
    void accept();
    /** Handles one reply of the worker. */
    void gotInput();
    /**
     * A launch watchdog for callers that want one: a worker process that
     * has not connected within about ten seconds, or whose process is
     * gone, is reported dead.
     */
    void timeout();

Q_SIGNALS:
    void slaveDied(Vesk::Slave *slave);

protected:
    /** For handles whose worker answers in process: no socket, no listening. */
    Slave(SlavePrivate &dd, QObject *parent);

private:
    Q_DECLARE_PRIVATE(Slave)
    friend class SlavePrivate;
};
}

#endif
