/*
 * Exercises Vesk::UDSEntry, a list of coded fields holding strings or numbers, through its stream
 * form, its accessors and its sharing between copies. The stream checks compare hand-built
 * big-endian bytes with what the entry writes, then read them back. Damaged input is checked the
 * other way round: the stream must report an error, the target must end up empty, and the largest
 * single allocation must stay small however large a count the bytes claim. Tests with a _data
 * partner take their cases from its table. The others build entries in place, mostly with
 * fastInsert, which appends without looking for an existing field of the same code.
 */
#include "udsentry.h"

#include "allocationprobe.h"
#include "streambytes.h"
#include "vesktest.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

#include <sys/stat.h>

using Vesk::UDSEntry;
using Vesk::UDSEntryList;
using StreamBytes::be32;
using StreamBytes::be64;
using StreamBytes::str;

namespace
{
// Gives the exact wire bytes of one entry, at the default stream version, so that tests can
// compare, cut or join them.
QByteArray written(const UDSEntry &entry)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << entry;
    return bytes;
}

// Decodes one entry from the start of the bytes; anything after it is left unread and is not
// reported. Callers that expect a failure must pass status, since the returned entry alone does
// not tell a failed read from a valid entry with no fields.
UDSEntry read(const QByteArray &bytes, QDataStream::Status *status = nullptr)
{
    QDataStream stream(bytes);
    UDSEntry entry;
    stream >> entry;
    // The status is taken after the read, so it reflects the whole entry and not just its count.
    if (status) {
        *status = stream.status();
    }
    return entry;
}

// Builds a fresh entry on each call, so a test can compare against a new sample after changing
// another. The values are picked to be awkward: non-ASCII text, a size beyond 32 bits, a time
// before 1970 and a null string as the last field.
UDSEntry sampleEntry()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("Grüße.txt"));
    entry.fastInsert(UDSEntry::UDS_SIZE, 123456789012LL);
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x8000LL);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0644LL);
    entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, -86400LL);
    entry.fastInsert(UDSEntry::UDS_USER, QStringLiteral("alice"));
    entry.fastInsert(UDSEntry::UDS_EXTRA + 2, QString());
    return entry;
}

// A device without a known end, as a socket is: it hands out what it holds
// and cannot tell what will follow.
class SequentialDevice : public QIODevice
{
public:
    // The data is all there from the beginning; reads take it away from the front until nothing is
    // left.
    explicit SequentialDevice(const QByteArray &data)
        : m_data(data)
    {
    }
    // Returning true is what stops a reader from treating bytesAvailable() as the total that will
    // ever come.
    bool isSequential() const override
    {
        return true;
    }
    // The base class part counts bytes that QIODevice has already pulled into its own buffer.
    // Without it, those bytes would vanish from the total once readData() had removed them from
    // m_data.
    qint64 bytesAvailable() const override
    {
        return m_data.size() + QIODevice::bytesAvailable();
    }

protected:
    // Hands over at most what is left and returns 0 once the data has run out, which QDataStream
    // sees as a short read and reports as ReadPastEnd.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The smaller of the two sizes is bounded by m_data.size(), so narrowing it to int loses
        // nothing.
        const int size = int(qMin<qint64>(maxSize, m_data.size()));
        memcpy(data, m_data.constData(), size_t(size));
        m_data.remove(0, size);
        return size;
    }
    // The device is only read from, so a write reports failure.
    qint64 writeData(const char *, qint64) override
    {
        return -1;
    }

private:
    // Bytes not yet handed out; readData() shortens it from the front.
    QByteArray m_data;
};
}

// Qt Test runs the private slots as tests and pairs each name ending in _data with the test of the
// same name. The class is declared in a source file, so the moc output has to be included at the
// end for its meta-object to exist.
class tst_UDSEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streamForm_data();
    void streamForm();
    void roundTrip();
    void fieldOfNeitherKindIsDroppedByTheWire();
    void repeatedStringsShareStorage();
    void manyStringsAreNotHeldAfterTheirEntry();
    void stringAndNumberFields();
    void insertReplacesFirstOccurrence();
    void valueKindFollowsTheLastInsert();
    void manyFieldsKeepTheirKinds_data();
    void manyFieldsKeepTheirKinds();
    void decodedEntriesStayWritable();
    void isDirAndIsLink_data();
    void isDirAndIsLink();
    void copyOnWrite();
    void loadingLeavesSharedCopiesAlone();
    void equality_data();
    void equality();
    void debugForm();
    void statConstructor();
    void badCounts_data();
    void badCounts();
    void hugeCountOnSequentialDevice();
    void everyTruncationFails();
    void randomBytes();
    void listStreamForm();
    void badListCounts_data();
    void badListCounts();
};

