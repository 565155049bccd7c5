/*
 * Holds the WorkerProtocol functions to a fixed byte layout, with payloads put together by hand as
 * the reference. A Layout wraps one message as its packed bytes and a closure that unpacks a
 * payload and packs the outcome again, so that very different types share one table of rows. That
 * table is compared byte for byte, then cut at each length, then spoilt at random. A failed read
 * must return false and leave its output as default-constructed. AllocationProbe checks that
 * announced counts do not turn into large allocations; the closing cases cover the stream
 * operators and merging of MetaData.
 */
#include "workerprotocol_p.h"

#include "allocationprobe.h"
#include "streambytes.h"
#include "vesktest.h"

#include <QDataStream>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

#include <sys/stat.h>

using namespace Vesk;
namespace WP = Vesk::WorkerProtocol;
using StreamBytes::be16;
using StreamBytes::be32;
using StreamBytes::be64;
using StreamBytes::str;

namespace
{
// Payload bytes written out by hand from the layouts, integers and strings
// as in streambytes.h; byte arrays and URLs as a length and the bytes, a null
// array as length 0xffffffff.
QByteArray bytes(const QByteArray &data)
{
    // A null array has size 0 just like an empty one, so the null test decides between ffffffff
    // and 00000000; the length alone could not tell them apart.
    return data.isNull() ? be32(0xffffffff) : be32(quint32(data.size())) + data;
}

QByteArray url(const char *text)
{
    return bytes(QByteArray(text));
}

QUrl u(const char *text)
{
    return QUrl(QString::fromLatin1(text));
}

// One payload layout: what the helper packed, and a reader that unpacks a
// payload and packs again whatever it got, so that every field it read
// shows in bytes.
struct Layout {
    // Stays empty in rows that exercise the reader alone, such as the hand-made layouts in
    // badCounts_data().
    QByteArray packed;
    // Takes the payload first and the output second, and returns what the reader returned. The
    // layouts used for cutting and spoiling fill the output after a failed read too, because the
    // tests compare it with emptyRepack().
    std::function<bool(const QByteArray &, QByteArray &)> unpackAndRepack;
};

// For types that have pack() and unpack() overloads. The value matters for the packed bytes alone:
// the closure captures nothing and starts from a fresh T on each call, so nothing carries over
// between payloads.
template<typename T>
Layout structLayout(const T &value)
{
    Layout layout;
    layout.packed = WP::pack(value);
    layout.unpackAndRepack = [](const QByteArray &payload, QByteArray &repacked) {
        T out;
        const bool ok = WP::unpack(payload, out);
        // Packed whether or not the read succeeded; otherwise a field left half-read by a failure
        // would go unseen.
        repacked = WP::pack(out);
        return ok;
    };
    return layout;
}

// For types whose functions have names of their own, such as packUrl and unpackUrl. The closure
// keeps copies of both functions, so it stays usable after this call has returned.
template<typename T, typename Pack, typename Unpack>
Layout valueLayout(const T &value, Pack pack, Unpack unpack)
{
    Layout layout;
    layout.packed = pack(value);
    layout.unpackAndRepack = [pack, unpack](const QByteArray &payload, QByteArray &repacked) {
        // The braces matter for bool, qint32 and the other plain numbers: without them a failed
        // read would leave an indeterminate value to be packed.
        T out{};
        const bool ok = unpack(payload, out);
        repacked = pack(out);
        return ok;
    };
    return layout;
}

QByteArray emptyRepack(const Layout &layout)
{
    // What a reader leaves behind when it fails: its output as default-constructed.
    QByteArray repacked;
    // An empty payload is too short for the layouts in payloads_data(), so the read fails and the
    // closure packs the defaults. The result is ignored here; truncatedPayloads() checks the
    // failure itself at length 0.
    layout.unpackAndRepack(QByteArray(), repacked);
    return repacked;
}

UDSEntry sampleEntry()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("a"));
    entry.fastInsert(UDSEntry::UDS_SIZE, 2LL);
    return entry;
}

// A field count, then for each field its 32-bit id and its value: a string for the name, 64 bits
// for the size. That makes 4 + (4 + 6) + (4 + 8) = 26 bytes, in the order sampleEntry() inserts
// the fields.
const QByteArray sampleEntryBytes = be32(2) + be32(0x01000006) + str(QStringLiteral("a")) + be32(0x02000001) + be64(2);
}

// QFETCH and addColumn need Layout as a metatype, and the macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)

