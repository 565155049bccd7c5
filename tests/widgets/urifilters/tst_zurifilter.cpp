// The URI filter chain over stand-in plug-ins (plugins/fakeurifilter.h):
// which are loaded and in what order, which run for a name list or a
// search type, the providers they hand back, the data record itself and
// its icon names against a service and an icon theme of a temporary home.

#include "urifilterfixture.h"
#include "vesktest.h"
#include "zurifilter.h"
#include "zurifilterdata.h"
#include "zurifilterplugin.h"
#include "zurifiltersearchprovider.h"

#include <vesk_global.h>

#include <ziconloader.h>

#include <QApplication>
#include <QDir>
#include <QHostInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

// Reaches the helpers plug-ins use, to set up data as a plug-in would.
class Probe : public ZUriFilterPlugin
{
public:
    Probe()
        : ZUriFilterPlugin(QStringLiteral("probe"))
    {
    }
    // The tests call the helpers on a Probe directly and put none into a chain, so the record
    // changes only where a test sets it.
    bool filterUri(ZUriFilterData &) const override
    {
        return false;
    }
    using ZUriFilterPlugin::iconNameFor;
    using ZUriFilterPlugin::resolveName;
    using ZUriFilterPlugin::setArguments;
    using ZUriFilterPlugin::setErrorMsg;
    using ZUriFilterPlugin::setFilteredUri;
    using ZUriFilterPlugin::setSearchProvider;
    using ZUriFilterPlugin::setSearchProviders;
    using ZUriFilterPlugin::setUriType;
};

// Made before the process filter, so destroyed after it at exit: by then
// self() must answer null instead of handing out a destroyed filter.
struct ExitCheck {
    // Runs while the process is already exiting, where a second call of exit() is not allowed.
    // _exit() ends the process at once with status 1, so the failure still reaches whoever started
    // the test.
    ~ExitCheck()
    {
        if (ZUriFilter::self()) {
            fprintf(stderr, "ZUriFilter::self() is not null after exit\n");
            _exit(1);
        }
    }
};

// The trace left when the whole chain runs. Each plug-in adds its name and a semicolon, so
// comparing this one string checks both which ran and their order.
static const QString allRan = QStringLiteral("zurilocalfilter;zuriikwsfilter;zurisearchfilter;zuriappendfilter;");

// Qt Test runs the private slots in the order of declaration, initTestCase first, and calls a
// "_data" slot to fill the table for the slot it is named after. The tests share the process
// filter and the files written by initTestCase, so a test that changes either affects those
// declared after it.
class tst_ZUriFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsPluginsInPreferenceOrder();
    void noPluginsFilterNothing();
    void selectionByName_data();
    void selectionByName();
    void filterSearchUri_data();
    void filterSearchUri();
    void convenienceOverloads();
    void providers();
    void hostileProviders();
    void constructorsAndSetData_data();
    void constructorsAndSetData();
    void resetDropsEverything_data();
    void resetDropsEverything();
    void setAbsolutePath_data();
    void setAbsolutePath();
    void separatorIsAlwaysOneCharacter();
    void iconName_data();
    void iconName();
    void iconNameIsCachedUntilTypeOrUriChange();
    void pluginBase();

private:
    // Kept out of the slots section because it is a helper with arguments, not a test.
    void writeService(const QString &desktopName, const QString &icon);
};

// Writes a minimal application entry. The file name without ".desktop" is what the icon tests
// match with the last part of a program's path: "org.example.Tool" stands for
// /usr/bin/org.example.Tool.
void tst_ZUriFilter::writeService(const QString &desktopName, const QString &icon)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/") + desktopName
        + QStringLiteral(".desktop");
    QVERIFY(VeskTest::writeFile(path, "[Desktop Entry]\nType=Application\nName=" + desktopName.toUtf8() + "\nExec=true\nIcon=" + icon.toUtf8() + "\n"));
}

