/*
 * Drives MultiGetJob through scripted workers and checks the order of its per-request signals
 * against the commands the workers logged. A test writes rules, creates the job with multi_get,
 * queues further requests with get, connects a Recorder and only then waits, so everything is
 * queued and watched before the first answer. URLs of the scripted scheme lead to one "get"
 * command per request. Requests for http URLs on the same server share a "multiGet" command, and
 * initTestCase makes http run the scripted worker. Those http tests share one run, whose script
 * and log the worker finds through the environment.
 */
#include "scriptedjobfixture.h"

#include "multigetjob.h"
#include "transferjob_p.h"
#include "veskerror.h"
#include "workerprotocol_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Builds one worker rule. With an error, the path doubles as the error text, which failedRequest()
// reads back. An empty path leaves the rule open to any URL, as the multiGet rules need, since
// such a command holds several URLs in its payload.
QJsonObject rule(const QString &command, const QString &path, const QJsonArray &steps, int error = 0)
{
    QJsonObject result = error ? SW::failingRule(command, error, path, steps) : SW::rule(command, steps);
    if (!path.isEmpty()) {
        result.insert(QStringLiteral("path"), path);
    }
    return result;
}

// The text reaches Recorder::data under the id of the request the job assigns it to.
QJsonObject textData(const QString &text)
{
    return SW::step(QStringLiteral("data"), {{QStringLiteral("text"), text}});
}

QJsonObject mimeType(const QString &type = QStringLiteral("text/plain"))
{
    return SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), type}});
}

// The worker names the request its next answers belong to.
QJsonArray answerFor(long id, const QString &text)
{
    // The id must be set and sent before the type and the data, because it decides which request
    // they count for. In a batch, answerFor(2, "b") makes the job report text/plain and "b" for
    // request 2.
    return {SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("request-id")}, {QStringLiteral("value"), QString::number(id)}}),
            SW::step(QStringLiteral("sendMetaData")),
            mimeType(),
            textData(text)};
}

// Joins step lists into one flat list. Values are appended one by one because appending a whole
// QJsonArray would nest it as a single element. Three answers of four steps each give twelve
// steps.
QJsonArray concat(const QList<QJsonArray> &parts)
{
    QJsonArray result;
    for (const QJsonArray &part : parts) {
        for (const QJsonValue &value : part) {
            result.append(value);
        }
    }
    return result;
}

// Every per-request signal in order, as text.
struct Recorder {
    QStringList events;
    // Bytes are joined per request id and kept out of events, so the expected event lists do not
    // depend on how the data is split up.
    QMap<long, QByteArray> data;

    // Call this before waiting, or early signals are missed. The lambdas keep a pointer to this
    // recorder, so it has to stay in place for as long as the job can emit.
    void watch(MultiGetJob *job)
    {
        QObject::connect(job, qOverload<long, const QByteArray &>(&MultiGetJob::data), job, [this](long id, const QByteArray &bytes) {
            data[id] += bytes;
        });
        QObject::connect(job, qOverload<long, const QString &>(&MultiGetJob::mimeTypeFound), job, [this](long id, const QString &type) {
            events << QStringLiteral("mimetype %1 %2").arg(id).arg(type);
        });
        QObject::connect(job, &MultiGetJob::failed, job, [this](long id, int error) {
            events << QStringLiteral("failed %1 %2").arg(id).arg(error);
        });
        // The job has a result signal per request as well as the one from ZJob for the whole job.
        // They are recorded as "result 1" and "job result", so that the lists can show the job
        // ending last.
        QObject::connect(job, qOverload<long>(&MultiGetJob::result), job, [this](long id) {
            events << QStringLiteral("result %1").arg(id);
        });
        QObject::connect(job, &MultiGetJob::fileTransferred, job, [this](long id) {
            events << QStringLiteral("transferred %1").arg(id);
        });
        QObject::connect(job, &ZJob::result, job, [this]() {
            events << QStringLiteral("job result");
        });
    }
};

// Returns the URLs of each logged multiGet command, one inner list per command in log order. Three
// requests sent together give one list of three; two sent apart give two lists of one.
QList<QList<QUrl>> batches(const ScriptedJobRun &run)
{
    QList<QList<QUrl>> result;
    const QList<QJsonObject> commands = run.commands(QStringLiteral("multiGet"));
    for (const QJsonObject &command : commands) {
        QList<WorkerProtocol::MultiGetRequest> requests;
        WorkerProtocol::unpack(QByteArray::fromHex(command.value(QLatin1String("hex")).toString().toLatin1()), requests);
        QList<QUrl> urls;
        for (const WorkerProtocol::MultiGetRequest &request : std::as_const(requests)) {
            urls << request.url;
        }
        result << urls;
    }
    return result;
}

