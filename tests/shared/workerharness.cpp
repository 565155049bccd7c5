/*
 * Plays the application's part towards one worker, so that a test can drive it and check each
 * reply. A worker built on a thread, or started by the launcher process, connects to the peer's
 * socket; the peer then sends commands and pulls replies in by blocking reads. Received frames go
 * into a list that only grows, and an index marks how far the test has taken them. The thread host
 * publishes its running worker under a mutex, so that another thread can ask it to stop. Log
 * capture stands apart: it keeps its state in one process-wide object, because a Qt message
 * handler is a plain function.
 */
#include "workerharness.h"

#include "commands.h"
#include "connection_p.h"
#include "connectionserver.h"
#include "slavebase.h"
#include "vesktest.h"
#include "workerbase.h"
#include "workerfactory.h"
#include "workerprotocol_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QSignalSpy>

namespace VeskTest
{
// Only INF_ and MSG_ codes have names here. Any other number is printed as it is, so a code 7
// without a case gives "code 7".
QString frameName(int cmd)
{
    switch (cmd) {
    case Vesk::INF_TOTAL_SIZE:
        return QStringLiteral("INF_TOTAL_SIZE");
    case Vesk::INF_PROCESSED_SIZE:
        return QStringLiteral("INF_PROCESSED_SIZE");
    case Vesk::INF_SPEED:
        return QStringLiteral("INF_SPEED");
    case Vesk::INF_REDIRECTION:
        return QStringLiteral("INF_REDIRECTION");
    case Vesk::INF_MIME_TYPE:
        return QStringLiteral("INF_MIME_TYPE");
    case Vesk::INF_ERROR_PAGE:
        return QStringLiteral("INF_ERROR_PAGE");
    case Vesk::INF_WARNING:
        return QStringLiteral("INF_WARNING");
    case Vesk::INF_INFO_MESSAGE:
        return QStringLiteral("INF_INFO_MESSAGE");
    case Vesk::INF_META_DATA:
        return QStringLiteral("INF_META_DATA");
    case Vesk::INF_MESSAGE_BOX:
        return QStringLiteral("INF_MESSAGE_BOX");
    case Vesk::INF_POSITION:
        return QStringLiteral("INF_POSITION");
    case Vesk::INF_TRUNCATED:
        return QStringLiteral("INF_TRUNCATED");
    case Vesk::MSG_DATA:
        return QStringLiteral("MSG_DATA");
    case Vesk::MSG_DATA_REQ:
        return QStringLiteral("MSG_DATA_REQ");
    case Vesk::MSG_ERROR:
        return QStringLiteral("MSG_ERROR");
    case Vesk::MSG_CONNECTED:
        return QStringLiteral("MSG_CONNECTED");
    case Vesk::MSG_FINISHED:
        return QStringLiteral("MSG_FINISHED");
    case Vesk::MSG_STAT_ENTRY:
        return QStringLiteral("MSG_STAT_ENTRY");
    case Vesk::MSG_LIST_ENTRIES:
        return QStringLiteral("MSG_LIST_ENTRIES");
    case Vesk::MSG_CAN_RESUME_OFFSET:
        return QStringLiteral("MSG_CAN_RESUME_OFFSET");
    case Vesk::MSG_SLAVE_STATUS:
        return QStringLiteral("MSG_SLAVE_STATUS");
    case Vesk::MSG_APP_CONNECT_ACK:
        return QStringLiteral("MSG_APP_CONNECT_ACK");
    case Vesk::MSG_REQUEST_NETWORK:
        return QStringLiteral("MSG_REQUEST_NETWORK");
    case Vesk::MSG_DROP_NETWORK:
        return QStringLiteral("MSG_DROP_NETWORK");
    case Vesk::MSG_NEED_SUB_URL_DATA:
        return QStringLiteral("MSG_NEED_SUB_URL_DATA");
    case Vesk::MSG_CAN_RESUME:
        return QStringLiteral("MSG_CAN_RESUME");
    case Vesk::MSG_OPENED:
        return QStringLiteral("MSG_OPENED");
    case Vesk::MSG_WRITTEN:
        return QStringLiteral("MSG_WRITTEN");
    case Vesk::MSG_LOOKUP_HOST:
        return QStringLiteral("MSG_LOOKUP_HOST");
    case Vesk::MSG_PRIVILEGE_OPERATION:
        return QStringLiteral("MSG_PRIVILEGE_OPERATION");
    case Vesk::MSG_SLAVE_STATUS_FULL:
        return QStringLiteral("MSG_SLAVE_STATUS_FULL");
    default:
        return QStringLiteral("code %1").arg(cmd);
    }
}

QString describe(const QList<Frame> &frames)
{
    QStringList names;
    for (const Frame &frame : frames) {
        names << frameName(frame.cmd);
    }
    return names.join(QLatin1String(", "));
}

QList<int> codes(const QList<Frame> &frames)
{
    QList<int> result;
    for (const Frame &frame : frames) {
        result << frame.cmd;
    }
    return result;
}

// The frame's code is not checked, so the caller must pass a MSG_ERROR frame for the result to
// mean anything.
Vesk::WorkerProtocol::ErrorReply errorOf(const Frame &frame)
{
    Vesk::WorkerProtocol::ErrorReply reply;
    Vesk::WorkerProtocol::unpack(frame.data, reply);
    return reply;
}

QList<Vesk::UDSEntry> entriesOf(const Frame &frame)
{
    Vesk::UDSEntryList entries;
    Vesk::WorkerProtocol::unpackEntries(frame.data, entries);
    return entries;
}

// WorkerPeer

WorkerPeer::WorkerPeer(QObject *parent)
    : QObject(parent)
    , m_server(new Vesk::ConnectionServer)
{
    m_server->listenForRemote();
}

WorkerPeer::~WorkerPeer()
{
    // The link is a raw pointer this class deletes itself. It goes before m_server, which is
    // destroyed only after this body.
    delete m_link;
}

bool WorkerPeer::isListening() const
{
    return m_server->isListening();
}

QByteArray WorkerPeer::address() const
{
    return m_server->address().toString().toLocal8Bit();
}

// Takes one link for the peer's whole life: once m_link is set, later calls return true at once,
// even if that link has closed since.
bool WorkerPeer::waitForWorker(int timeout)
{
    if (m_link) {
        return true;
    }
    QDeadlineTimer deadline(timeout);
    while (!m_link) {
        m_link = m_server->nextPendingConnection();
        if (m_link) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QSignalSpy spy(m_server.get(), &Vesk::ConnectionServer::newConnection);
        // Waits in slices of at most 100 ms and then asks the server again, so a connection that
        // arrived before the spy was set up is still found. With 250 ms left the slices are about
        // 100, 100 and 50 ms.
        spy.wait(int(qBound<qint64>(1, deadline.remainingTime(), 100)));
    }
    m_link->setReadMode(Vesk::Connection::Polled);
    return true;
}

bool WorkerPeer::isConnected() const
{
    return m_link && m_link->isConnected();
}

bool WorkerPeer::send(int cmd, const QByteArray &payload)
{
    // Recorded before the attempt, so sent() also holds commands that failed to go out or were
    // sent without a link.
    m_sent.append(Frame{cmd, payload});
    return m_link && m_link->sendnow(cmd, payload);
}

bool WorkerPeer::sendRaw(const QByteArray &bytes)
{
    if (!isConnected()) {
        return false;
    }
    // The channel's endpoint owns the socket; it is the only child socket.
    auto *socket = m_link->findChild<QLocalSocket *>();
    if (!socket) {
        return false;
    }
    socket->write(bytes);
    return socket->waitForBytesWritten(5000);
}

// The one place where frames enter m_received. It waits only when nothing is queued, then drains
// the whole queue, so one call may add several frames.
bool WorkerPeer::pump(int timeout)
{
    if (!m_link) {
        return false;
    }
    if (!m_link->hasTaskAvailable()) {
        m_link->waitForIncomingTask(timeout);
    }
    bool any = false;
    int cmd = 0;
    QByteArray data;
    while (m_link->read(&cmd, data) != -1) {
        m_received.append(Frame{cmd, data});
        any = true;
    }
    // A closed channel leaves its endpoint to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return any;
}

// Frames already received but not yet taken are handed out first, without waiting and even after
// the link has closed. Only when none is left does it read from the link.
Frame WorkerPeer::takeReply(int timeout)
{
    QDeadlineTimer deadline(timeout);
    while (m_taken >= m_received.size()) {
        if (deadline.hasExpired() || !isConnected()) {
            // One last look: frames may have arrived just before the end.
            pump(0);
            if (m_taken >= m_received.size()) {
                return Frame();
            }
            break;
        }
        // At least 1 ms, as the deadline may pass between the check above and this call.
        pump(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return m_received.at(m_taken++);
}

QList<Frame> WorkerPeer::takeUntilOutcome(int timeout)
{
    QList<Frame> frames;
    // One deadline covers the whole sequence: if the first reply takes 4000 of 10000 ms, 6000
    // remain for all the others.
    QDeadlineTimer deadline(timeout);
    for (;;) {
        const Frame frame = takeReply(int(qMax<qint64>(0, deadline.remainingTime())));
        if (!frame.isValid()) {
            return frames;
        }
        frames.append(frame);
        if (frame.cmd == Vesk::MSG_FINISHED || frame.cmd == Vesk::MSG_ERROR) {
            return frames;
        }
    }
}

// Stops only at the wanted code. A MSG_ERROR on the way is collected like any other frame, and the
// wait goes on until the link closes or the time is up.
QList<Frame> WorkerPeer::takeUntil(int cmd, int timeout)
{
    QList<Frame> frames;
    QDeadlineTimer deadline(timeout);
    for (;;) {
        const Frame frame = takeReply(int(qMax<qint64>(0, deadline.remainingTime())));
        if (!frame.isValid()) {
            return frames;
        }
        frames.append(frame);
        if (frame.cmd == cmd) {
            return frames;
        }
    }
}

QList<Frame> WorkerPeer::takeRemaining(int quiet)
{
    QList<Frame> frames;
    for (;;) {
        // Each frame starts the quiet time anew, so there is no overall limit. With 300 ms and
        // frames at 200, 400 and 600 ms, it returns at about 900 ms.
        const Frame frame = takeReply(quiet);
        if (!frame.isValid()) {
            return frames;
        }
        frames.append(frame);
    }
}

// Frames read while waiting stay in m_received and can still be taken afterwards. Without a link
// it returns true at once.
bool WorkerPeer::waitForDisconnected(int timeout)
{
    QDeadlineTimer deadline(timeout);
    while (isConnected()) {
        if (deadline.hasExpired()) {
            return false;
        }
        pump(int(qBound<qint64>(1, deadline.remainingTime(), 100)));
    }
    return true;
}

void WorkerPeer::closeLink()
{
    if (m_link) {
        m_link->close();
        // A test that blocks here runs no event loop, so deferred deletions are carried out by
        // hand. m_link itself stays set until the destructor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QList<Frame> WorkerPeer::received() const
{
    return m_received;
}

QList<Frame> WorkerPeer::sent() const
{
    return m_sent;
}

// ThreadedWorker

ThreadedWorker::ThreadedWorker(QObject *parent)
    : QThread(parent)
{
}

// Only stores the maker. Nothing is built until the caller starts the thread and run() calls it
// there.
ThreadedWorker *ThreadedWorker::fromSlave(SlaveMaker make, QObject *parent)
{
    auto *thread = new ThreadedWorker(parent);
    thread->m_makeSlave = std::move(make);
    return thread;
}

ThreadedWorker *ThreadedWorker::fromWorker(WorkerMaker make, QObject *parent)
{
    auto *thread = new ThreadedWorker(parent);
    thread->m_makeWorker = std::move(make);
    return thread;
}

ThreadedWorker *ThreadedWorker::fromFactory(Vesk::WorkerFactory *factory, const QByteArray &appSocket, QObject *parent)
{
    // A factory of the newer kind makes a WorkerBase, any other a SlaveBase, and run() has a
    // branch for each. The lambdas keep the bare factory pointer, so the factory must live until
    // the thread has built its worker.
    if (auto *realFactory = qobject_cast<Vesk::RealWorkerFactory *>(factory)) {
        return fromWorker(
            [realFactory, appSocket] {
                return realFactory->createRealWorker(QByteArray(), appSocket);
            },
            parent);
    }
    return fromSlave(
        [factory, appSocket] {
            return factory->createWorker(QByteArray(), appSocket);
        },
        parent);
}

ThreadedWorker::~ThreadedWorker()
{
    // A QThread must not be destroyed while it runs. This wait has no time limit, so a worker
    // still in its loop has to be stopped first; stopWorker() does that.
    wait();
}

void ThreadedWorker::abort()
{
    // Holding the lock keeps the worker alive during exit(), because run() must take the same lock
    // to clear the pointer before it destroys the worker.
    QMutexLocker locker(&m_lock);
    if (m_slave) {
        m_slave->exit();
    } else if (m_worker) {
        m_worker->exit();
    }
}

bool ThreadedWorker::isServing() const
{
    QMutexLocker locker(&m_lock);
    return m_slave || m_worker;
}

// Both pointers are used unchecked and must not be null. On a timeout the caller's pointer stays
// valid, and the thread still belongs to the caller.
bool stopWorker(ThreadedWorker *&thread, WorkerPeer *peer, int timeout)
{
    thread->abort();
    peer->closeLink();
    if (!thread->wait(timeout)) {
        return false;
    }
    delete thread;
    thread = nullptr;
    return true;
}

void ThreadedWorker::run()
{
    if (m_makeSlave) {
        std::unique_ptr<Vesk::SlaveBase> slave = m_makeSlave();
        if (!slave) {
            return;
        }
        slave->setRunInThread(true);
        {
            // Held only while the pointer is published. If the lock were kept during
            // dispatchLoop(), abort() would block until the loop had ended by itself.
            QMutexLocker locker(&m_lock);
            m_slave = slave.get();
        }
        slave->dispatchLoop();
        // Declared after the worker, so it is released first: the pointer is already null when the
        // worker is destroyed at the end of this block.
        QMutexLocker locker(&m_lock);
        m_slave = nullptr;
    } else if (m_makeWorker) {
        std::unique_ptr<Vesk::WorkerBase> worker = m_makeWorker();
        if (!worker) {
            return;
        }
        {
            QMutexLocker locker(&m_lock);
            m_worker = worker.get();
        }
        worker->dispatchLoop();
        QMutexLocker locker(&m_lock);
        m_worker = nullptr;
    }
}

// The launcher

QString launcherPath()
{
    return binDir() + QLatin1String("/veskslave5");
}

QString scriptedWorkerPluginPath()
{
    return pluginDir() + QLatin1String("/brix5/vesk/vesktest.so");
}

QProcess *startLauncher(const QString &plugin, const QString &protocol, const QByteArray &appSocket, const QStringList &environment, QObject *parent)
{
    auto *process = new QProcess(parent);
    // Taken from the current environment, so the launcher also gets the temporary home that
    // setupTestEnvironment() has set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c". An entry replaces an
        // inherited variable of the same name.
        env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(launcherPath(), {plugin, protocol, QString(), QString::fromLocal8Bit(appSocket)});
    return process;
}

// LogCapture

namespace
{
struct CaptureState {
    QMutex lock;
    QList<QPair<QtMsgType, QString>> entries;
    QtMessageHandler previous = nullptr;
    bool active = false;
};

// Made on first use and shared by the handler and the LogCapture object. Its mutex guards every
// field, since any thread may log.
CaptureState &captureState()
{
    static CaptureState state;
    return state;
}

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CaptureState &state = captureState();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&state.lock);
        state.entries.append(qMakePair(type, message));
        previous = state.previous;
    }
    // Called after the lock is released, as a handler that logs or reads the capture would
    // otherwise deadlock on the mutex. It is null when the capture ended while this call was
    // waiting for the lock.
    if (previous) {
        previous(type, context, message);
    }
}
}

LogCapture::LogCapture()
{
    CaptureState &state = captureState();
    QMutexLocker locker(&state.lock);
    // A second capture would get captureHandler back as the handler it replaced, and each message
    // would then call itself without end.
    Q_ASSERT(!state.active);
    state.active = true;
    state.entries.clear();
    // Installed with the lock held, so a line logged by another thread at this moment waits until
    // the previous handler is stored.
    state.previous = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    CaptureState &state = captureState();
    QMutexLocker locker(&state.lock);
    qInstallMessageHandler(state.previous);
    state.previous = nullptr;
    state.active = false;
}

QStringList LogCapture::messages() const
{
    CaptureState &state = captureState();
    QMutexLocker locker(&state.lock);
    QStringList result;
    for (const auto &entry : qAsConst(state.entries)) {
        result << entry.second;
    }
    return result;
}

int LogCapture::count(const QString &text) const
{
    return messages().count(text);
}

// Counts messages, not occurrences: a message that contains the part twice adds one. It works on
// the copy from messages(), so logging is not held up during the search.
int LogCapture::countContaining(const QString &part) const
{
    int result = 0;
    for (const QString &message : messages()) {
        if (message.contains(part)) {
            ++result;
        }
    }
    return result;
}

int LogCapture::countOfType(QtMsgType type) const
{
    CaptureState &state = captureState();
    QMutexLocker locker(&state.lock);
    int result = 0;
    for (const auto &entry : qAsConst(state.entries)) {
        if (entry.first == type) {
            ++result;
        }
    }
    return result;
}

void LogCapture::clear()
{
    CaptureState &state = captureState();
    QMutexLocker locker(&state.lock);
    state.entries.clear();
}
}
