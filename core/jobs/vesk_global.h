#ifndef VESK_GLOBAL_H
#define VESK_GLOBAL_H

#include "global.h"
#include "veskcore_export.h"

#include <QFileDevice>
#include <QString>
#include <QUrl>

class QTime;

namespace Vesk
{
/**
 * A byte count for people ("1.5 MiB"), in the unit dialect that the user
 * chose in the global "Locale" settings.
 */
VESKCORE_EXPORT QString convertSize(quint64 size);

/** As convertSize(), for a count of KiB. */
VESKCORE_EXPORT QString convertSizeFromKiB(quint64 kibSize);

/** The decimal digits of @p size, for byte counts too exact for convertSize(). */
VESKCORE_EXPORT QString number(quint64 size);

/**
 * Seconds until @p totalSize is reached at @p speed bytes per second;
 * 0 when the speed or the total is unknown (0) or nothing remains.
 */
VESKCORE_EXPORT quint64 calculateRemainingSeconds(quint64 totalSize, quint64 processedSize, quint64 speed);

/**
 * The remaining time as a time of day, capped just below one day;
 * invalid when the speed is 0.
 */
VESKCORE_EXPORT QTime calculateRemaining(quint64 totalSize, quint64 processedSize, quint64 speed);

/** "hh:mm:ss", preceded by the number of days once there is at least one. */
VESKCORE_EXPORT QString convertSeconds(unsigned int seconds);

/**
 * "5 Items: 1 Folder, 2 Files (2.9 KiB)" and its shorter forms: items that
 * are neither files nor folders are only counted in @p items.
 */
VESKCORE_EXPORT QString itemsSummaryString(uint items, uint files, uint folders, quint64 size, bool withSize);

/**
 * Makes a name received from a worker usable as one path component by
 * replacing "/" with U+2044 FRACTION SLASH.
 */
VESKCORE_EXPORT QString encodeFileName(const QString &name);

/**
 * The name as it is: the fraction slash that encodeFileName() put in stays,
 * since "/" cannot stand in a local file name.
 */
VESKCORE_EXPORT QString decodeFileName(const QString &name);

/**
 * One level up: a URL with a query loses only its query; otherwise the
 * parent folder, ending in "/" (the root stays the root). Empty for an
 * invalid or relative URL.
 */
VESKCORE_EXPORT QUrl upUrl(const QUrl &url);

/** A name derived from @p name that does not exist yet in @p folder. */
VESKCORE_EXPORT QString suggestName(const QUrl &folder, const QString &name);

/**
 * POSIX permission bits (0755) as Qt file permissions. Qt's "user" bits
 * stay clear, as do set-id and sticky bits, which Qt cannot express.
 */
VESKCORE_EXPORT QFileDevice::Permissions convertPermissions(int permissions);

/**
 * The icon name under which to show @p url without listing it: a
 * standard folder's icon, a local file's item icon, a site's cached
 * icon, the trash state, the protocol's icon, else the MIME type's.
 */
VESKCORE_EXPORT QString iconNameForUrl(const QUrl &url);

/** The cached site icon of an http(s) URL, or an empty string. */
VESKCORE_EXPORT QString favIconForUrl(const QUrl &url);
}

#endif
