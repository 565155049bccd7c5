// The "trash" worker in veskslave5, driven through jobs on "trash" URLs,
// over a trash in the temporary XDG_DATA_HOME and a "trashrc" in the
// temporary XDG_CONFIG_HOME.

#include "bytefiles.h"
#include "commands.h"
#include "emptytrashjob.h"
#include "filecopyjob.h"
#include "filesystemfreespacejob.h"
#include "listjob.h"
#include "mkdirjob.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "smallfilesystem.h"
#include "statjob.h"
#include "storedtransferjob.h"
#include "transferjob.h"
#include "udsentry.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;
using VeskTest::Bytes::exists;
using VeskTest::Bytes::modeOf;
using VeskTest::Bytes::namesIn;
using VeskTest::Bytes::readFile;

namespace
{
// Read from the environment as bytes. The helpers keep paths as bytes, the way the file system has
// them, and decode them just for Qt calls that take a QString.
QByteArray dataHome()
{
    return qgetenv("XDG_DATA_HOME");
}

QByteArray trashFolder()
{
    return dataHome() + "/Trash";
}

// Holds the trashed items themselves, each under its name in the trash, which may differ from its
// original name.
QByteArray filesFolder()
{
    return trashFolder() + "/files";
}

// Holds one "<name>.trashinfo" for each item, with the original path and the time of deletion.
QByteArray infoFolder()
{
    return trashFolder() + "/info";
}

// Writes a file, making the folders above it.
bool makeFile(const QByteArray &path, const QByteArray &contents, int mode = 0644)
{
    // The path must contain a slash, as the part before the last one is the folder to make.
    // mkpath() also succeeds when that folder exists already.
    return QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/')))) && VeskTest::Bytes::writeFile(path, contents, mode);
}

QByteArray infoOf(const QByteArray &name)
{
    return readFile(infoFolder() + '/' + name + ".trashinfo");
}

// setPath() takes decoded text, so a "%" in the argument stands for itself. Tests that need
// encoded characters parse a whole URL string instead.
QUrl trashUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("trash"));
    url.setPath(path);
    return url;
}

QUrl localUrl(const QByteArray &path)
{
    return QUrl::fromLocalFile(QFile::decodeName(path));
}

// The key holds the source path just as it was sent, a slash at the end included.
QString trashUrlKey(const QByteArray &path)
{
    return QLatin1String("trashURL-") + QFile::decodeName(path);
}

// The layout is a 32-bit sub-command, 3 for restoring, followed by the URL. The cast matters, as
// the stream writes as many bytes as the type has.
QByteArray restorePayload(const QUrl &url)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << qint32(3) << url;
    return payload;
}

// A sub-command with nothing after it, for payloads that lack their URL or whose number is
// unknown.
QByteArray codePayload(qint32 code)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << code;
    return payload;
}

// What remains of a job once it has run. An error of 0 means success, and the initial -1 can match
// neither success nor the errors the tests expect.
struct Outcome {
    int error = -1;
    QString errorText;
    MetaData metaData;
};

Outcome run(Vesk::Job *job)
{
    Outcome outcome;
    // Without a delegate there is nothing to show a message or ask a question, so a failing job
    // just returns its error.
    job->setUiDelegate(nullptr);
    const bool ok = job->exec();
    // Everything is copied out right after exec(), so callers can pass a job straight in and need
    // not hold on to it.
    outcome.error = ok ? 0 : job->error();
    outcome.errorText = job->errorText();
    outcome.metaData = job->metaData();
    return outcome;
}

// The rename command on the trash worker, as a move into the trash sends it.
Outcome trash(const QByteArray &source, const QString &target = QStringLiteral("/"))
{
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    // The stream order is the command's wire format: source, target and then one byte, which must
    // be a qint8 to take up a single byte.
    stream << localUrl(source) << trashUrl(target) << qint8(0);
    // The first argument chooses the worker. It is the trash URL, although the source is a local
    // file, so the command goes to the trash worker.
    return run(SimpleJobPrivate::createJob(trashUrl(target), CMD_RENAME, packed));
}

// The URL serves to pick the worker; what is to be done, and to which item, stands in the payload.
Outcome special(const QByteArray &payload)
{
    return run(Vesk::special(trashUrl(QStringLiteral("/")), payload, HideProgress));
}

// Where the worker keeps the state of the trash; this process looks at
// the file by name, its own settings are elsewhere in test mode.
QString statusFile()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QLatin1String("/trashrc");
}

// A missing file or key also reads as false. Where "not empty" must have been written by the
// worker, hasStatus() is checked as well.
bool trashIsEmptyByStatus()
{
    // Opened anew at each call, so the value is what the worker last wrote and not one kept from
    // before.
    ZConfig config(statusFile(), ZConfig::SimpleConfig);
    return config.group(QStringLiteral("Status")).readEntry("Empty", false);
}

bool hasStatus()
{
    ZConfig config(statusFile(), ZConfig::SimpleConfig);
    return config.group(QStringLiteral("Status")).hasKey("Empty");
}

// Sets access and modification time alike. Links are not followed, so a symbolic link gets times
// of its own and its target keeps the ones it has.
void setTimes(const QByteArray &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

struct stat lstatOf(const QByteArray &path)
{
    struct stat st;
    // If lstat() fails, the caller sees zeros, which match none of the times, sizes or types that
    // the tests compare.
    std::memset(&st, 0, sizeof st);
    ::lstat(path.constData(), &st);
    return st;
}

using Mount = VeskTest::SmallFileSystem;
}

// The tests share one trash at a fixed place, and init() clears it with its status file before
// each of them. The things to be trashed are made in m_root. Most tests look at the result twice:
// through the job's answer and directly on disk, in the "files" and "info" folders.
class tst_TrashWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void declaresWhatItDoes();
    void trashesFilesAndFolders();
    void takesFreeNames();
    void statsAndLists();
    void readsItems();
    void deletesItems();
    void emptiesTheTrash();
    void restores_data();
    void restores();
    void movesOut();
    void refusesOtherCommands();
    void refusesHostileUrls_data();
    void refusesHostileUrls();
    void refusesBadPayloads_data();
    void refusesBadPayloads();
    void movesAcrossFileSystems();
    void failedCrossingLeavesSourceWhole();
    void keepsTheCopyWhenTheSourceStays();

