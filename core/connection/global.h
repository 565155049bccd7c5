#ifndef VESK_WORKER_GLOBAL_H
#define VESK_WORKER_GLOBAL_H

#include "veskcore_export.h"

#include <QFlags>
#include <QString>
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

/** How an HTTP-like worker is to use its cache, sent as the "cache" metadata word. */
enum CacheControl {
    CC_CacheOnly = 0, ///< Never ask the server; fail when the cache has nothing.
    CC_Cache = 1, ///< Use the cache, asking the server only when there is no copy.
    CC_Verify = 2, ///< Ask the server whether the cached copy is still valid.
    CC_Refresh = 3, ///< Always ask the server, sending the cached copy's validators.
    CC_Reload = 4, ///< Ignore the cache and fetch afresh.
};

/** The cache-control word, in any letter case; CC_Verify for unknown words. */
VESKCORE_EXPORT CacheControl parseCacheControl(const QString &cacheControl);

/** The word for @p cacheControl, as parseCacheControl() reads it; empty for unknown values. */
VESKCORE_EXPORT QString getCacheControlString(CacheControl cacheControl);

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
