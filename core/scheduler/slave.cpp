/*
 * Runs the application's end of a worker: starts it on a thread or through the launcher, waits for
 * it to connect back, and passes commands and replies over one connection. createSlave() makes the
 * handle, accept() swaps the listening server for the connected link, and gotInput() then handles
 * one reply per signal. Until that link exists the process is watched, so that an early end also
 * reaches the job. Lost links, ended processes and broken replies all lead to reportDeath(), whose
 * caller must hold a reference because receivers of its signals may drop theirs.
 */
#include "slave.h"
#include "slave_p.h"

#include "connection_p.h"
#include "connectionserver.h"
#include "dataprotocol_p.h"
// Above this layer: a worker handle belongs to the job it serves.
#include "simplejob.h"
#include "utils_p.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerfactory.h"
#include "workerprotocol_p.h"
#include "workerthread_p.h"
#include "zlibexec.h"
#include "zlocalizedstring.h"
#include "zprotocolinfo.h"

#include <QPluginLoader>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vesk
{
namespace
{
const char s_launcherName[] = "veskslave5";

// Read once: a process does not switch between thread and process workers.
bool workerThreadsAllowed()
{
    // An unset variable reads as an empty array, which differs from "0", so threads are allowed by
    // default and only the exact value "0" turns them off.
    static const bool allowed = qgetenv("VESK_ENABLE_WORKER_THREADS") != "0";
    return allowed;
}

// In milliseconds; with the polling fallback an ended process is noticed up to about half a second
// late.
constexpr int ProcessPollInterval = 500;
}

// Both names start out equal. Only protocol follows setProtocol(); slaveProtocol is const and
// keeps the name the handle was created for.
SlavePrivate::SlavePrivate(const QString &protocol)
    : protocol(protocol)
    , slaveProtocol(protocol)
{
}

SlavePrivate::~SlavePrivate()
{
    // The pidfd is a plain int that nothing else closes.
    stopWatchingProcess();
}

QString SlavePrivate::deathArgument() const
{
    if (host.isEmpty()) {
        return protocol;
    }
    return protocol + QLatin1String("://") + host;
}

// The channel is closed and dead is set before any signal goes out, so a receiver that asks
// isAlive() gets false and a late gotInput() returns at once. error() comes before slaveDied(), so
// that the reason is known before the handle is given up. Deleting the handle is left to its
// references.
void SlavePrivate::reportDeath(Slave *q)
{
    if (connection) {
        connection->close();
    }
    dead = true;
    stopWatchingProcess();
    if (protocolFault.isEmpty()) {
        Q_EMIT q->error(ERR_PROCESS_DIED, deathArgument());
    } else {
        // Nothing died: a job that says so sends its user after a crash
        // that never happened.
        Q_EMIT q->error(ERR_INTERNAL,
                        i18n("The worker for %1 was stopped because it broke the worker protocol: it sent %2.", deathArgument(), protocolFault));
    }
    Q_EMIT q->slaveDied(q);
}

void SlavePrivate::watchProcess(Slave *q, qint64 watchedPid)
{
    // Ends an earlier watch, so that a second call leaves no descriptor open and no second
    // notifier running.
    stopWatchingProcess();
#ifdef SYS_pidfd_open
    // A pidfd becomes readable when its process ends, so the event loop reports the end without
    // polling. It also stays bound to this very process, even if the system hands out the number
    // again.
    processFd = int(::syscall(SYS_pidfd_open, pid_t(watchedPid), 0));
    if (processFd >= 0) {
        processNotifier = new QSocketNotifier(processFd, QSocketNotifier::Read, q);
        QObject::connect(processNotifier, &QSocketNotifier::activated, q, [this, q]() {
            processEnded(q);
        });
        return;
    }
    if (errno == ESRCH) {
        // Gone already, and reaped.
        QMetaObject::invokeMethod(
            q,
            [this, q]() {
                processEnded(q);
            },
            Qt::QueuedConnection);
        return;
    }
#endif
    // Reached when the system call is not known at build time or failed with something other than
    // ESRCH, for example on a kernel without it or with no descriptor left.
    processPoll = new QTimer(q);
    processPoll->setInterval(ProcessPollInterval);
    QObject::connect(processPoll, &QTimer::timeout, q, [this, q, watchedPid]() {
        if (!VeskPrivate::isProcessAlive(watchedPid)) {
            processEnded(q);
        }
    });
    processPoll->start();
}

// May be called at any time and repeatedly: each part is skipped when unset and reset after its
// release. Connecting, dying, hold(), kill() and destruction all come through here.
void SlavePrivate::stopWatchingProcess()
{
    if (processNotifier) {
        // Off the dispatcher before its descriptor goes; it may be the
        // sender of the signal being handled.
        processNotifier->setEnabled(false);
        processNotifier->deleteLater();
        processNotifier = nullptr;
    }
    if (processFd >= 0) {
        ::close(processFd);
        processFd = -1;
    }
    if (processPoll) {
        processPoll->stop();
        processPoll->deleteLater();
        processPoll = nullptr;
    }
}

void SlavePrivate::processEnded(Slave *q)
{
    stopWatchingProcess();
    // A worker that connected just before it ended may still wait to be
    // accepted: give the listening end one more turn; the end of that
    // link then reports the death with whatever the worker sent.
    QMetaObject::invokeMethod(
        q,
        [this, q]() {
            // No death to report when the handle was already given up (kill(), hold() or an
            // earlier report) or when accept() has made the link in the meantime.
            if (dead || !connection || connection->isInitialized()) {
                return;
            }
            // Receivers of the death signals may drop the last other reference; this one keeps q
            // and this object alive until reportDeath() has returned.
            q->ref();
            reportDeath(q);
            q->deref();
        },
        Qt::QueuedConnection);
}

// Listens right away, because a worker is launched with the address to connect to. A failure only
// logs a warning here; createSlave() checks the address and gives the handle up when it is empty.
Slave::Slave(const QString &protocol, QObject *parent)
    : SlaveInterface(*new SlavePrivate(protocol), parent)
{
    Q_D(Slave);
    d->contactStarted.start();
    d->server = new ConnectionServer;
    d->server->listenForRemote();
    if (!d->server->isListening()) {
        qCWarning(VESK_CORE_LOG) << "Vesk Connection server not listening, could not connect";
    }
    // As a child, the server goes with the handle when no worker ever connects.
    d->server->setParent(this);
    d->connection = new Connection(this);
    connect(d->server, &ConnectionServer::newConnection, this, &Slave::accept);
}

Slave::Slave(SlavePrivate &dd, QObject *parent)
    : SlaveInterface(dd, parent)
{
    Q_D(Slave);
    d->contactStarted.start();
    d->connection = new Connection(this);
}

Slave::~Slave()
{
    Q_D(Slave);
    d->stopWatchingProcess();
    if (WorkerThread *thread = d->workerThread) {
        // The thread is waited for below. Its worker leaves its loop when
        // the link ends, whether it waits for the next command or, inside
        // one, for an answer from here; so end the link now rather than on
        // the event loop, which would never come.
        thread->abort();
        delete d->server;
        d->server = nullptr;
        delete d->connection;
        // ~SlaveInterfacePrivate() deletes the connection as well; null makes that second delete
        // do nothing.
        d->connection = nullptr;
        delete thread;
    }
}

// Takes effect once per handle: the server pointer is cleared, and later calls return at the first
// check.
void Slave::accept()
{
    Q_D(Slave);
    if (!d->server) {
        return;
    }
    d->server->setNextPendingConnection(d->connection);
    // The server is the sender of the signal being handled, so it is deleted from the event loop
    // and not here.
    d->server->deleteLater();
    d->server = nullptr;
    // When the link could not be set up the watch goes on, so the end of the process is still
    // noticed.
    if (d->connection->isInitialized()) {
        d->stopWatchingProcess();
    }
    connect(d->connection, &Connection::readyRead, this, &Slave::gotInput);
}

void Slave::gotInput()
{
    Q_D(Slave);
    // Set by kill(), hold() or reportDeath(); replies still waiting in the channel are then left
    // unread.
    if (d->dead) {
        return;
    }
    // A receiver of the reply's signal may give up the worker, dropping the last other reference
    // in the middle of dispatch(). The extra one puts the deletion off until deref() below.
    ref();
    if (!dispatch()) {
        d->reportDeath(this);
    }
    deref();
}

void Slave::timeout()
{
    Q_D(Slave);
    if (d->dead || (d->connection && d->connection->isConnected())) {
        return;
    }
    // Whole seconds: 9999 ms count as 9 and wait on, 10000 ms count as 10 and give up. With a new
    // check every 2 s, a call at 9 s leads to the report at about 11 s.
    if (d->pid && VeskPrivate::isProcessAlive(d->pid) && d->contactStarted.elapsed() / 1000 <= 9) {
        QTimer::singleShot(2000, this, &Slave::timeout);
        return;
    }
    ref();
    d->reportDeath(this);
    deref();
}

void Slave::send(int cmd, const QByteArray &arr)
{
    Q_D(Slave);
    if (!d->connection) {
        return;
    }
    if (d->sendingWithNext) {
        d->connection->sendWithNext(cmd, arr);
    } else {
        d->connection->send(cmd, arr);
    }
}

void Slave::sendWithNext(int cmd, const QByteArray &arr)
{
    Q_D(Slave);
    // send() is virtual and has no parameter for this, so the wish travels in a flag. The former
    // value is restored instead of false, so that a nested call does not end the outer one early.
    const bool outer = std::exchange(d->sendingWithNext, true);
    send(cmd, arr);
    d->sendingWithNext = outer;
}

void Slave::suspend()
{
    Q_D(Slave);
    if (d->connection) {
        d->connection->suspend();
    }
}

void Slave::resume()
{
    Q_D(Slave);
    if (d->connection) {
        d->connection->resume();
    }
}

bool Slave::suspended()
{
    Q_D(Slave);
    return d->connection && d->connection->suspended();
}

void Slave::setHost(const QString &host, quint16 port, const QString &user, const QString &passwd)
{
    Q_D(Slave);
    d->host = host;
    d->port = port;
    d->user = user;
    d->passwd = passwd;
    // These details describe the connection to the previous host; setJob() would otherwise
    // announce them to a job for the new one.
    d->sslMetaData.clear();

    WorkerProtocol::SetHostArgs args;
    args.host = host;
    args.port = port;
    args.user = user;
    args.password = passwd;
    send(CMD_SET_HOST, WorkerProtocol::pack(args));
}

void Slave::resetHost()
{
    Q_D(Slave);
    d->sslMetaData.clear();
    // Angle brackets cannot occur in a URL's host, so this value equals no real one.
    d->host = QStringLiteral("<reset>");
}

void Slave::setConfig(const MetaData &config)
{
    send(CMD_CONFIG, WorkerProtocol::packMetaData(config));
}

void Slave::hold(const QUrl &url)
{
    Q_D(Slave);
    ref();
    // Must go out before the channel is closed. Only slaveDied() follows, without error(), because
    // the worker was given up on purpose and no job has failed.
    send(CMD_HOLD, WorkerProtocol::packUrl(url));
    if (d->connection) {
        d->connection->close();
    }
    d->dead = true;
    d->stopWatchingProcess();
    Q_EMIT slaveDied(this);
    deref();
}

// Emits no signal, as the caller knows. The handle may be deleted when this returns, so it must
// not be used afterwards without another reference.
void Slave::kill()
{
    Q_D(Slave);
    d->dead = true;
    d->stopWatchingProcess();
    if (d->pid) {
        qCDebug(VESK_CORE_LOG).nospace() << "killing worker process pid " << d->pid << " (" << d->protocol << "://" << d->host << ")";
        VeskPrivate::sendTerminateSignal(d->pid);
        // A second kill() must not signal a number that the system may have given to another
        // process by then.
        d->pid = 0;
    } else if (d->workerThread) {
        qCDebug(VESK_CORE_LOG).nospace() << "aborting worker thread for " << d->protocol << "://" << d->host;
        d->workerThread->abort();
    }
    deref();
}

QString Slave::protocol() const
{
    Q_D(const Slave);
    return d->protocol;
}

void Slave::setProtocol(const QString &protocol)
{
    Q_D(Slave);
    d->protocol = protocol;
}

QString Slave::slaveProtocol() const
{
    Q_D(const Slave);
    return d->slaveProtocol;
}

QString Slave::host() const
{
    Q_D(const Slave);
    return d->host;
}

quint16 Slave::port() const
{
    Q_D(const Slave);
    return d->port;
}

QString Slave::user() const
{
    Q_D(const Slave);
    return d->user;
}

QString Slave::passwd() const
{
    Q_D(const Slave);
    return d->passwd;
}

void Slave::setIdle()
{
    Q_D(Slave);
    d->idleSince.start();
}

int Slave::idleTime() const
{
    Q_D(const Slave);
    if (!d->idleSince.isValid()) {
        return 0;
    }
    return int(d->idleSince.elapsed() / 1000);
}

bool Slave::isConnected() const
{
    Q_D(const Slave);
    return d->connected;
}

void Slave::setConnected(bool connected)
{
    Q_D(Slave);
    d->connected = connected;
}

void Slave::setJob(SimpleJob *job)
{
    Q_D(Slave);
    // First, so that the announcement reaches the new job.
    d->job = job;
    // Collected from earlier replies by SlaveInterface::dispatch(). A reused connection may not
    // send them again, so the new job would not learn that it is secured.
    if (!d->sslMetaData.isEmpty()) {
        Q_EMIT metaData(d->sslMetaData);
    }
}

SimpleJob *Slave::job() const
{
    Q_D(const Slave);
    return d->job;
}

bool Slave::isAlive() const
{
    Q_D(const Slave);
    return !d->dead;
}

void Slave::setPID(qint64 pid)
{
    Q_D(Slave);
    d->pid = pid;
}

qint64 Slave::slave_pid() const
{
    Q_D(const Slave);
    return d->pid;
}

void Slave::setWorkerThread(WorkerThread *thread)
{
    Q_D(Slave);
    d->workerThread = thread;
}

void Slave::ref()
{
    Q_D(Slave);
    ++d->refCount;
}

// After this call the handle may be used only if another reference is known to exist.
void Slave::deref()
{
    Q_D(Slave);
    if (--d->refCount == 0) {
        aboutToDelete();
        delete this;
    }
}

void Slave::aboutToDelete()
{
    Q_D(Slave);
    if (d->connection) {
        d->connection->disconnect(this);
    }
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    // The forwarding connections were cut just above, so the mark must not claim that they exist.
    d->jobSignalsForwarded = false;
}

Slave *Slave::createSlave(const QString &protocol, const QUrl &url, int &error, QString &error_text)
{
    Q_UNUSED(url)

    if (protocol == QLatin1String("data")) {
        return new DataProtocol();
    }

    // An unknown protocol has no plug-in name; this ends before any handle or socket is made.
    const QString pluginName = ZProtocolInfo::exec(protocol);
    if (pluginName.isEmpty()) {
        error = ERR_CANNOT_CREATE_WORKER;
        error_text = i18n("Unknown protocol '%1'.", protocol);
        return nullptr;
    }

    // Resolved without loading: a worker process loads it itself.
    QPluginLoader loader(pluginName);
    const QString pluginPath = loader.fileName();
    if (pluginPath.isEmpty()) {
        error = ERR_CANNOT_CREATE_WORKER;
        error_text = i18n("Can not find a Vesk worker for protocol '%1'.", protocol);
        return nullptr;
    }

    auto *slave = new Slave(protocol);
    SlavePrivate *d = slave->d_func();
    const QUrl slaveAddress = d->server->address();
    if (slaveAddress.isEmpty()) {
        error = ERR_CANNOT_CREATE_WORKER;
        error_text = i18n("Can not create a socket for launching a Vesk worker for protocol '%1'.", protocol);
        // Deleted directly instead of through deref(), as nobody else has seen the handle yet. The
        // later failures do the same.
        delete slave;
        return nullptr;
    }

    // loader.instance() loads the plug-in into this process, which happens for these protocols
    // only. When it offers no WorkerFactory, the code goes on to the launcher process below.
    if (protocol == QLatin1String("admin") || (protocol == QLatin1String("file") && workerThreadsAllowed())) {
        if (auto *factory = qobject_cast<WorkerFactory *>(loader.instance())) {
            auto *thread = new WorkerThread(slave, factory, slaveAddress.toString().toLocal8Bit());
            // A worker that could not even connect leaves its loop at once.
            connect(thread, &QThread::finished, slave, [d, slave]() {
                d->processEnded(slave);
            });
            thread->start();
            slave->setWorkerThread(thread);
            return slave;
        }
        qCWarning(VESK_CORE_LOG).noquote() << pluginPath << "doesn't implement WorkerFactory?";
    }

    // Searched in order: the paths derived from the library's own location, the install directory
    // and, if neither has the launcher, the directories in PATH.
    QStringList searchPaths =
        ZLibexec::pathCandidates(ZLibexec::pathFromAddress(QStringLiteral("libexec/brix5"), const_cast<char *>(s_launcherName)));
    searchPaths.append(QStringLiteral(VESK_INSTALL_LIBEXECDIR "/brix5"));
    const QString launcherName = QString::fromLatin1(s_launcherName);
    QString launcher = QStandardPaths::findExecutable(launcherName, searchPaths);
    if (launcher.isEmpty()) {
        launcher = QStandardPaths::findExecutable(launcherName);
    }
    if (launcher.isEmpty()) {
        error = ERR_CANNOT_CREATE_WORKER;
        error_text = i18n("Can not find 'veskslave5' executable at '%1'", searchPaths.join(QLatin1String(", ")));
        delete slave;
        return nullptr;
    }

    qint64 pid = 0;
    // The launcher gets its arguments by position; the empty third one keeps the address in fourth
    // place.
    const QStringList args{pluginPath, protocol, QString(), slaveAddress.toString()};
    if (!QProcess::startDetached(launcher, args, QString(), &pid)) {
        // Nothing would ever connect; the job would wait for good.
        error = ERR_CANNOT_CREATE_WORKER;
        error_text = i18n("Can not start the Vesk worker launcher '%1'.", launcher);
        delete slave;
        return nullptr;
    }
    slave->setPID(pid);
    // A detached process sends no signal when it ends, so this watch covers the time until the
    // worker connects.
    d->watchProcess(slave, pid);
    return slave;
}

Slave *Slave::holdSlave(const QString &protocol, const QUrl &url)
{
    Q_UNUSED(protocol)
    Q_UNUSED(url)
    return nullptr;
}

bool Slave::checkForHeldSlave(const QUrl &url)
{
    Q_UNUSED(url)
    return false;
}
}
