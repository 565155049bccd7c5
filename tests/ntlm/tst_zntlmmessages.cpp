/*
 * Checks the negotiate and authenticate messages that ZNTLM builds, and which challenges getAuth
 * refuses. Challenges are the published ones, ones put together by challengeMessage, or either
 * kind altered by withField, by cutting or by random edits. An answer goes through parseAuth,
 * which verifies the layout and splits the message into an AuthMessage; the table test then hands
 * that to checkResponses, which recomputes the responses. Version 1 answers are the same each time
 * and can be compared byte for byte, while version 2 answers carry a time and a random client
 * challenge and can only be recomputed from their own content.
 */
#include "ntlmtestdata.h"
#include "vesktest.h"
#include "zntlm.h"
#include "zntlm_p.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <vector>

using namespace NtlmVectors;

namespace
{
constexpr quint32 Unicode = ZNTLM::NTLMSSP_NEGOTIATE_UNICODE;
constexpr quint32 Ntlm = ZNTLM::NTLMSSP_NEGOTIATE_NTLM;
constexpr quint32 TargetInfo = ZNTLM::NTLMSSP_NEGOTIATE_TARGET_INFO;

// Reads at any offset, aligned or not, and checks no bounds: the caller has to know that the
// message reaches at + 2. The same holds for u32 with 4 bytes and for the two writers below.
quint16 u16(const QByteArray &message, int at)
{
    return qFromLittleEndian<quint16>(message.constData() + at);
}

quint32 u32(const QByteArray &message, int at)
{
    return qFromLittleEndian<quint32>(message.constData() + at);
}

// Writing through data() detaches a shared array first, so changing a copy of a challenge leaves
// the one it was copied from alone.
void putU16(QByteArray &message, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, message.data() + at);
}

void putU32(QByteArray &message, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, message.data() + at);
}

// A challenge as servers send it: 48-byte header, then the target name
// and the target information. [MS-NLMP] 4.2.1 ServerChallenge.
QByteArray challengeMessage(quint32 flags, const QByteArray &targetName, const QByteArray &targetInformation)
{
    QByteArray message(48, '\0');
    // Eight bytes are copied from a seven-letter literal, so its terminating zero goes along as
    // the last byte of the signature.
    memcpy(message.data(), "NTLMSSP", 8);
    putU32(message, 8, 2);
    putU32(message, 20, flags);
    memcpy(message.data() + 24, serverChallenge().constData(), 8);
    // A security buffer is a 16-bit length, the same length again as the maximum, and a 32-bit
    // offset. The length is narrowed without a check, so a part may have at most 65535 bytes.
    putU16(message, 12, quint16(targetName.size()));
    putU16(message, 14, quint16(targetName.size()));
    // The offset is the size of the message at this moment, so it must be stored before the name
    // is appended. A 12-byte name starts at 48, and the target information that follows it starts
    // at 60.
    putU32(message, 16, quint32(message.size()));
    message += targetName;
    putU16(message, 40, quint16(targetInformation.size()));
    putU16(message, 42, quint16(targetInformation.size()));
    putU32(message, 44, quint32(message.size()));
    message += targetInformation;
    return message;
}

// Takes the message by value and returns the altered copy. The length and offset may point outside
// the message, which is what the tests want, but the message itself must reach at + 8.
QByteArray withField(QByteArray message, int at, quint16 length, quint32 offset)
{
    putU16(message, at, length);
    putU16(message, at + 2, length);
    putU32(message, at + 4, offset);
    return message;
}

// The Unicode flag of the challenge decides the encoding of all three strings in the answer:
// U+00E9 is the two bytes e9 00 with it and the single byte e9 without.
QByteArray encode(const QString &text, bool unicode)
{
    return unicode ? ZNTLMPrivate::toUtf16Le(text) : text.toLatin1();
}

// The other members mean something only while error is empty. After a failure they hold what was
// read up to that point, so a caller has to look at error first.
struct AuthMessage {
    QByteArray lm;
    QByteArray nt;
    QByteArray domain;
    QByteArray user;
    QByteArray workstation;
    quint32 flags = 0;
    QString error;
};

