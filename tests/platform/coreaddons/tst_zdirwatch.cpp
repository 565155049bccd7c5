/*
 * Checks which changes ZDirWatch reports for watched files and folders, by changing a temporary
 * folder and comparing the signals that follow. Reports arrive through the event loop, so several
 * file operations in a row reach the watcher as one backlog, and the QTRY macros let the loop run
 * until the expected report is in. To show that something is not reported, a test waits for a
 * later change, or for a second watcher on the same folder, before it looks. Each test has its own
 * folder, and reports are compared by exact path.
 */
#include "vesktest.h"

#include "zdirwatch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
// Takes the first argument of each recorded signal, in order of arrival. It suits the three
// ZDirWatch signals, whose first argument is the path.
QStringList paths(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &args : spy) {
        result.append(args.at(0).toString());
    }
    return result;
}

// True only if the file opened and took all the data. The file is closed on return, so the write
// has reached the file system by then.
bool append(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(data) == data.size();
}

// Records every report of one watcher, in order, as "kind:path".
class Recorder : public QObject
{
public:
    explicit Recorder(ZDirWatch *watch)
    {
        // Passing this as context ends the connection along with the recorder, so a watcher that
        // lives longer does not write into a dead log.
        connect(watch, &ZDirWatch::dirty, this, [this](const QString &p) {
            log.append(QLatin1String("dirty:") + p);
        });
        connect(watch, &ZDirWatch::created, this, [this](const QString &p) {
            log.append(QLatin1String("created:") + p);
        });
        connect(watch, &ZDirWatch::deleted, this, [this](const QString &p) {
            log.append(QLatin1String("deleted:") + p);
        });
    }
    QStringList log;
};
}

class tst_ZDirWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void folderReportsItsEntryList();
    void watchFilesReportsEntries();
    void fileContentsReportEntriesAlone();
    void burstComesOverSeveralTurns();
    void folderDeletedAndCreatedAgain();
    void folderMovedAway();
    void folderReplacedBeforeWeLook();
    void missingPathReportsCreation();
    void fileWrittenReplacedDeletedRecreated();
    void subFoldersAreWatched();
    void subFolderReplacedByRename();
    void addsAreCounted();
    void stoppedScanReportsOnceOnRestart();
    void pathsAreCleaned();
    void processWideWatcher();

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_root;
};

// Replacing the pointer deletes the previous test's folder. The root is made canonical because
// reports are compared as text: if the temporary folder lay behind a symbolic link, the same place
// could have two spellings.
void tst_ZDirWatch::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_root = QFileInfo(m_dir->path()).canonicalFilePath();
}

void tst_ZDirWatch::folderReportsItsEntryList()
{
    ZDirWatch watch;
    QVERIFY(watch.isValid());
    const QString folder = m_root + QStringLiteral("/d");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/a.txt");
    QVERIFY(VeskTest::writeFile(file, "1"));
    // Added only after the folder and its file are made, so that setting them up causes no report.
    watch.addDir(folder);
    QVERIFY(watch.contains(folder));
    Recorder rec(&watch);

    // Writing an entry is not a change of the folder's entry list; the
    // creation that follows is, and shows that the write came through first.
    QVERIFY(append(file, "2"));
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/b.txt"), "x"));
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});

    rec.log.clear();
    QVERIFY(QFile::rename(file, folder + QStringLiteral("/c.txt")));
    // Renaming touches two names in the folder, yet a single report is expected.
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});

    rec.log.clear();
    QVERIFY(QFile::remove(folder + QStringLiteral("/b.txt")));
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});

    rec.log.clear();
    // A change to the folder's own permissions counts as a change of the folder.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});
}

void tst_ZDirWatch::watchFilesReportsEntries()
{
    ZDirWatch watch;
    const QString folder = m_root;
    watch.addDir(folder, ZDirWatch::WatchFiles);
    Recorder rec(&watch);

    const QString file = folder + QStringLiteral("/new.txt");
    // Opening creates the file, and it is kept open so that the creation is seen apart from the
    // write further down.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QTRY_VERIFY(rec.log.contains(QLatin1String("created:") + file));
    QVERIFY(rec.log.contains(QLatin1String("dirty:") + folder));
    // First and last position agree only if the entry occurs exactly once.
    QCOMPARE(rec.log.indexOf(QLatin1String("created:") + file), rec.log.lastIndexOf(QLatin1String("created:") + file));

    rec.log.clear();
    f.write("data");
    f.close();
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + file));
    QVERIFY(!rec.log.contains(QLatin1String("created:") + file));

    rec.log.clear();
    QVERIFY(QFile::remove(file));
    QTRY_VERIFY(rec.log.contains(QLatin1String("deleted:") + file));
    QVERIFY(rec.log.contains(QLatin1String("dirty:") + folder));
}

