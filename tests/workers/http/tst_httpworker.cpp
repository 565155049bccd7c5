// The "http" worker over a real worker link, against the local test
// server: every test runs once with the worker on a thread and once in
// veskslave5.

#include "commands.h"
#include "httptestserver.h"
#include "udsentry.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerfactory.h"
#include "workerharness.h"
#include "workerprotocol_p.h"

#include <QPluginLoader>

#include <memory>

#include <sys/stat.h>

using VeskTest::Frame;
namespace WP = Vesk::WorkerProtocol;
using Fields = QList<QPair<QByteArray, QByteArray>>;

namespace
{
QString pluginPath()
{
    return VeskTest::pluginDir() + QLatin1String("/brix5/vesk/vesk_http.so");
}

// The loader is created on the first call and kept for the whole run. A plug-in that cannot be
// loaded has no instance, and then the cast gives null, which initTestCase() and Session::start()
// check for.
Vesk::WorkerFactory *factory()
{
    // Never unloaded: worker threads of every test run its code.
    static QPluginLoader *const loader = new QPluginLoader(pluginPath());
    return qobject_cast<Vesk::WorkerFactory *>(loader->instance());
}

// A linear congruential generator with a fixed seed, so a given size yields the same bytes on
// every run. The unsigned state wraps at 32 bits by design: the first step gives 131874305, whose
// top byte is 7, the first byte of the pattern. The top byte is taken because the low bits of such
// a generator repeat after a few steps.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2024;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Writes each chunk as its size in hexadecimal, a line break, the bytes and another line break:
// 70000 bytes are announced as 11170. The chunks must not be empty, since a size of 0 is the mark
// that ends the body.
QByteArray chunked(const QList<QByteArray> &chunks)
{
    QByteArray bytes;
    for (const QByteArray &chunk : chunks) {
        bytes += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return bytes + "0\r\n\r\n";
}

// Cuts @p bytes into pieces of @p size.
QList<QByteArray> cut(const QByteArray &bytes, int size)
{
    QList<QByteArray> pieces;
    // The size must be positive or the loop would not advance. mid() stops at the end of the
    // bytes, so the last piece may be shorter, and empty input gives no pieces at all.
    for (int at = 0; at < bytes.size(); at += size) {
        pieces.append(bytes.mid(at, size));
    }
    return pieces;
}

// What one command brought back, filled by Session::run(). Either finished is set or error is
// nonzero once the command has ended; if neither holds, the replies stopped before an outcome
// came.
struct Outcome {
    QList<Frame> frames;
    bool finished = false;
    int error = 0;
    QString errorText;
    QByteArray data;
    // Size of the biggest single MSG_DATA frame, not of the whole body; getBody() holds it against
    // the 64 KiB limit.
    int largestData = 0;
    QString mimeType;
    // Frames that came before the MIME type; -1 when none came.
    int mimeTypeAt = -1;
    // Index in frames of the first MSG_DATA, counted like mimeTypeAt so that the two can be
    // compared; -1 when no data came.
    int firstDataAt = -1;
    // Stays -1 when no size was announced, which keeps an unknown size apart from an announced
    // size of 0.
    qint64 totalSize = -1;
    QList<QUrl> redirections;
    QList<Vesk::UDSEntry> entries;
    Vesk::MetaData metaData;

    QString describe() const
    {
        return error ? QStringLiteral("MSG_ERROR %1 %2").arg(error).arg(errorText) : VeskTest::describe(frames);
    }
};

// One worker and the application's end of its link. The worker is a thread in the test or a
// launcher process, and run() drives both in the same way, so the tests need not know which one
// they have.
class Session
{
public:
    explicit Session(bool inProcess)
        : m_inProcess(inProcess)
    {
    }

    // The link is closed first, while the worker still exists, and then the worker is waited for.
    // The peer is a member and is destroyed after this body, so it outlives the worker. A launcher
    // that is still running after ten seconds is killed by the QProcess destructor.
    ~Session()
    {
        m_peer.closeLink();
        if (m_thread) {
            VeskTest::stopWorker(m_thread, &m_peer);
        }
        if (m_process) {
            m_process->waitForFinished(10000);
            delete m_process;
        }
    }

    // Must succeed before configure() or run() is used. On failure the pointers set so far stay in
    // place, and the destructor cleans up whatever was started.
    bool start()
    {
        if (!m_peer.isListening()) {
            return false;
        }
        // True means that the worker gets a process of its own through the launcher; false puts it
        // on a thread of the test.
        if (m_inProcess) {
            m_process = VeskTest::startLauncher(pluginPath(), QStringLiteral("http"), m_peer.address());
            if (!m_process->waitForStarted(10000)) {
                return false;
            }
        } else {
            if (!factory()) {
                return false;
            }
            m_thread = VeskTest::ThreadedWorker::fromFactory(factory(), m_peer.address());
            m_thread->start();
        }
        return m_peer.waitForWorker();
    }

    // Waits for no reply. The frame goes out before that of the next run(), so the settings are
    // sent ahead of the command they are meant for.
    void configure(const Vesk::MetaData &config)
    {
        m_peer.send(Vesk::CMD_CONFIG, WP::packMetaData(config));
    }

    // Sends one command and collects its replies until MSG_FINISHED or MSG_ERROR. Every frame is
    // kept in order in the outcome, and the known kinds are also unpacked into their own fields.
    // Meta data goes ahead of the command, and an empty map sends no frame.
    Outcome run(int cmd, const QUrl &url, const Vesk::MetaData &metaData = {})
    {
        if (!metaData.isEmpty()) {
            m_peer.send(Vesk::CMD_META_DATA, WP::packMetaData(metaData));
        }
        m_peer.send(cmd, WP::packUrl(url));
        Outcome outcome;
        for (;;) {
            // The limit applies to the wait for one reply, not to the whole command. An invalid
            // frame ends the loop with finished false and error 0, so a test that expects either
            // outcome fails.
            const Frame frame = m_peer.takeReply(30000);
            if (!frame.isValid()) {
                return outcome;
            }
            outcome.frames.append(frame);
            switch (frame.cmd) {
            case Vesk::MSG_FINISHED:
                outcome.finished = true;
                return outcome;
            case Vesk::MSG_ERROR: {
                const WP::ErrorReply reply = VeskTest::errorOf(frame);
                outcome.error = reply.code;
                outcome.errorText = reply.text;
                return outcome;
            }
            case Vesk::MSG_DATA:
                // The frame has already been appended, so its index is the size minus one. Later
                // data frames leave the first index as it is.
                if (outcome.firstDataAt < 0) {
                    outcome.firstDataAt = outcome.frames.size() - 1;
                }
                outcome.data += frame.data;
                outcome.largestData = qMax(outcome.largestData, frame.data.size());
                break;
            case Vesk::INF_MIME_TYPE:
                WP::unpackString(frame.data, outcome.mimeType);
                outcome.mimeTypeAt = outcome.frames.size() - 1;
                // The MIME type is the one reply that gets an answer: CMD_NONE goes back before
                // the next frame is read.
                m_peer.send(Vesk::CMD_NONE);
                break;
            case Vesk::INF_TOTAL_SIZE: {
                Vesk::filesize_t size = 0;
                WP::unpackSize(frame.data, size);
                outcome.totalSize = qint64(size);
                break;
            }
            case Vesk::INF_REDIRECTION: {
                // Hides the parameter of the same name, which is no longer needed once the command
                // has been sent.
                QUrl url;
                WP::unpackUrl(frame.data, url);
                outcome.redirections.append(url);
                break;
            }
            case Vesk::MSG_STAT_ENTRY: {
                Vesk::UDSEntry entry;
                WP::unpackEntry(frame.data, entry);
                outcome.entries.append(entry);
                break;
            }
            case Vesk::INF_META_DATA: {
                Vesk::MetaData metaData;
                WP::unpackMetaData(frame.data, metaData);
                // A command may send several meta data frames; they are gathered into one map.
                outcome.metaData += metaData;
                break;
            }
            default:
                break;
            }
        }
    }

private:
    bool m_inProcess;
    VeskTest::WorkerPeer m_peer;
    // At most one of these two pointers is set, depending on m_inProcess, and the destructor uses
    // that to tell how to end the worker.
    VeskTest::ThreadedWorker *m_thread = nullptr;
    QProcess *m_process = nullptr;
};
}

// Each data row gets a new server and a new worker from init(), so scripted answers, request
// counts and worker settings do not carry over from one row to the next. Within a row the commands
// share one worker.
class tst_HttpWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void getBody_data();
    void getBody();
    void statuses_data();
    void statuses();
    void redirections_data();
    void redirections();
    void stat();
    void request_data();
    void request();
    void failures_data();
    void failures();
    void severalCommandsOnOneWorker();

private:
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<Session> m_session;
};

