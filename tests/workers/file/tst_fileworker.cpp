// The "file" worker, driven over a real worker link against real
// temporary folders: every test runs once with the worker on a thread (as
// applications run it) and once in veskslave5.

#include "commands.h"
#include "fileworkertest.h"
#include "smallfilesystem.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerfactory.h"
#include "workerprotocol_p.h"
#include "zuser.h"
#include "zusergroup.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace FileWorkerTest;
using Vesk::UDSEntry;
namespace WP = Vesk::WorkerProtocol;

namespace
{
// The length is given because the bytes contain zeros, at which a plain C string would end. Tests
// write them to a file called "picture", whose name has no extension, so that image/png can come
// from the contents alone.
const QByteArray s_png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);

// Uses the effective user id, since that is what permission checks go by. Tests that expect a
// refusal skip themselves for root, and tests that change owners or mounts skip themselves for
// everyone else.
bool isRoot()
{
    return ::geteuid() == 0;
}

// The same bytes on each call, without repeating in short cycles, so that misplaced or swapped
// blocks show in a comparison. A shorter pattern is the beginning of a longer one: pattern(100)
// equals the first 100 bytes of pattern(100000). The unsigned state wraps around at 32 bits, which
// is well defined, and the top byte is taken because the low bits of such a generator repeat
// soonest.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Looks at the name itself and does not follow a link. A missing file gives -1, which is also the
// time one second before 1970, so tests use other times.
time_t mtimeOf(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? st.st_mtime : time_t(-1);
}

bool isLink(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QByteArray linkTarget(const QByteArray &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof(buffer));
    // readlink() adds no terminating zero, so the array is made from the returned length. A failed
    // call gives a null array, which a test can tell from a real target.
    return length < 0 ? QByteArray() : QByteArray(buffer, int(length));
}

// Another file system than the temporary folder, when the machine has one.
QByteArray otherFileSystemFolder(const QByteArray &than)
{
    struct stat here;
    struct stat there;
    // The folder counts only if its device number differs from that of the temporary folder and it
    // is writable. Where /tmp and /dev/shm are one file system a copy would not cross anything, so
    // the result is empty and the caller skips.
    if (::stat(than.constData(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0) {
        return QByteArray();
    }
    // An array and not a pointer to a literal, because mkdtemp() writes the chosen name into it.
    // The caller owns the new folder and removes it, since it lies outside m_root, where cleanup()
    // does not look.
    char templ[] = "/dev/shm/vesk-file-XXXXXX";
    const char *made = ::mkdtemp(templ);
    return made ? QByteArray(made) : QByteArray();
}

// Whether the process sees an empty file system on /proc instead of the real one.
bool procHiddenFrom(qint64 pid)
{
    const QList<QByteArray> lines = readFile("/proc/" + QByteArray::number(pid) + "/mountinfo").split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of fields before the "-" varies from mount to mount, so the type is found
        // relative to it. In "36 25 0:30 / /proc rw - tmpfs none rw" the mount point is field 4,
        // the "-" is field 6 and the type "tmpfs" is field 7. The test reads this through its own
        // /proc, which is not covered.
        const int separator = fields.indexOf("-");
        if (fields.size() > 4 && fields.at(4) == "/proc" && separator > 0 && separator + 1 < fields.size() && fields.at(separator + 1) == "tmpfs") {
            return true;
        }
    }
    return false;
}

// A file of @p size bytes holding pattern data only in the given MiB blocks;
// the rest is holes.
bool writeSparse(const QByteArray &path, qint64 size, const QList<int> &dataMiB)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const QByteArray block = pattern(1 << 20);
    bool ok = true;
    for (int mib : dataMiB) {
        // Writing at an offset beyond the end leaves a hole in between. Once a write has failed,
        // ok stays false and the remaining blocks are passed over.
        ok = ok && ::pwrite(fd, block.constData(), size_t(block.size()), off_t(mib) << 20) == ssize_t(block.size());
    }
    // Sets the final size and with it a hole at the end: for 64 MiB + 5 bytes with a block at 63,
    // the data stops at 64 MiB and the last 5 bytes are hole.
    ok = ok && ::ftruncate(fd, off_t(size)) == 0;
    // close() stands first so that the descriptor is closed also when a write failed.
    return ::close(fd) == 0 && ok;
}

qint64 bytesUsedBy(const QByteArray &path)
{
    struct stat st;
    // st_blocks counts units of 512 bytes whatever block size the file system has. The result is
    // the space really taken, which for a file with holes is far below its size.
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

using VeskTest::SmallFileSystem;

// Sorted, because a folder lists its names in no fixed order. The entries "." and ".." stay in, so
// the expected lists have to name them too.
QStringList namesOf(const Vesk::UDSEntryList &entries)
{
    QStringList names;
    for (const UDSEntry &entry : entries) {
        names << entry.stringValue(UDSEntry::UDS_NAME);
    }
    names.sort();
    return names;
}
}

// The rows of initTestCase_data() are global: each test runs for both modes, with init() giving
// each of its data rows a new folder and a new worker. Tests that need a worker with another
// environment or umask stop m_session and put a new Session in its place; cleanup() then stops
// whichever one is there. Files are made and checked with system calls, so that the worker's
// answers are compared with what is really on disk.
class tst_FileWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void stat_data();
    void stat();
    void statDetails_data();
    void statDetails();
    void statOwnerWithoutAccount();
    void listDir();
    void listDirNamesOnly();
    void listDirNotSearchable();
    void listDirMimeTypes();
    void listDirErrors_data();
    void listDirErrors();
    void specialNames();
    void longPaths();
    void get_data();
    void get();
    void getErrors_data();
    void getErrors();
    void mimetype_data();
    void mimetype();
    void put_data();
    void put();
    void putThroughLink();
    void putKeepsOwner();
    void putResume_data();
    void putResume();
    void putStalePartialFiles();
    void putTemporaryFileMode_data();
    void putTemporaryFileMode();
    void putInterrupted_data();
    void putInterrupted();
    void putCloseFails_data();
    void putCloseFails();
    void putDestinationAppeared_data();
    void putDestinationAppeared();
    void killedTransfers_data();
    void killedTransfers();
    void putDiskFull();
    void putOntoPipe();
    void copy_data();
    void copy();
    void copyLarge();
    void copyProgress_data();
    void copyProgress();
    void copyResume_data();
    void copyResume();
    void copyPartialFileIntoPlace_data();
    void copyPartialFileIntoPlace();
    void copyDiskFull();
    void copyAcrossFileSystems();
    void copyMode_data();
    void copyMode();
    void copySparse_data();
    void copySparse();
    void diskFullGivesSpaceBack_data();
    void diskFullGivesSpaceBack();
    void partialNameTakenMeanwhile();
    void twoTransfersToOneName_data();
    void twoTransfersToOneName();
    void invalidPermissions_data();
    void invalidPermissions();
    void mkdir_data();
    void mkdir();
    void del_data();
    void del();
    void deleteRecursive();
    void rename_data();
    void rename();
    void renameAcrossFileSystems();
    void symlink_data();
    void symlink();
    void chmod();
    void chown_data();
    void chown();
    void setModificationTime_data();
    void setModificationTime();
    void fileSystemFreeSpace();
    void openFile();
    void openErrors_data();
    void openErrors();
    void openWriteDiskFull();
    void largeOffsets();
    void workersOnManyThreads();

private:
    // Names are bytes throughout, since a file name on disk need not be valid text. Only the
    // expected error texts go through QFile::decodeName().
    QByteArray at(const QByteArray &name) const
    {
        return m_root + '/' + name;
    }
    QUrl urlAt(const QByteArray &name) const
    {
        return urlOf(at(name));
    }
    Outcome run(int cmd, const QByteArray &payload, const Vesk::MetaData &metaData = {}, const Answers &answers = {})
    {
        return m_session->run(cmd, payload, metaData, answers);
    }
    void configureMarkPartial(bool on)
    {
        // When on, larger transfers go through "<name>.part", which can be kept and resumed. The
        // setting belongs to the worker that receives it, so a test that replaces m_session has to
        // send it again.
        m_session->configure({{QStringLiteral("MarkPartial"), on ? QStringLiteral("true") : QStringLiteral("false")}});
    }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
    int m_umask = 022;
};

void tst_FileWorker::initTestCase_data()
{
    // Fetched with QFETCH_GLOBAL, so a test's own columns stay free of it. A test that makes sense
    // in one mode only skips itself in the other.
    QTest::addColumn<int>("mode");
    QTest::newRow("thread") << int(Session::Thread);
    QTest::newRow("process") << int(Session::Process);
}

void tst_FileWorker::initTestCase()
{
    QVERIFY2(QFile::exists(pluginPath()), qPrintable(pluginPath()));
    QVERIFY2(factory(), "the plug-in's root object is no worker factory");
    QVERIFY(qobject_cast<Vesk::RealWorkerFactory *>(factory()));
    // The umask can be read only by setting it, so it is set to 0 for a moment and put back at
    // once. The tests use it to work out default modes: with 022 a new file gets 0666 & ~022 =
    // 0644 and a new folder 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    m_umask = int(mask);
}

void tst_FileWorker::init()
{
    QFETCH_GLOBAL(int, mode);
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The path as bytes, in the encoding of file names, because at() joins it with raw names.
    m_root = QFile::encodeName(m_dir->path());
    m_session.reset(new Session(Session::Mode(mode)));
    QVERIFY(m_session->start());
}

void tst_FileWorker::cleanup()
{
    // The worker is stopped before the tree is removed, so that it cannot still be writing there.
    // A worker that does not end in time fails the test that left it in that state.
    if (m_session) {
        QVERIFY(m_session->stop());
        m_session.reset();
    }
    if (!m_root.isEmpty()) {
        // Restores what tests made unreadable, so that the folder goes.
        ::chmod(m_root.constData(), 0700);
        removeTree(m_root);
    }
    m_dir.reset();
}

void tst_FileWorker::stat_data()
{
    // "setup" chooses what stat() creates beside the file "target"; "name" is what the worker is
    // asked about. The file types are the type bits of st_mode in hexadecimal: 0x8000 a regular
    // file, 0x4000 a folder, 0xA000 a link, 0x1000 a pipe.
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<bool>("needsNonRoot");

    QTest::newRow("file") << QByteArray("file") << QByteArray("target") << 0 << 0x8000 << false;
    QTest::newRow("folder") << QByteArray("folder") << QByteArray("folder") << 0 << 0x4000 << false;
    QTest::newRow("link to file") << QByteArray("link") << QByteArray("alias") << 0 << 0x8000 << false;
    // A link is reported with the type of what it leads to, 0x8000 in the row above. When it leads
    // nowhere the link itself is described, so an entry comes back instead of an error.
    QTest::newRow("dangling link") << QByteArray("dangling") << QByteArray("dangling") << 0 << 0xA000 << false;
    QTest::newRow("fifo") << QByteArray("fifo") << QByteArray("pipe") << 0 << 0x1000 << false;
    QTest::newRow("missing") << QByteArray() << QByteArray("missing") << int(Vesk::ERR_DOES_NOT_EXIST) << 0 << false;
    QTest::newRow("missing parent") << QByteArray() << QByteArray("nowhere/missing") << int(Vesk::ERR_DOES_NOT_EXIST) << 0 << false;
    // The system tells a path below a file (ENOTDIR) from a missing name (ENOENT); the worker
    // gives the same answer for both.
    QTest::newRow("under a file") << QByteArray("file") << QByteArray("target/below") << int(Vesk::ERR_DOES_NOT_EXIST) << 0 << false;
    QTest::newRow("no permission") << QByteArray("locked") << QByteArray("locked/inner") << int(Vesk::ERR_ACCESS_DENIED) << 0 << true;
}

void tst_FileWorker::stat()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, name);
    QFETCH(int, error);
    QFETCH(int, fileType);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot()) {
        QSKIP("root passes every permission check");
    }

    QVERIFY(writeFile(at("target"), "hello", 0640));
    if (setup == "folder") {
        QCOMPARE(::mkdir(at("folder").constData(), 0750), 0);
    } else if (setup == "link") {
        QCOMPARE(::symlink("target", at("alias").constData()), 0);
    } else if (setup == "dangling") {
        QCOMPARE(::symlink("nowhere", at("dangling").constData()), 0);
    } else if (setup == "fifo") {
        QCOMPARE(::mkfifo(at("pipe").constData(), 0600), 0);
    } else if (setup == "locked") {
        // Without search permission on the folder nothing below it can be looked up. "inner" is
        // not even created: the refusal has to come before anyone could tell whether it exists.
        QCOMPARE(::mkdir(at("locked").constData(), 0), 0);
    }

    const Outcome outcome = run(Vesk::CMD_STAT, WP::packUrl(urlAt(name)));
    if (error) {
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.errorText, QFile::decodeName(at(name)));
        QVERIFY(outcome.entries.isEmpty());
        return;
    }
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.entries.size(), 1);
    const UDSEntry entry = outcome.entries.first();
    struct stat st;
    // stat() follows links and so fails for the dangling one. The fields of st are used further
    // down only for a file and a link with a target, where the call has succeeded.
    QCOMPARE(::stat(at(name).constData(), &st) == 0 || setup == "dangling", true);

    QCOMPARE(entry.stringValue(UDSEntry::UDS_NAME), QString::fromLatin1(name));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), qint64(fileType));
    QCOMPARE(entry.stringValue(UDSEntry::UDS_USER), ZUser(ZUserId(::geteuid())).loginName());
    QCOMPARE(entry.stringValue(UDSEntry::UDS_GROUP), ZUserGroup(ZGroupId(::getegid())).name());
    QVERIFY(entry.contains(UDSEntry::UDS_MODIFICATION_TIME));
    QVERIFY(entry.contains(UDSEntry::UDS_ACCESS_TIME));
    if (setup == "file" || setup == "link") {
        // The 5 bytes of "hello". For the alias this is the size of the file behind it; the link
        // itself would have 6, the length of the text "target".
        QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 5);
        QCOMPARE(entry.numberValue(UDSEntry::UDS_ACCESS), 0640);
        QCOMPARE(entry.numberValue(UDSEntry::UDS_MODIFICATION_TIME), qint64(st.st_mtime));
        QCOMPARE(entry.numberValue(UDSEntry::UDS_INODE), qint64(st.st_ino));
        QCOMPARE(entry.numberValue(UDSEntry::UDS_DEVICE_ID), qint64(st.st_dev));
    }
    if (setup == "folder") {
        QCOMPARE(entry.numberValue(UDSEntry::UDS_ACCESS), 0750);
        QVERIFY(entry.isDir());
    }
    // The destination is the text stored in the link, not a resolved path. For anything that is no
    // link the field is absent and reads as an empty string.
    QCOMPARE(entry.stringValue(UDSEntry::UDS_LINK_DEST), setup == "link" ? QStringLiteral("target") : setup == "dangling" ? QStringLiteral("nowhere") : QString());
}

