// The location-bar model: history, back and forward, going up with the
// child to select, the signal order, and leaving archive protocols.

#include "vesktest.h"
#include "zcoreurlnavigator.h"

#include <QSignalSpy>
#include <QStandardPaths>

namespace
{
// Every signal of the navigator, by name, in the order they came.
class SignalLog : public QObject
{
public:
    // The log holds what arrives after its construction, so signalOrder() builds it once the
    // starting history is in place. Signals sent while that history is set up are not recorded.
    explicit SignalLog(ZCoreUrlNavigator *navigator)
    {
        // The log itself is the context object of the connections, so they end when it is
        // destroyed. Its slots are lambdas, which is why the class gets by without Q_OBJECT.
        connect(navigator, &ZCoreUrlNavigator::currentLocationUrlChanged, this, [this] {
            names << QStringLiteral("location");
        });
        connect(navigator, &ZCoreUrlNavigator::currentUrlAboutToChange, this, [this](const QUrl &url) {
            names << QStringLiteral("aboutToChange ") + url.toString();
        });
        connect(navigator, &ZCoreUrlNavigator::historySizeChanged, this, [this] {
            names << QStringLiteral("size");
        });
        connect(navigator, &ZCoreUrlNavigator::urlSelectionRequested, this, [this](const QUrl &url) {
            names << QStringLiteral("select ") + url.toString();
        });
        connect(navigator, &ZCoreUrlNavigator::historyIndexChanged, this, [this] {
            names << QStringLiteral("index");
        });
        connect(navigator, &ZCoreUrlNavigator::historyChanged, this, [this] {
            names << QStringLiteral("history");
        });
    }

    QStringList names;
};

// Reads the entries through locationUrl() from index 0, the newest, upwards. The result can
// therefore be compared directly with the lists in the rows, which are written newest first.
QStringList historyOf(const ZCoreUrlNavigator &navigator)
{
    QStringList urls;
    for (int i = 0; i < navigator.historySize(); ++i) {
        urls << navigator.locationUrl(i).toString();
    }
    return urls;
}
}

// The tests are independent of one another: each builds its own navigator. What they share is the
// protocol file written by initTestCase(), which goUp() and archiveProtocol() need for their
// "vtzip" rows.
class tst_ZCoreUrlNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void history_data();
    void history();
    void signalOrder_data();
    void signalOrder();
    void historyCap();
    void goUp_data();
    void goUp();
    void indexesAndStates();
    void metaObject();
    void archiveProtocol_data();
    void archiveProtocol();
};

void tst_ZCoreUrlNavigator::initTestCase()
{
    // An archive protocol, as a legacy ".protocol" file declares it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    // The two types after archiveMimetype are what make "pack.zip" and "t.tar" in
    // archiveProtocol_data() count as archives. A row with another kind of archive would need its
    // type added here.
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("vtzip.protocol"),
                                "[Protocol]\nprotocol=vtzip\nexec=vtzip\nClass=:local\ninput=filesystem\noutput=filesystem\nreading=true\n"
                                "listing=Name,Type\narchiveMimetype=application/zip,application/x-tar\n"));
}

