// Services read from real desktop files in temporary XDG folders: what
// they answer, their actions, the lookups, which folder wins, which files
// are skipped, and that the registry notices what changes on disk.

#include "servicefixture.h"
#include "vesktest.h"
#include "zdesktopfile.h"
#include "zservice.h"
#include "zserviceregistry_p.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Writes desktop files into the folders of a ServiceFixture, asks ZService's static lookups about
// them and compares the answers. Reading happens at a lookup, so warnings expected from a file are
// registered with QTest::ignoreMessage before the lookup that reads it. The lookups share one
// ZServiceRegistry, which has to notice each file written, replaced or removed between two calls,
// and a changed environment as well. Services come back as copies, which the tests on independence
// and threads rely on. adHocService alone works without files.
class tst_ZService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queries();
    // Qt Test runs private slots as tests, but treats a slot ending in _data as the source of rows
    // for the slot with the rest of the name. That slot then runs once per row, so both
    // declarations must keep matching names.
    void typedProperties_data();
    void typedProperties();
    void actions();
    void actionsOutliveUnsharedService();
    void adHocService();
    void lookups();
    void copiesAreIndependent();
    void firstFolderWins();
    void showIn_data();
    void showIn();
    void brokenFilesAreSkipped_data();
    void brokenFilesAreSkipped();
    void unreadableEntriesAreSkipped();
    void legacyServices();
    void newServicePath();
    void writtenFilesCountAtNextLookup();
    void unchangedFoldersAreNotReadAgain();
    void lookupsFromSeveralThreads();
};

