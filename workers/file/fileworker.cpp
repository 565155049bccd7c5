/*
 * Answers file requests on local paths by system calls: describing, listing, making, renaming,
 * deleting and changing files, and reporting free space. Each request turns its URL into a path
 * with LocalPath::pathOf(), fails on a null one, and checks LocalPath::isValid() before it uses
 * dirFd() and name() in the *at() calls. What it finds goes out through statEntry(), listEntry(),
 * mimeType() or setMetaData() before the WorkerResult that ends the request. stat() and listDir()
 * share makeEntry(), which builds an entry from the detail bits of requestedDetails(). Since
 * failures are told by errno, it is read or saved before any cleanup call that could change it.
 */
#include "fileworker.h"

#include "commands.h"
#include "fileerror.h"
#include "filenamecodec.h"
#include "localpath.h"
#include "slavebase.h"
#include "veskerror.h"
#include "zlocalizedstring.h"
#include "zuser.h"
#include "zusergroup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMimeDatabase>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using Vesk::UDSEntry;
using Vesk::WorkerResult;

namespace
{
// Enough of a file's start for every magic rule of the MIME database.
constexpr int SniffSize = 16384;

// Returns the text of a link, undecorated and unresolved, or a null string when it cannot be read,
// is empty or may have been cut short.
QString linkTarget(int dirFd, const char *name)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(dirFd, name, target, sizeof(target));
    // readlinkat() adds no terminating zero and cuts a long target silently, so a result that
    // fills the whole buffer counts as a failure. The length, not a terminator, bounds the
    // decoding below.
    if (length <= 0 || length >= ssize_t(sizeof(target))) {
        return QString();
    }
    return FileNameCodec::decode(target, int(length));
}

// The names of users and groups, looked up once per id: a folder rarely
// holds files of more than a few owners. Each caller passes its own lambda,
// so users and groups keep separate caches although both ids are unsigned.
template<typename Id, typename NameOf>
QString cachedName(Id id, NameOf nameOf)
{
    // Thread-local, so workers on different threads share nothing and need no lock. Just the last
    // id is remembered: owners 1000, 1000, 0, 1000 cost three lookups, not four.
    thread_local Id lastId = Id(-1);
    thread_local QString lastName;
    // The null test forces the first lookup even if the id asked for is Id(-1), the starting
    // value. After that lastName is not null again, because an id without a name is stored as its
    // number.
    if (id != lastId || lastName.isNull()) {
        lastId = id;
        lastName = nameOf(id);
        if (lastName.isNull()) {
            lastName = QString::number(id);
        }
    }
    return lastName;
}

QString userName(uid_t uid)
{
    return cachedName(uid, [](uid_t id) {
        return ZUser(ZUserId(id)).loginName();
    });
}

QString groupName(gid_t gid)
{
    return cachedName(gid, [](gid_t id) {
        return ZUserGroup(ZGroupId(id)).name();
    });
}

// An owner or group given by name, or by number; none leaves it as it is.
template<typename Account, typename Id, typename IdOf>
bool resolveAccount(const QString &text, Id *id, IdOf idOf)
{
    // Id(-1) is the value fchownat() takes as "leave unchanged", so an empty text needs no
    // separate flag in chown().
    if (text.isEmpty()) {
        *id = Id(-1);
        return true;
    }
    const Account account(text);
    // Names come first, so an account whose name is all digits wins over the id with that number.
    if (account.isValid()) {
        *id = idOf(account);
        return true;
    }
    // With no such account, "1000" becomes id 1000. Text that is not a number, such as "nobody2",
    // leaves 0 in *id and returns false, so the id must not be used unless the result is true.
    bool ok = false;
    const uint number = text.toUInt(&ok);
    *id = Id(number);
    return ok;
}

bool resolveOwner(const QString &owner, uid_t *uid)
{
    return resolveAccount<ZUser>(owner, uid, [](const ZUser &user) {
        return user.userId().nativeId();
    });
}

bool resolveGroup(const QString &group, gid_t *gid)
{
    return resolveAccount<ZUserGroup>(group, gid, [](const ZUserGroup &userGroup) {
        return userGroup.groupId().nativeId();
    });
}

