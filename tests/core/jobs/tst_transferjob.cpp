#include "scriptedjobfixture.h"

#include "commands.h"
#include "simplejob_p.h"
#include "slave.h"
#include "storedtransferjob.h"
#include "transferjob.h"
#include "transferjob_p.h"
#include "veskerror.h"
#include "workerprotocol_p.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::chunkSizes;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
QJsonObject rule(const QString &command, const QString &path, const QJsonArray &steps)
{
    QJsonObject result = SW::rule(command, steps);
    result.insert(QStringLiteral("path"), path);
    return result;
}

QJsonObject failing(const QString &command, const QString &path, int code, const QString &text, const QJsonArray &steps)
{
    QJsonObject result = SW::failingRule(command, code, text, steps);
    result.insert(QStringLiteral("path"), path);
    return result;
}

QJsonObject textData(const QString &text)
{
    return SW::step(QStringLiteral("data"), {{QStringLiteral("text"), text}});
}

QJsonObject mimeType(const QString &type)
{
    return SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), type}});
}

QJsonObject redirection(const QString &path)
{
    return SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scriptedUrl(path).toString()}});
}

QJsonObject receiveData()
{
    return SW::step(QStringLiteral("receiveData"));
}

// Every byte value, many times over, so that nothing on the way may treat
// the data as text.
QByteArray binaryData(int size)
{
    QByteArray result(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        result[i] = char((i * 7 + i / 256) & 0xff);
    }
    return result;
}

struct Collected {
    QByteArray data;
    QStringList events;
};

void collect(TransferJob *job, Collected *out)
{
    QObject::connect(job, &TransferJob::data, job, [out](Vesk::Job *, const QByteArray &data) {
        out->data += data;
        if (!data.isEmpty()) {
            out->events << QStringLiteral("data");
        }
    });
    QObject::connect(job, &TransferJob::mimeTypeFound, job, [out](Vesk::Job *, const QString &type) {
        out->events << QStringLiteral("mimetype ") + type;
    });
    QObject::connect(job, &TransferJob::redirection, job, [out](Vesk::Job *, const QUrl &url) {
        out->events << QStringLiteral("redirection ") + url.path();
    });
    QObject::connect(job, &ZJob::result, job, [out]() {
        out->events << QStringLiteral("result");
    });
}

/**
 * A pipe-like device: sequential, filled by the test, ended with
 * finish(), which emits readChannelFinished().
 */
class PipeDevice : public QIODevice
{
public:
    PipeDevice()
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override
    {
        return true;
    }
    qint64 bytesAvailable() const override
    {
        return m_buffer.size() + QIODevice::bytesAvailable();
    }
    void feed(const QByteArray &data)
    {
        m_buffer += data;
        Q_EMIT readyRead();
    }
    void finish()
    {
        m_finished = true;
        Q_EMIT readChannelFinished();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_buffer.isEmpty()) {
            return m_finished ? -1 : 0;
        }
        const qint64 count = qMin<qint64>(maxSize, m_buffer.size());
        memcpy(data, m_buffer.constData(), size_t(count));
        m_buffer.remove(0, int(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override
    {
        return -1;
    }

private:
    QByteArray m_buffer;
    bool m_finished = false;
};
}

class tst_TransferJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void getLocalFile();
    void getMissingLocalFile();
    void putLocalFile_data();
    void putLocalFile();
    void cacheMetaData_data();
    void cacheMetaData();
    void redirections_data();
    void redirections();
    void argumentsRewrittenOnRestart_data();
    void argumentsRewrittenOnRestart();
    void permanentRedirection();
    void refusedRedirection();
    void oversizedChunk();
    void asyncData();
    void asyncOversizedChunk();
    void deviceUpload_data();
    void deviceUpload();
    void asyncDevice_data();
    void asyncDevice();
    void resumeOfferWithoutReceiver_data();
    void resumeOfferWithoutReceiver();
    void subUrlData();
    void subUrlWorkerEndsEarly_data();
    void subUrlWorkerEndsEarly();
    void subUrlJobFails();
    void suspendedDuringMimeType();
    void kill();
};

