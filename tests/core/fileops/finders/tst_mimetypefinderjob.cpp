/*
 * Runs MimeTypeFinderJob against worker processes that answer from a JSON script, then checks the
 * type, the error and the commands the workers logged. A scripted test first calls writeScript(),
 * which also drops the old log; run() then starts the job and copies its results into an Outcome,
 * and commands() reads the log back. The scheme of the URL picks the route through the finder:
 * stat and then get, get alone, or an early failure. Script and log are single files shared by the
 * test methods, so the rules must be in place before a job starts.
 */
#include "mimetypefinderjob.h"
#include "scriptedworker.h"
#include "veskerror.h"
#include "vesktest.h"

#include "zjob.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

using namespace Vesk;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Protocols served by the scripted worker besides its own "vesktest"
// (which lists, and is of class ":internet"): one that cannot list, one
// that can neither list nor read, and a ":local" one that lists.
const QString s_getOnly = QStringLiteral("vtgetonly");
const QString s_noRead = QStringLiteral("vtnoread");
const QString s_localClass = QStringLiteral("vtlocal");

// The fields are appended as they are, so they must be whole lines, each with its newline. The
// QVERIFY returns only from this helper: after a failed write the test is marked as failed, yet
// the caller runs on. Each protocol written here starts the same plugin as "vesktest".
void writeProtocol(const QString &protocol, const QByteArray &fields)
{
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    QVERIFY(VeskTest::writeFile(folder + protocol + QStringLiteral(".protocol"),
                                "[Protocol]\nprotocol=" + protocol.toUtf8() + "\nexec=" + plugin.toUtf8() + "\ninput=none\noutput=filesystem\n" + fields));
}

// Setting the parts instead of parsing a string lets a path with a space, as in "/docs/my
// report.pdf", go in undecorated. Without a host the result reads "vesktest:/folder", the form the
// log comparisons expect.
QUrl urlOf(const QString &protocol, const QString &path)
{
    QUrl url;
    url.setScheme(protocol);
    url.setPath(path);
    return url;
}

// The rule is taken by value, so the caller's object stays as it was.
QJsonObject onPath(QJsonObject rule, const QString &path)
{
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// The entry goes out as the single step of a stat rule. Leaving a MIME type out of the entry is
// what makes the finder go on to a get for plain files.
QJsonObject statAnswer(const QString &path, const QJsonObject &entry)
{
    return onPath(SW::rule(QStringLiteral("stat"), {SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), entry}})}), path);
}

// Stands ahead of data() in the get rules; one row of failingGetEndsOnce() leaves it out to send
// data with no type before it.
QJsonObject announce(const QString &type)
{
    return SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), type}});
}

QJsonObject data(const QString &text)
{
    return SW::step(QStringLiteral("data"), {{QStringLiteral("text"), text}});
}

// Holds copies, since run() deletes the job before the test compares anything. The defaults mark a
// timeout: 0 results and error -1 fail the usual checks for 1 result and error 0.
struct Outcome {
    int results = 0;
    int error = -1;
    QString errorText;
    QString mimeType;
    QString suggestedFileName;
};

/** Starts @p job and waits for its result; the job is deleted afterwards. */
Outcome run(MimeTypeFinderJob *job)
{
    Outcome outcome;
    // The job is read after its result and deleted by hand below, so it must not delete itself.
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    job->start();
    // A result emitted inside start() is already in the spy. wait() only notices signals that come
    // later, so without the first test such a job would sit out the full 20 seconds and count as
    // timed out.
    if (results.isEmpty() && !results.wait(20000)) {
        delete job;
        return outcome;
    }
    // A second result would come on a later turn of the event loop.
    QCoreApplication::processEvents();
    // Handlers run by the first pass may queue events of their own; this pass delivers them before
    // the count is taken.
    QCoreApplication::processEvents();
    outcome.results = results.count();
    outcome.error = job->error();
    outcome.errorText = job->errorText();
    outcome.mimeType = job->mimeType();
    outcome.suggestedFileName = job->suggestedFileName();
    delete job;
    return outcome;
}
}

