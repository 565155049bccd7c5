/*
 * Checks the lookup and classification of mount points on hand-made ZMountPoint objects, and free
 * space figures on the real file system. mount() fills a ZMountPointPrivate and hands it to
 * create(), so type, path and device are chosen by the test and not read from the machine. The
 * lookups run on lists filled this way, because the lists of current and possible mounts are
 * expected to be empty. findByPath() also needs the real device number of a temporary folder,
 * which deviceOf() supplies.
 */
#include "vesktest.h"

#include "zdiskfreespaceinfo.h"
#include "zmountpoint.h"
#include "zmountpoint_p.h"

#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace
{
// The from argument fills both mountedFrom and realDeviceName, so the two names are equal in these
// tests. Arguments that are left out stay empty or zero.
ZMountPoint::Ptr mount(const QString &type, const QString &mountPoint = QString(), dev_t device = 0, const QString &from = QString())
{
    ZMountPointPrivate fields;
    fields.mountType = type;
    fields.mountPoint = mountPoint;
    fields.deviceId = device;
    fields.mountedFrom = from;
    fields.realDeviceName = from;
    return ZMountPointPrivate::create(fields);
}

// lstat() examines a symbolic link itself and not its target. If the call fails, the result is
// dev_t(-1).
dev_t deviceOf(const QString &path)
{
    struct stat buf;
    return ::lstat(QFile::encodeName(path).constData(), &buf) == 0 ? buf.st_dev : dev_t(-1);
}
}

class tst_ZMountPoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsAreEmpty();
    void newMountPoint();
    void fileSystemFlags_data();
    void fileSystemFlags();
    void network_data();
    void network();
    void findByPath();
    void findByDevice();
    void debugOutput();
    void freeSpaceOfExistingFolder();
    void freeSpaceOfMissingPath();
};

void tst_ZMountPoint::listsAreEmpty()
{
    QVERIFY(ZMountPoint::currentMountPoints().isEmpty());
    QVERIFY(ZMountPoint::possibleMountPoints().isEmpty());
    // Asking for more details must not make entries appear.
    QVERIFY(ZMountPoint::currentMountPoints(ZMountPoint::NeedMountOptions | ZMountPoint::NeedRealDeviceName).isEmpty());
    QVERIFY(ZMountPoint::possibleMountPoints(ZMountPoint::NeedRealDeviceName).isEmpty());
    // A search in an empty list gives a null pointer, even for "/", so callers must test the
    // result before using it.
    QVERIFY(!ZMountPoint::currentMountPoints().findByDevice(QStringLiteral("/dev/null")));
    QVERIFY(!ZMountPoint::currentMountPoints().findByPath(QStringLiteral("/")));
}

void tst_ZMountPoint::newMountPoint()
{
    // Fields that nobody sets must read as empty, with device 0, and an empty type counts as
    // neither remote nor slow.
    const ZMountPoint::Ptr mp = ZMountPointPrivate::create(ZMountPointPrivate());
    QVERIFY(mp->mountedFrom().isEmpty());
    QVERIFY(mp->realDeviceName().isEmpty());
    QVERIFY(mp->mountPoint().isEmpty());
    QVERIFY(mp->mountType().isEmpty());
    QVERIFY(mp->mountOptions().isEmpty());
    QCOMPARE(mp->deviceId(), dev_t(0));
    QVERIFY(!mp->isOnNetwork());
    QVERIFY(!mp->probablySlow());
}

void tst_ZMountPoint::fileSystemFlags_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("unixLike");
    QTest::addColumn<bool>("caseInsensitive");

    QTest::newRow("ext4") << QStringLiteral("ext4") << true << false;
    // The FAT types are the ones expected to ignore case. The NTFS and SMB rows below are false in
    // both columns: not Unix-like, yet not reported as case insensitive either.
    QTest::newRow("vfat") << QStringLiteral("vfat") << false << true;
    QTest::newRow("msdos") << QStringLiteral("msdos") << false << true;
    QTest::newRow("fat") << QStringLiteral("fat") << false << true;
    QTest::newRow("fuseblk") << QStringLiteral("fuseblk") << false << false;
    QTest::newRow("fuse.ntfs-3g") << QStringLiteral("fuse.ntfs-3g") << false << false;
    QTest::newRow("fuseblk.ntfs") << QStringLiteral("fuseblk.ntfs") << false << false;
    QTest::newRow("cifs") << QStringLiteral("cifs") << false << false;
    QTest::newRow("smb-share") << QStringLiteral("smb-share") << false << false;
    // Type names are compared with their case, so "VFAT" is not recognised and gets the same
    // answers as ext4.
    QTest::newRow("VFAT is not vfat") << QStringLiteral("VFAT") << true << false;
    QTest::newRow("nfs") << QStringLiteral("nfs") << true << false;
}

