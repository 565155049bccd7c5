#ifndef ZDISKFREESPACEINFO_H
#define ZDISKFREESPACEINFO_H

#include "veskcore_export.h"

#include <QSharedDataPointer>
#include <QString>

class ZDiskFreeSpaceInfoPrivate;

/**
 * Size and free space of the file system that holds a path, measured once
 * when the value is made (implicitly shared).
 */
class VESKCORE_EXPORT ZDiskFreeSpaceInfo
{
public:
    /** An invalid value: no mount point, both sizes 0. */
    ZDiskFreeSpaceInfo();
    ZDiskFreeSpaceInfo(const ZDiskFreeSpaceInfo &other);
    ZDiskFreeSpaceInfo &operator=(const ZDiskFreeSpaceInfo &other);
    ~ZDiskFreeSpaceInfo();

    /** False when the file system could not be examined. */
    bool isValid() const;
    /**
     * The mount point of the file system. Empty on this platform, which
     * reads no mount table.
     */
    QString mountPoint() const;
    /** Total size in bytes. */
    qint64 size() const;
    /** Bytes that an unprivileged user may still fill. */
    qint64 available() const;
    /** size() minus available(). */
    qint64 used() const;

    /** Measures the file system that holds @p path. */
    static ZDiskFreeSpaceInfo freeSpaceInfo(const QString &path);

private:
    friend class ZDiskFreeSpaceInfoPrivate;
    QSharedDataPointer<ZDiskFreeSpaceInfoPrivate> d;
};

#endif
