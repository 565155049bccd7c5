/*
 * Serves "trash:" URLs from two local folders, "files" with the items and "info" with one info
 * file per item. A URL becomes a TrashPath and then a local path, on which the inherited file
 * worker does most of the reading. Trashing writes the info file first, to reserve the name, and
 * then moves the item; taking out or deleting an item drops the info file only after the item has
 * gone. Both directions of a move meet in moveLocal(), which renames, or copies and then removes
 * across file systems. Operations that change which items exist finish with updateStatus().
 */
#include "trashworker.h"

#include "fileerror.h"
#include "filenamecodec.h"
#include "localpath.h"
#include "trashcommand.h"
#include "trashinfo.h"
#include "trashpath.h"
#include "veskerror.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zlocalizedstring.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Vesk::UDSEntry;
using Vesk::WorkerResult;

namespace
{
const char InfoSuffix[] = ".trashinfo";
// Without the terminating NUL that sizeof counts: 10 for ".trashinfo". With a NAME_MAX of 255,
// that leaves 245 bytes for an item's name.
constexpr int InfoSuffixLength = int(sizeof(InfoSuffix) - 1);
// The info file's name must fit where the item's does.
constexpr int MaximumNameBytes = NAME_MAX - InfoSuffixLength;
// Names tried for one item before giving up.
constexpr int MaximumCandidates = 100000;

bool isDotOrDotDot(const char *name)
{
    // The string must end after the one or two dots: ".hidden" and "..a" are ordinary names.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

QString childPath(const QString &folder, const QByteArray &name)
{
    return folder + QLatin1Char('/') + FileNameCodec::decode(name);
}

// The names in the folder open as @p fd, without "." and "..". Taken whole
// before anything is made or removed there, so that no entry is skipped or
// seen twice, and the folder is not held open down a deep tree. False with
// errno set when the folder could not be read to its end.
bool namesIn(int fd, QList<QByteArray> *names)
{
    // closedir() closes the descriptor it was given, so the stream gets a duplicate and @p fd
    // stays open for the caller. Duplicates share one read position, which is why the stream is
    // rewound before reading.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return false;
    }
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        const int saved = errno;
        ::close(own);
        errno = saved;
        return false;
    }
    ::rewinddir(dir);
    int readError = 0;
    for (;;) {
        // readdir() returns null both at the end and on an error; only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const struct dirent *ent = ::readdir(dir);
        if (!ent) {
            readError = errno;
            break;
        }
        if (!isDotOrDotDot(ent->d_name)) {
            names->append(QByteArray(ent->d_name));
        }
    }
    ::closedir(dir);
    // Set after closedir(), which may change errno itself. Names read before an error stay in the
    // list, and callers may use them.
    errno = readError;
    return readError == 0;
}

// The n-th name tried for an item wanted as @p wanted: the name itself,
// then "stem (2).ext" and so on, shortened to fit beside its info file.
QString candidateName(const QString &wanted, int n)
{
    QString stem = wanted;
    QString extension;
    const int dot = wanted.lastIndexOf(QLatin1Char('.'));
    // For n = 2, "a.tar.gz" becomes "a.tar (2).gz". A dot in first place marks a hidden file and
    // no extension, so ".bashrc" becomes ".bashrc (2)".
    if (n > 1 && dot > 0) {
        stem = wanted.left(dot);
        extension = wanted.mid(dot);
    }
    const QString number = n > 1 ? QStringLiteral(" (%1)").arg(n) : QString();
    QString name = stem + number + extension;
    // The limit is in encoded bytes, while the name is cut in UTF-16 units, so the name is encoded
    // again after each cut. The stem shrinks to one character before the extension is touched, and
    // the number is never cut, since it is what sets the candidates apart. A surrogate pair goes
    // as a whole, as half of one is no character.
    while (FileNameCodec::encode(name).size() > MaximumNameBytes) {
        if (stem.size() > 1) {
            stem.chop(stem.size() > 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
        } else if (extension.size() > 1) {
            extension.chop(extension.at(extension.size() - 1).isLowSurrogate() ? 2 : 1);
        } else {
            break;
        }
        name = stem + number + extension;
    }
    return name;
}

// @p path with its folders resolved but not its last part, which is what
// moves: a link is trashed as the link it is.
QString resolvedParent(const QString &path)
{
    // canonicalFilePath() gives an empty string for a folder that does not exist, and callers take
    // the empty result as "cannot be resolved".
    const QString resolved = QFileInfo(LocalPath::parentPath(path)).canonicalFilePath();
    if (resolved.isEmpty()) {
        return QString();
    }
    const QString leaf = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The root already ends in a slash; adding another would give "//name", which isWithin() would
    // not match.
    return resolved == QLatin1String("/") ? resolved + leaf : resolved + QLatin1Char('/') + leaf;
}

bool isWithin(const QString &path, const QString &folder)
{
    // A comparison of text, so both paths must have been resolved before. The added slash keeps
    // "/a/bc" from counting as inside "/a/b".
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Whether the entry @p st in the folder @p dirFd could be removed from it
// by this process, so that nothing is copied that could not then go.
bool removableFrom(int dirFd, const struct stat &st)
{
    // Removing an entry needs write and search permission on its folder, whatever the mode of the
    // entry. AT_EACCESS asks for the effective user, the same one that the sticky test below uses.
    if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    struct stat folder;
    if (::fstatat(dirFd, ".", &folder, 0) != 0) {
        return false;
    }
    const uid_t me = ::geteuid();
    // In a sticky folder only owners remove entries.
    return !(folder.st_mode & S_ISVTX) || me == 0 || st.st_uid == me || folder.st_uid == me;
}

WorkerResult alreadyThere(const struct stat &st, const QString &path)
{
    // Chosen by what stands at the destination, not by what was to be moved there.
    return WorkerResult::fail(S_ISDIR(st.st_mode) ? Vesk::ERR_FOLDER_ALREADY_EXISTS : Vesk::ERR_FILE_ALREADY_EXISTS, path);
}

// The result of unlink is dropped: an info file that is already gone is no failure of the
// operation that calls this.
void removeFile(const QString &path)
{
    ::unlink(FileNameCodec::encode(path).constData());
}
}

TrashWorker::TrashWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
    : FileWorker(QByteArrayLiteral("trash"), poolSocket, appSocket)
{
}

TrashWorker::~TrashWorker() = default;

QString TrashWorker::trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Trash");
}

