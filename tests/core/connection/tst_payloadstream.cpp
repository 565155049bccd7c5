// The payload reader and writer against QDataStream, whose encoding they
// stand in for: the same bytes out, and for any bytes in (sound, cut
// short, corrupt) the same values and the same status.

#include "payloadstream_p.h"

#include "metadata.h"
#include "streambytes.h"
#include "udsentry.h"
#include "vesktest.h"

#include <QDataStream>
#include <QUrl>

#include <functional>

using namespace Vesk;
using StreamBytes::be32;
using StreamBytes::str;

namespace
{
// Writes the same values to either stream.
using WriteBoth = std::function<void(QDataStream &, PayloadWriter &)>;

template<typename T>
WriteBoth writeValue(const T &value)
{
    // The value is captured by copy because the row runs long after the temporary passed in is
    // gone. Its static type selects the operator, so qint8(-5) is tested as one byte and not as an
    // int.
    return [value](QDataStream &stream, PayloadWriter &writer) {
        stream << value;
        writer << value;
    };
}

UDSEntry sampleEntry()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("f\u00e9\U0001F600"));
    // Needs more than 32 bits, so a size cut down to an int would show.
    entry.fastInsert(UDSEntry::UDS_SIZE, 1234567890123LL);
    // QDataStream gives a null string the length 0xffffffff and an empty one the length 0, so the
    // entry holds one of each.
    entry.fastInsert(UDSEntry::UDS_USER, QString());
    entry.fastInsert(UDSEntry::UDS_GROUP, QStringLiteral(""));
    entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, -1);
    // A code without either type bit carries no value.
    entry.fastInsert(0x42, 7);
    return entry;
}

MetaData sampleMetaData()
{
    // Includes an empty value and a key outside ASCII.
    return MetaData{{QStringLiteral("statDetails"), QStringLiteral("1167")}, {QStringLiteral("empty"), QStringLiteral("")}, {QStringLiteral("\u00fc"), QStringLiteral("x")}};
}

// Reads one value of type T with QDataStream and with the reader, and
// says where the two differ.
template<typename T>
QString compareReads(const QByteArray &bytes, const std::function<bool(const T &, const T &)> &same)
{
    // Numbers start out uninitialized here, so comparing them after a failed read relies on both
    // operators storing something even then. QDataStream stores zero.
    T fromStream;
    QDataStream stream(bytes);
    stream >> fromStream;
    T fromReader;
    PayloadReader reader(bytes);
    reader >> fromReader;
    // Differences are reported in the order status, value, position. The value is compared after a
    // failure as well, because both sides must leave the same result behind.
    if (stream.status() != reader.status()) {
        return QStringLiteral("status %1 instead of %2").arg(int(reader.status())).arg(int(stream.status()));
    }
    if (!same(fromStream, fromReader)) {
        return QStringLiteral("another value");
    }
    // Where a failed read stops is not compared. After a good one, atEnd() tells whether both used
    // up the payload or both left something.
    if (stream.status() == QDataStream::Ok && stream.atEnd() != reader.atEnd()) {
        return QStringLiteral("another position");
    }
    return QString();
}

template<typename T>
bool equalValues(const T &a, const T &b)
{
    // Enough for types where == sees every difference that matters here. Strings and byte arrays
    // need the stricter checks below.
    return a == b;
}

bool sameString(const QString &a, const QString &b)
{
    // == alone would accept an empty string in place of a null one, though the two are encoded
    // differently.
    return a == b && a.isNull() == b.isNull();
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a == b && a.isNull() == b.isNull();
}

using ReadCheck = std::function<QString(const QByteArray &)>;

ReadCheck readsAs(const char *type)
{
    // As a QByteArray the name is compared by content, not by pointer.
    const QByteArray name(type);
    if (name == "qint8") {
        return [](const QByteArray &bytes) {
            return compareReads<qint8>(bytes, equalValues<qint8>);
        };
    }
    if (name == "bool") {
        return [](const QByteArray &bytes) {
            return compareReads<bool>(bytes, equalValues<bool>);
        };
    }
    if (name == "qint32") {
        return [](const QByteArray &bytes) {
            return compareReads<qint32>(bytes, equalValues<qint32>);
        };
    }
    if (name == "qint64") {
        return [](const QByteArray &bytes) {
            return compareReads<qint64>(bytes, equalValues<qint64>);
        };
    }
    if (name == "quint64") {
        return [](const QByteArray &bytes) {
            return compareReads<quint64>(bytes, equalValues<quint64>);
        };
    }
    if (name == "QString") {
        return [](const QByteArray &bytes) {
            return compareReads<QString>(bytes, sameString);
        };
    }
    if (name == "QByteArray") {
        return [](const QByteArray &bytes) {
            return compareReads<QByteArray>(bytes, sameBytes);
        };
    }
    if (name == "QUrl") {
        return [](const QByteArray &bytes) {
            return compareReads<QUrl>(bytes, equalValues<QUrl>);
        };
    }
    if (name == "MetaData") {
        return [](const QByteArray &bytes) {
            return compareReads<MetaData>(bytes, equalValues<MetaData>);
        };
    }
    // A name without a branch above is read as a UDSEntry, so a new type needs its own branch
    // before it is used in a row.
    return [](const QByteArray &bytes) {
        return compareReads<UDSEntry>(bytes, equalValues<UDSEntry>);
    };
}