// Reads an authenticate message back, checking everything a server's
// reader relies on: header, security buffers within the message, the
// payload in the order NT, LM, domain, user, workstation at even offsets
// with zero pad bytes, and nothing after the last field.
AuthMessage parseAuth(const QByteArray &message)
{
    AuthMessage parsed;
    // Returns a copy of parsed as filled so far, so that each check can report and leave in one
    // statement.
    auto fail = [&](const QString &why) {
        parsed.error = why;
        return parsed;
    };
    // The fixed fields below are read without bounds checks, and the last of them, the flags at
    // 60, ends at 64.
    if (message.size() < 64) {
        return fail(QStringLiteral("short header"));
    }
    // The length is given because the signature includes its zero byte, at which a plain string
    // conversion would stop.
    if (message.left(8) != QByteArray("NTLMSSP\0", 8) || u32(message, 8) != 3) {
        return fail(QStringLiteral("signature or type"));
    }
    if (message.mid(52, 8) != QByteArray(8, '\0')) {
        return fail(QStringLiteral("session key not empty"));
    }
    parsed.flags = u32(message, 60);

    struct Slot {
        int at;
        QByteArray *data;
        const char *name;
    };
    // The order here is that of the payload, not of the header: the buffer for LM at 12 stands
    // before the one for NT at 20, yet the NT data comes first.
    const Slot order[] = {{20, &parsed.nt, "NT"}, {12, &parsed.lm, "LM"}, {28, &parsed.domain, "domain"}, {36, &parsed.user, "user"}, {44, &parsed.workstation, "workstation"}};
    // Holds the end of the last field read, starting at the end of the header; each field has to
    // begin there or one pad byte later.
    int end = 64;
    for (const Slot &slot : order) {
        const quint16 length = u16(message, slot.at);
        const quint32 offset = u32(message, slot.at + 4);
        if (u16(message, slot.at + 2) != length) {
            return fail(QStringLiteral("%1: maximum length differs").arg(QLatin1String(slot.name)));
        }
        // A field that is not sent may have an all-zero buffer. The user at 36 is the exception:
        // even an empty user must give the offset where its data would stand.
        if (length == 0 && offset == 0 && slot.at != 36) {
            continue; // unused field
        }
        // Rounds up to an even offset. With the Latin-1 row for "Srv" and a three-letter user, NT
        // ends at 88 and the domain at 91, so the user starts at 92, ends at 95, and the
        // workstation starts at 96.
        const int expected = end + (end % 2);
        if (offset != quint32(expected)) {
            return fail(QStringLiteral("%1 at %2, expected %3").arg(QLatin1String(slot.name)).arg(offset).arg(expected));
        }
        // The size is tested first because at() must not be called beyond the last byte.
        if (expected != end && (end >= message.size() || message.at(end) != '\0')) {
            return fail(QStringLiteral("pad byte before %1 not zero").arg(QLatin1String(slot.name)));
        }
        // The sum is made in 64 bits and so cannot wrap. Without this check mid() would quietly
        // return a shorter field for a buffer that runs past the end.
        if (quint64(offset) + length > quint64(message.size())) {
            return fail(QStringLiteral("%1 past the end").arg(QLatin1String(slot.name)));
        }
        *slot.data = message.mid(int(offset), length);
        end = int(offset) + length;
    }
    if (end != message.size()) {
        return fail(QStringLiteral("%1 bytes after the last field").arg(message.size() - end));
    }
    return parsed;
}

// Checks the responses of a well-formed message against the hash and
// response functions: version 1 is deterministic, version 2 carries its
// client data and is recomputed from it.
QString checkResponses(const AuthMessage &parsed, int version, const QString &target, const QString &user, const QString &password, const QByteArray &challenge)
{
    // Points to the 8 bytes at 24 inside the caller's array, so the challenge must have at least
    // 32 bytes and outlive the pointer.
    const unsigned char *serverChallenge = bytes(challenge) + 24;
    if (version == 1) {
        // A response that is absent passes here; whether it ought to be there is for the caller to
        // check.
        if (!parsed.nt.isEmpty() && parsed.nt != ZNTLM::getNTLMResponse(password, serverChallenge)) {
            return QStringLiteral("NT response is not the NTLM response");
        }
        if (!parsed.lm.isEmpty() && parsed.lm != ZNTLM::getLMResponse(password, serverChallenge)) {
            return QStringLiteral("LM response is not the LM response");
        }
        return QString();
    }
    // The target is part of the version 2 key, so it must be the domain that the message really
    // carries; any other name fails both checks below.
    const QByteArray v2Hash = ZNTLM::ntlmv2Hash(target, user, password);
    if (!parsed.nt.isEmpty()) {
        // The smallest response, without target information, is a 16-byte proof and a 32-byte
        // blob. The size is checked first so that the blob's opening bytes are there to compare.
        if (parsed.nt.size() < 48 || parsed.nt.mid(16, 8) != QByteArray::fromHex("0101000000000000")) {
            return QStringLiteral("NT response has no NTLMv2 blob");
        }
        // lmv2Response gives back the proof followed by the data passed in, so one comparison
        // covers both parts.
        if (ZNTLM::lmv2Response(v2Hash, parsed.nt.mid(16), serverChallenge) != parsed.nt) {
            return QStringLiteral("NTLMv2 proof does not match");
        }
    }
    if (!parsed.lm.isEmpty()) {
        if (parsed.lm.size() != 24 || ZNTLM::lmv2Response(v2Hash, parsed.lm.mid(16), serverChallenge) != parsed.lm) {
            return QStringLiteral("LMv2 response does not match");
        }
    }
    // An empty string means that whatever responses were there matched.
    return QString();
}
}

