// The web-search submenu over stand-in URI filters (plugins/fakeurifilter.h):
// what it offers for a text, what an entry opens (caught by a URL handler),
// and the settings entry with a stand-in settings program on PATH.

#include "urifilterfixture.h"
#include "vesktest.h"
#include "zurifiltersearchprovideractions.h"

#include <zstringhandler.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

// Each test makes its own actions object and menu and looks at the submenu that
// addQuickwebsToMenu() hangs into the menu. The tests share m_bin, the first folder on PATH, and
// m_opened, the list of URLs caught by openUrl(). init() empties that list and removes zcmshell5
// before each test, so a test finds a settings program only after calling installSettingsProgram()
// itself, and has to do so before it fills the menu.
class tst_ZUriFilterSearchProviderActions : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // The URL handler QDesktopServices calls instead of a browser.
    void openUrl(const QUrl &url)
    {
        m_opened.append(url);
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void entriesForProviders();
    void nothingToOffer_data();
    void nothingToOffer();
    void longTextIsShortenedInTitleOnly();
    void ampersandsAreShownAsTyped();
    void entryOpensTheSearch();
    void settingsEntryRunsTheSettingsProgram();

private:
    QMenu *searchMenu(QMenu &menu) const;
    void installSettingsProgram();

    QTemporaryDir m_bin;
    QList<QUrl> m_opened;
};

void tst_ZUriFilterSearchProviderActions::initTestCase()
{
    UriFilterFixture::useTestPlugins();
    QVERIFY(m_bin.isValid());
    // Only the test's own folder and the system's basic tools: no settings
    // program unless a test puts one there.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ":/usr/bin:/bin");
    // The slot is looked up by its name at run time, so renaming openUrl() or changing its QUrl
    // parameter still compiles but leaves m_opened empty. The handler covers https alone, the
    // scheme of the address that entryOpensTheSearch() expects.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

void tst_ZUriFilterSearchProviderActions::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void tst_ZUriFilterSearchProviderActions::init()
{
    m_opened.clear();
    QFile::remove(m_bin.filePath(QStringLiteral("zcmshell5")));
}

// Gives null unless the menu holds exactly one action and that action has a submenu. A stray
// second entry beside the submenu thus fails the caller's QVERIFY(search) just as a missing
// submenu does.
QMenu *tst_ZUriFilterSearchProviderActions::searchMenu(QMenu &menu) const
{
    const QList<QAction *> actions = menu.actions();
    if (actions.size() != 1 || !actions.first()->menu()) {
        return nullptr;
    }
    return actions.first()->menu();
}

void tst_ZUriFilterSearchProviderActions::installSettingsProgram()
{
    const QString script = m_bin.filePath(QStringLiteral("zcmshell5"));
    const QString record = m_bin.filePath(QStringLiteral("arguments"));
    // The script writes one argument per line into a ".part" file and then renames it. The record
    // therefore appears under its final name only when complete, and a test that waits for the
    // name can read it at once.
    QVERIFY(VeskTest::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + ".part'\nmv '" + QFile::encodeName(record)
                                    + ".part' '" + QFile::encodeName(record) + "'\n"));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void tst_ZUriFilterSearchProviderActions::entriesForProviders()
{
    Vesk::ZUriFilterSearchProviderActions actions;
    QVERIFY(actions.selectedText().isEmpty());
    actions.setSelectedText(QStringLiteral("  green \n tea "));
    QCOMPARE(actions.selectedText(), QStringLiteral("  green \n tea "));

    QMenu menu;
    actions.addQuickwebsToMenu(&menu);
    QMenu *search = searchMenu(menu);
    QVERIFY(search);
    // The submenu and its entries hang below the menu passed in, so they go away with it and not
    // with the actions object, which may fill several menus.
    QCOMPARE(search->parent(), &menu);
    QCOMPARE(search->title(), QStringLiteral("Search for 'green tea' with"));

    // Without the settings program: the providers only, no separator.
    const QList<QAction *> entries = search->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Web Search"));
    // The data of an entry is the shortcut, a colon and the simplified text: "  green \n tea "
    // becomes "green tea" and then "ws:green tea". Triggering the entry works from this string.
    QCOMPARE(entries.at(0)->data().toString(), QStringLiteral("ws:green tea"));
    QCOMPARE(entries.at(1)->data().toString(), QStringLiteral("qa:green tea"));
    for (QAction *entry : entries) {
        QVERIFY(!entry->isSeparator());
        QCOMPARE(entry->parent(), search);
    }

    // A second menu gets its own submenu.
    QMenu other;
    actions.addQuickwebsToMenu(&other);
    QVERIFY(searchMenu(other));
    QVERIFY(searchMenu(other) != search);
}

void tst_ZUriFilterSearchProviderActions::nothingToOffer_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no text") << QString();
    QTest::newRow("white space only") << QStringLiteral(" \t\n ");
    QTest::newRow("the filter fails") << QStringLiteral("unfiltered");
    QTest::newRow("no provider") << QStringLiteral("no providers");
}

