#include "connectionbackend_p.h"
#include "veskcoredebug.h"

#include "zlocalizedstring.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <utility>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vesk
{
namespace
{
// Shared by every thread that listens; only the names need to differ.
QAtomicInt s_socketCounter(1);

void writeHexField(char *out, int width, unsigned int value)
{
    static const char digits[] = "0123456789abcdef";
    int i = width;
    do {
        out[--i] = digits[value & 0xf];
        value >>= 4;
    } while (value != 0 && i > 0);
    while (i > 0) {
        out[--i] = ' ';
    }
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A field is right-aligned hex padded with spaces. Anything else (no
// digit at all, a sign, a "0x" prefix, trailing junk) means the stream
// is out of step with its frames.
bool readHexField(const char *field, int width, int *value)
{
    int i = 0;
    while (i < width && field[i] == ' ') {
        ++i;
    }
    if (i == width) {
        return false;
    }
    int result = 0;
    for (; i < width; ++i) {
        const int digit = hexDigitValue(field[i]);
        if (digit < 0) {
            return false;
        }
        result = result * 16 + digit;
    }
    *value = result;
    return true;
}

bool peerUserId(QLocalSocket *socket, uid_t *uid)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) {
        return false;
    }
#ifdef SO_PEERCRED
    struct ucred credentials;
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return false;
    }
    *uid = credentials.uid;
    return true;
#else
    gid_t gid;
    return ::getpeereid(int(fd), uid, &gid) == 0;
#endif
}

// Objects whose signal may be the one that led to our destruction must
// outlive it, so they go on the event loop instead of dying here.
void releaseLater(QObject *object, QObject *owner)
{
    object->disconnect(owner);
    object->setParent(nullptr);
    object->deleteLater();
}
}

ConnectionBackend::ConnectionBackend(QObject *parent)
    : QObject(parent)
{
}

ConnectionBackend::~ConnectionBackend()
{
    if (m_socket) {
        // Closing now rather than later lets the peer see the end at once.
        m_socket->disconnect(this);
        m_socket->abort();
        releaseLater(m_socket, this);
    }
    for (QLocalSocket *pending : std::as_const(m_pendingSockets)) {
        pending->abort();
        releaseLater(pending, this);
    }
    if (m_localServer) {
        m_localServer->disconnect(this);
        m_localServer->close(); // removes the socket file
        releaseLater(m_localServer, this);
    }
}

ConnectionBackend::State ConnectionBackend::state() const
{
    return m_state;
}

QUrl ConnectionBackend::address() const
{
    return m_address;
}

QString ConnectionBackend::errorString() const
{
    return m_errorString;
}

QLocalSocket *ConnectionBackend::socket() const
{
    return m_socket;
}

bool ConnectionBackend::listenForRemote()
{
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const int counter = s_socketCounter.fetchAndAddRelaxed(1);
    QString appName = QCoreApplication::applicationName();
    appName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString fileTemplate = runtimeDir + QLatin1Char('/') + appName + QStringLiteral("XXXXXX.%1.veskworker.socket").arg(counter);

    if (runtimeDir.isEmpty()) {
        m_errorString = i18n("Unable to create Vesk worker: %1", qt_error_string(ENOENT));
        return false;
    }
    // The random part is as long as its placeholder, so the template has
    // the length of the final path. A longer path would be cut short by
    // the socket address and name some other file.
    if (QFile::encodeName(fileTemplate).size() >= int(sizeof(sockaddr_un::sun_path))) {
        m_errorString = i18n("Unable to create Vesk worker: %1", qt_error_string(ENAMETOOLONG));
        return false;
    }

    QTemporaryFile socketFile(fileTemplate);
    if (!socketFile.open()) {
        const int error = errno;
        m_errorString = i18n("Unable to create Vesk worker: %1", qt_error_string(error));
        return false;
    }
    const QString path = socketFile.fileName();
    // Only the unique name is wanted; the server creates the socket file.
    socketFile.setAutoRemove(false);
    socketFile.remove();

    m_localServer = new QLocalServer(this);
    // The worker's first commands carry credentials: only this user may connect.
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_localServer->listen(path)) {
        m_errorString = m_localServer->errorString();
        delete m_localServer;
        m_localServer = nullptr;
        return false;
    }
    m_address = QUrl();
    m_address.setScheme(QStringLiteral("local"));
    m_address.setPath(path, QUrl::DecodedMode);
    connect(m_localServer, &QLocalServer::newConnection, this, &ConnectionBackend::acceptConnections);
    m_state = Listening;
    return true;
}

