// Service menus: which desktop files apply to the items, how their actions
// are laid out in a menu, where the files come from, and what choosing an
// action starts.

#include "dialogdriver.h"
#include "fileitemactionsfixture.h"
#include "zfileitemactions.h"

#include <zmessagedialog.h>

#include <QApplication>
#include <QSignalSpy>

#include <memory>

class tst_ZFileItemActionsServiceMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void conditions_data();
    void conditions();
    void badFilesAreSkipped_data();
    void badFilesAreSkipped();
    void layout_data();
    void layout();
    void builtinDeviceActions();
    void sources_data();
    void sources();
    void dotDirectoryActions_data();
    void dotDirectoryActions();
    void emptySelectionAddsOnlyAdditionalActions();
    void choosingAnActionRunsItsCommand_data();
    void choosingAnActionRunsItsCommand();
    void refusedActionRunsNothing();
    void mountChangesNothing();

private:
    // By default only desktop files are asked, so plug-ins cannot add to the expected texts. Items
    // are comma-separated fixture keys such as "txt,txt2".
    QString menuFor(const QString &items, ZFileItemActions::MenuActionSources sources = ZFileItemActions::Services,
                    const QList<QAction *> &additional = {}, const QStringList &exclude = {});

    std::unique_ptr<FileItemActionsFixture> m_fixture;
};

void tst_ZFileItemActionsServiceMenus::initTestCase()
{
    m_fixture.reset(new FileItemActionsFixture);
    // Needed once only: the service menus written by the tests name this program in their Exec
    // lines, and it stays in place for the whole run.
    m_fixture->addProgram(QStringLiteral("vt_menu"));
}

void tst_ZFileItemActionsServiceMenus::cleanupTestCase()
{
    m_fixture.reset();
}

void tst_ZFileItemActionsServiceMenus::init()
{
    m_fixture->clearServiceMenus();
    // A record left by an earlier test could satisfy a wait at once, or break a check for "<not
    // run>". If there is no such file, remove() just returns false.
    QFile::remove(m_fixture->binDir() + QLatin1String("/vt_menu.args"));
}

// The description is taken while both the menu and the ZFileItemActions still exist. The
// additional actions stay the caller's property and must outlive this call.
QString tst_ZFileItemActionsServiceMenus::menuFor(const QString &items, ZFileItemActions::MenuActionSources sources,
                                                 const QList<QAction *> &additional, const QStringList &exclude)
{
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(items)));
    QMenu menu;
    actions.addActionsTo(&menu, sources, additional, exclude);
    return FileItemActionsFixture::describe(&menu);
}