void tst_FileWorker::statDetails_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QList<uint>>("present");
    QTest::addColumn<QList<uint>>("absent");
    QTest::addColumn<qint64>("fileType");
    QTest::addColumn<QString>("mimeType");

    // The details are a sum of flags, as the rows show: 1 for these basic fields, 2 for the
    // owners, 8 for following links, 32 for the ids and 128 for the MIME type. "33" is 32 + 1, and
    // "159" is 128 + 31.
    const QList<uint> basic{UDSEntry::UDS_NAME, UDSEntry::UDS_FILE_TYPE, UDSEntry::UDS_ACCESS, UDSEntry::UDS_SIZE};
    const QList<uint> owners{UDSEntry::UDS_USER, UDSEntry::UDS_GROUP};
    const QList<uint> times{UDSEntry::UDS_MODIFICATION_TIME, UDSEntry::UDS_ACCESS_TIME};
    const QList<uint> ids{UDSEntry::UDS_INODE, UDSEntry::UDS_DEVICE_ID};

    QTest::newRow("basic only") << QByteArray("picture") << QStringLiteral("1") << basic << (owners + times + ids + QList<uint>{UDSEntry::UDS_MIME_TYPE}) << qint64(0x8000)
                                << QString();
    QTest::newRow("with owners") << QByteArray("picture") << QStringLiteral("3") << (basic + owners) << (times + ids) << qint64(0x8000) << QString();
    QTest::newRow("with ids") << QByteArray("picture") << QStringLiteral("33") << (basic + ids) << (owners + times) << qint64(0x8000) << QString();
    QTest::newRow("MIME type from content") << QByteArray("picture") << QStringLiteral("129") << basic << owners << qint64(0x8000) << QStringLiteral("image/png");
    QTest::newRow("default with MIME type") << QByteArray("notes.txt") << QStringLiteral("159") << (basic + owners + times) << QList<uint>() << qint64(0x8000)
                                            << QStringLiteral("text/plain");
    // Without the flag 8 the link is described as a link, 0xA000, and its destination is not read.
    // The next row adds the flag, 8 + 1 = 9, and gets the type of the target and the destination.
    QTest::newRow("link unresolved") << QByteArray("alias") << QStringLiteral("1") << basic << QList<uint>{UDSEntry::UDS_LINK_DEST} << qint64(0xA000) << QString();
    QTest::newRow("link resolved") << QByteArray("alias") << QStringLiteral("9") << (basic + QList<uint>{UDSEntry::UDS_LINK_DEST}) << owners << qint64(0x8000) << QString();
    QTest::newRow("folder MIME type") << QByteArray("folder") << QStringLiteral("129") << basic << QList<uint>() << qint64(0x4000) << QStringLiteral("inode/directory");
    QTest::newRow("old level 0") << QByteArray("picture") << QString() << basic << owners << qint64(0x8000) << QString();
    // Name and type are given even when no detail is asked for. listDirNamesOnly() relies on the
    // same two fields.
    QTest::newRow("none") << QByteArray("picture") << QStringLiteral("0") << QList<uint>{UDSEntry::UDS_NAME, UDSEntry::UDS_FILE_TYPE}
                          << (owners + times + ids + QList<uint>{UDSEntry::UDS_SIZE, UDSEntry::UDS_ACCESS}) << qint64(0x8000) << QString();
}

void tst_FileWorker::statDetails()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, details);
    QFETCH(QList<uint>, present);
    QFETCH(QList<uint>, absent);
    QFETCH(qint64, fileType);
    QFETCH(QString, mimeType);

    QVERIFY(writeFile(at("picture"), s_png));
    QVERIFY(writeFile(at("notes.txt"), "plain words\n"));
    QCOMPARE(::symlink("picture", at("alias").constData()), 0);
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);

    Vesk::MetaData metaData;
    // A null string marks the row for the older "details" key, whose level 0 still brings the
    // basic fields. The row "none" has the text "0", which is not null, and goes to "statDetails".
    if (details.isNull()) {
        metaData.insert(QStringLiteral("details"), QStringLiteral("0"));
    } else {
        metaData.insert(QStringLiteral("statDetails"), details);
    }
    const Outcome outcome = run(Vesk::CMD_STAT, WP::packUrl(urlAt(name)), metaData);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.entries.size(), 1);
    const UDSEntry entry = outcome.entries.first();
    for (uint field : present) {
        QVERIFY2(entry.contains(field), qPrintable(QString::number(field, 16)));
    }
    for (uint field : absent) {
        QVERIFY2(!entry.contains(field), qPrintable(QString::number(field, 16)));
    }
    QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), fileType);
    // An absent field reads as an empty string, so the rows without an expected type also check
    // that none was worked out.
    QCOMPARE(entry.stringValue(UDSEntry::UDS_MIME_TYPE), mimeType);
}

void tst_FileWorker::statOwnerWithoutAccount()
{
    if (!isRoot()) {
        QSKIP("only root gives files away");
    }
    // Ids that no account has, as files unpacked from elsewhere carry.
    uid_t uid = 54321;
    // Starts at an arbitrary high number and counts up past ids in use: if 54321 belongs to an
    // account, 54322 is tried next. The group id is searched separately, since the two are
    // numbered independently.
    while (ZUser(ZUserId(uid)).isValid()) {
        ++uid;
    }
    gid_t gid = 54321;
    while (ZUserGroup(ZGroupId(gid)).isValid()) {
        ++gid;
    }
    QVERIFY(writeFile(at("foreign"), "x"));
    QCOMPARE(::chown(at("foreign").constData(), uid, gid), 0);
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    QCOMPARE(::rename(at("foreign").constData(), at("folder/foreign").constData()), 0);

    // The same answer whatever the details asked for, in stats and listings.
    for (const QString &details : {QStringLiteral("31"), QStringLiteral("3")}) {
        const Vesk::MetaData metaData{{QStringLiteral("statDetails"), details}};
        Outcome outcome = run(Vesk::CMD_STAT, WP::packUrl(urlAt("folder/foreign")), metaData);
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        // With no account to take a name from, the number itself is given as decimal text, for
        // example "54321". An application can still show and compare it.
        QCOMPARE(outcome.entries.first().stringValue(UDSEntry::UDS_USER), QString::number(uid));
        QCOMPARE(outcome.entries.first().stringValue(UDSEntry::UDS_GROUP), QString::number(gid));

        outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlAt("folder")), metaData);
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        for (const UDSEntry &entry : qAsConst(outcome.entries)) {
            if (entry.stringValue(UDSEntry::UDS_NAME) == QLatin1String("foreign")) {
                QCOMPARE(entry.stringValue(UDSEntry::UDS_USER), QString::number(uid));
                QCOMPARE(entry.stringValue(UDSEntry::UDS_GROUP), QString::number(gid));
            }
        }
    }
}

void tst_FileWorker::listDir()
{
    QCOMPARE(::mkdir(at("list").constData(), 0755), 0);
    QStringList expected{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("sub")};
    for (int i = 0; i < 1000; ++i) {
        // Padded to four digits, f0000 to f0999, so that the sorted list also follows the numbers.
        // Each file holds its unpadded number, which gives files of 1, 2 and 3 bytes.
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(4, '0');
        QVERIFY(writeFile(at("list/" + name), QByteArray::number(i)));
        expected << QString::fromLatin1(name);
    }
    QCOMPARE(::mkdir(at("list/sub").constData(), 0700), 0);
    expected.sort();

    const Outcome outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlAt("list")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(namesOf(outcome.entries), expected);
    // Streamed in batches, not in one message at the end.
    QVERIFY2(outcome.listMessages >= 5, qPrintable(QString::number(outcome.listMessages)));

    for (const UDSEntry &entry : outcome.entries) {
        const QString name = entry.stringValue(UDSEntry::UDS_NAME);
        if (name == QLatin1String(".") || name == QLatin1String("..") || name == QLatin1String("sub")) {
            QVERIFY(entry.isDir());
        } else if (name == QLatin1String("f0123")) {
            // The file holds "123", hence 3 bytes: the attributes belong to this very name and
            // were not mixed up with those of a neighbour.
            QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 3);
            QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), 0x8000);
            QVERIFY(entry.contains(UDSEntry::UDS_USER));
        }
    }
}

void tst_FileWorker::listDirNamesOnly()
{
    // No details asked: what the folder itself tells, without a stat() each.
    QCOMPARE(::mkdir(at("list").constData(), 0755), 0);
    QVERIFY(writeFile(at("list/file"), "words"));
    QCOMPARE(::mkdir(at("list/folder").constData(), 0755), 0);
    QCOMPARE(::symlink("file", at("list/alias").constData()), 0);
    const Outcome outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlAt("list")), {{QStringLiteral("statDetails"), QStringLiteral("0")}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QHash<QString, qint64> types;
    for (const UDSEntry &entry : outcome.entries) {
        // Name and type, nothing else. Any third field would have to come from a look at the file
        // itself.
        QCOMPARE(entry.count(), 2);
        types.insert(entry.stringValue(UDSEntry::UDS_NAME), entry.numberValue(UDSEntry::UDS_FILE_TYPE));
    }
    QCOMPARE(types.value(QStringLiteral("file")), 0x8000);
    QCOMPARE(types.value(QStringLiteral("folder")), 0x4000);
    // The link counts as a link here, because finding out what it leads to would take the extra
    // call that this listing avoids.
    QCOMPARE(types.value(QStringLiteral("alias")), 0xA000);
    QCOMPARE(types.value(QStringLiteral(".")), 0x4000);
    // The three names made above, "." and "..". A name listed twice would not show here, since the
    // hash keeps one value per name.
    QCOMPARE(types.size(), 5);
}

void tst_FileWorker::listDirNotSearchable()
{
    if (isRoot()) {
        QSKIP("root passes every permission check");
    }
    // Readable but not searchable: the names without their attributes.
    QCOMPARE(::mkdir(at("list").constData(), 0755), 0);
    QVERIFY(writeFile(at("list/file"), "words"));
    // Reading the names takes the read bit of the folder, looking at an entry takes its search
    // bit. With 0644 the first works and the second fails for each entry.
    QCOMPARE(::chmod(at("list").constData(), 0644), 0);
    const Outcome outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlAt("list")));
    // Given back before the first check on the outcome, since a failing check leaves the function
    // at once and the folder would stay without its search bit.
    QCOMPARE(::chmod(at("list").constData(), 0755), 0);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(namesOf(outcome.entries), QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("file")}));
}

void tst_FileWorker::listDirMimeTypes()
{
    QCOMPARE(::mkdir(at("list").constData(), 0755), 0);
    QVERIFY(writeFile(at("list/notes.txt"), "words"));
    QCOMPARE(::mkdir(at("list/folder").constData(), 0755), 0);
    QCOMPARE(::symlink("notes.txt", at("list/alias").constData()), 0);

    // 159 contains the flag for following links as well as the one for the MIME type, so the alias
    // is described through its target.
    const Outcome outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlAt("list")), {{QStringLiteral("statDetails"), QStringLiteral("159")}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QHash<QString, UDSEntry> byName;
    for (const UDSEntry &entry : outcome.entries) {
        byName.insert(entry.stringValue(UDSEntry::UDS_NAME), entry);
    }
    QCOMPARE(byName.value(QStringLiteral("notes.txt")).stringValue(UDSEntry::UDS_MIME_TYPE), QStringLiteral("text/plain"));
    QCOMPARE(byName.value(QStringLiteral("folder")).stringValue(UDSEntry::UDS_MIME_TYPE), QStringLiteral("inode/directory"));
    const UDSEntry alias = byName.value(QStringLiteral("alias"));
    QCOMPARE(alias.stringValue(UDSEntry::UDS_LINK_DEST), QStringLiteral("notes.txt"));
    QCOMPARE(alias.numberValue(UDSEntry::UDS_FILE_TYPE), 0x8000);
    // "alias" has no extension to judge by; the type is that of notes.txt, which the link leads
    // to.
    QCOMPARE(alias.stringValue(UDSEntry::UDS_MIME_TYPE), QStringLiteral("text/plain"));
}

void tst_FileWorker::listDirErrors_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("needsNonRoot");

    QTest::newRow("missing") << QByteArray("missing") << QUrl() << int(Vesk::ERR_DOES_NOT_EXIST) << false;
    QTest::newRow("a file") << QByteArray("file") << QUrl() << int(Vesk::ERR_IS_FILE) << false;
    // A file where a folder of the path should be: nothing is there.
    QTest::newRow("below a file") << QByteArray("file/inner") << QUrl() << int(Vesk::ERR_DOES_NOT_EXIST) << false;
    // The folder exists but cannot be read. A listing has an error code of its own for that, where
    // stat and get report ERR_ACCESS_DENIED.
    QTest::newRow("no permission") << QByteArray("locked") << QUrl() << int(Vesk::ERR_CANNOT_ENTER_FOLDER) << true;
    // A host other than this machine, and in the next row a path without a leading slash. Neither
    // names a local file, so both are refused as malformed.
    QTest::newRow("other host") << QByteArray() << QUrl(QStringLiteral("file://elsewhere/tmp")) << int(Vesk::ERR_MALFORMED_URL) << false;
    QTest::newRow("relative path") << QByteArray() << QUrl(QStringLiteral("file:tmp")) << int(Vesk::ERR_MALFORMED_URL) << false;
}

void tst_FileWorker::listDirErrors()
{
    QFETCH(QByteArray, name);
    QFETCH(QUrl, url);
    QFETCH(int, error);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot()) {
        QSKIP("root passes every permission check");
    }
    QVERIFY(writeFile(at("file"), "x"));
    QCOMPARE(::mkdir(at("locked").constData(), 0), 0);
    // The rows are filled in before init() makes the folder, so they carry a name and the URL is
    // built here. Rows with an empty name bring their own URL instead, and their error text is not
    // compared.
    if (!name.isEmpty()) {
        url = urlAt(name);
    }
    const Outcome outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(url));
    QCOMPARE(outcome.error, error);
    if (!name.isEmpty()) {
        QCOMPARE(outcome.errorText, QFile::decodeName(at(name)));
    }
    QVERIFY(outcome.entries.isEmpty());
}

void tst_FileWorker::specialNames()
{
    // Each file holds its own name, so that every answer can be traced to
    // the bytes on disk.
    const QList<QByteArray> names{
        "with space",
        " leading and trailing ",
        "new\nline",
        "tab\there",
        "-leading-dash",
        "--",
        "quote\"'$(touch pwned);`x`|&;<>*?",
        "caf\xc3\xa9 \xe2\x9c\x93",
        "raw \xff\xfe bytes",
        "half \xc3",
        "\xed\xa0\x80 surrogate",
        "\xee\xbe\x80 private use",
        // A leading U+FEFF is part of the name, not a byte order mark.
        "\xef\xbb\xbfmarked",
        "marked",
        // A name's own U+FFFD beside a byte that is no UTF-8.
        "\xef\xbf\xbd and \xff",
    };
    QCOMPARE(::mkdir(at("names").constData(), 0755), 0);
    for (const QByteArray &name : names) {
        QVERIFY2(writeFile(at("names/" + name), name), name.constData());
    }

    const Outcome listing = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlAt("names")));
    QVERIFY2(listing.finished, qPrintable(listing.describe()));
    // The two extra entries are "." and "..".
    QCOMPARE(listing.entries.size(), names.size() + 2);

    QList<QByteArray> seen;
    for (const UDSEntry &entry : listing.entries) {
        const QString name = entry.stringValue(UDSEntry::UDS_NAME);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        // As an application names it: the listed text in a URL.
        const QUrl url = QUrl::fromLocalFile(QFile::decodeName(at("names")) + QLatin1Char('/') + name);
        const Outcome got = run(Vesk::CMD_GET, WP::packUrl(url));
        QVERIFY2(got.finished, qPrintable(got.describe()));
        // What was read is the name in bytes, so "seen" collects the names on disk that the listed
        // texts led to.
        seen << got.data;
        // Nothing was lost to U+FFFD: there is one only where the name has one.
        QCOMPARE(name.count(QChar(QChar::ReplacementCharacter)), got.data.count("\xef\xbf\xbd"));

        // The new name is built from the listed text as well. The check after it looks for the
        // original bytes plus ".moved", so the bytes have survived both the listing and the way
        // back through a URL.
        const Outcome renamed = run(Vesk::CMD_RENAME, WP::pack(WP::RenameArgs{url, QUrl::fromLocalFile(url.toLocalFile() + QLatin1String(".moved")), false}));
        QVERIFY2(renamed.finished, qPrintable(renamed.describe()));
        QVERIFY2(exists(at("names/" + got.data + ".moved")), got.data.constData());
    }
    std::sort(seen.begin(), seen.end());
    QList<QByteArray> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Compared as sorted bytes. Two names that were turned into the same text, such as the one
    // with and the one without a leading U+FEFF, would show as one name twice and another one
    // missing.
    QCOMPARE(seen, sorted);

    // Raw bytes in a URL name the same files; except where they spell the
    // characters that stand for raw bytes, which only the listed text names.
    for (const QByteArray &name : names) {
        if (name.startsWith("\xee\xbe")) {
            continue;
        }
        const Outcome got = run(Vesk::CMD_GET, WP::packUrl(urlOf(at("names/" + name + ".moved"))));
        QVERIFY2(got.finished, qPrintable(got.describe()));
        QCOMPARE(got.data, name);
    }
    // One of the names contains a shell command that makes a file "pwned" in the current folder.
    // It would be there if a name had ever reached a shell.
    QVERIFY(!exists("pwned"));
}