private:
    // The folder of a second file system for one test, mounted or found.
    QByteArray otherFileSystem(std::unique_ptr<Mount> *mount);

    // Made for each test by init(), and holding the sources that the tests trash and the places
    // they restore to.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The path of m_dir as bytes, ready to be joined with names and handed to system calls.
    QByteArray m_root;
};

void tst_TrashWorker::init()
{
    // Both have to go: the trash holds the items, while whether it counts as empty is kept in the
    // status file, which would outlive it.
    VeskTest::Bytes::removeTree(trashFolder());
    QFile::remove(statusFile());
    // Beside the trash, on its file system: moves in are renames.
    QDir().mkpath(QFile::decodeName(dataHome()));
    // QTemporaryDir replaces the X's with a unique name but does not make the folders above, hence
    // the mkpath() before it.
    m_dir.reset(new QTemporaryDir(QFile::decodeName(dataHome()) + QLatin1String("/work-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_root = QFile::encodeName(m_dir->path());
}

void tst_TrashWorker::cleanup()
{
    // File systems mounted below m_root belong to local objects of the tests, which are destroyed
    // by now, so this finds plain folders.
    VeskTest::Bytes::removeTree(m_root);
    m_dir.reset();
}

void tst_TrashWorker::declaresWhatItDoes()
{
    // What jobs go by: moves into the trash are renames on this worker, and
    // copies out take the original name, not the one in the trash.
    const QUrl url = trashUrl(QStringLiteral("/"));
    QCOMPARE(ZProtocolInfo::protocolClass(QStringLiteral("trash")), QStringLiteral(":local"));
    QVERIFY(ZProtocolManager::supportsListing(url));
    QVERIFY(ZProtocolManager::supportsReading(url));
    QVERIFY(ZProtocolManager::supportsDeleting(url));
    QVERIFY(ZProtocolManager::canDeleteRecursive(url));
    QVERIFY(ZProtocolManager::supportsMoving(url));
    QVERIFY(ZProtocolManager::canRenameFromFile(url));
    QVERIFY(ZProtocolManager::canRenameToFile(url));
    QVERIFY(!ZProtocolManager::supportsWriting(url));
    QVERIFY(!ZProtocolManager::supportsMakeDir(url));
    QCOMPARE(ZProtocolManager::fileNameUsedForCopying(url), ZProtocolInfo::SourceDisplayName);
    const ZProtocolInfo::ExtraFieldList extra = ZProtocolInfo::extraFields(url);
    // The two fields are the original path and the time of deletion. statsAndLists() reads them as
    // UDS_EXTRA and UDS_EXTRA + 1.
    QCOMPARE(extra.size(), 2);
    QCOMPARE(extra.at(0).type, QVariant::String);
    QCOMPARE(extra.at(1).type, QVariant::DateTime);
}

void tst_TrashWorker::trashesFilesAndFolders()
{
    QVERIFY(makeFile(m_root + "/report.txt", "the report"));
    // Made with an unusual mode, so that the check for 0750 further down shows the folder kept its
    // own and did not get a default.
    QCOMPARE(::mkdir((m_root + "/album").constData(), 0750), 0);
    QVERIFY(makeFile(m_root + "/album/.hidden", "h"));
    QVERIFY(makeFile(m_root + "/album/deep/photo.jpg", "jpeg"));

    // The info file has whole seconds. A deletion at 12:00:05.7 is written as 12:00:05, which
    // would lie before a start at 12:00:05.6 if a second were not taken off.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    for (const QByteArray &name : {QByteArray("report.txt"), QByteArray("album")}) {
        const Outcome outcome = trash(m_root + '/' + name);
        QCOMPARE(outcome.error, 0);
        // The answer's metadata tells the caller which trash URL its file went to, keyed by the
        // original path.
        QCOMPARE(outcome.metaData.value(trashUrlKey(m_root + '/' + name)), QLatin1String("trash:/") + QFile::decodeName(name));
        QVERIFY(!exists(m_root + '/' + name));
        QVERIFY(exists(filesFolder() + '/' + name));

        const QByteArray info = infoOf(name);
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" + m_root + '/' + name + "\nDeletionDate="), info.constData());
        // "DeletionDate=" is 13 characters long, so this cuts out the rest of the text, and
        // trimmed() drops the line end.
        const QDateTime when =
            QDateTime::fromString(QString::fromLatin1(info.mid(info.indexOf("DeletionDate=") + 13).trimmed()), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        QVERIFY(when >= before && when <= QDateTime::currentDateTime());
    }
    QCOMPARE(readFile(filesFolder() + "/album/deep/photo.jpg"), QByteArray("jpeg"));
    QCOMPARE(readFile(filesFolder() + "/album/.hidden"), QByteArray("h"));
    QCOMPARE(modeOf(filesFolder() + "/album"), 0750);
    for (const QByteArray &folder : {trashFolder(), filesFolder(), infoFolder()}) {
        QCOMPARE(modeOf(folder), 0700);
    }
    // Asked first, because the next check would also pass if the worker had written no status at
    // all.
    QVERIFY(hasStatus());
    QVERIFY(!trashIsEmptyByStatus());

    // The way an application moves one file into the trash.
    QVERIFY(makeFile(m_root + "/moved.txt", "moved"));
    QCOMPARE(run(Vesk::file_move(localUrl(m_root + "/moved.txt"), trashUrl(QStringLiteral("/moved.txt")), -1, HideProgress)).error, 0);
    QCOMPARE(readFile(filesFolder() + "/moved.txt"), QByteArray("moved"));
    QVERIFY(!exists(m_root + "/moved.txt"));

    // A folder named with a slash at the end keeps its name.
    QVERIFY(makeFile(m_root + "/slashed/in", "in"));
    // The key keeps the slash of the source as sent, while the name in the trash and the recorded
    // path come without it.
    QCOMPARE(trash(m_root + "/slashed/").metaData.value(trashUrlKey(m_root + "/slashed/")), QStringLiteral("trash:/slashed"));
    QCOMPARE(readFile(filesFolder() + "/slashed/in"), QByteArray("in"));
    QVERIFY(infoOf("slashed").contains("Path=" + m_root + "/slashed\n"));

    // A failed move must not leave an info file for an item that never arrived.
    QCOMPARE(trash(m_root + "/missing").error, int(ERR_DOES_NOT_EXIST));
    QVERIFY(!exists(infoFolder() + "/missing.trashinfo"));
}

void tst_TrashWorker::takesFreeNames()
{
    // Same names from several folders, and an item whose info file is gone:
    // none replaces another.
    for (const QByteArray &folder : {QByteArray("/one"), QByteArray("/two"), QByteArray("/three")}) {
        // Each file contains the name of its folder, so the contents show later which of the three
        // ended up under which name.
        QVERIFY(makeFile(m_root + folder + "/a.txt", folder));
    }
    // Put there by hand, without an info file. A worker that judged by info files alone would take
    // this name for free.
    QVERIFY(makeFile(filesFolder() + "/a (2).txt", "orphan"));

    QCOMPARE(trash(m_root + "/one/a.txt").metaData.value(trashUrlKey(m_root + "/one/a.txt")), QStringLiteral("trash:/a.txt"));
    // "a.txt" is taken by the first file and "a (2).txt" by the orphan, so the second one becomes
    // "a (3).txt". The space shows as %20 in the URL.
    QCOMPARE(trash(m_root + "/two/a.txt").metaData.value(trashUrlKey(m_root + "/two/a.txt")), QStringLiteral("trash:/a%20(3).txt"));
    // The name the URL asks for is the one wanted.
    QCOMPARE(trash(m_root + "/three/a.txt", QStringLiteral("/a.txt")).error, 0);
    // The third file asked for "a.txt" and got the next free number, 4. In byte order a space
    // sorts before a dot, which puts "a.txt" last.
    QCOMPARE(namesIn(filesFolder()), (QList<QByteArray>{"a (2).txt", "a (3).txt", "a (4).txt", "a.txt"}));
    QCOMPARE(readFile(filesFolder() + "/a.txt"), QByteArray("/one"));
    QCOMPARE(readFile(filesFolder() + "/a (3).txt"), QByteArray("/two"));
    QCOMPARE(readFile(filesFolder() + "/a (2).txt"), QByteArray("orphan"));
    QVERIFY(infoOf("a (4).txt").contains("Path=" + m_root + "/three/a.txt\n"));

    // A name too long to have an info file beside it is shortened.
    const QByteArray longName = QByteArray(250, 'n') + ".txt";
    QVERIFY(makeFile(m_root + '/' + longName, "long"));
    QCOMPARE(trash(m_root + '/' + longName).error, 0);
    bool found = false;
    for (const QByteArray &name : namesIn(infoFolder())) {
        if (name.startsWith("nnnn")) {
            QVERIFY(name.size() <= 255);
            // Cutting the 10 characters of ".trashinfo" gives the item's name, so this also proves
            // that item and info file were shortened alike.
            QCOMPARE(readFile(filesFolder() + '/' + name.left(name.size() - 10)), QByteArray("long"));
            found = true;
        }
    }
    QVERIFY(found);
}

void tst_TrashWorker::statsAndLists()
{
    QVERIFY(makeFile(m_root + "/notes.txt", "notes"));
    QVERIFY(makeFile(m_root + "/box/inner.txt", "inner"));
    QCOMPARE(trash(m_root + "/notes.txt").error, 0);
    // The name asked for differs from the original one, so the checks below can tell the name in
    // the trash from the display name.
    QCOMPARE(trash(m_root + "/box", QStringLiteral("/renamed-box")).error, 0);
    // Damaged or missing info files: listed all the same.
    QVERIFY(makeFile(filesFolder() + "/stray", "stray"));
    QVERIFY(makeFile(filesFolder() + "/relative", "rel"));
    QVERIFY(makeFile(infoFolder() + "/relative.trashinfo", "[Trash Info]\nPath=relative/place\nDeletionDate=nonsense\n"));

    StatJob *rootStat = Vesk::stat(trashUrl(QStringLiteral("/")), HideProgress);
    QVERIFY(rootStat->exec());
    QVERIFY(rootStat->statResult().isDir());
    QCOMPARE(rootStat->statResult().numberValue(UDSEntry::UDS_ACCESS), 0700LL);

    ListJob *list = Vesk::listDir(trashUrl(QStringLiteral("/")), HideProgress);
    QMap<QString, UDSEntry> entries;
    // Entries may come in several batches, so they are gathered until the job ends. The map sorts
    // them by name, which makes the comparison below independent of the order on disk.
    connect(list, &ListJob::entries, this, [&entries](Vesk::Job *, const UDSEntryList &batch) {
        for (const UDSEntry &entry : batch) {
            entries.insert(entry.stringValue(UDSEntry::UDS_NAME), entry);
        }
    });
    QVERIFY(list->exec());
    QCOMPARE(entries.keys(),
             (QStringList{QStringLiteral("."), QStringLiteral("notes.txt"), QStringLiteral("relative"), QStringLiteral("renamed-box"), QStringLiteral("stray")}));

    const UDSEntry box = entries.value(QStringLiteral("renamed-box"));
    QVERIFY(box.isDir());
    // The display name is the last part of the original path, while UDS_NAME remains the name in
    // the trash that URLs are built from.
    QCOMPARE(box.stringValue(UDSEntry::UDS_DISPLAY_NAME), QStringLiteral("box"));
    QCOMPARE(box.stringValue(UDSEntry::UDS_EXTRA), QFile::decodeName(m_root) + QLatin1String("/box"));
    const QDateTime when = QDateTime::fromString(box.stringValue(UDSEntry::UDS_EXTRA + 1), Qt::ISODate);
    QVERIFY(when.isValid() && qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(entries.value(QStringLiteral("notes.txt")).numberValue(UDSEntry::UDS_SIZE), 5LL);

    // With no info file there is no original name to show, and the field reads as empty.
    QCOMPARE(entries.value(QStringLiteral("stray")).stringValue(UDSEntry::UDS_DISPLAY_NAME), QString());
    const UDSEntry relative = entries.value(QStringLiteral("relative"));
    QCOMPARE(relative.stringValue(UDSEntry::UDS_DISPLAY_NAME), QString());
    // The damaged path is still shown as text, though it gives no display name. The unreadable
    // date is left out altogether.
    QCOMPARE(relative.stringValue(UDSEntry::UDS_EXTRA), QStringLiteral("relative/place"));
    QVERIFY(!relative.contains(UDSEntry::UDS_EXTRA + 1));

    StatJob *itemStat = Vesk::stat(trashUrl(QStringLiteral("/renamed-box")), HideProgress);
    QVERIFY(itemStat->exec());
    // A stat of one item must describe it in the same way as the listing does.
    QCOMPARE(itemStat->statResult().stringValue(UDSEntry::UDS_DISPLAY_NAME), QStringLiteral("box"));

    // Inside a trashed folder.
    ListJob *inner = Vesk::listDir(trashUrl(QStringLiteral("/renamed-box/")), HideProgress);
    // Only the presence of the inner file is checked, not the full list of names.
    QStringList innerNames;
    connect(inner, &ListJob::entries, this, [&innerNames](Vesk::Job *, const UDSEntryList &batch) {
        for (const UDSEntry &entry : batch) {
            innerNames.append(entry.stringValue(UDSEntry::UDS_NAME));
        }
    });
    QVERIFY(inner->exec());
    QVERIFY(innerNames.contains(QStringLiteral("inner.txt")));

    // A trash never made is an empty one.
    VeskTest::Bytes::removeTree(trashFolder());
    StatJob *none = Vesk::stat(trashUrl(QStringLiteral("/")), HideProgress);
    QVERIFY(none->exec());
    QVERIFY(none->statResult().isDir());
    // Listing the missing trash succeeds, whereas an item in it is reported as not existing.
    QCOMPARE(run(Vesk::listDir(trashUrl(QStringLiteral("/")), HideProgress)).error, 0);
    QCOMPARE(run(Vesk::stat(trashUrl(QStringLiteral("/notes.txt")), HideProgress)).error, int(ERR_DOES_NOT_EXIST));
}

void tst_TrashWorker::readsItems()
{
    QVERIFY(makeFile(m_root + "/data.bin", QByteArray(300000, 'd')));
    QVERIFY(makeFile(m_root + "/folder/in.txt", "in"));
    QCOMPARE(trash(m_root + "/data.bin").error, 0);
    QCOMPARE(trash(m_root + "/folder").error, 0);

    StoredTransferJob *get = Vesk::storedGet(trashUrl(QStringLiteral("/data.bin")), NoReload, HideProgress);
    QVERIFY(get->exec());
    QCOMPARE(get->data(), QByteArray(300000, 'd'));
    StoredTransferJob *inner = Vesk::storedGet(trashUrl(QStringLiteral("/folder/in.txt")), NoReload, HideProgress);
    QVERIFY(inner->exec());
    QCOMPARE(inner->data(), QByteArray("in"));
    // A trashed folder and the trash itself cannot be read as files, and both say so with the same
    // error.
    QCOMPARE(run(Vesk::storedGet(trashUrl(QStringLiteral("/folder")), NoReload, HideProgress)).error, int(ERR_IS_FOLDER));
    QCOMPARE(run(Vesk::storedGet(trashUrl(QStringLiteral("/")), NoReload, HideProgress)).error, int(ERR_IS_FOLDER));
    QCOMPARE(run(Vesk::storedGet(trashUrl(QStringLiteral("/missing")), NoReload, HideProgress)).error, int(ERR_DOES_NOT_EXIST));
}

void tst_TrashWorker::deletesItems()
{
    QVERIFY(makeFile(m_root + "/file.txt", "f"));
    QVERIFY(makeFile(m_root + "/tree/a/b/c.txt", "c"));
    QVERIFY(makeFile(m_root + "/outside/kept.txt", "keep"));
    // The link points to a folder outside the trash. Deleting the tree must remove the link and
    // leave what it points to.
    QCOMPARE(::symlink((m_root + "/outside").constData(), (m_root + "/tree/link").constData()), 0);
    QCOMPARE(trash(m_root + "/file.txt").error, 0);
    QCOMPARE(trash(m_root + "/tree").error, 0);

    // Inside a trashed folder: that file alone.
    QCOMPARE(run(Vesk::file_delete(trashUrl(QStringLiteral("/tree/a/b/c.txt")), HideProgress)).error, 0);
    QVERIFY(!exists(filesFolder() + "/tree/a/b/c.txt"));
    // The item "tree" is still in the trash, so its info file has to stay when something inside it
    // is deleted.
    QVERIFY(exists(infoFolder() + "/tree.trashinfo"));

    // Deleting goes by type: a folder refuses the command for files, and a file the one for
    // folders. The trash itself cannot be deleted at all.
    QCOMPARE(run(Vesk::file_delete(trashUrl(QStringLiteral("/tree")), HideProgress)).error, int(ERR_IS_FOLDER));
    QCOMPARE(run(Vesk::rmdir(trashUrl(QStringLiteral("/file.txt")))).error, int(ERR_IS_FILE));
    QCOMPARE(run(Vesk::file_delete(trashUrl(QStringLiteral("/")), HideProgress)).error, int(ERR_CANNOT_DELETE));

    QCOMPARE(run(Vesk::file_delete(trashUrl(QStringLiteral("/file.txt")), HideProgress)).error, 0);
    QVERIFY(!exists(infoFolder() + "/file.txt.trashinfo"));
    // "tree" is still there, so the status must not switch to empty after the first of two items
    // is gone.
    QVERIFY(!trashIsEmptyByStatus());
    // A trashed folder goes whole, with its info file; its links are not followed.
    QCOMPARE(run(Vesk::rmdir(trashUrl(QStringLiteral("/tree")))).error, 0);
    QCOMPARE(namesIn(filesFolder()), QList<QByteArray>());
    QCOMPARE(namesIn(infoFolder()), QList<QByteArray>());
    QCOMPARE(readFile(m_root + "/outside/kept.txt"), QByteArray("keep"));
    QVERIFY(trashIsEmptyByStatus());

    // Deleting the same item again finds nothing, which is an error and not a silent success.
    QCOMPARE(run(Vesk::file_delete(trashUrl(QStringLiteral("/file.txt")), HideProgress)).error, int(ERR_DOES_NOT_EXIST));
}

void tst_TrashWorker::emptiesTheTrash()
{
    QVERIFY(makeFile(m_root + "/one", "1"));
    QVERIFY(makeFile(m_root + "/two/deep/er", "2"));
    QCOMPARE(trash(m_root + "/one").error, 0);
    QCOMPARE(trash(m_root + "/two").error, 0);
    // An info file without an item and, next, an item without an info file. Emptying must clear
    // both folders and not just the matching pairs.
    QVERIFY(makeFile(infoFolder() + "/gone.trashinfo", "[Trash Info]\nPath=/gone\n"));
    QVERIFY(makeFile(filesFolder() + "/no-info", "x"));
    QVERIFY(!trashIsEmptyByStatus());

    QCOMPARE(run(Vesk::emptyTrash()).error, 0);
    QCOMPARE(namesIn(filesFolder()), QList<QByteArray>());
    QCOMPARE(namesIn(infoFolder()), QList<QByteArray>());
    QVERIFY(trashIsEmptyByStatus());
    // An empty trash, or one never made, empties too.
    QCOMPARE(run(Vesk::emptyTrash()).error, 0);
    VeskTest::Bytes::removeTree(trashFolder());
    QCOMPARE(run(Vesk::emptyTrash()).error, 0);
}

void tst_TrashWorker::restores_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("inTheWay");
    QTest::addColumn<int>("error");

    // "@" stands for the test's folder.
    QTest::newRow("free") << QByteArray("Path=@/back/item") << QByteArray() << 0;
    // The path is percent-encoded in the info file: %C3%A9 are the two UTF-8 bytes of an accented
    // e, %20 is a space and %23 a "#". The restored file must have the decoded name.
    QTest::newRow("encoded name") << QByteArray("Path=@/back/caf%C3%A9%20%231") << QByteArray() << 0;
    QTest::newRow("file there") << QByteArray("Path=@/back/item") << QByteArray("file") << int(ERR_FILE_ALREADY_EXISTS);
    QTest::newRow("folder there") << QByteArray("Path=@/back/item") << QByteArray("folder") << int(ERR_FOLDER_ALREADY_EXISTS);
    // Restoring does not make the missing folder again; the item stays in the trash.
    QTest::newRow("folder gone") << QByteArray("Path=@/gone/item") << QByteArray() << int(ERR_DOES_NOT_EXIST);
    QTest::newRow("relative path") << QByteArray("Path=back/item") << QByteArray() << int(ERR_SENDER_DEFINED);
    // This path would lead to the same place as the first row, yet it is refused for the ".." in
    // it.
    QTest::newRow("dot-dot path") << QByteArray("Path=@/back/../back/item") << QByteArray() << int(ERR_SENDER_DEFINED);
    QTest::newRow("no path") << QByteArray("DeletionDate=2024-01-01T00:00:00") << QByteArray() << int(ERR_SENDER_DEFINED);
    // Without any text restores() writes no info file, so the item has nothing to say where it
    // came from.
    QTest::newRow("no info file") << QByteArray() << QByteArray() << int(ERR_SENDER_DEFINED);
}

void tst_TrashWorker::restores()
{
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, inTheWay);
    QFETCH(int, error);

    QCOMPARE(::mkdir((m_root + "/back").constData(), 0755), 0);
    // The item is put into the trash by hand and not through trash(), so that its info file can
    // say whatever the row wants.
    QVERIFY(makeFile(filesFolder() + "/item/content", "content"));
    info.replace('@', m_root);
    if (!info.isEmpty()) {
        QVERIFY(makeFile(infoFolder() + "/item.trashinfo", "[Trash Info]\n" + info + '\n'));
    }
    // Cuts off the five characters of "Path=" and decodes the rest, giving the place on disk. The
    // rows without a usable path do not get as far as using this.
    const QByteArray target = QByteArray::fromPercentEncoding(info.mid(5));
    if (inTheWay == "file") {
        QVERIFY(makeFile(target, "mine"));
    } else if (inTheWay == "folder") {
        // Makes the target a folder that already holds a file, so a merge or a replacement would
        // show in its contents.
        QVERIFY(makeFile(target + "/mine", "mine"));
    }

    const Outcome outcome = special(restorePayload(trashUrl(QStringLiteral("/item"))));
    QCOMPARE(outcome.error, error);
    if (error == 0) {
        QCOMPARE(readFile(target + "/content"), QByteArray("content"));
        QVERIFY(!exists(filesFolder() + "/item"));
        QVERIFY(!exists(infoFolder() + "/item.trashinfo"));
        QVERIFY(trashIsEmptyByStatus());
        return;
    }
    // Nothing moved, nothing replaced.
    QCOMPARE(readFile(filesFolder() + "/item/content"), QByteArray("content"));
    // The info file must still exist if the row had one, and must not appear if it had none.
    QCOMPARE(exists(infoFolder() + "/item.trashinfo"), !info.isEmpty());
    if (inTheWay == "file") {
        QCOMPARE(readFile(target), QByteArray("mine"));
    } else if (inTheWay == "folder") {
        QCOMPARE(namesIn(target), QList<QByteArray>{"mine"});
    }
}

void tst_TrashWorker::movesOut()
{
    QVERIFY(makeFile(m_root + "/doc.txt", "old"));
    QCOMPARE(trash(m_root + "/doc.txt").error, 0);
    // A new file takes the place of the trashed one. The contents "old" and "new" then tell which
    // of the two is there after each attempt.
    QVERIFY(makeFile(m_root + "/doc.txt", "new"));

    // Onto a file: only with the flag.
    QCOMPARE(run(Vesk::rename(trashUrl(QStringLiteral("/doc.txt")), localUrl(m_root + "/doc.txt"), HideProgress)).error, int(ERR_FILE_ALREADY_EXISTS));
    QCOMPARE(readFile(m_root + "/doc.txt"), QByteArray("new"));
    QCOMPARE(run(Vesk::rename(trashUrl(QStringLiteral("/doc.txt")), localUrl(m_root + "/doc.txt"), HideProgress | Overwrite)).error, 0);
    QCOMPARE(readFile(m_root + "/doc.txt"), QByteArray("old"));
    // Moving an item out by rename drops its info file too, just as restoring does, and the trash
    // then counts as empty.
    QCOMPARE(namesIn(infoFolder()), QList<QByteArray>());
    QVERIFY(trashIsEmptyByStatus());

    // A folder never replaces anything, flag or not.
    QVERIFY(makeFile(m_root + "/dir/part", "part"));
    QCOMPARE(trash(m_root + "/dir").error, 0);
    QVERIFY(makeFile(m_root + "/dir/other", "other"));
    QCOMPARE(run(Vesk::rename(trashUrl(QStringLiteral("/dir")), localUrl(m_root + "/dir"), HideProgress | Overwrite)).error, int(ERR_FOLDER_ALREADY_EXISTS));
    // The existing folder has neither been replaced nor been merged with the one from the trash,
    // which would have added "part".
    QCOMPARE(namesIn(m_root + "/dir"), QList<QByteArray>{"other"});

    // A file from inside a trashed folder, elsewhere.
    QCOMPARE(run(Vesk::rename(trashUrl(QStringLiteral("/dir/part")), localUrl(m_root + "/part"), HideProgress)).error, 0);
    QCOMPARE(readFile(m_root + "/part"), QByteArray("part"));
    // "dir" itself is still in the trash, so moving out one of its files leaves its info file
    // alone.
    QVERIFY(exists(infoFolder() + "/dir.trashinfo"));
}

void tst_TrashWorker::refusesOtherCommands()
{
    QVERIFY(makeFile(m_root + "/x", "x"));
    QCOMPARE(trash(m_root + "/x").error, 0);
    // Renaming inside the trash is refused, although the same command serves for moving in and
    // out.
    QCOMPARE(run(Vesk::rename(trashUrl(QStringLiteral("/x")), trashUrl(QStringLiteral("/y")), HideProgress)).error, int(ERR_UNSUPPORTED_ACTION));
    // Writing into the trash is no way in.
    QCOMPARE(run(Vesk::put(trashUrl(QStringLiteral("/new")), -1, HideProgress)).error, int(ERR_UNSUPPORTED_ACTION));
    QCOMPARE(run(Vesk::mkdir(trashUrl(QStringLiteral("/made")))).error, int(ERR_UNSUPPORTED_ACTION));
    QCOMPARE(run(Vesk::chmod(trashUrl(QStringLiteral("/x")), 0777)).error, int(ERR_UNSUPPORTED_ACTION));
    QCOMPARE(run(Vesk::fileSystemFreeSpace(trashUrl(QStringLiteral("/")))).error, int(ERR_UNSUPPORTED_ACTION));
    // Checked on disk, since a refused command could still have left something behind. The mode
    // below shows that the chmod did not take effect.
    QCOMPARE(namesIn(filesFolder()), QList<QByteArray>{"x"});
    QCOMPARE(modeOf(filesFolder() + "/x"), 0644);
}

void tst_TrashWorker::refusesHostileUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("parent of the files") << QStringLiteral("trash:/..");
    // Goes out of the item and then out of "files", into the folder with the info files.
    QTest::newRow("out of an item") << QStringLiteral("trash:/box/../../info");
    // %2E is a dot, so after decoding this is the same ".." as in the first row.
    QTest::newRow("encoded dot-dot") << QStringLiteral("trash:/%2E%2E/info");
    QTest::newRow("dot") << QStringLiteral("trash:/./box");
    QTest::newRow("empty component") << QStringLiteral("trash:/box//inside");
    // A trash URL has no host. If it were ignored, this would name the real item "box".
    QTest::newRow("host") << QStringLiteral("trash://elsewhere/box");
    QTest::newRow("relative") << QStringLiteral("trash:box");
    // A NUL ends a string for system calls, so the path would be cut to "/box", which exists,
    // while the URL claims to name something else.
    QTest::newRow("NUL") << QStringLiteral("trash:/box%00/inside");
}

void tst_TrashWorker::refusesHostileUrls()
{
    QFETCH(QString, url);
    const QUrl hostile(url);
    // Several of the rows come close to naming this item, so a command that overlooked the flaw in
    // the URL would find something to act on.
    QVERIFY(makeFile(m_root + "/box/inside", "inside"));
    QCOMPARE(trash(m_root + "/box").error, 0);
    QVERIFY(makeFile(m_root + "/victim", "victim"));
    // Kept for comparison after the commands have run, as some of the URLs point at the info
    // folder.
    const QList<QByteArray> infos = namesIn(infoFolder());

    QCOMPARE(run(Vesk::stat(hostile, HideProgress)).error, int(ERR_MALFORMED_URL));
    QCOMPARE(run(Vesk::storedGet(hostile, NoReload, HideProgress)).error, int(ERR_MALFORMED_URL));
    QCOMPARE(run(Vesk::listDir(hostile, HideProgress)).error, int(ERR_MALFORMED_URL));
    QCOMPARE(run(Vesk::file_delete(hostile, HideProgress)).error, int(ERR_MALFORMED_URL));
    QCOMPARE(run(Vesk::rmdir(hostile)).error, int(ERR_MALFORMED_URL));
    QCOMPARE(special(restorePayload(hostile)).error, int(ERR_MALFORMED_URL));
    // Sent with Overwrite and an existing target, so the file would be replaced if the URL were
    // accepted.
    QCOMPARE(run(Vesk::rename(hostile, localUrl(m_root + "/victim"), HideProgress | Overwrite)).error, int(ERR_MALFORMED_URL));

    QCOMPARE(readFile(filesFolder() + "/box/inside"), QByteArray("inside"));
    QCOMPARE(namesIn(infoFolder()), infos);
    QCOMPARE(readFile(m_root + "/victim"), QByteArray("victim"));
}

void tst_TrashWorker::refusesBadPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("error");

    // Three kinds of refusal follow. A payload that cannot be read, or has no trash URL, is
    // malformed; a number that stands for no sub-command is unsupported; a good URL that is not a
    // top-level item gets an error defined by the worker.
    QTest::newRow("empty") << QByteArray() << int(ERR_MALFORMED_URL);
    // Two bytes, where the sub-command takes four.
    QTest::newRow("short number") << QByteArray("\0\0", 2) << int(ERR_MALFORMED_URL);
    QTest::newRow("restore without URL") << codePayload(3) << int(ERR_MALFORMED_URL);
    // Twelve bytes are the four of the sub-command, four for the URL's length and the first four
    // of its ten characters, so the stream ends inside the URL.
    QTest::newRow("restore with a cut URL") << restorePayload(trashUrl(QStringLiteral("/box"))).left(12) << int(ERR_MALFORMED_URL);
    QTest::newRow("restore of a local file") << restorePayload(QUrl(QStringLiteral("file:///etc/hostname"))) << int(ERR_MALFORMED_URL);
    QTest::newRow("unknown sub-command") << codePayload(2) << int(ERR_UNSUPPORTED_ACTION);
    QTest::newRow("negative sub-command") << codePayload(-1) << int(ERR_UNSUPPORTED_ACTION);
    // Readable and a trash URL, but the trash itself has no original place. The next row fails in
    // the same way, because only whole items have an info file.
    QTest::newRow("restore of the trash") << restorePayload(trashUrl(QStringLiteral("/"))) << int(ERR_SENDER_DEFINED);
    QTest::newRow("restore inside an item") << restorePayload(trashUrl(QStringLiteral("/box/inside"))) << int(ERR_SENDER_DEFINED);
    QTest::newRow("restore of nothing") << restorePayload(trashUrl(QStringLiteral("/none"))) << int(ERR_DOES_NOT_EXIST);
}

