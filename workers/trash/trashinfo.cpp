/*
 * Converts between the text of an info file and a path with a date. parse() goes line by line and
 * skips what it cannot use, so it has no error result: missing values stay empty or invalid, and
 * hasValidPath() must be asked before the path is used as a destination.
 */
#include "trashinfo.h"

#include <QList>

namespace
{
const char DateFormat[] = "yyyy-MM-ddThh:mm:ss";
}

TrashInfo::TrashInfo(const QByteArray &originalPath, const QDateTime &deletionDate)
    : m_path(originalPath)
    , m_deletionDate(deletionDate)
{
}

TrashInfo TrashInfo::parse(const QByteArray &contents)
{
    TrashInfo info;
    if (contents.size() > MaximumSize) {
        return info;
    }
    bool inGroup = false;
    bool havePath = false;
    bool haveDate = false;
    const QList<QByteArray> lines = contents.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const int equals = line.indexOf('=');
        // Skips lines without "=" (-1) and with an empty key (0). The first "=" splits the line,
        // so "Path=/a=b" gives "/a=b".
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // The first of repeated keys counts, as in every other reader of
        // these files.
        if (key == "Path" && !havePath) {
            havePath = true;
            info.m_path = QByteArray::fromPercentEncoding(value);
        } else if (key == "DeletionDate" && !haveDate) {
            // Set before the date is parsed: an unreadable first date still counts, and a later
            // one does not take its place.
            haveDate = true;
            const QDateTime when = QDateTime::fromString(QString::fromLatin1(value), QLatin1String(DateFormat));
            if (when.isValid()) {
                info.m_deletionDate = when;
            }
        }
    }
    return info;
}

QByteArray TrashInfo::toBytes() const
{
    QByteArray bytes("[Trash Info]\nPath=");
    // Slashes stay as they are, while a space becomes "%20" and a newline "%0A", so that no name
    // can break out of its line.
    bytes += m_path.toPercentEncoding(QByteArrayLiteral("/"));
    bytes += "\nDeletionDate=";
    bytes += m_deletionDate.toString(QLatin1String(DateFormat)).toLatin1();
    bytes += '\n';
    return bytes;
}

bool TrashInfo::hasValidPath() const
{
    return isCleanAbsolutePath(m_path);
}

bool TrashInfo::isCleanAbsolutePath(const QByteArray &path)
{
    if (path.size() < 2 || path.at(0) != '/' || path.contains('\0')) {
        return false;
    }
    // Doubled and trailing slashes show up as empty components: "/a//b" splits into "a", "" and
    // "b".
    const QList<QByteArray> components = path.mid(1).split('/');
    for (const QByteArray &component : components) {
        if (component.isEmpty() || component == "." || component == "..") {
            return false;
        }
    }
    return true;
}
