#include "scriptedjobfixture.h"

#include "storedtransferjob.h"
#include "veskerror.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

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
    if (!path.isEmpty()) {
        result.insert(QStringLiteral("path"), path);
    }
    return result;
}

struct PostArguments {
    qint32 command = 0;
    QUrl url;
    qint64 size = 0;
};

// The arguments of the special command the worker got, as a post sends them.
PostArguments postArguments(const ScriptedJobRun &run)
{
    PostArguments result;
    const QList<QJsonObject> specials = run.commands(QStringLiteral("special"));
    if (specials.size() != 1) {
        return result;
    }
    const QByteArray payload = QByteArray::fromHex(specials.first().value(QLatin1String("hex")).toString().toLatin1());
    QDataStream stream(payload);
    stream >> result.command >> result.url >> result.size;
    return result;
}

/** A device with no size: its data comes as a stream. */
class StreamDevice : public QBuffer
{
public:
    bool isSequential() const override
    {
        return true;
    }
};

// The override list lives in "vesk_httprc" in the configuration folder.
bool writeHttpSettings(const QByteArray &contents)
{
    return VeskTest::writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vesk_httprc"), contents);
}
}

class tst_StoredTransferJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void postTarget_data();
    void postTarget();
    void overridesReadOnce();
    void refusedAccess();
    void refusedPostJob_data();
    void refusedPostJob();
    void postArgumentsSent_data();
    void postArgumentsSent();
    void postToEmptyPath();
    void storedGetLocalFile();
    void storedGetCollectsChunks();
    void storedPutChunks();
    void storedPutFromDevice();
    void storedPutWithoutDevice();
    void redirectedPutUploadsAgain_data();
    void redirectedPutUploadsAgain();
    void httpDelete();
};

void tst_StoredTransferJob::initTestCase()
{
    // "http" and "https" served by the scripted worker, so that the jobs'
    // commands can be looked at without a network.
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    QVERIFY(QFile::exists(plugin));
    // The "http" worker plug-in would win over the ".protocol" file that
    // gives "http" to the scripted worker: this suite sees every worker
    // plug-in but that one.
    QVERIFY(VeskTest::hideWorkerPlugins({QStringLiteral("vesk_http.so")}));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    for (const char *protocol : {"http", "https"}) {
        QVERIFY(VeskTest::writeFile(folder + QLatin1String(protocol) + QStringLiteral(".protocol"),
                                    QByteArray("[Protocol]\nprotocol=") + protocol + "\nexec=" + plugin.toUtf8()
                                        + "\nClass=:internet\ninput=none\noutput=filesystem\nreading=true\nwriting=true\ndeleting=true\n"));
    }
    // Read at the first post to a restricted port, and only then.
    QVERIFY(writeHttpSettings("OverriddenPorts=25,6667\n"));
}

void tst_StoredTransferJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_StoredTransferJob::postTarget_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("error");

    QTest::newRow("no port") << "http://example.com/form" << 0;
    QTest::newRow("80") << "http://example.com:80/form" << 0;
    QTest::newRow("8080, not listed") << "http://example.com:8080/" << 0;
    QTest::newRow("https 443") << "https://example.com:443/" << 0;
    QTest::newRow("1, lowest restricted") << "http://example.com:1/" << int(ERR_POST_PORT_DENIED);
    QTest::newRow("22") << "http://example.com:22/" << int(ERR_POST_PORT_DENIED);
    QTest::newRow("4045") << "https://example.com:4045/" << int(ERR_POST_PORT_DENIED);
    QTest::newRow("6000") << "http://example.com:6000/" << int(ERR_POST_PORT_DENIED);
    QTest::newRow("25, overridden") << "http://example.com:25/" << 0;
    QTest::newRow("6667, overridden") << "http://example.com:6667/" << 0;
    QTest::newRow("ftp, overridden port") << "ftp://example.com:25/" << int(ERR_POST_PORT_DENIED);
    QTest::newRow("ftp, no port") << "ftp://example.com/" << int(ERR_POST_PORT_DENIED);
    QTest::newRow("HTTP in capitals") << "HTTP://example.com/" << 0;
    QTest::newRow("file") << "file:///tmp/x" << int(ERR_POST_PORT_DENIED);
}

