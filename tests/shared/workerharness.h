#ifndef VESKTEST_WORKERHARNESS_H
#define VESKTEST_WORKERHARNESS_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace Vesk
{
class UDSEntry;
namespace WorkerProtocol
{
struct ErrorReply;
}
class Connection;
class ConnectionServer;
class SlaveBase;
class WorkerBase;
class WorkerFactory;
}

/**
 * Test fixtures for the worker side of the worker protocol: the
 * application end of one worker link (WorkerPeer), a host that runs a
 * worker's dispatch loop on a thread (ThreadedWorker), the launcher
 * process (startLauncher) and a capture of log lines (LogCapture).
 *
 * A typical test:
 *
 *     VeskTest::WorkerPeer peer;
 *     auto *thread = VeskTest::ThreadedWorker::fromWorker([&] {
 *         return std::make_unique<MyWorker>(peer.address());
 *     });
 *     thread->start();
 *     QVERIFY(peer.waitForWorker());
 *     peer.send(Vesk::CMD_STAT, Vesk::WorkerProtocol::packUrl(url));
 *     const QList<VeskTest::Frame> replies = peer.takeUntilOutcome();
 */
namespace VeskTest
{
/** One message as it crossed the link. */
struct Frame {
    int cmd = -1;
    QByteArray data;

    bool isValid() const
    {
        return cmd >= 0;
    }
};

/** The name of a command or reply code ("MSG_FINISHED"), for messages of failing tests. */
QString frameName(int cmd);
/** "MSG_STAT_ENTRY, MSG_FINISHED": the names of the frames' codes. */
QString describe(const QList<Frame> &frames);
/** The codes of the frames, in order. */
QList<int> codes(const QList<Frame> &frames);
/** The error a MSG_ERROR frame carries; empty when it does not unpack. */
Vesk::WorkerProtocol::ErrorReply errorOf(const Frame &frame);
/** The entries a MSG_LIST_ENTRIES frame carries; what unpacked when it is broken. */
QList<Vesk::UDSEntry> entriesOf(const Frame &frame);

/**
 * The application end of one worker link: listens on a fresh socket,
 * takes the worker's connection and exchanges messages with it, keeping
 * every frame it sent and received.
 *
 * Reading blocks the calling thread for at most the given time, so the
 * worker must run elsewhere (a ThreadedWorker or a process).
 */
class WorkerPeer : public QObject
{
public:
    explicit WorkerPeer(QObject *parent = nullptr);
    ~WorkerPeer() override;

    bool isListening() const;
    /** The socket address to give the worker: a "local:" URL in the local 8-bit encoding. */
    QByteArray address() const;

    /** Waits for the worker to connect and takes the connection. */
    bool waitForWorker(int timeout = 10000);
    /** The worker's link is up. */
    bool isConnected() const;

    /** Sends one command; false when the link is down. */
    bool send(int cmd, const QByteArray &payload = QByteArray());
    /** Sends raw bytes on the socket, bypassing the framing. */
    bool sendRaw(const QByteArray &bytes);

    /**
     * The next reply not taken yet, waiting for it at most @p timeout ms;
     * an invalid frame when none came (or the link closed).
     */
    Frame takeReply(int timeout = 10000);
    /** Replies up to and including the first MSG_FINISHED or MSG_ERROR; what came when none did. */
    QList<Frame> takeUntilOutcome(int timeout = 10000);
    /** Replies up to and including the first with code @p cmd. */
    QList<Frame> takeUntil(int cmd, int timeout = 10000);
    /**
     * Whatever further replies arrive until the link has been quiet for
     * @p quiet ms: for checking that nothing more is sent.
     */
    QList<Frame> takeRemaining(int quiet = 300);

    /** Waits until the worker's link has closed. */
    bool waitForDisconnected(int timeout = 10000);
    /** Closes the link from this end. */
    void closeLink();

    /** Every frame received so far, taken or not. */
    QList<Frame> received() const;
    /** Every frame sent so far. */
    QList<Frame> sent() const;

private:
    // Moves what the link has read into the received list; false when
    // nothing came within @p timeout ms.
    bool pump(int timeout);

    std::unique_ptr<Vesk::ConnectionServer> m_server;
    Vesk::Connection *m_link = nullptr;
    QList<Frame> m_received;
    QList<Frame> m_sent;
    int m_taken = 0;
};

/**
 * Runs one worker on a thread of its own, as the application's worker
 * threads do: the worker is built on the new thread (its constructor
 * connects), runs its dispatch loop and is deleted there.
 */
class ThreadedWorker : public QThread
{
public:
    using SlaveMaker = std::function<std::unique_ptr<Vesk::SlaveBase>()>;
    using WorkerMaker = std::function<std::unique_ptr<Vesk::WorkerBase>()>;

    static ThreadedWorker *fromSlave(SlaveMaker make, QObject *parent = nullptr);
    static ThreadedWorker *fromWorker(WorkerMaker make, QObject *parent = nullptr);
    /** As the application does with a worker plug-in's root object. */
    static ThreadedWorker *fromFactory(Vesk::WorkerFactory *factory, const QByteArray &appSocket, QObject *parent = nullptr);

    /** Waits for the loop to end. */
    ~ThreadedWorker() override;

    /** Asks the running worker to leave its loop; nothing when none runs. */
    void abort();
    /** Whether a worker has been built and its loop is running. */
    bool isServing() const;

protected:
    void run() override;

private:
    ThreadedWorker(QObject *parent);

    SlaveMaker m_makeSlave;
    WorkerMaker m_makeWorker;
    mutable QMutex m_lock;
    Vesk::SlaveBase *m_slave = nullptr;
    Vesk::WorkerBase *m_worker = nullptr;
};

/**
 * Ends the worker of @p thread as its application would: asks it to leave
 * its loop and closes @p peer's link, so that a worker waiting for a command
 * notices too. Once it has ended within @p timeout, deletes @p thread and
 * nulls it; otherwise leaves it, as deleting would wait for ever.
 */
bool stopWorker(ThreadedWorker *&thread, WorkerPeer *peer, int timeout = 10000);

/** The built launcher program. */
QString launcherPath();
/** The built scripted test worker plug-in (protocol "vesktest"). */
QString scriptedWorkerPluginPath();

/**
 * Starts the launcher with the four arguments an application passes:
 * @p plugin, @p protocol, an empty pool socket and @p appSocket. The
 * process inherits the environment (plus @p environment, "NAME=value"
 * entries) and keeps its standard error apart.
 */
QProcess *startLauncher(const QString &plugin, const QString &protocol, const QByteArray &appSocket, const QStringList &environment = {}, QObject *parent = nullptr);

/**
 * Records the log lines of every thread while it exists, and passes them
 * on to the handler it replaced. One capture at a time.
 */
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    /** The messages so far, in the order they were logged. */
    QStringList messages() const;
    /** How many messages equal @p text exactly. */
    int count(const QString &text) const;
    /** How many messages contain @p part. */
    int countContaining(const QString &part) const;
    /** How many messages of @p type were logged. */
    int countOfType(QtMsgType type) const;
    void clear();

private:
    Q_DISABLE_COPY(LogCapture)
};
}

#endif