// Rows given here are global: Qt Test runs every test function once per row, on top of the
// function's own rows. The five rows of getBody() thus make ten runs.
void tst_HttpWorker::initTestCase_data()
{
    QTest::addColumn<bool>("inProcess");
    QTest::newRow("thread") << false;
    QTest::newRow("process") << true;
}

void tst_HttpWorker::initTestCase()
{
    // When this fails, Qt Test skips all test functions, so a missing plug-in shows up once, with
    // its path, instead of in every test.
    QVERIFY2(factory(), qPrintable(pluginPath()));
}

void tst_HttpWorker::init()
{
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->start());
    QFETCH_GLOBAL(bool, inProcess);
    m_session = std::make_unique<Session>(inProcess);
    QVERIFY(m_session->start());
}

// The session goes first, so the worker has ended before the server it talks to disappears.
void tst_HttpWorker::cleanup()
{
    m_session.reset();
    m_server.reset();
}

// Covers the three ways a body can end: by a given length, by a last chunk of size zero, and by
// the close of the connection. Only the first lets the worker announce a total size; the others
// expect -1.
void tst_HttpWorker::getBody_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<qint64>("totalSize");

    // That is 307217 bytes. With at most 65536 bytes in a frame, the body needs at least five data
    // frames, so the worker has to split it.
    const QByteArray big = pattern(300 * 1024 + 17);
    QTest::newRow("length, one piece") << QList<QByteArray>{HttpTestServer::response(200, "OK", {{"Content-Type", "image/png"}}, big)} << big
                                       << QStringLiteral("image/png") << qint64(big.size());
    // The type is sent with a charset parameter, and the expected MIME type is the bare
    // text/plain.
    QTest::newRow("length, small pieces") << cut(HttpTestServer::response(200, "OK", {{"Content-Type", "text/plain; charset=utf-8"}}, big), 9000) << big
                                          << QStringLiteral("text/plain") << qint64(big.size());
    QTest::newRow("empty body") << QList<QByteArray>{HttpTestServer::response(200, "OK", {{"Content-Type", "text/plain"}})} << QByteArray()
                                << QStringLiteral("text/plain") << qint64(0);
    const QByteArray head("HTTP/1.1 200 OK\r\nContent-Type: application/x-thing\r\nTransfer-Encoding: chunked\r\n\r\n");
    // The chunks hold 70000, 1 and 237216 bytes, and the response is cut every 4093 bytes without
    // regard to them. Chunk sizes, data and line breaks may therefore be split between two pieces.
    QTest::newRow("chunked") << cut(head + chunked({big.left(70000), big.mid(70000, 1), big.mid(70001)}), 4093) << big
                             << QStringLiteral("application/x-thing") << qint64(-1);
    // Neither a length nor a type is given: the body runs until the connection closes, and
    // application/octet-stream is expected as the fallback.
    QTest::newRow("read to close") << cut("HTTP/1.0 200 OK\r\n\r\n" + big, 50000) << big << QStringLiteral("application/octet-stream") << qint64(-1);
}

