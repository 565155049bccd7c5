#ifndef ZPIXMAPPROVIDER_H
#define ZPIXMAPPROVIDER_H

#include "brix5completion_export.h"

#include <QPixmap>
#include <QString>

/**
 * Gives the icon to show beside an entry of a history or completion list:
 * a location's icon for a typed URL, for instance.
 */
class BRIX5COMPLETION_EXPORT ZPixmapProvider
{
public:
    virtual ~ZPixmapProvider();
    /** The pixmap for @p text, @p size pixels square (0: the provider's default). */
    virtual QPixmap pixmapFor(const QString &text, int size = 0) = 0;

protected:
    /** Room for later virtual operations without breaking the binary interface. */
    virtual void virtual_hook(int id, void *data);
};

#endif
