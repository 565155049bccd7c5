#ifndef VESK_THUMBDEVICEPIXELRATIODEPENDENTCREATOR_H
#define VESK_THUMBDEVICEPIXELRATIODEPENDENTCREATOR_H

#include "thumbcreator.h"
#include "veskwidgets_export.h"

#include <memory>

namespace Vesk
{
class ThumbDevicePixelRatioDependentCreatorPrivate;

/**
 * A thumbnailer whose pictures depend on the screen's scale: the worker
 * sets the ratio before it asks for a picture.
 */
class VESKWIDGETS_EXPORT ThumbDevicePixelRatioDependentCreator : public ThumbCreator
{
public:
    ThumbDevicePixelRatioDependentCreator();
    ~ThumbDevicePixelRatioDependentCreator() override;

    /** 1 at first. */
    int devicePixelRatio() const;
    void setDevicePixelRatio(int ratio);

private:
    std::unique_ptr<ThumbDevicePixelRatioDependentCreatorPrivate> d;
};
}

#endif
