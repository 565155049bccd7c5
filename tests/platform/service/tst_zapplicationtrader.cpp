// The applications for a MIME type in the user's order of preference, from
// real desktop files and mimeapps.list files in temporary XDG folders.

#include "servicefixture.h"
#include "vesktest.h"
#include "zapplicationtrader.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zmimetypetrader.h"

// Checks the order in which applications are offered for a MIME type. Each test makes a fresh
// ServiceFixture and installs the same eight applications, then adds association lists and
// compares storage ids. The older ZMimeTypeTrader is asked beside ZApplicationTrader, and both
// must agree.
class tst_ZApplicationTrader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferenceOrder_data();
    void preferenceOrder();
    void preferredService();
    void filterAndQuery();
    void associationsWrittenCountAtOnce();

private:
    static void installApplications(ServiceFixture &fixture);
};

// Alpha, Beta and Gamma all claim text/plain and differ in preference, name and data folder. The
// others stand for one case each: a child type, an alias, a URL scheme, no type at all, and the
// general octet-stream type.
void tst_ZApplicationTrader::installApplications(ServiceFixture &fixture)
{
    const QString apps = fixture.systemApplications(0);
    fixture.write(apps, QStringLiteral("a.desktop"), ServiceFixture::application("Alpha", "text/plain;"));
    // The only application with an initial preference, which puts it before Alpha in spite of its
    // name.
    fixture.write(apps, QStringLiteral("b.desktop"), ServiceFixture::application("Beta", "text/plain;", "X-Oprel-InitialPreference=5\n"));
    // Installed in the second, less important data folder.
    fixture.write(fixture.systemApplications(1), QStringLiteral("c.desktop"), ServiceFixture::application("Gamma", "text/plain;"));
    fixture.write(apps, QStringLiteral("csrc.desktop"), ServiceFixture::application("Csrc", "text/x-csrc;"));
    fixture.write(apps, QStringLiteral("pdf.desktop"), ServiceFixture::application("Pdf", "application/x-pdf;"));
    fixture.write(apps, QStringLiteral("web.desktop"), ServiceFixture::application("Web", "x-scheme-handler/http;"));
    // Claims no type, so it can appear in a result for a type only through an association.
    fixture.write(apps, QStringLiteral("other.desktop"), ServiceFixture::application("Other"));
    // Every ordinary type used here descends from application/octet-stream, so Hex closes their
    // lists. Scheme handler types have no such parent and do not get it.
    fixture.write(apps, QStringLiteral("hex.desktop"), ServiceFixture::application("Hex", "application/octet-stream;"));
}