// More notifications than one read takes: the thread gets back to its
// event loop between them, and every one is reported in the end.
void tst_ZDirWatch::fileContentsReportEntriesAlone()
{
    ZDirWatch watch;
    const QString folder = m_root;
    const QString file = folder + QStringLiteral("/download");
    QVERIFY(VeskTest::writeFile(file, "start"));
    watch.addDir(folder, ZDirWatch::WatchFileContents);
    Recorder rec(&watch);

    QVERIFY(append(file, " more"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + file));
    // The exact comparison shows that a write in this mode names the file and leaves the folder
    // out.
    QCOMPARE(rec.log, QStringList{QLatin1String("dirty:") + file});

    // The entry list changes as in the folder's own mode: the folder alone.
    rec.log.clear();
    const QString other = folder + QStringLiteral("/other");
    QVERIFY(VeskTest::writeFile(other, "x"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + folder));
    QVERIFY(rec.log.filter(QStringLiteral("created:")).isEmpty());
    rec.log.clear();
    QVERIFY(QFile::remove(other));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + folder));
    QVERIFY(rec.log.filter(QStringLiteral("deleted:")).isEmpty());
}

// Creates 2000 files without returning to the event loop, so that a large backlog is waiting when
// the watcher first reads.
void tst_ZDirWatch::burstComesOverSeveralTurns()
{
    ZDirWatch watch;
    const QString folder = m_root;
    watch.addDir(folder, ZDirWatch::WatchFiles);
    QSignalSpy created(&watch, &ZDirWatch::created);

    const int count = 2000;
    // A notification carries the name of the entry, so long names let fewer of them fit into one
    // read.
    const QString stem = folder + QStringLiteral("/a-name-long-enough-to-fill-the-notification-buffer-sooner-");
    for (int i = 0; i < count; ++i) {
        QFile file(stem + QString::number(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QTRY_VERIFY(created.count() > 0);
    // Some but not all reports are in at this point, which shows that the watcher gives control
    // back between batches instead of working off the backlog in one go.
    QVERIFY2(created.count() < count, qPrintable(QString::number(created.count())));
    QTRY_COMPARE(created.count(), count);
    // As many different paths as reports: no file was reported twice in place of another.
    QCOMPARE(paths(created).toSet().size(), count);
}

void tst_ZDirWatch::folderDeletedAndCreatedAgain()
{
    ZDirWatch watch;
    const QString folder = m_root + QStringLiteral("/gone");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/x"), "x"));
    watch.addDir(folder);
    QSignalSpy deleted(&watch, &ZDirWatch::deleted);
    QSignalSpy created(&watch, &ZDirWatch::created);

    QVERIFY(QDir(folder).removeRecursively());
    QTRY_COMPARE(paths(deleted), QStringList{folder});
    // A path added by the caller stays registered after its folder is gone, which is what makes
    // the creation report below possible.
    QVERIFY(watch.contains(folder));

    QVERIFY(QDir().mkpath(folder));
    QTRY_COMPARE(paths(created), QStringList{folder});

    // Watched again on the new folder.
    QSignalSpy dirty(&watch, &ZDirWatch::dirty);
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/y"), "y"));
    QTRY_COMPARE(paths(dirty), QStringList{folder});
    QCOMPARE(deleted.count(), 1);
}

void tst_ZDirWatch::folderMovedAway()
{
    ZDirWatch watch;
    const QString folder = m_root + QStringLiteral("/src");
    QVERIFY(QDir().mkpath(folder));
    watch.addDir(folder);
    QSignalSpy deleted(&watch, &ZDirWatch::deleted);
    QSignalSpy dirty(&watch, &ZDirWatch::dirty);

    QVERIFY(QDir().rename(folder, m_root + QStringLiteral("/dst")));
    QTRY_COMPARE(paths(deleted), QStringList{folder});

    // What happens at the new place is none of the old path's business.
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/dst/z"), "z"));
    QVERIFY(QDir().mkpath(folder));
    // This spy still catches the creation, although the folder already exists: reports need the
    // event loop, which has not run since mkpath().
    QSignalSpy created(&watch, &ZDirWatch::created);
    QTRY_COMPARE(paths(created), QStringList{folder});
    QVERIFY(!paths(dirty).contains(folder));
}

void tst_ZDirWatch::folderReplacedBeforeWeLook()
{
    // The watched folder goes and another takes its name before the
    // watcher reads its notifications: the entries there are others now.
    ZDirWatch watch;
    const QString folder = m_root + QStringLiteral("/site");
    const QString next = m_root + QStringLiteral("/site.new");
    const QString old = m_root + QStringLiteral("/site.old");
    QVERIFY(QDir().mkpath(folder));
    // The folder "site.new" is not made beforehand, so this relies on writeFile() creating missing
    // parents.
    QVERIFY(VeskTest::writeFile(next + QStringLiteral("/index"), "new"));
    watch.addDir(folder);
    Recorder rec(&watch);

    // Both renames happen before the event loop runs, so the watcher finds the name in use again.
    // One dirty report is expected, not a deletion followed by a creation.
    QVERIFY(QDir().rename(folder, old));
    QVERIFY(QDir().rename(next, folder));
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});

    // Watched on the folder that now has the name, not on the one that left.
    rec.log.clear();
    QVERIFY(VeskTest::writeFile(old + QStringLiteral("/stale"), "x"));
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/fresh"), "y"));
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});
}

