#ifndef BACKENDLINK_H
#define BACKENDLINK_H

// Shared by the connection suites: frames written by hand and an accepted
// endpoint whose peer is a bare socket, so that a suite controls every byte
// the endpoint reads.

#include "connection_p.h"
#include "connectionbackend_p.h"
#include "connectionserver.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>

#include <memory>

namespace ConnectionTest
{
/** A frame as the wire carries it: hexadecimal length and command, then the payload. */
inline QByteArray frame(int cmd, const QByteArray &payload = QByteArray())
{
    return QString::asprintf("%6x_%2x_", unsigned(payload.size()), unsigned(cmd)).toLatin1() + payload;
}

/** The next connection to @p listener, as the application takes a worker's. */
inline std::unique_ptr<Vesk::ConnectionBackend> acceptOne(Vesk::ConnectionBackend &listener)
{
    std::unique_ptr<Vesk::ConnectionBackend> accepted;
    if (!QTest::qWaitFor([&]() {
            accepted.reset(listener.nextPendingConnection());
            return accepted != nullptr;
        })) {
        return nullptr;
    }
    return accepted;
}

/** Turns the in-memory hand-over on or off, and on again for the suite's later tests. */
struct HandOverSwitch {
    explicit HandOverSwitch(bool enabled)
    {
        Vesk::ConnectionBackend::setHandOverEnabled(enabled);
    }
    ~HandOverSwitch()
    {
        Vesk::ConnectionBackend::setHandOverEnabled(true);
    }
};

/**
 * A listening endpoint with one accepted endpoint, as a channel would hold
 * it after the attach, and a bare socket as the peer. What the accepted
 * endpoint receives, and how often it loses its peer, is kept.
 */
class BackendLink
{
public:
    BackendLink() = default;
    BackendLink(const BackendLink &) = delete;
    BackendLink &operator=(const BackendLink &) = delete;

    ~BackendLink()
    {
        delete accepted;
    }

    bool open()
    {
        if (!listener.listenForRemote()) {
            return false;
        }
        raw.connectToServer(listener.address().path());
        if (!raw.waitForConnected(5000) || !QTest::qWaitFor([this]() {
                accepted = listener.nextPendingConnection();
                return accepted != nullptr;
            })) {
            return false;
        }
        QObject::connect(accepted, &Vesk::ConnectionBackend::commandReceived, &context, [this](const Vesk::Task &task) {
            tasks.append(task);
        });
        QObject::connect(accepted, &Vesk::ConnectionBackend::disconnected, &context, [this]() {
            ++disconnections;
        });
        accepted->setSuspended(false);
        return true;
    }

    Vesk::ConnectionBackend listener;
    QPointer<Vesk::ConnectionBackend> accepted;
    QLocalSocket raw;
    QList<Vesk::Task> tasks;
    int disconnections = 0;
    QObject context;
};

/**
 * The application's listening end and channel, with a bare socket as the
 * worker, for writing bytes no sound peer would write.
 */
class RawLink
{
public:
    RawLink()
    {
        QObject::connect(&server, &Vesk::ConnectionServer::newConnection, &server, [this]() {
            server.setNextPendingConnection(&app);
        });
        server.listenForRemote();
    }

    bool open()
    {
        if (!server.isListening()) {
            return false;
        }
        raw.connectToServer(server.address().path());
        return raw.waitForConnected(5000) && QTest::qWaitFor([this]() {
            return app.isConnected();
        });
    }

    void write(const QByteArray &bytes)
    {
        raw.write(bytes);
        raw.flush();
    }

    Vesk::ConnectionServer server;
    Vesk::Connection app;
    QLocalSocket raw;
};
}

#endif
