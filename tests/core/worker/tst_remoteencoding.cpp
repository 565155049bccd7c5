/*
 * Checks how ZRemoteEncoding picks a codec and converts names between a server's bytes and
 * QString. The _data functions supply rows and the test of the same name runs once for each,
 * building a new encoding object every time, so no row depends on another. Besides plain
 * conversions, the rows pin down what happens to unknown codec names, undecodable bytes,
 * characters a codec lacks and trailing slashes in URLs.
 */
#include "zremoteencoding.h"

#include "vesktest.h"

#include <QTextCodec>
#include <QUrl>

class tst_RemoteEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codecChoice_data();
    void codecChoice();
    void nullNameKeepsCodec();
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void urlParts_data();
    void urlParts();
};

void tst_RemoteEncoding::codecChoice_data()
{
    QTest::addColumn<QByteArray>("name");
    // Needed because constData() of a null QByteArray points to an empty string, not to null. The
    // flag tells the test to pass a real nullptr.
    QTest::addColumn<bool>("nullName");
    QTest::addColumn<int>("mib");

    QTest::newRow("no setting") << QByteArray() << true << 106;
    QTest::newRow("empty setting") << QByteArray("") << false << 106;
    // 106 is the MIB number of UTF-8, which is expected for a missing, empty or unknown name
    // alike.
    QTest::newRow("unknown codec") << QByteArray("no-such-charset") << false << 106;
    QTest::newRow("latin-1") << QByteArray("ISO-8859-1") << false << 4;
    QTest::newRow("alias") << QByteArray("latin1") << false << 4;
    QTest::newRow("cyrillic") << QByteArray("KOI8-R") << false << 2084;
}

void tst_RemoteEncoding::codecChoice()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, nullName);
    QFETCH(int, mib);

    const ZRemoteEncoding encoding(nullName ? nullptr : name.constData());
    QCOMPARE(encoding.encodingMib(), mib);
    // Compares with the codec's own name, so the alias "latin1" must be reported as "ISO-8859-1"
    // and not as it was typed.
    QCOMPARE(QByteArray(encoding.encoding()), QTextCodec::codecForMib(mib)->name());
}

void tst_RemoteEncoding::nullNameKeepsCodec()
{
    ZRemoteEncoding encoding("ISO-8859-1");
    // Null and unknown names differ on an existing object: null leaves Latin-1 (4) in place, while
    // "bogus" switches to UTF-8 (106).
    encoding.setEncoding(nullptr);
    QCOMPARE(encoding.encodingMib(), 4);
    encoding.setEncoding("bogus");
    QCOMPARE(encoding.encodingMib(), 106);
    encoding.setEncoding("KOI8-R");
    QCOMPARE(QByteArray(encoding.encoding()), QByteArray("KOI8-R"));
}

void tst_RemoteEncoding::decode_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    QTest::newRow("utf-8") << QByteArray("UTF-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("café");
    // Not valid UTF-8: the round trip cannot give the byte back.
    QTest::newRow("utf-8, stray byte") << QByteArray("UTF-8") << QByteArray("\xe9") << QStringLiteral("\u00e9");
    // One bad byte changes how the whole name is read: each byte becomes the character of the same
    // number, so 0xff turns into U+00FF. The literal is split because "\xffb" would be taken as a
    // single escape.
    QTest::newRow("utf-8, stray byte in a name") << QByteArray("UTF-8") << QByteArray("a\xff" "b") << QStringLiteral("a\u00ff" "b");
    QTest::newRow("latin-1") << QByteArray("ISO-8859-1") << QByteArray("caf\xe9") << QStringLiteral("café");
    QTest::newRow("koi8-r") << QByteArray("KOI8-R") << QByteArray("\xd0\xd2\xc9\xd7\xc5\xd4") << QStringLiteral("привет");
    // The explicit length of 6 keeps the zero byte and "tail" in the input; without it the array
    // would end at the zero and the row would test nothing new.
    QTest::newRow("fallback stops at a zero byte") << QByteArray("UTF-8") << QByteArray("\xe9\0tail", 6) << QStringLiteral("\u00e9");
    QTest::newRow("empty") << QByteArray("UTF-8") << QByteArray() << QString();
}

