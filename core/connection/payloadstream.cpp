/*
 * Converts values to and from big-endian payload bytes. Reading moves one pointer through the
 * payload, and the first failure sticks, so a caller can read a run of values and check status()
 * once at the end. Writing gets its space from room(), which grows the array ahead of need; the
 * surplus is cut off when the writer is destroyed, so the payload must outlive the writer and is
 * complete only then.
 */
#include "payloadstream_p.h"

#include <QUrl>
#include <QtEndian>

#include <cstring>

namespace Vesk
{
namespace
{
// QDataStream's mark of a null string or byte array in place of a length.
constexpr quint32 NullMark = 0xffffffff;

// Enough for most payloads at the first growth.
constexpr int FirstRoom = 128;
}

// Zeroes the output on failure, which is why the numeric readers decode without checking the
// result. With 3 bytes left and 4 wanted, the value reads as 0 and the position jumps to the end.
bool PayloadReader::take(void *out, qint64 size)
{
    if (m_status != QDataStream::Ok || m_end - m_pos < size) {
        // As a device read would: what is left is used up.
        m_pos = m_end;
        setStatus(QDataStream::ReadPastEnd);
        std::memset(out, 0, size_t(size));
        return false;
    }
    std::memcpy(out, m_pos, size_t(size));
    m_pos += size;
    return true;
}

// False covers two cases that callers tell apart through isNull: a failed read, which leaves the
// status bad, and the null mark, which is a valid value and leaves the status Ok.
bool PayloadReader::takeLength(quint32 *length, bool *isNull)
{
    uchar bytes[4];
    *isNull = false;
    if (!take(bytes, 4)) {
        *length = 0;
        return false;
    }
    *length = qFromBigEndian<quint32>(bytes);
    if (*length == NullMark) {
        *isNull = true;
        *length = 0;
        return false;
    }
    return true;
}

PayloadReader &PayloadReader::operator>>(qint8 &value)
{
    take(&value, 1);
    return *this;
}

PayloadReader &PayloadReader::operator>>(bool &value)
{
    qint8 byte = 0;
    take(&byte, 1);
    value = byte != 0;
    return *this;
}

PayloadReader &PayloadReader::operator>>(qint32 &value)
{
    uchar bytes[4];
    take(bytes, 4);
    value = qFromBigEndian<qint32>(bytes);
    return *this;
}

PayloadReader &PayloadReader::operator>>(quint32 &value)
{
    uchar bytes[4];
    take(bytes, 4);
    value = qFromBigEndian<quint32>(bytes);
    return *this;
}

PayloadReader &PayloadReader::operator>>(qint64 &value)
{
    uchar bytes[8];
    take(bytes, 8);
    value = qFromBigEndian<qint64>(bytes);
    return *this;
}

PayloadReader &PayloadReader::operator>>(quint64 &value)
{
    uchar bytes[8];
    take(bytes, 8);
    value = qFromBigEndian<quint64>(bytes);
    return *this;
}

PayloadReader &PayloadReader::operator>>(QString &value)
{
    quint32 bytes = 0;
    bool isNull = false;
    if (!takeLength(&bytes, &isNull)) {
        value = isNull ? QString() : QStringLiteral("");
        return *this;
    }
    if (bytes == 0) {
        value = QStringLiteral("");
        return *this;
    }
    // UTF-16 units take two bytes each, so an odd length cannot belong to a string. The position
    // stays put, but the status makes later reads fail.
    if (bytes & 1) {
        value.clear();
        setStatus(QDataStream::ReadCorruptData);
        return *this;
    }
    // Comparing as unsigned 64-bit keeps a length beyond the int range from turning negative.
    if (quint64(bytes) > quint64(m_end - m_pos)) {
        value.clear();
        m_pos = m_end;
        setStatus(QDataStream::ReadPastEnd);
        return *this;
    }
    const int length = int(bytes / 2);
    value = QString(length, Qt::Uninitialized);
    qFromBigEndian<quint16>(m_pos, length, value.data());
    m_pos += bytes;
    return *this;
}

PayloadReader &PayloadReader::operator>>(QByteArray &value)
{
    quint32 length = 0;
    bool isNull = false;
    if (!takeLength(&length, &isNull)) {
        value = isNull ? QByteArray() : QByteArray(0, Qt::Uninitialized);
        return *this;
    }
    if (quint64(length) > quint64(m_end - m_pos)) {
        value.clear();
        m_pos = m_end;
        setStatus(QDataStream::ReadPastEnd);
        return *this;
    }
    // Copies the bytes, so the value stays valid after the reader is gone.
    value = QByteArray(m_pos, int(length));
    m_pos += length;
    return *this;
}

PayloadReader &PayloadReader::operator>>(QUrl &value)
{
    // As Qt reads it: the encoded form, taken as Latin-1, in tolerant mode.
    QByteArray encoded;
    *this >> encoded;
    value.setUrl(QString::fromLatin1(encoded));
    return *this;
}

PayloadWriter::PayloadWriter(QByteArray *payload)
    : m_payload(payload)
    , m_size(payload->size())
{
}

PayloadWriter::~PayloadWriter()
{
    if (m_payload->size() != m_size) {
        m_payload->resize(m_size);
    }
}

char *PayloadWriter::room(int size)
{
    // The first call always enters here, because m_data is unset and data() must detach the array
    // from any copy sharing it. An empty payload grows to 128 bytes; with 126 used and 4 more
    // needed it doubles to 256.
    if (!m_data || m_payload->size() - m_size < size) {
        m_payload->resize(qMax(qMax(m_payload->size() * 2, m_size + size), FirstRoom));
        m_data = m_payload->data();
    }
    char *at = m_data + m_size;
    m_size += size;
    return at;
}

PayloadWriter &PayloadWriter::operator<<(qint8 value)
{
    *room(1) = char(value);
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(bool value)
{
    *room(1) = char(value ? 1 : 0);
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(qint32 value)
{
    qToBigEndian(value, room(4));
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(quint32 value)
{
    qToBigEndian(value, room(4));
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(qint64 value)
{
    qToBigEndian(value, room(8));
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(quint64 value)
{
    qToBigEndian(value, room(8));
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(const QString &value)
{
    if (value.isNull()) {
        qToBigEndian(NullMark, room(4));
        return *this;
    }
    const int length = value.size();
    // Length and text are reserved together, since a second call could move the array and leave
    // the first pointer dangling. "abc" takes 10 bytes: a length field holding 6, then three
    // units.
    char *at = room(4 + length * 2);
    qToBigEndian(quint32(length) * 2, at);
    qToBigEndian<quint16>(value.utf16(), length, at + 4);
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(const QByteArray &value)
{
    if (value.isNull()) {
        qToBigEndian(NullMark, room(4));
        return *this;
    }
    const int length = value.size();
    char *at = room(4 + length);
    qToBigEndian(quint32(length), at);
    std::memcpy(at + 4, value.constData(), size_t(length));
    return *this;
}

PayloadWriter &PayloadWriter::operator<<(const QUrl &value)
{
    // As Qt writes it: an invalid URL goes as a null byte array.
    return *this << (value.isValid() ? value.toEncoded() : QByteArray());
}
}