// Qt Test runs the slots in the order they are declared, feeds each test from the _data slot of
// the same name, and calls init() before each data row.
class tst_MimeTypeFinderJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void localFileTypeFromStat_data();
    void localFileTypeFromStat();
    void folderNeedsNoGet();
    void localPathOnlyFromLocalProtocols_data();
    void localPathOnlyFromLocalProtocols();
    void typeFromGet_data();
    void typeFromGet();
    void suggestedFileNameFromWorker_data();
    void suggestedFileNameFromWorker();
    void failures_data();
    void failures();
    void failingGetEndsOnce_data();
    void failingGetEndsOnce();
    void malformedUrl_data();
    void malformedUrl();
    void authenticationPromptDisabled();
    void kill_data();
    void kill();

private:
    // Removing the log first means commands() shows only what was asked after this call. The
    // result of the removal is ignored because there may be no log yet. Call it before starting a
    // job, and not between a job and the checks on its log.
    bool writeScript(const QJsonArray &rules)
    {
        QFile::remove(m_logPath);
        return SW::writeScript(m_scriptPath, rules);
    }
    // The operations the workers were asked for; their set-up aside.
    QList<QJsonObject> commands() const
    {
        // A setHost would otherwise be counted along with the real work, and tests that expect
        // exactly one or two commands would fail.
        QList<QJsonObject> operations = SW::commands(SW::readLog(m_logPath));
        operations.erase(std::remove_if(operations.begin(), operations.end(), [](const QJsonObject &line) {
            return line.value(QLatin1String("command")).toString() == QLatin1String("setHost");
        }), operations.end());
        return operations;
    }
    // Gives entries such as "get vesktest:/remote/doc", so one comparison of lists checks the
    // number, the order and the targets of the commands.
    QStringList commandNames() const
    {
        QStringList names;
        const QList<QJsonObject> all = commands();
        for (const QJsonObject &line : all) {
            names.append(line.value(QLatin1String("command")).toString() + QLatin1Char(' ') + line.value(QLatin1String("url")).toString());
        }
        return names;
    }

    // Owns the folder with the script and the log, and removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_scriptPath;
    QString m_logPath;
};

void tst_MimeTypeFinderJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The protocol files below all name this plugin, so its absence is reported here once and not
    // as a failure of each scripted test.
    QVERIFY(QFile::exists(VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so")));
    // The finder branches on these fields: "listing" decides whether it stats first, "reading"
    // whether it may get at all, and "Class" whether a local path in an entry is believed.
    writeProtocol(s_getOnly, "Class=:internet\nlisting=false\nreading=true\n");
    writeProtocol(s_noRead, "Class=:internet\nlisting=false\nreading=false\n");
    writeProtocol(s_localClass, "Class=:local\nlisting=Name,Type,Size\nreading=true\n");
    // The workers run in their own processes, started after this: the
    // environment names the script, which is read afresh for each command.
    m_scriptPath = m_dir.filePath(QStringLiteral("script.json"));
    m_logPath = m_dir.filePath(QStringLiteral("log.jsonl"));
    qputenv(SW::ScriptVariable, QFile::encodeName(m_scriptPath));
    qputenv(SW::LogVariable, QFile::encodeName(m_logPath));
}

// Each row starts with no rules and no log. malformedUrl() writes no script of its own and relies
// on this when it checks that no command was sent.
void tst_MimeTypeFinderJob::init()
{
    QVERIFY(writeScript({}));
}

void tst_MimeTypeFinderJob::localFileTypeFromStat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");

    QTest::newRow("by name") << QStringLiteral("notes.txt") << QByteArray("plain words\n") << QStringLiteral("text/plain");
    // The stat reads the content: a name that says nothing is no obstacle.
    QTest::newRow("by content") << QStringLiteral("picture.dat") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") << QStringLiteral("image/png");
    // There are no bytes to judge by, so the .txt extension has to give the type.
    QTest::newRow("empty file") << QStringLiteral("empty.txt") << QByteArray() << QStringLiteral("text/plain");
}

// The URL is a file one, so the real "file" worker answers and the script plays no part.
void tst_MimeTypeFinderJob::localFileTypeFromStat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(VeskTest::writeFile(dir.filePath(name), contents));
    const Outcome outcome = run(new MimeTypeFinderJob(QUrl::fromLocalFile(dir.filePath(name))));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.mimeType, expected);
}

