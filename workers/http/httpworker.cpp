/*
 * Turns a get or stat call into a single HTTP exchange on a socket of its own and reports the
 * outcome to the job. Both calls share fetch(), which builds the request text, connects, writes,
 * and then passes what it reads through an HttpResponseReader. Once the reader has the headers,
 * the status is judged a single time: a redirection or error ends the call there, a HEAD answer
 * becomes a stat entry, and otherwise the MIME type and any known size go out ahead of the body.
 * The socket lives on fetch()'s stack, so returning from there drops the connection.
 */
#include "httpworker.h"

#include "udsentry.h"
#include "veskerror.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>

#include <sys/stat.h>

using Vesk::UDSEntry;
using Vesk::WorkerResult;

namespace
{
bool isRedirection(int status)
{
    // Other 3xx codes, such as 300 and 304, are not treated as redirections: answerStatus() lets
    // them through like a 2xx answer.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether @p text can go into a request line or a header field as it is.
bool isSafeForRequest(const QByteArray &text)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Rejects control characters, space, DEL and non-ASCII bytes. The cast makes bytes from
        // 0x80 up compare as 128 to 255 rather than as negative numbers where char is signed.
        if (u <= 0x20 || u >= 0x7f) {
            return false;
        }
    }
    return true;
}

QString hostOf(const QUrl &url)
{
    return url.host();
}

WorkerResult malformedAnswer(const QUrl &url, const QString &why)
{
    return WorkerResult::fail(Vesk::ERR_INTERNAL_SERVER, QStringLiteral("%1: %2").arg(hostOf(url), why));
}
}

HttpWorker::HttpWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
    : Vesk::WorkerBase(QByteArrayLiteral("http"), poolSocket, appSocket)
{
}

HttpWorker::~HttpWorker() = default;

WorkerResult HttpWorker::get(const QUrl &url)
{
    return fetch(url, HttpResponseReader::Get);
}

WorkerResult HttpWorker::stat(const QUrl &url)
{
    return fetch(url, HttpResponseReader::Head);
}

// Works from its arguments alone. Only path, query, host and port are taken from the URL, so a
// fragment or user name in it is not sent.
QByteArray HttpWorker::requestFor(const QUrl &url, HttpResponseReader::Request method, bool reload, const QByteArray &userAgent)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return QByteArray();
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    // hasQuery() is also true for a bare "?", so "/a?" keeps its question mark and stays distinct
    // from "/a".
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 address contains a colon here, as host() returns it without brackets: "::1"
    // becomes "[::1]", which keeps it apart from a port that follows.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    // port() is -1 when the URL names none. Port 8080 gives "Host: example.org:8080", while an
    // explicit 80 is left out as the default.
    if (url.port() > 0 && url.port() != 80) {
        host += ':' + QByteArray::number(url.port());
    }
    // The URL parser encodes what cannot stand in a request line; this
    // only keeps a line break or space from ever reaching the server.
    if (!isSafeForRequest(target) || !isSafeForRequest(host)) {
        return QByteArray();
    }

    QByteArray request;
    request.reserve(256);
    request += method == HttpResponseReader::Head ? "HEAD " : "GET ";
    request += target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    // Unlike the target, the agent may contain spaces. An empty one, or one with a control or
    // non-ASCII byte, costs only this field; the request is still made.
    bool agentIsSafe = !userAgent.isEmpty();
    for (char c : userAgent) {
        agentIsSafe = agentIsSafe && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
    }
    if (agentIsSafe) {
        request += "User-Agent: " + userAgent + "\r\n";
    }
    // The reader undoes chunked transfer coding but no compression, so the server is asked for the
    // content unencoded.
    request += "Accept: */*\r\nAccept-Encoding: identity\r\n";
    if (reload) {
        request += "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    }
    request += "Connection: close\r\n\r\n";
    return request;
}

WorkerResult HttpWorker::connectTo(QTcpSocket &socket, const QUrl &url)
{
    const int port = url.port(80);
    socket.connectToHost(url.host(), quint16(port));
    // The timeout is multiplied from seconds to milliseconds, with at least one second: a setting
    // of 0 waits 1000 ms.
    if (socket.waitForConnected(qMax(1, connectTimeout()) * 1000)) {
        return WorkerResult::pass();
    }
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return WorkerResult::fail(Vesk::ERR_UNKNOWN_HOST, hostOf(url));
    case QAbstractSocket::SocketTimeoutError:
        return WorkerResult::fail(Vesk::ERR_SERVER_TIMEOUT, hostOf(url));
    default:
        return WorkerResult::fail(Vesk::ERR_CANNOT_CONNECT, hostOf(url));
    }
}

// Sets done to true when the returned result ends the request, even if that result is a pass, as
// for a redirection. The caller must therefore look at done and not only at the result.
WorkerResult HttpWorker::answerStatus(const QUrl &url, const HttpResponseReader &reader, bool *done)
{
    const int status = reader.statusCode();
    *done = true;
    if (isRedirection(status)) {
        const QByteArray location = reader.header("Location");
        const QUrl target = location.isEmpty() ? QUrl() : url.resolved(QUrl::fromEncoded(location));
        if (!target.isValid() || target.isRelative()) {
            return malformedAnswer(url, QStringLiteral("The redirection names no valid location"));
        }
        if (status == 301 || status == 308) {
            setMetaData(QStringLiteral("permanent-redirect"), QStringLiteral("true"));
        }
        redirection(target);
        return WorkerResult::pass();
    }
    if (status == 404 || status == 410) {
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, url.toDisplayString());
    }
    if (status == 401 || status == 403) {
        return WorkerResult::fail(Vesk::ERR_ACCESS_DENIED, url.toDisplayString());
    }
    // Remaining 4xx codes and the 5xx ones carry the server's own status line as the error text.
    if (status >= 400) {
        return WorkerResult::fail(Vesk::ERR_INTERNAL_SERVER, QString::fromLatin1(reader.statusLine()));
    }
    *done = false;
    return WorkerResult::pass();
}

