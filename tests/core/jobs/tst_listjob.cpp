/*
 * Runs list jobs against a real folder tree and against a scripted worker, and checks which
 * entries, errors and signals come out. For scripted tests, listRule and its entry helpers
 * describe what the worker answers for a path, ScriptedJobRun ties that script to a job, and run()
 * drives the job to its end and gathers the outcome in a Listing. The worker's log then tells
 * which folders were really asked for, which the emitted entries alone cannot show. Access rules
 * are global state, so init() resets them before each test, and a test that needs a rule sets it
 * before creating its job.
 */
#include "scriptedjobfixture.h"

#include "listjob.h"
#include "udsentry.h"
#include "veskerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Name and type are inserted after the copy, so they win over the same keys in more.
QJsonObject dirEntry(const QString &name, const QJsonObject &more = QJsonObject())
{
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("type"), QStringLiteral("dir"));
    return result;
}

QJsonObject fileEntry(const QString &name, const QJsonObject &more = QJsonObject())
{
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("type"), QStringLiteral("file"));
    return result;
}

// Answers listDir for one path with a single batch of entries. With a non-zero error the batch is
// still sent first and the command then fails with the path as error text, which is how a partly
// listed folder is played.
QJsonObject listRule(const QString &path, const QJsonArray &entries, int error = 0)
{
    const QJsonArray steps{SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}})};
    QJsonObject rule = error ? SW::failingRule(QStringLiteral("listDir"), error, path, steps) : SW::rule(QStringLiteral("listDir"), steps);
    // Ties the rule to one folder, so that a recursive listing can get a different answer for each
    // subfolder.
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// What a listing handed out, batch by batch flattened, and how it ended.
struct Listing {
    QStringList names;
    QStringList displayNames;
    int entriesWithoutDisplayName = 0;
    int batches = 0;
    // The URL is copied while the signal is handled, because the failed job may be gone by the
    // time a test looks at the list.
    QList<QPair<ListJob *, QUrl>> subErrors;
    // Starts at -1 so that a listing that was never filled in does not pass for success, which is
    // 0.
    int error = -1;
    QString errorText;
    QUrl url;

    // For tests where the order of entries is not fixed. Duplicates vanish in a set, so compare
    // the size of names as well where they matter.
    QSet<QString> nameSet() const
    {
        return QSet<QString>(names.cbegin(), names.cend());
    }
};

// Runs @p job to its end, recording everything it emits.
bool run(ListJob *job, Listing &listing)
{
    // The lambdas hold a reference to the caller's Listing. That is sound because the job, and
    // with it the connections, is deleted before this function returns.
    QObject::connect(job, &ListJob::entries, job, [&listing](Job *, const UDSEntryList &list) {
        ++listing.batches;
        for (const UDSEntry &entry : list) {
            listing.names.append(entry.stringValue(UDSEntry::UDS_NAME));
            if (entry.contains(UDSEntry::UDS_DISPLAY_NAME)) {
                listing.displayNames.append(entry.stringValue(UDSEntry::UDS_DISPLAY_NAME));
            } else {
                ++listing.entriesWithoutDisplayName;
            }
        }
    });
    QObject::connect(job, &ListJob::subError, job, [&listing, job](ListJob *top, ListJob *failed) {
        // The first argument has to be the job the caller started, even when the failure lies
        // several folders down.
        QCOMPARE(top, job);
        listing.subErrors.append({failed, failed->url()});
        QVERIFY(failed->error() != 0);
    });
    // Without this the job would delete itself after its result, and the reads of error, text and
    // URL below would touch freed memory.
    job->setAutoDelete(false);
    const bool ended = VeskTest::waitForResult(job);
    // The return value only says whether the job ended in time; whether it succeeded is left to
    // the caller, who checks listing.error.
    listing.error = job->error();
    listing.errorText = job->errorText();
    listing.url = job->url();
    delete job;
    return ended;
}
}

class tst_ListJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void localTree_data();
    void localTree();
    void localErrors();
    void processedAmount();
    void displayNames();
    void metaDataReachesSubfolders();
    void subError();
    void listRefused();
    void redirections_data();
    void redirections();
    void recursionStaysOnTheServer();
    void slashInNames();
    void killStopsSubjobs();
    void suspendHoldsEntries();