class tst_ZNTLMMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void negotiate_data();
    void negotiate();
    void negotiateDefaults();
    void auth_data();
    void auth();
    void authAnswersDocumentV1Challenge();
    void authAnswersDocumentV2Challenge();
    void authSurvivesMutatedChallenges();
    void authFromManyThreads();
};

void tst_ZNTLMMessages::negotiate_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("workstation");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<quint32>("sentFlags");
    QTest::addColumn<QByteArray>("sentDomain");
    QTest::addColumn<QByteArray>("sentWorkstation");

    const quint32 base = Unicode | Ntlm;
    QTest::newRow("neither") << QString() << QString() << base << base << QByteArray() << QByteArray();
    // Flags of 0 are sent as 0, so the defaults apply only when the argument is left out. Empty
    // strings count as not given and add no flag.
    QTest::newRow("empty strings") << QString("") << QString("") << 0u << 0u << QByteArray() << QByteArray();
    // A domain that is sent adds the bit 0x1000, and a workstation adds 0x2000, to whatever flags
    // the caller passed.
    QTest::newRow("domain") << QStringLiteral("Domain") << QString() << base << (base | 0x1000) << QByteArray("Domain") << QByteArray();
    QTest::newRow("workstation") << QString() << QStringLiteral("COMPUTER") << base << (base | 0x2000) << QByteArray() << QByteArray("COMPUTER");
    // The domain takes 32 to 34, a pad byte follows at 35, and the workstation starts at 36.
    QTest::newRow("odd domain, then workstation") << QStringLiteral("Dom") << QStringLiteral("WS") << base << (base | 0x3000) << QByteArray("Dom") << QByteArray("WS");
    QTest::newRow("bits already set") << QStringLiteral("D") << QStringLiteral("W") << (base | 0x3000) << (base | 0x3000) << QByteArray("D") << QByteArray("W");
    // These strings go out as Latin-1 even though the Unicode flag is set. U+00E4 fits in one
    // byte, while the euro sign has no Latin-1 code and becomes a question mark.
    QTest::newRow("Latin-1") << QStringLiteral("Dom\u00e4ne") << QStringLiteral("\u20ac") << base << (base | 0x3000) << QByteArray("Dom\xe4ne") << QByteArray("?");
    // The length field has 16 bits, so the domain is cut rather than refused. It then ends at 32 +
    // 65535 = 65567, which puts the workstation at 65568, an offset that needs the 32-bit field.
    QTest::newRow("cut at 65535 bytes") << QString(70000, QLatin1Char('d')) << QStringLiteral("W") << base << (base | 0x3000) << QByteArray(65535, 'd') << QByteArray("W");
}

