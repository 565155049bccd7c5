/*
 * Checks the NTLM hashes, responses, DES and HMAC of ZNTLM and ZNTLMPrivate against published
 * values, against one another and against Qt's own digests. A slot whose name has a twin ending in
 * _data runs once for each row that the twin adds; no slot depends on another. Random input here
 * comes from generators with fixed seeds, so a failure repeats. The version 2 responses differ
 * from call to call, so their tests take the client's part out of the result and recompute the
 * rest from it.
 */
#include "ntlmdes_p.h"
#include "ntlmtestdata.h"
#include "vesktest.h"
#include "zntlm.h"
#include "zntlm_p.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

using namespace NtlmVectors;

class tst_ZNTLMHashes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void version1Vectors();
    void version2Vectors();
    void utf16Le_data();
    void utf16Le();
    void lmHashUsesFourteenUpperCaseBytes_data();
    void lmHashUsesFourteenUpperCaseBytes();
    void lmHashOfEmptyPassword();
    void lmResponseNeeds21Bytes_data();
    void lmResponseNeeds21Bytes();
    void lmv2ResponseStructure();
    void ntlmv2ResponseStructure_data();
    void ntlmv2ResponseStructure();
    void desLengthRules_data();
    void desLengthRules();
    void desIgnoresParityBits();
    void keySpreading_data();
    void keySpreading();
    void keySpreadingKeepsEveryBit();
    void hmacMd5_data();
    void hmacMd5();
};

void tst_ZNTLMHashes::version1Vectors()
{
    // The array needs a name of its own because challenge points into it; a pointer taken from the
    // temporary that serverChallenge() returns would dangle after this statement.
    const QByteArray server = serverChallenge();
    const unsigned char *challenge = bytes(server);

    // [MS-NLMP] 4.2.2.1.1 LMOWFv1 and 4.2.2.1.2 NTOWFv1
    QCOMPARE(ZNTLM::lmHash(password()).toHex(), lmHash().toHex());
    QCOMPARE(ZNTLM::ntlmHash(password()).toHex(), ntHash().toHex());

    // [MS-NLMP] 4.2.2.2.2 LMv1 Response, from the hash and from the password
    QCOMPARE(ZNTLM::lmResponse(lmHash() + QByteArray(5, '\0'), challenge).toHex(), lmv1Response().toHex());
    // From the password there is no padding left to the caller, whereas lmResponse was given the
    // 16-byte hash with five zero bytes added to make 21.
    QCOMPARE(ZNTLM::getLMResponse(password(), challenge).toHex(), lmv1Response().toHex());

    // [MS-NLMP] 4.2.2.2.1 NTLMv1 Response
    QCOMPARE(ZNTLM::lmResponse(ntHash() + QByteArray(5, '\0'), challenge).toHex(), ntlmv1Response().toHex());
    QCOMPARE(ZNTLM::getNTLMResponse(password(), challenge).toHex(), ntlmv1Response().toHex());
}

void tst_ZNTLMHashes::version2Vectors()
{
    const QByteArray server = serverChallenge();
    const unsigned char *challenge = bytes(server);

    // [MS-NLMP] 4.2.4.1.1 NTOWFv2 of User, Password and Domain
    const QByteArray v2Hash = ZNTLM::ntlmv2Hash(userDomain(), user(), password());
    QCOMPARE(v2Hash.toHex(), ntlmv2Hash().toHex());
    // The user goes in upper case, the target as given.
    QCOMPARE(ZNTLM::ntlmv2Hash(userDomain(), QStringLiteral("uSeR"), password()).toHex(), ntlmv2Hash().toHex());
    // Upper-casing the target along with the user would make these two hashes equal, so the case
    // of the domain has to reach the hash unchanged.
    QVERIFY(ZNTLM::ntlmv2Hash(QStringLiteral("DOMAIN"), user(), password()) != v2Hash);

    // [MS-NLMP] 4.2.4.2.1 LMv2 Response over ClientChallenge
    QCOMPARE(ZNTLM::lmv2Response(v2Hash, clientChallenge(), challenge).toHex(), lmv2Response().toHex());

    // [MS-NLMP] 4.2.4.2.2 NTProofStr over 4.2.4.1.3 temp, followed by temp
    QCOMPARE(ZNTLM::lmv2Response(v2Hash, temp(), challenge).toHex(), (ntProofStr() + temp()).toHex());

    // Our blob has the layout of [MS-NLMP] 4.2.4.1.3 temp (Time 0,
    // ClientChallenge, 4.2.4 TargetInfo).
    QCOMPARE(ZNTLMPrivate::ntlmv2Blob(0, bytes(clientChallenge()), targetInfo()).toHex(), temp().toHex());

    // Seconds since 1970 become tenths of microseconds since 1601.
    QCOMPARE(ZNTLMPrivate::fileTime(0), Q_UINT64_C(116444736000000000));
    // One second is 10,000,000 units of 100 nanoseconds, which is the whole difference from the
    // value for 0.
    QCOMPARE(ZNTLMPrivate::fileTime(1), Q_UINT64_C(116444736010000000));
}

