// Jobs on "http" URLs: the scheduler starts the "http" worker in
// veskslave5, and the jobs follow its redirections, against the local
// test server.

#include "httptestserver.h"
#include "statjob.h"
#include "storedtransferjob.h"
#include "udsentry.h"
#include "veskerror.h"
#include "vesktest.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace
{
// Makes bytes that look random but are the same in every run, so a failure can be repeated. Lost,
// doubled or swapped blocks would show, which they might not in a constant fill.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 7;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition. From 7 the first state is
        // 3429651764.
        state = state * 1103515245u + 12345u;
        // Takes the top byte, as the low bits of such a generator repeat after a short period. The
        // first byte is 204.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}
}

// Each test runs between init() and cleanup() with a server and folder of its own, so request
// counts start at zero and no script carries over to the next test.
class tst_HttpJobs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void getFile();
    void followsRedirections();
    void refusesRedirectionToLocalFiles();
    void missingFile();
    void statFile();
    void reloadAsksPastCaches();

private:
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_root;
};

void tst_HttpJobs::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_server = std::make_unique<HttpTestServer>();
    // start() returns once the port is known, so the tests can build URLs right away.
    QVERIFY(m_server->start());
    m_server->setRoot(m_root->path());
}

void tst_HttpJobs::cleanup()
{
    // The server goes first, so that its thread has ended before the folder it serves is deleted.
    m_server.reset();
    m_root.reset();
}

void tst_HttpJobs::getFile()
{
    // Three bytes over one MiB, so the data does not end on a round block size.
    const QByteArray contents = pattern(1024 * 1024 + 3);
    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("data.bin")), contents));
    Vesk::StoredTransferJob *job = Vesk::storedGet(m_server->url(QStringLiteral("/data.bin")), Vesk::NoReload, Vesk::HideProgress);
    // The spies in these tests are attached before exec(), as signals sent while the job runs
    // would otherwise be missed.
    QSignalSpy mimeTypes(job, &Vesk::TransferJob::mimeTypeFound);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QVERIFY(job->data() == contents);
    QCOMPARE(mimeTypes.count(), 1);
    // The test server derives this type from the ".bin" extension and sends it as Content-Type.
    QCOMPARE(mimeTypes.first().at(1).toString(), QStringLiteral("application/octet-stream"));
}

void tst_HttpJobs::followsRedirections()
{
    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("new.txt")), "the new place\n"));
    // The Location is a bare path, so the job has to resolve it against the URL it asked for.
    m_server->script("/old", HttpTestServer::response(301, "Moved Permanently", {{"Location", "/new.txt"}}));
    Vesk::StoredTransferJob *job = Vesk::storedGet(m_server->url(QStringLiteral("/old")), Vesk::NoReload, Vesk::HideProgress);
    QSignalSpy redirections(job, &Vesk::TransferJob::redirection);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(job->data(), QByteArray("the new place\n"));
    QCOMPARE(redirections.count(), 1);
    QCOMPARE(redirections.first().at(1).toUrl(), m_server->url(QStringLiteral("/new.txt")));
    // One request for "/old" and one for "/new.txt".
    QCOMPARE(m_server->requestCount(), 2);
}

void tst_HttpJobs::refusesRedirectionToLocalFiles()
{
    // A web server must not make a job read the user's own files.
    const QString secret = m_root->filePath(QStringLiteral("secret"));
    // The file exists and has contents, so empty job data cannot be explained by a missing target.
    QVERIFY(VeskTest::writeFile(secret, "local only"));
    m_server->script("/trap", HttpTestServer::response(302, "Found", {{"Location", QUrl::fromLocalFile(secret).toEncoded()}}));
    // The job does not follow the redirection: it ends with what the
    // server sent, nothing.
    Vesk::StoredTransferJob *job = Vesk::storedGet(m_server->url(QStringLiteral("/trap")), Vesk::NoReload, Vesk::HideProgress);
    QSignalSpy redirections(job, &Vesk::TransferJob::redirection);
    // The result is left unchecked; what counts is that no local data came and no redirection was
    // announced.
    job->exec();
    QVERIFY(job->data().isEmpty());
    QCOMPARE(redirections.count(), 0);
    QCOMPARE(m_server->requestCount(), 1);
}

void tst_HttpJobs::missingFile()
{
    // Neither scripted nor in the folder, so the server answers 404 with a small HTML body. The
    // job must report an error and not pass that page off as the file.
    Vesk::StoredTransferJob *job = Vesk::storedGet(m_server->url(QStringLiteral("/nothing/here")), Vesk::NoReload, Vesk::HideProgress);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), int(Vesk::ERR_DOES_NOT_EXIST));
    QVERIFY2(job->errorString().contains(QLatin1String("does not exist")), qPrintable(job->errorString()));
    QVERIFY(job->errorString().contains(QLatin1String("/nothing/here")));
}

void tst_HttpJobs::statFile()
{
    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("page.html")), "<html>12345</html>"));
    Vesk::StatJob *job = Vesk::stat(m_server->url(QStringLiteral("/page.html")), Vesk::HideProgress);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    const Vesk::UDSEntry entry = job->statResult();
    QCOMPARE(entry.stringValue(Vesk::UDSEntry::UDS_NAME), QStringLiteral("page.html"));
    // "<html>12345</html>" is 6 + 5 + 7 = 18 bytes. The size has to come from Content-Length,
    // since an answer to HEAD carries no body.
    QCOMPARE(entry.numberValue(Vesk::UDSEntry::UDS_SIZE), qint64(18));
    QCOMPARE(entry.stringValue(Vesk::UDSEntry::UDS_MIME_TYPE), QStringLiteral("text/html"));
    QVERIFY(entry.numberValue(Vesk::UDSEntry::UDS_MODIFICATION_TIME) > 0);
    // value(0) gives an empty request if none was recorded, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(m_server->requests().value(0).method, QByteArray("HEAD"));
}

void tst_HttpJobs::reloadAsksPastCaches()
{
    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("x")), "x"));
    // The order matters: request 0 below belongs to NoReload and request 1 to Reload.
    for (Vesk::LoadType load : {Vesk::NoReload, Vesk::Reload}) {
        Vesk::StoredTransferJob *job = Vesk::storedGet(m_server->url(QStringLiteral("/x")), load, Vesk::HideProgress);
        QVERIFY2(job->exec(), qPrintable(job->errorString()));
    }
    const QList<HttpTestServer::Request> requests = m_server->requests();
    // Checked before at() is used, which needs both entries to exist.
    QCOMPARE(requests.size(), 2);
    // Null means that the field was not sent at all, not that it was sent empty.
    QVERIFY(requests.at(0).header("Cache-Control").isNull());
    QCOMPARE(requests.at(1).header("Cache-Control"), QByteArray("no-cache"));
}

VESK_TEST_MAIN(tst_HttpJobs)

#include "tst_httpjobs.moc"