void tst_ZNTLMMessages::negotiate()
{
    QFETCH(QString, domain);
    QFETCH(QString, workstation);
    QFETCH(quint32, flags);
    QFETCH(quint32, sentFlags);
    QFETCH(QByteArray, sentDomain);
    QFETCH(QByteArray, sentWorkstation);

    QByteArray message;
    QVERIFY(ZNTLM::getNegotiate(message, domain, workstation, flags));
    QVERIFY(message.size() >= 32);
    QCOMPARE(message.left(8), QByteArray("NTLMSSP\0", 8));
    QCOMPARE(u32(message, 8), 1u);
    QCOMPARE(u32(message, 12), sentFlags);

    int end = 32;
    // The pairs give the position of each security buffer in the header and the data expected for
    // it, in the order in which the payload has to follow.
    for (const auto &[at, data] : {std::pair<int, QByteArray>{16, sentDomain}, std::pair<int, QByteArray>{24, sentWorkstation}}) {
        if (data.isEmpty()) {
            // A string that is not sent leaves length, maximum length and offset all zero and
            // takes no room in the payload.
            QCOMPARE(message.mid(at, 8), QByteArray(8, '\0'));
            continue;
        }
        const int offset = end + end % 2;
        QCOMPARE(u16(message, at), quint16(data.size()));
        QCOMPARE(u16(message, at + 2), quint16(data.size()));
        QCOMPARE(u32(message, at + 4), quint32(offset));
        if (offset != end) {
            QCOMPARE(message.at(end), '\0');
        }
        QVERIFY(message.mid(offset, data.size()) == data);
        end = offset + data.size();
    }
    // Nothing may follow the last string, or the 32-byte header if there is none.
    QCOMPARE(message.size(), end);
}

void tst_ZNTLMMessages::negotiateDefaults()
{
    QByteArray message;
    QVERIFY(ZNTLM::getNegotiate(message));
    QCOMPARE(message.size(), 32);
    QCOMPARE(u32(message, 12), quint32(ZNTLM::NTLMSSP_NEGOTIATE_UNICODE | ZNTLM::NTLMSSP_REQUEST_TARGET | ZNTLM::NTLMSSP_NEGOTIATE_NTLM));
}