// A null result stands for a regular file or an unknown kind, and tells mimeTypeOf() to go on to
// the name or the content.
QString inodeMimeType(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("inode/directory");
    case S_IFCHR:
        return QStringLiteral("inode/chardevice");
    case S_IFBLK:
        return QStringLiteral("inode/blockdevice");
    case S_IFIFO:
        return QStringLiteral("inode/fifo");
    case S_IFSOCK:
        return QStringLiteral("inode/socket");
    // Reached only with the mode of a link itself, that is when the caller did not follow it or
    // the link dangles.
    case S_IFLNK:
        return QStringLiteral("inode/symlink");
    default:
        return QString();
    }
}
}

FileWorker::FileWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
    : FileWorker(QByteArrayLiteral("file"), poolSocket, appSocket)
{
}

FileWorker::FileWorker(const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket)
    : WorkerBase(protocol, poolSocket, appSocket)
{
}

FileWorker::~FileWorker()
{
    // A negative m_openFd means no file is open. Otherwise the worker owns the descriptor and
    // closes it when it goes away.
    if (m_openFd >= 0) {
        ::close(m_openFd);
    }
}

QByteArray &FileWorker::buffer()
{
    // A worker thread hands its chunks to the application in memory, where
    // nothing fills the socket or the processors' caches and each chunk
    // costs the application one wake-up: measured with bench_get, four
    // times the chunk streams as fast as a plain read of the file.
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object the worker is treated as a process of its own and gets the
    // plain chunk size.
    const bool onWorkerThread = app && QThread::currentThread() != app->thread();
    const int size = onWorkerThread ? 4 * transferChunkSize() : transferChunkSize();
    // The size is settled again on each call, and resizing may move the data, so pointers into the
    // buffer should not be kept across calls. Bytes from earlier use are not cleared.
    if (m_buffer.size() != size) {
        m_buffer.resize(size);
    }
    return m_buffer;
}

// Works out which detail bits the caller wants. The bits in "statDetails" win; if they are missing
// or not a number, the level in "details" is translated, and without either the defaults apply.
uint FileWorker::requestedDetails() const
{
    bool ok = false;
    const uint details = metaData(QStringLiteral("statDetails")).toUInt(&ok);
    if (ok) {
        return details;
    }
    // Older callers give a level.
    const int level = metaData(QStringLiteral("details")).toInt(&ok);
    if (!ok) {
        return StatDefaultDetails;
    }
    // Levels map to growing sets of bits: 0 and below give the basics, 1 adds owner and times, 2
    // is the default set, and 3 or more adds device and inode.
    if (level <= 0) {
        return StatBasic;
    }
    if (level == 1) {
        return StatBasic | StatUser | StatTime;
    }
    if (level == 2) {
        return StatDefaultDetails;
    }
    return StatDefaultDetails | StatInode;
}

// Finds the type from the mode, then from the content or the name. The name and fileName may
// differ: name is what gets opened, fileName is what the database matches, such as the name of a
// link's target.
QString FileWorker::mimeTypeOf(int dirFd, const char *name, const QString &fileName, const struct stat &st, bool readContent)
{
    // Settled before anything is opened, so folders, devices, pipes and sockets described by st
    // are not opened for their content.
    const QString special = inodeMimeType(st.st_mode);
    if (!special.isEmpty()) {
        return special;
    }
    QMimeDatabase db;
    if (!readContent) {
        // Listings go by name alone: reading every file would cost more
        // than the listing; items read the content later if they need it.
        const QList<QMimeType> byName = db.mimeTypesForFileName(fileName);
        // No match gives a null string here, not the database's default type, so makeEntry()
        // leaves the type out and the gap shows that nothing was recognised.
        return byName.isEmpty() ? QString() : byName.first().name();
    }
    // The open follows links, to match a type taken from the target. O_NONBLOCK keeps it from
    // hanging should the name have become a pipe since the stat, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A file that may be seen but not read still gets a type, from its name alone.
    if (fd < 0) {
        return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    }
    const QString type = sniffMimeType(fd, fileName);
    ::close(fd);
    return type;
}

// Judges an open file by its name and first bytes together. The descriptor stays open and remains
// the caller's to close.
QString FileWorker::sniffMimeType(int fd, const QString &fileName)
{
    char head[SniffSize];
    ssize_t length;
    do {
        // pread() at offset 0 leaves the file position alone, so a caller can read the file from
        // where it stood. A signal that interrupts the read just repeats it.
        length = ::pread(fd, head, sizeof(head), 0);
    } while (length < 0 && errno == EINTR);
    QMimeDatabase db;
    if (length < 0) {
        return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    }
    // fromRawData() does not copy: the array points into head, which is fine because the database
    // is done with it before this function returns. A short file passes just the bytes that were
    // read.
    return db.mimeTypeForFileNameAndData(fileName, QByteArray::fromRawData(head, int(length))).name();
}

