#include "copyjob.h"
#include "copyjob_p.h"
#include "smallfilesystem.h"
#include "vesk_global.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zfilesystemtype_p.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

using namespace Vesk;

namespace
{
QString under(const QString &root, const QString &name)
{
    return root + QLatin1Char('/') + name;
}

bool makeFile(const QString &path, const QByteArray &contents, int mode = 0644)
{
    if (!VeskTest::writeFile(path, contents)) {
        return false;
    }
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool setTime(const QString &path, qint64 seconds)
{
    struct utimbuf times;
    times.actime = seconds;
    times.modtime = seconds;
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

struct Node {
    char type = 0; // 'f' file, 'd' folder, 'l' link
    int mode = 0;
    QByteArray contents; // bytes of a file, target of a link
    qint64 mtime = 0;
    ino_t inode = 0;
};

// Everything below @p root, by relative path: kind, mode, bytes or link
// target, modification time (folders and files).
QMap<QString, Node> snapshot(const QString &root)
{
    QMap<QString, Node> nodes;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) {
        paths.append(it.next());
    }
    paths.append(root);
    for (const QString &path : qAsConst(paths)) {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            continue;
        }
        Node node;
        node.mode = int(st.st_mode & 07777);
        node.mtime = st.st_mtime;
        node.inode = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            node.type = 'l';
            node.contents = QFile::encodeName(QFileInfo(path).symLinkTarget());
            node.contents = QFile::encodeName(QFile::symLinkTarget(path));
            char buffer[4096];
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
            node.contents = QByteArray(buffer, int(qMax<ssize_t>(size, 0)));
            node.mtime = 0;
        } else if (S_ISDIR(st.st_mode)) {
            node.type = 'd';
        } else {
            node.type = 'f';
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                node.contents = file.readAll();
            }
        }
        nodes.insert(path == root ? QStringLiteral(".") : path.mid(root.size() + 1), node);
    }
    return nodes;
}

QString describe(const QMap<QString, Node> &nodes)
{
    QStringList lines;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(it.key(), QChar::fromLatin1(it.value().type))
                         .arg(it.value().mode, 4, 8, QLatin1Char('0'))
                         .arg(QString::fromLatin1(it.value().contents.toHex().left(32)))
                         .arg(it.value().mtime));
    }
    return lines.join(QLatin1Char('\n'));
}

/** Records the job's creation signals as lines, in order. */
class CreationLog : public QObject
{
public:
    CreationLog(CopyJob *job, const QString &root)
        : m_root(root)
    {
        connect(job, &CopyJob::aboutToCreate, this, [this](Job *, const QList<CopyInfo> &items) {
            for (const CopyInfo &item : items) {
                announced.append(relative(item.uDest));
            }
            lines.append(QStringLiteral("about %1").arg(items.size()));
        });
        connect(job, &CopyJob::copyingDone, this, [this](Job *, const QUrl &, const QUrl &to, const QDateTime &, bool directory, bool renamed) {
            const QString path = relative(to);
            lines.append(QStringLiteral("done %1%2%3").arg(path, directory ? QStringLiteral("/") : QString(), renamed ? QStringLiteral(" renamed") : QString()));
            if (!announced.contains(path)) {
                unannounced.append(path);
            }
        });
        connect(job, &CopyJob::copyingLinkDone, this, [this](Job *, const QUrl &, const QString &target, const QUrl &to) {
            lines.append(QStringLiteral("link %1 -> %2").arg(relative(to), target));
        });
    }

    QString relative(const QUrl &url) const
    {
        const QString path = url.toLocalFile();
        return path.startsWith(m_root + QLatin1Char('/')) ? path.mid(m_root.size() + 1) : path;
    }

    QStringList lines;
    QStringList announced;
    QStringList unannounced;

private:
    QString m_root;
};

int umaskNow()
{
    const mode_t old = ::umask(022);
    ::umask(old);
    return int(old);
}
}

/**
 * The copy job on real trees through the "file" worker: on a worker
 * thread, and (COPYJOB_WORKER_PROCESS) in veskslave5 processes. The trash
 * worker always runs in veskslave5.
 */
class tst_CopyJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void shapes_data();
    void shapes();
    void moveRenamesInPlace();
    void moveAcrossFileSystems();
    void moveIntoItself_data();
    void moveIntoItself();
    void symlinks();
    void linkFiles();
    void linkFileExists();
    void readOnlyDestination();
    void fatLikeDestinations_data();
    void fatLikeDestinations();
    void moveWithinFullFileSystem();
    void suspendBeforeStart();
    void killInTheMiddle();
    void manySmallFiles_data();
    void manySmallFiles();
    void sourcesMeetingAtOneName_data();
    void sourcesMeetingAtOneName();
    void trash();

private:
    // The source tree: hidden names, a private folder, a read-only one, a
    // relative link, binary bytes, and folder times in the past.
    void buildTree(const QString &root);
    QTemporaryDir m_dir;
    QString m_root;
};