QString TrashWorker::filesFolder()
{
    return trashFolder() + QLatin1String("/files");
}

QString TrashWorker::infoFolder()
{
    return trashFolder() + QLatin1String("/info");
}

QString TrashWorker::infoFileOf(const QString &item)
{
    // The suffix is added to the full name, extension included: "a.txt" has "a.txt.trashinfo".
    return infoFolder() + QLatin1Char('/') + item + QLatin1String(InfoSuffix);
}

QString TrashWorker::localPathOf(const TrashPath &path)
{
    // Callers check isValid() first: an invalid path is not the root and has an empty item, so it
    // would come out as the files folder with a slash at its end.
    if (path.isRoot()) {
        return filesFolder();
    }
    QString local = filesFolder() + QLatin1Char('/') + path.item();
    if (!path.inner().isEmpty()) {
        local += QLatin1Char('/') + path.inner();
    }
    return local;
}

QUrl TrashWorker::urlOfItem(const QString &item)
{
    QUrl url;
    url.setScheme(QStringLiteral("trash"));
    // DecodedMode takes the name literally. A file called "50%25" keeps its percent sign as part
    // of the name instead of having it read as an escape.
    url.setPath(QLatin1Char('/') + item, QUrl::DecodedMode);
    return url;
}

WorkerResult TrashWorker::makeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QFileInfo(dataHome).isDir()) {
        // The data folder as XDG asks for it: private when it is new.
        QByteArray partial;
        // Makes one level after another: for "/a/b" the parts are "", "a" and "b", and mkdir gets
        // "/a", then "/a/b". Levels that exist give EEXIST and are passed over.
        for (const QByteArray &part : FileNameCodec::encode(dataHome).split('/')) {
            if (part.isEmpty()) {
                continue;
            }
            partial += '/' + part;
            if (::mkdir(partial.constData(), 0700) != 0 && errno != EEXIST) {
                return writeFailure(errno, Vesk::ERR_CANNOT_MAKE_FOLDER, FileNameCodec::decode(partial));
            }
        }
    }
    // The order matters: the trash folder has to exist before the two folders inside it. EEXIST
    // makes the call repeatable, so each trashing can start with it.
    for (const QString &folder : {trashFolder(), filesFolder(), infoFolder()}) {
        if (::mkdir(FileNameCodec::encode(folder).constData(), 0700) != 0 && errno != EEXIST) {
            return writeFailure(errno, Vesk::ERR_CANNOT_MAKE_FOLDER, folder);
        }
    }
    return WorkerResult::pass();
}

TrashInfo TrashWorker::readInfo(const QString &item) const
{
    const LocalPath local(infoFileOf(item));
    if (!local.isValid()) {
        return TrashInfo();
    }
    // O_NONBLOCK lets the open of a pipe return at once instead of waiting for a writer, and
    // O_NOFOLLOW refuses a link in place of the info file. The type and size are then checked on
    // the open descriptor, so they belong to the very file that is read.
    const int fd = ::openat(local.dirFd(), local.name(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return TrashInfo();
    }
    struct stat st;
    QByteArray contents;
    // Only a plain file of a sane size: a pipe or a huge file planted under
    // an info file's name must not stall or swamp a listing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= TrashInfo::MaximumSize) {
        contents.resize(int(st.st_size));
        ssize_t length;
        do {
            length = ::pread(fd, contents.data(), size_t(contents.size()), 0);
        } while (length < 0 && errno == EINTR);
        // The file may have shrunk since fstat(); the array is cut to what was read. A read error
        // leaves it empty, which parses to an info without a path.
        contents.resize(length < 0 ? 0 : int(length));
    }
    ::close(fd);
    return TrashInfo::parse(contents);
}

