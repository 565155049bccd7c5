/*
 * Finds the mount and block device behind a path and tells whether a dm-crypt mapping lies beneath
 * it. forPath() copies the resolver and root under a mutex; a resolver, if set, answers alone.
 * Otherwise resolveFromSystem() matches the file's device number against the parsed mount table,
 * settles on a block device and searches it and its slaves. If the path, its mount or its block
 * device cannot be determined, the answer stays invalid.
 */
#include "zstoragedevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>

class ZStorageDevicePrivate : public QSharedData
{
public:
    bool valid = false;
    bool encrypted = false;
    QString deviceNode;
    QString mountPoint;
    QString fileSystemType;
};

namespace
{
// Process-wide overrides; the mutex guards both members. An empty root leaves the absolute paths
// appended to it unchanged.
struct Seams {
    QMutex mutex;
    ZStorageDevice::Resolver resolver;
    QString root;
};

// The local static is built on first use, and the language makes that initialisation thread-safe.
Seams &seams()
{
    static Seams instance;
    return instance;
}

struct DeviceNumber {
    unsigned int major = 0;
    unsigned int minor = 0;

    // Serves both as the folder name under /sys/dev/block and as the key of the visited set: major
    // 8 and minor 1 give "8:1".
    QString text() const
    {
        return QStringLiteral("%1:%2").arg(major).arg(minor);
    }
};

bool parseDeviceNumber(const QByteArray &text, DeviceNumber *number)
{
    // Rejects a missing colon (-1) as well as an empty major part (0).
    const int colon = text.indexOf(':');
    if (colon <= 0) {
        return false;
    }
    bool majorOk = false;
    bool minorOk = false;
    number->major = text.left(colon).toUInt(&majorOk);
    // The sysfs "dev" files end in a newline, as in "253:0\n", hence the trimming. The output may
    // be partly written on failure, so callers have to check the result first.
    number->minor = text.mid(colon + 1).trimmed().toUInt(&minorOk);
    return majorOk && minorOk;
}

// The mount table writes space, tab, newline and backslash in names as
// three-digit octal escapes.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // Needs three more bytes after the backslash. For "\040" the octal digits give 32, a
        // space.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // A value that does not fit a byte, such as octal 777 (511), is no escape: the
            // backslash is then copied as it stands and the digits follow it.
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                // Skips the digits; the loop's own increment steps past the backslash.
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    // Decoding waits until the bytes are complete, since one character may span several of them.
    return QFile::decodeName(out);
}

struct MountEntry {
    DeviceNumber device;
    QString mountPoint;
    QString fileSystemType;
    QString source;
};

QVector<MountEntry> readMountTable(const QString &root)
{
    QVector<MountEntry> entries;
    QFile file(root + QLatin1String("/proc/self/mountinfo"));
    // An unreadable table gives an empty list, so the caller finds no mount and reports an invalid
    // device.
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    // The kernel writes the table in one go when it is read; a bound keeps
    // a broken table from eating memory.
    const QByteArray contents = file.read(16 * 1024 * 1024);
    for (const QByteArray &line : contents.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id, parent, major:minor, root, mount point, options, optional
        // fields..., "-", type, source, super options
        const int separator = fields.indexOf(QByteArray("-"));
        // Six fixed fields come first, so the dash is at index 6 or later. In "25 1 8:2 / / rw -
        // ext4 /dev/sda2 rw" it is at 6, with the type at 7 and the source at 8. The empty piece
        // after the last newline is dropped here too.
        if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size()) {
            continue;
        }
        MountEntry entry;
        if (!parseDeviceNumber(fields.at(2), &entry.device)) {
            continue;
        }
        entry.mountPoint = unescapeMountField(fields.at(4));
        entry.fileSystemType = unescapeMountField(fields.at(separator + 1));
        entry.source = unescapeMountField(fields.at(separator + 2));
        entries.append(entry);
    }
    return entries;
}

QString blockFolder(const QString &root, const DeviceNumber &device)
{
    return root + QLatin1String("/sys/dev/block/") + device.text();
}

// Searches depth first, sharing the visited set between branches. Answering false for a device
// seen before loses nothing: had its first visit found a mapping, the search would already have
// ended with true.
bool isCryptMapping(const QString &root, const DeviceNumber &device, QSet<QString> &visited)
{
    const QString folder = blockFolder(root, device);
    if (visited.contains(device.text()) || visited.size() > 64) {
        return false;
    }
    visited.insert(device.text());

    QFile uuid(folder + QLatin1String("/dm/uuid"));
    // Devices that are not device-mapper ones have no such file; they go straight on to their
    // slaves.
    if (uuid.open(QIODevice::ReadOnly) && uuid.read(256).startsWith("CRYPT-")) {
        return true;
    }
    // A logical volume, a RAID set or a partition table on top of an
    // encrypted mapping is encrypted too.
    const QDir slaves(folder + QLatin1String("/slaves"));
    const QStringList names = slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        // The recursion goes by number, not by name: for a volume 253:1 on a mapping 253:0, the
        // slave's "dev" file reads "253:0", whose own uuid is then checked.
        QFile dev(slaves.filePath(name) + QLatin1String("/dev"));
        DeviceNumber below;
        if (dev.open(QIODevice::ReadOnly) && parseDeviceNumber(dev.read(64), &below) && isCryptMapping(root, below, visited)) {
            return true;
        }
    }
    return false;
}

