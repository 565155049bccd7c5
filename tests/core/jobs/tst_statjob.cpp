/*
 * Runs stat jobs and most-local-URL jobs against real local files and against a scripted worker,
 * then checks the result, error, signals and final URL of each job. A test with a worker first
 * writes a script of rules, then creates the job, attaches it to the run and waits for the result,
 * and may afterwards read back which commands the worker received. Tables of rows feed most of the
 * tests, so one body covers many cases. Auto-deletion is switched off for the jobs, because their
 * results are read after they finish; the test then deletes them itself.
 */
#include "scriptedjobfixture.h"

#include "statjob.h"
#include "udsentry.h"
#include "veskerror.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// A protocol of class ":local" served by the scripted worker, for the
// local-path answers that only such protocols may give.
const QString s_localProtocol = QStringLiteral("vesklocal");

// Builds the fields of one scripted entry. The name argument replaces a "name" already in more,
// while "type" falls back to "file" only when more doesn't set it, so a caller can still describe
// something else.
QJsonObject entry(const QString &name, const QJsonObject &more = QJsonObject())
{
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    if (!result.contains(QLatin1String("type"))) {
        result.insert(QStringLiteral("type"), QStringLiteral("file"));
    }
    return result;
}

// Ties a stat rule to one path, which lets a script answer /a and /b differently within the same
// run. With an empty step list the worker finishes successfully without sending an entry, which
// finishWithoutEntry() relies on.
QJsonObject statRule(const QString &path, const QJsonArray &steps)
{
    QJsonObject rule = SW::rule(QStringLiteral("stat"), steps);
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// Passes the fields on untouched, without the defaults that entry() adds. An empty object
// therefore makes an entry with no fields, which is not the same as sending no entry.
QJsonObject statEntryStep(const QJsonObject &fields)
{
    return SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), fields}});
}
}

// Qt Test runs the private slots as tests, apart from a few reserved names: initTestCase() runs
// once at the start, init() before each test and each data row, and a slot ending in _data fills
// the table for its namesake. A new test must be declared here as a slot or it will not run.
class tst_StatJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void detailMapping_data();
    void detailMapping();
    void metaDataSent_data();
    void metaDataSent();
    void localFile();
    void localFileErrors_data();
    void localFileErrors();
    void lastEntryWins();
    void finishWithoutEntry_data();
    void finishWithoutEntry();
    void redirections_data();
    void redirections();
    void mostLocalUrlOfJob_data();
    void mostLocalUrlOfJob();
    void mostLocalUrlWithoutWorker_data();
    void mostLocalUrlWithoutWorker();
    void mostLocalUrlThroughWorker();
    void kill();
};

// Installs a second protocol that uses the same worker plugin but is declared with class :local.
// It has to be in place before a job names that protocol. If a check fails here, Qt Test runs none
// of the tests, so a missing plugin shows up once instead of as a failure in each worker test.
void tst_StatJob::initTestCase()
{
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    QVERIFY(QFile::exists(plugin));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    QVERIFY(VeskTest::writeFile(folder + s_localProtocol + QStringLiteral(".protocol"),
                                "[Protocol]\nprotocol=" + s_localProtocol.toUtf8() + "\nexec=" + plugin.toUtf8()
                                    + "\nClass=:local\ninput=none\noutput=filesystem\nreading=true\nlisting=Name,Type,Size\n"));
}

// redirections() configures a rule that forbids a target, so the rules are set anew before every
// test and row to keep that one from reaching the tests that follow.
void tst_StatJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

// Negative levels count as 0 and levels above 3 count as 3, so -1 gives 0x1 and 7 gives 0x3F. From
// 0 to 3 each level keeps the bits of the one below and adds more: 0x1, 0x7, 0x1F, 0x3F.
void tst_StatJob::detailMapping_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<uint>("details");

    // The u suffix is needed: the type streamed into a row must match the type of its column, and
    // a plain 0x1 would be an int in a uint column.
    QTest::newRow("-1") << -1 << 0x1u;
    QTest::newRow("0") << 0 << 0x1u;
    QTest::newRow("1") << 1 << 0x7u;
    QTest::newRow("2") << 2 << 0x1Fu;
    QTest::newRow("3") << 3 << 0x3Fu;
    QTest::newRow("7") << 7 << 0x3Fu;
}

