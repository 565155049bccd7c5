/*
 * Runs ZCoreDirLister and the cache behind it on small real folders and checks both what listers
 * are told and what the cache keeps. A typical test fills a folder below m_root, attaches a
 * ListerSpy that logs signals as text, opens the folder and waits in the event loop for
 * "completed", then compares the whole log. The cache is one object shared by the listers of the
 * process, so many tests also look at its records, watch counts and tables of listing and holding
 * listers. The first test depends on running before any lister exists.
 */
#include "dirlisterspy.h"
#include "vesktest.h"

#include "veskerror.h"
#include "zcoredirlister.h"
#include "zcoredirlistercache_p.h"
#include "zdirwatch.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VeskTest::ListerSpy;
using VeskTest::RecordingLister;

namespace
{
// Upper bound in milliseconds for one wait. The waits poll and go on as soon as their condition
// holds, so a large value only costs time when a test fails.
constexpr int s_timeout = 20000;

// Shortcut to the cache shared by the process. The first test asks ZCoreDirListerCache::exists()
// instead of calling this, as it checks that no cache has been made.
ZCoreDirListerCache *cache()
{
    return ZCoreDirListerCache::self();
}

// Builds the exact log of one folder listed in a single batch. The order is part of the check:
// items are told per folder and then as a whole, and the completion of the folder comes before the
// general "completed". The names are joined by commas in sorted order, as in "a,b,sub".
QStringList completedListing(const QString &dir, const QString &names)
{
    return {QStringLiteral("started ") + dir,
            QStringLiteral("itemsAdded ") + dir + QLatin1Char(' ') + names,
            QStringLiteral("newItems ") + names,
            QStringLiteral("completed ") + dir,
            QStringLiteral("listingDirCompleted ") + dir,
            QStringLiteral("completed")};
}

// openUrl() without Keep first drops what the lister showed.
QStringList openedListing(const QString &dir, const QString &names)
{
    // One entry more than completedListing(), so seven in all; openUrlWithKeepAppliesChanges()
    // relies on that count.
    return QStringList{QStringLiteral("clear")} + completedListing(dir, names);
}
}

// Qt Test calls the private slots in the order they are declared, which is what puts
// cachedItemForUrlMakesNoCache() first; new tests belong below it. QObject has to stay the first
// base class for moc, and because the class is declared in a .cpp the moc output is included at
// the end. ListerFolder supplies the helpers for folders, paths and waiting.
class tst_ZCoreDirLister : public QObject, protected VeskTest::ListerFolder
{
    Q_OBJECT

public:
    tst_ZCoreDirLister()
        : ListerFolder(s_timeout)
    {
    }

private Q_SLOTS:
    // Must run first: nothing has made the cache yet.
    void cachedItemForUrlMakesNoCache();

    // init() and cleanup() run around each test function and around each row of a data-driven one.
    // They therefore also run around the first test, so setting up the folder must not make the
    // cache.
    void init();
    void cleanup();

    void listsFolder();
    void listsLargeFolderSorted();
    void recordMergesBatches_data();
    void recordMergesBatches();
    void normalisesUrl_data();
    void normalisesUrl();
    void twoListersShareOneJob();
    void releasedFolderServedFromCache();
    void leastRecentlyReleasedFolderIsDropped();
    void droppedFolderOfManyItemsFreesThem();
    void reopenWithKeep();
    void failedListing();
    void stopOneOfTwoSharingListers();
    void stopDuringCachedDelivery();
    void filters_data();
    void filters();
    void hiddenFileList();
    void hiddenFileListThatIsNoFile();
    void hiddenFileListTooLarge();
    void emitChangesDotFiles();
    void emitChangesKeepsFoldersApart();
    void openUrlWithKeepAppliesChanges();
    void findItems();
    void requestMimeTypesDropsFolders();
    void forgetDirsWhileListing();
    void forgetDirsOfSharedFolder();
    void deleteOtherListerFromCompletion();
    void deleteListerDuringCachedDelivery();
    void deleteListerFromStarted();
    void deleteListerFromCanceled();
};

// Looking up an item must not make the cache as a side effect: with no cache there is nothing to
// find, so a null item is the full answer. The check after the lookup proves it, and the last
// block shows that constructing a lister is what makes the cache.
void tst_ZCoreDirLister::cachedItemForUrlMakesNoCache()
{
    QVERIFY(!ZCoreDirListerCache::exists());
    QVERIFY(ZCoreDirLister::cachedItemForUrl(QUrl::fromLocalFile(QDir::tempPath())).isNull());
    QVERIFY(!ZCoreDirListerCache::exists());
    {
        ZCoreDirLister lister;
        QVERIFY(ZCoreDirListerCache::exists());
    }
}

void tst_ZCoreDirLister::init()
{
    setUpFolder();
}

void tst_ZCoreDirLister::cleanup()
{
    tearDownFolder();
}

// Follows one plain listing from start to end: the signals in order, the state of the lister
// before and after, and the record it leaves in the cache.
void tst_ZCoreDirLister::listsFolder()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("sub/")});
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    // A lister that has opened nothing counts as finished, so isFinished() alone does not tell
    // that a folder was listed.
    QVERIFY(lister.isFinished());
    lister.openUrl(url(QStringLiteral("/d")));
    // The event loop has not run since openUrl(), so these two entries were told from inside the
    // call. Items and completion need the loop.
    QCOMPARE(spy.log, (QStringList{QStringLiteral("clear"), QStringLiteral("started /d")}));
    QVERIFY(!lister.isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, openedListing(QStringLiteral("/d"), QStringLiteral("a,b,sub")));
    QVERIFY(lister.isFinished());
    QCOMPARE(lister.url(), url(QStringLiteral("/d")));
    QCOMPARE(lister.directories(), QList<QUrl>{url(QStringLiteral("/d"))});
    QCOMPARE(lister.rootItem().url(), url(QStringLiteral("/d")));
    QVERIFY(lister.rootItem().isDir());
    QCOMPARE(lister.jobs.size(), 1);

    // recordInUse() gives null for a folder that no lister uses; the pointer is checked before its
    // fields are read.
    const DirRecord *record = cache()->recordInUse(url(QStringLiteral("/d")));
    QVERIFY(record);
    QVERIFY(record->upToDate);
    // The count goes up by one for each lister that shows the folder, not for each signal or
    // listing; with two listers it is 2, as in twoListersShareOneJob().
    QCOMPARE(record->watchCount, qint16(1));
    QVERIFY(ZDirWatch::self()->contains(path(QStringLiteral("/d"))));
    // Kept sorted by URL.
    QCOMPARE(record->items().urlList(), (QList<QUrl>{url(QStringLiteral("/d/a")), url(QStringLiteral("/d/b")), url(QStringLiteral("/d/sub"))}));
}

