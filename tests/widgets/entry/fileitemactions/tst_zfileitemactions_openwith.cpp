// Open with: the ranking of applications for the items' types, the
// open-with entries of a menu, and the launches they start.

#include "dialogdriver.h"
#include "fileitemactionsfixture.h"
#include "zfileitemactions.h"

#include <zmessagedialog.h>
#include <zopenwithdialog.h>

#include <QApplication>
#include <QSignalSpy>

#include <memory>

// The tests name items by the fixture's short names, build a menu or a ranking from them, and
// compare the result as text. Launch tests go on to trigger an entry and wait for the arguments a
// recorder program wrote. One fixture serves the whole suite, so restrictions and recordings
// outlast a test until init() clears them.
class tst_ZFileItemActionsOpenWith : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void ranking_data();
    void ranking();
    void openWithMenus_data();
    void openWithMenus();
    void applicationEntryLaunchesWithTheItems();
    void runEntryOpensEachGroupInItsApplication();
    void typesWithoutApplicationAreAskedAbout();
    void chooserEntryAsks();
    void preferredOpenWithAction();
    void desktopFileActionsKeepTheTrustCheck_data();
    void desktopFileActionsKeepTheTrustCheck();

private:
    ZFileItemListProperties props(const QString &items) const
    {
        return ZFileItemListProperties(m_fixture->items(items));
    }

    // Null until initTestCase() and again after cleanupTestCase(); props() and the tests may use
    // it only in between.
    std::unique_ptr<FileItemActionsFixture> m_fixture;
};

void tst_ZFileItemActionsOpenWith::initTestCase()
{
    // The fixture comes first: its constructor creates the temporary folders and points PATH and
    // the data folders at them, and the programs and applications below are written there.
    m_fixture.reset(new FileItemActionsFixture);
    FileItemActionsFixture &f = *m_fixture;
    for (const char *program : {"vt_alpha", "vt_beta", "vt_gamma", "vt_delta"}) {
        f.addProgram(QLatin1String(program));
    }
    // The MimeType keys declare what an application opens, and the association lists written below
    // give the order. Alpha leads for text/plain and text/csv but gamma leads for image/png, so
    // the tests have one pair of types that share a preferred application and one pair that
    // differ. No application here names application/pdf, which serves as the type without
    // applications.
    f.addApplication(QStringLiteral("alpha"), "Alpha", "vt_alpha %F", "MimeType=text/plain;image/png;text/csv;\n");
    f.addApplication(QStringLiteral("beta"), "Beta & Co", "vt_beta %F", "MimeType=text/plain;text/csv;\n");
    f.addApplication(QStringLiteral("gamma"), "Gamma", "vt_gamma %F", "MimeType=text/plain;image/png;\n");
    f.addApplication(QStringLiteral("delta"), "Delta", "vt_delta %F", "MimeType=inode/directory;\n");
    QVERIFY(VeskTest::writeFile(ApplicationFixture::userConfig() + QLatin1String("/mimeapps.list"),
                                "[Added Associations]\n"
                                "text/plain=alpha.desktop;beta.desktop;gamma.desktop;\n"
                                "image/png=gamma.desktop;alpha.desktop;\n"
                                "text/csv=alpha.desktop;beta.desktop;\n"));
    // An application's own desktop file among the items, with an action.
    QVERIFY(VeskTest::writeFile(f.itemPath(QStringLiteral("tool.desktop")),
                                "[Desktop Entry]\nType=Application\nName=Tool\nExec=vt_gamma\nActions=newwin;\n"
                                "[Desktop Action newwin]\nName=New & Window\nExec=vt_gamma --new\n"));
}

void tst_ZFileItemActionsOpenWith::cleanupTestCase()
{
    // Destroying the fixture puts PATH and the XDG folder variables it saved back in place and
    // removes its temporary folders.
    m_fixture.reset();
}

// Runs before every test and every data row. A restriction left by a "refused" row would empty the
// menus that follow, and an old ".args" file would satisfy a wait for a launch that never
// happened, or break the check for "<not run>".
void tst_ZFileItemActionsOpenWith::init()
{
    ZConfigGroup(ZSharedConfig::openConfig(), QStringLiteral("Brix Action Restrictions")).deleteGroup();
    for (const char *program : {"vt_alpha", "vt_beta", "vt_gamma", "vt_delta"}) {
        QFile::remove(m_fixture->binDir() + QLatin1Char('/') + QLatin1String(program) + QLatin1String(".args"));
    }
}

