/*
 * Answers requests for "data" URLs out of the URL itself. parse() walks once through the
 * percent-decoded path and notes the MIME type, the parameters and the offset where the data
 * begin; decodedData() turns the bytes from there on into what a receiver gets. get() emits the
 * pieces directly and leaves only the finish to the queue of DataWorker. Nothing in the parser
 * fails: each early return leaves defaults for what was not reached.
 */
#include "dataprotocol_p.h"

#include <QTextCodec>
#include <QUrl>

#include <cstring>

namespace Vesk
{
namespace
{
// The index of the first of @p chars at or after @p from, or the size.
int findFirstOf(const QByteArray &raw, const char *chars, int from)
{
    for (int i = from; i < raw.size(); ++i) {
        const char c = raw.at(i);
        // strchr() also matches the terminating NUL of its string, so a NUL byte in the data would
        // count as a hit without the first test.
        if (c != '\0' && std::strchr(chars, c)) {
            return i;
        }
    }
    return raw.size();
}

// raw[begin, end) read as Latin-1 up to its first NUL, trimmed.
QString latin1Text(const QByteArray &raw, int begin, int end)
{
    QByteArray part = raw.mid(begin, end - begin);
    const int nul = part.indexOf('\0');
    if (nul >= 0) {
        part.truncate(nul);
    }
    return QString::fromLatin1(part).trimmed();
}

int skipBlanks(const QByteArray &raw, int pos)
{
    while (pos < raw.size() && (raw.at(pos) == ' ' || raw.at(pos) == '\t')) {
        ++pos;
    }
    return pos;
}
}

QByteArray DataProtocol::DataUrl::dataPart() const
{
    // Without a comma parse() steps one past the end, so dataStart can be larger than the size and
    // not just equal to it.
    if (dataStart >= raw.size()) {
        return QByteArray();
    }
    return raw.mid(dataStart);
}

DataProtocol::DataUrl DataProtocol::parse(const QUrl &url, bool mimeTypeOnly)
{
    DataUrl result;
    const QByteArray &raw = result.raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const int size = raw.size();
    // Set before any return, so that a URL without a data part reads as having no data.
    result.dataStart = size;
    if (raw.isEmpty()) {
        return result;
    }

    int pos = findFirstOf(raw, ",;", 0);
    const QString mimeType = latin1Text(raw, 0, pos);
    // For ",hi" the type is empty: "text/plain" stays, dataStart becomes 1 and the data are "hi".
    if (!mimeType.isEmpty()) {
        result.mimeType = mimeType;
    }
    if (mimeTypeOnly || pos >= size) {
        return result;
    }

    if (raw.at(pos++) == ',') {
        result.dataStart = pos;
        return result;
    }

    bool dataFound = false;
    // Each round takes one parameter and the separator after it. In
    // "text/html;charset=utf-8;base64,PGI+" the first round reads offsets 10 to 23, the second
    // reads "base64" and stops at the comma at 30, so dataStart is 31.
    while (pos < size && !dataFound) {
        const int nameEnd = findFirstOf(raw, ",;=", pos);
        const QString name = latin1Text(raw, pos, nameEnd);
        pos = nameEnd;

        if (pos < size && raw.at(pos) == '=') {
            pos = skipBlanks(raw, pos + 1);
            if (pos >= size) {
                // A name without value at the very end: nothing more to take.
                return result;
            }
            QString value;
            // Inside quotes a comma or semicolon belongs to the value, and a backslash makes the
            // next byte literal, a quote included. A missing closing quote lets the value run to
            // the end.
            if (raw.at(pos) == '"') {
                ++pos;
                while (pos < size) {
                    char c = raw.at(pos++);
                    if (c == '"') {
                        break;
                    }
                    if (c == '\\') {
                        if (pos >= size) {
                            break;
                        }
                        c = raw.at(pos++);
                    }
                    value += QChar(uchar(c));
                }
                pos = skipBlanks(raw, pos);
            } else {
                const int valueEnd = findFirstOf(raw, ",;", pos);
                value = latin1Text(raw, pos, valueEnd);
                pos = valueEnd;
            }
            const QString key = name.toLower();
            if (key == QLatin1String("charset")) {
                result.hasCharset = true;
            }
            // A named charset replaces the default entry, and of two parameters with the same name
            // the last one wins.
            result.parameters.insert(key, value);
        } else if (name == QLatin1String("base64")) {
            result.isBase64 = true;
        }

        if (pos < size && raw.at(pos) == ',') {
            dataFound = true;
        }
        ++pos;
    }
    result.dataStart = pos;
    return result;
}

QByteArray DataProtocol::decodedData(const DataUrl &dataUrl)
{
    const QByteArray part = dataUrl.dataPart();
    if (dataUrl.isBase64) {
        // Lenient: characters outside the alphabet are skipped.
        return QByteArray::fromBase64(part);
    }
    // The default "us-ascii" leaves ASCII as it is and would turn every
    // other byte into a replacement character: percent-encoded binary data
    // or UTF-8 text without a charset would be lost.
    if (!dataUrl.hasCharset) {
        return part;
    }
    const QByteArray charset = dataUrl.parameters.value(QStringLiteral("charset")).toLatin1();
    if (QTextCodec *codec = QTextCodec::codecForName(charset)) {
        return codec->toUnicode(part).toUtf8();
    }
    // A charset without a codec leaves the bytes as they stand.
    return part;
}

DataProtocol::DataProtocol() = default;

DataProtocol::~DataProtocol() = default;

void DataProtocol::get(const QUrl &url)
{
    // Receivers may drop the last reference meanwhile.
    ref();
    const DataUrl dataUrl = parse(url);
    const QByteArray data = decodedData(dataUrl);

    Q_EMIT mimeType(dataUrl.mimeType);
    Q_EMIT totalSize(filesize_t(data.size()));
    setAllMetaData(dataUrl.parameters);
    Q_EMIT metaData(dataUrl.parameters);
    Q_EMIT this->data(data);

    dispatch_data(QByteArray());
    dispatch_finished();
    deref();
}

void DataProtocol::mimetype(const QUrl &url)
{
    // Unlike get(), this finishes before it returns, so the reference has to cover both signals.
    ref();
    Q_EMIT mimeType(parse(url, true).mimeType);
    Q_EMIT finished();
    deref();
}
}