void tst_ZNTLMMessages::auth_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("workstation");
    QTest::addColumn<int>("authFlags");
    QTest::addColumn<int>("version"); // 0: refused
    QTest::addColumn<bool>("nt");
    QTest::addColumn<bool>("lm");
    // The domain that the message must carry, which is also the name that goes into the version 2
    // hash. For rows that are refused it is not looked at.
    QTest::addColumn<QString>("target");

    const int v1Only = ZNTLM::UseV1Only;
    const int v2Only = ZNTLM::UseV2Only;
    const int withLm = ZNTLM::IncludeLMResponse;
    // A null domain asks for the target name of the challenge instead. An empty one does not, so
    // the two must not be exchanged in the rows below.
    const QString null;
    const QString server = QStringLiteral("Server");
    const QString ws = workstation();
    const QByteArray serverName = serverUtf16();
    // [MS-NLMP] 4.2.2.3 and 4.2.4.3 CHALLENGE_MESSAGE
    const QByteArray v1 = v1ChallengeMessage();
    const QByteArray v2 = v2ChallengeMessage();
    const quint32 v2Flags = Unicode | Ntlm | TargetInfo;

    // Who chooses the version.
    QTest::newRow("v1 challenge: server chooses v1") << v1 << null << user() << ws << 0 << 1 << true << false << server;
    QTest::newRow("v1 challenge: with LM") << v1 << null << user() << ws << withLm << 1 << true << true << server;
    QTest::newRow("v1 challenge: v2 only is refused") << v1 << null << user() << ws << v2Only << 0 << false << false << QString();
    // This challenge has the NTLM flag but no target information for a version 2 response. Asking
    // for LM as well does not save it: the answer is refused, not sent with LMv2 alone.
    QTest::newRow("v1 challenge: v2 only with LM is refused") << v1 << null << user() << ws << (v2Only | withLm) << 0 << false << false << QString();
    QTest::newRow("v2 challenge: server chooses v2") << v2 << null << user() << ws << 0 << 2 << true << false << server;
    QTest::newRow("v2 challenge: v2 only with LMv2") << v2 << null << user() << ws << (v2Only | withLm) << 2 << true << true << server;
    QTest::newRow("v2 challenge: v1 only") << v2 << null << user() << ws << v1Only << 1 << true << false << server;
    // With both bits set, version 1 is used and the target information is ignored.
    QTest::newRow("v2 challenge: v1 only wins over v2 only") << v2 << null << user() << ws << (v1Only | v2Only) << 1 << true << false << server;
    QTest::newRow("target information without its flag: v1") << challengeMessage(Unicode | Ntlm, serverName, targetInfo()) << null << user() << ws << 0 << 1 << true << false << server;
    // With no version asked for, the flag decides and the row above gets version 1. With UseV2Only
    // the information itself is enough, flag or no flag.
    QTest::newRow("target information without its flag: v2 only") << challengeMessage(Unicode | Ntlm, serverName, targetInfo()) << null << user() << ws << v2Only << 2 << true << false << server;
    // The flag alone is not enough either: with an empty buffer the answer falls back to version
    // 1.
    QTest::newRow("flag without target information: v1") << challengeMessage(Unicode | Ntlm | TargetInfo, serverName, QByteArray()) << null << user() << ws << 0 << 1 << true << false << server;

    // Without the NTLM flag only an LM response can go.
    QTest::newRow("no NTLM flag, no LM: refused") << challengeMessage(Unicode, serverName, QByteArray()) << null << user() << ws << 0 << 0 << false << false << QString();
    QTest::newRow("no NTLM flag: LM alone") << challengeMessage(Unicode, serverName, QByteArray()) << null << user() << ws << withLm << 1 << false << true << server;
    // No NT response is due without the NTLM flag, so the target information it would need is not
    // missed, and LMv2 is sent alone. The same flags are refused above where the challenge offers
    // NTLM.
    QTest::newRow("no NTLM flag: LMv2 alone") << challengeMessage(Unicode, serverName, QByteArray()) << null << user() << ws << (v2Only | withLm) << 2 << false << true << server;
    QTest::newRow("no NTLM flag, v2 challenge, no LM: refused") << challengeMessage(Unicode | TargetInfo, serverName, targetInfo()) << null << user() << ws << 0 << 0 << false << false << QString();

    // Challenge sizes.
    QTest::newRow("empty challenge") << QByteArray() << null << user() << ws << 0 << 0 << false << false << QString();
    // The server's 8-byte challenge ends at 32, so one byte less cannot be answered.
    QTest::newRow("31 bytes") << v2.left(31) << null << user() << ws << 0 << 0 << false << false << QString();
    // A name that lies outside the message counts as no name: the answer is still built, with an
    // empty domain.
    QTest::newRow("32 bytes: target name past the end") << v2.left(32) << null << user() << ws << 0 << 1 << true << false << QString();
    // The buffer for the target information would stand at 40 to 47, so here it is absent and the
    // version falls back to 1.
    QTest::newRow("40 bytes: no target information") << v2.left(40) << null << user() << ws << 0 << 1 << true << false << QString();
    QTest::newRow("40 bytes: v2 only is refused") << v2.left(40) << null << user() << ws << v2Only << 0 << false << false << QString();
    QTest::newRow("48 bytes: buffers past the end") << v2.left(48) << null << user() << ws << 0 << 1 << true << false << QString();
    // The name occupies 56 to 67 and is complete at 68 bytes, while the target information would
    // only start at 68.
    QTest::newRow("68 bytes: target name whole, information cut") << v2.left(68) << null << user() << ws << 0 << 1 << true << false << server;

    // Hostile buffers: offsets that wrap around in 32 bits.
    QTest::newRow("target name offset wraps") << withField(v2, 12, 16, 0xFFFFFFF8u) << null << user() << ws << 0 << 2 << true << false << QString();
    // In 32 bits 0xFFFFFFFC + 0x24 gives 0x20, which looks as if it lay inside the 104-byte
    // message. The buffer has to count as missing, which leaves version 1.
    QTest::newRow("target information offset wraps") << withField(v2, 40, 0x24, 0xFFFFFFFCu) << null << user() << ws << 0 << 1 << true << false << server;
    QTest::newRow("target information offset wraps, v2 only") << withField(v2, 40, 0x24, 0xFFFFFFFCu) << null << user() << ws << v2Only << 0 << false << false << QString();
    // From 56 a length of 49 ends at 105, one past the 104 bytes, so the name is dropped. The
    // target information has its own buffer and still leads to version 2.
    QTest::newRow("target name one byte too long") << withField(v2, 12, quint16(v2.size() - 0x38 + 1), 0x38) << null << user() << ws << 0 << 2 << true << false << QString();
    // A length of 48 ends exactly at 104 and is accepted. The name then runs over the target
    // information behind it, so the domain expected is that entire tail read as UTF-16.
    QTest::newRow("target name ends at the end") << withField(v2, 12, quint16(v2.size() - 0x38), 0x38) << null << user() << ws << 0 << 2 << true << false
                                                 << ZNTLMPrivate::fromUtf16Le(v2.mid(0x38));

    // The domain sent.
    QTest::newRow("empty domain is not replaced") << v2 << QString("") << user() << ws << 0 << 2 << true << false << QString();
    QTest::newRow("given domain") << v2 << userDomain() << user() << ws << 0 << 2 << true << false << userDomain();
    // Seven bytes hold three code units and half of a fourth, which is dropped.
    QTest::newRow("odd UTF-16 target name") << challengeMessage(Unicode | Ntlm, serverName.left(7), QByteArray()) << null << user() << ws << 0 << 1 << true << false << QStringLiteral("Ser");
    QTest::newRow("Latin-1 target name") << challengeMessage(Ntlm, "Serv\xe9r", QByteArray()) << null << user() << ws << 0 << 1 << true << false << QStringLiteral("Serv\u00e9r");

    // Strings, pad bytes and sizes.
    QTest::newRow("Latin-1 odd user, pad before workstation") << challengeMessage(Ntlm, "Srv", QByteArray()) << null << QStringLiteral("Us\u00e9") << ws << 0 << 1 << true << false << QStringLiteral("Srv");
    // This reaches the case in parseAuth where the user is empty but must have an offset, followed
    // by a workstation with no data.
    QTest::newRow("empty user, no workstation") << v1 << null << QString() << QString() << 0 << 1 << true << false << server;
    // The NT response has 48 + 3 = 51 bytes and ends at 115, so a pad byte must come before the
    // domain at 116.
    QTest::newRow("odd target information") << challengeMessage(v2Flags, serverName, hex("01 02 03")) << null << user() << ws << 0 << 2 << true << false << server;
    // The response adds 48 bytes to the information, which makes exactly 65535, the most that a
    // 16-bit length can state.
    QTest::newRow("target information as large as fits") << challengeMessage(v2Flags, serverName, QByteArray(65535 - 48, 'i')) << null << user() << ws << 0 << 2 << true << false << server;
    // The response would need 65535 + 48 = 65583 bytes. It is refused, not cut as a long domain is
    // in the negotiate message.
    QTest::newRow("target information too large for the response") << challengeMessage(v2Flags, serverName, QByteArray(65535, 'i')) << null << user() << ws << 0 << 0 << false << false << QString();
    // In UTF-16 this is 65534 bytes. One more character, as in the next row, makes 65536 and no
    // longer fits the length field.
    QTest::newRow("user as long as fits") << v1 << null << QString(32767, QLatin1Char('u')) << ws << 0 << 1 << true << false << server;
    QTest::newRow("user too long") << v1 << null << QString(32768, QLatin1Char('u')) << ws << 0 << 0 << false << false << QString();
    QTest::newRow("workstation too long") << v1 << null << user() << QString(40000, QLatin1Char('w')) << 0 << 0 << false << false << QString();
}