// The second half scripts a get that fails with ERR_IS_FOLDER, so a needless get would show up
// twice: as an error of the job and as a second line in the log.
void tst_MimeTypeFinderJob::folderNeedsNoGet()
{
    // On the "file" worker: a get of a folder would fail.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Outcome outcome = run(new MimeTypeFinderJob(QUrl::fromLocalFile(dir.path())));
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.mimeType, QStringLiteral("inode/directory"));

    // A worker that names no type for a folder: still no get.
    QVERIFY(writeScript({statAnswer(QStringLiteral("/folder"), {{QStringLiteral("name"), QStringLiteral("folder")}, {QStringLiteral("type"), QStringLiteral("dir")}}),
                         SW::failingRule(QStringLiteral("get"), ERR_IS_FOLDER, QStringLiteral("/folder"))}));
    outcome = run(new MimeTypeFinderJob(urlOf(SW::protocol(), QStringLiteral("/folder"))));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.mimeType, QStringLiteral("inode/directory"));
    QCOMPARE(commandNames(), QStringList{QStringLiteral("stat vesktest:/folder")});
    // The stat asks for basic attributes, link targets and the type.
    QCOMPARE(commands().constFirst().value(QLatin1String("metaData")).toObject().value(QLatin1String("statDetails")).toString(), QStringLiteral("137"));
}

void tst_MimeTypeFinderJob::localPathOnlyFromLocalProtocols_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("local");

    QTest::newRow(":local") << s_localClass << true;
    QTest::newRow(":internet") << SW::protocol() << false;
}

// Both rows use the same entry and rules; only the class of the protocol differs. The local file
// holds HTML while the scripted get announces text/csv, so the resulting type tells which of the
// two was read.
void tst_MimeTypeFinderJob::localPathOnlyFromLocalProtocols()
{
    QFETCH(QString, protocol);
    QFETCH(bool, local);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString localFile = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(VeskTest::writeFile(localFile, "<!DOCTYPE html>\n<html><body>hi</body></html>\n"));

    // The entry names a local file but no type: the get that follows goes
    // to the local file, or to the worker that cannot vouch for one.
    const QJsonObject entry{{QStringLiteral("name"), QStringLiteral("doc")}, {QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("localPath"), localFile}};
    QVERIFY(writeScript({statAnswer(QStringLiteral("/remote/doc"), entry),
                         SW::rule(QStringLiteral("get"), {announce(QStringLiteral("text/csv")), data(QStringLiteral("a,b"))})}));
    // An expected message that never comes fails the test, so it is announced only for the row
    // that causes it, and before the job starts.
    if (!local) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("UDS_LOCAL_PATH was set")));
    }
    const Outcome outcome = run(new MimeTypeFinderJob(urlOf(protocol, QStringLiteral("/remote/doc"))));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, 0);
    if (local) {
        QCOMPARE(outcome.mimeType, QStringLiteral("text/html"));
        // The get of the local file goes to the "file" worker, which does not write to this log,
        // so the stat stands alone.
        QCOMPARE(commandNames(), QStringList{QStringLiteral("stat vtlocal:/remote/doc")});
    } else {
        QCOMPARE(outcome.mimeType, QStringLiteral("text/csv"));
        QCOMPARE(commandNames(), (QStringList{QStringLiteral("stat vesktest:/remote/doc"), QStringLiteral("get vesktest:/remote/doc")}));
    }
}

void tst_MimeTypeFinderJob::typeFromGet_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("suggestedFileName");
    QTest::addColumn<QString>("expected");

    const QString pdf = QStringLiteral("application/pdf");
    const QString octet = QStringLiteral("application/octet-stream");
    // octet-stream says nothing about the content, so the extension in the path decides.
    QTest::newRow("octet-stream, .pdf") << QStringLiteral("/docs/report.pdf") << octet << QString() << pdf;
    QTest::newRow("unknown type, .pdf") << QStringLiteral("/docs/report.pdf") << QStringLiteral("foo/x-nothing") << QString() << pdf;
    QTest::newRow("no type, .pdf") << QStringLiteral("/docs/report.pdf") << QString() << QString() << pdf;
    // A known, specific type wins over the extension, and also over the PDF-like data that each
    // row sends.
    QTest::newRow("specific type kept") << QStringLiteral("/docs/report.pdf") << QStringLiteral("text/plain") << QString() << QStringLiteral("text/plain");
    // With no extension to go by, octet-stream stays, although the data begins with "%PDF": the
    // finder does not look into the content of a get.
    QTest::newRow("octet-stream, no extension") << QStringLiteral("/download") << octet << QString() << octet;
    // The suggested name is consulted in place of the path: "/download.txt" alone would point to
    // text/plain, but "paper.pdf" gives application/pdf.
    QTest::newRow("suggested name wins") << QStringLiteral("/download.txt") << octet << QStringLiteral("paper.pdf") << pdf;
    QTest::newRow("encoded name") << QStringLiteral("/docs/my report.pdf") << octet << QString() << pdf;
}