class tst_WorkerProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs these slots in the order of declaration and takes the rows of a test from the
    // slot of the same name ending in _data.
    void payloads_data();
    void payloads();
    void truncatedPayloads_data();
    void truncatedPayloads();
    void garbagePayloads_data();
    void garbagePayloads();
    void shortForms();
    void putFlags();
    void listEntries();
    void hostInfo();
    void badCounts_data();
    void badCounts();
    void unknownEnumValues_data();
    void unknownEnumValues();
    void timeZones();
    void zoneNamesCannotReachOtherFiles_data();
    void zoneNamesCannotReachOtherFiles();
    void metaDataStreamForm();
    void metaDataRoundTrip();
    void metaDataCutShortIsEmpty_data();
    void metaDataCutShortIsEmpty();
    void metaDataRepeatedKey();
    void metaDataMerge();
};

// The truncation and garbage tests call this too, so a new row must meet their terms as well: its
// golden bytes hold the whole payload with the optional field present, and a cut at a length other
// than "required" must make the reader fail.
void tst_WorkerProtocol::payloads_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QByteArray>("golden");
    // Bytes of the fields that must be there; -1 when all must.
    QTest::addColumn<int>("required");

    const QByteArray fileA = url("file:///tmp/a");
    const QByteArray fileB = url("file:///tmp/b");

    // The last string is null, not empty, so it is written as a bare ffffffff with no characters
    // behind it.
    QTest::newRow("CMD_SET_HOST") << structLayout(WP::SetHostArgs{QStringLiteral("ftp.example.org"), 21, QStringLiteral("joe"), QString()})
                                  << str(QStringLiteral("ftp.example.org")) + be16(21) + str(QStringLiteral("joe")) + be32(0xffffffff) << -1;
    QTest::newRow("CMD_APP_CONNECT") << valueLayout(QStringLiteral("local:/run/app.socket"), WP::packString, WP::unpackString)
                                     << str(QStringLiteral("local:/run/app.socket")) << -1;
    QTest::newRow("CMD_GET, CMD_STAT, CMD_HOLD, ...") << valueLayout(u("file:///tmp/a"), WP::packUrl, WP::unpackUrl) << fileA << -1;
    // A zero byte has to be written as QByteArray(1, 0). Appending the literal "\x00" would add
    // nothing, since a C string ends at its first zero.
    QTest::newRow("CMD_PUT") << structLayout(WP::PutArgs{u("file:///tmp/a"), true, false, 0644}) << fileA + "\x01" + QByteArray(1, 0) + be32(0644)
                             << -1;
    QTest::newRow("CMD_MKDIR, CMD_CHMOD") << structLayout(WP::UrlPermissionsArgs{u("file:///tmp/a"), 0755}) << fileA + be32(0755) << -1;
    QTest::newRow("CMD_RENAME") << structLayout(WP::RenameArgs{u("file:///tmp/a"), u("file:///tmp/b"), true}) << fileA + fileB + "\x01" << -1;
    QTest::newRow("CMD_COPY") << structLayout(WP::CopyArgs{u("file:///tmp/a"), u("file:///tmp/b"), -1, false})
                              << fileA + fileB + be32(0xffffffff) + QByteArray(1, 0) << -1;
    // The flag at the end may be missing. The golden payload has 18 bytes, and the first 17, the
    // URL alone, must still be readable.
    QTest::newRow("CMD_DEL") << structLayout(WP::DelArgs{u("file:///tmp/a"), true}) << fileA + "\x01" << fileA.size();
    // A date is a 64-bit Julian day, milliseconds since midnight and a byte for the time
    // specification. 1970-01-01 is day 2440588, so the second of January gives 2440589; one second
    // past midnight gives 1000; 1 stands for UTC.
    QTest::newRow("CMD_SET_MODIFICATION_TIME")
        << structLayout(WP::SetModificationTimeArgs{u("file:///tmp/a"), QDateTime(QDate(1970, 1, 2), QTime(0, 0, 1), Qt::UTC)})
        << fileA + be64(2440589) + be32(1000) + "\x01" << -1;
    // The pairs are given with "b" first but expected with "a" first: the map writes them in key
    // order, so the order of insertion must not show in the bytes.
    QTest::newRow("CMD_META_DATA, CMD_CONFIG, INF_META_DATA")
        << valueLayout(MetaData{{QStringLiteral("b"), QStringLiteral("y")}, {QStringLiteral("a"), QStringLiteral("x")}}, WP::packMetaData, WP::unpackMetaData)
        << be32(2) + str(QStringLiteral("a")) + str(QStringLiteral("x")) + str(QStringLiteral("b")) + str(QStringLiteral("y")) << -1;
    QTest::newRow("CMD_SYMLINK") << structLayout(WP::SymlinkArgs{QStringLiteral("../t"), u("file:///tmp/a"), false})
                                 << str(QStringLiteral("../t")) + fileA + QByteArray(1, 0) << -1;
    QTest::newRow("CMD_MESSAGE_BOX_ANSWER") << valueLayout(qint32(5), WP::packInt32, WP::unpackInt32) << be32(5) << -1;
    // Each request carries its own metadata count. The second one has no metadata and still writes
    // a zero count, without which the reader would lose its place in the list.
    QTest::newRow("CMD_MULTI_GET") << structLayout(QList<WP::MultiGetRequest>{{u("file:///tmp/a"), MetaData{{QStringLiteral("k"), QStringLiteral("v")}}},
                                                                            {u("file:///tmp/b"), MetaData()}})
                                   << be32(2) + fileA + be32(1) + str(QStringLiteral("k")) + str(QStringLiteral("v")) + fileB + be32(0) << -1;
    QTest::newRow("CMD_OPEN") << structLayout(WP::OpenArgs{u("file:///tmp/a"), QIODevice::ReadWrite}) << fileA + be32(3) << -1;
    QTest::newRow("CMD_CHOWN") << structLayout(WP::ChownArgs{u("file:///tmp/a"), QStringLiteral("joe"), QStringLiteral("staff")})
                               << fileA + str(QStringLiteral("joe")) + str(QStringLiteral("staff")) << -1;
    // The value needs more than 32 bits, so a size narrowed on the way would come out as different
    // bytes.
    QTest::newRow("CMD_READ, CMD_SEEK, CMD_TRUNCATE, sizes") << valueLayout(filesize_t(0x123456789aULL), WP::packSize, WP::unpackSize)
                                                             << be64(0x123456789aULL) << -1;
    QTest::newRow("INF_NETWORK_ANSWER") << valueLayout(true, WP::packBool, WP::unpackBool) << QByteArray("\x01") << -1;
    QTest::newRow("MSG_PRIVILEGE_OPERATION answer")
        << structLayout(WP::PrivilegeOperationAnswer{OperationAllowed, QStringLiteral("Title"), QStringLiteral("Text")})
        << be32(1) + str(QStringLiteral("Title")) + str(QStringLiteral("Text")) << -1;
    QTest::newRow("INF_SPEED") << valueLayout(quint32(0xfffffffe), WP::packUInt32, WP::unpackUInt32) << be32(0xfffffffe) << -1;
    // The request up to its optional last string. It serves both as the start of the golden bytes
    // and, through its size, as the shortest length that must be readable.
    const QByteArray boxHead =
        be32(10) + str(QStringLiteral("Text")) + str(QStringLiteral("Title")) + str(QStringLiteral("Continue")) + str(QStringLiteral("Cancel"));
    QTest::newRow("INF_MESSAGE_BOX") << structLayout(WP::MessageBoxRequest{10,
                                                                          QStringLiteral("Text"),
                                                                          QStringLiteral("Title"),
                                                                          QStringLiteral("Continue"),
                                                                          QStringLiteral("Cancel"),
                                                                          QStringLiteral("askAgain")})
                                     << boxHead + str(QStringLiteral("askAgain")) << boxHead.size();
    QTest::newRow("MSG_ERROR") << structLayout(WP::ErrorReply{143, QStringLiteral("died")}) << be32(143) + str(QStringLiteral("died")) << -1;
    QTest::newRow("MSG_STAT_ENTRY") << valueLayout(sampleEntry(), WP::packEntry, WP::unpackEntry) << sampleEntryBytes << -1;
    // The protocol name is a byte array and not a UTF-16 string, so "ftp" takes 4 + 3 bytes here,
    // where a string would take 4 + 6.
    const QByteArray statusHead = be64(4242) + bytes("ftp") + str(QStringLiteral("host")) + "\x01";
    QTest::newRow("MSG_SLAVE_STATUS") << structLayout(WP::SlaveStatus{4242, "ftp", QStringLiteral("host"), true, u("ftp://host/f")})
                                      << statusHead + url("ftp://host/f") << statusHead.size();
    QTest::newRow("MSG_REQUEST_NETWORK, MSG_DROP_NETWORK") << structLayout(WP::NetworkRequest{QStringLiteral("host"), QStringLiteral("ftp4242")})
                                                           << str(QStringLiteral("host")) + str(QStringLiteral("ftp4242")) << -1;
    QTest::newRow("MSG_SLAVE_STATUS_FULL") << structLayout(WP::SlaveStatusFull{-1, "ftp", QString(), false, true, u("ftp://host/f"), true})
                                           << be64(0xffffffffffffffffULL) + bytes("ftp") + be32(0xffffffff) + QByteArray(1, 0) + "\x01"
            + url("ftp://host/f") + "\x01"
                                           << -1;

    QHostInfo info;
    info.setHostName(QStringLiteral("example.org"));
    info.setAddresses({QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("10.0.0.2"))});
    info.setError(QHostInfo::NoError);
    info.setErrorString(QLatin1String(""));
    Layout hostInfo;
    hostInfo.packed = WP::packHostInfo(info);
    // A fresh QHostInfo has an error text of its own, which would get into the repacked bytes. The
    // text is therefore set before the read and again after a failed one, so that any two failures
    // compare equal. After a successful read it is left alone, and the text from the payload is
    // what gets checked.
    hostInfo.unpackAndRepack = [](const QByteArray &payload, QByteArray &repacked) {
        QHostInfo out;
        out.setErrorString(QLatin1String(""));
        const bool ok = WP::unpackHostInfo(payload, out);
        if (!ok) {
            out.setErrorString(QLatin1String(""));
        }
        repacked = WP::packHostInfo(out);
        return ok;
    };
    QTest::newRow("CMD_HOST_INFO") << hostInfo
                                   << str(QStringLiteral("example.org")) + be32(2) + QByteArray(1, 0) + be32(0x7f000001) + QByteArray(1, 0)
            + be32(0x0a000002) + be32(0) + str(QLatin1String(""))
                                   << -1;
}

