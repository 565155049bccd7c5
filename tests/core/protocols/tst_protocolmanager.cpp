/*
 * Checks the answers of ZProtocolManager against configuration files that the tests write
 * themselves. A typical test fetches a data row, writes its text to a file under the generic
 * configuration directory, makes the manager read its settings again and compares the static
 * queries with the row's expected values. The manager's settings, the application name and the
 * default locale are shared by the whole process, so init() and cleanup() put them back around
 * each row. The last two tests go further: one queries from two threads at once, the other checks
 * that writing settings back keeps another writer's entries.
 */
#include "vesktest.h"

#include "workerconfig.h"
#include "zprotocolmanager.h"
#include "zprotocolmanager_p.h"

#include <zconfig.h>
#include <zconfiggroup.h>

#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <sys/utsname.h>

namespace
{
QString configPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

// Replaces the file and makes the protocol manager (and this thread's
// worker settings) read it.
void writeConfig(const QString &name, const QByteArray &contents)
{
    // When this check fails it returns from the helper only: the test is marked as failed and the
    // re-read is skipped, but the calling test function carries on.
    QVERIFY(VeskTest::writeFile(configPath(name), contents));
    ZProtocolManager::reparseConfiguration();
}

// Installs a minimal protocol description whose file name, protocol name and exec entry all derive
// from the given name. The extra text lands at the end of the [Protocol] group, so it must consist
// of complete "key=value" lines.
void writeProtocolFile(const QString &name, const QByteArray &extra)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5/") + name + QLatin1String(".protocol");
    const QByteArray contents = "[Protocol]\nprotocol=" + name.toUtf8() + "\nexec=vesk_" + name.toUtf8() + "\ninput=none\noutput=filesystem\n" + extra;
    QVERIFY(VeskTest::writeFile(path, contents));
}

struct SystemInfo {
    QString name;
    QString release;
    QString machine;
};

// Asks uname() directly, so expected values come from a source independent of the manager. If the
// call fails, all three strings are empty; defaultUserAgent_data() checks the name for that
// reason.
SystemInfo systemInfo()
{
    struct utsname buf;
    if (uname(&buf) != 0) {
        return {};
    }
    return {QString::fromUtf8(buf.sysname), QString::fromUtf8(buf.release), QString::fromUtf8(buf.machine)};
}

// The trailing space belongs to the result: callers append the application part, such as
// "demo/1.0", directly after it.
QString versionPart()
{
    return QStringLiteral("Vesk/%1.%2 ").arg(VESK_VERSION_MAJOR).arg(VESK_VERSION_MINOR);
}
}

// Has no data members. What a test changes lives in files, in the application object or in the
// default locale, so whatever cleanup() doesn't restore is seen by the tests that follow.
class tst_ProtocolManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs each slot with the one named like it plus "_data": the data slot runs first
    // and adds the rows, then the test runs once per row, with init() before and cleanup() after
    // each.
    void timeouts_data();
    void timeouts();
    void settings_data();
    void settings();
    void cacheControl_data();
    void cacheControl();
    void cacheDir();

    void defaultUserAgent_data();
    void defaultUserAgent();
    void userAgentApplicationPart_data();
    void userAgentApplicationPart();
    void defaultUserAgentFromWorkerSettings();
    void userAgentForHost_data();
    void userAgentForHost();
    void userAgentForApplication();

    void acceptLanguages_data();
    void acceptLanguages();
    void acceptLanguagesOfDefaultLocale();

    void charsetFor();
    void archiveProtocols_data();
    void archiveProtocols();

    void workerSettingsQueriesFromFreshThreads();
    void syncKeepsOtherWritersGroups();
};

void tst_ProtocolManager::initTestCase()
{
    // Before any lookup: the list of archive protocols is built once.
    writeProtocolFile(QStringLiteral("vtarchone"), "Class=:local\narchiveMimetype=application/x-vt-one\n");
    // Two types in one entry, separated by a comma; archiveProtocols() expects each of them to
    // lead back to this protocol.
    writeProtocolFile(QStringLiteral("vtarchtwo"), "Class=:local\narchiveMimetype=application/x-vt-two,application/x-vt-three\n");
    writeProtocolFile(QStringLiteral("ftp"), "Class=:internet\n");
    writeProtocolFile(QStringLiteral("http"), "Class=:internet\n");

    // Read by the "replacement codes" row of acceptLanguages_data(). The list names the code
    // itself first, and the expected header has it once, followed by xx and yy in this order.
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("accept-languages.codes")), "[ReplacementCodes]\nxx-RP=xx-RP,xx,yy\n"));
}