WorkerResult TrashWorker::reserveName(const QString &wanted, const TrashInfo &info, QString *reserved)
{
    const QByteArray contents = info.toBytes();
    // If "a.txt" is taken, the second round tries "a (2).txt". Only a name that is in use leads to
    // another round; other errors would hit the next name as well and end the search.
    for (int n = 1; n <= MaximumCandidates; ++n) {
        const QString name = candidateName(wanted, n);
        const QString infoPath = infoFileOf(name);
        const LocalPath infoFile(infoPath);
        if (!infoFile.isValid()) {
            return writeFailure(infoFile.error(), Vesk::ERR_CANNOT_OPEN_FOR_WRITING, infoPath);
        }
        // The info file is the reservation: made with O_EXCL, the name is
        // this move's alone, whoever else trashes an item of that name.
        const int fd = ::openat(infoFile.dirFd(), infoFile.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, infoPath);
        }
        // Looked up only after the info file has been made, so that the name is already held
        // against others who reserve in this way.
        const LocalPath item(filesFolder() + QLatin1Char('/') + name);
        struct stat st;
        if (item.isValid() && ::fstatat(item.dirFd(), item.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // An item that lost its info file keeps its name.
            ::close(fd);
            ::unlinkat(infoFile.dirFd(), infoFile.name(), 0);
            continue;
        }
        const char *from = contents.constData();
        qint64 left = contents.size();
        int failure = 0;
        // write() may take only part of the data, so the rest is offered again from where it
        // stopped. A result of 0 would loop for ever and is treated as a full disk.
        while (left > 0) {
            const ssize_t written = ::write(fd, from, size_t(left));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                failure = written < 0 ? errno : ENOSPC;
                break;
            }
            from += written;
            left -= written;
        }
        // Some file systems report a failed write only on close. An earlier failure is kept, since
        // it is the cause, and an interrupted close is not counted as one.
        if (::close(fd) != 0 && failure == 0 && errno != EINTR) {
            failure = errno;
        }
        if (failure != 0) {
            ::unlinkat(infoFile.dirFd(), infoFile.name(), 0);
            // The info file was removed just before, so a failed write does not leave the name
            // reserved without an item.
            return writeFailure(failure, Vesk::ERR_CANNOT_WRITE, infoPath);
        }
        *reserved = name;
        return WorkerResult::pass();
    }
    return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, filesFolder() + QLatin1Char('/') + wanted);
}

void TrashWorker::addInfoFields(UDSEntry &entry, const QString &item)
{
    const TrashInfo info = readInfo(item);
    const QByteArray original = info.originalPath();
    // The display name is the original one: an item stored as "a (2).txt" because of a clash is
    // still shown as "a.txt".
    if (info.hasValidPath()) {
        const QString path = FileNameCodec::decode(original);
        entry.replace(UDSEntry::UDS_DISPLAY_NAME, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    // A damaged path is shown as it reads, so that the user can tell where
    // the item may have come from; only restoring needs a sound one.
    if (!original.isEmpty()) {
        entry.replace(UDSEntry::UDS_EXTRA, FileNameCodec::decode(original));
    }
    if (info.deletionDate().isValid()) {
        entry.replace(UDSEntry::UDS_EXTRA + 1, info.deletionDate().toString(Qt::ISODate));
    }
}

// Reading

WorkerResult TrashWorker::stat(const QUrl &url)
{
    const TrashPath path = TrashPath::fromUrl(url);
    if (!path.isValid()) {
        return malformedUrl(url);
    }
    // The root is described from fixed values and reported even when no trash folder has been made
    // yet; only the modification time depends on the disk and is left out then.
    if (path.isRoot()) {
        UDSEntry entry;
        entry.reserve(6);
        entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("."));
        entry.fastInsert(UDSEntry::UDS_DISPLAY_NAME, i18n("Trash"));
        entry.fastInsert(UDSEntry::UDS_FILE_TYPE, static_cast<long long>(S_IFDIR));
        entry.fastInsert(UDSEntry::UDS_ACCESS, 0700LL);
        entry.fastInsert(UDSEntry::UDS_MIME_TYPE, QStringLiteral("inode/directory"));
        struct stat st;
        if (::stat(FileNameCodec::encode(filesFolder()).constData(), &st) == 0) {
            entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, static_cast<long long>(st.st_mtime));
        }
        statEntry(entry);
        return WorkerResult::pass();
    }
    const LocalPath local(localPathOf(path));
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_STAT, url.toDisplayString());
    }
    struct stat st;
    // A trashed link is described as the link itself, since its target may have nothing to do with
    // the trash.
    if (::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_STAT, url.toDisplayString());
    }
    UDSEntry entry = makeEntry(path.fileName(), st, local.dirFd(), local.name(), requestedDetails(), true);
    // Only whole items have an info file; a file inside a trashed folder gets no origin or date of
    // its own.
    if (path.isItem()) {
        addInfoFields(entry, path.item());
    }
    statEntry(entry);
    return WorkerResult::pass();
}