void tst_TransferJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_TransferJob::getLocalFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("blob.bin"));
    const QByteArray contents = binaryData(3 * 1024 * 1024 + 17);
    QVERIFY(VeskTest::writeFile(path, contents));

    TransferJob *job = Vesk::get(QUrl::fromLocalFile(path), NoReload, HideProgress);
    job->setAutoDelete(false);
    Collected collected;
    collect(job, &collected);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QVERIFY(collected.data == contents);
    QVERIFY(collected.events.size() >= 3);
    QVERIFY(collected.events.first().startsWith(QLatin1String("mimetype ")));
    QCOMPARE(collected.events.last(), QStringLiteral("result"));
    QVERIFY(!job->mimetype().isEmpty());
    delete job;
}

void tst_TransferJob::getMissingLocalFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing"));
    TransferJob *job = Vesk::get(QUrl::fromLocalFile(path), NoReload, HideProgress);
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), int(ERR_DOES_NOT_EXIST));
    QCOMPARE(job->errorText(), path);
    delete job;
}

void tst_TransferJob::putLocalFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("error");

    QTest::newRow("new file") << false << false << 0;
    QTest::newRow("existing, overwrite") << true << true << 0;
    QTest::newRow("existing, no overwrite") << true << false << int(ERR_FILE_ALREADY_EXISTS);
}

void tst_TransferJob::putLocalFile()
{
    QFETCH(bool, exists);
    QFETCH(bool, overwrite);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    if (exists) {
        QVERIFY(VeskTest::writeFile(path, "old"));
    }
    const QByteArray contents = binaryData(1000 * 1000);

    TransferJob *job = Vesk::put(QUrl::fromLocalFile(path), 0600, overwrite ? JobFlags(Overwrite | HideProgress) : JobFlags(HideProgress));
    job->setAutoDelete(false);
    QVERIFY(job->reportDataSent());
    int offset = 0;
    connect(job, &TransferJob::dataReq, this, [&](Vesk::Job *, QByteArray &chunk) {
        chunk = contents.mid(offset, 300 * 1000);
        offset += chunk.size();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (error) {
        QCOMPARE(file.readAll(), QByteArray("old"));
    } else {
        QVERIFY(file.readAll() == contents);
        QCOMPARE(job->processedAmount(ZJob::Bytes), qulonglong(contents.size()));
        QCOMPARE(int(file.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup)), 0);
    }
    delete job;
}

void tst_TransferJob::cacheMetaData_data()
{
    QTest::addColumn<bool>("reload");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("afterRedirection");

    QTest::newRow("NoReload") << false << QString() << "refresh";
    QTest::newRow("Reload") << true << "reload" << "reload";
}

void tst_TransferJob::cacheMetaData()
{
    QFETCH(bool, reload);
    QFETCH(QString, first);
    QFETCH(QString, afterRedirection);

    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/a"), {redirection(QStringLiteral("/b"))}),
                       rule(QStringLiteral("get"), QStringLiteral("/b"), {mimeType(QStringLiteral("text/plain")), textData(QStringLiteral("b"))})}));
    TransferJob *job = Vesk::get(scriptedUrl(QStringLiteral("/a")), reload ? Reload : NoReload, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    delete job;

    const QList<QJsonObject> gets = run.commands(QStringLiteral("get"));
    QCOMPARE(gets.size(), 2);
    const QJsonObject firstMetaData = gets.at(0).value(QLatin1String("metaData")).toObject();
    QCOMPARE(firstMetaData.contains(QLatin1String("cache")), !first.isEmpty());
    QCOMPARE(firstMetaData.value(QLatin1String("cache")).toString(), first);
    const QJsonObject secondMetaData = gets.at(1).value(QLatin1String("metaData")).toObject();
    QCOMPARE(secondMetaData.value(QLatin1String("cache")).toString(), afterRedirection);
    QCOMPARE(secondMetaData.value(QLatin1String("ssl_was_in_use")).toString(), QStringLiteral("FALSE"));
}