void tst_FileWorker::longPaths()
{
    // Far beyond PATH_MAX: only a walk through the folders reaches it.
    QByteArray deep = at("deep");
    QByteArray parentOfLeaf;
    // With its number a component has at most 202 bytes, below the usual limit of 255 for one
    // name. Only the path as a whole gets too long.
    const QByteArray component(200, 'd');
    Outcome outcome = run(Vesk::CMD_MKDIR, WP::pack(WP::MkdirArgs{urlOf(deep), -1}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    for (int level = 0; level < 30; ++level) {
        // Each level adds 202 or 203 bytes with its slash, so the path passes 4096 bytes at about
        // the twentieth level, and 30 levels come to 6080 bytes and the root. From that point a
        // system call given the whole path fails with ENAMETOOLONG.
        deep += '/' + component + QByteArray::number(level);
        outcome = run(Vesk::CMD_MKDIR, WP::pack(WP::MkdirArgs{urlOf(deep), 0700}));
        QVERIFY2(outcome.finished, qPrintable(QString::number(level) + outcome.describe()));
    }
    QVERIFY(deep.size() > 6000);
    const QByteArray file = deep + "/leaf file";

    outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlOf(file), false, false, -1}), {}, Answers{{"deep ", "data"}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    outcome = run(Vesk::CMD_STAT, WP::packUrl(urlOf(file)));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // The two chunks "deep " and "data" make 9 bytes. value(0) gives an empty entry instead of an
    // assertion should the worker have sent none.
    QCOMPARE(outcome.entries.value(0).numberValue(UDSEntry::UDS_SIZE), 9);
    outcome = run(Vesk::CMD_GET, WP::packUrl(urlOf(file)));
    QCOMPARE(outcome.data, QByteArray("deep data"));
    outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlOf(file), urlOf(deep + "/copy"), -1, false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    outcome = run(Vesk::CMD_RENAME, WP::pack(WP::RenameArgs{urlOf(deep + "/copy"), urlOf(deep + "/renamed"), false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    outcome = run(Vesk::CMD_SYMLINK, WP::pack(WP::SymlinkArgs{QStringLiteral("renamed"), urlOf(deep + "/link"), false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    outcome = run(Vesk::CMD_CHMOD, WP::pack(WP::ChmodArgs{urlOf(deep + "/renamed"), 0604}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    outcome = run(Vesk::CMD_LIST_DIR, WP::packUrl(urlOf(deep)));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(namesOf(outcome.entries),
             QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("leaf file"), QStringLiteral("link"), QStringLiteral("renamed")}));
    outcome = run(Vesk::CMD_FILE_SYSTEM_FREE_SPACE, WP::packUrl(urlOf(deep)));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QVERIFY(outcome.metaData.contains(QStringLiteral("available")));

    // The leaf is deleted as a single file first; the next command then removes the 30 levels and
    // what is left in the deepest one, so both ways of deleting meet the long path.
    outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlOf(file), true}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlAt("deep"), false}), {{QStringLiteral("recurse"), QStringLiteral("true")}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QVERIFY(!exists(at("deep")));
}

void tst_FileWorker::get_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("rangeStart");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QString>("mimeType");

    // 3 MiB and an uneven rest, 3158073 bytes, so that the file takes several chunks and does not
    // end on a round boundary.
    const QByteArray big = pattern(3 * 1024 * 1024 + 12345);
    QTest::newRow("text") << QByteArray("notes.txt") << QByteArray("some words\n") << QString() << false << QStringLiteral("text/plain");
    QTest::newRow("empty") << QByteArray("empty") << QByteArray("") << QString() << false << QStringLiteral("application/x-zerosize");
    QTest::newRow("content decides") << QByteArray("picture") << s_png << QString() << false << QStringLiteral("image/png");
    QTest::newRow("several chunks") << QByteArray("big.bin") << big << QString() << false << QString();
    // 1 MiB + 7, which is no multiple of a likely block size. 2109490 bytes remain, still more
    // than 2 MiB, so the check on the number of chunks applies to this row too.
    QTest::newRow("range start") << QByteArray("big.bin") << big << QStringLiteral("1048583") << true << QString();
    // Starting exactly at the end is a valid resume with nothing left to send. The next row starts
    // past the end: that offset cannot be right for this file, so the whole file comes and no
    // resume is confirmed.
    QTest::newRow("range start at the end") << QByteArray("big.bin") << big << QString::number(big.size()) << true << QString();
    QTest::newRow("range start past the end") << QByteArray("small") << QByteArray("0123456789") << QStringLiteral("1000") << false << QString();
}

void tst_FileWorker::get()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, rangeStart);
    QFETCH(bool, resumed);
    QFETCH(QString, mimeType);

    QVERIFY(writeFile(at(name), contents));
    Vesk::MetaData metaData;
    if (!rangeStart.isEmpty()) {
        metaData.insert(QStringLiteral("range-start"), rangeStart);
    }
    const Outcome outcome = run(Vesk::CMD_GET, WP::packUrl(urlAt(name)), metaData);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));

    // The MIME type and the size come first, the empty end chunk last.
    const QList<int> codes = VeskTest::codes(outcome.frames);
    const int mimeAt = codes.indexOf(Vesk::INF_MIME_TYPE);
    QVERIFY(mimeAt >= 0);
    QVERIFY(codes.indexOf(Vesk::MSG_DATA) > mimeAt);
    // An application can prepare for the type and the size before it has to deal with data, so
    // both have to come ahead of the first chunk.
    QVERIFY(codes.indexOf(Vesk::INF_TOTAL_SIZE) < codes.indexOf(Vesk::MSG_DATA));
    int lastData = -1;
    for (int i = 0; i < outcome.frames.size(); ++i) {
        if (outcome.frames.at(i).cmd == Vesk::MSG_DATA) {
            lastData = i;
        }
    }
    // The empty chunk marks the end of the data and so has to be the last one, also for an empty
    // file, where it is the only one.
    QVERIFY(outcome.frames.at(lastData).data.isEmpty());
    if (!mimeType.isEmpty()) {
        QCOMPARE(outcome.mimeType, mimeType);
    }
    // The size of the whole file even when only a part is sent. Outcome starts with -1, so a size
    // that never came fails here too, also for the empty file.
    QCOMPARE(outcome.totalSize, qint64(contents.size()));
    QCOMPARE(outcome.canResume, resumed);
    // When the start was not accepted the data begins at 0, as for the row that asks for byte 1000
    // of a file of 10 bytes.
    const int offset = resumed ? rangeStart.toInt() : 0;
    QCOMPARE(outcome.data.size(), contents.size() - offset);
    QVERIFY(outcome.data == contents.mid(offset));
    if (outcome.data.size() > 2 * 1024 * 1024) {
        // The empty end chunk is counted too, so more than 2 means that at least two chunks
        // carried data.
        QVERIFY(outcome.dataMessages > 2);
    }
}

void tst_FileWorker::getErrors_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("needsNonRoot");

    QTest::newRow("missing") << QByteArray("missing") << int(Vesk::ERR_DOES_NOT_EXIST) << false;
    QTest::newRow("folder") << QByteArray("folder") << int(Vesk::ERR_IS_FOLDER) << false;
    // A pipe is refused although it exists and may be read: it has no size, and its data would not
    // come before somebody writes.
    QTest::newRow("pipe") << QByteArray("pipe") << int(Vesk::ERR_CANNOT_OPEN_FOR_READING) << false;
    QTest::newRow("no permission") << QByteArray("secret") << int(Vesk::ERR_ACCESS_DENIED) << true;
}

void tst_FileWorker::getErrors()
{
    QFETCH(QByteArray, name);
    QFETCH(int, error);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot()) {
        QSKIP("root passes every permission check");
    }
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    // Opening a pipe with no writer would block a careless reader forever.
    QCOMPARE(::mkfifo(at("pipe").constData(), 0600), 0);
    QVERIFY(writeFile(at("secret"), "x", 0));

    const Outcome outcome = run(Vesk::CMD_GET, WP::packUrl(urlAt(name)));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.errorText, QFile::decodeName(at(name)));
    // No data message at all, not even the empty end chunk, which an application could take for a
    // complete empty file.
    QCOMPARE(outcome.dataMessages, 0);
}

void tst_FileWorker::mimetype_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("error");

    QTest::newRow("content") << QByteArray("picture") << QStringLiteral("image/png") << 0;
    QTest::newRow("folder") << QByteArray("folder") << QStringLiteral("inode/directory") << 0;
    QTest::newRow("missing") << QByteArray("missing") << QString() << int(Vesk::ERR_DOES_NOT_EXIST);
}

void tst_FileWorker::mimetype()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, mimeType);
    QFETCH(int, error);
    // The 100000 bytes behind the header make the file much longer than what is needed to tell its
    // type.
    QVERIFY(writeFile(at("picture"), s_png + pattern(100000)));
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);

    const Outcome outcome = run(Vesk::CMD_MIMETYPE, WP::packUrl(urlAt(name)));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.mimeType, mimeType);
    // The type only: the data stays where it is.
    QCOMPARE(outcome.dataMessages, 0);
}

void tst_FileWorker::put_data()
{
    QTest::addColumn<bool>("markPartial");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<bool>("needsNonRoot");

    const QByteArray data("new data");
    // -2 in the last mode column stands for the default, which put() works out from the umask; -1
    // there means that no mode is compared. In the permissions column -1 means that none is given.
    const int defaultMode = -2;
    for (bool partial : {true, false}) {
        const QByteArray tag = partial ? " (partial)" : " (no partial)";
        QTest::newRow("new" + tag) << partial << QByteArray() << false << -1 << QByteArray("dest") << 0 << data << defaultMode << false;
        QTest::newRow("new with mode" + tag) << partial << QByteArray() << false << 0604 << QByteArray("dest") << 0 << data << 0604 << false;
        // A null "existing" means that no file is made beforehand. Here "old" is there, and after
        // the refusal both its contents and its mode 0600 have to be unchanged.
        QTest::newRow("exists" + tag) << partial << QByteArray("old") << false << -1 << QByteArray("dest") << int(Vesk::ERR_FILE_ALREADY_EXISTS) << QByteArray("old") << 0600
                                      << false;
        // Overwriting without permissions keeps the 0600 of the old file. Falling back to the
        // default would open a private file to others merely because it was saved again.
        QTest::newRow("overwrite keeps mode" + tag) << partial << QByteArray("old") << true << -1 << QByteArray("dest") << 0 << data << 0600 << false;
        QTest::newRow("overwrite with mode" + tag) << partial << QByteArray("old") << true << 0640 << QByteArray("dest") << 0 << data << 0640 << false;
    }
    QTest::newRow("onto a folder") << true << QByteArray() << true << -1 << QByteArray("folder") << int(Vesk::ERR_IS_FOLDER) << QByteArray() << -1 << false;
    QTest::newRow("missing folder") << true << QByteArray() << false << -1 << QByteArray("nowhere/dest") << int(Vesk::ERR_DOES_NOT_EXIST) << QByteArray() << -1 << false;
    QTest::newRow("read-only folder") << true << QByteArray() << false << -1 << QByteArray("readonly/dest") << int(Vesk::ERR_WRITE_ACCESS_DENIED) << QByteArray() << -1
                                      << true;
}

void tst_FileWorker::put()
{
    QFETCH(bool, markPartial);
    QFETCH(QByteArray, existing);
    QFETCH(bool, overwrite);
    QFETCH(int, permissions);
    QFETCH(QByteArray, target);
    QFETCH(int, error);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedMode);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot()) {
        QSKIP("root passes every permission check");
    }
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    QCOMPARE(::mkdir(at("readonly").constData(), 0555), 0);
    if (!existing.isNull()) {
        QVERIFY(writeFile(at(target), existing, 0600));
    }
    configureMarkPartial(markPartial);

    const QDateTime modified(QDate(2003, 4, 5), QTime(6, 7, 8), Qt::UTC);
    const Outcome outcome = run(Vesk::CMD_PUT,
                                WP::pack(WP::PutArgs{urlAt(target), overwrite, false, permissions}),
                                {{QStringLiteral("modified"), modified.toString(Qt::ISODate)}},
                                Answers{{"new ", "da", "ta"}});
    QCOMPARE(outcome.error, error);
    if (error) {
        QCOMPARE(outcome.errorText, QFile::decodeName(at(target)));
    } else {
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        QCOMPARE(mtimeOf(at(target)), time_t(modified.toSecsSinceEpoch()));
    }
    if (!expected.isNull()) {
        QCOMPARE(readFile(at(target)), expected);
        // For the default with a umask of 022 this is 0666 & ~022 = 0644.
        QCOMPARE(modeOf(at(target)), expectedMode == -2 ? (0666 & ~m_umask) : expectedMode);
    }
    // Nothing but the destination is left behind: no partial or temporary file.
    QList<QByteArray> names{"folder", "readonly"};
    // A target with a slash lies in another folder and does not show in the root. A null
    // "expected" means that no file was to come about.
    if (!expected.isNull() && !target.contains('/')) {
        names << target;
    }
    std::sort(names.begin(), names.end());
    QCOMPARE(namesIn(m_root), names);
}

void tst_FileWorker::putThroughLink()
{
    QVERIFY(writeFile(at("real"), "old", 0640));
    QCOMPARE(::symlink("real", at("alias").constData()), 0);
    const Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("alias"), true, false, -1}), {}, Answers{{"replaced"}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // Writing through a link changes the file behind it. A replacement renamed over "alias" would
    // turn the link into a file of its own and leave "real" as it was.
    QVERIFY(isLink(at("alias")));
    QCOMPARE(linkTarget(at("alias")), QByteArray("real"));
    QCOMPARE(readFile(at("real")), QByteArray("replaced"));
    QCOMPARE(modeOf(at("real")), 0640);
    QCOMPARE(namesIn(m_root), QList<QByteArray>({"alias", "real"}));
}

void tst_FileWorker::putKeepsOwner()
{
    const ZUser nobody(QStringLiteral("nobody"));
    if (!isRoot() || !nobody.isValid()) {
        QSKIP("only root gives files away");
    }
    // A replacement, not a rewrite: it must not pass to whoever wrote it.
    QVERIFY(writeFile(at("dest"), "old", 04755));
    QCOMPARE(::chown(at("dest").constData(), nobody.userId().nativeId(), nobody.groupId().nativeId()), 0);
    // Set once more because a change of owner clears the set-user-ID bit.
    QCOMPARE(::chmod(at("dest").constData(), 04755), 0);
    const Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), true, false, -1}), {}, Answers{{"new"}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    struct stat st;
    QCOMPARE(::lstat(at("dest").constData(), &st), 0);
    QCOMPARE(st.st_uid, nobody.userId().nativeId());
    QCOMPARE(st.st_gid, nobody.groupId().nativeId());
    // Owner and bit have to be there together. As a change of owner clears the bit, the worker can
    // get this right only by setting the mode after the owner.
    QCOMPARE(int(st.st_mode & 07777), 04755);
    QCOMPARE(readFile(at("dest")), QByteArray("new"));
}