void tst_ZNTLMMessages::auth()
{
    QFETCH(QByteArray, challenge);
    QFETCH(QString, domain);
    QFETCH(QString, user);
    QFETCH(QString, workstation);
    QFETCH(int, authFlags);
    QFETCH(int, version);
    QFETCH(bool, nt);
    QFETCH(bool, lm);
    QFETCH(QString, target);

    // The output starts with known content so that a refusal can be shown to leave the caller's
    // array as it was.
    const QByteArray untouched("untouched");
    QByteArray message = untouched;
    const bool ok = ZNTLM::getAuth(message, challenge, user, password(), domain, workstation, ZNTLM::AuthFlags(authFlags));
    QCOMPARE(ok, version != 0);
    if (!ok) {
        QCOMPARE(message, untouched);
        return;
    }

    const AuthMessage parsed = parseAuth(message);
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Reading at 20 is within bounds because an answered challenge has at least 32 bytes. The
    // flags must come back in the answer unchanged.
    const quint32 flags = u32(challenge, 20);
    QCOMPARE(parsed.flags, flags);
    QCOMPARE(!parsed.nt.isEmpty(), nt);
    QCOMPARE(!parsed.lm.isEmpty(), lm);
    const bool unicode = flags & Unicode;
    QVERIFY(parsed.domain == encode(target, unicode));
    QVERIFY(parsed.user == encode(user, unicode));
    QVERIFY(parsed.workstation == encode(workstation, unicode));

    if (nt) {
        if (version == 1) {
            QCOMPARE(parsed.nt.size(), 24);
        } else {
            // The buffer at 40 is read only for an NT response of version 2; shorter challenges,
            // which may end before it, are answered with version 1 in this table.
            const QByteArray targetInformation = challenge.mid(int(u32(challenge, 44)), u16(challenge, 40));
            QCOMPARE(parsed.nt.size(), 48 + targetInformation.size());
            // The information starts at 44 in the response: 16 bytes of proof and 28 bytes of blob
            // before it.
            QVERIFY(parsed.nt.mid(44, targetInformation.size()) == targetInformation);
        }
    }
    // The password passed here must be the one given to getAuth, and target stands for the domain
    // that was just compared with the message.
    const QString mismatch = checkResponses(parsed, version, target, user, password(), challenge);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void tst_ZNTLMMessages::authAnswersDocumentV1Challenge()
{
    // [MS-NLMP] 4.2.2.3 CHALLENGE_MESSAGE with the 4.2.1 Common Values. Our
    // message carries the same fields in our own layout: header of 64
    // bytes, then NT, LM, domain, user and workstation.
    QByteArray message;
    QVERIFY(ZNTLM::getAuth(message, v1ChallengeMessage(), user(), password(), userDomain(), workstation(), ZNTLM::IncludeLMResponse));

    // The payload follows the header without gaps: NT at 0x40, LM at 0x58, domain at 0x70, user at
    // 0x7c and workstation at 0x84, ending at 0x94. The buffers in the header start with LM, so
    // 0x58 appears before 0x40.
    const QByteArray expected = hex("4e 54 4c 4d 53 53 50 00 03 00 00 00 18 00 18 00"
                                    "58 00 00 00 18 00 18 00 40 00 00 00 0c 00 0c 00"
                                    "70 00 00 00 08 00 08 00 7c 00 00 00 10 00 10 00"
                                    "84 00 00 00 00 00 00 00 00 00 00 00 33 82 02 e2")
        // [MS-NLMP] 4.2.2.2.1 NTLMv1 Response, 4.2.2.2.2 LMv1 Response
        + ntlmv1Response() + lmv1Response()
        // [MS-NLMP] 4.2.1 UserDom, User, Workstation name
        + hex("44 00 6f 00 6d 00 61 00 69 00 6e 00") + userUtf16() + hex("43 00 4f 00 4d 00 50 00 55 00 54 00 45 00 52 00");
    QCOMPARE(message.toHex(), expected.toHex());
}

void tst_ZNTLMMessages::authAnswersDocumentV2Challenge()
{
    // [MS-NLMP] 4.2.4.3 CHALLENGE_MESSAGE with the 4.2.1 Common Values.
    const QByteArray challenge = v2ChallengeMessage();
    QByteArray message;
    // The time and client challenge in this answer change with each call, so it is taken apart and
    // recomputed, unlike the version 1 answer above.
    QVERIFY(ZNTLM::getAuth(message, challenge, user(), password(), userDomain(), workstation(), ZNTLM::UseV2Only | ZNTLM::IncludeLMResponse));
    const AuthMessage parsed = parseAuth(message);
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.flags, 0xE28A8233u);

    // [MS-NLMP] 4.2.4.1.1 NTOWFv2 keys both proofs; the blob ends with
    // the 4.2.4 TargetInfo.
    QCOMPARE(parsed.nt.size(), 48 + targetInfo().size());
    QCOMPARE(parsed.nt.mid(44, targetInfo().size()).toHex(), targetInfo().toHex());
    // The key is the published hash and not one computed here, so getAuth must have derived
    // exactly that hash from domain, user and password.
    QCOMPARE(ZNTLM::lmv2Response(ntlmv2Hash(), parsed.nt.mid(16), bytes(serverChallenge())).toHex(), parsed.nt.toHex());
    QCOMPARE(ZNTLM::lmv2Response(ntlmv2Hash(), parsed.lm.mid(16), bytes(serverChallenge())).toHex(), parsed.lm.toHex());
    QVERIFY(parsed.domain == hex("44 00 6f 00 6d 00 61 00 69 00 6e 00"));
}

