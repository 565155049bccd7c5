#ifndef ZLIBEXEC_H
#define ZLIBEXEC_H

#include "brix5coreaddons_export.h"

#include <QString>
#include <QStringList>

/**
 * Where helper programs live: beside the running program in a build tree,
 * in the libexec folder of a relocated installation, or in the one of the
 * installation prefix.
 */
namespace ZLibexec
{
/**
 * The folders to search for @p relativePath, in order: the program's
 * folder + "/../lib/libexec/" + path, + "/../libexec/" + path, the
 * program's folder itself, then the installation's libexec folder + "/" +
 * path. An absolute path is its own first candidate, followed by the
 * program's folder. Without an application object the program-relative
 * candidates are left out.
 */
BRIX5COREADDONS_EXPORT QStringList pathCandidates(const QString &relativePath);

/**
 * The first of pathCandidates() that exists, not counting the program's
 * folder itself; an empty string when there is none.
 */
BRIX5COREADDONS_EXPORT QString path(const QString &relativePath);

/**
 * @p relativePath resolved against the folder of the shared object that
 * holds @p address (a function or variable of it), so that a library finds
 * the helpers installed beside it. An absolute path, or an address that
 * belongs to no loaded object, gives @p relativePath unchanged.
 */
BRIX5COREADDONS_EXPORT QString pathFromAddress(const QString &relativePath, void *address);
}

#endif
