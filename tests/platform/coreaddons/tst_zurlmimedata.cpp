/*
 * Checks how ZUrlMimeData stores URL lists in a QMimeData and reads them back. Two formats are in
 * play, the standard text/uri-list and a second one with the most local form of the same URLs.
 * decode() sets the raw bytes by hand, while roundTrip() goes through setUrls().
 */
#include "vesktest.h"
#include "zurlmimedata.h"

#include <QMimeData>

class tst_ZUrlMimeData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QByteArray>("mostLocal");
        // The options travel as a plain int, which needs no metatype declaration, and decode()
        // casts them back to DecodeOptions.
        QTest::addColumn<int>("options");
        QTest::addColumn<QStringList>("expected");

        // QUrl::toString() shows %20 as a blank, so y%20z in the data is expected as "y z".
        const QByteArray two = "file:///a/x\r\nsmb://host/share/y%20z\r\n";
        QTest::newRow("URI list") << two << QByteArray() << 0 << QStringList{"file:///a/x", "smb://host/share/y z"};
        // Lines starting with a hash and empty lines give no URL, and a line may end in LF alone.
        QTest::newRow("comments, blank lines, bare LF") << QByteArray("# a comment\nfile:///a/x\n\n") << QByteArray() << 0 << QStringList{"file:///a/x"};
        QTest::newRow("most local preferred") << two << QByteArray("file:///a/x\r\nfile:///mnt/y%20z\r\n") << 1
                                              << QStringList{"file:///a/x", "file:///mnt/y z"};
        QTest::newRow("most local not asked for") << two << QByteArray("file:///mnt/y\r\n") << 0 << QStringList{"file:///a/x", "smb://host/share/y z"};
        // When the preferred format is missing, the ordinary list is the fallback, not an empty
        // result.
        QTest::newRow("most local asked for, absent") << two << QByteArray() << 1 << QStringList{"file:///a/x", "smb://host/share/y z"};
        QTest::newRow("nothing") << QByteArray() << QByteArray() << 1 << QStringList();
    }

    void decode()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QByteArray, mostLocal);
        QFETCH(int, options);
        QFETCH(QStringList, expected);

        QMimeData data;
        // An empty column leaves the format out altogether instead of setting it with empty data.
        if (!uriList.isEmpty()) {
            data.setData(QStringLiteral("text/uri-list"), uriList);
        }
        if (!mostLocal.isEmpty()) {
            data.setData(QStringLiteral("application/x-brix5-mostlocal-urilist"), mostLocal);
        }
        QStringList urls;
        for (const QUrl &url : ZUrlMimeData::urlsFromMimeData(&data, ZUrlMimeData::DecodeOptions(options))) {
            urls.append(url.toString());
        }
        QCOMPARE(urls, expected);
    }

    void roundTrip()
    {
        const QList<QUrl> urls{QUrl(QStringLiteral("smb://host/a b")), QUrl(QStringLiteral("trash:/0-x"))};
        const QList<QUrl> local{QUrl::fromLocalFile(QStringLiteral("/mnt/a b")), QUrl::fromLocalFile(QStringLiteral("/t/x"))};
        QMimeData data;
        ZUrlMimeData::setUrls(urls, local, &data);
        QCOMPARE(ZUrlMimeData::urlsFromMimeData(&data), urls);
        QCOMPARE(ZUrlMimeData::urlsFromMimeData(&data, ZUrlMimeData::PreferMostLocalUrls), local);
        // The same list twice is stored once.
        ZUrlMimeData::setUrls(urls, urls, &data);
        // The same QMimeData already got the second format from the first setUrls() call, so this
        // also shows that a later call leaves no outdated local list behind.
        QVERIFY(!data.hasFormat(QStringLiteral("application/x-brix5-mostlocal-urilist")));
        // A null QMimeData is accepted and gives an empty list.
        QVERIFY(ZUrlMimeData::urlsFromMimeData(nullptr).isEmpty());
    }
};

VESK_TEST_MAIN(tst_ZUrlMimeData)

#include "tst_zurlmimedata.moc"
