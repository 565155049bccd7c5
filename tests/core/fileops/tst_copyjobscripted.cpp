/*
 * Runs copy, move and link jobs against a worker that answers from rules written by the test, then
 * compares the job's result, the commands the worker recorded and the files on disk. The helpers
 * at the top build JSON rules and entries; a test hands them to a ScriptedJobRun, creates the job,
 * attaches the run to it and only then lets the job run. Most tests inspect the recorded commands
 * afterwards, because a job can report success and still have read or removed the wrong thing. The
 * two additional protocols have to be installed before the tests that use them, which happens once
 * at the start.
 */
#include "scriptedjobfixture.h"

#include "copyjob.h"
#include "veskerror.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Protocols served by the scripted worker: one whose entries name their
// copies by display name, one that cannot delete.
const QString s_displayProtocol = QStringLiteral("veskdisplay");
const QString s_noDeleteProtocol = QStringLiteral("vesknodelete");

// Starts from a copy of the additional fields, so a name or type given there is overwritten, while
// an access value given there is kept. The octal defaults end up as plain numbers in the JSON:
// entry("a", "file", {size: 3}) becomes size 3, name "a", type "file" and access 420, which is
// 0644; a folder gets 493, which is 0755.
QJsonObject entry(const QString &name, const QString &type, const QJsonObject &more = QJsonObject())
{
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("type"), type);
    if (!result.contains(QStringLiteral("access"))) {
        result.insert(QStringLiteral("access"), type == QLatin1String("dir") ? 0755 : 0644);
    }
    return result;
}

// The rule is taken by value, so the caller's object stays as it was and the result has to be
// used. A path already in the rule is replaced.
QJsonObject withPath(QJsonObject rule, const QString &path)
{
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

QJsonObject statRule(const QString &path, const QJsonObject &statEntry)
{
    return withPath(SW::rule(QStringLiteral("stat"), {SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), statEntry}})}), path);
}

QJsonObject listRule(const QString &path, const QJsonArray &entries)
{
    return withPath(SW::rule(QStringLiteral("listDir"), {SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}})}), path);
}

// The rule carries no path, so a test that needs different contents for different files has to
// wrap it in withPath.
QJsonObject getRule(const QString &text)
{
    return SW::rule(QStringLiteral("get"), {SW::step(QStringLiteral("data"), {{QStringLiteral("text"), text}})});
}

// QVERIFY returns from this function only. A failed write marks the test as failed, but the caller
// carries on with its next statement. The additional lines go last, inside the same [Protocol]
// group, so each needs its own line end.
void writeProtocol(const QString &protocol, const QByteArray &extra)
{
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    QVERIFY(VeskTest::writeFile(folder + protocol + QStringLiteral(".protocol"),
                                "[Protocol]\nprotocol=" + protocol.toUtf8() + "\nexec=" + plugin.toUtf8()
                                    + "\nClass=:internet\ninput=none\noutput=filesystem\nreading=true\nwriting=true\nmakedir=true\nlisting=Name,Type,Size\n" + extra));
}

// No host is set, so the address has no double slash: urlOf("vesknodelete", "/kept") prints as
// vesknodelete:/kept, the form that the warning text is searched for.
QUrl urlOf(const QString &scheme, const QString &path)
{
    QUrl url;
    url.setScheme(scheme);
    url.setPath(path);
    return url;
}

// Returns files and folders as paths relative to the root, which must not end in a slash: the
// extra 1 skips the separator, so /tmp/x/in/dest below /tmp/x becomes in/dest. Hidden and system
// entries are included so that a stray file of either kind shows up too. The iterator promises no
// order, hence the sort before lists are compared.
QStringList filesBelow(const QString &root)
{
    QStringList result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        result.append(it.next().mid(root.size() + 1));
    }
    result.sort();
    return result;
}
}

/**
 * The copy job against the scripted worker: renames that fall back,
 * listings and stats that try to steer the job elsewhere, free space,
 * protocols that cannot delete, and a kill while answers are on their way.
 */