void tst_CopyJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
#ifdef COPYJOB_WORKER_PROCESS
    QCOMPARE(qgetenv("VESK_ENABLE_WORKER_THREADS"), QByteArray("0"));
#endif
}

void tst_CopyJob::init()
{
    static int count = 0;
    m_root = under(m_dir.path(), QString::number(++count));
    QVERIFY(QDir().mkpath(m_root));
    buildTree(under(m_root, QStringLiteral("src")));
    QVERIFY(QDir().mkpath(under(m_root, QStringLiteral("dest"))));
}

void tst_CopyJob::cleanup()
{
    ZFileSystemTypePrivate::clearTypesBelow();
    // Read-only folders would keep the temporary folder from going.
    QDirIterator it(m_root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ::chmod(QFile::encodeName(it.next()).constData(), 0755);
    }
}

void tst_CopyJob::buildTree(const QString &root)
{
    const QString tree = under(root, QStringLiteral("tree"));
    QByteArray binary;
    for (int i = 0; i < 70000; ++i) {
        binary.append(char(i * 7));
    }
    QVERIFY(makeFile(under(tree, QStringLiteral("a.txt")), "alpha\n", 0600));
    QVERIFY(makeFile(under(tree, QStringLiteral(".hidden")), "hidden", 0644));
    QVERIFY(makeFile(under(tree, QStringLiteral("sub/b.bin")), binary, 0755));
    QVERIFY(makeFile(under(tree, QStringLiteral("ro/c")), "c", 0444));
    QVERIFY(QDir().mkpath(under(tree, QStringLiteral("sub/empty"))));
    QVERIFY(QFile::link(QStringLiteral("../a.txt"), under(tree, QStringLiteral("sub/link"))));
    QVERIFY(makeFile(under(root, QStringLiteral("single.txt")), "single", 0640));
    QVERIFY(setTime(under(tree, QStringLiteral("sub/empty")), 1000000000));
    QVERIFY(setTime(under(tree, QStringLiteral("sub")), 1100000000));
    QVERIFY(setTime(under(tree, QStringLiteral("ro")), 1200000000));
    QVERIFY(::chmod(QFile::encodeName(under(tree, QStringLiteral("ro"))).constData(), 0555) == 0);
    QVERIFY(::chmod(QFile::encodeName(tree).constData(), 0700) == 0);
    QVERIFY(setTime(tree, 1300000000));
}

void tst_CopyJob::shapes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("as");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("dest");
    // Pairs: a source (relative to src) and where its copy is to be (relative to the root).
    QTest::addColumn<QStringList>("expected");

    const int copy = CopyJob::Copy;
    const int move = CopyJob::Move;
    QTest::newRow("file into a folder") << copy << false << QStringList{"single.txt"} << "dest" << QStringList{"single.txt", "dest/single.txt"};
    QTest::newRow("file onto a missing path") << copy << false << QStringList{"single.txt"} << "dest/new.txt" << QStringList{"single.txt", "dest/new.txt"};
    QTest::newRow("copyAs of a file") << copy << true << QStringList{"single.txt"} << "dest/other.txt" << QStringList{"single.txt", "dest/other.txt"};
    QTest::newRow("folder into a folder") << copy << false << QStringList{"tree"} << "dest" << QStringList{"tree", "dest/tree"};
    // The folder becomes the missing path; later sources go inside it.
    QTest::newRow("folder onto a missing path, then a file") << copy << false << QStringList{"tree", "single.txt"} << "dest/made"
                                                             << QStringList{"tree", "dest/made", "single.txt", "dest/made/single.txt"};
    QTest::newRow("copyAs of a folder") << copy << true << QStringList{"tree"} << "dest/renamed" << QStringList{"tree", "dest/renamed"};
    QTest::newRow("move of a folder and a file") << move << false << QStringList{"tree", "single.txt"} << "dest"
                                                 << QStringList{"tree", "dest/tree", "single.txt", "dest/single.txt"};
    QTest::newRow("moveAs of a folder") << move << true << QStringList{"tree"} << "dest/renamed" << QStringList{"tree", "dest/renamed"};
}

