/*
 * Checks the stream form of AuthInfo and the rules for its extra fields. Some tests compare the
 * written bytes with hand-made ones, others read a record back and compare it, and the rest feed
 * the reader cut or made-up bytes and expect a failed status with no extra fields left behind.
 * streamed() and filledRecord() supply the bytes and the sample record for most of them. Several
 * tests rely on the field count being the last four bytes of a record without extra fields, which
 * they chop off and replace.
 */
#include "authinfo.h"
#include "vesktest.h"

#include <QBuffer>
#include <QDataStream>
#include <QMetaType>

using Vesk::AuthInfo;

class tst_AuthInfo : public QObject
{
    Q_OBJECT

private:
    // Writes with the default stream version, which the hand-written bytes below assume as well.
    static QByteArray streamed(const AuthInfo &info, QDataStream::ByteOrder order = QDataStream::BigEndian)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setByteOrder(order);
        stream << info;
        return bytes;
    }

    // readOnly is the one boolean left false, so a round trip sees both values. Of the two extra
    // fields one has flags and the other none.
    static AuthInfo filledRecord()
    {
        AuthInfo info;
        info.url = QUrl(QStringLiteral("ftp://example.org/pub/"));
        info.username = QStringLiteral("alice");
        info.password = QStringLiteral("secret");
        info.prompt = QStringLiteral("Please log in");
        info.caption = QStringLiteral("Login");
        info.comment = QStringLiteral("realm one");
        info.commentLabel = QStringLiteral("Site:");
        info.realmValue = QStringLiteral("one");
        info.digestInfo = QStringLiteral("nonce=1");
        info.verifyPath = true;
        info.keepPassword = true;
        info.setModified(true);
        info.setExtraField(QStringLiteral("domain"), QStringLiteral("WORKGROUP"));
        info.setExtraFieldFlags(QStringLiteral("domain"), AuthInfo::ExtraFieldMandatory);
        info.setExtraField(QStringLiteral("anonymous"), true);
        return info;
    }