// Tells the worker through request metadata which script to follow and where to log. Every request
// needs these entries of its own, since the tests here do not attach the run to the job.
MetaData scriptMetaData(const ScriptedJobRun &run)
{
    MetaData metaData;
    metaData.insert(SW::scriptKey(), run.scriptPath());
    metaData.insert(SW::logKey(), run.logPath());
    return metaData;
}

// The CMD_MULTI_GET payload of one request.
QByteArray requestPayload(const QUrl &url, long id, const ScriptedJobRun &run)
{
    // This must match what the job packs for the request: the script entries plus the request id.
    // The result is compared as bytes, so metadata added to the request in a test has to be added
    // here too, or the rule no longer fits.
    MetaData metaData = scriptMetaData(run);
    metaData.insert(QStringLiteral("request-id"), QString::number(id));
    return WorkerProtocol::pack(QList<WorkerProtocol::MultiGetRequest>{{url, metaData}});
}
}

class tst_MultiGetJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void plainGetsInOrder();
    void plainGetDataWithoutMimeType();
    void failedRequest();
    void workerDies();
    void sameServerBatched();
    void unnamedOutcome_data();
    void unnamedOutcome();
    void otherServersNotBatched_data();
    void otherServersNotBatched();
    void redirectedRequestRequeued();
    void endlessRedirectionStopped();
    void invalidUrl();

private:
    // Shared by the tests that use http URLs. It has to live as long as the test object because
    // the environment variables keep pointing at its script and log.
    std::unique_ptr<ScriptedJobRun> m_run;
};

void tst_MultiGetJob::initTestCase()
{
    m_run = std::make_unique<ScriptedJobRun>();
    QVERIFY(m_run->isValid());
    // Set before any job starts, since a worker process takes over its environment when it is
    // launched.
    qputenv(SW::ScriptVariable, m_run->scriptPath().toLocal8Bit());
    qputenv(SW::LogVariable, m_run->logPath().toLocal8Bit());
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    QVERIFY(QFile::exists(plugin));
    // The "http" worker plug-in would win over the ".protocol" file that
    // gives "http" to the scripted worker: this suite sees every worker
    // plug-in but that one.
    QVERIFY(VeskTest::hideWorkerPlugins({QStringLiteral("vesk_http.so")}));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    // Names the scripted plug-in as the program for http, so the example.com URLs in the tests
    // below are answered from a script and not by a web server.
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("http.protocol"),
                                "[Protocol]\nprotocol=http\nexec=" + plugin.toUtf8() + "\nClass=:internet\ninput=none\noutput=filesystem\nreading=true\n"));
}

// Runs before each test function and each data row, giving every one of them the same empty URL
// rules.
void tst_MultiGetJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_MultiGetJob::plainGetsInOrder()
{
    // The two answers differ in type and text, so a mix-up between the requests would show in both
    // the events and the data.
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/one"), {mimeType(), textData(QStringLiteral("first"))}),
                       rule(QStringLiteral("get"), QStringLiteral("/two"), {mimeType(QStringLiteral("text/html")), textData(QStringLiteral("second"))})}));
    // Only request 1 gets the extra entry. The end of the test checks that it does not leak into
    // the command for request 2.
    MetaData extra = scriptMetaData(run);
    extra.insert(QStringLiteral("mine"), QStringLiteral("yes"));
    MultiGetJob *job = multi_get(1, scriptedUrl(QStringLiteral("/one")), extra);
    // Queued before the wait, so request 2 is already waiting when request 1 ends.
    job->get(2, scriptedUrl(QStringLiteral("/two")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    // Request 1 is reported to its end before anything arrives for request 2. Within a request the
    // type comes first, then the result, then the transfer.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("mimetype 1 text/plain"),
                          QStringLiteral("result 1"),
                          QStringLiteral("transferred 1"),
                          QStringLiteral("mimetype 2 text/html"),
                          QStringLiteral("result 2"),
                          QStringLiteral("transferred 2"),
                          QStringLiteral("job result")}));
    QCOMPARE(recorder.data.value(1), QByteArray("first"));
    QCOMPARE(recorder.data.value(2), QByteArray("second"));
    delete job;

    // Not an HTTP scheme: plain gets, each with its own metadata.
    const QList<QJsonObject> gets = run.commands(QStringLiteral("get"));
    QCOMPARE(gets.size(), 2);
    const QJsonObject first = gets.at(0).value(QLatin1String("metaData")).toObject();
    QCOMPARE(first.value(QLatin1String("request-id")).toString(), QStringLiteral("1"));
    QCOMPARE(first.value(QLatin1String("mine")).toString(), QStringLiteral("yes"));
    const QJsonObject second = gets.at(1).value(QLatin1String("metaData")).toObject();
    QCOMPARE(second.value(QLatin1String("request-id")).toString(), QStringLiteral("2"));
    QVERIFY(!second.contains(QLatin1String("mine")));
}