private:
    // Filled once in initTestCase and only read by the tests, so they can share it; the folder is
    // removed along with the test object.
    QTemporaryDir m_tree;
};

void tst_ListJob::initTestCase()
{
    // top/ file .hidden b/c .hiddendir/d linkToB -> b
    QVERIFY(m_tree.isValid());
    const QString top = m_tree.filePath(QStringLiteral("top"));
    QVERIFY(VeskTest::writeFile(top + QStringLiteral("/file"), "1"));
    QVERIFY(VeskTest::writeFile(top + QStringLiteral("/.hidden"), "2"));
    QVERIFY(VeskTest::writeFile(top + QStringLiteral("/b/c"), "3"));
    QVERIFY(VeskTest::writeFile(top + QStringLiteral("/.hiddendir/d"), "4"));
    // The link points to a folder that has a child, so entering it by mistake would show up as an
    // extra linkToB/c.
    QVERIFY(QFile::link(top + QStringLiteral("/b"), top + QStringLiteral("/linkToB")));
}

// Qt Test calls this before every test function and every data row, so a rule set by one of them
// cannot refuse a listing in the next.
void tst_ListJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_ListJob::localTree_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("includeHidden");
    QTest::addColumn<QStringList>("names");
    // True where every entry is expected to carry a display name equal to its name, which holds
    // for the rows that leave out hidden files.
    QTest::addColumn<bool>("displayNames");

    QTest::newRow("plain with hidden") << false << true << QStringList{".", "..", "file", ".hidden", "b", ".hiddendir", "linkToB"} << false;
    QTest::newRow("plain without hidden") << false << false << QStringList{"file", "b", "linkToB"} << true;
    // A link to a folder is listed, not entered; "." and ".." of subfolders never show.
    QTest::newRow("recursive without hidden") << true << false << QStringList{"file", "b", "linkToB", "b/c"} << true;
    QTest::newRow("recursive with hidden")
        << true << true << QStringList{".", "..", "file", ".hidden", "b", ".hiddendir", "linkToB", "b/c", ".hiddendir/d"} << false;
}

void tst_ListJob::localTree()
{
    QFETCH(bool, recursive);
    QFETCH(bool, includeHidden);
    QFETCH(QStringList, names);
    QFETCH(bool, displayNames);

    const QUrl url = QUrl::fromLocalFile(m_tree.filePath(QStringLiteral("top")));
    ListJob *job = recursive ? listRecursive(url, HideProgress, includeHidden) : listDir(url, HideProgress, includeHidden);
    Listing listing;
    QVERIFY(run(job, listing));
    QCOMPARE(listing.error, 0);
    QCOMPARE(listing.nameSet(), QSet<QString>(names.cbegin(), names.cend()));
    // The set comparison above would hide an entry reported twice; the count does not.
    QCOMPARE(listing.names.size(), names.size());
    if (displayNames) {
        QCOMPARE(listing.entriesWithoutDisplayName, 0);
        // Both lists grow in the same order, so they match entry by entry. For a nested file the
        // display name is the relative path too, such as b/c.
        QCOMPARE(listing.displayNames, listing.names);
    } else {
        // The top folder's batches go out as the worker sent them.
        QVERIFY(listing.entriesWithoutDisplayName > 0);
    }
}

void tst_ListJob::localErrors()
{
    Listing missing;
    const QString path = m_tree.filePath(QStringLiteral("nothing"));
    QVERIFY(run(listDir(QUrl::fromLocalFile(path), HideProgress), missing));
    QCOMPARE(missing.error, int(ERR_DOES_NOT_EXIST));
    // For a local file the error text is the plain path, not a file URL.
    QCOMPARE(missing.errorText, path);
    QCOMPARE(missing.batches, 0);

    // Listing something that is not a folder is an error of its own, not a listing with one entry.
    Listing file;
    QVERIFY(run(listDir(QUrl::fromLocalFile(m_tree.filePath(QStringLiteral("top/file"))), HideProgress), file));
    QCOMPARE(file.error, int(ERR_IS_FILE));
}

