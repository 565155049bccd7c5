// File-item action plug-ins: the stand-ins built beside this suite, new-style
// ones in "brix5/zfileitemaction" and a legacy library that desktop files in
// "zservices5" name, found through QT_PLUGIN_PATH.

#include "fileitemactionsfixture.h"
#include "zfileitemactions.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace
{
// Checks what ZFileItemActions adds to a menu from plug-ins: placement, order, reuse, switching
// off, type matching and error reports. A test gives the object a set of items, lets it fill a
// menu, and compares that menu with a text from the fixture's describe(). Tests and plug-ins share
// state through dynamic properties of qApp: the tests read counters and arguments there and set
// "vt_fail". Since init() removes only "vt_fail", counters carry over from test to test, so they
// are compared with a value read earlier in the same test.
int counter(const char *what, const QString &name)
{
    // The key looks like "vt_created/vt_textitems". A property that was never set reads as an
    // invalid QVariant, whose toInt() is 0, so a plug-in not created so far needs no special case.
    return qApp->property((QByteArray(what) + '/' + name.toUtf8()).constData()).toInt();
}

int created(const QString &name)
{
    return counter("vt_created", name);
}

// The extra keys are appended to the one [Desktop Entry] group, so they must be empty or whole
// lines ending in a newline. The fixed MimeType ties each such service to text items.
QByteArray legacyService(const QByteArray &name, const QByteArray &keys)
{
    return "[Desktop Entry]\nType=Service\nName=" + name + "\nServiceTypes=ZFileItemAction/Plugin\nMimeType=text/plain;\n" + keys;
}

// Call this before the code that logs: QTest fails a test whose announced message never arrives,
// and one call covers one message. The name goes into the pattern unescaped, so characters special
// to regular expressions would change the match.
void expectDeprecation(const char *name)
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^The \"%1\" plugin still installs the desktop file for plugin loading\\. Please use JSON "
                                                           "metadata instead, see +ZAbstractFileItemActionPlugin class docs for instructions\\.$")
                                                .arg(QLatin1String(name))));
}
}

class tst_ZFileItemActionsPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void placementAndCache();
    void onePluginMenu();
    void switchedOffPluginsAreNeverCreated();
    void excludeListHidesOnlyNewStylePlugins();
    void commonType_data();
    void commonType();
    void errorsAreForwardedOnce();
    void deletedPluginIsCreatedAgain();

private:
    // One fixture serves all tests; cleanupTestCase() frees it within the test run instead of
    // leaving that to the test object's destructor.
    std::unique_ptr<FileItemActionsFixture> m_fixture;
};

void tst_ZFileItemActionsPlugins::initTestCase()
{
    m_fixture.reset(new FileItemActionsFixture);
}

void tst_ZFileItemActionsPlugins::cleanupTestCase()
{
    m_fixture.reset();
}

// Runs before each test function and each data row, so every one starts with the same four legacy
// desktop files.
void tst_ZFileItemActionsPlugins::init()
{
    m_fixture->clearServiceMenus();
    const QString legacy = m_fixture->legacyServices();
    QVERIFY(VeskTest::writeFile(legacy + QLatin1String("/vt_legacyitems.desktop"),
                                legacyService("Legacy Items", "X-Oprel-Library=vt_legacyitems\nX-Oprel-PluginKeyword=items\n")));
    // Also shipped with JSON metadata: used once, in its new form.
    QVERIFY(VeskTest::writeFile(legacy + QLatin1String("/vt_dualitems.desktop"), legacyService("Dual Items", "X-Oprel-Library=vt_legacyitems\n")));
    // This file names no library and the next names one that cannot be loaded. Neither appears in
    // any expected menu, so all the tests also check that such files are passed over.
    QVERIFY(VeskTest::writeFile(legacy + QLatin1String("/vt_nolibrary.desktop"), legacyService("No Library", "")));
    QVERIFY(VeskTest::writeFile(legacy + QLatin1String("/vt_missinglibrary.desktop"),
                                legacyService("Missing Library", "X-Oprel-Library=vt_no_such_library\n")));
    // An invalid QVariant removes the dynamic property. Without this, errorsAreForwardedOnce()
    // would leave "vt_legacyitems" set for the test that follows it.
    qApp->setProperty("vt_fail", QVariant());
}

