// The "vesk" example program on "http" URLs, against a peer web server
// (python3's http.server on 127.0.0.1, serving a temporary folder): cat,
// stat and favicon.

#include "programrun.h"
#include "vesktest.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace
{
using Run = VeskTest::ProgramRun;

Run runVesk(const QStringList &arguments)
{
    return VeskTest::runClient(arguments);
}

// The bytes come from a linear congruential sequence with a fixed seed, so the same size gives the
// same contents in every run. The unsigned state wraps at 32 bits by definition, which the
// sequence relies on.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 99;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a sequence repeat quickly: with an
        // odd factor and an odd increment, bit 0 just alternates.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Encodes a solid 16x16 icon in memory with Qt's ICO writer. favicon() checks this size and colour
// again after the client has turned the icon into a PNG.
QByteArray icon16()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return bytes;
}

// python3 -m http.server on a free port, serving @p folder.
class PeerServer
{
public:
    explicit PeerServer(const QString &folder)
    {
        // Listening on port 0 makes the system pick a free port. The probe has to be closed before
        // python3 starts, or the server could not bind that number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The server logs each request on its standard error.
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--directory"), folder});
    }

    // Asks the server to end and kills it after five seconds without success. The last wait lets
    // the process finish before its QProcess is destroyed.
    ~PeerServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until the server takes connections.
    bool waitForReady()
    {
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        // The loop also ends when the process dies, for example because it could not bind its
        // port, so a failed start does not use up the 100 attempts.
        for (int attempt = 0; attempt < 100 && m_process.state() == QProcess::Running; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            // A connection is enough to show readiness. It sends no request, so it adds no GET
            // line to what requestsFor() counts.
            if (socket.waitForConnected(1000)) {
                return true;
            }
            // The server is still starting: wait for it to say something.
            m_process.waitForReadyRead(100);
        }
        return false;
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    // How many requests for @p path the server has logged, once its log
    // has been quiet for a moment.
    int requestsFor(const QByteArray &path)
    {
        // Ends after 300 ms without new log output, or when the server has exited.
        while (m_process.waitForReadyRead(300)) {
        }
        // Reading drains the process buffer, so the text is kept in m_log. Counts therefore cover
        // the server's whole life and grow from call to call.
        m_log += m_process.readAllStandardError();
        return m_log.count("\"GET " + path + " HTTP/1.1\"");
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_log;
};
}

class tst_VeskHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cat();
    void stat();
    void favicon();
    void faviconThatIsNoImage();

private:
    // Declared before m_server, so it is destroyed after it: the server stops before the folder it
    // serves is removed.
    QTemporaryDir m_folder;
    std::unique_ptr<PeerServer> m_server;
};

void tst_VeskHttp::initTestCase()
{
    // A skip in initTestCase() skips the whole test class, so the tests below may rely on m_server
    // being set.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        QSKIP("python3 is not installed (scripts/setup installs it)");
    }
    QVERIFY(m_folder.isValid());
    m_server = std::make_unique<PeerServer>(m_folder.path());
    QVERIFY(m_server->waitForReady());
}

void tst_VeskHttp::cat()
{
    // 307205 bytes: large enough to need many reads, and not a multiple of 1024, so a lost or
    // padded tail would show.
    const QByteArray contents = pattern(300 * 1024 + 5);
    QVERIFY(VeskTest::writeFile(m_folder.filePath(QStringLiteral("data.bin")), contents));
    const Run run = runVesk({QStringLiteral("cat"), m_server->url(QStringLiteral("/data.bin"))});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.output == contents);

    const Run missing = runVesk({QStringLiteral("cat"), m_server->url(QStringLiteral("/no-such-file"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.errors.contains("does not exist"), missing.errors.constData());
    // The server answers a missing path with an HTML error page, which must not come out as if it
    // were the file.
    QVERIFY(missing.output.isEmpty());
}

void tst_VeskHttp::stat()
{
    QVERIFY(VeskTest::writeFile(m_folder.filePath(QStringLiteral("page.html")), "<html>twelve</html>"));
    const Run run = runVesk({QStringLiteral("stat"), m_server->url(QStringLiteral("/page.html"))});
    QCOMPARE(run.exitCode, 0);
    // 6 bytes for the opening tag, 6 for "twelve" and 7 for the closing tag make 19.
    QVERIFY2(run.output.contains("size: 19\n"), run.output.constData());
    QVERIFY2(run.output.contains("MIME type: text/html\n"), run.output.constData());
}

void tst_VeskHttp::favicon()
{
    QVERIFY(VeskTest::writeFile(m_folder.filePath(QStringLiteral("favicon.ico")), icon16()));
    const QString site = m_server->url(QStringLiteral("/"));
    const Run first = runVesk({QStringLiteral("favicon"), site});
    QVERIFY2(first.exitCode == 0, first.errors.constData());
    const QString path = QString::fromLocal8Bit(first.output.trimmed());
    // The client is no test program: its cache is the one the environment names.
    QVERIFY2(path.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/favicons/")), qPrintable(path));
    QVERIFY(path.endsWith(QLatin1String(".png")));
    const QImage image(path, "PNG");
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(QColor(image.pixel(4, 4)), QColor(Qt::darkRed));
    // The counts in this test build on each other: 1 after the first run, still 1 after the cached
    // one, 2 after the reload.
    QCOMPARE(m_server->requestsFor("/favicon.ico"), 1);

    // Fresh in the cache: no request.
    const Run second = runVesk({QStringLiteral("favicon"), site});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(QString::fromLocal8Bit(second.output.trimmed()), path);
    QCOMPARE(m_server->requestsFor("/favicon.ico"), 1);

    const Run reload = runVesk({QStringLiteral("favicon"), QStringLiteral("--reload"), site});
    QCOMPARE(reload.exitCode, 0);
    QCOMPARE(m_server->requestsFor("/favicon.ico"), 2);

    // Exit code 2 stands for a wrong command line, here no URL and then two, while a failed lookup
    // ends with 1.
    QCOMPARE(runVesk({QStringLiteral("favicon")}).exitCode, 2);
    QCOMPARE(runVesk({QStringLiteral("favicon"), QStringLiteral("--reload"), site, site}).exitCode, 2);
}

void tst_VeskHttp::faviconThatIsNoImage()
{
    // A folder and server of its own, since the shared folder may already hold the valid icon that
    // favicon() wrote.
    QTemporaryDir folder;
    // The file exists and is served, so the failure has to come from its contents and not from a
    // missing icon.
    QVERIFY(VeskTest::writeFile(folder.filePath(QStringLiteral("favicon.ico")), "<html>this site has no icon</html>"));
    PeerServer server(folder.path());
    QVERIFY(server.waitForReady());
    const Run run = runVesk({QStringLiteral("favicon"), server.url(QStringLiteral("/"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("no icon found for " + server.url(QStringLiteral("/")).toUtf8()), run.errors.constData());
    QVERIFY(run.output.isEmpty());
}

VESK_TEST_MAIN(tst_VeskHttp)

#include "tst_veskhttp.moc"