void tst_ZCoreDirLister::listsLargeFolderSorted()
{
    // Many batches, merged into one list sorted by URL.
    QVERIFY(QDir().mkpath(path(QStringLiteral("/big"))));
    QList<QUrl> expected;
    for (int i = 0; i < 1500; ++i) {
        // Makes the files in scattered order without repeats. 7919 shares no factor with 1500, so
        // i from 0 to 1499 gives each number from 0 to 1499 once: 0, 419, 838, 1257, 176 and so
        // on. A repeated name would leave fewer than 1500 files and fail the count below.
        const QString name = QStringLiteral("f%1").arg((i * 7919) % 1500);
        QVERIFY(VeskTest::writeFile(path(QStringLiteral("/big/") + name), QByteArray()));
        expected.append(url(QStringLiteral("/big/") + name));
    }
    // Sorted by QUrl's own order, not by number: "f10" comes before "f2". The lister's items have
    // to follow the same order.
    std::sort(expected.begin(), expected.end());
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    lister.openUrl(url(QStringLiteral("/big")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // Counts what was told in signals, while the next line checks what the lister holds; an item
    // told twice would show here.
    QCOMPARE(spy.added.size(), 1500);
    QCOMPARE(lister.items().urlList(), expected);
    // Looks up a name from the middle of the list, then one just past the range: the numbers stop
    // at 1499, so "f1500" was never written and the answer must be a null item.
    QCOMPARE(lister.findByUrl(url(QStringLiteral("/big/f777"))).name(), QStringLiteral("f777"));
    QVERIFY(lister.findByUrl(url(QStringLiteral("/big/f1500"))).isNull());
}

void tst_ZCoreDirLister::recordMergesBatches_data()
{
    QTest::addColumn<QList<QStringList>>("batches");
    // Whether the items are read after each batch (merging it at once).
    QTest::addColumn<bool>("readBetween");
    // Whether the items are made as a listing makes them: from entries
    // with names, below the folder's URL; else from URLs of their own.
    QTest::addColumn<bool>("fromEntries");
    // The second batch belongs wholly behind the first, so the merged list is the two put end to
    // end.
    const QList<QStringList> ordered{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}};
    // Items of later batches fall between earlier ones. The merged names are a, b, c, ca, d, e, f,
    // g, z, with "ca" from the third batch between "c" and "d".
    const QList<QStringList> interleaved{{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("f")},
                                         {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("g")},
                                         {QStringLiteral("ca"), QStringLiteral("z")}};
    // Later batches belong ahead of what is there already: "a" goes before "x", then "b" and "c"
    // go between "a" and "x", giving a, b, c, x, y.
    const QList<QStringList> before{{QStringLiteral("x"), QStringLiteral("y")}, {QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("c")}};
    QTest::newRow("in order") << ordered << false << false;
    QTest::newRow("in order, read between") << ordered << true << false;
    QTest::newRow("interleaved") << interleaved << false << false;
    QTest::newRow("interleaved, read between") << interleaved << true << false;
    QTest::newRow("new ones first") << before << false << false;
    QTest::newRow("new ones first, read between") << before << true << false;
    // Names that a URL keeps encoded, and names whose order differs from
    // the order of their URLs; the merge must follow the URLs.
    QTest::newRow("names a URL encodes, from entries")
        << QList<QStringList>{{QStringLiteral("a%b"), QStringLiteral("a b"), QStringLiteral("z")},
                              {QStringLiteral("a?b"), QStringLiteral("a#b"), QStringLiteral("%41")},
                              {QStringLiteral("a\u00e9"), QStringLiteral("a\u0001"), QStringLiteral("a[1]"), QStringLiteral("A")},
                              {QStringLiteral("a%25"), QStringLiteral("a%"), QStringLiteral("a\u2044b")}}
        << false << true;
    // Mixes capitals, blanks, punctuation and letters outside ASCII. The names are unsorted within
    // a batch on purpose; the test sorts the items by URL before it hands them over.
    QTest::newRow("names kept as they are, from entries")
        << QList<QStringList>{{QStringLiteral("\u00e9t\u00e9"), QStringLiteral("Zebra"), QStringLiteral("a(1)"), QStringLiteral("a+b")},
                              {QStringLiteral("a=b"), QStringLiteral("a:b"), QStringLiteral("a@b"), QStringLiteral("a~"), QStringLiteral("\u4e2d")},
                              {QStringLiteral("A.txt"), QStringLiteral("a-b"), QStringLiteral("a_b"), QStringLiteral("a!"), QStringLiteral("a'b")},
                              {QStringLiteral("a b"), QStringLiteral("a$"), QStringLiteral("a&"), QStringLiteral("a  "), QStringLiteral(" a")}}
        << false << true;
    // Items that name URLs of their own, with queries or other folders: the
    // URLs differ in more than their paths.
    QTest::newRow("queries and other folders")
        << QList<QStringList>{{QStringLiteral("b?x=2"), QStringLiteral("b?x=1"), QStringLiteral("b")},
                              {QStringLiteral("../other/a"), QStringLiteral("b#f"), QStringLiteral("c")},
                              {QStringLiteral("sub/x"), QStringLiteral("a")}}
        << false << false;
    // The first item lies deeper than the folder itself, so a merge cannot take the first item's
    // parent for the parent of all. The result is a, sub/b, sub/x, sub/y, subway: "/" sorts before
    // "w", so "subway" comes after what is in "sub".
    QTest::newRow("first item in a subfolder")
        << QList<QStringList>{{QStringLiteral("sub/x"), QStringLiteral("sub/y")}, {QStringLiteral("a"), QStringLiteral("sub/b")}, {QStringLiteral("subway")}}
        << false << false;
}

// Drives a DirRecord directly, with no lister, job or folder on disk. Each batch goes in through
// appendListed(), and the result is compared with all URLs sorted at once, so any way of merging
// is accepted as long as the order comes out right.
void tst_ZCoreDirLister::recordMergesBatches()
{
    QFETCH(QList<QStringList>, batches);
    QFETCH(bool, readBetween);
    QFETCH(bool, fromEntries);
    const QUrl dir(QStringLiteral("vesktest:/merge"));
    DirRecord record(dir, QString());
    QList<QUrl> expected;
    for (const QStringList &batch : qAsConst(batches)) {
        ZFileItemList items;
        for (const QString &name : batch) {
            // Listed items are named by entries below the folder's URL.
            Vesk::UDSEntry entry;
            entry.fastInsert(Vesk::UDSEntry::UDS_NAME, name);
            const QUrl named(QStringLiteral("vesktest:/merge/") + name);
            items.append(fromEntries ? ZFileItem(entry, dir, false, true) : ZFileItem(named));
            // The URL is read back from the item instead of being built from the name. The test
            // thus checks the order of the URLs the items really have, whatever encoding they were
            // given.
            expected.append(items.last().url());
        }
        // appendListed() is given a batch that is sorted in itself. It has to merge sorted lists,
        // and the rows hold names in mixed order, so this step must stay.
        std::sort(items.begin(), items.end());
        record.appendListed(items);
        if (readBetween) {
            // Reading here makes the record bring its list in order before the next batch comes.
            // Without it, several batches can be waiting when the list is first read after the
            // loop.
            QVERIFY(std::is_sorted(record.items().cbegin(), record.items().cend()));
        }
    }
    std::sort(expected.begin(), expected.end());
    // Compares whole lists, so a lost or doubled item fails as well as a wrong order.
    QCOMPARE(record.items().urlList(), expected);
    // Later single items and sorted lists go to their places.
    record.insertItem(ZFileItem(QUrl(QStringLiteral("vesktest:/merge/bb"))));
    // insertSorted() gets its list in sorted order, "0" before "cb". In the row "in order" the
    // list becomes 0, a, b, bb, c, cb, d, and lowerBound() of "bb" has to give index 3.
    record.insertSorted({ZFileItem(QUrl(QStringLiteral("vesktest:/merge/0"))), ZFileItem(QUrl(QStringLiteral("vesktest:/merge/cb")))});
    expected << QUrl(QStringLiteral("vesktest:/merge/bb")) << QUrl(QStringLiteral("vesktest:/merge/0")) << QUrl(QStringLiteral("vesktest:/merge/cb"));
    std::sort(expected.begin(), expected.end());
    QCOMPARE(record.items().urlList(), expected);
    QCOMPARE(record.lowerBound(QUrl(QStringLiteral("vesktest:/merge/bb"))), int(expected.indexOf(QUrl(QStringLiteral("vesktest:/merge/bb")))));
}

// Each row pairs the path that is opened with the path under which the folder must be listed, both
// relative to the test folder.
void tst_ZCoreDirLister::normalisesUrl_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("listed");
    QTest::newRow("dot-dot") << QStringLiteral("/x/../d") << QStringLiteral("/d");
    QTest::newRow("trailing slash") << QStringLiteral("/d/") << QStringLiteral("/d");
    QTest::newRow("doubled slashes") << QStringLiteral("//d//") << QStringLiteral("/d");
    // A link is not resolved: the folder is listed as /link although its files are those of /d.
    // Resolving it would change the URLs the application sees.
    QTest::newRow("symbolic link") << QStringLiteral("/link") << QStringLiteral("/link");
}

