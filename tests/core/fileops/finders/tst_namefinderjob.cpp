/*
 * Runs NameFinderJob against local folders and against a scripted worker, checking which free name
 * it settles on and how many candidates it tried to get there. A test builds a folder or writes a
 * JSON script, hands a new job to a helper that runs and deletes it, and compares the values
 * copied out of it. Script and log lie at two fixed paths that the set-up puts into the
 * environment, so a case that counts commands must remove the old log before its job runs. One
 * case starts this same program again as another user, because root is not stopped by folder
 * permissions.
 */
#include "namefinderjob.h"
#include "scriptedworker.h"
#include "veskerror.h"
#include "vesktest.h"

#include "zjob.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using namespace Vesk;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// A ":local" protocol served by the scripted worker, whose stat may name
// the local file behind a URL.
const QString s_localClass = QStringLiteral("vtlocal");

// The defaults describe a job that never finished: no result and error -1. A job that hangs thus
// fails the comparison with 0 instead of passing for a success.
struct Outcome {
    int results = 0;
    int error = -1;
    QString errorText;
    QUrl finalUrl;
    QUrl baseUrl;
    QString finalName;
};

// Takes ownership of the job and deletes it on both ways out. Automatic deletion is switched off
// because the getters are read after the result signal, when the job would otherwise be due to go.
Outcome run(NameFinderJob *job)
{
    Outcome outcome;
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    job->start();
    // The result may already come from within start(); waiting for another one would then run into
    // the full minute's timeout, so the spy is looked at first.
    if (results.isEmpty() && !results.wait(60000)) {
        delete job;
        return outcome;
    }
    // Gives a second, mistaken result signal the chance to arrive before the count is taken; the
    // tests insist on exactly one.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    outcome.results = results.count();
    outcome.error = job->error();
    outcome.errorText = job->errorText();
    outcome.finalUrl = job->finalUrl();
    outcome.baseUrl = job->baseUrl();
    outcome.finalName = job->finalName();
    delete job;
    return outcome;
}

// Sets the path as plain decoded text, not parsed as part of a URL string, and leaves the host
// empty.
QUrl urlOf(const QString &protocol, const QString &path)
{
    QUrl url;
    url.setScheme(protocol);
    url.setPath(path);
    return url;
}

// The stats the workers of a log were asked for.
QList<QJsonObject> stats(const QString &logPath)
{
    QList<QJsonObject> result;
    // The log holds other commands too, so only the stat lines are kept, in log order. Their
    // number is the number of candidates the job asked the scripted worker about.
    const QList<QJsonObject> all = SW::commands(SW::readLog(logPath));
    for (const QJsonObject &line : all) {
        if (line.value(QLatin1String("command")).toString() == QLatin1String("stat")) {
            result.append(line);
        }
    }
    return result;
}

QJsonObject statEntry(const QJsonObject &entry)
{
    return SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), entry}});
}
}

class tst_NameFinderJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void localFolder_data();
    void localFolder();
    void malformedBaseUrl_data();
    void malformedBaseUrl();
    void scriptedWorker_data();
    void scriptedWorker();
    void continuesInMostLocalFolder();
    void unreadableFolderCountsAsFree();

private:
    // Holds the script and the log for the whole run; the cases that need local files make
    // temporary folders of their own.
    QTemporaryDir m_dir;
    QString m_scriptPath;
    QString m_logPath;
};

void tst_NameFinderJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    QVERIFY(QFile::exists(plugin));
    // Puts a protocol description where the data of the user is looked up, so that a URL with this
    // scheme reaches the same plugin as the scripted worker's own, but with the class ":local".
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    QVERIFY(VeskTest::writeFile(folder + s_localClass + QStringLiteral(".protocol"),
                                "[Protocol]\nprotocol=" + s_localClass.toUtf8() + "\nexec=" + plugin.toUtf8()
                                    + "\nClass=:local\ninput=none\noutput=filesystem\nlisting=Name,Type\nreading=true\n"));
    m_scriptPath = m_dir.filePath(QStringLiteral("script.json"));
    m_logPath = m_dir.filePath(QStringLiteral("log.jsonl"));
    // Only the two paths go into the environment, once and before any job runs. Later cases change
    // what the worker does by rewriting the file at the script path.
    qputenv(SW::ScriptVariable, QFile::encodeName(m_scriptPath));
    qputenv(SW::LogVariable, QFile::encodeName(m_logPath));
}