void tst_ZUriFilterSearchProviderActions::nothingToOffer()
{
    QFETCH(QString, text);
    // With the settings program present, an empty menu also shows that the settings entry is not
    // offered alone when there is nothing to search for.
    installSettingsProgram();
    Vesk::ZUriFilterSearchProviderActions actions;
    actions.setSelectedText(text);
    QMenu menu;
    actions.addQuickwebsToMenu(&menu);
    QVERIFY(menu.actions().isEmpty());
}

void tst_ZUriFilterSearchProviderActions::longTextIsShortenedInTitleOnly()
{
    const QString text = QStringLiteral("a rather long   phrase to search for");
    const QString simplified = text.simplified();
    Vesk::ZUriFilterSearchProviderActions actions;
    actions.setSelectedText(text);
    QMenu menu;
    actions.addQuickwebsToMenu(&menu);
    QMenu *search = searchMenu(menu);
    QVERIFY(search);
    const QString squeezed = ZStringHandler::rsqueeze(simplified, 21);
    QVERIFY(squeezed.size() <= 21);
    // Makes sure that the sample really is too long: simplified it has 34 characters against a
    // limit of 21. Without this the title check would say nothing about shortening.
    QVERIFY(squeezed != simplified);
    QCOMPARE(search->title(), QStringLiteral("Search for '%1' with").arg(squeezed));
    QCOMPARE(search->actions().first()->data().toString(), QStringLiteral("ws:") + simplified);
}

void tst_ZUriFilterSearchProviderActions::ampersandsAreShownAsTyped()
{
    // A single '&' in a menu text is a mnemonic marker and would vanish.
    Vesk::ZUriFilterSearchProviderActions actions;
    actions.setSelectedText(QStringLiteral("salt & pepper"));
    QMenu menu;
    actions.addQuickwebsToMenu(&menu);
    QMenu *search = searchMenu(menu);
    QVERIFY(search);
    QCOMPARE(search->title(), QStringLiteral("Search for 'salt && pepper' with"));
    QCOMPARE(search->actions().at(1)->text(), QStringLiteral("Q&&A Site"));
    // What is searched for keeps its single '&'.
    QCOMPARE(search->actions().at(1)->data().toString(), QStringLiteral("qa:salt & pepper"));
}

void tst_ZUriFilterSearchProviderActions::entryOpensTheSearch()
{
    Vesk::ZUriFilterSearchProviderActions actions;
    actions.setSelectedText(QStringLiteral("salt & pepper"));
    QMenu menu;
    actions.addQuickwebsToMenu(&menu);
    QMenu *search = searchMenu(menu);
    QVERIFY(search);

    search->actions().at(1)->trigger();
    QCOMPARE(m_opened.size(), 1);
    // The '&' of the text has to arrive as %26. As a plain '&' it would end the value of q, and
    // the search would be for "salt" alone.
    QCOMPARE(m_opened.first(), QUrl(QStringLiteral("https://search.example/qa?q=salt %26 pepper")));

    // An entry whose query the shortcut filter does not know opens nothing.
    search->actions().at(0)->setData(QStringLiteral("xx:salt"));
    search->actions().at(0)->trigger();
    QCOMPARE(m_opened.size(), 1);
}

void tst_ZUriFilterSearchProviderActions::settingsEntryRunsTheSettingsProgram()
{
    installSettingsProgram();
    Vesk::ZUriFilterSearchProviderActions actions;
    actions.setSelectedText(QStringLiteral("tea"));
    QMenu menu;
    actions.addQuickwebsToMenu(&menu);
    QMenu *search = searchMenu(menu);
    QVERIFY(search);

    const QList<QAction *> entries = search->actions();
    // Two providers, the separator and the settings entry. entriesForProviders() gets two entries
    // from the same filters because it installs no settings program.
    QCOMPARE(entries.size(), 4);
    QVERIFY(entries.at(2)->isSeparator());
    QAction *configure = entries.at(3);
    QCOMPARE(configure->text(), QStringLiteral("Configure Web Shortcuts..."));

    configure->trigger();
    QFile record(m_bin.filePath(QStringLiteral("arguments")));
    // The program runs as a process of its own and may still be busy when trigger() returns, so
    // the test polls for the record instead of looking once.
    QTRY_VERIFY(record.exists());
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(record.readAll(), QByteArray("quickwebs\n"));
    // Not a search: nothing was opened.
    QVERIFY(m_opened.isEmpty());
}

VESK_TEST_MAIN_IMPL(tst_ZUriFilterSearchProviderActions, QApplication)
#include "tst_zurifiltersearchprovideractions.moc"