// Each row pairs an entry with its expected bytes: a 32-bit field count, then for each field its
// 32-bit code and its value. The high bits of the code tell the kind, 0x01000000 for a string and
// 0x02000000 for a number, and a number takes eight bytes.
void tst_UDSEntry::streamForm_data()
{
    QTest::addColumn<UDSEntry>("entry");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << UDSEntry() << be32(0);

    UDSEntry name;
    name.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("a"));
    QTest::newRow("string") << name << be32(1) + be32(0x01000006) + str(QStringLiteral("a"));

    UDSEntry size;
    size.fastInsert(UDSEntry::UDS_SIZE, 5LL);
    QTest::newRow("number") << size << be32(1) + be32(0x02000001) + be64(5);

    // The time code 0x0600000a includes the number bit 0x02000000, so the value travels as an
    // ordinary 64-bit number, and -1 becomes eight 0xff bytes.
    UDSEntry time;
    time.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, -1LL);
    QTest::newRow("negative time") << time << be32(1) + be32(0x0600000a) + be64(0xffffffffffffffffULL);

    // The two differ only in the length word: 0xffffffff marks a null string and 0 an empty one,
    // and neither is followed by characters.
    UDSEntry nullAndEmpty;
    nullAndEmpty.fastInsert(UDSEntry::UDS_ICON_NAME, QString());
    nullAndEmpty.fastInsert(UDSEntry::UDS_COMMENT, QLatin1String(""));
    QTest::newRow("null and empty strings") << nullAndEmpty << be32(2) + be32(0x01000004) + be32(0xffffffff) + be32(0x0100001c) + be32(0);

    // fastInsert does not look for duplicates, so the count is 2 and both values are written in
    // the order they were added.
    UDSEntry twice;
    twice.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("x"));
    twice.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("y"));
    QTest::newRow("code written twice") << twice << be32(2) + be32(0x01000006) + str(QStringLiteral("x")) + be32(0x01000006) + str(QStringLiteral("y"));

    // The fields are added with codes 0x0200000d, 0x01000006 and 0x01000064, which is not
    // ascending order, so a writer that sorted by code would fail this row.
    UDSEntry mixed;
    mixed.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x4000LL);
    mixed.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("é"));
    mixed.fastInsert(UDSEntry::UDS_EXTRA, QStringLiteral("col"));
    QTest::newRow("order kept") << mixed
                                << be32(3) + be32(0x0200000d) + be64(0x4000) + be32(0x01000006) + str(QStringLiteral("é")) + be32(0x01000064)
            + str(QStringLiteral("col"));
}

// Checks both directions against the same bytes. Writing the decoded entry again is stricter than
// comparing entries, because equality ignores field order and treats null and empty strings as the
// same, while the bytes differ in both cases.
void tst_UDSEntry::streamForm()
{
    QFETCH(UDSEntry, entry);
    QFETCH(QByteArray, bytes);

    QCOMPARE(written(entry).toHex(), bytes.toHex());

    QDataStream::Status status;
    const UDSEntry back = read(bytes, &status);
    QCOMPARE(status, QDataStream::Ok);
    QCOMPARE(back.listFields(), entry.listFields());
    QCOMPARE(written(back).toHex(), bytes.toHex());
}

// Reads three entries from one stream, which works only if each read stops exactly at the end of
// its own entry. The first entry comes back as the third, after a different one has passed in
// between.
void tst_UDSEntry::roundTrip()
{
    const UDSEntry first = sampleEntry();
    UDSEntry second;
    second.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("b"));

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << first << second << first;
    }
    QDataStream in(bytes);
    UDSEntry a, b, c;
    in >> a >> b >> c;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(a, first);
    QCOMPARE(b, second);
    QCOMPARE(c, first);
    // Checked separately, because comparing the entries would also accept an empty string here.
    QVERIFY(c.stringValue(UDSEntry::UDS_EXTRA + 2).isNull());
    QCOMPARE(c.numberValue(UDSEntry::UDS_MODIFICATION_TIME), -86400LL);
    QCOMPARE(c.stringValue(UDSEntry::UDS_NAME), QStringLiteral("Grüße.txt"));
}

// The code 0x42 has neither the string bit nor the number bit. The entry still holds the field in
// memory, and the writer counts it and sends its code, but no value follows.
void tst_UDSEntry::fieldOfNeitherKindIsDroppedByTheWire()
{
    UDSEntry entry;
    entry.fastInsert(0x42, 7LL);
    entry.fastInsert(UDSEntry::UDS_SIZE, 1LL);
    QCOMPARE(entry.count(), 2);
    QVERIFY(entry.contains(0x42));

    const QByteArray bytes = written(entry);
    // The count says 2, yet the first field is only its four-byte code. The reader must take no
    // value for it, or it would swallow the code of the size field that comes next.
    QCOMPARE(bytes.toHex(), (be32(2) + be32(0x42) + be32(0x02000001) + be64(1)).toHex());

    QDataStream::Status status;
    const UDSEntry back = read(bytes, &status);
    QCOMPARE(status, QDataStream::Ok);
    // One field fewer than the count on the wire: the reader skips a code of unknown kind and
    // carries on without an error.
    QCOMPARE(back.count(), 1);
    QVERIFY(!back.contains(0x42));
    QCOMPARE(back.numberValue(UDSEntry::UDS_SIZE), 1LL);
}