void tst_ZDirWatch::missingPathReportsCreation()
{
    ZDirWatch watch;
    const QString folder = m_root + QStringLiteral("/a/b/c");
    const QString file = m_root + QStringLiteral("/p/q/file.conf");
    // Neither path exists here, nor do the folders directly above them. Both calls have to accept
    // that and wait for the paths to appear.
    watch.addDir(folder);
    watch.addFile(file);
    QSignalSpy created(&watch, &ZDirWatch::created);

    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/a/b")));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/p/q")));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(VeskTest::writeFile(file, "k=v\n"));
    // Exactly two: the folders made on the way, such as "a/b" and "p/q", are not reported.
    QTRY_COMPARE(created.count(), 2);
    const QStringList reported = paths(created);
    // The order of the two reports is left open, so sets are compared. The extra parentheses keep
    // the comma between the braces from splitting the macro's arguments.
    QCOMPARE(QSet<QString>(reported.cbegin(), reported.cend()), (QSet<QString>{folder, file}));

    QSignalSpy dirty(&watch, &ZDirWatch::dirty);
    QVERIFY(append(file, "more\n"));
    QTRY_VERIFY(paths(dirty).contains(file));
}

void tst_ZDirWatch::fileWrittenReplacedDeletedRecreated()
{
    ZDirWatch watch;
    const QString file = m_root + QStringLiteral("/exports");
    QVERIFY(VeskTest::writeFile(file, "one\n"));
    watch.addFile(file);
    Recorder rec(&watch);

    QVERIFY(append(file, "two\n"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + file));
    QVERIFY(rec.log.filter(QStringLiteral("created:")).isEmpty());

    // Editors save by renaming a new copy over the old file.
    rec.log.clear();
    const QString copy = m_root + QStringLiteral("/exports.new");
    QVERIFY(VeskTest::writeFile(copy, "three\n"));
    // Uses the C function because QFile::rename() does not replace an existing file. The old file
    // vanishes in the same step, yet the path is never without a file, so a change is expected and
    // no deletion.
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0);
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + file));
    QVERIFY(!rec.log.contains(QLatin1String("deleted:") + file));
    QVERIFY(!rec.log.contains(QLatin1String("dirty:") + copy));

    // The watch follows the path to the new file.
    rec.log.clear();
    QVERIFY(append(file, "four\n"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + file));

    rec.log.clear();
    QVERIFY(QFile::remove(file));
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("deleted:") + file});

    rec.log.clear();
    QVERIFY(VeskTest::writeFile(file, "five\n"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("created:") + file));
    // Only the first entry is fixed, since writing the contents may add dirty reports after the
    // creation.
    QCOMPARE(rec.log.first(), QLatin1String("created:") + file);

    // Siblings of a watched file are not reported.
    rec.log.clear();
    // Written before the watched file, so a report about the sibling would already be in the log
    // once the later change shows up.
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/sibling"), "s"));
    QVERIFY(append(file, "six\n"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + file));
    QVERIFY(rec.log.filter(QStringLiteral("sibling")).isEmpty());
}