// A worker that sends no MIME type still answers the one request it was
// given: its data must not go to the request before.
void tst_MultiGetJob::plainGetDataWithoutMimeType()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/one"), {textData(QStringLiteral("first"))}),
                       rule(QStringLiteral("get"), QStringLiteral("/two"), {textData(QStringLiteral("second"))})}));
    MultiGetJob *job = multi_get(1, scriptedUrl(QStringLiteral("/one")), scriptMetaData(run));
    job->get(2, scriptedUrl(QStringLiteral("/two")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    // Comparing all keys also rules out data filed under an id that was never requested.
    QCOMPARE(recorder.data.keys(), (QList<long>{1, 2}));
    QCOMPARE(recorder.data.value(1), QByteArray("first"));
    QCOMPARE(recorder.data.value(2), QByteArray("second"));
    delete job;
}

void tst_MultiGetJob::failedRequest()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/missing"), {}, ERR_DOES_NOT_EXIST),
                       rule(QStringLiteral("get"), QStringLiteral("/there"), {mimeType(), textData(QStringLiteral("ok"))})}));
    MultiGetJob *job = multi_get(7, scriptedUrl(QStringLiteral("/missing")), scriptMetaData(run));
    job->get(8, scriptedUrl(QStringLiteral("/there")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    // The recorder keeps only the id and the error, so a spy is needed to reach the error text in
    // the third argument.
    QSignalSpy failed(job, &MultiGetJob::failed);
    QVERIFY(VeskTest::waitForResult(job));
    // A failed request does not fail the job. The error is told through the failed signal, and the
    // next request still runs.
    QCOMPARE(job->error(), 0);
    // Request 7 gets a result but no "transferred" line, so result alone does not mean that a file
    // arrived.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("failed 7 %1").arg(ERR_DOES_NOT_EXIST),
                          QStringLiteral("result 7"),
                          QStringLiteral("mimetype 8 text/plain"),
                          QStringLiteral("result 8"),
                          QStringLiteral("transferred 8"),
                          QStringLiteral("job result")}));
    // This is the path that rule() handed over as the error text.
    QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("/missing"));
    delete job;
}

void tst_MultiGetJob::workerDies()
{
    ScriptedJobRun run;
    // The worker announces a type and then exits with code 3 without finishing its command, so the
    // request is cut off after it has already reported something.
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/crash"), {mimeType(), SW::step(QStringLiteral("die"), {{QStringLiteral("code"), 3}})}),
                       rule(QStringLiteral("get"), QStringLiteral("/after"), {mimeType(), textData(QStringLiteral("fine"))})}));
    MultiGetJob *job = multi_get(1, scriptedUrl(QStringLiteral("/crash")), scriptMetaData(run));
    job->get(2, scriptedUrl(QStringLiteral("/after")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // The lost worker counts as a failure of request 1 alone. Request 2 has to be served
    // afterwards, although the process that handled request 1 is gone.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("mimetype 1 text/plain"),
                          QStringLiteral("failed 1 %1").arg(ERR_PROCESS_DIED),
                          QStringLiteral("result 1"),
                          QStringLiteral("mimetype 2 text/plain"),
                          QStringLiteral("result 2"),
                          QStringLiteral("transferred 2"),
                          QStringLiteral("job result")}));
    QCOMPARE(recorder.data.value(2), QByteArray("fine"));
    delete job;
}

