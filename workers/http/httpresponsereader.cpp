/*
 * Parses an HTTP/1 response piece by piece as its bytes arrive, doing no network input itself.
 * feed() drives a state machine: status line, header fields, then a body whose framing
 * finishHeaders() chooses, with chunk sizes and trailers where the body is chunked. Line states
 * collect text in m_pending until a newline comes, while body states append to the caller's array.
 * A failure sticks, and later input is refused. The caller must report a closed connection through
 * endOfInput(), since a body with neither chunks nor a declared length ends only there.
 */
#include "httpresponsereader.h"

#include <QLocale>

#include <cstring>

namespace
{
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*':
    case '+': case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (char c : text) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// Field values may hold visible characters, spaces and tabs; a stray CR or
// NUL in one is what smuggling and splitting attacks are made of.
bool isFieldValue(const QByteArray &text)
{
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would be refused as control
        // characters without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return false;
        }
    }
    return true;
}

// Strips spaces and tabs only, so other control characters stay in the text for the checks to see.
// A text of blanks alone gives an empty result.
QByteArray trimmedValue(const QByteArray &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && (text.at(begin) == ' ' || text.at(begin) == '\t')) {
        ++begin;
    }
    while (end > begin && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Each comma-separated element of every field named @p name, trimmed.
QList<QByteArray> listElements(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    QList<QByteArray> elements;
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // split() keeps empty elements, so "5,,5" gives three and an empty field gives one.
        // finishHeaders() skips an empty transfer coding but refuses an empty length.
        for (const QByteArray &part : field.second.split(',')) {
            elements.append(trimmedValue(part));
        }
    }
    return elements;
}
}

HttpResponseReader::HttpResponseReader(Request request)
    : m_request(request)
{
}

// Returns false so that a parsing step can fail and report it in one statement. Buffered text is
// dropped, as nothing is parsed after this.
bool HttpResponseReader::fail(const QString &why)
{
    m_state = State::Failed;
    m_error = why;
    m_pending.clear();
    return false;
}

// Moves the first line of m_pending to line, without its ending. A bare LF ends a line as CR LF
// does: for "OK\r\n" the newline is at 3, the line is 2 bytes long and 4 bytes are removed. Just
// one CR is dropped, so a second one stays in the line. Without a newline m_pending is left as it
// is.
bool HttpResponseReader::takeLine(QByteArray *line)
{
    const int end = m_pending.indexOf('\n');
    if (end < 0) {
        return false;
    }
    const int length = end > 0 && m_pending.at(end - 1) == '\r' ? end - 1 : end;
    *line = m_pending.left(length);
    m_pending.remove(0, end + 1);
    return true;
}