private Q_SLOTS:
    void defaultRecord()
    {
        const AuthInfo info;
        QVERIFY(info.url.isEmpty());
        QVERIFY(info.username.isEmpty());
        QVERIFY(info.digestInfo.isEmpty());
        QVERIFY(!info.verifyPath && !info.readOnly && !info.keepPassword && !info.isModified());
        // An unknown name gives an invalid variant and no flags. The record is const, so asking
        // cannot add a field.
        QVERIFY(!info.getExtraField(QStringLiteral("x")).isValid());
        QCOMPARE(info.getExtraFieldFlags(QStringLiteral("x")), AuthInfo::FieldFlags(AuthInfo::ExtraFieldNoFlags));
    }

    void defaultRecordBytes()
    {
        // Version byte, the empty URL's encoded form (a null byte array),
        // eight null strings, four false booleans and no extra fields.
        QByteArray expected = QByteArray::fromHex("01") + QByteArray::fromHex("ffffffff");
        for (int i = 0; i < 8; ++i) {
            expected += QByteArray::fromHex("ffffffff");
        }
        // The first four bytes are the booleans, one byte each, and the next four are the 32-bit
        // field count. The whole default record is 1 + 4 + 32 + 4 + 4 = 45 bytes.
        expected += QByteArray::fromHex("00000000") + QByteArray::fromHex("00000000");
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(streamed(AuthInfo()).toHex(), expected.toHex());
    }

    void fieldBytes()
    {
        AuthInfo info;
        info.username = QStringLiteral("u");
        info.readOnly = true;
        info.setExtraField(QStringLiteral("b"), 7);
        info.setExtraFieldFlags(QStringLiteral("b"), AuthInfo::ExtraFieldReadOnly);
        // Set after "b" and without a value. The bytes below thus show that fields are written in
        // name order and that flags alone are enough to create a field.
        info.setExtraFieldFlags(QStringLiteral("a"), AuthInfo::ExtraFieldMandatory);

        QByteArray expected = QByteArray::fromHex("01ffffffff");
        expected += QByteArray::fromHex("000000020075"); // username "u" in UTF-16
        // The other seven strings, password to digestInfo, are still null.
        for (int i = 0; i < 7; ++i) {
            expected += QByteArray::fromHex("ffffffff");
        }
        expected += QByteArray::fromHex("00010000"); // verifyPath, readOnly, keepPassword, modified
        expected += QByteArray::fromHex("00000002");
        // "a" comes first: null title, flags 4, an invalid variant.
        expected += QByteArray::fromHex("000000020061") + QByteArray::fromHex("ffffffff") + QByteArray::fromHex("00000004");
        expected += QByteArray::fromHex("0000000001"); // type 0 and the null flag
        // "b": null title, flags 2, the int 7.
        expected += QByteArray::fromHex("000000020062") + QByteArray::fromHex("ffffffff") + QByteArray::fromHex("00000002");
        // Four bytes of type code (2), one byte of null flag (0) and four bytes of value (7).
        expected += QByteArray::fromHex("000000020000000007");
        QCOMPARE(streamed(info).toHex(), expected.toHex());
    }

    void littleEndianFollowsTheStream()
    {
        const QByteArray bytes = streamed(AuthInfo(), QDataStream::LittleEndian);
        // Version byte, null URL, eight null strings, four booleans and the field count: 45 bytes,
        // as in big-endian order.
        QCOMPARE(bytes.size(), 1 + 4 + 8 * 4 + 4 + 4);
        QCOMPARE(bytes.left(1), QByteArray::fromHex("01"));
    }

    // Each row is a stream version set on both the writer and the reader, since the encoding of a
    // variant depends on it.
    void roundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("Qt 5.15") << int(QDataStream::Qt_5_15);
        QTest::newRow("Qt 4.8") << int(QDataStream::Qt_4_8);
    }

    void roundTrip()
    {
        QFETCH(int, version);
        const AuthInfo info = filledRecord();
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(version);
            out << info;
        }
        AuthInfo back;
        // Reading must replace the extra fields and not merge into them, so this one has to be
        // gone afterwards.
        back.setExtraField(QStringLiteral("stale"), 1);
        QDataStream in(bytes);
        in.setVersion(version);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        // The reader has to stop exactly at the record's end, or whatever follows it in a longer
        // stream would be read from the wrong place.
        QVERIFY(in.atEnd());
        QCOMPARE(back.url, info.url);
        QCOMPARE(back.username, info.username);
        QCOMPARE(back.password, info.password);
        QCOMPARE(back.prompt, info.prompt);
        QCOMPARE(back.caption, info.caption);
        QCOMPARE(back.comment, info.comment);
        QCOMPARE(back.commentLabel, info.commentLabel);
        QCOMPARE(back.realmValue, info.realmValue);
        QCOMPARE(back.digestInfo, info.digestInfo);
        QCOMPARE(back.verifyPath, true);
        QCOMPARE(back.readOnly, false);
        QCOMPARE(back.keepPassword, true);
        QCOMPARE(back.isModified(), true);
        QCOMPARE(back.getExtraField(QStringLiteral("domain")).toString(), QStringLiteral("WORKGROUP"));
        QCOMPARE(back.getExtraFieldFlags(QStringLiteral("domain")), AuthInfo::FieldFlags(AuthInfo::ExtraFieldMandatory));
        QCOMPARE(back.getExtraField(QStringLiteral("anonymous")).toBool(), true);
        QVERIFY(!back.getExtraField(QStringLiteral("stale")).isValid());
        // Covers what the checks above pass over, such as a null string that came back empty: the
        // two compare equal but have different length fields.
        QCOMPARE(streamed(back), streamed(info));
    }

    // Each row is the number of bytes kept. The cuts fall in different parts of the record, so
    // that a failure at any stage of reading is covered.
    void truncatedStream_data()
    {
        QTest::addColumn<int>("cut");
        const QByteArray full = streamed(filledRecord());
        // The same record without extra fields: where the field count starts.
        AuthInfo bare = filledRecord();
        bare = AuthInfo();
        const AuthInfo filled = filledRecord();
        bare.url = filled.url;
        bare.username = filled.username;
        bare.password = filled.password;
        bare.prompt = filled.prompt;
        bare.caption = filled.caption;
        bare.comment = filled.comment;
        bare.commentLabel = filled.commentLabel;
        bare.realmValue = filled.realmValue;
        bare.digestInfo = filled.digestInfo;
        // The booleans that bare leaves false take one byte whatever their value, so the count
        // starts at the same offset in the filled record.
        const int countOffset = streamed(bare).size() - 4;
        QTest::newRow("in the field count") << countOffset + 2;
        // Past the four bytes of the count and three bytes into the four-byte length of the name.
        QTest::newRow("in the first name") << countOffset + 4 + 3;
        // Fields are written in name order, so "anonymous" is complete here and only the value of
        // "domain" is cut.
        QTest::newRow("last byte missing") << full.size() - 1;
        // The value of "domain" takes the last 27 bytes: type 4, null flag 1, length 4 and nine
        // UTF-16 units. Dropping 20 leaves 7, so the cut falls inside that length.
        QTest::newRow("in the middle of the fields") << full.size() - 20;
        // The version byte and the URL (4 + 22 bytes) end at 27, so the cut falls three bytes into
        // the length of the user name.
        QTest::newRow("in the fixed part") << 30;
        QTest::newRow("empty") << 0;
    }

    void truncatedStream()
    {
        QFETCH(int, cut);
        const QByteArray bytes = streamed(filledRecord()).left(cut);
        AuthInfo back;
        // Present before the read, to show that a failed read does not keep the old fields either.
        back.setExtraField(QStringLiteral("before"), 1);
        QDataStream in(bytes);
        in >> back;
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
        QVERIFY(!back.getExtraField(QStringLiteral("before")).isValid());
        QVERIFY(!back.getExtraField(QStringLiteral("domain")).isValid());
        // This must be absent even in the rows where its own bytes were complete: a failed read
        // leaves no partial set of fields.
        QVERIFY(!back.getExtraField(QStringLiteral("anonymous")).isValid());
    }

    void hugeFieldCountEndsAtTheEnd()
    {
        QByteArray bytes = streamed(AuthInfo());
        // Takes off the zero field count so that the largest 32-bit number can stand in its place,
        // with no field after it.
        bytes.chop(4);
        bytes += QByteArray::fromHex("ffffffff");
        AuthInfo back;
        QDataStream in(bytes);
        in >> back;
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
        // A name read past the end comes back empty, so a reader that stored such an entry would
        // be caught by asking for the empty name.
        QVERIFY(!back.getExtraField(QString()).isValid());
    }

    // An extra field whose value announces more than its bytes hold, or a
    // kind of value that no credentials record carries, fails the read
    // instead of reserving room for the count or building the type.
    void hostileExtraFieldValue_data()
    {
        QTest::addColumn<QByteArray>("value");
        const QByteArray huge = QByteArray::fromHex("10000000");
        // Each value starts with a four-byte type code and a null flag. Here the item count
        // follows, 268435456, and no item after it.
        QTest::newRow("variant list of 0x10000000 items") << QByteArray::fromHex("0000000900") + huge;
        QTest::newRow("string list of 0x10000000 items") << QByteArray::fromHex("0000000b00") + huge;
        QTest::newRow("map of 0x10000000 items") << QByteArray::fromHex("0000000800") + huge;
        // The outer list is sound and announces one item; only the list inside it carries the huge
        // count.
        QTest::newRow("list inside a list of 0x10000000 items")
            << QByteArray::fromHex("000000090000000001") + QByteArray::fromHex("0000000900") + huge;
        QTest::newRow("lists nested 100 deep") << QByteArray::fromHex("000000090000000001").repeated(100) + QByteArray::fromHex("0000000200000000");
        QByteArray userType = QByteArray::fromHex("0000040000");
        {
            // Append continues after the five bytes already there, while WriteOnly alone would
            // start at the front.
            QDataStream out(&userType, QIODevice::WriteOnly | QIODevice::Append);
            // A value of a registered type is preceded by its type name, written as a byte array
            // with its length.
            out << QByteArray("Vesk::AuthInfo");
        }
        QTest::newRow("a registered type") << userType;
        // The sixteen bytes are a complete rectangle of four 32-bit numbers, so this row cannot
        // fail for want of data, only for its type.
        QTest::newRow("a rectangle") << QByteArray::fromHex("0000001300") + QByteArray(16, '\0');
    }

    void hostileExtraFieldValue()
    {
        QFETCH(QByteArray, value);
        QByteArray bytes = streamed(AuthInfo());
        bytes.chop(4);
        {
            QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
            // One field in the order the reader expects: name, null title, flags, then the value
            // from the row. The casts matter, because the stream writes as many bytes as the type
            // has.
            out << quint32(1) << QStringLiteral("x") << QString() << qint32(0);
        }
        bytes += value;
        AuthInfo back;
        QDataStream in(bytes);
        in >> back;
        // Any failure will do, since the rows break in different ways: some run out of bytes and
        // others hold a type that is refused.
        QVERIFY(in.status() != QDataStream::Ok);
        QVERIFY(!back.getExtraField(QStringLiteral("x")).isValid());
    }

    // The kinds of value that must survive a round trip, the counterpart to the refused ones
    // above.
    void extraFieldValueKinds_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("invalid") << QVariant();
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("int") << QVariant(-7);
        QTest::newRow("unsigned") << QVariant(7u);
        // Does not fit in 32 bits, so a value narrowed on the way would show. The next row is
        // likewise too large for a signed 64-bit number.
        QTest::newRow("64-bit") << QVariant(-(Q_INT64_C(1) << 40));
        QTest::newRow("unsigned 64-bit") << QVariant(Q_UINT64_C(1) << 63);
        QTest::newRow("double") << QVariant(2.5);
        QTest::newRow("string") << QVariant(QStringLiteral("WORKGROUP"));
        // The length is given because the text starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("bytes") << QVariant(QByteArray("\0\1\2", 3));
        QTest::newRow("url") << QVariant(QUrl(QStringLiteral("smb://host/share")));
        // The second item is a null string, which the stream keeps apart from an empty one.
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QString()});
        QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("two"), QVariantList{3}});
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("k"), QVariantList{1, 2}}, {QStringLiteral("j"), true}});
    }

    void extraFieldValueKinds()
    {
        QFETCH(QVariant, value);
        AuthInfo info;
        info.setExtraField(QStringLiteral("v"), value);
        AuthInfo back;
        QDataStream in(streamed(info));
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(back.getExtraField(QStringLiteral("v")), value);
        // Stricter than the comparison before it: variants can compare equal across number types,
        // or with null against empty strings, while their bytes differ.
        QCOMPARE(streamed(back), streamed(info));
    }

    // A stream may name the same field twice, and the reader must keep both entries instead of
    // letting the second replace the first.
    void repeatedNamesAreKept()
    {
        QByteArray bytes = streamed(AuthInfo());
        bytes.chop(4);
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out << quint32(2);
        out << QStringLiteral("n") << QString() << qint32(0) << QVariant(1);
        out << QStringLiteral("n") << QString() << qint32(0) << QVariant(2);
        AuthInfo back;
        QDataStream in(bytes);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        // Both entries were read, so the record streams out with two.
        const QByteArray again = streamed(back);
        // Each entry takes 6 + 4 + 4 + 9 = 23 bytes, so a record that had lost one would be 68
        // bytes long and not 91.
        QCOMPARE(again.size(), bytes.size());
    }

    // Setting either half of a field creates it with the other half at its default: a value alone
    // has no flags, and flags alone have an invalid value.
    void implicitFields()
    {
        AuthInfo info;
        info.setExtraField(QStringLiteral("v"), 3);
        info.setExtraFieldFlags(QStringLiteral("f"), AuthInfo::ExtraFieldReadOnly);
        QCOMPARE(info.getExtraFieldFlags(QStringLiteral("v")), AuthInfo::FieldFlags(AuthInfo::ExtraFieldNoFlags));
        QVERIFY(!info.getExtraField(QStringLiteral("f")).isValid());
        QCOMPARE(info.getExtraField(QStringLiteral("v")).toInt(), 3);
        QCOMPARE(info.getExtraFieldFlags(QStringLiteral("f")), AuthInfo::FieldFlags(AuthInfo::ExtraFieldReadOnly));
    }

    void copiesAreIndependent()
    {
        AuthInfo original = filledRecord();
        AuthInfo assigned;
        // Assigned to an existing record on its own line, so that operator= is tested and not the
        // copy constructor, whose turn comes below.
        assigned = original;
        QVERIFY(assigned.isModified());
        QCOMPARE(streamed(assigned), streamed(original));

        AuthInfo copied(original);
        // Changes the copy in an extra field and in the modified flag; neither change may reach
        // the original.
        copied.setExtraField(QStringLiteral("domain"), QStringLiteral("OTHER"));
        copied.setModified(false);
        QCOMPARE(original.getExtraField(QStringLiteral("domain")).toString(), QStringLiteral("WORKGROUP"));
        QVERIFY(original.isModified());
    }

    void metaTypes()
    {
        AuthInfo::registerMetaTypes();
        // Registering twice must do no harm, as several users of the class may each call it.
        AuthInfo::registerMetaTypes();
        const int extraField = QMetaType::type("ExtraField");
        QVERIFY(extraField != QMetaType::UnknownType);
        QCOMPARE(QByteArray(QMetaType::typeName(extraField)), QByteArray("ExtraField"));
        const int authInfo = QMetaType::type("Vesk::AuthInfo");
        // The registered name and the compile-time type must share one id, or a variant made by
        // one route could not be read by the other.
        QCOMPARE(authInfo, qMetaTypeId<AuthInfo>());

        const QVariant variant = QVariant::fromValue(filledRecord());
        QCOMPARE(variant.value<AuthInfo>().username, QStringLiteral("alice"));
    }
};

VESK_TEST_MAIN(tst_AuthInfo)

#include "tst_authinfo.moc"