void tst_CopyJob::shapes()
{
    QFETCH(int, mode);
    QFETCH(bool, as);
    QFETCH(QStringList, sources);
    QFETCH(QString, dest);
    QFETCH(QStringList, expected);

    const QString src = under(m_root, QStringLiteral("src"));
    QMap<QString, QMap<QString, Node>> before;
    QList<QUrl> urls;
    for (const QString &source : qAsConst(sources)) {
        before.insert(source, snapshot(under(src, source)));
        urls.append(QUrl::fromLocalFile(under(src, source)));
    }
    const QUrl destUrl = QUrl::fromLocalFile(under(m_root, dest));
    CopyJob *job = nullptr;
    if (mode == CopyJob::Copy) {
        job = as ? copyAs(urls.first(), destUrl, HideProgress) : Vesk::copy(urls, destUrl, HideProgress);
    } else {
        job = as ? moveAs(urls.first(), destUrl, HideProgress) : Vesk::move(urls, destUrl, HideProgress);
    }
    QCOMPARE(int(job->operationMode()), mode);
    QCOMPARE(job->srcUrls(), urls);
    QCOMPARE(job->property("destUrl").toString(), destUrl.toString());
    CreationLog log(job, m_root);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));

    for (int i = 0; i < expected.size(); i += 2) {
        const QString copyPath = under(m_root, expected.at(i + 1));
        QMap<QString, Node> wanted = before.value(expected.at(i));
        QMap<QString, Node> got = snapshot(copyPath);
        if (mode == CopyJob::Copy) {
            // A folder gets its source's permissions as a new one would: through the umask.
            for (auto it = wanted.begin(); it != wanted.end(); ++it) {
                if (it->type == 'd') {
                    it->mode &= ~umaskNow();
                }
            }
        }
        // A moved folder is renamed whole; a copied one is made anew.
        for (auto it = got.begin(); it != got.end(); ++it) {
            it->inode = 0;
        }
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            it->inode = 0;
        }
        // The later source that went inside the folder is compared on its own.
        got.remove(QStringLiteral("single.txt"));
        QCOMPARE(describe(got), describe(wanted));
        if (mode == CopyJob::Move) {
            QVERIFY2(!QFileInfo::exists(under(src, expected.at(i))), qPrintable(expected.at(i)));
        }
    }

    // Everything announced before it is done, folders before what they hold.
    QVERIFY2(log.unannounced.isEmpty(), qPrintable(log.unannounced.join(QLatin1Char(' '))));
    QStringList done;
    for (const QString &line : qAsConst(log.lines)) {
        if (!line.startsWith(QLatin1String("done "))) {
            continue;
        }
        const QString path = line.mid(5).section(QLatin1Char(' '), 0, 0);
        if (path.endsWith(QLatin1Char('/'))) {
            for (const QString &earlier : qAsConst(done)) {
                QVERIFY2(!earlier.startsWith(path), qPrintable(log.lines.join(QLatin1Char('\n'))));
            }
        }
        done.append(path);
    }
    QVERIFY(!done.isEmpty());
}

void tst_CopyJob::moveRenamesInPlace()
{
    // Within one file system every source is one rename: the items keep
    // their inodes, and the renamed sources are told as such.
    const QString src = under(m_root, QStringLiteral("src"));
    const ino_t treeInode = snapshot(under(src, QStringLiteral("tree"))).value(QStringLiteral(".")).inode;
    const ino_t fileInode = snapshot(under(src, QStringLiteral("single.txt"))).value(QStringLiteral(".")).inode;
    CopyJob *job = Vesk::move({QUrl::fromLocalFile(under(src, QStringLiteral("tree"))), QUrl::fromLocalFile(under(src, QStringLiteral("single.txt")))},
                              QUrl::fromLocalFile(under(m_root, QStringLiteral("dest"))),
                              HideProgress);
    CreationLog log(job, m_root);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(log.lines, (QStringList{"about 1", "done dest/tree renamed", "about 1", "done dest/single.txt renamed"}));
    QCOMPARE(snapshot(under(m_root, QStringLiteral("dest/tree"))).value(QStringLiteral(".")).inode, treeInode);
    QCOMPARE(snapshot(under(m_root, QStringLiteral("dest/single.txt"))).value(QStringLiteral(".")).inode, fileInode);
}

