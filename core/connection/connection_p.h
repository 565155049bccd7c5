#ifndef VESK_CONNECTION_P_H
#define VESK_CONNECTION_P_H

#include "connectionbackend_p.h"
#include "veskcore_export.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

class QUrl;

namespace Vesk
{
class ConnectionPrivate;
class ConnectionServer;

/**
 * A message channel to a worker or to the application that started it:
 * an outgoing queue, an incoming queue and the endpoint under them.
 *
 * What is sent before an endpoint is attached waits in the outgoing
 * queue and goes out, in order, once one is. Received messages are read
 * one at a time, either in answer to readyRead() (EventDriven, the
 * default) or by polling with waitForIncomingTask() (Polled). The
 * channel knows nothing of what codes and payloads mean.
 */
class VESKCORE_TESTS_EXPORT Connection : public QObject
{
    Q_OBJECT

public:
    enum ReadMode {
        Polled = 0,
        EventDriven = 1,
    };
    Q_ENUM(ReadMode)

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    /**
     * Connects to the socket that a "local" URL names and writes what
     * was queued. Other schemes are refused with a warning and the
     * channel keeps queueing.
     */
    void connectToRemote(const QUrl &address);

    /** Drops the endpoint (deleted on the event loop) and both queues. */
    void close();

    /** An endpoint is attached and connected. */
    bool isConnected() const;
    /** An endpoint is attached, connected or not. */
    bool isInitialized() const;

    /**
     * Sends at once when an endpoint is attached and nothing waits before
     * this message, else queues it. False when it could not be written,
     * or for a payload of 16 MiB or more, which is never queued.
     */
    bool send(int cmd, const QByteArray &data = QByteArray());

    /**
     * Like send(), for a message that is always followed by another: it
     * may wait in the socket for the next one, so that both cost one
     * write and one wake-up of the peer.
     */
    bool sendWithNext(int cmd, const QByteArray &data = QByteArray());

    /**
     * While one lives, messages sent with sendWithNext() wait for their
     * successor without a timer: the caller sends it before the event
     * loop runs. One still waiting when the chain ends gets the timer.
     */
    class Chain
    {
    public:
        explicit Chain(Connection *connection);
        ~Chain();
        Q_DISABLE_COPY(Chain)

    private:
        QPointer<ConnectionBackend> m_backend;
    };

    /** Writes at once, ahead of anything queued; false when not connected. */
    bool sendnow(int cmd, const QByteArray &data);

    /**
     * Sends up to @p maxLength bytes of the file @p fd as one message, the
     * system moving them from the file to the socket (see
     * ConnectionBackend::sendFileFrame()). FileFrameUnsupported, with
     * nothing read, while messages wait in the queue or no endpoint is
     * attached.
     */
    ConnectionBackend::FileFrame sendFileFrame(int cmd, int fd, int maxLength, int *length);

    /** Some received message waits to be read. */
    bool hasTaskAvailable() const;

    /**
     * A message waits to be read, or the socket has something to take:
     * bytes of one, or the end of the link. Answers at once, without
     * reading or waiting.
     */
    bool hasIncomingData() const;

    /**
     * Blocks until a message has arrived, @p ms milliseconds have passed
     * (-1: no limit) or the link closed. False at once without a
     * connected endpoint.
     */
    bool waitForIncomingTask(int ms = 30000);

    /**
     * Takes the oldest received message. Returns its payload size, or -1
     * when none waits (after the link closed, for instance). In EventDriven
     * mode the messages that arrived before the peer left are still read,
     * then -1.
     */
    int read(int *cmd, QByteArray &data);

    /** Stops delivering received messages and reading them off the socket. */
    void suspend();
    void resume();
    bool suspended() const;

    void setReadMode(ReadMode mode);

    /** Why the endpoint failed to connect; empty without endpoint. */
    QString errorString() const;

    /**
     * The peer's link ended because it sent a frame header that cannot be
     * read, not because the peer left; kept until another endpoint is
     * attached.
     */
    bool closedForBrokenFrame() const;

Q_SIGNALS:
    /** A message can be read, or the link closed (read() then returns -1). */
    void readyRead();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class ConnectionPrivate;
    friend class ConnectionServer;
    std::unique_ptr<ConnectionPrivate> const d;
};

class ConnectionPrivate
{
public:
    explicit ConnectionPrivate(Connection *qq)
        : q(qq)
    {
    }

    void setBackend(ConnectionBackend *newBackend);
    void dequeue();
    void queueDequeue();
    void commandReceived(const Task &task);
    void disconnected();

    // Deques: a QQueue of tasks allocates every element on its own.
    std::deque<Task> outgoingTasks;
    std::deque<Task> incomingTasks;
    // Runs dequeue() on the next turn of the event loop. A zero timer
    // rather than a posted call: it costs the dispatcher no wake-up, and
    // requests made before it fires come to one run.
    QBasicTimer dequeueTimer;
    // Whether a dequeue was asked for since the timer last fired.
    bool dequeueRequested = false;
    // The peer left after messages that are still to be read; once they
    // are, one more readyRead() tells the reader that the link is gone.
    bool endPending = false;
    bool brokenFrame = false;
    ConnectionBackend *backend = nullptr;
    Connection *const q;
    bool suspended = false;
    Connection::ReadMode readMode = Connection::EventDriven;
};
}

#endif