WorkerResult FileWorker::malformedUrl(const QUrl &url)
{
    // toDisplayString() leaves out a password, which therefore does not reach the error message.
    return WorkerResult::fail(Vesk::ERR_MALFORMED_URL, url.toDisplayString());
}

struct timespec FileWorker::toTimespec(const QDateTime &time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    // Rounded down, also before 1970, so that the nanoseconds stay positive.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    struct timespec result;
    result.tv_sec = time_t(seconds);
    result.tv_nsec = long((msecs - seconds * 1000) * 1000000);
    return result;
}

// Builds the entry for one file. linkStat must come from a stat that did not follow links, for
// only then can a link be recognised here; dirFd and name must lead to the same file, as they are
// used again for the link's target and content.
UDSEntry FileWorker::makeEntry(const QString &fileName, const struct stat &linkStat, int dirFd, const char *name, uint details, bool readContent)
{
    // st points at the file to describe: linkStat at first, targetStat once a link has been
    // followed. Comparing it with &linkStat later tells whether that happened.
    const struct stat *st = &linkStat;
    struct stat targetStat;
    QString linkDest;
    if (S_ISLNK(linkStat.st_mode) && (details & StatResolveSymlink)) {
        linkDest = linkTarget(dirFd, name);
        // A dangling link is described as the link it is.
        if (::fstatat(dirFd, name, &targetStat, 0) == 0) {
            st = &targetStat;
        }
    }

    constexpr uint Full = StatBasic | StatUser | StatTime;
    UDSEntry entry;
    // The UDSEntry constructor is used only if all three groups are wanted; with any of them
    // missing, the fields are put in one by one so that unwanted ones are not looked up or sent.
    if ((details & Full) == Full) {
        entry = UDSEntry(*st, fileName);
        // An id without an account is shown as its number, as the leaner
        // entries below do, rather than as no owner at all.
        if (entry.stringValue(UDSEntry::UDS_USER).isEmpty()) {
            entry.replace(UDSEntry::UDS_USER, userName(st->st_uid));
        }
        if (entry.stringValue(UDSEntry::UDS_GROUP).isEmpty()) {
            entry.replace(UDSEntry::UDS_GROUP, groupName(st->st_gid));
        }
    } else {
        entry.reserve(9);
        entry.fastInsert(UDSEntry::UDS_NAME, fileName);
        // Even the leanest entry says what kind of file it is.
        entry.fastInsert(UDSEntry::UDS_FILE_TYPE, static_cast<long long>(st->st_mode & S_IFMT));
        if (details & StatBasic) {
            // The mask keeps the permission bits with set-user, set-group and sticky, and drops
            // the kind of file, which has its own field.
            entry.fastInsert(UDSEntry::UDS_ACCESS, static_cast<long long>(st->st_mode & 07777));
            entry.fastInsert(UDSEntry::UDS_SIZE, static_cast<long long>(st->st_size));
        }
        if (details & StatUser) {
            entry.fastInsert(UDSEntry::UDS_USER, userName(st->st_uid));
            entry.fastInsert(UDSEntry::UDS_GROUP, groupName(st->st_gid));
        }
        if (details & StatTime) {
            entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, static_cast<long long>(st->st_mtime));
            entry.fastInsert(UDSEntry::UDS_ACCESS_TIME, static_cast<long long>(st->st_atime));
        }
        if (details & StatInode) {
            entry.fastInsert(UDSEntry::UDS_DEVICE_ID, static_cast<long long>(st->st_dev));
            entry.fastInsert(UDSEntry::UDS_INODE, static_cast<long long>(st->st_ino));
        }
    }
    // Also set for a dangling link, so the entry still tells where the link points.
    if (!linkDest.isEmpty()) {
        entry.fastInsert(UDSEntry::UDS_LINK_DEST, linkDest);
    }
    if (details & StatMimeType) {
        // A link's type is its target's, and so is the name that tells it.
        const QString typeName = linkDest.isEmpty() || st == &linkStat ? fileName : linkDest.mid(linkDest.lastIndexOf(QLatin1Char('/')) + 1);
        const QString type = mimeTypeOf(dirFd, name, typeName, *st, readContent);
        if (!type.isEmpty()) {
            entry.fastInsert(UDSEntry::UDS_MIME_TYPE, type);
        }
    }
    return entry;
}

