#ifndef VESK_LISTEDURLS_P_H
#define VESK_LISTEDURLS_P_H

#include "veskcore_export.h"

#include <QString>
#include <QUrl>

// What the file operation jobs take from a worker's listing must name
// items inside the listed folder: a worker must not steer a copy, a move
// or a deletion anywhere else through the names and URLs it sends.
namespace Vesk
{
namespace ListedUrls
{
/**
 * Whether @p path is a path below a folder: not empty, and no component is
 * empty, "." or "..". With @p components > 0 it must also have exactly
 * that many components.
 */
VESKCORE_TESTS_EXPORT bool isRelativePath(const QString &path, int components = 0);

/** Whether @p url names an item below @p folder on the same server (scheme, host, port). */
VESKCORE_TESTS_EXPORT bool isInside(const QUrl &url, const QUrl &folder);

/** @p path without the slashes at its end. */
QString withoutTrailingSlashes(QString path);
}
}

#endif
