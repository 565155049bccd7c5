/*
 * Drives real listers over a temporary folder tree, changes files on disk behind their backs, and
 * checks the signals, items and jobs that follow. A test makes files, opens the folder and waits
 * for that first listing, then attaches a spy, so that its log holds just what the change caused.
 * Two tests attach the spy before opening, because the opening itself is under test. The change
 * travels from ZDirWatch to the shared cache and on to each lister showing the folder, so
 * assertions look at the spy's log, the lister's items, the number of jobs and the cache's
 * records.
 */
#include "dirlisterspy.h"
#include "vesktest.h"

#include "zcoredirlister.h"
#include "zcoredirlistercache_p.h"
#include "zdirwatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using VeskTest::ListerSpy;
using VeskTest::RecordingLister;

namespace
{
// In milliseconds, so 15 seconds. The QTRY macros return as soon as their condition holds, so a
// generous limit costs time in failing runs alone, while a short one would make slow machines
// fail.
constexpr int s_timeout = 15000;

// The cache is one object shared by all listers of the process. Tests ask it for records, watch
// counts and running jobs that a lister does not show itself.
ZCoreDirListerCache *cache()
{
    return ZCoreDirListerCache::self();
}

// Builds the log expected for one complete update of a folder. With "/d" and {"itemsDeleted a"} it
// gives "started /d", "itemsDeleted a", "completed /d", "listingDirCompleted /d", "completed". The
// bare "completed" stands last, so a test that waits for it can compare the whole log afterwards.
QStringList updated(const QString &dir, const QStringList &changes)
{
    return QStringList{QStringLiteral("started ") + dir} + changes
        + QStringList{QStringLiteral("completed ") + dir, QStringLiteral("listingDirCompleted ") + dir, QStringLiteral("completed")};
}
}

