#ifndef VESK_GPUDETECTION_P_H
#define VESK_GPUDETECTION_P_H

#include "veskgui_export.h"

namespace Vesk
{
// Whether the machine has a discrete GPU to start applications on. This
// system does not probe hardware: the answer is always false.
VESKGUI_TESTS_EXPORT bool hasDiscreteGpu();
}

#endif