void tst_ZMountPoint::fileSystemFlags()
{
    QFETCH(QString, type);
    QFETCH(bool, unixLike);
    QFETCH(bool, caseInsensitive);

    const ZMountPoint::Ptr mp = mount(type);
    // Flag values 0 to 3 must share one answer, the unixLike column. CaseInsensitive has a column
    // of its own.
    for (int flag = 0; flag <= 3; ++flag) {
        QCOMPARE(mp->testFileSystemFlag(ZMountPoint::FileSystemFlag(flag)), unixLike);
    }
    QCOMPARE(mp->testFileSystemFlag(ZMountPoint::CaseInsensitive), caseInsensitive);
    // The value 5 must give false for each type in the table, also for ext4, where flags 0 to 3
    // are true.
    QVERIFY(!mp->testFileSystemFlag(ZMountPoint::FileSystemFlag(5)));
}

void tst_ZMountPoint::network_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("onNetwork");
    QTest::addColumn<bool>("slow");

    // A type in this list is expected to be slow as well as remote.
    for (const char *type : {"cifs", "smb3", "smbfs", "nfs", "nfs3", "nfs4", "afs", "ncpfs", "fuse.curlftpfs", "fuse.sshfs", "9p"}) {
        QTest::newRow(type) << QString::fromLatin1(type) << true << true;
    }
    // Slow does not imply remote: these automounter types and the project's own FUSE type are slow
    // without counting as network mounts.
    QTest::newRow("autofs") << QStringLiteral("autofs") << false << true;
    QTest::newRow("subfs") << QStringLiteral("subfs") << false << true;
    QTest::newRow("own fuse") << QStringLiteral("fuse.vesk-fuse") << false << true;
    QTest::newRow("ext4") << QStringLiteral("ext4") << false << false;
    QTest::newRow("NFS upper case") << QStringLiteral("NFS") << false << false;
}

void tst_ZMountPoint::network()
{
    QFETCH(QString, type);
    QFETCH(bool, onNetwork);
    QFETCH(bool, slow);

    const ZMountPoint::Ptr mp = mount(type);
    QCOMPARE(mp->isOnNetwork(), onNetwork);
    QCOMPARE(mp->probablySlow(), slow);

    // isNetFs marks a mount as remote whatever its type says. With "ext4" the type alone gives
    // false above, and the flag turns it into true.
    ZMountPointPrivate flagged;
    flagged.mountType = type;
    flagged.isNetFs = true;
    QVERIFY(ZMountPointPrivate::create(flagged)->isOnNetwork());
}

void tst_ZMountPoint::findByPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const dev_t device = deviceOf(root);

    ZMountPoint::List list;
    // The entries rule out the wrong matches one by one. "/elsewhere" has the right device but
    // does not start the path, and the tmpfs on "/" starts the path but has another device. The
    // third entry fits both. The last one fits more closely but comes later.
    list.append(mount(QStringLiteral("ext4"), QStringLiteral("/elsewhere"), device));
    list.append(mount(QStringLiteral("tmpfs"), QStringLiteral("/"), device + 1));
    list.append(mount(QStringLiteral("ext4"), QStringLiteral("/"), device));
    list.append(mount(QStringLiteral("xfs"), root, device));

    // The first mount of the device whose mount point starts the path wins.
    ZMountPoint::Ptr found = list.findByPath(root + QStringLiteral("/file-that-is-not-there"));
    QVERIFY(found);
    QCOMPARE(found->mountPoint(), QStringLiteral("/"));
    QCOMPARE(found->deviceId(), device);
    QCOMPARE(list.findByPath(root), found);

    // Here the folders above the path are missing too, and the result is null.
    QVERIFY(!list.findByPath(QStringLiteral("/no/such/folder/at/all")));
    QVERIFY(!ZMountPoint::List().findByPath(root));
}

