#ifndef STREAMBYTES_H
#define STREAMBYTES_H

// The stream form written out by hand, so that a suite states the bytes a
// reader must accept or refuse without going through the writer it tests:
// big-endian integers, strings as a byte length and UTF-16 code units, a
// null string as length 0xffffffff.

#include <QByteArray>
#include <QString>

namespace StreamBytes
{
inline QByteArray be16(quint16 value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xff));
    return bytes;
}

inline QByteArray be32(quint32 value)
{
    return be16(quint16(value >> 16)) + be16(quint16(value));
}

inline QByteArray be64(quint64 value)
{
    return be32(quint32(value >> 32)) + be32(quint32(value));
}

inline QByteArray str(const QString &text)
{
    if (text.isNull()) {
        return be32(0xffffffff);
    }
    QByteArray bytes = be32(quint32(text.size() * 2));
    for (const QChar c : text) {
        bytes += be16(c.unicode());
    }
    return bytes;
}
}

#endif
