/*
 * Builds the two messages a client sends in an NTLM exchange: the opening negotiate message and
 * the answer to the server's challenge. Both begin as a zeroed header of fixed size with signature
 * and type, and variable data is appended behind it. Security buffers in the header record where
 * each piece lies, so appendField() must see the message at its current length. The output
 * argument is assigned last, so a call that returns false leaves it unchanged.
 */
#include "zntlm.h"

#include "zntlm_p.h"

#include <QtEndian>

#include <cstring>
#include <initializer_list>

using namespace ZNTLMPrivate;

namespace
{
// The terminating zero is one of the 8 signature bytes, so sizeof gives the exact length to copy.
const char Signature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};

// Each size is the end of the last header field needed: 24 + 8 for the workstation buffer, 60 + 4
// for the flags, 24 + 8 for the server challenge and 40 + 8 for the target information buffer.
constexpr int NegotiateHeaderSize = 32;
constexpr int AuthHeaderSize = 64;
constexpr int ChallengeMinimumSize = 32;
constexpr int ChallengeWithTargetInfoSize = 48;
// A security buffer describes its data with a 16-bit length.
constexpr int MaximumFieldSize = 0xFFFF;

enum MessageOffset { TypeAt = 8 };
enum NegotiateOffset { NegotiateFlagsAt = 12, NegotiateDomainAt = 16, NegotiateWorkstationAt = 24 };
enum ChallengeOffset { ChallengeTargetNameAt = 12, ChallengeFlagsAt = 20, ChallengeServerChallengeAt = 24, ChallengeTargetInfoAt = 40 };
// Each buffer takes 8 bytes: length, maximum length and a 32-bit offset. Bytes 52 to 59 have no
// name here and stay zero from header().
enum AuthOffset {
    AuthLmResponseAt = 12,
    AuthNtResponseAt = 20,
    AuthDomainAt = 28,
    AuthUserAt = 36,
    AuthWorkstationAt = 44,
    AuthFlagsAt = 60,
};

// Does no bounds check: the caller makes sure that four bytes exist at the offset. The position
// need not be aligned.
quint32 readU32(const QByteArray &message, int at)
{
    return qFromLittleEndian<quint32>(message.constData() + at);
}

void writeU32(QByteArray &message, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, message.data() + at);
}

QByteArray header(int size, quint32 type)
{
    QByteArray message(size, '\0');
    std::memcpy(message.data(), Signature, sizeof(Signature));
    writeU32(message, TypeAt, type);
    return message;
}

// The data a security buffer at @p at describes; empty when it reaches
// past the end of the message. The sum is taken in 64 bits: a hostile
// offset near 0xFFFFFFFF must not wrap around to a small number.
QByteArray readField(const QByteArray &message, int at)
{
    // The 8 bytes of the buffer itself must lie inside the message, which getAuth() ensures by its
    // size checks. A length of 12 at offset 48 in a 56-byte message ends at 60, so it yields an
    // empty array.
    const quint16 length = qFromLittleEndian<quint16>(message.constData() + at);
    const quint32 offset = readU32(message, at + 4);
    if (quint64(offset) + length > quint64(message.size())) {
        return QByteArray();
    }
    return message.mid(int(offset), length);
}

// Appends @p data at the next even offset and describes it in the
// security buffer at @p at. The caller keeps @p data within
// MaximumFieldSize.
void appendField(QByteArray &message, int at, const QByteArray &data)
{
    Q_ASSERT(data.size() <= MaximumFieldSize);
    if (message.size() % 2) {
        message.append('\0');
    }
    // The length fills both the length and maximum length slots. The offset is taken after the
    // padding and before the append, so it points at the first data byte. After a 64-byte header,
    // 5 bytes of data end at 69 and the next field starts at 70.
    const quint16 length = quint16(data.size());
    qToLittleEndian<quint16>(length, message.data() + at);
    qToLittleEndian<quint16>(length, message.data() + at + 2);
    writeU32(message, at + 4, quint32(message.size()));
    message.append(data);
}

QByteArray encode(const QString &text, bool unicode)
{
    return unicode ? toUtf16Le(text) : text.toLatin1();
}
}