void tst_MimeTypeFinderJob::typeFromGet()
{
    QFETCH(QString, path);
    QFETCH(QString, announced);
    QFETCH(QString, suggestedFileName);
    QFETCH(QString, expected);

    QVERIFY(writeScript({onPath(SW::rule(QStringLiteral("get"), {announce(announced), data(QStringLiteral("%PDF-1.4"))}), path)}));
    // Only the row without a type causes this warning; expecting it in the others would make them
    // fail.
    if (announced.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("didn't emit a MIME type")));
    }
    auto *job = new MimeTypeFinderJob(urlOf(s_getOnly, path));
    job->setSuggestedFileName(suggestedFileName);
    const Outcome outcome = run(job);
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.mimeType, expected);
    // A protocol that cannot list is not stated.
    const QList<QJsonObject> sent = commands();
    // Checked before constFirst(), which must not be called on an empty list; a mismatch leaves
    // the test here.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.constFirst().value(QLatin1String("command")).toString(), QStringLiteral("get"));
}

void tst_MimeTypeFinderJob::suggestedFileNameFromWorker_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("taken from the worker") << QString() << QStringLiteral("paper.pdf");
    QTest::newRow("the caller's stays") << QStringLiteral("mine.pdf") << QStringLiteral("mine.pdf");
}

// The file name is sent as metadata ahead of the type, so it is there by the time the finder has
// its answer. It is adopted only when the caller's name is empty.
void tst_MimeTypeFinderJob::suggestedFileNameFromWorker()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);

    QVERIFY(writeScript({SW::rule(QStringLiteral("get"),
                                  {SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("content-disposition-filename")}, {QStringLiteral("value"), QStringLiteral("paper.pdf")}}),
                                   announce(QStringLiteral("application/pdf")),
                                   data(QStringLiteral("%PDF"))})}));
    auto *job = new MimeTypeFinderJob(urlOf(s_getOnly, QStringLiteral("/download")));
    job->setSuggestedFileName(given);
    const Outcome outcome = run(job);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.mimeType, QStringLiteral("application/pdf"));
    QCOMPARE(outcome.suggestedFileName, expected);
}

void tst_MimeTypeFinderJob::failures_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");

    // The two URLs choose the first command: "vesktest" can list, so it is stated first, while
    // "vtgetonly" goes straight to the get.
    const QUrl listed = urlOf(SW::protocol(), QStringLiteral("/a/file"));
    const QUrl getOnly = urlOf(s_getOnly, QStringLiteral("/a/file"));
    // The entry says it is a file but names no MIME type, so this stat succeeds and still leaves
    // the finder in need of a get.
    const QJsonObject plainFile = statAnswer(QStringLiteral("/a/file"), {{QStringLiteral("name"), QStringLiteral("file")}, {QStringLiteral("type"), QStringLiteral("file")}});

    // No content is no failure for the finder: no error, no type.
    QTest::newRow("stat: no content") << listed << QJsonArray{SW::failingRule(QStringLiteral("stat"), ERR_NO_CONTENT, QStringLiteral("nothing"))} << 0 << QString();
    QTest::newRow("get: no content") << getOnly << QJsonArray{SW::failingRule(QStringLiteral("get"), ERR_NO_CONTENT, QStringLiteral("nothing"))} << 0 << QString();
    QTest::newRow("stat fails") << listed << QJsonArray{SW::failingRule(QStringLiteral("stat"), ERR_DOES_NOT_EXIST, QStringLiteral("/a/file"))}
                                << int(ERR_DOES_NOT_EXIST) << buildErrorString(ERR_DOES_NOT_EXIST, QStringLiteral("/a/file"));
    QTest::newRow("get after stat fails") << listed << QJsonArray{plainFile, SW::failingRule(QStringLiteral("get"), ERR_ACCESS_DENIED, QStringLiteral("/a/file"))}
                                          << int(ERR_ACCESS_DENIED) << buildErrorString(ERR_ACCESS_DENIED, QStringLiteral("/a/file"));
    // A worker that ends a get without a word about the type.
    QTest::newRow("get without type") << getOnly << QJsonArray{SW::rule(QStringLiteral("get"))} << int(ERR_INTERNAL)
                                      << QStringLiteral("Unable to determine the type of file for vtgetonly:/a/file");
    // Needs no rules, because the finder gives up before it asks a worker for anything.
    QTest::newRow("cannot read") << urlOf(s_noRead, QStringLiteral("/a/file")) << QJsonArray() << int(ERR_CANNOT_READ)
                                 << QStringLiteral("Could not read file vtnoread:/a/file.");
}