void tst_ZUriFilter::initTestCase()
{
    UriFilterFixture::useTestPlugins();
    // A static inside a function is built when control first reaches it, and initTestCase runs
    // ahead of the tests, so this object exists before any of them calls ZUriFilter::self(). A
    // call of self() placed above this line would turn the order of destruction round.
    static ExitCheck exitCheck;
    Q_UNUSED(exitCheck)

    writeService(QStringLiteral("org.example.Tool"), QStringLiteral("tool-icon"));
    // This service's icon is meant not to be used: for /opt/themed-app the icon test expects the
    // theme icon that has the program's name.
    writeService(QStringLiteral("themed-app"), QStringLiteral("unknown"));

    // hicolor is the theme that icon lookup falls back to, so the icons do not depend on the theme
    // that is set. The directory named in the index, its section and the folder made below must
    // agree, and the images are 48 pixels wide and high to fit Size=48.
    const QString hicolor = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icons/hicolor");
    QVERIFY(VeskTest::writeFile(hicolor + QStringLiteral("/index.theme"),
                                "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n"));
    // QImage::save() does not create missing folders, so without this both saves below would fail.
    QVERIFY(QDir().mkpath(hicolor + QStringLiteral("/48x48/apps")));
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(hicolor + QStringLiteral("/48x48/apps/themed-app.png")));
    // No service is written under this name, which leaves the theme as the only source for the
    // "theme icon without service" row.
    QVERIFY(image.save(hicolor + QStringLiteral("/48x48/apps/plain-icon.png")));
    // Comes last, when the index and both images are on disk, so that the loader can take them in.
    ZIconLoader::global()->reconfigure();
}

void tst_ZUriFilter::loadsPluginsInPreferenceOrder()
{
    // Highest preference first; the older copy of the local filter (same
    // file name, lower preference, found first) and the plug-in that makes
    // no filter are left out; no preference counts as 0.
    const QStringList expected{QStringLiteral("zurilocalfilter"), QStringLiteral("zuriikwsfilter"), QStringLiteral("zurisearchfilter"),
                               QStringLiteral("zuriappendfilter")};
    // A filter of its own, because the end of this test loads the plug-ins a second time. Done to
    // ZUriFilter::self(), that would leave doubled names for the tests that follow.
    ZUriFilter filter;
    QCOMPARE(filter.pluginNames(), expected);

    QVERIFY(ZUriFilter::self());
    QCOMPARE(ZUriFilter::self(), ZUriFilter::self());
    QCOMPARE(ZUriFilter::self()->pluginNames(), expected);

    // Loading adds to the chain and does not replace it: four names become eight, the same four
    // twice over.
    filter.loadPlugins();
    QCOMPARE(filter.pluginNames(), expected + expected);
}

void tst_ZUriFilter::noPluginsFilterNothing()
{
    // The constructor loads the plug-ins, so the library paths need to point to the empty folder
    // only while the filter is made. They are put back before the first check, since a failing
    // check returns from the function and would otherwise leave the empty path to later tests.
    const QStringList paths = QCoreApplication::libraryPaths();
    QTemporaryDir empty;
    QCoreApplication::setLibraryPaths({empty.path()});
    ZUriFilter filter;
    QCoreApplication::setLibraryPaths(paths);

    QVERIFY(filter.pluginNames().isEmpty());
    ZUriFilterData data(QStringLiteral("/tmp/x"));
    QVERIFY(!filter.filterUri(data));
    QVERIFY(!filter.filterSearchUri(data));
    // With nothing filtered the record still holds the URL its constructor made from the text.
    QCOMPARE(data.uri(), QUrl::fromLocalFile(QStringLiteral("/tmp/x")));
    QVERIFY(data.errorMsg().isEmpty());
    // filteredUri() has no way to report failure; it returns the URL it was given, normalised, so
    // /a/../b comes back as /b.
    QCOMPARE(filter.filteredUri(QUrl(QStringLiteral("http://h/a/../b"))), QUrl(QStringLiteral("http://h/b")));
    QString text = QStringLiteral("/tmp/x");
    QVERIFY(!filter.filterUri(text));
    QCOMPARE(text, QStringLiteral("/tmp/x"));
}