void tst_FileWorker::putResume_data()
{
    QTest::addColumn<bool>("markPartial");
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("resumeFlag");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<quint64>>("offers");
    QTest::addColumn<QByteArray>("upload");
    QTest::addColumn<QByteArray>("expected");

    // A put tells its offset even when it is 0, so "offers" holds one number in each row. The
    // number is the length of what is already there: 11 for "first half ", 5 for "stale".
    QTest::newRow("nothing to resume") << true << QByteArray() << QByteArray() << false << false << true << QList<quint64>{0} << QByteArray("all") << QByteArray("all");
    QTest::newRow("partial file, resumed") << true << QByteArray("first half ") << QByteArray() << false << false << true << QList<quint64>{11}
                                           << QByteArray("second half") << QByteArray("first half second half");
    QTest::newRow("partial file, not resumed") << true << QByteArray("stale") << QByteArray() << false << false << false << QList<quint64>{5} << QByteArray("fresh")
                                               << QByteArray("fresh");
    // Without partial files the resume flag refers to the destination itself: the 3 bytes "abc"
    // stay and "def" is added behind them. If the offer is refused, as in the next row, writing
    // starts over and "def" alone is left.
    QTest::newRow("resume flag onto the file") << false << QByteArray() << QByteArray("abc") << false << true << true << QList<quint64>{3} << QByteArray("def")
                                               << QByteArray("abcdef");
    QTest::newRow("resume flag, not resumed") << false << QByteArray() << QByteArray("abc") << false << true << false << QList<quint64>{3} << QByteArray("def")
                                              << QByteArray("def");
    // A plain put that replaces a file answers no resume offer: overwriting
    // starts over without asking, whatever an earlier transfer left.
    QTest::newRow("overwrite, partial file left alone") << true << QByteArray("stale") << QByteArray("old") << true << false << true << QList<quint64>{0}
                                                        << QByteArray("fresh") << QByteArray("fresh");
    // Both a part and an old file are there, and the offer is 11, the length of the part, not 3
    // for "old". The part is completed and then takes the place of the old file.
    QTest::newRow("overwrite with resume flag, partial file resumed") << true << QByteArray("first half ") << QByteArray("old") << true << true << true
                                                                      << QList<quint64>{11} << QByteArray("second half") << QByteArray("first half second half");
}

void tst_FileWorker::putResume()
{
    QFETCH(bool, markPartial);
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, existing);
    QFETCH(bool, overwrite);
    QFETCH(bool, resumeFlag);
    QFETCH(bool, answer);
    QFETCH(QList<quint64>, offers);
    QFETCH(QByteArray, upload);
    QFETCH(QByteArray, expected);

    if (!part.isNull()) {
        QVERIFY(writeFile(at("dest.part"), part));
    }
    if (!existing.isNull()) {
        QVERIFY(writeFile(at("dest"), existing));
    }
    configureMarkPartial(markPartial);
    Answers answers;
    answers.upload = {upload};
    answers.resume = answer;
    const Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), overwrite, resumeFlag, -1}), {}, answers);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.resumeOffers, offers);
    // The offer comes before the first data request.
    const QList<int> codes = VeskTest::codes(outcome.frames);
    QVERIFY(codes.indexOf(Vesk::MSG_CAN_RESUME_OFFSET) < codes.indexOf(Vesk::MSG_DATA_REQ));
    QCOMPARE(readFile(at("dest")), expected);
    // The part is gone in each row: either it became the destination or it was stale and a fresh
    // transfer has made it worthless.
    QCOMPARE(namesIn(m_root), QList<QByteArray>{"dest"});
}

void tst_FileWorker::putStalePartialFiles()
{
    // A part that an earlier transfer left with a wider mode: what goes into
    // it now is as private as the file it becomes, also while it is written
    // and when it is kept after a failure.
    QVERIFY(writeFile(at("private.part"), "stale", 0666));
    Answers answers;
    answers.upload = {pattern(100000), pattern(100)};
    // The first chunk is written, then the link is closed at the second request. 100000 bytes are
    // enough for the part to be kept.
    answers.dropLinkAfter = 1;
    Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("private"), true, false, 0600}), {}, answers);
    QVERIFY(!outcome.finished);
    // Waits until the worker has ended, since it tidies up only after it has noticed the lost
    // link.
    QVERIFY(m_session->stop());
    QCOMPARE(readFile(at("private.part")), pattern(100000));
    // The part was 0666 before and the permissions asked for are 0600. It has been narrowed
    // although the transfer never reached its end.
    QCOMPARE(modeOf(at("private.part")), 0600);

    const ZUser nobody(QStringLiteral("nobody"));
    if (!isRoot() || !nobody.isValid()) {
        QSKIP("only root gives files away");
    }
    // Another user's part is neither resumed nor written: its owner could
    // read the data and would own the result.
    m_session.reset(new Session(m_session->mode()));
    QVERIFY(m_session->start());
    // Open to everyone, and the worker runs as root here, so nothing in the file system keeps it
    // from writing. It has to decline because of the owner.
    QVERIFY(writeFile(at("dest.part"), "theirs", 0666));
    QCOMPARE(::chown(at("dest.part").constData(), nobody.userId().nativeId(), nobody.groupId().nativeId()), 0);
    outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), false, false, -1}), {}, Answers{{"mine"}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // An offer of 0: the 6 bytes of "theirs" are not counted as something to continue.
    QCOMPARE(outcome.resumeOffers, QList<quint64>{0});
    QCOMPARE(readFile(at("dest")), QByteArray("mine"));
    struct stat st;
    QCOMPARE(::lstat(at("dest").constData(), &st), 0);
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(readFile(at("dest.part")), QByteArray("theirs"));
}

void tst_FileWorker::putTemporaryFileMode_data()
{
    QTest::addColumn<int>("existingMode");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("finalMode");

    // The columns are the mode of the old file, the permissions given with the put (-1 for none)
    // and the mode expected at the end.
    QTest::newRow("private file") << 0600 << -1 << 0600;
    QTest::newRow("group-readable file") << 0640 << -1 << 0640;
    QTest::newRow("narrower mode asked for") << 0644 << 0600 << 0600;
}

void tst_FileWorker::putTemporaryFileMode()
{
    QFETCH_GLOBAL(int, mode);
    QFETCH(int, existingMode);
    QFETCH(int, permissions);
    QFETCH(int, finalMode);
    if (mode != Session::Process) {
        QSKIP("a worker process of its own runs without /proc");
    }
    if (!isRoot()) {
        QSKIP("only root covers /proc");
    }
    // Without /proc an unnamed file cannot be linked in: the new contents
    // go to a hidden sibling, which must be no more open than the file it
    // replaces while it is written.
    QVERIFY(m_session->stop());
    Launch launch;
    launch.withoutProc = true;
    m_session.reset(new Session(Session::Process, launch));
    QVERIFY(m_session->start());
    // Covering /proc can fail, for example in a container that forbids mounts. The worker would
    // then take its usual way and the checks below would test nothing.
    if (!procHiddenFrom(m_session->processId())) {
        QSKIP("/proc could not be covered for the worker");
    }
    QVERIFY(writeFile(at("dest"), "old", existingMode));
    configureMarkPartial(false);

    m_session->peer().send(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), true, false, permissions}));
    // The command is sent by hand and the replies are read up to the first data request. The
    // worker now waits for data with its working file already made, which run() would give no
    // chance to look at.
    const QList<VeskTest::Frame> frames = m_session->peer().takeUntil(Vesk::MSG_DATA_REQ);
    QVERIFY2(!frames.isEmpty() && frames.last().cmd == Vesk::MSG_DATA_REQ, qPrintable(VeskTest::describe(frames)));
    const QList<QByteArray> names = namesIn(m_root);
    QCOMPARE(names.size(), 2);
    // The old "dest" and the working file. The dot sorts before letters, so the hidden name comes
    // first.
    const QByteArray work = names.first();
    QVERIFY2(work.startsWith(".dest."), work.constData());
    // The owner may read and write in any case; beyond that no bit may be set that the result
    // would not have. For 0640 a working file of 0644 leaves 04 after the mask and fails.
    const int allowed = (permissions != -1 ? permissions : existingMode) | 0600;
    QVERIFY2((modeOf(at(work)) & ~allowed) == 0, qPrintable(QString::number(modeOf(at(work)), 8)));

    m_session->peer().send(Vesk::MSG_DATA, "new data");
    // The session's default answers have no chunks, so the next request gets the empty end chunk
    // and "new data" is the whole file.
    const Outcome outcome = m_session->receive();
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(readFile(at("dest")), QByteArray("new data"));
    QCOMPARE(modeOf(at("dest")), finalMode);
    QCOMPARE(namesIn(m_root), QList<QByteArray>{"dest"});
}

void tst_FileWorker::putInterrupted_data()
{
    QTest::addColumn<bool>("markPartial");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<bool>("partKept");

    // 100 bytes are not worth resuming, so the part is removed; 100000 are kept. Without partial
    // files nothing is kept at either size.
    QTest::newRow("partial, small") << true << 100 << false;
    QTest::newRow("partial, large enough to keep") << true << 100000 << true;
    QTest::newRow("no partial, small") << false << 100 << false;
    QTest::newRow("no partial, large") << false << 100000 << false;
}

void tst_FileWorker::putInterrupted()
{
    QFETCH(bool, markPartial);
    QFETCH(int, chunkSize);
    QFETCH(bool, partKept);

    QVERIFY(writeFile(at("dest"), "the old contents"));
    configureMarkPartial(markPartial);
    Answers answers;
    answers.upload = {pattern(chunkSize), pattern(chunkSize)};
    answers.dropLinkAfter = 1;
    const Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), true, false, -1}), {}, answers);
    QVERIFY(!outcome.finished);
    // The worker notices the lost link and ends; only then look.
    QVERIFY(m_session->stop());

    // The old file is untouched because the new contents were written elsewhere and would have
    // taken its name only at the end.
    QCOMPARE(readFile(at("dest")), QByteArray("the old contents"));
    QList<QByteArray> names{"dest"};
    if (partKept) {
        names << "dest.part";
        QCOMPARE(readFile(at("dest.part")), pattern(chunkSize));
    }
    QCOMPARE(namesIn(m_root), names);
}

void tst_FileWorker::putCloseFails_data()
{
    QTest::addColumn<bool>("markPartial");
    QTest::addColumn<bool>("existing");

    QTest::newRow("replacing, unnamed file") << false << true;
    QTest::newRow("new, unnamed file") << false << false;
    QTest::newRow("replacing, partial file") << true << true;
}

void tst_FileWorker::putCloseFails()
{
    QFETCH_GLOBAL(int, mode);
    QFETCH(bool, markPartial);
    QFETCH(bool, existing);
    if (mode != Session::Process) {
        QSKIP("the fault is preloaded into a worker process");
    }
    // A write error that shows only when the file is closed, as on network
    // file systems: reported before anything is put in place.
    char folder[PATH_MAX];
    // The preloaded library compares the folder with the targets of /proc/self/fd, which have
    // their links resolved. If the temporary folder were reached through a link, the unresolved
    // path would match none of them and no close would fail.
    QVERIFY(::realpath(m_root.constData(), folder));
    QVERIFY(m_session->stop());
    Launch launch;
    launch.environment = QStringList{QStringLiteral("LD_PRELOAD=" VESK_TEST_CLOSE_FAULT), QStringLiteral("VESKTEST_CLOSE_FAILS_IN=") + QFile::decodeName(folder)};
    // A sanitizer's run-time refuses to start behind a preloaded library
    // unless told that this is wanted.
    const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    // Options that are already set are kept and the new one goes behind a colon: "a=1" becomes
    // "a=1:verify_asan_link_order=0", while an empty setting gets no colon in front.
    launch.environment << QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions + (sanitizerOptions.isEmpty() ? QString() : QStringLiteral(":"))
            + QStringLiteral("verify_asan_link_order=0");
    m_session.reset(new Session(Session::Process, launch));
    QVERIFY(m_session->start());
    if (existing) {
        QVERIFY(writeFile(at("dest"), "the old contents"));
    }
    configureMarkPartial(markPartial);

    const Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), true, false, -1}), {}, Answers{{"new ", "contents"}});
    // The data itself was accepted and only close() reported the failure, so the worker has to
    // look at its result. With that ignored the put would finish and replace a good file.
    QCOMPARE(outcome.error, int(Vesk::ERR_CANNOT_WRITE));
    QCOMPARE(outcome.errorText, QFile::decodeName(at("dest")));
    if (existing) {
        QCOMPARE(readFile(at("dest")), QByteArray("the old contents"));
    }
    // With 12 bytes written there is no part worth keeping, so the folder holds the old file or
    // nothing.
    QCOMPARE(namesIn(m_root), existing ? QList<QByteArray>{"dest"} : QList<QByteArray>());
}

void tst_FileWorker::putDestinationAppeared_data()
{
    QTest::addColumn<bool>("markPartial");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<bool>("partKept");

    QTest::newRow("partial, small") << true << 100 << false;
    QTest::newRow("partial, large enough to keep") << true << 100000 << true;
    QTest::newRow("no partial") << false << 100000 << false;
}

void tst_FileWorker::putDestinationAppeared()
{
    QFETCH(bool, markPartial);
    QFETCH(int, chunkSize);
    QFETCH(bool, partKept);

    // Someone makes the file while the data comes: it is not replaced, and
    // what was written is kept or removed as after any other failure.
    configureMarkPartial(markPartial);
    m_session->peer().send(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), false, false, -1}));
    // A data request shows that the worker has accepted the put, so its first look at the
    // destination found the name free. The file made next can therefore be noticed only when the
    // result is put in place.
    const QList<VeskTest::Frame> frames = m_session->peer().takeUntil(Vesk::MSG_DATA_REQ);
    QVERIFY2(!frames.isEmpty() && frames.last().cmd == Vesk::MSG_DATA_REQ, qPrintable(VeskTest::describe(frames)));
    QVERIFY(writeFile(at("dest"), "theirs"));
    m_session->peer().send(Vesk::MSG_DATA, pattern(chunkSize));
    const Outcome outcome = m_session->receive();
    QCOMPARE(outcome.error, int(Vesk::ERR_FILE_ALREADY_EXISTS));
    QCOMPARE(outcome.errorText, QFile::decodeName(at("dest")));

    QCOMPARE(readFile(at("dest")), QByteArray("theirs"));
    QList<QByteArray> names{"dest"};
    if (partKept) {
        names << "dest.part";
        // The transfer was complete when it failed, so a part of 100000 bytes still holds all the
        // data and can be used later.
        QCOMPARE(readFile(at("dest.part")), pattern(chunkSize));
    }
    QCOMPARE(namesIn(m_root), names);
}

void tst_FileWorker::killedTransfers_data()
{
    QTest::addColumn<int>("cmd");
    QTest::newRow("get") << int(Vesk::CMD_GET);
    QTest::newRow("copy") << int(Vesk::CMD_COPY);
}

