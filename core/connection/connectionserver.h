#ifndef VESK_CONNECTIONSERVER_H
#define VESK_CONNECTIONSERVER_H

#include "veskcore_export.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace Vesk
{
class Connection;
class ConnectionServerPrivate;

/**
 * The listening end that an application opens for each worker it starts.
 *
 * It listens on a fresh socket file in the runtime folder that only the
 * current user can reach, and refuses connections from any other user.
 * The worker connects to address(); in answer to newConnection() the
 * owner hands the connection to its channel with
 * setNextPendingConnection(), which writes what the channel had queued.
 */
class VESKCORE_EXPORT ConnectionServer : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionServer(QObject *parent = nullptr);
    ~ConnectionServer() override;

    /** Starts listening; isListening() tells whether that worked. */
    void listenForRemote();
    bool isListening() const;
    /** Stops listening and removes the socket file. */
    void close();

    /**
     * The next pending connection as a new channel without parent, owned
     * by the caller; null when not listening or when none is pending.
     */
    Connection *nextPendingConnection();

    /**
     * Attaches the next pending connection to @p channel, which becomes
     * the owner of the endpoint, and writes the channel's queued
     * messages. Call it in answer to newConnection().
     */
    void setNextPendingConnection(Connection *channel);

    /** The "local" URL that workers connect to; empty when not listening. */
    QUrl address() const;

Q_SIGNALS:
    void newConnection();

private:
    std::unique_ptr<ConnectionServerPrivate> const d;
};
}

#endif
