#ifndef VESK_JOBTRACKER_H
#define VESK_JOBTRACKER_H

#include "veskcore_export.h"

class ZJobTrackerInterface;

namespace Vesk
{
/**
 * The tracker that shows the progress of jobs. Without an installed one,
 * a process-wide tracker that does nothing is made on first use.
 */
VESKCORE_EXPORT ZJobTrackerInterface *getJobTracker();
/** Replaces the installed tracker; it is not owned. */
VESKCORE_EXPORT void setJobTracker(ZJobTrackerInterface *tracker);
}

#endif