WorkerResult FileWorker::stat(const QUrl &url)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_STAT, path);
    }
    struct stat st;
    // Not following the link here lets a dangling one be described rather than reported as
    // missing; makeEntry() follows it if asked.
    if (::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_STAT, path);
    }
    const uint details = requestedDetails();
    // A single file is worth opening for its type, so the content is read here, unlike in
    // listDir().
    UDSEntry entry = makeEntry(local.fileName(), st, local.dirFd(), local.name(), details, true);
    if (details & StatTime) {
        // Follows links under the same condition as makeEntry(), so the creation time belongs to
        // the file the entry describes. For a dangling link that is to be resolved, the call fails
        // and the time is left out.
        const int follow = (details & StatResolveSymlink) ? 0 : AT_SYMLINK_NOFOLLOW;
        struct statx birth;
        // Success alone is not enough: a file system that keeps no creation time leaves its bit
        // out of the mask, and then the field is omitted.
        if (::statx(local.dirFd(), local.name(), follow, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME)) {
            entry.fastInsert(UDSEntry::UDS_CREATION_TIME, static_cast<long long>(birth.stx_btime.tv_sec));
        }
    }
    statEntry(entry);
    return WorkerResult::pass();
}

WorkerResult FileWorker::listDir(const QUrl &url)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_ENTER_FOLDER, path);
    }
    // Opening follows a link to a folder, so such a link lists the folder behind it. O_DIRECTORY
    // makes anything else fail with ENOTDIR.
    const int fd = ::openat(local.dirFd(), local.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR) {
            // Either the path names a file, or a file stands where one of
            // its folders should be, and then the path does not exist.
            struct stat st;
            const bool exists = ::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            return WorkerResult::fail(exists ? Vesk::ERR_IS_FILE : Vesk::ERR_DOES_NOT_EXIST, path);
        }
        if (errno == EACCES) {
            return WorkerResult::fail(Vesk::ERR_CANNOT_ENTER_FOLDER, path);
        }
        return errnoFailure(errno, Vesk::ERR_CANNOT_ENTER_FOLDER, path);
    }
    // On success the stream owns fd, and closedir() closes it; until then fd still serves the
    // fstatat() calls in the loop. On failure fd remains ours to close.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int saved = errno;
        ::close(fd);
        return errnoFailure(saved, Vesk::ERR_CANNOT_ENTER_FOLDER, path);
    }

    const uint details = requestedDetails();
    // Names and types alone come with the folder itself; everything else
    // costs a stat() per entry, which is most of a listing's time.
    const bool namesOnly = (details & ~StatAcl) == 0;
    unsigned count = 0;
    int readError = 0;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart.
        // It must be cleared each time, as the calls made for the previous entry may have left a
        // value in it.
        errno = 0;
        const struct dirent *ent = ::readdir(dir);
        if (!ent) {
            readError = errno;
            break;
        }
        const QString name = FileNameCodec::decode(ent->d_name, int(std::strlen(ent->d_name)));
        // Builds an entry from what readdir() gave, without touching the file. The type is left
        // out where the file system does not report it.
        const auto nameAndType = [&] {
            UDSEntry entry;
            entry.reserve(2);
            entry.fastInsert(UDSEntry::UDS_NAME, name);
            if (ent->d_type != DT_UNKNOWN) {
                entry.fastInsert(UDSEntry::UDS_FILE_TYPE, static_cast<long long>(DTTOIF(ent->d_type)));
            }
            return entry;
        };
        struct stat st;
        // A folder whose entries come without a type falls through to fstatat(), even if only
        // names were asked for.
        if (namesOnly && ent->d_type != DT_UNKNOWN) {
            listEntry(nameAndType());
        } else if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // Links are not followed by the stat, as makeEntry() requires. Types go by name, so no
            // listed file is opened.
            listEntry(makeEntry(name, st, fd, ent->d_name, details, false));
        } else if (errno != ENOENT) {
            // A folder that may be read but not searched: its names are
            // all there is to show. (An entry removed meanwhile is left out.)
            listEntry(nameAndType());
        }
        // The mask 0x3FF is 1023, so the check runs at entries 1024, 2048 and so on, and a
        // cancelled listing stops within that many entries. It leaves readError at 0, and the
        // stream is still closed below.
        if ((++count & 0x3FF) == 0 && wasKilled()) {
            break;
        }
    }
    ::closedir(dir);
    if (readError != 0) {
        return errnoFailure(readError, Vesk::ERR_CANNOT_ENTER_FOLDER, path);
    }
    return WorkerResult::pass();
}

