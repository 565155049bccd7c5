/*
 * Carries two independent values between worker and plug-in through the private object; both are
 * stored as given, and setting one leaves the other alone.
 */
#include "thumbsequencecreator.h"

class ThumbSequenceCreatorPrivate
{
public:
    float sequenceIndex = 0;
    float wraparoundPoint = -1.0f;
};

ThumbSequenceCreator::ThumbSequenceCreator()
    : d(new ThumbSequenceCreatorPrivate)
{
}

// Defaulted here because unique_ptr can delete only a complete type.
ThumbSequenceCreator::~ThumbSequenceCreator() = default;

float ThumbSequenceCreator::sequenceIndex() const
{
    return d->sequenceIndex;
}

void ThumbSequenceCreator::setSequenceIndex(float index)
{
    d->sequenceIndex = index;
}

float ThumbSequenceCreator::sequenceIndexWraparoundPoint() const
{
    return d->wraparoundPoint;
}

void ThumbSequenceCreator::setSequenceIndexWraparoundPoint(float wraparoundPoint)
{
    d->wraparoundPoint = wraparoundPoint;
}
