#ifndef VESK_WORKER_GLOBAL_H
#define VESK_WORKER_GLOBAL_H

#include "veskcore_export.h"

#include <QFlags>
#include <QtGlobal>

/**
 * Declarations that jobs, workers and applications share.
 */
namespace Vesk
{
/** A byte count or offset. Sizes travel on the wire as 64-bit values. */
typedef quint64 filesize_t;

/** Options that every job factory takes. */
enum JobFlag {
    DefaultFlags = 0,
    /** Show no progress information for the job. */
    HideProgress = 1,
    /** Continue an earlier, interrupted transfer where the destination ends. */
    Resume = 2,
    /** Replace an existing destination instead of failing. */
    Overwrite = 4,
    /** Never ask for elevated privileges, even where the operation would need them. */
    NoPrivilegeEscalation = 8,
};
Q_DECLARE_FLAGS(JobFlags, JobFlag)

/** The answer a job gives when a worker asks whether it may use elevated privileges. */
enum PrivilegeOperationStatus {
    OperationAllowed = 1,
    /** The user declined when asked. */
    OperationCanceled,
    OperationNotAllowed,
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::JobFlags)

#endif