void tst_TransferJob::redirections_data()
{
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("gets");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("redirectionSignals");

    const QJsonObject target = rule(QStringLiteral("get"), QStringLiteral("/b"), {mimeType(QStringLiteral("text/plain")), textData(QStringLiteral("target"))});

    // The data of a redirecting answer is the old location's page.
    QTest::newRow("followed, old data swallowed")
        << QJsonArray{rule(QStringLiteral("get"), QStringLiteral("/a"), {mimeType(QStringLiteral("text/html")), redirection(QStringLiteral("/b")), textData(QStringLiteral("moved"))}),
                      target}
        << 0 << 2 << QByteArray("target") << 1;

    // Six redirections to one URL are followed; the seventh is a cycle, and
    // data after the error is delivered.
    QTest::newRow("same URL seven times")
        << QJsonArray{rule(QStringLiteral("get"), QStringLiteral("/loop"), {redirection(QStringLiteral("/loop")), textData(QStringLiteral("page"))})}
        << int(ERR_CYCLIC_LINK) << 7 << QByteArray("page") << 6;

    // A server that makes up a new URL each time is stopped too.
    QJsonArray chain;
    for (int i = 0; i < 30; ++i) {
        chain.append(rule(QStringLiteral("get"), QStringLiteral("/r%1").arg(i), {redirection(QStringLiteral("/r%1").arg(i + 1))}));
    }
    QTest::newRow("new URL each time") << chain << int(ERR_CYCLIC_LINK) << TransferJobPrivate::MaxRedirections + 1 << QByteArray() << TransferJobPrivate::MaxRedirections;

    // A worker error after a redirection ends the job with that error; it
    // does not restart and carry the error into the next location.
    QTest::newRow("error after redirection")
        << QJsonArray{failing(QStringLiteral("get"), QStringLiteral("/a"), ERR_SERVER_TIMEOUT, QStringLiteral("host"), {redirection(QStringLiteral("/b"))}), target}
        << int(ERR_SERVER_TIMEOUT) << 1 << QByteArray() << 1;
}

void tst_TransferJob::redirections()
{
    QFETCH(QJsonArray, rules);
    QFETCH(int, error);
    QFETCH(int, gets);
    QFETCH(QByteArray, data);
    QFETCH(int, redirectionSignals);

    ScriptedJobRun run;
    QVERIFY(run.write(rules));
    const QString start = rules.first().toObject().value(QLatin1String("path")).toString();
    const QUrl url = scriptedUrl(start);
    TransferJob *job = Vesk::get(url, NoReload, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    Collected collected;
    collect(job, &collected);
    QSignalSpy redirected(job, &TransferJob::redirection);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    if (error == ERR_CYCLIC_LINK) {
        QCOMPARE(job->errorText(), job->url().toDisplayString());
    }
    QCOMPARE(collected.data, data);
    QCOMPARE(redirected.count(), redirectionSignals);
    QCOMPARE(run.commands(QStringLiteral("get")).size(), gets);
    delete job;
}

void tst_TransferJob::argumentsRewrittenOnRestart_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("command");

    QTest::newRow("put keeps its flags") << 0 << "put";
    QTest::newRow("post becomes get") << 1 << "get";
    QTest::newRow("redirect-to-get") << 2 << "get";
}

void tst_TransferJob::argumentsRewrittenOnRestart()
{
    QFETCH(int, kind);
    QFETCH(QString, command);

    ScriptedJobRun run;
    const QJsonObject redirectToGet = SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("redirect-to-get")}, {QStringLiteral("value"), QStringLiteral("true")}});
    QJsonArray firstSteps{redirection(QStringLiteral("/b"))};
    if (kind == 2) {
        firstSteps.prepend(SW::step(QStringLiteral("sendMetaData")));
        firstSteps.prepend(redirectToGet);
    }
    // A special command has raw arguments and no path to match.
    const QJsonObject first = kind == 0 ? rule(QStringLiteral("put"), QStringLiteral("/a"), firstSteps) : SW::rule(QStringLiteral("special"), firstSteps);
    QVERIFY(run.write({first, rule(QStringLiteral("put"), QStringLiteral("/b"), {receiveData()}),
                       rule(QStringLiteral("get"), QStringLiteral("/b"), {textData(QStringLiteral("answer"))})}));

    const QUrl url = scriptedUrl(QStringLiteral("/a"));
    TransferJob *job = nullptr;
    if (kind == 0) {
        job = Vesk::put(url, 0640, JobFlags(Overwrite | HideProgress));
        connect(job, &TransferJob::dataReq, this, [](Vesk::Job *, QByteArray &) {});
    } else {
        QByteArray args;
        QDataStream stream(&args, QIODevice::WriteOnly);
        stream << qint32(1) << url << qint64(4);
        job = TransferJobPrivate::createJob(url, CMD_SPECIAL, args, QByteArray("body"), HideProgress);
        job->addMetaData(QStringLiteral("content-type"), QStringLiteral("Content-Type: text/plain"));
        job->addMetaData(QStringLiteral("CustomHTTPMethod"), QStringLiteral("PATCH"));
    }
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->url(), scriptedUrl(QStringLiteral("/b")));
    delete job;

    const QList<QJsonObject> commands = run.commands();
    QCOMPARE(commands.size(), 2);
    const QJsonObject second = commands.at(1);
    QCOMPARE(second.value(QLatin1String("command")).toString(), command);
    QCOMPARE(QUrl(second.value(QLatin1String("url")).toString()).path(), QStringLiteral("/b"));
    const QJsonObject metaData = second.value(QLatin1String("metaData")).toObject();
    if (kind == 0) {
        QCOMPARE(second.value(QLatin1String("permissions")).toInt(), 0640);
        QCOMPARE(second.value(QLatin1String("flags")).toInt(), int(Overwrite));
        QCOMPARE(metaData.value(QLatin1String("cache")).toString(), QStringLiteral("refresh"));
    } else {
        QVERIFY(!metaData.contains(QLatin1String("content-type")));
        QCOMPARE(metaData.value(QLatin1String("cache")).toString(), kind == 1 ? QStringLiteral("reload") : QStringLiteral("refresh"));
        QCOMPARE(metaData.contains(QLatin1String("CustomHTTPMethod")), kind == 1);
    }
}