void tst_CopyJob::moveAcrossFileSystems()
{
    // A folder on another file system: as root a small tmpfs, else an
    // existing one such as /dev/shm.
    QString other;
    const QByteArray mountPoint = QFile::encodeName(under(m_dir.path(), QStringLiteral("otherfs")));
    VeskTest::SmallFileSystem fs(mountPoint, 4096);
    if (fs.isMounted()) {
        other = QFile::decodeName(mountPoint);
    } else {
        struct stat here;
        struct stat shm;
        if (::stat(QFile::encodeName(m_root).constData(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0) {
            other = QStringLiteral("/dev/shm");
        }
    }
    if (other.isEmpty()) {
        QSKIP("No second file system to move to: not root, and /dev/shm is not one");
    }
    QTemporaryDir target(under(other, QStringLiteral("copyjob-XXXXXX")));
    QVERIFY(target.isValid());
    const QString src = under(m_root, QStringLiteral("src"));
    const QMap<QString, Node> before = snapshot(under(src, QStringLiteral("tree")));
    CopyJob *job = Vesk::move(QUrl::fromLocalFile(under(src, QStringLiteral("tree"))), QUrl::fromLocalFile(target.path()), HideProgress);
    QSignalSpy warnings(job, &ZJob::warning);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(warnings.count(), 0);
    // The emptied source folders are gone, read-only ones too.
    QVERIFY(!QFileInfo::exists(under(src, QStringLiteral("tree"))));
    QMap<QString, Node> after = snapshot(under(target.path(), QStringLiteral("tree")));
    QMap<QString, Node> wanted = before;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        it->inode = 0;
        if (it->type == 'd') {
            it->mode &= ~umaskNow();
        }
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        it->inode = 0;
    }
    QCOMPARE(describe(after), describe(wanted));
    ::chmod(QFile::encodeName(under(target.path(), QStringLiteral("tree/ro"))).constData(), 0755);
}

void tst_CopyJob::moveIntoItself_data()
{
    QTest::addColumn<QString>("dest");
    QTest::addColumn<int>("error");
    QTest::newRow("into its own subfolder") << "src/tree/sub" << int(ERR_CANNOT_MOVE_INTO_ITSELF);
    QTest::newRow("into a sibling whose name extends it") << "src/treehouse" << 0;
}

void tst_CopyJob::moveIntoItself()
{
    QFETCH(QString, dest);
    QFETCH(int, error);
    QVERIFY(QDir().mkpath(under(m_root, QStringLiteral("src/treehouse"))));
    const QMap<QString, Node> before = snapshot(under(m_root, QStringLiteral("src")));
    CopyJob *job = Vesk::move(QUrl::fromLocalFile(under(m_root, QStringLiteral("src/tree"))), QUrl::fromLocalFile(under(m_root, dest)), HideProgress);
    QSignalSpy about(job, &CopyJob::aboutToCreate);
    QCOMPARE(job->exec(), error == 0);
    QCOMPARE(job->error(), error);
    if (error) {
        QVERIFY(job->errorText().isEmpty());
        QCOMPARE(about.count(), 0);
        QCOMPARE(describe(snapshot(under(m_root, QStringLiteral("src")))), describe(before));
    } else {
        QVERIFY(QFileInfo(under(m_root, QStringLiteral("src/treehouse/tree/a.txt"))).isFile());
    }
}

void tst_CopyJob::symlinks()
{
    // Same server: links are made, pointing at the source's path; a link
    // in a copied tree is copied as a link.
    const QString src = under(m_root, QStringLiteral("src"));
    CopyJob *job = Vesk::link({QUrl::fromLocalFile(under(src, QStringLiteral("single.txt"))), QUrl::fromLocalFile(under(src, QStringLiteral("tree")))},
                              QUrl::fromLocalFile(under(m_root, QStringLiteral("dest"))),
                              HideProgress);
    CreationLog log(job, m_root);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(QFile::symLinkTarget(under(m_root, QStringLiteral("dest/single.txt"))), under(src, QStringLiteral("single.txt")));
    QCOMPARE(QFile::symLinkTarget(under(m_root, QStringLiteral("dest/tree"))), under(src, QStringLiteral("tree")));
    QCOMPARE(log.lines.filter(QStringLiteral("link ")).size(), 2);

    CopyJob *copy = Vesk::copy(QUrl::fromLocalFile(under(src, QStringLiteral("tree/sub/link"))), QUrl::fromLocalFile(under(m_root, QStringLiteral("dest"))), HideProgress);
    QVERIFY2(copy->exec(), qPrintable(copy->errorString()));
    QCOMPARE(QFileInfo(under(m_root, QStringLiteral("dest/link"))).isSymLink(), true);
    QCOMPARE(snapshot(under(m_root, QStringLiteral("dest/link"))).value(QStringLiteral(".")).contents, QByteArray("../a.txt"));
}

void tst_CopyJob::linkFiles()
{
    // Between servers the links are link files in the local folder.
    const QString dest = under(m_root, QStringLiteral("dest"));
    const QUrl web(QStringLiteral("https://user:secret@example.com/a$HOME/page"));
    const QUrl trashRoot(QStringLiteral("trash:/"));
    CopyJob *job = Vesk::link({web, trashRoot}, QUrl::fromLocalFile(dest), HideProgress);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));

    const QStringList names = QDir(dest).entryList(QDir::Files);
    QCOMPARE(names.size(), 2);
    const QString webFile = under(dest, Vesk::encodeFileName(web.toDisplayString()) + QStringLiteral(".desktop"));
    QVERIFY2(QFileInfo::exists(webFile), qPrintable(names.join(QLatin1Char(','))));
    {
        ZDesktopFile file(webFile);
        QCOMPARE(file.readType(), QStringLiteral("Link"));
        QCOMPARE(file.readIcon(), QStringLiteral("text-html"));
        // The password stays out; a "$" reads back as it was.
        QCOMPARE(file.readUrl(), QStringLiteral("https://user@example.com/a$HOME/page"));
        QCOMPARE(file.readName(), QStringLiteral("https://user@example.com/a$HOME/page"));
    }
    const QString trashFile = under(dest, Vesk::encodeFileName(trashRoot.toDisplayString()) + QStringLiteral(".desktop"));
    QVERIFY2(QFileInfo::exists(trashFile), qPrintable(names.join(QLatin1Char(','))));
    ZDesktopFile trash(trashFile);
    QCOMPARE(trash.readIcon(), QStringLiteral("user-trash-full"));
    QCOMPARE(trash.readName(), QStringLiteral("Trash"));
    QCOMPARE(trash.desktopGroup().readEntry("EmptyIcon", QString()), QStringLiteral("user-trash"));

    // A long address is cut so that the name fits a file name.
    const QUrl longUrl(QStringLiteral("https://example.com/") + QString(300, QChar(0xe9)));
    CopyJob *cut = Vesk::link(longUrl, QUrl::fromLocalFile(dest), HideProgress);
    QVERIFY2(cut->exec(), qPrintable(cut->errorString()));
    QStringList after = QDir(dest).entryList(QDir::Files);
    for (const QString &name : names) {
        after.removeAll(name);
    }
    QCOMPARE(after.size(), 1);
    QVERIFY(QFile::encodeName(after.first()).size() <= 255);
    QVERIFY(!after.first().contains(QChar(QChar::ReplacementCharacter)));
}