void tst_FileWorker::killedTransfers()
{
    QFETCH_GLOBAL(int, mode);
    QFETCH(int, cmd);
    if (mode != Session::Thread) {
        QSKIP("a worker process is killed by a signal");
    }
    const QByteArray source = at("source");
    const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // 400 MiB of holes: large enough to be still under way when the abort comes, yet taking next
    // to no disk space.
    QCOMPARE(::ftruncate(fd, off_t(400) << 20), 0);
    ::close(fd);
    QVERIFY(writeFile(at("dest"), "the old contents"));

    const QByteArray payload = cmd == Vesk::CMD_GET ? WP::packUrl(urlAt("source")) : WP::pack(WP::CopyArgs{urlAt("source"), urlAt("dest"), -1, true});
    m_session->peer().send(cmd, payload);
    // Killed as soon as the transfer has begun.
    const auto reached = [this](int code) {
        const QList<VeskTest::Frame> frames = m_session->peer().takeUntil(code);
        return !frames.isEmpty() && frames.last().cmd == code;
    };
    if (cmd == Vesk::CMD_GET) {
        QVERIFY(reached(Vesk::INF_MIME_TYPE));
        // The worker waits for this answer after it has told the type. Without it no data would
        // come and the wait below would run out.
        m_session->peer().send(Vesk::CMD_NONE);
        QVERIFY(reached(Vesk::MSG_DATA));
    } else {
        QVERIFY(reached(Vesk::INF_TOTAL_SIZE));
    }
    m_session->abort();
    // The worker has to end by itself: on a thread it cannot be removed from outside, so it must
    // notice the abort in the middle of a transfer.
    QVERIFY(m_session->stop());

    qint64 received = 0;
    bool finished = false;
    for (const VeskTest::Frame &frame : m_session->peer().received()) {
        // Adds up the sizes over all frames that arrived, also those that nobody had taken before
        // the stop.
        received += frame.cmd == Vesk::MSG_DATA ? frame.data.size() : 0;
        finished = finished || frame.cmd == Vesk::MSG_FINISHED;
    }
    if (cmd == Vesk::CMD_GET) {
        // It stopped early instead of reading the rest.
        QVERIFY(received < (qint64(400) << 20));
        QVERIFY(!finished);
    } else if (finished || QFileInfo(QFile::decodeName(at("dest"))).size() == qint64(400) << 20) {
        // Done before the kill came (a file of holes copies at once), even
        // if the finish was not sent any more.
        QCOMPARE(QFileInfo(QFile::decodeName(at("dest"))).size(), qint64(400) << 20);
    } else {
        // Never a cut-off file in place of the old one.
        QCOMPARE(readFile(at("dest")), QByteArray("the old contents"));
    }
}

void tst_FileWorker::putDiskFull()
{
    if (!exists("/dev/full")) {
        QSKIP("no /dev/full");
    }
    Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlOf("/dev/full"), false, false, -1}), {}, Answers{{"x"}});
    // /dev/full exists, so a put without overwrite is refused like one onto any other existing
    // file.
    QCOMPARE(outcome.error, int(Vesk::ERR_FILE_ALREADY_EXISTS));

    outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlOf("/dev/full"), true, false, -1}), {}, Answers{{pattern(1 << 20)}});
    // The device accepts being opened and answers each write with "no space left", which gives a
    // full disk without filling one.
    QCOMPARE(outcome.error, int(Vesk::ERR_DISK_FULL));
    QCOMPARE(outcome.errorText, QStringLiteral("/dev/full"));
    // A device is written to, never replaced.
    struct stat st;
    QCOMPARE(::lstat("/dev/full", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));

    // The worker asks for the next chunk before writing one; after the
    // failure no answer may be left over for the next command.
    outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("after"), false, false, -1}), {}, Answers{{"next", " one"}});
    QCOMPARE(outcome.error, 0);
    QCOMPARE(readFile(at("after")), QByteArray("next one"));
}

void tst_FileWorker::putOntoPipe()
{
    QCOMPARE(::mkfifo(at("pipe").constData(), 0600), 0);
    // Nobody reads: an answer at once, not a wait for a reader.
    Outcome outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("pipe"), true, false, -1}), {}, Answers{{"lost"}});
    QCOMPARE(outcome.error, int(Vesk::ERR_CANNOT_OPEN_FOR_WRITING));
    QCOMPARE(outcome.errorText, QFile::decodeName(at("pipe")));

    // With a reader the data goes into the pipe, which stays a pipe.
    const int reader = ::open(at("pipe").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("pipe"), true, false, -1}), {}, Answers{{"through ", "the pipe"}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    char buffer[64];
    // The worker has closed its end by now, but the 16 bytes stay in the pipe as long as this
    // reader is open.
    const ssize_t length = ::read(reader, buffer, sizeof(buffer));
    ::close(reader);
    // A failed read gives -1; taken as 0 it leads to an empty array and a plain mismatch.
    QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(length, 0))), QByteArray("through the pipe"));
    struct stat st;
    QCOMPARE(::lstat(at("pipe").constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void tst_FileWorker::copy_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("dest");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("markPartial");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("expectedMode");

    // 0751 has neither of the bits that the common umask 022 takes away, so it arrives unchanged.
    // copyMode() covers the cases where the umask matters.
    QTest::newRow("keeps mode and times") << QByteArray("source") << QByteArray("copy") << false << -1 << true << 0 << 0751;
    QTest::newRow("keeps mode, no partial") << QByteArray("source") << QByteArray("copy") << false << -1 << false << 0 << 0751;
    QTest::newRow("given mode") << QByteArray("source") << QByteArray("copy") << false << 0600 << true << 0 << 0600;
    QTest::newRow("exists") << QByteArray("source") << QByteArray("existing") << false << -1 << true << int(Vesk::ERR_FILE_ALREADY_EXISTS) << 0644;
    QTest::newRow("overwrite") << QByteArray("source") << QByteArray("existing") << true << -1 << true << 0 << 0751;
    QTest::newRow("same file") << QByteArray("source") << QByteArray("source") << true << -1 << true << int(Vesk::ERR_IDENTICAL_FILES) << 0751;
    // Another name for the same file. Opening it for writing would cut the source to nothing
    // before a byte was read, so the worker has to compare the files and not the paths.
    QTest::newRow("hard link") << QByteArray("source") << QByteArray("hardlink") << true << -1 << true << int(Vesk::ERR_IDENTICAL_FILES) << 0751;
    QTest::newRow("link to the source") << QByteArray("source") << QByteArray("symlink") << true << -1 << true << int(Vesk::ERR_IDENTICAL_FILES) << -1;
    QTest::newRow("source missing") << QByteArray("missing") << QByteArray("copy") << false << -1 << true << int(Vesk::ERR_DOES_NOT_EXIST) << -1;
    QTest::newRow("source folder") << QByteArray("folder") << QByteArray("copy") << false << -1 << true << int(Vesk::ERR_IS_FOLDER) << -1;
    QTest::newRow("onto a folder") << QByteArray("source") << QByteArray("folder") << true << -1 << true << int(Vesk::ERR_IS_FOLDER) << 0755;
}

void tst_FileWorker::copy()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, dest);
    QFETCH(bool, overwrite);
    QFETCH(int, permissions);
    QFETCH(bool, markPartial);
    QFETCH(int, error);
    QFETCH(int, expectedMode);

    const QByteArray contents = pattern(200000);
    QVERIFY(writeFile(at("source"), contents, 0751));
    // The first value is the access time, the second the modification time. They differ so that
    // the check on the copy would notice if the two were swapped.
    const struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, at("source").constData(), times, 0), 0);
    QVERIFY(writeFile(at("existing"), "old", 0644));
    QCOMPARE(::link(at("source").constData(), at("hardlink").constData()), 0);
    QCOMPARE(::symlink("source", at("symlink").constData()), 0);
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    configureMarkPartial(markPartial);
    // Taken after the setup, so that at the end at most the name of the copy may have been added.
    QList<QByteArray> before = namesIn(m_root);

    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt(source), urlAt(dest), permissions, overwrite}));
    QCOMPARE(outcome.error, error);
    if (error) {
        // The text names the path that is at fault: the source when it is missing or is a folder
        // itself, the destination in the other rows.
        QCOMPARE(outcome.errorText, QFile::decodeName(at(error == Vesk::ERR_DOES_NOT_EXIST || (error == Vesk::ERR_IS_FOLDER && source == "folder") ? source : dest)));
        if (dest == "existing") {
            QCOMPARE(readFile(at(dest)), QByteArray("old"));
        }
    } else {
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        QCOMPARE(outcome.totalSize, qint64(contents.size()));
        QVERIFY(readFile(at(dest)) == contents);
        QCOMPARE(mtimeOf(at(dest)), time_t(1100000000));
        if (!before.contains(dest)) {
            before << dest;
            std::sort(before.begin(), before.end());
        }
    }
    if (expectedMode != -1) {
        QCOMPARE(modeOf(at(dest)), expectedMode);
    }
    QCOMPARE(namesIn(m_root), before);
    // Above all for the rows with identical files, where source and destination share their data
    // and any write would show here.
    QVERIFY(readFile(at("source")) == contents);
}

void tst_FileWorker::copyLarge()
{
    // More than one step of the kernel's copy, holes included.
    const QByteArray source = at("large");
    const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block = pattern(1 << 20);
    // Data at 0, 40 and 100 MiB with holes between. The size of 150 MiB + 7 set below adds a hole
    // at the end that stops at no block boundary.
    for (off_t offset : {off_t(0), off_t(40) << 20, off_t(100) << 20}) {
        QCOMPARE(::pwrite(fd, block.constData(), size_t(block.size()), offset), ssize_t(block.size()));
    }
    QCOMPARE(::ftruncate(fd, (off_t(150) << 20) + 7), 0);
    ::close(fd);

    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("large"), urlAt("large copy"), -1, false}), {}, {});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.totalSize, (qint64(150) << 20) + 7);
    QVERIFY(VeskTest::codes(outcome.frames).contains(Vesk::INF_PROCESSED_SIZE));
    const QByteArray copied = readFile(at("large copy"));
    QCOMPARE(copied.size(), (150 << 20) + 7);
    // Compares digests, so a mismatch prints two short values. The size was compared before, which
    // tells a cut-off copy from one with wrong bytes.
    QCOMPARE(QCryptographicHash::hash(copied, QCryptographicHash::Sha1), QCryptographicHash::hash(readFile(source), QCryptographicHash::Sha1));
}

void tst_FileWorker::copyProgress_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("overwrite");
    // Written whole into a file without a name: below the size a failed
    // part would be kept at.
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("small") << 4096 << false;
    QTest::newRow("small over an existing file") << 4096 << true;
    // Through "<name>.part".
    QTest::newRow("large") << 200000 << false;
    QTest::newRow("large over an existing file") << 200000 << true;
    // Holes, the last one at the end: the copy's last step stops short of
    // the size, which the final report still has to give.
    QTest::newRow("sparse") << -1 << false;
}

void tst_FileWorker::copyProgress()
{
    // The processed size ends at the file's size, and no figure comes twice
    // in a row: each is a wake-up of the application thread for nothing.
    QFETCH(int, size);
    QFETCH(bool, overwrite);
    if (overwrite) {
        QVERIFY(writeFile(at("dest"), "old", 0600));
    }
    QByteArray contents;
    // A negative size marks the sparse row, where the file cannot come from pattern() alone.
    if (size >= 0) {
        contents = pattern(size);
        QVERIFY(writeFile(at("source"), contents));
    } else {
        const int fd = ::open(at("source").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray block = pattern(65536);
        // 64 KiB of data at 1 MiB in a file of 4 MiB. The data ends at byte 1114112, but the last
        // figure reported has to be 4194304.
        QCOMPARE(::pwrite(fd, block.constData(), size_t(block.size()), off_t(1) << 20), ssize_t(block.size()));
        QCOMPARE(::ftruncate(fd, off_t(4) << 20), 0);
        ::close(fd);
        contents = readFile(at("source"));
    }
    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("source"), urlAt("dest"), -1, overwrite}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.totalSize, qint64(contents.size()));
    QList<quint64> reported;
    for (const VeskTest::Frame &frame : outcome.frames) {
        if (frame.cmd == Vesk::INF_PROCESSED_SIZE) {
            Vesk::filesize_t value = 0;
            WP::unpackSize(frame.data, value);
            // Compares neighbours only. The figures therefore may not stand still between two
            // reports, the last one included.
            QVERIFY2(reported.isEmpty() || reported.last() != value, qPrintable(QString::number(value)));
            reported << value;
        }
    }
    // For an empty file a progress report is not required. The sparse row has -1 here and is
    // checked like the others.
    if (size != 0) {
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), quint64(contents.size()));
    }
    QVERIFY(readFile(at("dest")) == contents);
    QCOMPARE(namesIn(m_root), QList<QByteArray>({"dest", "source"}));
}

void tst_FileWorker::copyResume_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<quint64>>("offers");
    // The offer is the length of the part. Whether it is taken or refused, the copy has to come
    // out the same.
    QTest::newRow("resumed") << false << true << QList<quint64>{100000};
    QTest::newRow("started over") << false << false << QList<quint64>{100000};
    // Overwriting starts over without asking.
    QTest::newRow("overwrite") << true << true << QList<quint64>();
}

void tst_FileWorker::copyResume()
{
    QFETCH(bool, overwrite);
    QFETCH(bool, answer);
    QFETCH(QList<quint64>, offers);
    const QByteArray contents = pattern(300000);
    QVERIFY(writeFile(at("source"), contents));
    // What an interrupted copy left: the right first half, so that both
    // answers give the same file.
    QVERIFY(writeFile(at("dest.part"), contents.left(100000)));
    Answers answers;
    answers.resume = answer;
    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("source"), urlAt("dest"), -1, overwrite}), {}, answers);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.resumeOffers, offers);
    QVERIFY(readFile(at("dest")) == contents);
    // The part has become the destination or was replaced on the way; in no row is it left beside
    // the finished copy.
    QCOMPARE(namesIn(m_root), QList<QByteArray>({"dest", "source"}));
}

void tst_FileWorker::copyPartialFileIntoPlace_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("large") << 300000;
    // Smaller than a part worth keeping.
    QTest::newRow("small") << 1000;
}

void tst_FileWorker::copyPartialFileIntoPlace()
{
    // Salvaging what an interrupted transfer left: the partial file is the
    // source, and stays as it is.
    QFETCH(int, size);
    const QByteArray contents = pattern(size);
    QVERIFY(writeFile(at("dest.part"), contents));
    Answers answers;
    // Refusing matters if an offer should come after all: the worker would then start over in
    // "dest.part" and so empty its own source.
    answers.resume = false;
    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("dest.part"), urlAt("dest"), -1, false}), {}, answers);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // "dest.part" is exactly the name the worker would use for its own part. Since it is the
    // source here, it is neither offered for resuming nor written to.
    QVERIFY(outcome.resumeOffers.isEmpty());
    QVERIFY(readFile(at("dest")) == contents);
    QVERIFY(readFile(at("dest.part")) == contents);
}