class tst_CopyJobScripted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase runs once before everything else, init
    // before every test function and again before every data row, and a slot ending in _data fills
    // the table for the slot it is named after.
    void initTestCase();
    void init();
    void renameFallsBack();
    void hostileListing_data();
    void hostileListing();
    void localPathsOfOtherProtocols();
    void protocolWithoutDeleting();
    void freeSpace_data();
    void freeSpace();
    void linkToRemoteFolder();
    void nothingRunsAfterKill();
};

void tst_CopyJobScripted::initTestCase()
{
    QVERIFY(QFile::exists(VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so")));
    writeProtocol(s_displayProtocol, "deleting=true\nfileNameUsedForCopying=DisplayName\n");
    writeProtocol(s_noDeleteProtocol, "deleting=false\n");
}

void tst_CopyJobScripted::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_CopyJobScripted::renameFallsBack()
{
    // The worker cannot rename: the source is stated, copied and removed.
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/dest"), entry(QStringLiteral("dest"), QStringLiteral("dir"))),
                       statRule(QStringLiteral("/a"), entry(QStringLiteral("a"), QStringLiteral("file"), {{QStringLiteral("size"), 3}})),
                       SW::failingRule(QStringLiteral("rename"), ERR_UNSUPPORTED_ACTION, QString()),
                       getRule(QStringLiteral("abc"))},
                      QStringLiteral("pass")));
    CopyJob *job = Vesk::move(scriptedUrl(QStringLiteral("/a")), scriptedUrl(QStringLiteral("/dest")), HideProgress);
    run.attach(job);
    QSignalSpy done(job, &CopyJob::copyingDone);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QStringList road;
    for (const QJsonObject &command : run.commands()) {
        const QString name = command.value(QLatin1String("command")).toString();
        // These two commands are left out so that the positions checked below depend only on the
        // steps of the move itself.
        if (name != QLatin1String("setHost") && name != QLatin1String("fileSystemFreeSpace")) {
            // A rename is recorded with a source and no url, so its source is used instead; this
            // is how "rename /a" gets its path.
            const QString url = command.value(command.contains(QLatin1String("url")) ? QLatin1String("url") : QLatin1String("source")).toString();
            road.append(name + QLatin1Char(' ') + QUrl(url).path());
        }
    }
    // Guards the fixed positions read below. What lies between the third and the last command is
    // left open, so the transfer may take any number of steps.
    QVERIFY2(road.size() >= 4, qPrintable(road.join(QLatin1Char(','))));
    QCOMPARE(road.at(0), QStringLiteral("stat /dest"));
    QCOMPARE(road.at(1), QStringLiteral("rename /a"));
    QCOMPARE(road.at(2), QStringLiteral("stat /a"));
    // The source must go last: removing it before the copy is complete could lose the data.
    QCOMPARE(road.last(), QStringLiteral("del /a"));
    QCOMPARE(done.count(), 1);
    // The destination was given as the folder /dest, and the signal reports the file inside it,
    // /dest/a.
    QCOMPARE(done.at(0).at(2).toUrl(), scriptedUrl(QStringLiteral("/dest/a")));
    QCOMPARE(done.at(0).at(5).toBool(), false);
}