// Both entries have the user at position 0 and the name at position 1. The equal users should end
// up in one buffer after decoding, and the differing names must not be mixed up.
void tst_UDSEntry::repeatedStringsShareStorage()
{
    UDSEntry one;
    one.fastInsert(UDSEntry::UDS_USER, QStringLiteral("alice"));
    one.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("one"));
    UDSEntry two;
    two.fastInsert(UDSEntry::UDS_USER, QStringLiteral("alice"));
    two.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("two"));

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << one << two;
    }
    QDataStream in(bytes);
    UDSEntry a, b;
    in >> a >> b;
    QCOMPARE(a.stringValue(UDSEntry::UDS_USER), QStringLiteral("alice"));
    QCOMPARE(b.stringValue(UDSEntry::UDS_USER), QStringLiteral("alice"));
    // Comparing the data pointers, not the text, is what shows that the two decoded strings share
    // one buffer.
    QCOMPARE(a.stringValue(UDSEntry::UDS_USER).constData(), b.stringValue(UDSEntry::UDS_USER).constData());
    // A different string at the same position replaces the shared one.
    QCOMPARE(a.stringValue(UDSEntry::UDS_NAME), QStringLiteral("one"));
    QCOMPARE(b.stringValue(UDSEntry::UDS_NAME), QStringLiteral("two"));
}

// Sharing strings across entries must not keep those of an entry with
// hundreds of fields alive once the entry is gone.
void tst_UDSEntry::manyStringsAreNotHeldAfterTheirEntry()
{
    UDSEntry many;
    for (uint i = 0; i < 300; ++i) {
        // UDS_EXTRA already carries the string bit, and adding up to 299 to it does not disturb
        // that bit, so the codes run from 0x01000064 to 0x0100018f.
        many.fastInsert(UDSEntry::UDS_STRING | (UDSEntry::UDS_EXTRA + i), QStringLiteral("value %1").arg(i));
    }
    UDSEntry loaded = read(written(many));
    QCOMPARE(loaded.count(), 300);
    QCOMPARE(loaded, many);
    // Takes its own reference to the string of the last field before the entry is dropped, so that
    // only this reference should remain afterwards.
    const QString last = loaded.stringValue(UDSEntry::UDS_STRING | (UDSEntry::UDS_EXTRA + 299));
    QCOMPARE(last, QStringLiteral("value 299"));
    loaded = UDSEntry();
    // isDetached() is true only while nobody else refers to the buffer. If the decoder still kept
    // the string for later sharing, this would be false.
    QVERIFY(last.isDetached());
}

// Asking a field for the wrong kind and asking for a missing field give different answers for
// numbers: the lowest long long for a field that holds a string, and the caller's default, or -1
// without one, for a field that is absent. For strings both cases give a null string.
void tst_UDSEntry::stringAndNumberFields()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("n"));
    entry.fastInsert(UDSEntry::UDS_SIZE, 42LL);

    QVERIFY(entry.stringValue(UDSEntry::UDS_SIZE).isNull());
    QCOMPARE(entry.numberValue(UDSEntry::UDS_NAME), std::numeric_limits<long long>::min());
    QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 42LL);
    QCOMPARE(entry.numberValue(UDSEntry::UDS_INODE, 7), 7LL);
    QCOMPARE(entry.numberValue(UDSEntry::UDS_INODE), -1LL);
    QVERIFY(entry.stringValue(UDSEntry::UDS_USER).isNull());
    QVERIFY(entry.contains(UDSEntry::UDS_NAME));
    QVERIFY(!entry.contains(UDSEntry::UDS_USER));
}

// insert() and replace() overwrite the first field with the code and append only when there is
// none. Here the first of two names is changed, replace() appends the missing size and insert()
// then overwrites it, which leaves three fields. Lookups also return the first match, so the
// second name stays hidden but present.
void tst_UDSEntry::insertReplacesFirstOccurrence()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("first"));
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("second"));
    entry.insert(UDSEntry::UDS_NAME, QStringLiteral("changed"));
    entry.replace(UDSEntry::UDS_SIZE, 3LL);
    entry.insert(UDSEntry::UDS_SIZE, 4LL);

    QCOMPARE(entry.count(), 3);
    QCOMPARE(entry.stringValue(UDSEntry::UDS_NAME), QStringLiteral("changed"));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 4LL);
    QCOMPARE(entry.fields(), (QVector<uint>{UDSEntry::UDS_NAME, UDSEntry::UDS_NAME, UDSEntry::UDS_SIZE}));
    // Both duplicates still travel.
    QCOMPARE(read(written(entry)).count(), 3);

    entry.clear();
    QCOMPARE(entry.count(), 0);
    QVERIFY(entry.listFields().isEmpty());
}

