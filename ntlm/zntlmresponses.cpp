/*
 * Computes the LM, NTLM and NTLMv2 hashes and the responses that prove a password to a server
 * without sending it. Version 1 pads a 16-byte hash of the password to 21 bytes and encrypts the
 * challenge with three DES keys cut from it. Version 2 keys an HMAC-MD5 with the NT hash to get a
 * hash bound to user and target, then keys a second one with that hash over the challenge and
 * client data. Hashes used as keys are wiped after use.
 */
#include "zntlm.h"

#include "ntlmdes_p.h"
#include "zntlm_p.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <cstring>

using namespace ZNTLMPrivate;

namespace
{
constexpr int HashSize = 16;
constexpr int PaddedHashSize = 21;
constexpr int ChallengeSize = 8;
constexpr int LmPasswordSize = 14;

// The 8 bytes the LM hash encrypts under each half of the password.
const unsigned char LmMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

// A 16-byte hash extended with zeros to the 21 bytes that make three DES
// keys. Built at its full size so that no shorter copy is left behind by
// a reallocation.
QByteArray padHash(QByteArray &hash)
{
    QByteArray padded(PaddedHashSize, '\0');
    std::memcpy(padded.data(), hash.constData(), std::size_t(qMin(hash.size(), HashSize)));
    wipe(hash);
    return padded;
}
}

QByteArray ZNTLM::lmHash(const QString &password)
{
    QString upper = password.toUpper();
    QByteArray eightBit = upper.toLocal8Bit();
    // A password with nothing to change comes back as the caller's own
    // string, which is not ours to clear.
    if (upper.isDetached() && !upper.isEmpty()) {
        wipe(upper.data(), std::size_t(upper.size()) * sizeof(QChar));
    }
    unsigned char key[LmPasswordSize] = {};
    // The first zero byte ends the password, and bytes past 14 are ignored. A password of 9 bytes
    // gives a first key of 7 bytes and a second of 2 bytes and 5 zeros.
    const int usable = int(qstrnlen(eightBit.constData(), uint(qMin(eightBit.size(), LmPasswordSize))));
    std::memcpy(key, eightBit.constData(), std::size_t(usable));
    wipe(eightBit);

    QByteArray hash(HashSize, Qt::Uninitialized);
    unsigned char *out = reinterpret_cast<unsigned char *>(hash.data());
    for (int half = 0; half < 2; ++half) {
        std::memcpy(out + 8 * half, LmMagic, 8);
        Des::encryptWithKey7(key + 7 * half, out + 8 * half);
    }
    wipe(key, sizeof(key));
    return hash;
}

QByteArray ZNTLM::lmResponse(const QByteArray &hash, const unsigned char *challenge)
{
    // The loop reads 7 key bytes at offsets 0, 7 and 14, so 21 must be there. A bare 16-byte hash
    // has to go through padHash() first, which makes the third key 2 hash bytes and 5 zeros.
    if (hash.size() < PaddedHashSize) {
        return QByteArray();
    }
    QByteArray response(3 * ChallengeSize, Qt::Uninitialized);
    unsigned char *out = reinterpret_cast<unsigned char *>(response.data());
    const unsigned char *keys = reinterpret_cast<const unsigned char *>(hash.constData());
    for (int i = 0; i < 3; ++i) {
        std::memcpy(out + ChallengeSize * i, challenge, ChallengeSize);
        Des::encryptWithKey7(keys + 7 * i, out + ChallengeSize * i);
    }
    return response;
}

QByteArray ZNTLM::getLMResponse(const QString &password, const unsigned char *challenge)
{
    QByteArray hash = lmHash(password);
    QByteArray key = padHash(hash);
    const QByteArray response = lmResponse(key, challenge);
    wipe(key);
    return response;
}

QByteArray ZNTLM::ntlmHash(const QString &password)
{
    QByteArray unicode = toUtf16Le(password);
    const QByteArray hash = QCryptographicHash::hash(unicode, QCryptographicHash::Md4);
    wipe(unicode);
    return hash;
}

QByteArray ZNTLM::getNTLMResponse(const QString &password, const unsigned char *challenge)
{
    QByteArray hash = ntlmHash(password);
    QByteArray key = padHash(hash);
    const QByteArray response = lmResponse(key, challenge);
    wipe(key);
    return response;
}

QByteArray ZNTLM::ntlmv2Hash(const QString &target, const QString &user, const QString &password)
{
    QByteArray key = ntlmHash(password);
    // Only the user name is upper-cased; the target goes in as given, so its case matters. User
    // "Anna" and target "Corp" give the text "ANNACorp".
    const QByteArray hash = hmacMd5(key, toUtf16Le(user.toUpper() + target));
    wipe(key);
    return hash;
}

QByteArray ZNTLM::lmv2Response(const QByteArray &v2Hash, const QByteArray &clientData, const unsigned char *challenge)
{
    QByteArray data(ChallengeSize + clientData.size(), Qt::Uninitialized);
    std::memcpy(data.data(), challenge, ChallengeSize);
    if (!clientData.isEmpty()) {
        std::memcpy(data.data() + ChallengeSize, clientData.constData(), std::size_t(clientData.size()));
    }
    // The client data follows the digest because the server needs it to repeat the calculation.
    // That makes 24 bytes for an 8-byte client challenge, and 16 + 32 + n for a blob with n bytes
    // of target information.
    QByteArray response = hmacMd5(v2Hash, data);
    response.append(clientData);
    return response;
}

QByteArray ZNTLM::getLMv2Response(const QString &target, const QString &user, const QString &password, const unsigned char *challenge)
{
    QByteArray hash = ntlmv2Hash(target, user, password);
    const QByteArray response = lmv2Response(hash, randomBytes(8), challenge);
    wipe(hash);
    return response;
}

QByteArray ZNTLM::getNTLMv2Response(const QString &target,
                                    const QString &user,
                                    const QString &password,
                                    const QByteArray &targetInformation,
                                    const unsigned char *challenge)
{
    const QByteArray clientChallenge = randomBytes(8);
    // The blob is built once and serves both as digest input and as the tail of the response; a
    // second one would have another challenge and not match the digest.
    const QByteArray blob = ntlmv2Blob(fileTime(QDateTime::currentSecsSinceEpoch()),
                                       reinterpret_cast<const unsigned char *>(clientChallenge.constData()),
                                       targetInformation);
    QByteArray hash = ntlmv2Hash(target, user, password);
    const QByteArray response = lmv2Response(hash, blob, challenge);
    wipe(hash);
    return response;
}
