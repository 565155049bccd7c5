/*
 * Chooses an icon name for a URL by trying the most specific source first and falling back to the
 * MIME type's icon. Local items go through the folder and file item lookups, web URLs through the
 * favicon cache, and the trash through its stored status; the protocol's own icon fills in for
 * remote roots and unknown types.
 */
#include "vesk_global.h"

#include "faviconscache_p.h"
#include "utils_p.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zfileitem.h"
#include "zprotocolinfo.h"

#include <QMimeDatabase>

QString Vesk::favIconForUrl(const QUrl &url)
{
    // The prefix test takes in both http and https.
    if (url.isLocalFile() || !url.scheme().startsWith(QLatin1String("http"))) {
        return QString();
    }
    return FavIconsCache::instance()->iconForUrl(url);
}

static QString trashIconName()
{
    // A missing entry counts as empty, because the default is true.
    const ZConfig trashConfig(QStringLiteral("trashrc"), ZConfig::SimpleConfig);
    const bool empty = ZConfigGroup(&trashConfig, QStringLiteral("Status")).readEntry("Empty", true);
    return empty ? QStringLiteral("user-trash") : QStringLiteral("user-trash-full");
}

QString Vesk::iconNameForUrl(const QUrl &url)
{
    if (url.scheme().isEmpty()) {
        return QStringLiteral("unknown");
    }

    const QMimeType mimeType = QMimeDatabase().mimeTypeForUrl(url);
    QString icon;
    if (url.isLocalFile()) {
        if (mimeType.inherits(QStringLiteral("inode/directory"))) {
            icon = VeskPrivate::standardDirectoryIcon(url.toLocalFile());
        }
        if (icon.isEmpty()) {
            icon = ZFileItem(url, mimeType.name(), mode_t(-1)).iconName();
        }
    } else {
        const QString scheme = url.scheme();
        if (scheme.startsWith(QLatin1String("http"))) {
            icon = favIconForUrl(url);
        } else if (scheme == QLatin1String("trash")) {
            // A path of "" or "/" is the trash itself; anything longer is an item in it.
            icon = url.path().length() <= 1 ? trashIconName() : mimeType.iconName();
        }
        if (icon.isEmpty() && (mimeType.isDefault() || url.path().length() <= 1)) {
            icon = ZProtocolInfo::icon(scheme);
        }
    }
    return icon.isEmpty() ? mimeType.iconName() : icon;
}
