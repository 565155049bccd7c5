#ifndef ZMOUNTPOINT_P_H
#define ZMOUNTPOINT_P_H

#include "zmountpoint.h"

class ZMountPointPrivate
{
public:
    QString mountedFrom;
    QString realDeviceName;
    QString mountPoint;
    QString mountType;
    QStringList mountOptions;
    dev_t deviceId = 0;
    bool isNetFs = false;

    /**
     * A mount point with these fields. Nothing on this platform makes one,
     * but the code that reads mount points must stay testable.
     */
    VESKCORE_TESTS_EXPORT static ZMountPoint::Ptr create(const ZMountPointPrivate &fields);
};

#endif
