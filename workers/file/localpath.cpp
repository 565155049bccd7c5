#include "localpath.h"

#include "filenamecodec.h"

#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Paths this long go through a walk, leaving room for the suffixes of
// partial and temporary siblings below PATH_MAX.
constexpr int LongPath = PATH_MAX - 256;
}

LocalPath::LocalPath(const QString &path)
    : m_path(path)
    , m_dirFd(AT_FDCWD)
{
    while (m_path.size() > 1 && m_path.endsWith(QLatin1Char('/'))) {
        m_path.chop(1);
    }
    m_name = FileNameCodec::encode(m_path);
    const int slash = m_name.lastIndexOf('/');
    m_parent = slash <= 0 ? QByteArrayLiteral("/") : m_name.left(slash);
    if (m_name.size() < LongPath) {
        return;
    }

    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int from = 0;
    while (fd >= 0 && from < m_parent.size()) {
        int to = m_parent.indexOf('/', from);
        if (to < 0) {
            to = m_parent.size();
        }
        if (to > from) {
            const QByteArray component = m_parent.mid(from, to - from);
            const int next = ::openat(fd, component.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const int saved = errno;
            ::close(fd);
            errno = saved;
            fd = next;
        }
        from = to + 1;
    }
    if (fd < 0) {
        m_error = errno ? errno : ENOENT;
        m_name.clear();
        return;
    }
    m_dirFd = fd;
    m_ownsFd = true;
    m_name = m_name.mid(slash + 1);
    m_parent = QByteArrayLiteral(".");
}

LocalPath::~LocalPath()
{
    if (m_ownsFd) {
        ::close(m_dirFd);
    }
}

QByteArray LocalPath::sibling(const QByteArray &leaf) const
{
    if (m_ownsFd) {
        return leaf;
    }
    if (m_parent == "/") {
        return '/' + leaf;
    }
    return m_parent + '/' + leaf;
}

QByteArray LocalPath::temporarySibling() const
{
    const quint64 random = QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull;
    return sibling('.' + leaf().left(NAME_MAX - 32) + ".vesk-" + QByteArray::number(random, 36));
}

QByteArray LocalPath::parent() const
{
    return m_parent;
}

QString LocalPath::fileName() const
{
    if (isRoot()) {
        return QStringLiteral("/");
    }
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray LocalPath::leaf() const
{
    if (m_ownsFd) {
        return m_name;
    }
    return m_name.mid(m_name.lastIndexOf('/') + 1);
}

bool LocalPath::isRoot() const
{
    return m_path == QLatin1String("/");
}

QString LocalPath::parentPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString LocalPath::pathOf(const QUrl &url)
{
    if (url.scheme() != QLatin1String("file")) {
        return QString();
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        return QString();
    }
    QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(QChar::ReplacementCharacter))) {
        // Percent-encoded bytes that are no UTF-8 (URLs made from raw
        // names) name the file of exactly those bytes. Valid ones are a
        // name's own U+FFFD, beside which the text may hold the characters
        // that stand for raw bytes: that text is taken as it is.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!FileNameCodec::isUtf8(bytes)) {
            path = FileNameCodec::decode(bytes);
        }
    }
    // The kernel would stop at a NUL and act on another file.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        return QString();
    }
    return path;
}
