/*
 * Runs ZProtocolManager's proxy decisions against settings written to disk and compares the
 * answers with tables of expected values. A test hands config text to writeProxySettings, which
 * stores it in veskslaverc and makes the manager read it again; the static queries then show which
 * proxies and which worker protocol a URL gets. initTestCase has to run first, because it writes
 * the .protocol files and swaps the resolver for fakeLookup. That function answers from
 * s_knownHosts and records the names in s_lookedUp, so tests can also check whether a lookup took
 * place. cleanup removes the file and the record between rows.
 */
#include "vesktest.h"

#include "zprotocolmanager.h"
#include "zprotocolmanager_p.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace
{
// The generic config location has no application name in it, so the path does not depend on what
// the test binary is called.
QString configPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

// The group header is added here, so callers pass bare key=value lines, each ended by a newline.
// Empty entries leave a group without keys, which is how the "defaults" row is made.
void writeProxySettings(const QByteArray &entries)
{
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("veskslaverc")), "[Proxy Settings]\n" + entries));
    // Writing the file is not enough: the manager goes on using what it has read. The re-read also
    // drops remembered worker protocols and bad proxies, so a row starts without the choices of
    // the row before.
    ZProtocolManager::reparseConfiguration();
}

// Describes a protocol to the manager. For "ftp" the file is zservices5/ftp.protocol with
// exec=vesk_ftp. The class is the part that varies between callers: ":internet" protocols may get
// a proxy, while the ":local" one must not, even when a proxy is configured for it.
void writeProtocolFile(const QString &name, const QByteArray &protocolClass)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5/") + name + QLatin1String(".protocol");
    QVERIFY(VeskTest::writeFile(path, "[Protocol]\nprotocol=" + name.toUtf8() + "\nexec=vesk_" + name.toUtf8() + "\ninput=none\noutput=filesystem\nClass=" + protocolClass + "\n"));
}

// Host names the suite lets "resolve"; everything else is not found. The
// suite never asks a real resolver.
QMutex s_lookupMutex;
// Filled in initTestCase and only read afterwards. The reads happen under s_lookupMutex because a
// lookup can run on a thread other than the test's.
QHash<QString, QHostAddress> s_knownHosts;
// Keeps names in the order asked, duplicates included, so a comparison with the whole list also
// catches a lookup made twice.
QStringList s_lookedUp;

// Stands in for the system resolver. The name is recorded before the result is known, so failed
// lookups show up in s_lookedUp too. An unlisted name such as unknown.vtest returns HostNotFound
// and no addresses.
QHostInfo fakeLookup(const QString &hostName)
{
    QMutexLocker locker(&s_lookupMutex);
    s_lookedUp.append(hostName);
    QHostInfo info;
    info.setHostName(hostName);
    const auto it = s_knownHosts.constFind(hostName);
    if (it == s_knownHosts.constEnd()) {
        info.setError(QHostInfo::HostNotFound);
    } else {
        info.setAddresses({it.value()});
    }
    return info;
}

// Both semaphores start at zero. The first tells the test that a lookup has begun; the second
// holds that lookup until the test lets it go.
QSemaphore s_slowLookupEntered;
QSemaphore s_slowLookupRelease;

// Signals before it blocks; the other way round the test would wait for a signal that cannot come.
// One release lets exactly one lookup through, so a second lookup in the same query would block
// again. The answer still comes from fakeLookup, which keeps the query's result checkable.
QHostInfo slowLookup(const QString &hostName)
{
    s_slowLookupEntered.release();
    s_slowLookupRelease.acquire();
    return fakeLookup(hostName);
}

// Has to stay equal to the httpProxy value in s_manualHttp, since tests write the one and expect
// the other.
const QString s_httpProxy = QStringLiteral("http://proxy.example.net:3128");
// Ends in a newline so that rows can append further keys directly.
const QByteArray s_manualHttp = "ProxyType=1\nhttpProxy=http://proxy.example.net:3128\n";
}

// Qt Test pairs the slots by name: settings_data supplies the rows and settings runs once per row.
// The object itself holds no data; what tests share lives in the namespace above and in the config
// file.
class tst_Proxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void settings_data();
    void settings();
    void proxyFor_data();
    void proxyFor();
    void proxiesForUrl_data();
    void proxiesForUrl();
    void environment_data();
    void environment();
    void noProxyList_data();
    void noProxyList();
    void subnets_data();
    void subnets();
    void subnetLookupRunsWithoutTheMutex();
    void reversedException_data();
    void reversedException();
    void workerProtocol_data();
    void workerProtocol();
    void workerProtocolSingleString();
    void cacheAndBadProxy();
};