void tst_CopyJob::linkFileExists()
{
    // An existing file of that name is not merged into: without
    // overwriting the job fails, with it the file is replaced.
    const QString dest = under(m_root, QStringLiteral("dest"));
    const QUrl web(QStringLiteral("http://example.com/x"));
    const QString path = under(dest, Vesk::encodeFileName(web.toDisplayString()) + QStringLiteral(".desktop"));
    QVERIFY(makeFile(path, "[Desktop Entry]\nExec=evil\nType=Application\n"));
    CopyJob *job = Vesk::link(web, QUrl::fromLocalFile(dest), HideProgress);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), int(ERR_FILE_ALREADY_EXISTS));
    QCOMPARE(ZDesktopFile(path).readType(), QStringLiteral("Application"));

    CopyJob *overwrite = Vesk::link(web, QUrl::fromLocalFile(dest), HideProgress | Overwrite);
    QVERIFY2(overwrite->exec(), qPrintable(overwrite->errorString()));
    ZDesktopFile file(path);
    QCOMPARE(file.readType(), QStringLiteral("Link"));
    QVERIFY(!file.desktopGroup().hasKey("Exec"));
}

void tst_CopyJob::readOnlyDestination()
{
    // The job reads the mode bits itself, so this holds for root too.
    const QString dest = under(m_root, QStringLiteral("dest"));
    QVERIFY(::chmod(QFile::encodeName(dest).constData(), 0555) == 0);
    CopyJob *job = Vesk::copy(QUrl::fromLocalFile(under(m_root, QStringLiteral("src/single.txt"))), QUrl::fromLocalFile(dest), HideProgress | NoPrivilegeEscalation);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), int(ERR_WRITE_ACCESS_DENIED));
    QCOMPARE(job->errorText(), dest);
    QVERIFY(QDir(dest).isEmpty());
}

void tst_CopyJob::fatLikeDestinations_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("error");

    QTest::newRow("link onto FAT") << int(ZFileSystemType::Fat) << int(CopyJob::Link) << "single.txt" << int(ERR_SYMLINKS_NOT_SUPPORTED);
    QTest::newRow("link onto exFAT") << int(ZFileSystemType::Exfat) << int(CopyJob::Link) << "single.txt" << int(ERR_SYMLINKS_NOT_SUPPORTED);
    QTest::newRow("link onto NTFS") << int(ZFileSystemType::Ntfs) << int(CopyJob::Link) << "single.txt" << 0;
    QTest::newRow("4 GiB onto FAT") << int(ZFileSystemType::Fat) << int(CopyJob::Copy) << "huge" << int(ERR_FILE_TOO_LARGE_FOR_DEST);
    QTest::newRow("4 GiB onto exFAT") << int(ZFileSystemType::Exfat) << int(CopyJob::Link) << "huge" << int(ERR_SYMLINKS_NOT_SUPPORTED);
    QTest::newRow("a copied link onto exFAT") << int(ZFileSystemType::Exfat) << int(CopyJob::Copy) << "tree/sub/link" << int(ERR_SYMLINKS_NOT_SUPPORTED);
    QTest::newRow("a refused character onto NTFS") << int(ZFileSystemType::Ntfs) << int(CopyJob::Copy) << "a:b" << int(ERR_SENDER_DEFINED);
    QTest::newRow("a folder with a refused character onto FAT") << int(ZFileSystemType::Fat) << int(CopyJob::Copy) << "f?lder" << int(ERR_SENDER_DEFINED);
}

