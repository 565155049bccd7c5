#include "vesktest.h"

#include "faviconscache_p.h"
#include "zconfig.h"
#include "zconfiggroup.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

using Vesk::FavIconsCache;

namespace
{
QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/favicons/");
}

// What another process would find in the index.
QMap<QString, QString> indexOnDisk()
{
    ZConfig index(cacheDir() + QStringLiteral("index"), ZConfig::SimpleConfig);
    return index.entryMap();
}
}

class tst_FavIconsCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cachePath_data();
    void cachePath();
    void siteKeys_data();
    void siteKeys();
    void iconUrlFallback();
    void iconForUrl();
    void userInfoStaysOutOfTheIndex();
    void memoryCacheIsBounded();
    void failedDownloads();
};

void tst_FavIconsCache::initTestCase()
{
    QVERIFY(FavIconsCache::instance());
    QCOMPARE(FavIconsCache::instance(), FavIconsCache::instance());
    QVERIFY(!QFileInfo::exists(cacheDir()));
    FavIconsCache::instance()->ensureCacheExists();
    QVERIFY(QFileInfo(cacheDir()).isDir());
}

void tst_FavIconsCache::cachePath_data()
{
    QTest::addColumn<QUrl>("iconUrl");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("favicon.ico") << QUrl(QStringLiteral("http://www.example.org/favicon.ico")) << QStringLiteral("www.example.org");
    QTest::newRow("favicon.ico with port") << QUrl(QStringLiteral("http://example.org:8080/favicon.ico")) << QStringLiteral("example.org_8080");
    QTest::newRow("other ico") << QUrl(QStringLiteral("http://example.org/static/fav.ico")) << QStringLiteral("example.org_static_fav");
    QTest::newRow("png") << QUrl(QStringLiteral("https://example.org/img/icon.png")) << QStringLiteral("example.org_img_icon");
    QTest::newRow("xpm") << QUrl(QStringLiteral("https://example.org/i.xpm")) << QStringLiteral("example.org_i");
    QTest::newRow("upper-case ending kept") << QUrl(QStringLiteral("http://example.org/img/icon.PNG")) << QStringLiteral("example.org_img_icon.PNG");
    QTest::newRow("other ending") << QUrl(QStringLiteral("http://example.org/icon.svg")) << QStringLiteral("example.org_icon.svg");
    QTest::newRow("port and query-like path") << QUrl(QStringLiteral("http://example.org:81/a=b/")) << QStringLiteral("example.org_81_a_b");
    QTest::newRow("encoded path is decoded") << QUrl(QStringLiteral("http://example.org/my%20icon.png")) << QStringLiteral("example.org_my icon");
    QTest::newRow("user info not used") << QUrl(QStringLiteral("http://joe:secret@example.org/favicon.ico")) << QStringLiteral("example.org");
}

void tst_FavIconsCache::cachePath()
{
    QFETCH(QUrl, iconUrl);
    QFETCH(QString, fileName);
    QCOMPARE(FavIconsCache::instance()->cachePathForIconUrl(iconUrl), cacheDir() + fileName + QStringLiteral(".png"));
}

void tst_FavIconsCache::siteKeys_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QString>("key");

    QTest::newRow("host and root") << QUrl(QStringLiteral("http://keys.example/")) << QStringLiteral("keys.example");
    QTest::newRow("port and folder") << QUrl(QStringLiteral("http://keys.example:8080/dir/")) << QStringLiteral("keys.example_8080/dir");
    QTest::newRow("equals sign") << QUrl(QStringLiteral("http://keys.example/q=1")) << QStringLiteral("keys.example/q_1");
    QTest::newRow("several slashes") << QUrl(QStringLiteral("http://keys.example/a///")) << QStringLiteral("keys.example/a");
    QTest::newRow("user info is no part of it") << QUrl(QStringLiteral("https://ann:pw@keys.example/x")) << QStringLiteral("keys.example/x");
}

void tst_FavIconsCache::siteKeys()
{
    QFETCH(QUrl, page);
    QFETCH(QString, key);

    FavIconsCache *cache = FavIconsCache::instance();
    const QUrl iconUrl(QStringLiteral("http://icons.example/") + QString::number(qHash(key)) + QStringLiteral(".png"));
    cache->setIconForUrl(page, iconUrl);
    QCOMPARE(indexOnDisk().value(key), iconUrl.url());
    QCOMPARE(cache->iconUrlForUrl(page), iconUrl);
}