void tst_ZService::queries()
{
    ServiceFixture fixture;
    // The returned path is kept for comparison with entryPath(). The file name has dots of its own
    // on purpose: only the ".desktop" ending is cut off for the desktop entry name, which leaves
    // "org.example.Editor".
    const QString path = fixture.write(fixture.userApplications(), QStringLiteral("org.example.Editor.desktop"),
                                       "[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Editor\n"
                                       "Name[de]=Bearbeiter\n"
                                       "GenericName=Text Editor\n"
                                       "Comment=Edits text\n"
                                       "Icon=accessories-text-editor\n"
                                       "Exec=editor --new %F\n"
                                       "Path=$HOME/work\n"
                                       "Terminal=true\n"
                                       "TerminalOptions=--noclose\n"
                                       "X-Oprel-SubstituteUID=true\n"
                                       "X-Oprel-Username=builder\n"
                                       "X-Oprel-AliasFor=org.example.Other.desktop\n"
                                       "Categories=Utility;TextEditor;\n"
                                       "Keywords=text;edit;\n"
                                       "MimeType=text/plain;text/x-csrc;\n"
                                       "X-Oprel-InitialPreference=7\n");
    const ZService::Ptr service = ZService::serviceByDesktopName(QStringLiteral("org.example.Editor"));
    QVERIFY(service);
    QVERIFY(service->isValid());
    QVERIFY(service->isType(ZST_ZService));
    QVERIFY(service->isApplication());
    QCOMPARE(service->name(), QStringLiteral("Editor"));
    QCOMPARE(service->genericName(), QStringLiteral("Text Editor"));
    QCOMPARE(service->comment(), QStringLiteral("Edits text"));
    QCOMPARE(service->icon(), QStringLiteral("accessories-text-editor"));
    QCOMPARE(service->exec(), QStringLiteral("editor --new %F"));
    QCOMPARE(service->entryPath(), path);
    // For a file directly in the applications folder, menu id and storage id are both the plain
    // file name. They differ from it once a subfolder is involved, see lookups().
    QCOMPARE(service->menuId(), QStringLiteral("org.example.Editor.desktop"));
    QCOMPARE(service->storageId(), QStringLiteral("org.example.Editor.desktop"));
    QCOMPARE(service->desktopEntryName(), QStringLiteral("org.example.Editor"));
    // The file says "$HOME/work"; the answer must have the variable expanded, not the literal
    // text.
    QCOMPARE(service->workingDirectory(), QDir::homePath() + QLatin1String("/work"));
    QVERIFY(service->terminal());
    QCOMPARE(service->terminalOptions(), QStringLiteral("--noclose"));
    QVERIFY(service->substituteUid());
    QCOMPARE(service->username(), QStringLiteral("builder"));
    QCOMPARE(service->aliasFor(), QStringLiteral("org.example.Other.desktop"));
    // Follows from the Exec line: "%F" takes a list of files. The second service below has "%f",
    // which takes one, and answers false.
    QVERIFY(service->allowMultipleFiles());
    QCOMPARE(service->categories(), (QStringList{QStringLiteral("Utility"), QStringLiteral("TextEditor")}));
    QCOMPARE(service->keywords(), (QStringList{QStringLiteral("text"), QStringLiteral("edit")}));
    QCOMPARE(service->serviceTypes(), (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/x-csrc")}));
    // "Application" counts as a service type of an application although serviceTypes() above lists
    // just the two MIME types. Code that searches the list itself would miss it.
    QVERIFY(service->hasServiceType(QStringLiteral("Application")));
    QVERIFY(service->hasServiceType(QStringLiteral("text/plain")));
    QVERIFY(!service->hasServiceType(QStringLiteral("ThumbCreator")));
    QVERIFY(service->hasMimeType(QStringLiteral("text/plain")));
    // An alias of a listed type counts, a parent type does not.
    QVERIFY(service->hasMimeType(QStringLiteral("text/x-c")));
    QVERIFY(!service->hasMimeType(QStringLiteral("application/octet-stream")));
    QCOMPARE(service->initialPreference(), 7);
    QVERIFY(!service->noDisplay());
    // An invalid QVariant is how a missing key is told from one that is present but empty.
    QVERIFY(!service->property(QStringLiteral("X-Nothing")).isValid());
    // No line of the file has this key; property() answers it with the name derived from the file
    // name.
    QCOMPARE(service->property(QStringLiteral("DesktopEntryName")).toString(), QStringLiteral("org.example.Editor"));

    // Defaults of what the file does not say.
    fixture.write(fixture.userApplications(), QStringLiteral("plain.desktop"), ServiceFixture::application("Plain", QByteArray(), "Exec=plain %f\n"));
    // The first lookup has already made the registry read the folder, so finding this service also
    // depends on the new file being noticed.
    const ZService::Ptr plain = ZService::serviceByDesktopName(QStringLiteral("plain"));
    QVERIFY(plain);
    QVERIFY(!plain->allowMultipleFiles());
    QVERIFY(!plain->terminal());
    QVERIFY(!plain->substituteUid());
    // Without X-Oprel-Username the answer is "root", not an empty string, and without
    // X-Oprel-InitialPreference it is 1, not 0.
    QCOMPARE(plain->username(), QStringLiteral("root"));
    QCOMPARE(plain->initialPreference(), 1);
    QVERIFY(plain->actions().isEmpty());
}

// A row holds one line for the desktop file, the key to ask for and the expected QVariant. The
// type inside that variant matters as much as its value, so it has to be built with the exact type
// property() should give, such as bool, int or QStringList.
void tst_ZService::typedProperties_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("flag") << QByteArray("StartupNotify=true") << "StartupNotify" << QVariant(true);
    QTest::newRow("flag off") << QByteArray("X-Oprel-HasTempFileOption=false") << "X-Oprel-HasTempFileOption" << QVariant(false);
    QTest::newRow("number") << QByteArray("X-Oprel-InitialPreference=12") << "X-Oprel-InitialPreference" << QVariant(12);
    // The semicolon after the last item ends the list and adds no empty fourth item.
    QTest::newRow("xdg list") << QByteArray("Categories=Qt;Oprel;Utility;") << "Categories"
                              << QVariant(QStringList{QStringLiteral("Qt"), QStringLiteral("Oprel"), QStringLiteral("Utility")});
    // The file contains "a\;b;c". The backslash keeps the first semicolon inside its item, so
    // there are two items, "a;b" and "c", and not three.
    QTest::newRow("xdg list with escaped separator") << QByteArray("Keywords=a\\;b;c") << "Keywords"
                                                     << QVariant(QStringList{QStringLiteral("a;b"), QStringLiteral("c")});
    // This key is split at commas, unlike the semicolon lists above. The separator therefore
    // depends on the key, not on what the value looks like.
    QTest::newRow("comma list") << QByteArray("X-Oprel-Protocols=http,https,ftp") << "X-Oprel-Protocols"
                                << QVariant(QStringList{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")});
    // A value without a separator must still come back as a list. If the type were chosen by
    // looking for commas, "smb" would turn into a plain string.
    QTest::newRow("one-item list") << QByteArray("X-Oprel-Protocols=smb") << "X-Oprel-Protocols" << QVariant(QStringList{QStringLiteral("smb")});
    // The counterpart: a comma in a text key is ordinary text and must not split it.
    QTest::newRow("text keeps commas") << QByteArray("StartupWMClass=a,b") << "StartupWMClass" << QVariant(QStringLiteral("a,b"));
    // The file contains "a\sb\tc"; "\s" is decoded to a space and "\t" to a tab, even for a key
    // with no special meaning.
    QTest::newRow("escapes decoded") << QByteArray("X-Custom=a\\sb\\tc") << "X-Custom" << QVariant(QStringLiteral("a b\tc"));
    // Listed among the names, so readable too, though it names no type.
    QTest::newRow("empty service types") << QByteArray("ServiceTypes=") << "ServiceTypes" << QVariant(QStringList());
}

// Puts the row's line into an otherwise ordinary application file and reads the key back through
// property().
void tst_ZService::typedProperties()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    ServiceFixture fixture;
    fixture.write(fixture.userApplications(), QStringLiteral("typed.desktop"), ServiceFixture::application("Typed", QByteArray(), line + '\n'));
    const ZService::Ptr service = ZService::serviceByDesktopName(QStringLiteral("typed"));
    QVERIFY(service);
    const QVariant value = service->property(key);
    // The types are compared first because comparing two QVariants can convert between types, so
    // that a value of the wrong type might still count as equal.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
    QVERIFY(service->propertyNames().contains(key));
    // The const copy lets the loop run without detaching the list. The loop checks the promise
    // behind propertyNames(): whatever it lists, property() can answer, including names that are
    // not lines of the file.
    const QStringList names = service->propertyNames();
    for (const QString &name : names) {
        QVERIFY2(service->property(name).isValid(), qPrintable(name));
    }
}

void tst_ZService::actions()
{
    ServiceFixture fixture;
    // The Actions line decides what is returned and in which order. "play", the separator and
    // "queue" remain; "missing" is dropped for want of a group, and "unlisted" because its group
    // is not named in the line. That makes three.
    fixture.write(fixture.userApplications(), QStringLiteral("player.desktop"),
                  ServiceFixture::application("Player", QByteArray(),
                                              "Actions=play;_SEPARATOR_;missing;queue;\n"
                                              "[Desktop Action play]\nName=Play\nIcon=media-playback-start\nExec=player --play %u\n"
                                              "[Desktop Action queue]\nName=Queue\nExec=player --queue %U\nNoDisplay=true\n"
                                              "[Desktop Action unlisted]\nName=Unlisted\nExec=player --unlisted\n"));
    // Reading the file warns of the listed action without a group, once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lists the action \"missing\" but has no group")));
    const ZService::Ptr service = ZService::serviceByDesktopName(QStringLiteral("player"));
    QVERIFY(service);
    // A second object made straight from the path instead of by a lookup. It has to arrive at the
    // same three actions, which is checked further down.
    const ZService direct(service->entryPath());
    const QList<ZServiceAction> actions = service->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0).name(), QStringLiteral("play"));
    QCOMPARE(actions.at(0).text(), QStringLiteral("Play"));
    QCOMPARE(actions.at(0).icon(), QStringLiteral("media-playback-start"));
    QCOMPARE(actions.at(0).exec(), QStringLiteral("player --play %u"));
    QVERIFY(!actions.at(0).noDisplay());
    QVERIFY(!actions.at(0).isSeparator());
    // The separator keeps its place between its neighbours, so a menu can be built by walking the
    // list.
    QVERIFY(actions.at(1).isSeparator());
    QCOMPARE(actions.at(2).name(), QStringLiteral("queue"));
    // A hidden action is still returned and just marked; leaving it out is up to the caller.
    QVERIFY(actions.at(2).noDisplay());
    for (const ZServiceAction &action : actions) {
        // Pointers are compared, not contents: the actions refer to the very object they were
        // asked from. A service on the stack is the exception, see
        // actionsOutliveUnsharedService().
        QCOMPARE(action.service().data(), service.data());
    }
    QCOMPARE(direct.actions().size(), 3);

    // Actions travel in QVariants and carry a value of the caller's.
    ZServiceAction tagged = actions.at(0);
    tagged.setData(42);
    const QVariant stored = QVariant::fromValue(tagged);
    QCOMPARE(stored.value<ZServiceAction>().data().toInt(), 42);
    QCOMPARE(stored.value<ZServiceAction>().exec(), QStringLiteral("player --play %u"));
    // The value was set on a copy, so the action in the list must not have gained it.
    QVERIFY(!actions.at(0).data().isValid());

    // An action made by hand belongs to no service, so callers have to expect a null service().
    // Its empty strings do not turn it into a separator either.
    const ZServiceAction own(QStringLiteral("mount"), QStringLiteral("Mount"), QString(), QString(), false);
    QVERIFY(!own.service());
    QVERIFY(!own.isSeparator());
}