void tst_ZDirWatch::subFoldersAreWatched()
{
    ZDirWatch watch;
    const QString deep = m_root + QStringLiteral("/x/y");
    QVERIFY(QDir().mkpath(deep));
    watch.addDir(m_root, ZDirWatch::WatchSubDirs);
    // Checked without waiting: subfolders that exist already are taken in during addDir().
    QVERIFY(watch.contains(deep));
    Recorder rec(&watch);

    QVERIFY(VeskTest::writeFile(deep + QStringLiteral("/f"), "f"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + deep));

    rec.log.clear();
    const QString fresh = m_root + QStringLiteral("/x/new");
    QVERIFY(QDir().mkdir(fresh));
    QTRY_VERIFY(rec.log.contains(QLatin1String("created:") + fresh));
    // A new subfolder has to be watched before the file "g" is written into it, otherwise that
    // change could be missed.
    QTRY_VERIFY(watch.contains(fresh));
    rec.log.clear();
    QVERIFY(VeskTest::writeFile(fresh + QStringLiteral("/g"), "g"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + fresh));

    rec.log.clear();
    QVERIFY(QDir(m_root + QStringLiteral("/x")).removeRecursively());
    QTRY_VERIFY(rec.log.contains(QLatin1String("deleted:") + deep));
    QTRY_VERIFY(rec.log.contains(QLatin1String("deleted:") + fresh));
    // A subfolder watched only through its parent is dropped once deleted, unlike a folder the
    // caller added, which stays registered.
    QTRY_VERIFY(!watch.contains(deep));

    watch.removeDir(m_root);
    QVERIFY(!watch.contains(m_root));
}

void tst_ZDirWatch::subFolderReplacedByRename()
{
    // A folder renamed over an empty watched subfolder brings folders of its
    // own, which are watched like any other below.
    ZDirWatch watch;
    const QString tree = m_root + QStringLiteral("/tree");
    const QString target = tree + QStringLiteral("/a");
    const QString incoming = m_root + QStringLiteral("/incoming");
    QVERIFY(QDir().mkpath(target));
    // The inner folder exists before the move, so nothing is created inside the tree that could
    // announce it. The watcher has to look through the folder that arrived to find it.
    QVERIFY(QDir().mkpath(incoming + QStringLiteral("/y")));
    watch.addDir(tree, ZDirWatch::WatchSubDirs);
    QVERIFY(watch.contains(target));
    QVERIFY(!watch.contains(target + QStringLiteral("/y")));
    Recorder rec(&watch);

    // rename(2) itself: Qt's renames refuse to replace an existing folder.
    QCOMPARE(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(target).constData()), 0);
    QTRY_VERIFY(watch.contains(target + QStringLiteral("/y")));
    QVERIFY(rec.log.contains(QLatin1String("dirty:") + target));

    rec.log.clear();
    QVERIFY(VeskTest::writeFile(target + QStringLiteral("/y/z"), "z"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("dirty:") + target + QStringLiteral("/y")));
}

void tst_ZDirWatch::addsAreCounted()
{
    ZDirWatch watch;
    // An independent watcher on the same folder. Once it has reported a change, the other has had
    // its chance too, which gives a "no report" check a point in time to look at.
    ZDirWatch sentinel;
    const QString folder = m_root + QStringLiteral("/counted");
    QVERIFY(QDir().mkpath(folder));
    watch.addDir(folder);
    watch.addDir(folder);
    sentinel.addDir(folder);
    QSignalSpy dirty(&watch, &ZDirWatch::dirty);
    QSignalSpy sentinelDirty(&sentinel, &ZDirWatch::dirty);

    // Two adds less one removal leave one, so the folder is still watched and reported. The second
    // removal ends it.
    watch.removeDir(folder);
    QVERIFY(watch.contains(folder));
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/1"), "1"));
    QTRY_COMPARE(paths(dirty), QStringList{folder});

    watch.removeDir(folder);
    QVERIFY(!watch.contains(folder));
    watch.removeDir(folder); // one too many: ignored
    sentinelDirty.clear();
    dirty.clear();
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/2"), "2"));
    QTRY_COMPARE(sentinelDirty.count(), 1);
    // One more turn of the event loop, in case the sentinel was served first and a report from the
    // other watcher is still queued.
    QCoreApplication::processEvents();
    QCOMPARE(dirty.count(), 0);
}