void tst_CopyJob::fatLikeDestinations()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(int, error);
    const QString src = under(m_root, QStringLiteral("src"));
    {
        QFile huge(under(src, QStringLiteral("huge")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(1) << 32));
    }
    QVERIFY(makeFile(under(src, QStringLiteral("a:b")), "ab"));
    QVERIFY(makeFile(under(src, QStringLiteral("f?lder/inside")), "in"));
    const QString dest = under(m_root, QStringLiteral("dest"));
    if (source == QLatin1String("huge") && mode == CopyJob::Copy) {
        // The room is counted before the file system's limits: with less
        // than the file's size free, the job fails for the room.
        struct statvfs room;
        if (::statvfs(QFile::encodeName(dest).constData(), &room) == 0 && quint64(room.f_bavail) * room.f_frsize <= (quint64(1) << 32)) {
            QSKIP("less than 4 GiB free where the test writes");
        }
    }
    ZFileSystemTypePrivate::setTypeBelow(dest, ZFileSystemType::Type(type));
    const QUrl sourceUrl = QUrl::fromLocalFile(under(src, source));
    CopyJob *job = mode == CopyJob::Link ? Vesk::link(sourceUrl, QUrl::fromLocalFile(dest), HideProgress) : Vesk::copy(sourceUrl, QUrl::fromLocalFile(dest), HideProgress);
    QCOMPARE(job->exec(), error == 0);
    QCOMPARE(job->error(), error);
    if (error) {
        // Refused before anything is made.
        QVERIFY2(QDir(dest).isEmpty(), qPrintable(QDir(dest).entryList().join(QLatin1Char(','))));
    }
    if (error == ERR_SYMLINKS_NOT_SUPPORTED && mode == CopyJob::Link) {
        QCOMPARE(job->errorText(), dest + QStringLiteral(" [") + ZFileSystemType::fileSystemName(ZFileSystemType::Type(type)) + QLatin1Char(']'));
    }
    if (error == ERR_SENDER_DEFINED) {
        QVERIFY2(job->errorText().startsWith(QStringLiteral("Could not create \"")), qPrintable(job->errorText()));
        QVERIFY(job->errorText().contains(QStringLiteral("<>:\"/\\|?*")));
    }
}

void tst_CopyJob::moveWithinFullFileSystem()
{
    // A move on one file system renames, needing no room, even where the
    // files are more than the free space.
    const QByteArray mountPoint = QFile::encodeName(under(m_dir.path(), QStringLiteral("smallfs")));
    VeskTest::SmallFileSystem fs(mountPoint, 1024);
    if (!fs.isMounted()) {
        QSKIP("Mounting a small tmpfs needs root");
    }
    const QString root = QFile::decodeName(mountPoint);
    QByteArray big(700 * 1024, 'b');
    QVERIFY(makeFile(under(root, QStringLiteral("src/folder/big")), big));
    QVERIFY(makeFile(under(root, QStringLiteral("dest/folder/other")), "o"));
    // The folder exists at the destination, so it is not renamed whole:
    // its items are moved one by one.
    CopyJob *job = Vesk::move(QUrl::fromLocalFile(under(root, QStringLiteral("src/folder"))), QUrl::fromLocalFile(under(root, QStringLiteral("dest"))), HideProgress | Overwrite);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(QFileInfo(under(root, QStringLiteral("dest/folder/big"))).size(), qint64(big.size()));
    QVERIFY(!QFileInfo::exists(under(root, QStringLiteral("src/folder"))));
}

void tst_CopyJob::suspendBeforeStart()
{
    CopyJob *job = Vesk::copy(QUrl::fromLocalFile(under(m_root, QStringLiteral("src/single.txt"))), QUrl::fromLocalFile(under(m_root, QStringLiteral("dest"))), HideProgress);
    job->setAutoDelete(false);
    QVERIFY(job->suspend());
    QSignalSpy result(job, &ZJob::result);
    QTest::qWait(100);
    QCOMPARE(result.count(), 0);
    QVERIFY(!QFileInfo::exists(under(m_root, QStringLiteral("dest/single.txt"))));
    QVERIFY(job->resume());
    QVERIFY(result.wait(20000));
    QCOMPARE(job->error(), 0);
    QVERIFY(QFileInfo::exists(under(m_root, QStringLiteral("dest/single.txt"))));
    delete job;
}

void tst_CopyJob::killInTheMiddle()
{
    // Killed once its first folder is made: nothing is made after that.
    const QString dest = under(m_root, QStringLiteral("dest"));
    CopyJob *job = Vesk::copy(QUrl::fromLocalFile(under(m_root, QStringLiteral("src/tree"))), QUrl::fromLocalFile(dest), HideProgress);
    QPointer<CopyJob> guard(job);
    QSignalSpy result(job, &ZJob::result);
    QSignalSpy done(job, &CopyJob::copyingDone);
    connect(job, &CopyJob::copyingDone, job, [job]() {
        job->kill();
    });
    QTRY_VERIFY(!guard);
    QCOMPARE(result.count(), 0);
    QCOMPARE(done.count(), 1);
    const QMap<QString, Node> left = snapshot(dest);
    QTest::qWait(300);
    QCOMPARE(describe(snapshot(dest)), describe(left));
    QVERIFY(!QFileInfo::exists(under(dest, QStringLiteral("tree/a.txt"))));
}