struct Answer {
    bool valid = false;
    bool encrypted = false;
    MountEntry mount;
};

Answer resolveFromSystem(const QString &path, const QString &root)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return Answer();
    }
    const DeviceNumber device{major(info.st_dev), minor(info.st_dev)};

    // Bind mounts list one device several times: the mount that holds the
    // path is the one with the longest mount point above it.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const MountEntry *found = nullptr;
    // The found pointer refers into this table, which must therefore stay unchanged until the
    // mount is copied into the answer.
    const QVector<MountEntry> table = readMountTable(root);
    for (const MountEntry &entry : table) {
        if (entry.device.major != device.major || entry.device.minor != device.minor) {
            continue;
        }
        // The added slash keeps "/home" from matching "/homework". The root mount needs its own
        // test, because "/" plus a slash would give "//".
        const bool above = canonical == entry.mountPoint || entry.mountPoint == QLatin1String("/")
            || canonical.startsWith(entry.mountPoint + QLatin1Char('/'));
        if (!found || (above && entry.mountPoint.size() > found->mountPoint.size())) {
            found = &entry;
        }
    }
    if (!found) {
        return Answer();
    }

    // File systems on several devices or subvolumes (btrfs) report an
    // anonymous st_dev: then the block device is the mount's source node.
    DeviceNumber block = device;
    if (!QFileInfo::exists(blockFolder(root, block))) {
        struct stat sourceInfo;
        // A source such as "tmpfs" is a mere label without a node, and a path that is not a block
        // device, like a folder, does not count either.
        if (!found->source.startsWith(QLatin1Char('/'))
            || ::stat(QFile::encodeName(root + found->source).constData(), &sourceInfo) != 0 || !S_ISBLK(sourceInfo.st_mode)) {
            return Answer();
        }
        // For a device node, st_rdev is the device it stands for, while st_dev is the one holding
        // the node.
        block = DeviceNumber{major(sourceInfo.st_rdev), minor(sourceInfo.st_rdev)};
        if (!QFileInfo::exists(blockFolder(root, block))) {
            return Answer();
        }
    }

    QSet<QString> visited;
    Answer answer;
    answer.valid = true;
    answer.encrypted = isCryptMapping(root, block, visited);
    answer.mount = *found;
    return answer;
}
}

ZStorageDevice::ZStorageDevice()
    : d(new ZStorageDevicePrivate)
{
}

// Leaves the file system type empty; forPath() fills it in afterwards for answers from the system.
ZStorageDevice::ZStorageDevice(const QString &deviceNode, const QString &mountPoint, bool encrypted)
    : d(new ZStorageDevicePrivate)
{
    d->valid = true;
    d->encrypted = encrypted;
    d->deviceNode = deviceNode;
    d->mountPoint = mountPoint;
}

ZStorageDevice::ZStorageDevice(const ZStorageDevice &other) = default;
ZStorageDevice &ZStorageDevice::operator=(const ZStorageDevice &other) = default;
ZStorageDevice::~ZStorageDevice() = default;

ZStorageDevice ZStorageDevice::forPath(const QString &path)
{
    Resolver resolver;
    QString root;
    {
        // The lock covers only the copying. The resolver runs after its release, so it may itself
        // call forPath() or the setters without a deadlock.
        QMutexLocker locker(&seams().mutex);
        resolver = seams().resolver;
        root = seams().root;
    }
    if (resolver) {
        return resolver(path);
    }
    const Answer answer = resolveFromSystem(path, root);
    if (!answer.valid) {
        return ZStorageDevice();
    }
    ZStorageDevice device(answer.mount.source, answer.mount.mountPoint, answer.encrypted);
    device.d->fileSystemType = answer.mount.fileSystemType;
    return device;
}

bool ZStorageDevice::isValid() const
{
    return d->valid;
}

bool ZStorageDevice::isEncrypted() const
{
    return d->encrypted;
}

QString ZStorageDevice::deviceNode() const
{
    return d->deviceNode;
}

QString ZStorageDevice::mountPoint() const
{
    return d->mountPoint;
}

QString ZStorageDevice::fileSystemType() const
{
    return d->fileSystemType;
}

// Calls to forPath() that have already taken their copy finish with the previous resolver.
void ZStorageDevice::setResolverForTesting(const Resolver &resolver)
{
    QMutexLocker locker(&seams().mutex);
    seams().resolver = resolver;
}

void ZStorageDevice::setSystemRootForTesting(const QString &root)
{
    QMutexLocker locker(&seams().mutex);
    seams().root = root;
}
