/*
 * Writes an exports file into a temporary folder, makes the NFS share reader use it, and checks
 * which folders it reports as shared, first for a fixed file full of odd syntax and then as the
 * file changes on disk. The slots run in declaration order on one process-wide instance and one
 * file, so the reading tests have to come before those that rewrite it, and the last slot relies
 * on the "/srv/new" line its predecessor leaves. Changes arrive through the event loop, which is
 * why results after a write are polled.
 */
#include "vesktest.h"

#include "zconfig.h"
#include "zconfiggroup.h"
#include "zdirwatch.h"
#include "znfsshare.h"
#include "znfsshare_p.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

class tst_ZNFSShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsTheExports_data();
    void readsTheExports();
    void sharedDirectories();
    void fileChangesAreReadAgain();
    void fileReplacedOrRemoved();
    void otherPathsOnlyNotify();

private:
    QTemporaryDir m_dir;
    QString m_exports;
};

void tst_ZNFSShare::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Symbolic links in the temporary folder's path are resolved, because this exact string is
    // compared with exportsPath() and later handed to the directory watcher.
    m_exports = QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/exports");
    // A backslash at the end of a line joins it to the next: "/srv/y\" and "host(ro)" must give
    // the folder "/srv/y", not "/srv/yhost(ro)". The unclosed quote spoils its own line alone; the
    // lines after it are still read.
    QVERIFY(VeskTest::writeFile(m_exports,
                                "# /srv/commented host(rw)\n"
                                "/srv/data  host(rw)\n"
                                "\"/srv/my data\" host(ro)\n"
                                "/srv/x \\\n"
                                "   host(ro)\n"
                                "/srv/y\\\n"
                                "host(ro)\n"
                                "/srv/tab\thost(rw)\n"
                                "/srv/tabfirst\thost (rw)\n"
                                "\"/srv/broken host(rw)\n"
                                "  /srv/indented/ host\n"
                                "/srv/alone\n"
                                "\n"
                                "   \n"));
    // No "exportsFile" is configured: the system's file is taken and remembered.
    ZNFSSharePrivate::setSystemExportsFileForTesting(m_exports);
    // Has to be announced before instance() below, since the file is parsed on creation. The
    // backslash in the pattern is there because the logged text shows the line's own quotation
    // mark escaped.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ZNFSShare: Parse error: Missing quotation mark: \"\\\\\"/srv/broken host\\(rw\\)\"$")));
    QVERIFY(ZNFSShare::instance());
    QCOMPARE(ZNFSShare::instance(), ZNFSShare::instance());
    QCOMPARE(ZNFSShare::instance()->exportsPath(), m_exports);

    ZConfig config(QStringLiteral("znfsshare"));
    QCOMPARE(config.group(QStringLiteral("General")).readPathEntry("exportsFile", QString()), m_exports);
}

void tst_ZNFSShare::readsTheExports_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shared");

    QTest::newRow("blank before host") << QStringLiteral("/srv/data") << true;
    QTest::newRow("with trailing slash") << QStringLiteral("/srv/data/") << true;
    QTest::newRow("quoted with blank") << QStringLiteral("/srv/my data") << true;
    QTest::newRow("continued after blank") << QStringLiteral("/srv/x") << true;
    QTest::newRow("continued without blank") << QStringLiteral("/srv/y") << true;
    QTest::newRow("tab before host") << QStringLiteral("/srv/tab") << true;
    QTest::newRow("tab before blank") << QStringLiteral("/srv/tabfirst") << true;
    QTest::newRow("indented") << QStringLiteral("/srv/indented") << true;
    QTest::newRow("no hosts") << QStringLiteral("/srv/alone") << true;
    QTest::newRow("comment") << QStringLiteral("/srv/commented") << false;
    QTest::newRow("missing quotation mark") << QStringLiteral("/srv/broken") << false;
    QTest::newRow("host swallowed by path") << QStringLiteral("/srv/yhost(ro)") << false;
    QTest::newRow("prefix only") << QStringLiteral("/srv") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("root") << QStringLiteral("/") << false;
}

