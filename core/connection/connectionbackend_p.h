#ifndef VESK_CONNECTIONBACKEND_P_H
#define VESK_CONNECTIONBACKEND_P_H

#include "veskcore_export.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace Vesk
{
class HandOverLink;

/** One message of the worker protocol: its command or reply code and its payload. */
struct Task {
    int cmd = 0;
    QByteArray data;
};

/**
 * One end of a worker link: reads and writes frames on a local socket,
 * or listens on a fresh socket file in the runtime folder.
 *
 * A frame is a 10-byte text header, "%6x_%2x_" of (payload length, code),
 * followed by the payload. Receivers of commandReceived() and
 * disconnected() may delete the endpoint; the socket then stays alive
 * until the event loop runs, so the signal that led there can unwind.
 */
class VESKCORE_TESTS_EXPORT ConnectionBackend : public QObject
{
    Q_OBJECT

public:
    enum State {
        Idle = 0,
        Listening = 1,
        Connected = 2,
    };
    Q_ENUM(State)

    /** Size of the frame header in bytes. */
    static constexpr int HeaderSize = 10;
    /** Payloads must be shorter than this, so that their length fits six hex digits. */
    static constexpr int MaxPayloadSize = 0x1000000;
    /** Highest code the two-digit code field can carry. */
    static constexpr int MaxCode = 0xff;
    /** Read buffer of an accepted socket after an attach or a resume. */
    static constexpr int StandardBufferSize = 32 * 1024;
    /**
     * Payloads of this size or more between two endpoints of one process
     * are handed over in memory; only their header goes through the socket.
     */
    static constexpr int HandOverSize = 32 * 1024;
    /** Room kept for frames held back for their successor. */
    static constexpr int HeldBufferSize = 1024;
    /** Room kept for received bytes between reads. */
    static constexpr int InboxKeptSize = 4096;

    explicit ConnectionBackend(QObject *parent = nullptr);
    ~ConnectionBackend() override;

    State state() const;
    /** For a listening endpoint: the "local" URL of its socket file. */
    QUrl address() const;
    /** Why listening or connecting failed; empty otherwise. */
    QString errorString() const;
    /** The connected socket, or null. Meant for diagnostics and tests. */
    QLocalSocket *socket() const;

    /** Received bytes not yet cut into frames wait here or in the socket's buffer. */
    bool hasUnreadBytes() const;

    /**
     * Listens on a new socket file in the runtime folder, reachable by
     * this user only; connections from other users are refused.
     * On failure errorString() says why.
     */
    bool listenForRemote();

    /**
     * Connects to the socket file that the path of @p url names. Fails
     * (state Idle, errorString() set) when the socket cannot connect.
     */
    bool connectToRemote(const QUrl &url);

    /**
     * Takes the next accepted connection of a listening endpoint as a new
     * endpoint without parent, in state Connected; null when none waits.
     */
    ConnectionBackend *nextPendingConnection();

    /**
     * Writes one frame and blocks until the operating system has it.
     * Returns whether the socket is still connected; false without
     * writing for a code outside 0..255 or a payload of MaxPayloadSize
     * bytes or more.
     */
    bool sendCommand(int cmd, const QByteArray &data);

    /**
     * Like sendCommand(), but the frame may wait in the socket until the
     * next frame or wait of this endpoint, or until the event loop runs,
     * so that it and its successor cost one write and one wake-up of the
     * peer. Meant for frames that are always followed by another.
     */
    bool sendCommandWithNext(int cmd, const QByteArray &data);

    /**
     * Between these two calls the caller sends the successor of every
     * frame it sends with sendCommandWithNext() before the event loop
     * runs, so those frames need no timer; one still held at the end gets
     * it. The calls nest.
     */
    void beginChain();
    void endChain();

    /** How sendFileFrame() ended. */
    enum FileFrame {
        /** One frame went out with the bytes that were read. */
        FileFrameSent = 0,
        /** The file had nothing more from its offset on; nothing was sent. */
        FileFrameEnd = 1,
        /** This file or link cannot be sent this way; nothing was read or sent. */
        FileFrameUnsupported = 2,
        /** Reading failed, errno says why; nothing was sent. */
        FileFrameReadFailed = 3,
        /** The link is broken, possibly in the middle of the frame. */
        FileFrameLinkFailed = 4,
    };
    Q_ENUM(FileFrame)

    /**
     * Sends up to @p maxLength bytes of the file @p fd, from its offset
     * on, as the payload of one frame with code @p cmd, and sets @p length
     * to how many went. The system moves them from the file to the socket
     * without copying them through this process; on the wire the frame is
     * the one sendCommand() would write. Blocks while the socket is full.
     * The process must survive SIGPIPE (a worker process handles it).
     */
    FileFrame sendFileFrame(int cmd, int fd, int maxLength, int *length);

    /** Whether the peer runs in this process and payloads are handed over in memory. */
    bool handsOverPayloads() const;

    /** Turns in-memory hand-over off for endpoints made later; for tests of the socket path. */
    static void setHandOverEnabled(bool enabled);

    /**
     * Blocks until one frame has been emitted through commandReceived()
     * (true), @p ms milliseconds have passed or the socket disconnected
     * (false). -1 waits without limit.
     */
    bool waitForIncomingTask(int ms);

    /** Stops or restarts taking frames off a connected socket. */
    void setSuspended(bool enable);

    /** The link was closed because the peer sent a frame header that cannot be read. */
    bool closedForBrokenFrame() const
    {
        return m_brokenFrame;
    }

Q_SIGNALS:
    void disconnected();
    void commandReceived(const Vesk::Task &task);
    void newConnection();

private Q_SLOTS:
    void socketReadyRead();
    void socketDisconnected();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void setSocket(QLocalSocket *socket);
    void acceptConnections();
    void closeBrokenLink(const char *header);
    // Drops what was held, half received or not yet cut into frames.
    void forgetStream();
    bool writeFrame(int cmd, const QByteArray &data, bool flush);
    bool flushAll();
    void writeOut(const char *header, const QByteArray &data);
    void sendHeld();
    void dropHeld();
    qint64 writeDirectly(const char *header, const QByteArray &data);
    void takeFromSocket();
    qint64 inboxSize() const;
    bool receiveLargePayload(QByteArray *payload);
    bool takeHandedOver(Task *task, int length);
    void releaseHandOver();
    bool openSplicePipe(int capacity);
    void closeSplicePipe();

    State m_state = Idle;
    QUrl m_address;
    QString m_errorString;
    QLocalSocket *m_socket = nullptr;
    QLocalServer *m_localServer = nullptr;
    // Accepted connections of trusted peers, not yet taken.
    QList<QLocalSocket *> m_pendingSockets;
    int m_pendingLength = -1;
    int m_pendingCode = 0;
    // What the socket held, taken off in one read; frames are cut from it
    // from m_inboxPos on.
    QByteArray m_inbox;
    int m_inboxPos = 0;
    // Frames held back for their successor while the socket's own write
    // buffer is empty, and the timer that sends them when none comes.
    QByteArray m_held;
    QBasicTimer m_heldTimer;
    int m_chainDepth = 0;
    // A large payload being received: its buffer and how much has arrived.
    QByteArray m_payload;
    int m_payloadFilled = 0;
    bool m_disconnectReported = false;
    bool m_brokenFrame = false;
    // While suspended the socket's read buffer stays at one byte.
    bool m_suspended = false;
    // Set while waitForIncomingTask() runs, so that it learns of an
    // emitted frame even when a receiver deletes the endpoint.
    bool *m_waitEmitted = nullptr;
    // Shared with the peer endpoint when it lives in this process.
    QSharedPointer<HandOverLink> m_link;
    // Which of the link's two directions this endpoint reads.
    int m_linkSide = 0;
    // The socket path a connecting endpoint offered its link under.
    QString m_linkPath;
    // Carries file pages from sendFileFrame()'s file to the socket; empty
    // between frames.
    int m_splicePipe[2] = {-1, -1};
    int m_splicePipeSize = 0;
};
}

Q_DECLARE_METATYPE(Vesk::Task)

#endif