// Covers the case that actions() is called on a service which no Ptr holds. If the actions pointed
// at that object, they would dangle after the block and their last release would try to delete
// something on the stack.
void tst_ZService::actionsOutliveUnsharedService()
{
    ServiceFixture fixture;
    const QString path = fixture.write(fixture.systemApplications(), QStringLiteral("viewer.desktop"),
                                       ServiceFixture::application("Viewer", QByteArray(), "Actions=open;\n[Desktop Action open]\nName=Open\nExec=viewer %f\n"));
    QList<ZServiceAction> actions;
    {
        // The inner block ends the life of both objects while the list outside lives on. The file
        // is declared first, so it is destroyed after the service that was built from it.
        const ZDesktopFile file(path);
        const ZService onStack(&file, path);
        actions = onStack.actions();
    }
    // The actions hold their own copy: the object on the stack is gone,
    // and nothing frees it twice.
    QCOMPARE(actions.size(), 1);
    QVERIFY(actions.first().service());
    // Reading the name goes through the service held by the action, which shows that the copy has
    // contents of its own.
    QCOMPARE(actions.first().service()->name(), QStringLiteral("Viewer"));
}

void tst_ZService::adHocService()
{
    // A service made from name, command and icon, with no file behind it. It is valid and counts
    // as an application, yet entry path and storage id are empty, so it cannot be found again by
    // either.
    ZService::Ptr service(new ZService(QStringLiteral("terminal"), QStringLiteral("tervo %u"), QStringLiteral("utilities-terminal")));
    QVERIFY(service->isValid());
    QVERIFY(service->isApplication());
    QCOMPARE(service->name(), QStringLiteral("terminal"));
    QCOMPARE(service->exec(), QStringLiteral("tervo %u"));
    QCOMPARE(service->icon(), QStringLiteral("utilities-terminal"));
    QVERIFY(service->entryPath().isEmpty());
    QVERIFY(service->storageId().isEmpty());
    QVERIFY(service->allowMultipleFiles() == false);
    // With nothing to go on, the constructor still yields an object, but one that says it is
    // invalid.
    QVERIFY(!ZService(QString(), QString(), QString()).isValid());

    service->setTerminal(true);
    service->setTerminalOptions(QStringLiteral("--hold"));
    QVERIFY(service->terminal());
    QCOMPARE(service->terminalOptions(), QStringLiteral("--hold"));

    // Detaching makes a copy that changes alone.
    ZService::Ptr other = service;
    // Until this call both pointers lead to the same object, and setExec() through one would show
    // through the other.
    other.detach();
    other->setExec(QStringLiteral("other %U"));
    QCOMPARE(service->exec(), QStringLiteral("tervo %u"));
    QCOMPARE(other->exec(), QStringLiteral("other %U"));
    // The answer is worked out from the current command, not fixed at construction: "tervo %u"
    // gave false above, "other %U" gives true.
    QVERIFY(other->allowMultipleFiles());
}

