// What the "file" worker plug-in tells about its protocol, as the protocol
// metadata reads it from the installed plug-ins.

#include "vesktest.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"

#include <QFileInfo>

// No worker is started here: the tests compare what the protocol classes answer from the plug-in's
// metadata. record() asks by protocol name and capabilities() by URL, and both depend on the
// library paths that initTestCase() sets.
class tst_FileProtocolInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The plug-ins of this build, not the machine's.
        QCoreApplication::setLibraryPaths({VeskTest::pluginDir()});
        // When this fails QtTest skips the other tests, so a plug-in that is not found shows as
        // one clear failure instead of many wrong answers.
        QVERIFY(ZProtocolInfo::isKnownProtocol(QStringLiteral("file")));
    }

    void record()
    {
        const QString exec = ZProtocolInfo::exec(QStringLiteral("file"));
        QCOMPARE(QFileInfo(exec).fileName(), QStringLiteral("vesk_file.so"));
        QCOMPARE(ZProtocolInfo::protocolClass(QStringLiteral("file")), QStringLiteral(":local"));
        // More than one, so that several transfers of local files can run side by side; the exact
        // number is left open.
        QVERIFY(ZProtocolInfo::maxWorkers(QStringLiteral("file")) > 1);
        QVERIFY(ZProtocolInfo::determineMimetypeFromExtension(QStringLiteral("file")));
        QVERIFY(!ZProtocolInfo::isFilterProtocol(QStringLiteral("file")));
    }

    void capabilities()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp"));
        // Input and output are both of the file system type, in contrast to a stream: the protocol
        // deals in files and folders that can be listed and changed.
        QCOMPARE(ZProtocolManager::inputType(url), ZProtocolInfo::TypeFilesystem);
        QCOMPARE(ZProtocolManager::outputType(url), ZProtocolInfo::TypeFilesystem);
        QVERIFY(ZProtocolManager::supportsListing(url));
        QVERIFY(ZProtocolManager::listing(url).contains(QStringLiteral("Name")));
        QVERIFY(ZProtocolManager::supportsReading(url));
        QVERIFY(ZProtocolManager::supportsWriting(url));
        QVERIFY(ZProtocolManager::supportsMakeDir(url));
        QVERIFY(ZProtocolManager::supportsDeleting(url));
        QVERIFY(ZProtocolManager::supportsLinking(url));
        QVERIFY(ZProtocolManager::supportsMoving(url));
        QVERIFY(ZProtocolManager::supportsOpening(url));
        QVERIFY(ZProtocolManager::supportsTruncating(url));
        QVERIFY(ZProtocolManager::canCopyFromFile(url));
        QVERIFY(ZProtocolManager::canCopyToFile(url));
        QVERIFY(ZProtocolManager::canRenameFromFile(url));
        QVERIFY(ZProtocolManager::canRenameToFile(url));
        QVERIFY(ZProtocolManager::canDeleteRecursive(url));
        QVERIFY(ZProtocolManager::supportsPermissions(url));
        // A copy is named after the last part of its source URL, not after a display name that a
        // listing may carry.
        QCOMPARE(ZProtocolManager::fileNameUsedForCopying(url), ZProtocolInfo::SourceUrl);
    }
};

VESK_TEST_MAIN(tst_FileProtocolInfo)

#include "tst_fileprotocolinfo.moc"