void tst_WorkerProtocol::payloads()
{
    QFETCH(Layout, layout);
    QFETCH(QByteArray, golden);

    QCOMPARE(layout.packed.toHex(), golden.toHex());

    QByteArray repacked;
    QVERIFY(layout.unpackAndRepack(golden, repacked));
    QCOMPARE(repacked.toHex(), golden.toHex());

    // A receiver ignores what it does not read.
    QVERIFY(layout.unpackAndRepack(golden + QByteArray("\x00\xff\x7f", 3), repacked));
    QCOMPARE(repacked.toHex(), golden.toHex());
}

void tst_WorkerProtocol::truncatedPayloads_data()
{
    payloads_data();
}

// Tries each proper prefix of the golden bytes. A "required" of -1 never equals a length, so in
// such rows each cut must fail; for CMD_DEL lengths 0 to 16 must fail and 17 must pass.
void tst_WorkerProtocol::truncatedPayloads()
{
    QFETCH(Layout, layout);
    QFETCH(QByteArray, golden);
    QFETCH(int, required);

    const QByteArray empty = emptyRepack(layout);
    for (int length = 0; length < golden.size(); ++length) {
        QByteArray repacked;
        const bool ok = layout.unpackAndRepack(golden.left(length), repacked);
        if (length == required) {
            // The short form without the optional last field.
            QVERIFY2(ok, qPrintable(QString::number(length)));
            // Limited to the required bytes because the repacked form writes the optional field
            // again with its default, which may differ from the golden one: a delete flag of 1
            // comes back as 0.
            QVERIFY(golden.startsWith(repacked.left(required)));
        } else {
            QVERIFY2(!ok, qPrintable(QString::number(length)));
            // The fields in front of the cut were readable, yet none of them may show in the
            // output.
            QCOMPARE(repacked.toHex(), empty.toHex());
        }
    }
}