void tst_UDSEntry::valueKindFollowsTheLastInsert()
{
    // A field holds one value, of the kind last given to it; copies made
    // on the way keep theirs.
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_EXTRA, QStringLiteral("text"));
    entry.fastInsert(UDSEntry::UDS_SIZE, 9LL);
    // This copy is taken before the kinds change, so it shows whether the change reaches data that
    // is still shared.
    const UDSEntry before = entry;
    entry.insert(UDSEntry::UDS_EXTRA, 5LL);
    entry.insert(UDSEntry::UDS_SIZE, QStringLiteral("big"));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_EXTRA), 5LL);
    QVERIFY(entry.stringValue(UDSEntry::UDS_EXTRA).isNull());
    QCOMPARE(entry.stringValue(UDSEntry::UDS_SIZE), QStringLiteral("big"));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), std::numeric_limits<long long>::min());
    QCOMPARE(before.stringValue(UDSEntry::UDS_EXTRA), QStringLiteral("text"));
    QCOMPARE(before.numberValue(UDSEntry::UDS_SIZE), 9LL);

    // Fields added one by one to copies, as a listing names its entries.
    UDSEntryList copies;
    // Each entry starts as a copy of the one before it and gains one field, while the size is
    // overwritten in place. From the 2 fields of the starting entry, the first copy has 3 and the
    // fortieth has 2 + 40 = 42.
    for (int i = 0; i < 40; ++i) {
        UDSEntry copy = i ? copies.last() : entry;
        copy.insert(UDSEntry::UDS_EXTRA + 1 + uint(i), QString::number(i));
        copy.insert(UDSEntry::UDS_SIZE, static_cast<long long>(i));
        copies.append(copy);
    }
    const UDSEntry &last = copies.last();
    QCOMPARE(last.count(), 42);
    QCOMPARE(last.numberValue(UDSEntry::UDS_SIZE), 39LL);
    QCOMPARE(last.stringValue(UDSEntry::UDS_EXTRA + 40), QStringLiteral("39"));
    QCOMPARE(copies.first().count(), 3);
    QCOMPARE(read(written(last)), last);
}

// The counts fall on and just past multiples of eight: 8 and 9, 17 as 2 * 8 + 1, and 70 for a long
// entry. An oddFrom of -1 means that no field gets an unusual code.
void tst_UDSEntry::manyFieldsKeepTheirKinds_data()
{
    QTest::addColumn<int>("count");
    // From this field on, codes that the usual form does not cover.
    QTest::addColumn<int>("oddFrom");
    QTest::newRow("one") << 1 << -1;
    QTest::newRow("eight") << 8 << -1;
    QTest::newRow("nine") << 9 << -1;
    QTest::newRow("seventeen") << 17 << -1;
    QTest::newRow("seventy") << 70 << -1;
    QTest::newRow("odd codes only") << 9 << 0;
    QTest::newRow("odd code after four") << 9 << 4;
    QTest::newRow("odd code last of seventy") << 70 << 69;
}

void tst_UDSEntry::manyFieldsKeepTheirKinds()
{
    // Fields of both kinds on either side of every eighth one, added one
    // by one without room made first, then each turned into the other kind.
    QFETCH(int, count);
    QFETCH(int, oddFrom);
    // For field 0 the usual code is 0x01000064 and the odd one is 0x01102064. The string bit stays
    // the same, and only the bits in between differ.
    const auto code = [oddFrom](int i) {
        const uint usual = UDSEntry::UDS_EXTRA + uint(i);
        return oddFrom >= 0 && i >= oddFrom ? (usual | 0x00100000u) + 0x2000u : usual;
    };
    UDSEntry entry;
    for (int i = 0; i < count; ++i) {
        // Every third field starts as a string and the other two as numbers. The shift by 40 makes
        // the nonzero numbers too large for 32 bits.
        if (i % 3 == 0) {
            entry.fastInsert(code(i), QString::number(i));
        } else {
            entry.fastInsert(code(i), static_cast<long long>(i) << 40);
        }
    }
    // Shares its data with the entry until the second loop starts changing kinds, and must keep
    // the first set of values throughout.
    const UDSEntry before = entry;
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 0) {
            entry.insert(code(i), static_cast<long long>(-i));
        } else {
            entry.insert(code(i), QStringLiteral("s%1").arg(i));
        }
    }
    QCOMPARE(entry.count(), count);
    QCOMPARE(entry.fields().constLast(), code(count - 1));
    // An odd code is not taken for the usual one it would shorten to.
    QCOMPARE(entry.contains(UDSEntry::UDS_EXTRA + uint(count - 1)), oddFrom < 0);
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 0) {
            QCOMPARE(before.stringValue(code(i)), QString::number(i));
            QCOMPARE(entry.numberValue(code(i)), static_cast<long long>(-i));
            QVERIFY(entry.stringValue(code(i)).isNull());
        } else {
            QCOMPARE(before.numberValue(code(i)), static_cast<long long>(i) << 40);
            QCOMPARE(entry.stringValue(code(i)), QStringLiteral("s%1").arg(i));
            QCOMPARE(entry.numberValue(code(i)), std::numeric_limits<long long>::min());
        }
    }

    // Read back into an entry of its own that held more, and into a fresh one.
    UDSEntry roomy = before;
    roomy.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("extra"));
    QDataStream in(written(before));
    in >> roomy;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(roomy, before);

    // A cleared entry keeps nothing of what it held.
    entry.clear();
    QCOMPARE(entry.count(), 0);
    QVERIFY(!entry.contains(code(0)));
    entry.fastInsert(code(0), 7LL);
    QCOMPARE(entry.numberValue(code(0)), 7LL);
    QCOMPARE(entry.count(), 1);
}