void tst_ZFileItemActionsPlugins::placementAndCache()
{
    const int before = created(QStringLiteral("vt_textitems"));
    const int legacyBefore = created(QStringLiteral("vt_legacyitems"));
    const int dualBefore = created(QStringLiteral("vt_dualitems"));
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt"))));

    QObject owner;
    QList<QAction *> extras;
    for (int i = 1; i <= 4; ++i) {
        // The owner is declared before the menus and so outlives them, which lets the same four
        // actions go into three menus in turn.
        extras << new QAction(QStringLiteral("Extra %1").arg(i), &owner);
    }
    expectDeprecation("Legacy Items");
    QMenu first;
    actions.addActionsTo(&first, ZFileItemActions::All, extras);
    // The four extras and the submenu plug-in's action share the Actions submenu. The other
    // new-style plug-ins follow in name order, and the legacy one comes last.
    const QString expected = QStringLiteral("&Actions{Extra 1|Extra 2|Extra 3|Extra 4|vt_submenuitems}|vt_anyfileitems|vt_dualitems|vt_textitems|vt_legacyitems");
    QCOMPARE(FileItemActionsFixture::describe(&first), expected);
    QCOMPARE(created(QStringLiteral("vt_textitems")), before + 1);
    QCOMPARE(created(QStringLiteral("vt_legacyitems")), legacyBefore + 1);
    // A desktop file names this plug-in too, so loading it by both routes would raise the counter
    // by 2.
    QCOMPARE(created(QStringLiteral("vt_dualitems")), dualBefore + 1);
    // This is the Name of the desktop file written in init(), which shows that data from the file
    // reached the plug-in.
    QCOMPARE(qApp->property("vt_arguments/vt_legacyitems").toString(), QStringLiteral("Legacy Items"));

    // The next menu asks the same objects again, and logs nothing.
    const int calls = counter("vt_calls", QStringLiteral("vt_textitems"));
    QMenu second;
    actions.addActionsTo(&second, ZFileItemActions::All, extras);
    QCOMPARE(FileItemActionsFixture::describe(&second), expected);
    QCOMPARE(created(QStringLiteral("vt_textitems")), before + 1);
    QCOMPARE(created(QStringLiteral("vt_legacyitems")), legacyBefore + 1);
    QCOMPARE(counter("vt_calls", QStringLiteral("vt_textitems")), calls + 1);

    // Without service menus the additional actions come first, all in one menu.
    QMenu plain;
    actions.addActionsTo(&plain, ZFileItemActions::Plugins, extras);
    QCOMPARE(FileItemActionsFixture::describe(&plain),
             QStringLiteral("Extra 1|Extra 2|Extra 3|Extra 4|vt_anyfileitems|vt_dualitems|vt_submenuitems|vt_textitems|vt_legacyitems"));
}

void tst_ZFileItemActionsPlugins::onePluginMenu()
{
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt,txt2"))));
    expectDeprecation("Legacy Items");
    QMenu menu;
    // The return value is the number of actions added. Two text files still give one set of five,
    // not a set for each file.
    QCOMPARE(actions.addPluginActionsTo(&menu), 5);
    QCOMPARE(FileItemActionsFixture::describe(&menu), QStringLiteral("vt_anyfileitems|vt_dualitems|vt_submenuitems|vt_textitems|vt_legacyitems"));
}

// The switch works on both kinds of plug-in, leaving 3 of the 5 actions. No deprecation warning is
// announced, because the legacy library must not be loaded at all.
void tst_ZFileItemActionsPlugins::switchedOffPluginsAreNeverCreated()
{
    FileItemActionsFixture::setShown(QStringLiteral("vt_textitems"), false);
    FileItemActionsFixture::setShown(QStringLiteral("vt_legacyitems"), false);
    const int textBefore = created(QStringLiteral("vt_textitems"));
    const int legacyBefore = created(QStringLiteral("vt_legacyitems"));
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt"))));
    QMenu menu;
    QCOMPARE(actions.addPluginActionsTo(&menu), 3);
    QCOMPARE(FileItemActionsFixture::describe(&menu), QStringLiteral("vt_anyfileitems|vt_dualitems|vt_submenuitems"));
    QCOMPARE(created(QStringLiteral("vt_textitems")), textBefore);
    QCOMPARE(created(QStringLiteral("vt_legacyitems")), legacyBefore);
}

void tst_ZFileItemActionsPlugins::excludeListHidesOnlyNewStylePlugins()
{
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt"))));
    // Excluded in its new form, the dual plug-in comes from its desktop file.
    expectDeprecation("Dual Items");
    expectDeprecation("Legacy Items");
    QMenu menu;
    actions.addActionsTo(&menu, ZFileItemActions::Plugins, {},
                         {QStringLiteral("vt_textitems"), QStringLiteral("vt_dualitems"), QStringLiteral("vt_legacyitems")});
    // "vt_textitems" has no desktop file to fall back on and vanishes. "vt_dualitems" moves from
    // its place in name order to the legacy group at the end, and "vt_legacyitems" stays although
    // it is listed.
    QCOMPARE(FileItemActionsFixture::describe(&menu), QStringLiteral("vt_anyfileitems|vt_submenuitems|vt_dualitems|vt_legacyitems"));
    QCOMPARE(qApp->property("vt_arguments/vt_dualitems").toString(), QStringLiteral("Dual Items"));
}