template<typename T>
QByteArray streamed(const T &value)
{
    QByteArray bytes;
    // Uses the default stream version, as do the other QDataStream objects here, so the sample
    // bytes and both readings agree.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}
}

// Lets the function type be a test column. It has to stand at global scope and before the first
// use with addColumn() or QFETCH.
Q_DECLARE_METATYPE(WriteBoth)

class tst_PayloadStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writerMatchesDataStream_data()
    {
        QTest::addColumn<WriteBoth>("write");
        QTest::newRow("qint8") << writeValue(qint8(-5));
        QTest::newRow("bool true") << writeValue(true);
        QTest::newRow("bool false") << writeValue(false);
        QTest::newRow("qint32 lowest") << writeValue(std::numeric_limits<qint32>::min());
        QTest::newRow("quint32 highest") << writeValue(std::numeric_limits<quint32>::max());
        QTest::newRow("qint64 lowest") << writeValue(std::numeric_limits<qint64>::min());
        QTest::newRow("quint64 highest") << writeValue(std::numeric_limits<quint64>::max());
        QTest::newRow("null string") << writeValue(QString());
        QTest::newRow("empty string") << writeValue(QStringLiteral(""));
        QTest::newRow("string beyond the BMP") << writeValue(QStringLiteral("a\u00e9\u4e2d\U0001F600"));
        QTest::newRow("null byte array") << writeValue(QByteArray());
        QTest::newRow("empty byte array") << writeValue(QByteArray(""));
        // The length is given because the literal starts with a zero byte and would otherwise
        // count as empty.
        QTest::newRow("binary byte array") << writeValue(QByteArray("\0\1\xff", 3));
        QTest::newRow("url") << writeValue(QUrl(QStringLiteral("file:///tmp/a b/%C3%A9?q#f")));
        QTest::newRow("empty url") << writeValue(QUrl());
        QTest::newRow("invalid url") << writeValue(QUrl(QStringLiteral("http://a b/")));
        QTest::newRow("empty metadata") << writeValue(MetaData());
        QTest::newRow("metadata") << writeValue(sampleMetaData());
        QTest::newRow("empty entry") << writeValue(UDSEntry());
        QTest::newRow("entry") << writeValue(sampleEntry());
        // Chained values show that nothing is put between them and that each operator returns its
        // stream. The lambda is wrapped because the cell must have exactly the column's type.
        QTest::newRow("several values") << WriteBoth([](QDataStream &stream, PayloadWriter &writer) {
            stream << qint32(3) << QStringLiteral("x") << sampleEntry() << quint64(9);
            writer << qint32(3) << QStringLiteral("x") << sampleEntry() << quint64(9);
        });
    }

    void writerMatchesDataStream()
    {
        QFETCH(WriteBoth, write);
        QByteArray expected;
        QDataStream stream(&expected, QIODevice::WriteOnly);
        QByteArray written;
        {
            // The inner block ends the writer's life before written is read, so the test assumes
            // nothing about the array while a writer is attached to it.
            PayloadWriter writer(&written);
            write(stream, writer);
        }
        // Hex keeps a failure message readable when the bytes are not text.
        QCOMPARE(written.toHex(), expected.toHex());
    }

    void readerMatchesDataStream_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bytes");

        auto row = [](const char *name, const char *type, const QByteArray &bytes) {
            QTest::newRow(name) << QByteArray(type) << bytes;
        };
        row("qint8", "qint8", QByteArray("\xfb", 1));
        row("bool from any byte", "bool", QByteArray("\x02", 1));
        // With the sign bit set, this reads as -2147483647.
        row("qint32", "qint32", be32(0x80000001));
        row("qint64", "qint64", streamed(qint64(-42)));
        row("quint64", "quint64", streamed(quint64(1) << 63));
        row("null string", "QString", be32(0xffffffff));
        row("empty string", "QString", be32(0));
        row("string", "QString", str(QStringLiteral("h\u00e9\U0001F600")));
        // The length counts bytes of UTF-16, two per unit, so 3 can't be right even though three
        // bytes follow.
        row("string of an odd length", "QString", be32(3) + QByteArray("abc"));
        // An even length just below the null marker, so neither the odd-length check nor the null
        // case catches it. It promises far more than the two bytes present.
        row("string longer than its payload", "QString", be32(0xfffffffe) + QByteArray("ab"));
        row("null byte array", "QByteArray", be32(0xffffffff));
        row("empty byte array", "QByteArray", be32(0));
        row("byte array longer than its payload", "QByteArray", be32(0x7fffffff) + QByteArray("ab"));
        row("url", "QUrl", streamed(QUrl(QStringLiteral("file:///tmp/%C3%A9"))));
        row("null url", "QUrl", be32(0xffffffff));
        // The escape ends before z, which is no hex digit, so the four announced bytes are x, a
        // colon, 0xe9 and z.
        row("url of Latin-1 bytes", "QUrl", be32(4) + QByteArray("x:\xe9z"));
        row("metadata", "MetaData", streamed(sampleMetaData()));
        // Both pairs use the key k, so the reader must settle the clash the way QDataStream does.
        row("metadata with a repeated key", "MetaData", be32(2) + str(QStringLiteral("k")) + str(QStringLiteral("1")) + str(QStringLiteral("k")) + str(QStringLiteral("2")));
        // The count can't be trusted as a loop bound or a size to reserve, since only one pair
        // follows.
        row("metadata counting more pairs than it has", "MetaData", be32(0xffffffff) + str(QStringLiteral("k")) + str(QStringLiteral("v")));
        row("entry", "UDSEntry", streamed(sampleEntry()));
        row("entry with a negative count", "UDSEntry", be32(0xffffffff));
        // Promises 1000 fields but ends after the code of the first, before its value.
        row("entry counting more fields than it has", "UDSEntry", be32(1000) + be32(UDSEntry::UDS_SIZE));
        row("empty payload", "UDSEntry", QByteArray());
    }

    void readerMatchesDataStream()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        const ReadCheck check = readsAs(type.constData());
        QString difference = check(bytes);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Every cut of the payload reads as QDataStream reads it, too.
        for (int size = 0; size < bytes.size(); ++size) {
            difference = check(bytes.left(size));
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cut at %1: %2").arg(size).arg(difference)));
        }
    }

    void failureSticks()
    {
        // The first failure stays, and later values read as zero or empty.
        PayloadReader reader(be32(5) + QByteArray("abcde") + be32(7));
        QString text;
        qint32 number = -1;
        reader >> text >> number;
        // The odd length 5 makes the string corrupt, and reading the number afterwards must not
        // replace that status.
        QCOMPARE(reader.status(), QDataStream::ReadCorruptData);
        QVERIFY(text.isNull());
        // A later status must not cover the first one, just as QDataStream ignores setStatus()
        // once it has failed.
        reader.setStatus(QDataStream::ReadPastEnd);
        QCOMPARE(reader.status(), QDataStream::ReadCorruptData);

        PayloadReader shortReader(QByteArray("\0\0", 2));
        // Both variables start with values that differ from the expected ones, so a read that
        // leaves them untouched is noticed.
        qint32 cut = -1;
        QString after = QStringLiteral("left");
        shortReader >> cut >> after;
        QCOMPARE(shortReader.status(), QDataStream::ReadPastEnd);
        QCOMPARE(cut, 0);
        QVERIFY(after.isEmpty());
        // The two stray bytes must not remain as unread data after the failure.
        QVERIFY(shortReader.atEnd());
    }

    void writerAppends()
    {
        // After what the array holds; nothing written leaves it as it was.
        QByteArray payload("ab");
        {
            PayloadWriter writer(&payload);
            writer << qint32(1);
        }
        // The explicit length 6 covers the two old bytes and the four of the number, including its
        // zeros.
        QCOMPARE(payload, QByteArray("ab\0\0\0\1", 6));
        QByteArray untouched;
        {
            PayloadWriter writer(&untouched);
        }
        // isNull() and not isEmpty(), because merely creating a writer must not turn a null array
        // into an empty one.
        QVERIFY(untouched.isNull());
        // Past the first growth and several more.
        QByteArray large;
        {
            PayloadWriter writer(&large);
            // Each round adds 14 bytes of string and 8 of number, 22000 in all.
            for (int i = 0; i < 1000; ++i) {
                writer << QStringLiteral("entry") << qint64(i);
            }
        }
        QByteArray expected;
        QDataStream stream(&expected, QIODevice::WriteOnly);
        for (int i = 0; i < 1000; ++i) {
            stream << QStringLiteral("entry") << qint64(i);
        }
        QCOMPARE(large, expected);
    }

    void readerKeepsItsBytes()
    {
        // The reader may outlive the array it was given.
        auto *payload = new QByteArray(str(QStringLiteral("kept")));
        PayloadReader reader(*payload);
        // The array object is gone before the first read, so the reader must hold its own share or
        // copy. One that kept just a pointer to the array would read freed memory.
        delete payload;
        QString text;
        reader >> text;
        QCOMPARE(text, QStringLiteral("kept"));
        QVERIFY(reader.atEnd());
    }
};

VESK_TEST_MAIN(tst_PayloadStream)

#include "tst_payloadstream.moc"
