/*
 * Runs a QTcpServer on a thread of its own and answers each connection with one response, either
 * scripted by a test or built from a file. A new connection becomes a HttpTestConnection, which
 * collects the request head, has the server record it and choose an answer, and then writes that
 * answer piece by piece from timers. Scripts, root folder and recorded requests are shared between
 * the test's thread and the server's, so they are touched under m_lock. start() must have returned
 * true before port() or url() mean anything.
 */
#include "httptestserver.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QByteArray HttpTestServer::Request::header(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            return field.second;
        }
    }
    return QByteArray();
}

// One accepted connection: reads the request head, then plays the answer.
class HttpTestConnection : public QObject
{
public:
    // The socket is the parent, so deleting it also deletes this object and drops its timers and
    // connections.
    HttpTestConnection(HttpTestServer *server, QTcpSocket *socket)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            readHead();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void readHead()
    {
        // A connection gets one answer; whatever the client sends after the first head is read and
        // dropped, not recorded.
        if (m_answered) {
            m_socket->readAll();
            return;
        }
        m_head += m_socket->readAll();
        // The search covers all that has come so far, because the blank line may be split between
        // two reads.
        const int end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > 65536) {
                m_socket->abort();
            }
            return;
        }
        m_answered = true;
        HttpTestServer::Request request;
        request.raw = m_head.left(end + 4);
        // Splitting at "\n" leaves a "\r" at the end of each line, which trimmed() takes off.
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        // value() gives an empty array for a missing part, so a malformed request line yields an
        // empty method or target.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
            }
        }
        // Recorded before any byte is sent, so a test that has its answer also finds the request
        // counted.
        m_server->record(request);
        m_answer = m_server->answerFor(request);
        sendNext();
    }

    // Sends one piece and sets a timer for the next, so a pause never blocks the server's event
    // loop. An answer without pieces goes straight to the closing step.
    void sendNext()
    {
        if (m_next < m_answer.pieces.size()) {
            m_socket->write(m_answer.pieces.at(m_next++));
            // Hands the piece to the system now, so that it does not wait in the socket's buffer
            // and merge with the next.
            m_socket->flush();
            if (m_next < m_answer.pieces.size()) {
                QTimer::singleShot(m_answer.pauseMs, this, [this] {
                    sendNext();
                });
                return;
            }
        }
        if (m_answer.close) {
            // Closes only after the bytes still waiting have been written, unlike abort().
            m_socket->disconnectFromHost();
        }
    }

    HttpTestServer *m_server;
    QTcpSocket *m_socket;
    QByteArray m_head;
    bool m_answered = false;
    HttpTestServer::Answer m_answer;
    int m_next = 0;
};

HttpTestServer::HttpTestServer()
{
}

HttpTestServer::~HttpTestServer()
{
    // The thread must have ended before m_ready goes, as run() uses it.
    quit();
    wait();
    delete m_ready;
}

bool HttpTestServer::start()
{
    m_ready = new QSemaphore;
    QThread::start();
    // The semaphore starts at zero, so this blocks until run() has either stored a port or failed
    // to listen.
    m_ready->acquire();
    return m_port > 0;
}

void HttpTestServer::run()
{
    // Created here and not as a member, so that the server and its sockets belong to this thread
    // and its event loop.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        // Without this release, start() would wait forever after a failed listen(); m_port stays 0
        // and tells it of the failure.
        m_ready->release();
        return;
    }
    m_port = server.serverPort();
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        // The sockets stay children of the server, so that those of
        // answers that never close go with it.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            new HttpTestConnection(this, socket);
        }
    });
    m_ready->release();
    exec();
}

quint16 HttpTestServer::port() const
{
    return quint16(m_port.load());
}

QUrl HttpTestServer::url(const QString &path) const
{
    // The path goes in last, so a percent escape in it is not taken for a placeholder. It must
    // bring its own leading slash.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::setRoot(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    m_root = folder;
}

void HttpTestServer::script(const QByteArray &target, const Answer &answer)
{
    QMutexLocker locker(&m_lock);
    // A second script for the same target replaces the first. "/a" and "/a?x=1" are different
    // targets.
    m_scripts.insert(target, answer);
}

void HttpTestServer::script(const QByteArray &target, const QByteArray &response)
{
    Answer answer;
    answer.pieces = {response};
    // Called without holding m_lock, which the other overload takes and which is not recursive.
    script(target, answer);
}

int HttpTestServer::requestCount() const
{
    QMutexLocker locker(&m_lock);
    return m_requests.size();
}

int HttpTestServer::requestCount(const QByteArray &target) const
{
    QMutexLocker locker(&m_lock);
    int count = 0;
    for (const Request &request : m_requests) {
        count += request.target == target ? 1 : 0;
    }
    return count;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

void HttpTestServer::record(const Request &request)
{
    QMutexLocker locker(&m_lock);
    m_requests.append(request);
}

QByteArray HttpTestServer::response(int status, const QByteArray &reason, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto &field : headers) {
        bytes += field.first + ": " + field.second + "\r\n";
    }
    // Content-Length is added here, so callers leave it out of their fields. A body of "hi" gives
    // "Content-Length: 2".
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return bytes;
}

quint16 HttpTestServer::closedPort()
{
    QTcpServer server;
    // Lets the system pick a free port, then gives it back at once.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

HttpTestServer::Answer HttpTestServer::answerFor(const Request &request) const
{
    QMutexLocker locker(&m_lock);
    const auto scripted = m_scripts.constFind(request.target);
    if (scripted != m_scripts.constEnd()) {
        Answer answer = *scripted;
        // An answer in several pieces is sent as scripted, even to HEAD.
        if (request.method == "HEAD" && answer.pieces.size() == 1) {
            // A scripted whole response answers HEAD with its head only.
            const QByteArray &whole = answer.pieces.first();
            const int end = whole.indexOf("\r\n\r\n");
            if (end >= 0) {
                answer.pieces = {whole.left(end + 4)};
            }
        }
        return answer;
    }
    Answer answer;
    // The query is cut off before decoding, so an escaped question mark stays in the name:
    // "/a%3Fb?x=1" becomes "/a?b".
    const QString path = QUrl::fromPercentEncoding(request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?')));
    QFile file(m_root + path);
    // Checked on the decoded path, so "/%2e%2e/" is refused too. With no root set, every
    // unscripted target gets the 404.
    if (m_root.isEmpty() || path.contains(QLatin1String("/../")) || !QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        answer.pieces = {response(404, "Not Found", {{"Content-Type", "text/html"}}, "<html>missing</html>")};
        return answer;
    }
    const QByteArray body = file.readAll();
    // Goes by the file name alone, so a test chooses the type through the extension.
    const QByteArray type = QMimeDatabase().mimeTypeForFile(file.fileName(), QMimeDatabase::MatchExtension).name().toLatin1();
    // HTTP dates have English day and month names and are in GMT, hence the C locale and the
    // conversion to UTC.
    const QByteArray modified =
        QLocale::c().toString(QFileInfo(file).lastModified().toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
    QByteArray whole = response(200, "OK", {{"Content-Type", type}, {"Last-Modified", modified}}, body);
    if (request.method == "HEAD") {
        // Taking the body off afterwards keeps the Content-Length that GET would report.
        whole.chop(body.size());
    }
    answer.pieces = {whole};
    return answer;
}
