// The bytes an HTTP server sends back, as the "http" worker reads them off
// its socket. The first byte chooses the request (GET or HEAD) and how the
// rest is cut into pieces. Whatever comes, reading ends; the outcome does
// not depend on where the pieces were cut; the body never holds more than
// came in, and a complete body of declared length is exactly that long.

#include "httpresponsereader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace
{
struct Result {
    bool failed = false;
    bool complete = false;
    bool closedComplete = false;
    int status = 0;
    qint64 length = -1;
    HttpResponseReader::Framing framing = HttpResponseReader::Framing::Unknown;
    QByteArray body;
    QByteArray type;

    bool operator==(const Result &other) const
    {
        return failed == other.failed && complete == other.complete && closedComplete == other.closedComplete && status == other.status
            && length == other.length && framing == other.framing && body == other.body && type == other.type;
    }
};

Result readInPieces(const QByteArray &input, HttpResponseReader::Request request, int piece)
{
    HttpResponseReader reader(request);
    Result result;
    for (int at = 0; at < input.size() && !reader.hasFailed(); at += piece) {
        const int size = qMin(piece, input.size() - at);
        const int before = result.body.size();
        reader.feed(input.constData() + at, size, &result.body);
        if (result.body.size() - before > size) {
            std::abort();
        }
    }
    result.failed = reader.hasFailed();
    result.complete = reader.isComplete();
    result.closedComplete = reader.endOfInput();
    result.status = reader.statusCode();
    result.length = reader.contentLength();
    result.framing = reader.framing();
    result.type = reader.header("Content-Type");
    HttpResponseReader::mediaType(result.type);
    HttpResponseReader::parseDate(reader.header("Last-Modified"));
    if (result.failed && reader.errorText().isEmpty()) {
        std::abort();
    }
    return result;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto request = (data[0] & 1) ? HttpResponseReader::Head : HttpResponseReader::Get;
    const int piece = 1 + (data[0] >> 1);
    const QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));

    const Result whole = readInPieces(input, request, qMax(1, input.size()));
    const Result cut = readInPieces(input, request, piece);
    if (!(whole == cut)) {
        std::abort();
    }
    if (whole.body.size() > input.size()) {
        std::abort();
    }
    if (whole.complete && whole.framing == HttpResponseReader::Framing::ContentLength && whole.body.size() != whole.length) {
        std::abort();
    }
    if (request == HttpResponseReader::Head && !whole.body.isEmpty()) {
        std::abort();
    }
    return 0;
}