void tst_ZUriFilter::selectionByName_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QUrl>("url");

    // The url column is compared only in rows that expect success; in the others this value merely
    // fills the column.
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/x"));
    // One plug-in that filters is enough for true, and the chain does not stop there:
    // zurilocalfilter takes the path, the other three still run and refuse it, and its URL stays.
    QTest::newRow("empty list runs all") << QStringList() << true << allRan << local;
    QTest::newRow("one that does not filter") << QStringList{QStringLiteral("zuriappendfilter")} << false << QStringLiteral("zuriappendfilter;") << local;
    QTest::newRow("chain order, not list order") << QStringList{QStringLiteral("zuriappendfilter"), QStringLiteral("zurilocalfilter")} << true
                                                 << QStringLiteral("zurilocalfilter;zuriappendfilter;") << local;
    QTest::newRow("names are case-sensitive") << QStringList{QStringLiteral("ZuriLocalFilter")} << false << QString() << local;
    QTest::newRow("unknown name") << QStringList{QStringLiteral("nosuchfilter")} << false << QString() << local;
    QTest::newRow("skipped copy is not there") << QStringList{QStringLiteral("zurilocalfilter-shadow")} << false << QString() << local;
}

void tst_ZUriFilter::selectionByName()
{
    QFETCH(QStringList, filters);
    QFETCH(bool, filtered);
    QFETCH(QString, trace);
    QFETCH(QUrl, url);

    ZUriFilterData data(QStringLiteral("/tmp/x --force"));
    QCOMPARE(ZUriFilter::self()->filterUri(data, filters), filtered);
    QCOMPARE(data.errorMsg(), trace);
    if (filtered) {
        QCOMPARE(data.uri(), url);
        QCOMPARE(data.argsAndOptions(), QStringLiteral("--force"));
        QVERIFY(data.hasArgsAndOptions());
        QCOMPARE(data.uriType(), ZUriFilterData::Url);
    } else {
        // Neither the arguments nor the type may change when no plug-in took the text, even if one
        // ran, as in the zuriappendfilter row.
        QVERIFY(!data.hasArgsAndOptions());
        QCOMPARE(data.uriType(), ZUriFilterData::Unknown);
    }
}

void tst_ZUriFilter::filterSearchUri_data()
{
    // The types are the bits of the search filter flags as a number: 1 picks the keyword filter, 2
    // the shortcut filter, 3 both.
    QTest::addColumn<int>("types");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QUrl>("url");

    // Without a bit there is no name to select by, so the local and append filters run as well.
    // Only zurisearchfilter takes "ws:tea": it does not start with a slash, and the keyword filter
    // refuses the colon.
    QTest::newRow("no bit runs every plug-in") << 0 << QStringLiteral("ws:tea") << true << allRan << QUrl(QStringLiteral("https://search.example/ws?q=tea"));
    QTest::newRow("keyword") << 1 << QStringLiteral("tea") << true << QStringLiteral("zuriikwsfilter;") << QUrl(QStringLiteral("https://search.example/ws?q=tea"));
    QTest::newRow("shortcut") << 2 << QStringLiteral("qa:why") << true << QStringLiteral("zurisearchfilter;") << QUrl(QStringLiteral("https://search.example/qa?q=why"));
    // The plug-in ran, as the trace shows, but knows no key "xx". The record keeps the URL made
    // from the text, in which "xx" reads as a scheme.
    QTest::newRow("shortcut, unknown key") << 2 << QStringLiteral("xx:why") << false << QStringLiteral("zurisearchfilter;") << QUrl(QStringLiteral("xx:why"));
    QTest::newRow("both, in chain order") << 3 << QStringLiteral("ws:tea") << true << QStringLiteral("zuriikwsfilter;zurisearchfilter;")
                                          << QUrl(QStringLiteral("https://search.example/ws?q=tea"));
}

