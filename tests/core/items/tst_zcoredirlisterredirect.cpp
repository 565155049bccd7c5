/*
 * Drives directory listers against a scripted worker and compares the recorded signals, in exact
 * order, with an expected log. A test writes JSON rules for its paths, opens, updates or renames a
 * folder, waits for the final signal, and then checks the lister's URL and items together with the
 * shared cache's records. The script and the worker's log lie in one temporary directory that is
 * announced through the environment before the first listing. The cache is one object for the
 * whole process and outlives a test, so the tests use different folder paths to keep out of each
 * other's way.
 */
#include "dirlisterspy.h"
#include "scriptedworker.h"
#include "vesktest.h"

#include "zcoredirlister.h"
#include "zcoredirlistercache_p.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

using VeskTest::ListerSpy;
using VeskTest::RecordingLister;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Upper bound in milliseconds for a wait. The QTRY macros poll and go on as soon as their
// condition holds, so a passing test doesn't spend this time.
constexpr int s_timeout = 20000;

ZCoreDirListerCache *cache()
{
    return ZCoreDirListerCache::self();
}

// Sets a scheme and a path but no host, so "/b2" becomes the scheme followed by ":/b2". Expected
// values and script rules are built from the same paths.
QUrl scripted(const QString &path)
{
    QUrl url;
    url.setScheme(SW::protocol());
    url.setPath(path);
    return url;
}

// The text form of a URL as it stands in the spy's log lines. It is also what the cache's rename
// and change slots are given.
QString show(const QString &path)
{
    return scripted(path).toString();
}

QJsonObject entry(const QString &name, const QString &type = QStringLiteral("file"), const QJsonObject &more = QJsonObject())
{
    // Starting from the extra fields and inserting name and type afterwards means that these two
    // win if the extra fields hold the same keys.
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("type"), type);
    return result;
}

QJsonObject entriesStep(const QJsonArray &entries)
{
    return SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}});
}

// A listing of @p path: a "." entry, then @p entries, in one batch.
QJsonObject listing(const QString &path, const QJsonArray &entries, const QJsonArray &after = QJsonArray())
{
    // The "." entry stands for the folder itself. It doesn't show up in the expected itemsAdded
    // lines.
    QJsonArray all{entry(QStringLiteral("."), QStringLiteral("dir"))};
    for (const QJsonValue &value : entries) {
        all.append(value);
    }
    QJsonArray steps{entriesStep(all)};
    for (const QJsonValue &value : after) {
        steps.append(value);
    }
    QJsonObject rule = SW::rule(QStringLiteral("listDir"), steps);
    // The path ties the rule to one folder, so a single script can answer differently for the
    // source and the target of a redirection.
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// Runs the steps in before, then sends the redirection with the target as a full URL. No entries
// are delivered for the path itself, so items that arrive must come from elsewhere.
QJsonObject redirecting(const QString &path, const QString &target, const QJsonArray &before = QJsonArray())
{
    QJsonArray steps = before;
    steps.append(SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scripted(target).toString()}}));
    QJsonObject rule = SW::rule(QStringLiteral("listDir"), steps);
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

QJsonObject pause(int ms)
{
    return SW::step(QStringLiteral("sleep"), {{QStringLiteral("ms"), ms}});
}

// Keeps a listing running so that a test can act in the middle of it. The 60000 ms are three times
// s_timeout, so a waiting test gives up long before this step could run out.
QJsonObject waitForKill()
{
    return SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 60000}});
}

// The closing lines of a successful listing: two for the folder, then the plain one for the whole
// lister. Because the plain "completed" comes last, a test that waits for it can compare the whole
// log at once.
QStringList ending(const QString &path)
{
    return {QStringLiteral("completed ") + show(path), QStringLiteral("listingDirCompleted ") + show(path), QStringLiteral("completed")};
}
}

// Redirections by workers, renames and remote changes reported from
// outside, progress, and the metadata of list jobs: on the scripted worker.
class tst_ZCoreDirListerRedirect : public QObject
{
    Q_OBJECT

private:
    // Shared by all test functions of the run and removed together with the test object.
    QTemporaryDir m_dir;