void tst_TrashWorker::refusesBadPayloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, error);
    QVERIFY(makeFile(m_root + "/box/inside", "inside"));
    QCOMPARE(trash(m_root + "/box").error, 0);

    QCOMPARE(special(payload).error, error);
    QCOMPARE(readFile(filesFolder() + "/box/inside"), QByteArray("inside"));
    QVERIFY(exists(infoFolder() + "/box.trashinfo"));
}

QByteArray tst_TrashWorker::otherFileSystem(std::unique_ptr<Mount> *mount)
{
    // Mounting takes root. The result is also checked below, since even root may be denied it, as
    // inside a container.
    if (::geteuid() == 0) {
        mount->reset(new Mount(m_root + "/other", 8192));
        if ((*mount)->isMounted()) {
            return m_root + "/other";
        }
        // Cleared so that the caller can go by the pointer: null means that the folder returned is
        // a plain one, which the caller must remove.
        mount->reset();
    }
    // Otherwise a second file system that is there already.
    struct stat here;
    struct stat shm;
    // Differing device numbers prove that a rename cannot work between the two places. On the same
    // device the worker would not have to copy, and the test would show nothing.
    if (::stat(dataHome().constData(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0) {
        // The process number keeps runs at the same time apart. mkdir() fails if the folder
        // exists, and then there is no second file system to offer.
        const QByteArray folder = "/dev/shm/vesk-trash-test-" + QByteArray::number(::getpid());
        if (::mkdir(folder.constData(), 0700) == 0) {
            return folder;
        }
    }
    return QByteArray();
}

void tst_TrashWorker::movesAcrossFileSystems()
{
    // Declared before the scope guard, and so destroyed after it: the trees are removed while the
    // file system is still mounted.
    std::unique_ptr<Mount> mount;
    const QByteArray other = otherFileSystem(&mount);
    if (other.isEmpty()) {
        QSKIP("No second file system: no tmpfs could be mounted, and /dev/shm is none or not writable.");
    }
    // Also runs when a failed check returns early, so that nothing stays behind in /dev/shm. The
    // folder itself is removed here only when it is not a mount.
    const auto removeOther = qScopeGuard([&] {
        VeskTest::Bytes::removeTree(other + "/tree");
        VeskTest::Bytes::removeTree(other + "/single.txt");
        if (!mount) {
            ::rmdir(other.constData());
        }
    });

    // A tree with what a copy can lose: times, modes, links, holes.
    const QByteArray tree = other + "/tree";
    QVERIFY(makeFile(tree + "/run.sh", "#!/bin/sh\n", 0750));
    QVERIFY(makeFile(tree + "/sub/plain.txt", "plain"));
    QCOMPARE(::symlink("sub/plain.txt", (tree + "/link").constData()), 0);
    {
        const int fd = ::open((tree + "/sparse").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        // Writes three bytes at an offset of 4 MiB. Everything before them is a hole that takes up
        // no blocks on disk.
        QCOMPARE(::pwrite(fd, "end", 3, 4 * 1024 * 1024), ssize_t(3));
        ::close(fd);
    }
    // Set-ID bits stay only where the copy keeps the owner.
    const bool root = ::geteuid() == 0;
    QVERIFY(makeFile(tree + "/own-setuid", "s"));
    QCOMPARE(::chmod((tree + "/own-setuid").constData(), 04755), 0);
    if (root) {
        QVERIFY(makeFile(tree + "/foreign-setuid", "f"));
        // Must come before the chmod, because changing the owner clears the set-ID bits.
        QCOMPARE(::chown((tree + "/foreign-setuid").constData(), 65534, 65534), 0);
        QCOMPARE(::chmod((tree + "/foreign-setuid").constData(), 06755), 0);
    }
    QCOMPARE(::chmod((tree + "/sub").constData(), 0705), 0);
    // Set once the tree is complete, since making an entry changes the time of its folder. Each
    // time is different, so one copied to the wrong place would show.
    setTimes(tree + "/run.sh", 1000000000);
    setTimes(tree + "/link", 1100000000);
    setTimes(tree + "/sub", 1200000000);
    setTimes(tree, 1300000000);
    QVERIFY(makeFile(other + "/single.txt", "single"));
    setTimes(other + "/single.txt", 1400000000);

    const Outcome folder = trash(tree);
    QCOMPARE(folder.error, 0);
    QCOMPARE(folder.metaData.value(trashUrlKey(tree)), QStringLiteral("trash:/tree"));
    QCOMPARE(trash(other + "/single.txt").error, 0);
    QVERIFY(!exists(tree));
    QVERIFY(!exists(other + "/single.txt"));

    const QByteArray copy = filesFolder() + "/tree";
    QCOMPARE(readFile(copy + "/run.sh"), QByteArray("#!/bin/sh\n"));
    QCOMPARE(modeOf(copy + "/run.sh"), 0750);
    QCOMPARE(lstatOf(copy + "/run.sh").st_mtime, time_t(1000000000));
    QCOMPARE(readFile(copy + "/sub/plain.txt"), QByteArray("plain"));
    QCOMPARE(modeOf(copy + "/sub"), 0705);
    QCOMPARE(lstatOf(copy + "/sub").st_mtime, time_t(1200000000));
    // Filling a folder changes its time, so this holds only if the worker sets a folder's time
    // after copying what is in it.
    QCOMPARE(lstatOf(copy).st_mtime, time_t(1300000000));
    QVERIFY(S_ISLNK(lstatOf(copy + "/link").st_mode));
    // Zeroed, and one byte larger than readlink() may use, because readlink() adds no terminator.
    // The result 13 is the length of "sub/plain.txt".
    char target[64] = {};
    QCOMPARE(::readlink((copy + "/link").constData(), target, sizeof target - 1), ssize_t(13));
    QCOMPARE(QByteArray(target), QByteArray("sub/plain.txt"));
    QCOMPARE(lstatOf(copy + "/link").st_mtime, time_t(1100000000));
    const struct stat sparse = lstatOf(copy + "/sparse");
    QCOMPARE(sparse.st_size, off_t(4 * 1024 * 1024 + 3));
    // st_blocks counts units of 512 bytes. The limit of 1 MiB leaves room for the file system's
    // own rounding, while a filled hole would take over 4 MiB.
    QVERIFY2(sparse.st_blocks * 512 < 1024 * 1024, "the hole was filled");
    QCOMPARE(modeOf(copy + "/own-setuid"), 04755);
    if (root) {
        // The mode 06755 without its set-user-ID and set-group-ID bits; the remaining permissions
        // are kept.
        QCOMPARE(modeOf(copy + "/foreign-setuid"), 0755);
    }
    QCOMPARE(readFile(filesFolder() + "/single.txt"), QByteArray("single"));
    QCOMPARE(lstatOf(filesFolder() + "/single.txt").st_mtime, time_t(1400000000));
    QVERIFY(infoOf("tree").contains("Path=" + tree + '\n'));

    // And back again, onto the other file system.
    QCOMPARE(special(restorePayload(trashUrl(QStringLiteral("/tree")))).error, 0);
    // The way back crosses the file systems as well, so contents and modes must survive a second
    // copy.
    QCOMPARE(readFile(tree + "/sub/plain.txt"), QByteArray("plain"));
    QCOMPARE(modeOf(tree + "/run.sh"), 0750);
    QVERIFY(!exists(copy));
    QVERIFY(!exists(infoFolder() + "/tree.trashinfo"));
}

void tst_TrashWorker::failedCrossingLeavesSourceWhole()
{
    if (::geteuid() != 0) {
        QSKIP("Filling a file system takes a small tmpfs, which only root can mount.");
    }
    // The trash's files on a file system too small for what is trashed.
    QVERIFY(QDir().mkpath(QFile::decodeName(filesFolder())));
    QVERIFY(QDir().mkpath(QFile::decodeName(infoFolder())));
    // Mounted over "files" alone, so the info file can still be written and the failure strikes
    // later, while the item is being copied.
    Mount small(filesFolder(), 1024);
    if (!small.isMounted()) {
        QSKIP("This root may mount no tmpfs.");
    }

    // A small file that would fit by itself, so the copy of the folder can be partly done when the
    // large one fails.
    QVERIFY(makeFile(m_root + "/big/first.txt", "first"));
    QVERIFY(makeFile(m_root + "/big/large.bin", QByteArray(3 * 1024 * 1024, 'L')));
    QVERIFY(makeFile(m_root + "/large.bin", QByteArray(3 * 1024 * 1024, 'l')));

    // A tree and then a single file, as neither may leave a partial copy or lose its source.
    for (const QByteArray &name : {QByteArray("big"), QByteArray("large.bin")}) {
        const Outcome outcome = trash(m_root + '/' + name);
        QCOMPARE(outcome.error, int(ERR_DISK_FULL));
        // The caller must not be given a trash URL for something that did not get there.
        QVERIFY(!outcome.metaData.contains(trashUrlKey(m_root + '/' + name)));
        // The unfinished copy has been removed again, and with it the info file.
        QCOMPARE(namesIn(filesFolder()), QList<QByteArray>());
        QCOMPARE(namesIn(infoFolder()), QList<QByteArray>());
    }
    QCOMPARE(readFile(m_root + "/big/first.txt"), QByteArray("first"));
    QCOMPARE(readFile(m_root + "/big/large.bin"), QByteArray(3 * 1024 * 1024, 'L'));
    QCOMPARE(readFile(m_root + "/large.bin"), QByteArray(3 * 1024 * 1024, 'l'));
}

void tst_TrashWorker::keepsTheCopyWhenTheSourceStays()
{
    if (::geteuid() != 0) {
        QSKIP("A source that cannot be removed after its copy takes a mount point, which only root can make.");
    }
    // The source on another file system holds a mount point: all of it can
    // be copied, but its removal stops there.
    Mount other(m_root + "/other", 8192);
    if (!other.isMounted()) {
        QSKIP("This root may mount no tmpfs.");
    }
    const QByteArray tree = m_root + "/other/tree";
    QVERIFY(makeFile(tree + "/plain.txt", "plain"));
    // Declared after the outer mount and so unmounted before it, as a file system cannot be
    // unmounted while another is mounted inside it.
    Mount busy(tree + "/busy", 64);
    QVERIFY(busy.isMounted());
    // Made after mounting, so it lies on the inner file system. A file made earlier would be
    // hidden beneath the mount.
    QVERIFY(makeFile(tree + "/busy/inner.txt", "inner"));

    const Outcome outcome = trash(tree);
    // The copy is complete at this point and only the removal failed, which gets an error of its
    // own so the caller can tell it from a failed move.
    QCOMPARE(outcome.error, int(ERR_CANNOT_DELETE_ORIGINAL));
    // Whatever went of the source lives on in the trash, with its info.
    QCOMPARE(readFile(filesFolder() + "/tree/plain.txt"), QByteArray("plain"));
    QCOMPARE(readFile(filesFolder() + "/tree/busy/inner.txt"), QByteArray("inner"));
    // With parts of the source possibly gone, the copy may be the only whole one left, and it
    // needs its info file to be restored.
    QVERIFY(infoOf("tree").contains("Path=" + tree + '\n'));
    // A folder that serves as a mount point cannot be removed, so this much of the source is sure
    // to remain.
    QVERIFY(exists(tree + "/busy"));
}

VESK_TEST_MAIN(tst_TrashWorker)

#include "tst_trashworker.moc"