void tst_ZUriFilter::filterSearchUri()
{
    QFETCH(int, types);
    QFETCH(QString, text);
    QFETCH(bool, filtered);
    QFETCH(QString, trace);
    QFETCH(QUrl, url);

    ZUriFilterData data(text);
    QCOMPARE(ZUriFilter::self()->filterSearchUri(data, ZUriFilter::SearchFilterTypes(types)), filtered);
    QCOMPARE(data.errorMsg(), trace);
    QCOMPARE(data.uri(), url);

    // Both types are also the default argument. This needs a new record, because the plug-ins
    // append to the error text that a record already holds.
    if (types == 3) {
        ZUriFilterData both(text);
        QCOMPARE(ZUriFilter::self()->filterSearchUri(both), filtered);
        QCOMPARE(both.errorMsg(), trace);
        QCOMPARE(both.uri(), url);
    }
}

void tst_ZUriFilter::convenienceOverloads()
{
    ZUriFilter *filter = ZUriFilter::self();

    // The URL form types the URL's text; the plug-in's URL is normalised.
    QUrl url(QStringLiteral("/tmp/a/../b"));
    QVERIFY(filter->filterUri(url, {QStringLiteral("zurilocalfilter")}));
    QCOMPARE(url, QUrl(QStringLiteral("file:///tmp/b")));

    // On failure the URL form leaves its argument exactly as it was, "a/.." included.
    // filteredUri() at the end of this test differs: it normalises even though zuriappendfilter
    // filters nothing.
    QUrl untouched(QStringLiteral("http://h/a/../b"));
    QVERIFY(!filter->filterUri(untouched, {QStringLiteral("zurilocalfilter")}));
    QCOMPARE(untouched, QUrl(QStringLiteral("http://h/a/../b")));

    QString text = QStringLiteral("/tmp/x y");
    QVERIFY(filter->filterUri(text));
    // The local filter cuts "/tmp/x y" at the space and stores "y" as arguments. A plain string
    // has no place for them, so only the URL comes back.
    QCOMPARE(text, QStringLiteral("file:///tmp/x"));

    QString unknown = QStringLiteral("xx:why");
    QVERIFY(!filter->filterUri(unknown, {QStringLiteral("zurisearchfilter")}));
    QCOMPARE(unknown, QStringLiteral("xx:why"));

    QCOMPARE(filter->filteredUri(QUrl(QStringLiteral("http://h/a/../b")), {QStringLiteral("zuriappendfilter")}), QUrl(QStringLiteral("http://h/b")));
    QCOMPARE(filter->filteredUri(QStringLiteral("tea"), {QStringLiteral("zuriikwsfilter")}), QStringLiteral("https://search.example/ws?q=tea"));
}

