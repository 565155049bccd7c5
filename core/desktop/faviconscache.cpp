/*
 * Maps web sites to icon URLs and icon file names for the whole process. siteKey() turns a page
 * URL into the index key; a lookup tries a small memory cache first and then the index file, and
 * iconFileName() turns the icon URL found into the name of a PNG file in the cache folder.
 * Recording an icon updates both stores under one lock, so they agree. The mutex also guards the
 * set of failed downloads; the public operations take it themselves, and cachedLookup() expects it
 * to be held.
 */
#include "faviconscache_p.h"

#include "zconfig.h"
#include "zconfiggroup.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace
{
QString portSuffix(const QUrl &url)
{
    return url.port() > 0 ? QLatin1Char('_') + QString::number(url.port()) : QString();
}

// Two URLs share an entry when host, port and path agree; scheme, query and fragment play no part.
// Port 8080 and the path "/a=b/" on "host" give "host_8080/a_b", and a bare "/" leaves just
// "host".
QString siteKey(const QUrl &url)
{
    QString key = url.host(QUrl::FullyDecoded) + portSuffix(url) + url.path(QUrl::FullyDecoded);
    key.replace(QLatin1Char('='), QLatin1Char('_'));
    while (key.endsWith(QLatin1Char('/'))) {
        key.chop(1);
    }
    return key;
}

// An icon at the root "/favicon.ico" is named after its host, which without a port is also the
// name iconForUrl() tries when nothing is recorded. Others get a flat name, since a slash would
// mean a subfolder: "/img/logo.png" on "host" gives "host_img_logo", to which the callers append
// ".png".
QString iconFileName(const QUrl &iconUrl)
{
    if (iconUrl.path(QUrl::FullyDecoded) == QLatin1String("/favicon.ico")) {
        return iconUrl.host(QUrl::FullyDecoded) + portSuffix(iconUrl);
    }
    QString name = siteKey(iconUrl);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.size() >= 4
        && (name.endsWith(QLatin1String(".ico")) || name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".xpm")))) {
        name.chop(4);
    }
    return name;
}
}

namespace Vesk
{
class FavIconsCachePrivate
{
public:
    FavIconsCachePrivate()
        : cacheDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/favicons/"))
        , config(cacheDir + QStringLiteral("index"))
    {
        // Entries are inserted with cost 1, so this keeps at most 100 sites in memory; the rest
        // are read from the index.
        memoryCache.setMaxCost(100);
    }

    QString cachedLookup(const QUrl &url)
    {
        const QString key = siteKey(url);
        // The string belongs to the cache and a later insert may delete it, so a copy is returned.
        if (const QString *cached = memoryCache.object(key)) {
            return *cached;
        }
        return config.group(QString()).readEntry(key, QString());
    }

    const QString cacheDir;
    mutable QMutex mutex;
    ZConfig config;
    QCache<QString, QString> memoryCache;
    QSet<QUrl> failedDownloads;
};

class FavIconsCacheSingleton
{
public:
    FavIconsCache self;
};
}

Q_GLOBAL_STATIC(Vesk::FavIconsCacheSingleton, s_favIconsCache)

using namespace Vesk;

FavIconsCache *FavIconsCache::instance()
{
    FavIconsCacheSingleton *singleton = s_favIconsCache();
    return singleton ? &singleton->self : nullptr;
}

FavIconsCache::FavIconsCache()
    : d(new FavIconsCachePrivate)
{
}

FavIconsCache::~FavIconsCache() = default;

QString FavIconsCache::iconForUrl(const QUrl &url)
{
    // Without a host the fallback name below would be empty and the candidate a file called
    // ".png".
    if (url.host(QUrl::FullyDecoded).isEmpty()) {
        return QString();
    }
    QMutexLocker locker(&d->mutex);
    const QString iconUrl = d->cachedLookup(url);
    const QString name = iconUrl.isEmpty() ? url.host(QUrl::FullyDecoded) : iconFileName(QUrl(iconUrl, QUrl::TolerantMode));
    const QString candidate = d->cacheDir + name + QStringLiteral(".png");
    return QFile::exists(candidate) ? candidate : QString();
}

QUrl FavIconsCache::iconUrlForUrl(const QUrl &url)
{
    QMutexLocker locker(&d->mutex);
    const QString iconUrl = d->cachedLookup(url);
    if (!iconUrl.isEmpty()) {
        return QUrl(iconUrl, QUrl::TolerantMode);
    }
    QUrl favicon;
    favicon.setScheme(url.scheme());
    favicon.setHost(url.host(QUrl::FullyDecoded));
    favicon.setPort(url.port());
    favicon.setUserName(url.userName(QUrl::FullyDecoded), QUrl::DecodedMode);
    favicon.setPassword(url.password(QUrl::FullyDecoded), QUrl::DecodedMode);
    favicon.setPath(QStringLiteral("/favicon.ico"));
    return favicon;
}

void FavIconsCache::setIconForUrl(const QUrl &url, const QUrl &iconUrl)
{
    QMutexLocker locker(&d->mutex);
    const QString key = siteKey(url);
    // The index is a plain file that outlives the session: no credentials in it.
    const QString iconText = iconUrl.adjusted(QUrl::RemoveUserInfo).url();
    d->memoryCache.insert(key, new QString(iconText), 1);
    ZConfigGroup group = d->config.group(QString());
    group.writeEntry(key, iconText);
    d->config.sync();
}

QString FavIconsCache::cachePathForIconUrl(const QUrl &iconUrl) const
{
    QMutexLocker locker(&d->mutex);
    return d->cacheDir + iconFileName(iconUrl) + QStringLiteral(".png");
}

void FavIconsCache::ensureCacheExists()
{
    QMutexLocker locker(&d->mutex);
    QDir().mkpath(d->cacheDir);
}

void FavIconsCache::addFailedDownload(const QUrl &url)
{
    QMutexLocker locker(&d->mutex);
    d->failedDownloads.insert(url);
}

void FavIconsCache::removeFailedDownload(const QUrl &url)
{
    QMutexLocker locker(&d->mutex);
    d->failedDownloads.remove(url);
}

bool FavIconsCache::isFailedDownload(const QUrl &url) const
{
    QMutexLocker locker(&d->mutex);
    return d->failedDownloads.contains(url);
}
