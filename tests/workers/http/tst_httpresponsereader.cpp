// The reader of HTTP answers, over whole and cut-up responses: each case
// is read in one piece and byte by byte, which must give the same result.

#include "httpresponsereader.h"

#include <QTest>

using Framing = HttpResponseReader::Framing;
// Lets these enums be used as test data columns and fetched again with QFETCH.
Q_DECLARE_METATYPE(HttpResponseReader::Request)
Q_DECLARE_METATYPE(HttpResponseReader::Framing)

namespace
{
// What one run over an input gave, copied from the reader at the end. Failed and complete can both
// be false: that is an answer which was well formed but cut short.
struct Read {
    QByteArray body;
    bool failed = false;
    bool complete = false;
    QString error;
};

// Feeds the input in steps of the given size, the last one shorter: 10 bytes in pieces of 7 go as
// 7 and 3. Feeding stops at the first failure. The piece must be at least 1, or the loop would not
// advance.
Read readAll(HttpResponseReader &reader, const QByteArray &input, int piece, bool close)
{
    Read read;
    for (int at = 0; at < input.size() && !reader.hasFailed(); at += piece) {
        reader.feed(input.constData() + at, qMin(piece, input.size() - at), &read.body);
    }
    if (close) {
        // Tells the reader that the connection closed, which completes a body read to the close
        // and leaves a counted one unfinished.
        reader.endOfInput();
    }
    read.failed = reader.hasFailed();
    read.complete = reader.isComplete();
    read.error = reader.errorText();
    return read;
}
}

// Every test but two is a pair: the _data slot fills a table of rows and the slot of the same name
// runs once for each row.
class tst_HttpResponseReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void malformed_data();
    void malformed();
    void boundsHoldWithoutTheWholeInput();
    void headers();
    void mediaType_data();
    void mediaType();
    void parseDate_data();
    void parseDate();
};