// Runs once before the tests. No file is written for vtunknown, which is what makes it the unknown
// protocol in workerProtocol_data.
void tst_Proxy::initTestCase()
{
    writeProtocolFile(QStringLiteral("ftp"), ":internet");
    writeProtocolFile(QStringLiteral("http"), ":internet");
    writeProtocolFile(QStringLiteral("https"), ":internet");
    writeProtocolFile(QStringLiteral("webdav"), ":internet");
    // The one local protocol here. The "local protocol" row sets fileProxy and still expects no
    // proxy.
    writeProtocolFile(QStringLiteral("file"), ":local");
    // Stays in force for the whole run, apart from subnetLookupRunsWithoutTheMutex, which replaces
    // it and has to put it back.
    ZProtocolManagerPrivate::setHostLookup(fakeLookup);
    s_knownHosts.insert(QStringLiteral("intranet.vtest"), QHostAddress(QStringLiteral("10.9.9.9")));
    s_knownHosts.insert(QStringLiteral("outside.vtest"), QHostAddress(QStringLiteral("192.0.2.7")));
}

// Qt Test calls this after every row, not just after every test function.
void tst_Proxy::cleanup()
{
    QFile::remove(configPath(QStringLiteral("veskslaverc")));
    // Must follow the removal. Done before it, the re-read would load the old settings once more
    // and carry them into the next test.
    ZProtocolManager::reparseConfiguration();
    QMutexLocker locker(&s_lookupMutex);
    s_lookedUp.clear();
}

// The rows cover how ProxyType maps to a type and to useProxy. A script type counts as using a
// proxy here, although proxiesForUrl answers DIRECT for it.
void tst_Proxy::settings_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("authMode");
    QTest::addColumn<QString>("script");

    QTest::newRow("defaults") << QByteArray() << 0 << false << false << 0 << QString();
    QTest::newRow("manual") << QByteArray("ProxyType=1\nReversedException=true\nAuthMode=1\n") << 1 << true << true << 1 << QString();
    QTest::newRow("script") << QByteArray("ProxyType=2\nProxy Config Script=http://wpad/wpad.dat\n") << 2 << true << false << 0
                            << QStringLiteral("http://wpad/wpad.dat");
    QTest::newRow("environment") << QByteArray("ProxyType=4\n") << 4 << true << false << 0 << QString();
    // Types outside the known range, 9 above and -1 below, fall back to 0, so a damaged setting
    // turns proxies off rather than choosing some other mode.
    QTest::newRow("unknown type") << QByteArray("ProxyType=9\n") << 0 << false << false << 0 << QString();
    QTest::newRow("negative type") << QByteArray("ProxyType=-1\n") << 0 << false << false << 0 << QString();
}

void tst_Proxy::settings()
{
    QFETCH(QByteArray, entries);
    writeProxySettings(entries);

    // The cast is needed because QTEST compares with a column of the same type, and the column is
    // an int rather than the enum.
    QTEST(int(ZProtocolManager::proxyType()), "type");
    QTEST(ZProtocolManager::useProxy(), "useProxy");
    QTEST(ZProtocolManager::useReverseProxy(), "reverse");
    QTEST(ZProtocolManager::proxyAuthMode(), "authMode");
    QTEST(ZProtocolManager::proxyConfigScript(), "script");
}

// proxyFor returns the setting for a scheme after light repair, without looking at a URL or the
// exception list.
void tst_Proxy::proxyFor_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("expected");

    QTest::newRow("url") << QByteArray("httpProxy=http://proxy:3128\n") << QStringLiteral("http") << QStringLiteral("http://proxy:3128");
    // A blank in front of a number is taken as the port separator, so "proxy.example.net 8080"
    // becomes "proxy.example.net:8080". The next row shows the same with a scheme in front.
    QTest::newRow("host blank port") << QByteArray("httpProxy=proxy.example.net 8080\n") << QStringLiteral("http")
                                     << QStringLiteral("proxy.example.net:8080");
    QTest::newRow("url blank port") << QByteArray("httpProxy=http://proxy 8080\n") << QStringLiteral("http") << QStringLiteral("http://proxy:8080");
    // The part after the blank is not a number, so no port can be formed and the whole value is
    // dropped, not just the word.
    QTest::newRow("host blank word") << QByteArray("httpProxy=proxy.example.net port\n") << QStringLiteral("http") << QString();
    // The WebDAV schemes have no key of their own: webdav takes httpProxy and webdavs takes
    // httpsProxy. The mixed case of "WebDAVs" shows that the name is lower-cased before this
    // mapping.
    QTest::newRow("webdav reads http") << QByteArray("httpProxy=http://proxy:3128\n") << QStringLiteral("webdav") << QStringLiteral("http://proxy:3128");
    QTest::newRow("webdavs reads https") << QByteArray("httpsProxy=http://sproxy:3129\n") << QStringLiteral("WebDAVs")
                                         << QStringLiteral("http://sproxy:3129");
    QTest::newRow("scheme lower-cased") << QByteArray("ftpProxy=http://fproxy:21\n") << QStringLiteral("FTP") << QStringLiteral("http://fproxy:21");
    // A scheme without a setting gives an empty string; DIRECT appears only in the answers for
    // URLs.
    QTest::newRow("missing") << QByteArray("httpProxy=http://proxy:3128\n") << QStringLiteral("ftp") << QString();
}

