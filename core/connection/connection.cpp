#include "connection_p.h"
#include "veskcoredebug.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimerEvent>
#include <QUrl>

#include <utility>

#include <poll.h>

namespace Vesk
{
void ConnectionPrivate::setBackend(ConnectionBackend *newBackend)
{
    delete backend;
    backend = newBackend;
    endPending = false;
    brokenFrame = false;
    if (!backend) {
        return;
    }
    QObject::connect(backend, &ConnectionBackend::commandReceived, q, [this](const Task &task) {
        commandReceived(task);
    });
    QObject::connect(backend, &ConnectionBackend::disconnected, q, [this]() {
        disconnected();
    });
    backend->setSuspended(suspended);
}

void ConnectionPrivate::queueDequeue()
{
    dequeueRequested = true;
    if (!dequeueTimer.isActive()) {
        dequeueTimer.start(0, Qt::PreciseTimer, q);
    }
}

void ConnectionPrivate::dequeue()
{
    if (suspended) {
        return;
    }
    if (!backend) {
        if (endPending) {
            endPending = !incomingTasks.empty();
            Q_EMIT q->readyRead();
        }
        return;
    }
    if (!outgoingTasks.empty()) {
        // Writing may report incoming frames or the end of the link, which
        // closes the channel; work on what was queued when the flush began.
        // (A deque allocates even when empty: made only when there is work.)
        std::deque<Task> tasks;
        tasks.swap(outgoingTasks);
        for (const Task &task : tasks) {
            q->sendnow(task.cmd, task.data);
        }
    }
    if (!incomingTasks.empty()) {
        Q_EMIT q->readyRead();
    }
}

void ConnectionPrivate::commandReceived(const Task &task)
{
    if (!suspended && incomingTasks.empty() && readMode == Connection::EventDriven) {
        queueDequeue();
    }
    incomingTasks.push_back(task);
}

void ConnectionPrivate::disconnected()
{
    if (readMode != Connection::EventDriven) {
        // A worker, which polls, has nobody to answer once the application left.
        q->close();
        return;
    }
    // What the peer sent before it left is still read: a worker's last
    // answer, its outcome among them, often comes just before its end.
    std::deque<Task> received;
    received.swap(incomingTasks);
    const bool broken = backend && backend->closedForBrokenFrame();
    q->close();
    brokenFrame = broken;
    incomingTasks.swap(received);
    if (incomingTasks.empty()) {
        QMetaObject::invokeMethod(q, &Connection::readyRead, Qt::QueuedConnection);
        return;
    }
    endPending = true;
    if (!suspended) {
        queueDequeue();
    }
}

Connection::Connection(QObject *parent)
    : QObject(parent)
    , d(new ConnectionPrivate(this))
{
}

Connection::~Connection()
{
    close();
}

void Connection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != d->dequeueTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A 0 ms timer fires once per turn of the event loop for as long as it
    // runs: kept while messages are asked for again, it hands out one per
    // turn without being registered anew for each.
    d->dequeueRequested = false;
    QPointer<Connection> self(this);
    d->dequeue();
    if (self && !d->dequeueRequested) {
        d->dequeueTimer.stop();
    }
}

void Connection::connectToRemote(const QUrl &address)
{
    const QString scheme = address.scheme();
    if (scheme != QLatin1String("local")) {
        qCWarning(VESK_CORE_LOG).noquote().nospace() << "Unknown protocol requested: " << scheme << " (" << address.toDisplayString() << ")";
        return;
    }
    d->setBackend(new ConnectionBackend(this));
    if (!d->backend->connectToRemote(address)) {
        qCWarning(VESK_CORE_LOG).noquote() << "Cannot connect to" << address.toDisplayString() << "-" << d->backend->errorString();
        return;
    }
    d->dequeue();
}

void Connection::close()
{
    if (d->backend) {
        d->backend->disconnect(this);
        d->backend->deleteLater();
        d->backend = nullptr;
    }
    d->outgoingTasks.clear();
    d->incomingTasks.clear();
    d->endPending = false;
}

bool Connection::isConnected() const
{
    return d->backend && d->backend->state() == ConnectionBackend::Connected;
}