void tst_ZNTLMMessages::authSurvivesMutatedChallenges()
{
    // Random damage to valid challenges, with the security buffers hit
    // most often: every answer is refused or well-formed.
    QRandomGenerator random(0x4e544c4d);
    // The third seed is Latin-1 with a 3-byte name and 9 bytes of information, so its data starts
    // at 48 and 51 and odd lengths and offsets are exercised too.
    const QByteArray seeds[] = {v1ChallengeMessage(), v2ChallengeMessage(), challengeMessage(Ntlm | TargetInfo, "Srv", hex("01 00 02 00 41 42 00 00 00"))};
    const int flagSets[] = {0, ZNTLM::IncludeLMResponse, ZNTLM::UseV2Only, ZNTLM::UseV1Only | ZNTLM::IncludeLMResponse};
    const int bufferFields[] = {12, 40};
    // Counts the answers out of 3000 rounds with four flag sets, 12,000 calls in all.
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray challenge = seeds[round % 3];
        const int edits = 1 + int(random.bounded(4));
        for (int edit = 0; edit < edits; ++edit) {
            switch (random.bounded(5)) {
            case 0:
                challenge[int(random.bounded(challenge.size()))] = char(random.bounded(256));
                break;
            case 1: {
                const int at = bufferFields[random.bounded(2)];
                // One offset is arbitrary, one is among the highest 64 values so that adding a
                // length tends to wrap, and one is near the message, from its start to 7 bytes
                // past its end.
                const quint32 offsets[] = {random.generate(), 0xFFFFFFFFu - random.bounded(64), quint32(random.bounded(challenge.size() + 8))};
                challenge = withField(challenge, at, quint16(random.bounded(0x10000)), offsets[random.bounded(3)]);
                break;
            }
            case 2:
                putU32(challenge, 20, random.generate());
                break;
            case 3:
                // The new size can be anything from 0 to the present one, both included.
                challenge.truncate(int(random.bounded(challenge.size() + 1)));
                break;
            default:
                challenge.append(QByteArray(int(random.bounded(40)), char(random.bounded(256))));
                break;
            }
            // The edits write up to byte 47 and draw positions below the size, so a challenge cut
            // shorter takes no more of them. It is still passed to getAuth as it is.
            if (challenge.size() < 48) {
                break;
            }
        }
        for (int flags : flagSets) {
            QByteArray message("untouched");
            if (!ZNTLM::getAuth(message, challenge, user(), password(), QString(), workstation(), ZNTLM::AuthFlags(flags))) {
                QCOMPARE(message, QByteArray("untouched"));
                continue;
            }
            ++answered;
            const AuthMessage parsed = parseAuth(message);
            QVERIFY2(parsed.error.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(parsed.error)));
            QCOMPARE(parsed.flags, u32(challenge, 20));
            // An answer without any response would be of no use to a server, so getAuth has to
            // refuse instead.
            QVERIFY(!parsed.nt.isEmpty() || !parsed.lm.isEmpty());
        }
    }
    // The damage must leave enough challenges answerable to mean anything.
    QVERIFY(answered > 1000);
}