void tst_Proxy::proxyFor()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, protocol);
    // The manual type is put in front of each row's entries, so the rows need to name only the
    // proxy key.
    writeProxySettings("ProxyType=1\n" + entries);
    QTEST(ZProtocolManager::proxyFor(protocol), "expected");
}

// The scheme's own proxy comes first and the SOCKS proxy after it as a fallback. DIRECT stands
// alone when nothing applies, so the list is not empty in any row.
void tst_Proxy::proxiesForUrl_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("expected");

    const QStringList direct{QStringLiteral("DIRECT")};
    QTest::newRow("manual http") << s_manualHttp << QStringLiteral("http://www.example.com/") << QStringList{s_httpProxy};
    QTest::newRow("manual with socks url") << s_manualHttp + "socksProxy=socks5://socks.example.net:1080\n" << QStringLiteral("http://www.example.com/")
                                           << QStringList{s_httpProxy, QStringLiteral("socks://socks.example.net:1080")};
    QTest::newRow("manual with socks host") << s_manualHttp + "socksProxy=socks.example.net:1080\n" << QStringLiteral("http://www.example.com/")
                                            << QStringList{s_httpProxy, QStringLiteral("socks://socks.example.net:1080")};
    // No ftpProxy is set, so the SOCKS proxy is the only entry. Its blank before 1080 is turned
    // into a colon, as for the other proxies.
    QTest::newRow("socks only") << QByteArray("ProxyType=1\nsocksProxy=socks.example.net 1080\n") << QStringLiteral("ftp://ftp.example.com/")
                                << QStringList{QStringLiteral("socks://socks.example.net:1080")};
    // An HTTP proxy does not serve ftp by itself; ftpProxy would have to name it.
    QTest::newRow("other scheme") << s_manualHttp << QStringLiteral("ftp://ftp.example.com/") << direct;
    // From here on httpProxy is set but the type is not manual. Types 0, 2, 3 and the unknown 7
    // all ignore the value and answer DIRECT.
    QTest::newRow("no proxy type") << QByteArray("ProxyType=0\nhttpProxy=http://proxy:1\n") << QStringLiteral("http://www.example.com/") << direct;
    QTest::newRow("script") << QByteArray("ProxyType=2\nhttpProxy=http://proxy:1\n") << QStringLiteral("http://www.example.com/") << direct;
    QTest::newRow("auto detect") << QByteArray("ProxyType=3\nhttpProxy=http://proxy:1\n") << QStringLiteral("http://www.example.com/") << direct;
    QTest::newRow("unknown type") << QByteArray("ProxyType=7\nhttpProxy=http://proxy:1\n") << QStringLiteral("http://www.example.com/") << direct;
}

void tst_Proxy::proxiesForUrl()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, url);
    QFETCH(QStringList, expected);
    writeProxySettings(entries);

    QCOMPARE(ZProtocolManager::proxiesForUrl(QUrl(url)), expected);
    // proxyForUrl has to agree with the head of the list. Taking first() needs a non-empty
    // expectation, so a new row must list at least DIRECT.
    QCOMPARE(ZProtocolManager::proxyForUrl(QUrl(url)), expected.first());
}