void tst_ZFileItemActionsOpenWith::ranking_data()
{
    QTest::addColumn<QStringList>("mimeTypes");
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("expected");

    const QString text = QStringLiteral("text/plain");
    const QString png = QStringLiteral("image/png");
    const QString pdf = QStringLiteral("application/pdf");
    QTest::newRow("one type keeps its order") << QStringList{text} << QString() << false
                                              << QStringList{"alpha.desktop", "beta.desktop", "gamma.desktop"};
    // [A, B, C] and [C, A]: B cannot open both; A scores 0 + 1, C 2 + 0.
    QTest::newRow("two types") << QStringList{text, png} << QString() << false << QStringList{"alpha.desktop", "gamma.desktop"};
    // The scores are sums over the types, so swapping the types changes nothing: alpha gets 1 + 0
    // and gamma 0 + 2.
    QTest::newRow("two types, other order") << QStringList{png, text} << QString() << false << QStringList{"alpha.desktop", "gamma.desktop"};
    // An application has to open all the types given. None opens the PDF, so the three that open
    // text drop out too.
    QTest::newRow("a type without applications") << QStringList{text, pdf} << QString() << false << QStringList();
    QTest::newRow("only a type without applications") << QStringList{pdf} << QString() << false << QStringList();
    QTest::newRow("no types") << QStringList() << QString() << false << QStringList();
    QTest::newRow("constraint") << QStringList{text} << QStringLiteral("Name == 'Gamma'") << false << QStringList{"gamma.desktop"};
    // A constraint that cannot be parsed gives an empty list. It is not treated as absent, which
    // would give all three text applications.
    QTest::newRow("unreadable constraint") << QStringList{text} << QStringLiteral("Name ==") << false << QStringList();
    QTest::newRow("openwith refused") << QStringList{text} << QString() << true << QStringList();
}

void tst_ZFileItemActionsOpenWith::ranking()
{
    QFETCH(QStringList, mimeTypes);
    QFETCH(QString, constraint);
    QFETCH(bool, refused);
    QFETCH(QStringList, expected);

    if (refused) {
        FileItemActionsFixture::restrict(QStringLiteral("action/openwith"));
    }
    // An empty constraint takes the call with one argument, so the rows cover both ways of
    // calling.
    const ZService::List services =
        constraint.isEmpty() ? ZFileItemActions::associatedApplications(mimeTypes) : ZFileItemActions::associatedApplications(mimeTypes, constraint);
    QStringList ids;
    for (const ZService::Ptr &service : services) {
        ids << service->storageId();
    }
    QCOMPARE(ids, expected);
}

void tst_ZFileItemActionsOpenWith::openWithMenus_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("names");

    // The best-ranked application gets the direct entry, and the rest go into the submenu ahead of
    // the chooser. "Beta & Co" shows as "Beta && Co" because Qt takes a single ampersand in an
    // action's text as a shortcut mark. The names end in "|" because "Existing" has no object name
    // and adds an empty part.
    QTest::newRow("one type") << "txt" << QStringList() << false << "Open &with Alpha|&Open With{Beta && Co|Gamma|-|&Other Application...}|-|Existing"
                              << "openwith|openWith_submenu{openwith|openwith|-|openwith_browse}|-|";
    // "alpha" matches the desktop file's name and removes that application, so Beta moves up to
    // the direct entry. "Gamma" is only a display name and removes nothing.
    QTest::newRow("excluded names") << "txt" << QStringList{"alpha", "Gamma"} << false << "Open &with Beta && Co|&Open With{Gamma|-|&Other Application...}|-|Existing"
                                    << "openwith|openWith_submenu{openwith|-|openwith_browse}|-|";
    // Text prefers alpha and PNG prefers gamma, so a plain "&Open" comes first to start each one's
    // own application. The entries after it hold only applications that open both types, which
    // leaves Beta out. "&Open" has no object name, hence the leading "|" in the names.
    QTest::newRow("two types, different preferred applications")
        << "txt,png" << QStringList() << false << "&Open|Open &with Alpha|&Open With{Gamma|-|&Other Application...}|-|Existing"
        << "|openwith|openWith_submenu{openwith|-|openwith_browse}|-|";
    // Both types prefer alpha, so the first entry can name it, and alpha is not offered again
    // below. Gamma appears although it does not list text/csv, because the MIME database makes
    // that type a kind of text/plain.
    QTest::newRow("two types, same preferred application")
        << "txt,csv" << QStringList() << false << "&Open with Alpha|Open &with Beta && Co|&Open With{Gamma|-|&Other Application...}|-|Existing"
        << "|openwith|openWith_submenu{openwith|-|openwith_browse}|-|";
    // A folder gets no direct entry: even its single application, Delta, sits in the submenu.
    QTest::newRow("local folder") << "dir" << QStringList() << false << "&Open Folder With{Delta|-|&Other Application...}|-|Existing"
                                  << "openWith_submenu{openwith|-|openwith_browse}|-|";
    QTest::newRow("remote folder") << "remotedir" << QStringList() << false << "Existing" << "";
    // With no application to list, the submenu gives way to a single entry that opens the chooser.
    QTest::newRow("no offers") << "pdf" << QStringList() << false << "&Open With...|-|Existing" << "openwith|-|";
    // No application opens both types, yet "&Open" stays, since it handles each type separately.
    QTest::newRow("no common application") << "txt,pdf" << QStringList() << false << "&Open|&Open With...|-|Existing" << "|openwith|-|";
    QTest::newRow("openwith refused") << "txt" << QStringList() << true << "Existing" << "";
    // Desktop files are text: the text applications open them too.
    QTest::newRow("desktop-file actions at the very end")
        << "tool.desktop" << QStringList() << false << "Open &with Alpha|&Open With{Beta && Co|Gamma|-|&Other Application...}|-|Existing|New && Window"
        << "openwith|openWith_submenu{openwith|openwith|-|openwith_browse}|-||";
}