void tst_StoredTransferJob::postTarget()
{
    QFETCH(QString, url);
    QFETCH(int, error);
    QCOMPARE(checkPostTarget(QUrl(url)), error);
}

void tst_StoredTransferJob::overridesReadOnce()
{
    QCOMPARE(checkPostTarget(QUrl(QStringLiteral("http://example.com:25/"))), 0);
    // A change takes effect in the next process only.
    QVERIFY(writeHttpSettings("OverriddenPorts=22\n"));
    QCOMPARE(checkPostTarget(QUrl(QStringLiteral("http://example.com:25/"))), 0);
    QCOMPARE(checkPostTarget(QUrl(QStringLiteral("http://example.com:22/"))), int(ERR_POST_PORT_DENIED));
    QVERIFY(writeHttpSettings("OverriddenPorts=25,6667\n"));
}

void tst_StoredTransferJob::refusedAccess()
{
    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=open,,,,http,forbidden.example,,false\n"));
    QCOMPARE(checkPostTarget(QUrl(QStringLiteral("http://forbidden.example/"))), int(ERR_ACCESS_DENIED));
    QCOMPARE(checkPostTarget(QUrl(QStringLiteral("http://allowed.example/"))), 0);
    // The port is refused before the authorization is asked.
    QCOMPARE(checkPostTarget(QUrl(QStringLiteral("http://forbidden.example:22/"))), int(ERR_POST_PORT_DENIED));
}

void tst_StoredTransferJob::refusedPostJob_data()
{
    QTest::addColumn<int>("factory");

    QTest::newRow("http_post, bytes") << 0;
    QTest::newRow("http_post, device") << 1;
    QTest::newRow("storedHttpPost, bytes") << 2;
    QTest::newRow("storedHttpPost, device") << 3;
}

void tst_StoredTransferJob::refusedPostJob()
{
    QFETCH(int, factory);

    ScriptedJobRun run;
    QVERIFY(run.write({}, QStringLiteral("pass")));
    // The error text is shown to the user: the password stays out of it.
    const QUrl url(QStringLiteral("http://user:secret@example.com:22"));
    QBuffer device;
    device.setData("body");
    QVERIFY(device.open(QIODevice::ReadOnly));
    TransferJob *job = nullptr;
    switch (factory) {
    case 0:
        job = http_post(url, QByteArray("body"), HideProgress);
        break;
    case 1:
        job = http_post(url, &device, -1, HideProgress);
        break;
    case 2:
        job = storedHttpPost(QByteArray("body"), url, HideProgress);
        break;
    default:
        job = storedHttpPost(&device, url, -1, HideProgress);
        break;
    }
    job->setAutoDelete(false);
    run.attach(job);
    QSignalSpy result(job, &ZJob::result);
    // The refusal comes on the next turn of the event loop.
    QCOMPARE(result.count(), 0);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), int(ERR_POST_PORT_DENIED));
    QCOMPARE(job->errorText(), QStringLiteral("http://user@example.com:22/"));
    QVERIFY(run.commands().isEmpty());
    delete job;
}

void tst_StoredTransferJob::postArgumentsSent_data()
{
    QTest::addColumn<int>("factory");
    QTest::addColumn<qint64>("size");

    QTest::newRow("http_post, bytes") << 0 << qint64(4);
    QTest::newRow("http_post, file device, size -1") << 1 << qint64(11);
    QTest::newRow("http_post, sequential device") << 2 << qint64(-1);
    QTest::newRow("http_post, device, size given") << 3 << qint64(7);
    QTest::newRow("storedHttpPost, bytes") << 4 << qint64(4);
    QTest::newRow("storedHttpPost, sequential device") << 5 << qint64(-1);
}

