#ifndef THUMBCREATORV2_H
#define THUMBCREATORV2_H

#include "thumbcreator.h"
#include "veskwidgets_export.h"

/**
 * A ThumbCreator under its own exported type, for plug-ins written against
 * it; it adds nothing.
 */
class VESKWIDGETS_EXPORT ThumbCreatorV2 : public ThumbCreator
{
public:
    ThumbCreatorV2() = default;
    ~ThumbCreatorV2() override;
};

#endif