// Takes input cut at any point and appends the body bytes found in it to body, which is not
// cleared first. True means no error so far, not that the response is complete: isComplete() tells
// that. Input after the end of the response is ignored.
bool HttpResponseReader::feed(const char *data, qint64 size, QByteArray *body)
{
    if (m_state == State::Failed) {
        return false;
    }
    if (m_state == State::Done || size <= 0) {
        return true;
    }
    // The body states read straight from the input; only what a line
    // state leaves over is kept between calls.
    const char *at = data;
    const char *const end = data + size;
    for (;;) {
        switch (m_state) {
        case State::Body:
        case State::ChunkData: {
            if (!m_pending.isEmpty()) {
                // Left over from the header block or a chunk-size line:
                // read those first, then the rest of the input.
                QByteArray rest = m_pending;
                m_pending.clear();
                rest.append(at, int(end - at));
                return feed(rest.constData(), rest.size(), body);
            }
            qint64 take = end - at;
            // Stops at the end of the chunk or declared body. With 5 bytes remaining and 8 in the
            // input, 5 are taken; the other 3 begin the chunk's line ending, or are dropped after
            // a Content-Length body.
            if (m_state == State::ChunkData || m_framing == Framing::ContentLength) {
                take = qMin(take, m_remaining);
            }
            if (take > 0) {
                body->append(at, int(take));
                m_bodyBytes += take;
                at += take;
            }
            // There is no count to run down here; the state stays Body until endOfInput().
            if (m_framing == Framing::UntilClose) {
                return true;
            }
            m_remaining -= take;
            // More is due only when the input has run out, as take is the smaller of the two.
            if (m_remaining > 0) {
                return true;
            }
            m_state = m_state == State::ChunkData ? State::ChunkDataEnd : State::Done;
            if (m_state == State::Done) {
                return true;
            }
            // Goes round the loop again, because the chunk's line ending and further chunks may be
            // in the same input.
            continue;
        }
        case State::Done:
            m_pending.clear();
            return true;
        case State::Failed:
            return false;
        default:
            break;
        }

        // A line state: collect until a whole line is there.
        if (at < end) {
            // Each chunk line has a limit of its own, while the status line, header fields and
            // trailers share one total.
            const int budget = m_state == State::ChunkSize || m_state == State::ChunkDataEnd ? MaxChunkLine : MaxHeaderBytes - m_headerBytes;
            // The 2 allows for CR LF. With a budget of 100 and 30 bytes already pending, 72 more
            // may come. Checking before the append keeps an endless line from filling memory.
            const qint64 room = qint64(budget) + 2 - m_pending.size();
            // Never keep more than one line's worth beyond the budget.
            const char *newline = static_cast<const char *>(memchr(at, '\n', size_t(end - at)));
            const char *lineEnd = newline ? newline + 1 : end;
            if (lineEnd - at > room) {
                return fail(m_state == State::ChunkSize || m_state == State::ChunkDataEnd ? QStringLiteral("A chunk-size line is too long")
                                                                                            : QStringLiteral("The response header is too large"));
            }
            // Copies no further than the first newline, so the bytes behind it stay in the input
            // for whichever state comes next.
            m_pending.append(at, int(lineEnd - at));
            at = lineEnd;
        }
        QByteArray line;
        if (!takeLine(&line)) {
            return true; // at is at end: wait for more input
        }
        bool ok = true;
        switch (m_state) {
        case State::StatusLine:
            // The line ending counts as 2 bytes even for a blank line, so a run of blank lines
            // also reaches the limit.
            m_headerBytes += line.size() + 2;
            if (line.isEmpty()) {
                // Some servers send a blank line before the status line.
                ok = m_headerBytes <= MaxHeaderBytes || fail(QStringLiteral("The response header is too large"));
            } else {
                ok = parseStatusLine(line);
            }
            break;
        case State::Headers:
            m_headerBytes += line.size() + 2;
            // parseHeaderLine() reads the first character unchecked and relies on empty lines
            // going to finishHeaders().
            ok = line.isEmpty() ? finishHeaders() : parseHeaderLine(line);
            break;
        case State::ChunkSize:
            ok = parseChunkSize(line);
            break;
        case State::ChunkDataEnd:
            // The data must be followed directly by a line ending, which takeLine() returns as an
            // empty line.
            if (!line.isEmpty()) {
                ok = fail(QStringLiteral("A chunk is longer than its declared size"));
            } else {
                m_state = State::ChunkSize;
            }
            break;
        case State::Trailers:
            // Trailers are checked and then discarded; they do not join m_headers. Their size adds
            // to that of the header block.
            m_headerBytes += line.size() + 2;
            if (line.isEmpty()) {
                m_state = State::Done;
            } else if (m_headerBytes > MaxHeaderBytes) {
                ok = fail(QStringLiteral("The response header is too large"));
            } else if (!isFieldValue(line)) {
                ok = fail(QStringLiteral("A trailer field holds control characters"));
            }
            break;
        default:
            break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool HttpResponseReader::parseStatusLine(const QByteArray &line)
{
    // "HTTP/1.x NNN reason"; the reason may be empty or missing.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(7) < '0' || line.at(7) > '9' || line.at(8) != ' ') {
        return fail(QStringLiteral("The server did not answer with an HTTP/1 status line"));
    }
    int code = 0;
    // In "HTTP/1.1 200 OK" the code is at 9 to 11, which the minimum length of 12 guarantees to
    // exist.
    for (int i = 9; i < 12; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9') {
            return fail(QStringLiteral("The status line holds no status code"));
        }
        code = code * 10 + (c - '0');
    }
    // The character after the code must be a space, so "HTTP/1.1 2000" is refused instead of being
    // read as 200.
    if (code < 100 || code > 599 || (line.size() > 12 && line.at(12) != ' ') || !isFieldValue(line)) {
        return fail(QStringLiteral("The status line is malformed"));
    }
    m_statusLine = line;
    m_statusCode = code;
    m_state = State::Headers;
    return true;
}

// Expects a line that is not empty and is already counted in m_headerBytes. Repeated fields become
// separate entries in the order received.
bool HttpResponseReader::parseHeaderLine(const QByteArray &line)
{
    if (m_headerBytes > MaxHeaderBytes) {
        return fail(QStringLiteral("The response header is too large"));
    }
    if (!isFieldValue(line)) {
        return fail(QStringLiteral("A header field holds control characters"));
    }
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        // An obsolete continuation line: part of the field before it.
        if (m_headers.isEmpty()) {
            return fail(QStringLiteral("The header begins with a continuation line"));
        }
        QByteArray &value = m_headers.last().second;
        // "one" followed by the line "  two" becomes "one two". The outer trim removes the joining
        // space when the earlier value was empty.
        value = trimmedValue(value + ' ' + trimmedValue(line));
        return true;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0) {
        return fail(QStringLiteral("A header field has no name"));
    }
    const QByteArray name = line.left(colon);
    // A space is no token character, so a name with a blank before its colon is refused too.
    if (!isToken(name)) {
        return fail(QStringLiteral("A header field name is malformed"));
    }
    if (m_headers.size() >= MaxHeaderFields) {
        return fail(QStringLiteral("The response has too many header fields"));
    }
    m_headers.append(qMakePair(name, trimmedValue(line.mid(colon + 1))));
    return true;
}