void tst_ZUriFilter::providers()
{
    ZUriFilterData data(QStringLiteral("green tea"));
    // Has to be set before filtering, because the keyword plug-in looks at this option to choose
    // between handing back providers and making a search URL.
    data.setSearchFilteringOptions(ZUriFilterData::PreferredProvidersOnly);
    QVERIFY(ZUriFilter::self()->filterSearchUri(data, ZUriFilter::KeywordFilter));
    QCOMPARE(data.searchFilteringOptions(), ZUriFilterData::SearchFilterOptions(ZUriFilterData::PreferredProvidersOnly));

    const QString web = QStringLiteral("Web Search");
    const QString questions = QStringLiteral("Q&A Site");
    const QString none = QStringLiteral("Nowhere");
    QCOMPARE(data.preferredSearchProviders(), QStringList({web, questions}));
    QCOMPARE(data.searchProvider(), web);
    QCOMPARE(data.searchTerm(), QStringLiteral("green tea"));
    QCOMPARE(data.searchTermSeparator(), QLatin1Char(':'));

    // The query is the provider's first key, the separator and the search term: "ws", ":" and
    // "green tea".
    QCOMPARE(data.queryForPreferredSearchProvider(web), QStringLiteral("ws:green tea"));
    QCOMPARE(data.queryForPreferredSearchProvider(questions), QStringLiteral("qa:green tea"));
    QCOMPARE(data.queryForPreferredSearchProvider(none), QString());
    // Despite the name this gives the provider's bare keys, without separator or term.
    QCOMPARE(data.allQueriesForSearchProvider(web), QStringList({QStringLiteral("ws"), QStringLiteral("web")}));
    QVERIFY(data.allQueriesForSearchProvider(none).isEmpty());
    QCOMPARE(data.iconNameForPreferredSearchProvider(questions), QStringLiteral("qa-icon"));
    QVERIFY(data.iconNameForPreferredSearchProvider(none).isEmpty());

    const ZUriFilterSearchProvider provider = data.queryForSearchProvider(web);
    QCOMPARE(provider.name(), web);
    QCOMPARE(provider.desktopEntryName(), QStringLiteral("websearch"));
    QCOMPARE(provider.defaultKey(), QStringLiteral("ws"));
    // An unknown name yields an empty provider and no error, so a caller has to look at its name
    // or keys to tell.
    const ZUriFilterSearchProvider unknown = data.queryForSearchProvider(none);
    QVERIFY(unknown.name().isEmpty());
    QVERIFY(unknown.keys().isEmpty());
    QVERIFY(unknown.defaultKey().isEmpty());

    // Copies share the providers; resetting one leaves the other alone.
    ZUriFilterData copy(data);
    QCOMPARE(copy.queryForPreferredSearchProvider(web), QStringLiteral("ws:green tea"));
    copy.setData(QStringLiteral("other"));
    QVERIFY(copy.preferredSearchProviders().isEmpty());
    QVERIFY(copy.queryForPreferredSearchProvider(web).isEmpty());
    QCOMPARE(data.queryForPreferredSearchProvider(web), QStringLiteral("ws:green tea"));
}

void tst_ZUriFilter::hostileProviders()
{
    // A null provider is dropped; one without name or keys still answers.
    ZUriFilterData data(QStringLiteral("hostile"));
    data.setSearchFilteringOptions(ZUriFilterData::PreferredProvidersOnly);
    QVERIFY(ZUriFilter::self()->filterSearchUri(data, ZUriFilter::KeywordFilter));
    // The plug-in handed over two pointers, one of them null, and one entry is left, with an empty
    // name.
    QCOMPARE(data.preferredSearchProviders(), QStringList{QString()});
    // With no key, only the separator and the term remain. Both come from the plug-in's
    // setSearchProvider() call, which named "Web Search", a provider that is not in this list.
    QCOMPARE(data.queryForPreferredSearchProvider(QString()), QStringLiteral(":hostile"));
    QVERIFY(data.allQueriesForSearchProvider(QString()).isEmpty());
    QVERIFY(data.iconNameForPreferredSearchProvider(QString()).isEmpty());
}

void tst_ZUriFilter::constructorsAndSetData_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("fromConstructor");
    QTest::addColumn<QUrl>("fromSetData");

    // The constructor guesses as a user would mean the text; setData reads
    // it as a URL.
    QTest::newRow("relative path") << QStringLiteral("docs/a.txt") << QUrl(QStringLiteral("http://docs/a.txt")) << QUrl(QStringLiteral("docs/a.txt"));
    // Both ways resolve "a/.." but only the constructor adds the file scheme.
    QTest::newRow("absolute path") << QStringLiteral("/tmp/a/../b") << QUrl(QStringLiteral("file:///tmp/b")) << QUrl(QStringLiteral("/tmp/b"));
    QTest::newRow("host name") << QStringLiteral("www.example.org") << QUrl(QStringLiteral("http://www.example.org")) << QUrl(QStringLiteral("www.example.org"));
    QTest::newRow("full URL") << QStringLiteral("ftp://h/x/./y") << QUrl(QStringLiteral("ftp://h/x/y")) << QUrl(QStringLiteral("ftp://h/x/y"));
    QTest::newRow("empty") << QString() << QUrl() << QUrl();
}

