#ifndef VESK_PAYLOADSTREAM_P_H
#define VESK_PAYLOADSTREAM_P_H

#include "veskcore_export.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

class QUrl;

namespace Vesk
{
class MetaData;
class UDSEntry;

/**
 * Reads the values of one payload in the encoding that QDataStream gives
 * them in the worker protocol (big-endian, the stream version of Qt 5),
 * straight out of the bytes.
 *
 * Every command and reply carries a payload of a few values. A QDataStream
 * on a byte array opens a buffer device for each of them and goes through
 * the device's read machinery for each value, which costs many times the
 * decoding itself; this reader only walks a pointer.
 *
 * It behaves as QDataStream does: the first failure sticks in status(),
 * and a value that cannot be read whole reads as zero or empty. A length
 * that the bytes left cannot back fails before anything is allocated.
 */
class VESKCORE_TESTS_EXPORT PayloadReader
{
public:
    explicit PayloadReader(const QByteArray &payload)
        : m_payload(payload)
        , m_pos(m_payload.constData())
        , m_end(m_pos + m_payload.size())
    {
    }

    PayloadReader &operator>>(qint8 &value);
    PayloadReader &operator>>(bool &value);
    PayloadReader &operator>>(qint32 &value);
    PayloadReader &operator>>(quint32 &value);
    PayloadReader &operator>>(qint64 &value);
    PayloadReader &operator>>(quint64 &value);
    PayloadReader &operator>>(QString &value);
    PayloadReader &operator>>(QByteArray &value);
    PayloadReader &operator>>(QUrl &value);

    QDataStream::Status status() const
    {
        return m_status;
    }
    /** Like QDataStream::setStatus(): only the first failure is kept. */
    void setStatus(QDataStream::Status status)
    {
        if (m_status == QDataStream::Ok) {
            m_status = status;
        }
    }
    bool atEnd() const
    {
        return m_pos == m_end;
    }
    qint64 bytesLeft() const
    {
        return m_end - m_pos;
    }

private:
    /** Copies @p size bytes out, or fails and takes what is left. */
    bool take(void *out, qint64 size);
    /** The length field of a string or byte array; false on failure or for the null mark. */
    bool takeLength(quint32 *length, bool *isNull);

    // Keeps the bytes alive while the reader walks them.
    const QByteArray m_payload;
    const char *m_pos;
    const char *const m_end;
    QDataStream::Status m_status = QDataStream::Ok;
};

/**
 * Appends values to a payload in the encoding of PayloadReader; the bytes
 * are those that QDataStream would write. The payload has its final size
 * once the writer is gone.
 */
class VESKCORE_TESTS_EXPORT PayloadWriter
{
public:
    explicit PayloadWriter(QByteArray *payload);
    ~PayloadWriter();

    PayloadWriter &operator<<(qint8 value);
    PayloadWriter &operator<<(bool value);
    PayloadWriter &operator<<(qint32 value);
    PayloadWriter &operator<<(quint32 value);
    PayloadWriter &operator<<(qint64 value);
    PayloadWriter &operator<<(quint64 value);
    PayloadWriter &operator<<(const QString &value);
    PayloadWriter &operator<<(const QByteArray &value);
    PayloadWriter &operator<<(const QUrl &value);

private:
    Q_DISABLE_COPY(PayloadWriter)

    /** Room for @p size more bytes at the end of what is written. */
    char *room(int size);

    QByteArray *const m_payload;
    // The array grows ahead of the writing, by doubling; this is how much
    // of it holds values.
    int m_size;
    char *m_data = nullptr;
};

// Defined beside their QDataStream forms, with which they share the code.
VESKCORE_TESTS_EXPORT PayloadWriter &operator<<(PayloadWriter &s, const MetaData &metaData);
VESKCORE_TESTS_EXPORT PayloadReader &operator>>(PayloadReader &s, MetaData &metaData);
VESKCORE_TESTS_EXPORT PayloadWriter &operator<<(PayloadWriter &s, const UDSEntry &entry);
VESKCORE_TESTS_EXPORT PayloadReader &operator>>(PayloadReader &s, UDSEntry &entry);
}

#endif
