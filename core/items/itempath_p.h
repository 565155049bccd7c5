#ifndef VESK_ITEMPATH_P_H
#define VESK_ITEMPATH_P_H

#include <QString>

#include <cstring>

namespace VeskPrivate
{
/**
 * The path of @p name in @p folder, in a string of exactly its length. A
 * listed item keeps this string as its URL's path for as long as it lives;
 * the growth room that a plain concatenation leaves behind would be kept
 * with every item of a large folder.
 */
inline QString joinedPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty()) {
        return name;
    }
    const bool slash = folder.endsWith(QLatin1Char('/'));
    QString path(folder.size() + (slash ? 0 : 1) + name.size(), Qt::Uninitialized);
    QChar *out = path.data();
    std::memcpy(static_cast<void *>(out), folder.constData(), size_t(folder.size()) * sizeof(QChar));
    out += folder.size();
    if (!slash) {
        *out++ = QLatin1Char('/');
    }
    std::memcpy(static_cast<void *>(out), name.constData(), size_t(name.size()) * sizeof(QChar));
    return path;
}
}

#endif
