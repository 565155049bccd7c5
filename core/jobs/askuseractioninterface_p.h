#ifndef VESK_ASKUSERACTIONINTERFACE_P_H
#define VESK_ASKUSERACTIONINTERFACE_P_H

#include "veskcore_export.h"

class ZJob;

namespace VeskPrivate
{
/**
 * The parent job (Vesk::Job::parentJob()) of @p job when it is a
 * Vesk::Job (by meta-object cast), else null.
 */
using ParentJobLookup = ZJob *(*)(ZJob *job);

/**
 * Installs the parent-job lookup of findAskUserActionInterface(). The job
 * base installs it, so that the lookup needs nothing from the job classes
 * at build time; until then jobs are taken to have no parent job.
 */
VESKCORE_TESTS_EXPORT void setParentJobLookup(ParentJobLookup lookup);
}

#endif