// In the first three columns an empty value means that the variable is unset, not that it is set
// to an empty text.
void tst_Proxy::environment_data()
{
    QTest::addColumn<QByteArray>("httpValue");
    QTest::addColumn<QByteArray>("socksValue");
    QTest::addColumn<QByteArray>("noProxyValue");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("expected");

    const QStringList direct{QStringLiteral("DIRECT")};
    // Blanks around the variable's value are removed; left in, they would end up in the proxy URL.
    QTest::newRow("http variable, trimmed") << QByteArray("  http://env.example.net:8080 ") << QByteArray() << QByteArray()
                                            << QStringLiteral("http://www.example.com/") << QStringList{QStringLiteral("http://env.example.net:8080")};
    QTest::newRow("socks variable") << QByteArray("http://env.example.net:8080") << QByteArray("socks5://s.example.net:1080") << QByteArray()
                                    << QStringLiteral("http://www.example.com/")
                                    << QStringList{QStringLiteral("http://env.example.net:8080"), QStringLiteral("socks://s.example.net:1080")};
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QStringLiteral("http://www.example.com/") << direct;
    QTest::newRow("no-proxy variable") << QByteArray("http://env.example.net:8080") << QByteArray() << QByteArray("localhost,example.com")
                                       << QStringLiteral("http://www.example.com/") << direct;
    QTest::newRow("no-proxy variable, other host") << QByteArray("http://env.example.net:8080") << QByteArray() << QByteArray("example.com")
                                                   << QStringLiteral("http://www.example.org/") << QStringList{QStringLiteral("http://env.example.net:8080")};
}

