// Plug-in objects made from legacy services: the service's desktop file
// names the library and the keyword of the class, and the object receives
// the caller's arguments followed by the service's metadata.

#include "servicefixture.h"
#include "vesktest.h"
#include "zservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

// Each test writes one desktop file, looks the service up and calls createInstance() on it. What
// varies is the library and keyword in the file and the class asked for. The library named
// vesktest_legacytools offers ToolA and ToolB under the keywords "toola" and "toolb"; both store
// their arguments in the property "args", where the test reads them back.
class tst_ZServiceCreateInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keywordPicksClass_data();
    void keywordPicksClass();
    void failures_data();
    void failures();
    void classOfAnotherInterface();
};

namespace
{
// The file is always tool.desktop, so the name looked up is "tool" whatever the extra lines are.
// These come last and fall into the "[Desktop Entry]" group, so each must be a complete line with
// its newline. Callers check the pointer before using it.
ZService::Ptr installService(ServiceFixture &fixture, const QByteArray &extra)
{
    fixture.write(fixture.systemData(), QStringLiteral("zservices5/tool.desktop"),
                  ServiceFixture::legacyService("Tool", "ZFileItemAction/Plugin", "MimeType=text/plain;\n" + extra));
    return ZService::serviceByDesktopName(QStringLiteral("tool"));
}
}

void tst_ZServiceCreateInstance::initTestCase()
{
    // Lets the bare library name in the desktop files be found in the folder where the build puts
    // the plug-in.
    QCoreApplication::addLibraryPath(QStringLiteral(LEGACY_PLUGIN_DIR));
}

void tst_ZServiceCreateInstance::keywordPicksClass_data()
{
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QString>("className");

    QTest::newRow("first keyword") << QByteArray("toola") << QStringLiteral("ToolA");
    QTest::newRow("second keyword") << QByteArray("toolb") << QStringLiteral("ToolB");
    // Without a keyword the first class of the library is taken.
    QTest::newRow("no keyword") << QByteArray() << QStringLiteral("ToolA");
}

void tst_ZServiceCreateInstance::keywordPicksClass()
{
    QFETCH(QByteArray, keyword);
    QFETCH(QString, className);

    ServiceFixture fixture;
    // For an empty keyword the whole line is left out, so that row tests a missing key and not an
    // empty value.
    const ZService::Ptr service = installService(fixture, "X-Oprel-Library=vesktest_legacytools\n" + (keyword.isEmpty() ? QByteArray() : "X-Oprel-PluginKeyword=" + keyword + "\n"));
    QVERIFY(service);

    QObject parent;
    // Success must also clear the text left from before, hence the start value.
    QString error = QStringLiteral("stale");
    // Asking for plain QObject accepts either tool class, so the class name below shows which one
    // the keyword chose.
    QObject *object = service->createInstance<QObject>(&parent, {QStringLiteral("first"), 2}, &error);
    QVERIFY(object);
    QVERIFY(error.isEmpty());
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    QCOMPARE(object->parent(), &parent);

    const QVariantList args = object->property("args").toList();
    // The caller's two arguments keep their places, and the metadata map is added as the third.
    QCOMPARE(args.size(), 3);
    QCOMPARE(args.at(0).toString(), QStringLiteral("first"));
    QCOMPARE(args.at(1).toInt(), 2);
    const QVariantMap metaData = args.at(2).toMap();
    QCOMPARE(metaData.value(QStringLiteral("Name")).toString(), QStringLiteral("Tool"));
    QCOMPARE(metaData.value(QStringLiteral("Library")).toString(), QStringLiteral("vesktest_legacytools"));
    QCOMPARE(metaData.value(QStringLiteral("DesktopEntryName")).toString(), QStringLiteral("tool"));
    // The file holds "text/plain;" and the list must have one entry: the closing semicolon adds no
    // empty one.
    QCOMPARE(metaData.value(QStringLiteral("MimeType")).toStringList(), QStringList{QStringLiteral("text/plain")});
    // In the row without a keyword the key is missing, and both sides are empty strings.
    QCOMPARE(metaData.value(QStringLiteral("X-Oprel-PluginKeyword")).toString(), QString::fromLatin1(keyword));
}

// "reason" is only a part of the message, so the rows do not depend on its full wording.
void tst_ZServiceCreateInstance::failures_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("reason");

    // This row and the next must end alike: a key that is absent and a key without a value both
    // name no library.
    QTest::newRow("no library") << QByteArray() << QStringLiteral("names no library");
    QTest::newRow("empty library") << QByteArray("X-Oprel-Library=\n") << QStringLiteral("names no library");
    QTest::newRow("missing library") << QByteArray("X-Oprel-Library=vesktest_nosuchlibrary\n") << QStringLiteral("vesktest_nosuchlibrary is no plug-in");
    // "@DIR@" stands for a folder holding "notaplugin.so", which is text.
    QTest::newRow("library of no plug-in") << QByteArray("X-Oprel-Library=@DIR@/notaplugin.so\n") << QStringLiteral("notaplugin.so is no plug-in");
    QTest::newRow("unknown keyword") << QByteArray("X-Oprel-Library=vesktest_legacytools\nX-Oprel-PluginKeyword=toolc\n")
                                     << QStringLiteral("makes no QObject for the keyword toolc");
    // Keywords are names: another case is another keyword.
    QTest::newRow("keyword in other case") << QByteArray("X-Oprel-Library=vesktest_legacytools\nX-Oprel-PluginKeyword=TOOLA\n")
                                           << QStringLiteral("for the keyword TOOLA");
}

void tst_ZServiceCreateInstance::failures()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, reason);

    ServiceFixture fixture;
    // Written for every row, though only the row with "@DIR@" refers to it; for the others the
    // replacement changes nothing.
    const QString notAPlugin = fixture.write(fixture.systemData(), QStringLiteral("lib/notaplugin.so"), "not a library\n");
    const ZService::Ptr service = installService(fixture, extra.replace("@DIR@", QFile::encodeName(QFileInfo(notAPlugin).path())));
    QVERIFY(service);

    // Must come before the call. The test also fails if the warning never arrives. The reason is
    // escaped because it can hold dots, as in "notaplugin.so".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not create a plug-in object for the service tool.desktop : .*") + QRegularExpression::escape(reason)));
    QString error;
    QObject parent;
    QCOMPARE(service->createInstance<QObject>(&parent, {}, &error), nullptr);
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A failed call must not leave an object behind under the parent.
    QVERIFY(parent.children().isEmpty());
}

void tst_ZServiceCreateInstance::classOfAnotherInterface()
{
    ServiceFixture fixture;
    const ZService::Ptr service = installService(fixture, "X-Oprel-Library=vesktest_legacytools\nX-Oprel-PluginKeyword=toola\n");
    QVERIFY(service);

    // The keyword's class is no QTimer: nothing is made, and nothing is
    // left behind under the parent.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("makes no QTimer for the keyword toola")));
    QObject parent;
    QCOMPARE(service->createInstance<QTimer>(&parent), nullptr);
    QVERIFY(parent.children().isEmpty());

    // An invalid service makes nothing either.
    const ZService invalid(fixture.systemData() + QLatin1String("/zservices5/none.desktop"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the service is invalid")));
    QCOMPARE(invalid.createInstance<QObject>(), nullptr);
}

VESK_TEST_MAIN(tst_ZServiceCreateInstance)
#include "tst_zservicecreateinstance.moc"