// Both values end up in the user agent, and userAgentApplicationPart() changes them, so they are
// set again before every row. The re-read at the end of cleanup() has already dropped agents built
// with the earlier name.
void tst_ProtocolManager::init()
{
    QCoreApplication::setApplicationName(QStringLiteral("demo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
}

// Runs after failed rows too. The files must go before the re-read, or the manager would load the
// old settings again for the next row. Removing a file that no test wrote merely returns false. A
// test that writes another configuration file has to remove it itself.
void tst_ProtocolManager::cleanup()
{
    QFile::remove(configPath(QStringLiteral("veskslaverc")));
    QFile::remove(configPath(QStringLiteral("vesk_httprc")));
    QLocale::setDefault(QLocale::c());
    ZProtocolManager::reparseConfiguration();
}

void tst_ProtocolManager::timeouts_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("connect");
    QTest::addColumn<int>("proxyConnect");
    QTest::addColumn<int>("response");

    QTest::newRow("defaults") << QByteArray() << 15 << 20 << 10 << 600;
    // Connect timeouts below 2 are raised to 2, so 0 and -5 give the same answer as 2, while 3 is
    // kept. A present but too small value doesn't bring back the default of 20.
    QTest::newRow("zero") << QByteArray("ConnectTimeout=0\n") << 15 << 2 << 10 << 600;
    QTest::newRow("negative") << QByteArray("ConnectTimeout=-5\n") << 15 << 2 << 10 << 600;
    QTest::newRow("minimum") << QByteArray("ConnectTimeout=2\n") << 15 << 2 << 10 << 600;
    QTest::newRow("above minimum") << QByteArray("ConnectTimeout=3\n") << 15 << 3 << 10 << 600;
    // The proxy timeout has the same lower bound: 1 becomes 2, while the other three values pass
    // unchanged.
    QTest::newRow("all set") << QByteArray("ReadTimeout=30\nConnectTimeout=40\nProxyConnectTimeout=1\nResponseTimeout=99\n") << 30 << 40 << 2 << 99;
    // Text that isn't a number gives the default of 15, not 0 and not the minimum.
    QTest::newRow("not a number") << QByteArray("ReadTimeout=soon\n") << 15 << 20 << 10 << 600;
    // Timeouts count only when they stand before any group header; the 99 under [Other] is
    // ignored.
    QTest::newRow("in a group") << QByteArray("[Other]\nReadTimeout=99\n") << 15 << 20 << 10 << 600;
}

void tst_ProtocolManager::timeouts()
{
    QFETCH(QByteArray, contents);
    // The "defaults" row has no contents and so leaves an empty file, which must act as if no key
    // were set.
    writeConfig(QStringLiteral("veskslaverc"), contents);

    QTEST(ZProtocolManager::readTimeout(), "read");
    QTEST(ZProtocolManager::connectTimeout(), "connect");
    QTEST(ZProtocolManager::proxyConnectTimeout(), "proxyConnect");
    QTEST(ZProtocolManager::responseTimeout(), "response");
}

void tst_ProtocolManager::settings_data()
{
    QTest::addColumn<QByteArray>("slaveRc");
    QTest::addColumn<QByteArray>("httpRc");
    QTest::addColumn<QList<int>>("expected");

    // markPartial, minimumKeepSize, autoResume, persistentConnections,
    // persistentProxyConnection, useCache, maxCacheAge, maxCacheSize
    QTest::newRow("defaults") << QByteArray() << QByteArray() << QList<int>{1, 5120, 0, 1, 0, 1, 1209600, 51200};
    // Each of the eight values differs from its default above, so a query that ignored its key
    // would be noticed.
    QTest::newRow("configured") << QByteArray(
        "MarkPartial=false\nMinimumKeepSize=10\nAutoResume=true\nPersistentConnections=false\nPersistentProxyConnection=true\n")
                                << QByteArray("UseCache=false\nMaxCacheAge=60\nMaxCacheSize=7\n") << QList<int>{0, 10, 1, 0, 1, 0, 60, 7};
    // Each file has its own keys: the same names in the other file change nothing.
    QTest::newRow("swapped files") << QByteArray("UseCache=false\nMaxCacheAge=60\n") << QByteArray("MarkPartial=false\nAutoResume=true\n")
                                   << QList<int>{1, 5120, 0, 1, 0, 1, 1209600, 51200};
}

void tst_ProtocolManager::settings()
{
    QFETCH(QByteArray, slaveRc);
    QFETCH(QByteArray, httpRc);
    QFETCH(QList<int>, expected);
    // Written without a re-read of its own; the writeConfig() call that follows makes the manager
    // read both files together.
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_httprc")), httpRc));
    writeConfig(QStringLiteral("veskslaverc"), slaveRc);

    // On/off settings enter the list as 0 or 1, which lets a single comparison cover them and the
    // numbers. The order must match the one given in settings_data().
    const QList<int> actual{
        ZProtocolManager::markPartial(),
        ZProtocolManager::minimumKeepSize(),
        ZProtocolManager::autoResume(),
        ZProtocolManager::persistentConnections(),
        ZProtocolManager::persistentProxyConnection(),
        ZProtocolManager::useCache(),
        ZProtocolManager::maxCacheAge(),
        ZProtocolManager::maxCacheSize(),
    };
    QCOMPARE(actual, expected);
}

void tst_ProtocolManager::cacheControl_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("expected");

    QTest::newRow("missing") << QByteArray() << int(Vesk::CC_Refresh);
    // An empty value counts as a missing one and gives CC_Refresh. An unrecognised word, in the
    // last row, takes a different fallback, CC_Verify.
    QTest::newRow("empty") << QByteArray("cache=\n") << int(Vesk::CC_Refresh);
    QTest::newRow("cache only") << QByteArray("cache=CacheOnly\n") << int(Vesk::CC_CacheOnly);
    QTest::newRow("reload") << QByteArray("cache=reload\n") << int(Vesk::CC_Reload);
    QTest::newRow("unknown word") << QByteArray("cache=sometimes\n") << int(Vesk::CC_Verify);
}