void tst_FileWorker::copyDiskFull()
{
    if (!exists("/dev/full")) {
        QSKIP("no /dev/full");
    }
    // 3 MiB, so the write error comes in the middle of a transfer. The device is a destination
    // that cannot be replaced by a new file, and has to be a device afterwards.
    QVERIFY(writeFile(at("source"), pattern(3 << 20)));
    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("source"), urlOf("/dev/full"), -1, true}));
    QCOMPARE(outcome.error, int(Vesk::ERR_DISK_FULL));
    struct stat st;
    QCOMPARE(::lstat("/dev/full", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

void tst_FileWorker::copyAcrossFileSystems()
{
    const QByteArray other = otherFileSystemFolder(m_root);
    if (other.isEmpty()) {
        QSKIP("no second writable file system");
    }
    const QByteArray contents = pattern(500000);
    // Source and destination have different device numbers, so ways of copying that work only
    // within one file system are not open to the worker.
    QVERIFY(writeFile(other + "/source", contents, 0640));
    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlOf(other + "/source"), urlAt("copy"), -1, false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QVERIFY(readFile(at("copy")) == contents);
    QCOMPARE(modeOf(at("copy")), 0640);
    removeTree(other);
}

void tst_FileWorker::copyMode_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<int>("expected");

    // Without given permissions the mode of the source goes through the umask: 0666 & ~077 = 0600,
    // and in the next row 0777 & ~022 = 0755. Permissions that are given are taken as they are, so
    // 0666 stays 0666 under the same 077.
    QTest::newRow("umask narrows the source's mode") << 0666 << 077 << -1 << false << 0600;
    QTest::newRow("umask 022") << 0777 << 022 << -1 << false << 0755;
    QTest::newRow("given permissions stay as given") << 0644 << 077 << 0666 << false << 0666;
    QTest::newRow("set-ID bits kept for the same owner") << 06755 << 022 << -1 << false << 06755;
    // The copy belongs to root and not to the source's owner. With its set-ID bits kept, the
    // program would run with the rights of a user who never granted them, so 06755 is cut to 0755.
    QTest::newRow("set-ID bits dropped for another owner") << 06755 << 022 << -1 << true << 0755;
    QTest::newRow("given set-ID bits dropped for another owner") << 0755 << 022 << 06755 << true << 0755;
}

void tst_FileWorker::copyMode()
{
    QFETCH_GLOBAL(int, mode);
    QFETCH(int, sourceMode);
    QFETCH(int, mask);
    QFETCH(int, permissions);
    QFETCH(bool, otherOwner);
    QFETCH(int, expected);
    const ZUser nobody(QStringLiteral("nobody"));
    if (otherOwner && (!isRoot() || !nobody.isValid())) {
        QSKIP("only root copies another user's file to a file of its own");
    }
    QVERIFY(writeFile(at("source"), "a program", sourceMode));
    if (otherOwner) {
        QCOMPARE(::chown(at("source").constData(), nobody.userId().nativeId(), nobody.groupId().nativeId()), 0);
    }
    // Needed after the change of owner above, which clears the set-ID bits that these rows are
    // about.
    QCOMPARE(::chmod(at("source").constData(), mode_t(sourceMode)), 0);

    // A worker process has the umask it started with.
    struct MaskGuard {
        mode_t old;
        ~MaskGuard()
        {
            ::umask(old);
        }
    } guard{::umask(mode_t(mask))};
    QVERIFY(m_session->stop());
    m_session.reset(new Session(Session::Mode(mode)));
    QVERIFY(m_session->start());

    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("source"), urlAt("copy"), permissions, false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(readFile(at("copy")), QByteArray("a program"));
    // Compared as octal text, so that a failure shows modes in their usual form.
    QCOMPARE(QString::number(modeOf(at("copy")), 8), QString::number(expected, 8));
}

void tst_FileWorker::copySparse_data()
{
    QTest::addColumn<bool>("acrossFileSystems");
    QTest::newRow("kernel copy") << false;
    QTest::newRow("buffered copy across file systems") << true;
}

void tst_FileWorker::copySparse()
{
    QFETCH(bool, acrossFileSystems);
    // In the first row source and copy share the temporary folder; in the second the source lies
    // on the other file system.
    const QByteArray folder = acrossFileSystems ? otherFileSystemFolder(m_root) : m_root;
    if (folder.isEmpty()) {
        QSKIP("no second writable file system");
    }
    // Gone also when a check fails.
    struct FolderGuard {
        QByteArray folder;
        ~FolderGuard()
        {
            if (!folder.isEmpty()) {
                removeTree(folder);
            }
        }
    } guard{acrossFileSystems ? folder : QByteArray()};
    // 3 MiB of data in 64 MiB: holes at the start, between and at the end.
    const QByteArray source = folder + "/sparse";
    const qint64 size = (qint64(64) << 20) + 5;
    QVERIFY(writeSparse(source, size, {1, 20, 63}));
    const qint64 used = bytesUsedBy(source);
    // Three blocks of 1 MiB should take little more than 3 MiB. If the source already takes 8 MiB
    // or more, there are no holes that the copy could keep.
    QVERIFY2(used < (qint64(8) << 20), "the file system stores no holes");

    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlOf(source), urlAt("copy"), -1, false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    const QByteArray copied = readFile(at("copy"));
    QCOMPARE(qint64(copied.size()), size);
    // Holes read as zeros, so equal contents alone do not show that they were kept. The space
    // used, checked next, does.
    QVERIFY(copied == readFile(source));
    // No more space than the source, give or take a file system's own blocks.
    QVERIFY2(bytesUsedBy(at("copy")) <= used + (qint64(1) << 20), qPrintable(QString::number(bytesUsedBy(at("copy")))));
}

void tst_FileWorker::diskFullGivesSpaceBack_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<bool>("markPartial");
    QTest::newRow("put, partial file") << int(Vesk::CMD_PUT) << true;
    QTest::newRow("put, unnamed file") << int(Vesk::CMD_PUT) << false;
    QTest::newRow("copy, partial file") << int(Vesk::CMD_COPY) << true;
    QTest::newRow("copy, unnamed file") << int(Vesk::CMD_COPY) << false;
}

void tst_FileWorker::diskFullGivesSpaceBack()
{
    QFETCH(int, cmd);
    QFETCH(bool, markPartial);
    // Unmounted when the object goes at the end of the function, before cleanup() removes the tree
    // that contains the mount point.
    SmallFileSystem small(at("small"), 1024);
    if (!small.isMounted()) {
        QSKIP("only root mounts a small file system");
    }
    configureMarkPartial(markPartial);
    Outcome outcome;
    if (cmd == Vesk::CMD_COPY) {
        QVERIFY(writeFile(at("source"), pattern(3 << 20)));
        outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("source"), urlAt("small/dest"), -1, false}));
    } else {
        // Three chunks of 1 MiB, as much as the source of the copy holds, so that put and copy run
        // out of space part of the way through.
        outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("small/dest"), false, false, -1}), {}, Answers{{pattern(1 << 20), pattern(1 << 20), pattern(1 << 20)}});
    }
    QCOMPARE(outcome.error, int(Vesk::ERR_DISK_FULL));
    QCOMPARE(outcome.errorText, QFile::decodeName(at("small/dest")));
    // Neither a file under the name nor a part that keeps the disk full.
    QCOMPARE(namesIn(at("small")), QList<QByteArray>());
    // Half a MiB fits only if the space of the failed transfer has really been given back,
    // including a file without a name that does not show in the folder.
    outcome = run(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("small/after"), false, false, -1}), {}, Answers{{pattern(512 << 10)}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
}

void tst_FileWorker::partialNameTakenMeanwhile()
{
    QFETCH_GLOBAL(int, mode);
    if (mode != Session::Process) {
        QSKIP("the other user's file is planted by a library preloaded into a worker process");
    }
    // Someone makes "dest.part" after the worker found the name free and
    // before it makes the file itself: the data must not go into theirs.
    char folder[PATH_MAX];
    QVERIFY(::realpath(m_root.constData(), folder));
    // The name the worker is going to use for its part of "dest". The preloaded library makes this
    // file right before the worker's first own file in the folder.
    const QByteArray plant = QByteArray(folder) + "/dest.part";
    const ZUser nobody(QStringLiteral("nobody"));
    QVERIFY(m_session->stop());
    Launch launch;
    launch.environment = QStringList{QStringLiteral("LD_PRELOAD=" VESK_TEST_PLANT_PART), QStringLiteral("VESKTEST_PLANT=") + QFile::decodeName(plant)};
    // Only root can give the planted file to somebody else. For other users it stays their own,
    // and the test still checks that nothing is written into it.
    if (isRoot() && nobody.isValid()) {
        launch.environment << QStringLiteral("VESKTEST_PLANT_OWNER=%1").arg(nobody.userId().nativeId());
    }
    const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    launch.environment << QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions + (sanitizerOptions.isEmpty() ? QString() : QStringLiteral(":"))
            + QStringLiteral("verify_asan_link_order=0");
    m_session.reset(new Session(Session::Process, launch));
    QVERIFY(m_session->start());

    // 100000 bytes, large enough to go through a part. A small file would be written without a
    // name and would not touch the planted one.
    const QByteArray secret = pattern(100000);
    QVERIFY(writeFile(at("source"), secret, 0600));
    const Outcome outcome = run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlAt("source"), urlAt("dest"), -1, false}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QVERIFY(readFile(at("dest")) == secret);
    // The planted file is open to everyone at 0666. Had it been used and renamed, its mode and
    // owner could have come along with it.
    QCOMPARE(modeOf(at("dest")), 0600);
    struct stat st;
    QCOMPARE(::lstat(at("dest").constData(), &st), 0);
    QCOMPARE(st.st_uid, ::geteuid());
    // Their file got nothing, and is still theirs.
    QVERIFY(exists(plant));
    QCOMPARE(readFile(plant), QByteArray());
    if (isRoot() && nobody.isValid()) {
        QCOMPARE(::lstat(plant.constData(), &st), 0);
        QCOMPARE(st.st_uid, nobody.userId().nativeId());
    }
}

void tst_FileWorker::twoTransfersToOneName_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("firstEndsFirst");
    QTest::newRow("new name, first ends first") << false << true;
    QTest::newRow("new name, second ends first") << false << false;
    QTest::newRow("overwrite, first ends first") << true << true;
    QTest::newRow("overwrite, second ends first") << true << false;
}

void tst_FileWorker::twoTransfersToOneName()
{
    QFETCH_GLOBAL(int, mode);
    QFETCH(bool, overwrite);
    QFETCH(bool, firstEndsFirst);
    // A second worker on the same folder and in the same mode, with a link of its own. It is a
    // local object, so its destructor ends it when a check fails.
    Session other{Session::Mode(mode)};
    QVERIFY(other.start());
    Session *sessions[2] = {m_session.get(), &other};
    // Different bytes for the two, so that a file holding halves of both equals neither.
    const QByteArray contents[2] = {pattern(200000), QByteArray(200000, 'b')};
    const int half = 100000;
    QList<quint64> offers;

    // Both under way at once, each half written; the second would be
    // handed the first one's part if it took it for a stale one.
    for (int i = 0; i < 2; ++i) {
        VeskTest::WorkerPeer &peer = sessions[i]->peer();
        peer.send(Vesk::CMD_PUT, WP::pack(WP::PutArgs{urlAt("dest"), overwrite, false, -1}));
        // The first request is answered with half the data and the second is left open. Since the
        // worker asks for the next chunk before it writes one, both transfers are under way when
        // the loop ends, each waiting for its second half.
        for (int requests = 0; requests < 2;) {
            const VeskTest::Frame frame = peer.takeReply(60000);
            QVERIFY2(frame.isValid() && frame.cmd != Vesk::MSG_ERROR && frame.cmd != Vesk::MSG_FINISHED, qPrintable(VeskTest::describe({frame})));
            if (frame.cmd == Vesk::MSG_CAN_RESUME_OFFSET) {
                Vesk::filesize_t offset = 0;
                WP::unpackSize(frame.data, offset);
                offers << offset;
                if (offset > 0) {
                    peer.send(Vesk::CMD_RESUME_ANSWER);
                }
            } else if (frame.cmd == Vesk::MSG_DATA_REQ) {
                if (requests == 0) {
                    peer.send(Vesk::MSG_DATA, contents[i].left(half));
                }
                ++requests;
            }
        }
    }
    // Both start at 0: the second worker must not be offered the part that the first one is
    // writing.
    QCOMPARE(offers, QList<quint64>({0, 0}));

    Outcome outcomes[2];
    const int order[2] = {firstEndsFirst ? 0 : 1, firstEndsFirst ? 1 : 0};
    for (int i : order) {
        // Answers the open request with the second half; receive() then gives the empty end chunk
        // and reads up to the outcome.
        sessions[i]->peer().send(Vesk::MSG_DATA, contents[i].mid(half));
        outcomes[i] = sessions[i]->receive();
    }
    // With overwrite the later one replaces the result of the earlier, so the last to end wins.
    // Without it the first to end takes the name and the other is told that the file exists.
    const int winner = overwrite ? order[1] : order[0];
    const int loser = 1 - winner;
    QVERIFY2(outcomes[winner].finished, qPrintable(outcomes[winner].describe()));
    if (overwrite) {
        QVERIFY2(outcomes[loser].finished, qPrintable(outcomes[loser].describe()));
    } else {
        QCOMPARE(outcomes[loser].error, int(Vesk::ERR_FILE_ALREADY_EXISTS));
    }
    // Whole, never a mix.
    QVERIFY(readFile(at("dest")) == contents[winner]);
    const QList<QByteArray> names = namesIn(m_root);
    QVERIFY2(names == QList<QByteArray>{"dest"} || names == QList<QByteArray>({"dest", "dest.part"}), qPrintable(QString::fromLatin1(names.join(' '))));
    if (names.contains("dest.part")) {
        // A part may be left only by the one that lost, and then it holds that transfer's data
        // complete.
        QVERIFY(readFile(at("dest.part")) == contents[loser]);
    }
    QVERIFY(other.stop());
}

void tst_FileWorker::invalidPermissions_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("permissions");
    // -1 is missing here because it stands for "none given". 010000 is the first value above
    // 07777, and the two negative ones must not be taken for "none" or cut down to some valid
    // mode.
    for (int permissions : {-2, 010000, INT_MIN}) {
        const QByteArray value = QByteArray::number(permissions);
        QTest::newRow("chmod " + value) << int(Vesk::CMD_CHMOD) << permissions;
        QTest::newRow("mkdir " + value) << int(Vesk::CMD_MKDIR) << permissions;
        QTest::newRow("put " + value) << int(Vesk::CMD_PUT) << permissions;
        QTest::newRow("copy " + value) << int(Vesk::CMD_COPY) << permissions;
    }
}

void tst_FileWorker::invalidPermissions()
{
    QFETCH(int, cmd);
    QFETCH(int, permissions);
    QVERIFY(writeFile(at("file"), "x", 0640));
    Outcome outcome;
    switch (cmd) {
    case Vesk::CMD_CHMOD:
        outcome = run(cmd, WP::pack(WP::ChmodArgs{urlAt("file"), permissions}));
        break;
    case Vesk::CMD_MKDIR:
        outcome = run(cmd, WP::pack(WP::MkdirArgs{urlAt("new"), permissions}));
        break;
    case Vesk::CMD_PUT:
        outcome = run(cmd, WP::pack(WP::PutArgs{urlAt("new"), false, false, permissions}), {}, Answers{{"data"}});
        break;
    default:
        outcome = run(cmd, WP::pack(WP::CopyArgs{urlAt("file"), urlAt("new"), permissions, false}));
        break;
    }
    QCOMPARE(outcome.error, int(Vesk::ERR_INTERNAL));
    // The text may say more than the path, so it is searched for it: the existing file for chmod,
    // the new name for the others.
    QVERIFY2(outcome.errorText.contains(QFile::decodeName(at(cmd == Vesk::CMD_CHMOD ? "file" : "new"))), qPrintable(outcome.errorText));
    QCOMPARE(modeOf(at("file")), 0640);
    // The values are refused before anything is created; a folder or file made first would be left
    // behind here.
    QCOMPARE(namesIn(m_root), QList<QByteArray>{"file"});
}

void tst_FileWorker::mkdir_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("errorPath");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<bool>("needsNonRoot");

    // -2 stands for the default of folders, 0777 without the bits of the umask, for example 0755.
    // -1 in the same column means that no mode is compared.
    QTest::newRow("default mode") << QByteArray("new") << -1 << 0 << QByteArray() << -2 << false;
    // mkdir() applies the umask to the mode it is given, so a plain call would give 0755 under
    // 022. Permissions that were asked for have to be set as they are.
    QTest::newRow("given mode, umask ignored") << QByteArray("new") << 0777 << 0 << QByteArray() << 0777 << false;
    QTest::newRow("private") << QByteArray("new") << 0700 << 0 << QByteArray() << 0700 << false;
    QTest::newRow("folder exists") << QByteArray("folder") << -1 << int(Vesk::ERR_FOLDER_ALREADY_EXISTS) << QByteArray("folder") << 0755 << false;
    QTest::newRow("file exists") << QByteArray("file") << -1 << int(Vesk::ERR_FILE_ALREADY_EXISTS) << QByteArray("file") << 0644 << false;
    // The error names the missing parent and not the new folder, of which it is no news that it
    // does not exist. A put into a missing folder names the full destination instead.
    QTest::newRow("missing parent") << QByteArray("nowhere/new") << -1 << int(Vesk::ERR_DOES_NOT_EXIST) << QByteArray("nowhere") << -1 << false;
    QTest::newRow("read-only parent") << QByteArray("readonly/new") << -1 << int(Vesk::ERR_WRITE_ACCESS_DENIED) << QByteArray("readonly/new") << -1 << true;
}