void tst_MultiGetJob::sameServerBatched()
{
    // A CMD_MULTI_GET carries the metadata inside its requests only, so
    // the worker finds the script through the environment.
    ScriptedJobRun &run = *m_run;
    // The log is shared with the other http tests. Commands left from an earlier one would be
    // counted by batches() as well.
    QFile::remove(run.logPath());
    // A single rule answers for all three requests, because they are expected to arrive in one
    // command.
    QVERIFY(run.write({rule(QStringLiteral("multiGet"), QString(), concat({answerFor(1, QStringLiteral("a")), answerFor(2, QStringLiteral("b")), answerFor(3, QStringLiteral("c"))}))}));
    const QUrl a(QStringLiteral("http://example.com/a"));
    const QUrl b(QStringLiteral("http://example.com/b"));
    const QUrl c(QStringLiteral("http://example.com/c"));
    MultiGetJob *job = multi_get(1, a, scriptMetaData(run));
    job->get(2, b, scriptMetaData(run));
    // All three requests are queued before the wait, so they can go out together. They share
    // scheme, host, port and user and differ only in path.
    job->get(3, c, scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // One inner list means one command, and its URLs keep the order in which they were queued.
    QCOMPARE(batches(run), (QList<QList<QUrl>>{{a, b, c}}));
    QCOMPARE(recorder.data.value(1), QByteArray("a"));
    QCOMPARE(recorder.data.value(2), QByteArray("b"));
    QCOMPARE(recorder.data.value(3), QByteArray("c"));
    // The one finish of the command names request 3; the others end with it.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("mimetype 1 text/plain"),
                          QStringLiteral("mimetype 2 text/plain"),
                          QStringLiteral("mimetype 3 text/plain"),
                          QStringLiteral("result 3"),
                          QStringLiteral("transferred 3"),
                          QStringLiteral("result 1"),
                          QStringLiteral("transferred 1"),
                          QStringLiteral("result 2"),
                          QStringLiteral("transferred 2"),
                          QStringLiteral("job result")}));
    delete job;
}

void tst_MultiGetJob::unnamedOutcome_data()
{
    QTest::addColumn<int>("error");

    // Both rows leave two requests open when the command ends. The outcome of the command, success
    // or error, then has to be applied to both.
    QTest::newRow("finished") << 0;
    QTest::newRow("error") << int(ERR_SERVER_TIMEOUT);
}

void tst_MultiGetJob::unnamedOutcome()
{
    QFETCH(int, error);

    // The worker ends its command without naming a request: the job does
    // not wait for answers that cannot come.
    // A CMD_MULTI_GET carries the metadata inside its requests only, so
    // the worker finds the script through the environment.
    ScriptedJobRun &run = *m_run;
    QFile::remove(run.logPath());
    // The type is sent without a request id. With two requests in flight it cannot be assigned to
    // one of them, so neither expected list contains a "mimetype" line.
    QVERIFY(run.write({rule(QStringLiteral("multiGet"), QString(), {mimeType()}, error)}));
    MultiGetJob *job = multi_get(1, QUrl(QStringLiteral("http://example.com/a")), scriptMetaData(run));
    job->get(2, QUrl(QStringLiteral("http://example.com/b")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // Holds in the error row too: the timeout is reported for requests 1 and 2, while the job
    // itself ends without an error.
    QCOMPARE(job->error(), 0);
    const QStringList expected = error ? QStringList{QStringLiteral("failed 1 %1").arg(error),
                                                     QStringLiteral("result 1"),
                                                     QStringLiteral("failed 2 %1").arg(error),
                                                     QStringLiteral("result 2"),
                                                     QStringLiteral("job result")}
                                       : QStringList{QStringLiteral("result 1"),
                                                     QStringLiteral("transferred 1"),
                                                     QStringLiteral("result 2"),
                                                     QStringLiteral("transferred 2"),
                                                     QStringLiteral("job result")};
    QCOMPARE(recorder.events, expected);
    delete job;
}

void tst_MultiGetJob::otherServersNotBatched_data()
{
    QTest::addColumn<QString>("other");

    QTest::newRow("other host") << "http://example.org/b";
    QTest::newRow("other port") << "http://example.com:8080/b";
    QTest::newRow("other user") << "http://someone@example.com/b";
}

void tst_MultiGetJob::otherServersNotBatched()
{
    QFETCH(QString, other);

    // A CMD_MULTI_GET carries the metadata inside its requests only, so
    // the worker finds the script through the environment.
    ScriptedJobRun &run = *m_run;
    QFile::remove(run.logPath());
    const QUrl a(QStringLiteral("http://example.com/a"));
    // Each command carries one request and answers for it; the rules tell
    // the commands apart by their payload.
    QJsonObject first = rule(QStringLiteral("multiGet"), QString(), answerFor(1, QStringLiteral("one")));
    first.insert(QStringLiteral("hex"), QString::fromLatin1(requestPayload(a, 1, run).toHex()));
    QJsonObject second = rule(QStringLiteral("multiGet"), QString(), answerFor(2, QStringLiteral("two")));
    // The request id is part of the payload, so this has to be built with id 2, the same id that
    // get() is given below.
    second.insert(QStringLiteral("hex"), QString::fromLatin1(requestPayload(QUrl(other), 2, run).toHex()));
    QVERIFY(run.write({first, second}));
    MultiGetJob *job = multi_get(1, a, scriptMetaData(run));
    job->get(2, QUrl(other), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // Two lists of one URL each show that two commands were sent, in the order the requests were
    // queued.
    QCOMPARE(batches(run), (QList<QList<QUrl>>{{a}, {QUrl(other)}}));
    // With separate commands, request 1 ends before request 2 starts, unlike in the batched case,
    // where all the types come before the first result.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("mimetype 1 text/plain"),
                          QStringLiteral("result 1"),
                          QStringLiteral("transferred 1"),
                          QStringLiteral("mimetype 2 text/plain"),
                          QStringLiteral("result 2"),
                          QStringLiteral("transferred 2"),
                          QStringLiteral("job result")}));
    delete job;
}