void tst_ZService::lookups()
{
    ServiceFixture fixture;
    // The subfolder matters. Its slash becomes a dash in the storage and menu id, giving
    // "suite-writer.desktop", while the desktop entry name is taken from the file name alone and
    // stays "writer".
    const QString nested = fixture.write(fixture.systemApplications(), QStringLiteral("suite/writer.desktop"), ServiceFixture::application("Writer"));
    fixture.write(fixture.systemData(), QStringLiteral("zservices5/thumbs/textthumb.desktop"),
                  ServiceFixture::legacyService("Text thumbnails", "ThumbCreator"));

    const ZService::Ptr byName = ZService::serviceByDesktopName(QStringLiteral("writer"));
    QVERIFY(byName);
    QCOMPARE(byName->storageId(), QStringLiteral("suite-writer.desktop"));
    QCOMPARE(byName->entryPath(), nested);
    // The capital letter still finds the service, although the file name is in lower case.
    QCOMPARE(ZService::serviceByDesktopName(QStringLiteral("Writer"))->storageId(), QStringLiteral("suite-writer.desktop"));
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("suite-writer.desktop"))->name(), QStringLiteral("Writer"));
    QCOMPARE(ZService::serviceByMenuId(QStringLiteral("suite-writer.desktop"))->name(), QStringLiteral("Writer"));
    QCOMPARE(ZService::serviceByDesktopPath(nested)->name(), QStringLiteral("Writer"));
    // A relative path is resolved against the applications folders, so it keeps the slash where
    // the ids have a dash.
    QCOMPARE(ZService::serviceByDesktopPath(QStringLiteral("suite/writer.desktop"))->name(), QStringLiteral("Writer"));
    // A storage id that is a path, or a file name of a desktop entry name.
    QCOMPARE(ZService::serviceByStorageId(nested)->name(), QStringLiteral("Writer"));
    // No service has the storage id "writer.desktop"; it is found because the name without its
    // ending is a desktop entry name. serviceByMenuId() has no such second try and finds nothing
    // for the same text further down.
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("writer.desktop"))->name(), QStringLiteral("Writer"));

    const ZService::Ptr legacy = ZService::serviceByDesktopName(QStringLiteral("textthumb"));
    QVERIFY(legacy);
    QVERIFY(!legacy->isApplication());
    // Unlike applications, which report an absolute path, services under zservices5 report one
    // relative to that folder. Their storage id is the same text and keeps its slash.
    QCOMPARE(legacy->entryPath(), QStringLiteral("thumbs/textthumb.desktop"));
    QCOMPARE(legacy->storageId(), QStringLiteral("thumbs/textthumb.desktop"));
    // Menu ids belong to files in applications folders, so a legacy service has none.
    QVERIFY(legacy->menuId().isEmpty());
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("thumbs/textthumb.desktop"))->name(), QStringLiteral("Text thumbnails"));
    QCOMPARE(ZService::serviceByDesktopPath(QStringLiteral("thumbs/textthumb.desktop"))->name(), QStringLiteral("Text thumbnails"));
    // The entry path finds the file where callers look for it.
    QCOMPARE(QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String("zservices5/") + legacy->entryPath()),
             fixture.systemData() + QLatin1String("/zservices5/thumbs/textthumb.desktop"));

    // One application and one legacy service: both kinds are in the same list.
    QCOMPARE(ZService::allServices().size(), 2);
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("nothing")));
    // An empty name or id must give a null pointer, not some arbitrary service.
    QVERIFY(!ZService::serviceByDesktopName(QString()));
    QVERIFY(!ZService::serviceByStorageId(QStringLiteral("nothing.desktop")));
    QVERIFY(!ZService::serviceByStorageId(QString()));
    QVERIFY(!ZService::serviceByMenuId(QStringLiteral("writer.desktop")));
    // A full path has to match as a whole. That "writer" exists elsewhere is not enough.
    QVERIFY(!ZService::serviceByDesktopPath(QStringLiteral("/nowhere/writer.desktop")));

    // A service made from a path knows its menu id when the path lies in
    // an applications folder; relative paths are looked up there.
    QCOMPARE(ZService(nested).menuId(), QStringLiteral("suite-writer.desktop"));
    QCOMPARE(ZService(QStringLiteral("suite/writer.desktop")).entryPath(), nested);
    // A constructor cannot return null as the lookups do, so callers must ask isValid() instead.
    QVERIFY(!ZService(QStringLiteral("nothing.desktop")).isValid());

    const ZRegicacheEntry::Ptr entry(byName.data());
    // The conversion hands back the same object, not a copy, hence the comparison of pointers.
    QCOMPARE(ZService::fromEntry(entry).data(), byName.data());
}