void tst_ProtocolManager::cacheControl()
{
    QFETCH(QByteArray, contents);
    writeConfig(QStringLiteral("vesk_httprc"), contents);
    // The enum is compared as int because the column holds int, as the casts in the data rows do.
    QTEST(int(ZProtocolManager::cacheControl()), "expected");
}

void tst_ProtocolManager::cacheDir()
{
    // The first comparison needs a vesk_httprc without a CacheDir entry, which holds because
    // cleanup() removes the file after each row.
    const QString defaultDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/vesk_http");
    QCOMPARE(ZProtocolManager::cacheDir(), defaultDir);

    // The file contains the literal text "$HOME". The answer must have it replaced by the home
    // directory and must keep the space in the rest of the path.
    writeConfig(QStringLiteral("vesk_httprc"), "CacheDir=$HOME/web cache\n");
    QCOMPARE(ZProtocolManager::cacheDir(), QDir::homePath() + QLatin1String("/web cache"));
}

void tst_ProtocolManager::defaultUserAgent_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("platform");

    const SystemInfo system = systemInfo();
    // With an empty name the expected strings below would be meaningless; a failure here ends the
    // function before any row is added.
    QVERIFY(!system.name.isEmpty());
    // languageToString() gives the English name, "German", whatever the default locale is. The
    // test function makes German the default so that the "l" key yields this word.
    const QString language = QLocale::languageToString(QLocale::German);

    QTest::newRow("empty means om") << QString() << QStringLiteral("X11; %1 %2").arg(system.name, system.machine);
    QTest::newRow("om") << QStringLiteral("om") << QStringLiteral("X11; %1 %2").arg(system.name, system.machine);
    QTest::newRow("upper case") << QStringLiteral("OM") << QStringLiteral("X11; %1 %2").arg(system.name, system.machine);
    QTest::newRow("o") << QStringLiteral("o") << QStringLiteral("X11; %1").arg(system.name);
    QTest::newRow("ov") << QStringLiteral("ov") << QStringLiteral("X11; %1 %2").arg(system.name, system.release);
    // The order of the letters doesn't set the order of the output: "m" comes before "v" here, yet
    // the release precedes the machine. With the name Linux, release 6.1 and machine x86_64 the
    // result is "X11; Linux 6.1 x86_64; German".
    QTest::newRow("omvl") << QStringLiteral("omvl") << QStringLiteral("X11; %1 %2 %3; %4").arg(system.name, system.release, system.machine, language);
    // Release and machine only qualify the system name. Without "o" they are dropped together with
    // the "; " separator, leaving a bare "X11".
    QTest::newRow("v without o") << QStringLiteral("v") << QStringLiteral("X11");
    QTest::newRow("vm without o") << QStringLiteral("vm") << QStringLiteral("X11");
    QTest::newRow("l alone") << QStringLiteral("l") << QStringLiteral("X11; %1").arg(language);
    QTest::newRow("other letters") << QStringLiteral("xyz") << QStringLiteral("X11");
}