void tst_ListJob::processedAmount()
{
    ScriptedJobRun script;
    QVERIFY(script.write({listRule(QStringLiteral("/top"), {fileEntry(QStringLiteral("a")), fileEntry(QStringLiteral("b")), dirEntry(QStringLiteral("sub"))}),
                          listRule(QStringLiteral("/top/sub"), {fileEntry(QStringLiteral("c"))})}));
    ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/top")), HideProgress);
    script.attach(job);
    QList<qulonglong> amounts;
    connect(job, qOverload<ZJob *, ZJob::Unit, qulonglong>(&ZJob::processedAmount), this, [&](ZJob *, ZJob::Unit unit, qulonglong amount) {
        // The number of entries is reported in the Bytes unit. Here a, b and sub make 3; counting
        // sub/c as well would give 4.
        if (unit == ZJob::Bytes) {
            amounts.append(amount);
        }
    });
    Listing listing;
    QVERIFY(run(job, listing));
    QCOMPARE(listing.error, 0);
    // The order is fixed here: the top folder's batch comes first, and there is only one subfolder
    // to follow it.
    QCOMPARE(listing.names, (QStringList{"a", "b", "sub", "sub/c"}));
    // Only this job's own entries count; the subfolder's do not.
    QCOMPARE(amounts, QList<qulonglong>{3});
}

// Display names are joined along the path just as names are. The file c in b becomes b/c by name
// and Bee/Sea by display name, while e has no display name and falls back to its name, giving
// Bee/e.
void tst_ListJob::displayNames()
{
    ScriptedJobRun script;
    QVERIFY(script.write({listRule(QStringLiteral("/a"), {dirEntry(QStringLiteral("b"), {{QStringLiteral("displayName"), QStringLiteral("Bee")}})}),
                          listRule(QStringLiteral("/a/b"),
                                   {dirEntry(QStringLiteral(".")), dirEntry(QStringLiteral("..")),
                                    fileEntry(QStringLiteral("c"), {{QStringLiteral("displayName"), QStringLiteral("Sea")}}), fileEntry(QStringLiteral("e"))})}));
    // Hidden entries are asked for, so "." and ".." of /a/b are missing from the result because
    // they belong to a subfolder, not because of the hidden filter.
    ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/a")), HideProgress, true);
    script.attach(job);
    Listing listing;
    QVERIFY(run(job, listing));
    QCOMPARE(listing.error, 0);
    QCOMPARE(listing.names, (QStringList{"b", "b/c", "b/e"}));
    QCOMPARE(listing.displayNames, (QStringList{"Bee", "Bee/Sea", "Bee/e"}));
}

void tst_ListJob::metaDataReachesSubfolders()
{
    ScriptedJobRun script;
    // The empty /a/b still needs a rule, since the test looks at the command sent for it rather
    // than at its entries.
    QVERIFY(script.write({listRule(QStringLiteral("/a"), {dirEntry(QStringLiteral("b"))}), listRule(QStringLiteral("/a/b"), {})}));
    ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/a")), HideProgress);
    script.attach(job);
    // Set on the top job only. Both commands in the log must carry it, so the subjob has to have
    // received it from its parent.
    job->addMetaData(QStringLiteral("statDetails"), QStringLiteral("159"));
    Listing listing;
    QVERIFY(run(job, listing));
    const QList<QJsonObject> lists = script.commands(QStringLiteral("listDir"));
    QCOMPARE(lists.size(), 2);
    for (const QJsonObject &command : lists) {
        QCOMPARE(command.value(QLatin1String("metaData")).toObject().value(QLatin1String("statDetails")).toString(), QStringLiteral("159"));
    }
}