// The first four columns are the contents of mimeapps.list files in different places; an empty one
// means that the file is not written. "expected" holds the complete result in order.
void tst_ZApplicationTrader::preferenceOrder_data()
{
    QTest::addColumn<QByteArray>("userList");
    QTest::addColumn<QByteArray>("systemList");
    QTest::addColumn<QByteArray>("dataList");
    QTest::addColumn<QByteArray>("desktopList");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QStringList>("expected");

    const QByteArray none;
    // Splits at spaces, so "a.desktop b.desktop" becomes a list of two ids.
    const auto ids = [](const char *text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };

    // Beta leads by its preference of 5, Alpha and Gamma follow by name, and Hex comes last
    // through the parent type.
    QTest::newRow("listing applications by preference, then name, then parent types")
        << none << none << none << none << "text/plain" << ids("b.desktop a.desktop c.desktop hex.desktop");
    QTest::newRow("default first") << QByteArray("[Default Applications]\ntext/plain=c.desktop\n") << none << none << none << "text/plain"
                                   << ids("c.desktop b.desktop a.desktop hex.desktop");
    // An id without an installed application is skipped and the next in the list moves up.
    QTest::newRow("default not installed") << QByteArray("[Default Applications]\ntext/plain=missing.desktop;a.desktop;\n") << none << none << none
                                           << "text/plain" << ids("a.desktop b.desktop c.desktop hex.desktop");
    // c.desktop is both a default and an addition but appears once, at its first place.
    // other.desktop follows it although it stands first among the additions.
    QTest::newRow("added after defaults, also when not listing the type")
        << QByteArray("[Default Applications]\ntext/plain=c.desktop\n[Added Associations]\ntext/plain=other.desktop;c.desktop;\n") << none << none << none
        << "text/plain" << ids("c.desktop other.desktop b.desktop a.desktop hex.desktop");
    // The defaults of both files count: the user's a.desktop first, then the system's c.desktop,
    // then the rest.
    QTest::newRow("user file before system file") << QByteArray("[Default Applications]\ntext/plain=a.desktop\n")
                                                  << QByteArray("[Default Applications]\ntext/plain=c.desktop\n") << none << none << "text/plain"
                                                  << ids("a.desktop c.desktop b.desktop hex.desktop");
    // The default in the data folder still comes before the addition in the user's file, because
    // defaults of all files go ahead of additions.
    QTest::newRow("configuration before data folders") << QByteArray("[Added Associations]\ntext/plain=other.desktop\n") << none
                                                       << QByteArray("[Default Applications]\ntext/plain=c.desktop\n") << none << "text/plain"
                                                       << ids("c.desktop other.desktop b.desktop a.desktop hex.desktop");
    // Both files lie in the user's configuration folder; the one for the running desktop goes
    // first and the plain one adds its default after it.
    QTest::newRow("desktop file before the plain one") << QByteArray("[Default Applications]\ntext/plain=a.desktop\n") << none << none
                                                       << QByteArray("[Default Applications]\ntext/plain=c.desktop\n") << "text/plain"
                                                       << ids("c.desktop a.desktop b.desktop hex.desktop");
    QTest::newRow("removed claimer") << QByteArray("[Removed Associations]\ntext/plain=b.desktop;\n") << none << none << none << "text/plain"
                                     << ids("a.desktop c.desktop hex.desktop");
    // The user's file is the more important one, so the system's addition of other.desktop has no
    // effect.
    QTest::newRow("user removal beats system addition") << QByteArray("[Removed Associations]\ntext/plain=other.desktop\n")
                                                        << QByteArray("[Added Associations]\ntext/plain=other.desktop\n") << none << none << "text/plain"
                                                        << ids("b.desktop a.desktop c.desktop hex.desktop");
    // The system's removal fails for other.desktop, which the user added, but holds for b.desktop,
    // which the user's file does not mention.
    QTest::newRow("user addition beats system removal") << QByteArray("[Added Associations]\ntext/plain=other.desktop\n")
                                                        << QByteArray("[Removed Associations]\ntext/plain=other.desktop;b.desktop\n") << none << none
                                                        << "text/plain" << ids("other.desktop a.desktop c.desktop hex.desktop");
    // Within one file a removal cancels both an addition and a default, so other.desktop and
    // a.desktop are both gone.
    QTest::newRow("removal in the same file wins")
        << QByteArray("[Added Associations]\ntext/plain=other.desktop\n[Default Applications]\ntext/plain=a.desktop\n[Removed Associations]\ntext/plain=other.desktop;a.desktop\n")
        << none << none << none << "text/plain" << ids("b.desktop c.desktop hex.desktop");
    // The type's own application comes first, then those of text/plain in their usual order, then
    // Hex.
    QTest::newRow("parent type after the type") << none << none << none << none << "text/x-csrc"
                                                << ids("csrc.desktop b.desktop a.desktop c.desktop hex.desktop");
    // The default for text/plain moves Gamma ahead only within the part that belongs to the parent
    // type.
    QTest::newRow("default of the parent type after the type's own")
        << QByteArray("[Default Applications]\ntext/plain=c.desktop\n") << none << none << none << "text/x-csrc"
        << ids("csrc.desktop c.desktop b.desktop a.desktop hex.desktop");
    // b.desktop claims only text/plain, yet removing it for text/x-csrc keeps it from coming back
    // through the parent.
    QTest::newRow("removal for the type holds for its parents") << QByteArray("[Removed Associations]\ntext/x-csrc=b.desktop\n") << none << none << none
                                                                << "text/x-csrc" << ids("csrc.desktop a.desktop c.desktop hex.desktop");
    // The application lists application/x-pdf. This row asks by the same alias and the next by the
    // type's main name; both must find it.
    QTest::newRow("alias asked") << none << none << none << none << "application/x-pdf" << ids("pdf.desktop hex.desktop");
    QTest::newRow("listed by alias") << none << none << none << none << "application/pdf" << ids("pdf.desktop hex.desktop");
    // The alias is in the association this time, while the main name is asked.
    QTest::newRow("association by alias") << QByteArray("[Default Applications]\napplication/x-pdf=other.desktop\n") << none << none << none
                                          << "application/pdf" << ids("other.desktop pdf.desktop hex.desktop");
    QTest::newRow("scheme handler by name") << none << none << none << none << "x-scheme-handler/http" << ids("web.desktop");
    QTest::newRow("scheme handler default") << QByteArray("[Default Applications]\nx-scheme-handler/http=other.desktop\n") << none << none << none
                                            << "x-scheme-handler/http" << ids("other.desktop web.desktop");
    // A scheme nobody handles gives an empty list, without Hex as a fallback.
    QTest::newRow("unknown type") << none << none << none << none << "x-scheme-handler/gopher" << QStringList();
    QTest::newRow("empty type") << none << none << none << none << "" << QStringList();
    // The first group header lacks its bracket, so the a.desktop line below it makes no default
    // and Alpha keeps its usual place. Reading goes on: the additions still count, and the empty
    // entry between the two semicolons is dropped.
    QTest::newRow("broken list read as far as it goes")
        << QByteArray("[Default Applications\ntext/plain=a.desktop\n[Added Associations]\n\x01\xff=\ntext/plain=c.desktop;;other.desktop\n") << none << none << none
        << "text/plain" << ids("c.desktop other.desktop b.desktop a.desktop hex.desktop");
}