void tst_StatJob::detailMapping()
{
    QFETCH(int, level);
    QFETCH(uint, details);
    QCOMPARE(uint(detailsToStatDetails(level)), details);
    // The named bits are the ones the workers and the callers agree on.
    QCOMPARE(uint(StatDefaultDetails), 0x1Fu);
    // The sums pin single bits: 0x29 is 1 + 8 + 32 and 0x89 is 1 + 8 + 128. Renumbering one of
    // these flags changes a total and fails here.
    QCOMPARE(uint(StatBasic | StatResolveSymlink | StatInode), 0x29u);
    QCOMPARE(uint(StatBasic | StatResolveSymlink | StatMimeType), 0x89u);
}

// The details are expected as decimal text of the bit mask. Level 1 maps to 0x7 and is sent as
// "7"; the default 0x1F with the MIME type bit 0x80 added is 0x9F, sent as "159". The level column
// has no effect for factories 0 and 3.
void tst_StatJob::metaDataSent_data()
{
    QTest::addColumn<int>("factory");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("details");

    // factory: 0 stat(url), 1 stat(url, side, level), 2 stat(url, bool, level),
    // 3 statDetails with the MIME type, 4 setters after creation
    QTest::newRow("stat") << 0 << 0 << "source" << "31";
    QTest::newRow("dest level 1") << 1 << 1 << "dest" << "7";
    QTest::newRow("dest level 2") << 1 << 2 << "dest" << "31";
    QTest::newRow("dest level 7") << 1 << 7 << "dest" << "63";
    QTest::newRow("dest level -1") << 1 << -1 << "dest" << "1";
    QTest::newRow("bool source level 0") << 2 << 0 << "source" << "1";
    QTest::newRow("with MIME type") << 3 << 0 << "source" << "159";
    QTest::newRow("setters") << 4 << 1 << "dest" << "7";
}

// Creates the job through each public way of asking for a stat and compares what the worker was
// told, so the overloads can't drift apart in how they translate side and level.
void tst_StatJob::metaDataSent()
{
    QFETCH(int, factory);
    QFETCH(int, level);
    QFETCH(QString, side);
    QFETCH(QString, details);

    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/f"), {statEntryStep(entry(QStringLiteral("f")))})}));
    const QUrl url = scriptedUrl(QStringLiteral("/f"));
    StatJob *job = nullptr;
    switch (factory) {
    case 0:
        job = Vesk::stat(url, HideProgress);
        break;
    case 1:
        job = Vesk::stat(url, StatJob::DestSide, short(level), HideProgress);
        break;
    case 2:
        // Here true selects the source side, as the expected "source" in this row shows.
        job = Vesk::stat(url, true, short(level), HideProgress);
        break;
    case 3:
        job = Vesk::statDetails(url, StatJob::SourceSide, StatDefaultDetails | StatMimeType, HideProgress);
        break;
    default:
        job = Vesk::stat(url, HideProgress);
        // The setters are called on an existing job before it is waited for. The worker must see
        // their values, not the source side and default details the job was created with.
        job->setSide(StatJob::DestSide);
        job->setDetails(short(level));
        break;
    }
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->statResult().stringValue(UDSEntry::UDS_NAME), QStringLiteral("f"));
    delete job;

    const QList<QJsonObject> stats = run.commands(QStringLiteral("stat"));
    // Exactly one stat must reach the worker, otherwise looking at the first command alone could
    // hide a second one with other metadata.
    QCOMPARE(stats.size(), 1);
    const QJsonObject metaData = stats.first().value(QLatin1String("metaData")).toObject();
    QCOMPARE(metaData.value(QLatin1String("statSide")).toString(), side);
    QCOMPARE(metaData.value(QLatin1String("statDetails")).toString(), details);
}