// A subfolder that fails does not fail the whole listing: the top job ends with error 0 and
// reports each failure through subError. What a folder sent before failing is kept, hence
// bad/partial.
void tst_ListJob::subError()
{
    ScriptedJobRun script;
    QVERIFY(script.write({listRule(QStringLiteral("/a"), {dirEntry(QStringLiteral("ok")), dirEntry(QStringLiteral("bad")), fileEntry(QStringLiteral("f"))}),
                          listRule(QStringLiteral("/a/ok"), {dirEntry(QStringLiteral("deep"))}),
                          listRule(QStringLiteral("/a/ok/deep"), {}, ERR_CANNOT_ENTER_FOLDER),
                          listRule(QStringLiteral("/a/bad"), {fileEntry(QStringLiteral("partial"))}, ERR_CANNOT_ENTER_FOLDER)}));
    ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/a")), HideProgress);
    script.attach(job);
    Listing listing;
    QVERIFY(run(job, listing));
    QCOMPARE(listing.error, 0);
    QCOMPARE(listing.nameSet(), (QSet<QString>{"ok", "bad", "f", "ok/deep", "bad/partial"}));
    // Failures anywhere below reach the top job with the job that failed.
    QCOMPARE(listing.subErrors.size(), 2);
    // Collected as a set because the two subfolders may fail in either order.
    QSet<QString> failedPaths;
    for (const auto &failure : qAsConst(listing.subErrors)) {
        failedPaths.insert(failure.second.path());
    }
    QCOMPARE(failedPaths, (QSet<QString>{"/a/bad", "/a/ok/deep"}));
}

void tst_ListJob::listRefused()
{
    // Denies the list action for /secret on the vesktest protocol.
    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=list,,,,vesktest,,/secret,false\n"));
    ScriptedJobRun script;
    QVERIFY(script.write({listRule(QStringLiteral("/secret"), {fileEntry(QStringLiteral("x"))})}));

    ListJob *job = listDir(scriptedUrl(QStringLiteral("/secret")), HideProgress);
    script.attach(job);
    Listing refused;
    QVERIFY(run(job, refused));
    QCOMPARE(refused.error, int(ERR_ACCESS_DENIED));
    // A refusal names the whole URL, unlike the bare path in localErrors.
    QCOMPARE(refused.errorText, QStringLiteral("vesktest:/secret"));
    QCOMPARE(refused.batches, 0);
    // The refusal comes before any command is sent, so the worker's log has no listDir.
    QVERIFY(script.commands(QStringLiteral("listDir")).isEmpty());

    job = listDir(scriptedUrl(QStringLiteral("/secret")), HideProgress);
    script.attach(job);
    // The same rule is still in force, so this flag alone makes the second attempt succeed. It is
    // set before the job gets to run.
    job->setUnrestricted(true);
    Listing unrestricted;
    QVERIFY(run(job, unrestricted));
    QCOMPARE(unrestricted.error, 0);
    QCOMPARE(unrestricted.names, QStringList{"x"});
}

void tst_ListJob::redirections_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("permanent");
    // When not 0, the first listing fails with this code after it has announced its redirection.
    QTest::addColumn<int>("firstError");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<QString>("finalPath");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("names");
    // The paths the worker was asked to list, in order; they show whether the redirection was
    // really followed.
    QTest::addColumn<QStringList>("listedPaths");

    // Entries sent before the redirection are kept, so the result joins those of both folders.
    QTest::newRow("followed") << "vesktest:/new" << false << 0 << QStringList{"redirection vesktest:/new", "result"} << "/new" << 0
                              << QStringList{"old-entry", "new-entry"} << QStringList{"/old", "/new"};
    QTest::newRow("permanent") << "vesktest:/new" << true << 0
                               << QStringList{"redirection vesktest:/new", "permanentRedirection vesktest:/old vesktest:/new", "result"} << "/new" << 0
                               << QStringList{"old-entry", "new-entry"} << QStringList{"/old", "/new"};
    // A refused redirection sets no error: the listing ends at the old URL.
    QTest::newRow("refused") << "vesktest:/forbidden" << false << 0 << QStringList{"result"} << "/old" << 0 << QStringList{"old-entry"}
                             << QStringList{"/old"};
    // The redirection is announced, yet the error ends the job: its URL stays at /old and /new is
    // never listed.
    QTest::newRow("error after redirection") << "vesktest:/new" << false << int(ERR_CANNOT_ENTER_FOLDER) << QStringList{"redirection vesktest:/new", "result"}
                                             << "/old" << int(ERR_CANNOT_ENTER_FOLDER) << QStringList{"old-entry"} << QStringList{"/old"};
}

