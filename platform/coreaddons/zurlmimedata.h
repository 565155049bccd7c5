#ifndef ZURLMIMEDATA_H
#define ZURLMIMEDATA_H

#include "brix5coreaddons_export.h"

#include <QFlags>
#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

/**
 * URL lists in MIME data ("text/uri-list"), for drag and drop and the
 * clipboard.
 *
 * Beside the URLs as the user sees them, MIME data may carry their most
 * local form (a "file" URL where a worker knows one), under
 * "application/x-brix5-mostlocal-urilist"; a reader that can open local
 * files directly asks for it with PreferMostLocalUrls.
 */
namespace ZUrlMimeData
{
enum DecodeOption {
    /** The "text/uri-list" URLs. */
    PreferOriginalUrls = 0,
    /** The most local URLs when the data holds them, else "text/uri-list". */
    PreferMostLocalUrls = 1,
};
Q_DECLARE_FLAGS(DecodeOptions, DecodeOption)

/**
 * Puts @p urls on @p mimeData as "text/uri-list" (and as text), and
 * @p mostLocalUrls as the most local list when it is not empty and differs.
 */
BRIX5COREADDONS_EXPORT void setUrls(const QList<QUrl> &urls, const QList<QUrl> &mostLocalUrls, QMimeData *mimeData);

/** The MIME types urlsFromMimeData() reads. */
BRIX5COREADDONS_EXPORT QStringList mimeDataTypes();

/**
 * The URLs that @p mimeData holds, in order; empty for null data or data
 * without URLs. Lines starting with "#" and empty or invalid lines of a
 * URI list are skipped.
 */
BRIX5COREADDONS_EXPORT QList<QUrl> urlsFromMimeData(const QMimeData *mimeData, DecodeOptions options = PreferOriginalUrls);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(ZUrlMimeData::DecodeOptions)

#endif