WorkerResult TrashWorker::listDir(const QUrl &url)
{
    const TrashPath path = TrashPath::fromUrl(url);
    if (!path.isValid()) {
        return malformedUrl(url);
    }
    if (!path.isRoot()) {
        // Inside a trashed folder: plain files, listed as the file worker lists.
        return FileWorker::listDir(QUrl::fromLocalFile(localPathOf(path)));
    }

    UDSEntry self;
    self.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("."));
    self.fastInsert(UDSEntry::UDS_FILE_TYPE, static_cast<long long>(S_IFDIR));
    self.fastInsert(UDSEntry::UDS_ACCESS, 0700LL);
    listEntry(self);

    const int fd = ::open(FileNameCodec::encode(filesFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // No trash yet: an empty one.
        return errno == ENOENT ? WorkerResult::pass() : errnoFailure(errno, Vesk::ERR_CANNOT_ENTER_FOLDER, url.toDisplayString());
    }
    QList<QByteArray> names;
    const bool complete = namesIn(fd, &names);
    // Saved at once, because the calls in the loop below overwrite errno before the failure is
    // reported. The entries that could be read are listed first, and the error follows.
    const int readError = errno;
    const uint details = requestedDetails();
    for (const QByteArray &leaf : qAsConst(names)) {
        struct stat st;
        if (::fstatat(fd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The entry went away after the names were taken; the rest of the listing is still
            // good.
            continue;
        }
        const QString name = FileNameCodec::decode(leaf);
        UDSEntry entry = makeEntry(name, st, fd, leaf.constData(), details, false);
        addInfoFields(entry, name);
        listEntry(entry);
        if (wasKilled()) {
            break;
        }
    }
    ::close(fd);
    if (!complete) {
        return errnoFailure(readError, Vesk::ERR_CANNOT_ENTER_FOLDER, url.toDisplayString());
    }
    return WorkerResult::pass();
}

WorkerResult TrashWorker::mimetype(const QUrl &url)
{
    const TrashPath path = TrashPath::fromUrl(url);
    if (!path.isValid()) {
        return malformedUrl(url);
    }
    if (path.isRoot()) {
        mimeType(QStringLiteral("inode/directory"));
        return WorkerResult::pass();
    }
    // The item is an ordinary local file, so the type is found on its path in the files folder.
    return FileWorker::mimetype(QUrl::fromLocalFile(localPathOf(path)));
}

WorkerResult TrashWorker::get(const QUrl &url)
{
    const TrashPath path = TrashPath::fromUrl(url);
    if (!path.isValid()) {
        return malformedUrl(url);
    }
    if (path.isRoot()) {
        // A folder has no contents to send; its entries come from listDir().
        return WorkerResult::fail(Vesk::ERR_IS_FOLDER, url.toDisplayString());
    }
    return FileWorker::get(QUrl::fromLocalFile(localPathOf(path)));
}

// Changing the trash

WorkerResult TrashWorker::del(const QUrl &url, bool isFile)
{
    const TrashPath path = TrashPath::fromUrl(url);
    if (!path.isValid()) {
        return malformedUrl(url);
    }
    if (path.isRoot()) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_DELETE, url.toDisplayString());
    }
    const QString localPath = localPathOf(path);
    if (!path.isItem()) {
        // A file inside a trashed folder goes alone. The info file belongs to the folder as a
        // whole and must stay, or the folder could no longer be restored.
        const WorkerResult removed = FileWorker::del(QUrl::fromLocalFile(localPath), isFile);
        return removed;
    }

    const LocalPath local(localPath);
    struct stat st;
    if (!local.isValid() || ::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(local.isValid() ? errno : local.error(), isFile ? Vesk::ERR_CANNOT_DELETE : Vesk::ERR_CANNOT_REMOVE_FOLDER, url.toDisplayString());
    }
    // The caller's idea of the type is checked before anything goes, so a request to delete a file
    // cannot take a whole folder with it.
    if (isFile && S_ISDIR(st.st_mode)) {
        return WorkerResult::fail(Vesk::ERR_IS_FOLDER, url.toDisplayString());
    }
    if (!isFile && !S_ISDIR(st.st_mode)) {
        return WorkerResult::fail(Vesk::ERR_IS_FILE, url.toDisplayString());
    }
    // A trashed folder goes whole: it is one item of the trash.
    const WorkerResult removed = removeTree(localPath);
    // Item first, info second: if the removal fails, what is left still has its original path and
    // can be restored.
    if (removed.success()) {
        removeFile(infoFileOf(path.item()));
    }
    updateStatus();
    return removed;
}

WorkerResult TrashWorker::rename(const QUrl &src, const QUrl &dest, Vesk::JobFlags flags)
{
    const bool fromTrash = src.scheme() == QLatin1String("trash");
    const bool toTrash = dest.scheme() == QLatin1String("trash");
    // Only moves between "file" and "trash" are handled here. The flags are not passed on for
    // trashing, as a clash of names is solved by another name and not by overwriting.
    if (!fromTrash && toTrash && src.scheme() == QLatin1String("file")) {
        return trashLocalFile(src, dest);
    }
    if (fromTrash && !toTrash && dest.scheme() == QLatin1String("file")) {
        const QString destPath = LocalPath::pathOf(dest);
        if (destPath.isNull()) {
            return malformedUrl(dest);
        }
        const TrashPath path = TrashPath::fromUrl(src);
        if (!path.isValid()) {
            return malformedUrl(src);
        }
        // For a move out, Overwrite counts: without it an existing destination makes moveLocal()
        // fail.
        return moveOut(path, destPath, flags.testFlag(Vesk::Overwrite));
    }
    // Items keep their names in the trash, and the trash moves nothing
    // between other places.
    return WorkerBase::rename(src, dest, flags);
}