void tst_ZUriFilter::constructorsAndSetData()
{
    QFETCH(QString, text);
    QFETCH(QUrl, fromConstructor);
    QFETCH(QUrl, fromSetData);

    const ZUriFilterData constructed(text);
    QCOMPARE(constructed.uri(), fromConstructor);
    // The typed text stays as it was entered, even where the URL was normalised: "/tmp/a/../b"
    // next to a URL ending in /tmp/b.
    QCOMPARE(constructed.typedString(), text);

    ZUriFilterData set;
    set.setData(text);
    QCOMPARE(set.uri(), fromSetData);
    QCOMPARE(set.typedString(), text);

    ZUriFilterData assigned;
    // Assigning a string acts like setData(), not like the constructor. If it went through the
    // constructor, "docs/a.txt" would become a URL with the host "docs".
    assigned = text;
    QCOMPARE(assigned.uri(), fromSetData);

    const ZUriFilterData fromUrl(fromSetData);
    QCOMPARE(fromUrl.uri(), fromSetData);
    QCOMPARE(fromUrl.typedString(), fromSetData.toString());
    QCOMPARE(fromUrl.uriType(), ZUriFilterData::Unknown);
    QVERIFY(fromUrl.checkForExecutables());
}

void tst_ZUriFilter::resetDropsEverything_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("setData(QString)") << 0;
    QTest::newRow("operator=(QString)") << 1;
    QTest::newRow("setData(QUrl)") << 2;
    QTest::newRow("operator=(QUrl)") << 3;
}

void tst_ZUriFilter::resetDropsEverything()
{
    QFETCH(int, how);

    Probe probe;
    // The record only points to its providers. Declared before the record, this one is destroyed
    // after it.
    ZUriFilterSearchProvider provider;
    provider.setName(QStringLiteral("P"));
    provider.setKeys({QStringLiteral("p")});

    ZUriFilterData data(QStringLiteral("/tmp/x"));
    // Must come before the web URL is set below: a record with a remote URL refuses an absolute
    // path, and the check after the reset would then prove nothing.
    QVERIFY(data.setAbsolutePath(QStringLiteral("/tmp/x")));
    data.setCheckForExecutables(false);
    data.setAlternateSearchProviders({QStringLiteral("A")});
    data.setAlternateDefaultSearchProvider(QStringLiteral("A"));
    data.setDefaultUrlScheme(QStringLiteral("https"));
    data.setSearchFilteringOptions(ZUriFilterData::PreferredProvidersOnly);
    probe.setFilteredUri(data, QUrl(QStringLiteral("http://h/")));
    probe.setErrorMsg(data, QStringLiteral("bad"));
    probe.setUriType(data, ZUriFilterData::Shell);
    probe.setArguments(data, QStringLiteral("-v"));
    probe.setSearchProvider(data, QStringLiteral("P"), QStringLiteral("term"), QLatin1Char(':'));
    probe.setSearchProviders(data, {&provider});
    // Not only a check: reading the icon name fills the record's cache, which the reset then has
    // to clear.
    QCOMPARE(data.iconName(), QStringLiteral("tervo"));

    // The "a/.." tells the two results apart: the URL must come out normalised, the typed text
    // must not.
    const QUrl next(QStringLiteral("https://next.example/a/../b"));
    // The number from the table picks one of four ways to give the record a new address. All of
    // them must lead to the same state, checked once below.
    switch (how) {
    case 0:
        data.setData(next.toString());
        break;
    case 1:
        data = next.toString();
        break;
    case 2:
        data.setData(next);
        break;
    case 3:
        data = next;
        break;
    }

    QCOMPARE(data.uri(), QUrl(QStringLiteral("https://next.example/b")));
    QCOMPARE(data.typedString(), next.toString());
    QVERIFY(data.checkForExecutables());
    QCOMPARE(data.uriType(), ZUriFilterData::Unknown);
    QCOMPARE(data.searchFilteringOptions(), ZUriFilterData::SearchFilterOptions());
    QVERIFY(data.errorMsg().isEmpty());
    QVERIFY(!data.hasAbsolutePath());
    QVERIFY(!data.hasArgsAndOptions());
    QVERIFY(data.searchTerm().isEmpty());
    QVERIFY(data.searchProvider().isEmpty());
    QVERIFY(data.searchTermSeparator().isNull());
    QVERIFY(data.alternateSearchProviders().isEmpty());
    QVERIFY(data.alternateDefaultSearchProvider().isEmpty());
    QVERIFY(data.defaultUrlScheme().isEmpty());
    QVERIFY(data.preferredSearchProviders().isEmpty());
    QVERIFY(data.queryForPreferredSearchProvider(QStringLiteral("P")).isEmpty());
    // The cached icon went with the old type.
    QVERIFY(data.iconName().isEmpty());
    // The provider belongs to its plug-in, not to the data.
    QCOMPARE(provider.name(), QStringLiteral("P"));
}