void tst_ZCoreDirLister::normalisesUrl()
{
    QFETCH(QString, opened);
    QFETCH(QString, listed);
    make(QStringLiteral("/d"), {QStringLiteral("f")});
    // "/x" exists so that "/x/../d" also leads to /d for the file system, not just when the text
    // of the path is shortened.
    QVERIFY(QDir().mkpath(path(QStringLiteral("/x"))));
    QVERIFY(QFile::link(path(QStringLiteral("/d")), path(QStringLiteral("/link"))));

    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    QUrl openedUrl = QUrl::fromLocalFile(m_root);
    // The path is put together by hand and set as it stands, so the doubled slashes and the ".."
    // are still in the URL that openUrl() gets.
    openedUrl.setPath(openedUrl.path() + opened);
    lister.openUrl(openedUrl);
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, openedListing(listed, QStringLiteral("f")));
    QCOMPARE(lister.url(), url(listed));
    QCOMPARE(spy.added.first().url(), url(listed + QStringLiteral("/f")));
    // The record is found under the cleaned URL. Were it kept under the URL as opened, "/d" and
    // "/d/" would be two records of one folder.
    QVERIFY(cache()->recordInUse(url(listed)));
}

// Two listers open the same folder before the event loop runs. The cache must run a single job for
// both, yet give each of them the full set of signals.
void tst_ZCoreDirLister::twoListersShareOneJob()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    RecordingLister first;
    RecordingLister second;
    ListerSpy firstSpy(&first, m_root);
    ListerSpy secondSpy(&second, m_root);
    first.openUrl(url(QStringLiteral("/d")));
    second.openUrl(url(QStringLiteral("/d")));
    // The second lister is told at once, and gets its items later.
    QCOMPARE(secondSpy.log, (QStringList{QStringLiteral("clear"), QStringLiteral("started /d")}));

    QTRY_VERIFY_WITH_TIMEOUT(firstSpy.contains(QStringLiteral("completed")) && secondSpy.contains(QStringLiteral("completed")), s_timeout);
    // Counts different jobs over both listers, so a job that both know counts once.
    QCOMPARE(VeskTest::distinctJobs({&first, &second}), 1);
    QCOMPARE(firstSpy.log, openedListing(QStringLiteral("/d"), QStringLiteral("a,b,c")));
    // The second lister may get its items in more than one portion, depending on when its own
    // delivery and the job's batches arrive. The test therefore compares the sum of the items, the
    // start and the last three entries, not the whole log as for the first lister.
    QCOMPARE(VeskTest::namesOf(secondSpy.added), QStringLiteral("a,b,c"));
    QCOMPARE(secondSpy.log.at(1), QStringLiteral("started /d"));
    QCOMPARE(secondSpy.log.count(QStringLiteral("completed")), 1);
    QCOMPARE(secondSpy.log.count(QStringLiteral("completed /d")), 1);
    QCOMPARE(secondSpy.log.mid(secondSpy.log.size() - 3),
             (QStringList{QStringLiteral("completed /d"), QStringLiteral("listingDirCompleted /d"), QStringLiteral("completed")}));

    const DirectoryListers listers = cache()->listersOf(url(QStringLiteral("/d")));
    // When the job is done, both listers must have moved from the listing table to the holding
    // one; a lister left in the first would look busy for good.
    QVERIFY(listers.listersCurrentlyListing.isEmpty());
    QCOMPARE(listers.listersCurrentlyHolding.size(), 2);
    QCOMPARE(cache()->recordInUse(url(QStringLiteral("/d")))->watchCount, qint16(2));
}

void tst_ZCoreDirLister::releasedFolderServedFromCache()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    make(QStringLiteral("/other"), {});
    RecordingLister first;
    openAndWait(first, url(QStringLiteral("/d")));
    // Opening another folder without Keep gives up /d. As it was its last user, the record moves
    // from the folders in use to the cached unused ones.
    openAndWait(first, url(QStringLiteral("/other")));
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/d"))));
    QVERIFY(cache()->isCachedUnused(url(QStringLiteral("/d"))));
    // Cached folders stay watched by the cache itself.
    QVERIFY(ZDirWatch::self()->contains(path(QStringLiteral("/d"))));

    RecordingLister second;
    ListerSpy spy(&second, m_root);
    second.openUrl(url(QStringLiteral("/d")));
    QCOMPARE(spy.log, (QStringList{QStringLiteral("clear"), QStringLiteral("started /d")}));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, openedListing(QStringLiteral("/d"), QStringLiteral("a,b")));
    // No job was made for the second lister, so its items came from the cached record, although
    // the log looks the same as for a real listing.
    QVERIFY(second.jobs.isEmpty());
    QCOMPARE(second.rootItem().url(), url(QStringLiteral("/d")));

    const DirRecord *record = cache()->recordInUse(url(QStringLiteral("/d")));
    QVERIFY(record);
    // The watch passes from the cache to the lister: the cache's own mark is gone and the count
    // stands at one. Keeping both would leave a watch behind when the lister lets go.
    QVERIFY(!record->watchedInCache);
    QCOMPARE(record->watchCount, qint16(1));
    QCOMPARE(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&second});
}

// The cache keeps ten unused folders. Eleven are released here, so the one released first has to
// go, together with its watch.
void tst_ZCoreDirLister::leastRecentlyReleasedFolderIsDropped()
{
    RecordingLister lister;
    for (int i = 0; i <= 10; ++i) {
        make(QStringLiteral("/d%1").arg(i), {QStringLiteral("f")});
    }
    make(QStringLiteral("/other"), {});
    // Each open releases the folder before it, so d0 is released first. The open of /other after
    // the loop releases d10, the eleventh, and that pushes out d0.
    for (int i = 0; i <= 10; ++i) {
        openAndWait(lister, url(QStringLiteral("/d%1").arg(i)));
    }
    openAndWait(lister, url(QStringLiteral("/other")));
    // Eleven folders and /other, each listed by a job of its own: nothing so far came from the
    // cache.
    QCOMPARE(lister.jobs.size(), 12);

    QVERIFY(!cache()->isCachedUnused(url(QStringLiteral("/d0"))));
    QVERIFY(!ZDirWatch::self()->contains(path(QStringLiteral("/d0"))));
    for (int i = 1; i <= 10; ++i) {
        QVERIFY2(cache()->isCachedUnused(url(QStringLiteral("/d%1").arg(i))), qPrintable(QString::number(i)));
        QVERIFY(ZDirWatch::self()->contains(path(QStringLiteral("/d%1").arg(i))));
    }

    RecordingLister again;
    openAndWait(again, url(QStringLiteral("/d0")));
    // The dropped folder needs a job again. Opening d5 afterwards leaves the count at 1, since d5
    // was still cached.
    QCOMPARE(again.jobs.size(), 1);
    openAndWait(again, url(QStringLiteral("/d5")));
    QCOMPARE(again.jobs.size(), 1);
}

