/*
 * Holds the description of a mounted file system and answers questions about it from the stored
 * fields. The lookups in a list first bring the given path or device into canonical form and then
 * compare it with those fields, skipping null entries. What a file system can do is inferred from
 * its type string alone, without asking the system.
 */
#include "zmountpoint.h"
#include "zmountpoint_p.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace
{
bool isFatFamily(const QString &type)
{
    return type == QLatin1String("msdos") || type == QLatin1String("fat") || type == QLatin1String("vfat");
}

// Matching by substring lets longer names through as well, such as fuse.ntfs-3g; a plain fuseblk
// counts as NTFS although its name does not say so.
bool isFuseNtfs(const QString &type)
{
    return type.contains(QLatin1String("fuse.ntfs")) || type.contains(QLatin1String("fuseblk.ntfs")) || type == QLatin1String("fuseblk");
}

bool isSmbFamily(const QString &type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs") || type == QLatin1String("smb-share");
}
}

ZMountPoint::Ptr ZMountPointPrivate::create(const ZMountPointPrivate &fields)
{
    ZMountPoint::Ptr mp(new ZMountPoint);
    *mp->d = fields;
    return mp;
}

ZMountPoint::List::List() = default;

ZMountPoint::Ptr ZMountPoint::List::findByPath(const QString &path) const
{
    const QFileInfo info(path);
    QString realPath = info.canonicalFilePath();
    if (realPath.isEmpty()) {
        // canonicalFilePath() is empty for a path that does not exist, so for a missing
        // /data/new.txt the folder /data is examined instead.
        realPath = info.absolutePath();
    }
    struct stat buf;
    if (::lstat(QFile::encodeName(realPath).constData(), &buf) != 0) {
        return Ptr();
    }
    for (const Ptr &mp : *this) {
        // Both tests count: a mount at / starts every absolute path, so only the device number
        // rules it out for a file on another device, while one device mounted in two places is
        // told apart by the path.
        if (mp && mp->d->deviceId == buf.st_dev && realPath.startsWith(mp->d->mountPoint)) {
            return mp;
        }
    }
    return Ptr();
}

ZMountPoint::Ptr ZMountPoint::List::findByDevice(const QString &device) const
{
    const QString realDevice = QFileInfo(device).canonicalFilePath();
    // An empty string must not get as far as the loop, where it would equal the device name of a
    // mount that has none.
    if (realDevice.isEmpty()) {
        return Ptr();
    }
    for (const Ptr &mp : *this) {
        if (mp && (mp->d->realDeviceName == realDevice || mp->d->mountedFrom == realDevice)) {
            return mp;
        }
    }
    return Ptr();
}

ZMountPoint::ZMountPoint()
    : d(new ZMountPointPrivate)
{
}

// Defined here because QScopedPointer needs the complete private class to delete it, and the
// header only declares that class.
ZMountPoint::~ZMountPoint() = default;

ZMountPoint::List ZMountPoint::possibleMountPoints(DetailsNeededFlags)
{
    return List();
}

ZMountPoint::List ZMountPoint::currentMountPoints(DetailsNeededFlags)
{
    return List();
}

QString ZMountPoint::mountedFrom() const
{
    return d->mountedFrom;
}

QString ZMountPoint::realDeviceName() const
{
    return d->realDeviceName;
}

QString ZMountPoint::mountPoint() const
{
    return d->mountPoint;
}

QString ZMountPoint::mountType() const
{
    return d->mountType;
}

QStringList ZMountPoint::mountOptions() const
{
    return d->mountOptions;
}

dev_t ZMountPoint::deviceId() const
{
    return d->deviceId;
}

bool ZMountPoint::isOnNetwork() const
{
    if (d->isNetFs) {
        return true;
    }
    static const char *const networkTypes[] = {"cifs", "smb3", "smbfs", "nfs", "nfs3", "nfs4", "afs", "ncpfs", "fuse.curlftpfs", "fuse.sshfs", "9p"};
    for (const char *type : networkTypes) {
        if (d->mountType == QLatin1String(type)) {
            return true;
        }
    }
    return false;
}

bool ZMountPoint::probablySlow() const
{
    return isOnNetwork() || d->mountType == QLatin1String("autofs") || d->mountType == QLatin1String("subfs")
        || d->mountType == QLatin1String("fuse.vesk-fuse");
}

bool ZMountPoint::testFileSystemFlag(FileSystemFlag flag) const
{
    const QString &type = d->mountType;
    switch (flag) {
    case SupportsChmod:
    case SupportsChown:
    case SupportsUTime:
    case SupportsSymlinks:
        return !isFatFamily(type) && !isFuseNtfs(type) && !isSmbFamily(type);
    case CaseInsensitive:
        return isFatFamily(type);
    }
    return false;
}

QDebug operator<<(QDebug debug, const ZMountPoint::Ptr &mp)
{
    // Puts the caller's spacing back on return, after nospace() below has changed it.
    QDebugStateSaver saver(debug);
    if (!mp) {
        debug << "QDebug operator<< called on a null ZMountPoint::Ptr";
        return debug;
    }
    debug.nospace() << "ZMountPoint [" << "Mounted from: " << mp->mountedFrom() << ", device name: " << mp->realDeviceName()
                    << ", mount point: " << mp->mountPoint() << ", mount type: " << mp->mountType() << ']';
    return debug;
}