// Rows the reader must accept. With close false the answer has to be complete from its bytes
// alone, or stay open; with close true the end of the connection is reported too. A length of -1
// means that none applies. The values of a row must follow the order of the columns.
void tst_HttpResponseReader::read_data()
{
    QTest::addColumn<HttpResponseReader::Request>("request");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("status");
    QTest::addColumn<HttpResponseReader::Framing>("framing");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");

    const auto G = HttpResponseReader::Get;
    const auto H = HttpResponseReader::Head;
    QTest::newRow("length") << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << 200 << Framing::ContentLength << qint64(5)
                            << QByteArray("hello") << true;
    QTest::newRow("length, bytes after the end ignored")
        << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello") << false << 200 << Framing::ContentLength << qint64(2) << QByteArray("he") << true;
    // Nine bytes declared and five received: the five are kept and the answer is incomplete, but
    // that is not a failure of the reader.
    QTest::newRow("length cut short") << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << true << 200 << Framing::ContentLength
                                      << qint64(9) << QByteArray("hello") << false;
    QTest::newRow("zero length") << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false << 200 << Framing::ContentLength << qint64(0)
                                 << QByteArray() << true;
    // Repeated lengths are accepted when they all agree, both within one field and across fields.
    // The malformed rows hold the case where they differ.
    QTest::newRow("same length twice") << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc") << false << 200
                                       << Framing::ContentLength << qint64(3) << QByteArray("abc") << true;
    // Covers a chunk extension after the semicolon, a size with leading zeros and a trailer field.
    // None of these may leak into the body: 5 + 6 bytes make "hello world".
    QTest::newRow("chunked") << G
                             << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n0006\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n")
                             << false << 200 << Framing::Chunked << qint64(-1) << QByteArray("hello world") << true;
    // The 100 is disregarded, and contentLength() reports -1 rather than a number that does not
    // describe the body. The coding name is matched in any case.
    QTest::newRow("chunked overrides length")
        << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n") << false << 200 << Framing::Chunked
        << qint64(-1) << QByteArray("abc") << true;
    // "A " is hexadecimal 10 followed by a blank, which is tolerated; ten digits follow.
    QTest::newRow("chunked, bare line feeds")
        << G << QByteArray("HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\nA \n0123456789\n0\n\n") << false << 200 << Framing::Chunked << qint64(-1)
        << QByteArray("0123456789") << true;
    // Bytes of an unfinished chunk are handed on as they come, not held back until the chunk is
    // whole.
    QTest::newRow("chunked cut short") << G << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel") << true << 200 << Framing::Chunked
                                       << qint64(-1) << QByteArray("hel") << false;
    // All announced data is there, but only a chunk of size zero ends the body, so this counts as
    // cut short.
    QTest::newRow("chunked without last chunk") << G << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << true << 200
                                                << Framing::Chunked << qint64(-1) << QByteArray("abc") << false;
    // Without a length or chunks, only the close marks the end. The next row is the same situation
    // with the connection still open, and so not complete.
    QTest::newRow("read to close") << G << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it") << true << 200 << Framing::UntilClose
                                   << qint64(-1) << QByteArray("all of it") << true;
    QTest::newRow("read to close, still open") << G << QByteArray("HTTP/1.0 200 OK\r\n\r\nso far") << false << 200 << Framing::UntilClose << qint64(-1)
                                               << QByteArray("so far") << false;
    // The length tells what GET would send. It is reported, but no body is waited for, so the
    // answer is complete after its head.
    QTest::newRow("head ignores the length") << H << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n") << false << 200 << Framing::NoBody
                                             << qint64(500) << QByteArray() << true;
    QTest::newRow("204 has no body") << G << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << Framing::NoBody << qint64(-1) << QByteArray()
                                     << true;
    QTest::newRow("304 has no body") << G << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n") << false << 304 << Framing::NoBody
                                     << qint64(10) << QByteArray() << true;
    // The 100 and 103 answers are passed over with their fields; status and length come from the
    // 404 after them.
    QTest::newRow("interim answers skipped")
        << G << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx") << false
        << 404 << Framing::ContentLength << qint64(1) << QByteArray("x") << true;
    QTest::newRow("blank line before the status") << G << QByteArray("\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << 200
                                                  << Framing::ContentLength << qint64(1) << QByteArray("x") << true;
    QTest::newRow("status without reason") << G << QByteArray("HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx") << false << 200 << Framing::ContentLength
                                           << qint64(1) << QByteArray("x") << true;
    // The sizes are given because a literal with NULs would otherwise end at the first one: 38
    // bytes of head and 6 of body make 44.
    QTest::newRow("body holds line ends and NULs")
        << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n\r\n\0\r\n\0", 44) << false << 200 << Framing::ContentLength << qint64(6)
        << QByteArray("\r\n\0\r\n\0", 6) << true;
    // The status line never ended, so the code is still 0. In the next row that line was whole, so
    // 200 is known although the header is not finished.
    QTest::newRow("closed before the status") << G << QByteArray("HTTP/1.1 20") << true << 0 << Framing::Unknown << qint64(-1) << QByteArray() << false;
    QTest::newRow("closed in the header") << G << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << 200 << Framing::Unknown << qint64(-1)
                                          << QByteArray() << false;
}

void tst_HttpResponseReader::read()
{
    QFETCH(HttpResponseReader::Request, request);
    QFETCH(QByteArray, input);
    QFETCH(bool, close);
    QFETCH(int, status);
    QFETCH(HttpResponseReader::Framing, framing);
    QFETCH(qint64, length);
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);

    // Seven cuts the input at places which neither of the other two sizes stops at alone, such as
    // between the bytes of a line end and part of the next line.
    for (int piece : {int(input.size()), 1, 7}) {
        HttpResponseReader reader(request);
        const Read read = readAll(reader, input, qMax(1, piece), close);
        // Input that merely ends early must not count as failed, only as not complete.
        QVERIFY2(!read.failed, qPrintable(read.error));
        QCOMPARE(read.complete, complete);
        QCOMPARE(read.body, body);
        QCOMPARE(reader.statusCode(), status);
        QCOMPARE(reader.framing(), framing);
        QCOMPARE(reader.contentLength(), length);
        // Counts the bytes delivered, not those declared: 5 and not 9 for the length cut short.
        QCOMPARE(reader.bodyBytes(), qint64(body.size()));
    }
}

