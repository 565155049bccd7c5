#ifndef THUMBSEQUENCECREATOR_H
#define THUMBSEQUENCECREATOR_H

#include "thumbcreator.h"
#include "veskwidgets_export.h"

#include <memory>

class ThumbSequenceCreatorPrivate;

/**
 * A thumbnailer for files that hold several pictures (pages, frames): the
 * worker sets which one is wanted before it asks for the picture, and
 * reads back after which index the sequence starts again.
 */
class VESKWIDGETS_EXPORT ThumbSequenceCreator : public ThumbCreator
{
public:
    ThumbSequenceCreator();
    ~ThumbSequenceCreator() override;

    /** 0 at first. */
    float sequenceIndex() const;
    void setSequenceIndex(float index);

    /** -1 at first: not known. */
    float sequenceIndexWraparoundPoint() const;
    void setSequenceIndexWraparoundPoint(float wraparoundPoint);

private:
    std::unique_ptr<ThumbSequenceCreatorPrivate> d;
};

#endif
