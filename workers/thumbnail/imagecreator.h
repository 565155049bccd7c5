#ifndef IMAGECREATOR_H
#define IMAGECREATOR_H

#include "thumbnailcreator.h"

#include <QImage>
#include <QSize>
#include <QString>

/**
 * The thumbnailer for the image formats Qt reads here (PNG, JPEG, GIF,
 * BMP, ICO, PBM/PGM/PPM, XBM, XPM).
 *
 * Files are decoded at the target size where the format can (JPEG decodes
 * scaled, which is most of the cost of a photo), turned as their EXIF
 * orientation says, and refused before any pixel is decoded when they are
 * not readable or larger than MaximumPixels.
 */
class ImageCreator : public Vesk::ThumbnailCreator
{
    Q_OBJECT

public:
    /** Images above this many pixels are refused (a full decode would need gigabytes). */
    static constexpr qint64 MaximumPixels = 100LL * 1000 * 1000;

    ImageCreator(QObject *parent, const QVariantList &args);
    ~ImageCreator() override;

    Vesk::ThumbnailResult createThumbnail(const Vesk::ThumbnailRequest &request) override;

    /** The picture of the local file @p path within @p target pixels; null when it cannot be made. */
    static QImage render(const QString &path, const QSize &target);
};

#endif