// A lookup gives the caller a copy to change at will. If it handed out the registry's own object,
// the setters here would alter what later lookups see, in this case the command "shell %U" from
// the file.
void tst_ZService::copiesAreIndependent()
{
    ServiceFixture fixture;
    fixture.write(fixture.userApplications(), QStringLiteral("shell.desktop"), ServiceFixture::application("Shell"));
    const ZService::Ptr first = ZService::serviceByDesktopName(QStringLiteral("shell"));
    QVERIFY(first);
    first->setExec(QStringLiteral("changed"));
    first->setTerminal(true);
    const ZService::Ptr again = ZService::serviceByDesktopName(QStringLiteral("shell"));
    QCOMPARE(again->exec(), QStringLiteral("shell %U"));
    QVERIFY(!again->terminal());
}

// Runs one file name through the folders in order of importance: the user's folder, then system
// folder 0, then system folder 1. The user's copy is replaced again and again to show which kinds
// of file let the next folder through and which do not.
void tst_ZService::firstFolderWins()
{
    ServiceFixture fixture;
    // The less important folder is written first, so that the expected result cannot come from the
    // order of writing.
    fixture.write(fixture.systemApplications(1), QStringLiteral("app.desktop"), ServiceFixture::application("System copy"));
    fixture.write(fixture.systemApplications(0), QStringLiteral("app.desktop"), ServiceFixture::application("Vendor copy"));
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("app.desktop"))->name(), QStringLiteral("Vendor copy"));

    fixture.write(fixture.userApplications(), QStringLiteral("app.desktop"), ServiceFixture::application("User copy"));
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("app.desktop"))->name(), QStringLiteral("User copy"));

    // A broken copy hides nothing: the next one stands.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping desktop file .*app.desktop.* has no Exec entry")));
    fixture.write(fixture.userApplications(), QStringLiteral("app.desktop"), "[Desktop Entry]\nType=Application\nName=Broken\n");
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("app.desktop"))->name(), QStringLiteral("Vendor copy"));

    // "Hidden" deletes the entry for the less important folders too.
    fixture.write(fixture.userApplications(), QStringLiteral("app.desktop"), "[Desktop Entry]\nHidden=true\n");
    // This file has neither Type nor Name, yet it is not treated as broken. If it were, the vendor
    // copy would show up here as it did one step before.
    QVERIFY(!ZService::serviceByStorageId(QStringLiteral("app.desktop")));
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("app")));

    // A program that "TryExec" does not find: the entry is not installed.
    fixture.write(fixture.userApplications(), QStringLiteral("app.desktop"),
                  ServiceFixture::application("Needs a program", QByteArray(), "TryExec=/nonexistent/program\n"));
    // Compare with "Hidden": a failed TryExec drops just this copy, and the search goes on to the
    // vendor's.
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("app.desktop"))->name(), QStringLiteral("Vendor copy"));

    // "NoDisplay" keeps the entry, for menus to leave out.
    fixture.write(fixture.userApplications(), QStringLiteral("app.desktop"), ServiceFixture::application("Quiet", QByteArray(), "NoDisplay=true\n"));
    const ZService::Ptr quiet = ZService::serviceByStorageId(QStringLiteral("app.desktop"));
    QCOMPARE(quiet->name(), QStringLiteral("Quiet"));
    QVERIFY(quiet->noDisplay());
}

// A row gives the value of XDG_CURRENT_DESKTOP, the lines added to the file and the noDisplay()
// they should lead to.
void tst_ZService::showIn_data()
{
    QTest::addColumn<QByteArray>("desktops");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<bool>("noDisplay");

    QTest::newRow("only in another desktop") << QByteArray("Plasmoid") << QByteArray("OnlyShowIn=Other;\n") << true;
    QTest::newRow("only in this desktop") << QByteArray("Plasmoid") << QByteArray("OnlyShowIn=Other;Plasmoid;\n") << false;
    // The variable can name several desktops with colons between them. "Mine:Plasmoid" is split,
    // and one match is enough.
    QTest::newRow("only in one of the desktops") << QByteArray("Mine:Plasmoid") << QByteArray("OnlyShowIn=Plasmoid;\n") << false;
    // With no desktop set nothing can match, so OnlyShowIn hides the entry.
    QTest::newRow("only somewhere, no desktop set") << QByteArray() << QByteArray("OnlyShowIn=Plasmoid;\n") << true;
    QTest::newRow("not in this desktop") << QByteArray("Plasmoid") << QByteArray("NotShowIn=Plasmoid;\n") << true;
    QTest::newRow("not in another desktop") << QByteArray("Plasmoid") << QByteArray("NotShowIn=Other;\n") << false;
    QTest::newRow("hidden from menus") << QByteArray("Plasmoid") << QByteArray("NoDisplay=true\n") << true;
}