// Each row gives lines for the [Desktop Entry] group, the selected items, and whether the single
// action "Cond" must then show. Keys end in a newline because rows append further lines to them.
void tst_ZFileItemActionsServiceMenus::conditions_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("shown");

    const QByteArray text = "MimeType=text/plain;\n";
    QTest::newRow("text menu, text file") << text << "txt" << true;
    QTest::newRow("no type patterns") << QByteArray() << "txt" << false;

    QTest::newRow("authorized actions") << text + "X-Oprel-AuthorizeAction=vt_allowed\n" << "txt" << true;
    // Every listed action must be authorized. The spaces matter too: compared untrimmed, "
    // vt_refused  " would not be the restricted name and the menu would show.
    QTest::newRow("one refused action, trimmed") << text + "X-Oprel-AuthorizeAction=vt_allowed,  vt_refused  \n" << "txt" << false;

    QTest::newRow("protocol file") << text + "X-Oprel-Protocol=file\n" << "txt" << true;
    QTest::newRow("protocol sftp on a local file") << text + "X-Oprel-Protocol=sftp\n" << "txt" << false;
    QTest::newRow("protocol case-sensitive") << text + "X-Oprel-Protocol=FILE\n" << "txt" << false;
    QTest::newRow("not file, on a file") << text + "X-Oprel-Protocol=!file\n" << "txt" << false;
    QTest::newRow("not trash, on a file") << text + "X-Oprel-Protocol=!trash\n" << "txt" << true;
    QTest::newRow("not trash, on trash") << text + "X-Oprel-Protocol=!trash\n" << "trash" << false;
    // Trash is the exception among schemes: without a protocol key the menu stays away, so a file
    // must name "trash" to appear there, as the next two rows do.
    QTest::newRow("no protocol key, on trash") << text << "trash" << false;
    QTest::newRow("protocol trash, on trash") << text + "X-Oprel-Protocol=trash\n" << "trash" << true;
    QTest::newRow("protocols list holds it") << text + "X-Oprel-Protocols=sftp,trash\n" << "trash" << true;
    QTest::newRow("protocols list lacks it") << text + "X-Oprel-Protocols=sftp,smb\n" << "txt" << false;
    QTest::newRow("protocol wins over protocols") << text + "X-Oprel-Protocol=file\nX-Oprel-Protocols=sftp\n" << "txt" << true;
    QTest::newRow("only the first item's scheme counts") << text + "X-Oprel-Protocol=file\n" << "txt,sftp" << true;

    QTest::newRow("require write, writable") << text + "X-Oprel-Require=Write\n" << "txt" << true;
    QTest::newRow("require write, read-only") << text + "X-Oprel-Require=Write\n" << "ro" << false;

    QTest::newRow("required counts miss") << text + "X-Oprel-RequiredNumberOfUrls=2,3\n" << "txt" << false;
    QTest::newRow("required counts hit") << text + "X-Oprel-RequiredNumberOfUrls=2,3\n" << "txt,txt2" << true;
    // One item is neither "two" nor 3, yet the menu shows: with an unreadable entry in it, the
    // list does not limit the count here.
    QTest::newRow("required counts not numbers") << text + "X-Oprel-RequiredNumberOfUrls=two,3\n" << "txt" << true;
    QTest::newRow("min 2, one item") << text + "X-Oprel-MinNumberOfUrls=2\n" << "txt" << false;
    QTest::newRow("min 2, two items") << text + "X-Oprel-MinNumberOfUrls=2\n" << "txt,txt2" << true;
    QTest::newRow("max 1, two items") << text + "X-Oprel-MaxNumberOfUrls=1\n" << "txt,txt2" << false;
    // The unreadable limits behave like 0, which is what a failed toInt() returns: one item is
    // above a maximum of 0 but satisfies a minimum of 0. A number too large for int ends the same
    // way.
    QTest::newRow("max not a number") << text + "X-Oprel-MaxNumberOfUrls=many\n" << "txt" << false;
    QTest::newRow("min not a number") << text + "X-Oprel-MinNumberOfUrls=many\n" << "txt" << true;
    QTest::newRow("max beyond int") << text + "X-Oprel-MaxNumberOfUrls=99999999999999999999\n" << "txt" << false;

    // "all/all" covers folders as well, while "allfiles" in the next row leaves them out.
    QTest::newRow("all/all on a folder") << QByteArray("ServiceTypes=all/all\n") << "dir" << true;
    QTest::newRow("allfiles on a folder") << QByteArray("ServiceTypes=allfiles\n") << "dir" << false;
    QTest::newRow("all/allfiles on a file") << QByteArray("X-Oprel-ServiceTypes=all/allfiles\n") << "png" << true;
    QTest::newRow("octet-stream on any file") << QByteArray("MimeType=application/octet-stream;\n") << "pdf" << true;
    QTest::newRow("parent type") << text << "sh" << true;
    QTest::newRow("media type wildcard") << QByteArray("MimeType=image/*;\n") << "png" << true;
    QTest::newRow("media type wildcard, other media") << QByteArray("MimeType=image/*;\n") << "txt" << false;
    QTest::newRow("wildcard by prefix only") << QByteArray("MimeType=tex/*;\n") << "txt" << true;
    QTest::newRow("pattern '/*' matches by an empty prefix") << QByteArray("MimeType=/*;\n") << "txt" << true;
    QTest::newRow("pattern '*'") << QByteArray("MimeType=*;\n") << "txt" << false;
    // None of these may count as a wildcard or break the matching. "text/" lacks the star, and
    // "\s" is the desktop file escape for a space.
    QTest::newRow("empty and odd patterns") << QByteArray("MimeType=;/;//;text/;\\s;\n") << "txt" << false;
    QTest::newRow("every item must match") << text << "txt,png" << false;
    // Different items may be matched by different patterns. This differs from plug-ins, where one
    // common type of all the items decides.
    QTest::newRow("each item by its own type") << QByteArray("MimeType=text/plain;image/png;\n") << "txt,png" << true;
    QTest::newRow("excluded type") << QByteArray("ServiceTypes=all/all\nExcludeServiceTypes=text/plain\n") << "txt" << false;
    // Exclusion follows type inheritance just as inclusion does: the shell script is dropped
    // because its type derives from text/plain.
    QTest::newRow("excluded parent type") << QByteArray("ServiceTypes=all/all\nExcludeServiceTypes=text/plain\n") << "sh" << false;
    QTest::newRow("exclusion of another type") << QByteArray("ServiceTypes=all/all\nExcludeServiceTypes=image/*\n") << "txt" << true;
}

