#include "vesktest.h"

#include "zfilesystemtype.h"

#include <QTemporaryDir>

class tst_ZFileSystemType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingPathsAreJudgedByTheirFolder();
    void procIsLocal();
    void emptyPath();
    void names();
};

void tst_ZFileSystemType::missingPathsAreJudgedByTheirFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ZFileSystemType::Type folderType = ZFileSystemType::fileSystemType(dir.path());
    QVERIFY(folderType != ZFileSystemType::Unknown);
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

VESK_TEST_MAIN(tst_ZFileSystemType)

#include "tst_zfilesystemtype.moc"