// Each step: "set URL", "back", "forward" or "up", with what it returns
// after "=" ("back=false"); then the history (newest first) and the index.
void tst_ZCoreUrlNavigator::history_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<int>("index");

    QTest::newRow("start only") << "file:///a" << QStringList{} << QStringList{"file:///a"} << 0;
    QTest::newRow("start normalised") << "file:///a/./b/../c" << QStringList{} << QStringList{"file:///a/c"} << 0;
    QTest::newRow("new location") << "file:///a" << QStringList{"set file:///b"} << QStringList{"file:///b", "file:///a"} << 0;
    QTest::newRow("same twice") << "file:///a" << QStringList{"set file:///b", "set file:///b"} << QStringList{"file:///b", "file:///a"} << 0;
    QTest::newRow("trailing slash is the same")
        << "file:///a" << QStringList{"set file:///b", "set file:///b/"} << QStringList{"file:///b", "file:///a"} << 0;
    QTest::newRow("normalised is the same") << "file:///a" << QStringList{"set file:///x/../a"} << QStringList{"file:///a"} << 0;
    // After the two "set" steps the history is 3, 2, 1 with index 0. Going back twice leads to
    // index 2, the third "back" fails there because it is the oldest entry, and "forward" ends at
    // index 1.
    QTest::newRow("back and forward") << "file:///1" << QStringList{"set file:///2", "set file:///3", "back", "back", "back=false", "forward"}
                                      << QStringList{"file:///3", "file:///2", "file:///1"} << 1;
    QTest::newRow("forward at the newest") << "file:///1" << QStringList{"set file:///2", "forward=false"} << QStringList{"file:///2", "file:///1"} << 0;
    QTest::newRow("new location drops forward entries")
        << "file:///1" << QStringList{"set file:///2", "set file:///3", "back", "back", "set file:///4"} << QStringList{"file:///4", "file:///1"} << 0;
    QTest::newRow("back keeps every entry") << "file:///1" << QStringList{"set file:///2", "back"} << QStringList{"file:///2", "file:///1"} << 1;
    // Going up is a new location and not a step back: the parent is put in front, and the folder
    // that was left stays behind it at index 1.
    QTest::newRow("up") << "file:///home/user/docs" << QStringList{"up"} << QStringList{"file:///home/user/", "file:///home/user/docs"} << 0;
    QTest::newRow("up at the top") << "file:///" << QStringList{"up=false"} << QStringList{"file:///"} << 0;
    QTest::newRow("up from a relative location") << "docs/letters" << QStringList{"up=false"} << QStringList{"docs/letters"} << 0;
    QTest::newRow("up from an empty location") << "" << QStringList{"up=false"} << QStringList{""} << 0;
    // The first step up takes away the query and keeps the path, so "find" is still the last part
    // of the address.
    QTest::newRow("up drops the query") << "http://example.com/find?q=1" << QStringList{"up"}
                                        << QStringList{"http://example.com/find", "http://example.com/find?q=1"} << 0;
}

void tst_ZCoreUrlNavigator::history()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, history);
    QFETCH(int, index);

    // The braces matter: with parentheses this line would declare a function that takes a QUrl
    // named start, and no navigator would exist.
    ZCoreUrlNavigator navigator{QUrl(start)};
    for (const QString &step : qAsConst(steps)) {
        const QString action = step.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 0, 0);
        const bool expected = !step.endsWith(QLatin1String("=false"));
        if (action == QLatin1String("set")) {
            navigator.setCurrentLocationUrl(QUrl(step.section(QLatin1Char(' '), 1)));
        } else if (action == QLatin1String("back")) {
            QCOMPARE(navigator.goBack(), expected);
        } else if (action == QLatin1String("forward")) {
            QCOMPARE(navigator.goForward(), expected);
        } else if (action == QLatin1String("up")) {
            QCOMPARE(navigator.goUp(), expected);
        }
    }
    QCOMPARE(historyOf(navigator), history);
    QCOMPARE(navigator.historyIndex(), index);
    // The current location must be the entry at the index, which ties the two checks above
    // together.
    QCOMPARE(navigator.currentLocationUrl(), QUrl(history.at(index)));
}

void tst_ZCoreUrlNavigator::signalOrder_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("expected");

    // The announcement comes before the other signals. "index" is expected although the index is 0
    // both before and after the change.
    QTest::newRow("new location") << "set file:///b"
                                  << QStringList{"aboutToChange file:///b", "index", "size", "history", "location"};
    QTest::newRow("same location") << "set file:///a/docs" << QStringList{};
    QTest::newRow("same with slash") << "set file:///a/docs/" << QStringList{};
    QTest::newRow("back") << "back" << QStringList{"aboutToChange file:///a", "index", "history", "location"};
    // The request to select comes last, after "location", when the parent is already the current
    // location.
    QTest::newRow("up selects the child") << "up"
                                          << QStringList{"aboutToChange file:///a/", "index", "size", "history", "location", "select file:///a/docs"};
    QTest::newRow("parent far up selects the child below it")
        << "set file:///" << QStringList{"aboutToChange file:///", "index", "size", "history", "location", "select file:///a"};
    QTest::newRow("a sibling selects nothing") << "set file:///a/other"
                                               << QStringList{"aboutToChange file:///a/other", "index", "size", "history", "location"};
}