void tst_CopyJobScripted::hostileListing_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QJsonObject>("hostile");

    const QString scripted = SW::protocol();
    QTest::newRow("an address on another host") << scripted << entry(QStringLiteral("evil"), QStringLiteral("file"), {{QStringLiteral("url"), QStringLiteral("vesktest://elsewhere/dir/evil")}});
    // Resolved, this address is /outside, although as text it begins with the listed folder.
    QTest::newRow("an address above the folder") << scripted << entry(QStringLiteral("evil"), QStringLiteral("file"), {{QStringLiteral("url"), QStringLiteral("vesktest:/dir/../outside")}});
    QTest::newRow("an address of another protocol") << scripted << entry(QStringLiteral("evil"), QStringLiteral("file"), {{QStringLiteral("url"), QStringLiteral("file:///etc/passwd")}});
    // Joined to in/dest/dir, this name would land at in/outside.
    QTest::newRow("a name going up") << scripted << entry(QStringLiteral("../../outside"), QStringLiteral("file"));
    QTest::newRow("a display name going up") << s_displayProtocol << entry(QStringLiteral("evil"), QStringLiteral("file"), {{QStringLiteral("displayName"), QStringLiteral("../../outside")}});
    QTest::newRow("a display name with a slash") << s_displayProtocol << entry(QStringLiteral("evil"), QStringLiteral("file"), {{QStringLiteral("displayName"), QStringLiteral("a/b")}});
    QTest::newRow("a display name of dots") << s_displayProtocol << entry(QStringLiteral("evil"), QStringLiteral("file"), {{QStringLiteral("displayName"), QStringLiteral("..")}});
    // For a folder the danger is twofold: in/dest/up could be created, and the job could go on to
    // list /dir/evil and fetch its child.
    QTest::newRow("a folder named by a display name going up") << s_displayProtocol << entry(QStringLiteral("evil"), QStringLiteral("dir"), {{QStringLiteral("displayName"), QStringLiteral("../up")}});
}

void tst_CopyJobScripted::hostileListing()
{
    QFETCH(QString, protocol);
    QFETCH(QJsonObject, hostile);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The destination sits two levels down so that a name climbing out of it still lands inside
    // the temporary folder, where the final listing sees it.
    const QString dest = dir.filePath(QStringLiteral("in/dest"));
    QVERIFY(QDir().mkpath(dest));

    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/dir"), entry(QStringLiteral("dir"), QStringLiteral("dir"))),
                       listRule(QStringLiteral("/dir"), {entry(QStringLiteral("."), QStringLiteral("dir")), entry(QStringLiteral("good"), QStringLiteral("file"), {{QStringLiteral("size"), 4}}), hostile}),
                       listRule(QStringLiteral("/dir/evil"), {entry(QStringLiteral("child"), QStringLiteral("file"))}),
                       getRule(QStringLiteral("good"))},
                      QStringLiteral("pass")));
    // A move: whatever is left out must not be removed, nor its folder.
    CopyJob *job = Vesk::move(urlOf(protocol, QStringLiteral("/dir")), QUrl::fromLocalFile(dest), HideProgress);
    run.attach(job);
    QSignalSpy warnings(job, &ZJob::warning);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));

    // The whole tree is compared, not just the destination, so a file written to any other place
    // under the temporary folder fails the test as well.
    QCOMPARE(filesBelow(dir.path()), (QStringList{"in", "in/dest", "in/dest/dir", "in/dest/dir/good"}));
    for (const QJsonObject &command : run.commands()) {
        const QString name = command.value(QLatin1String("command")).toString();
        const QUrl url(command.value(QLatin1String("url")).toString());
        // A recursive removal of /dir would take the skipped entry with it, so the exception below
        // is limited to a removal that is not recursive.
        const bool recursive = command.value(QLatin1String("metaData")).toObject().value(QLatin1String("recurse")).toString() == QLatin1String("true");
        if (name == QLatin1String("get") || name == QLatin1String("del")) {
            // The listing drops a name going up before the job sees it; the
            // folder is then removed as an emptied one, which fails where it is not.
            const bool emptiedFolder = name == QLatin1String("del") && url.path() == QLatin1String("/dir") && !recursive
                && QByteArray(QTest::currentDataTag()) == "a name going up";
            // In the other rows even a plain removal of /dir fails here, since the folder still
            // holds the entry that was left out.
            QVERIFY2(url.path() == QLatin1String("/dir/good") || emptiedFolder, qPrintable(name + QLatin1Char(' ') + url.toString()));
        }
    }
}