// Covers file URLs, which need no script. The text written is 12 bytes long, which is the size
// expected below, and the most local URL of a local file is that same URL.
void tst_StatJob::localFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hello.txt"));
    QVERIFY(VeskTest::writeFile(path, "hello, world"));

    StatJob *job = Vesk::stat(QUrl::fromLocalFile(path), HideProgress);
    job->setAutoDelete(false);
    // Read before the job has run: the total of one item is already set on creation.
    QCOMPARE(job->totalAmount(ZJob::Items), 1ull);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    const UDSEntry result = job->statResult();
    QCOMPARE(result.stringValue(UDSEntry::UDS_NAME), QStringLiteral("hello.txt"));
    QCOMPARE(result.numberValue(UDSEntry::UDS_SIZE), 12ll);
    QVERIFY(!result.isDir());
    QVERIFY(result.contains(UDSEntry::UDS_MODIFICATION_TIME));
    QCOMPARE(job->mostLocalUrl(), QUrl::fromLocalFile(path));
    delete job;

    job = Vesk::statDetails(QUrl::fromLocalFile(dir.path()), StatJob::SourceSide, StatBasic, HideProgress);
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QVERIFY(job->statResult().isDir());
    // Basic details leave the times out.
    QVERIFY(!job->statResult().contains(UDSEntry::UDS_MODIFICATION_TIME));
    delete job;
}

void tst_StatJob::localFileErrors_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("error");

    QTest::newRow("missing") << "nothing-here" << int(ERR_DOES_NOT_EXIST);
    // Here a regular file is used as if it were a directory. POSIX systems report that differently
    // from a missing name, but callers must see the same "does not exist" error.
    QTest::newRow("below a file") << "file/below" << int(ERR_DOES_NOT_EXIST);
}

// On failure the error text is the bare local path rather than a URL, and the result stays an
// empty entry.
void tst_StatJob::localFileErrors()
{
    QFETCH(QString, relativePath);
    QFETCH(int, error);

    QTemporaryDir dir;
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("file")), "x"));
    const QString path = dir.filePath(relativePath);
    StatJob *job = Vesk::stat(QUrl::fromLocalFile(path), HideProgress);
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    QCOMPARE(job->errorText(), path);
    QCOMPARE(job->statResult().count(), 0);
    delete job;
}

// The first entry carries a size and the second does not, so a size in the result would prove that
// fields of the two had been mixed.
void tst_StatJob::lastEntryWins()
{
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/twice"),
                                {statEntryStep(entry(QStringLiteral("first"), {{QStringLiteral("size"), 1}})),
                                 statEntryStep(entry(QStringLiteral("second")))})}));
    StatJob *job = Vesk::stat(scriptedUrl(QStringLiteral("/twice")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->statResult().stringValue(UDSEntry::UDS_NAME), QStringLiteral("second"));
    // Replaced whole, not merged.
    QVERIFY(!job->statResult().contains(UDSEntry::UDS_SIZE));
    delete job;
}

// A worker that reports success without an entry has broken the protocol:
// the job must not pass an empty entry off as the URL's attributes. The
// entry must come from the worker that ran last, not from one before a
// redirection.
void tst_StatJob::finishWithoutEntry_data()
{
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<QString>("finalPath");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("name");

    const QJsonObject toB = SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/b")}});
    QTest::newRow("finish alone") << QJsonArray{statRule(QStringLiteral("/a"), {})} << "/a" << int(ERR_INTERNAL) << QString();
    // An entry was sent, even though it has no fields, so this counts as success and the name is
    // simply empty.
    QTest::newRow("entry without fields") << QJsonArray{statRule(QStringLiteral("/a"), {statEntryStep(QJsonObject())})} << "/a" << 0 << QString();
    // The worker for /a sends entry "a" and then redirects, and the one for /b sends nothing. The
    // job must fail although it still holds an entry, so testing whether the stored result is
    // empty would not be enough to detect this case.
    QTest::newRow("redirected worker finishes alone")
        << QJsonArray{statRule(QStringLiteral("/a"), {statEntryStep(entry(QStringLiteral("a"))), toB}), statRule(QStringLiteral("/b"), {})} << "/b"
        << int(ERR_INTERNAL) << QStringLiteral("a");
    QTest::newRow("redirected worker answers")
        << QJsonArray{statRule(QStringLiteral("/a"), {toB}), statRule(QStringLiteral("/b"), {statEntryStep(entry(QStringLiteral("b")))})} << "/b" << 0
        << QStringLiteral("b");
}

