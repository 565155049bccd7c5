#ifndef VESK_FAVICONSCACHE_P_H
#define VESK_FAVICONSCACHE_P_H

#include "veskcore_export.h"

#include <QObject>
#include <QScopedPointer>
#include <QString>

class QUrl;

namespace Vesk
{
class FavIconsCachePrivate;

/**
 * The process-wide index of web-site icons: which icon URL belongs to a
 * site, where its PNG file lives, and which downloads failed lately. It
 * downloads nothing; the favicon request job fetches the icons and writes
 * them where cachePathForIconUrl() says.
 *
 * The cache folder is "favicons/" in the generic cache location. Its file
 * "index" (configuration form) maps site keys (host, "_" and the port when
 * there is one, and the path, "=" written "_", no trailing "/") to icon
 * URLs; the icons are "<name>.png" next to it. User names and passwords
 * never reach the index.
 *
 * Every operation may be called from any thread.
 */
class VESKCORE_EXPORT FavIconsCache : public QObject
{
    Q_OBJECT
public:
    static FavIconsCache *instance();
    ~FavIconsCache() override;

    /**
     * The icon file of @p url's site when it exists: the one recorded for
     * the site, else "<host>.png". Empty for a URL without host.
     */
    QString iconForUrl(const QUrl &url);

    /** The recorded icon URL of the site, else the site's "/favicon.ico". */
    QUrl iconUrlForUrl(const QUrl &url);

    /** Records @p iconUrl (without user info) as the icon of @p url's site; written to disk at once. */
    void setIconForUrl(const QUrl &url, const QUrl &iconUrl);

    /** Where the PNG of @p iconUrl is, or is to be, stored. */
    QString cachePathForIconUrl(const QUrl &iconUrl) const;

    /** Creates the cache folder with its missing parents. */
    void ensureCacheExists();

    void addFailedDownload(const QUrl &url);
    void removeFailedDownload(const QUrl &url);
    /** Whether exactly this URL was recorded as failed in this process. */
    bool isFailedDownload(const QUrl &url) const;

private:
    FavIconsCache();
    friend class FavIconsCacheSingleton;
    QScopedPointer<FavIconsCachePrivate> const d;
};
}

#endif
