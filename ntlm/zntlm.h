#ifndef ZNTLM_H
#define ZNTLM_H

#include "veskntlm_export.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

/**
 * NTLM authentication for protocol workers: the negotiate message that
 * opens an exchange, the authenticate message that answers the server's
 * challenge, and the hashes and responses they are made of.
 *
 * Only static functions: nothing is kept between calls, so every function
 * may run on any thread at any time. Integers in the messages are
 * little-endian.
 *
 * A worker's exchange, for example over HTTP:
 * @code
 * QByteArray negotiate;
 * ZNTLM::getNegotiate(negotiate);
 * // send "Authorization: NTLM " + negotiate.toBase64(),
 * // read the server's "WWW-Authenticate: NTLM <base64>" into challenge
 * QByteArray auth;
 * if (!ZNTLM::getAuth(auth, QByteArray::fromBase64(challenge), user, password,
 *                     domain, workstation, ZNTLM::UseV2Only)) {
 *     // the server offers nothing this client will answer: give up
 * }
 * // send "Authorization: NTLM " + auth.toBase64()
 * @endcode
 *
 * Challenges are outside input: any bytes give false or a well-formed
 * message.
 */
class VESKNTLM_EXPORT ZNTLM
{
public:
    /** Negotiate flags, under the names of the NTLM protocol. */
    enum Flags : quint32 {
        NTLMSSP_NEGOTIATE_UNICODE = 0x00000001,
        NTLMSSP_NEGOTIATE_OEM = 0x00000002,
        NTLMSSP_REQUEST_TARGET = 0x00000004,
        NTLMSSP_NEGOTIATE_SIGN = 0x00000010,
        NTLMSSP_NEGOTIATE_SEAL = 0x00000020,
        NTLMSSP_NEGOTIATE_DATAGRAM = 0x00000040,
        NTLMSSP_NEGOTIATE_LM_KEY = 0x00000080,
        NTLMSSP_NEGOTIATE_NTLM = 0x00000200,
        NTLMSSP_NEGOTIATE_ANONYMOUS = 0x00000800,
        NTLMSSP_NEGOTIATE_OEM_DOMAIN_SUPPLIED = 0x00001000,
        NTLMSSP_NEGOTIATE_OEM_WORKSTATION_SUPPLIED = 0x00002000,
        NTLMSSP_NEGOTIATE_ALWAYS_SIGN = 0x00008000,
        NTLMSSP_TARGET_TYPE_DOMAIN = 0x00010000,
        NTLMSSP_TARGET_TYPE_SERVER = 0x00020000,
        NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000,
        NTLMSSP_NEGOTIATE_IDENTIFY = 0x00100000,
        NTLMSSP_REQUEST_NON_NT_SESSION_KEY = 0x00400000,
        NTLMSSP_NEGOTIATE_TARGET_INFO = 0x00800000,
        NTLMSSP_NEGOTIATE_VERSION = 0x02000000,
        NTLMSSP_NEGOTIATE_128 = 0x20000000,
        NTLMSSP_NEGOTIATE_KEY_EXCH = 0x40000000,
        NTLMSSP_NEGOTIATE_56 = 0x80000000,
    };

    /** How getAuth() answers a challenge. */
    enum AuthFlag {
        /** Answer with NTLM (version 1) responses whatever the server offers. */
        UseV1Only = 1,
        /** Answer with NTLMv2 responses only; fail when the challenge cannot take them. */
        UseV2Only = 2,
        /** Send an LM (version 1) or LMv2 (version 2) response beside the NT one. */
        IncludeLMResponse = 4,
    };
    Q_DECLARE_FLAGS(AuthFlags, AuthFlag)

    /**
     * Builds the negotiate message into @p negotiate.
     *
     * A non-empty @p domain or @p workstation is sent in Latin-1 (cut at
     * 65535 bytes, the most a message field can describe) and adds
     * NTLMSSP_NEGOTIATE_OEM_DOMAIN_SUPPLIED or
     * NTLMSSP_NEGOTIATE_OEM_WORKSTATION_SUPPLIED to @p flags.
     *
     * @return true
     */
    static bool getNegotiate(QByteArray &negotiate,
                             const QString &domain = QString(),
                             const QString &workstation = QString(),
                             quint32 flags = NTLMSSP_NEGOTIATE_UNICODE | NTLMSSP_REQUEST_TARGET | NTLMSSP_NEGOTIATE_NTLM);

    /**
     * Answers the server's @p challenge with an authenticate message in
     * @p auth.
     *
     * Strings go out in UTF-16LE when the challenge has
     * NTLMSSP_NEGOTIATE_UNICODE, else in Latin-1. A null @p domain takes
     * the challenge's target name; an empty one sends none. The flags of
     * the challenge are copied into the message.
     *
     * Without @p authflags the server chooses the version: NTLMv2 only when
     * the challenge carries target information and
     * NTLMSSP_NEGOTIATE_TARGET_INFO, else NTLM version 1. Anyone between
     * the two can strip that information, and version-1 and LM responses
     * can be cracked offline, so pass UseV2Only and leave IncludeLMResponse
     * off unless a server is known to need them.
     *
     * @return false, leaving @p auth unchanged, for a challenge shorter
     *         than 32 bytes, one that allows no response under
     *         @p authflags, and when a field of the message would exceed
     *         65535 bytes (a huge user name or target information)
     */
    static bool getAuth(QByteArray &auth,
                        const QByteArray &challenge,
                        const QString &user,
                        const QString &password,
                        const QString &domain,
                        const QString &workstation,
                        AuthFlags authflags);

    /** The LM hash of @p password (16 bytes); only its first 14 bytes count. */
    static QByteArray lmHash(const QString &password);

    /**
     * The LM response to the 8-byte @p challenge under @p hash, which
     * needs at least 21 bytes (24 bytes; empty for a shorter hash).
     */
    static QByteArray lmResponse(const QByteArray &hash, const unsigned char *challenge);

    /** The LM response (24 bytes) of @p password to the 8-byte @p challenge. */
    static QByteArray getLMResponse(const QString &password, const unsigned char *challenge);

    /** The NT hash of @p password (16 bytes). */
    static QByteArray ntlmHash(const QString &password);

    /** The NTLM version-1 response (24 bytes) of @p password to the 8-byte @p challenge. */
    static QByteArray getNTLMResponse(const QString &password, const unsigned char *challenge);

    /** The NTLMv2 hash (16 bytes) of @p user and @p password for @p target, the domain. */
    static QByteArray ntlmv2Hash(const QString &target, const QString &user, const QString &password);

    /**
     * The keyed digest of the 8-byte @p challenge and @p clientData under
     * @p v2Hash, followed by @p clientData (16 + clientData.size() bytes).
     */
    static QByteArray lmv2Response(const QByteArray &v2Hash, const QByteArray &clientData, const unsigned char *challenge);

    /** The LMv2 response (24 bytes, the last 8 a fresh random client challenge). */
    static QByteArray getLMv2Response(const QString &target, const QString &user, const QString &password, const unsigned char *challenge);

    /**
     * The NTLMv2 response: 16 bytes of proof followed by the client blob
     * (time stamp, a fresh random client challenge and
     * @p targetInformation), 48 + targetInformation.size() bytes.
     */
    static QByteArray getNTLMv2Response(const QString &target,
                                        const QString &user,
                                        const QString &password,
                                        const QByteArray &targetInformation,
                                        const unsigned char *challenge);

    ZNTLM() = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZNTLM::AuthFlags)

#endif