bool HttpResponseReader::finishHeaders()
{
    // An informational answer precedes the real one, so everything read for it is reset and a new
    // status line is awaited. m_framing stays Unknown, which keeps hasHeaders() false. Since the
    // byte count restarts as well, the number of such answers has its own limit.
    if (m_statusCode < 200) {
        if (m_statusCode == 101) {
            return fail(QStringLiteral("The server switched protocols unasked"));
        }
        if (++m_interim > MaxInterimResponses) {
            return fail(QStringLiteral("The server sent too many informational answers"));
        }
        m_headers.clear();
        m_statusLine.clear();
        m_statusCode = 0;
        m_headerBytes = 0;
        m_state = State::StatusLine;
        return true;
    }

    bool chunked = false;
    const QList<QByteArray> codings = listElements(m_headers, "Transfer-Encoding");
    for (int i = 0; i < codings.size(); ++i) {
        const QByteArray coding = codings.at(i).toLower();
        // Chunked counts only as the last coding. "gzip, chunked" fails at its first element,
        // because nothing here would unpack it.
        if (coding == "chunked" && i == codings.size() - 1) {
            chunked = true;
        } else if (coding != "identity" && !coding.isEmpty()) {
            return fail(QStringLiteral("Unsupported transfer coding \"%1\"").arg(QString::fromLatin1(coding)));
        }
    }

    qint64 length = -1;
    // Chunked framing wins: a Content-Length beside it is not even looked at, and contentLength()
    // gives -1.
    if (!chunked) {
        for (const QByteArray &element : listElements(m_headers, "Content-Length")) {
            // Digits only: no sign, no space, no hexadecimal; 18 digits
            // cannot overflow.
            bool digits = !element.isEmpty() && element.size() <= 18;
            for (char c : element) {
                digits = digits && c >= '0' && c <= '9';
            }
            if (!digits) {
                return fail(QStringLiteral("The Content-Length is malformed"));
            }
            const qint64 value = element.toLongLong();
            // Repeats that agree are accepted: "5, 5" gives 5, while "5, 6" leaves the body's end
            // uncertain and fails.
            if (length >= 0 && value != length) {
                return fail(QStringLiteral("The response declares two different lengths"));
            }
            length = value;
        }
    }
    // Stored before the framing is chosen, so the answer to a Head request still reports its
    // declared length.
    m_contentLength = length;

    // These answers end with their header whatever length or coding they declare; this test must
    // come first, or the reader would wait for a body that does not come.
    if (m_request == Head || m_statusCode == 204 || m_statusCode == 304) {
        m_framing = Framing::NoBody;
        m_state = State::Done;
    } else if (chunked) {
        m_framing = Framing::Chunked;
        m_state = State::ChunkSize;
    } else if (length >= 0) {
        m_framing = Framing::ContentLength;
        m_remaining = length;
        m_state = length > 0 ? State::Body : State::Done;
    } else {
        m_framing = Framing::UntilClose;
        m_state = State::Body;
    }
    if (m_state == State::Done) {
        m_pending.clear();
    }
    return true;
}