void tst_ZApplicationTrader::preferenceOrder()
{
    QFETCH(QByteArray, userList);
    QFETCH(QByteArray, systemList);
    QFETCH(QByteArray, dataList);
    QFETCH(QByteArray, desktopList);
    QFETCH(QString, mimeType);
    QFETCH(QStringList, expected);

    // A new fixture for each row, so no list of an earlier row remains.
    ServiceFixture fixture;
    installApplications(fixture);
    if (!userList.isEmpty()) {
        fixture.write(fixture.userConfig(), QStringLiteral("mimeapps.list"), userList);
    }
    if (!systemList.isEmpty()) {
        fixture.write(fixture.systemConfig(), QStringLiteral("mimeapps.list"), systemList);
    }
    if (!dataList.isEmpty()) {
        fixture.write(fixture.systemApplications(0), QStringLiteral("mimeapps.list"), dataList);
    }
    if (!desktopList.isEmpty()) {
        // The first name in the variable, in lower case, gives the file name
        // plasmoid-mimeapps.list. The value stays set until the next fixture removes it.
        qputenv("XDG_CURRENT_DESKTOP", "Plasmoid:Generic");
        fixture.write(fixture.userConfig(), QStringLiteral("plasmoid-mimeapps.list"), desktopList);
    }
    QCOMPARE(ServiceFixture::ids(ZApplicationTrader::queryByMimeType(mimeType)), expected);
    QCOMPARE(ServiceFixture::ids(ZMimeTypeTrader::self()->query(mimeType)), expected);
}

// The preferred service is the first of the ordered list: Beta for text/plain, as in the first row
// of preferenceOrder_data().
void tst_ZApplicationTrader::preferredService()
{
    ServiceFixture fixture;
    installApplications(fixture);
    QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("b.desktop"));
    QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("x-scheme-handler/http"))->name(), QStringLiteral("Web"));
    // Nothing handles this scheme, so the pointer is null; the same holds for an empty type.
    QVERIFY(!ZApplicationTrader::preferredService(QStringLiteral("x-scheme-handler/mailto")));
    QVERIFY(!ZApplicationTrader::preferredService(QString()));
    QCOMPARE(ZMimeTypeTrader::self()->preferredService(QStringLiteral("text/x-csrc"))->storageId(), QStringLiteral("csrc.desktop"));
}

void tst_ZApplicationTrader::filterAndQuery()
{
    ServiceFixture fixture;
    installApplications(fixture);
    // Compares the file name without its suffix, "b", not the visible name "Beta".
    const auto notBeta = [](const ZService::Ptr &service) {
        return service->desktopEntryName() != QLatin1String("b");
    };
    QCOMPARE(ServiceFixture::ids(ZApplicationTrader::queryByMimeType(QStringLiteral("text/plain"), notBeta)),
             (QStringList{QStringLiteral("a.desktop"), QStringLiteral("c.desktop"), QStringLiteral("hex.desktop")}));
    const ZService::List all = ZApplicationTrader::query();
    // Without a type all installed applications are listed, from both data folders and including
    // Other, which claims no type.
    QCOMPARE(all.size(), 8);
    QCOMPARE(ZApplicationTrader::query(notBeta).size(), 7);
}

void tst_ZApplicationTrader::associationsWrittenCountAtOnce()
{
    ServiceFixture fixture;
    installApplications(fixture);
    // Asked before anything is written, so that the later answers show the lists being read anew
    // and not kept from this call.
    QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("b.desktop"));
    // As the open-with dialog remembers a choice.
    {
        // The config object ends with the block, and sync() has written the file by then. The
        // query below depends on what is on disk.
        ZConfig config(QStringLiteral("mimeapps.list"), ZConfig::NoGlobals);
        ZConfigGroup defaults(&config, QStringLiteral("Default Applications"));
        defaults.writeXdgListEntry("text/plain", QStringList{QStringLiteral("other.desktop")}, ZConfigBase::Persistent);
        QVERIFY(config.sync());
    }
    // other.desktop claims no type, so only the association just written can bring it here.
    QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("other.desktop"));
    {
        ZConfig config(QStringLiteral("mimeapps.list"), ZConfig::NoGlobals);
        ZConfigGroup removed(&config, QStringLiteral("Removed Associations"));
        // Removes the default chosen above together with Beta. A removal wins over a default in
        // the same file, so Alpha is next, ahead of Gamma by name.
        removed.writeXdgListEntry("text/plain", QStringList{QStringLiteral("other.desktop"), QStringLiteral("b.desktop")}, ZConfigBase::Persistent);
        QVERIFY(config.sync());
    }
    QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("a.desktop"));
}

VESK_TEST_MAIN(tst_ZApplicationTrader)
#include "tst_zapplicationtrader.moc"
