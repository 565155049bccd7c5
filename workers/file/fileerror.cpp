/*
 * Translates system errors into the worker's failure codes in two layers: writeFailure() settles
 * the access errors itself and passes the others to errnoFailure(), whose switch ends in the
 * caller's fallback. The two permission functions form a pair: test a mode with validPermissions()
 * first, and return invalidPermissions() where it fails.
 */
#include "fileerror.h"

#include "veskerror.h"
#include "zlocalizedstring.h"

#include <QString>

#include <cerrno>

using Vesk::WorkerResult;

WorkerResult errnoFailure(int errnum, int fallback, const QString &path)
{
    switch (errnum) {
    // A path that runs through something other than a folder names nothing, so it counts as
    // missing too.
    case ENOENT:
    case ENOTDIR:
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, path);
    case EACCES:
    case EPERM:
        return WorkerResult::fail(Vesk::ERR_ACCESS_DENIED, path);
    case EROFS:
        return WorkerResult::fail(Vesk::ERR_WRITE_ACCESS_DENIED, path);
    case ENOSPC:
    case EDQUOT:
        return WorkerResult::fail(Vesk::ERR_DISK_FULL, path);
    case ELOOP:
        return WorkerResult::fail(Vesk::ERR_CYCLIC_LINK, path);
    case ENOMEM:
        return WorkerResult::fail(Vesk::ERR_OUT_OF_MEMORY, path);
    default:
        return WorkerResult::fail(fallback, path);
    }
}

WorkerResult writeFailure(int errnum, int fallback, const QString &path)
{
    // Must come before the shared mapping, which would give ERR_ACCESS_DENIED for both.
    if (errnum == EACCES || errnum == EPERM) {
        return WorkerResult::fail(Vesk::ERR_WRITE_ACCESS_DENIED, path);
    }
    return errnoFailure(errnum, fallback, path);
}

bool validPermissions(int permissions)
{
    return permissions == -1 || (permissions >= 0 && permissions <= 07777);
}

WorkerResult invalidPermissions(int permissions, const QString &path)
{
    // Bits above the mode's would be cut off, and other negative values
    // would read as almost every mode bit set.
    return WorkerResult::fail(Vesk::ERR_INTERNAL, i18n("The permissions %1 given for %2 are not a valid file mode.", QString::number(permissions), path));
}