void tst_ListJob::redirections()
{
    QFETCH(QString, target);
    QFETCH(bool, permanent);
    QFETCH(int, firstError);
    QFETCH(QStringList, expectedEvents);
    QFETCH(QString, finalPath);
    QFETCH(int, error);
    QFETCH(QStringList, names);
    QFETCH(QStringList, listedPaths);

    // Denies being redirected from any vesktest URL to /forbidden, which only the refused row uses
    // as its target.
    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=redirect,vesktest,,,vesktest,,/forbidden,false\n"));
    QJsonArray steps{SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), QJsonArray{fileEntry(QStringLiteral("old-entry"))}}})};
    if (permanent) {
        // Goes into the script ahead of the redirection step, so the job already has the flag when
        // the redirection is handled.
        steps.append(SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("permanent-redirect")}, {QStringLiteral("value"), QStringLiteral("true")}}));
    }
    steps.append(SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), target}}));
    QJsonObject first = firstError ? SW::failingRule(QStringLiteral("listDir"), firstError, QStringLiteral("/old"), steps) : SW::rule(QStringLiteral("listDir"), steps);
    // Both branches above build a rule for the command in general; the path limits it to /old, so
    // that /new gets its own answer.
    first.insert(QStringLiteral("path"), QStringLiteral("/old"));
    ScriptedJobRun script;
    QVERIFY(script.write({first, listRule(QStringLiteral("/new"), {fileEntry(QStringLiteral("new-entry"))})}));

    ListJob *job = listDir(scriptedUrl(QStringLiteral("/old")), HideProgress);
    script.attach(job);
    // One list for all the signals, so that their order is compared as well: permanentRedirection
    // comes after redirection and before result.
    QStringList events;
    connect(job, &ListJob::redirection, this, [&](Job *, const QUrl &url) {
        events.append(QStringLiteral("redirection ") + url.toString());
    });
    connect(job, &ListJob::permanentRedirection, this, [&](Job *, const QUrl &from, const QUrl &to) {
        events.append(QStringLiteral("permanentRedirection ") + from.toString() + QLatin1Char(' ') + to.toString());
    });
    // The pending URL is checked only where the redirection was followed. The refused row and the
    // failing row both end at /old and pass through the last condition.
    connect(job, &ZJob::result, this, [&](ZJob *finished) {
        events.append(QStringLiteral("result"));
        // A followed redirection is no longer pending.
        QVERIFY(static_cast<ListJob *>(finished)->redirectionUrl().isEmpty() || error != 0 || finalPath == QLatin1String("/old"));
    });
    Listing listing;
    QVERIFY(run(job, listing));
    QCOMPARE(events, expectedEvents);
    QCOMPARE(listing.url.path(), finalPath);
    QCOMPARE(listing.error, error);
    QCOMPARE(listing.names, names);
    QCOMPARE(script.paths(QStringLiteral("listDir")), listedPaths);
}

