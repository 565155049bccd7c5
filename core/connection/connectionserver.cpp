/*
 * Owns at most one listening endpoint and turns the connections it accepts into channels.
 * listenForRemote() opens the endpoint and passes its newConnection() signal on; the receiver then
 * takes the connection, either as a new channel or attached to an existing one. Both ways make the
 * channel the parent of the new endpoint, so a connection already taken outlives close().
 */
#include "connectionserver.h"
#include "connection_p.h"
#include "connectionbackend_p.h"
#include "veskcoredebug.h"

namespace Vesk
{
class ConnectionServerPrivate
{
public:
    explicit ConnectionServerPrivate(ConnectionServer *qq)
        : q(qq)
    {
    }

    ConnectionServer *const q;
    ConnectionBackend *backend = nullptr;
};

ConnectionServer::ConnectionServer(QObject *parent)
    : QObject(parent)
    , d(new ConnectionServerPrivate(this))
{
}

ConnectionServer::~ConnectionServer() = default;

void ConnectionServer::listenForRemote()
{
    // Listening again replaces the endpoint, so an address() read earlier no longer applies.
    close();
    d->backend = new ConnectionBackend(this);
    if (!d->backend->listenForRemote()) {
        qCWarning(VESK_CORE_LOG).noquote() << "Cannot listen for a worker:" << d->backend->errorString();
        delete d->backend;
        d->backend = nullptr;
        return;
    }
    connect(d->backend, &ConnectionBackend::newConnection, this, &ConnectionServer::newConnection);
}

bool ConnectionServer::isListening() const
{
    return d->backend && d->backend->state() == ConnectionBackend::Listening;
}

void ConnectionServer::close()
{
    delete d->backend;
    d->backend = nullptr;
}

Connection *ConnectionServer::nextPendingConnection()
{
    if (!isListening()) {
        return nullptr;
    }
    ConnectionBackend *newBackend = d->backend->nextPendingConnection();
    if (!newBackend) {
        return nullptr;
    }
    auto *channel = new Connection;
    newBackend->setParent(channel);
    channel->d->setBackend(newBackend);
    return channel;
}

void ConnectionServer::setNextPendingConnection(Connection *channel)
{
    if (!channel) {
        return;
    }
    // Without a waiting connection the channel keeps its state and its queue.
    ConnectionBackend *newBackend = isListening() ? d->backend->nextPendingConnection() : nullptr;
    if (!newBackend) {
        qCWarning(VESK_CORE_LOG) << "No pending connection to attach to" << channel;
        return;
    }
    newBackend->setParent(channel);
    channel->d->setBackend(newBackend);
    // Comes after setBackend(), since the queued messages go out through the new endpoint.
    channel->d->dequeue();
}

QUrl ConnectionServer::address() const
{
    return d->backend ? d->backend->address() : QUrl();
}
}