void tst_ZCoreDirLister::droppedFolderOfManyItemsFreesThem()
{
    // A folder of many items leaves the cache: its record and the items go
    // with it, except those an application still holds, which stay whole;
    // the folder then lists whole again.
    const int count = 5000;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(QStringLiteral("f%1").arg(i));
    }
    make(QStringLiteral("/many"), names);
    // Both are filled while the record is alive and used after it is gone. They stand for an
    // application that holds on to items longer than the lister and the cache do.
    ZFileItemList held;
    ZFileItem kept;
    {
        RecordingLister lister;
        openAndWait(lister, url(QStringLiteral("/many")));
        QCOMPARE(lister.items().size(), count);
        held = lister.items();
        kept = lister.findByUrl(url(QStringLiteral("/many/f4321")));
        QVERIFY(!kept.isNull());
    }
    // The lister died at the end of the block above. Deleting a lister releases its folder just as
    // opening another one does, so the complete listing is cached.
    QVERIFY(cache()->isCachedUnused(url(QStringLiteral("/many"))));
    RecordingLister other;
    // Ten folders released after it push it out.
    for (int i = 0; i <= 10; ++i) {
        // The loop opens eleven folders, but the last one, e10, stays in use. Ten are released, e0
        // to e9, which with /many makes eleven, one more than the cache keeps.
        make(QStringLiteral("/e%1").arg(i), {});
        openAndWait(other, url(QStringLiteral("/e%1").arg(i)));
    }
    QVERIFY(!cache()->isCachedUnused(url(QStringLiteral("/many"))));
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/many"))));

    // From here the record is gone, so name, URL, entry and type have to come from data the item
    // itself keeps alive. The name and URL are checked for all held items below, since an item may
    // share data with others of its folder.
    QCOMPARE(kept.name(), QStringLiteral("f4321"));
    QCOMPARE(kept.url(), url(QStringLiteral("/many/f4321")));
    QCOMPARE(kept.entry().stringValue(Vesk::UDSEntry::UDS_NAME), QStringLiteral("f4321"));
    QVERIFY(kept.isFile());
    QCOMPARE(held.size(), count);
    for (const ZFileItem &item : qAsConst(held)) {
        QCOMPARE(item.url().fileName(), item.name());
    }
    // Lets go of the whole list before the folder is listed anew; of the old items the test then
    // still holds just "kept".
    held.clear();

    RecordingLister again;
    openAndWait(again, url(QStringLiteral("/many")));
    QCOMPARE(again.jobs.size(), 1);
    QCOMPARE(again.items().size(), count);
    QCOMPARE(again.findByUrl(url(QStringLiteral("/many/f4321"))).name(), QStringLiteral("f4321"));
}

// Opening a folder again with Keep, while it is shown, replaces that folder alone: the lister is
// told to clear /d, not to clear everything, and then gets the listing anew.
void tst_ZCoreDirLister::reopenWithKeep()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    ListerSpy spy(&lister, m_root);
    lister.openUrl(url(QStringLiteral("/d")), ZCoreDirLister::Keep);
    QCOMPARE(spy.log, (QStringList{QStringLiteral("clear /d"), QStringLiteral("clearDir /d"), QStringLiteral("started /d")}));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, QStringList({QStringLiteral("clear /d"), QStringLiteral("clearDir /d")}) + completedListing(QStringLiteral("/d"), QStringLiteral("a")));
    // Still the one job of the first open, so the second listing was served from the record. The
    // folder must not be entered twice in directories() either.
    QCOMPARE(lister.jobs.size(), 1);
    QCOMPARE(lister.directories(), QList<QUrl>{url(QStringLiteral("/d"))});
}

void tst_ZCoreDirLister::failedListing()
{
    make(QStringLiteral("/other"), {});
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    lister.openUrl(url(QStringLiteral("/missing")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("canceled")), s_timeout);
    // The spy logs errors by number, so the expected entry is built from the constant.
    const QString code = QString::number(Vesk::ERR_DOES_NOT_EXIST);
    // The error is told first, then the end of this folder, then the general end. A slot on
    // jobError thus runs before the lister counts as done, which deleteListerFromCanceled() makes
    // use of.
    QCOMPARE(spy.log,
             (QStringList{QStringLiteral("clear"),
                          QStringLiteral("started /missing"),
                          QStringLiteral("jobError ") + code,
                          QStringLiteral("canceled /missing"),
                          QStringLiteral("listingDirCanceled /missing"),
                          QStringLiteral("canceled")}));
    QCOMPARE(lister.handledErrors, QList<int>{Vesk::ERR_DOES_NOT_EXIST});
    QVERIFY(lister.isFinished());

    // The failed folder stays in use, not up to date; when its last user
    // leaves it is dropped instead of cached.
    const DirRecord *record = cache()->recordInUse(url(QStringLiteral("/missing")));
    QVERIFY(record);
    QVERIFY(!record->upToDate);
    // Opening another folder takes away the last user of the failed one. An incomplete record must
    // not reach the cache, or the next open would show a missing folder as an empty one.
    openAndWait(lister, url(QStringLiteral("/other")));
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/missing"))));
    QVERIFY(!cache()->isCachedUnused(url(QStringLiteral("/missing"))));
    QVERIFY(!ZDirWatch::self()->contains(path(QStringLiteral("/missing"))));
}

// Stopping one lister must not stop the job it shares. The second is canceled at once, while the
// first goes on to an ordinary, complete listing.
void tst_ZCoreDirLister::stopOneOfTwoSharingListers()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister first;
    RecordingLister second;
    ListerSpy firstSpy(&first, m_root);
    ListerSpy secondSpy(&second, m_root);
    first.openUrl(url(QStringLiteral("/d")));
    second.openUrl(url(QStringLiteral("/d")));
    // Empties the log, so that what follows holds just the signals sent by stop().
    secondSpy.take();
    second.stop();
    // Told once, although its delivery of the items so far was pending too.
    QCOMPARE(secondSpy.log, (QStringList{QStringLiteral("canceled"), QStringLiteral("canceled /d"), QStringLiteral("listingDirCanceled /d")}));
    QVERIFY(second.isFinished());

    QTRY_VERIFY_WITH_TIMEOUT(firstSpy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(firstSpy.log, openedListing(QStringLiteral("/d"), QStringLiteral("a")));
    // The job has finished for the first lister by now. Three entries still mean that the stopped
    // one was told nothing more, neither items nor a completion.
    QCOMPARE(secondSpy.log.size(), 3);
    QVERIFY(second.isFinished());
    // It still shows the folder and is done with it.
    QCOMPARE(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding.size(), 2);
}

