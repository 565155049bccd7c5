#ifndef ZURLPIXMAPPROVIDER_H
#define ZURLPIXMAPPROVIDER_H

#include "veskwidgets_export.h"

#include <zpixmapprovider.h>

/** The icon of a typed location, for history and completion lists. */
class VESKWIDGETS_EXPORT ZUrlPixmapProvider : public ZPixmapProvider
{
public:
    /** The icon of the location @p text (as QUrl::fromUserInput() reads it), @p size pixels. */
    QPixmap pixmapFor(const QString &text, int size = 0) override;

protected:
    void virtual_hook(int id, void *data) override;
};

#endif