void tst_TransferJob::permanentRedirection()
{
    ScriptedJobRun run;
    const QJsonObject permanent = SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("permanent-redirect")}, {QStringLiteral("value"), QStringLiteral("true")}});
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/a"), {permanent, SW::step(QStringLiteral("sendMetaData")), redirection(QStringLiteral("/b"))}),
                       rule(QStringLiteral("get"), QStringLiteral("/b"), {textData(QStringLiteral("b"))})}));
    TransferJob *job = Vesk::get(scriptedUrl(QStringLiteral("/a")), NoReload, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QSignalSpy spy(job, &TransferJob::permanentRedirection);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toUrl(), scriptedUrl(QStringLiteral("/a")));
    QCOMPARE(spy.at(0).at(2).toUrl(), scriptedUrl(QStringLiteral("/b")));
    delete job;
}

void tst_TransferJob::refusedRedirection()
{
    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=redirect,,,,file,,,false\n"));
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"),
                            QStringLiteral("/a"),
                            {SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("file:///etc/passwd")}}), textData(QStringLiteral("a"))})}));
    TransferJob *job = Vesk::get(scriptedUrl(QStringLiteral("/a")), NoReload, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    Collected collected;
    collect(job, &collected);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(collected.data, QByteArray("a"));
    QVERIFY(job->redirectUrl().isEmpty());
    QCOMPARE(run.commands(QStringLiteral("get")).size(), 1);
    delete job;
}

void tst_TransferJob::oversizedChunk()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("put"), QStringLiteral("/big"), {receiveData()})}));
    TransferJob *job = Vesk::put(scriptedUrl(QStringLiteral("/big")), -1, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    int requests = 0;
    connect(job, &TransferJob::dataReq, this, [&](Vesk::Job *, QByteArray &chunk) {
        if (++requests == 1) {
            chunk = QByteArray(20000000, 'z');
        }
    });
    QVERIFY(VeskTest::waitForResult(job, 60000));
    QCOMPARE(job->error(), 0);
    // The rest of the big chunk goes out without asking the application.
    QCOMPARE(requests, 2);
    QCOMPARE(chunkSizes(run), (QList<qint64>{0xE00000, 20000000 - 0xE00000, 0}));
    QCOMPARE(job->processedAmount(ZJob::Bytes), 20000000ull);
    delete job;
}

