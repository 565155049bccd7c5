#ifndef ZFILESYSTEMTYPE_H
#define ZFILESYSTEMTYPE_H

#include "brix5coreaddons_export.h"

#include <QString>

/**
 * The kind of file system that holds a path, for callers that must treat
 * network file systems as slow or FAT-like file systems as restricted.
 */
namespace ZFileSystemType
{
enum Type {
    Unknown = 0,
    /** NFS, on the network. */
    Nfs = 1,
    /** SMB/CIFS, on the network. */
    Smbfs = 2,
    /** FAT and VFAT. */
    Fat = 3,
    /** File systems in memory (ramfs, tmpfs). */
    Ramfs = 4,
    /** Any other known, local file system. */
    Other = 5,
    Ntfs = 6,
    Exfat = 7,
    /** A FUSE file system, whatever serves it. */
    Fuse = 8,
};

/**
 * The file system of @p path. A path that does not exist (yet) is judged
 * by its nearest existing parent folder, so that the answer also holds for
 * a file about to be created. Unknown when nothing on the path exists.
 */
BRIX5COREADDONS_EXPORT Type fileSystemType(const QString &path);

/** A short name to show for @p type ("NFS", "FAT", ...). */
BRIX5COREADDONS_EXPORT QString fileSystemName(Type type);
}

#endif