void tst_ListJob::recursionStaysOnTheServer()
{
    // Denies listing /a/refused when the request comes from below /a, so the rule concerns the
    // step from parent to subfolder.
    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=list,vesktest,,/a,vesktest,,/a/refused,false\n"));
    ScriptedJobRun script;
    // Makes a folder whose URL differs from what its name suggests. The job follows the URL, and
    // the last part of that URL becomes the prefix for the children: the entry elsewhere leads to
    // elsewhere-really/e.
    const auto placedAt = [](const QString &name, const QString &url) {
        return dirEntry(name, {{QStringLiteral("url"), url}});
    };
    // Each folder tests one reason to enter or stay out: another host, another port, another
    // protocol, a rule, or a URL already being listed. The loop entry points at its own folder
    // with a trailing slash, so the comparison must ignore that slash, and up points from /a/plain
    // back to /a, one level above. The entry plain has no URL and is entered as /a/plain.
    QVERIFY(script.write({listRule(QStringLiteral("/a"),
                                   {placedAt(QStringLiteral("elsewhere"), QStringLiteral("vesktest:/a/elsewhere-really")),
                                    placedAt(QStringLiteral("otherhost"), QStringLiteral("vesktest://evil.example/x")),
                                    placedAt(QStringLiteral("otherport"), QStringLiteral("vesktest://:99/a/otherport")),
                                    placedAt(QStringLiteral("local"), QUrl::fromLocalFile(m_tree.filePath(QStringLiteral("top"))).toString()),
                                    placedAt(QStringLiteral("refused"), QStringLiteral("vesktest:/a/refused")),
                                    placedAt(QStringLiteral("loop"), QStringLiteral("vesktest:/a/")),
                                    dirEntry(QStringLiteral("plain"))}),
                          listRule(QStringLiteral("/a/elsewhere-really"), {fileEntry(QStringLiteral("e"))}),
                          listRule(QStringLiteral("/a/plain"), {placedAt(QStringLiteral("up"), QStringLiteral("vesktest:/a"))})}));
    ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/a")), HideProgress);
    script.attach(job);
    Listing listing;
    QVERIFY(run(job, listing));
    QCOMPARE(listing.error, 0);
    // Folders left out are skipped silently; staying out of them does not count as a failure.
    QVERIFY(listing.subErrors.isEmpty());
    // Every entry is reported; only the folders on the same server that
    // may be listed from here, and are not being listed above, are entered.
    QCOMPARE(listing.nameSet(),
             (QSet<QString>{"elsewhere", "otherhost", "otherport", "local", "refused", "loop", "plain", "elsewhere-really/e", "plain/up"}));
    // Subfolders may be listed side by side on several workers.
    QStringList listed = script.paths(QStringLiteral("listDir"));
    listed.sort();
    QCOMPARE(listed, (QStringList{"/a", "/a/elsewhere-really", "/a/plain"}));
}

// A recursive listing builds relative paths from names, so a slash inside a name would add a level
// that does not exist, and "../escape" joined to a folder would point outside it. Such entries are
// dropped, not renamed.
void tst_ListJob::slashInNames()
{
    ScriptedJobRun script;
    // The folders encoded and unnamed have harmless names, so they are reported, but their URLs
    // give no usable prefix: en%2Fcoded decodes to en/coded, and vesktest:/ has no last part. A
    // trailing slash is no obstacle, as slashed/ still gives the prefix slashed.
    QVERIFY(script.write({listRule(QStringLiteral("/a"), {dirEntry(QStringLiteral("sub")), dirEntry(QStringLiteral("x/y")), fileEntry(QStringLiteral("../escape"))}),
                          listRule(QStringLiteral("/a/sub"),
                                   {fileEntry(QStringLiteral("ok")), fileEntry(QStringLiteral("../../etc/passwd")),
                                    dirEntry(QStringLiteral("encoded"), {{QStringLiteral("url"), QStringLiteral("vesktest:/a/sub/en%2Fcoded")}}),
                                    dirEntry(QStringLiteral("unnamed"), {{QStringLiteral("url"), QStringLiteral("vesktest:/")}}),
                                    dirEntry(QStringLiteral("slashed"), {{QStringLiteral("url"), QStringLiteral("vesktest:/a/sub/slashed/")}})}),
                          listRule(QStringLiteral("/a/sub/slashed/"), {fileEntry(QStringLiteral("s"))}),
                          listRule(QStringLiteral("/a/x/y"), {fileEntry(QStringLiteral("z"))})}));
    // Both settings are needed: with hidden entries included the top folder's batches may go out
    // unfiltered, yet names with a slash must be dropped there too.
    for (bool includeHidden : {true, false}) {
        ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/a")), HideProgress, includeHidden);
        script.attach(job);
        Listing listing;
        QVERIFY(run(job, listing));
        QCOMPARE(listing.error, 0);
        QCOMPARE(listing.nameSet(), (QSet<QString>{"sub", "sub/ok", "sub/encoded", "sub/unnamed", "sub/slashed", "sub/slashed/s"}));
    }
    // Neither "x/y", nor the folder whose URL decodes to a slash, nor one
    // whose URL has no file name to put in a relative path was entered.
    const QStringList listed = script.paths(QStringLiteral("listDir"));
    // Both rounds write to the same log, so the paths are compared as a set.
    QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()), (QSet<QString>{"/a", "/a/sub", "/a/sub/slashed/"}));

    // A plain listing has no relative paths to protect.
    ListJob *job = listDir(scriptedUrl(QStringLiteral("/a")), HideProgress);
    script.attach(job);
    Listing plain;
    QVERIFY(run(job, plain));
    // All three names come through unchanged and in the order the worker sent them.
    QCOMPARE(plain.names, (QStringList{"sub", "x/y", "../escape"}));
}

