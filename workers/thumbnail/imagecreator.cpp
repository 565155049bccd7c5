#include "imagecreator.h"

#include <QImageReader>

ImageCreator::ImageCreator(QObject *parent, const QVariantList &args)
    : Vesk::ThumbnailCreator(parent, args)
{
}

ImageCreator::~ImageCreator() = default;

Vesk::ThumbnailResult ImageCreator::createThumbnail(const Vesk::ThumbnailRequest &request)
{
    if (!request.url().isLocalFile()) {
        return Vesk::ThumbnailResult::fail();
    }
    const QImage image = render(request.url().toLocalFile(), request.targetSize());
    return image.isNull() ? Vesk::ThumbnailResult::fail() : Vesk::ThumbnailResult::pass(image);
}

QImage ImageCreator::render(const QString &path, const QSize &target)
{
    if (!target.isValid() || target.isEmpty()) {
        return QImage();
    }
    QImageReader reader(path);
    // The format comes from the contents: a name's suffix proves nothing.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return QImage();
    }
    // The header gives the size; a format that cannot tell it before
    // decoding is not decoded, since its size could be anything.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || qint64(stored.width()) * stored.height() > MaximumPixels) {
        return QImage();
    }

    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    QSize wanted = shown;
    if (shown.width() > target.width() || shown.height() > target.height()) {
        wanted = shown.scaled(target, Qt::KeepAspectRatio);
        wanted = wanted.expandedTo(QSize(1, 1));
    }
    if (wanted != shown) {
        // The scaled size applies before the turn.
        reader.setScaledSize(turned ? wanted.transposed() : wanted);
    }
    reader.setAutoTransform(true);

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return QImage();
    }
    return image;
}
