/*
 * Measures a file system with one statvfs() call and copies the results into a shared value that
 * the getters only read. The factory looks up the mount point first, then fills in the byte
 * counts, and marks the value valid only when the call succeeded.
 */
#include "zdiskfreespaceinfo.h"
#include "zmountpoint.h"

#include <QFile>
#include <QSharedData>

#include <errno.h>
#include <sys/statvfs.h>

class ZDiskFreeSpaceInfoPrivate : public QSharedData
{
public:
    bool valid = false;
    QString mountPoint;
    qint64 size = 0;
    qint64 available = 0;
};

ZDiskFreeSpaceInfo::ZDiskFreeSpaceInfo()
    : d(new ZDiskFreeSpaceInfoPrivate)
{
}

ZDiskFreeSpaceInfo::ZDiskFreeSpaceInfo(const ZDiskFreeSpaceInfo &other) = default;
ZDiskFreeSpaceInfo &ZDiskFreeSpaceInfo::operator=(const ZDiskFreeSpaceInfo &other) = default;
ZDiskFreeSpaceInfo::~ZDiskFreeSpaceInfo() = default;

bool ZDiskFreeSpaceInfo::isValid() const
{
    return d->valid;
}

QString ZDiskFreeSpaceInfo::mountPoint() const
{
    return d->mountPoint;
}

qint64 ZDiskFreeSpaceInfo::size() const
{
    return d->size;
}

qint64 ZDiskFreeSpaceInfo::available() const
{
    return d->available;
}

qint64 ZDiskFreeSpaceInfo::used() const
{
    return d->size - d->available;
}

ZDiskFreeSpaceInfo ZDiskFreeSpaceInfo::freeSpaceInfo(const QString &path)
{
    ZDiskFreeSpaceInfo info;
    const ZMountPoint::Ptr mp = ZMountPoint::currentMountPoints().findByPath(path);
    if (mp) {
        info.d->mountPoint = mp->mountPoint();
    }
    // Without a mount entry the path itself is probed, which statvfs() accepts as well.
    const QString probe = info.d->mountPoint.isEmpty() ? path : info.d->mountPoint;

    struct statvfs buf;
    int rc;
    do {
        // A signal may interrupt the call, so EINTR repeats it; another error leaves both sizes 0.
        rc = ::statvfs(QFile::encodeName(probe).constData(), &buf);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        // Blocks become bytes: 1000 blocks of 4096 give 4096000.
        info.d->available = qint64(buf.f_frsize) * qint64(buf.f_bavail);
        info.d->size = qint64(buf.f_frsize) * qint64(buf.f_blocks);
        info.d->valid = true;
    }
    return info;
}
