/*
 * Checks which session-wide defaults SessionData::configDataFor adds to a worker's configuration,
 * and when it reads them. Most tests build a fresh SessionData, pass it a MetaData map and a
 * protocol name, and inspect the map afterwards. The instance loads its settings on the first
 * HTTP-family request and keeps them, so the order of file writes and calls is part of what is
 * tested. init removes both config files and re-reads the manager before a test, which gives a
 * known starting point.
 */
#include "vesktest.h"

#include "sessiondata_p.h"
#include "workerconfig.h"
#include "zprotocolmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>

using Vesk::MetaData;
using Vesk::SessionData;

namespace
{
QString configPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

QString httpCacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/vesk_http");
}

// The complete set of keys that configDataFor adds. The protocols test compares sizes as well, so
// a key added there has to be listed here too.
const QStringList s_sessionKeys{
    QStringLiteral("Cookies"),
    QStringLiteral("Languages"),
    QStringLiteral("Charsets"),
    QStringLiteral("CacheDir"),
    QStringLiteral("UserAgent"),
};
}

class tst_SessionData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void protocols_data();
    void protocols();
    void values();
    void presetValuesStay();
    void cookies_data();
    void cookies();
    void readOnFirstHttpConfiguration();
    void runTimeWorkerSettingsSurvive();
};

// Qt Test runs this before every row. The re-read comes last, so that the manager sees the files
// gone and falls back to its defaults.
void tst_SessionData::init()
{
    QFile::remove(configPath(QStringLiteral("zcookiejarrc")));
    QFile::remove(configPath(QStringLiteral("veskslaverc")));
    ZProtocolManager::reparseConfiguration();
}

// The choice is made on the beginning of the name, ignoring case. That is why httpx is filled and
// xhttp is not, and why an empty name gets nothing.
void tst_SessionData::protocols_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("filled");

    QTest::newRow("ftp") << QStringLiteral("ftp") << false;
    QTest::newRow("http") << QStringLiteral("http") << true;
    QTest::newRow("https in capitals") << QStringLiteral("HTTPS") << true;
    QTest::newRow("webdav") << QStringLiteral("WebDAV") << true;
    QTest::newRow("webdavs") << QStringLiteral("webdavs") << true;
    QTest::newRow("other name beginning with http") << QStringLiteral("httpx") << true;
    QTest::newRow("http inside") << QStringLiteral("xhttp") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_SessionData::protocols()
{
    QFETCH(QString, protocol);
    QFETCH(bool, filled);

    SessionData session;
    // One entry that is already there shows that the call adds to the map and does not replace it.
    const MetaData original{{QStringLiteral("Existing"), QStringLiteral("1")}};
    MetaData config = original;
    session.configDataFor(config, protocol);
    if (filled) {
        for (const QString &key : s_sessionKeys) {
            QVERIFY2(config.contains(key), qPrintable(key));
        }
        // One existing entry and five keys make six. A larger size means an unlisted key, a
        // smaller one that the existing entry was lost.
        QCOMPARE(config.size(), original.size() + s_sessionKeys.size());
    } else {
        QCOMPARE(config, original);
    }
}

void tst_SessionData::values()
{
    // Removed first so that the isDir check below proves that configDataFor creates the directory,
    // and does not just find an older one.
    QDir(httpCacheDir()).removeRecursively();
    SessionData session;
    MetaData config;
    session.configDataFor(config, QStringLiteral("https"));

    QCOMPARE(config.value(QStringLiteral("Cookies")), QStringLiteral("true"));
    QCOMPARE(config.value(QStringLiteral("Languages")), ZProtocolManager::acceptLanguagesHeader());
    // The charset follows the locale's codec in lower case, so a codec named "UTF-8" gives
    // "utf-8".
    QCOMPARE(config.value(QStringLiteral("Charsets")), QString::fromLatin1(QTextCodec::codecForLocale()->name()).toLower());
    QCOMPARE(config.value(QStringLiteral("CacheDir")), httpCacheDir());
    QVERIFY(QFileInfo(httpCacheDir()).isDir());
    QCOMPARE(config.value(QStringLiteral("UserAgent")), ZProtocolManager::defaultUserAgent());
    // The comparison before would also pass if both sides were empty, so the user agent is checked
    // for content separately.
    QVERIFY(!config.value(QStringLiteral("UserAgent")).isEmpty());
}

// Values set by the caller win over the session's. They are not checked either: "maybe" is no
// boolean and is still kept for Cookies.
void tst_SessionData::presetValuesStay()
{
    SessionData session;
    MetaData config{
        {QStringLiteral("UserAgent"), QStringLiteral("Host/1")},
        {QStringLiteral("Cookies"), QStringLiteral("maybe")},
        {QStringLiteral("CacheDir"), QStringLiteral("/elsewhere")},
        {QStringLiteral("Languages"), QString()},
    };
    session.configDataFor(config, QStringLiteral("HTTPS"));
    QCOMPARE(config.value(QStringLiteral("UserAgent")), QStringLiteral("Host/1"));
    QCOMPARE(config.value(QStringLiteral("Cookies")), QStringLiteral("maybe"));
    QCOMPARE(config.value(QStringLiteral("CacheDir")), QStringLiteral("/elsewhere"));
    // An empty value counts as missing.
    QCOMPARE(config.value(QStringLiteral("Languages")), ZProtocolManager::acceptLanguagesHeader());
}