void tst_ZNTLMHashes::utf16Le_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << QString() << QByteArray();
    // [MS-NLMP] 4.2.1 Common Values: User, Server
    QTest::newRow("User") << user() << userUtf16();
    QTest::newRow("Server") << QStringLiteral("Server") << serverUtf16();
    // U+20AC becomes ac 20 and U+00E9 becomes e9 00: the low byte is written first, and a zero
    // high byte is still written.
    QTest::newRow("high byte first") << QStringLiteral("\u20ac\u00e9") << hex("ac 20 e9 00");
    // U+1F600 lies outside the 16-bit range and is held as the units D83D and DE00, each of them
    // stored low byte first.
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"\U0001F600") << hex("3d d8 00 de");
}

void tst_ZNTLMHashes::utf16Le()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);

    QCOMPARE(ZNTLMPrivate::toUtf16Le(text).toHex(), encoded.toHex());
    // The same row is read in both directions, so an encoder and a decoder that agree only with
    // each other still fail on the fixed bytes.
    QCOMPARE(ZNTLMPrivate::fromUtf16Le(encoded), text);
    // A trailing odd byte is no code unit.
    QCOMPARE(ZNTLMPrivate::fromUtf16Le(encoded + 'x'), text);
}

void tst_ZNTLMHashes::lmHashUsesFourteenUpperCaseBytes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("same");

    QTest::newRow("lower case") << QStringLiteral("password") << QStringLiteral("PASSWORD");
    // The upper case of U+00DF is the two letters SS, so six characters become seven; mapping one
    // character to one character would miss this.
    QTest::newRow("full case mapping") << QStringLiteral("stra\u00dfe") << QStringLiteral("STRASSE");
    // Nineteen letters go in and the five from O to S must have no effect.
    QTest::newRow("longer than 14") << QStringLiteral("ABCDEFGHIJKLMNOPQRS") << QStringLiteral("ABCDEFGHIJKLMN");
    QTest::newRow("cut at a zero byte") << QStringLiteral("AB").append(QChar(0)).append(QStringLiteral("CD")) << QStringLiteral("AB");
}

// Both sides go through lmHash, so this shows only which passwords count as equal; version1Vectors
// ties the hash itself to a published value.
void tst_ZNTLMHashes::lmHashUsesFourteenUpperCaseBytes()
{
    QFETCH(QString, password);
    QFETCH(QString, same);

    QCOMPARE(ZNTLM::lmHash(password).toHex(), ZNTLM::lmHash(same).toHex());
}

void tst_ZNTLMHashes::lmHashOfEmptyPassword()
{
    // Both halves are the constant encrypted under an all-zero key, which
    // is also the second half of any password of at most 7 bytes.
    const QByteArray empty = ZNTLM::lmHash(QString());
    QCOMPARE(empty.size(), 16);
    QCOMPARE(empty.left(8).toHex(), empty.mid(8).toHex());
    // Seven letters fill the first half exactly and leave nothing for the second. The eighth
    // letter, H in the next check, is the first one to change the second half.
    QCOMPARE(ZNTLM::lmHash(QStringLiteral("ABCDEFG")).mid(8).toHex(), empty.mid(8).toHex());
    QVERIFY(ZNTLM::lmHash(QStringLiteral("ABCDEFGH")).mid(8) != empty.mid(8));

    QByteArray block("KGS!@#$%");
    const unsigned char zeroKey[7] = {};
    // The block is encrypted in place, so afterwards it holds the value that the first half of the
    // empty password's hash must equal.
    ZNTLMPrivate::Des::encryptWithKey7(zeroKey, reinterpret_cast<unsigned char *>(block.data()));
    QCOMPARE(empty.left(8).toHex(), block.toHex());

    // The NT hash of nothing is MD4 of nothing.
    QCOMPARE(ZNTLM::ntlmHash(QString()).toHex(), QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md4).toHex());
}

