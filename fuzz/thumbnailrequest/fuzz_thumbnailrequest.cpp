// A request to the thumbnail worker as any client of the worker may send
// it: the path of a "thumbnail:" URL and its metadata. The input's first
// line is the path, every further line one "key=value" of metadata.
// Whatever it holds, a request is refused with an error code and a text,
// or read as one whose sizes stay within the worker's bounds.

#include "thumbnailrequest.h"

#include "veskerror.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QList<QByteArray> lines = input.split('\n');

    QUrl url;
    url.setScheme(QStringLiteral("thumbnail"));
    url.setPath(QString::fromUtf8(lines.value(0)), QUrl::DecodedMode);
    Vesk::MetaData metaData;
    for (int i = 1; i < lines.size(); ++i) {
        const int equals = lines.at(i).indexOf('=');
        if (equals > 0) {
            metaData.insert(QString::fromUtf8(lines.at(i).left(equals)), QString::fromUtf8(lines.at(i).mid(equals + 1)));
        }
    }

    ThumbnailWorkerRequest request;
    int errorCode = 0;
    QString errorText;
    if (!parseThumbnailRequest(url, metaData, &request, &errorCode, &errorText)) {
        if (errorCode != Vesk::ERR_MALFORMED_URL && errorCode != Vesk::ERR_INTERNAL) {
            std::abort();
        }
        return 0;
    }
    const QSize target = request.targetSize();
    if (request.plugin.isEmpty() || !request.source.isValid() || request.size.isEmpty() || target.width() > MaximumThumbnailEdge
        || target.height() > MaximumThumbnailEdge || target.isEmpty() || request.devicePixelRatio < 1
        || request.devicePixelRatio > MaximumDevicePixelRatio || !std::isfinite(request.sequenceIndex) || request.sequenceIndex < 0) {
        std::abort();
    }
    // A local source is a clean absolute path.
    if (request.source.isLocalFile()) {
        const QString path = request.source.toLocalFile();
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("/../")) || path.endsWith(QLatin1String("/.."))) {
            std::abort();
        }
    }
    return 0;
}