void tst_CopyJobScripted::localPathsOfOtherProtocols()
{
    // A worker that is not one of local files names local paths: the
    // destination stays where it was given, and the source is read and
    // removed through the worker, not as the local file it names.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(VeskTest::writeFile(victim, "precious"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));

    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/remotedest"), entry(QStringLiteral("remotedest"), QStringLiteral("dir"), {{QStringLiteral("localPath"), elsewhere}})),
                       statRule(QStringLiteral("/file"), entry(QStringLiteral("file"), QStringLiteral("file"), {{QStringLiteral("localPath"), victim}, {QStringLiteral("size"), 6}})),
                       withPath(SW::failingRule(QStringLiteral("stat"), ERR_DOES_NOT_EXIST, QStringLiteral("missing")), QStringLiteral("/remotedest/victim")),
                       SW::rule(QStringLiteral("put"), {SW::step(QStringLiteral("receiveData"))}),

                       getRule(QStringLiteral("remote"))},
                      QStringLiteral("pass")));

    CopyJob *copy = Vesk::copy(QUrl::fromLocalFile(dir.filePath(QStringLiteral("victim"))), scriptedUrl(QStringLiteral("/remotedest")), HideProgress);
    run.attach(copy);
    QSignalSpy copyWarnings(copy, &ZJob::warning);
    QVERIFY2(copy->exec(), qPrintable(copy->errorString()));
    QCOMPARE(copyWarnings.count(), 1);
    // An empty folder proves that the copy did not follow the local path named in the answer for
    // /remotedest.
    QVERIFY(QDir(elsewhere).isEmpty());

    CopyJob *move = Vesk::move(scriptedUrl(QStringLiteral("/file")), QUrl::fromLocalFile(dest), HideProgress);
    run.attach(move);
    QVERIFY2(move->exec(), qPrintable(move->errorString()));
    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The two texts tell the routes apart: "remote" can only have come from the worker's get,
    // while "precious" would mean the local file was read. The victim must also survive the
    // removal of the source.
    QCOMPARE(kept.readAll(), QByteArray("precious"));
    QFile copied(dest + QStringLiteral("/file"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("remote"));
    QCOMPARE(run.paths(QStringLiteral("del")).last(), QStringLiteral("/file"));
}

void tst_CopyJobScripted::protocolWithoutDeleting()
{
    // One warning for the source that cannot be removed; the rest is moved.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath(QStringLiteral("local"));
    QVERIFY(VeskTest::writeFile(local, "moved"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dest"))));
    ScriptedJobRun run;
    QVERIFY(run.write({}, QStringLiteral("pass")));
    CopyJob *job = Vesk::move({urlOf(s_noDeleteProtocol, QStringLiteral("/kept")), QUrl::fromLocalFile(local)}, QUrl::fromLocalFile(dir.filePath(QStringLiteral("dest"))), HideProgress);
    run.attach(job);
    QSignalSpy warnings(job, &ZJob::warning);
    // The source that cannot be deleted costs a warning, not the job: exec still succeeds.
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(warnings.count(), 1);
    QVERIFY(warnings.at(0).at(1).toString().contains(QStringLiteral("vesknodelete:/kept")));
    QVERIFY(!QFile::exists(local));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("dest/local"))));
    // The kept source is not copied either. Without this check, a move that left a duplicate at
    // the destination would pass.
    QCOMPARE(run.commands(QStringLiteral("get")).size(), 0);
}

void tst_CopyJobScripted::freeSpace_data()
{
    QTest::addColumn<QJsonObject>("spaceRule");
    QTest::addColumn<int>("error");

    // Only the available amount varies. The tree being copied holds two files of 100 bytes, 200 in
    // all, so 100000 is enough and 10 is not.
    const auto answer = [](const QString &available) {
        return SW::rule(QStringLiteral("fileSystemFreeSpace"),
                        {SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("total")}, {QStringLiteral("value"), QStringLiteral("1000000")}}),
                         SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("available")}, {QStringLiteral("value"), available}})});
    };
    QTest::newRow("enough") << answer(QStringLiteral("100000")) << 0;
    QTest::newRow("too little: refused before any folder") << answer(QStringLiteral("10")) << int(ERR_DISK_FULL);
    QTest::newRow("unknown never blocks") << SW::failingRule(QStringLiteral("fileSystemFreeSpace"), ERR_UNSUPPORTED_ACTION, QString()) << 0;
}