// Changes made on disk reach the listers through the kernel's file
// notifications, the cache's coalescing delay and an update of the folder.
class tst_ZCoreDirListerWatch : public QObject, protected VeskTest::ListerFolder
{
    Q_OBJECT

public:
    // QObject has to stay the first base class, as moc demands; the folder helper comes second and
    // is given the same time limit the tests use for their own waits.
    tst_ZCoreDirListerWatch()
        : ListerFolder(s_timeout)
    {
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void createdFiles();
    void deletedFile();
    void replacedFile();
    void fileWrittenInPlace();
    void renamedFile();
    void filteredListersOnDeletion();
    void folderAttributesCoalesced();
    void refreshOfItemMissingFromParent();
    void deletedSubfolderShownByAnother();
    void changeInCachedFolder();
    void folderListedUnderTwoNames();
    void updateWhileListing();
    void autoUpdateSwitch();
};

// Qt Test runs this before each test function and cleanup() after each, also after a failed one,
// so no test finds files left by another.
void tst_ZCoreDirListerWatch::init()
{
    setUpFolder();
}

void tst_ZCoreDirListerWatch::cleanup()
{
    tearDownFolder();
}

// Three files made in one go must arrive as a single batch.
void tst_ZCoreDirListerWatch::createdFiles()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    ListerSpy spy(&lister, m_root);
    make(QStringLiteral("/d"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // Reports that come together make one update.
    QCOMPARE(spy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsAdded /d x,y,z"), QStringLiteral("newItems x,y,z")}));
    QCOMPARE(VeskTest::namesOf(lister.items()), QStringLiteral("a,x,y,z"));
    // One job for the opening and one for the update. Had each of the three files caused its own
    // update, there would be four.
    QCOMPARE(lister.jobs.size(), 2);
}

// Two listers on the same folder must both hear of a deletion, each through its own signals and
// with the same log.
void tst_ZCoreDirListerWatch::deletedFile()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    RecordingLister first;
    RecordingLister second;
    openAndWait(first, url(QStringLiteral("/d")));
    openAndWait(second, url(QStringLiteral("/d")));
    ListerSpy firstSpy(&first, m_root);
    ListerSpy secondSpy(&second, m_root);
    QVERIFY(QFile::remove(path(QStringLiteral("/d/a"))));
    // Waits for both spies, since nothing here fixes which of the two listers is told first.
    QTRY_VERIFY_WITH_TIMEOUT(firstSpy.contains(QStringLiteral("completed")) && secondSpy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(firstSpy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsDeleted a")}));
    QCOMPARE(secondSpy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsDeleted a")}));
    QCOMPARE(firstSpy.deleted.urlList(), QList<QUrl>{url(QStringLiteral("/d/a"))});
    QCOMPARE(VeskTest::namesOf(first.items()), QStringLiteral("b"));
}

void tst_ZCoreDirListerWatch::replacedFile()
{
    // Saved the way editors save: a new file renamed over the old one.
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    const ZFileItem before = lister.findByUrl(url(QStringLiteral("/d/a")));
    QCOMPARE(before.size(), Vesk::filesize_t(5));
    ListerSpy spy(&lister, m_root);
    // The new file is written outside "/d", so that the listed folder sees nothing but the rename,
    // and within the same temporary tree, so that the rename need not cross file systems.
    QVERIFY(VeskTest::writeFile(path(QStringLiteral("/a.new")), "longer contents\n"));
    // QFile::rename() refuses to overwrite an existing target, hence the C function, which
    // replaces it in one step. It takes encoded bytes instead of a QString.
    QVERIFY(::rename(QFile::encodeName(path(QStringLiteral("/a.new"))).constData(), QFile::encodeName(path(QStringLiteral("/d/a"))).constData()) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // The name stays, so the change counts as a refresh of "a" and not as a deletion followed by
    // an addition.
    QCOMPARE(spy.log, updated(QStringLiteral("/d"), {QStringLiteral("refreshItems a")}));
    QCOMPARE(spy.refreshed.size(), 1);
    // Each refresh is a pair of the item before and after. The first keeps the old 5 bytes
    // although the file is gone by now; "longer contents" and its line feed make the 16 of the
    // second.
    QCOMPARE(spy.refreshed.first().first.size(), Vesk::filesize_t(5));
    QCOMPARE(spy.refreshed.first().second.size(), Vesk::filesize_t(16));
    QCOMPARE(lister.findByUrl(url(QStringLiteral("/d/a"))).size(), Vesk::filesize_t(16));
}

void tst_ZCoreDirListerWatch::fileWrittenInPlace()
{
    // A download growing in its place: its item is refreshed, and the
    // folder is not listed again for it.
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    ListerSpy spy(&lister, m_root);
    // Stays open across both writes, as a running download would keep it. Each flush() hands the
    // buffered bytes to the system; without it the file on disk would not change and no
    // notification would come.
    QFile file(path(QStringLiteral("/d/a")));
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write("more\n"), qint64(5));
    QVERIFY(file.flush());
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("refreshItems a")), s_timeout);
    // The last refresh is read, not the first, because the test leaves open how many reports one
    // write causes. The size is 5 bytes from the setup plus the 5 of "more" and its line feed.
    QCOMPARE(spy.refreshed.last().second.size(), Vesk::filesize_t(10));
    QCOMPARE(lister.findByUrl(url(QStringLiteral("/d/a"))).size(), Vesk::filesize_t(10));

    // Later writes come as later refreshes, the writer still at work.
    QCOMPARE(file.write("and more\n"), qint64(9));
    QVERIFY(file.flush());
    // Waits for the size, not for a log entry: "refreshItems a" is in the log since the first
    // write and would be found at once. 10 bytes plus 9 give 19.
    QTRY_COMPARE_WITH_TIMEOUT(lister.findByUrl(url(QStringLiteral("/d/a"))).size(), Vesk::filesize_t(19), s_timeout);
    file.close();
    // The opening remains the sole job, which shows that the item was refreshed by itself without
    // listing the folder again.
    QCOMPARE(lister.jobs.size(), 1);
    QVERIFY(!spy.contains(QStringLiteral("completed")));
    QCOMPARE(spy.log.filter(QStringLiteral("refreshItems b")).size(), 0);
}

void tst_ZCoreDirListerWatch::renamedFile()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("c")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    ListerSpy spy(&lister, m_root);
    // Within the folder a rename is told as one name gone and another come, in a single update; it
    // is no refresh, as the item's URL differs.
    QVERIFY(QFile::rename(path(QStringLiteral("/d/a")), path(QStringLiteral("/d/b"))));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // What vanished is told first.
    QCOMPARE(spy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsDeleted a"), QStringLiteral("itemsAdded /d b"), QStringLiteral("newItems b")}));
    // "b" was added last yet stands before "c": the lister hands its items out in order of URL,
    // not of arrival.
    QCOMPARE(lister.items().urlList(), (QList<QUrl>{url(QStringLiteral("/d/b")), url(QStringLiteral("/d/c"))}));
}

void tst_ZCoreDirListerWatch::filteredListersOnDeletion()
{
    // A change that takes an item through a lister's filter.
    make(QStringLiteral("/d"), {QStringLiteral("a.txt"), QStringLiteral("b.png")});
    RecordingLister all;
    RecordingLister pictures;
    // Both filters are set before the folder is opened, so they hold for the first listing as
    // well. "c.png" has to pass the name pattern and the type filter to be reported.
    pictures.setNameFilter(QStringLiteral("*.png"));
    pictures.setMimeFilter({QStringLiteral("image/png")});
    openAndWait(all, url(QStringLiteral("/d")));
    openAndWait(pictures, url(QStringLiteral("/d")));
    ListerSpy allSpy(&all, m_root);
    ListerSpy picturesSpy(&pictures, m_root);
    QVERIFY(QFile::rename(path(QStringLiteral("/d/a.txt")), path(QStringLiteral("/d/c.png"))));
    QTRY_VERIFY_WITH_TIMEOUT(allSpy.contains(QStringLiteral("completed")) && picturesSpy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(allSpy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsDeleted a.txt"), QStringLiteral("itemsAdded /d c.png"), QStringLiteral("newItems c.png")}));
    // It never showed "a.txt", so it is not told of its going.
    QCOMPARE(picturesSpy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsAdded /d c.png"), QStringLiteral("newItems c.png")}));
}

void tst_ZCoreDirListerWatch::folderAttributesCoalesced()
{
    // A name with a slash at its end makes a subfolder, the others make files.
    make(QStringLiteral("/p"), {QStringLiteral("s/"), QStringLiteral("t")});
    make(QStringLiteral("/p/s"), {QStringLiteral("f")});
    RecordingLister parent;
    RecordingLister child;
    // Both folders are open at once, so "s" is known twice: as an item in the parent's listing and
    // as the root item of the child's.
    openAndWait(parent, url(QStringLiteral("/p")));
    openAndWait(child, url(QStringLiteral("/p/s")));
    // The child's root item is the parent's item of the folder.
    QCOMPARE(child.rootItem().url(), url(QStringLiteral("/p/s")));
    ListerSpy parentSpy(&parent, m_root);
    ListerSpy childSpy(&child, m_root);

    // Two changes within the delay: one refresh, one pair.
    QFile folder(path(QStringLiteral("/p/s")));
    // Sets 0700 and right after it 0750. The folder starts at 0755, and the single refresh
    // expected below runs from 0755 to 0750; the 0700 in between must not be seen.
    QVERIFY(folder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(folder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    QTRY_VERIFY_WITH_TIMEOUT(parentSpy.contains(QStringLiteral("refreshItems s")), s_timeout);
    QTRY_VERIFY_WITH_TIMEOUT(childSpy.contains(QStringLiteral("completed")), s_timeout);
    // The parent gets the refreshed item and nothing more, with no "started" or "completed", so it
    // was not listed again. The child, by contrast, ends its log with an update of its own folder.
    QCOMPARE(parentSpy.log, QStringList{QStringLiteral("refreshItems s")});
    QCOMPARE(parentSpy.refreshed.size(), 1);
    QCOMPARE(parentSpy.refreshed.first().second.permissions(), mode_t(0750));
    QCOMPARE(parentSpy.refreshed.first().first.permissions(), mode_t(0755));
    QCOMPARE(childSpy.log.first(), QStringLiteral("refreshItems s"));
    QCOMPARE(childSpy.log.count(QStringLiteral("refreshItems s")), 1);
    QCOMPARE(child.rootItem().permissions(), mode_t(0750));
    QCOMPARE(parent.findByUrl(url(QStringLiteral("/p/s"))).permissions(), mode_t(0750));
    QCOMPARE(VeskTest::namesOf(parent.items()), QStringLiteral("s,t"));
}

void tst_ZCoreDirListerWatch::refreshOfItemMissingFromParent()
{
    // The parent does not update itself, so it never learns of "s"; the
    // refreshed folder item must not replace one of its neighbours.
    make(QStringLiteral("/p"), {QStringLiteral("r"), QStringLiteral("t")});
    RecordingLister parent;
    // Must come before the folder is opened and "s" is made, or the parent would learn of "s" and
    // the case under test would not arise.
    parent.setAutoUpdate(false);
    openAndWait(parent, url(QStringLiteral("/p")));
    make(QStringLiteral("/p"), {QStringLiteral("s/")});
    RecordingLister child;
    openAndWait(child, url(QStringLiteral("/p/s")));
    ListerSpy childSpy(&child, m_root);

    QVERIFY(QFile(path(QStringLiteral("/p/s"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QTRY_VERIFY_WITH_TIMEOUT(childSpy.contains(QStringLiteral("completed")), s_timeout);
    QTRY_COMPARE_WITH_TIMEOUT(child.rootItem().permissions(), mode_t(0700), s_timeout);
    // In order of URL "s" belongs between "r" and "t". An update that looks up the place for "s"
    // without checking what it finds there would overwrite "t", so the list is compared whole and
    // "t" is looked up once more.
    QCOMPARE(parent.items(ZCoreDirLister::AllItems).urlList(), (QList<QUrl>{url(QStringLiteral("/p/r")), url(QStringLiteral("/p/t"))}));
    QVERIFY(!parent.findByUrl(url(QStringLiteral("/p/t"))).isNull());
}

void tst_ZCoreDirListerWatch::deletedSubfolderShownByAnother()
{
    make(QStringLiteral("/p"), {QStringLiteral("s/"), QStringLiteral("t")});
    make(QStringLiteral("/p/s"), {QStringLiteral("f")});
    RecordingLister parent;
    RecordingLister child;
    openAndWait(parent, url(QStringLiteral("/p")));
    openAndWait(child, url(QStringLiteral("/p/s")));
    ListerSpy parentSpy(&parent, m_root);
    ListerSpy childSpy(&child, m_root);

    // Removes "f" and then the folder itself, while one lister shows the folder and another shows
    // its parent.
    QVERIFY(QDir(path(QStringLiteral("/p/s"))).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(child.directories().isEmpty(), s_timeout);
    QVERIFY(childSpy.contains(QStringLiteral("itemsDeleted s")));
    QVERIFY(childSpy.contains(QStringLiteral("clear")));
    QVERIFY(child.rootItem().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(parentSpy.contains(QStringLiteral("itemsDeleted s")), s_timeout);
    // The parent lists "s" and the cache holds "s" as a folder of its own, yet the parent must be
    // told of its end once.
    QCOMPARE(parentSpy.log.count(QStringLiteral("itemsDeleted s")), 1);
    QCOMPARE(VeskTest::namesOf(parent.items()), QStringLiteral("t"));
    // A deleted folder may be kept neither among the listed records nor among the cached ones, or
    // a later opening would show files that are gone. The watch may end a little later, hence the
    // wait.
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/p/s"))));
    QVERIFY(!cache()->isCachedUnused(url(QStringLiteral("/p/s"))));
    QTRY_VERIFY_WITH_TIMEOUT(!ZDirWatch::self()->contains(path(QStringLiteral("/p/s"))), s_timeout);
}

void tst_ZCoreDirListerWatch::changeInCachedFolder()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    make(QStringLiteral("/other"), {});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    // Opening another folder in the same lister leaves "/d" without a viewer. Its record moves to
    // the cache and is still watched at first, as the next check shows.
    openAndWait(lister, url(QStringLiteral("/other")));
    QVERIFY(ZDirWatch::self()->contains(path(QStringLiteral("/d"))));

    // Only marked: nothing is listed behind the views' backs.
    make(QStringLiteral("/d"), {QStringLiteral("new")});
    // The first report of a change ends the watch: the record is marked out of date, and further
    // changes could tell nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(!ZDirWatch::self()->contains(path(QStringLiteral("/d"))), s_timeout);
    const DirRecord *record = cache()->recordFor(url(QStringLiteral("/d")));
    QVERIFY(record);
    QVERIFY(!record->upToDate);
    QVERIFY(!record->watchedInCache);
    QCOMPARE(cache()->activeJobCount(), 0);

    RecordingLister second;
    // Attached before openUrl(), so that "clear" and the first "started" are caught as well.
    ListerSpy spy(&second, m_root);
    second.openUrl(url(QStringLiteral("/d")));
    // Counts whole log entries, so "completed /d" is not included. The first "completed" ends the
    // showing of the cached items, the second the update that brings "new".
    QTRY_VERIFY_WITH_TIMEOUT(spy.log.count(QStringLiteral("completed")) == 2, s_timeout);
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started /d"),
                          QStringLiteral("itemsAdded /d a"),
                          QStringLiteral("newItems a"),
                          QStringLiteral("completed /d"),
                          QStringLiteral("listingDirCompleted /d"),
                          QStringLiteral("completed")})
                 + updated(QStringLiteral("/d"), {QStringLiteral("itemsAdded /d new"), QStringLiteral("newItems new")}));
    // One job for two rounds of signals: the cached "a" was shown without listing, and only the
    // update read the folder.
    QCOMPARE(second.jobs.size(), 1);
    QVERIFY(ZDirWatch::self()->contains(path(QStringLiteral("/d"))));
}

void tst_ZCoreDirListerWatch::folderListedUnderTwoNames()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    // A symbolic link, so both URLs lead to the same folder on disk while the listers hold them as
    // two different folders.
    QVERIFY(QFile::link(path(QStringLiteral("/d")), path(QStringLiteral("/link"))));
    RecordingLister viaLink;
    RecordingLister direct;
    openAndWait(viaLink, url(QStringLiteral("/link")));
    openAndWait(direct, url(QStringLiteral("/d")));
    ListerSpy linkSpy(&viaLink, m_root);
    ListerSpy directSpy(&direct, m_root);
    make(QStringLiteral("/d"), {QStringLiteral("b")});
    QTRY_VERIFY_WITH_TIMEOUT(linkSpy.contains(QStringLiteral("completed")) && directSpy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(linkSpy.log, updated(QStringLiteral("/link"), {QStringLiteral("itemsAdded /link b"), QStringLiteral("newItems b")}));
    QCOMPARE(directSpy.log, updated(QStringLiteral("/d"), {QStringLiteral("itemsAdded /d b"), QStringLiteral("newItems b")}));
    // The item carries the name under which its lister opened the folder. Reporting "/d/b" here
    // would give this view an item outside its own folder.
    QCOMPARE(linkSpy.added.first().url(), url(QStringLiteral("/link/b")));
}

void tst_ZCoreDirListerWatch::updateWhileListing()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    lister.openUrl(url(QStringLiteral("/d")));
    // Asked for while the first listing has not yet returned to the event loop, so it must wait
    // its turn. The count of one active job shows that no second listing runs beside the first.
    lister.updateDirectory(url(QStringLiteral("/d")));
    QCOMPARE(cache()->activeJobCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(spy.log.count(QStringLiteral("completed")) == 2, s_timeout);
    // The listing ends with its full set of signals before the update starts. The update finds
    // nothing new and so has no entries between "started" and "completed".
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started /d"),
                          QStringLiteral("itemsAdded /d a"),
                          QStringLiteral("newItems a"),
                          QStringLiteral("completed /d"),
                          QStringLiteral("listingDirCompleted /d"),
                          QStringLiteral("completed")})
                 + updated(QStringLiteral("/d"), {}));
    QCOMPARE(lister.jobs.size(), 2);
    QVERIFY(lister.isFinished());
}

void tst_ZCoreDirListerWatch::autoUpdateSwitch()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister lister;
    lister.setAutoUpdate(false);
    openAndWait(lister, url(QStringLiteral("/d")));
    QVERIFY(!ZDirWatch::self()->contains(path(QStringLiteral("/d"))));
    // The cast is needed because QCOMPARE wants both sides to have the same type.
    QCOMPARE(cache()->recordInUse(url(QStringLiteral("/d")))->watchCount, qint16(0));
    lister.setAutoUpdate(true);
    QVERIFY(ZDirWatch::self()->contains(path(QStringLiteral("/d"))));
    // Switching on twice must count once. With a count of two, the single switching off at the end
    // would leave the folder watched.
    lister.setAutoUpdate(true);
    QCOMPARE(cache()->recordInUse(url(QStringLiteral("/d")))->watchCount, qint16(1));

    ListerSpy spy(&lister, m_root);
    make(QStringLiteral("/d"), {QStringLiteral("b")});
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QVERIFY(spy.contains(QStringLiteral("itemsAdded /d b")));
    lister.setAutoUpdate(false);
    QVERIFY(!ZDirWatch::self()->contains(path(QStringLiteral("/d"))));
}

VESK_TEST_MAIN(tst_ZCoreDirListerWatch)

#include "tst_zcoredirlisterwatch.moc"