void tst_MultiGetJob::redirectedRequestRequeued()
{
    ScriptedJobRun run;
    // The worker still sends a body, "moved", after naming the new place. It belongs to the old
    // URL and must not end up in the data of request 1.
    QVERIFY(run.write({rule(QStringLiteral("get"),
                            QStringLiteral("/old"),
                            {SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scriptedUrl(QStringLiteral("/new")).toString()}}),
                             textData(QStringLiteral("moved"))}),
                       rule(QStringLiteral("get"), QStringLiteral("/new"), {mimeType(), textData(QStringLiteral("new"))}),
                       rule(QStringLiteral("get"), QStringLiteral("/other"), {mimeType(), textData(QStringLiteral("other"))})}));
    MultiGetJob *job = multi_get(1, scriptedUrl(QStringLiteral("/old")), scriptMetaData(run));
    job->get(2, scriptedUrl(QStringLiteral("/other")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // The redirected request goes behind the waiting one; its first finish says nothing.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("mimetype 2 text/plain"),
                          QStringLiteral("result 2"),
                          QStringLiteral("transferred 2"),
                          QStringLiteral("mimetype 1 text/plain"),
                          QStringLiteral("result 1"),
                          QStringLiteral("transferred 1"),
                          QStringLiteral("job result")}));
    // An exact match, so "movednew" would fail: only the data from the new place counts.
    QCOMPARE(recorder.data.value(1), QByteArray("new"));
    // The log shows the requeueing: /other was already waiting and is fetched before /new.
    QCOMPARE(run.paths(QStringLiteral("get")), (QStringList{QStringLiteral("/old"), QStringLiteral("/other"), QStringLiteral("/new")}));
    delete job;
}

void tst_MultiGetJob::endlessRedirectionStopped()
{
    ScriptedJobRun run;
    QJsonArray rules;
    // Builds a chain in which /r0 points to /r1 and so on up to /r39, which points to /r40. It has
    // to be longer than the number of gets the job makes, or the chain would run out before the
    // limit is reached; MaxRedirections must therefore stay below 40.
    for (int i = 0; i < 40; ++i) {
        rules.append(rule(QStringLiteral("get"),
                          QStringLiteral("/r%1").arg(i),
                          {SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scriptedUrl(QStringLiteral("/r%1").arg(i + 1)).toString()}})}));
    }
    QVERIFY(run.write(rules));
    MultiGetJob *job = multi_get(5, scriptedUrl(QStringLiteral("/r0")), scriptMetaData(run));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // The request fails only once, under its original id, and none of the redirections before that
    // leaves an event.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("failed 5 %1").arg(ERR_CYCLIC_LINK), QStringLiteral("result 5"), QStringLiteral("job result")}));
    // The first get plus one for each redirection followed. The redirection named by the last of
    // these is refused, so no further command is sent.
    QCOMPARE(run.commands(QStringLiteral("get")).size(), TransferJobPrivate::MaxRedirections + 1);
    delete job;
}

void tst_MultiGetJob::invalidUrl()
{
    // A text without a scheme parses as a relative URL, for which no worker can be chosen. That is
    // why no script is prepared and the metadata is empty.
    MultiGetJob *job = multi_get(1, QUrl(QStringLiteral("no-scheme")), MetaData());
    job->setAutoDelete(false);
    Recorder recorder;
    // The recorder is connected after multi_get has returned and still sees the failure, so the
    // job must report it later and not while it is being created.
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    // Here the job itself carries the error, in contrast to failedRequest(), where a worker's
    // error leaves it at 0.
    QCOMPARE(job->error(), int(ERR_MALFORMED_URL));
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("failed 1 %1").arg(ERR_MALFORMED_URL), QStringLiteral("result 1"), QStringLiteral("job result")}));
    delete job;
}

VESK_TEST_MAIN(tst_MultiGetJob)

#include "tst_multigetjob.moc"