void tst_NameFinderJob::localFolder_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Paths below the base folder; a trailing "/" makes a folder.
    QTest::newRow("free") << QStringList() << QString() << QStringLiteral("report.txt") << QStringLiteral("report.txt");
    // The number goes before the extension, after a space and in brackets, and counts up from 1
    // until a name is free: with "report (1).txt" taken as well, the next row gets "report
    // (2).txt".
    QTest::newRow("taken") << QStringList{QStringLiteral("report.txt")} << QString() << QStringLiteral("report.txt") << QStringLiteral("report (1).txt");
    QTest::newRow("taken twice") << QStringList{QStringLiteral("report.txt"), QStringLiteral("report (1).txt")} << QString() << QStringLiteral("report.txt")
                                 << QStringLiteral("report (2).txt");
    QTest::newRow("folder taken") << QStringList{QStringLiteral("photos/")} << QString() << QStringLiteral("photos") << QStringLiteral("photos (1)");
    QTest::newRow("base with slash") << QStringList() << QStringLiteral("/") << QStringLiteral("report.txt") << QStringLiteral("report.txt");
    QTest::newRow("base with slash, taken") << QStringList{QStringLiteral("report.txt")} << QStringLiteral("/") << QStringLiteral("report.txt")
                                            << QStringLiteral("report (1).txt");
    QTest::newRow("subfolder, free") << QStringList{QStringLiteral("sub/")} << QString() << QStringLiteral("sub/file") << QStringLiteral("sub/file");
    // Only the last part of the name is numbered: "sub/file" becomes "sub/file (1)", never "sub
    // (1)/file".
    QTest::newRow("subfolder, taken") << QStringList{QStringLiteral("sub/file")} << QString() << QStringLiteral("sub/file") << QStringLiteral("sub/file (1)");
    // In a URL string "%", "#" and "?" have meanings of their own. A name put into the URL
    // unescaped would be cut at the "#", and the taken file would be missed.
    QTest::newRow("characters URLs encode") << QStringList{QStringLiteral("50% #1?.txt")} << QString() << QStringLiteral("50% #1?.txt")
                                            << QStringLiteral("50% #1? (1).txt");
}

void tst_NameFinderJob::localFolder()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, baseSuffix);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &path : qAsConst(existing)) {
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(dir.filePath(path)));
        } else {
            QVERIFY(VeskTest::writeFile(dir.filePath(path), "taken"));
        }
    }

    const Outcome outcome = run(new NameFinderJob(QUrl::fromLocalFile(dir.path() + baseSuffix), name));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, 0);
    const QString expectedPath = dir.filePath(expected);
    QCOMPARE(outcome.finalUrl, QUrl::fromLocalFile(expectedPath));
    // Checks the decoded path apart from the URL, so a name that was encoded twice shows up as
    // such.
    QCOMPARE(outcome.finalUrl.path(), expectedPath);
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole name;
    // "sub/file (1)" is cut after index 3 and leaves "file (1)".
    QCOMPARE(outcome.finalName, expected.mid(expected.lastIndexOf(QLatin1Char('/')) + 1));
    // The folder the name was found in, a subfolder of the name included.
    QCOMPARE(outcome.baseUrl, QUrl::fromLocalFile(expectedPath.left(expectedPath.lastIndexOf(QLatin1Char('/')) + 1)));
    // The job only finds a name and must not create anything there.
    QVERIFY(!QFile::exists(expectedPath));
}

void tst_NameFinderJob::malformedBaseUrl_data()
{
    QTest::addColumn<QUrl>("baseUrl");

    // Three ways to be unusable: nothing at all, a relative path without a scheme, and a host
    // whose bracket is never closed. All must end in the same error, still delivered through one
    // result.
    QTest::newRow("empty") << QUrl();
    QTest::newRow("no scheme") << QUrl(QStringLiteral("some/folder"));
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://[::1/"));
}

void tst_NameFinderJob::malformedBaseUrl()
{
    QFETCH(QUrl, baseUrl);

    const Outcome outcome = run(new NameFinderJob(baseUrl, QStringLiteral("name")));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, int(ERR_MALFORMED_URL));
    QCOMPARE(outcome.errorText, QString());
}

void tst_NameFinderJob::scriptedWorker_data()
{
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("statCount");
    // The last candidate is compared even when the job gives up. The plain name is the first try,
    // so the 1,000th carries the number 999.
    QTest::addColumn<QString>("finalPath");

    // Having no path, this rule answers a stat of any candidate. The entry is called "x" whatever
    // was asked for, so it is the success of the stat that marks a name as taken.
    const QJsonObject taken = SW::rule(QStringLiteral("stat"), {statEntry({{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("type"), QStringLiteral("file")}})});
    // A copy bound to the first candidate's path. The stat of "name (1).txt" does not match it and
    // falls through to the failing rule, which makes two stats in all.
    QJsonObject firstTaken = taken;
    firstTaken.insert(QStringLiteral("path"), QStringLiteral("/folder/name.txt"));

    // A worker that finds every name: the search stops after 1,000 tries.
    QTest::newRow("everything taken") << QJsonArray{taken} << int(ERR_FILE_ALREADY_EXISTS) << NameFinderJob::MaximumCandidates
                                      << QStringLiteral("/folder/name (999).txt");
    // Any failure counts as a free name, not only "does not exist".
    QTest::newRow("stat fails") << QJsonArray{firstTaken, SW::failingRule(QStringLiteral("stat"), ERR_CANNOT_CONNECT, QStringLiteral("host"))} << 0 << 2
                                << QStringLiteral("/folder/name (1).txt");
}