void tst_ZNFSShare::readsTheExports()
{
    QFETCH(QString, path);
    QFETCH(bool, shared);
    QCOMPARE(ZNFSShare::instance()->isDirectoryShared(path), shared);
}

void tst_ZNFSShare::sharedDirectories()
{
    QStringList folders = ZNFSShare::instance()->sharedDirectories();
    // The order of the list is left open, so it is sorted first. Entries come back with one
    // closing slash, whether the file wrote it ("/srv/indented/") or not ("/srv/data").
    folders.sort();
    QCOMPARE(folders,
             (QStringList{"/srv/alone/", "/srv/data/", "/srv/indented/", "/srv/my data/", "/srv/tab/", "/srv/tabfirst/", "/srv/x/", "/srv/y/"}));
}

void tst_ZNFSShare::fileChangesAreReadAgain()
{
    ZNFSShare *nfs = ZNFSShare::instance();
    QSignalSpy changed(nfs, &ZNFSShare::changed);
    QVERIFY(VeskTest::writeFile(m_exports, "/srv/new *(rw)\n"));
    QTRY_VERIFY(nfs->isDirectoryShared(QStringLiteral("/srv/new")));
    // One write may be noticed more than once, so the count has just a lower bound.
    QVERIFY(changed.count() >= 1);
    // The new contents replace the earlier list instead of adding to it.
    QCOMPARE(nfs->sharedDirectories(), QStringList{"/srv/new/"});
}

// Files are often replaced by a new one renamed over them, or removed and
// written again: the exports follow each of those.
void tst_ZNFSShare::fileReplacedOrRemoved()
{
    ZNFSShare *nfs = ZNFSShare::instance();
    const QString replacement = m_dir.path() + QStringLiteral("/exports.new");
    QVERIFY(VeskTest::writeFile(replacement, "/srv/renamed *(rw)\n"));
    // The C function is used because QFile::rename() refuses to overwrite an existing file, and
    // replacing the file in one step is the case under test.
    QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(m_exports).constData()) == 0);
    QTRY_VERIFY(nfs->isDirectoryShared(QStringLiteral("/srv/renamed")));
    QCOMPARE(nfs->sharedDirectories(), QStringList{"/srv/renamed/"});

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ZNFSShare: Could not open")));
    QVERIFY(QFile::remove(m_exports));
    // A file that is gone empties the list; the last known shares are not kept.
    QTRY_VERIFY(nfs->sharedDirectories().isEmpty());

    QVERIFY(VeskTest::writeFile(m_exports, "/srv/new *(rw)\n"));
    QTRY_VERIFY(nfs->isDirectoryShared(QStringLiteral("/srv/new")));
    QCOMPARE(nfs->sharedDirectories(), QStringList{"/srv/new/"});
}

void tst_ZNFSShare::otherPathsOnlyNotify()
{
    ZNFSShare *nfs = ZNFSShare::instance();
    ZDirWatch *watch = ZDirWatch::self();

    // The exports file changes unseen; then another watched path changes.
    QVERIFY(watch->stopDirScan(m_exports));
    QVERIFY(VeskTest::writeFile(m_exports, "/srv/unseen host\n"));
    const QString other = m_dir.path() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    watch->addDir(other);
    QSignalSpy changed(nfs, &ZNFSShare::changed);
    QVERIFY(VeskTest::writeFile(other + QStringLiteral("/f"), "f"));
    QTRY_VERIFY(changed.count() >= 1);
    // The signal came, yet the old contents still stand: a change elsewhere is passed on without
    // reading the exports again.
    QVERIFY(nfs->isDirectoryShared(QStringLiteral("/srv/new")));
    QVERIFY(!nfs->isDirectoryShared(QStringLiteral("/srv/unseen")));
    watch->removeDir(other);
    QVERIFY(watch->restartDirScan(m_exports));
}

VESK_TEST_MAIN(tst_ZNFSShare)

#include "tst_znfsshare.moc"
