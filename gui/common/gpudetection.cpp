#include "gpudetection_p.h"

#include <atomic>

namespace Vesk
{
namespace
{
std::atomic<bool> s_gpuChecked{false};
}

bool hasDiscreteGpu()
{
    // The check is made once; there is nothing to find out.
    s_gpuChecked.store(true, std::memory_order_relaxed);
    return false;
}
}