void tst_ZFileItemActionsServiceMenus::conditions()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, items);
    QFETCH(bool, shown);

    // Applies to all rows, but only those that name "vt_refused" in their keys can notice it.
    FileItemActionsFixture::restrict(QStringLiteral("vt_refused"));
    // Taking URLs, the action suits remote items too.
    const QByteArray contents = FileItemActionsFixture::serviceMenu(keys, {"cond"}).replace("%F", "%U");
    QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QLatin1String("/vt_cond.desktop"), contents));
    // The whole menu text is compared, so an unexpected extra entry fails a row just as a missing
    // one does.
    QCOMPARE(menuFor(items), shown ? QStringLiteral("Cond") : QString());
}

// The kind column says what to create under the bad file's name; contents are used for the kind
// "file" only.
void tst_ZFileItemActionsServiceMenus::badFilesAreSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("contents");

    // A valid menu, so the huge row built from it can be turned down only for its size.
    const QByteArray readable = FileItemActionsFixture::serviceMenu("MimeType=text/plain;\n", {"bad"});
    QTest::newRow("empty") << "file" << QByteArray();
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // "E" of "ELF" would become part of "\x7f".
    QByteArray binary = QByteArray("\x7f" "ELF") + QByteArray(16, '\0');
    binary += "[Desktop \x01Entry]\nMimeType=text/plain;\nActions=\xff\xfe;\n\0\0[Desktop Entry]\nActions=\x80;";
    QTest::newRow("binary") << "file" << binary;
    QTest::newRow("no desktop group") << "file" << QByteArray("[Other]\nMimeType=text/plain;\nActions=bad;\n[Desktop Action bad]\nName=Bad\nExec=x\n");
    QTest::newRow("broken group header") << "file" << QByteArray("[Desktop Entry\nMimeType=text/plain;\nActions=bad;\n");
    // Actions lists "bad", "y" and empty entries, but no [Desktop Action ...] group describes any
    // of them, so there is nothing to show.
    QTest::newRow("actions without groups") << "file" << QByteArray("[Desktop Entry]\nMimeType=text/plain;\nActions=bad;y;;\n");
    // The padding is one comment line of 33 MiB, which leaves the meaning of the file unchanged.
    QTest::newRow("huge") << "file" << readable + '#' + QByteArray(33 * 1024 * 1024, 'a') + '\n';
    // Opening a named pipe would wait for a writer for ever.
    QTest::newRow("named pipe") << "fifo" << QByteArray();
    QTest::newRow("folder") << "folder" << QByteArray();
    QTest::newRow("dangling link") << "link" << QByteArray();
}