void tst_ZDirWatch::stoppedScanReportsOnceOnRestart()
{
    ZDirWatch watch;
    ZDirWatch sentinel;
    const QString folder = m_root + QStringLiteral("/paused");
    QVERIFY(QDir().mkpath(folder));
    watch.addDir(folder, ZDirWatch::WatchFiles);
    sentinel.addDir(folder);
    // A path that is not being watched cannot be stopped, and the call says so by returning false.
    QVERIFY(!watch.stopDirScan(m_root + QStringLiteral("/unknown")));
    QVERIFY(watch.stopDirScan(folder));
    Recorder rec(&watch);
    QSignalSpy sentinelDirty(&sentinel, &ZDirWatch::dirty);

    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/during"), "d"));
    QTRY_VERIFY(sentinelDirty.count() >= 1);
    QCoreApplication::processEvents();
    QVERIFY(rec.log.isEmpty());

    // What changed meanwhile arrives as one report of the folder.
    QVERIFY(watch.restartDirScan(folder));
    // The folder stands for all that happened during the pause; the file "during" is not named,
    // though this mode reports entries otherwise.
    QTRY_COMPARE(rec.log, QStringList{QLatin1String("dirty:") + folder});
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/after"), "a"));
    QTRY_VERIFY(rec.log.contains(QLatin1String("created:") + folder + QStringLiteral("/after")));
    QVERIFY(rec.log.filter(QStringLiteral("during")).isEmpty());

    // Nothing changed while stopped: nothing to report.
    rec.log.clear();
    QVERIFY(watch.stopDirScan(folder));
    QVERIFY(watch.restartDirScan(folder));
    QCoreApplication::processEvents();
    QVERIFY(rec.log.isEmpty());

    // The folder itself went while stopped.
    QSignalSpy sentinelDeleted(&sentinel, &ZDirWatch::deleted);
    QVERIFY(watch.stopDirScan(folder));
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY(sentinelDeleted.count() >= 1);
    QCoreApplication::processEvents();
    QVERIFY(rec.log.isEmpty());
    QVERIFY(watch.restartDirScan(folder));
    // A deletion during the pause is not lost: it is held back and comes as a deletion, not as a
    // plain change, after the restart.
    QTRY_VERIFY(rec.log.contains(QLatin1String("deleted:") + folder));
}

void tst_ZDirWatch::pathsAreCleaned()
{
    ZDirWatch watch;
    const QString folder = m_root + QStringLiteral("/clean");
    QVERIFY(QDir().mkpath(folder));
    // Added with two trailing slashes, asked for with one or none, and removed with one: all have
    // to mean the same entry. Reports carry the form without a slash.
    watch.addDir(folder + QStringLiteral("//"));
    QVERIFY(watch.contains(folder));
    QVERIFY(watch.contains(folder + QLatin1Char('/')));
    QSignalSpy dirty(&watch, &ZDirWatch::dirty);
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/n"), "n"));
    QTRY_COMPARE(paths(dirty), QStringList{folder});
    watch.removeDir(folder + QLatin1Char('/'));
    QVERIFY(!watch.contains(folder));
}

void tst_ZDirWatch::processWideWatcher()
{
    // Holds only while no earlier test in this program has called self(), so the other tests use
    // watchers of their own.
    QVERIFY(!ZDirWatch::exists());
    ZDirWatch *watch = ZDirWatch::self();
    QVERIFY(watch);
    QVERIFY(ZDirWatch::exists());
    QCOMPARE(ZDirWatch::self(), watch);
    // The shared watcher has to live in the main thread, whose event loop delivers its reports.
    QCOMPARE(watch->thread(), QCoreApplication::instance()->thread());

    watch->addDir(m_root);
    QSignalSpy dirty(watch, &ZDirWatch::dirty);
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/s"), "s"));
    QTRY_COMPARE(paths(dirty), QStringList{m_root});
    // The shared watcher outlives this test, so the temporary folder is taken off it before it is
    // deleted.
    watch->removeDir(m_root);
}

VESK_TEST_MAIN(tst_ZDirWatch)

#include "tst_zdirwatch.moc"