void tst_TransferJob::asyncData()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("put"), QStringLiteral("/async"), {receiveData()})}));
    TransferJob *job = Vesk::put(scriptedUrl(QStringLiteral("/async")), -1, HideProgress);
    job->setAutoDelete(false);
    job->setAsyncDataEnabled(true);
    run.attach(job);
    // Nobody waits yet: lost.
    job->sendAsyncData("lost");
    int requests = 0;
    connect(job, &TransferJob::dataReq, this, [&](Vesk::Job *, QByteArray &chunk) {
        // Ignored in asynchronous mode.
        chunk = "ignored";
        const int request = ++requests;
        QTimer::singleShot(0, job, [job, request]() {
            job->sendAsyncData(request < 3 ? QByteArray("part") + QByteArray::number(request) : QByteArray());
            // A second answer to the same request finds nobody waiting.
            job->sendAsyncData("again");
        });
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(requests, 3);
    QCOMPARE(chunkSizes(run), (QList<qint64>{5, 5, 0}));
    const QList<QJsonObject> chunks = SW::events(SW::readLog(run.logPath()), QStringLiteral("data"));
    QCOMPARE(QByteArray::fromHex(chunks.at(0).value(QLatin1String("hex")).toString().toLatin1()), QByteArray("part1"));
    delete job;
}

// A chunk pushed by the application that is larger than one message may
// carry goes out in pieces, the rest before the application is asked again.
void tst_TransferJob::asyncOversizedChunk()
{
    ScriptedJobRun run;
    const QString target = run.scriptPath() + QStringLiteral(".received");
    QVERIFY(run.write({rule(QStringLiteral("put"), QStringLiteral("/async"), {SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), target}})})}));
    TransferJob *job = Vesk::put(scriptedUrl(QStringLiteral("/async")), -1, HideProgress);
    job->setAutoDelete(false);
    job->setAsyncDataEnabled(true);
    run.attach(job);
    const QByteArray contents = binaryData(20000000);
    int requests = 0;
    connect(job, &TransferJob::dataReq, this, [&](Vesk::Job *, QByteArray &) {
        const int request = ++requests;
        QTimer::singleShot(0, job, [job, request, &contents]() {
            job->sendAsyncData(request == 1 ? contents : QByteArray());
        });
    });
    QVERIFY(VeskTest::waitForResult(job, 60000));
    QCOMPARE(job->error(), 0);
    QCOMPARE(requests, 2);
    QCOMPARE(chunkSizes(run), (QList<qint64>{0xE00000, 20000000 - 0xE00000, 0}));
    QCOMPARE(job->processedAmount(ZJob::Bytes), 20000000ull);
    QFile received(target);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QVERIFY(received.readAll() == contents);
    delete job;
}

void tst_TransferJob::deviceUpload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("fromReceiver");
    QTest::addColumn<QList<qint64>>("chunks");

    QTest::newRow("200000 bytes") << 200000 << 0 << QList<qint64>{65536, 65536, 65536, 3392, 0};
    QTest::newRow("empty") << 0 << 0 << QList<qint64>{0};
    // The device has ended; the application's receiver adds more than one
    // message can carry.
    QTest::newRow("receiver adds 20000000 bytes") << 1000 << 20000000 << QList<qint64>{1000, 0xE00000, 20000000 - 0xE00000, 0};
}

void tst_TransferJob::deviceUpload()
{
    QFETCH(int, size);
    QFETCH(int, fromReceiver);
    QFETCH(QList<qint64>, chunks);

    ScriptedJobRun run;
    const QString target = run.scriptPath() + QStringLiteral(".received");
    QVERIFY(run.write({rule(QStringLiteral("put"), QStringLiteral("/dev"), {SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), target}})})}));
    const QByteArray contents = binaryData(size);
    const QByteArray added = binaryData(fromReceiver);
    QBuffer buffer;
    buffer.setData(contents);
    QVERIFY(buffer.open(QIODevice::ReadOnly));

    WorkerProtocol::PutArgs args;
    args.url = scriptedUrl(QStringLiteral("/dev"));
    TransferJob *job = TransferJobPrivate::createJob(args.url, CMD_PUT, WorkerProtocol::pack(args), &buffer, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    bool asked = false;
    connect(job, &TransferJob::dataReq, this, [&](Vesk::Job *, QByteArray &chunk) {
        if (!asked) {
            asked = true;
            chunk = added;
        }
    });
    QVERIFY(VeskTest::waitForResult(job, 60000));
    QCOMPARE(job->error(), 0);
    QCOMPARE(chunkSizes(run), chunks);
    QFile received(target);
    if (size) {
        QVERIFY(received.open(QIODevice::ReadOnly));
        QVERIFY(received.readAll() == contents + added);
    }
    delete job;
}

void tst_TransferJob::asyncDevice_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("endsAtOnce");
    QTest::addColumn<QList<qint64>>("chunks");

    // All of it, and the end, before any worker took the job.
    QTest::newRow("small, ended before the start") << QByteArray("all of it") << true << QList<qint64>{9, 0};
    // More than one message can carry.
    QTest::newRow("20000000 bytes, ended before the start") << binaryData(20000000) << true << QList<qint64>{0xE00000, 20000000 - 0xE00000, 0};
    // Announced once, while the device stays open: all of it goes to the
    // worker before the end, 64 KiB at a time.
    QTest::newRow("200000 bytes announced once") << binaryData(200000) << false << QList<qint64>{65536, 65536, 65536, 3392, 0};
}

