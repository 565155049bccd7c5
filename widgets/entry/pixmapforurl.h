#ifndef PIXMAPFORURL_H
#define PIXMAPFORURL_H

#include "veskwidgets_export.h"

#include <ziconloader.h>

#include <QPixmap>
#include <QUrl>

namespace Vesk
{
/**
 * The icon of @p url (the one Vesk::iconNameForUrl() names) from the icon
 * theme, as a MIME type icon of @p group, @p forceSize pixels (0: the
 * group's size) and @p state; @p pathStore gets the file loaded. @p mode
 * is not used.
 */
VESKWIDGETS_EXPORT QPixmap pixmapForUrl(const QUrl &url,
                                        int mode = 0,
                                        ZIconLoader::Group group = ZIconLoader::Desktop,
                                        int forceSize = 0,
                                        int state = 0,
                                        QString *pathStore = nullptr);
}

#endif