bool Connection::isInitialized() const
{
    return d->backend;
}

bool Connection::send(int cmd, const QByteArray &data)
{
    if (data.size() >= ConnectionBackend::MaxPayloadSize) {
        // Queued, it would be dropped unseen when the queue is written.
        qCWarning(VESK_CORE_LOG) << "Cannot send a payload of" << data.size() << "bytes - the limit is" << ConnectionBackend::MaxPayloadSize - 1;
        return false;
    }
    if (d->backend && d->outgoingTasks.empty()) {
        return sendnow(cmd, data);
    }
    d->outgoingTasks.push_back(Task{cmd, data});
    return true;
}

bool Connection::sendWithNext(int cmd, const QByteArray &data)
{
    if (d->backend && d->outgoingTasks.empty() && isConnected() && data.size() < ConnectionBackend::MaxPayloadSize) {
        return d->backend->sendCommandWithNext(cmd, data);
    }
    return send(cmd, data);
}

Connection::Chain::Chain(Connection *connection)
    : m_backend(connection ? connection->d->backend : nullptr)
{
    if (m_backend) {
        m_backend->beginChain();
    }
}

Connection::Chain::~Chain()
{
    if (m_backend) {
        m_backend->endChain();
    }
}

bool Connection::sendnow(int cmd, const QByteArray &data)
{
    if (data.size() >= ConnectionBackend::MaxPayloadSize) {
        qCWarning(VESK_CORE_LOG) << "Cannot send a payload of" << data.size() << "bytes - the limit is" << ConnectionBackend::MaxPayloadSize - 1;
        return false;
    }
    if (!isConnected()) {
        return false;
    }
    return d->backend->sendCommand(cmd, data);
}

ConnectionBackend::FileFrame Connection::sendFileFrame(int cmd, int fd, int maxLength, int *length)
{
    *length = 0;
    // Queued messages go first, and only the queue's own road keeps that
    // order.
    if (!d->backend || !d->outgoingTasks.empty()) {
        return ConnectionBackend::FileFrameUnsupported;
    }
    return d->backend->sendFileFrame(cmd, fd, maxLength, length);
}

bool Connection::hasTaskAvailable() const
{
    return !d->incomingTasks.empty();
}

bool Connection::hasIncomingData() const
{
    if (!d->incomingTasks.empty()) {
        return true;
    }
    const QLocalSocket *socket = d->backend ? d->backend->socket() : nullptr;
    if (!socket) {
        return false;
    }
    if (d->backend->hasUnreadBytes()) {
        return true;
    }
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) {
        return false;
    }
    struct pollfd readable = {int(fd), POLLIN, 0};
    return ::poll(&readable, 1, 0) > 0;
}

bool Connection::waitForIncomingTask(int ms)
{
    if (!isConnected()) {
        return false;
    }
    // A disconnection during the wait closes the channel, which only
    // schedules the endpoint's deletion.
    return d->backend->waitForIncomingTask(ms);
}

int Connection::read(int *cmd, QByteArray &data)
{
    if (d->incomingTasks.empty()) {
        return -1;
    }
    Task &task = d->incomingTasks.front();
    if (cmd) {
        *cmd = task.cmd;
    }
    data = std::move(task.data);
    d->incomingTasks.pop_front();
    if (!d->suspended && (!d->incomingTasks.empty() || d->endPending) && d->readMode == EventDriven) {
        d->queueDequeue();
    }
    return data.size();
}

void Connection::suspend()
{
    d->suspended = true;
    if (d->backend) {
        d->backend->setSuspended(true);
    }
}

void Connection::resume()
{
    if (d->readMode == EventDriven) {
        d->queueDequeue();
    }
    d->suspended = false;
    if (d->backend) {
        d->backend->setSuspended(false);
    }
}

bool Connection::suspended() const
{
    return d->suspended;
}

void Connection::setReadMode(ReadMode mode)
{
    d->readMode = mode;
}

QString Connection::errorString() const
{
    return d->backend ? d->backend->errorString() : QString();
}

bool Connection::closedForBrokenFrame() const
{
    return d->brokenFrame;
}
}

#include "moc_connection_p.cpp"