void tst_HttpWorker::getBody()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, body);
    QFETCH(QString, mimeType);
    QFETCH(qint64, totalSize);

    HttpTestServer::Answer answer;
    answer.pieces = pieces;
    answer.pauseMs = 5;
    m_server->script("/file", answer);
    const Outcome outcome = m_session->run(Vesk::CMD_GET, m_server->url(QStringLiteral("/file")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // QVERIFY instead of QCOMPARE: a mismatch is reported without printing parts of the binary
    // body.
    QVERIFY(outcome.data == body);
    QVERIFY(outcome.largestData <= 64 * 1024);
    QCOMPARE(outcome.mimeType, mimeType);
    QVERIFY(outcome.mimeTypeAt >= 0);
    // firstDataAt is -1 without data, so this also demands at least one data frame. For the row
    // with the empty body that has to be a frame without bytes.
    QVERIFY(outcome.firstDataAt > outcome.mimeTypeAt);
    QCOMPARE(outcome.totalSize, totalSize);
    QCOMPARE(m_server->requestCount(), 1);
}

void tst_HttpWorker::statuses_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    // The data function runs before init() has started a server, so the port is not known yet.
    // statuses() puts it in place of %1.
    const QString url = QStringLiteral("http://127.0.0.1:%1/status");
    QTest::newRow("404") << HttpTestServer::response(404, "Not Found", {}, "<p>gone</p>") << int(Vesk::ERR_DOES_NOT_EXIST) << url;
    QTest::newRow("401") << HttpTestServer::response(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=x"}}) << int(Vesk::ERR_ACCESS_DENIED) << url;
    QTest::newRow("403") << HttpTestServer::response(403, "Forbidden") << int(Vesk::ERR_ACCESS_DENIED) << url;
    // Errors of this kind carry the status line as their text, while 401, 403 and 404 above carry
    // the URL.
    QTest::newRow("500") << HttpTestServer::response(500, "Broken Here") << int(Vesk::ERR_INTERNAL_SERVER) << QStringLiteral("HTTP/1.1 500 Broken Here");
    // A client error without a code of its own is expected to end like a server error.
    QTest::newRow("418") << HttpTestServer::response(418, "Teapot") << int(Vesk::ERR_INTERNAL_SERVER) << QStringLiteral("HTTP/1.1 418 Teapot");
    QTest::newRow("503, chunked body")
        << QByteArray("HTTP/1.1 503 Busy\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nbye\r\n0\r\n\r\n") << int(Vesk::ERR_INTERNAL_SERVER)
        << QStringLiteral("HTTP/1.1 503 Busy");
    QTest::newRow("200") << HttpTestServer::response(200, "OK", {}, "fine") << 0 << QString();
    QTest::newRow("206 is data too") << HttpTestServer::response(206, "Partial Content", {}, "part") << 0 << QString();
}

void tst_HttpWorker::statuses()
{
    QFETCH(QByteArray, response);
    QFETCH(int, error);
    QFETCH(QString, text);

    m_server->script("/status", response);
    // Both commands run on the same worker, so the second one also shows that an error reply
    // leaves the worker usable.
    for (int cmd : {int(Vesk::CMD_GET), int(Vesk::CMD_STAT)}) {
        const Outcome outcome = m_session->run(cmd, m_server->url(QStringLiteral("/status")));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.finished, error == 0);
        if (error) {
            QCOMPARE(outcome.errorText, text.contains(QLatin1String("%1")) ? text.arg(m_server->port()) : text);
            QVERIFY(outcome.data.isEmpty());
        }
    }
}