void tst_ZNTLMHashes::lmResponseNeeds21Bytes_data()
{
    QTest::addColumn<int>("hashSize");
    QTest::addColumn<int>("responseSize");

    QTest::newRow("none") << 0 << 0;
    // A hash as lmHash or ntlmHash returns it is too short and yields an empty response, so a
    // caller has to extend it first.
    QTest::newRow("bare 16-byte hash") << 16 << 0;
    QTest::newRow("20") << 20 << 0;
    // The 21 bytes are three DES keys of 7 bytes, and each key produces 8 bytes of response: 3 * 8
    // = 24.
    QTest::newRow("21") << 21 << 24;
    QTest::newRow("longer") << 32 << 24;
}

void tst_ZNTLMHashes::lmResponseNeeds21Bytes()
{
    QFETCH(int, hashSize);
    QFETCH(int, responseSize);

    // [MS-NLMP] 4.2.2.1.1 LMOWFv1, cut or extended
    QByteArray hash = (lmHash() + QByteArray(16, '\0')).left(hashSize);
    // The temporary from serverChallenge() lives until the end of this statement, so the pointer
    // holds for the length of the call.
    const QByteArray response = ZNTLM::lmResponse(hash, bytes(serverChallenge()));
    QCOMPARE(response.size(), responseSize);
    if (responseSize) {
        // Bytes beyond the 21st take no part. [MS-NLMP] 4.2.2.2.2 LMv1 Response
        QCOMPARE(response.toHex(), lmv1Response().toHex());
    }
}

void tst_ZNTLMHashes::lmv2ResponseStructure()
{
    const QByteArray server = serverChallenge();
    const unsigned char *challenge = bytes(server);
    const QByteArray v2Hash = ZNTLM::ntlmv2Hash(userDomain(), user(), password());

    const QByteArray first = ZNTLM::getLMv2Response(userDomain(), user(), password(), challenge);
    const QByteArray second = ZNTLM::getLMv2Response(userDomain(), user(), password(), challenge);
    // The 24 bytes are a 16-byte proof followed by the 8-byte client challenge. Feeding that
    // challenge back into lmv2Response must rebuild the whole response, which shows that the proof
    // was made over the very bytes that are sent.
    QCOMPARE(first.size(), 24);
    QCOMPARE(ZNTLM::lmv2Response(v2Hash, first.right(8), challenge).toHex(), first.toHex());
    QCOMPARE(ZNTLM::lmv2Response(v2Hash, second.right(8), challenge).toHex(), second.toHex());
    // Each response draws its own client challenge.
    QVERIFY(first.right(8) != second.right(8));
}

void tst_ZNTLMHashes::ntlmv2ResponseStructure_data()
{
    QTest::addColumn<QByteArray>("targetInfo");

    QTest::newRow("none") << QByteArray();
    // [MS-NLMP] 4.2.4 TargetInfo
    QTest::newRow("document") << targetInfo();
    QTest::newRow("odd length") << hex("01 02 03 04 05");
    // This is more than a 16-bit length can express. The response function itself sets no such
    // limit and returns 16 + 32 + 70000 = 70048 bytes; the limit belongs to getAuth, which has to
    // fit the response into a message.
    QTest::newRow("large") << QByteArray(70000, 'x');
}