void tst_WorkerProtocol::garbagePayloads_data()
{
    payloads_data();
}

// Rounds take turns: up to 79 random bytes, the golden payload with one to three bytes
// overwritten, and the same cut to a random length. The spoilt golden payloads get deeper into a
// reader than pure noise, which tends to fail at the first length.
void tst_WorkerProtocol::garbagePayloads()
{
    QFETCH(Layout, layout);
    QFETCH(QByteArray, golden);

    // The fixed seed gives the same payloads on each run, so a failing round can be repeated.
    QRandomGenerator random(7919);
    const QByteArray empty = emptyRepack(layout);
    AllocationProbe::reset();
    for (int round = 0; round < 1500; ++round) {
        QByteArray payload;
        if (round % 3 == 0) {
            payload.resize(int(random.bounded(80)));
            for (char &c : payload) {
                c = char(random.bounded(256));
            }
        } else {
            payload = golden;
            const int spoilt = 1 + int(random.bounded(3));
            for (int i = 0; i < spoilt && !payload.isEmpty(); ++i) {
                payload[int(random.bounded(payload.size()))] = char(random.bounded(256));
            }
            if (round % 3 == 2) {
                // bounded() excludes its upper limit; the + 1 lets the full length come up too,
                // and keeps the argument above zero.
                payload.truncate(int(random.bounded(payload.size() + 1)));
            }
        }
        QByteArray repacked;
        // A spoilt payload may still be valid, for instance when just a letter of a string
        // changed, so success proves nothing either way. The check is for what a failure leaves
        // behind.
        if (!layout.unpackAndRepack(payload, repacked)) {
            QCOMPARE(repacked.toHex(), empty.toHex());
        }
    }
    // Covers the largest single allocation over all 1500 rounds. A reader that reserved memory for
    // an announced length before looking at the bytes present would soon go past it.
    QVERIFY(AllocationProbe::largest() < 64 * 1024);
}