void tst_UDSEntry::decodedEntriesStayWritable()
{
    // Numbers on either side of what four bytes hold, among strings.
    const QList<long long> numbers = {0,
                                      -1,
                                      std::numeric_limits<qint32>::max(),
                                      std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max() + 1LL,
                                      std::numeric_limits<qint32>::min() - 1LL,
                                      std::numeric_limits<long long>::max(),
                                      std::numeric_limits<long long>::min()};
    // Numbers and strings alternate, so a mistake in the width of one number would shift or
    // corrupt its neighbours. The number codes run from 200 to 207 with the number bit set,
    // following the order of the list.
    UDSEntry entry;
    for (int i = 0; i < numbers.size(); ++i) {
        entry.fastInsert(UDSEntry::UDS_NUMBER | uint(200 + i), numbers.at(i));
        entry.fastInsert(UDSEntry::UDS_EXTRA + uint(i), QStringLiteral("s%1").arg(i));
    }
    const UDSEntry decoded = read(written(entry));
    QCOMPARE(decoded, entry);
    QCOMPARE(decoded.fields(), entry.fields());
    for (int i = 0; i < numbers.size(); ++i) {
        QCOMPARE(decoded.numberValue(UDSEntry::UDS_NUMBER | uint(200 + i)), numbers.at(i));
        QCOMPARE(decoded.stringValue(UDSEntry::UDS_EXTRA + uint(i)), QStringLiteral("s%1").arg(i));
        QVERIFY(decoded.stringValue(UDSEntry::UDS_NUMBER | uint(200 + i)).isNull());
    }

    // Changes go to the changed copy only, whatever they change.
    UDSEntry changed = decoded;
    changed.replace(UDSEntry::UDS_NUMBER | 200u, QStringLiteral("now a string"));
    changed.replace(UDSEntry::UDS_EXTRA, 5LL);
    changed.insert(UDSEntry::UDS_NAME, QStringLiteral("added"));
    QCOMPARE(changed.count(), entry.count() + 1);
    QCOMPARE(changed.stringValue(UDSEntry::UDS_NUMBER | 200u), QStringLiteral("now a string"));
    QCOMPARE(changed.numberValue(UDSEntry::UDS_EXTRA), 5LL);
    QCOMPARE(changed.numberValue(UDSEntry::UDS_NUMBER | 206u), std::numeric_limits<long long>::max());
    QCOMPARE(decoded, entry);

    // Decoded separately and not copied, so this covers changing a decoded entry directly, next to
    // the shared case above.
    UDSEntry alone = read(written(entry));
    alone.replace(UDSEntry::UDS_NUMBER | 201u, 7LL);
    QCOMPARE(alone.numberValue(UDSEntry::UDS_NUMBER | 201u), 7LL);
    QCOMPARE(alone.stringValue(UDSEntry::UDS_EXTRA + 7), QStringLiteral("s7"));
    alone.clear();
    QCOMPARE(alone.count(), 0);
    alone.fastInsert(UDSEntry::UDS_SIZE, 1LL);
    QCOMPARE(alone.numberValue(UDSEntry::UDS_SIZE), 1LL);

    // Read again into the same entries, as a decoder of many does.
    UDSEntry reused = decoded;
    // Rounds 0 and 2 load the changed entry and round 1 the original, which has one field fewer,
    // so the target has to both grow and shrink. It starts out sharing with the decoded entry,
    // which must come through unchanged.
    for (int round = 0; round < 3; ++round) {
        QDataStream in(written(round % 2 ? entry : changed));
        in >> reused;
        QCOMPARE(reused, round % 2 ? entry : changed);
    }
    QCOMPARE(decoded, entry);
}

// Being a folder depends on the file type and being a link depends on a non-empty link target, so
// an entry can be both, or neither.
void tst_UDSEntry::isDirAndIsLink_data()
{
    QTest::addColumn<UDSEntry>("entry");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<bool>("isLink");

    QTest::newRow("nothing") << UDSEntry() << false << false;

    UDSEntry dir;
    dir.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x4000LL);
    QTest::newRow("folder") << dir << true << false;

    UDSEntry dirWithBits;
    // 0x41ed is the folder type 0x4000 together with the permissions 0755, which are 0x1ed. The
    // type bits have to be masked out before comparing.
    dirWithBits.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x41edLL);
    QTest::newRow("folder with permission bits") << dirWithBits << true << false;

    UDSEntry link;
    link.fastInsert(UDSEntry::UDS_FILE_TYPE, 0xA000LL);
    link.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("/target"));
    QTest::newRow("symbolic link") << link << false << true;

    UDSEntry linkToDir;
    linkToDir.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x4000LL);
    linkToDir.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("/dir"));
    QTest::newRow("link to a folder") << linkToDir << true << true;

    UDSEntry emptyDest;
    emptyDest.fastInsert(UDSEntry::UDS_LINK_DEST, QLatin1String(""));
    QTest::newRow("empty link target") << emptyDest << false << false;

    UDSEntry firstWins;
    // The type 0x8000 comes first and is the one that counts, so the later folder type has no
    // effect.
    firstWins.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x8000LL);
    firstWins.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x4000LL);
    QTest::newRow("first of two types") << firstWins << false << false;
}