void tst_ZFileItemActionsServiceMenus::badFilesAreSkipped()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, contents);

    const QString bad = m_fixture->systemServiceMenus() + QLatin1String("/vt_bad.desktop");
    // mkfifo() and QFile::link() do not create missing parent folders, so the folder must exist
    // before the kinds are told apart.
    QVERIFY(QDir().mkpath(m_fixture->systemServiceMenus()));
    if (kind == QLatin1String("file")) {
        QVERIFY(VeskTest::writeFile(bad, contents));
    } else if (kind == QLatin1String("fifo")) {
        // The owner may read and write the pipe, so it is not a lack of permission that keeps it
        // from being read.
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bad));
    } else {
        // The link's target, the same name with ".gone" added, is never created.
        QVERIFY(QFile::link(bad + QLatin1String(".gone"), bad));
    }
    QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QLatin1String("/vt_good.desktop"),
                                FileItemActionsFixture::serviceMenu("MimeType=text/plain;\n", {"good"})));
    // The good file still shows; the bad one adds nothing.
    QCOMPARE(menuFor(QStringLiteral("txt")), QStringLiteral("Good"));
}

// In the expected texts "|" parts entries, "Name{...}" is a submenu with its content, and "-" is a
// separator. The hidden column lists actions that are switched off in the settings, the exclude
// column those passed along with the request.
void tst_ZFileItemActionsServiceMenus::layout_data()
{
    // Qt's meta-type system already knows QList<QByteArray>, so the column needs no declaration of
    // its own.
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<int>("additional");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("exclude");
    QTest::addColumn<QString>("expected");

    using Files = QList<QByteArray>;
    const QByteArray text = "MimeType=text/plain;\n";
    // Builds a file that applies to text files, the items layout() asks for. The second argument
    // lists the actions, the third adds keys to their groups.
    auto file = [&text](const QByteArray &keys, const QList<QByteArray> &actions, const QByteArray &actionKeys = QByteArray()) {
        return FileItemActionsFixture::serviceMenu(text + keys, actions, actionKeys);
    };

    // One additional action and two from the file make three entries, which stay in the menu. The
    // next row has 1 + 3 = 4, and that is where the Actions submenu begins.
    QTest::newRow("three entries stay in the menu") << Files{file("", {"alpha", "beta"})} << 1 << QStringList() << QStringList()
                                                    << "Extra 1|Alpha|Beta";
    QTest::newRow("four entries go to Actions") << Files{file("", {"alpha", "beta", "gamma"})} << 1 << QStringList() << QStringList()
                                                << "&Actions{Extra 1|Alpha|Beta|Gamma}";
    QTest::newRow("four additional actions alone") << Files{} << 4 << QStringList() << QStringList()
                                                   << "&Actions{Extra 1|Extra 2|Extra 3|Extra 4}";
    // The count is 1 extra + 2 actions + 1 submenu = 4, so Actions is used although "Sub" ends up
    // empty and is left out.
    QTest::newRow("an emptied submenu counts but does not show")
        << Files{file("", {"alpha", "beta"}), file("X-Oprel-Submenu=Sub\n", {"gone"})} << 1 << QStringList{"gone"} << QStringList()
        << "&Actions{Extra 1|Alpha|Beta}";
    // Exclusion goes by action name and is case-sensitive: "beta" is removed, whereas "Alpha" does
    // not match the action "alpha".
    QTest::newRow("excluded actions") << Files{file("", {"alpha", "beta"})} << 0 << QStringList() << QStringList{"beta", "Alpha"} << "Alpha";
    // Within Actions the important entries precede the normal ones, and at each level submenus
    // precede single actions. TopLevel entries stay outside, below Actions, again with the submenu
    // first.
    QTest::newRow("priorities and submenus")
        << Files{file("X-Oprel-Priority=Important\n", {"prio"}),
                 file("", {"norm"}),
                 file("X-Oprel-Priority=TopLevel\n", {"top"}),
                 file("X-Oprel-Priority=TopLevel\nX-Oprel-Submenu=TopSub\n", {"topsub"}),
                 file("X-Oprel-Priority=Important\nX-Oprel-Submenu=PrioSub\n", {"priosub"}),
                 file("X-Oprel-Submenu=Sub\n", {"sub"})}
        << 0 << QStringList() << QStringList() << "&Actions{PrioSub{Priosub}|Prio|Sub{Sub}|Norm}|TopSub{Topsub}|Top";
    QTest::newRow("priority is case-sensitive") << Files{file("X-Oprel-Priority=toplevel\n", {"top"})} << 1 << QStringList() << QStringList()
                                                << "Extra 1|Top";
    // The first and third files share the submenu "b". "B" is a submenu of its own, because names
    // differ by case, and it sorts before "b".
    QTest::newRow("submenus in name order, one per name")
        << Files{file("X-Oprel-Submenu=b\n", {"one"}), file("X-Oprel-Submenu=B\n", {"two"}), file("X-Oprel-Submenu=b\n", {"three"})} << 0
        << QStringList() << QStringList() << "B{Two}|b{One|Three}";
    // The captions sort the opposite way to the names: "ant" comes before "zed", so "Second"
    // precedes "First" although the file lists "zed" first.
    QTest::newRow("sorted by action name, not text")
        << Files{"[Desktop Entry]\nType=Service\nMimeType=text/plain;\nActions=zed;ant;\n"
                 "[Desktop Action zed]\nName=First\nExec=vt_menu\n[Desktop Action ant]\nName=Second\nExec=vt_menu\n"}
        << 0 << QStringList() << QStringList() << "Second|First";
    // Separators are entries of their list: they count towards the four.
    QTest::newRow("leading and doubled separators add nothing")
        << Files{file("", {"_SEPARATOR_", "alpha", "_SEPARATOR_", "_SEPARATOR_", "beta"})} << 0 << QStringList() << QStringList()
        << "&Actions{Alpha|Beta}";
    // Three entries, so they stay in the menu. Here the file's leading separator is kept, since
    // the additional action stands before it.
    QTest::newRow("one separator after an additional action")
        << Files{file("", {"_SEPARATOR_", "alpha"})} << 1 << QStringList() << QStringList() << "Extra 1|-|Alpha";
    // The ampersand is doubled because a single one in a QAction text marks the shortcut letter
    // and would not be displayed.
    QTest::newRow("ampersand shows as typed") << Files{file("", {"save"}, "Name=Save & Quit\n")} << 0 << QStringList() << QStringList()
                                              << "Save && Quit";
    QTest::newRow("no-display user action") << Files{file("", {"alpha"}), file("", {"beta"}, "NoDisplay=true\n")} << 0 << QStringList()
                                            << QStringList() << "Alpha";
}