void tst_MimeTypeFinderJob::failures()
{
    QFETCH(QUrl, url);
    QFETCH(QJsonArray, rules);
    QFETCH(int, error);
    QFETCH(QString, errorText);

    QVERIFY(writeScript(rules));
    // The expected error code also selects the expected warning, here and below. That works
    // because ERR_INTERNAL and ERR_CANNOT_READ each belong to one row; a new row with either code
    // must cause the same warning.
    if (error == ERR_INTERNAL) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("didn't emit a mimetype")));
    }
    if (error == ERR_CANNOT_READ) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No support for reading")));
    }
    const Outcome outcome = run(new MimeTypeFinderJob(url));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.errorText, errorText);
    // Holds for the rows without content as well: their error is 0, so an empty type is the only
    // sign that nothing was found.
    QCOMPARE(outcome.mimeType, QString());
    if (error == ERR_CANNOT_READ) {
        QVERIFY(commands().isEmpty());
    }
}

void tst_MimeTypeFinderJob::failingGetEndsOnce_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("dataWithoutType");

    // Once the type is known the finder is done; the get's end changes nothing.
    QTest::newRow("fails after the type") << QJsonArray{announce(QStringLiteral("text/plain")), data(QStringLiteral("a"))} << 0 << QStringLiteral("text/plain") << false;
    QTest::newRow("fails before the type") << QJsonArray{} << int(ERR_CANNOT_READ) << QString() << false;
    QTest::newRow("fails after data without type") << QJsonArray{data(QStringLiteral("a"))} << int(ERR_CANNOT_READ) << QString() << true;
}

// Does not use run(), which deletes the job soon after its result and might cut off the get before
// it fails. Here the job is kept alive so that the late failure has its chance to cause a second
// result.
void tst_MimeTypeFinderJob::failingGetEndsOnce()
{
    QFETCH(QJsonArray, steps);
    QFETCH(int, error);
    QFETCH(QString, mimeType);
    QFETCH(bool, dataWithoutType);

    // The worker carries out the steps and then fails. In the first row it announces text/plain,
    // sends "a" and reports ERR_CANNOT_READ, yet the job must keep error 0 and the type.
    QVERIFY(writeScript({SW::failingRule(QStringLiteral("get"), ERR_CANNOT_READ, QStringLiteral("/x"), steps)}));
    if (dataWithoutType) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("mimeType\\(\\) not emitted when sending first data")));
    }
    auto *job = new MimeTypeFinderJob(urlOf(s_getOnly, QStringLiteral("/x")));
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    job->start();
    // There is no check for an earlier result as in run(): the result has to arrive after start()
    // has returned.
    QVERIFY(results.wait(20000));
    // The get runs on after the result only as long as the finder lives:
    // let it reach its own end here.
    QTRY_VERIFY(job->subjobs().isEmpty());
    // Delivers a second result that the end of the get might have queued, so that the count below
    // would catch it.
    QCoreApplication::processEvents();
    QCOMPARE(results.count(), 1);
    QCOMPARE(job->error(), error);
    QCOMPARE(job->mimeType(), mimeType);
    if (error) {
        QCOMPARE(job->errorText(), buildErrorString(ERR_CANNOT_READ, QStringLiteral("/x")));
    }
    delete job;
}

// The "shown" column is what follows the first line of the error text: the URL as given, or the
// parser's message when the URL is invalid.
void tst_MimeTypeFinderJob::malformedUrl_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << QUrl() << QString();
    QTest::newRow("no scheme") << QUrl(QStringLiteral("relative/file.txt")) << QStringLiteral("relative/file.txt");
    // The bracket of the IPv6 address is never closed, so QUrl rejects it. Taking the message from
    // the same object keeps Qt's wording out of the test.
    const QUrl invalid(QStringLiteral("http://[::1/"));
    QTest::newRow("invalid") << invalid << invalid.errorString();
}