WorkerResult FileWorker::mimetype(const QUrl &url)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    const LocalPath local(path);
    struct stat st;
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_STAT, path);
    }
    // The first call follows a link to its target. If that fails, the second takes the link
    // itself, so a dangling link is answered with "inode/symlink" and only a failure of both is an
    // error.
    if (::fstatat(local.dirFd(), local.name(), &st, 0) != 0 && ::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_STAT, path);
    }
    mimeType(mimeTypeOf(local.dirFd(), local.name(), local.fileName(), st, true));
    return WorkerResult::pass();
}

WorkerResult FileWorker::mkdir(const QUrl &url, int permissions)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    if (!validPermissions(permissions)) {
        return invalidPermissions(permissions, path);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return writeFailure(local.error(), Vesk::ERR_CANNOT_MAKE_FOLDER, LocalPath::parentPath(path));
    }
    if (::mkdirat(local.dirFd(), local.name(), 0777) != 0) {
        const int saved = errno;
        // Not following links here means that a link to a folder counts as an existing file, not
        // as an existing folder.
        if (saved == EEXIST) {
            struct stat st;
            const bool isDir = ::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            return WorkerResult::fail(isDir ? Vesk::ERR_FOLDER_ALREADY_EXISTS : Vesk::ERR_FILE_ALREADY_EXISTS, path);
        }
        if (saved == ENOENT) {
            return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, LocalPath::parentPath(path));
        }
        return writeFailure(saved, Vesk::ERR_CANNOT_MAKE_FOLDER, path);
    }
    // The umask would narrow the mode; the caller asked for this one.
    if (permissions != -1 && ::fchmodat(local.dirFd(), local.name(), mode_t(permissions & 07777), 0) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, path);
    }
    return WorkerResult::pass();
}

// The caller says whether it means a file or a folder, and the other kind is refused rather than
// removed. A folder must be empty unless the "recurse" metadata is "true".
WorkerResult FileWorker::del(const QUrl &url, bool isFile)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), isFile ? Vesk::ERR_CANNOT_DELETE : Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
    }
    if (isFile) {
        // Removes a link itself, not what it points to.
        if (::unlinkat(local.dirFd(), local.name(), 0) == 0) {
            return WorkerResult::pass();
        }
        if (errno == EISDIR) {
            return WorkerResult::fail(Vesk::ERR_IS_FOLDER, path);
        }
        return errnoFailure(errno, Vesk::ERR_CANNOT_DELETE, path);
    }

    if (metaData(QStringLiteral("recurse")) == QLatin1String("true")) {
        // "x/.." is x's parent and "x/." x itself, as the kernel reads
        // them; emptying them is never what removing such a path meant.
        const QByteArray leaf = local.leaf();
        if (leaf == "." || leaf == "..") {
            return WorkerResult::fail(Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
        }
        return deleteRecursively(local.dirFd(), local.name(), path);
    }
    if (::unlinkat(local.dirFd(), local.name(), AT_REMOVEDIR) == 0) {
        return WorkerResult::pass();
    }
    // ENOTDIR can mean that the path is a file or that one of its parents is; only if the name can
    // be found is it the former.
    if (errno == ENOTDIR) {
        struct stat st;
        if (::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return WorkerResult::fail(Vesk::ERR_IS_FILE, path);
        }
    }
    return errnoFailure(errno, Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
}

// Empties a folder and then removes it, since the kernel removes only empty ones. The first
// failure ends the work, and what was deleted up to then stays deleted.
WorkerResult FileWorker::deleteRecursively(int dirFd, const char *name, const QString &path)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
    }
    // A link to a folder ends here too, because the stat does not follow it: its target's contents
    // are left alone.
    if (!S_ISDIR(st.st_mode)) {
        return WorkerResult::fail(Vesk::ERR_IS_FILE, path);
    }
    // O_NOFOLLOW: a link that replaced the folder meanwhile is not followed.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
    }
    // The call takes over fd and closes it whatever the outcome, so it must not be used or closed
    // here afterwards.
    const WorkerResult contents = removeFolderContents(fd, path);
    if (!contents.success()) {
        return contents;
    }
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
    }
    return WorkerResult::pass();
}