WorkerResult TrashWorker::trashLocalFile(const QUrl &src, const QUrl &dest)
{
    QString srcPath = LocalPath::pathOf(src);
    if (srcPath.isNull()) {
        return malformedUrl(src);
    }
    // A folder named with a slash at the end is trashed under its own name.
    while (srcPath.size() > 1 && srcPath.endsWith(QLatin1Char('/'))) {
        srcPath.chop(1);
    }
    const TrashPath target = TrashPath::fromUrl(dest);
    if (!target.isValid()) {
        return malformedUrl(dest);
    }
    if (!target.inner().isEmpty()) {
        // Trashed folders stay as they were trashed.
        return WorkerBase::rename(src, dest, Vesk::JobFlags());
    }
    const LocalPath from(srcPath);
    if (!from.isValid()) {
        return errnoFailure(from.error(), Vesk::ERR_CANNOT_RENAME, srcPath);
    }
    // These have no name of their own under which they could stand in the trash.
    if (from.isRoot() || from.leaf() == "." || from.leaf() == "..") {
        return WorkerResult::fail(Vesk::ERR_CANNOT_RENAME, srcPath);
    }
    struct stat st;
    if (::fstatat(from.dirFd(), from.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_RENAME, srcPath);
    }

    // Must come before the trash path is resolved below, since a folder that does not exist
    // resolves to an empty path and the move would be refused.
    WorkerResult result = makeTrash();
    if (!result.success()) {
        return result;
    }
    const QString original = resolvedParent(srcPath);
    const QString trash = QFileInfo(trashFolder()).canonicalFilePath();
    if (original.isEmpty() || trash.isEmpty()) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_RENAME, srcPath);
    }
    // Neither the trash into itself, nor what is in the trash once more.
    if (isWithin(trash, original) || isWithin(original, trash)) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_MOVE_INTO_ITSELF, srcPath);
    }

    // "trash:/" takes over the source's own name, while "trash:/NAME" asks for that one. Either is
    // only a wish, and reserveName() may add a number.
    const QString wanted = target.isRoot() ? from.fileName() : target.item();
    QString name;
    // The info file records the resolved path, so a restore leads to the real folder even if a
    // link on the way has been changed since.
    result = reserveName(wanted, TrashInfo(FileNameCodec::encode(original), QDateTime::currentDateTime()), &name);
    if (!result.success()) {
        return result;
    }
    result = moveLocal(srcPath, filesFolder() + QLatin1Char('/') + name, false);
    if (!result.success()) {
        // ERR_CANNOT_DELETE_ORIGINAL: the item is whole in the trash, and
        // what is left of the source is only part of it.
        if (result.error() != Vesk::ERR_CANNOT_DELETE_ORIGINAL) {
            removeFile(infoFileOf(name));
        }
        // Needed after a failure too, as a source that could not be removed leaves a complete new
        // item in the trash.
        updateStatus();
        return result;
    }
    // Tells the caller which name the item really got; it may differ from the requested one, and
    // the caller needs it to undo the move.
    setMetaData(QLatin1String("trashURL-") + src.path(), urlOfItem(name).toString(QUrl::FullyEncoded));
    updateStatus();
    return WorkerResult::pass();
}

WorkerResult TrashWorker::moveOut(const TrashPath &path, const QString &destPath, bool overwrite)
{
    if (path.isRoot()) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_RENAME, QStringLiteral("trash:/"));
    }
    const QString dest = resolvedParent(destPath);
    const QString trash = QFileInfo(trashFolder()).canonicalFilePath();
    // Refuses a move back into the trash, which would leave an item without a matching info file.
    // When the destination's folder does not exist, dest is empty, this test is skipped, and
    // moveLocal() reports the missing folder.
    if (!dest.isEmpty() && !trash.isEmpty() && isWithin(dest, trash)) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_MOVE_INTO_ITSELF, destPath);
    }
    const WorkerResult result = moveLocal(localPathOf(path), destPath, overwrite);
    // A file taken from inside a trashed folder leaves that folder and its info file in place.
    if (result.success() && path.isItem()) {
        removeFile(infoFileOf(path.item()));
    }
    updateStatus();
    return result;
}

WorkerResult TrashWorker::restore(const QUrl &url)
{
    const TrashPath path = TrashPath::fromUrl(url);
    if (!path.isValid()) {
        return malformedUrl(url);
    }
    if (!path.isItem()) {
        return WorkerResult::fail(Vesk::ERR_SENDER_DEFINED, i18n("Only whole items of the trash can be restored, not %1.", url.toDisplayString()));
    }
    const LocalPath local(localPathOf(path));
    struct stat st;
    // Asked before the info file is read, so that an item that is gone is reported as missing and
    // not as one of unknown origin.
    if (!local.isValid() || ::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, url.toDisplayString());
    }
    const TrashInfo info = readInfo(path.item());
    if (!info.hasValidPath()) {
        return WorkerResult::fail(Vesk::ERR_SENDER_DEFINED,
                                  i18n("The original location of %1 is not known, so it cannot be restored.", url.toDisplayString()));
    }
    const QString original = FileNameCodec::decode(info.originalPath());
    const QString parent = LocalPath::parentPath(original);
    struct stat parentStat;
    // The path up to and including its last slash: "/a/b.txt" gives "/a/", and "/b.txt" gives "/".
    // stat() follows links, so a parent that is a link to a folder will do. A missing parent is an
    // error; it is not made again.
    if (::stat(info.originalPath().left(info.originalPath().lastIndexOf('/') + 1).constData(), &parentStat) != 0 || !S_ISDIR(parentStat.st_mode)) {
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, parent);
    }
    // Without overwriting: a newer file that now stands at the original place is kept, and the
    // restore fails.
    return moveOut(path, original, false);
}