// With type 4 the proxy keys hold names of environment variables, and the manager has to read the
// proxies through them.
void tst_Proxy::environment()
{
    QFETCH(QByteArray, httpValue);
    QFETCH(QByteArray, socksValue);
    QFETCH(QByteArray, noProxyValue);
    QFETCH(QString, url);
    QFETCH(QStringList, expected);

    // Unsetting on an empty value matters: otherwise a row could pick up a variable that the
    // process already had in its environment.
    const auto setOrUnset = [](const char *name, const QByteArray &value) {
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    setOrUnset("VT_HTTP_PROXY", httpValue);
    setOrUnset("VT_SOCKS_PROXY", socksValue);
    setOrUnset("VT_NO_PROXY", noProxyValue);
    // The reversed flag belongs to the manual type only.
    writeProxySettings("ProxyType=4\nhttpProxy=VT_HTTP_PROXY\nsocksProxy=VT_SOCKS_PROXY\nNoProxyFor=VT_NO_PROXY\nReversedException=true\n");

    // Checks that the answer is the content of VT_NO_PROXY and not the variable's name. For an
    // unset variable both sides are empty.
    QCOMPARE(ZProtocolManager::noProxyFor(), QString::fromLocal8Bit(noProxyValue));
    QCOMPARE(ZProtocolManager::proxiesForUrl(QUrl(url)), expected);

    // The environment belongs to the process and cleanup does not touch it, so the variables are
    // removed here.
    qunsetenv("VT_HTTP_PROXY");
    qunsetenv("VT_SOCKS_PROXY");
    qunsetenv("VT_NO_PROXY");
}

// Matching rules for names in the exception list. No entry is an address or a subnet, since
// noProxyList also checks that such lists cause no lookup.
void tst_Proxy::noProxyList_data()
{
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("exempt");

    QTest::newRow("dot domain, sub-domain") << QStringLiteral(".example.com") << QStringLiteral("http://www.example.com/") << true;
    QTest::newRow("dot domain, the domain") << QStringLiteral(".example.com") << QStringLiteral("http://example.com/") << false;
    QTest::newRow("domain, itself") << QStringLiteral("example.com") << QStringLiteral("http://example.com/") << true;
    QTest::newRow("domain, sub-domain") << QStringLiteral("example.com") << QStringLiteral("http://a.b.example.com/") << true;
    // The entry must begin at a label boundary. evilexample.com ends in "example.com", but the
    // character before it is an "l" and not a dot, so it stays proxied.
    QTest::newRow("domain, same ending") << QStringLiteral("example.com") << QStringLiteral("http://evilexample.com/") << false;
    QTest::newRow("domain, as a prefix") << QStringLiteral("example.com") << QStringLiteral("http://example.com.evil.net/") << false;
    // The host's text occurs twice in the list, the second time behind an "x". A search that
    // looked only at the last occurrence would miss the valid first one.
    QTest::newRow("longer entry last") << QStringLiteral("www.example.com,xwww.example.com") << QStringLiteral("http://www.example.com/") << true;
    // The first entry is longer than the host. It has to be passed over without ending the search,
    // because the second entry matches.
    QTest::newRow("longer entry first") << QStringLiteral("a-very-long-host-name.example.org,example.com") << QStringLiteral("http://example.com/")
                                        << true;
    QTest::newRow("blank separated") << QStringLiteral("example.org example.com") << QStringLiteral("http://www.example.com/") << true;
    QTest::newRow("blanks after commas") << QStringLiteral("example.org, example.com") << QStringLiteral("http://example.com/") << true;
    QTest::newRow("case") << QStringLiteral("EXAMPLE.com") << QStringLiteral("http://www.Example.COM/") << true;
    QTest::newRow("not listed") << QStringLiteral("example.org,example.net") << QStringLiteral("http://example.com/") << false;
    QTest::newRow("empty list") << QString() << QStringLiteral("http://example.com/") << false;
    QTest::newRow("url entry, the host") << QStringLiteral("http://example.com") << QStringLiteral("http://example.com/") << true;
    QTest::newRow("url entry, sub-domain") << QStringLiteral("http://example.com") << QStringLiteral("http://www.example.com/") << false;
    // An entry with a port matches only a URL that carries the same port. A URL without a port is
    // not exempt, even though the host is equal.
    QTest::newRow("host port, same port") << QStringLiteral("intranet.example.com:8080") << QStringLiteral("http://intranet.example.com:8080/") << true;
    QTest::newRow("host port, no port") << QStringLiteral("intranet.example.com:8080") << QStringLiteral("http://intranet.example.com/") << false;
    QTest::newRow("host port, other port") << QStringLiteral("intranet.example.com:8080") << QStringLiteral("http://intranet.example.com:9090/")
                                           << false;
    QTest::newRow("dotless host port, no port") << QStringLiteral("myhost:8080") << QStringLiteral("http://myhost/") << false;
    // The first entry fails for lack of a port, as in the row above, but <local> exempts the host
    // because its name has no dot.
    QTest::newRow("dotless host port and local") << QStringLiteral("myhost:8080,<local>") << QStringLiteral("http://myhost/") << true;
    QTest::newRow("local, dotless host") << QStringLiteral("<local>") << QStringLiteral("http://intranet/") << true;
    QTest::newRow("local, dotless host with port") << QStringLiteral("<local>") << QStringLiteral("http://intranet:8080/") << true;
    QTest::newRow("local, dotted host") << QStringLiteral("<local>") << QStringLiteral("http://www.example.com/") << false;
    QTest::newRow("unicode host") << QStringLiteral("bücher.example") << QStringLiteral("http://www.bücher.example/") << true;
    // Both names would read "???.??" as Latin-1 bytes.
    QTest::newRow("unicode, other host") << QStringLiteral("абв.рф") << QStringLiteral("http://где.рф/") << false;
}

void tst_Proxy::noProxyList()
{
    QFETCH(QString, noProxy);
    QFETCH(QString, url);
    QFETCH(bool, exempt);
    writeProxySettings(s_manualHttp + "NoProxyFor=" + noProxy.toUtf8() + "\n");

    // The list must come back as written, blanks and capitals included; splitting and case folding
    // belong to the matching.
    QCOMPARE(ZProtocolManager::noProxyFor(), noProxy);
    const QStringList expected = exempt ? QStringList{QStringLiteral("DIRECT")} : QStringList{s_httpProxy};
    QCOMPARE(ZProtocolManager::proxiesForUrl(QUrl(url)), expected);
    // A lookup can be slow, so a list made of names alone must be decided from the text of the
    // host.
    QVERIFY(s_lookedUp.isEmpty());
}

// The lookups column gives the names that may be resolved. A host that is already an address needs
// none, and neither does one that matches a name in the list.
void tst_Proxy::subnets_data()
{
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("exempt");
    QTest::addColumn<QStringList>("lookups");

    QTest::newRow("address in subnet") << QStringLiteral("10.0.0.0/8") << QStringLiteral("http://10.1.2.3/") << true << QStringList();
    QTest::newRow("address outside") << QStringLiteral("10.0.0.0/8") << QStringLiteral("http://11.1.2.3/") << false << QStringList();
    // Without a prefix length the entry stands for that one address. The URL's port 8080 plays no
    // part in the comparison.
    QTest::newRow("single address") << QStringLiteral("192.168.1.5") << QStringLiteral("http://192.168.1.5:8080/") << true << QStringList();
    QTest::newRow("ipv6") << QStringLiteral("fd00::/8") << QStringLiteral("http://[fd12::1]/") << true << QStringList();
    // Addresses of different families do not match; the IPv6 host simply falls outside the IPv4
    // subnet.
    QTest::newRow("ipv4 list, ipv6 host") << QStringLiteral("10.0.0.0/8") << QStringLiteral("http://[::1]/") << false << QStringList();
    QTest::newRow("name resolving inside") << QStringLiteral("10.0.0.0/8") << QStringLiteral("http://intranet.vtest/") << true
                                           << QStringList{QStringLiteral("intranet.vtest")};
    QTest::newRow("name resolving outside") << QStringLiteral("10.0.0.0/8") << QStringLiteral("http://outside.vtest/") << false
                                            << QStringList{QStringLiteral("outside.vtest")};
    // A failed lookup counts as no match, so the request goes through the proxy rather than around
    // it.
    QTest::newRow("name not found") << QStringLiteral("10.0.0.0/8") << QStringLiteral("http://unknown.vtest/") << false
                                    << QStringList{QStringLiteral("unknown.vtest")};
    // The subnet comes first in the list, yet no lookup is made: example.com matches the host by
    // name, and names are tried before resolving.
    QTest::newRow("names and subnets") << QStringLiteral("10.0.0.0/8, example.com") << QStringLiteral("http://www.example.com/") << true
                                       << QStringList();
    // No name matches here, so the host is resolved once. fakeLookup does not know it, and the
    // proxy is used.
    QTest::newRow("subnet not a name") << QStringLiteral("10.0.0.0/8,example.com") << QStringLiteral("http://www.example.org/") << false
                                       << QStringList{QStringLiteral("www.example.org")};
}

void tst_Proxy::subnets()
{
    QFETCH(QString, noProxy);
    QFETCH(QString, url);
    QFETCH(bool, exempt);
    writeProxySettings(s_manualHttp + "NoProxyFor=" + noProxy.toUtf8() + "\n");

    const QStringList expected = exempt ? QStringList{QStringLiteral("DIRECT")} : QStringList{s_httpProxy};
    QCOMPARE(ZProtocolManager::proxiesForUrl(QUrl(url)), expected);
    QTEST(s_lookedUp, "lookups");
}

// The name lookup of the subnet test may take seconds; other threads must
// not wait for it.
void tst_Proxy::subnetLookupRunsWithoutTheMutex()
{
    writeProxySettings(s_manualHttp + "NoProxyFor=10.0.0.0/8\n");
    // From here on a lookup blocks until s_slowLookupRelease is raised, so it must be in place
    // before the first thread starts.
    ZProtocolManagerPrivate::setHostLookup(slowLookup);

    // Written by the thread and read by the test only after wait() has returned, which makes a
    // lock unnecessary. The same holds for timeout.
    QStringList proxies;
    QThread *lookingUp = QThread::create([&proxies] {
        proxies = ZProtocolManager::proxiesForUrl(QUrl(QStringLiteral("http://intranet.vtest/")));
    });
    lookingUp->start();
    // Once this succeeds the first thread is known to be inside the lookup, so the second one is
    // started at the moment that matters. The limit turns a missing lookup into a failure instead
    // of a hang.
    QVERIFY(s_slowLookupEntered.tryAcquire(1, 30000));

    int timeout = 0;
    QThread *other = QThread::create([&timeout] {
        timeout = ZProtocolManager::readTimeout();
    });
    other->start();
    // The result is kept and checked later. Failing right here would leave the first thread
    // blocked in slowLookup.
    const bool otherReturned = other->wait(10000);

    // Has to come before the two waits: the first thread cannot finish without it, and the second
    // could not either if it were held up by the first.
    s_slowLookupRelease.release();
    QVERIFY(lookingUp->wait(30000));
    QVERIFY(other->wait(30000));
    // A QThread may be deleted only after it has finished, which the waits above make certain.
    delete lookingUp;
    delete other;
    // Later tests resolve names too; with slowLookup still installed they would block, as nothing
    // releases the semaphore for them.
    ZProtocolManagerPrivate::setHostLookup(fakeLookup);

    QVERIFY2(otherReturned, "the protocol manager was blocked during a name lookup");
    // No ReadTimeout was written, so the default of 15 is expected. The starting value 0 would
    // show that the second thread had not stored an answer.
    QCOMPARE(timeout, 15);
    QCOMPARE(proxies, QStringList{QStringLiteral("DIRECT")});
}

// With the flag set, the exception list names the hosts that do use the proxy, and all others
// connect directly. The same list entries apply, both names and subnets.
void tst_Proxy::reversedException_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("proxied");

    const QByteArray reversed = s_manualHttp + "ReversedException=true\nNoProxyFor=example.com,10.0.0.0/8\n";
    QTest::newRow("listed host") << reversed << QStringLiteral("http://www.example.com/") << true;
    QTest::newRow("listed subnet") << reversed << QStringLiteral("http://10.2.3.4/") << true;
    // The host matches no name, and the subnet test finds no address for it, so it counts as
    // unlisted and goes direct.
    QTest::newRow("other host") << reversed << QStringLiteral("http://www.example.org/") << false;
    QTest::newRow("not reversed, listed host") << s_manualHttp + "NoProxyFor=example.com\n" << QStringLiteral("http://www.example.com/") << false;
    // An empty list under the reversed flag selects no host at all, so nothing is proxied.
    QTest::newRow("reversed, empty list") << s_manualHttp + "ReversedException=true\n" << QStringLiteral("http://www.example.com/") << false;
}