// The folder is already held by the first lister, so the second is served from the record without
// listing. It is stopped before the event loop can hand over anything.
void tst_ZCoreDirLister::stopDuringCachedDelivery()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister first;
    openAndWait(first, url(QStringLiteral("/d")));
    RecordingLister second;
    ListerSpy spy(&second, m_root);
    second.openUrl(url(QStringLiteral("/d")));
    second.stop();
    QCOMPARE(spy.log,
             (QStringList{QStringLiteral("clear"),
                          QStringLiteral("started /d"),
                          QStringLiteral("canceled /d"),
                          QStringLiteral("listingDirCanceled /d"),
                          QStringLiteral("canceled")}));
    // Lets the event loop run, so that a delivery still queued would come now and show up as a
    // sixth entry.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(spy.log.size(), 5);
    // The job that hands over the items may still exist as a child of the lister until it is
    // deleted later. Either outcome is fine as long as a job that is left has finished.
    QVERIFY(second.findChildren<ZJob *>().isEmpty() || second.findChildren<ZJob *>().first()->isFinished());
}

// Each row gives the settings and two results: "shown" for the items that pass, and
// "filteredByMime" for those that passed the other filters but not the MIME filter. Items dropped
// by name or as dot files are in neither. The names are in sorted order, capitals before small
// letters.
void tst_ZCoreDirLister::filters_data()
{
    QTest::addColumn<bool>("dotFiles");
    QTest::addColumn<bool>("dirsOnly");
    QTest::addColumn<QString>("nameFilter");
    QTest::addColumn<QStringList>("mimeFilter");
    QTest::addColumn<QStringList>("mimeExclude");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("filteredByMime");

    const QStringList none;
    QTest::newRow("defaults") << false << false << QString() << none << none << QStringLiteral("Readme.TXT,a.txt,b.c,e.cpp,sub,x.png") << QString();
    QTest::newRow("dot files") << true << false << QString() << none << none << QStringLiteral(".dot.txt,Readme.TXT,a.txt,b.c,e.cpp,sub,x.png") << QString();
    // Dot files are switched on too, which makes no difference here: ".dot.txt" is a file and
    // folders-only mode drops it.
    QTest::newRow("folders only") << true << true << QString() << none << none << QStringLiteral("sub") << QString();
    // Two spaces between the words; letter case ignored; folders always pass.
    QTest::newRow("name words") << false << false << QStringLiteral("*.txt  B.?") << none << none << QStringLiteral("Readme.TXT,a.txt,b.c,sub") << QString();
    // "a" is not taken as a part of "a.txt"; the pattern must cover the whole name. What is left
    // is the folder, which passes the name filter in any case.
    QTest::newRow("name must match whole") << false << false << QStringLiteral("a") << none << none << QStringLiteral("sub") << QString();
    // The C and C++ files pass because their types inherit from text/plain. The folder gets no
    // exemption here, unlike with the name filter, so "sub" is reported as filtered by MIME type.
    QTest::newRow("mime include") << false << false << QString() << QStringList{QStringLiteral("text/plain")} << none
                                  << QStringLiteral("Readme.TXT,a.txt,b.c,e.cpp") << QStringLiteral("sub,x.png");
    // The exclude list names exact types: C++ sources inherit C sources and pass.
    QTest::newRow("mime include and exclude") << false << false << QString() << QStringList{QStringLiteral("text/plain")}
                                              << QStringList{QStringLiteral("text/x-csrc")} << QStringLiteral("Readme.TXT,a.txt,e.cpp")
                                              << QStringLiteral("b.c,sub,x.png");
    // One "all/allfiles" in the list switches the MIME filter off, so image/png beside it no
    // longer limits anything.
    QTest::newRow("all files") << false << false << QString() << QStringList{QStringLiteral("image/png"), QStringLiteral("all/allfiles")} << none
                               << QStringLiteral("Readme.TXT,a.txt,b.c,e.cpp,sub,x.png") << QString();
    // A type that is not known matches nothing, so nothing is shown. It must not be treated as an
    // empty filter, which would show everything.
    QTest::newRow("unknown mime type") << false << false << QString() << QStringList{QStringLiteral("no/such-type")} << none << QString()
                                       << QStringLiteral("Readme.TXT,a.txt,b.c,e.cpp,sub,x.png");
    // The name filter leaves Readme.TXT, a.txt, sub and x.png; of these the MIME filter passes
    // x.png and reports the other three. "b.c" and "e.cpp" fell out earlier and are not reported.
    QTest::newRow("mime filter after name filter") << false << false << QStringLiteral("*.txt *.png") << QStringList{QStringLiteral("image/png")}
                                                   << none << QStringLiteral("x.png") << QStringLiteral("Readme.TXT,a.txt,sub");
}