void tst_WorkerProtocol::shortForms()
{
    // An HTTP delete sends the URL alone.
    WP::DelArgs del{u("file:///x"), true};
    // The flag starts as true, so it turns false only if the reader resets the missing field
    // instead of keeping what the caller had.
    QVERIFY(WP::unpack(url("http://h/x"), del));
    QCOMPARE(del.url, u("http://h/x"));
    QVERIFY(!del.isFile);

    WP::MessageBoxRequest box;
    box.dontAskAgainName = QStringLiteral("stale");
    QVERIFY(WP::unpack(be32(3) + str(QStringLiteral("t")) + str(QString()) + str(QString()) + str(QString()), box));
    QCOMPARE(box.type, 3);
    QCOMPARE(box.text, QStringLiteral("t"));
    QVERIFY(box.dontAskAgainName.isEmpty());

    WP::SlaveStatus status;
    status.onHoldUrl = u("ftp://stale/");
    // The payload ends after the connected byte. The stale URL set above must be cleared, or a
    // reused SlaveStatus would report a held URL that was never sent.
    QVERIFY(WP::unpack(be64(7) + bytes("ftp") + str(QStringLiteral("h")) + QByteArray(1, 0), status));
    QCOMPARE(status.pid, qint64(7));
    QCOMPARE(status.protocol, QByteArray("ftp"));
    QVERIFY(!status.connected);
    QVERIFY(status.onHoldUrl.isEmpty());
}

void tst_WorkerProtocol::putFlags()
{
    QCOMPARE(int(WP::PutArgs({QUrl(), false, false, -1}).flags()), 0);
    QCOMPARE(int(WP::PutArgs({QUrl(), true, false, -1}).flags()), int(Overwrite));
    QCOMPARE(int(WP::PutArgs({QUrl(), true, true, -1}).flags()), int(Overwrite | Resume));

    // Any non-zero byte counts as set.
    WP::PutArgs args;
    QVERIFY(WP::unpack(url("file:///a") + "\x07\xff" + be32(0600), args));
    QCOMPARE(int(args.flags()), int(Overwrite | Resume));
    QCOMPARE(args.permissions, 0600);
}

// A listing has no count in front: entries follow one another until the payload ends. That is why
// an empty payload is a valid empty list here, while the single-entry reader must refuse one.
void tst_WorkerProtocol::listEntries()
{
    UDSEntryList entries;
    QVERIFY(WP::unpackEntries(QByteArray(), entries));
    QVERIFY(entries.isEmpty());
    QVERIFY(WP::packEntries(UDSEntryList()).isEmpty());

    UDSEntry dot;
    dot.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("."));
    // An entry without fields is still four bytes, its zero count, so it survives the round trip
    // as the third element.
    const UDSEntryList list{sampleEntry(), dot, UDSEntry()};
    const QByteArray payload = WP::packEntries(list);
    QCOMPARE(payload.toHex(),
             (sampleEntryBytes + be32(1) + be32(0x01000006) + str(QStringLiteral(".")) + be32(0)).toHex());
    QVERIFY(WP::unpackEntries(payload, entries));
    QCOMPARE(entries, list);

    // Cut between entries, the payload is a shorter listing; cut inside one, it is broken.
    for (int length = 1; length < payload.size(); ++length) {
        // The entries take 26, 14 and 4 bytes, 44 in all, so the inner boundaries are at 26 and
        // 40. A cut at 26 gives one entry and a cut at 40 gives two; any other cut fails and
        // empties the list, dropping the entries already read.
        const bool boundary = length == sampleEntryBytes.size() || length == payload.size() - 4;
        QCOMPARE(WP::unpackEntries(payload.left(length), entries), boundary);
        QCOMPARE(entries.size(), boundary ? (length == sampleEntryBytes.size() ? 1 : 2) : 0);
    }
}