void tst_Proxy::reversedException()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, url);
    QFETCH(bool, proxied);
    writeProxySettings(entries);

    const QStringList expected = proxied ? QStringList{s_httpProxy} : QStringList{QStringLiteral("DIRECT")};
    QCOMPARE(ZProtocolManager::proxiesForUrl(QUrl(url)), expected);
}

// workerProtocol answers two questions: which protocol's worker handles the URL, and through which
// proxies. A direct connection is an empty list here, unlike the DIRECT of proxiesForUrl.
void tst_Proxy::workerProtocol_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QStringList>("proxies");

    const QByteArray ftpEntries = "httpProxy=http://proxy.example.net:3128\nftpProxy=http://proxy.example.net:3128\n";
    const QByteArray ftpViaHttp = "ProxyType=1\n" + ftpEntries;
    // The proxy speaks HTTP, so an ftp URL has to be handled by the http worker.
    QTest::newRow("ftp through http proxy") << ftpViaHttp << QStringLiteral("ftp://ftp.example.com/pub/file") << QStringLiteral("http")
                                            << QStringList{s_httpProxy};
    QTest::newRow("http keeps its scheme") << ftpViaHttp << QStringLiteral("http://www.example.com/") << QStringLiteral("http")
                                           << QStringList{s_httpProxy};
    // WebDAV already runs over HTTP, so the scheme is kept although the proxy URL says http.
    QTest::newRow("webdav keeps its scheme") << ftpViaHttp << QStringLiteral("webdav://dav.example.com/") << QStringLiteral("webdav")
                                             << QStringList{s_httpProxy};
    // When the proxy's scheme is ftp as well, the ftp worker keeps the URL. The SOCKS row after it
    // also leaves the protocol unchanged.
    QTest::newRow("ftp through ftp proxy") << QByteArray("ProxyType=1\nftpProxy=ftp://fproxy.example.net:2121\n")
                                           << QStringLiteral("ftp://ftp.example.com/") << QStringLiteral("ftp")
                                           << QStringList{QStringLiteral("ftp://fproxy.example.net:2121")};
    QTest::newRow("ftp through socks") << QByteArray("ProxyType=1\nsocksProxy=socks.example.net:1080\n") << QStringLiteral("ftp://ftp.example.com/")
                                       << QStringLiteral("ftp") << QStringList{QStringLiteral("socks://socks.example.net:1080")};
    // The name has no .protocol file. It keeps its own scheme, yet the configured proxy is still
    // reported.
    QTest::newRow("unknown protocol") << QByteArray("ProxyType=1\nvtunknownProxy=http://proxy.example.net:3128\n")
                                      << QStringLiteral("vtunknown://host.example.com/") << QStringLiteral("vtunknown") << QStringList{s_httpProxy};
    QTest::newRow("exempt") << ftpViaHttp + "NoProxyFor=example.com\n" << QStringLiteral("ftp://ftp.example.com/") << QStringLiteral("ftp")
                            << QStringList();
    // Without a host there is nothing to reach through a proxy, so the list is empty despite
    // httpProxy being set.
    QTest::newRow("no host") << ftpViaHttp << QStringLiteral("http:/no/host") << QStringLiteral("http") << QStringList();
    QTest::newRow("local protocol") << QByteArray("ProxyType=1\nfileProxy=http://proxy.example.net:3128\n") << QStringLiteral("file://host/tmp")
                                    << QStringLiteral("file") << QStringList();
    QTest::newRow("no proxy type") << "ProxyType=0\n" + ftpEntries << QStringLiteral("ftp://ftp.example.com/")
                                   << QStringLiteral("ftp") << QStringList();
    QTest::newRow("script type") << "ProxyType=2\n" + ftpEntries << QStringLiteral("ftp://ftp.example.com/")
                                 << QStringLiteral("ftp") << QStringList();
    QTest::newRow("auto-detect type") << "ProxyType=3\n" + ftpEntries << QStringLiteral("ftp://ftp.example.com/")
                                      << QStringLiteral("ftp") << QStringList();
    // The value has no scheme and so does not say how to talk to the proxy. It is left out, and
    // the connection is direct.
    QTest::newRow("no scheme in proxy") << QByteArray("ProxyType=1\nhttpProxy=//proxy.example.net:3128\n") << QStringLiteral("http://www.example.com/")
                                        << QStringLiteral("http") << QStringList();
}