// Names go out as Latin-1 whatever the flags say, matching the OEM bits set here. Domain "DOM"
// lies at 32 to 34, so workstation "WS" starts at 36 after one byte of padding.
bool ZNTLM::getNegotiate(QByteArray &negotiate, const QString &domain, const QString &workstation, quint32 flags)
{
    QByteArray message = header(NegotiateHeaderSize, 1);
    if (!domain.isEmpty()) {
        appendField(message, NegotiateDomainAt, domain.toLatin1().left(MaximumFieldSize));
        flags |= NTLMSSP_NEGOTIATE_OEM_DOMAIN_SUPPLIED;
    }
    if (!workstation.isEmpty()) {
        appendField(message, NegotiateWorkstationAt, workstation.toLatin1().left(MaximumFieldSize));
        flags |= NTLMSSP_NEGOTIATE_OEM_WORKSTATION_SUPPLIED;
    }
    // Written after both names, because each one present adds its own bit to the flags.
    writeU32(message, NegotiateFlagsAt, flags);
    negotiate = message;
    return true;
}

// Reads the challenge, chooses the protocol version, computes the responses and only then
// assembles the message, so each refusal happens before anything is built.
bool ZNTLM::getAuth(QByteArray &auth,
                    const QByteArray &challenge,
                    const QString &user,
                    const QString &password,
                    const QString &domain,
                    const QString &workstation,
                    AuthFlags authflags)
{
    // 32 bytes cover all fields read unconditionally below, up to the end of the server challenge.
    if (challenge.size() < ChallengeMinimumSize) {
        return false;
    }
    const quint32 challengeFlags = readU32(challenge, ChallengeFlagsAt);
    const bool unicode = challengeFlags & NTLMSSP_NEGOTIATE_UNICODE;
    const bool ntlm = challengeFlags & NTLMSSP_NEGOTIATE_NTLM;
    const bool includeLm = authflags & IncludeLMResponse;
    const unsigned char *serverChallenge = reinterpret_cast<const unsigned char *>(challenge.constData()) + ChallengeServerChallengeAt;

    QString target = domain;
    // Null and empty differ: a null domain takes the target name from the challenge, while an
    // empty one is kept and sends no domain.
    if (domain.isNull()) {
        const QByteArray targetName = readField(challenge, ChallengeTargetNameAt);
        target = unicode ? fromUtf16Le(targetName) : QString::fromLatin1(targetName);
    }
    const QByteArray targetInformation =
        challenge.size() >= ChallengeWithTargetInfoSize ? readField(challenge, ChallengeTargetInfoAt) : QByteArray();

    // UseV1Only wins when both restrictions are set. With neither, version 2 needs non-empty
    // target information and the matching challenge flag.
    const bool version2 = !(authflags & UseV1Only)
        && ((authflags & UseV2Only) || (!targetInformation.isEmpty() && (challengeFlags & NTLMSSP_NEGOTIATE_TARGET_INFO)));

    QByteArray ntResponse;
    QByteArray lmResponse;
    if (version2) {
        if (ntlm) {
            // Reached with UseV2Only when the challenge brought no target information, which the
            // NTLMv2 response takes as input.
            if (targetInformation.isEmpty()) {
                return false;
            }
            ntResponse = getNTLMv2Response(target, user, password, targetInformation, serverChallenge);
        }
        if (includeLm) {
            lmResponse = getLMv2Response(target, user, password, serverChallenge);
        }
    } else {
        if (ntlm) {
            ntResponse = getNTLMResponse(password, serverChallenge);
        }
        if (includeLm) {
            lmResponse = getLMResponse(password, serverChallenge);
        }
    }
    // Happens, for example, when the challenge does not offer NTLM and the caller did not ask for
    // the LM response.
    if (ntResponse.isEmpty() && lmResponse.isEmpty()) {
        return false;
    }

    const QByteArray domainField = encode(target, unicode);
    const QByteArray userField = encode(user, unicode);
    const QByteArray workstationField = encode(workstation, unicode);
    // A field the 16-bit length cannot describe would make the server read
    // a different message from the one sent: refuse rather than cut.
    for (const QByteArray *field : std::initializer_list<const QByteArray *>{&ntResponse, &lmResponse, &domainField, &userField, &workstationField}) {
        if (field->size() > MaximumFieldSize) {
            return false;
        }
    }

    QByteArray message = header(AuthHeaderSize, 3);
    // The challenge's flags are sent back unchanged, so the Unicode bit agrees with the encoding
    // chosen for the text fields above.
    writeU32(message, AuthFlagsAt, challengeFlags);
    if (!ntResponse.isEmpty()) {
        appendField(message, AuthNtResponseAt, ntResponse);
    }
    if (!lmResponse.isEmpty()) {
        appendField(message, AuthLmResponseAt, lmResponse);
    }
    if (!domainField.isEmpty()) {
        appendField(message, AuthDomainAt, domainField);
    }
    // Appended without an emptiness test, so even an empty user name gets a buffer with a real
    // offset.
    appendField(message, AuthUserAt, userField);
    if (!workstationField.isEmpty()) {
        appendField(message, AuthWorkstationAt, workstationField);
    }
    auth = message;
    return true;
}