bool ConnectionBackend::connectToRemote(const QUrl &url)
{
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(url.path(QUrl::FullyDecoded), QIODevice::ReadWrite);
    if (socket->state() == QLocalSocket::UnconnectedState) {
        m_errorString = socket->errorString();
        delete socket;
        m_state = Idle;
        return false;
    }
    setSocket(socket);
    m_state = Connected;
    return true;
}

void ConnectionBackend::setSocket(QLocalSocket *socket)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        releaseLater(m_socket, this);
    }
    m_socket = socket;
    m_pendingLength = -1;
    m_disconnectReported = false;
    connect(socket, &QLocalSocket::readyRead, this, &ConnectionBackend::socketReadyRead);
    // Unconnected also covers a connect that fails after it started, which
    // never reports disconnected().
    connect(socket, &QLocalSocket::stateChanged, this, [this](QLocalSocket::LocalSocketState state) {
        if (state == QLocalSocket::UnconnectedState) {
            socketDisconnected();
        }
    });
}

void ConnectionBackend::acceptConnections()
{
    bool accepted = false;
    while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        uid_t uid = 0;
        const bool known = peerUserId(socket, &uid);
        if (!known || uid != ::geteuid()) {
            if (known) {
                qCWarning(VESK_CORE_LOG) << "Refused a connection to" << m_address.path() << "from user id" << uid;
            } else {
                qCWarning(VESK_CORE_LOG) << "Refused a connection to" << m_address.path() << "from an unknown user";
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_pendingSockets.append(socket);
        accepted = true;
    }
    if (accepted) {
        Q_EMIT newConnection();
    }
}

ConnectionBackend *ConnectionBackend::nextPendingConnection()
{
    if (!m_localServer || m_pendingSockets.isEmpty()) {
        return nullptr;
    }
    QLocalSocket *socket = m_pendingSockets.takeFirst();
    auto *result = new ConnectionBackend;
    socket->setParent(result);
    result->setSocket(socket);
    result->m_state = Connected;
    if (socket->state() != QLocalSocket::ConnectedState) {
        // The peer left while the connection waited; its last frames and
        // its departure would otherwise never be reported.
        QMetaObject::invokeMethod(result, &ConnectionBackend::socketReadyRead, Qt::QueuedConnection);
        QMetaObject::invokeMethod(result, &ConnectionBackend::socketDisconnected, Qt::QueuedConnection);
    }
    return result;
}

bool ConnectionBackend::sendCommand(int cmd, const QByteArray &data)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    if (cmd < 0 || cmd > MaxCode) {
        qCWarning(VESK_CORE_LOG) << "Cannot send code" << cmd << "- codes must lie between 0 and" << MaxCode;
        return false;
    }
    if (data.size() >= MaxPayloadSize) {
        qCWarning(VESK_CORE_LOG) << "Cannot send a payload of" << data.size() << "bytes - the limit is" << MaxPayloadSize - 1;
        return false;
    }

    char header[HeaderSize];
    writeHexField(header, 6, unsigned(data.size()));
    header[6] = '_';
    writeHexField(header + 7, 2, unsigned(cmd));
    header[9] = '_';

    QPointer<ConnectionBackend> self(this);
    m_socket->write(header, HeaderSize);
    if (!data.isEmpty()) {
        m_socket->write(data);
    }
    // Hand the frame to the kernel at once; the blocking wait below is
    // needed only when the socket buffer is full, and it costs a poll
    // and a wake-up of the peer per frame.
    m_socket->flush();
    // The wait may read and report incoming frames, whose receivers may
    // delete this endpoint.
    while (m_socket->bytesToWrite() > 0 && m_socket->state() == QLocalSocket::ConnectedState) {
        const bool written = m_socket->waitForBytesWritten(-1);
        if (!self) {
            return false;
        }
        if (!written) {
            break;
        }
    }
    return m_socket->state() == QLocalSocket::ConnectedState;
}