void tst_UDSEntry::isDirAndIsLink()
{
    QFETCH(UDSEntry, entry);
    QFETCH(bool, isDir);
    QFETCH(bool, isLink);
    QCOMPARE(entry.isDir(), isDir);
    QCOMPARE(entry.isLink(), isLink);
}

void tst_UDSEntry::copyOnWrite()
{
    UDSEntry original = sampleEntry();
    UDSEntry copy = original;
    // Equal data pointers show that copying the entry did not duplicate its text.
    QCOMPARE(copy.stringValue(UDSEntry::UDS_NAME).constData(), original.stringValue(UDSEntry::UDS_NAME).constData());

    copy.replace(UDSEntry::UDS_NAME, QStringLiteral("renamed"));
    copy.fastInsert(UDSEntry::UDS_GROUP, QStringLiteral("staff"));
    QCOMPARE(original.stringValue(UDSEntry::UDS_NAME), QStringLiteral("Grüße.txt"));
    QVERIFY(!original.contains(UDSEntry::UDS_GROUP));
    QCOMPARE(original, sampleEntry());

    UDSEntry cleared = original;
    cleared.clear();
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(original.count(), sampleEntry().count());

    // The moved-from entry is assigned to again below, which must work whatever state the move
    // left it in.
    UDSEntry moved = std::move(copy);
    QCOMPARE(moved.stringValue(UDSEntry::UDS_NAME), QStringLiteral("renamed"));
    copy = original;
    QCOMPARE(copy, original);
}

// Reading into an entry replaces its contents, so it must let go of shared data first instead of
// overwriting it. This is checked for a load that succeeds and for one that fails.
void tst_UDSEntry::loadingLeavesSharedCopiesAlone()
{
    UDSEntry entry = sampleEntry();
    const UDSEntry copy = entry;
    UDSEntry other;
    other.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("other"));

    QDataStream in(written(other));
    in >> entry;
    QCOMPARE(entry, other);
    QCOMPARE(copy, sampleEntry());

    // A failed load empties the entry but still not the copy.
    UDSEntry again = copy;
    // The count promises five fields but no bytes follow, so the load has to fail.
    QDataStream bad(be32(5));
    bad >> again;
    QVERIFY(bad.status() != QDataStream::Ok);
    QCOMPARE(again.count(), 0);
    QCOMPARE(copy, sampleEntry());
}

// Two entries are equal when they hold the same codes with the same values, in any order. Some
// rows appear in both directions, because a check that only looked for the left fields on the
// right would miss an extra field there.
void tst_UDSEntry::equality_data()
{
    QTest::addColumn<UDSEntry>("left");
    QTest::addColumn<UDSEntry>("right");
    QTest::addColumn<bool>("equal");

    UDSEntry ab;
    ab.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("a"));
    ab.fastInsert(UDSEntry::UDS_SIZE, 1LL);
    UDSEntry ba;
    ba.fastInsert(UDSEntry::UDS_SIZE, 1LL);
    ba.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("a"));
    QTest::newRow("same fields, other order") << ab << ba << true;
    QTest::newRow("empty") << UDSEntry() << UDSEntry() << true;

    UDSEntry abc = ab;
    abc.fastInsert(UDSEntry::UDS_USER, QStringLiteral("u"));
    QTest::newRow("more fields") << ab << abc << false;
    QTest::newRow("fewer fields") << abc << ab << false;

    UDSEntry otherName = ab;
    otherName.replace(UDSEntry::UDS_NAME, QStringLiteral("b"));
    QTest::newRow("other string") << ab << otherName << false;

    UDSEntry otherSize = ab;
    otherSize.replace(UDSEntry::UDS_SIZE, 2LL);
    QTest::newRow("other number") << ab << otherSize << false;

    // Same number of fields and the same values as the first entry, but the 1 sits under a
    // different code, so comparing counts and values alone is not enough.
    UDSEntry otherCode;
    otherCode.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("a"));
    otherCode.fastInsert(UDSEntry::UDS_INODE, 1LL);
    QTest::newRow("other code, same count") << ab << otherCode << false;

    UDSEntry nullName;
    nullName.fastInsert(UDSEntry::UDS_NAME, QString());
    UDSEntry emptyName;
    emptyName.fastInsert(UDSEntry::UDS_NAME, QLatin1String(""));
    QTest::newRow("null and empty string") << nullName << emptyName << true;
}

// Checks both operators, so that != cannot drift away from ==.
void tst_UDSEntry::equality()
{
    QFETCH(UDSEntry, left);
    QFETCH(UDSEntry, right);
    QFETCH(bool, equal);
    QCOMPARE(left == right, equal);
    QCOMPARE(left != right, !equal);
}