// Removes everything below an open folder, depth first, and takes ownership of fd on every path.
// Names are resolved against descriptors, so path serves only the messages. Each level keeps its
// folder open while the one below is emptied.
WorkerResult FileWorker::removeFolderContents(int fd, const QString &path)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int saved = errno;
        ::close(fd);
        return errnoFailure(saved, Vesk::ERR_CANNOT_REMOVE_FOLDER, path);
    }
    // Removing entries while reading the folder may hide others from the
    // same pass, so passes repeat until one removes nothing.
    bool removedAny = true;
    // Three files may all go in the first pass; the second then meets only "." and "..", removes
    // nothing and ends the loop. An entry that cannot be removed returns an error, so it cannot
    // keep the passes going.
    while (removedAny) {
        removedAny = false;
        ::rewinddir(dir);
        while (const struct dirent *ent = ::readdir(dir)) {
            const char *name = ent->d_name;
            // Skips exactly "." and "..", while hidden names such as ".a" or "..b" are removed
            // like others. Following ".." would lead out of the folder.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                continue;
            }
            // Asked before every removal, unlike in listDir(), so that a cancelled job deletes as
            // little more as possible.
            if (wasKilled()) {
                ::closedir(dir);
                return WorkerResult::fail(Vesk::ERR_USER_CANCELED, path);
            }
            bool isDir = ent->d_type == DT_DIR;
            if (ent->d_type == DT_UNKNOWN) {
                struct stat st;
                // If the stat fails, the entry is treated as a file and unlinkat() below reports
                // the error. A link to a folder is not a folder here, so the link alone is
                // removed.
                isDir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            const auto childPath = [&] {
                return path + QLatin1Char('/') + FileNameCodec::decode(name, int(std::strlen(name)));
            };
            if (isDir) {
                const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) {
                    const int saved = errno;
                    // The name lives in the folder's buffer, which closing frees.
                    const QString failedPath = childPath();
                    ::closedir(dir);
                    return errnoFailure(saved, Vesk::ERR_CANNOT_REMOVE_FOLDER, failedPath);
                }
                // The recursion closes child itself. It must finish before the unlinkat() below,
                // which succeeds only on an empty folder.
                const WorkerResult inner = removeFolderContents(child, childPath());
                if (!inner.success()) {
                    ::closedir(dir);
                    // Passed on unchanged, because it already names the deeper path that failed.
                    return inner;
                }
            }
            if (::unlinkat(fd, name, isDir ? AT_REMOVEDIR : 0) != 0) {
                // Both the error and the path are taken before closedir(), which may change errno
                // and frees the name.
                const int saved = errno;
                const QString failedPath = childPath();
                ::closedir(dir);
                return errnoFailure(saved, isDir ? Vesk::ERR_CANNOT_REMOVE_FOLDER : Vesk::ERR_CANNOT_DELETE, failedPath);
            }
            removedAny = true;
        }
    }
    ::closedir(dir);
    return WorkerResult::pass();
}

