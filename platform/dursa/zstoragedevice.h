#ifndef ZSTORAGEDEVICE_H
#define ZSTORAGEDEVICE_H

#include "brix5dursa_export.h"

#include <QSharedDataPointer>
#include <QString>

#include <functional>

class ZStorageDevicePrivate;

/**
 * The storage device that holds a file, as far as the system can tell.
 *
 * forPath() finds the device from the file's st_dev and the mount table
 * of this process (/proc/self/mountinfo). A device is encrypted when its
 * block device, or one it is built on (the "slaves" of device-mapper and
 * RAID devices), is a dm-crypt mapping: its
 * /sys/dev/block/MAJOR:MINOR/dm/uuid starts with "CRYPT-".
 *
 * Whatever cannot be told gives an invalid device: a path that cannot be
 * stat'ed, a device missing from the mount table, a file system that
 * has no block device behind it (tmpfs, overlays, network file systems).
 * Callers that keep data apart by encryption must treat an invalid device
 * as unknown, not as unencrypted.
 */
class BRIX5DURSA_EXPORT ZStorageDevice
{
public:
    /** An invalid device. */
    ZStorageDevice();
    /** A valid device with the given description, for answers made by a test seam. */
    ZStorageDevice(const QString &deviceNode, const QString &mountPoint, bool encrypted);
    ZStorageDevice(const ZStorageDevice &other);
    ZStorageDevice &operator=(const ZStorageDevice &other);
    ~ZStorageDevice();

    /** The device that holds @p path (a local path; symbolic links are followed). */
    static ZStorageDevice forPath(const QString &path);

    bool isValid() const;
    bool isEncrypted() const;
    /** The mount table's source of the file system ("/dev/sda1", "/dev/mapper/home"). */
    QString deviceNode() const;
    /** Where the file system is mounted. */
    QString mountPoint() const;
    /** The file system type of the mount table ("ext4"); empty for answers of a test seam. */
    QString fileSystemType() const;

    /**
     * Test seams. With a resolver set, forPath() answers with it instead of
     * asking the system; an empty function removes it. With a system root
     * set, the mount table and the device folders are read below it
     * ("<root>/proc/self/mountinfo", "<root>/sys/dev/block/..."), while
     * st_dev still comes from the real file; an empty root reads the real
     * ones.
     */
    using Resolver = std::function<ZStorageDevice(const QString &path)>;
    static void setResolverForTesting(const Resolver &resolver);
    static void setSystemRootForTesting(const QString &root);

private:
    QSharedDataPointer<ZStorageDevicePrivate> d;
};

#endif