// Reads the hexadecimal size and ignores an extension after a semicolon: "1A;x=1" gives 1 * 16 +
// 10 = 26.
bool HttpResponseReader::parseChunkSize(const QByteArray &line)
{
    int i = 0;
    while (i < line.size() && line.at(i) == '0') {
        ++i;
    }
    // Leading zeros are skipped and do not count towards the digit limit. This flag tells the
    // valid size "0" from a line without any digits.
    const bool hadZero = i > 0;
    qint64 size = 0;
    int digits = 0;
    for (; i < line.size(); ++i) {
        const char c = line.at(i);
        int value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        } else {
            break;
        }
        // 15 hexadecimal digits stay below 2^60.
        if (++digits > 15) {
            return fail(QStringLiteral("A chunk size is too large"));
        }
        size = size * 16 + value;
    }
    if (!hadZero && digits == 0) {
        return fail(QStringLiteral("A chunk-size line holds no size"));
    }
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t')) {
        ++i;
    }
    if (i < line.size() && line.at(i) != ';') {
        return fail(QStringLiteral("A chunk-size line is malformed"));
    }
    // A chunk of size zero ends the body; trailers and an empty line still follow.
    if (size == 0) {
        m_state = State::Trailers;
    } else {
        m_remaining = size;
        m_state = State::ChunkData;
    }
    return true;
}

// To be called when the connection closes. False means the response was cut short or had failed; a
// cut does not set the Failed state, so hasFailed() alone does not reveal it.
bool HttpResponseReader::endOfInput()
{
    if (m_state == State::Body && m_framing == Framing::UntilClose) {
        m_state = State::Done;
    }
    return m_state == State::Done;
}

// True once the final header block has been read, even if the body is still arriving.
bool HttpResponseReader::hasHeaders() const
{
    return m_framing != Framing::Unknown && m_state != State::Failed;
}

bool HttpResponseReader::isComplete() const
{
    return m_state == State::Done;
}

bool HttpResponseReader::hasFailed() const
{
    return m_state == State::Failed;
}

QString HttpResponseReader::errorText() const
{
    return m_error;
}

QByteArray HttpResponseReader::statusLine() const
{
    return m_statusLine;
}

int HttpResponseReader::statusCode() const
{
    return m_statusCode;
}

HttpResponseReader::Framing HttpResponseReader::framing() const
{
    return m_framing;
}

qint64 HttpResponseReader::contentLength() const
{
    return m_contentLength;
}

// Counts body bytes handed out, without chunk-size lines, chunk endings or trailers.
qint64 HttpResponseReader::bodyBytes() const
{
    return m_bodyBytes;
}

QByteArray HttpResponseReader::header(const QByteArray &name) const
{
    for (const auto &field : m_headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            // A null result means that the field is absent, so a field present without a value
            // must give an empty, non-null array. Of repeated fields the first is returned.
            return field.second.isNull() ? QByteArray("") : field.second;
        }
    }
    return QByteArray();
}

QList<QPair<QByteArray, QByteArray>> HttpResponseReader::headers() const
{
    return m_headers;
}

// "Text/HTML; charset=utf-8" gives "text/html". The result is null unless both sides of the slash
// are tokens, as with "text", "text/" or "text/html/x".
QString HttpResponseReader::mediaType(const QByteArray &contentType)
{
    const int semicolon = contentType.indexOf(';');
    const QByteArray type = trimmedValue(semicolon < 0 ? contentType : contentType.left(semicolon)).toLower();
    const int slash = type.indexOf('/');
    if (slash <= 0 || !isToken(type.left(slash)) || !isToken(type.mid(slash + 1))) {
        return QString();
    }
    return QString::fromLatin1(type);
}

QDateTime HttpResponseReader::parseDate(const QByteArray &text)
{
    // simplified() also reduces the double space before a one-digit day, as in "Sun Nov  6
    // 08:49:37 1994", to the single space of the last format.
    const QString date = QString::fromLatin1(text).simplified();
    // The C locale has the English day and month names whatever the user's language is.
    const QLocale c = QLocale::c();
    QDateTime parsed = c.toDateTime(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!parsed.isValid()) {
        parsed = c.toDateTime(date, QStringLiteral("dddd, dd-MMM-yy hh:mm:ss 'GMT'"));
        // Two-digit years count from 1970, as no HTTP date is older.
        if (parsed.isValid() && parsed.date().year() < 1970) {
            parsed = parsed.addYears(100);
        }
    }
    if (!parsed.isValid()) {
        parsed = c.toDateTime(date, QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
    }
    if (parsed.isValid()) {
        // The quoted GMT is matched as plain text, so the parsed time counts as local until here.
        // This relabels it as UTC without moving the clock: 08:49:37 stays 08:49:37.
        parsed.setTimeSpec(Qt::UTC);
    }
    return parsed;
}