void tst_ZFileItemActionsServiceMenus::layout()
{
    QFETCH(QList<QByteArray>, files);
    QFETCH(int, additional);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, exclude);
    QFETCH(QString, expected);

    for (int i = 0; i < files.size(); ++i) {
        // The index in the file name keeps the files of one row apart; with the same name they
        // would overwrite each other.
        QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QStringLiteral("/vt_layout%1.desktop").arg(i), files.at(i)));
    }
    for (const QString &name : qAsConst(hidden)) {
        // Switching off goes by action name, and it must happen before menuFor() builds the menu.
        FileItemActionsFixture::setShown(name, false);
    }
    QObject owner;
    QList<QAction *> extras;
    // With 0 additional actions the loop does not run and the menu gets an empty list.
    for (int i = 1; i <= additional; ++i) {
        extras << new QAction(QStringLiteral("Extra %1").arg(i), &owner);
    }
    QCOMPARE(menuFor(QStringLiteral("txt"), ZFileItemActions::Services, extras, exclude), expected);
}

void tst_ZFileItemActionsServiceMenus::builtinDeviceActions()
{
    // Built-ins go to the main menu, after the Actions submenu.
    QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QLatin1String("/vt_desktop.desktop"),
                                FileItemActionsFixture::serviceMenu("MimeType=application/x-desktop;\n", {"alpha", "beta", "gamma", "delta"})));
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("device"))));
    QMenu menu;
    // Four actions from the file and the built-in Mount make 5; the Actions submenu itself is not
    // counted.
    QCOMPARE(actions.addServiceActionsTo(&menu), 5);
    // The file lists "gamma" before "delta", but the menu is sorted by action name.
    QCOMPARE(FileItemActionsFixture::describe(&menu), QStringLiteral("&Actions{Alpha|Beta|Delta|Gamma}|Mount"));
    // Object names are checked too: each action is a "menuaction", the built-in one included, and
    // the submenu has a name of its own.
    QCOMPARE(FileItemActionsFixture::describeNames(&menu),
             QStringLiteral("actions_submenu{menuaction|menuaction|menuaction|menuaction}|menuaction"));

    // Only a single local desktop file offers them.
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("device,device"))));
    QMenu two;
    actions.addServiceActionsTo(&two);
    // Only the absence of Mount is checked, because the file's own actions still apply to two
    // desktop files.
    QVERIFY(!FileItemActionsFixture::describe(&two).contains(QLatin1String("Mount")));
}