void tst_ZNTLMMessages::authFromManyThreads()
{
    // No state is shared: answers built at once on several threads are
    // the ones built alone.
    const QByteArray challenge = v1ChallengeMessage();
    QByteArray expected;
    // Version 1 is used because its answer depends on the arguments alone, so one built beforehand
    // can serve all threads for comparison.
    QVERIFY(ZNTLM::getAuth(expected, challenge, user(), password(), userDomain(), workstation(), ZNTLM::IncludeLMResponse));

    std::vector<std::unique_ptr<QThread>> threads;
    // Each thread writes only its own element and the vector keeps its size, so no lock is needed;
    // the counts are read after the threads have been waited for.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by copy because the loop changes it while the threads run; the
        // rest is shared by reference.
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < 200; ++i) {
                QByteArray message;
                ZNTLM::getAuth(message, challenge, user(), password(), userDomain(), workstation(), ZNTLM::IncludeLMResponse);
                QByteArray v2;
                ZNTLM::getAuth(v2, v2ChallengeMessage(), user(), password(), userDomain(), workstation(), ZNTLM::UseV2Only);
                // Version 2 answers differ each time, so only their layout is checked. The results
                // of getAuth need no test of their own: a refusal leaves the arrays empty, which
                // differs from expected and is a short header to parseAuth.
                if (message != expected || parseAuth(v2).error.size()) {
                    ++wrong[t];
                }
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads) {
        // The main thread has to wait for each thread before it reads the counters they write.
        QVERIFY(thread->wait());
    }
    QCOMPARE(wrong, std::vector<int>(4, 0));
}

VESK_TEST_MAIN(tst_ZNTLMMessages)

#include "tst_zntlmmessages.moc"