void tst_StoredTransferJob::postArgumentsSent()
{
    QFETCH(int, factory);
    QFETCH(qint64, size);

    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("special"), QString(), {SW::step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("answer")}})})}));
    const QUrl url(QStringLiteral("http://example.com/form"));
    QBuffer file;
    file.setData("eleven byte");
    QVERIFY(file.open(QIODevice::ReadOnly));
    StreamDevice stream;
    stream.setData("streamed");
    QVERIFY(stream.open(QIODevice::ReadOnly));

    TransferJob *job = nullptr;
    switch (factory) {
    case 0:
        job = http_post(url, QByteArray("body"), HideProgress);
        break;
    case 1:
        job = http_post(url, &file, -1, HideProgress);
        break;
    case 2:
        job = http_post(url, &stream, -1, HideProgress);
        break;
    case 3:
        job = http_post(url, &file, 7, HideProgress);
        break;
    case 4:
        job = storedHttpPost(QByteArray("body"), url, HideProgress);
        break;
    default:
        job = storedHttpPost(&stream, url, -1, HideProgress);
        break;
    }
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    if (auto *stored = qobject_cast<StoredTransferJob *>(job)) {
        QCOMPARE(stored->data(), QByteArray("answer"));
    }
    delete job;

    const PostArguments args = postArguments(run);
    QCOMPARE(args.command, 1);
    QCOMPARE(args.url, url);
    QCOMPARE(args.size, size);
}

void tst_StoredTransferJob::postToEmptyPath()
{
    ScriptedJobRun run;
    QVERIFY(run.write({}, QStringLiteral("pass")));
    const QUrl url(QStringLiteral("http://example.com"));
    const QUrl adjusted(QStringLiteral("http://example.com/"));

    TransferJob *job = http_post(url, QByteArray("x"), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QCOMPARE(job->url(), adjusted);
    QSignalSpy redirected(job, &TransferJob::redirection);
    QCOMPARE(redirected.count(), 0);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(redirected.count(), 1);
    QCOMPARE(redirected.at(0).at(1).toUrl(), adjusted);
    QCOMPARE(postArguments(run).url, adjusted);
    delete job;

    StoredTransferJob *stored = storedHttpPost(QByteArray("x"), url, HideProgress);
    stored->setAutoDelete(false);
    run.attach(stored);
    QCOMPARE(stored->url(), adjusted);
    QSignalSpy storedRedirected(stored, &TransferJob::redirection);
    QVERIFY(VeskTest::waitForResult(stored));
    QCOMPARE(storedRedirected.count(), 0);
    delete stored;
}

void tst_StoredTransferJob::storedGetLocalFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QByteArray contents(2 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (int i = 0; i < contents.size(); ++i) {
        contents[i] = char(i % 251);
    }
    QVERIFY(VeskTest::writeFile(path, contents));
    StoredTransferJob *job = storedGet(QUrl::fromLocalFile(path), NoReload, HideProgress);
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QVERIFY(job->data() == contents);
    delete job;
}

void tst_StoredTransferJob::storedGetCollectsChunks()
{
    ScriptedJobRun run;
    QVERIFY(run.write({rule(QStringLiteral("get"),
                            QStringLiteral("/chunks"),
                            {SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("text/plain")}}),
                             SW::step(QStringLiteral("data"), {{QStringLiteral("text"), QString()}}),
                             SW::step(QStringLiteral("data"), {{QStringLiteral("size"), 100000}, {QStringLiteral("fill"), QStringLiteral("q")}, {QStringLiteral("chunk"), 4096}}),
                             SW::step(QStringLiteral("data"), {{QStringLiteral("text"), QString()}}),
                             SW::step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("end")}})})}));
    StoredTransferJob *job = storedGet(scriptedUrl(QStringLiteral("/chunks")), Reload, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->data(), QByteArray(100000, 'q') + "end");
    delete job;
    QCOMPARE(run.commands(QStringLiteral("get")).first().value(QLatin1String("metaData")).toObject().value(QLatin1String("cache")).toString(),
             QStringLiteral("reload"));
}