void tst_Proxy::workerProtocol()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, url);
    writeProxySettings(entries);

    // The leftover entry shows that the call replaces the caller's list; rows that expect no
    // proxies would fail if it only appended.
    QStringList proxies{QStringLiteral("left over")};
    QTEST(ZProtocolManager::workerProtocol(QUrl(url), proxies), "protocol");
    QTEST(proxies, "proxies");

    // The same answer a second time, from the cache, under either name.
    proxies.clear();
    QTEST(ZProtocolManager::slaveProtocol(QUrl(url), proxies), "protocol");
    QTEST(proxies, "proxies");
}

// The overload with a single string passes on just the first proxy, here the HTTP one, and drops
// the SOCKS fallback.
void tst_Proxy::workerProtocolSingleString()
{
    writeProxySettings(s_manualHttp + "socksProxy=socks.example.net:1080\nNoProxyFor=example.org\n");

    QString proxy = QStringLiteral("unchanged");
    QCOMPARE(ZProtocolManager::workerProtocol(QUrl(QStringLiteral("http://www.example.com/")), proxy), QStringLiteral("http"));
    QCOMPARE(proxy, s_httpProxy);

    // Reset because the first call overwrote it. For the exempt host the string must stay as it
    // is, so callers have to initialise it themselves.
    proxy = QStringLiteral("unchanged");
    QCOMPARE(ZProtocolManager::slaveProtocol(QUrl(QStringLiteral("http://www.example.org/")), proxy), QStringLiteral("http"));
    QCOMPARE(proxy, QStringLiteral("unchanged"));
}