// Locations are resolved against /dir/page: "other?x=1" replaces the last segment and gives
// /dir/other?x=1, and "../up" leaves the directory and gives /up. An empty target marks the row
// that expects an error.
void tst_HttpWorker::redirections_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("target");

    QTest::newRow("301 relative") << 301 << QByteArray("other?x=1") << QStringLiteral("http://127.0.0.1:%1/dir/other?x=1");
    QTest::newRow("302 absolute path") << 302 << QByteArray("/top") << QStringLiteral("http://127.0.0.1:%1/top");
    // Such a target is only reported to the application. The command finishes with the redirection
    // and does not fetch the new URL.
    QTest::newRow("303 other host") << 303 << QByteArray("http://example.invalid/x") << QStringLiteral("http://example.invalid/x");
    QTest::newRow("307 up") << 307 << QByteArray("../up") << QStringLiteral("http://127.0.0.1:%1/up");
    QTest::newRow("308 another scheme") << 308 << QByteArray("file:///etc/passwd") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("302 without location") << 302 << QByteArray() << QString();
}

void tst_HttpWorker::redirections()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QString, target);

    Fields fields;
    // An empty location leaves the header out altogether instead of sending it without a value.
    if (!location.isEmpty()) {
        fields.append({"Location", location});
    }
    m_server->script("/dir/page", HttpTestServer::response(status, "Moved", fields, "<a>elsewhere</a>"));
    for (int cmd : {int(Vesk::CMD_GET), int(Vesk::CMD_STAT)}) {
        const Outcome outcome = m_session->run(cmd, m_server->url(QStringLiteral("/dir/page")));
        if (target.isEmpty()) {
            QCOMPARE(outcome.error, int(Vesk::ERR_INTERNAL_SERVER));
            QVERIFY(outcome.redirections.isEmpty());
            continue;
        }
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        // Comparing whole lists demands exactly one redirection, with the location already made
        // absolute.
        QCOMPARE(outcome.redirections, QList<QUrl>{QUrl(target.contains(QLatin1String("%1")) ? target.arg(m_server->port()) : target)});
        // The body of a redirection is no data of the URL.
        QVERIFY(outcome.data.isEmpty());
        QVERIFY(outcome.entries.isEmpty());
        // Both sides are truth values: 301 and 308 must set the key to "true", and 302, 303 and
        // 307 must not.
        QCOMPARE(outcome.metaData.value(QStringLiteral("permanent-redirect")) == QLatin1String("true"), status == 301 || status == 308);
    }
}