void tst_ListJob::killStopsSubjobs()
{
    ScriptedJobRun script;
    QVERIFY(script.write({listRule(QStringLiteral("/a"), {dirEntry(QStringLiteral("slow"))}),
                          [] {
                              // Holds the worker for up to 30 seconds, longer than the 20-second
                              // wait below, so the subjob is still busy when the kill comes.
                              QJsonObject rule = SW::rule(QStringLiteral("listDir"), {SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 30000}})});
                              rule.insert(QStringLiteral("path"), QStringLiteral("/a/slow"));
                              return rule;
                          }()}));
    ListJob *job = listRecursive(scriptedUrl(QStringLiteral("/a")), HideProgress);
    job->setAutoDelete(false);
    script.attach(job);
    // Two commands in the log, for /a and /a/slow, mean that the subfolder's worker has started.
    QTRY_COMPARE_WITH_TIMEOUT(script.paths(QStringLiteral("listDir")).size(), 2, 20000);
    QTRY_VERIFY(job->hasSubjobs());
    // A guarded pointer, because the kill may delete the subjob; the check at the end accepts
    // either a deleted or a finished one.
    QPointer<ZJob> subjob = job->subjobs().first();
    QSignalSpy result(job, &ZJob::result);
    QVERIFY(job->kill(ZJob::EmitResult));
    // Checked without returning to the event loop: the result has to be emitted inside kill()
    // itself.
    QCOMPARE(result.count(), 1);
    QCOMPARE(job->error(), int(ZJob::KilledJobError));
    QVERIFY(!job->hasSubjobs());
    QVERIFY(!subjob || subjob->isFinished());
    delete job;
}

void tst_ListJob::suspendHoldsEntries()
{
    ScriptedJobRun script;
    QJsonObject rule = listRule(QStringLiteral("/a"), {fileEntry(QStringLiteral("x")), fileEntry(QStringLiteral("y"))});
    // Reading the array gives a copy, so the extended steps have to be put back into the rule.
    QJsonArray steps = rule.value(QLatin1String("steps")).toArray();
    // The note is logged after the entries are sent, so seeing it in the log proves that the
    // worker is past that point.
    steps.append(SW::step(QStringLiteral("note"), {{QStringLiteral("text"), QStringLiteral("sent")}}));
    rule.insert(QStringLiteral("steps"), steps);
    QVERIFY(script.write({rule}));

    ListJob *job = listDir(scriptedUrl(QStringLiteral("/a")), HideProgress);
    job->setAutoDelete(false);
    script.attach(job);
    QSignalSpy entries(job, &ListJob::entries);
    QSignalSpy result(job, &ZJob::result);
    // Suspended before it has a worker: the worker runs the command, but
    // its replies wait until the job is resumed.
    QVERIFY(job->suspend());
    QTRY_COMPARE_WITH_TIMEOUT(SW::events(SW::readLog(script.logPath()), QStringLiteral("note")).size(), 1, 20000);
    // Gives replies that have already arrived a chance to be delivered, so that the zero counts
    // below mean they were held back and not merely late.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(entries.count(), 0);
    QCOMPARE(result.count(), 0);
    QVERIFY(job->resume());
    QTRY_COMPARE(result.count(), 1);
    QCOMPARE(job->error(), 0);
    // The held batch arrives once and whole. Argument 1 of the signal is the entry list, here x
    // and y.
    QCOMPARE(entries.count(), 1);
    QCOMPARE(entries.first().at(1).value<UDSEntryList>().size(), 2);
    delete job;
}

VESK_TEST_MAIN(tst_ListJob)

#include "tst_listjob.moc"