void tst_TransferJob::asyncDevice()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, endsAtOnce);
    QFETCH(QList<qint64>, chunks);

    ScriptedJobRun run;
    const QString target = run.scriptPath() + QStringLiteral(".received");
    QVERIFY(run.write({rule(QStringLiteral("put"), QStringLiteral("/pipe"), {SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), target}})})}));
    PipeDevice pipe;
    WorkerProtocol::PutArgs args;
    args.url = scriptedUrl(QStringLiteral("/pipe"));
    TransferJob *job = TransferJobPrivate::createJob(args.url, CMD_PUT, WorkerProtocol::pack(args), &pipe, HideProgress);
    job->setAutoDelete(false);
    job->setAsyncDataEnabled(true);
    run.attach(job);
    pipe.feed(contents);
    if (!endsAtOnce) {
        QTRY_COMPARE_WITH_TIMEOUT(job->processedAmount(ZJob::Bytes), qulonglong(contents.size()), 10000);
        QCOMPARE(pipe.bytesAvailable(), 0);
    }
    pipe.finish();
    QVERIFY(VeskTest::waitForResult(job, 60000));
    QCOMPARE(job->error(), 0);
    QCOMPARE(chunkSizes(run), chunks);
    QFile received(target);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QVERIFY(received.readAll() == contents);
    delete job;
}

// A worker that offers to resume waits for an answer: a job whose
// application does not take the offer up answers it with a fresh start.
void tst_TransferJob::resumeOfferWithoutReceiver_data()
{
    QTest::addColumn<bool>("receiver");
    QTest::newRow("nobody listens") << false;
    QTest::newRow("the receiver accepts") << true;
}

void tst_TransferJob::resumeOfferWithoutReceiver()
{
    QFETCH(bool, receiver);
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("put"),
                            QStringLiteral("/resumable"),
                            {SW::step(QStringLiteral("canResume"), {{QStringLiteral("offset"), 1000}}), receiveData()})}));
    StoredTransferJob *job = Vesk::storedPut(QByteArray("fresh"), scriptedUrl(QStringLiteral("/resumable")), -1, HideProgress);
    job->setAutoDelete(false);
    if (receiver) {
        connect(job, &TransferJob::canResume, this, [](Vesk::Job *job, filesize_t offset) {
            QCOMPARE(offset, filesize_t(1000));
            SimpleJobPrivate::get(static_cast<SimpleJob *>(job))->m_slave->sendResumeAnswer(true);
        });
    }
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job, 10000));
    QCOMPARE(job->error(), 0);
    const QList<QJsonObject> offers = SW::events(SW::readLog(run.logPath()), QStringLiteral("canResume"));
    QCOMPARE(offers.size(), 1);
    QCOMPARE(offers.first().value(QLatin1String("answer")).toBool(), receiver);
    QCOMPARE(chunkSizes(run), (QList<qint64>{5, 0}));
    delete job;
}

void tst_TransferJob::subUrlData()
{
    QTemporaryDir dir;
    const QString inner = dir.filePath(QStringLiteral("inner.bin"));
    const QByteArray contents = binaryData(700 * 1000);
    QVERIFY(VeskTest::writeFile(inner, contents));

    ScriptedJobRun run;
    const QString target = run.scriptPath() + QStringLiteral(".received");
    QVERIFY(run.write({rule(QStringLiteral("put"),
                            QStringLiteral("/outer"),
                            {SW::step(QStringLiteral("infoMessage"), {{QStringLiteral("text"), QStringLiteral("ready")}}),
                             SW::step(QStringLiteral("needSubUrlData")),
                             SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), target}})})}));
    TransferJob *job = Vesk::put(scriptedUrl(QStringLiteral("/outer")), -1, HideProgress);
    job->setAutoDelete(false);
    // The scripted worker takes no CMD_SET_SUB_URL, so the job learns its
    // sub-URL only once the command is on its way, as a subclass would
    // have set it.
    connect(job, &ZJob::infoMessage, this, [job, inner]() {
        TransferJobPrivate::get(job)->m_subUrl = QUrl::fromLocalFile(inner);
    });
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QFile received(target);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QVERIFY(received.readAll() == contents);
    delete job;
}