// The items column holds comma-separated fixture keys; an empty expected text means that no
// plug-in may add anything.
void tst_ZFileItemActionsPlugins::commonType_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << "txt" << "vt_anyfileitems|vt_dualitems|vt_submenuitems|vt_textitems|vt_legacyitems";
    QTest::newRow("text subtype") << "sh" << "vt_anyfileitems|vt_dualitems|vt_submenuitems|vt_textitems|vt_legacyitems";
    // Files of several types: "application/octet-stream" alone.
    QTest::newRow("mixed files") << "txt,png" << "vt_anyfileitems";
    // No common type: nothing, although an invalid QMimeType "inherits"
    // application/octet-stream.
    QTest::newRow("files and folders") << "txt,dir" << "";
    QTest::newRow("folder") << "dir" << "";
}

void tst_ZFileItemActionsPlugins::commonType()
{
    QFETCH(QString, items);
    QFETCH(QString, expected);
    // The warning comes only when the legacy plug-in is loaded. Announcing it for the other rows
    // would fail them.
    if (expected.contains(QLatin1String("vt_legacyitems"))) {
        expectDeprecation("Legacy Items");
    }
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(items)));
    QMenu menu;
    actions.addPluginActionsTo(&menu);
    QCOMPARE(FileItemActionsFixture::describe(&menu), expected);
}

void tst_ZFileItemActionsPlugins::errorsAreForwardedOnce()
{
    ZFileItemActions actions;
    QSignalSpy errors(&actions, &ZFileItemActions::error);
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt"))));
    expectDeprecation("Legacy Items");
    // Three menus are filled before anything fails. If every menu connected the error signal anew,
    // the failure in the fourth would arrive four times instead of once.
    for (int i = 0; i < 3; ++i) {
        QMenu menu;
        actions.addPluginActionsTo(&menu);
    }
    QCOMPARE(errors.count(), 0);

    for (const char *name : {"vt_textitems", "vt_legacyitems"}) {
        qApp->setProperty("vt_fail", QString::fromLatin1(name));
        QMenu menu;
        actions.addPluginActionsTo(&menu);
        QCOMPARE(errors.count(), 1);
        // takeFirst() also empties the spy, so the count starts at 0 again for the second plug-in.
        QCOMPARE(errors.takeFirst().at(0).toString(), QLatin1String(name) + QLatin1String(" failed"));
    }
}

void tst_ZFileItemActionsPlugins::deletedPluginIsCreatedAgain()
{
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt"))));
    expectDeprecation("Legacy Items");
    QMenu first;
    actions.addPluginActionsTo(&first);
    // These baselines include the first menu's plug-ins, so the rise by 1 checked below comes from
    // the second menu.
    const int textBefore = created(QStringLiteral("vt_textitems"));
    const int legacyBefore = created(QStringLiteral("vt_legacyitems"));

    // The actions are the plug-ins' children: deleting a plug-in takes them along.
    delete FileItemActionsFixture::findAction(&first, QStringLiteral("vt_textitems"))->parent();
    delete FileItemActionsFixture::findAction(&first, QStringLiteral("vt_legacyitems"))->parent();
    // A QAction leaves its menus when it is destroyed, so the first menu shrinks to three entries
    // by itself.
    QCOMPARE(FileItemActionsFixture::describe(&first), QStringLiteral("vt_anyfileitems|vt_dualitems|vt_submenuitems"));

    // The warning is announced a second time because the legacy plug-in has to be loaded anew,
    // unlike in a menu that reuses it.
    expectDeprecation("Legacy Items");
    QMenu second;
    QCOMPARE(actions.addPluginActionsTo(&second), 5);
    QCOMPARE(FileItemActionsFixture::describe(&second), QStringLiteral("vt_anyfileitems|vt_dualitems|vt_submenuitems|vt_textitems|vt_legacyitems"));
    QCOMPARE(created(QStringLiteral("vt_textitems")), textBefore + 1);
    QCOMPARE(created(QStringLiteral("vt_legacyitems")), legacyBefore + 1);
}

VESK_TEST_MAIN_IMPL(tst_ZFileItemActionsPlugins, QApplication)

#include "tst_zfileitemactions_plugins.moc"