void tst_ZService::showIn()
{
    QFETCH(QByteArray, desktops);
    QFETCH(QByteArray, keys);
    QFETCH(bool, noDisplay);

    ServiceFixture fixture;
    // An empty row leaves the variable as it is, because setting it to an empty value would not be
    // the same as having none. The change has to come before the lookup that evaluates it.
    if (!desktops.isEmpty()) {
        qputenv("XDG_CURRENT_DESKTOP", desktops);
    }
    fixture.write(fixture.userApplications(), QStringLiteral("shown.desktop"), ServiceFixture::application("Shown", QByteArray(), keys));
    const ZService::Ptr service = ZService::serviceByDesktopName(QStringLiteral("shown"));
    // Being kept out of menus does not make a service disappear: the lookup finds it in the hidden
    // rows too, and only the flag differs.
    QVERIFY(service);
    QCOMPARE(service->noDisplay(), noDisplay);
}

void tst_ZService::brokenFilesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("warning");

    QTest::newRow("empty") << QByteArray() << "is no desktop entry file";
    // The literal is split after "\x7f" because a hex escape takes in all hex digits that follow,
    // and the "E" is one. The length is given since the data contains zero bytes, at which it
    // would otherwise be cut: 15 bytes as written plus the literal's closing zero make 16.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe[\0\n", 16) << "is no desktop entry file";
    QTest::newRow("other group only") << QByteArray("[Something Else]\nType=Application\nName=X\nExec=x\n") << "is no desktop entry file";
    QTest::newRow("no type") << QByteArray("[Desktop Entry]\nName=X\nExec=x\n") << "has no Type entry";
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n") << "has no Name entry";
    QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nType=Application\nName=X\n") << "has no Exec entry";
    // A command of nothing but blanks counts as missing.
    QTest::newRow("blank exec") << QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=  \n") << "has no Exec entry";
    QTest::newRow("unknown type") << QByteArray("[Desktop Entry]\nType=Gadget\nName=X\nExec=x\n") << "is of type Gadget";
    // Without the closing bracket the line opens no group, so the keys after it belong to no
    // desktop entry and the message is the one for a foreign file.
    QTest::newRow("broken header") << QByteArray("[Desktop Entry\nType=Application\nName=X\nExec=x\n") << "is no desktop entry file";
}

// A good file lies next to the broken one in each row, to show that a failure costs just the file
// concerned and the rest of the folder is still read.
void tst_ZService::brokenFilesAreSkipped()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, warning);

    ServiceFixture fixture;
    fixture.write(fixture.userApplications(), QStringLiteral("good.desktop"), ServiceFixture::application("Good", "text/plain;"));
    fixture.write(fixture.userApplications(), QStringLiteral("broken.desktop"), contents);
    // The test fails if this message never arrives, so the reason for skipping is checked as well
    // as the skipping. The warning is escaped because it is plain text, not a pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping desktop file .*broken.desktop.*") + QRegularExpression::escape(warning)));
    const ZService::List all = ZService::allServices();
    QCOMPARE(ServiceFixture::ids(all), QStringList{QStringLiteral("good.desktop")});
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("broken")));
}

void tst_ZService::unreadableEntriesAreSkipped()
{
    ServiceFixture fixture;
    fixture.write(fixture.userApplications(), QStringLiteral("good.desktop"), ServiceFixture::application("Good"));
    // A pipe named like a desktop file must not hang the registry.
    const QByteArray pipe = QFile::encodeName(fixture.userApplications() + QLatin1String("/pipe.desktop"));
    // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
    // does here. The registry therefore has to recognise it before it reads.
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    // A folder link back to itself must not loop.
    QVERIFY(QFile::link(fixture.userApplications(), fixture.userApplications() + QLatin1String("/loop")));
    // Two messages are expected for the pipe. This pattern would match either of them, so it is
    // registered first, for the earlier message, and the stricter one follows.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pipe.desktop")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping desktop file .*pipe.desktop")));
    // Just one id may come back. Had the link been followed, the good file would be found a second
    // time below "loop".
    QCOMPARE(ServiceFixture::ids(ZService::allServices()), QStringList{QStringLiteral("good.desktop")});
}