// Rows the reader must refuse, for a broken status line, a broken field, an unclear body length,
// bad chunks or a passed limit. Unlike the rows of read_data(), these carry no expected values,
// since malformed() asks the same of each one.
void tst_HttpResponseReader::malformed_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
    QTest::newRow("HTTP/2 status") << QByteArray("HTTP/2 200 OK\r\n\r\n");
    QTest::newRow("letters for the code") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n");
    QTest::newRow("code out of range") << QByteArray("HTTP/1.1 999 What\r\n\r\n");
    QTest::newRow("four-digit code") << QByteArray("HTTP/1.1 2000 OK\r\n\r\n");
    QTest::newRow("field without colon") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\nhello");
    QTest::newRow("space before colon") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nhello");
    // A lone CR is not a line end. Taken as one, it would turn part of a value into a second
    // field, here a Content-Length.
    QTest::newRow("CR inside a value") << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\rContent-Length: 5\r\n\r\nhello");
    // The size keeps the NUL in the array: 17 bytes of status line, 5 of "X-A: ", the NUL and 4 of
    // line ends make 27.
    QTest::newRow("NUL inside a value") << QByteArray("HTTP/1.1 200 OK\r\nX-A: \0\r\n\r\n", 27);
    QTest::newRow("continuation first") << QByteArray("HTTP/1.1 200 OK\r\n folded\r\n\r\n");
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n");
    // Number parsers such as QByteArray::toLongLong() accept a sign, so digits have to be required
    // separately.
    QTest::newRow("length with sign") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello");
    // Twenty nines are more than a qint64 holds, whose largest value has 19 digits.
    QTest::newRow("length overflows") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n");
    QTest::newRow("two different lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!");
    QTest::newRow("empty length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n");
    // Chunked comes last here, as it should, but the gzip layer below it is refused and not passed
    // on as body.
    QTest::newRow("compressed transfer") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n");
    QTest::newRow("chunked not last") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n");
    // A 1 with sixteen zeros is 2 to the power of 64 in hexadecimal, one more than 64 bits can
    // hold.
    QTest::newRow("chunk size overflows") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n");
    QTest::newRow("chunk size not hexadecimal") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n");
    QTest::newRow("chunk size negative") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n");
    // An empty line is not a size of zero; read as one, it would end the body early.
    QTest::newRow("empty chunk-size line") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n");
    // After the three bytes "abc" a line end has to follow, and "d" stands there instead.
    QTest::newRow("chunk longer than declared") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n");
    // A 1xx code, but not skipped like 100 and 103: what follows it would no longer be HTTP/1.1.
    QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n");
    QByteArray interims;
    // The loop runs to the limit inclusive and so makes one answer too many.
    for (int i = 0; i <= HttpResponseReader::MaxInterimResponses; ++i) {
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    QTest::newRow("endless interim answers") << interims;
    // The value alone is as long as the whole header may be, so together with its name it passes
    // the limit.
    QTest::newRow("header too large") << QByteArray("HTTP/1.1 200 OK\r\nX-Big: ") + QByteArray(HttpResponseReader::MaxHeaderBytes, 'a') + "\r\n\r\n";
    QByteArray many("HTTP/1.1 200 OK\r\n");
    // One field more than allowed, each of them short, so that the count is what fails.
    for (int i = 0; i <= HttpResponseReader::MaxHeaderFields; ++i) {
        many += "X-" + QByteArray::number(i) + ": 1\r\n";
    }
    QTest::newRow("too many fields") << many + "\r\n";
    // The size is a valid 1; it is the extension after it that makes the line too long.
    QTest::newRow("chunk-size line too long") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;") + QByteArray(HttpResponseReader::MaxChunkLine, 'e')
            + "\r\nx\r\n0\r\n\r\n";
    // Trailers come after the body and need a limit of their own, or a server could go on sending
    // them.
    QTest::newRow("trailers too large") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: ") + QByteArray(HttpResponseReader::MaxHeaderBytes, 't')
            + "\r\n\r\n";
}

void tst_HttpResponseReader::malformed()
{
    QFETCH(QByteArray, input);
    for (int piece : {int(input.size()), 1, 5}) {
        HttpResponseReader reader;
        // Closing is not what makes these fail: read_data() has rows that end early and are only
        // incomplete. The failure has to come from the bytes.
        const Read read = readAll(reader, input, piece, true);
        QVERIFY(read.failed);
        QVERIFY(!read.complete);
        QVERIFY(!read.error.isEmpty());
        // A failed reader stays failed.
        QByteArray more;
        // A valid head of 19 bytes, which a fresh reader would accept.
        QVERIFY(!reader.feed("HTTP/1.1 200 OK\r\n\r\n", 19, &more));
        QVERIFY(more.isEmpty());
    }
}