void tst_StatJob::finishWithoutEntry()
{
    QFETCH(QJsonArray, rules);
    QFETCH(QString, finalPath);
    QFETCH(int, error);
    QFETCH(QString, name);

    ScriptedJobRun run;
    QVERIFY(run.write(rules));
    if (error) {
        // The expected warning must be registered before the job runs. Qt Test also fails the test
        // if the message never appears, so this checks that the warning is printed. Rows without
        // an error register nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Worker finished the stat of .* without an entry")));
    }
    StatJob *job = Vesk::stat(scriptedUrl(QStringLiteral("/a")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->url().path(), finalPath);
    QCOMPARE(job->error(), error);
    if (error) {
        QCOMPARE(job->errorText(),
                 QStringLiteral("The worker for the vesktest protocol finished examining vesktest:%1 without sending what it found.").arg(finalPath));
        QVERIFY(job->errorString().contains(job->errorText()));
    }
    // What an earlier worker sent is kept, as after every restart.
    QCOMPARE(job->statResult().stringValue(UDSEntry::UDS_NAME), name);
    delete job;
}

// Each row gives the steps of the worker for /a and what must follow: the signals in order, the
// URL the job ends on, and the paths that were asked for. With handling off the signals are still
// emitted, but the job keeps /a as its URL and never asks for /b. A refused target gives no
// redirection signal, and the error text names the target.
void tst_StatJob::redirections_data()
{
    QTest::addColumn<QJsonArray>("firstSteps");
    QTest::addColumn<int>("firstError");
    QTest::addColumn<bool>("handling");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<QString>("finalPath");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QStringList>("statedPaths");

    const QJsonObject toB = SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/b")}});
    const QJsonObject permanent =
        SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("permanent-redirect")}, {QStringLiteral("value"), QStringLiteral("true")}});
    const QJsonObject toForbidden = SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/forbidden")}});

    QTest::newRow("followed") << QJsonArray{toB} << 0 << true << QStringList{"redirection vesktest:/b", "result"} << "/b" << 0 << QString()
                              << QStringList{"/a", "/b"};
    QTest::newRow("permanent")
        << QJsonArray{permanent, toB} << 0 << true
        << QStringList{"redirection vesktest:/b", "permanentRedirection vesktest:/a vesktest:/b", "result"} << "/b" << 0 << QString()
        << QStringList{"/a", "/b"};
    QTest::newRow("handling off")
        << QJsonArray{permanent, toB} << 0 << false
        << QStringList{"redirection vesktest:/b", "permanentRedirection vesktest:/a vesktest:/b", "result"} << "/a" << 0 << QString()
        << QStringList{"/a"};
    QTest::newRow("refused") << QJsonArray{toForbidden} << 0 << true << QStringList{"result"} << "/a" << int(ERR_ACCESS_DENIED) << "vesktest:/forbidden"
                             << QStringList{"/a"};
    // The worker failed after naming the new place: its failure stands,
    // and nothing is asked of the new URL.
    QTest::newRow("error after redirection") << QJsonArray{toB} << int(ERR_CANNOT_STAT) << true << QStringList{"redirection vesktest:/b", "result"} << "/a"
                                             << int(ERR_CANNOT_STAT) << "stat failed" << QStringList{"/a"};
}