void tst_NameFinderJob::scriptedWorker()
{
    QFETCH(QJsonArray, rules);
    QFETCH(int, error);
    QFETCH(int, statCount);
    QFETCH(QString, finalPath);

    // Commands logged by an earlier row would otherwise be counted with this one's.
    QFile::remove(m_logPath);
    QVERIFY(SW::writeScript(m_scriptPath, rules));
    // The rows with an error are those where the job gives up. An expected message that never
    // appears fails the test, so this also demands the warning.
    if (error) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Gave up finding a free name")));
    }
    const Outcome outcome = run(new NameFinderJob(urlOf(SW::protocol(), QStringLiteral("/folder")), QStringLiteral("name.txt")));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.finalUrl, urlOf(SW::protocol(), finalPath));
    if (error) {
        // The error text is the last candidate's whole URL, not just its name.
        QCOMPARE(outcome.errorText, QStringLiteral("vesktest:") + finalPath);
    }

    const QList<QJsonObject> sent = stats(m_logPath);
    QCOMPARE(sent.size(), statCount);
    for (const QJsonObject &command : sent) {
        // Each candidate is a destination, and needs no details.
        const QJsonObject metaData = command.value(QLatin1String("metaData")).toObject();
        QCOMPARE(metaData.value(QLatin1String("statSide")).toString(), QStringLiteral("dest"));
        QCOMPARE(metaData.value(QLatin1String("statDetails")).toString(), QStringLiteral("0"));
    }
}

void tst_NameFinderJob::continuesInMostLocalFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString taken = dir.filePath(QStringLiteral("real/report.txt"));
    QVERIFY(VeskTest::writeFile(taken, "taken"));

    // The first candidate is taken, and its worker names the local file:
    // the next candidates are local files beside it.
    QFile::remove(m_logPath);
    QVERIFY(SW::writeScript(
        m_scriptPath,
        {SW::rule(QStringLiteral("stat"),
                  {statEntry({{QStringLiteral("name"), QStringLiteral("report.txt")}, {QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("localPath"), taken}})})}));
    // The base "/virtual" has nothing in common with the real folder, so a result below "real/"
    // can only stem from the local path in the stat's answer.
    const Outcome outcome = run(new NameFinderJob(urlOf(s_localClass, QStringLiteral("/virtual")), QStringLiteral("report.txt")));
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.finalUrl, QUrl::fromLocalFile(dir.filePath(QStringLiteral("real/report (1).txt"))));
    QCOMPARE(outcome.baseUrl, QUrl::fromLocalFile(dir.filePath(QStringLiteral("real/"))));
    // One stat went to the scripted worker, for "report.txt"; "report (1).txt" was no longer asked
    // of it.
    QCOMPARE(stats(m_logPath).size(), 1);
}

// Without search permission on the folder the stat of a file inside fails, although the file
// exists. The job must take that failure for a free name and return the name unnumbered.
void tst_NameFinderJob::unreadableFolderCountsAsFree()
{
    // The child has user id 65534, so it passes this branch by and runs the case itself instead of
    // starting another child.
    if (::geteuid() == 0) {
        // Root reads every folder: the case runs as an unprivileged user,
        // in a child on folders of its own.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            QSKIP("setpriv is needed to run this case without root's rights");
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(setpriv,
                    {QStringLiteral("--reuid=65534"),
                     QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("unreadableFolderCountsAsFree")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // An exit code of 0 is not enough, since a skipped case ends with it too; the PASS line
        // proves that the case ran.
        QVERIFY2(output.contains("PASS   : tst_NameFinderJob::unreadableFolderCountsAsFree()"), output.constData());
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(VeskTest::writeFile(locked + QStringLiteral("/report.txt"), "taken"));
    // An empty set of flags is mode 000, which locks out even the owner. It comes after the file
    // is written, as nothing could be created inside any more.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const Outcome outcome = run(new NameFinderJob(QUrl::fromLocalFile(locked), QStringLiteral("report.txt")));
    // Opened again before the comparisons: a failing one returns at once, and the temporary folder
    // could not be removed while its subfolder is locked.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.finalUrl, QUrl::fromLocalFile(locked + QStringLiteral("/report.txt")));
}

VESK_TEST_MAIN(tst_NameFinderJob)

#include "tst_namefinderjob.moc"
