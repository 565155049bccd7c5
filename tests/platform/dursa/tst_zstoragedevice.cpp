// Storage devices from a made-up mount table and device tree below a test
// root; st_dev comes from the suite's real temporary folder.

#include "vesktest.h"
#include "zstoragedevice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

// Each test builds its own tree of proc and sys files and points ZStorageDevice at it. The queried
// folder m_files is real, and its device number is the key that links it to the made-up tables.
class tst_ZStorageDevice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    QString m_number; // MAJOR:MINOR of m_files

    // The path starts with a slash and is appended to the root, so system paths can be written
    // here just as they appear on a real machine.
    bool write(const QString &root, const QString &path, const QByteArray &contents)
    {
        return VeskTest::writeFile(root + path, contents);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(m_files.path()).constData(), &info), 0);
        // Both the mount table and /sys/dev/block name a device as MAJOR:MINOR in decimal, so the
        // number is formatted once in that form.
        m_number = QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
    }

    // Runs after every test function and every table row. The root and the resolver are static
    // settings, and without this reset one row's tree would answer for the next test.
    void cleanup()
    {
        ZStorageDevice::setSystemRootForTesting(QString());
        ZStorageDevice::setResolverForTesting({});
    }

    void fromTheTables_data()
    {
        QTest::addColumn<QString>("mountSource");
        QTest::addColumn<bool>("inMountTable");
        // "plain", "crypt", "crypt below" (a volume on a crypt mapping), "none" (no block device)
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("encrypted");

        // Qt Test stores a plain string literal in a row as a QString, so these values fit the
        // QString columns.
        QTest::newRow("plain disk") << "/dev/sda1" << true << "plain" << true << false;
        QTest::newRow("crypt mapping") << "/dev/mapper/home" << true << "crypt" << true << true;
        QTest::newRow("volume on a crypt mapping") << "/dev/mapper/vg-home" << true << "crypt below" << true << true;
        QTest::newRow("volume on a plain disk") << "/dev/mapper/vg-data" << true << "lvm on plain" << true << false;
        // The table does list this mount, but no block device entry is written for its number, and
        // that alone makes the result invalid.
        QTest::newRow("memory file system") << "tmpfs" << true << "none" << false << false;
        QTest::newRow("not in the mount table") << "/dev/sda1" << false << "plain" << false << false;
    }
    void fromTheTables()
    {
        QFETCH(QString, mountSource);
        QFETCH(bool, inMountTable);
        QFETCH(QString, device);
        QFETCH(bool, valid);
        QFETCH(bool, encrypted);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The other number leaves the table without a line for the folder's device, so the lookup
        // must fail although the block device exists.
        const QString number = inMountTable ? m_number : QStringLiteral("250:250");
        // The first line has no optional field before the lone dash and the second has shared:1,
        // so the file system type can only be found by looking for the dash, not by counting
        // fields. The last line has too few fields and must be skipped without spoiling the
        // others.
        const QByteArray table = "22 1 0:21 / /proc rw - proc proc rw\n"
                                 "29 1 " + number.toLatin1() + " / / rw,relatime shared:1 - ext4 " + mountSource.toLatin1() + " rw\n"
                                 "broken line\n";
        QVERIFY(write(root.path(), "/proc/self/mountinfo", table));
        const QString block = "/sys/dev/block/" + m_number;
        if (device == "plain") {
            QVERIFY(write(root.path(), block + "/size", "100"));
        } else if (device == "crypt") {
            // The device mapper puts the kind of mapping at the start of the uuid, and CRYPT-
            // marks an encrypted one.
            QVERIFY(write(root.path(), block + "/dm/uuid", "CRYPT-LUKS2-0123-home"));
        } else if (device == "crypt below" || device == "lvm on plain") {
            // The volume's own uuid says only LVM, so the answer lies one level down. The walk
            // goes from the folder's number to slaves/dm-0/dev, reads 254:0 there and finds the
            // uuid of that device: CRYPT-... in one row, part1 in the other.
            QVERIFY(write(root.path(), block + "/dm/uuid", "LVM-abcdef"));
            // The number ends in a newline, as sysfs files do, which must be removed before it can
            // serve as a folder name.
            QVERIFY(write(root.path(), block + "/slaves/dm-0/dev", "254:0\n"));
            QVERIFY(write(root.path(), "/sys/dev/block/254:0/dm/uuid", device == "crypt below" ? "CRYPT-LUKS2-4567-disk" : "part1"));
            // A loop in the tree must not hang the walk.
            QVERIFY(write(root.path(), "/sys/dev/block/254:0/slaves/back/dev", m_number.toLatin1()));
        }
        ZStorageDevice::setSystemRootForTesting(root.path());

        const ZStorageDevice found = ZStorageDevice::forPath(m_files.path());
        QCOMPARE(found.isValid(), valid);
        QCOMPARE(found.isEncrypted(), encrypted);
        // The details are compared only for a valid device, since the other rows expect none.
        if (valid) {
            QCOMPARE(found.deviceNode(), mountSource);
            QCOMPARE(found.mountPoint(), QStringLiteral("/"));
            QCOMPARE(found.fileSystemType(), QStringLiteral("ext4"));
        }
    }

    void escapedMountPoint()
    {
        QTemporaryDir root;
        // The kernel writes a blank in a mount point as \040, octal for 32, because blanks
        // separate the fields. It has to be decoded after the line is split, or "/my disk" would
        // fall into two fields.
        QVERIFY(write(root.path(), "/proc/self/mountinfo", "29 1 " + m_number.toLatin1() + " / /my\\040disk rw - ext4 /dev/sdb1 rw\n"));
        // Without an entry for the block device the result would be invalid and the mount point
        // could not be checked.
        QVERIFY(write(root.path(), "/sys/dev/block/" + m_number + "/size", "1"));
        ZStorageDevice::setSystemRootForTesting(root.path());
        QCOMPARE(ZStorageDevice::forPath(m_files.path()).mountPoint(), QStringLiteral("/my disk"));
    }

    void unknownPathsAreInvalid()
    {
        // No test root is set at this point, so these two lookups use the real system and must
        // fail on the path itself.
        QVERIFY(!ZStorageDevice::forPath(m_files.filePath("missing")).isValid());
        QVERIFY(!ZStorageDevice::forPath(QString()).isValid());
        QTemporaryDir root; // no mount table at all
        ZStorageDevice::setSystemRootForTesting(root.path());
        QVERIFY(!ZStorageDevice::forPath(m_files.path()).isValid());
    }

    void resolverAnswers()
    {
        // An installed resolver answers instead of the tables. The folder m_files exists, yet it
        // is invalid here because the resolver returns a default ZStorageDevice for it.
        ZStorageDevice::setResolverForTesting([](const QString &path) {
            return path == QLatin1String("/secret") ? ZStorageDevice("/dev/mapper/s", "/secret", true) : ZStorageDevice();
        });
        QVERIFY(ZStorageDevice::forPath("/secret").isEncrypted());
        QVERIFY(!ZStorageDevice::forPath(m_files.path()).isValid());
        ZStorageDevice::setResolverForTesting({});
        // The real system: the answer is whatever it is, but never a crash.
        ZStorageDevice::forPath(m_files.path());
    }
};

VESK_TEST_MAIN(tst_ZStorageDevice)

#include "tst_zstoragedevice.moc"