void tst_RemoteEncoding::decode()
{
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    const ZRemoteEncoding encoding(codec.constData());
    QCOMPARE(encoding.decode(bytes), name);
}

void tst_RemoteEncoding::encode_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("utf-8") << QByteArray("UTF-8") << QStringLiteral("café") << QByteArray("caf\xc3\xa9");
    QTest::newRow("latin-1") << QByteArray("ISO-8859-1") << QStringLiteral("café") << QByteArray("caf\xe9");
    // Latin-1 has no euro sign, so a question mark takes its place and the name can't be converted
    // back.
    QTest::newRow("latin-1, outside character") << QByteArray("ISO-8859-1") << QStringLiteral("a€b") << QByteArray("a?b");
    QTest::newRow("koi8-r") << QByteArray("KOI8-R") << QStringLiteral("привет") << QByteArray("\xd0\xd2\xc9\xd7\xc5\xd4");
    // Here the missing character isn't replaced by a question mark: é is U+00E9 and comes out as
    // the byte 0xe9.
    QTest::newRow("koi8-r, outside character") << QByteArray("KOI8-R") << QStringLiteral("éa") << QByteArray("\xe9" "a");
}

void tst_RemoteEncoding::encode()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const ZRemoteEncoding encoding(codec.constData());
    QCOMPARE(encoding.encode(name), bytes);
}

void tst_RemoteEncoding::urlParts_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("directoryIgnoringSlash");
    QTest::addColumn<QByteArray>("directoryKeepingSlash");
    QTest::addColumn<QByteArray>("fileName");

    QTest::newRow("file") << QUrl(QStringLiteral("ftp://host/a/b")) << QByteArray("/a/b") << QByteArray("/a/") << QByteArray("/a/")
                          << QByteArray("b");
    // The trailing slash makes the two directory columns differ. Ignoring it treats b as the last
    // item and gives the parent "/a/"; keeping it gives "/a/b/" itself. The file name is empty
    // either way.
    QTest::newRow("folder") << QUrl(QStringLiteral("ftp://host/a/b/")) << QByteArray("/a/b/") << QByteArray("/a/") << QByteArray("/a/b/")
                            << QByteArray();
    // Two steps are involved: the percent codes are resolved as UTF-8, so %C3%A9 becomes é, and
    // that is then encoded as the single Latin-1 byte 0xe9.
    QTest::newRow("encoded") << QUrl(QStringLiteral("ftp://host/d%C3%A9j%C3%A0/caf%C3%A9%20au%20lait")) << QByteArray("/d\xe9j\xe0/caf\xe9 au lait")
                             << QByteArray("/d\xe9j\xe0/") << QByteArray("/d\xe9j\xe0/") << QByteArray("caf\xe9 au lait");
    // The root has no parent, so ignoring its slash must still give "/" and not an empty path.
    QTest::newRow("root") << QUrl(QStringLiteral("ftp://host/")) << QByteArray("/") << QByteArray("/") << QByteArray("/") << QByteArray();
}

void tst_RemoteEncoding::urlParts()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, directoryIgnoringSlash);
    QFETCH(QByteArray, directoryKeepingSlash);
    QFETCH(QByteArray, fileName);

    // Latin-1 makes a missed conversion visible: its bytes for accented letters differ from the
    // UTF-8 ones in the URL.
    const ZRemoteEncoding encoding("ISO-8859-1");
    QCOMPARE(encoding.encode(url), path);
    QCOMPARE(encoding.directory(url), directoryIgnoringSlash);
    QCOMPARE(encoding.directory(url, false), directoryKeepingSlash);
    QCOMPARE(encoding.fileName(url), fileName);
}

VESK_TEST_MAIN(tst_RemoteEncoding)

#include "tst_remoteencoding.moc"
