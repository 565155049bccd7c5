/*
 * Provides the byte-level helpers that the NTLM hashes and responses are built from: clearing
 * secrets, UTF-16LE conversion, the time stamp and client blob, HMAC-MD5 and random bytes. They
 * keep no state between calls. Multi-byte integers go through Qt's endian functions, so the result
 * does not depend on the host's byte order.
 */
#include "zntlm_p.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>

namespace ZNTLMPrivate
{
void wipe(void *data, std::size_t size)
{
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(data);
    while (size--) {
        *bytes++ = 0;
    }
}

void wipe(QByteArray &buffer)
{
    // The shared empty data would fail the check below, and there is nothing to clear.
    if (buffer.isEmpty()) {
        return;
    }
    Q_ASSERT(buffer.isDetached());
    wipe(buffer.data(), std::size_t(buffer.size()));
}

QByteArray toUtf16Le(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    const ushort *units = text.utf16();
    uchar *out = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 0; i < text.size(); ++i) {
        qToLittleEndian<quint16>(units[i], out + 2 * i);
    }
    return bytes;
}

QString fromUtf16Le(const QByteArray &bytes)
{
    const int units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    const uchar *in = reinterpret_cast<const uchar *>(bytes.constData());
    QChar *out = text.data();
    for (int i = 0; i < units; ++i) {
        out[i] = QChar(qFromLittleEndian<quint16>(in + 2 * i));
    }
    return text;
}

quint64 fileTime(qint64 secsSinceEpoch)
{
    // The constant is 1970-01-01 counted from 1601-01-01 in the same unit, so 0 gives
    // 116444736000000000. A negative time wraps in the unsigned product and the addition wraps it
    // back: -1 gives 116444735990000000.
    return quint64(secsSinceEpoch) * 10000000ULL + 116444736000000000ULL;
}

QByteArray ntlmv2Blob(quint64 fileTime, const unsigned char *clientChallenge, const QByteArray &targetInformation)
{
    const int n = targetInformation.size();
    // Bytes 2 to 7, 24 to 27 and the last 4 are not written below and rely on this zero fill. With
    // 10 bytes of target information the blob has 42: the information at 28 to 37, zeros at 38 to
    // 41.
    QByteArray blob(32 + n, '\0');
    uchar *out = reinterpret_cast<uchar *>(blob.data());
    out[0] = 0x01;
    out[1] = 0x01;
    qToLittleEndian<quint64>(fileTime, out + 8);
    std::memcpy(out + 16, clientChallenge, 8);
    if (n > 0) {
        std::memcpy(out + 28, targetInformation.constData(), std::size_t(n));
    }
    return blob;
}

QByteArray hmacMd5(const QByteArray &key, const QByteArray &data)
{
    constexpr int BlockSize = 64;
    unsigned char block[BlockSize] = {};
    // A key of 64 bytes is used as it is; one of 65 is replaced by its 16-byte digest. The rest of
    // the block stays zero.
    if (key.size() > BlockSize) {
        QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Md5);
        std::memcpy(block, digest.constData(), std::size_t(digest.size()));
        wipe(digest);
    } else if (!key.isEmpty()) {
        std::memcpy(block, key.constData(), std::size_t(key.size()));
    }

    unsigned char pad[BlockSize];
    for (int i = 0; i < BlockSize; ++i) {
        pad[i] = block[i] ^ 0x36;
    }
    // The hash object keeps a copy of its result: it has to be gone before
    // our copy can be cleared in place.
    QByteArray innerDigest = [&] {
        QCryptographicHash inner(QCryptographicHash::Md5);
        inner.addData(reinterpret_cast<const char *>(pad), BlockSize);
        inner.addData(data);
        return inner.result();
    }();

    for (int i = 0; i < BlockSize; ++i) {
        pad[i] = block[i] ^ 0x5C;
    }
    QCryptographicHash outer(QCryptographicHash::Md5);
    outer.addData(reinterpret_cast<const char *>(pad), BlockSize);
    outer.addData(innerDigest);

    wipe(block, sizeof(block));
    wipe(pad, sizeof(pad));
    wipe(innerDigest);
    return outer.result();
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) {
        bytes[i] = char(generator->bounded(256));
    }
    return bytes;
}
}