void tst_FavIconsCache::iconUrlFallback()
{
    FavIconsCache *cache = FavIconsCache::instance();
    QCOMPARE(cache->iconUrlForUrl(QUrl(QStringLiteral("https://fresh.example/some/page.html"))),
             QUrl(QStringLiteral("https://fresh.example/favicon.ico")));
    // Fetching the icon may need the same credentials and port as the page.
    QCOMPARE(cache->iconUrlForUrl(QUrl(QStringLiteral("http://ann:pw@fresh.example:8080/page"))),
             QUrl(QStringLiteral("http://ann:pw@fresh.example:8080/favicon.ico")));
}

void tst_FavIconsCache::iconForUrl()
{
    FavIconsCache *cache = FavIconsCache::instance();
    QCOMPARE(cache->iconForUrl(QUrl(QStringLiteral("file:///tmp/x"))), QString());
    QCOMPARE(cache->iconForUrl(QUrl()), QString());

    // No entry: only "<host>.png" is looked for, without the port.
    const QUrl page(QStringLiteral("http://plain.example:8080/index.html"));
    QCOMPARE(cache->iconForUrl(page), QString());
    QVERIFY(VeskTest::writeFile(cacheDir() + QStringLiteral("plain.example.png"), "png"));
    QCOMPARE(cache->iconForUrl(page), cacheDir() + QStringLiteral("plain.example.png"));

    // With an entry, the file of the recorded icon URL.
    const QUrl site(QStringLiteral("http://site.example/"));
    const QUrl iconUrl(QStringLiteral("http://cdn.example/site/icon.ico"));
    cache->setIconForUrl(site, iconUrl);
    QCOMPARE(cache->iconForUrl(site), QString());
    const QString path = cache->cachePathForIconUrl(iconUrl);
    QCOMPARE(path, cacheDir() + QStringLiteral("cdn.example_site_icon.png"));
    QVERIFY(VeskTest::writeFile(path, "png"));
    QCOMPARE(cache->iconForUrl(site), path);
}

void tst_FavIconsCache::userInfoStaysOutOfTheIndex()
{
    FavIconsCache *cache = FavIconsCache::instance();
    const QUrl page(QStringLiteral("https://joe:s3cr3t@private.example/inbox"));
    cache->setIconForUrl(page, QUrl(QStringLiteral("https://joe:s3cr3t@private.example/static/icon.png")));

    QFile index(cacheDir() + QStringLiteral("index"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QByteArray contents = index.readAll();
    QVERIFY(!contents.contains("s3cr3t"));
    QVERIFY(!contents.contains("joe"));
    QCOMPARE(indexOnDisk().value(QStringLiteral("private.example/inbox")), QStringLiteral("https://private.example/static/icon.png"));
    QCOMPARE(cache->iconUrlForUrl(page), QUrl(QStringLiteral("https://private.example/static/icon.png")));
    QCOMPARE(cache->iconUrlForUrl(QUrl(QStringLiteral("https://private.example/inbox"))), QUrl(QStringLiteral("https://private.example/static/icon.png")));
}

void tst_FavIconsCache::memoryCacheIsBounded()
{
    FavIconsCache *cache = FavIconsCache::instance();
    const QUrl first(QStringLiteral("http://lru.example/0"));
    cache->setIconForUrl(first, QUrl(QStringLiteral("http://lru.example/first.png")));
    for (int i = 1; i <= 100; ++i) {
        cache->setIconForUrl(QUrl(QStringLiteral("http://lru.example/%1").arg(i)), QUrl(QStringLiteral("http://lru.example/%1.png").arg(i)));
    }
    // Dropped from memory, still answered from the index.
    QCOMPARE(cache->iconUrlForUrl(first), QUrl(QStringLiteral("http://lru.example/first.png")));
    QCOMPARE(indexOnDisk().value(QStringLiteral("lru.example/100")), QStringLiteral("http://lru.example/100.png"));
}

void tst_FavIconsCache::failedDownloads()
{
    FavIconsCache *cache = FavIconsCache::instance();
    const QUrl url(QStringLiteral("http://broken.example/favicon.ico"));
    QVERIFY(!cache->isFailedDownload(url));
    cache->addFailedDownload(url);
    QVERIFY(cache->isFailedDownload(url));
    QVERIFY(!cache->isFailedDownload(QUrl(QStringLiteral("http://broken.example/favicon.ico?x"))));
    QVERIFY(!cache->isFailedDownload(QUrl(QStringLiteral("https://broken.example/favicon.ico"))));
    cache->removeFailedDownload(url);
    QVERIFY(!cache->isFailedDownload(url));
}

VESK_TEST_MAIN(tst_FavIconsCache)

#include "tst_faviconscache.moc"