void tst_ProtocolManager::defaultUserAgent()
{
    QFETCH(QString, keys);
    QFETCH(QString, platform);
    // Has to happen before the first query, since the finished agent is kept per key string and
    // would otherwise hold the language of the earlier locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    const QString expected = QLatin1String("Mozilla/5.0 (") + platform + QLatin1String(") ") + versionPart() + QLatin1String("demo/1.0");
    QCOMPARE(ZProtocolManager::defaultUserAgent(keys), expected);
    // Served from the cache the second time, and the same.
    QCOMPARE(ZProtocolManager::defaultUserAgent(keys), expected);
}

void tst_ProtocolManager::userAgentApplicationPart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");

    QTest::newRow("named") << QStringLiteral("demo") << QStringLiteral("1.0") << QStringLiteral("demo/1.0");
    // This one application name is replaced in the agent, while its version is kept: "ZCMShell5"
    // with version "3" becomes "Oprel/3".
    QTest::newRow("shell") << QStringLiteral("ZCMShell5") << QStringLiteral("3") << QStringLiteral("Oprel/3");
    // An application without a version borrows the library's version string.
    QTest::newRow("no version") << QStringLiteral("demo") << QString() << QStringLiteral("demo/" VESK_VERSION_STRING);
}

void tst_ProtocolManager::userAgentApplicationPart()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    // The agent is kept per key string; a new application name needs a re-read.
    ZProtocolManager::reparseConfiguration();

    const QString agent = ZProtocolManager::defaultUserAgent(QStringLiteral("o"));
    // Compares from the closing bracket onwards, so the platform part, which depends on the
    // machine, plays no role. The full agent is printed on failure.
    QVERIFY2(agent.endsWith(QLatin1String(") ") + versionPart() + expected), qPrintable(agent));
}

void tst_ProtocolManager::defaultUserAgentFromWorkerSettings()
{
    const SystemInfo system = systemInfo();
    writeConfig(QStringLiteral("veskslaverc"), "UserAgentKeys=o\n");
    // Without an argument the keys come from UserAgentKeys in the worker settings, here "o", so
    // the machine name is absent.
    QCOMPARE(ZProtocolManager::defaultUserAgent(), QStringLiteral("Mozilla/5.0 (X11; %1) ").arg(system.name) + versionPart() + QLatin1String("demo/1.0"));

    // The cache follows the keys, and a re-read forgets it.
    writeConfig(QStringLiteral("veskslaverc"), "UserAgentKeys=\n");
    // An empty UserAgentKeys entry falls back to "om", just as an empty key string does in
    // defaultUserAgent_data().
    QCOMPARE(ZProtocolManager::defaultUserAgent(), ZProtocolManager::defaultUserAgent(QStringLiteral("om")));
}