// Checks that the entry is built from the response header alone: the request is a HEAD, and no
// data may reach the application. Name, size, type and time come from the URL path and the header
// fields.
void tst_HttpWorker::stat()
{
    const QByteArray response = HttpTestServer::response(
        200,
        "OK",
        {{"Content-Type", "image/x-icon"}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
        pattern(1234));
    m_server->script("/icons/site.ico", response);
    const Outcome outcome = m_session->run(Vesk::CMD_STAT, m_server->url(QStringLiteral("/icons/site.ico")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.entries.size(), 1);
    const Vesk::UDSEntry entry = outcome.entries.first();
    QCOMPARE(entry.stringValue(Vesk::UDSEntry::UDS_NAME), QStringLiteral("site.ico"));
    QCOMPARE(entry.numberValue(Vesk::UDSEntry::UDS_FILE_TYPE), qint64(S_IFREG));
    QCOMPARE(entry.numberValue(Vesk::UDSEntry::UDS_SIZE), qint64(1234));
    QCOMPARE(entry.stringValue(Vesk::UDSEntry::UDS_MIME_TYPE), QStringLiteral("image/x-icon"));
    // The date is built in UTC because HTTP dates are in GMT; it equals 784111777 seconds. Local
    // time would make the result depend on the machine.
    QCOMPARE(entry.numberValue(Vesk::UDSEntry::UDS_MODIFICATION_TIME), QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC).toSecsSinceEpoch());
    QVERIFY(outcome.data.isEmpty());
    QCOMPARE(m_server->requests().value(0).method, QByteArray("HEAD"));

    // A site's root has no file name: the entry is named after the host.
    m_server->script("/", HttpTestServer::response(200, "OK", {{"Content-Type", "text/html"}}, "<html/>"));
    const Outcome root = m_session->run(Vesk::CMD_STAT, m_server->url(QStringLiteral("/")));
    QVERIFY2(root.finished, qPrintable(root.describe()));
    QCOMPARE(root.entries.value(0).stringValue(Vesk::UDSEntry::UDS_NAME), QStringLiteral("127.0.0.1"));
    // Without a Last-Modified header the field has to be absent; a time of 0 would read as a date
    // in 1970.
    QVERIFY(!root.entries.value(0).contains(Vesk::UDSEntry::UDS_MODIFICATION_TIME));
}

// The url column holds just a path and a query; request() adds scheme, host and port of the
// running server. The target column is the form expected on the request line, percent-encoded.
void tst_HttpWorker::request_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<Vesk::MetaData>("metaData");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("cacheControl");

    QTest::newRow("plain") << QUrl(QStringLiteral("/a/b.txt")) << Vesk::MetaData() << QByteArray("/a/b.txt") << QByteArray();
    QTest::newRow("reload") << QUrl(QStringLiteral("/a")) << Vesk::MetaData{{QStringLiteral("cache"), QStringLiteral("reload")}} << QByteArray("/a")
                            << QByteArray("no-cache");
    QTest::newRow("refresh is no reload") << QUrl(QStringLiteral("/a")) << Vesk::MetaData{{QStringLiteral("cache"), QStringLiteral("refresh")}}
                                          << QByteArray("/a") << QByteArray();
    // The ä becomes its two UTF-8 bytes, %C3%A4, and the line break in the query becomes %0D%0A.
    // Sent raw, the break would end the request line early.
    QTest::newRow("encoded path and query") << QUrl(QStringLiteral("/with space/ä?q=a b&r=\r\n")) << Vesk::MetaData() << QByteArray("/with%20space/%C3%A4?q=a%20b&r=%0D%0A")
                                            << QByteArray();
    QTest::newRow("line break in the user agent is dropped")
        << QUrl(QStringLiteral("/ua")) << Vesk::MetaData{{QStringLiteral("UserAgent"), QStringLiteral("x\r\nX-Injected: 1")}} << QByteArray("/ua") << QByteArray();
}