// Covers what the fixed bytes in payloads_data() do not: IPv6 addresses, one of them with a scope,
// and a lookup that ended in an error.
void tst_WorkerProtocol::hostInfo()
{
    QHostInfo info;
    info.setHostName(QStringLiteral("nowhere.example"));
    info.setAddresses({QHostAddress(QStringLiteral("fe80::1%1")), QHostAddress(QStringLiteral("::1"))});
    info.setError(QHostInfo::HostNotFound);
    info.setErrorString(QStringLiteral("Host not found"));

    QHostInfo back;
    QVERIFY(WP::unpackHostInfo(WP::packHostInfo(info), back));
    QCOMPARE(back.hostName(), info.hostName());
    QCOMPARE(back.addresses(), info.addresses());
    QCOMPARE(back.error(), QHostInfo::HostNotFound);
    QCOMPARE(back.errorString(), info.errorString());
}

// Payloads that announce more than they hold, or hold values no reader can accept. The counts sit
// at the edges of the 32-bit range, where signed and unsigned readings differ: ffffffff is -1 or
// the largest count.
void tst_WorkerProtocol::badCounts_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QByteArray>("payload");

    Layout hostInfo;
    hostInfo.unpackAndRepack = [](const QByteArray &payload, QByteArray &) {
        QHostInfo out;
        return WP::unpackHostInfo(payload, out);
    };
    const QByteArray address = QByteArray(1, 0) + be32(0x7f000001);
    QTest::newRow("host addresses, huge count") << hostInfo << str(QStringLiteral("h")) + be32(0x7fffffff) + address + be32(0) + str(QString());
    QTest::newRow("host addresses, most counts") << hostInfo << str(QStringLiteral("h")) + be32(0xffffffff) + address + be32(0) + str(QString());
    QTest::newRow("host addresses, one too many") << hostInfo << str(QStringLiteral("h")) + be32(2) + address;
    QTest::newRow("host address of unknown protocol") << hostInfo << str(QStringLiteral("h")) + be32(1) + "\x09" + be32(0) + str(QString());

    const Layout multiGet = structLayout(QList<WP::MultiGetRequest>());
    const QByteArray request = url("file:///a") + be32(0);
    QTest::newRow("multi-get, negative count") << multiGet << be32(0xffffffff) + request;
    QTest::newRow("multi-get, huge count") << multiGet << be32(0x7fffffff) + request;
    QTest::newRow("multi-get, one too many") << multiGet << be32(2) + request;
    // The outer count is right and the bad one is nested inside the first request, so the failure
    // has to travel out of the inner reader.
    QTest::newRow("multi-get, huge metadata count") << multiGet << be32(1) + url("file:///a") + be32(0xffffffff) + str(QStringLiteral("k"));

    const Layout metaData = valueLayout(MetaData(), WP::packMetaData, WP::unpackMetaData);
    QTest::newRow("metadata, most counts") << metaData << be32(0xffffffff) + str(QStringLiteral("k")) + str(QStringLiteral("v"));
    // The length is even, so a check for whole UTF-16 units would let it pass; it has to fail
    // because nothing follows.
    QTest::newRow("metadata, key of huge length") << metaData << be32(1) + be32(0x7ffffffe);

    const Layout entry = valueLayout(UDSEntry(), WP::packEntry, WP::unpackEntry);
    QTest::newRow("entry, negative count") << entry << be32(0xfffffffe) + be32(UDSEntry::UDS_SIZE) + be64(1);
    QTest::newRow("entry, huge count") << entry << be32(0x7fffffff) + be32(UDSEntry::UDS_SIZE) + be64(1);

    Layout entries;
    // badCounts() expects false. The list starts with one entry, and the closure returns false
    // only when the read failed and the list was emptied as well, so both are checked by the one
    // result.
    entries.unpackAndRepack = [](const QByteArray &payload, QByteArray &) {
        UDSEntryList out{UDSEntry()};
        const bool ok = WP::unpackEntries(payload, out);
        return ok || !out.isEmpty();
    };
    QTest::newRow("entries, huge count after a good one") << entries << sampleEntryBytes + be32(0x7fffffff) + be32(UDSEntry::UDS_SIZE);
    QTest::newRow("entries, negative count") << entries << be32(0x80000000);

    // String lengths count bytes, and a UTF-16 unit takes two, so a length of 3 is invalid
    // although three bytes are there.
    QTest::newRow("string of odd length") << valueLayout(QString(), WP::packString, WP::unpackString) << be32(3) + "abc";
    QTest::newRow("protocol name of huge length")
        << structLayout(WP::SlaveStatusFull()) << be64(1) + be32(0xfffffff0) + "ftp";
}