// Only a clear "false" in the Cookie Policy group turns cookies off. A missing file, the key in
// another group or a value that is no boolean leaves them on.
void tst_SessionData::cookies_data()
{
    QTest::addColumn<QByteArray>("cookieJar");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing file") << QByteArray() << QStringLiteral("true");
    QTest::newRow("disabled") << QByteArray("[Cookie Policy]\nCookies=false\n") << QStringLiteral("false");
    QTest::newRow("enabled") << QByteArray("[Cookie Policy]\nCookies=true\n") << QStringLiteral("true");
    QTest::newRow("other group") << QByteArray("[Other]\nCookies=false\n") << QStringLiteral("true");
    QTest::newRow("not a boolean") << QByteArray("[Cookie Policy]\nCookies=sometimes\n") << QStringLiteral("true");
}

void tst_SessionData::cookies()
{
    QFETCH(QByteArray, cookieJar);
    // Empty content means that no file is written at all, which is what the "missing file" row
    // needs after init has removed the old one.
    if (!cookieJar.isEmpty()) {
        QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("zcookiejarrc")), cookieJar));
    }
    SessionData session;
    MetaData config;
    session.configDataFor(config, QStringLiteral("http"));
    QTEST(config.value(QStringLiteral("Cookies")), "expected");
}

// Uses the cookie setting as a marker for the time of reading, by changing the file between calls
// and looking at which version each answer reflects.
void tst_SessionData::readOnFirstHttpConfiguration()
{
    SessionData session;
    MetaData ftp;
    session.configDataFor(ftp, QStringLiteral("ftp"));

    // Written after the ftp configuration: still seen, so that one read nothing.
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("zcookiejarrc")), "[Cookie Policy]\nCookies=false\n"));
    MetaData first;
    session.configDataFor(first, QStringLiteral("http"));
    QCOMPARE(first.value(QStringLiteral("Cookies")), QStringLiteral("false"));

    // Kept for the instance's lifetime.
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("zcookiejarrc")), "[Cookie Policy]\nCookies=true\n"));
    MetaData second;
    session.configDataFor(second, QStringLiteral("http"));
    QCOMPARE(second.value(QStringLiteral("Cookies")), QStringLiteral("false"));

    // A new instance starts without stored settings and sees the current file, so the old "false"
    // was held by the first instance and not by shared state.
    SessionData fresh;
    MetaData third;
    fresh.configDataFor(third, QStringLiteral("http"));
    QCOMPARE(third.value(QStringLiteral("Cookies")), QStringLiteral("true"));
}

// The first HTTP-family configuration re-reads the protocol manager's
// files; what workers reported before on this thread must not go with it.
void tst_SessionData::runTimeWorkerSettingsSurvive()
{
    // Makes sure the manager has its defaults loaded before the file changes. The value 40 at the
    // end then proves a later re-read, as this test does not call reparseConfiguration itself.
    QCOMPARE(ZProtocolManager::readTimeout(), 15);
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("veskslaverc")), "ReadTimeout=40\n"));

    Vesk::WorkerConfig *workerConfig = Vesk::WorkerConfig::self();
    // One value is stored for a single host and the next, with an empty host, for the whole
    // protocol, so both kinds of entry are covered.
    workerConfig->setConfigData(QStringLiteral("http"), QStringLiteral("www.example.com"), QStringLiteral("Reported"), QStringLiteral("host"));
    workerConfig->setConfigData(QStringLiteral("http"), QString(), QStringLiteral("ReportedAll"), QStringLiteral("protocol"));

    SessionData session;
    // This copy is taken before the re-read. The check on it shows only that the map is kept, so
    // the configuration is fetched again afterwards.
    MetaData config = workerConfig->configData(QStringLiteral("http"), QStringLiteral("www.example.com"));
    session.configDataFor(config, QStringLiteral("http"));
    QCOMPARE(config.value(QStringLiteral("Reported")), QStringLiteral("host"));

    const Vesk::MetaData after = workerConfig->configData(QStringLiteral("http"), QStringLiteral("www.example.com"));
    QCOMPARE(after.value(QStringLiteral("Reported")), QStringLiteral("host"));
    QCOMPARE(after.value(QStringLiteral("ReportedAll")), QStringLiteral("protocol"));
    // The files were read again all the same.
    QCOMPARE(ZProtocolManager::readTimeout(), 40);
    // The new value also has to reach the worker configuration, next to the reported entries that
    // were kept.
    QCOMPARE(after.value(QStringLiteral("ReadTimeout")), QStringLiteral("40"));
}

// As the test class is defined in this source file, its .moc file is included below to supply the
// meta-object code.
VESK_TEST_MAIN(tst_SessionData)

#include "tst_sessiondata.moc"