void tst_TransferJob::subUrlWorkerEndsEarly_data()
{
    QTest::addColumn<int>("error");

    QTest::newRow("worker fails") << int(ERR_CANNOT_WRITE);
    QTest::newRow("worker finishes") << 0;
}

// The worker ends its command after one chunk, while the sub-URL job that
// feeds it still has data to give: the job ends too, with the worker's
// outcome, and the sub-URL job goes with it.
void tst_TransferJob::subUrlWorkerEndsEarly()
{
    QFETCH(int, error);

    QTemporaryDir dir;
    const QString inner = dir.filePath(QStringLiteral("inner.bin"));
    QVERIFY(VeskTest::writeFile(inner, binaryData(4 * 1000 * 1000)));

    ScriptedJobRun run;
    const QJsonArray steps{SW::step(QStringLiteral("infoMessage"), {{QStringLiteral("text"), QStringLiteral("ready")}}),
                           SW::step(QStringLiteral("needSubUrlData")),
                           SW::step(QStringLiteral("dataReq"))};
    QVERIFY(run.write({error ? failing(QStringLiteral("put"), QStringLiteral("/outer"), error, QStringLiteral("outer"), steps)
                             : rule(QStringLiteral("put"), QStringLiteral("/outer"), steps)}));
    TransferJob *job = Vesk::put(scriptedUrl(QStringLiteral("/outer")), -1, HideProgress);
    job->setAutoDelete(false);
    connect(job, &ZJob::infoMessage, this, [job, inner]() {
        TransferJobPrivate::get(job)->m_subUrl = QUrl::fromLocalFile(inner);
    });
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    QVERIFY(!job->hasSubjobs());
    delete job;
}

// The sub-URL job's error is the job's; the job keeps no pointer to the
// failed job, which deletes itself, for the worker's later answers to use.
void tst_TransferJob::subUrlJobFails()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));

    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("put"),
                            QStringLiteral("/outer"),
                            {SW::step(QStringLiteral("infoMessage"), {{QStringLiteral("text"), QStringLiteral("ready")}}),
                             SW::step(QStringLiteral("needSubUrlData")),
                             receiveData()})}));
    TransferJob *job = Vesk::put(scriptedUrl(QStringLiteral("/outer")), -1, HideProgress);
    job->setAutoDelete(false);
    connect(job, &ZJob::infoMessage, this, [job, missing]() {
        TransferJobPrivate::get(job)->m_subUrl = QUrl::fromLocalFile(missing);
    });
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), int(ERR_DOES_NOT_EXIST));
    QVERIFY(!job->hasSubjobs());
    QVERIFY(!TransferJobPrivate::get(job)->m_subJob);
    delete job;
}

void tst_TransferJob::suspendedDuringMimeType()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/m"), {mimeType(QStringLiteral("text/x-test")), textData(QStringLiteral("after"))})}));
    TransferJob *job = Vesk::get(scriptedUrl(QStringLiteral("/m")), NoReload, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    Collected collected;
    collect(job, &collected);
    // A receiver that needs time to decide suspends the job, then just
    // resumes it: the worker must not be left waiting.
    connect(job, &TransferJob::mimeTypeFound, this, [job]() {
        QVERIFY(job->suspend());
        QTimer::singleShot(0, job, [job]() {
            QVERIFY(job->resume());
        });
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->mimetype(), QStringLiteral("text/x-test"));
    QCOMPARE(collected.events, (QStringList{QStringLiteral("mimetype text/x-test"), QStringLiteral("data"), QStringLiteral("result")}));
    QCOMPARE(collected.data, QByteArray("after"));
    delete job;
}

void tst_TransferJob::kill()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"), QStringLiteral("/slow"), {textData(QStringLiteral("x")), SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 20000}})})}));
    QPointer<TransferJob> job = Vesk::get(scriptedUrl(QStringLiteral("/slow")), NoReload, HideProgress);
    run.attach(job);
    QSignalSpy data(job.data(), &TransferJob::data);
    QSignalSpy result(job.data(), &ZJob::result);
    QVERIFY(data.wait(20000));
    QVERIFY(job->kill());
    QTRY_VERIFY(job.isNull());
    QCOMPARE(result.count(), 0);
}

VESK_TEST_MAIN(tst_TransferJob)

#include "tst_transferjob.moc"
