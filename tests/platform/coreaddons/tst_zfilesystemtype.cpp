/*
 * Checks how paths are mapped to file system kinds, how kinds are named, and how a test can impose
 * a kind on a folder tree. Where the answer depends on the disk in use, a fresh temporary folder
 * is measured first and later results are compared with it. Types set through
 * ZFileSystemTypePrivate stay in force until cleared, so the test that sets them clears them at
 * its end.
 */
#include "vesktest.h"

#include "zfilesystemtype.h"
#include "zfilesystemtype_p.h"

#include <QTemporaryDir>

class tst_ZFileSystemType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingPathsAreJudgedByTheirFolder();
    void procIsLocal();
    void emptyPath();
    void names();
    void chosenTypes();
};

void tst_ZFileSystemType::missingPathsAreJudgedByTheirFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ZFileSystemType::Type folderType = ZFileSystemType::fileSystemType(dir.path());
    QVERIFY(folderType != ZFileSystemType::Unknown);
    // Three levels are missing here, so asking the direct parent alone would not be enough: the
    // lookup has to reach the existing temporary folder.
    QCOMPARE(ZFileSystemType::fileSystemType(dir.path() + QStringLiteral("/not/there/yet.txt")), folderType);
}

void tst_ZFileSystemType::procIsLocal()
{
    // proc has its own magic number, which is no network, FAT or FUSE kind.
    QCOMPARE(ZFileSystemType::fileSystemType(QStringLiteral("/proc/self")), ZFileSystemType::Other);
}

void tst_ZFileSystemType::emptyPath()
{
    QCOMPARE(ZFileSystemType::fileSystemType(QString()), ZFileSystemType::Unknown);
}

void tst_ZFileSystemType::names()
{
    QCOMPARE(ZFileSystemType::fileSystemName(ZFileSystemType::Nfs), QStringLiteral("NFS"));
    QCOMPARE(ZFileSystemType::fileSystemName(ZFileSystemType::Smbfs), QStringLiteral("SMB"));
    QCOMPARE(ZFileSystemType::fileSystemName(ZFileSystemType::Fat), QStringLiteral("FAT"));
    QCOMPARE(ZFileSystemType::fileSystemName(ZFileSystemType::Unknown), QStringLiteral("Unknown"));
}

// The seam that lets the copy job's suites see FAT-like file systems.
void tst_ZFileSystemType::chosenTypes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // Measured before any type is set, as the reference for paths that must stay unaffected.
    const ZFileSystemType::Type real = ZFileSystemType::fileSystemType(root);
    ZFileSystemTypePrivate::setTypeBelow(root + QStringLiteral("/fat"), ZFileSystemType::Fat);
    // The trailing slash must not matter, and this deeper entry has to win over /fat, because
    // /fat/ntfs/x lies below both.
    ZFileSystemTypePrivate::setTypeBelow(root + QStringLiteral("/fat/ntfs/"), ZFileSystemType::Ntfs);
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fat")), ZFileSystemType::Fat);
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fat/missing/file")), ZFileSystemType::Fat);
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fat/ntfs/x")), ZFileSystemType::Ntfs);
    // The path means root/other once ".." is resolved; comparing the raw prefix would give Fat.
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fat/../other")), real);
    // A sibling whose name extends the folder's is not below it.
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fatter")), real);
    // Setting the same folder again replaces its earlier type.
    ZFileSystemTypePrivate::setTypeBelow(root + QStringLiteral("/fat"), ZFileSystemType::Exfat);
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fat/y")), ZFileSystemType::Exfat);
    ZFileSystemTypePrivate::clearTypesBelow();
    QCOMPARE(ZFileSystemType::fileSystemType(root + QStringLiteral("/fat")), real);
}

VESK_TEST_MAIN(tst_ZFileSystemType)

#include "tst_zfilesystemtype.moc"