void tst_ZNTLMHashes::ntlmv2ResponseStructure()
{
    QFETCH(QByteArray, targetInfo);
    const QByteArray server = serverChallenge();
    const unsigned char *challenge = bytes(server);

    // The clock is read before and after the call, so a second that turns over in between cannot
    // fail the test. Both bounds are whole seconds, and a time stamp carrying a fraction could
    // exceed the later one.
    const quint64 before = ZNTLMPrivate::fileTime(QDateTime::currentSecsSinceEpoch());
    const QByteArray response = ZNTLM::getNTLMv2Response(userDomain(), user(), password(), targetInfo, challenge);
    const quint64 after = ZNTLMPrivate::fileTime(QDateTime::currentSecsSinceEpoch());

    // A 16-byte proof is followed by 28 fixed bytes, the target information and 4 zero bytes. With
    // the 36 bytes of the document's target information that makes 84.
    QCOMPARE(response.size(), 16 + 32 + targetInfo.size());
    const QByteArray blob = response.mid(16);
    QCOMPARE(blob.left(8).toHex(), QByteArray("0101000000000000"));
    // Within the blob the time is at 8, the client challenge at 16, four zero bytes at 24 and the
    // target information at 28.
    const quint64 timeStamp = qFromLittleEndian<quint64>(blob.constData() + 8);
    QVERIFY2(timeStamp >= before && timeStamp <= after, QByteArray::number(timeStamp));
    QCOMPARE(blob.mid(24, 4).toHex(), QByteArray("00000000"));
    QVERIFY(blob.mid(28, targetInfo.size()) == targetInfo);
    QCOMPARE(blob.right(4).toHex(), QByteArray("00000000"));

    const QByteArray v2Hash = ZNTLM::ntlmv2Hash(userDomain(), user(), password());
    // lmv2Response returns the proof followed by the data it was given, so with the blob as data
    // it must reproduce the entire response.
    QVERIFY(ZNTLM::lmv2Response(v2Hash, blob, challenge) == response);

    const QByteArray again = ZNTLM::getNTLMv2Response(userDomain(), user(), password(), targetInfo, challenge);
    // Only the client challenge is compared, because two calls within one second may carry the
    // same time. It sits at 16 in the blob and at 16 + 16 = 32 in the response.
    QVERIFY(again.mid(16 + 16, 8) != blob.mid(16, 8));
}

void tst_ZNTLMHashes::desLengthRules_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("encrypted");

    QTest::newRow("empty") << 0 << 0;
    // Input that is not empty but shorter than one block is reported as -1, to tell it apart from
    // the 0 for no input. From 8 bytes on the result counts the bytes in whole blocks, so 12 gives
    // 8 and 17 gives 16.
    QTest::newRow("one byte") << 1 << -1;
    QTest::newRow("seven bytes") << 7 << -1;
    QTest::newRow("one block") << 8 << 8;
    QTest::newRow("block and a half") << 12 << 8;
    QTest::newRow("two blocks") << 16 << 16;
    QTest::newRow("two blocks and a byte") << 17 << 16;
}

void tst_ZNTLMHashes::desLengthRules()
{
    QFETCH(int, length);
    QFETCH(int, encrypted);

    // [MS-NLMP] 4.2.1 ServerChallenge as a key, the same block repeated
    const QByteArray key = serverChallenge();
    const QByteArray plain = QByteArray("KGS!@#$%KGS!@#$%KGS!@#$%").left(length);
    QByteArray data = plain;
    const ZNTLMPrivate::Des des(bytes(key));
    QCOMPARE(des.encrypt(reinterpret_cast<unsigned char *>(data.data()), data.size()), encrypted);

    // A result of -1 becomes 0 here, so the next check then requires that the entire input was
    // left as it was.
    const int whole = qMax(encrypted, 0);
    // A partial block at the end is neither encrypted nor padded.
    QCOMPARE(data.mid(whole), plain.mid(whole));
    for (int at = 0; at < whole; at += 8) {
        QVERIFY(data.mid(at, 8) != plain.mid(at, 8));
        // Each block on its own: equal blocks encrypt alike.
        QCOMPARE(data.mid(at, 8).toHex(), data.left(8).toHex());
    }
}