// In every row the files share one file name and one action name and differ in the caption, so the
// menu text tells which folder won. An empty column means that no file is written there.
void tst_ZFileItemActionsServiceMenus::sources_data()
{
    QTest::addColumn<QByteArray>("legacy");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QString>("expected");

    const QByteArray legacyKeys = "ServiceTypes=PalimoPopupMenu/Plugin\nMimeType=text/plain;\n";
    // Has no Actions key, so it can add no entry itself; its row checks that it still takes the
    // name away from the new-style file.
    const QByteArray legacyWithoutActions = "[Desktop Entry]\nType=Service\nName=Legacy menu\n" + legacyKeys;
    const QByteArray keys = "MimeType=text/plain;\n";
    QTest::newRow("legacy file hides a new-style file of its name")
        << FileItemActionsFixture::serviceMenu(legacyKeys, {"same"}, "Name=Legacy\n") << QByteArray()
        << FileItemActionsFixture::serviceMenu(keys, {"same"}, "Name=New\n") << "Legacy";
    QTest::newRow("the user's folder comes first") << QByteArray() << FileItemActionsFixture::serviceMenu(keys, {"same"}, "Name=User\n")
                                                   << FileItemActionsFixture::serviceMenu(keys, {"same"}, "Name=System\n") << "User";
    QTest::newRow("a legacy file without its own actions still hides the name")
        << legacyWithoutActions << QByteArray() << FileItemActionsFixture::serviceMenu(keys, {"same"}, "Name=New\n") << "";
}

void tst_ZFileItemActionsServiceMenus::sources()
{
    QFETCH(QByteArray, legacy);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, system);
    QFETCH(QString, expected);

    const QString name = QStringLiteral("/vt_same.desktop");
    if (!legacy.isEmpty()) {
        QVERIFY(VeskTest::writeFile(m_fixture->legacyServices() + name, legacy));
    }
    if (!user.isEmpty()) {
        QVERIFY(VeskTest::writeFile(FileItemActionsFixture::userServiceMenus() + name, user));
    }
    if (!system.isEmpty()) {
        QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + name, system));
    }
    // Comparing the whole text also shows that only one of the files of the same name was used.
    QCOMPARE(menuFor(QStringLiteral("txt")), expected);
}

// The actions come from a .directory file inside the selected folder, not from a service menu
// folder. They are offered for exactly one local folder.
void tst_ZFileItemActionsServiceMenus::dotDirectoryActions_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("expected");

    QTest::newRow("single local folder") << "dir" << QByteArray() << "Here";
    QTest::newRow("its own priority") << "dir" << QByteArray("X-Oprel-Priority=TopLevel\nX-Oprel-Submenu=Folder\n") << "Folder{Here}";
    QTest::newRow("two folders") << "dir,dir2" << QByteArray() << "";
    QTest::newRow("a file") << "txt" << QByteArray() << "";
    QTest::newRow("remote folder") << "remotedir" << QByteArray() << "";
    // Authorization is still checked for these files, unlike the type patterns and the two ways of
    // hiding an action.
    QTest::newRow("refused authorization") << "dir" << QByteArray("X-Oprel-AuthorizeAction=vt_refused\n") << "";
}

