/*
 * Implements the value objects exchanged with thumbnail plug-ins, and the plug-in base class. A
 * request carries its data to createThumbnail(), and a result carries the image back. Both own
 * their data through a unique_ptr and copy it in full, so changing one copy leaves the others
 * alone. Their declared copy operations suppress implicit moves, so the pointer is not emptied by
 * a move and the accessors use it unchecked.
 */
#include "thumbnailcreator.h"

namespace Vesk
{
// The request constructor fills this by position, so the order of the fields must match its
// initializer list.
class ThumbnailRequestPrivate
{
public:
    QUrl url;
    QSize targetSize;
    QString mimeType;
    double devicePixelRatio = 1;
    float sequenceIndex = 0;
};

class ThumbnailResultPrivate
{
public:
    QImage image;
    float sequenceIndexWraparoundPoint = -1;
};

ThumbnailRequest::ThumbnailRequest(const QUrl &url, const QSize &targetSize, const QString &mimeType,
                                   double devicePixelRatio, float sequenceIndex)
    : d(new ThumbnailRequestPrivate{url, targetSize, mimeType, devicePixelRatio, sequenceIndex})
{
}

ThumbnailRequest::ThumbnailRequest(const ThumbnailRequest &other)
    : d(new ThumbnailRequestPrivate(*other.d))
{
}

// Copies into the existing private object instead of replacing it, which also makes
// self-assignment harmless.
ThumbnailRequest &ThumbnailRequest::operator=(const ThumbnailRequest &other)
{
    *d = *other.d;
    return *this;
}

// Defaulted here rather than in the header, because unique_ptr needs the complete private type to
// delete it.
ThumbnailRequest::~ThumbnailRequest() = default;

QUrl ThumbnailRequest::url() const
{
    return d->url;
}

QSize ThumbnailRequest::targetSize() const
{
    return d->targetSize;
}

QString ThumbnailRequest::mimeType() const
{
    return d->mimeType;
}

double ThumbnailRequest::devicePixelRatio() const
{
    return d->devicePixelRatio;
}

float ThumbnailRequest::sequenceIndex() const
{
    return d->sequenceIndex;
}

ThumbnailResult::ThumbnailResult()
    : d(new ThumbnailResultPrivate)
{
}

ThumbnailResult::ThumbnailResult(const ThumbnailResult &other)
    : d(new ThumbnailResultPrivate(*other.d))
{
}

ThumbnailResult &ThumbnailResult::operator=(const ThumbnailResult &other)
{
    *d = *other.d;
    return *this;
}

ThumbnailResult::~ThumbnailResult() = default;

// Success is judged by the image alone: passing a null image gives a result for which isValid() is
// false, just like fail().
ThumbnailResult ThumbnailResult::pass(const QImage &image)
{
    ThumbnailResult result;
    result.d->image = image;
    return result;
}

// A default-constructed result has a null image, which is what marks failure.
ThumbnailResult ThumbnailResult::fail()
{
    return ThumbnailResult();
}

QImage ThumbnailResult::image() const
{
    return d->image;
}

bool ThumbnailResult::isValid() const
{
    return !d->image.isNull();
}

float ThumbnailResult::sequenceIndexWraparoundPoint() const
{
    return d->sequenceIndexWraparoundPoint;
}

void ThumbnailResult::setSequenceIndexWraparoundPoint(float wraparoundPoint)
{
    d->sequenceIndexWraparoundPoint = wraparoundPoint;
}

ThumbnailCreator::ThumbnailCreator(QObject *parent, const QVariantList &args)
    : QObject(parent)
{
    Q_UNUSED(args)
}

ThumbnailCreator::~ThumbnailCreator() = default;
}