void tst_HttpResponseReader::boundsHoldWithoutTheWholeInput()
{
    // An endless header line, or an endless chunk-size line, fails once it
    // passes its bound: the reader keeps no more than that, however much
    // the server goes on sending.
    HttpResponseReader header;
    QByteArray body;
    QVERIFY(header.feed("HTTP/1.1 200 OK\r\nX: ", 20, &body));
    const QByteArray block(4096, 'h');
    int fed = 0;
    // feed() returns false once the reader has failed, which ends the loop. Should the limit not
    // hold, the check inside ends the test instead of letting it run on.
    while (header.feed(block.constData(), block.size(), &body)) {
        fed += block.size();
        QVERIFY(fed <= HttpResponseReader::MaxHeaderBytes);
    }
    QVERIFY(header.hasFailed());

    HttpResponseReader chunk;
    // Ends in the middle of a chunk-size line, after its first digit, so each "0" below makes that
    // same line longer.
    const QByteArray head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1");
    QVERIFY(chunk.feed(head.constData(), head.size(), &body));
    fed = 0;
    while (chunk.feed("0", 1, &body)) {
        // The line and its end, no more.
        QVERIFY(++fed <= HttpResponseReader::MaxChunkLine + 2);
    }
    QVERIFY(chunk.hasFailed());
    // Both readers were given the same array, so this shows that neither took header or size bytes
    // for body.
    QVERIFY(body.isEmpty());
}

void tst_HttpResponseReader::headers()
{
    // One head with the awkward forms: a lower-case name, blanks around a value, a folded line, a
    // repeated field and an empty value.
    const QByteArray input("HTTP/1.1 302 Found\r\nlocation:  /next \r\nX-Folded: one\r\n  two\r\nSet-Cookie: a\r\nSet-Cookie: b\r\nEmpty:\r\n\r\n");
    HttpResponseReader reader;
    QByteArray body;
    QVERIFY(reader.feed(input.constData(), input.size(), &body));
    QVERIFY(reader.hasHeaders());
    QCOMPARE(reader.statusLine(), QByteArray("HTTP/1.1 302 Found"));
    QCOMPARE(reader.header("Location"), QByteArray("/next"));
    // The continuation line is joined to the value with a single space in place of the line end
    // and indent.
    QCOMPARE(reader.header("x-folded"), QByteArray("one two"));
    // Looking up a repeated field gives its first value; both stay in headers().
    QCOMPARE(reader.header("Set-Cookie"), QByteArray("a"));
    // Null and empty are kept apart: a field sent without a value is empty but not null, while one
    // that was not sent is null.
    QVERIFY(!reader.header("Empty").isNull());
    QVERIFY(reader.header("Empty").isEmpty());
    QVERIFY(reader.header("Missing").isNull());
    // The two Set-Cookie fields count separately and the folded line not at all: 1 + 1 + 2 + 1.
    QCOMPARE(reader.headers().size(), 5);
}

// Expects the bare type in lower case without its parameters, or an empty string when there is no
// usable type and subtype. QString compares null and empty as equal, so these rows do not tell the
// two apart.
void tst_HttpResponseReader::mediaType_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("type");
    QTest::newRow("plain") << QByteArray("image/png") << QStringLiteral("image/png");
    QTest::newRow("parameters and case") << QByteArray(" Text/HTML ; charset=UTF-8") << QStringLiteral("text/html");
    QTest::newRow("vendor type") << QByteArray("image/vnd.microsoft.icon") << QStringLiteral("image/vnd.microsoft.icon");
    QTest::newRow("no subtype") << QByteArray("image") << QString();
    QTest::newRow("empty subtype") << QByteArray("image/") << QString();
    QTest::newRow("spaces inside") << QByteArray("image /png") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_HttpResponseReader::mediaType()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QString, type);
    QCOMPARE(HttpResponseReader::mediaType(contentType), type);
}

void tst_HttpResponseReader::parseDate_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("date");
    // One moment written in the three date forms that HTTP knows; all have to parse to this same
    // value.
    const QDateTime when(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << when;
    // The year has two digits here, and 94 has to become 1994.
    QTest::newRow("rfc850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << when;
    // The day is padded with a second blank instead of a zero, and no zone is named, so the time
    // has to be taken as UTC.
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << when;
    QTest::newRow("garbage") << QByteArray("yesterday") << QDateTime();
    QTest::newRow("empty") << QByteArray() << QDateTime();
}

void tst_HttpResponseReader::parseDate()
{
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, date);
    const QDateTime parsed = HttpResponseReader::parseDate(text);
    // Validity is compared first; for the rows without a date, being invalid is the whole
    // expectation.
    QCOMPARE(parsed.isValid(), date.isValid());
    if (date.isValid()) {
        QCOMPARE(parsed, date);
    }
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_HttpResponseReader)

#include "tst_httpresponsereader.moc"