void tst_FileWorker::mkdir()
{
    QFETCH(QByteArray, name);
    QFETCH(int, permissions);
    QFETCH(int, error);
    QFETCH(QByteArray, errorPath);
    QFETCH(int, expectedMode);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot()) {
        QSKIP("root passes every permission check");
    }
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    QCOMPARE(::mkdir(at("readonly").constData(), 0555), 0);
    QVERIFY(writeFile(at("file"), "x", 0644));

    const Outcome outcome = run(Vesk::CMD_MKDIR, WP::pack(WP::MkdirArgs{urlAt(name), permissions}));
    QCOMPARE(outcome.error, error);
    if (error) {
        QCOMPARE(outcome.errorText, QFile::decodeName(at(errorPath)));
    } else {
        struct stat st;
        QCOMPARE(::stat(at(name).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
    }
    if (expectedMode != -1) {
        QCOMPARE(modeOf(at(name)), expectedMode == -2 ? (0777 & ~m_umask) : expectedMode);
    }
}

void tst_FileWorker::del_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<int>("error");
    QTest::addColumn<QList<QByteArray>>("remaining");

    const QList<QByteArray> all{"empty", "file", "full", "link"};
    QTest::newRow("file") << QByteArray("file") << true << 0 << QList<QByteArray>{"empty", "full", "link"};
    QTest::newRow("empty folder") << QByteArray("empty") << false << 0 << QList<QByteArray>{"file", "full", "link"};
    // A link counts as a file even when it leads to a folder: the link goes and the folder stays
    // with its contents.
    QTest::newRow("link to folder") << QByteArray("link") << true << 0 << QList<QByteArray>{"empty", "file", "full"};
    QTest::newRow("folder with contents") << QByteArray("full") << false << int(Vesk::ERR_CANNOT_REMOVE_FOLDER) << all;
    // The caller says whether it means a file or a folder, and the worker does not fall back on
    // the other. The two rows with the wrong kind leave everything in place.
    QTest::newRow("file as folder") << QByteArray("file") << false << int(Vesk::ERR_IS_FILE) << all;
    QTest::newRow("folder as file") << QByteArray("empty") << true << int(Vesk::ERR_IS_FOLDER) << all;
    QTest::newRow("missing file") << QByteArray("missing") << true << int(Vesk::ERR_DOES_NOT_EXIST) << all;
    QTest::newRow("missing folder") << QByteArray("missing") << false << int(Vesk::ERR_DOES_NOT_EXIST) << all;
}

void tst_FileWorker::del()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, isFile);
    QFETCH(int, error);
    QFETCH(QList<QByteArray>, remaining);

    QVERIFY(writeFile(at("file"), "x"));
    QCOMPARE(::mkdir(at("empty").constData(), 0755), 0);
    QCOMPARE(::mkdir(at("full").constData(), 0755), 0);
    QVERIFY(writeFile(at("full/inner"), "x"));
    QCOMPARE(::symlink("full", at("link").constData()), 0);

    const Outcome outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlAt(name), isFile}));
    QCOMPARE(outcome.error, error);
    if (error) {
        QCOMPARE(outcome.errorText, QFile::decodeName(at(name)));
    } else {
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    }
    QCOMPARE(namesIn(m_root), remaining);
    // Holds in each row, also after the link to this folder was deleted and after the attempt to
    // remove the folder itself.
    QCOMPARE(namesIn(at("full")), QList<QByteArray>{"inner"});
}

void tst_FileWorker::deleteRecursive()
{
    // A tree with a link out of it: the link goes, what it points at stays.
    QCOMPARE(::mkdir(at("outside").constData(), 0755), 0);
    QVERIFY(writeFile(at("outside/keep"), "keep"));
    QCOMPARE(::mkdir(at("tree").constData(), 0755), 0);
    QByteArray folder = at("tree");
    // 20 folders inside one another with 30 files in each, 600 files, so that the walk has to go
    // deep and come back up.
    for (int level = 0; level < 20; ++level) {
        folder += "/level" + QByteArray::number(level);
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        for (int i = 0; i < 30; ++i) {
            QVERIFY(writeFile(folder + "/file" + QByteArray::number(i), "x"));
        }
    }
    QCOMPARE(::symlink(at("outside").constData(), at("tree/out").constData()), 0);
    QCOMPARE(::mkdir(at("tree/unwritable").constData(), 0755), 0);
    QVERIFY(writeFile(at("tree/unwritable/file"), "x"));
    // Removing a name takes write permission on the folder that holds it, not on the file. The
    // file in here is thus the first thing that cannot be deleted.
    QCOMPARE(::chmod(at("tree/unwritable").constData(), 0555), 0);
    QVERIFY(writeFile(at("plain"), "x"));

    const Vesk::MetaData recurse{{QStringLiteral("recurse"), QStringLiteral("true")}};
    Outcome outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlAt("plain"), false}), recurse);
    QCOMPARE(outcome.error, int(Vesk::ERR_IS_FILE));
    if (!isRoot()) {
        outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlAt("tree"), false}), recurse);
        QCOMPARE(outcome.error, int(Vesk::ERR_ACCESS_DENIED));
        // The path of the entry that could not be deleted, not of the tree the command named, so
        // that a user can see where it stopped.
        QCOMPARE(outcome.errorText, QFile::decodeName(at("tree/unwritable/file")));
    }
    QCOMPARE(::chmod(at("tree/unwritable").constData(), 0755), 0);
    // A path ending in ".." or "." names a folder above or the folder
    // itself: refused, and nothing of either is touched.
    for (const QByteArray &name : {QByteArray("tree/level0/.."), QByteArray("tree/level0/../"), QByteArray("tree/level0/.")}) {
        outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlAt(name), false}), recurse);
        QCOMPARE(outcome.error, int(Vesk::ERR_CANNOT_REMOVE_FOLDER));
        QVERIFY(exists(at("tree/unwritable/file")));
        QVERIFY(exists(at("tree/level0/file0")));
    }
    outcome = run(Vesk::CMD_DEL, WP::pack(WP::DelArgs{urlAt("tree"), false}), recurse);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(namesIn(m_root), QList<QByteArray>({"outside", "plain"}));
    // A walk that followed the link "out" would have emptied this folder.
    QCOMPARE(readFile(at("outside/keep")), QByteArray("keep"));
}

void tst_FileWorker::rename_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("dest");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("errorPath");
    QTest::addColumn<QList<QByteArray>>("remaining");

    QTest::newRow("file") << QByteArray("file") << QByteArray("moved") << false << 0 << QByteArray()
                          << QList<QByteArray>{"empty", "full", "hardlink", "moved", "other"};
    QTest::newRow("folder") << QByteArray("full") << QByteArray("moved") << false << 0 << QByteArray()
                            << QList<QByteArray>{"empty", "file", "hardlink", "moved", "other"};
    QTest::newRow("file exists") << QByteArray("file") << QByteArray("other") << false << int(Vesk::ERR_FILE_ALREADY_EXISTS) << QByteArray("other")
                                 << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    QTest::newRow("folder exists") << QByteArray("file") << QByteArray("empty") << false << int(Vesk::ERR_FOLDER_ALREADY_EXISTS) << QByteArray("empty")
                                   << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    QTest::newRow("overwrite file") << QByteArray("file") << QByteArray("other") << true << 0 << QByteArray()
                                    << QList<QByteArray>{"empty", "full", "hardlink", "other"};
    QTest::newRow("overwrite empty folder") << QByteArray("full") << QByteArray("empty") << true << 0 << QByteArray()
                                            << QList<QByteArray>{"empty", "file", "hardlink", "other"};
    // The destination is replaced only if it is empty, as in the row above. Even with overwrite no
    // folder is deleted together with its contents.
    QTest::newRow("overwrite folder with contents") << QByteArray("empty") << QByteArray("full") << true << int(Vesk::ERR_FOLDER_ALREADY_EXISTS) << QByteArray("full")
                                                    << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    QTest::newRow("file over folder") << QByteArray("file") << QByteArray("empty") << true << int(Vesk::ERR_IS_FOLDER) << QByteArray("empty")
                                      << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    QTest::newRow("same path") << QByteArray("file") << QByteArray("file") << true << int(Vesk::ERR_IDENTICAL_FILES) << QByteArray("file")
                               << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    // For two names of one file the system's rename() does nothing and still reports success. The
    // worker has to notice this itself, or a move would seem done while both names remain.
    QTest::newRow("hard link") << QByteArray("file") << QByteArray("hardlink") << true << int(Vesk::ERR_IDENTICAL_FILES) << QByteArray("hardlink")
                               << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    QTest::newRow("missing source") << QByteArray("missing") << QByteArray("moved") << false << int(Vesk::ERR_DOES_NOT_EXIST) << QByteArray("missing")
                                    << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    // A folder cannot become part of itself. The error names the source, as that is what cannot be
    // moved.
    QTest::newRow("into itself") << QByteArray("full") << QByteArray("full/inside") << false << int(Vesk::ERR_CANNOT_MOVE_INTO_ITSELF) << QByteArray("full")
                                 << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
    // The destination's missing folder is named, as for mkdir, while the source stays where it
    // was.
    QTest::newRow("missing destination folder") << QByteArray("file") << QByteArray("nowhere/moved") << false << int(Vesk::ERR_DOES_NOT_EXIST) << QByteArray("nowhere")
                                                << QList<QByteArray>{"empty", "file", "full", "hardlink", "other"};
}

void tst_FileWorker::rename()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, dest);
    QFETCH(bool, overwrite);
    QFETCH(int, error);
    QFETCH(QByteArray, errorPath);
    QFETCH(QList<QByteArray>, remaining);

    QVERIFY(writeFile(at("file"), "file"));
    QVERIFY(writeFile(at("other"), "other"));
    QCOMPARE(::link(at("file").constData(), at("hardlink").constData()), 0);
    QCOMPARE(::mkdir(at("empty").constData(), 0755), 0);
    QCOMPARE(::mkdir(at("full").constData(), 0755), 0);
    QVERIFY(writeFile(at("full/inner"), "inner"));

    const Outcome outcome = run(Vesk::CMD_RENAME, WP::pack(WP::RenameArgs{urlAt(source), urlAt(dest), overwrite}));
    QCOMPARE(outcome.error, error);
    if (error) {
        QCOMPARE(outcome.errorText, QFile::decodeName(at(errorPath)));
        // Whatever the reason, a failed rename leaves the source in place; in one row it was
        // missing to begin with.
        QCOMPARE(exists(at(source)), source != "missing");
    } else {
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        QVERIFY(!exists(at(source)));
        if (source == "file") {
            QCOMPARE(readFile(at(dest)), QByteArray("file"));
        } else {
            // For a folder the file inside shows that the contents came along, also where an empty
            // folder was replaced.
            QCOMPARE(readFile(at(dest + "/inner")), QByteArray("inner"));
        }
    }
    QCOMPARE(namesIn(m_root), remaining);
}

void tst_FileWorker::renameAcrossFileSystems()
{
    const QByteArray other = otherFileSystemFolder(m_root);
    if (other.isEmpty()) {
        QSKIP("no second writable file system");
    }
    QVERIFY(writeFile(other + "/source", "data"));
    const Outcome outcome = run(Vesk::CMD_RENAME, WP::pack(WP::RenameArgs{urlOf(other + "/source"), urlAt("moved"), false}));
    // The file copy job takes this answer as "copy instead".
    QCOMPARE(outcome.error, int(Vesk::ERR_UNSUPPORTED_ACTION));
    QVERIFY(!outcome.errorText.isEmpty());
    // The answer asks the caller to copy, so the worker may not have begun anything: the source is
    // whole and the destination has no trace.
    QCOMPARE(readFile(other + "/source"), QByteArray("data"));
    QVERIFY(!exists(at("moved")));
    removeTree(other);
}

void tst_FileWorker::symlink_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("error");

    QTest::newRow("new") << QByteArray("new") << false << 0;
    QTest::newRow("file exists") << QByteArray("file") << false << int(Vesk::ERR_FILE_ALREADY_EXISTS);
    QTest::newRow("replace file") << QByteArray("file") << true << 0;
    QTest::newRow("replace link") << QByteArray("link") << true << 0;
    // Overwriting covers files and links. A folder stays even when overwriting is allowed, since a
    // link in its place would take its contents away.
    QTest::newRow("folder exists") << QByteArray("folder") << true << int(Vesk::ERR_FOLDER_ALREADY_EXISTS);
    QTest::newRow("missing folder") << QByteArray("nowhere/new") << false << int(Vesk::ERR_DOES_NOT_EXIST);
}

void tst_FileWorker::symlink()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, overwrite);
    QFETCH(int, error);
    QVERIFY(writeFile(at("file"), "file"));
    QCOMPARE(::symlink("elsewhere", at("link").constData()), 0);
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);

    // The target is relative and does not exist. It is stored as text, so the worker may neither
    // resolve nor check it, and the spaces and other characters arrive as UTF-8.
    const QString target = QStringLiteral("../some target \xe2\x9c\x93");
    const Outcome outcome = run(Vesk::CMD_SYMLINK, WP::pack(WP::SymlinkArgs{target, urlAt(name), overwrite}));
    QCOMPARE(outcome.error, error);
    if (error) {
        QCOMPARE(outcome.errorText, QFile::decodeName(at(name)));
        if (name == "file") {
            QCOMPARE(readFile(at("file")), QByteArray("file"));
        }
    } else {
        QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
        QVERIFY(isLink(at(name)));
        QCOMPARE(linkTarget(at(name)), target.toUtf8());
    }
    QVERIFY(!isLink(at("folder")));
    const QList<QByteArray> names = namesIn(m_root);
    for (const QByteArray &leftover : names) {
        // A link can be put over an existing file by making it under a hidden name first and
        // renaming it. No such name may remain, whether the command succeeded or failed.
        QVERIFY2(!leftover.startsWith('.'), leftover.constData());
    }
}

void tst_FileWorker::chmod()
{
    QVERIFY(writeFile(at("file"), "x", 0600));
    Outcome outcome = run(Vesk::CMD_CHMOD, WP::pack(WP::ChmodArgs{urlAt("file"), 04751}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // The set-user-ID bit is part of the mode and is kept, not cut off at 0777.
    QCOMPARE(modeOf(at("file")), 04751);
    // No mode given changes nothing.
    outcome = run(Vesk::CMD_CHMOD, WP::pack(WP::ChmodArgs{urlAt("file"), -1}));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(modeOf(at("file")), 04751);
    // A missing file is an error even for -1, where there is nothing to change: the file is looked
    // up first.
    for (int permissions : {0644, -1}) {
        outcome = run(Vesk::CMD_CHMOD, WP::pack(WP::ChmodArgs{urlAt("missing"), permissions}));
        QCOMPARE(outcome.error, int(Vesk::ERR_DOES_NOT_EXIST));
    }
}

void tst_FileWorker::chown_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("needsRoot");

    const QString me = ZUser(ZUserId(::geteuid())).loginName();
    const QString myGroup = ZUserGroup(ZGroupId(::getegid())).name();
    QTest::newRow("own names") << me << myGroup << QByteArray("file") << 0 << false;
    // An empty name leaves that half alone, so here the group stays as it is. The rows for an
    // unknown group do the same with the owner.
    QTest::newRow("owner only") << me << QString() << QByteArray("file") << 0 << false;
    // The names are looked up by the worker, and an unknown one is an error. Passing it over would
    // report success for a change that did not happen.
    QTest::newRow("unknown user") << QStringLiteral("no-such-user-here") << QString() << QByteArray("file") << int(Vesk::ERR_CANNOT_CHANGE_OWNERSHIP) << false;
    QTest::newRow("unknown group") << QString() << QStringLiteral("no-such-group-here") << QByteArray("file") << int(Vesk::ERR_CANNOT_CHANGE_OWNERSHIP) << false;
    QTest::newRow("missing file") << me << QString() << QByteArray("missing") << int(Vesk::ERR_DOES_NOT_EXIST) << false;
    QTest::newRow("to another user") << QStringLiteral("nobody") << QString() << QByteArray("file") << 0 << true;
}

void tst_FileWorker::chown()
{
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QByteArray, name);
    QFETCH(int, error);
    QFETCH(bool, needsRoot);
    if (needsRoot && (!isRoot() || !ZUser(owner).isValid())) {
        QSKIP("only root gives files away");
    }
    QVERIFY(writeFile(at("file"), "x"));
    const Outcome outcome = run(Vesk::CMD_CHOWN, WP::pack(WP::ChownArgs{urlAt(name), owner, group}));
    QCOMPARE(outcome.error, error);
    if (!error) {
        struct stat st;
        QCOMPARE(::stat(at(name).constData(), &st), 0);
        // Without a new owner the file still belongs to the user who made it, which is the test's
        // own.
        QCOMPARE(st.st_uid, owner.isEmpty() ? ::geteuid() : ZUser(owner).userId().nativeId());
    }
}