void tst_WorkerProtocol::badCounts()
{
    QFETCH(Layout, layout);
    QFETCH(QByteArray, payload);

    AllocationProbe::reset();
    QByteArray repacked;
    QVERIFY(!layout.unpackAndRepack(payload, repacked));
    // These payloads are well under a hundred bytes, so anything near the limit would come from
    // trusting an announced count. The probe is reset after the row is fetched, which keeps the
    // fetching out of the figure.
    QVERIFY(AllocationProbe::largest() < 4096);
}

// The flag picks the reader: true for a privilege answer, false for a host lookup. QHostInfo's
// errors run from 0 to 2, so 3 and -1 are the nearest values outside.
void tst_WorkerProtocol::unknownEnumValues_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("privilegeAnswer");

    QTest::newRow("privilege status 0") << be32(0) + str(QString()) + str(QString()) << true;
    QTest::newRow("privilege status 4") << be32(4) + str(QString()) + str(QString()) << true;
    QTest::newRow("host lookup error 3") << str(QStringLiteral("h")) + be32(0) + be32(3) + str(QString()) << false;
    QTest::newRow("host lookup error -1") << str(QStringLiteral("h")) + be32(0) + be32(0xffffffff) + str(QString()) << false;
}

void tst_WorkerProtocol::unknownEnumValues()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, privilegeAnswer);

    if (privilegeAnswer) {
        WP::PrivilegeOperationAnswer answer;
        QVERIFY(!WP::unpack(payload, answer));
        // A refused answer must read as "not allowed", so that a caller who overlooks the return
        // value does not take it for a permission.
        QCOMPARE(answer.status, OperationNotAllowed);
    } else {
        QHostInfo info;
        QVERIFY(!WP::unpackHostInfo(payload, info));
        QCOMPARE(info.error(), QHostInfo::NoError);
    }
}

void tst_WorkerProtocol::timeZones()
{
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) {
        QSKIP("The system has no time zone database");
    }
    const QDateTime inZone(QDate(2021, 6, 1), QTime(12, 30), berlin);
    const QDateTime withOffset(QDate(2021, 6, 1), QTime(12, 30), Qt::OffsetFromUTC, 3600);
    for (const QDateTime &time : {inZone, withOffset}) {
        WP::SetModificationTimeArgs args;
        QVERIFY(WP::unpack(WP::pack(WP::SetModificationTimeArgs{u("file:///a"), time}), args));
        QCOMPARE(args.mtime, time);
        // QDateTime compares points in time, so the line above would also accept the same moment
        // in UTC. This one makes sure the kind of time specification came through too.
        QCOMPARE(args.mtime.timeSpec(), time.timeSpec());
    }
}

void tst_WorkerProtocol::zoneNamesCannotReachOtherFiles_data()
{
    QTest::addColumn<bool>("offsetForm");
    QTest::newRow("zone name") << false;
    QTest::newRow("offset zone name") << true;
}

void tst_WorkerProtocol::zoneNamesCannotReachOtherFiles()
{
    QFETCH(bool, offsetForm);

    // Opening a FIFO blocks until someone writes to it: a reader that let
    // the name through would hang here.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("zone"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QByteArray zone;
    // The parent steps lead from a zone folder up to the root, where further ".." have no effect,
    // and the absolute path of the FIFO then leads down to it.
    const QString viaParents = QStringLiteral("../../../../../../../..") + fifo;
    if (offsetForm) {
        // The stream form QTimeZone uses for a custom UTC offset: a marker, then the id, the
        // offset, two names, a country and a comment. The path takes the place of the id.
        zone = str(QStringLiteral("OffsetFromUtc")) + str(viaParents) + be32(0) + str(QString()) + str(QString()) + be32(0) + str(QString());
    } else {
        zone = str(viaParents);
    }
    // The byte 3 is Qt::TimeZone, which announces that a zone follows the date and time.
    const QByteArray payload = url("file:///a") + be64(2440589) + be32(0) + "\x03" + zone;
    WP::SetModificationTimeArgs args;
    QVERIFY(!WP::unpack(payload, args));
    QVERIFY(!args.mtime.isValid());

    const QByteArray absolute = url("file:///a") + be64(2440589) + be32(0) + "\x03" + str(fifo);
    QVERIFY(!WP::unpack(absolute, args));
}

