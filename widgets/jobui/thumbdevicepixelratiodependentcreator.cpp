/*
 * Passes the ratio from setter to getter exactly as given, through the private object.
 */
#include "thumbdevicepixelratiodependentcreator.h"

namespace Vesk
{
class ThumbDevicePixelRatioDependentCreatorPrivate
{
public:
    int devicePixelRatio = 1;
};

ThumbDevicePixelRatioDependentCreator::ThumbDevicePixelRatioDependentCreator()
    : d(new ThumbDevicePixelRatioDependentCreatorPrivate)
{
}

// Defaulted here, where the private type is complete, as unique_ptr needs that to delete it.
ThumbDevicePixelRatioDependentCreator::~ThumbDevicePixelRatioDependentCreator() = default;

int ThumbDevicePixelRatioDependentCreator::devicePixelRatio() const
{
    return d->devicePixelRatio;
}

void ThumbDevicePixelRatioDependentCreator::setDevicePixelRatio(int ratio)
{
    d->devicePixelRatio = ratio;
}
}