void tst_HttpWorker::request()
{
    QFETCH(QUrl, url);
    QFETCH(Vesk::MetaData, metaData);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, cacheControl);

    // The answer is registered under the encoded target, since that is the path the server gets to
    // see.
    m_server->script(target, HttpTestServer::response(200, "OK", {}, "x"));
    QUrl full = m_server->url(QString());
    full.setPath(url.path());
    if (url.hasQuery()) {
        full.setQuery(url.query());
    }
    const Outcome outcome = m_session->run(Vesk::CMD_GET, full, metaData);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.data, QByteArray("x"));
    const HttpTestServer::Request request = m_server->requests().value(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, target);
    QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(m_server->port()));
    QCOMPARE(request.header("Connection"), QByteArray("close"));
    QCOMPARE(request.header("Cache-Control"), cacheControl);
    QVERIFY(request.header("X-Injected").isNull());
    // Looks at the raw bytes as well: the request line must come first and must end right after
    // the version.
    QVERIFY(request.raw.startsWith("GET " + target + " HTTP/1.1\r\n"));
}

// The close column tells whether the server ends the connection after the pieces or leaves it
// open. An early close is expected as a broken connection, silence as a timeout and nonsense as an
// internal server error.
void tst_HttpWorker::failures_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("error");

    const int broken = Vesk::ERR_CONNECTION_BROKEN;
    const int timeout = Vesk::ERR_SERVER_TIMEOUT;
    const int malformed = Vesk::ERR_INTERNAL_SERVER;
    QTest::newRow("closed at once") << QList<QByteArray>{} << true << broken;
    QTest::newRow("closed in the status line") << QList<QByteArray>{"HTTP/1.1 2"} << true << broken;
    QTest::newRow("closed in the body") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."} << true << broken;
    // The chunk of three bytes is complete, but the final chunk of size 0 is missing, so the body
    // must not pass as whole.
    QTest::newRow("closed between chunks") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"} << true << broken;
    QTest::newRow("silent from the start") << QList<QByteArray>{} << false << timeout;
    QTest::newRow("silent in the body") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome"} << false << timeout;
    QTest::newRow("not HTTP") << QList<QByteArray>{"220 mail.example ESMTP\r\n"} << true << malformed;
    // 200 KiB of header without a line end, on a connection that stays open. The expected code is
    // neither that of a close nor that of a timeout, so the worker has to give up because of the
    // length.
    QTest::newRow("endless header") << cut("HTTP/1.1 200 OK\r\nX-Endless: " + QByteArray(200 * 1024, 'a'), 16384) << false << malformed;
    // More hexadecimal digits than the sixteen that fit into 64 bits.
    QTest::newRow("chunk size overflows")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n"} << false << malformed;
    QTest::newRow("negative length") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"} << false << malformed;
    // A bare carriage return inside a header line must make the response malformed; it must not
    // start a new field.
    QTest::newRow("header splitting") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nX-A: 1\rContent-Length: 0\r\n\r\n"} << false << malformed;
}