void tst_MimeTypeFinderJob::malformedUrl()
{
    QFETCH(QUrl, url);
    QFETCH(QString, shown);

    const Outcome outcome = run(new MimeTypeFinderJob(url));
    QCOMPARE(outcome.results, 1);
    QCOMPARE(outcome.error, int(ERR_MALFORMED_URL));
    QCOMPARE(outcome.errorText, QStringLiteral("Malformed URL\n") + shown);
    QVERIFY(commands().isEmpty());
}

void tst_MimeTypeFinderJob::authenticationPromptDisabled()
{
    // A file whose stat names no type: stat, then get.
    QVERIFY(writeScript({statAnswer(QStringLiteral("/f"), {{QStringLiteral("name"), QStringLiteral("f")}, {QStringLiteral("type"), QStringLiteral("file")}}),
                         SW::rule(QStringLiteral("get"), {announce(QStringLiteral("text/plain")), data(QStringLiteral("x"))})}));
    auto *job = new MimeTypeFinderJob(urlOf(SW::protocol(), QStringLiteral("/f")));
    // Prompts are on by default, so the calls below really change something; they come before the
    // start so that the first command already carries the setting.
    QVERIFY(job->isAuthenticationPromptEnabled());
    job->setAuthenticationPromptEnabled(false);
    QVERIFY(!job->isAuthenticationPromptEnabled());
    const Outcome outcome = run(job);
    QCOMPARE(outcome.mimeType, QStringLiteral("text/plain"));

    const QList<QJsonObject> sent = commands();
    // Both commands must be there before the loop: over an empty list it would pass without
    // checking anything, and with one command it would miss whether the setting reaches the get
    // too.
    QCOMPARE(sent.size(), 2);
    for (const QJsonObject &command : sent) {
        const QJsonObject metaData = command.value(QLatin1String("metaData")).toObject();
        QCOMPARE(metaData.value(QLatin1String("no-auth-prompt")).toString(), QStringLiteral("true"));
    }
}

void tst_MimeTypeFinderJob::kill_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withResult");

    // Each row uses a protocol for which the command to be interrupted is the first one sent.
    QTest::newRow("stat, quietly") << SW::protocol() << QStringLiteral("stat") << false;
    QTest::newRow("get, quietly") << s_getOnly << QStringLiteral("get") << false;
    QTest::newRow("get, with result") << s_getOnly << QStringLiteral("get") << true;
}

// The waitForKill step holds the worker for up to 20 seconds, so the job cannot finish by itself
// before it is killed.
void tst_MimeTypeFinderJob::kill()
{
    QFETCH(QString, protocol);
    QFETCH(QString, command);
    QFETCH(bool, withResult);

    QVERIFY(writeScript({SW::rule(command, {SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 20000}})})}));
    auto *job = new MimeTypeFinderJob(urlOf(protocol, QStringLiteral("/slow")));
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    job->start();
    // Waits until the worker has logged the command. A kill before that would only stop a job
    // whose worker had not begun, and the "killed" event expected below might never be logged.
    QTRY_COMPARE(commands().size(), 1);
    QVERIFY(job->kill(withResult ? ZJob::EmitResult : ZJob::Quietly));
    // Counted with no turn of the event loop in between, so with EmitResult the signal has to come
    // from within kill() itself.
    QCOMPARE(results.count(), withResult ? 1 : 0);
    // The error is set in the quiet rows too, where no result announces it.
    QCOMPARE(job->error(), int(ZJob::KilledJobError));
    QVERIFY(job->subjobs().isEmpty());
    // The worker is told to stop, and nothing reaches the finder any more.
    QTRY_COMPARE(SW::events(SW::readLog(m_logPath), QStringLiteral("killed")).size(), 1);
    // Anything the worker sent while stopping is delivered now, and the count must stay the same.
    QCoreApplication::processEvents();
    QCOMPARE(results.count(), withResult ? 1 : 0);
    delete job;
}

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it for its meta-object code to be compiled.
VESK_TEST_MAIN(tst_MimeTypeFinderJob)

#include "tst_mimetypefinderjob.moc"