void tst_ZFileItemActionsServiceMenus::dotDirectoryActions()
{
    QFETCH(QString, items);
    QFETCH(QByteArray, keys);
    QFETCH(QString, expected);

    FileItemActionsFixture::restrict(QStringLiteral("vt_refused"));
    // No type patterns, switched off and excluded: none of it applies here.
    QVERIFY(VeskTest::writeFile(m_fixture->itemPath(QStringLiteral("folder/.directory")), FileItemActionsFixture::serviceMenu(keys, {"here"})));
    FileItemActionsFixture::setShown(QStringLiteral("here"), false);
    // "here" is switched off above and excluded here as well, so "Here" in the expected text shows
    // that neither has an effect.
    QCOMPARE(menuFor(items, ZFileItemActions::Services, {}, {QStringLiteral("here")}), expected);
}

void tst_ZFileItemActionsServiceMenus::emptySelectionAddsOnlyAdditionalActions()
{
    // A file that could easily slip through: "all/all" is true of no items at all, and an empty
    // scheme is not "file" either. Only an explicit check for an empty selection keeps it out.
    QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QLatin1String("/vt_all.desktop"),
                                FileItemActionsFixture::serviceMenu("ServiceTypes=all/all\nX-Oprel-Protocol=!file\n", {"any"})));
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(ZFileItemList()));
    QObject owner;
    QMenu menu;
    // The action belongs to the owner, which is declared before the menu and is therefore
    // destroyed after it.
    actions.addActionsTo(&menu, ZFileItemActions::All, {new QAction(QStringLiteral("Extra"), &owner)});
    actions.addOpenWithActionsTo(&menu);
    // Taken after both calls, so it covers the "open with" entries as well as service menus and
    // plug-ins.
    QCOMPARE(FileItemActionsFixture::describe(&menu), QStringLiteral("Extra"));
    QMenu other;
    QCOMPARE(actions.addServiceActionsTo(&other), 0);
    QCOMPARE(actions.addPluginActionsTo(&other), 0);
    QVERIFY(other.actions().isEmpty());
    QVERIFY(!actions.preferredOpenWithAction(QString()));
}

// Files from the installed folders may start commands without an execute bit. Those in the user's
// own folder and a folder's .directory file need it, and without it choosing the action must end
// in a message.
void tst_ZFileItemActionsServiceMenus::choosingAnActionRunsItsCommand_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("runs");

    QTest::newRow("installed menu") << "system" << false << true;
    QTest::newRow("user's menu with execute bit") << "user" << true << true;
    QTest::newRow("user's menu without execute bit") << "user" << false << false;
    QTest::newRow("legacy installed menu") << "legacy" << false << true;
    QTest::newRow("folder's .directory without execute bit") << "directory" << false << false;
    QTest::newRow("folder's .directory with execute bit") << "directory" << true << true;
}

void tst_ZFileItemActionsServiceMenus::choosingAnActionRunsItsCommand()
{
    QFETCH(QString, where);
    QFETCH(bool, executable);
    QFETCH(bool, runs);

    QString path;
    QString items = QStringLiteral("txt,txt2");
    QByteArray keys = "MimeType=text/plain;\n";
    if (where == QLatin1String("system")) {
        path = m_fixture->systemServiceMenus() + QLatin1String("/vt_run.desktop");
    } else if (where == QLatin1String("user")) {
        path = FileItemActionsFixture::userServiceMenus() + QLatin1String("/vt_run.desktop");
    } else if (where == QLatin1String("legacy")) {
        path = m_fixture->legacyServices() + QLatin1String("/vt_run.desktop");
        keys += "ServiceTypes=PalimoPopupMenu/Plugin\n";
    } else {
        path = m_fixture->itemPath(QStringLiteral("folder/.directory"));
        // Actions from a .directory file are offered for a single folder only, so the two text
        // files will not do here.
        items = QStringLiteral("dir");
    }
    QVERIFY(VeskTest::writeFile(path, FileItemActionsFixture::serviceMenu(keys, {"run"})));
    // setPermissions() replaces the whole set, so the execute bit is present only when the row
    // asks for it. The empty Permissions() gives both branches of the condition types that can be
    // combined.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));

    // Must be declared before the driver, whose callback holds a reference to it.
    QStringList messages;
    DialogDriver driver([&messages](QDialog *dialog) {
        if (auto *box = qobject_cast<ZMessageDialog *>(dialog)) {
            messages << box->text();
        }
        // Every dialog is closed, whether or not it is a message box, so that none stays open and
        // holds up the test.
        dialog->close();
    });

    QWidget window;
    ZFileItemActions actions;
    actions.setParentWidget(&window);
    const ZFileItemList list = m_fixture->items(items);
    actions.setItemListProperties(ZFileItemListProperties(list));
    QMenu menu;
    actions.addServiceActionsTo(&menu);
    QAction *run = FileItemActionsFixture::findAction(&menu, QStringLiteral("Run"));
    QVERIFY(run);
    run->trigger();

    // A single run must receive the local paths of all selected items, in selection order: two for
    // the text files, one for the folder.
    QStringList expected;
    for (const ZFileItem &item : list) {
        expected << item.localPath();
    }
    if (runs) {
        // The program runs as a separate process, so its record is polled for up to a minute. Only
        // after the run is it checked that no message appeared.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_menu")), expected, 60000);
        QVERIFY(messages.isEmpty());
    } else {
        // The message is awaited first; it marks the point where the launch was turned down, and
        // only then does "<not run>" mean anything.
        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("You are not authorized to execute this file.")}, 60000);
        QCOMPARE(m_fixture->recordedArguments(QStringLiteral("vt_menu")), QStringList{QStringLiteral("<not run>")});
    }
}

