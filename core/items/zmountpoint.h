#ifndef ZMOUNTPOINT_H
#define ZMOUNTPOINT_H

#include "veskcore_export.h"

#include <QExplicitlySharedDataPointer>
#include <QFlags>
#include <QList>
#include <QScopedPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QDebug;
class ZMountPointPrivate;

/**
 * One mounted (or mountable) file system.
 *
 * This platform reads no mount table: possibleMountPoints() and
 * currentMountPoints() are always empty, so every lookup in them answers a
 * null pointer. The type stays complete so that callers need no special
 * cases for it.
 */
class VESKCORE_EXPORT ZMountPoint : public QSharedData
{
public:
    typedef QExplicitlySharedDataPointer<ZMountPoint> Ptr;

    /** A list of mount points with lookups by path and by device. */
    class VESKCORE_EXPORT List : public QList<Ptr>
    {
    public:
        List();
        /**
         * The mount that holds @p path: the first, in list order, whose
         * device is that of the path and whose mount point starts the path
         * (made real: canonical when it exists, else the absolute path of
         * its folder). Null when the path cannot be examined or none fits.
         */
        Ptr findByPath(const QString &path) const;
        /** The first mount of the device @p device (canonical path), or null. */
        Ptr findByDevice(const QString &device) const;
    };

    /** The details the lists are asked to fill in; ignored here. */
    enum DetailsNeededFlag {
        BasicInfoNeeded = 0,
        NeedMountOptions = 1,
        NeedRealDeviceName = 2,
    };
    Q_DECLARE_FLAGS(DetailsNeededFlags, DetailsNeededFlag)

    /** The file systems the system knows how to mount: empty on this platform. */
    static List possibleMountPoints(DetailsNeededFlags infoNeeded = BasicInfoNeeded);
    /** The file systems mounted now: empty on this platform. */
    static List currentMountPoints(DetailsNeededFlags infoNeeded = BasicInfoNeeded);

    /** What was mounted: a device or a remote source. */
    QString mountedFrom() const;
    /** The canonical path of the device. */
    QString realDeviceName() const;
    QString mountPoint() const;
    QString mountType() const;
    QStringList mountOptions() const;
    dev_t deviceId() const;

    /** Known to be a network file system, by flag or by type. */
    bool isOnNetwork() const;
    /** On the network, or of a kind that mounts on demand. */
    bool probablySlow() const;

    /** What a file system can do (values 0 to 4). */
    enum FileSystemFlag {
        SupportsChmod = 0,
        SupportsChown = 1,
        SupportsUTime = 2,
        SupportsSymlinks = 3,
        CaseInsensitive = 4,
    };
    /**
     * The first four hold except on FAT, NTFS over FUSE and SMB; names are
     * case-insensitive on FAT only. Other values answer false.
     */
    bool testFileSystemFlag(FileSystemFlag flag) const;

    ~ZMountPoint();

private:
    ZMountPoint();
    friend class ZMountPointPrivate;
    QScopedPointer<ZMountPointPrivate> d;
    Q_DISABLE_COPY(ZMountPoint)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZMountPoint::DetailsNeededFlags)

VESKCORE_EXPORT QDebug operator<<(QDebug debug, const ZMountPoint::Ptr &mp);

#endif