void tst_CopyJobScripted::freeSpace()
{
    QFETCH(QJsonObject, spaceRule);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("tree/a")), QByteArray(100, 'a')));
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("tree/sub/b")), QByteArray(100, 'b')));
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/dest"), entry(QStringLiteral("dest"), QStringLiteral("dir"))),
                       withPath(SW::failingRule(QStringLiteral("stat"), ERR_DOES_NOT_EXIST, QStringLiteral("missing")), QStringLiteral("/dest/tree")),
                       SW::failingRule(QStringLiteral("stat"), ERR_DOES_NOT_EXIST, QStringLiteral("missing")),
                       SW::rule(QStringLiteral("put"), {SW::step(QStringLiteral("receiveData"))}),
                       spaceRule},
                      QStringLiteral("pass")));
    CopyJob *job = Vesk::copy(QUrl::fromLocalFile(dir.filePath(QStringLiteral("tree"))), scriptedUrl(QStringLiteral("/dest")), HideProgress);
    run.attach(job);
    QVERIFY2(job->exec() == (error == 0), qPrintable(job->errorString()));
    QCOMPARE(job->error(), error);
    // Refusal has to come before the first folder is created, so a mkdir is recorded exactly when
    // the copy is allowed.
    QCOMPARE(run.commands(QStringLiteral("mkdir")).isEmpty(), error != 0);
    if (error) {
        // The error names the source folder, not the full destination.
        QCOMPARE(job->errorText(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("tree"))).toDisplayString());
    }
}

void tst_CopyJobScripted::linkToRemoteFolder()
{
    // Another server and no local folder to hold a link file.
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/dest"), entry(QStringLiteral("dest"), QStringLiteral("dir")))}, QStringLiteral("pass")));
    CopyJob *job = Vesk::link(QUrl(QStringLiteral("http://example.com/x")), scriptedUrl(QStringLiteral("/dest")), HideProgress);
    run.attach(job);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), int(ERR_CANNOT_CREATE_SYMLINK));
    // The slashes after "http:" are the fraction slash U+2044, because a file name cannot contain
    // a real one. They look alike in an editor, but typing plain slashes here makes the comparison
    // fail.
    QCOMPARE(job->errorText(), scriptedUrl(QStringLiteral("/dest/")).toDisplayString() + QStringLiteral("http:⁄⁄example.com⁄x.desktop"));
}

void tst_CopyJobScripted::nothingRunsAfterKill()
{
    // Killed while the free space is being asked for: its answer comes,
    // and nothing more is asked of any worker.
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/dest"), entry(QStringLiteral("dest"), QStringLiteral("dir"))),
                       SW::rule(QStringLiteral("fileSystemFreeSpace"),
                                {SW::step(QStringLiteral("sleep"), {{QStringLiteral("ms"), 300}}),
                                 SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("available")}, {QStringLiteral("value"), QStringLiteral("100000")}})})},
                      QStringLiteral("pass")));
    CopyJob *job = Vesk::move(scriptedUrl(QStringLiteral("/a")), scriptedUrl(QStringLiteral("/dest")), HideProgress);
    run.attach(job);
    // The killed job deletes itself, so the raw pointer must not be used after the kill; the guard
    // turns null when the object is gone.
    QPointer<CopyJob> guard(job);
    // The job is never started with exec here; this wait runs the event loop that lets it proceed,
    // until the worker has recorded the question.
    QTRY_VERIFY(!run.commands(QStringLiteral("fileSystemFreeSpace")).isEmpty());
    job->kill();
    QTRY_VERIFY(!guard);
    const int commands = run.commands().size();
    // Must stay well above the worker's 300 ms pause, or the count would be compared before the
    // late answer could trigger anything, such as the rename of /a.
    QTest::qWait(800);
    QCOMPARE(run.commands().size(), commands);
}

VESK_TEST_MAIN(tst_CopyJobScripted)

#include "tst_copyjobscripted.moc"
