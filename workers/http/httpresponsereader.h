#ifndef VESK_HTTP_HTTPRESPONSEREADER_H
#define VESK_HTTP_HTTPRESPONSEREADER_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

/**
 * Reads one HTTP/1.x response from the bytes a server sends, in pieces of
 * any size: the status line, the header fields and the body, whether its
 * end is given by Content-Length, by chunked transfer coding or by the
 * server closing the connection.
 *
 * It keeps no more than the header block and one chunk-size line in
 * memory; body bytes are handed back as they are decoded. Every length a
 * server declares is checked before it is used, so a malformed or endless
 * response ends in failed(), never in an unbounded allocation.
 *
 *     HttpResponseReader reader(HttpResponseReader::Get);
 *     QByteArray body;
 *     while (!reader.isComplete() && !reader.hasFailed()) {
 *         const QByteArray bytes = readSome();
 *         if (bytes.isEmpty()) { reader.endOfInput(); break; }
 *         reader.feed(bytes.constData(), bytes.size(), &body);
 *     }
 */
class HttpResponseReader
{
public:
    /** What the response answers: a HEAD response has no body, whatever it declares. */
    enum Request {
        Get,
        Head,
    };

    enum class Framing {
        /** Not known before the header block is complete. */
        Unknown,
        /** No body: HEAD, 1xx, 204 and 304 answers. */
        NoBody,
        ContentLength,
        Chunked,
        /** The body ends where the server closes the connection. */
        UntilClose,
    };

    /** The largest status line plus header block, trailers included. */
    static constexpr int MaxHeaderBytes = 64 * 1024;
    static constexpr int MaxHeaderFields = 128;
    /** The longest chunk-size line, extensions included. */
    static constexpr int MaxChunkLine = 4096;
    /** Informational (1xx) answers taken before the real one. */
    static constexpr int MaxInterimResponses = 8;

    explicit HttpResponseReader(Request request = Get);

    /**
     * Takes the next @p size bytes of the response; decoded body bytes are
     * appended to @p body (never more than @p size of them). Bytes after
     * the end of the response are ignored. False once the response is
     * malformed; errorText() says why.
     */
    bool feed(const char *data, qint64 size, QByteArray *body);

    /**
     * The server has closed the connection. True when that completes the
     * response (a body read to the close); false when the response was
     * cut short, which isComplete() then tells apart from a malformed one.
     */
    bool endOfInput();

    bool hasHeaders() const;
    bool isComplete() const;
    bool hasFailed() const;
    /** Why the response is malformed; empty unless hasFailed(). */
    QString errorText() const;

    /** The final status line without its line end ("HTTP/1.1 404 Not Found"). */
    QByteArray statusLine() const;
    int statusCode() const;
    Framing framing() const;
    /** The declared body length; -1 when the response declares none. */
    qint64 contentLength() const;
    /** Body bytes decoded so far. */
    qint64 bodyBytes() const;

    /** The first field named @p name (any case), its value trimmed; null when absent. */
    QByteArray header(const QByteArray &name) const;
    /** Every field in order, names as sent. */
    QList<QPair<QByteArray, QByteArray>> headers() const;

    /** The media type of a Content-Type value, lower case, without parameters. */
    static QString mediaType(const QByteArray &contentType);
    /** A date as HTTP writes it (IMF-fixdate, RFC 850 or asctime form); invalid when it is none. */
    static QDateTime parseDate(const QByteArray &text);

private:
    enum class State {
        StatusLine,
        Headers,
        Body,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Done,
        Failed,
    };

    bool fail(const QString &why);
    // Takes one line out of the pending bytes; false when none is whole yet.
    bool takeLine(QByteArray *line);
    bool parseStatusLine(const QByteArray &line);
    bool parseHeaderLine(const QByteArray &line);
    bool finishHeaders();
    bool parseChunkSize(const QByteArray &line);

    Request m_request;
    State m_state = State::StatusLine;
    Framing m_framing = Framing::Unknown;
    QString m_error;
    QByteArray m_pending;
    QByteArray m_statusLine;
    int m_statusCode = 0;
    int m_interim = 0;
    int m_headerBytes = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
};

#endif