void tst_ZFileItemActionsOpenWith::openWithMenus()
{
    QFETCH(QString, items);
    QFETCH(QStringList, excluded);
    QFETCH(bool, refused);
    QFETCH(QString, expected);
    QFETCH(QString, names);

    if (refused) {
        FileItemActionsFixture::restrict(QStringLiteral("action/openwith"));
    }
    ZFileItemActions actions;
    actions.setItemListProperties(props(items));
    QMenu menu;
    // This entry marks the insertion point. Open-with entries and their separator go before it,
    // while the actions of a desktop file end up after it, as the last row shows.
    QAction *existing = menu.addAction(QStringLiteral("Existing"));
    if (excluded.isEmpty()) {
        actions.insertOpenWithActionsTo(existing, &menu, QString());
    } else {
        actions.insertOpenWithActionsTo(existing, &menu, excluded);
    }
    QCOMPARE(FileItemActionsFixture::describe(&menu), expected);
    // An empty names column means the object names are not compared; the rows for the remote
    // folder and for the refusal use this.
    if (!names.isEmpty()) {
        QCOMPARE(FileItemActionsFixture::describeNames(&menu), names);
    }
}

void tst_ZFileItemActionsOpenWith::applicationEntryLaunchesWithTheItems()
{
    ZFileItemActions actions;
    actions.setItemListProperties(props(QStringLiteral("txt,txt2")));
    QMenu menu;
    actions.addOpenWithActionsTo(&menu);
    // Gamma sits in the submenu, which findAction() searches as well. The recorder overwrites its
    // file on each run, so finding both paths there shows that one launch received both items.
    FileItemActionsFixture::findAction(&menu, QStringLiteral("Gamma"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_gamma")),
                              (QStringList{m_fixture->itemPath(QStringLiteral("notes.txt")), m_fixture->itemPath(QStringLiteral("more.txt"))}), 60000);
}

void tst_ZFileItemActionsOpenWith::runEntryOpensEachGroupInItsApplication()
{
    ZFileItemActions actions;
    // The PNG stands between the two text files on purpose: alpha must still get both texts in one
    // launch and in their order, and gamma only the picture.
    actions.setItemListProperties(props(QStringLiteral("txt,png,txt2")));
    QMenu menu;
    actions.addOpenWithActionsTo(&menu);
    QAction *open = FileItemActionsFixture::findAction(&menu, QStringLiteral("&Open"));
    QVERIFY(open);
    open->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_alpha")),
                              (QStringList{m_fixture->itemPath(QStringLiteral("notes.txt")), m_fixture->itemPath(QStringLiteral("more.txt"))}), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_gamma")), QStringList{m_fixture->itemPath(QStringLiteral("picture.png"))},
                              60000);
}

