// A server's challenge, answered under each choice of version a worker can
// make. Whatever the bytes, the answer is a refusal that leaves the
// message alone, or an authenticate message whose every field lies inside
// it, in order, carrying the challenge's flags.

#include "zntlm.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace
{
quint16 u16(const QByteArray &message, int at)
{
    return qFromLittleEndian<quint16>(message.constData() + at);
}

quint32 u32(const QByteArray &message, int at)
{
    return qFromLittleEndian<quint32>(message.constData() + at);
}

void checkAuth(const QByteArray &auth, const QByteArray &challenge)
{
    if (auth.size() < 64 || auth.left(8) != QByteArray("NTLMSSP\0", 8) || u32(auth, 8) != 3) {
        std::abort();
    }
    if (u32(auth, 60) != u32(challenge, 20) || u32(auth, 52) != 0 || u32(auth, 56) != 0) {
        std::abort();
    }
    // NT, LM, domain, user, workstation: each after the one before.
    const int order[] = {20, 12, 28, 36, 44};
    quint64 end = 64;
    bool responded = false;
    for (int at : order) {
        const quint16 length = u16(auth, at);
        const quint32 offset = u32(auth, at + 4);
        if (u16(auth, at + 2) != length) {
            std::abort();
        }
        if (length == 0 && offset == 0 && at != 36) {
            continue;
        }
        if (offset < end || offset > end + 1 || offset % 2 || quint64(offset) + length > quint64(auth.size())) {
            std::abort();
        }
        responded |= (at == 20 || at == 12) && length > 0;
        end = quint64(offset) + length;
    }
    if (!responded || end != quint64(auth.size())) {
        std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray challenge = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const ZNTLM::AuthFlags choices[] = {
        {},
        ZNTLM::UseV2Only,
        ZNTLM::UseV2Only | ZNTLM::IncludeLMResponse,
        ZNTLM::UseV1Only | ZNTLM::IncludeLMResponse,
    };
    for (ZNTLM::AuthFlags flags : choices) {
        const QByteArray untouched("untouched");
        QByteArray auth = untouched;
        if (ZNTLM::getAuth(auth, challenge, QStringLiteral("User"), QStringLiteral("Password"), QString(), QStringLiteral("COMPUTER"), flags)) {
            checkAuth(auth, challenge);
        } else if (auth != untouched) {
            std::abort();
        }
    }
    return 0;
}