void tst_StoredTransferJob::storedPutChunks()
{
    ScriptedJobRun run;
    const QString target = run.scriptPath() + QStringLiteral(".received");
    QVERIFY(run.write({rule(QStringLiteral("put"), QStringLiteral("/up"), {SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), target}})})}));
    QByteArray contents(200000, Qt::Uninitialized);
    for (int i = 0; i < contents.size(); ++i) {
        contents[i] = char(i * 13);
    }
    StoredTransferJob *job = storedPut(contents, scriptedUrl(QStringLiteral("/up")), 0644, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QCOMPARE(job->totalAmount(ZJob::Bytes), 200000ull);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(chunkSizes(run), (QList<qint64>{65536, 65536, 65536, 3392, 0}));
    QVERIFY(job->data().isEmpty());
    QCOMPARE(job->processedAmount(ZJob::Bytes), 200000ull);
    QFile received(target);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QVERIFY(received.readAll() == contents);
    delete job;
}

void tst_StoredTransferJob::storedPutFromDevice()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray contents(150000, 'd');
    QVERIFY(VeskTest::writeFile(source, contents));
    QFile device(source);
    QVERIFY(device.open(QIODevice::ReadOnly));
    StoredTransferJob *job = storedPut(&device, QUrl::fromLocalFile(target), -1, HideProgress);
    job->setAutoDelete(false);
    QCOMPARE(job->totalAmount(ZJob::Bytes), 150000ull);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == contents);
    delete job;
}

void tst_StoredTransferJob::storedPutWithoutDevice()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    StoredTransferJob *job = storedPut(static_cast<QIODevice *>(nullptr), QUrl::fromLocalFile(target), -1, HideProgress);
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), int(ERR_INTERNAL));
    QVERIFY(job->errorText().contains(target));
    QVERIFY(!QFile::exists(target));
    delete job;
}

void tst_StoredTransferJob::redirectedPutUploadsAgain_data()
{
    QTest::addColumn<bool>("fromDevice");

    QTest::newRow("bytes") << false;
    QTest::newRow("file device") << true;
}

// The first place takes the whole upload, then sends the job elsewhere:
// the new place gets the whole upload too, not an empty file.
void tst_StoredTransferJob::redirectedPutUploadsAgain()
{
    QFETCH(bool, fromDevice);

    ScriptedJobRun run;
    const QString first = run.scriptPath() + QStringLiteral(".first");
    const QString target = run.scriptPath() + QStringLiteral(".received");
    QVERIFY(run.write({rule(QStringLiteral("put"),
                            QStringLiteral("/old"),
                            {SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), first}}),
                             SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scriptedUrl(QStringLiteral("/new")).toString()}})}),
                       rule(QStringLiteral("put"), QStringLiteral("/new"), {SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), target}})})}));
    QByteArray contents(150000, Qt::Uninitialized);
    for (int i = 0; i < contents.size(); ++i) {
        contents[i] = char(i * 7);
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(VeskTest::writeFile(source, contents));
    QFile device(source);
    QVERIFY(device.open(QIODevice::ReadOnly));

    const QUrl url = scriptedUrl(QStringLiteral("/old"));
    StoredTransferJob *job = fromDevice ? storedPut(&device, url, 0644, HideProgress) : storedPut(contents, url, 0644, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->url(), scriptedUrl(QStringLiteral("/new")));
    QCOMPARE(job->processedAmount(ZJob::Bytes), 150000ull);
    delete job;
    for (const QString &path : {first, target}) {
        QFile received(path);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QVERIFY(received.readAll() == contents);
    }
}

void tst_StoredTransferJob::httpDelete()
{
    ScriptedJobRun run;
    QVERIFY(run.write({}, QStringLiteral("pass")));
    const QUrl url(QStringLiteral("http://example.com/item/1"));
    TransferJob *job = http_delete(url, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    delete job;
    const QList<QJsonObject> deletes = run.commands(QStringLiteral("del"));
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes.first().value(QLatin1String("url")).toString(), url.toString());
    QCOMPARE(deletes.first().value(QLatin1String("isFile")).toBool(), false);
}

VESK_TEST_MAIN(tst_StoredTransferJob)

#include "tst_storedtransferjob.moc"