void tst_ZCoreUrlNavigator::signalOrder()
{
    QFETCH(QString, step);
    QFETCH(QStringList, expected);

    ZCoreUrlNavigator navigator(QUrl(QStringLiteral("file:///a")));
    // The second location gives the "back" row an entry to go back to.
    navigator.setCurrentLocationUrl(QUrl(QStringLiteral("file:///a/docs")));
    SignalLog log(&navigator);
    if (step == QLatin1String("back")) {
        QVERIFY(navigator.goBack());
    } else if (step == QLatin1String("up")) {
        QVERIFY(navigator.goUp());
    } else {
        // Skips the four characters of "set " to get the URL.
        navigator.setCurrentLocationUrl(QUrl(step.mid(4)));
    }
    QCOMPARE(log.names, expected);
}

void tst_ZCoreUrlNavigator::historyCap()
{
    ZCoreUrlNavigator navigator(QUrl(QStringLiteral("file:///0")));
    for (int i = 1; i <= 100; ++i) {
        navigator.setCurrentLocationUrl(QUrl(QStringLiteral("file:///%1").arg(i)));
    }
    QCOMPARE(navigator.historySize(), 100);
    QCOMPARE(navigator.locationUrl(0), QUrl(QStringLiteral("file:///100")));
    QCOMPARE(navigator.locationUrl(99), QUrl(QStringLiteral("file:///1")));
    QVERIFY(!historyOf(navigator).contains(QStringLiteral("file:///0")));
}

// An empty third column means that no selection may be requested.
void tst_ZCoreUrlNavigator::goUp_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("selected");

    QTest::newRow("folder") << "file:///home/user/docs" << "file:///home/user/" << "file:///home/user/docs";
    // The child to select is named without the slash, whichever way the folder was written.
    QTest::newRow("folder with slash") << "file:///home/user/docs/" << "file:///home/user/" << "file:///home/user/docs";
    QTest::newRow("to the root") << "file:///home" << "file:///" << "file:///home";
    QTest::newRow("encoded name") << "file:///home/a%20b/c" << "file:///home/a%20b/" << "file:///home/a%20b/c";
    QTest::newRow("remote") << "sftp://host/srv/www" << "sftp://host/srv/" << "sftp://host/srv/www";
    // Taking away the query stays at the same path, so there is no child to select.
    QTest::newRow("query only") << "http://host/search?q=x" << "http://host/search" << "";
    // The parent "/home/plain/" lies in no archive, so the navigator leaves "vtzip". The child to
    // select must change to "file" as well, or it would not belong to the folder shown.
    QTest::newRow("archive protocol outside an archive") << "vtzip:/home/plain/sub" << "file:///home/plain/" << "file:///home/plain/sub";
}

void tst_ZCoreUrlNavigator::goUp()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, selected);

    ZCoreUrlNavigator navigator{QUrl(from)};
    QSignalSpy selections(&navigator, &ZCoreUrlNavigator::urlSelectionRequested);
    QVERIFY(navigator.goUp());
    QCOMPARE(navigator.currentLocationUrl(), QUrl(to));
    QCOMPARE(selections.count(), selected.isEmpty() ? 0 : 1);
    if (!selected.isEmpty()) {
        QCOMPARE(selections.first().first().toUrl(), QUrl(selected));
    }
}