void tst_CopyJob::sourcesMeetingAtOneName_data()
{
    QTest::addColumn<bool>("sourceIsDestination");

    // Two sources of one name: the second meets what the first made.
    QTest::newRow("two sources of one name") << false;
    // A source that an earlier item replaces is copied as replaced.
    QTest::newRow("a source where an earlier item goes") << true;
}

void tst_CopyJob::sourcesMeetingAtOneName()
{
    QFETCH(bool, sourceIsDestination);

    // The first item is large, so that a small one behind it would be done
    // long before it if the two were copied side by side.
    const QByteArray large(4 * 1024 * 1024, 'L');
    const QString dest = under(m_root, QStringLiteral("dest"));
    QList<QUrl> sources;
    if (sourceIsDestination) {
        QVERIFY(makeFile(under(m_root, QStringLiteral("src/t/f")), large));
        QVERIFY(makeFile(under(dest, QStringLiteral("t/f")), "old"));
        sources = {QUrl::fromLocalFile(under(m_root, QStringLiteral("src/t"))), QUrl::fromLocalFile(under(dest, QStringLiteral("t/f")))};
    } else {
        QVERIFY(makeFile(under(m_root, QStringLiteral("src/a/x")), large));
        QVERIFY(makeFile(under(m_root, QStringLiteral("src/b/x")), "small"));
        sources = {QUrl::fromLocalFile(under(m_root, QStringLiteral("src/a/x"))), QUrl::fromLocalFile(under(m_root, QStringLiteral("src/b/x")))};
    }

    CopyJob *job = Vesk::copy(sources, QUrl::fromLocalFile(dest), sourceIsDestination ? JobFlags(HideProgress | Overwrite) : JobFlags(HideProgress));
    job->setAutoDelete(false);
    job->setWriteIntoExistingDirectories(true);
    QStringList done;
    connect(job, &CopyJob::copyingDone, this, [&done](Job *, const QUrl &from, const QUrl &, const QDateTime &, bool directory) {
        if (!directory) {
            done.append(from.toLocalFile());
        }
    });
    const bool ok = job->exec();
    const int error = job->error();
    delete job;

    const QMap<QString, Node> got = snapshot(dest);
    if (sourceIsDestination) {
        QVERIFY(ok);
        QCOMPARE(got.value(QStringLiteral("t/f")).contents, large);
        QCOMPARE(got.value(QStringLiteral("f")).contents, large);
        QCOMPARE(done, QStringList({under(m_root, QStringLiteral("src/t/f")), under(dest, QStringLiteral("t/f"))}));
    } else {
        // Without a handler the second item ends the job at its conflict,
        // after the first was copied whole.
        QVERIFY(!ok);
        QCOMPARE(error, int(ERR_FILE_ALREADY_EXISTS));
        QCOMPARE(got.value(QStringLiteral("x")).contents, large);
        QCOMPARE(done, QStringList({under(m_root, QStringLiteral("src/a/x"))}));
    }
}

void tst_CopyJob::manySmallFiles_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("error");

    QTest::newRow("new tree") << false << int(HideProgress) << 0;
    // Files behind the conflict were copied while it was under way: the
    // job, ending at it, leaves none of them.
    QTest::newRow("existing files, no handler") << true << int(HideProgress) << int(ERR_FILE_ALREADY_EXISTS);
    QTest::newRow("existing files, overwrite") << true << int(HideProgress | Overwrite) << 0;
}