void tst_ZMountPoint::findByDevice()
{
    ZMountPoint::List list;
    // The wanted device stands second, so a search that returned the first entry would be noticed.
    // The device numbers 1 and 2 are arbitrary, since this search goes by name.
    list.append(mount(QStringLiteral("ext4"), QStringLiteral("/a"), 1, QStringLiteral("/dev/zero")));
    list.append(mount(QStringLiteral("ext4"), QStringLiteral("/b"), 2, QStringLiteral("/dev/null")));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The link has a different path but leads to /dev/null, so it must find the same mount as the
    // device itself.
    const QString alias = dir.path() + QStringLiteral("/nulldev");
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), alias));

    QCOMPARE(list.findByDevice(QStringLiteral("/dev/null"))->mountPoint(), QStringLiteral("/b"));
    QCOMPARE(list.findByDevice(alias)->mountPoint(), QStringLiteral("/b"));
    QVERIFY(!list.findByDevice(QStringLiteral("/dev/does-not-exist")));
    QVERIFY(!list.findByDevice(QString()));
}

void tst_ZMountPoint::debugOutput()
{
    QString text;
    {
        // The QDebug writes into text, so the inner scope ends it before text is compared and
        // cleared.
        QDebug debug(&text);
        debug << mount(QStringLiteral("nfs"), QStringLiteral("/mnt"), 3, QStringLiteral("srv:/x"));
    }
    QCOMPARE(text, QStringLiteral("ZMountPoint [Mounted from: \"srv:/x\", device name: \"srv:/x\", mount point: \"/mnt\", mount type: \"nfs\"] "));

    // Without this the second message would be added after the first.
    text.clear();
    {
        QDebug debug(&text);
        debug << ZMountPoint::Ptr();
    }
    // Streaming a null pointer must print a message instead of dereferencing it.
    QCOMPARE(text, QStringLiteral("QDebug operator<< called on a null ZMountPoint::Ptr "));
}

void tst_ZMountPoint::freeSpaceOfExistingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ZDiskFreeSpaceInfo info = ZDiskFreeSpaceInfo::freeSpaceInfo(dir.path());
    QVERIFY(info.isValid());
    // The mount point stays empty even though the result is valid, so it cannot serve as a test of
    // success.
    QVERIFY(info.mountPoint().isEmpty());
    QVERIFY(info.size() > 0);
    QVERIFY(info.available() >= 0);
    QVERIFY(info.available() <= info.size());
    // Used space is whatever is not available: with a size of 100 and 30 available it is 70.
    QCOMPARE(info.used(), info.size() - info.available());

    const QStorageInfo storage(dir.path());
    // Just the total is compared with Qt's figure, as free space can change between the two calls.
    QCOMPARE(info.size(), storage.bytesTotal());

    const ZDiskFreeSpaceInfo copy = info;
    QCOMPARE(copy.size(), info.size());
    QVERIFY(copy.isValid());
}

void tst_ZMountPoint::freeSpaceOfMissingPath()
{
    const ZDiskFreeSpaceInfo info = ZDiskFreeSpaceInfo::freeSpaceInfo(QStringLiteral("/no/such/path/here"));
    // A missing path gives an invalid result whose three sizes are zero, so isValid() is what
    // separates it from a full disk.
    QVERIFY(!info.isValid());
    QCOMPARE(info.size(), qint64(0));
    QCOMPARE(info.available(), qint64(0));
    QCOMPARE(info.used(), qint64(0));

    const ZDiskFreeSpaceInfo none;
    QVERIFY(!none.isValid());
    QVERIFY(none.mountPoint().isEmpty());
    // An empty path is a failure as well and does not fall back to the current folder.
    QVERIFY(!ZDiskFreeSpaceInfo::freeSpaceInfo(QString()).isValid());
}

VESK_TEST_MAIN(tst_ZMountPoint)

#include "tst_zmountpoint.moc"