void tst_ZCoreUrlNavigator::indexesAndStates()
{
    ZCoreUrlNavigator navigator(QUrl(QStringLiteral("file:///1")));
    navigator.saveLocationState(QStringLiteral("one"));
    navigator.setCurrentLocationUrl(QUrl(QStringLiteral("file:///2")));
    // A new entry starts without a state and does not take over the one of the entry before it.
    QVERIFY(!navigator.locationState().isValid());
    navigator.saveLocationState(42);
    navigator.setCurrentLocationUrl(QUrl(QStringLiteral("file:///3")));
    QVERIFY(navigator.goBack());

    // A negative index means the current entry, whatever its size: -1 and -5 both lead to index 1.
    QCOMPARE(navigator.locationUrl(-1), QUrl(QStringLiteral("file:///2")));
    QCOMPARE(navigator.locationState(-5), QVariant(42));
    QCOMPARE(navigator.locationUrl(0), QUrl(QStringLiteral("file:///3")));
    QCOMPARE(navigator.locationUrl(2), QUrl(QStringLiteral("file:///1")));
    // An index past the end is held at the oldest entry, so 1000 reads index 2.
    QCOMPARE(navigator.locationUrl(1000), QUrl(QStringLiteral("file:///1")));
    QCOMPARE(navigator.locationState(1000), QVariant(QStringLiteral("one")));
    QVERIFY(!navigator.locationState(0).isValid());
}

void tst_ZCoreUrlNavigator::metaObject()
{
    // What QML and scripts see.
    ZCoreUrlNavigator navigator(QUrl(QStringLiteral("file:///a/b")));
    QSignalSpy changed(&navigator, &ZCoreUrlNavigator::currentLocationUrlChanged);
    // setProperty() returns true for a property declared with Q_PROPERTY and false for one that
    // merely gets added to the object, so this fails if the declaration is lost.
    QVERIFY(navigator.setProperty("currentLocationUrl", QUrl(QStringLiteral("file:///c"))));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(navigator.property("historySize").toInt(), 2);
    bool wentBack = false;
    // The method is found by its name at run time, which works for slots and methods marked
    // invokable. An ordinary method would make the call return false.
    QVERIFY(QMetaObject::invokeMethod(&navigator, "goBack", Q_RETURN_ARG(bool, wentBack)));
    QVERIFY(wentBack);
    QCOMPARE(navigator.property("historyIndex").toInt(), 1);
    QUrl url;
    // Index 0 is asked for after going back, so the answer is the newest entry and not the current
    // one.
    QVERIFY(QMetaObject::invokeMethod(&navigator, "locationUrl", Q_RETURN_ARG(QUrl, url), Q_ARG(int, 0)));
    QCOMPARE(url, QUrl(QStringLiteral("file:///c")));
}

void tst_ZCoreUrlNavigator::archiveProtocol_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("result");

    QTest::newRow("plain folder leaves the protocol") << "vtzip:/home/user/plain/" << "file:///home/user/plain/";
    QTest::newRow("the archive itself") << "vtzip:/home/user/pack.zip" << "vtzip:/home/user/pack.zip";
    // Nothing here creates these archives, so the name "pack.zip" in the middle of the path has to
    // be enough to keep the protocol.
    QTest::newRow("inside an archive") << "vtzip:/home/user/pack.zip/inner/dir" << "vtzip:/home/user/pack.zip/inner/dir";
    QTest::newRow("inside a tar") << "vtzip:/home/t.tar/x" << "vtzip:/home/t.tar/x";
    QTest::newRow("other protocols stay") << "sftp://host/home/plain" << "sftp://host/home/plain";
}

void tst_ZCoreUrlNavigator::archiveProtocol()
{
    QFETCH(QString, url);
    QFETCH(QString, result);

    // Starting elsewhere sends the tested URL through setCurrentLocationUrl() and not through the
    // constructor.
    ZCoreUrlNavigator navigator(QUrl(QStringLiteral("file:///start")));
    navigator.setCurrentLocationUrl(QUrl(url));
    QCOMPARE(navigator.currentLocationUrl(), QUrl(result));
}

VESK_TEST_MAIN(tst_ZCoreUrlNavigator)

#include "tst_zcoreurlnavigator.moc"
