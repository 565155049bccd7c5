#ifndef VESK_THUMBNAILCREATOR_H
#define VESK_THUMBNAILCREATOR_H

#include "veskgui_export.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace Vesk
{
class ThumbnailRequestPrivate;
class ThumbnailResultPrivate;

/**
 * What a thumbnail creator is asked to render: a file, the size wanted in
 * device-independent pixels, the file's MIME type, the screen's scale and,
 * for files holding a sequence (pages, frames), which item of it.
 */
class VESKGUI_EXPORT ThumbnailRequest
{
public:
    explicit ThumbnailRequest(const QUrl &url, const QSize &targetSize, const QString &mimeType,
                              double devicePixelRatio, float sequenceIndex);
    ThumbnailRequest(const ThumbnailRequest &other);
    ThumbnailRequest &operator=(const ThumbnailRequest &other);
    ~ThumbnailRequest();

    QUrl url() const;
    QSize targetSize() const;
    QString mimeType() const;
    double devicePixelRatio() const;
    float sequenceIndex() const;

private:
    std::unique_ptr<ThumbnailRequestPrivate> d;
};

/**
 * A creator's answer: the image, null when it failed, and for sequences
 * the index after which the sequence starts again (-1 when unknown).
 */
class VESKGUI_EXPORT ThumbnailResult
{
public:
    ThumbnailResult(const ThumbnailResult &other);
    ThumbnailResult &operator=(const ThumbnailResult &other);
    ~ThumbnailResult();

    static ThumbnailResult pass(const QImage &image);
    static ThumbnailResult fail();

    QImage image() const;
    // True when the result holds an image.
    bool isValid() const;

    float sequenceIndexWraparoundPoint() const;
    void setSequenceIndexWraparoundPoint(float wraparoundPoint);

private:
    ThumbnailResult();
    std::unique_ptr<ThumbnailResultPrivate> d;
};

/**
 * Base of thumbnail-creator plug-ins: a plug-in implements
 * createThumbnail() and answers ThumbnailResult::pass(image) or
 * ThumbnailResult::fail().
 */
class VESKGUI_EXPORT ThumbnailCreator : public QObject
{
    Q_OBJECT
public:
    // The plug-in arguments are accepted for the plug-in factory and ignored.
    explicit ThumbnailCreator(QObject *parent, const QVariantList &args);
    ~ThumbnailCreator() override;

    virtual ThumbnailResult createThumbnail(const ThumbnailRequest &request) = 0;
};
}

#endif
