/*
 * Turns a "thumbnail:" URL and its metadata into a checked ThumbnailWorkerRequest. The source
 * comes first, then size, pixel ratio, sequence index and plug-in, and the first bad value ends
 * the parse with its code and text. Fields are filled as they are read, so after a failure the
 * request may be half filled and must not be used.
 */
#include "thumbnailrequest.h"

#include "veskerror.h"

#include <QDir>

#include <cmath>

namespace
{
// A missing key reads as an empty string, which toInt refuses, so it fails like a bad number.
// *value is written on success only.
bool readPositive(const Vesk::MetaData &metaData, const QString &key, int maximum, int *value)
{
    bool ok = false;
    const int number = metaData.value(key).toInt(&ok);
    if (!ok || number <= 0 || number > maximum) {
        return false;
    }
    *value = number;
    return true;
}
}

QSize ThumbnailWorkerRequest::targetSize() const
{
    return size * devicePixelRatio;
}

bool parseThumbnailRequest(const QUrl &url, const Vesk::MetaData &metaData, ThumbnailWorkerRequest *request, int *errorCode,
                           QString *errorText)
{
    auto fail = [errorCode, errorText](int code, const QString &text) {
        *errorCode = code;
        *errorText = text;
        return false;
    };

    const QString path = url.path();
    // path() is decoded, so a "%00" in the URL is a real NUL here; passed on to a C file call, it
    // would cut the name short.
    if (path.isEmpty() || path.contains(QChar(0))) {
        return fail(Vesk::ERR_MALFORMED_URL, url.toDisplayString());
    }
    if (path.startsWith(QLatin1Char('/'))) {
        // cleanPath keeps ".." above the root ("/a/../../x" gives "/../x");
        // the root's parent is the root.
        QString clean = QDir::cleanPath(path);
        // Each turn drops one leading "/..": "/../../x" becomes "/../x", then "/x".
        while (clean.startsWith(QLatin1String("/../"))) {
            clean.remove(0, 3);
        }
        if (clean == QLatin1String("/..")) {
            clean = QStringLiteral("/");
        }
        request->source = QUrl::fromLocalFile(clean);
    } else {
        // The text of a URL whose file the thumbnailer reads itself.
        const QUrl remote(path, QUrl::StrictMode);
        if (!remote.isValid() || remote.scheme().isEmpty() || remote.scheme() == QLatin1String("thumbnail")) {
            return fail(Vesk::ERR_MALFORMED_URL, path);
        }
        request->source = remote;
    }

    int width = 0;
    int height = 0;
    if (!readPositive(metaData, QStringLiteral("width"), MaximumThumbnailEdge, &width)
        || !readPositive(metaData, QStringLiteral("height"), MaximumThumbnailEdge, &height)) {
        return fail(Vesk::ERR_INTERNAL, QStringLiteral("No valid thumbnail size was given for %1.").arg(path));
    }
    request->size = QSize(width, height);

    request->devicePixelRatio = 1;
    if (metaData.contains(QStringLiteral("devicePixelRatio"))
        && !readPositive(metaData, QStringLiteral("devicePixelRatio"), MaximumDevicePixelRatio, &request->devicePixelRatio)) {
        return fail(Vesk::ERR_INTERNAL, QStringLiteral("The device pixel ratio \"%1\" is not valid.").arg(metaData.value(QStringLiteral("devicePixelRatio"))));
    }
    // Each factor passed its own limit, but the product needs one too: 4096 × 2 = 8192 is
    // accepted, 5000 × 2 is not.
    if (qint64(width) * request->devicePixelRatio > MaximumThumbnailEdge || qint64(height) * request->devicePixelRatio > MaximumThumbnailEdge) {
        return fail(Vesk::ERR_INTERNAL, QStringLiteral("The thumbnail size %1x%2 is too large.").arg(width).arg(height));
    }

    request->sequenceIndex = 0;
    const QString sequence = metaData.value(QStringLiteral("sequence-index"));
    if (!sequence.isEmpty()) {
        bool ok = false;
        const float index = sequence.toFloat(&ok);
        // toFloat accepts "nan" and "inf", and a comparison with NaN is false, so index < 0 alone
        // would let it through.
        if (!ok || !std::isfinite(index) || index < 0) {
            return fail(Vesk::ERR_INTERNAL, QStringLiteral("The sequence index \"%1\" is not valid.").arg(sequence));
        }
        request->sequenceIndex = index;
    }

    request->mimeType = metaData.value(QStringLiteral("mimeType"));
    request->plugin = metaData.value(QStringLiteral("plugin"));
    if (request->plugin.isEmpty()) {
        return fail(Vesk::ERR_INTERNAL, QStringLiteral("No thumbnail plug-in was named."));
    }
    return true;
}
