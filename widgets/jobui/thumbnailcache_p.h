#ifndef VESK_THUMBNAILCACHE_P_H
#define VESK_THUMBNAILCACHE_P_H

#include "veskwidgets_export.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

namespace Vesk
{
/** Whether pictures of a file may go into the thumbnail cache. */
enum ThumbnailCachePolicy {
    CachePrevented = 0,
    CacheAllowed = 1,
    CacheUnknown = 2,
};

/**
 * The on-disk thumbnail cache that the preview job shares with other
 * programs of the desktop: a root folder with one folder per size class,
 * PNG files named by the MD5 of the source file's URI, and text keys in
 * each picture that tie it to its source (URI, modification time, size).
 *
 * The cache holds pictures of the user's files, so the root and its size
 * folders are the user's alone (0700) and every picture is 0600.
 */
namespace ThumbnailCache
{
/** Edge length of the largest picture the cache keeps in its top size class. */
constexpr int LargestClass = 1024;
/** Cached pictures above this many pixels are foreign: they are not decoded. */
constexpr qint64 MaximumPixels = 4096LL * 4096LL;

/** QStandardPaths' generic cache folder + "/thumbnails/". */
VESKWIDGETS_TESTS_EXPORT QString rootPath();

/** The edge length asked for when a picture of @p width × @p height is cached: 128, 256, 512 or 1024. */
VESKWIDGETS_TESTS_EXPORT int cacheSizeFor(int width, int height);

/**
 * The folder for pictures of @p cacheSize at @p devicePixelRatio: @p root
 * followed by the first size class that is large enough ("normal/",
 * "large/", "x-large/", "xx-large/"), or @p root itself when none is.
 */
VESKWIDGETS_TESTS_EXPORT QString folderFor(const QString &root, int cacheSize, int devicePixelRatio);

/**
 * Creates @p root and @p folder (which lies in it or is it) as needed and
 * makes both 0700; existing ones that the user owns are tightened to 0700
 * as well. Failures are not reported: writes then fail and lookups miss.
 */
VESKWIDGETS_TESTS_EXPORT void prepareFolder(const QString &root, const QString &folder);

/**
 * The URI that names @p url in the cache: for a local file the file URL
 * of its canonical path (so that links share their target's picture),
 * empty when that path cannot be found; otherwise the URL itself. Fully
 * encoded, without a password.
 */
VESKWIDGETS_TESTS_EXPORT QByteArray sourceUri(const QUrl &url);

/** The file name of the picture for @p uri: its lower-case hexadecimal MD5 + ".png". */
VESKWIDGETS_TESTS_EXPORT QString fileNameFor(const QByteArray &uri);

/** What a cached picture must say about its source to be used. */
struct Expectation {
    QByteArray uri;
    qint64 modificationTime = 0;
    quint64 size = 0;
    /** The thumbnailer's "ThumbnailerVersion"; empty: any version is fresh. */
    QString thumbnailerVersion;
};

/**
 * The picture at @p path when it is a PNG whose keys match @p expected
 * and that no newer thumbnailer version outdates; a null image otherwise
 * (missing, unreadable, foreign, stale, damaged or oversized files).
 */
VESKWIDGETS_TESTS_EXPORT QImage load(const QString &path, const Expectation &expected);
/** As load(), for the bytes of a PNG file. */
VESKWIDGETS_TESTS_EXPORT QImage loadData(const QByteArray &data, const Expectation &expected);

/**
 * Whether a picture whose "Software" key is @p software was made by an
 * older version than @p thumbnailerVersion. Pictures of other programs
 * are never stale by this test.
 */
VESKWIDGETS_TESTS_EXPORT bool isOutdated(const QString &software, const QString &thumbnailerVersion);

/** The "Software" key for a thumbnailer of @p name and @p version. */
VESKWIDGETS_TESTS_EXPORT QString softwareText(const QString &name, const QString &version);

/** The keys that a stored picture carries. */
struct Keys {
    QByteArray uri;
    qint64 modificationTime = 0;
    quint64 size = 0;
    QString mimeType;
    QString software;
};

/**
 * Writes @p image with @p keys as a 0600 PNG at @p path, atomically: a
 * failed write leaves an older picture in place. False when it failed.
 */
VESKWIDGETS_TESTS_EXPORT bool store(QImage image, const QString &path, const Keys &keys);

/**
 * The policy for pictures of a file on the device @p deviceId at
 * @p path, where the cache root @p rootPath lies on @p rootDeviceId
 * (0 for an id that could not be read). The same device as the root is
 * allowed at once; otherwise the storage library decides, and a device it
 * cannot tell about prevents caching: pictures of an encrypted volume may
 * go only into an encrypted cache.
 */
VESKWIDGETS_TESTS_EXPORT ThumbnailCachePolicy policyFor(const QString &path, int deviceId, const QString &rootPath, int rootDeviceId);
}
}

#endif