WorkerResult TrashWorker::emptyTrash()
{
    WorkerResult result = WorkerResult::pass();
    // Later failures do not replace the first one, so the caller learns of the earliest problem
    // while the work goes on.
    const auto keepFirst = [&result](const WorkerResult &step) {
        if (result.success() && !step.success()) {
            result = step;
        }
    };
    const QString files = filesFolder();
    const int fd = ::open(FileNameCodec::encode(files).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        QList<QByteArray> names;
        // An incomplete listing is reported, but the names that were read are still removed.
        if (!namesIn(fd, &names)) {
            keepFirst(errnoFailure(errno, Vesk::ERR_CANNOT_DELETE, files));
        }
        for (const QByteArray &name : qAsConst(names)) {
            if (wasKilled()) {
                // Only the loop over the items ends here; the pass over the info files still runs
                // and clears those of the items already removed.
                keepFirst(WorkerResult::fail(Vesk::ERR_USER_CANCELED, files));
                break;
            }
            // One item that cannot go keeps none of the others.
            keepFirst(removeTree(childPath(files, name)));
        }

        // The second pass goes by the info files and not by the removed items, so it also clears
        // info files whose item had gone before.
        const int infoFd = ::open(FileNameCodec::encode(infoFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (infoFd >= 0) {
            QList<QByteArray> infoNames;
            namesIn(infoFd, &infoNames);
            for (const QByteArray &name : qAsConst(infoNames)) {
                if (!name.endsWith(InfoSuffix)) {
                    continue;
                }
                // The info of an item that is still there stays with it.
                struct stat st;
                // "a.txt.trashinfo" is checked against "a.txt" in the files folder, which is why
                // fd stays open until this pass is done.
                const QByteArray item = name.left(name.size() - InfoSuffixLength);
                if (::fstatat(fd, item.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    continue;
                }
                ::unlinkat(infoFd, name.constData(), 0);
            }
            ::close(infoFd);
        }
        ::close(fd);
    } else if (errno != ENOENT) {
        keepFirst(errnoFailure(errno, Vesk::ERR_CANNOT_DELETE, files));
    }
    // The XDG trash layout keeps a cache of folder sizes in this file, and its entries describe
    // items that are gone now.
    removeFile(trashFolder() + QLatin1String("/directorysizes"));
    updateStatus();
    return result;
}

WorkerResult TrashWorker::special(const QByteArray &data)
{
    const TrashCommand command = TrashCommand::decode(data);
    switch (command.kind) {
    case TrashCommand::EmptyTrash:
        return emptyTrash();
    case TrashCommand::Restore:
        return restore(command.url);
    case TrashCommand::Unknown:
        return WorkerResult::fail(Vesk::ERR_UNSUPPORTED_ACTION, i18n("The trash has no action %1.", command.code));
    case TrashCommand::Unreadable:
        break;
    }
    // Reached for Unreadable only, since the other kinds return from the switch.
    return WorkerResult::fail(Vesk::ERR_MALFORMED_URL, i18n("The request to the trash cannot be read."));
}

// Moving local files

WorkerResult TrashWorker::moveLocal(const QString &from, const QString &to, bool overwrite)
{
    const LocalPath source(from);
    if (!source.isValid()) {
        return errnoFailure(source.error(), Vesk::ERR_CANNOT_RENAME, from);
    }
    const LocalPath target(to);
    if (!target.isValid()) {
        // A missing parent folder is reported by its own path, as that is what the user has to
        // look for; other problems are reported for the destination.
        return target.error() == ENOENT || target.error() == ENOTDIR ? WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, LocalPath::parentPath(to))
                                                                     : writeFailure(target.error(), Vesk::ERR_CANNOT_RENAME, to);
    }
    struct stat srcStat;
    if (::fstatat(source.dirFd(), source.name(), &srcStat, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_RENAME, from);
    }
    struct stat destStat;
    const bool destExists = ::fstatat(target.dirFd(), target.name(), &destStat, AT_SYMLINK_NOFOLLOW) == 0;
    if (destExists) {
        // Two hard links to one file: rename() would report success and do nothing, leaving the
        // source where it was.
        if (destStat.st_dev == srcStat.st_dev && destStat.st_ino == srcStat.st_ino) {
            return WorkerResult::fail(Vesk::ERR_IDENTICAL_FILES, to);
        }
        // Only a file is ever replaced, and only by a file.
        if (!overwrite || S_ISDIR(destStat.st_mode) || S_ISDIR(srcStat.st_mode)) {
            return alreadyThere(destStat, to);
        }
    }

    int moved;
    if (destExists) {
        moved = ::renameat(source.dirFd(), source.name(), target.dirFd(), target.name());
    } else {
        // The look at the destination above may be out of date by now. With RENAME_NOREPLACE the
        // kernel checks and moves in one step, so a file that appeared in between gives EEXIST and
        // is not overwritten.
        moved = ::renameat2(source.dirFd(), source.name(), target.dirFd(), target.name(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS) && !S_ISDIR(srcStat.st_mode)) {
            // A file system without RENAME_NOREPLACE: a new link never
            // replaces anything either.
            moved = ::linkat(source.dirFd(), source.name(), target.dirFd(), target.name(), 0);
            // If the source name cannot be removed, the new link is taken back, so that the file
            // does not end up in both places after a reported failure.
            if (moved == 0 && ::unlinkat(source.dirFd(), source.name(), 0) != 0) {
                const int saved = errno;
                ::unlinkat(target.dirFd(), target.name(), 0);
                return errnoFailure(saved, Vesk::ERR_CANNOT_RENAME, from);
            }
        } else if (moved != 0 && (errno == EINVAL || errno == ENOSYS) && S_ISDIR(srcStat.st_mode)
                   && ::fstatat(target.dirFd(), target.name(), &destStat, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder only replaces an empty folder, which is not there.
            moved = ::renameat(source.dirFd(), source.name(), target.dirFd(), target.name());
        }
    }
    if (moved == 0) {
        return WorkerResult::pass();
    }

    // errno comes from the last call that failed, the fallback if one was tried. Only EXDEV goes
    // on to the copy below; the other cases return.
    switch (errno) {
    case EXDEV:
        break;
    case EEXIST:
    case ENOTEMPTY:
        // Looked up again, because the entry may have appeared after the first look, when destStat
        // was not filled.
        if (::fstatat(target.dirFd(), target.name(), &destStat, AT_SYMLINK_NOFOLLOW) == 0) {
            return alreadyThere(destStat, to);
        }
        return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, to);
    case ENOENT:
        return WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, LocalPath::parentPath(to));
    // rename() gives EINVAL for a folder moved below itself, such as "/a" to "/a/b".
    case EINVAL:
        return WorkerResult::fail(Vesk::ERR_CANNOT_MOVE_INTO_ITSELF, from);
    default:
        return errnoFailure(errno, Vesk::ERR_CANNOT_RENAME, from);
    }

    // Another file system: a copy as the file worker makes it, then the
    // source goes. The copies leave no partial files, which a failed move
    // would otherwise scatter in the trash or the destination.
    Vesk::MetaData metaData = allMetaData();
    metaData.remove(QStringLiteral("modified"));
    metaData.remove(QStringLiteral("range-start"));
    metaData.remove(QStringLiteral("resume"));
    metaData.insert(QStringLiteral("MarkPartial"), QStringLiteral("false"));
    setIncomingMetaData(metaData);

    // Tested before the copy, so that a large tree is not copied only to find that its source
    // cannot go. This covers the top entry; copyTree() tests what is inside each folder.
    if (!removableFrom(source.dirFd(), srcStat)) {
        return WorkerResult::fail(Vesk::ERR_ACCESS_DENIED, from);
    }
    WorkerResult result = WorkerResult::pass();
    if (destExists) {
        // A file replacing a file: the copy puts itself in place in one step.
        result = FileWorker::copy(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), int(srcStat.st_mode & 07777), Vesk::Overwrite);
    } else {
        // Tells whether copyTree() itself made the destination. If it failed because something
        // already stood there, made is false, and the removal below must not touch what belongs to
        // someone else.
        bool made = false;
        result = copyTree(from, to, &made);
        if (!result.success() && made) {
            removeTree(to);
        }
    }
    if (!result.success()) {
        return result;
    }
    // The source goes only after the whole copy has succeeded. From here on a failure must not
    // undo the copy, so it has an error code of its own, by which trashLocalFile() knows to keep
    // the info file.
    if (!removeTree(from).success()) {
        // The copy stays: what is gone of the source lives on only there.
        return WorkerResult::fail(Vesk::ERR_CANNOT_DELETE_ORIGINAL, from);
    }
    return WorkerResult::pass();
}

