/*
 * Chains two lookups: the URL yields an icon name, and the global icon loader turns that into a
 * pixmap.
 */
#include "pixmapforurl.h"

#include <vesk_global.h>

QPixmap Vesk::pixmapForUrl(const QUrl &url, int mode, ZIconLoader::Group group, int forceSize, int state, QString *pathStore)
{
    Q_UNUSED(mode)
    return ZIconLoader::global()->loadMimeTypeIcon(Vesk::iconNameForUrl(url), group, forceSize, state, QStringList(), pathStore);
}
