#ifndef VESK_FILE_FILEERROR_H
#define VESK_FILE_FILEERROR_H

#include "workerresult.h"

class QString;

/**
 * The failure for the system error @p errnum on @p path: the errors that
 * mean the same for every operation (missing, access denied, disk full,
 * read-only file system, link loops, out of memory) get their own code,
 * every other one @p fallback.
 */
Vesk::WorkerResult errnoFailure(int errnum, int fallback, const QString &path);

/** As errnoFailure(), but access denied reads as denied write access. */
Vesk::WorkerResult writeFailure(int errnum, int fallback, const QString &path);

/** Whether @p permissions are mode bits (0 to 07777), or -1 for none given. */
bool validPermissions(int permissions);

/** The refusal of @p permissions given for @p path that validPermissions() rejects. */
Vesk::WorkerResult invalidPermissions(int permissions, const QString &path);

#endif
