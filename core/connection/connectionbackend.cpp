#include "connectionbackend_p.h"
#include "veskcoredebug.h"

#include "zlocalizedstring.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QQueue>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimerEvent>
#include <QWaitCondition>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vesk
{
/**
 * The in-memory side of a link between two endpoints of one process,
 * usually the application and a worker thread. Large payloads travel
 * here instead of through the socket, which would copy them twice; the
 * socket still carries their headers, so frames keep their order and the
 * reader still wakes up through it.
 *
 * Side 0 is the connecting endpoint, side 1 the accepting one; each
 * reads the direction of its own number.
 */
class HandOverLink
{
public:
    // What one direction may hold before its sender waits for the reader,
    // as the socket's own buffer would make it wait.
    static constexpr qint64 InFlightLimit = 2 * 1024 * 1024;

    /** False when the reading side is gone. */
    bool push(int toSide, const QByteArray &payload)
    {
        QMutexLocker locker(&m_mutex);
        Direction &direction = m_directions[toSide];
        const Direction &reverse = m_directions[1 - toSide];
        ++direction.waitingSenders;
        // A peer that waits for us to read in turn would never read
        // either: then the payload goes over the limit instead.
        while (!direction.readerGone && direction.bytes > 0 && direction.bytes + payload.size() > InFlightLimit && reverse.waitingSenders == 0) {
            m_drained.wait(&m_mutex);
        }
        --direction.waitingSenders;
        if (direction.readerGone) {
            return false;
        }
        direction.payloads.enqueue(payload);
        direction.bytes += payload.size();
        return true;
    }

    /** The oldest payload for @p side; false when there is none. */
    bool take(int side, QByteArray *payload)
    {
        QMutexLocker locker(&m_mutex);
        Direction &direction = m_directions[side];
        if (direction.payloads.isEmpty()) {
            return false;
        }
        *payload = direction.payloads.dequeue();
        direction.bytes -= payload->size();
        if (direction.waitingSenders > 0) {
            m_drained.wakeAll();
        }
        return true;
    }

    /** The endpoint of @p side reads no more; what waits for it is dropped. */
    void close(int side)
    {
        QMutexLocker locker(&m_mutex);
        Direction &direction = m_directions[side];
        direction.readerGone = true;
        direction.payloads.clear();
        direction.bytes = 0;
        m_drained.wakeAll();
    }

    void setClaimed()
    {
        m_claimed.storeRelease(1);
    }

    bool isClaimed() const
    {
        return m_claimed.loadAcquire();
    }

private:
    struct Direction {
        QQueue<QByteArray> payloads;
        qint64 bytes = 0;
        int waitingSenders = 0;
        bool readerGone = false;
    };

    QMutex m_mutex;
    QWaitCondition m_drained;
    Direction m_directions[2];
    // Set once the accepting endpoint took the link; until then the
    // connecting one writes everything to the socket.
    QAtomicInt m_claimed;
};

namespace
{
// Shared by every thread that listens; only the names need to differ.
QAtomicInt s_socketCounter(1);

QAtomicInt s_handOverEnabled(1);

// A header whose last byte is this instead of '_' has no payload in the
// stream: the payload waits in the link. Only endpoints of one process,
// which share a link, write it.
constexpr char HandOverMark = '*';

// Links offered by connecting endpoints, under the socket path they
// connect to, until the accepting endpoint claims them.
struct HandOverRegistry {
    QMutex mutex;
    QHash<QString, QSharedPointer<HandOverLink>> links;
};
Q_GLOBAL_STATIC(HandOverRegistry, s_handOverRegistry)

// Qt reads the name of a socket it is given as Latin-1; only names it
// reads back as they are may be handed to it that way.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// A socket listening at @p path that only this user may use from its
// first moment: a socket's own mode, set before the bind, becomes the
// file's. A bind never replaces a file, so a name taken meanwhile gives
// EADDRINUSE. -1 with errno set when it cannot be made so.
int bindPrivateSocket(const QByteArray &path)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    if (path.size() >= int(sizeof(address.sun_path))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::fchmod(fd, S_IRWXU) != 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // A system that makes the file from the umask instead gets the road
    // through a folder of its own.
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || (info.st_mode & 077) != 0 || ::listen(fd, 30) != 0) {
        ::unlink(path.constData());
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Six letters or digits, as the placeholder of a temporary file's name.
// The bytes come from the system straight away: Qt's global generator seeds
// itself on first use, which costs a process's first job more than its
// whole stat.
QString randomName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr unsigned letterCount = sizeof(letters) - 1;
    // Bytes from here up would favour the first letters.
    constexpr unsigned unevenFrom = 256 - 256 % letterCount;
    QString name;
    name.reserve(6);
    while (name.size() < 6) {
        quint32 words[4];
        if (::getrandom(words, sizeof(words), 0) != ssize_t(sizeof(words))) {
            QRandomGenerator::system()->fillRange(words);
        }
        const auto *bytes = reinterpret_cast<const unsigned char *>(words);
        for (size_t i = 0; i < sizeof(words) && name.size() < 6; ++i) {
            if (bytes[i] < unevenFrom) {
                name.append(QLatin1Char(letters[bytes[i] % letterCount]));
            }
        }
    }
    return name;
}

bool offerHandOver(const QString &path, const QSharedPointer<HandOverLink> &link)
{
    HandOverRegistry *registry = s_handOverRegistry();
    QMutexLocker locker(&registry->mutex);
    if (registry->links.contains(path)) {
        return false;
    }
    registry->links.insert(path, link);
    return true;
}

// False when the link was claimed meanwhile.
bool withdrawHandOver(const QString &path, const QSharedPointer<HandOverLink> &link)
{
    HandOverRegistry *registry = s_handOverRegistry();
    if (!registry) {
        return true;
    }
    QMutexLocker locker(&registry->mutex);
    auto it = registry->links.find(path);
    if (it == registry->links.end() || it.value() != link) {
        return !link->isClaimed();
    }
    registry->links.erase(it);
    return true;
}

QSharedPointer<HandOverLink> claimHandOver(const QString &path)
{
    HandOverRegistry *registry = s_handOverRegistry();
    QMutexLocker locker(&registry->mutex);
    QSharedPointer<HandOverLink> link = registry->links.take(path);
    if (link) {
        link->setClaimed();
    }
    return link;
}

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

// Room for a few large frames in the system lets the writer hand each over
// in one call and go on, instead of waiting for the reader piece by piece.
// The system caps the sizes at its own limits.
void enlargeSystemBuffers(QLocalSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) {
        return;
    }
    const int size = 4 * 1024 * 1024;
    ::setsockopt(int(fd), SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    ::setsockopt(int(fd), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

// @p pid stays -1 where the system does not tell it.
bool peerCredentials(QLocalSocket *socket, uid_t *uid, pid_t *pid)
{
    *pid = -1;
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
    *pid = credentials.pid;
    return true;
#else
    gid_t gid;
    return ::getpeereid(int(fd), uid, &gid) == 0;
#endif
}

bool peerIsThisProcess(QLocalSocket *socket)
{
    uid_t uid = 0;
    pid_t pid = -1;
    return peerCredentials(socket, &uid, &pid) && pid == ::getpid();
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
    releaseHandOver();
    closeSplicePipe();
    if (m_socket) {
        // What was held back for a successor that never came still goes,
        // as far as the system takes it at once.
        if (!m_held.isEmpty() && m_socket->state() == QLocalSocket::ConnectedState) {
            writeDirectly(nullptr, QByteArray());
        }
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

bool ConnectionBackend::hasUnreadBytes() const
{
    return inboxSize() > 0 || (m_socket && m_socket->bytesAvailable() > 0);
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

    // The worker's first commands carry credentials: only this user may
    // connect. The socket is bound where it stays, with that mode from
    // the start.
    QString path;
    m_localServer = new QLocalServer(this);
    bool bindHere = isAscii(fileTemplate);
    for (int attempt = 0; bindHere && attempt < 16 && path.isEmpty(); ++attempt) {
        const QString candidate = QString(fileTemplate).replace(runtimeDir.size() + 1 + appName.size(), 6, randomName());
        const int fd = bindPrivateSocket(QFile::encodeName(candidate));
        if (fd >= 0) {
            if (!m_localServer->listen(fd)) {
                ::close(fd);
                ::unlink(QFile::encodeName(candidate).constData());
                m_errorString = m_localServer->errorString();
                delete m_localServer;
                m_localServer = nullptr;
                return false;
            }
            path = candidate;
        } else if (errno != EADDRINUSE) {
            bindHere = false;
        }
    }
    if (path.isEmpty()) {
        // Otherwise Qt makes it owner-only through a folder of its own and
        // renames it into place; that rename replaces a file of the name,
        // so the name is reserved first.
        QTemporaryFile socketFile(fileTemplate);
        if (!socketFile.open()) {
            const int error = errno;
            m_errorString = i18n("Unable to create Vesk worker: %1", qt_error_string(error));
            delete m_localServer;
            m_localServer = nullptr;
            return false;
        }
        const QString candidate = socketFile.fileName();
        // Only the unique name is wanted; the server creates the socket file.
        socketFile.setAutoRemove(false);
        socketFile.remove();
        m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
        if (m_localServer->listen(candidate)) {
            path = candidate;
        }
    }
    if (path.isEmpty()) {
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
    const QString path = url.path(QUrl::FullyDecoded);
    // Offered before connecting, so that an accepting endpoint of this
    // process finds it as soon as it can see the connection.
    QSharedPointer<HandOverLink> link;
    if (s_handOverEnabled.loadRelaxed()) {
        link.reset(new HandOverLink);
        if (!offerHandOver(path, link)) {
            link.reset();
        }
    }
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(path, QIODevice::ReadWrite);
    if (socket->state() == QLocalSocket::UnconnectedState) {
        m_errorString = socket->errorString();
        delete socket;
        m_state = Idle;
        if (link) {
            withdrawHandOver(path, link);
        }
        return false;
    }
    setSocket(socket);
    m_state = Connected;
    if (link && (peerIsThisProcess(socket) || !withdrawHandOver(path, link))) {
        m_link = link;
        m_linkSide = 0;
        m_linkPath = path;
    }
    return true;
}

bool ConnectionBackend::handsOverPayloads() const
{
    return m_link && m_link->isClaimed();
}

void ConnectionBackend::setHandOverEnabled(bool enabled)
{
    s_handOverEnabled.storeRelaxed(enabled ? 1 : 0);
}

void ConnectionBackend::releaseHandOver()
{
    if (!m_link) {
        return;
    }
    if (m_linkSide == 0) {
        withdrawHandOver(m_linkPath, m_link);
    }
    m_link->close(m_linkSide);
    m_link.reset();
}

void ConnectionBackend::setSocket(QLocalSocket *socket)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        releaseLater(m_socket, this);
    }
    m_socket = socket;
    forgetStream();
    enlargeSystemBuffers(socket);
    // Frames are taken off as they come; large payloads bypass this buffer.
    socket->setReadBufferSize(m_suspended ? 1 : StandardBufferSize);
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
        pid_t pid = -1;
        const bool known = peerCredentials(socket, &uid, &pid);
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
    if (s_handOverEnabled.loadRelaxed() && peerIsThisProcess(socket)) {
        result->m_link = claimHandOver(m_localServer->fullServerName());
        result->m_linkSide = 1;
    }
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
    return writeFrame(cmd, data, true);
}

bool ConnectionBackend::sendCommandWithNext(int cmd, const QByteArray &data)
{
    return writeFrame(cmd, data, false);
}

void ConnectionBackend::beginChain()
{
    ++m_chainDepth;
}

void ConnectionBackend::endChain()
{
    Q_ASSERT(m_chainDepth > 0);
    if (--m_chainDepth == 0 && !m_held.isEmpty() && !m_heldTimer.isActive()) {
        m_heldTimer.start(0, this);
    }
}

bool ConnectionBackend::writeFrame(int cmd, const QByteArray &data, bool flush)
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
    const bool handOver = data.size() >= HandOverSize && handsOverPayloads();
    if (handOver) {
        // What came before must reach the reader first: the push below may
        // wait for it to read.
        if (!flushAll() || !self) {
            return false;
        }
        if (!m_link->push(1 - m_linkSide, data)) {
            return false;
        }
        header[9] = HandOverMark;
    }

    const QByteArray &payload = handOver ? QByteArray() : data;
    if (m_socket->bytesToWrite() > 0) {
        // Behind what the socket still holds, in order.
        m_socket->write(header, HeaderSize);
        if (!payload.isEmpty()) {
            m_socket->write(payload);
        }
    } else if (!flush && payload.size() <= StandardBufferSize) {
        // Held back until its successor, with which it goes out in one
        // write; the timer sends it should none come before the event
        // loop runs. Kept between frames, the buffer costs no allocation
        // for each.
        if (m_held.capacity() == 0) {
            m_held.reserve(HeldBufferSize);
        }
        m_held.append(header, HeaderSize);
        m_held.append(payload);
        if (m_chainDepth == 0 && !m_heldTimer.isActive()) {
            m_heldTimer.start(0, this);
        }
        return true;
    } else {
        writeOut(header, payload);
    }
    if (!flush) {
        return true;
    }
    return flushAll();
}

namespace
{
// Until the peer has read enough for more to fit, or the link ended (the
// next write then fails).
bool waitForRoom(int fd)
{
    pollfd room = {fd, POLLOUT, 0};
    return ::poll(&room, 1, -1) >= 0 || errno == EINTR;
}
}

bool ConnectionBackend::openSplicePipe(int capacity)
{
    if (m_splicePipe[0] >= 0 && m_splicePipeSize >= capacity) {
        return true;
    }
    if (m_splicePipe[0] < 0 && ::pipe2(m_splicePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_splicePipe[0] = m_splicePipe[1] = -1;
        return false;
    }
    // A pipe smaller than a frame would cut the data into more frames
    // than reading it would; then it is read instead.
    const int size = ::fcntl(m_splicePipe[1], F_SETPIPE_SZ, capacity);
    if (size < capacity) {
        closeSplicePipe();
        return false;
    }
    m_splicePipeSize = size;
    return true;
}

void ConnectionBackend::closeSplicePipe()
{
    for (int &end : m_splicePipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
    m_splicePipeSize = 0;
}

ConnectionBackend::FileFrame ConnectionBackend::sendFileFrame(int cmd, int fd, int maxLength, int *length)
{
    *length = 0;
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
        return FileFrameLinkFailed;
    }
    // A peer of this process takes payloads in memory, which costs less
    // than any trip through the system.
    if (cmd < 0 || cmd > MaxCode || maxLength <= 0 || maxLength >= MaxPayloadSize || handsOverPayloads() || !openSplicePipe(maxLength)) {
        return FileFrameUnsupported;
    }

    // The file's pages go into the pipe by reference. A non-blocking pipe
    // ends the filling when its slots are used up before maxLength, as
    // they are from an offset within a page.
    int filled = 0;
    int readError = 0;
    while (filled < maxLength) {
        const ssize_t moved = ::splice(fd, nullptr, m_splicePipe[1], nullptr, size_t(maxLength - filled), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (moved > 0) {
            filled += int(moved);
        } else if (moved == 0) {
            break;
        } else if (errno != EINTR) {
            readError = errno;
            break;
        }
    }
    if (filled == 0) {
        switch (readError) {
        case 0:
            return FileFrameEnd;
        case EINVAL:
        case ENOSYS:
        case EOPNOTSUPP:
        case EAGAIN:
        case EBADF:
            // Not a file that splices: the caller reads it.
            return FileFrameUnsupported;
        default:
            errno = readError;
            return FileFrameReadFailed;
        }
    }
    // What the pipe holds is sent; a read error past it comes again with
    // the next frame.

    char header[HeaderSize];
    writeHexField(header, 6, unsigned(filled));
    header[6] = '_';
    writeHexField(header + 7, 2, unsigned(cmd));
    header[9] = '_';
    // What the socket's own buffer still holds goes first.
    QPointer<ConnectionBackend> self(this);
    if (m_socket->bytesToWrite() > 0 && (!flushAll() || !self)) {
        if (self) {
            closeSplicePipe();
        }
        return FileFrameLinkFailed;
    }
    const int socketFd = int(m_socket->socketDescriptor());
    // The header, behind frames held for a successor, goes straight to the
    // system, waiting for room as a blocking write would: through the
    // socket's buffer it would cost a flush and a wake-up more per frame.
    m_held.append(header, HeaderSize);
    bool linked = socketFd >= 0;
    for (qint64 done = 0; linked && done < m_held.size();) {
        const ssize_t sent = ::send(socketFd, m_held.constData() + done, size_t(m_held.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += sent;
        } else if (sent < 0 && errno != EINTR) {
            linked = errno == EAGAIN && waitForRoom(socketFd);
        }
    }
    dropHeld();

    int left = filled;
    while (linked && left > 0) {
        const ssize_t moved = ::splice(m_splicePipe[0], nullptr, socketFd, nullptr, size_t(left), SPLICE_F_MOVE);
        if (moved > 0) {
            left -= int(moved);
        } else if (moved == 0) {
            linked = false;
        } else if (errno != EINTR) {
            linked = errno == EAGAIN && waitForRoom(socketFd);
        }
    }
    if (!linked) {
        // The peer left, maybe mid-frame; the pipe may still hold the rest.
        closeSplicePipe();
        return FileFrameLinkFailed;
    }
    *length = filled;
    return FileFrameSent;
}

void ConnectionBackend::writeOut(const char *header, const QByteArray &data)
{
    // Past the socket's write buffer, which would copy the frames once
    // more and switch its write notifier on and off for each; only what
    // the system does not take at once goes there.
    qint64 written = writeDirectly(header, data);
    const auto queueRest = [&](const char *bytes, qint64 size) {
        if (written >= size) {
            written -= size;
            return;
        }
        m_socket->write(bytes + written, size - written);
        written = 0;
    };
    queueRest(m_held.constData(), m_held.size());
    if (header) {
        queueRest(header, HeaderSize);
    }
    queueRest(data.constData(), data.size());
    dropHeld();
}

qint64 ConnectionBackend::writeDirectly(const char *header, const QByteArray &data)
{
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0) {
        return 0;
    }
    struct iovec parts[3];
    int count = 0;
    const auto add = [&](const char *bytes, qint64 size) {
        if (size > 0) {
            parts[count].iov_base = const_cast<char *>(bytes);
            parts[count].iov_len = size_t(size);
            ++count;
        }
    };
    add(m_held.constData(), m_held.size());
    if (header) {
        add(header, HeaderSize);
    }
    add(data.constData(), data.size());
    if (count == 0) {
        return 0;
    }
    struct msghdr message = {};
    message.msg_iov = parts;
    message.msg_iovlen = size_t(count);
    for (;;) {
        // MSG_NOSIGNAL: a peer that left is an error to report, not a
        // signal that ends the process.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return sent;
        }
        if (errno != EINTR) {
            // The socket's own write finds and reports any real error.
            return 0;
        }
    }
}

void ConnectionBackend::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_heldTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        sendHeld();
    } else {
        dropHeld();
    }
}

void ConnectionBackend::sendHeld()
{
    if (!m_held.isEmpty()) {
        writeOut(nullptr, QByteArray());
    }
    m_heldTimer.stop();
}

void ConnectionBackend::dropHeld()
{
    // A reserved buffer keeps its memory when emptied; one that grew large
    // for a big frame is given back.
    if (m_held.capacity() > HeldBufferSize) {
        m_held.clear();
    } else {
        m_held.resize(0);
    }
    m_heldTimer.stop();
}

bool ConnectionBackend::flushAll()
{
    // Hand the frames to the kernel at once; the blocking wait below is
    // needed only when the socket buffer is full, and it costs a poll
    // and a wake-up of the peer per frame.
    sendHeld();
    m_socket->flush();
    // The wait may read and report incoming frames, whose receivers may
    // delete this endpoint.
    QPointer<ConnectionBackend> self(this);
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

    // A frame held back for its successor must not wait for an answer to itself.
    sendHeld();
    if (m_socket->bytesToWrite() > 0) {
        m_socket->flush();
    }

    if (hasUnreadBytes()) {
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

qint64 ConnectionBackend::inboxSize() const
{
    return m_inbox.size() - m_inboxPos;
}

void ConnectionBackend::takeFromSocket()
{
    // While suspended nothing more is taken: the socket's one-byte buffer
    // then stays full, and the peer's writes block once the system's are.
    if (m_suspended || !m_socket) {
        return;
    }
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0) {
        return;
    }
    const int kept = int(inboxSize());
    if (kept == 0) {
        // Small messages reuse a small buffer; one that grew for a burst
        // is given back once it is used up.
        if (m_inbox.capacity() > InboxKeptSize) {
            m_inbox.clear();
        }
        m_inbox.resize(0);
    } else if (m_inboxPos > 0) {
        std::memmove(m_inbox.data(), m_inbox.constData() + m_inboxPos, size_t(kept));
        m_inbox.resize(kept);
    }
    m_inboxPos = 0;
    if (m_inbox.capacity() == 0) {
        m_inbox.reserve(qMax<qint64>(InboxKeptSize, available));
    }
    m_inbox.resize(kept + int(available));
    const qint64 read = m_socket->read(m_inbox.data() + kept, available);
    m_inbox.resize(kept + int(qMax<qint64>(read, 0)));
}

void ConnectionBackend::socketReadyRead()
{
    // Receivers of commandReceived() may delete this endpoint.
    QPointer<ConnectionBackend> self(this);
    // One read takes what the socket holds; the frames are cut from that,
    // instead of a read for each header and each payload.
    takeFromSocket();
    while (m_socket) {
        if (m_pendingLength == -1) {
            if (inboxSize() < HeaderSize) {
                takeFromSocket();
                if (inboxSize() < HeaderSize) {
                    return;
                }
            }
            char header[HeaderSize];
            std::memcpy(header, m_inbox.constData() + m_inboxPos, HeaderSize);
            m_inboxPos += HeaderSize;
            int length = 0;
            int code = 0;
            if (!readHexField(header, 6, &length) || !readHexField(header + 7, 2, &code) || length >= MaxPayloadSize) {
                closeBrokenLink(header);
                return;
            }
            if (header[9] == HandOverMark) {
                Task task;
                task.cmd = code;
                if (!takeHandedOver(&task, length)) {
                    closeBrokenLink(header);
                    return;
                }
                if (m_waitEmitted) {
                    *m_waitEmitted = true;
                }
                Q_EMIT commandReceived(task);
                if (!self) {
                    return;
                }
                continue;
            }
            m_pendingLength = length;
            m_pendingCode = code;
        }

        Task task;
        if (m_pendingLength > StandardBufferSize) {
            // Large payloads go straight from the socket into their own
            // buffer; the socket's read buffer stays small.
            if (m_suspended || !receiveLargePayload(&task.data)) {
                return;
            }
        } else {
            if (inboxSize() < m_pendingLength) {
                takeFromSocket();
                if (inboxSize() < m_pendingLength) {
                    return;
                }
            }
            if (m_pendingLength > 0) {
                task.data = QByteArray(m_inbox.constData() + m_inboxPos, m_pendingLength);
                m_inboxPos += m_pendingLength;
            }
        }
        task.cmd = m_pendingCode;
        m_pendingLength = -1;
        if (m_waitEmitted) {
            *m_waitEmitted = true;
        }
        Q_EMIT commandReceived(task);
        if (!self) {
            return;
        }
    }
}

bool ConnectionBackend::receiveLargePayload(QByteArray *payload)
{
    if (m_payloadFilled == 0) {
        // The last payload's buffer is taken again once its receiver let
        // go of it: no allocation, and memory that is already mapped.
        if (m_payload.isDetached() && m_payload.capacity() >= m_pendingLength) {
            m_payload.resize(m_pendingLength);
        } else {
            m_payload = QByteArray(m_pendingLength, Qt::Uninitialized);
        }
    }
    char *out = m_payload.data();
    // What the inbox holds of it comes first.
    const int fromInbox = int(qMin<qint64>(inboxSize(), m_pendingLength - m_payloadFilled));
    if (fromInbox > 0) {
        std::memcpy(out + m_payloadFilled, m_inbox.constData() + m_inboxPos, size_t(fromInbox));
        m_inboxPos += fromInbox;
        m_payloadFilled += fromInbox;
    }
    // Asking for more than the socket holds also makes it watch for data
    // again if its full buffer had made it stop.
    const qint64 buffered = m_socket->read(out + m_payloadFilled, m_pendingLength - m_payloadFilled);
    if (buffered > 0) {
        m_payloadFilled += int(buffered);
    }
    const int fd = int(m_socket->socketDescriptor());
    while (m_payloadFilled < m_pendingLength && fd >= 0) {
        const ssize_t count = ::recv(fd, out + m_payloadFilled, size_t(m_pendingLength - m_payloadFilled), MSG_DONTWAIT);
        if (count > 0) {
            m_payloadFilled += int(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // Nothing more for now, or the end of the link, which the
            // socket reports itself.
            break;
        }
    }
    if (m_payloadFilled < m_pendingLength) {
        return false;
    }
    m_payloadFilled = 0;
    *payload = m_payload;
    return true;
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

bool ConnectionBackend::takeHandedOver(Task *task, int length)
{
    // Only a peer of this process that shares the link may send the mark.
    return m_link && m_link->take(m_linkSide, &task->data) && task->data.size() == length;
}

void ConnectionBackend::forgetStream()
{
    dropHeld();
    m_pendingLength = -1;
    m_payloadFilled = 0;
    m_inbox.clear();
    m_inboxPos = 0;
}

void ConnectionBackend::closeBrokenLink(const char *header)
{
    qCWarning(VESK_CORE_LOG) << "Closing the link on" << m_socket << "after a broken frame header" << QByteArray(header, HeaderSize);
    m_brokenFrame = true;
    m_socket->disconnect(this);
    m_socket->abort();
    forgetStream();
    releaseHandOver();
    socketDisconnected();
}
}

#include "moc_connectionbackend_p.cpp"