void tst_ZUriFilter::setAbsolutePath_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no scheme") << QUrl(QStringLiteral("dir/file")) << true;
    QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/srv/file")) << true;
    QTest::newRow("remote") << QUrl(QStringLiteral("sftp://host/srv/file")) << false;
    QTest::newRow("web") << QUrl(QStringLiteral("https://host/")) << false;
}

void tst_ZUriFilter::setAbsolutePath()
{
    QFETCH(QUrl, url);
    QFETCH(bool, accepted);

    Probe probe;
    ZUriFilterData data(QStringLiteral("/old"));
    // Gives the record an old path while its URL is still local, so that a refused call can be
    // seen to keep it.
    QVERIFY(data.setAbsolutePath(QStringLiteral("/old")));
    // Sets the URL through the plug-in helper, not the constructor, which would guess a host for
    // "dir/file" and so lose the case without a scheme.
    probe.setFilteredUri(data, url);
    QCOMPARE(data.setAbsolutePath(QStringLiteral("/new")), accepted);
    QCOMPARE(data.absolutePath(), accepted ? QStringLiteral("/new") : QStringLiteral("/old"));
    QVERIFY(data.hasAbsolutePath());
}

void tst_ZUriFilter::separatorIsAlwaysOneCharacter()
{
    Probe probe;
    ZUriFilterSearchProvider provider;
    provider.setName(QStringLiteral("P"));
    provider.setKeys({QStringLiteral("key"), QStringLiteral("other")});
    ZUriFilterData data(QStringLiteral("term"));
    // A null QChar is still a character. It takes its place in the query, which is 3 + 1 + 4 = 8
    // characters long: "key", the null character, "term".
    probe.setSearchProvider(data, QStringLiteral("P"), QStringLiteral("term"), QChar());
    probe.setSearchProviders(data, {&provider});
    const QString query = data.queryForPreferredSearchProvider(QStringLiteral("P"));
    QCOMPARE(query, QStringLiteral("key") + QChar() + QStringLiteral("term"));
    QCOMPARE(query.size(), 8);

    // A later provider of the same name replaces the earlier one.
    ZUriFilterSearchProvider replacement(provider);
    replacement.setKeys({QStringLiteral("new")});
    probe.setSearchProviders(data, {&replacement});
    // The list of names grows with each call and may repeat a name, while the lookup by name keeps
    // one provider, here the later one with the key "new".
    QCOMPARE(data.preferredSearchProviders(), QStringList({QStringLiteral("P"), QStringLiteral("P")}));
    QCOMPARE(data.allQueriesForSearchProvider(QStringLiteral("P")), QStringList{QStringLiteral("new")});
}

