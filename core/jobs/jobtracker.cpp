#include "jobtracker.h"

#include "zjobtrackerinterface.h"

namespace
{
ZJobTrackerInterface *s_tracker = nullptr;

// A tracker whose slots are the interface's do-nothing defaults.
Q_GLOBAL_STATIC(ZJobTrackerInterface, s_defaultTracker)
}

ZJobTrackerInterface *Vesk::getJobTracker()
{
    if (!s_tracker) {
        s_tracker = s_defaultTracker();
    }
    return s_tracker;
}

void Vesk::setJobTracker(ZJobTrackerInterface *tracker)
{
    s_tracker = tracker;
}