// Codes without a known name are printed in decimal: 0x42 as 66 and UDS_EXTRA + 1, which is
// 0x01000065, as 16777317. A field of neither kind shows nothing after the equals sign, even
// though a number was stored in it.
void tst_UDSEntry::debugForm()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("file"));
    entry.fastInsert(UDSEntry::UDS_SIZE, 42LL);
    entry.fastInsert(UDSEntry::UDS_RECURSIVE_SIZE, 7LL);
    entry.fastInsert(UDSEntry::UDS_EXTRA + 1, QStringLiteral("x"));
    entry.fastInsert(UDSEntry::UDS_EXTRA_END, QStringLiteral("y"));
    entry.fastInsert(0x42, 1LL);

    QString text;
    QDebug(&text) << entry;
    QCOMPARE(text,
             QStringLiteral("[ \"UDS_NAME\"=\"file\" \"UDS_SIZE\"=42 \"Unknown uds field 33554463\"=7 \"Unknown uds field 16777317\"=\"x\" "
                            "\"UDS_EXTRA_END\"=\"y\" \"Unknown uds field 66\"= ] "));

    text.clear();
    QDebug(&text) << UDSEntry();
    QCOMPARE(text, QStringLiteral("[ ] "));
}

void tst_UDSEntry::statConstructor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f"));
    QVERIFY(VeskTest::writeFile(path, "hello"));
    // Setting the permissions explicitly makes the expected 0640 independent of the umask of
    // whoever runs the test.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    struct stat buff;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &buff), 0);
    // The name passed in differs from the name on disk, which shows that it comes from the
    // argument.
    const UDSEntry entry(buff, QStringLiteral("shown"));

    // This compares the order as well as the set of fields, so adding or moving one in the
    // constructor needs a change here.
    QCOMPARE(entry.fields(),
             (QVector<uint>{UDSEntry::UDS_NAME,
                            UDSEntry::UDS_SIZE,
                            UDSEntry::UDS_DEVICE_ID,
                            UDSEntry::UDS_INODE,
                            UDSEntry::UDS_FILE_TYPE,
                            UDSEntry::UDS_ACCESS,
                            UDSEntry::UDS_MODIFICATION_TIME,
                            UDSEntry::UDS_ACCESS_TIME,
                            UDSEntry::UDS_USER,
                            UDSEntry::UDS_GROUP}));
    QCOMPARE(entry.stringValue(UDSEntry::UDS_NAME), QStringLiteral("shown"));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 5LL);
    QCOMPARE(entry.numberValue(UDSEntry::UDS_DEVICE_ID), static_cast<long long>(buff.st_dev));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_INODE), static_cast<long long>(buff.st_ino));
    // The mode from stat() is split in two: the type bits 0x8000 of a regular file go here and the
    // permission bits 0640 go to the access field.
    QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), 0x8000LL);
    QCOMPARE(entry.numberValue(UDSEntry::UDS_ACCESS), 0640LL);
    QCOMPARE(entry.numberValue(UDSEntry::UDS_MODIFICATION_TIME), static_cast<long long>(buff.st_mtime));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_ACCESS_TIME), static_cast<long long>(buff.st_atime));
    const QFileInfo info(path);
    QCOMPARE(entry.stringValue(UDSEntry::UDS_USER), info.owner());
    QCOMPARE(entry.stringValue(UDSEntry::UDS_GROUP), info.group());
    QVERIFY(!entry.isDir());

    struct stat dirBuff;
    QCOMPARE(::stat(QFile::encodeName(dir.path()).constData(), &dirBuff), 0);
    QVERIFY(UDSEntry(dirBuff, QStringLiteral(".")).isDir());
}

// Each row is broken in its count, in a value or in a string length. A valid size field is 12
// bytes, four for the code and eight for the number, so the row that promises three fields and
// carries two ends exactly on a field boundary.
void tst_UDSEntry::badCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray field = be32(UDSEntry::UDS_SIZE) + be64(1);
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("count cut short") << QByteArray::fromHex("0000");
    QTest::newRow("negative count") << be32(0xffffffff) + field;
    QTest::newRow("most negative count") << be32(0x80000000) + field;
    QTest::newRow("huge count") << be32(0x7fffffff) + field;
    QTest::newRow("count beyond the bytes") << be32(3) + field + field;
    QTest::newRow("number cut short") << be32(1) + be32(UDSEntry::UDS_SIZE) + QByteArray::fromHex("0000");
    QTest::newRow("string cut short") << be32(1) + be32(UDSEntry::UDS_NAME) + be32(8) + QByteArray::fromHex("0061");
    // 0xfffffffe is even and just below the null mark 0xffffffff, so neither the check for odd
    // lengths nor the one for null strings catches it.
    QTest::newRow("string of huge length") << be32(1) + be32(UDSEntry::UDS_NAME) + be32(0xfffffffe) + QByteArray::fromHex("0061");
    // QString data is sent as two-byte units, so a length of 3 is invalid even though three bytes
    // are present.
    QTest::newRow("string of odd length") << be32(1) + be32(UDSEntry::UDS_NAME) + be32(3) + QByteArray::fromHex("006100");
    QTest::newRow("good field, then garbage") << be32(2) + field + be32(UDSEntry::UDS_NAME) + be32(0x7ffffff0);
}