void tst_ZCoreDirLister::filters()
{
    QFETCH(bool, dotFiles);
    QFETCH(bool, dirsOnly);
    QFETCH(QString, nameFilter);
    QFETCH(QStringList, mimeFilter);
    QFETCH(QStringList, mimeExclude);
    QFETCH(QString, shown);
    QFETCH(QString, filteredByMime);

    make(QStringLiteral("/d"),
         {QStringLiteral("a.txt"),
          QStringLiteral("b.c"),
          QStringLiteral("e.cpp"),
          QStringLiteral("Readme.TXT"),
          QStringLiteral("x.png"),
          QStringLiteral(".dot.txt"),
          QStringLiteral("sub/")});
    RecordingLister lister;
    lister.setShowingDotFiles(dotFiles);
    lister.setDirOnlyMode(dirsOnly);
    lister.setNameFilter(nameFilter);
    lister.setMimeFilter(mimeFilter);
    lister.setMimeExcludeFilter(mimeExclude);
    QCOMPARE(lister.nameFilter(), nameFilter);
    // The wildcard also shows in the getter: mimeFilters() is then empty, although two types were
    // set.
    if (mimeFilter.contains(QLatin1String("all/allfiles"))) {
        QVERIFY(lister.mimeFilters().isEmpty());
    }

    ListerSpy spy(&lister, m_root);
    lister.openUrl(url(QStringLiteral("/d")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(VeskTest::namesOf(spy.added), shown);
    QCOMPARE(VeskTest::namesOf(spy.filteredByMime), filteredByMime);
    QCOMPARE(VeskTest::namesOf(lister.items()), shown);
    // AllItems leaves the filters aside, so it gives all seven entries made above, the dot file
    // among them.
    QCOMPARE(lister.items(ZCoreDirLister::AllItems).size(), 7);
    // With nothing to show no itemsAdded signal is expected. Otherwise the items must arrive in
    // one signal with all names, not one signal per item.
    if (!shown.isEmpty()) {
        QCOMPARE(spy.log.count(QStringLiteral("itemsAdded /d ") + shown), 1);
    }
}

// Checks that names listed in a folder's ".hidden" file are hidden, that this holds when an item
// is refreshed, and that a changed list is used at the next reload.
void tst_ZCoreDirLister::hiddenFileList()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    make(QStringLiteral("/other"), {});
    // The list holds one name and an empty line; the empty line must not hide anything.
    QVERIFY(VeskTest::writeFile(path(QStringLiteral("/d/.hidden")), "a\n\n"));
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    openAndWait(lister, url(QStringLiteral("/d")));
    QCOMPARE(VeskTest::namesOf(spy.added), QStringLiteral("b,c"));
    // A hidden item is held back from the signals but can still be found by its URL.
    QVERIFY(lister.findByUrl(url(QStringLiteral("/d/a"))).isHidden());

    // A refresh of the item keeps it hidden: the list still names it.
    spy.take();
    // Calls the cache's slot directly, as if a change had been reported, so the test need not wait
    // for the watch. Both files are named: "a" must stay hidden while "b" is refreshed as usual.
    cache()->slotFilesChanged({url(QStringLiteral("/d/a")).toString(), url(QStringLiteral("/d/b")).toString()});
    QVERIFY(lister.findByUrl(url(QStringLiteral("/d/a"))).isHidden());
    // The spy writes a space before the names, and "a" would sort ahead of "b", so " a" would turn
    // up in the log if the refreshed item had been told.
    QVERIFY(!spy.log.join(QLatin1Char('\n')).contains(QLatin1String(" a")));

    // A newer list is read again for the next listing.
    openAndWait(lister, url(QStringLiteral("/other")));
    QVERIFY(VeskTest::writeFile(path(QStringLiteral("/d/.hidden")), "c\n"));
    QFile hidden(path(QStringLiteral("/d/.hidden")));
    QVERIFY(hidden.open(QIODevice::ReadWrite));
    // Puts the time of the file a minute ahead, so the new list differs from the old one even if
    // both were written within one tick of the clock. setFileTime() needs an open file, and
    // ReadWrite keeps the content that WriteOnly would cut away.
    QVERIFY(hidden.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    hidden.close();
    spy.take();
    // /d was left for /other and is cached by now, so Reload is given to have it listed afresh.
    // The new list names "c", so "a" comes back and "c" goes.
    openAndWait(lister, url(QStringLiteral("/d")), ZCoreDirLister::Reload);
    QCOMPARE(VeskTest::namesOf(spy.added), QStringLiteral("a,b"));
}

// A ".hidden" that is a pipe is not read: opening it would block the
// listing until some process writes to it.
void tst_ZCoreDirLister::hiddenFileListThatIsNoFile()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    const QByteArray fifo = QFile::encodeName(path(QStringLiteral("/d/.hidden")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // A writer that answers whoever opens the pipe with the name "a". Its
    // open blocks until a reader comes, so it is only reached when the
    // listing reads the pipe; otherwise it is let go at the end.
    std::thread writer([fifo] {
        // The thread has its own copy of the path. The open blocks until the pipe has a reader,
        // which is either a listing that reads it or the open in the test below.
        const int fd = ::open(fifo.constData(), O_WRONLY);
        if (fd >= 0) {
            // The array has three bytes with the closing null; one less is written, so a reader
            // gets the name and its line end.
            const char line[] = "a\n";
            (void)::write(fd, line, sizeof(line) - 1);
            ::close(fd);
        }
    });
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    openAndWait(lister, url(QStringLiteral("/d")));
    // Acts as the reader that lets the writer go. O_NONBLOCK makes this open return at once even
    // without a writer. It has to come before join(), which would otherwise wait forever, and the
    // descriptor stays open until after join(): a writer with no reader left would get SIGPIPE.
    const int release = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0) {
        ::close(release);
    }
    // The checks wait until the thread is joined. A failing QVERIFY returns from the function, and
    // destroying a thread that is still joinable ends the whole program.
    QVERIFY(spy.contains(QStringLiteral("completed")));
    QCOMPARE(VeskTest::namesOf(spy.added), QStringLiteral("a,b"));
    QVERIFY(!lister.findByUrl(url(QStringLiteral("/d/a"))).isHidden());
}

// A ".hidden" of gigabytes (sparse: anyone who may write into the folder
// can make one) is ignored rather than read into memory.
void tst_ZCoreDirLister::hiddenFileListTooLarge()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    QFile hidden(path(QStringLiteral("/d/.hidden")));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    // The file starts with a real name, so reading even its beginning would hide "a" and fail the
    // last checks.
    QCOMPARE(hidden.write("a\n"), qint64(2));
    // 3 << 30 is 3221225472 bytes, more than an int can hold, hence the qint64. Growing the file
    // this way writes no data, so on file systems with sparse files it takes hardly any space.
    QVERIFY(hidden.resize(qint64(3) << 30));
    hidden.close();
    // Has to be set before the listing that prints the warning. Qt Test also fails the test when
    // the message does not come, so this line checks both that the file was refused and the limit
    // of 1048576 bytes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring .*/d/\\.hidden\" as it is larger than 1048576 bytes$")));
    RecordingLister lister;
    ListerSpy spy(&lister, m_root);
    openAndWait(lister, url(QStringLiteral("/d")));
    QVERIFY(spy.contains(QStringLiteral("completed")));
    QCOMPARE(VeskTest::namesOf(spy.added), QStringLiteral("a,b"));
    QVERIFY(!lister.findByUrl(url(QStringLiteral("/d/a"))).isHidden());
}

// Filter settings take effect in two steps: a setter stores the new value, and emitChanges() tells
// the difference between what was shown and what is to be shown now.
void tst_ZCoreDirLister::emitChangesDotFiles()
{
    make(QStringLiteral("/d1"), {QStringLiteral("a"), QStringLiteral(".x")});
    make(QStringLiteral("/d2"), {QStringLiteral("b"), QStringLiteral(".y")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d1")));
    openAndWait(lister, url(QStringLiteral("/d2")), ZCoreDirLister::Keep);
    ListerSpy spy(&lister, m_root);

    lister.setShowingDotFiles(true);
    QVERIFY(lister.showHiddenFiles());
    // Runs the event loop to show that the setter did not queue the change for later either.
    QCoreApplication::processEvents();
    QVERIFY(spy.log.isEmpty());
    lister.emitChanges();
    // emitChanges() sends its signals before it returns, folder by folder, with an itemsAdded and
    // a newItems for each. Just the items whose state changed are named, not "a" and "b".
    QCOMPARE(spy.take(),
             (QStringList{QStringLiteral("itemsAdded /d1 .x"), QStringLiteral("newItems .x"), QStringLiteral("itemsAdded /d2 .y"), QStringLiteral("newItems .y")}));
    // The first call made the new settings the shown state, so a second one finds no difference.
    lister.emitChanges();
    QVERIFY(spy.log.isEmpty());

    lister.setShowingDotFiles(false);
    lister.emitChanges();
    QCOMPARE(spy.take(), (QStringList{QStringLiteral("itemsDeleted .x"), QStringLiteral("itemsDeleted .y")}));

    // A change undone before it was emitted changes nothing.
    lister.setShowingDotFiles(true);
    lister.setShowingDotFiles(false);
    lister.emitChanges();
    QVERIFY(spy.log.isEmpty());
}

// Changes must be worked out per folder and URL. If names alone were compared, "n" from /d2,
// already shown, would make "n" from /d1 look shown too.
void tst_ZCoreDirLister::emitChangesKeepsFoldersApart()
{
    // The same name, a file in one folder and a folder in the other.
    make(QStringLiteral("/d1"), {QStringLiteral("n")});
    make(QStringLiteral("/d2"), {QStringLiteral("n/")});
    RecordingLister lister;
    lister.setDirOnlyMode(true);
    ListerSpy spy(&lister, m_root);
    openAndWait(lister, url(QStringLiteral("/d1")));
    openAndWait(lister, url(QStringLiteral("/d2")), ZCoreDirLister::Keep);
    // In folders-only mode the file /d1/n is left out, and just the folder /d2/n is told.
    QCOMPARE(spy.added.urlList(), QList<QUrl>{url(QStringLiteral("/d2/n"))});
    spy.take();

    lister.setDirOnlyMode(false);
    lister.emitChanges();
    // Only the file is new. The folder of the same name was shown before and must not be added
    // again.
    QCOMPARE(spy.log, (QStringList{QStringLiteral("itemsAdded /d1 n"), QStringLiteral("newItems n")}));
    QCOMPARE(spy.added.urlList(), QList<QUrl>{url(QStringLiteral("/d1/n"))});
    spy.take();

    lister.setDirOnlyMode(true);
    lister.emitChanges();
    QCOMPARE(spy.log, QStringList{QStringLiteral("itemsDeleted n")});
    // The URL settles which "n" went away, as the log gives only the name; the folder in /d2
    // stays.
    QCOMPARE(spy.deleted.urlList(), QList<QUrl>{url(QStringLiteral("/d1/n"))});
}

void tst_ZCoreDirLister::openUrlWithKeepAppliesChanges()
{
    make(QStringLiteral("/d1"), {QStringLiteral("a"), QStringLiteral(".x")});
    make(QStringLiteral("/d2"), {QStringLiteral("b")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d1")));
    ListerSpy spy(&lister, m_root);
    lister.setShowingDotFiles(true);
    lister.openUrl(url(QStringLiteral("/d2")), ZCoreDirLister::Keep);
    // With Keep, /d1 stays on show, so its pending change is told first and "started /d2" comes
    // after it. All of this happens inside openUrl().
    QCOMPARE(spy.log, (QStringList{QStringLiteral("itemsAdded /d1 .x"), QStringLiteral("newItems .x"), QStringLiteral("started /d2")}));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);

    // Without Keep the pending change is dropped: the new listing uses it.
    lister.setShowingDotFiles(false);
    spy.take();
    lister.openUrl(url(QStringLiteral("/d1")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, openedListing(QStringLiteral("/d1"), QStringLiteral("a")));
    lister.emitChanges();
    // Seven are the entries of the listing itself. A pending change left over from before the open
    // would have added an "itemsDeleted" here.
    QCOMPARE(spy.log.size(), 7);
}

void tst_ZCoreDirLister::findItems()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("sub/")});
    make(QStringLiteral("/e"), {QStringLiteral("b")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    QCOMPARE(lister.findByUrl(url(QStringLiteral("/d/a"))).name(), QStringLiteral("a"));
    // A slash at the end of the URL makes no difference to the lookup.
    QCOMPARE(lister.findByUrl(url(QStringLiteral("/d/sub/"))).name(), QStringLiteral("sub"));
    // The URL of the open folder finds the folder's own item, not one of its children.
    QCOMPARE(lister.findByUrl(url(QStringLiteral("/d"))).url(), url(QStringLiteral("/d")));
    QVERIFY(lister.findByUrl(url(QStringLiteral("/d/nothing"))).isNull());
    QCOMPARE(lister.findByName(QStringLiteral("sub")).url(), url(QStringLiteral("/d/sub")));
    QVERIFY(lister.findByName(QStringLiteral("b")).isNull());
    QCOMPARE(ZCoreDirLister::cachedItemForUrl(url(QStringLiteral("/d/a"))).name(), QStringLiteral("a"));

    // Another lister's folder is not this lister's to search.
    RecordingLister other;
    openAndWait(other, url(QStringLiteral("/e")));
    // findByUrl() looks through the folders this lister shows, while the static cachedItemForUrl()
    // and itemsForDir() below also reach folders that just another lister has open.
    QVERIFY(lister.findByUrl(url(QStringLiteral("/e/b"))).isNull());
    QVERIFY(!other.findByUrl(url(QStringLiteral("/e/b"))).isNull());
    QVERIFY(!ZCoreDirLister::cachedItemForUrl(url(QStringLiteral("/e/b"))).isNull());
    QCOMPARE(VeskTest::namesOf(lister.itemsForDir(url(QStringLiteral("/e")))), QStringLiteral("b"));
}

// Switching this option drops the shown folders at once: the lister is told to clear, its list of
// folders is empty and the record is no longer in use. To go on, the folder has to be opened
// again.
void tst_ZCoreDirLister::requestMimeTypesDropsFolders()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    RecordingLister lister;
    openAndWait(lister, url(QStringLiteral("/d")));
    ListerSpy spy(&lister, m_root);
    lister.setRequestMimeTypeWhileListing(true);
    QCOMPARE(spy.log, QStringList{QStringLiteral("clear")});
    QVERIFY(lister.directories().isEmpty());
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/d"))));
    lister.setRequestMimeTypeWhileListing(true);
    // Setting the value it already has is no change, so there is no second "clear".
    QCOMPARE(spy.log.size(), 1);
}

void tst_ZCoreDirLister::forgetDirsWhileListing()
{
    // A lister that drops a folder in the middle of its listing must leave
    // the listing too, or the tables keep a lister that is gone.
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    // Made on the heap because it is deleted in the middle of the test, while the other lister
    // lives on.
    auto *lister = new RecordingLister;
    RecordingLister other;
    ListerSpy otherSpy(&other, m_root);
    lister->openUrl(url(QStringLiteral("/d")));
    other.openUrl(url(QStringLiteral("/d")));
    // Neither lister has seen the event loop yet, so the listing is still under way. The first
    // leaves it by this switch, the second by forgetDirs(); after both, nobody waits for the job.
    lister->setRequestMimeTypeWhileListing(true);
    QVERIFY(lister->directories().isEmpty());
    other.forgetDirs(url(QStringLiteral("/d")));
    QVERIFY(other.directories().isEmpty());
    QCOMPARE(otherSpy.log.mid(otherSpy.log.size() - 2), (QStringList{QStringLiteral("clear /d"), QStringLiteral("clearDir /d")}));
    const DirectoryListers listers = cache()->listersOf(url(QStringLiteral("/d")));
    // The tables hold plain pointers. An entry left here would point to a deleted lister after the
    // delete below, and the next listing of /d would call it.
    QVERIFY(!listers.listersCurrentlyListing.contains(lister));
    QVERIFY(!listers.listersCurrentlyHolding.contains(lister));
    QVERIFY(!listers.listersCurrentlyListing.contains(&other));
    delete lister;

    // Opens the folder after both users have left in the middle of a listing. That it completes,
    // with this lister as the single holder, shows that nothing of the broken-off listing stood in
    // its way.
    RecordingLister third;
    openAndWait(third, url(QStringLiteral("/d")));
    QVERIFY(third.isFinished());
    QCOMPARE(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&third});
}

void tst_ZCoreDirLister::forgetDirsOfSharedFolder()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    make(QStringLiteral("/e"), {QStringLiteral("b")});
    RecordingLister first;
    RecordingLister second;
    openAndWait(first, url(QStringLiteral("/d")));
    openAndWait(first, url(QStringLiteral("/e")), ZCoreDirLister::Keep);
    openAndWait(second, url(QStringLiteral("/d")));
    // The pointer is used until the end of the test. That works because the second lister shows /d
    // throughout, which keeps the record in use.
    const DirRecord *record = cache()->recordInUse(url(QStringLiteral("/d")));
    QCOMPARE(record->watchCount, qint16(2));

    // The other lister still shows it; this one is told it is gone.
    ListerSpy spy(&first, m_root);
    first.forgetDirs(url(QStringLiteral("/d")));
    QCOMPARE(spy.take(), (QStringList{QStringLiteral("clear /d"), QStringLiteral("clearDir /d")}));
    QCOMPARE(first.directories(), QList<QUrl>{url(QStringLiteral("/e"))});
    // Down from 2 to 1: the first lister gives back its own share of the watch and leaves that of
    // the second.
    QCOMPARE(record->watchCount, qint16(1));
    QCOMPARE(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&second});

    // Forgetting it again, or one never shown, touches nobody's watch.
    first.forgetDirs(url(QStringLiteral("/d")));
    // A lister that does not show the folder has no share in the watch. Counting down again would
    // bring the count to 0 while the second lister still needs it.
    QVERIFY(spy.log.isEmpty());
    QCOMPARE(record->watchCount, qint16(1));

    // Opened again: its items come once.
    first.openUrl(url(QStringLiteral("/d")), ZCoreDirLister::Keep);
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // The log has no clear entry, since the lister had nothing of /d on show any more, and "a" is
    // added once.
    QCOMPARE(spy.log, completedListing(QStringLiteral("/d"), QStringLiteral("a")));
    QCOMPARE(record->watchCount, qint16(2));

    // Forgotten while it is being updated for both: the update goes on for
    // the other lister, and this one has nothing left to wait for.
    spy.take();
    ListerSpy secondSpy(&second, m_root);
    first.updateDirectory(url(QStringLiteral("/d")));
    // An update is run for all listers that show the folder, so the second becomes busy too
    // although the first asked for it.
    QVERIFY(!first.isFinished());
    QVERIFY(!second.isFinished());
    first.forgetDirs(url(QStringLiteral("/d")));
    QVERIFY(first.isFinished());
    QVERIFY(!second.isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(secondSpy.contains(QStringLiteral("completed")), s_timeout);
    QVERIFY(second.isFinished());
    // The first lister saw the update start and then its folder being cleared. No completion or
    // cancellation follows, as it was no longer part of the update when that ended.
    QCOMPARE(spy.log, (QStringList{QStringLiteral("started /d"), QStringLiteral("clear /d"), QStringLiteral("clearDir /d")}));
}

// A slot may delete another lister while the cache is telling several listers about the same
// completion. The cache then must not go on to the one that is gone.
void tst_ZCoreDirLister::deleteOtherListerFromCompletion()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    auto *first = new RecordingLister;
    // The QPointer becomes null by itself when the lister is deleted. "first" is a plain pointer,
    // so its slot sets it to null by hand, and firstGuard follows it for the checks.
    QPointer<RecordingLister> second = new RecordingLister;
    // Whichever is told first deletes the other.
    connect(first, qOverload<const QUrl &>(&ZCoreDirLister::completed), first, [&second] {
        delete second;
    });
    connect(second, qOverload<const QUrl &>(&ZCoreDirLister::completed), second, [&first] {
        delete first;
        first = nullptr;
    });
    QPointer<RecordingLister> firstGuard = first;
    first->openUrl(url(QStringLiteral("/d")));
    second->openUrl(url(QStringLiteral("/d")));
    QTRY_VERIFY_WITH_TIMEOUT(!second || !firstGuard, s_timeout);
    // Lets the steps after the deletion run, so that a late call to the deleted lister would
    // happen within the test.
    QCoreApplication::processEvents();
    // Exactly one must be left. Which one depends on who is told first, and the test does not
    // settle that.
    QVERIFY(bool(second) != bool(firstGuard));
    RecordingLister *survivor = second ? second.data() : firstGuard.data();
    QTRY_VERIFY_WITH_TIMEOUT(survivor->isFinished(), s_timeout);
    QCOMPARE(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{survivor});
    delete survivor;
    // Once the survivor is deleted too, the table must be empty; a pointer left behind would spoil
    // the next use of the folder.
    QVERIFY(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding.isEmpty());
}