// Moves a file within one file system. The checks before the call give precise answers for the
// common conflicts, and the errno cases after it cover what the kernel refuses or what changed in
// between.
WorkerResult FileWorker::rename(const QUrl &src, const QUrl &dest, Vesk::JobFlags flags)
{
    const QString srcPath = LocalPath::pathOf(src);
    if (srcPath.isNull()) {
        return malformedUrl(src);
    }
    const QString destPath = LocalPath::pathOf(dest);
    if (destPath.isNull()) {
        return malformedUrl(dest);
    }
    const LocalPath from(srcPath);
    const LocalPath to(destPath);
    if (!from.isValid()) {
        return errnoFailure(from.error(), Vesk::ERR_CANNOT_RENAME, srcPath);
    }
    if (!to.isValid()) {
        return writeFailure(to.error(), Vesk::ERR_CANNOT_RENAME, destPath);
    }

    struct stat srcStat;
    if (::fstatat(from.dirFd(), from.name(), &srcStat, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_RENAME, srcPath);
    }
    struct stat destStat;
    // destStat holds a meaningful value only if destExists is true, so later uses test that first
    // or stat again.
    const bool destExists = ::fstatat(to.dirFd(), to.name(), &destStat, AT_SYMLINK_NOFOLLOW) == 0;
    // Device and inode together identify a file; an inode number alone can recur on another file
    // system.
    if (destExists && destStat.st_dev == srcStat.st_dev && destStat.st_ino == srcStat.st_ino) {
        // The same file: one name (case-insensitive file systems) or two
        // hard links, where rename() would do nothing and report success.
        // Only a change of case is a real rename.
        if (srcPath == destPath || srcPath.compare(destPath, Qt::CaseInsensitive) != 0) {
            return WorkerResult::fail(Vesk::ERR_IDENTICAL_FILES, destPath);
        }
    } else if (destExists && !(flags & Vesk::Overwrite)) {
        return WorkerResult::fail(S_ISDIR(destStat.st_mode) ? Vesk::ERR_FOLDER_ALREADY_EXISTS : Vesk::ERR_FILE_ALREADY_EXISTS, destPath);
    }

    int result;
    if (!destExists && !(flags & Vesk::Overwrite)) {
        // No window in which a file made meanwhile would be replaced.
        result = ::renameat2(from.dirFd(), from.name(), to.dirFd(), to.name(), RENAME_NOREPLACE);
        // EINVAL may mean that the file system does not know the flag, or that a folder would move
        // into itself. The plain call settles it: in the second case it fails with EINVAL again,
        // which the switch below reports.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::renameat(from.dirFd(), from.name(), to.dirFd(), to.name());
        }
    } else {
        // Taken when replacing is allowed, and for a change of case, where the destination is the
        // source itself and RENAME_NOREPLACE would refuse it.
        result = ::renameat(from.dirFd(), from.name(), to.dirFd(), to.name());
    }
    if (result == 0) {
        return WorkerResult::pass();
    }

    switch (errno) {
    case EXDEV:
        // The file copy job falls back to copying on this answer.
        return WorkerResult::fail(Vesk::ERR_UNSUPPORTED_ACTION, Vesk::unsupportedActionErrorString(QStringLiteral("file"), Vesk::CMD_RENAME));
    case EEXIST:
    case ENOTEMPTY:
        // Looked up afresh, since the destination may have appeared after the first check, when
        // destStat was not filled in.
        if (::fstatat(to.dirFd(), to.name(), &destStat, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(destStat.st_mode)) {
            return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, destPath);
        }
        return WorkerResult::fail(Vesk::ERR_FOLDER_ALREADY_EXISTS, destPath);
    case EISDIR:
        return WorkerResult::fail(Vesk::ERR_IS_FOLDER, destPath);
    case ENOTDIR:
        // A folder cannot replace a file, and that is one meaning of ENOTDIR. Otherwise a file
        // stands where a folder of the path should be, so the destination's parent is named.
        if (destExists && S_ISDIR(srcStat.st_mode) && !S_ISDIR(destStat.st_mode)) {
            return WorkerResult::fail(Vesk::ERR_IS_FILE, destPath);
        }
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, LocalPath::parentPath(destPath));
    // The source was found by the earlier stat, so a missing name is put down to the destination's
    // folder.
    case ENOENT:
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, LocalPath::parentPath(destPath));
    case EINVAL:
        return WorkerResult::fail(Vesk::ERR_CANNOT_MOVE_INTO_ITSELF, srcPath);
    default:
        return errnoFailure(errno, Vesk::ERR_CANNOT_RENAME, srcPath);
    }
}

// Makes a link holding target as given, without checking that it exists. An existing file or link
// is replaced only with Overwrite, and a folder is not replaced at all.
WorkerResult FileWorker::symlink(const QString &target, const QUrl &dest, Vesk::JobFlags flags)
{
    const QString path = LocalPath::pathOf(dest);
    if (path.isNull()) {
        return malformedUrl(dest);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return writeFailure(local.error(), Vesk::ERR_CANNOT_CREATE_SYMLINK, path);
    }
    const QByteArray targetBytes = FileNameCodec::encode(target);
    // The system call takes a zero-terminated string, so a target with a zero inside would be cut
    // there and point elsewhere.
    if (targetBytes.isEmpty() || targetBytes.contains('\0')) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_CREATE_SYMLINK, path);
    }

    const auto failure = [&](int errnum) {
        if (errnum == EPERM) {
            // What symlink() answers where the file system has no links.
            return WorkerResult::fail(Vesk::ERR_SYMLINKS_NOT_SUPPORTED, path);
        }
        return writeFailure(errnum, Vesk::ERR_CANNOT_CREATE_SYMLINK, path);
    };

    if (::symlinkat(targetBytes.constData(), local.dirFd(), local.name()) == 0) {
        return WorkerResult::pass();
    }
    // Trying first and looking only on EEXIST means that nothing made in the meantime is
    // overwritten unasked.
    if (errno != EEXIST) {
        return failure(errno);
    }
    struct stat st;
    // A link to a folder is not a folder here, so Overwrite can replace it.
    const bool isDir = ::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (isDir) {
        return WorkerResult::fail(Vesk::ERR_FOLDER_ALREADY_EXISTS, path);
    }
    if (!(flags & Vesk::Overwrite)) {
        return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, path);
    }
    // Made beside and renamed over, so that the name never goes missing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary = local.temporarySibling();
        if (::symlinkat(targetBytes.constData(), local.dirFd(), temporary.constData()) != 0) {
            // Only a temporary name that is already taken leads to another try, at most 100 in
            // all; other errors end the request at once.
            if (errno == EEXIST) {
                continue;
            }
            return failure(errno);
        }
        // Both names use the same folder descriptor, so the rename stays within one folder and
        // replaces the old entry in a single step.
        if (::renameat(local.dirFd(), temporary.constData(), local.dirFd(), local.name()) != 0) {
            // Saved first, because removing the leftover temporary link may change errno.
            const int saved = errno;
            ::unlinkat(local.dirFd(), temporary.constData(), 0);
            return failure(saved);
        }
        return WorkerResult::pass();
    }
    return WorkerResult::fail(Vesk::ERR_CANNOT_CREATE_SYMLINK, path);
}

