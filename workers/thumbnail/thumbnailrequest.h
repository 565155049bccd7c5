#ifndef THUMBNAILREQUEST_H
#define THUMBNAILREQUEST_H

#include "metadata.h"

#include <QSize>
#include <QString>
#include <QUrl>

/**
 * One request of the preview job to the thumbnail worker, read from the
 * "thumbnail:" URL and its metadata: the source (the URL's path, a local
 * path or the text of a URL that the thumbnailer reads itself) and
 * "mimeType", "width", "height", "plugin", "devicePixelRatio" and
 * "sequence-index".
 */
struct ThumbnailWorkerRequest {
    /** The file to render: a local file URL or another URL. */
    QUrl source;
    QString mimeType;
    /** Device-independent size the picture must fit in. */
    QSize size;
    int devicePixelRatio = 1;
    float sequenceIndex = 0;
    /** The "plugin" metadata as given: a plug-in file (path or name) or id. */
    QString plugin;

    /** Pixels the picture must fit in: size × ratio. */
    QSize targetSize() const;
};

/** Bounds of a request: larger values are refused rather than rendered. */
constexpr int MaximumThumbnailEdge = 8192;
constexpr int MaximumDevicePixelRatio = 8;

/**
 * Reads a request. On success returns true; otherwise false with
 * @p errorCode and @p errorText describing the problem (ERR_MALFORMED_URL
 * for a path that names nothing, ERR_INTERNAL for missing or bad
 * metadata).
 */
bool parseThumbnailRequest(const QUrl &url, const Vesk::MetaData &metaData, ThumbnailWorkerRequest *request, int *errorCode,
                           QString *errorText);

#endif