WorkerResult TrashWorker::copyTree(const QString &from, const QString &to, bool *made)
{
    *made = false;
    // Asked at each entry of the tree, so a cancelled move stops between two files; the caller
    // then removes the partial copy.
    if (wasKilled()) {
        return WorkerResult::fail(Vesk::ERR_USER_CANCELED, from);
    }
    const LocalPath source(from);
    const LocalPath target(to);
    if (!source.isValid()) {
        return errnoFailure(source.error(), Vesk::ERR_CANNOT_OPEN_FOR_READING, from);
    }
    if (!target.isValid()) {
        return writeFailure(target.error(), Vesk::ERR_CANNOT_OPEN_FOR_WRITING, to);
    }
    struct stat st;
    if (::fstatat(source.dirFd(), source.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_READING, from);
    }
    // Taken before anything is read, as reading a folder or a link may change its access time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};

    if (S_ISREG(st.st_mode)) {
        // The file worker's own copy: the data ranges (holes stay holes),
        // the times, and the mode without set-ID bits the copy's owner lacks.
        const WorkerResult copied = FileWorker::copy(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), int(st.st_mode & 07777), Vesk::JobFlags());
        *made = copied.success();
        return copied;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray linkTarget(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(source.dirFd(), source.name(), linkTarget.data(), size_t(linkTarget.size()));
        // readlinkat() cuts a long target without an error and adds no NUL. A result that fills
        // the buffer may therefore be incomplete and is refused; resize() below supplies the end
        // of the string.
        if (length < 0 || length >= linkTarget.size()) {
            return errnoFailure(length < 0 ? errno : ENAMETOOLONG, Vesk::ERR_CANNOT_OPEN_FOR_READING, from);
        }
        linkTarget.resize(int(length));
        // The link's text is copied unchanged, and a relative target is now read from the new
        // folder.
        if (::symlinkat(linkTarget.constData(), target.dirFd(), target.name()) != 0) {
            return errno == EEXIST ? WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, to) : writeFailure(errno, Vesk::ERR_CANNOT_CREATE_SYMLINK, to);
        }
        *made = true;
        ::utimensat(target.dirFd(), target.name(), times, AT_SYMLINK_NOFOLLOW);
        return WorkerResult::pass();
    }
    // A pipe is made anew and never opened, since opening it to copy could wait for a writer.
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(target.dirFd(), target.name(), st.st_mode & 0777) != 0) {
            return errno == EEXIST ? WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, to) : writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, to);
        }
        *made = true;
        ::utimensat(target.dirFd(), target.name(), times, AT_SYMLINK_NOFOLLOW);
        return WorkerResult::pass();
    }
    if (!S_ISDIR(st.st_mode)) {
        // Devices and sockets are not made anew by a copy.
        return WorkerResult::fail(Vesk::ERR_CANNOT_OPEN_FOR_READING, from);
    }

    const int fd = ::openat(source.dirFd(), source.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_ENTER_FOLDER, from);
    }
    QList<QByteArray> names;
    const bool listed = namesIn(fd, &names);
    // Saved here, because the checks and the close that follow may change errno before the listing
    // error is reported.
    const int listError = errno;
    bool removable = true;
    // Everything inside must be removable once copied.
    for (const QByteArray &name : qAsConst(names)) {
        struct stat child;
        // A child that has vanished meanwhile is no obstacle here; copyTree() reports it when its
        // turn comes.
        if (::fstatat(fd, name.constData(), &child, AT_SYMLINK_NOFOLLOW) == 0 && !removableFrom(fd, child)) {
            removable = false;
            break;
        }
    }
    ::close(fd);
    if (!listed) {
        return errnoFailure(listError, Vesk::ERR_CANNOT_ENTER_FOLDER, from);
    }
    if (!removable) {
        return WorkerResult::fail(Vesk::ERR_ACCESS_DENIED, from);
    }

    // Private and writable while it is being filled, whatever the source's mode; the final mode is
    // set after the children. mkdirat() also fails if the name exists, so this never fills a
    // folder that was already there.
    if (::mkdirat(target.dirFd(), target.name(), 0700) != 0) {
        return errno == EEXIST ? WorkerResult::fail(Vesk::ERR_FOLDER_ALREADY_EXISTS, to) : writeFailure(errno, Vesk::ERR_CANNOT_MAKE_FOLDER, to);
    }
    *made = true;
    for (const QByteArray &name : qAsConst(names)) {
        bool childMade = false;
        // childMade is not needed: on a failure the children made so far stay, and moveLocal()
        // removes the tree from its top. The folder's times are set after this loop, because each
        // new entry changes its modification time.
        const WorkerResult child = copyTree(childPath(from, name), childPath(to, name), &childMade);
        if (!child.success()) {
            return child;
        }
    }
    mode_t mode = st.st_mode & 07777;
    struct stat copied;
    // Set-user-ID and set-group-ID bits would lend the rights of another owner when the copy
    // belongs to someone else, so they are dropped: 04755 becomes 0755.
    if (::fstatat(target.dirFd(), target.name(), &copied, AT_SYMLINK_NOFOLLOW) == 0 && (copied.st_uid != st.st_uid || copied.st_gid != st.st_gid)) {
        mode &= ~mode_t(S_ISUID | S_ISGID);
    }
    // The mode last: a folder without write access is filled first.
    if (::fchmodat(target.dirFd(), target.name(), mode, 0) != 0) {
        return writeFailure(errno, Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, to);
    }
    ::utimensat(target.dirFd(), target.name(), times, AT_SYMLINK_NOFOLLOW);
    return WorkerResult::pass();
}