// Fixes two things at once: keys come out sorted whatever the order of insertion, and a null value
// (ffffffff) stays distinct from an empty one (00000000).
void tst_WorkerProtocol::metaDataStreamForm()
{
    MetaData metaData;
    metaData.insert(QStringLiteral("zeta"), QStringLiteral("1"));
    metaData.insert(QStringLiteral("alpha"), QString());
    metaData.insert(QStringLiteral("mid"), QLatin1String(""));

    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        out << metaData;
    }
    QCOMPARE(written.toHex(),
             (be32(3) + str(QStringLiteral("alpha")) + be32(0xffffffff) + str(QStringLiteral("mid")) + be32(0) + str(QStringLiteral("zeta"))
              + str(QStringLiteral("1")))
                 .toHex());
}

void tst_WorkerProtocol::metaDataRoundTrip()
{
    const MetaData metaData{{QStringLiteral("content-type"), QStringLiteral("text/html; charset=utf-8")},
                            {QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")},
                            {QStringLiteral("ünïcode"), QStringLiteral("✓")}};
    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        // Written twice in a row, so that the second read succeeds only if the first consumed
        // exactly its own bytes.
        out << metaData << metaData;
    }
    QDataStream in(written);
    MetaData first;
    // Reading must replace the contents; a leftover "stale" key would make the comparison below
    // fail.
    MetaData second{{QStringLiteral("stale"), QStringLiteral("x")}};
    in >> first >> second;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(first, metaData);
    QCOMPARE(second, metaData);

    // A plain string map reads the same.
    QMap<QString, QString> plain;
    QDataStream again(written);
    again >> plain;
    QVERIFY(plain == metaData);
}

void tst_WorkerProtocol::metaDataCutShortIsEmpty_data()
{
    QTest::addColumn<int>("length");
    // The count, two keys of one letter and two values of two letters: 4 + 12 + 16 = 32 bytes. It
    // must match the payload built in the test, or a row would present a complete map as a cut
    // one.
    const int full = 4 + 2 * (4 + 2) + 2 * (4 + 4);
    for (int length = 0; length < full; ++length) {
        QTest::addRow("%d bytes", length) << length;
    }
}

// At 18 bytes the first pair is complete, and still the map must end up empty. The stream operator
// and unpackMetaData() are held to the same rule, the first reporting through the stream status
// and the second through its result.
void tst_WorkerProtocol::metaDataCutShortIsEmpty()
{
    QFETCH(int, length);

    const QByteArray full = be32(2) + str(QStringLiteral("a")) + str(QStringLiteral("xy")) + str(QStringLiteral("b")) + str(QStringLiteral("zw"));
    QDataStream in(full.left(length));
    MetaData metaData{{QStringLiteral("stale"), QStringLiteral("x")}};
    in >> metaData;
    QVERIFY(in.status() != QDataStream::Ok);
    QVERIFY(metaData.isEmpty());

    MetaData viaHelper{{QStringLiteral("stale"), QStringLiteral("x")}};
    QVERIFY(!WP::unpackMetaData(full.left(length), viaHelper));
    QVERIFY(viaHelper.isEmpty());
}

// Two pairs with the same key are not an error: the later value wins, and the map ends up smaller
// than the count announced.
void tst_WorkerProtocol::metaDataRepeatedKey()
{
    MetaData metaData;
    QVERIFY(WP::unpackMetaData(be32(2) + str(QStringLiteral("k")) + str(QStringLiteral("1")) + str(QStringLiteral("k")) + str(QStringLiteral("2")),
                               metaData));
    QCOMPARE(metaData.size(), 1);
    QCOMPARE(metaData.value(QStringLiteral("k")), QStringLiteral("2"));
}

void tst_WorkerProtocol::metaDataMerge()
{
    MetaData target{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};
    const QMap<QString, QString> other{{QStringLiteral("b"), QStringLiteral("20")}, {QStringLiteral("c"), QString()}};

    // The right-hand side is a plain string map, which the operator accepts as well. It returns
    // the target itself, so calls can be chained.
    MetaData &result = (target += other);
    QCOMPARE(&result, &target);
    QCOMPARE(target,
             (MetaData{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("20")}, {QStringLiteral("c"), QString()}}));
    // QString treats null and empty as equal, so the comparison above would not notice a null
    // value turned into an empty one.
    QVERIFY(target.value(QStringLiteral("c")).isNull());

    target += MetaData();
    QCOMPARE(target.size(), 3);

    // Merging a map into itself changes nothing.
    target += target;
    QCOMPARE(target.size(), 3);
    QCOMPARE(target.value(QStringLiteral("b")), QStringLiteral("20"));
}

VESK_TEST_MAIN(tst_WorkerProtocol)

#include "tst_workerprotocol.moc"