WorkerResult FileWorker::chmod(const QUrl &url, int permissions)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    if (!validPermissions(permissions)) {
        return invalidPermissions(permissions, path);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, path);
    }
    if (permissions == -1) {
        // No mode given leaves the mode as it is, as everywhere else; as
        // bits it would be every one of them.
        struct stat st;
        // The stat changes nothing, but a missing file is still reported as an error instead of
        // passing as done. It follows links, as the real change below does.
        if (::fstatat(local.dirFd(), local.name(), &st, 0) != 0) {
            return errnoFailure(errno, Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, path);
        }
        return WorkerResult::pass();
    }
    if (::fchmodat(local.dirFd(), local.name(), mode_t(permissions), 0) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, path);
    }
    return WorkerResult::pass();
}

WorkerResult FileWorker::chown(const QUrl &url, const QString &owner, const QString &group)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    uid_t uid;
    gid_t gid;
    // Both names are resolved before anything is changed, so an unknown group does not leave a
    // file with just its owner changed. An empty owner or group becomes -1 and stays as it is.
    if (!resolveOwner(owner, &uid) || !resolveGroup(group, &gid)) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_CHANGE_OWNERSHIP, path);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_CHANGE_OWNERSHIP, path);
    }
    // The flag 0 follows links: the target changes its owner, not the link.
    if (::fchownat(local.dirFd(), local.name(), uid, gid, 0) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_CHANGE_OWNERSHIP, path);
    }
    return WorkerResult::pass();
}

WorkerResult FileWorker::setModificationTime(const QUrl &url, const QDateTime &mtime)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    if (!mtime.isValid()) {
        return WorkerResult::fail(Vesk::ERR_INTERNAL, i18n("No valid modification time was given for %1.", path));
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, path);
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    // times[0] is the access time and times[1] the modification time. UTIME_OMIT leaves the access
    // time alone and makes the kernel ignore its tv_sec.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = toTimespec(mtime);
    if (::utimensat(local.dirFd(), local.name(), times, 0) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, path);
    }
    return WorkerResult::pass();
}

WorkerResult FileWorker::fileSystemFreeSpace(const QUrl &url)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_STAT, path);
    }
    // O_PATH only locates the file, so no right to read it is needed, and opening a pipe or device
    // this way has no effect on it.
    const int fd = ::openat(local.dirFd(), local.name(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_STAT, path);
    }
    struct statvfs info;
    const int result = ::fstatvfs(fd, &info);
    // Saved before close(), which may overwrite it. It matters only if fstatvfs() failed.
    const int saved = errno;
    ::close(fd);
    if (result != 0) {
        return errnoFailure(saved, Vesk::ERR_CANNOT_STAT, path);
    }
    // Block counts are in units of f_frsize, which can be smaller than f_bsize; the latter stands
    // in only if the former is zero.
    const qulonglong blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
    // The count is widened before multiplying: 2000000 blocks of 4096 bytes make 8192000000, more
    // than 32 bits hold.
    setMetaData(QStringLiteral("total"), QString::number(qulonglong(info.f_blocks) * blockSize));
    // f_bavail leaves out the blocks reserved for the superuser, so this can be less than all that
    // is free.
    setMetaData(QStringLiteral("available"), QString::number(qulonglong(info.f_bavail) * blockSize));
    return WorkerResult::pass();
}
