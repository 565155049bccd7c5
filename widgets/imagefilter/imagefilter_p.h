#ifndef VESK_IMAGEFILTER_P_H
#define VESK_IMAGEFILTER_P_H

#include "veskwidgets_export.h"

namespace Vesk
{
namespace StackBlur
{
/** The largest radius the tables cover. */
constexpr int MaxRadius = 254;

/**
 * The factor and the shift that stand for a division by the kernel
 * weight (r + 1)² of radius @p r (0 to MaxRadius).
 */
VESKWIDGETS_TESTS_EXPORT unsigned int multiplier(int r);
VESKWIDGETS_TESTS_EXPORT unsigned int shift(int r);
}
}

#endif