WorkerResult HttpWorker::fetch(const QUrl &url, HttpResponseReader::Request method)
{
    if (url.scheme() != QLatin1String("http")) {
        return WorkerResult::fail(Vesk::ERR_UNSUPPORTED_PROTOCOL, url.scheme());
    }
    const bool reload = metaData(QStringLiteral("cache")) == QLatin1String("reload");
    const QByteArray request = requestFor(url, method, reload, metaData(QStringLiteral("UserAgent")).toLatin1());
    if (request.isEmpty()) {
        // requestFor() returns an empty array for several reasons; a missing host is told apart
        // here from a URL that cannot be written as a request.
        return WorkerResult::fail(url.host().isEmpty() ? Vesk::ERR_UNKNOWN_HOST : Vesk::ERR_MALFORMED_URL, url.toDisplayString());
    }

    QTcpSocket socket;
    WorkerResult result = connectTo(socket, url);
    if (!result.success()) {
        return result;
    }
    const int readTimeoutMs = qMax(1, readTimeout()) * 1000;
    socket.write(request);
    // write() only queues the bytes, so this waits until they have all been handed on. The time
    // limit applies to each wait, not to the whole request.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(readTimeoutMs)) {
            return WorkerResult::fail(socket.error() == QAbstractSocket::SocketTimeoutError ? Vesk::ERR_SERVER_TIMEOUT : Vesk::ERR_CONNECTION_BROKEN,
                                      hostOf(url));
        }
    }

    HttpResponseReader reader(method);
    bool statusAnswered = false;
    QByteArray block;
    QByteArray body;
    for (;;) {
        if (wasKilled()) {
            return WorkerResult::fail(Vesk::ERR_USER_CANCELED, url.toDisplayString());
        }
        body.clear();
        if (socket.bytesAvailable() == 0) {
            // Waits only when nothing is buffered. Bytes that arrived before the server closed are
            // still read, because the close counts only once bytesAvailable() is 0.
            const bool open = socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(readTimeoutMs);
            if (!open && socket.bytesAvailable() == 0) {
                // A timeout on a connection that is still up means a silent server. Otherwise the
                // input has ended, which completes a body read to the close but cuts short one of
                // declared length.
                if (socket.error() == QAbstractSocket::SocketTimeoutError && socket.state() == QAbstractSocket::ConnectedState) {
                    return WorkerResult::fail(Vesk::ERR_SERVER_TIMEOUT, hostOf(url));
                }
                if (!reader.endOfInput()) {
                    return WorkerResult::fail(Vesk::ERR_CONNECTION_BROKEN, hostOf(url));
                }
            }
        }
        // Skipped when endOfInput() has just completed the response; the pass then goes on to the
        // final steps below.
        if (!reader.isComplete()) {
            block.resize(BlockSize);
            // Reading at most BlockSize bytes also bounds the data message, since feed() yields no
            // more body bytes than it is given.
            const qint64 count = socket.read(block.data(), BlockSize);
            if (count < 0) {
                return WorkerResult::fail(Vesk::ERR_CONNECTION_BROKEN, hostOf(url));
            }
            if (!reader.feed(block.constData(), count, &body)) {
                return malformedAnswer(url, reader.errorText());
            }
        }

        // One read may bring both the headers and the first body bytes. Those wait in body until
        // the status has been judged, so the content of an error page or redirection is never sent
        // as data.
        if (!statusAnswered && reader.hasHeaders()) {
            statusAnswered = true;
            bool done = false;
            result = answerStatus(url, reader, &done);
            if (done) {
                return result;
            }
            const QString type = HttpResponseReader::mediaType(reader.header("Content-Type"));
            const qint64 length = reader.contentLength();
            if (method == HttpResponseReader::Head) {
                UDSEntry entry;
                entry.reserve(5);
                QString name = url.fileName();
                // A URL whose path ends in a slash has no file name, so the host stands in for it.
                entry.fastInsert(UDSEntry::UDS_NAME, name.isEmpty() ? url.host() : name);
                entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
                // The length is -1 when the server declares none; the size is then left out rather
                // than given as a wrong number.
                if (length >= 0) {
                    entry.fastInsert(UDSEntry::UDS_SIZE, length);
                }
                if (!type.isEmpty()) {
                    entry.fastInsert(UDSEntry::UDS_MIME_TYPE, type);
                }
                const QDateTime modified = HttpResponseReader::parseDate(reader.header("Last-Modified"));
                if (modified.isValid()) {
                    entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, modified.toSecsSinceEpoch());
                }
                statEntry(entry);
                return WorkerResult::pass();
            }
            // The type goes first, so that the job can decide before any data.
            mimeType(type.isEmpty() ? QStringLiteral("application/octet-stream") : type);
            if (length >= 0) {
                totalSize(Vesk::filesize_t(length));
            }
        }
        // Passes that brought only header or chunk-framing bytes send nothing, so an empty array
        // goes out only after the loop.
        if (!body.isEmpty()) {
            data(body);
            processedSize(Vesk::filesize_t(reader.bodyBytes()));
        }
        // A response with a declared length or chunked coding ends here without waiting for the
        // server to close.
        if (reader.isComplete()) {
            break;
        }
    }
    // Reached only for a complete response; failures return from inside the loop without this
    // empty closing block. The final processedSize() also covers a response without a body,
    // reporting 0.
    data(QByteArray());
    processedSize(Vesk::filesize_t(reader.bodyBytes()));
    return WorkerResult::pass();
}
