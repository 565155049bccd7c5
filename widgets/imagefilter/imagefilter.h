#ifndef VESK_IMAGEFILTER_H
#define VESK_IMAGEFILTER_H

#include "veskwidgets_export.h"

class QColor;
class QImage;

namespace Vesk
{
/**
 * Filters for drawing decorations such as text and icon shadows.
 */
class VESKWIDGETS_EXPORT ImageFilter
{
public:
    /**
     * Turns @p image into a soft shadow of itself, in place: its alpha
     * channel is blurred by @p radius pixels (Stack Blur, rows then
     * columns), then every pixel takes @p color, with the colour's alpha
     * scaled by the pixel's blurred alpha.
     *
     * The radius is rounded to the nearest whole pixel; radii below 0.5
     * give a sharp shadow, radii above 254 blur as 254. A negative or NaN
     * radius, or a null image, leaves the image unchanged.
     *
     * Images in other formats than QImage::Format_ARGB32 and
     * QImage::Format_ARGB32_Premultiplied are converted to
     * Format_ARGB32_Premultiplied first, so @p image may come back in
     * that format.
     */
    static void shadowBlur(QImage &image, float radius, const QColor &color);
};
}

#endif