void tst_ZService::legacyServices()
{
    ServiceFixture fixture;
    // Gives the plug-in types from three places, the argument of legacyService(), a ServiceTypes
    // line and a MimeType line, to see how they are merged.
    fixture.write(fixture.systemData(), QStringLiteral("zservices5/plugin.desktop"),
                  ServiceFixture::legacyService("Plug-in", "ZFileItemAction/Plugin", "ServiceTypes=ThumbCreator\nMimeType=image/png;\nX-Oprel-Library=plugin\nX-Oprel-PluginKeyword=one\n"));
    // This file describes a service type, not a service, and must not appear in the list.
    fixture.write(fixture.systemData(), QStringLiteral("zservices5/type.desktop"), "[Desktop Entry]\nType=ServiceType\nX-Oprel-ServiceType=ThumbCreator\n");
    // An application does not become a service by lying in zservices5. The warning says "service
    // file", where the one for applications folders says "desktop file".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping service file .*notaservice.desktop.* is not of type Service")));
    fixture.write(fixture.systemData(), QStringLiteral("zservices5/notaservice.desktop"), ServiceFixture::application("App"));

    const ZService::List all = ZService::allServices();
    QCOMPARE(ServiceFixture::ids(all), QStringList{QStringLiteral("plugin.desktop")});
    const ZService::Ptr plugin = all.first();
    // The order is part of the check: first the ServiceTypes line, then the type given to
    // legacyService(), and the MIME type last.
    QCOMPARE(plugin->serviceTypes(), (QStringList{QStringLiteral("ThumbCreator"), QStringLiteral("ZFileItemAction/Plugin"), QStringLiteral("image/png")}));
    QVERIFY(plugin->hasServiceType(QStringLiteral("ThumbCreator")));
    QVERIFY(!plugin->hasServiceType(QStringLiteral("Application")));
    QCOMPARE(plugin->library(), QStringLiteral("plugin"));
    // The short name "Library" answers with the value of the file's X-Oprel-Library line.
    QCOMPARE(plugin->property(QStringLiteral("Library")).toString(), QStringLiteral("plugin"));
    QCOMPARE(plugin->pluginKeyword(), QStringLiteral("one"));
    // The property gives the merged list of three, not the single "ThumbCreator" that the file's
    // line of that name holds.
    QCOMPARE(plugin->property(QStringLiteral("ServiceTypes")).toStringList(), plugin->serviceTypes());
}

void tst_ZService::newServicePath()
{
    ServiceFixture fixture;
    QString menuId;
    // With nothing in the way the name is used without a number, and menuId is filled in to match
    // the path.
    const QString first = ZService::newServicePath(false, QStringLiteral("mytool"), &menuId);
    QCOMPARE(first, fixture.userApplications() + QLatin1String("/mytool.desktop"));
    QCOMPARE(menuId, QStringLiteral("mytool.desktop"));

    fixture.write(fixture.userApplications(), QStringLiteral("mytool.desktop"), ServiceFixture::application("Mytool"));
    // Taken by an installed service of a system folder too.
    fixture.write(fixture.systemApplications(), QStringLiteral("mytool-2.desktop"), ServiceFixture::application("Mytool 2"));
    // Names the caller has handed out but not written yet. Here "mytool" is taken by the user's
    // file, "-2" by the system folder and "-3" by this list, so the next call arrives at "-4".
    const QStringList reserved{QStringLiteral("mytool-3.desktop")};
    QCOMPARE(ZService::newServicePath(false, QStringLiteral("mytool"), &menuId, &reserved), fixture.userApplications() + QLatin1String("/mytool-4.desktop"));
    QCOMPARE(menuId, QStringLiteral("mytool-4.desktop"));

    // A typed name cannot lead the file out of the folder.
    QCOMPARE(ZService::newServicePath(true, QStringLiteral("../../evil"), &menuId), fixture.userApplications() + QLatin1String("/_._.._evil.desktop"));
    // A leading dot and each slash become an underscore, while other dots stay. "../../evil" above
    // thus turns into "_._.._evil", a plain file name, and ".hidden" into "_hidden", which file
    // listings do not hide.
    QCOMPARE(ZService::newServicePath(true, QStringLiteral(".hidden"), &menuId), fixture.userApplications() + QLatin1String("/_hidden.desktop"));
    // An empty name falls back to "service".
    QCOMPARE(ZService::newServicePath(true, QString(), &menuId), fixture.userApplications() + QLatin1String("/service.desktop"));

    // What the open-with dialog does with it: write it, then find it.
    const QString path = ZService::newServicePath(false, QStringLiteral("typed"), &menuId);
    {
        ZDesktopFile file(path);
        ZConfigGroup group = file.desktopGroup();
        group.writeEntry("Type", "Application");
        group.writeEntry("Name", "typed");
        group.writeEntry("Exec", "typed %u");
        group.writeEntry("NoDisplay", true);
        group.writeXdgListEntry("MimeType", QStringList{QStringLiteral("x-scheme-handler/gopher")});
        // Syncing explicitly puts the file on disk before the lookup and lets the test see a
        // failed write.
        QVERIFY(file.sync());
    }
    // The menu id handed out before the file existed must be the one the registry works out from
    // the finished file.
    const ZService::Ptr written = ZService::serviceByMenuId(menuId);
    QVERIFY(written);
    QVERIFY(written->noDisplay());
    QCOMPARE(written->entryPath(), path);
}