void tst_ZFileItemActionsOpenWith::typesWithoutApplicationAreAskedAbout()
{
    // Declared before the driver, whose callback holds it by reference, so that it outlives the
    // driver. Other dialogs are rejected as well but leave no title here.
    QStringList asked;
    DialogDriver driver([&asked](QDialog *dialog) {
        if (qobject_cast<ZOpenWithDialog *>(dialog)) {
            asked << dialog->windowTitle();
        }
        dialog->reject();
    });
    ZFileItemActions actions;
    QSignalSpy aboutToShow(&actions, &ZFileItemActions::openWithDialogAboutToBeShown);
    // No item properties are set, as the items are passed directly. The fixture creates
    // "archive.zip" on demand. The text file must open in alpha even though the PDF ahead of it
    // has no application.
    actions.runPreferredApplications(m_fixture->items(QStringLiteral("pdf,txt,archive.zip")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_alpha")), QStringList{m_fixture->itemPath(QStringLiteral("notes.txt"))},
                              60000);
    // One question per type without an application: the PDF and the archive.
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 60000);
    // This path asks without emitting the signal, unlike the chooser entry of a menu, which emits
    // it once.
    QCOMPARE(aboutToShow.count(), 0);
}

void tst_ZFileItemActionsOpenWith::chooserEntryAsks()
{
    int asked = 0;
    DialogDriver driver([&asked](QDialog *dialog) {
        if (qobject_cast<ZOpenWithDialog *>(dialog)) {
            ++asked;
        }
        dialog->reject();
    });
    ZFileItemActions actions;
    QSignalSpy aboutToShow(&actions, &ZFileItemActions::openWithDialogAboutToBeShown);
    actions.setItemListProperties(props(QStringLiteral("txt")));
    QMenu menu;
    actions.addOpenWithActionsTo(&menu);
    FileItemActionsFixture::findAction(&menu, QStringLiteral("&Other Application..."))->trigger();
    // The signal has been emitted by the time trigger() returns, so it is checked at once; the
    // dialog itself is waited for.
    QCOMPARE(aboutToShow.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 60000);
}

void tst_ZFileItemActionsOpenWith::preferredOpenWithAction()
{
    ZFileItemActions actions;
    actions.setItemListProperties(props(QStringLiteral("png")));
    // Gamma leads the image/png list, so it is chosen although alpha opens the type too.
    QAction *action = actions.preferredOpenWithAction(QString());
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Open &with Gamma"));
    QCOMPARE(action->objectName(), QStringLiteral("openwith"));
    // The action comes back attached to no menu or widget; placing it is up to the caller.
    QVERIFY(action->associatedWidgets().isEmpty());
    action->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_gamma")), QStringList{m_fixture->itemPath(QStringLiteral("picture.png"))},
                              60000);

    actions.setItemListProperties(props(QStringLiteral("pdf")));
    // Without an application for the type the answer is null, not an action that opens the
    // chooser, so callers have to check it.
    QVERIFY(!actions.preferredOpenWithAction(QString()));
}

void tst_ZFileItemActionsOpenWith::desktopFileActionsKeepTheTrustCheck_data()
{
    QTest::addColumn<bool>("executable");
    QTest::newRow("untrusted file") << false;
    QTest::newRow("executable file") << true;
}

void tst_ZFileItemActionsOpenWith::desktopFileActionsKeepTheTrustCheck()
{
    QFETCH(bool, executable);
    const QString tool = m_fixture->itemPath(QStringLiteral("tool.desktop"));
    // The mode is set in both rows because the file is written only once for the suite; otherwise
    // a row would inherit what an earlier one left.
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));

    QStringList messages;
    DialogDriver driver([&messages](QDialog *dialog) {
        if (auto *box = qobject_cast<ZMessageDialog *>(dialog)) {
            messages << box->text();
        }
        dialog->close();
    });
    ZFileItemActions actions;
    actions.setItemListProperties(props(QStringLiteral("tool.desktop")));
    QMenu menu;
    actions.addOpenWithActionsTo(&menu);
    FileItemActionsFixture::findAction(&menu, QStringLiteral("New && Window"))->trigger();
    if (executable) {
        // The recorder sees only "--new", the argument in the action's own Exec line; the path of
        // the desktop file is not passed along.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_gamma")), QStringList{QStringLiteral("--new")}, 60000);
        QVERIFY(messages.isEmpty());
    } else {
        // The message is awaited first, so the check that vt_gamma did not run comes after the
        // refusal and not merely before a slow launch. "<not run>" is what the fixture answers
        // when no ".args" file exists.
        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("You are not authorized to execute this file.")}, 60000);
        QCOMPARE(m_fixture->recordedArguments(QStringLiteral("vt_gamma")), QStringList{QStringLiteral("<not run>")});
    }
}

VESK_TEST_MAIN_IMPL(tst_ZFileItemActionsOpenWith, QApplication)

#include "tst_zfileitemactions_openwith.moc"