void tst_HttpWorker::failures()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, close);
    QFETCH(int, error);

    // The silent rows last until this timeout. It has to stay well below the 30000 that run()
    // waits for a reply, or run() would return first, with error 0.
    m_session->configure({{QStringLiteral("ReadTimeout"), QStringLiteral("1")}});
    HttpTestServer::Answer answer;
    answer.pieces = pieces;
    answer.close = close;
    m_server->script("/fault", answer);
    const Outcome outcome = m_session->run(Vesk::CMD_GET, m_server->url(QStringLiteral("/fault")));
    QVERIFY2(outcome.error == error, qPrintable(outcome.describe()));
    QVERIFY(!outcome.errorText.isEmpty());
    // Broken connections and timeouts name just the host. For malformed responses the text only
    // has to be present.
    if (error != Vesk::ERR_INTERNAL_SERVER) {
        QCOMPARE(outcome.errorText, QStringLiteral("127.0.0.1"));
    }

    // The worker is fine afterwards.
    m_server->script("/after", HttpTestServer::response(200, "OK", {}, "after"));
    const Outcome after = m_session->run(Vesk::CMD_GET, m_server->url(QStringLiteral("/after")));
    QVERIFY2(after.finished, qPrintable(after.describe()));
    QCOMPARE(after.data, QByteArray("after"));
}

void tst_HttpWorker::severalCommandsOnOneWorker()
{
    // A refused connection, a URL without host and one of another scheme:
    // each fails with its own code, and the worker goes on serving.
    QUrl refused(QStringLiteral("http://127.0.0.1/x"));
    refused.setPort(HttpTestServer::closedPort());
    const Outcome noServer = m_session->run(Vesk::CMD_GET, refused);
    QCOMPARE(noServer.error, int(Vesk::ERR_CANNOT_CONNECT));
    QCOMPARE(noServer.errorText, QStringLiteral("127.0.0.1"));

    const Outcome noHost = m_session->run(Vesk::CMD_STAT, QUrl(QStringLiteral("http:/relative")));
    QCOMPARE(noHost.error, int(Vesk::ERR_UNKNOWN_HOST));

    const Outcome otherScheme = m_session->run(Vesk::CMD_GET, QUrl(QStringLiteral("https://127.0.0.1/")));
    QCOMPARE(otherScheme.error, int(Vesk::ERR_UNSUPPORTED_PROTOCOL));

    for (int i = 0; i < 3; ++i) {
        // The path is also the body, so an answer left over from another round would be noticed.
        const QByteArray path = "/n" + QByteArray::number(i);
        m_server->script(path, HttpTestServer::response(200, "OK", {}, path));
        const Outcome outcome = m_session->run(Vesk::CMD_GET, m_server->url(QString::fromLatin1(path)));
        QCOMPARE(outcome.data, path);
    }
    // Just the three requests of the loop: none of the failed commands above reached this server.
    QCOMPARE(m_server->requestCount(), 3);
}

VESK_TEST_MAIN(tst_HttpWorker)

#include "tst_httpworker.moc"