    // The path stays fixed because the environment variable is set just once. New rules are put in
    // place by writing this same file again.
    QString scriptPath() const
    {
        return m_dir.filePath(QStringLiteral("script.json"));
    }
    QString logPath() const
    {
        return m_dir.filePath(QStringLiteral("log.jsonl"));
    }
    // May be called again within a test to change what the next listing finds. QVERIFY returns
    // from this helper alone: after a failed write the calling test is marked as failed but still
    // runs on.
    void script(const QJsonArray &rules)
    {
        QVERIFY(SW::writeScript(scriptPath(), rules));
    }
    // Counts what really reached the worker, as opposed to what a lister was shown from memory.
    // The paths are compared exactly, so "/p7" doesn't match a listing of "/p7/d".
    QList<QJsonObject> listCommands(const QString &path) const
    {
        QList<QJsonObject> result;
        const QList<QJsonObject> all = SW::commands(SW::readLog(logPath()));
        for (const QJsonObject &line : all) {
            if (line.value(QLatin1String("command")).toString() == QLatin1String("listDir")
                && QUrl(line.value(QLatin1String("url")).toString()).path() == path) {
                result.append(line);
            }
        }
        return result;
    }
    // The spy is made before openUrl so that no early signal is missed, and it goes away on
    // return, which lets a test start its own log afterwards. A cancelled listing also ends the
    // wait, so callers that need items must check for them. As in script(), a timeout leaves this
    // helper but not the calling test.
    void openAndWait(ZCoreDirLister &lister, const QUrl &dirUrl, ZCoreDirLister::OpenUrlFlags flags = ZCoreDirLister::NoFlags)
    {
        ListerSpy spy(&lister);
        lister.openUrl(dirUrl, flags);
        QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")) || spy.contains(QStringLiteral("canceled")), s_timeout);
    }

private Q_SLOTS:
    void initTestCase();
    void init();

    void redirectionToSameUrlIgnored();
    void redirectionToNewFolder();
    void redirectionOntoFolderInUse();
    void redirectionOntoCachedFolder();
    void redirectionAfterSecondListerJoined();
    void redirectedUpdateEndsCleanly();
    void renameShownFolder();
    void renameFolderBeingListed();
    void renameOntoExistingItem();
    void renameNameOnly();
    void remoteChangeAnnounced();
    void updateOfItemsSharingAName();
    void progressAggregated();
    void mimeTypesRequested_data();
    void mimeTypesRequested();
};

void tst_ZCoreDirListerRedirect::initTestCase()
{
    // If this fails, Qt Test runs none of the test functions, which would have no place for their
    // script and log.
    QVERIFY(m_dir.isValid());
    // The lister makes its list jobs itself: the worker finds its script
    // and log through the environment.
    qputenv(SW::ScriptVariable, QFile::encodeName(scriptPath()));
    qputenv(SW::LogVariable, QFile::encodeName(logPath()));
}

void tst_ZCoreDirListerRedirect::init()
{
    // Runs before each test function and each data row, so listCommands() counts the listings of
    // the current one. The result is ignored because there may be no log yet.
    QFile::remove(logPath());
}

// The two URLs differ in the trailing slash alone. The lister must not clear a second time or
// report a redirection, and it keeps the URL without the slash.
void tst_ZCoreDirListerRedirect::redirectionToSameUrlIgnored()
{
    // The item x is in the rule for "/r1/" only, so its arrival shows that the job did follow the
    // redirection even though the lister reports none.
    script({redirecting(QStringLiteral("/r1"), QStringLiteral("/r1/")), listing(QStringLiteral("/r1/"), {entry(QStringLiteral("x"))})});
    RecordingLister lister;
    ListerSpy spy(&lister);
    lister.openUrl(scripted(QStringLiteral("/r1")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started ") + show(QStringLiteral("/r1")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/r1")) + QStringLiteral(" x"),
                          QStringLiteral("newItems x")})
                 + ending(QStringLiteral("/r1")));
    QCOMPARE(lister.url(), scripted(QStringLiteral("/r1")));
}