void tst_UDSEntry::badCounts()
{
    QFETCH(QByteArray, bytes);

    // Starts filled, so that the count of 0 at the end proves that the failed read emptied it. The
    // probe is reset only afterwards, to leave out the allocations made for the sample.
    UDSEntry entry = sampleEntry();
    AllocationProbe::reset();
    QDataStream stream(bytes);
    stream >> entry;
    // Reserving room for 0x7fffffff fields, as one row claims, would go far beyond this limit.
    QVERIFY(AllocationProbe::largest() < 4096);
    QVERIFY(stream.status() == QDataStream::ReadCorruptData || stream.status() == QDataStream::ReadPastEnd);
    QCOMPARE(entry.count(), 0);
}

void tst_UDSEntry::hugeCountOnSequentialDevice()
{
    // The reader cannot know how much a sequential device will still
    // deliver, so it follows the count but reserves only what has arrived.
    SequentialDevice device(be32(0x7fffffff) + be32(UDSEntry::UDS_SIZE) + be64(1));
    QVERIFY(device.open(QIODevice::ReadOnly));
    QDataStream stream(&device);
    UDSEntry entry;
    AllocationProbe::reset();
    stream >> entry;
    QVERIFY(AllocationProbe::largest() < 4096);
    QCOMPARE(int(stream.status()), int(QDataStream::ReadPastEnd));
    QCOMPARE(entry.count(), 0);
}

// The last field is a null string whose length word ends the data, so even a cut of a single byte
// leaves it incomplete. The full length is read at the end to show that the uncut bytes are valid.
void tst_UDSEntry::everyTruncationFails()
{
    const QByteArray bytes = written(sampleEntry());
    for (int length = 0; length < bytes.size(); ++length) {
        QDataStream::Status status;
        const UDSEntry entry = read(bytes.left(length), &status);
        QVERIFY2(status != QDataStream::Ok, qPrintable(QString::number(length)));
        QCOMPARE(entry.count(), 0);
    }
    QCOMPARE(read(bytes), sampleEntry());
}

void tst_UDSEntry::randomBytes()
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator random(20240229);
    const QByteArray valid = written(sampleEntry());
    AllocationProbe::reset();
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes;
        // Odd rounds use 0 to 63 bytes of pure noise, which mostly fail at the count or the first
        // fields.
        if (round % 2) {
            bytes.resize(int(random.bounded(64)));
            for (char &c : bytes) {
                c = char(random.bounded(256));
            }
        } else {
            // Mostly sound input with a few bytes spoilt reaches the later fields.
            bytes = valid;
            for (int i = 0; i < 3; ++i) {
                bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
            }
        }
        QDataStream stream(bytes);
        // Keeps reading entries from what is left until an error occurs. This ends, because each
        // successful read takes at least the four bytes of a count.
        while (!stream.atEnd() && stream.status() == QDataStream::Ok) {
            UDSEntry entry;
            stream >> entry;
            if (stream.status() != QDataStream::Ok) {
                QCOMPARE(entry.count(), 0);
            }
        }
    }
    // Checked once for the whole run, so a single oversized allocation in any of the 4000 rounds
    // is enough to fail.
    QVERIFY(AllocationProbe::largest() < 64 * 1024);
}

// A list is a 32-bit count followed by the entries in their single form, with nothing between
// them. The empty entry at the end still takes four bytes for its own count of 0.
void tst_UDSEntry::listStreamForm()
{
    UDSEntry small;
    small.fastInsert(UDSEntry::UDS_SIZE, 9LL);
    const UDSEntryList list{sampleEntry(), small, UDSEntry()};

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << list;
    }
    QCOMPARE(bytes.left(4).toHex(), be32(3).toHex());
    QCOMPARE(bytes.mid(4).toHex(), (written(sampleEntry()) + written(small) + written(UDSEntry())).toHex());

    QDataStream in(bytes);
    UDSEntryList back;
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(back, list);
}

// Here the count of the list is wrong or one of its entries is. The first four rows contain no
// more than one entry, whole or cut by a byte, and the last puts a sound entry before one with an
// impossible count.
void tst_UDSEntry::badListCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray entry = written(sampleEntry());
    QTest::newRow("most counts") << be32(0xffffffff) + entry;
    QTest::newRow("huge count") << be32(0x7fffffff) + entry;
    QTest::newRow("one entry missing") << be32(2) + entry;
    QTest::newRow("entry cut short") << be32(1) + entry.left(entry.size() - 1);
    QTest::newRow("bad entry inside") << be32(2) + entry + be32(0xfffffff0);
}

// The list starts with one entry, so being empty at the end shows that both the old content and
// any entries decoded before the error are gone.
void tst_UDSEntry::badListCounts()
{
    QFETCH(QByteArray, bytes);

    UDSEntryList list{sampleEntry()};
    AllocationProbe::reset();
    QDataStream stream(bytes);
    stream >> list;
    QVERIFY(AllocationProbe::largest() < 4096);
    QVERIFY(stream.status() != QDataStream::Ok);
    QVERIFY(list.isEmpty());
}

VESK_TEST_MAIN(tst_UDSEntry)

#include "tst_udsentry.moc"