void tst_ZNTLMHashes::desIgnoresParityBits()
{
    // Two different keys could in principle encrypt one block alike, which would fail the last
    // check by chance; with a fixed seed the outcome is the same on every run.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 50; ++round) {
        unsigned char key[8];
        unsigned char flipped[8];
        unsigned char other[8];
        for (int i = 0; i < 8; ++i) {
            key[i] = uchar(random.bounded(256));
            // The lowest bit of each key byte is its parity bit, and DES leaves it out of the key,
            // so flipping all eight must change nothing.
            flipped[i] = key[i] ^ 0x01;
            other[i] = key[i];
        }
        // The top bit does belong to the key. Over 50 rounds each of the eight byte positions gets
        // its turn at least six times.
        other[round % 8] ^= 0x80;
        // Encryption overwrites its input, so each key needs a copy of the same block.
        unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        unsigned char c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ZNTLMPrivate::Des(key).encrypt(a, 8);
        ZNTLMPrivate::Des(flipped).encrypt(b, 8);
        ZNTLMPrivate::Des(other).encrypt(c, 8);
        QVERIFY(memcmp(a, b, 8) == 0);
        QVERIFY(memcmp(a, c, 8) != 0);
    }
}

void tst_ZNTLMHashes::keySpreading_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("spread");

    // Each group of 7 key bits fills the upper bits of one byte, and the lowest bit is chosen to
    // make the number of set bits odd: seven zeros give 01, seven ones give fe.
    QTest::newRow("zeros") << hex("00 00 00 00 00 00 00") << hex("01 01 01 01 01 01 01 01");
    QTest::newRow("ones") << hex("ff ff ff ff ff ff ff") << hex("fe fe fe fe fe fe fe fe");
    // 1000 0000 0100 0000 0010 ... : one bit at the top of each 7-bit group
    QTest::newRow("one bit per byte") << hex("81 02 04 08 10 20 40") << hex("80 80 80 80 80 80 80 80");
    // The last key bit lands just above the parity bit, giving 02. One bit is then set already, so
    // the parity bit stays 0 where the other bytes have 1.
    QTest::newRow("low bits") << hex("00 00 00 00 00 00 01") << hex("01 01 01 01 01 01 01 02");
}

void tst_ZNTLMHashes::keySpreading()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, spread);

    unsigned char out[8];
    ZNTLMPrivate::Des::spreadKey(bytes(key), out);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 8).toHex(), spread.toHex());
}

void tst_ZNTLMHashes::keySpreadingKeepsEveryBit()
{
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        unsigned char key[7];
        for (unsigned char &byte : key) {
            byte = uchar(random.bounded(256));
        }
        unsigned char spread[8];
        ZNTLMPrivate::Des::spreadKey(key, spread);

        // Both sides are packed into 56-bit numbers, 7 bytes of 8 bits against 8 bytes of 7 bits,
        // so a lost, doubled or misplaced bit shows as a difference.
        quint64 in = 0;
        quint64 out = 0;
        for (int i = 0; i < 7; ++i) {
            in = (in << 8) | key[i];
        }
        for (int i = 0; i < 8; ++i) {
            // The shift to the right drops the parity bit and leaves the 7 key bits.
            out = (out << 7) | (spread[i] >> 1);
            // The text is what a failure prints; the rule is an odd number of set bits in every
            // byte.
            QVERIFY2(qPopulationCount(quint32(spread[i])) % 2 == 1, "even parity");
        }
        QCOMPARE(out, in);
    }
}

void tst_ZNTLMHashes::hmacMd5_data()
{
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("dataSize");

    // Key sizes around the 64-byte block, where a longer key is hashed first.
    for (int keySize : {0, 1, 16, 63, 64, 65, 200}) {
        for (int dataSize : {0, 8, 100}) {
            QTest::addRow("key %d, data %d", keySize, dataSize) << keySize << dataSize;
        }
    }
}

void tst_ZNTLMHashes::hmacMd5()
{
    QFETCH(int, keySize);
    QFETCH(int, dataSize);

    // The seed comes from the sizes, so each row has bytes of its own that return on the next run;
    // key 64 with data 8 gives 64008, for example.
    QRandomGenerator random(quint32(keySize * 1000 + dataSize));
    QByteArray key(keySize, Qt::Uninitialized);
    QByteArray data(dataSize, Qt::Uninitialized);
    for (char &c : key) {
        c = char(random.bounded(256));
    }
    for (char &c : data) {
        c = char(random.bounded(256));
    }
    // The argument orders differ: hmacMd5 takes the key first, Qt's function takes the message
    // first.
    QCOMPARE(ZNTLMPrivate::hmacMd5(key, data).toHex(), QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Md5).toHex());
}

VESK_TEST_MAIN(tst_ZNTLMHashes)

#include "tst_zntlmhashes.moc"