void tst_ProtocolManager::userAgentForHost_data()
{
    QTest::addColumn<QByteArray>("httpRc");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");

    // A placeholder that the test function swaps for the real agent, once init() has set the
    // application name and the row's file has been read.
    const QString defaultAgent = QStringLiteral("<default>");
    // All rows share this file, so each one also shows that the groups of other hosts don't affect
    // it.
    const QByteArray file = "[quiet.example.com]\nSendUserAgent=False\n"
                            "[custom.example.com]\nUserAgent=Custom/1\n"
                            "[both.example.com]\nSendUserAgent=true\nUserAgent=Both/2\n"
                            "[example.org]\nUserAgent=Org/3\n";
    QTest::newRow("no settings") << file << QStringLiteral("www.example.net") << defaultAgent;
    // An empty agent is the answer for a host with SendUserAgent switched off. The next row
    // expects the same for a host in capitals, although the group name is in lower case.
    QTest::newRow("send false, any case") << file << QStringLiteral("quiet.example.com") << QString();
    QTest::newRow("host in capitals") << file << QStringLiteral("QUIET.Example.com") << QString();
    QTest::newRow("own agent") << file << QStringLiteral("custom.example.com") << QStringLiteral("Custom/1");
    QTest::newRow("send true with agent") << file << QStringLiteral("both.example.com") << QStringLiteral("Both/2");
    QTest::newRow("domain group") << file << QStringLiteral("www.example.org") << QStringLiteral("Org/3");
}

void tst_ProtocolManager::userAgentForHost()
{
    QFETCH(QByteArray, httpRc);
    QFETCH(QString, host);
    QFETCH(QString, expected);
    writeConfig(QStringLiteral("vesk_httprc"), httpRc);

    if (expected == QLatin1String("<default>")) {
        expected = ZProtocolManager::defaultUserAgent();
        // An empty string is also the answer for a host that gets no agent, so an empty default
        // would make the comparison below prove nothing.
        QVERIFY(!expected.isEmpty());
    }
    QCOMPARE(ZProtocolManager::userAgentForHost(host), expected);
}

void tst_ProtocolManager::userAgentForApplication()
{
    const SystemInfo system = systemInfo();
    // The fixed part inside the brackets, for example "Linux/6.1; Oprel/<version>; x86_64". Extra
    // comments follow it, each after "; ".
    const QString info = system.name + QLatin1Char('/') + system.release + QLatin1String("; Oprel/" VESK_VERSION_STRING "; ") + system.machine;

    QCOMPARE(ZProtocolManager::userAgentForApplication(QStringLiteral("app"), QStringLiteral("2.0"), {QStringLiteral("a"), QStringLiteral("b")}),
             QLatin1String("app/2.0 (") + info + QLatin1String("; a; b)"));
    // The separator is written even when no extra comments are passed, so the text ends in "; )".
    QCOMPARE(ZProtocolManager::userAgentForApplication(QStringLiteral("app"), QStringLiteral("2.0")), QLatin1String("app/2.0 (") + info + QLatin1String("; )"));

    QString name;
    QString release;
    QString machine;
    QVERIFY(ZProtocolManager::getSystemNameVersionAndMachine(name, release, machine));
    QCOMPARE(name, system.name);
    QCOMPARE(release, system.release);
    QCOMPARE(machine, system.machine);
}