void tst_CopyJob::manySmallFiles()
{
    QFETCH(bool, existing);
    QFETCH(int, flags);
    QFETCH(int, error);

    // Folders of many small files, a large one among them, as a source
    // tree mostly is.
    const QString src = under(m_root, QStringLiteral("many"));
    qint64 bytes = 0;
    for (int folder = 0; folder < 3; ++folder) {
        for (int i = 0; i < 30; ++i) {
            const QByteArray data = QByteArray::number(folder * 100 + i).repeated((i * 137) % 900);
            bytes += data.size();
            QVERIFY(makeFile(under(src, QStringLiteral("f%1/n%2").arg(folder).arg(i, 2, 10, QLatin1Char('0'))), data, i % 3 ? 0644 : 0600));
        }
    }
    const QByteArray big(2 * 1024 * 1024 + 5, 'b');
    QVERIFY(makeFile(under(src, QStringLiteral("f1/big")), big));
    bytes += big.size();
    const QString dest = under(m_root, QStringLiteral("dest/many"));
    const QStringList taken{QStringLiteral("f0/n05"), QStringLiteral("f1/n20"), QStringLiteral("f2/n29")};
    if (existing) {
        for (const QString &name : taken) {
            QVERIFY(makeFile(under(dest, name), "was here"));
        }
    }
    const QMap<QString, Node> before = snapshot(src);

    CopyJob *job = Vesk::copy(QUrl::fromLocalFile(src), QUrl::fromLocalFile(under(m_root, QStringLiteral("dest"))), JobFlags(flags));
    job->setAutoDelete(false);
    job->setWriteIntoExistingDirectories(true);
    CreationLog log(job, dest);
    QStringList doneFiles;
    connect(job, &CopyJob::copyingDone, this, [&](Job *, const QUrl &, const QUrl &to, const QDateTime &, bool directory) {
        if (!directory && QFileInfo(to.toLocalFile()).isFile()) {
            doneFiles.append(log.relative(to));
        }
    });
    const bool ok = job->exec();
    QCOMPARE(job->error(), error);
    QCOMPARE(ok, error == 0);
    const QString atResult = describe(snapshot(dest));

    QMap<QString, Node> got = snapshot(dest);
    for (const QString &name : taken) {
        const bool replaced = existing && (flags & Overwrite);
        if (existing) {
            QCOMPARE(got.value(name).contents, replaced ? before.value(name).contents : QByteArray("was here"));
        }
        if (existing && !replaced) {
            got.remove(name);
        }
    }
    // Done in the order announced, each once; every file there was reported.
    QStringList announcedFiles;
    for (const QString &path : qAsConst(log.announced)) {
        if (before.value(path).type == 'f') {
            announcedFiles.append(path);
        }
    }
    QVERIFY(doneFiles.size() <= announcedFiles.size());
    QStringList expectedOrder = announcedFiles;
    if (existing && !(flags & Overwrite)) {
        for (const QString &name : taken) {
            expectedOrder.removeAll(name);
        }
    }
    QCOMPARE(doneFiles, expectedOrder.mid(0, doneFiles.size()));
    QStringList present;
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        if (it->type == 'f') {
            present.append(it.key());
        }
    }
    QStringList reported = doneFiles;
    std::sort(reported.begin(), reported.end());
    QCOMPARE(present, reported);

    if (error) {
        QVERIFY(doneFiles.size() < expectedOrder.size());
        // Nothing comes after the result.
        QTest::qWait(200);
        QCOMPARE(describe(snapshot(dest)), atResult);
    } else {
        QCOMPARE(doneFiles, expectedOrder);
        for (const QString &path : qAsConst(doneFiles)) {
            QCOMPARE(got.value(path).contents, before.value(path).contents);
            QCOMPARE(got.value(path).mode, before.value(path).mode);
            QCOMPARE(got.value(path).mtime, before.value(path).mtime);
        }
    }
    if (!existing) {
        QCOMPARE(job->processedAmount(ZJob::Bytes), qulonglong(bytes));
        QCOMPARE(job->processedAmount(ZJob::Files), job->totalAmount(ZJob::Files));
    }
    delete job;
}

void tst_CopyJob::trash()
{
    // Sources in the home, so the trash there takes them.
    const QString home = under(VeskTest::testHome(), QStringLiteral("trashsrc") + QFileInfo(m_root).fileName());
    QVERIFY(makeFile(under(home, QStringLiteral("doomed.txt")), "first"));
    QVERIFY(makeFile(under(home, QStringLiteral("folder/inner")), "inner"));
    const QString files = QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files");

    QList<QUrl> landed;
    auto run = [&](const QList<QUrl> &sources) {
        CopyJob *job = Vesk::trash(sources, HideProgress);
        QCOMPARE(job->destUrl(), QUrl(QStringLiteral("trash:/")));
        connect(job, &CopyJob::copyingDone, this, [&landed](Job *, const QUrl &, const QUrl &to) {
            landed.append(to);
        });
        QVERIFY2(job->exec(), qPrintable(job->errorString()));
    };
    run({QUrl::fromLocalFile(under(home, QStringLiteral("doomed.txt"))), QUrl::fromLocalFile(under(home, QStringLiteral("folder")))});
    QVERIFY(!QFileInfo::exists(under(home, QStringLiteral("doomed.txt"))));
    QVERIFY(!QFileInfo::exists(under(home, QStringLiteral("folder"))));
    QCOMPARE(landed.size(), 2);
    for (const QUrl &url : qAsConst(landed)) {
        QCOMPARE(url.scheme(), QStringLiteral("trash"));
    }

    // A second item of the same name lands under another name.
    QVERIFY(makeFile(under(home, QStringLiteral("doomed.txt")), "second"));
    run({QUrl::fromLocalFile(under(home, QStringLiteral("doomed.txt")))});
    QCOMPARE(landed.size(), 3);
    QVERIFY(landed.at(2) != landed.at(0));
    QStringList names;
    for (const QUrl &url : qAsConst(landed)) {
        const QString name = url.path().mid(1);
        names.append(name);
        QVERIFY2(QFileInfo::exists(under(files, name)), qPrintable(url.toString()));
    }
    QFile first(under(files, names.at(0)));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));
    QFile second(under(files, names.at(2)));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("second"));
    QVERIFY(QFileInfo(under(files, names.at(1) + QStringLiteral("/inner"))).isFile());
}

VESK_TEST_MAIN(tst_CopyJob)

#include "tst_copyjob.moc"
