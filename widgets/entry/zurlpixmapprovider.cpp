/*
 * Reads typed text as a URL and looks up its icon in the desktop group, default state.
 */
#include "zurlpixmapprovider.h"
#include "pixmapforurl.h"

QPixmap ZUrlPixmapProvider::pixmapFor(const QString &text, int size)
{
    return Vesk::pixmapForUrl(QUrl::fromUserInput(text), 0, ZIconLoader::Desktop, size, ZIconLoader::DefaultState, nullptr);
}

void ZUrlPixmapProvider::virtual_hook(int id, void *data)
{
    ZPixmapProvider::virtual_hook(id, data);
}