// The lister starts under the old URL, is cleared a second time, and announces the move in two
// forms: the new URL alone, then old and new together. From there on, items and completion carry
// the new URL.
void tst_ZCoreDirListerRedirect::redirectionToNewFolder()
{
    script({redirecting(QStringLiteral("/a2"), QStringLiteral("/b2")), listing(QStringLiteral("/b2"), {entry(QStringLiteral("x")), entry(QStringLiteral("y"))})});
    RecordingLister lister;
    ListerSpy spy(&lister);
    lister.openUrl(scripted(QStringLiteral("/a2")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started ") + show(QStringLiteral("/a2")),
                          QStringLiteral("clear"),
                          QStringLiteral("redirection ") + show(QStringLiteral("/b2")),
                          QStringLiteral("redirection ") + show(QStringLiteral("/a2")) + QLatin1Char(' ') + show(QStringLiteral("/b2")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/b2")) + QStringLiteral(" x,y"),
                          QStringLiteral("newItems x,y")})
                 + ending(QStringLiteral("/b2")));
    QCOMPARE(lister.url(), scripted(QStringLiteral("/b2")));
    QCOMPARE(lister.directories(), QList<QUrl>{scripted(QStringLiteral("/b2"))});
    QCOMPARE(lister.rootItem().url(), scripted(QStringLiteral("/b2")));
    // Item URLs are built on the new folder, so a relative name x gives /b2/x and not /a2/x.
    QCOMPARE(spy.added.first().url(), scripted(QStringLiteral("/b2/x")));
    // The lister must have moved, not been copied: nothing is left under the old URL, and the new
    // folder has this one holder and one watch.
    QVERIFY(!cache()->recordInUse(scripted(QStringLiteral("/a2"))));
    QVERIFY(cache()->listersOf(scripted(QStringLiteral("/a2"))).listersCurrentlyHolding.isEmpty());
    QCOMPARE(cache()->listersOf(scripted(QStringLiteral("/b2"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&lister});
    QCOMPARE(cache()->recordInUse(scripted(QStringLiteral("/b2")))->watchCount, qint16(1));
}

// The target is already shown by another lister. The redirected lister is served from the items in
// memory, and the running job then serves as an update for both listers.
void tst_ZCoreDirListerRedirect::redirectionOntoFolderInUse()
{
    script({redirecting(QStringLiteral("/a3"), QStringLiteral("/b3")), listing(QStringLiteral("/b3"), {entry(QStringLiteral("x"))})});
    RecordingLister holder;
    openAndWait(holder, scripted(QStringLiteral("/b3")));
    // The second script adds y to /b3. This makes the two sources distinguishable: x can come from
    // memory, while y can come from the new listing alone.
    script({redirecting(QStringLiteral("/a3"), QStringLiteral("/b3")), listing(QStringLiteral("/b3"), {entry(QStringLiteral("x")), entry(QStringLiteral("y"))})});

    // Lives on the heap because it is deleted before the test ends, to see its watch go.
    auto *redirected = new RecordingLister;
    // Attached after the first opening, so the log holds just what the redirection causes for the
    // holder: a start, the new y and the end, without a clear or a repeated x.
    ListerSpy holderSpy(&holder);
    ListerSpy spy(redirected);
    redirected->openUrl(scripted(QStringLiteral("/a3")));
    // Both listers must be waited for, since each gets its own "completed" from the one job.
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")) && holderSpy.contains(QStringLiteral("completed")), s_timeout);
    // The items in memory at once, then the end of the job as an update.
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started ") + show(QStringLiteral("/a3")),
                          QStringLiteral("clear"),
                          QStringLiteral("redirection ") + show(QStringLiteral("/b3")),
                          QStringLiteral("redirection ") + show(QStringLiteral("/a3")) + QLatin1Char(' ') + show(QStringLiteral("/b3")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/b3")) + QStringLiteral(" x"),
                          QStringLiteral("newItems x"),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/b3")) + QStringLiteral(" y"),
                          QStringLiteral("newItems y")})
                 + ending(QStringLiteral("/b3")));
    QCOMPARE(holderSpy.log,
             QStringList({QStringLiteral("started ") + show(QStringLiteral("/b3")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/b3")) + QStringLiteral(" y"),
                          QStringLiteral("newItems y")})
                 + ending(QStringLiteral("/b3")));
    QCOMPARE(cache()->activeJobCount(), 0);
    QCOMPARE(redirected->directories(), QList<QUrl>{scripted(QStringLiteral("/b3"))});

    // Both watch requests now rest on the one record of the new folder.
    const DirRecord *record = cache()->recordInUse(scripted(QStringLiteral("/b3")));
    // Stops the test here if there is no record, before the pointer is used.
    QVERIFY(record);
    QCOMPARE(record->watchCount, qint16(2));
    QVERIFY(!cache()->recordInUse(scripted(QStringLiteral("/a3"))));
    // The holder still shows /b3, so the record stays in use and the pointer can be read after the
    // delete. The count goes from 2 to 1.
    delete redirected;
    QCOMPARE(record->watchCount, qint16(1));
    QCOMPARE(cache()->listersOf(scripted(QStringLiteral("/b3"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&holder});
}

// The target was shown earlier and is now held by the cache without a lister. The redirection must
// bring that record back into use.
void tst_ZCoreDirListerRedirect::redirectionOntoCachedFolder()
{
    script({redirecting(QStringLiteral("/a4"), QStringLiteral("/b4")), listing(QStringLiteral("/b4"), {entry(QStringLiteral("x"))})});
    {
        // The inner block destroys this lister at its end, and that is what turns /b4 into a
        // cached folder nobody uses.
        RecordingLister earlier;
        openAndWait(earlier, scripted(QStringLiteral("/b4")));
    }
    QVERIFY(cache()->isCachedUnused(scripted(QStringLiteral("/b4"))));

    RecordingLister lister;
    ListerSpy spy(&lister);
    lister.openUrl(scripted(QStringLiteral("/a4")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // x is announced once, although it is both in the cached record and in the new listing: the
    // second sight of it is no change.
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started ") + show(QStringLiteral("/a4")),
                          QStringLiteral("clear"),
                          QStringLiteral("redirection ") + show(QStringLiteral("/b4")),
                          QStringLiteral("redirection ") + show(QStringLiteral("/a4")) + QLatin1Char(' ') + show(QStringLiteral("/b4")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/b4")) + QStringLiteral(" x"),
                          QStringLiteral("newItems x")})
                 + ending(QStringLiteral("/b4")));
    const DirRecord *record = cache()->recordInUse(scripted(QStringLiteral("/b4")));
    QVERIFY(record);
    // The count must be exactly 1, for the one lister. A watch still kept on the cache's behalf
    // would show in the flag or as a count of 2.
    QVERIFY(!record->watchedInCache);
    QCOMPARE(record->watchCount, qint16(1));
    QVERIFY(!cache()->isCachedUnused(scripted(QStringLiteral("/b4"))));
}

// Both listers sit on the same job when the redirection comes, so both must be cleared, redirected
// and filled from the target.
void tst_ZCoreDirListerRedirect::redirectionAfterSecondListerJoined()
{
    // The listing sends a first batch, waits, and is redirected: a second
    // lister joins in the pause.
    QJsonArray steps{entriesStep({entry(QStringLiteral("."), QStringLiteral("dir")), entry(QStringLiteral("x"))}),
                     pause(1000),
                     SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scripted(QStringLiteral("/b5")).toString()}})};
    QJsonObject first = SW::rule(QStringLiteral("listDir"), steps);
    first.insert(QStringLiteral("path"), QStringLiteral("/a5"));
    script({first, listing(QStringLiteral("/b5"), {entry(QStringLiteral("y"))})});

    RecordingLister lister;
    QPointer<RecordingLister> joiner = new RecordingLister;
    ListerSpy spy(&lister);
    ListerSpy joinerSpy(joiner);
    lister.openUrl(scripted(QStringLiteral("/a5")));
    // Waiting for x ensures that the first batch is in memory before the second lister opens. The
    // second one must then open within the 1000 ms pause, or the redirection would already have
    // happened.
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("newItems x")), s_timeout);
    joiner->openUrl(scripted(QStringLiteral("/a5")));
    QTRY_VERIFY_WITH_TIMEOUT(joinerSpy.contains(QStringLiteral("newItems x")), s_timeout);
    // The second lister joins the running job and doesn't start another.
    QCOMPARE(VeskTest::distinctJobs({&lister, joiner.data()}), 1);

    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")) && joinerSpy.contains(QStringLiteral("completed")), s_timeout);
    const QStringList redirectedPart = QStringList({QStringLiteral("clear"),
                                                    QStringLiteral("redirection ") + show(QStringLiteral("/b5")),
                                                    QStringLiteral("redirection ") + show(QStringLiteral("/a5")) + QLatin1Char(' ') + show(QStringLiteral("/b5")),
                                                    QStringLiteral("itemsAdded ") + show(QStringLiteral("/b5")) + QStringLiteral(" y"),
                                                    QStringLiteral("newItems y")})
        + ending(QStringLiteral("/b5"));
    QCOMPARE(joinerSpy.log,
             QStringList({QStringLiteral("clear"),
                          QStringLiteral("started ") + show(QStringLiteral("/a5")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/a5")) + QStringLiteral(" x"),
                          QStringLiteral("newItems x")})
                 + redirectedPart);
    // The first four entries are clear, started, itemsAdded and newItems for /a5. From index 4 on,
    // the log must equal the part that the second lister saw too.
    QCOMPARE(spy.log.mid(4), redirectedPart);
    QCOMPARE(joiner->directories(), QList<QUrl>{scripted(QStringLiteral("/b5"))});
    QCOMPARE(cache()->listersOf(scripted(QStringLiteral("/b5"))).listersCurrentlyHolding.size(), 2);

    // With one of the two holders gone, the other must remain registered, with a single watch, and
    // the old URL must have no holder.
    delete joiner;
    QCOMPARE(cache()->listersOf(scripted(QStringLiteral("/b5"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&lister});
    QVERIFY(cache()->listersOf(scripted(QStringLiteral("/a5"))).listersCurrentlyHolding.isEmpty());
    QCOMPARE(cache()->recordInUse(scripted(QStringLiteral("/b5")))->watchCount, qint16(1));
}

void tst_ZCoreDirListerRedirect::redirectedUpdateEndsCleanly()
{
    script({listing(QStringLiteral("/p12"), {entry(QStringLiteral("x"))})});
    RecordingLister lister;
    openAndWait(lister, scripted(QStringLiteral("/p12")));

    // The update is sent elsewhere, to a folder nobody shows: the update
    // has nothing to compare with and ends as cancelled.
    script({redirecting(QStringLiteral("/p12"), QStringLiteral("/q12")), listing(QStringLiteral("/q12"), {entry(QStringLiteral("y"))})});
    ListerSpy spy(&lister);
    // Must be registered before the update starts. The warning is part of the expected behaviour:
    // Qt Test fails the test if it doesn't appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Internal error: itemsInUse did not contain.*q12")));
    lister.updateDirectory(scripted(QStringLiteral("/p12")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("canceled")), s_timeout);
    // The outer parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(spy.log,
             (QStringList{QStringLiteral("started ") + show(QStringLiteral("/p12")),
                          QStringLiteral("canceled ") + show(QStringLiteral("/p12")),
                          QStringLiteral("listingDirCanceled ") + show(QStringLiteral("/p12")),
                          QStringLiteral("canceled")}));
    QVERIFY(lister.isFinished());
    // The cancelled update changes nothing: x stays and y from the other folder isn't taken over.
    QCOMPARE(VeskTest::namesOf(lister.items()), QStringLiteral("x"));
    const DirectoryListers atTarget = cache()->listersOf(scripted(QStringLiteral("/q12")));
    QVERIFY(atTarget.listersCurrentlyHolding.isEmpty() && atTarget.listersCurrentlyListing.isEmpty());
    QCOMPARE(cache()->activeJobCount(), 0);
}

// The renamed folder is shown twice: as an item in its parent and as the open folder of a second
// lister. One report has to update both views and the cache's record.
void tst_ZCoreDirListerRedirect::renameShownFolder()
{
    script({listing(QStringLiteral("/p6"), {entry(QStringLiteral("d"), QStringLiteral("dir")), entry(QStringLiteral("f"))}),
            listing(QStringLiteral("/p6/d"), {entry(QStringLiteral("x"))})});
    RecordingLister parent;
    RecordingLister child;
    openAndWait(parent, scripted(QStringLiteral("/p6")));
    openAndWait(child, scripted(QStringLiteral("/p6/d")));
    ListerSpy parentSpy(&parent);
    ListerSpy childSpy(&child);

    // The logs are compared right after this call without a wait, so the rename must be carried
    // out and announced before the slot returns.
    cache()->slotFileRenamed(show(QStringLiteral("/p6/d")), show(QStringLiteral("/p6/e")), QString());
    QCOMPARE(parentSpy.log, QStringList{QStringLiteral("refreshItems e")});
    // Each refreshed pair holds the item as it was and as it is now. The old one must keep the old
    // URL.
    QCOMPARE(parentSpy.refreshed.first().first.url(), scripted(QStringLiteral("/p6/d")));
    QCOMPARE(parentSpy.refreshed.first().second.url(), scripted(QStringLiteral("/p6/e")));
    // The child keeps its items, under their new URLs, without a clear.
    QCOMPARE(childSpy.log,
             (QStringList{QStringLiteral("refreshItems x"),
                          QStringLiteral("redirection ") + show(QStringLiteral("/p6/e")),
                          QStringLiteral("redirection ") + show(QStringLiteral("/p6/d")) + QLatin1Char(' ') + show(QStringLiteral("/p6/e"))}));
    // The rename reaches into the folder's contents: /p6/d/x becomes /p6/e/x.
    QCOMPARE(childSpy.refreshed.first().second.url(), scripted(QStringLiteral("/p6/e/x")));
    QCOMPARE(child.url(), scripted(QStringLiteral("/p6/e")));
    QCOMPARE(child.directories(), QList<QUrl>{scripted(QStringLiteral("/p6/e"))});
    QCOMPARE(child.rootItem().url(), scripted(QStringLiteral("/p6/e")));
    QCOMPARE(child.items().urlList(), QList<QUrl>{scripted(QStringLiteral("/p6/e/x"))});
    QCOMPARE(parent.items().urlList(), (QList<QUrl>{scripted(QStringLiteral("/p6/e")), scripted(QStringLiteral("/p6/f"))}));
    // The record is moved to the new URL along with its holder and its watch, which is still
    // counted once.
    QVERIFY(!cache()->recordInUse(scripted(QStringLiteral("/p6/d"))));
    QCOMPARE(cache()->listersOf(scripted(QStringLiteral("/p6/e"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{&child});
    QCOMPARE(cache()->recordInUse(scripted(QStringLiteral("/p6/e")))->watchCount, qint16(1));
}

void tst_ZCoreDirListerRedirect::renameFolderBeingListed()
{
    // Renamed while its listing runs: the listing lister moves along with
    // the folder, and leaves no trace behind when it goes away.
    QJsonObject slow = SW::rule(QStringLiteral("listDir"), {waitForKill()});
    // The listing of the old folder never finishes by itself during the test, so the rename is
    // sure to hit a running job. The rule for /p7/e answers at once.
    slow.insert(QStringLiteral("path"), QStringLiteral("/p7/d"));
    script({listing(QStringLiteral("/p7"), {entry(QStringLiteral("d"), QStringLiteral("dir"))}), slow, listing(QStringLiteral("/p7/e"), {entry(QStringLiteral("x"))})});
    RecordingLister parent;
    openAndWait(parent, scripted(QStringLiteral("/p7")));
    auto *lister = new RecordingLister;
    ListerSpy spy(lister);
    lister->openUrl(scripted(QStringLiteral("/p7/d")));
    // Waits until the worker has logged the command, which proves that the listing is under way
    // and not merely requested.
    QTRY_COMPARE_WITH_TIMEOUT(listCommands(QStringLiteral("/p7/d")).size(), 1, s_timeout);
    // Drops the signals of the opening, so the log compared below starts with the rename.
    spy.take();

    // The update of the new folder finds a lister waiting without a delivery.
    QTest::ignoreMessage(QtWarningMsg, "The unexpected happened.");
    // These patterns fix the start of the message and leave the rest open, while the plain text
    // above has to match in full. All three must be registered before the rename.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^listers for")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^job=")));
    cache()->slotFileRenamed(show(QStringLiteral("/p7/d")), show(QStringLiteral("/p7/e")), QString());
    // The lister has its new URL as soon as the slot returns. The items follow later, once the new
    // listing has run.
    QCOMPARE(lister->directories(), QList<QUrl>{scripted(QStringLiteral("/p7/e"))});
    QCOMPARE(lister->url(), scripted(QStringLiteral("/p7/e")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // The old listing ends with the two cancel signals for its folder but without the plain
    // "canceled", since the lister goes on. The redirection pair and a fresh start under the new
    // URL follow, with no clear.
    QCOMPARE(spy.log,
             QStringList({QStringLiteral("canceled ") + show(QStringLiteral("/p7/d")),
                          QStringLiteral("listingDirCanceled ") + show(QStringLiteral("/p7/d")),
                          QStringLiteral("redirection ") + show(QStringLiteral("/p7/e")),
                          QStringLiteral("redirection ") + show(QStringLiteral("/p7/d")) + QLatin1Char(' ') + show(QStringLiteral("/p7/e")),
                          QStringLiteral("started ") + show(QStringLiteral("/p7/e")),
                          QStringLiteral("itemsAdded ") + show(QStringLiteral("/p7/e")) + QStringLiteral(" x"),
                          QStringLiteral("newItems x")})
                 + ending(QStringLiteral("/p7/e")));
    QCOMPARE(cache()->listersOf(scripted(QStringLiteral("/p7/e"))).listersCurrentlyHolding, QList<ZCoreDirLister *>{lister});

    // Deleting the lister must take it out of both lists, holding and listing, at the new URL and
    // out of the listing list at the old one. The folder then stays in the cache, unused.
    delete lister;
    const DirectoryListers atNew = cache()->listersOf(scripted(QStringLiteral("/p7/e")));
    QVERIFY(atNew.listersCurrentlyHolding.isEmpty() && atNew.listersCurrentlyListing.isEmpty());
    QVERIFY(cache()->listersOf(scripted(QStringLiteral("/p7/d"))).listersCurrentlyListing.isEmpty());
    QVERIFY(cache()->isCachedUnused(scripted(QStringLiteral("/p7/e"))));
}

void tst_ZCoreDirListerRedirect::renameOntoExistingItem()
{
    script({listing(QStringLiteral("/p8"), {entry(QStringLiteral("a")), entry(QStringLiteral("b")), entry(QStringLiteral("c"))})});
    RecordingLister lister;
    openAndWait(lister, scripted(QStringLiteral("/p8")));
    ListerSpy spy(&lister);
    cache()->slotFileRenamed(show(QStringLiteral("/p8/a")), show(QStringLiteral("/p8/b")), QString());
    // The order matters because both signals concern an item called b: the overwritten one has to
    // go first, or a receiver could drop the renamed item instead. Three items become two, b and
    // c.
    QCOMPARE(spy.log, (QStringList{QStringLiteral("itemsDeleted b"), QStringLiteral("refreshItems b")}));
    QCOMPARE(spy.deleted.first().url(), scripted(QStringLiteral("/p8/b")));
    QCOMPARE(lister.items().urlList(), (QList<QUrl>{scripted(QStringLiteral("/p8/b")), scripted(QStringLiteral("/p8/c"))}));

    // Unknown items are not renamed.
    cache()->slotFileRenamed(show(QStringLiteral("/p8/zz")), show(QStringLiteral("/p8/yy")), QString());
    // Still the two entries from before, so the report about the unknown item caused no signal.
    QCOMPARE(spy.log.size(), 2);
}

void tst_ZCoreDirListerRedirect::renameNameOnly()
{
    // An item that names its own URL keeps it when renamed in place.
    script({listing(QStringLiteral("/p9"), {entry(QStringLiteral("a"), QStringLiteral("file"), {{QStringLiteral("url"), show(QStringLiteral("/p9/id-1"))}})})});
    RecordingLister lister;
    openAndWait(lister, scripted(QStringLiteral("/p9")));
    // The entry has the name a but carries the URL /p9/id-1, so the name can't be derived from the
    // URL.
    QCOMPARE(lister.items().first().url(), scripted(QStringLiteral("/p9/id-1")));
    ListerSpy spy(&lister);
    // The new name is taken from the last part of the target, "renamed", while the item goes on
    // being known by /p9/id-1.
    cache()->slotFileRenamed(show(QStringLiteral("/p9/id-1")), show(QStringLiteral("/p9/renamed")), QString());
    QCOMPARE(spy.log, QStringList{QStringLiteral("refreshItems renamed")});
    const ZFileItem item = lister.items().first();
    QCOMPARE(item.url(), scripted(QStringLiteral("/p9/id-1")));
    QCOMPARE(item.name(), QStringLiteral("renamed"));
}

// Items that name their own URLs may share a name (the results of a search,
// say): an update matches each to its own old item, so nothing is added
// twice, and only the one that went is announced as deleted.
void tst_ZCoreDirListerRedirect::updateOfItemsSharingAName()
{
    // Builds an entry whose name and URL are independent: named("README", "id-1") has the URL
    // /s20/id-1.
    const auto named = [](const QString &name, const QString &id) {
        return entry(name, QStringLiteral("file"), {{QStringLiteral("url"), show(QStringLiteral("/s20/") + id)}});
    };
    script({listing(QStringLiteral("/s20"), {named(QStringLiteral("README"), QStringLiteral("id-1")), named(QStringLiteral("README"), QStringLiteral("id-2")),
                                             named(QStringLiteral("other"), QStringLiteral("id-3"))})});
    RecordingLister lister;
    openAndWait(lister, scripted(QStringLiteral("/s20")));
    QCOMPARE(lister.items().size(), 3);

    ListerSpy spy(&lister);
    lister.updateDirectory(scripted(QStringLiteral("/s20")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    // Nothing may stand between start and end, because the listing is unchanged. Matching by name
    // would confuse the two README items here.
    QCOMPARE(spy.log, QStringList{QStringLiteral("started ") + show(QStringLiteral("/s20"))} + ending(QStringLiteral("/s20")));
    QCOMPARE(lister.items().urlList(),
             (QList<QUrl>{scripted(QStringLiteral("/s20/id-1")), scripted(QStringLiteral("/s20/id-2")), scripted(QStringLiteral("/s20/id-3"))}));

    // One of the two goes: it alone is deleted, the other stays.
    script({listing(QStringLiteral("/s20"), {named(QStringLiteral("README"), QStringLiteral("id-2")), named(QStringLiteral("other"), QStringLiteral("id-3"))})});
    // Must come before the next update: the "completed" left from the previous one would satisfy
    // the wait at once.
    spy.take();
    lister.updateDirectory(scripted(QStringLiteral("/s20")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, QStringList({QStringLiteral("started ") + show(QStringLiteral("/s20")), QStringLiteral("itemsDeleted README")}) + ending(QStringLiteral("/s20")));
    // The log line says just README, which fits both items. The URL shows that it was id-1 that
    // went.
    QCOMPARE(spy.deleted.urlList(), QList<QUrl>{scripted(QStringLiteral("/s20/id-1"))});
    QCOMPARE(lister.items().urlList(), (QList<QUrl>{scripted(QStringLiteral("/s20/id-2")), scripted(QStringLiteral("/s20/id-3"))}));
}

// A change reported from outside marks the item and leads to a new listing of its folder. The mark
// forces one announcement and is then used up.
void tst_ZCoreDirListerRedirect::remoteChangeAnnounced()
{
    script({listing(QStringLiteral("/p10"), {entry(QStringLiteral("a")), entry(QStringLiteral("b"))})});
    RecordingLister lister;
    openAndWait(lister, scripted(QStringLiteral("/p10")));
    ListerSpy spy(&lister);
    // The new listing looks the same; the item is still announced.
    cache()->slotFilesChanged({show(QStringLiteral("/p10/a")), show(QStringLiteral("/p10/nothing"))});
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, QStringList({QStringLiteral("started ") + show(QStringLiteral("/p10")), QStringLiteral("refreshItems a")}) + ending(QStringLiteral("/p10")));
    // One listing for the opening and one for the update: two reported URLs in the same folder
    // don't cause two updates. The unknown one among them has no other effect.
    QCOMPARE(listCommands(QStringLiteral("/p10")).size(), 2);

    // Seen again by that update, it is no longer stale.
    spy.take();
    // The same update without a new report must stay silent about a, or it would be announced
    // again at each later update.
    lister.updateDirectory(scripted(QStringLiteral("/p10")));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")), s_timeout);
    QCOMPARE(spy.log, QStringList{QStringLiteral("started ") + show(QStringLiteral("/p10"))} + ending(QStringLiteral("/p10")));
}

void tst_ZCoreDirListerRedirect::progressAggregated()
{
    QJsonObject slowA = SW::rule(QStringLiteral("listDir"), {waitForKill()});
    slowA.insert(QStringLiteral("path"), QStringLiteral("/p11a"));
    QJsonObject slowB = slowA;
    // The copy shares the steps of the first rule; inserting the path again replaces the old
    // value.
    slowB.insert(QStringLiteral("path"), QStringLiteral("/p11b"));
    script({slowA, slowB});
    RecordingLister lister;
    ListerSpy spy(&lister);
    lister.openUrl(scripted(QStringLiteral("/p11a")));
    // Keep adds this folder to the one already open, so that the lister has two jobs whose
    // progress must be combined.
    lister.openUrl(scripted(QStringLiteral("/p11b")), ZCoreDirLister::Keep);
    QCOMPARE(lister.jobs.size(), 2);
    Vesk::ListJob *first = lister.jobs.at(0);
    Vesk::ListJob *second = lister.jobs.at(1);
    first->setProgressUnit(ZJob::Files);
    second->setProgressUnit(ZJob::Files);

    // No sizes known: everything counts as done.
    first->setPercent(5);
    QCOMPARE(spy.percents.last(), 100);

    QSignalSpy totals(&lister, &ZCoreDirLister::totalSize);
    first->setTotalAmount(ZJob::Bytes, 100);
    second->setTotalAmount(ZJob::Bytes, 300);
    // The lister reports the sum over its jobs: 100 + 300 = 400.
    QCOMPARE(totals.last().at(0).value<Vesk::filesize_t>(), Vesk::filesize_t(400));
    first->setPercent(50);
    second->setPercent(10);
    // The jobs are weighted by size: (50 * 100 + 10 * 300) / 400 = 20. A plain average would give
    // 30.
    QCOMPARE(spy.percents.last(), 20);

    // Both listings are still held open by their scripts, so the lister has to end them itself and
    // count as finished at once.
    lister.stop();
    QVERIFY(lister.isFinished());
}

void tst_ZCoreDirListerRedirect::mimeTypesRequested_data()
{
    QTest::addColumn<bool>("request");
    QTest::addColumn<QString>("statDetails");
    QTest::newRow("asked") << true << QStringLiteral("159");
    // A missing key in the metadata reads as an empty string, so this row expects that no details
    // were sent.
    QTest::newRow("not asked") << false << QString();
}

void tst_ZCoreDirListerRedirect::mimeTypesRequested()
{
    QFETCH(bool, request);
    QFETCH(QString, statDetails);
    // The flag becomes part of the path, giving /p13-1 and /p13-0. With one shared path, the
    // second row could find the folder in the cache from the first.
    const QString path = QStringLiteral("/p13-") + QString::number(request);
    script({listing(path, {entry(QStringLiteral("a"))})});
    RecordingLister lister;
    // Has to be set before the folder is opened, because the request travels in the metadata of
    // the list job.
    lister.setRequestMimeTypeWhileListing(request);
    openAndWait(lister, scripted(path));
    const QList<QJsonObject> commands = listCommands(path);
    // Makes sure that there is a logged command before first() is used, and that the folder was
    // listed once.
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().value(QLatin1String("metaData")).toObject().value(QLatin1String("statDetails")).toString(), statDetails);
}

// Supplies the program's main function. The moc include after it is needed because the Q_OBJECT
// class is declared in this source file and not in a header.
VESK_TEST_MAIN(tst_ZCoreDirListerRedirect)

#include "tst_zcoredirlisterredirect.moc"