// Follows one cached decision through a failing proxy, a re-read and a change of settings. The two
// URLs differ only in port, to check both forms of the same host.
void tst_Proxy::cacheAndBadProxy()
{
    const QString socks = QStringLiteral("socks://socks.example.net:1080");
    writeProxySettings(s_manualHttp + "ftpProxy=http://proxy.example.net:3128\nsocksProxy=socks.example.net:1080\n");
    const QUrl ftp(QStringLiteral("ftp://ftp.example.com/"));
    const QUrl ftpOtherPort(QStringLiteral("ftp://ftp.example.com:2121/"));

    QStringList proxies;
    QCOMPARE(ZProtocolManager::workerProtocol(ftp, proxies), QStringLiteral("http"));
    QCOMPARE(proxies, (QStringList{s_httpProxy, socks}));
    QCOMPARE(ZProtocolManager::workerProtocol(ftpOtherPort, proxies), QStringLiteral("http"));

    // Marks the proxy as unusable for later answers. SOCKS is then the only proxy left, which on
    // its own would give "ftp", so the "http" below shows that the remembered protocol is used.
    ZProtocolManager::badProxy(s_httpProxy);
    // The remembered protocol stays; only the list loses the proxy.
    QCOMPARE(ZProtocolManager::workerProtocol(ftp, proxies), QStringLiteral("http"));
    QCOMPARE(proxies, QStringList{socks});
    QCOMPARE(ZProtocolManager::workerProtocol(ftpOtherPort, proxies), QStringLiteral("http"));
    QCOMPARE(proxies, QStringList{socks});

    // A re-read forgets the remembered choices.
    ZProtocolManager::reparseConfiguration();
    QCOMPARE(ZProtocolManager::workerProtocol(ftp, proxies), QStringLiteral("http"));
    // The HTTP proxy is back at the head of the list, so the re-read cleared its bad mark as well.
    QCOMPARE(proxies, (QStringList{s_httpProxy, socks}));

    writeProxySettings(QByteArray("ProxyType=1\nsocksProxy=socks.example.net:1080\n"));
    // With no HTTP proxy configured any more, the same URL goes back to the ftp worker; an
    // outdated cache entry would still say http.
    QCOMPARE(ZProtocolManager::workerProtocol(ftp, proxies), QStringLiteral("ftp"));
    QCOMPARE(proxies, QStringList{socks});
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file;
// without it the meta-object code would be missing at link time.
VESK_TEST_MAIN(tst_Proxy)

#include "tst_proxy.moc"