void tst_ProtocolManager::acceptLanguages_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("expected");

    // "C" names no real language and is left out; "en" is added at the end when the list lacks it.
    // The first language carries no q value, and each later one is 0.1 lower: 0.9, 0.8 and so on.
    QTest::newRow("C after a language") << QStringList{QStringLiteral("de-DE"), QStringLiteral("C")} << QStringLiteral("de-DE,en;q=0.9");
    // Dropping "C" leaves "en" in first place, and it isn't added a second time.
    QTest::newRow("C and en") << QStringList{QStringLiteral("C"), QStringLiteral("en")} << QStringLiteral("en");
    QTest::newRow("C alone") << QStringList{QStringLiteral("C")} << QStringLiteral("en");
    QTest::newRow("en appended") << QStringList{QStringLiteral("fr-FR"), QStringLiteral("fr")} << QStringLiteral("fr-FR,fr;q=0.9,en;q=0.8");
    QTest::newRow("en kept in place") << QStringList{QStringLiteral("en"), QStringLiteral("de")} << QStringLiteral("en,de;q=0.9");
    // The "@" becomes a hyphen in the header, as does the underscore in the next row.
    QTest::newRow("at sign") << QStringList{QStringLiteral("sr@latin")} << QStringLiteral("sr-latin,en;q=0.9");
    QTest::newRow("underscore") << QStringList{QStringLiteral("pt_BR")} << QStringLiteral("pt-BR,en;q=0.9");
    // One code expands to three through the file written in initTestCase(). Each takes its own q
    // step, so "de" starts at 0.7 rather than 0.9.
    QTest::newRow("replacement codes") << QStringList{QStringLiteral("xx-RP"), QStringLiteral("de")}
                                       << QStringLiteral("xx-RP,xx;q=0.9,yy;q=0.8,de;q=0.7,en;q=0.6");

    // Ten languages, "la" to "lj", with the added "en" as the eleventh. The tenth reaches q=0.1
    // and the eleventh stays there: a further step would give 0, which in HTTP means "not
    // acceptable".
    QStringList eleven;
    for (char c = 'a'; c < 'a' + 10; ++c) {
        eleven.append(QStringLiteral("l%1").arg(QLatin1Char(c)));
    }
    QTest::newRow("eleven languages") << eleven
                                      << QStringLiteral("la,lb;q=0.9,lc;q=0.8,ld;q=0.7,le;q=0.6,lf;q=0.5,lg;q=0.4,lh;q=0.3,li;q=0.2,lj;q=0.1,en;q=0.1");
}

void tst_ProtocolManager::acceptLanguages()
{
    QFETCH(QStringList, uiLanguages);
    // Passes the list straight to the private function, so the rows don't depend on the locale of
    // the machine.
    QTEST(ZProtocolManagerPrivate::acceptLanguagesHeader(uiLanguages), "expected");
}

void tst_ProtocolManager::acceptLanguagesOfDefaultLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString header = ZProtocolManager::acceptLanguagesHeader();
    QCOMPARE(header, ZProtocolManagerPrivate::acceptLanguagesHeader(QLocale().uiLanguages()));
    QVERIFY2(header.startsWith(QLatin1String("de")), qPrintable(header));
    // Only the start of the q value is checked, because its last digit depends on how many
    // languages uiLanguages() returns.
    QVERIFY2(header.contains(QLatin1String(",en;q=0.")), qPrintable(header));
}

void tst_ProtocolManager::charsetFor()
{
    // The "<default>" group serves hosts that have no group of their own, as other.example.com
    // shows below.
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_ftprc")), "[<default>]\nCharset=latin1\n[files.example.com]\nCharset=utf-8\n"));
    ZProtocolManager::reparseConfiguration();

    QCOMPARE(ZProtocolManager::charsetFor(QUrl(QStringLiteral("ftp://files.example.com/dir"))), QStringLiteral("utf-8"));
    QCOMPARE(ZProtocolManager::charsetFor(QUrl(QStringLiteral("ftp://other.example.com/"))), QStringLiteral("latin1"));
    // Same host, different scheme: a charset set for ftp must not be used for http, so the answer
    // is empty.
    QCOMPARE(ZProtocolManager::charsetFor(QUrl(QStringLiteral("http://files.example.com/"))), QString());
    // cleanup() doesn't remove this file, and a leftover would give later ftp queries a charset.
    QFile::remove(configPath(QStringLiteral("vesk_ftprc")));
}

void tst_ProtocolManager::archiveProtocols_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("protocol");

    QTest::newRow("one") << QStringLiteral("application/x-vt-one") << QStringLiteral("vtarchone");
    QTest::newRow("first of two") << QStringLiteral("application/x-vt-two") << QStringLiteral("vtarchtwo");
    QTest::newRow("second of two") << QStringLiteral("application/x-vt-three") << QStringLiteral("vtarchtwo");
    // A type that no protocol claims gives an empty name, not an error; so does the empty type in
    // the next row.
    QTest::newRow("unknown") << QStringLiteral("application/x-vt-none") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_ProtocolManager::archiveProtocols()
{
    QFETCH(QString, mimeType);
    QTEST(ZProtocolManager::protocolForArchiveMimetype(mimeType), "protocol");
}