void tst_ZUriFilter::iconName_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("icon");

    const QUrl web(QStringLiteral("https://www.example.org/"));
    // The names of the rows begin with the number of the type. The expected icon is worked out
    // from the same URL here, not spelled out.
    QTest::newRow("0: the URL's icon") << web << 0 << Vesk::iconNameForUrl(web);
    QTest::newRow("1") << web << 1 << QString();
    QTest::newRow("2") << web << 2 << QString();
    // Type 3 is looked up by the last part of the path in three steps: the icon of the service
    // with that name, then a theme icon with that name, then "system-run". This row and the next
    // four go through these steps.
    QTest::newRow("3: service icon") << QUrl::fromLocalFile(QStringLiteral("/usr/bin/org.example.Tool")) << 3 << QStringLiteral("tool-icon");
    QTest::newRow("3: service with unknown icon, theme icon") << QUrl::fromLocalFile(QStringLiteral("/opt/themed-app")) << 3 << QStringLiteral("themed-app");
    QTest::newRow("3: theme icon without service") << QUrl(QStringLiteral("plain-icon")) << 3 << QStringLiteral("plain-icon");
    QTest::newRow("3: neither") << QUrl::fromLocalFile(QStringLiteral("/usr/bin/no-such-program")) << 3 << QStringLiteral("system-run");
    // A path that ends in a slash has no last part to look up, so the fallback answers.
    QTest::newRow("3: no name") << QUrl::fromLocalFile(QStringLiteral("/usr/bin/")) << 3 << QStringLiteral("system-run");
    QTest::newRow("4") << web << 4 << QStringLiteral("zhelpcenter");
    QTest::newRow("5") << web << 5 << QStringLiteral("tervo");
    QTest::newRow("6") << web << 6 << QStringLiteral("error");
    QTest::newRow("7") << web << 7 << QStringLiteral("error");
    QTest::newRow("8") << web << 8 << QString();
}

void tst_ZUriFilter::iconName()
{
    QFETCH(QUrl, url);
    QFETCH(int, type);
    QFETCH(QString, icon);

    Probe probe;
    ZUriFilterData data;
    probe.setFilteredUri(data, url);
    probe.setUriType(data, ZUriFilterData::UriTypes(type));
    QCOMPARE(data.iconName(), icon);
    // The helper works from a URL and a type without a record; both ways must give the same icon.
    QCOMPARE(probe.iconNameFor(url, ZUriFilterData::UriTypes(type)), icon);
}

void tst_ZUriFilter::iconNameIsCachedUntilTypeOrUriChange()
{
    Probe probe;
    ZUriFilterData data;
    probe.setFilteredUri(data, QUrl::fromLocalFile(QStringLiteral("/usr/bin/late-app")));
    probe.setUriType(data, ZUriFilterData::Executable);
    // No service "late-app" exists yet, so the fallback is the answer, and this call stores it in
    // the record. Without it the check after writing the service would find the new icon at once.
    QCOMPARE(data.iconName(), QStringLiteral("system-run"));

    writeService(QStringLiteral("late-app"), QStringLiteral("late-icon"));
    // The helper has no cache and sees the new service, which shows that the old answer in the
    // next line comes from the record and not from a stale service lookup.
    QCOMPARE(probe.iconNameFor(data.uri(), ZUriFilterData::Executable), QStringLiteral("late-icon"));
    QCOMPARE(data.iconName(), QStringLiteral("system-run"));

    // Setting the type clears the stored icon even when the type stays the same.
    probe.setUriType(data, ZUriFilterData::Executable);
    QCOMPARE(data.iconName(), QStringLiteral("late-icon"));

    // A new URL clears it too; the type is not set again.
    probe.setFilteredUri(data, QUrl::fromLocalFile(QStringLiteral("/usr/bin/org.example.Tool")));
    QCOMPARE(data.iconName(), QStringLiteral("tool-icon"));
}

void tst_ZUriFilter::pluginBase()
{
    Probe probe;
    QCOMPARE(probe.objectName(), QStringLiteral("probe"));
    QCOMPARE(probe.configName(), QStringLiteral("probe"));
    // Probe does not override configModule(), so this is the base class's answer for a plug-in
    // without settings: null.
    QVERIFY(!probe.configModule(nullptr, "probe"));
    // A loopback address given in numbers must come back among the results, so the check does not
    // depend on an outside host name.
    const QHostInfo info = probe.resolveName(QStringLiteral("127.0.0.1"), 5000);
    QCOMPARE(info.error(), QHostInfo::NoError);
    QVERIFY(info.addresses().contains(QHostAddress(QHostAddress::LocalHost)));
}

VESK_TEST_MAIN_IMPL(tst_ZUriFilter, QApplication)
#include "tst_zurifilter.moc"