void tst_ZFileItemActionsServiceMenus::refusedActionRunsNothing()
{
    QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QLatin1String("/vt_run.desktop"),
                                FileItemActionsFixture::serviceMenu("MimeType=text/plain;\n", {"refused", "run"})));
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("txt"))));
    QMenu menu;
    actions.addServiceActionsTo(&menu);
    // Restricted only after the menu was built, so the entry is there to be chosen and the refusal
    // has to come when it is triggered.
    FileItemActionsFixture::restrict(QStringLiteral("action/refused"));
    QAction *refused = FileItemActionsFixture::findAction(&menu, QStringLiteral("Refused"));
    QVERIFY(refused);
    refused->trigger();
    // The allowed action's run, started after it, shows that the refused
    // one started nothing: both write the same record.
    FileItemActionsFixture::findAction(&menu, QStringLiteral("Run"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_menu")), QStringList{m_fixture->itemPath(QStringLiteral("notes.txt"))},
                              60000);
}

void tst_ZFileItemActionsServiceMenus::mountChangesNothing()
{
    // This action applies to the same desktop file as Mount and serves as a marker: once its
    // record appears, anything Mount had started earlier would have had its chance to show.
    QVERIFY(VeskTest::writeFile(m_fixture->systemServiceMenus() + QLatin1String("/vt_run.desktop"),
                                FileItemActionsFixture::serviceMenu("MimeType=application/x-desktop;\n", {"run"})));
    int dialogs = 0;
    DialogDriver driver([&dialogs](QDialog *dialog) {
        ++dialogs;
        dialog->close();
    });
    // The content is read before anything is triggered and compared byte for byte at the end.
    const QByteArray before = FileItemActionsFixture::readFile(m_fixture->itemPath(QStringLiteral("disk.desktop")));

    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(m_fixture->items(QStringLiteral("device"))));
    QMenu menu;
    actions.addServiceActionsTo(&menu);
    QAction *mount = FileItemActionsFixture::findAction(&menu, QStringLiteral("Mount"));
    QVERIFY(mount);
    mount->trigger();
    // A launch started afterwards has run: mounting asked for no
    // application, reported nothing and left the file alone.
    FileItemActionsFixture::findAction(&menu, QStringLiteral("Run"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("vt_menu")), QStringList{m_fixture->itemPath(QStringLiteral("disk.desktop"))},
                              60000);
    // Both checks follow the wait for the marker; made right after triggering Mount, they would
    // miss a dialog or a write that comes late.
    QCOMPARE(dialogs, 0);
    QCOMPARE(FileItemActionsFixture::readFile(m_fixture->itemPath(QStringLiteral("disk.desktop"))), before);
}

VESK_TEST_MAIN_IMPL(tst_ZFileItemActionsServiceMenus, QApplication)

#include "tst_zfileitemactions_servicemenus.moc"