void tst_StatJob::redirections()
{
    QFETCH(QJsonArray, firstSteps);
    QFETCH(int, firstError);
    QFETCH(bool, handling);
    QFETCH(QStringList, expectedEvents);
    QFETCH(QString, finalPath);
    QFETCH(int, error);
    QFETCH(QString, errorText);
    QFETCH(QStringList, statedPaths);

    // The last field, false, denies redirections from vesktest to vesktest when the target path is
    // /forbidden. The redirection to /b remains allowed, so one rule set serves all rows.
    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=redirect,vesktest,,,vesktest,,/forbidden,false\n"));
    ScriptedJobRun run;
    // With an error the rule still plays its steps first and fails afterwards, which is how a row
    // gets a redirection followed by a failure. Neither helper takes a path, so it is inserted
    // separately below.
    QJsonObject first = firstError ? SW::failingRule(QStringLiteral("stat"), firstError, QStringLiteral("stat failed"), firstSteps)
                                   : SW::rule(QStringLiteral("stat"), firstSteps);
    first.insert(QStringLiteral("path"), QStringLiteral("/a"));
    QVERIFY(run.write({first, statRule(QStringLiteral("/b"), {statEntryStep(entry(QStringLiteral("b")))})}));

    StatJob *job = Vesk::stat(scriptedUrl(QStringLiteral("/a")), HideProgress);
    job->setAutoDelete(false);
    job->setRedirectionHandlingEnabled(handling);
    run.attach(job);
    QStringList events;
    // The three handlers append to one list, so the comparison checks the order across signals as
    // well as their number. They must be connected before waiting, or early signals would be
    // missed.
    connect(job, &StatJob::redirection, this, [&](Job *, const QUrl &url) {
        events.append(QStringLiteral("redirection ") + url.toString());
    });
    connect(job, &StatJob::permanentRedirection, this, [&](Job *, const QUrl &from, const QUrl &to) {
        events.append(QStringLiteral("permanentRedirection ") + from.toString() + QLatin1Char(' ') + to.toString());
    });
    connect(job, &ZJob::result, this, [&] {
        events.append(QStringLiteral("result"));
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(events, expectedEvents);
    QCOMPARE(job->url().path(), finalPath);
    QCOMPARE(job->error(), error);
    QCOMPARE(job->errorText(), errorText);
    // Only the rows that follow the redirection end on /b, and there the entry must be the one
    // sent for /b.
    if (finalPath == QLatin1String("/b")) {
        QCOMPARE(job->statResult().stringValue(UDSEntry::UDS_NAME), QStringLiteral("b"));
    }
    delete job;
    QCOMPARE(run.paths(QStringLiteral("stat")), statedPaths);
}

// A local path in the entry is used only if the protocol's class is :local. In the other two rows
// the job falls back to the URL it was given, once because there is no path and once because the
// class is :internet.
void tst_StatJob::mostLocalUrlOfJob_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<bool>("local");

    QTest::newRow(":local with a path") << s_localProtocol << "/srv/real/file" << true;
    QTest::newRow(":local without a path") << s_localProtocol << QString() << false;
    QTest::newRow(":internet with a path") << SW::protocol() << "/srv/real/file" << false;
}

void tst_StatJob::mostLocalUrlOfJob()
{
    QFETCH(QString, protocol);
    QFETCH(QString, localPath);
    QFETCH(bool, local);

    ScriptedJobRun run;
    QJsonObject fields = entry(QStringLiteral("file"));
    if (!localPath.isEmpty()) {
        fields.insert(QStringLiteral("localPath"), localPath);
    }
    QVERIFY(run.write({statRule(QStringLiteral("/file"), {statEntryStep(fields)})}));
    QUrl url(protocol + QStringLiteral(":/file"));
    StatJob *job = Vesk::stat(url, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    // The warning is expected only when a path was sent and then turned down. A :local protocol
    // that sends no path falls back silently.
    if (!local && !localPath.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The protocol Class of the url that was being stat'ed .*:internet")));
    }
    QCOMPARE(job->mostLocalUrl(), local ? QUrl::fromLocalFile(localPath) : url);
    delete job;
}

// None of these URLs needs a worker to be answered. A local file and a protocol that isn't :local
// give a warning but succeed, while a malformed URL or one without a scheme also fails the job.
// /tmp/x is not created by the test, so the answer must not depend on the file being there.
void tst_StatJob::mostLocalUrlWithoutWorker_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("error");

    QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/tmp/x")) << "already represents a local file" << 0;
    QTest::newRow("not :local") << scriptedUrl(QStringLiteral("/x")) << "isn't ':local'" << 0;
    // Building the job fails it already; the helper must not finish it a
    // second time.
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://[::1")) << "Invalid url:" << int(ERR_MALFORMED_URL);
    QTest::newRow("no scheme") << QUrl(QStringLiteral("just/a/path")) << "Invalid url:" << int(ERR_MALFORMED_URL);
}

void tst_StatJob::mostLocalUrlWithoutWorker()
{
    QFETCH(QUrl, url);
    QFETCH(QString, warning);
    QFETCH(int, error);

    ScriptedJobRun run;
    QVERIFY(run.write({}, QStringLiteral("pass")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    // The failing rows print two warnings that differ in case, "Invalid url:" and "Invalid URL:".
    // Both have to be registered before the job is created, since creation can already print.
    if (error) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid URL:")));
    }
    StatJob *job = Vesk::mostLocalUrl(url, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    // Counts every finish while the job is waited for; a job finished twice would give 2 here even
    // though its error looked right.
    QSignalSpy finished(job, &ZJob::finished);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job->error(), error);
    QCOMPARE(job->mostLocalUrl(), url);
    delete job;
    // The log of commands must be empty, which proves that no worker was asked, not merely that
    // the right URL came back.
    QVERIFY(run.commands().isEmpty());
}

// The case where the helper does need the worker: one stat of vesklocal:/home returns the local
// path /home/me, and the job answers with the file URL for it.
void tst_StatJob::mostLocalUrlThroughWorker()
{
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/home"), {statEntryStep(entry(QStringLiteral("home"), {{QStringLiteral("localPath"), QStringLiteral("/home/me")}}))})}));
    StatJob *job = Vesk::mostLocalUrl(QUrl(s_localProtocol + QStringLiteral(":/home")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->mostLocalUrl(), QUrl::fromLocalFile(QStringLiteral("/home/me")));
    delete job;
    QCOMPARE(run.paths(QStringLiteral("stat")), QStringList{QStringLiteral("/home")});
}

// The worker is told to wait up to 30 seconds, longer than the 20 seconds allowed for its stat
// command to appear, so it should still be busy when the kill arrives.
void tst_StatJob::kill()
{
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/slow"), {SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 30000}})}),
                       statRule(QStringLiteral("/quick"), {statEntryStep(entry(QStringLiteral("quick")))})}));
    StatJob *job = Vesk::stat(scriptedUrl(QStringLiteral("/slow")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    // Waiting for the command in the log makes sure that the kill hits a worker already at work,
    // not a job that is still queued.
    QTRY_COMPARE_WITH_TIMEOUT(run.paths(QStringLiteral("stat")).size(), 1, 20000);
    QSignalSpy result(job, &ZJob::result);
    QVERIFY(job->kill(ZJob::EmitResult));
    // No event loop runs between the kill and this check, so the result signal has to be emitted
    // from within kill() itself.
    QCOMPARE(result.count(), 1);
    QCOMPARE(job->error(), int(ZJob::KilledJobError));
    delete job;

    // The killed worker is not handed to the next job.
    job = Vesk::stat(scriptedUrl(QStringLiteral("/quick")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->statResult().stringValue(UDSEntry::UDS_NAME), QStringLiteral("quick"));
    delete job;
}

// The test class is declared in a .cpp file, so the generated moc file has to be included after
// it; without that its meta-object would be undefined at link time.
VESK_TEST_MAIN(tst_StatJob)

#include "tst_statjob.moc"