void tst_ZCoreDirLister::deleteListerDuringCachedDelivery()
{
    make(QStringLiteral("/d"), {QStringLiteral("a"), QStringLiteral("b")});
    RecordingLister first;
    openAndWait(first, url(QStringLiteral("/d")));

    QPointer<RecordingLister> second = new RecordingLister;
    // The lister is deleted inside its own itemsAdded signal, in the middle of the delivery. The
    // rest of that delivery, such as newItems and completed, must not touch it any more.
    connect(second, &ZCoreDirLister::itemsAdded, second, [&second] {
        delete second;
    });
    second->openUrl(url(QStringLiteral("/d")));
    QTRY_VERIFY_WITH_TIMEOUT(!second, s_timeout);
    // The delivery job went away later, on its own.
    QTest::qWait(10);
    // The first lister is untouched: it is still the holder, nobody is listing, and the watch
    // count is back to its single share.
    QCOMPARE(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&first});
    QVERIFY(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyListing.isEmpty());
    QCOMPARE(cache()->recordInUse(url(QStringLiteral("/d")))->watchCount, qint16(1));
}

void tst_ZCoreDirLister::deleteListerFromStarted()
{
    make(QStringLiteral("/d"), {QStringLiteral("a")});
    QPointer<RecordingLister> lister = new RecordingLister;
    // started is sent from within openUrl(), so the lister is gone before that call is over, and
    // openUrl() must not use its members after the signal.
    connect(lister, &ZCoreDirLister::started, lister, [&lister] {
        delete lister;
    });
    lister->openUrl(url(QStringLiteral("/d")));
    // Needs no waiting, because the deletion took place during the call above.
    QVERIFY(!lister);
    QVERIFY(cache()->listersOf(url(QStringLiteral("/d"))).listersCurrentlyListing.isEmpty());
    // The lister was the only user and the listing had hardly begun, so no record may stay in use
    // for it.
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/d"))));

    RecordingLister again;
    openAndWait(again, url(QStringLiteral("/d")));
    // A job was needed, so the broken-off listing was not kept in the cache as if it were
    // complete.
    QCOMPARE(again.jobs.size(), 1);
}

// Both listers wait for the same failing listing and each deletes itself at a different point: the
// first at jobError, the second at the later canceled signal for the folder. The cache has to cope
// with a lister vanishing at either step and still tell the other.
void tst_ZCoreDirLister::deleteListerFromCanceled()
{
    QPointer<RecordingLister> first = new RecordingLister;
    QPointer<RecordingLister> second = new RecordingLister;
    connect(first, &ZCoreDirLister::jobError, first, [&first] {
        delete first;
    });
    connect(second, qOverload<const QUrl &>(&ZCoreDirLister::canceled), second, [&second] {
        delete second;
    });
    first->openUrl(url(QStringLiteral("/missing")));
    second->openUrl(url(QStringLiteral("/missing")));
    QTRY_VERIFY_WITH_TIMEOUT(!first && !second, s_timeout);
    // With both users gone the failed record must be gone too, even though neither lister lived to
    // the end of its signals.
    QVERIFY(!cache()->recordInUse(url(QStringLiteral("/missing"))));
}

VESK_TEST_MAIN(tst_ZCoreDirLister)

#include "tst_zcoredirlister.moc"
