#ifndef ZNTLM_P_H
#define ZNTLM_P_H

#include "veskntlm_export.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace ZNTLMPrivate
{
/**
 * Overwrites @p size bytes at @p data with zeros through a volatile
 * pointer, so that clearing a buffer just before it is released is not
 * optimised away.
 */
VESKNTLM_TESTS_EXPORT void wipe(void *data, std::size_t size);

/**
 * Zeros the bytes of @p buffer in place. The buffer must not be shared:
 * a shared one would be copied first and only the copy cleared.
 */
VESKNTLM_TESTS_EXPORT void wipe(QByteArray &buffer);

/** The 16-bit code units of @p text, each low byte first. */
VESKNTLM_TESTS_EXPORT QByteArray toUtf16Le(const QString &text);

/** @p bytes read as UTF-16LE; a trailing odd byte is dropped. */
VESKNTLM_TESTS_EXPORT QString fromUtf16Le(const QByteArray &bytes);

/** Tenths of microseconds since 1601-01-01 UTC for @p secsSinceEpoch. */
VESKNTLM_TESTS_EXPORT quint64 fileTime(qint64 secsSinceEpoch);

/**
 * The client blob of an NTLMv2 response: signature, @p fileTime, the
 * 8-byte @p clientChallenge and @p targetInformation, 32 +
 * targetInformation.size() bytes.
 */
VESKNTLM_TESTS_EXPORT QByteArray ntlmv2Blob(quint64 fileTime, const unsigned char *clientChallenge, const QByteArray &targetInformation);

/** HMAC (RFC 2104) over MD5 of @p data under @p key: 16 bytes. */
VESKNTLM_TESTS_EXPORT QByteArray hmacMd5(const QByteArray &key, const QByteArray &data);

/** @p count bytes from the system's secure random generator. */
QByteArray randomBytes(int count);
}

#endif