// Each query reads the worker settings; a thread's first read opens them,
// which reads "veskslaverc" under the protocol manager's mutex. Holding
// that mutex around the read would hang the thread.
void tst_ProtocolManager::workerSettingsQueriesFromFreshThreads()
{
    writeConfig(QStringLiteral("vesk_httprc"), "[www.example.com]\nUserAgent=Host/1\n");
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_ftprc")), "[example.com]\nCharset=koi8-r\n"));

    // Each thread appends only to its own list, and this thread reads the lists after wait(), so
    // they need no lock.
    QStringList results[2];
    QThread *threads[2];
    for (int i = 0; i < 2; ++i) {
        // The lambda copies this pointer. Capturing the loop variable by reference instead would
        // leave the thread reading an index that changes or is gone.
        QStringList *result = &results[i];
        threads[i] = QThread::create([result] {
            for (int round = 0; round < 20; ++round) {
                result->append(ZProtocolManager::defaultUserAgent());
                result->append(ZProtocolManager::userAgentForHost(QStringLiteral("www.example.com")));
                result->append(ZProtocolManager::charsetFor(QUrl(QStringLiteral("ftp://ftp.example.com/"))));
                result->append(QString::number(ZProtocolManager::readTimeout()));
                // A fresh worker-settings object on every round.
                Vesk::WorkerConfig::self()->reset();
            }
        });
        threads[i]->start();
    }
    for (QThread *thread : threads) {
        // The limit of 60 seconds turns a deadlock into a failed test instead of a run that never
        // ends. The thread is deleted only once it has finished, as destroying a running QThread
        // aborts the program.
        QVERIFY2(thread->wait(60000), "a protocol manager query did not return");
        delete thread;
    }
    for (const QStringList &result : results) {
        // Twenty rounds of four answers make 80. The values at 0 to 3 are those of the first
        // round, where the thread opens its worker settings for the first time.
        QCOMPARE(result.size(), 80);
        QVERIFY(!result.at(0).isEmpty());
        QCOMPARE(result.at(1), QStringLiteral("Host/1"));
        QCOMPARE(result.at(2), QStringLiteral("koi8-r"));
        // This is the default read timeout; the test writes no veskslaverc and cleanup() removed
        // any earlier one.
        QCOMPARE(result.at(3), QStringLiteral("15"));
    }
    QFile::remove(configPath(QStringLiteral("vesk_ftprc")));
}

void tst_ProtocolManager::syncKeepsOtherWritersGroups()
{
    writeConfig(QStringLiteral("veskslaverc"), "ReadTimeout=33\n");
    // Besides checking the value, this makes sure the manager has loaded the file before the other
    // writer changes it.
    QCOMPARE(ZProtocolManager::readTimeout(), 33);

    // Another writer of the same file, after the protocol manager read it.
    {
        // The bare name here and the full path used for the check below must lead to the same
        // file.
        ZConfig other(QStringLiteral("veskslaverc"), ZConfig::SimpleConfig);
        other.group(QStringLiteral("Notification Messages")).writeEntry("askAgain", false);
        QVERIFY(other.sync());
    }

    // The manager's copy was read before the new group existed. Writing that copy out as it stands
    // would lose the group, so this has to merge with what is on disk.
    ZProtocolManagerPrivate::self()->syncFiles();

    // A new object reads the result from disk. The fallback values below, true and 0, differ from
    // the stored false and 33, so a lost entry can't pass for a kept one.
    const ZConfig check(configPath(QStringLiteral("veskslaverc")), ZConfig::SimpleConfig);
    QCOMPARE(check.group(QStringLiteral("Notification Messages")).readEntry("askAgain", true), false);
    QCOMPARE(check.group(QString()).readEntry("ReadTimeout", 0), 33);
}

// The generated moc code is included after this because the class with Q_OBJECT is defined in a
// source file, not in a header.
VESK_TEST_MAIN(tst_ProtocolManager)

#include "tst_protocolmanager.moc"