void tst_FileWorker::setModificationTime_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("error");

    QTest::newRow("file") << QByteArray("file") << QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC) << 0;
    QTest::newRow("folder") << QByteArray("folder") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC) << 0;
    // Gives a negative number of seconds, which must be neither refused nor taken as unsigned.
    QTest::newRow("before 1970") << QByteArray("file") << QDateTime(QDate(1960, 1, 1), QTime(0, 0, 1), Qt::UTC) << 0;
    QTest::newRow("missing") << QByteArray("missing") << QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC) << int(Vesk::ERR_DOES_NOT_EXIST);
    // An invalid time has no number of seconds that would make sense, so the file's time may not
    // be touched.
    QTest::newRow("invalid time") << QByteArray("file") << QDateTime() << int(Vesk::ERR_INTERNAL);
}

void tst_FileWorker::setModificationTime()
{
    QFETCH(QByteArray, name);
    QFETCH(QDateTime, time);
    QFETCH(int, error);
    QVERIFY(writeFile(at("file"), "x"));
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    // Kept for the rows that fail: the time of "file" has to be the same afterwards, also when
    // another name was asked for.
    const time_t before = mtimeOf(at("file"));

    const Outcome outcome = run(Vesk::CMD_SET_MODIFICATION_TIME, WP::pack(WP::SetModificationTimeArgs{urlAt(name), time}));
    QCOMPARE(outcome.error, error);
    if (error) {
        QCOMPARE(mtimeOf(at("file")), before);
    } else {
        QCOMPARE(mtimeOf(at(name)), time_t(time.toSecsSinceEpoch()));
    }
}

void tst_FileWorker::fileSystemFreeSpace()
{
    Outcome outcome = run(Vesk::CMD_FILE_SYSTEM_FREE_SPACE, WP::packUrl(urlOf(m_root)));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    struct statvfs info;
    QCOMPARE(::statvfs(m_root.constData(), &info), 0);
    // f_blocks counts units of f_frsize, which can differ from the block size in f_bsize. The
    // worker's figure is in bytes.
    QCOMPARE(outcome.metaData.value(QStringLiteral("total")).toULongLong(), qulonglong(info.f_blocks) * info.f_frsize);
    const qulonglong available = outcome.metaData.value(QStringLiteral("available")).toULongLong();
    QVERIFY(available > 0);
    // Free space changes while the test runs, so it is compared with limits and not with a second
    // measurement.
    QVERIFY(available <= qulonglong(info.f_blocks) * info.f_frsize);

    outcome = run(Vesk::CMD_FILE_SYSTEM_FREE_SPACE, WP::packUrl(urlAt("missing")));
    QCOMPARE(outcome.error, int(Vesk::ERR_DOES_NOT_EXIST));
    QVERIFY(!outcome.metaData.contains(QStringLiteral("available")));
}

void tst_FileWorker::openFile()
{
    Session &session = *m_session;
    // Opening for reading and writing makes the missing file, hence the size 0. From here the
    // worker is in open-file mode, where each command has its own closing reply; exchange() waits
    // for that one instead of MSG_FINISHED.
    Outcome outcome = session.exchange(Vesk::CMD_OPEN, WP::pack(WP::OpenArgs{urlAt("random.txt"), QIODevice::ReadWrite}), Vesk::MSG_OPENED);
    QVERIFY2(outcome.opened, qPrintable(outcome.describe()));
    QCOMPARE(outcome.totalSize, 0);

    outcome = session.exchange(Vesk::CMD_WRITE, "hello world", Vesk::MSG_WRITTEN);
    QCOMPARE(outcome.lastNumber, 11);
    outcome = session.exchange(Vesk::CMD_SEEK, WP::packSize(6), Vesk::INF_POSITION);
    QCOMPARE(outcome.lastNumber, 6);
    // Byte 6 of "hello world" is the 'w', and the 5 bytes from there reach exactly to the end.
    outcome = session.exchange(Vesk::CMD_READ, WP::packSize(5), Vesk::MSG_DATA);
    QCOMPARE(outcome.data, QByteArray("world"));
    outcome = session.exchange(Vesk::CMD_READ, WP::packSize(10), Vesk::MSG_DATA);
    // At the end of the file a read gives an empty data message and not an error.
    QCOMPARE(outcome.data, QByteArray());
    outcome = session.exchange(Vesk::CMD_TRUNCATE, WP::packSize(5), Vesk::INF_TRUNCATED);
    QCOMPARE(outcome.lastNumber, 5);
    outcome = session.exchange(Vesk::CMD_SEEK, WP::packSize(0), Vesk::INF_POSITION);
    QCOMPARE(outcome.lastNumber, 0);
    // A read larger than the file ends with what there is.
    outcome = session.exchange(Vesk::CMD_READ, WP::packSize(Q_UINT64_C(1) << 40), Vesk::MSG_DATA);
    QCOMPARE(outcome.data, QByteArray("hello"));
    // Commands of other jobs are not taken while the file is open.
    session.peer().send(Vesk::CMD_STAT, WP::packUrl(urlAt("random.txt")));
    // With -1 as the end code all replies up to the outcome are read. An answer to the stat would
    // therefore show up among the entries.
    outcome = session.exchange(Vesk::CMD_CLOSE, QByteArray(), -1);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QVERIFY(outcome.entries.isEmpty());
    QCOMPARE(readFile(at("random.txt")), QByteArray("hello"));

    // The job's second close after the end is dropped; normal commands work again.
    session.peer().send(Vesk::CMD_CLOSE);
    outcome = session.run(Vesk::CMD_STAT, WP::packUrl(urlAt("random.txt")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    // Exactly the replies to the stat: the extra close before it brought neither an outcome nor an
    // error of its own.
    QCOMPARE(VeskTest::codes(outcome.frames), QList<int>({Vesk::MSG_STAT_ENTRY, Vesk::MSG_FINISHED}));

    // Reading an existing file reports its type and size on opening.
    QVERIFY(writeFile(at("picture"), s_png));
    outcome = session.exchange(Vesk::CMD_OPEN, WP::pack(WP::OpenArgs{urlAt("picture"), QIODevice::ReadOnly}), Vesk::MSG_OPENED);
    QVERIFY2(outcome.opened, qPrintable(outcome.describe()));
    QCOMPARE(outcome.mimeType, QStringLiteral("image/png"));
    QCOMPARE(outcome.totalSize, qint64(s_png.size()));
    outcome = session.exchange(Vesk::CMD_WRITE, "x", Vesk::MSG_WRITTEN);
    // The file was opened for reading only, so a write is refused and the contents stay, as the
    // last check shows.
    QCOMPARE(outcome.error, int(Vesk::ERR_CANNOT_WRITE));
    // The error ended open-file mode.
    outcome = session.run(Vesk::CMD_STAT, WP::packUrl(urlAt("picture")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(readFile(at("picture")), s_png);
}

void tst_FileWorker::openErrors_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("needsNonRoot");

    QTest::newRow("missing") << QByteArray("missing") << int(QIODevice::ReadOnly) << int(Vesk::ERR_DOES_NOT_EXIST) << false;
    QTest::newRow("missing, existing only") << QByteArray("missing") << int(QIODevice::WriteOnly | QIODevice::ExistingOnly) << int(Vesk::ERR_DOES_NOT_EXIST) << false;
    QTest::newRow("folder") << QByteArray("folder") << int(QIODevice::ReadOnly) << int(Vesk::ERR_IS_FOLDER) << false;
    QTest::newRow("folder for writing") << QByteArray("folder") << int(QIODevice::WriteOnly) << int(Vesk::ERR_IS_FOLDER) << false;
    // The modes are Qt's flags. NewOnly asks for a file that does not exist yet, while
    // ExistingOnly, used above, keeps a missing one from being made.
    QTest::newRow("new only, exists") << QByteArray("file") << int(QIODevice::NewOnly) << int(Vesk::ERR_FILE_ALREADY_EXISTS) << false;
    // A mode that asks for neither reading nor writing is answered with an error and not with an
    // open file that could do nothing.
    QTest::newRow("no mode") << QByteArray("file") << int(QIODevice::NotOpen) << int(Vesk::ERR_CANNOT_OPEN_FOR_READING) << false;
    QTest::newRow("read-only file") << QByteArray("readonly") << int(QIODevice::WriteOnly) << int(Vesk::ERR_WRITE_ACCESS_DENIED) << true;
    // As get refuses them: a read would wait for a writer, or never end.
    QTest::newRow("pipe") << QByteArray("pipe") << int(QIODevice::ReadOnly) << int(Vesk::ERR_CANNOT_OPEN_FOR_READING) << false;
    QTest::newRow("pipe for reading and writing") << QByteArray("pipe") << int(QIODevice::ReadWrite) << int(Vesk::ERR_CANNOT_OPEN_FOR_READING) << false;
    QTest::newRow("device") << QByteArray("/dev/zero") << int(QIODevice::ReadOnly) << int(Vesk::ERR_CANNOT_OPEN_FOR_READING) << false;
}

void tst_FileWorker::openErrors()
{
    QFETCH(QByteArray, name);
    QFETCH(int, mode);
    QFETCH(int, error);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot()) {
        QSKIP("root passes every permission check");
    }
    QVERIFY(writeFile(at("file"), "contents"));
    QVERIFY(writeFile(at("readonly"), "contents", 0444));
    QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
    QCOMPARE(::mkfifo(at("pipe").constData(), 0600), 0);

    // The device row has an absolute path, which is used as it stands; the other names lie in the
    // test's folder.
    const QUrl url = name.startsWith('/') ? urlOf(name) : urlAt(name);
    Outcome outcome = m_session->exchange(Vesk::CMD_OPEN, WP::pack(WP::OpenArgs{url, QIODevice::OpenMode(mode)}), Vesk::MSG_OPENED);
    QCOMPARE(outcome.error, error);
    QVERIFY(!outcome.opened);
    // A refused opening may not have cut the file, as opening for writing would otherwise do.
    QCOMPARE(readFile(at("file")), QByteArray("contents"));
    // Nothing stays open: the worker takes the next command.
    outcome = m_session->run(Vesk::CMD_STAT, WP::packUrl(urlAt("file")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
}

void tst_FileWorker::openWriteDiskFull()
{
    if (!exists("/dev/full")) {
        QSKIP("no /dev/full");
    }
    // A device may be opened for writing, though not for reading. The error comes only with the
    // first write.
    Outcome outcome = m_session->exchange(Vesk::CMD_OPEN, WP::pack(WP::OpenArgs{urlOf("/dev/full"), QIODevice::WriteOnly}), Vesk::MSG_OPENED);
    QVERIFY2(outcome.opened, qPrintable(outcome.describe()));
    outcome = m_session->exchange(Vesk::CMD_WRITE, pattern(4096), Vesk::MSG_WRITTEN);
    // The code tells a full disk from other write errors, which arrive as ERR_CANNOT_WRITE.
    QCOMPARE(outcome.error, int(Vesk::ERR_DISK_FULL));
}

void tst_FileWorker::largeOffsets()
{
    // A sparse file past 4 GiB: offsets that 32 bits cannot hold.
    const qint64 far = (qint64(5) << 30) + 12345;
    const int fd = ::open(at("sparse").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, "marker", 6, off_t(far)), ssize_t(6));
    ::close(fd);
    const qint64 size = far + 6;

    Outcome outcome = run(Vesk::CMD_STAT, WP::packUrl(urlAt("sparse")));
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(outcome.entries.first().numberValue(UDSEntry::UDS_SIZE), size);

    // Starts 2 bytes before the marker, which brings the last two zeros of the hole and the 6
    // letters. The length 8 in the comparison is needed because the expected text begins with
    // zeros.
    outcome = run(Vesk::CMD_GET, WP::packUrl(urlAt("sparse")), {{QStringLiteral("range-start"), QString::number(far - 2)}});
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QVERIFY(outcome.canResume);
    QCOMPARE(outcome.totalSize, size);
    QCOMPARE(outcome.data, QByteArray("\0\0marker", 8));

    Session &session = *m_session;
    outcome = session.exchange(Vesk::CMD_OPEN, WP::pack(WP::OpenArgs{urlAt("sparse"), QIODevice::ReadWrite}), Vesk::MSG_OPENED);
    QVERIFY2(outcome.opened, qPrintable(outcome.describe()));
    QCOMPARE(outcome.totalSize, size);
    outcome = session.exchange(Vesk::CMD_SEEK, WP::packSize(Vesk::filesize_t(far)), Vesk::INF_POSITION);
    QCOMPARE(outcome.lastNumber, far);
    // 100 bytes are asked for and 6 are left, so the position that seek reported was really taken.
    outcome = session.exchange(Vesk::CMD_READ, WP::packSize(100), Vesk::MSG_DATA);
    QCOMPARE(outcome.data, QByteArray("marker"));
    // Cuts in the middle of the marker: "mar" stays, and the size is far + 3.
    outcome = session.exchange(Vesk::CMD_TRUNCATE, WP::packSize(Vesk::filesize_t(far + 3)), Vesk::INF_TRUNCATED);
    QCOMPARE(outcome.lastNumber, far + 3);
    outcome = session.exchange(Vesk::CMD_CLOSE, QByteArray(), -1);
    QVERIFY2(outcome.finished, qPrintable(outcome.describe()));
    QCOMPARE(QFileInfo(QFile::decodeName(at("sparse"))).size(), far + 3);
}

void tst_FileWorker::workersOnManyThreads()
{
    QFETCH_GLOBAL(int, mode);
    if (mode != Session::Thread) {
        QSKIP("threads only");
    }
    QVERIFY(writeFile(at("file"), "shared"));
    // Several workers made from the one factory at the same moment, then
    // serving at the same time.
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < 8; ++i) {
        sessions.emplace_back(new Session(Session::Thread));
    }
    for (auto &session : sessions) {
        // All of them are started before the first is waited for. Calling start() in one loop
        // would bring them up one after another.
        QVERIFY(session->launch());
    }
    for (auto &session : sessions) {
        QVERIFY(session->waitForWorker());
        // Sent to each worker before any reply is read, so that the commands overlap.
        session->peer().send(Vesk::CMD_GET, WP::packUrl(urlAt("file")));
    }
    for (auto &session : sessions) {
        const Outcome got = session->receive();
        QVERIFY2(got.finished, qPrintable(got.describe()));
        QCOMPARE(got.data, QByteArray("shared"));
        // A second command to each worker while others may still be busy with their first, to see
        // that they share no state from one command to the next.
        const Outcome stat = session->run(Vesk::CMD_STAT, WP::packUrl(urlAt("file")));
        QVERIFY2(stat.finished, qPrintable(stat.describe()));
        QCOMPARE(stat.entries.value(0).numberValue(UDSEntry::UDS_SIZE), 6);
    }
    for (auto &session : sessions) {
        QVERIFY(session->stop());
    }
}

VESK_TEST_MAIN(tst_FileWorker)

#include "tst_fileworker.moc"
