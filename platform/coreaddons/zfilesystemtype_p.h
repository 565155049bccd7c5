#ifndef ZFILESYSTEMTYPE_P_H
#define ZFILESYSTEMTYPE_P_H

#include "brix5coreaddons_export.h"
#include "zfilesystemtype.h"

#include <QString>

/**
 * For test suites only: FAT, NTFS and exFAT cannot be mounted where the
 * suites run, yet the copy job must be seen to treat them as they are.
 */
namespace ZFileSystemTypePrivate
{
/**
 * From now on fileSystemType() answers @p type for @p folder and every
 * path below it, existing or not. The deepest chosen folder that holds
 * a path decides; for the same folder, the later call. Callable from any
 * thread.
 */
BRIX5COREADDONS_TESTS_EXPORT void setTypeBelow(const QString &folder, ZFileSystemType::Type type);

/** Forgets every type set by setTypeBelow(). */
BRIX5COREADDONS_TESTS_EXPORT void clearTypesBelow();
}

#endif