bool ConnectionBackend::waitForIncomingTask(int ms)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
        m_state = Idle;
        return false;
    }

    QPointer<ConnectionBackend> self(this);
    bool emitted = false;
    bool *const outerWait = m_waitEmitted;
    m_waitEmitted = &emitted;

    if (m_socket->bytesAvailable() > 0) {
        socketReadyRead();
    }
    if (!self) {
        return emitted;
    }
    QElapsedTimer timer;
    timer.start();
    while (!emitted && m_socket->state() == QLocalSocket::ConnectedState) {
        int timeout = -1;
        if (ms != -1) {
            const qint64 elapsed = timer.elapsed();
            if (elapsed >= ms) {
                break;
            }
            timeout = int(ms - elapsed);
        }
        const bool readable = m_socket->waitForReadyRead(timeout);
        if (!self) {
            return emitted;
        }
        if (!readable) {
            break;
        }
        // readyRead() is not emitted while the socket is already inside
        // one, e.g. when a receiver waits; read here as well.
        if (!emitted) {
            socketReadyRead();
            if (!self) {
                return emitted;
            }
        }
    }

    m_waitEmitted = outerWait;
    if (emitted && outerWait) {
        *outerWait = true;
    }
    if (emitted) {
        return true;
    }
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        m_state = Idle;
    }
    return false;
}

void ConnectionBackend::setSuspended(bool enable)
{
    if (m_state != Connected || !m_socket) {
        return;
    }
    m_suspended = enable;
    if (enable) {
        // Frames stay in the socket and in the system; the peer's writes
        // block once those are full.
        m_socket->setReadBufferSize(1);
        return;
    }

    m_socket->setReadBufferSize(StandardBufferSize);
    if (m_socket->bytesAvailable() >= HeaderSize) {
        QMetaObject::invokeMethod(this, &ConnectionBackend::socketReadyRead, Qt::QueuedConnection);
    }
    // The socket stopped watching for data while its buffer was full;
    // reading past the buffered bytes makes it watch again. They go
    // straight back, last byte first.
    const QByteArray buffered = m_socket->read(m_socket->bytesAvailable() + 1);
    for (int i = buffered.size() - 1; i >= 0; --i) {
        m_socket->ungetChar(buffered.at(i));
    }
    QMetaObject::invokeMethod(this, &ConnectionBackend::socketReadyRead, Qt::QueuedConnection);
}

void ConnectionBackend::socketReadyRead()
{
    // Receivers of commandReceived() may delete this endpoint.
    QPointer<ConnectionBackend> self(this);
    bool more = true;
    while (more && m_socket) {
        if (m_pendingLength == -1) {
            if (m_socket->bytesAvailable() < HeaderSize) {
                return;
            }
            char header[HeaderSize] = {};
            if (m_socket->read(header, HeaderSize) != HeaderSize) {
                closeBrokenLink(header);
                return;
            }
            int length = 0;
            int code = 0;
            if (!readHexField(header, 6, &length) || !readHexField(header + 7, 2, &code) || length >= MaxPayloadSize) {
                closeBrokenLink(header);
                return;
            }
            m_pendingLength = length;
            m_pendingCode = code;
        }

        if (m_socket->bytesAvailable() >= m_pendingLength) {
            Task task;
            task.cmd = m_pendingCode;
            if (m_pendingLength > 0) {
                task.data = m_socket->read(m_pendingLength);
            }
            m_pendingLength = -1;
            if (m_waitEmitted) {
                *m_waitEmitted = true;
            }
            Q_EMIT commandReceived(task);
            if (!self) {
                return;
            }
        } else if (m_pendingLength > StandardBufferSize && !m_suspended) {
            qCDebug(VESK_CORE_LOG) << m_socket << "Jumbo packet of" << m_pendingLength << "bytes";
            // Room for the whole payload, or it could never arrive.
            m_socket->setReadBufferSize(m_pendingLength + 1);
        }

        if (!m_socket) {
            return;
        }
        const qint64 available = m_socket->bytesAvailable();
        more = m_pendingLength == -1 ? available >= HeaderSize : available >= m_pendingLength;
    }
}

void ConnectionBackend::socketDisconnected()
{
    if (m_disconnectReported) {
        return;
    }
    m_disconnectReported = true;
    m_state = Idle;
    Q_EMIT disconnected();
}

void ConnectionBackend::closeBrokenLink(const char *header)
{
    qCWarning(VESK_CORE_LOG) << "Closing the link on" << m_socket << "after a broken frame header" << QByteArray(header, HeaderSize);
    m_socket->disconnect(this);
    m_socket->abort();
    m_pendingLength = -1;
    socketDisconnected();
}
}

#include "moc_connectionbackend_p.cpp"