// Goes through the kinds of change the registry has to notice by itself; no call here tells it to
// read again.
void tst_ZService::writtenFilesCountAtNextLookup()
{
    ServiceFixture fixture;
    // A failed lookup comes first on purpose: the registry now has a state without the file, and
    // the next lookup must not answer from it.
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("fresh")));
    const QString path = fixture.write(fixture.userApplications(), QStringLiteral("fresh.desktop"), ServiceFixture::application("Fresh"));
    QCOMPARE(ZService::serviceByDesktopName(QStringLiteral("fresh"))->name(), QStringLiteral("Fresh"));

    // Written again at once, through the configuration library.
    {
        ZDesktopFile file(path);
        file.desktopGroup().writeEntry("Name", "Renamed");
        QVERIFY(file.sync());
    }
    // The two writes follow each other so closely that the file's time may not tell them apart,
    // yet the new name has to show.
    QCOMPARE(ZService::serviceByDesktopName(QStringLiteral("fresh"))->name(), QStringLiteral("Renamed"));

    // A new subfolder and a file in it.
    fixture.write(fixture.userApplications(), QStringLiteral("more/deeper.desktop"), ServiceFixture::application("Deeper"));
    QCOMPARE(ZService::serviceByStorageId(QStringLiteral("more-deeper.desktop"))->name(), QStringLiteral("Deeper"));

    // A system folder that did not exist before.
    fixture.write(fixture.systemApplications(1), QStringLiteral("late.desktop"), ServiceFixture::application("Late"));
    // The registry must also watch for folders that were missing when it last looked.
    QVERIFY(ZService::serviceByDesktopName(QStringLiteral("late")));

    QVERIFY(QFile::remove(path));
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("fresh")));

    // The folders the environment names are read anew when it changes.
    QTemporaryDir other;
    fixture.write(other.path(), QStringLiteral("applications/elsewhere.desktop"), ServiceFixture::application("Elsewhere"));
    // Kept so that the old value can be put back below and the return to the former folders
    // checked too.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(other.path()));
    QVERIFY(ZService::serviceByDesktopName(QStringLiteral("elsewhere")));
    // Its folder is no longer named by the variable, so the service must go even though its file
    // still exists.
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("late")));
    qputenv("XDG_DATA_DIRS", dataDirs);
    QVERIFY(!ZService::serviceByDesktopName(QStringLiteral("elsewhere")));
}

// The counterpart of the previous test: noticing changes must not mean reading the folders at each
// lookup. buildCount() makes the readings visible.
void tst_ZService::unchangedFoldersAreNotReadAgain()
{
    ServiceFixture fixture;
    fixture.write(fixture.userApplications(), QStringLiteral("steady.desktop"), ServiceFixture::application("Steady"));
    ZServiceRegistry *registry = ZServiceRegistry::instance();
    // Right after a change the times on disk cannot be trusted yet, so the
    // folders are read at each lookup for a moment.
    QTRY_VERIFY([registry] {
        // True once a lookup leaves the counter alone, meaning the folders were not read for it.
        // QTRY_VERIFY evaluates the lambda again until that happens or its time runs out.
        const int before = registry->buildCount();
        ZService::serviceByDesktopName(QStringLiteral("steady"));
        return registry->buildCount() == before;
    }());
    // Taken only after things have settled, otherwise the readings of the first moments would be
    // counted against the loop below.
    const int builds = registry->buildCount();
    for (int i = 0; i < 20; ++i) {
        QVERIFY(ZService::serviceByDesktopName(QStringLiteral("steady")));
    }
    QCOMPARE(registry->buildCount(), builds);

    fixture.write(fixture.userApplications(), QStringLiteral("another.desktop"), ServiceFixture::application("Another"));
    QVERIFY(ZService::serviceByDesktopName(QStringLiteral("another")));
    // Shows that the counter does move when something changes, without which the equality above
    // would prove little.
    QVERIFY(registry->buildCount() > builds);
}

// Four threads look up and change the same service while this one keeps adding files. Lookups must
// neither fail for a moment while the registry is rebuilt nor see what other threads did to their
// copies.
void tst_ZService::lookupsFromSeveralThreads()
{
    ServiceFixture fixture;
    fixture.write(fixture.userApplications(), QStringLiteral("shared.desktop"), ServiceFixture::application("Shared", "text/plain;"));
    std::atomic<bool> stop{false};
    // Threads count failures here instead of using QVERIFY, which on failure would merely return
    // from the lambda. The total is checked after they have ended.
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The lambda refers to local variables of this function, so the threads must be joined
        // before it returns.
        threads.emplace_back([&stop, &misses] {
            while (!stop.load()) {
                // Each thread changes its own copies only.
                const ZService::Ptr service = ZService::serviceByDesktopName(QStringLiteral("shared"));
                if (!service || service->name() != QLatin1String("Shared")) {
                    ++misses;
                    // Skips the rest of the round, since the pointer may be null.
                    continue;
                }
                service->setExec(QStringLiteral("mine"));
                (void)service->actions();
            }
        });
    }
    // The folders change under the lookups, so that snapshots are replaced
    // while other threads still use the old ones.
    for (int i = 0; i < 30; ++i) {
        fixture.write(fixture.userApplications(), QStringLiteral("extra%1.desktop").arg(i), ServiceFixture::application("Extra"));
    }
    stop = true;
    for (std::thread &thread : threads) {
        // Must happen before misses is compared, to have the final number, and before the vector
        // goes away, since destroying a thread that is still joinable ends the program.
        thread.join();
    }
    QCOMPARE(misses.load(), 0);
    // The 30 extra files, numbered 0 to 29, plus the shared one.
    QCOMPARE(ZService::allServices().size(), 31);
    // The threads have set "mine" many times over; the registry still gives the command from the
    // file.
    QCOMPARE(ZService::serviceByDesktopName(QStringLiteral("shared"))->exec(), QStringLiteral("shared %U"));
}

// A class with Q_OBJECT that is defined in a .cpp file needs its generated moc code included
// there, after the class definition it refers to.
VESK_TEST_MAIN(tst_ZService)
#include "tst_zservice.moc"
