/*
 * Finds the kind of file system behind a path by asking statfs(2) and translating the magic number
 * it answers. A lookup cleans the path, then tries a process-wide list of chosen folders; when
 * none of them holds the path it asks the kernel, climbing towards the root while the path does
 * not exist. The list is guarded by its own mutex, which is released before statfs is called, so a
 * slow mount does not block other threads on it.
 */
#include "zfilesystemtype.h"
#include "zfilesystemtype_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <utility>

#include <errno.h>
#include <sys/vfs.h>

namespace
{
// Magic numbers of statfs(2); not every C library names them all.
enum : unsigned long {
    NfsMagic = 0x6969,
    SmbMagic = 0x517B,
    CifsMagic = 0xFF534D42,
    Smb2Magic = 0xFE534D42,
    MsdosMagic = 0x4D44,
    RamfsMagic = 0x858458F6,
    TmpfsMagic = 0x01021994,
    NtfsMagic = 0x5346544E,
    Ntfs3Magic = 0x7366746E,
    ExfatMagic = 0x2011BAB0,
    FuseMagic = 0x65735546,
    FuseCtlMagic = 0x65735543,
};

ZFileSystemType::Type typeOfMagic(unsigned long magic)
{
    switch (magic) {
    case NfsMagic:
        return ZFileSystemType::Nfs;
    case SmbMagic:
    case CifsMagic:
    case Smb2Magic:
        return ZFileSystemType::Smbfs;
    case MsdosMagic:
        return ZFileSystemType::Fat;
    case RamfsMagic:
    case TmpfsMagic:
        return ZFileSystemType::Ramfs;
    case NtfsMagic:
    case Ntfs3Magic:
        return ZFileSystemType::Ntfs;
    case ExfatMagic:
        return ZFileSystemType::Exfat;
    case FuseMagic:
    case FuseCtlMagic:
        return ZFileSystemType::Fuse;
    default:
        return ZFileSystemType::Other;
    }
}

struct ChosenTypes {
    QMutex mutex;
    // Folders (cleaned, absolute) with the type answered below them.
    QVector<std::pair<QString, ZFileSystemType::Type>> folders;
    // True exactly while folders has entries; changed together with it under the mutex.
    bool any = false;
};

ChosenTypes &chosenTypes()
{
    static ChosenTypes types;
    return types;
}

// The type a test chose for @p path, the deepest folder's when several hold it.
bool chosenType(const QString &path, ZFileSystemType::Type *type)
{
    ChosenTypes &types = chosenTypes();
    QMutexLocker locker(&types.mutex);
    // Without chosen folders the lookup ends here, before any string is built or compared.
    if (!types.any) {
        return false;
    }
    int best = -1;
    for (const auto &folder : qAsConst(types.folders)) {
        // The added slash lets "/mnt/a" hold "/mnt/a/x" but not "/mnt/ab". The root already ends
        // in one, and "//" would match no cleaned path.
        const bool below = path == folder.first || path.startsWith(folder.first == QLatin1String("/") ? folder.first : folder.first + QLatin1Char('/'));
        // All folders that match are prefixes of the same path, so the longer one is the deeper.
        // An equal length means the same folder again, and >= lets the later entry win, since
        // setTypeBelow() appends without replacing.
        if (below && folder.first.size() >= best) {
            best = folder.first.size();
            *type = folder.second;
        }
    }
    return best >= 0;
}
}

void ZFileSystemTypePrivate::setTypeBelow(const QString &folder, ZFileSystemType::Type type)
{
    ChosenTypes &types = chosenTypes();
    QMutexLocker locker(&types.mutex);
    // Cleaned in the same way as the path in fileSystemType(); the plain prefix comparison depends
    // on both having that form.
    types.folders.append({QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), type});
    types.any = true;
}

void ZFileSystemTypePrivate::clearTypesBelow()
{
    ChosenTypes &types = chosenTypes();
    QMutexLocker locker(&types.mutex);
    types.folders.clear();
    types.any = false;
}

ZFileSystemType::Type ZFileSystemType::fileSystemType(const QString &path)
{
    if (path.isEmpty()) {
        return Unknown;
    }
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    Type chosen;
    if (chosenType(probe, &chosen)) {
        return chosen;
    }
    for (;;) {
        struct statfs buf;
        int rc;
        const QByteArray encoded = QFile::encodeName(probe);
        // A signal can interrupt the call, which says nothing about the path, so it is repeated.
        do {
            rc = statfs(encoded.constData(), &buf);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            // f_type is signed on some platforms; the magic numbers are 32-bit.
            return typeOfMagic(static_cast<unsigned long>(buf.f_type) & 0xFFFFFFFFUL);
        }
        // Only a missing or non-folder component leads to the parent. Other errors, such as a
        // denied access, end in Unknown, because the parent may lie on another file system.
        if (errno != ENOENT && errno != ENOTDIR) {
            return Unknown;
        }
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || probe == QLatin1String("/")) {
            return Unknown;
        }
        // "/a/b" becomes "/a" and then "/"; left(0) would give an empty path instead of the root.
        probe = slash == 0 ? QStringLiteral("/") : probe.left(slash);
    }
}

QString ZFileSystemType::fileSystemName(Type type)
{
    switch (type) {
    case Nfs:
        return QCoreApplication::translate("ZFileSystemType", "NFS");
    case Smbfs:
        return QCoreApplication::translate("ZFileSystemType", "SMB");
    case Fat:
        return QCoreApplication::translate("ZFileSystemType", "FAT");
    case Ramfs:
        return QCoreApplication::translate("ZFileSystemType", "RAMFS");
    case Other:
        return QCoreApplication::translate("ZFileSystemType", "Other");
    case Ntfs:
        return QCoreApplication::translate("ZFileSystemType", "NTFS");
    case Exfat:
        return QCoreApplication::translate("ZFileSystemType", "ExFAT");
    case Fuse:
        return QCoreApplication::translate("ZFileSystemType", "FUSE");
    // Has no default case: a value outside the enum also falls through to the last return.
    case Unknown:
        break;
    }
    return QCoreApplication::translate("ZFileSystemType", "Unknown");
}