WorkerResult TrashWorker::removeTree(const QString &path)
{
    const LocalPath local(path);
    if (!local.isValid()) {
        return errnoFailure(local.error(), Vesk::ERR_CANNOT_DELETE, path);
    }
    struct stat st;
    // A link is seen as the link it is, so a link to a folder is unlinked below and the folder it
    // points to stays untouched.
    if (::fstatat(local.dirFd(), local.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_DELETE, path);
    }
    if (S_ISDIR(st.st_mode)) {
        return deleteRecursively(local.dirFd(), local.name(), path);
    }
    if (::unlinkat(local.dirFd(), local.name(), 0) != 0) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_DELETE, path);
    }
    return WorkerResult::pass();
}

void TrashWorker::updateStatus()
{
    // Read from the disk and not counted along, so it is right even when another program has
    // changed the trash. One entry is enough to decide; a folder that is missing or cannot be
    // opened counts as empty.
    bool empty = true;
    const int fd = ::open(FileNameCodec::encode(filesFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // On success the stream takes over fd and closedir() closes it; only when fdopendir()
        // fails must fd be closed by hand.
        if (DIR *dir = ::fdopendir(fd)) {
            while (const struct dirent *ent = ::readdir(dir)) {
                if (!isDotOrDotDot(ent->d_name)) {
                    empty = false;
                    break;
                }
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ZConfig config(QStringLiteral("trashrc"), ZConfig::SimpleConfig);
    ZConfigGroup status = config.group(QStringLiteral("Status"));
    status.writeEntry(QStringLiteral("Empty"), empty);
    // Written out at once, so that other programs that read the status see it before the operation
    // reports its result.
    config.sync();
}

// Refused: nothing is written into the trash but whole items moved there.

WorkerResult TrashWorker::put(const QUrl &url, int permissions, Vesk::JobFlags flags)
{
    // WorkerBase is named here and in the methods below to pass over FileWorker, the direct base,
    // which works on local files.
    return WorkerBase::put(url, permissions, flags);
}

WorkerResult TrashWorker::copy(const QUrl &src, const QUrl &dest, int permissions, Vesk::JobFlags flags)
{
    // moveLocal() and copyTree() call FileWorker::copy by its full name, so this refusal does not
    // stop the trash's own copies.
    return WorkerBase::copy(src, dest, permissions, flags);
}

WorkerResult TrashWorker::mkdir(const QUrl &url, int permissions)
{
    // The trash's own folders are made with the system calls in makeTrash() and copyTree(), not
    // through this method.
    return WorkerBase::mkdir(url, permissions);
}

WorkerResult TrashWorker::symlink(const QString &target, const QUrl &dest, Vesk::JobFlags flags)
{
    return WorkerBase::symlink(target, dest, flags);
}

WorkerResult TrashWorker::chmod(const QUrl &url, int permissions)
{
    // An item keeps the mode it was trashed with, so that a restore brings it back as it was.
    return WorkerBase::chmod(url, permissions);
}

WorkerResult TrashWorker::chown(const QUrl &url, const QString &owner, const QString &group)
{
    return WorkerBase::chown(url, owner, group);
}

WorkerResult TrashWorker::setModificationTime(const QUrl &url, const QDateTime &mtime)
{
    return WorkerBase::setModificationTime(url, mtime);
}

WorkerResult TrashWorker::fileSystemFreeSpace(const QUrl &url)
{
    return WorkerBase::fileSystemFreeSpace(url);
}

WorkerResult TrashWorker::open(const QUrl &url, QIODevice::OpenMode mode)
{
    // Contents are read through get(), which maps the URL to the item's local path.
    return WorkerBase::open(url, mode);
}
