#include "filedestination.h"

#include "fileerror.h"
#include "filenamecodec.h"
#include "localpath.h"
#include "veskerror.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using Vesk::WorkerResult;

namespace
{
constexpr int MaxLinkDepth = 40;

bool haveProcFds()
{
    // Linking an unnamed file in goes through its /proc/self/fd entry;
    // without /proc the hidden sibling takes its place.
    static const bool present = ::access("/proc/self/fd", X_OK) == 0;
    return present;
}

// Marks a work file as in use for as long as it is open here: other
// transfers, in this process or another, leave a locked part alone.
// False only when another one holds it; without such locks (old kernels)
// every part counts as free, as before.
bool lockWorkFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

QByteArray procFdPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Gives the open file @p fd the name @p name in @p dirFd. The descriptor
// itself serves where the process may link by descriptor (the right to
// search any folder); elsewhere its /proc/self/fd entry, a path the kernel
// has to walk for each file.
int linkOpenFile(int fd, int dirFd, const char *name)
{
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
            return -1;
        }
    }
    const int result = ::linkat(AT_FDCWD, procFdPath(fd).constData(), dirFd, name, AT_SYMLINK_FOLLOW);
    if (result == 0 && byDescriptor.load(std::memory_order_relaxed)) {
        // Refused by descriptor, allowed by path: the right is missing.
        byDescriptor.store(false, std::memory_order_relaxed);
    }
    return result;
}

int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // File systems without the flag: the caller has checked that the
    // destination does not exist.
    return ::renameat(fromDir, from, toDir, to);
}
}

FileDestination::FileDestination(const QString &path, const Options &options)
    : m_path(path)
    , m_options(options)
    , m_target(new LocalPath(path))
{
}

FileDestination::~FileDestination()
{
    if (!m_committed) {
        abort();
    }
    if (m_partFd >= 0) {
        ::close(m_partFd);
    }
    closeFd();
}

WorkerResult FileDestination::prepare()
{
    // A link to a file stays a link: what gets replaced is its target.
    struct stat st;
    bool exists = false;
    for (int depth = 0;; ++depth) {
        if (!m_target->isValid()) {
            return writeFailure(m_target->error(), Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
        }
        if (::fstatat(m_target->dirFd(), m_target->name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
            }
            break;
        }
        exists = true;
        if (!S_ISLNK(st.st_mode)) {
            break;
        }
        struct stat target;
        if (::fstatat(m_target->dirFd(), m_target->name(), &target, 0) != 0 || depth == MaxLinkDepth) {
            // A dangling link is replaced like a file.
            break;
        }
        if (!S_ISREG(target.st_mode)) {
            st = target;
            break;
        }
        QByteArray linkText(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(m_target->dirFd(), m_target->name(), linkText.data(), linkText.size());
        if (length <= 0 || length >= linkText.size()) {
            st = target;
            break;
        }
        linkText.truncate(int(length));
        const QString text = FileNameCodec::decode(linkText);
        const QString next = text.startsWith(QLatin1Char('/')) ? text : LocalPath::parentPath(m_target->path()) + QLatin1Char('/') + text;
        m_target.reset(new LocalPath(next));
    }

    if (exists && m_options.haveSource && !S_ISLNK(st.st_mode) && st.st_dev == m_options.sourceDevice && st.st_ino == m_options.sourceInode) {
        return WorkerResult::fail(Vesk::ERR_IDENTICAL_FILES, m_path);
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            return WorkerResult::fail(Vesk::ERR_IS_FOLDER, m_path);
        }
        if (!m_options.overwrite && !m_options.resume) {
            return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, m_path);
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            m_mode = Mode::InPlace;
            return WorkerResult::pass();
        }
        m_exists = true;
        // A dangling link being replaced has no mode worth keeping.
        m_keepMode = S_ISREG(st.st_mode);
        m_existingMode = st.st_mode & 07777;
        m_existingOwner = st.st_uid;
        m_existingGroup = st.st_gid;
    }

    const QByteArray leaf = m_target->leaf();
    if (m_options.markPartial && leaf.size() + 5 <= NAME_MAX) {
        m_mode = Mode::Partial;
        m_workName = m_target->sibling(leaf + ".part");
        struct stat part;
        const bool havePart = ::fstatat(m_target->dirFd(), m_workName.constData(), &part, AT_SYMLINK_NOFOLLOW) == 0;
        if (havePart && m_options.haveSource && part.st_dev == m_options.sourceDevice && part.st_ino == m_options.sourceInode) {
            // A partial file copied into its destination is the source
            // here, neither work to resume nor a file to start over in.
            m_mode = Mode::None;
            m_workName.clear();
        } else if (!havePart && m_options.expectedSize >= 0 && m_options.expectedSize < m_options.minimumKeepSize) {
            m_mode = Mode::None;
            m_workName.clear();
        } else if (havePart) {
            m_partFd = claimPartial();
            if (m_partFd >= 0) {
                // Overwriting starts over without asking: a caller that only
                // replaces files may never answer a resume offer.
                if (!m_options.overwrite || m_options.resume) {
                    struct stat held;
                    m_resumableSize = ::fstat(m_partFd, &held) == 0 ? Vesk::filesize_t(held.st_size) : 0;
                }
            } else {
                // Another transfer's work, another user's file (whose owner
                // could read what goes into it and would own the result), or
                // something else holding the name: leave it alone.
                m_mode = Mode::None;
                m_workName.clear();
            }
        }
    }
    if (m_resumableSize == 0 && m_options.resume && m_exists && S_ISREG(st.st_mode) && st.st_size > 0) {
        m_mode = Mode::ResumeInPlace;
        m_resumableSize = Vesk::filesize_t(st.st_size);
    }
    if (m_mode == Mode::None) {
        m_mode = haveProcFds() ? Mode::Unnamed : Mode::Temporary;
    }
    return WorkerResult::pass();
}

WorkerResult FileDestination::open(bool resume)
{
    const int dirFd = m_target->dirFd();

    if (resume && m_resumableSize > 0 && (m_mode == Mode::Partial || m_mode == Mode::ResumeInPlace)) {
        if (m_mode == Mode::Partial && m_partFd >= 0) {
            m_fd = m_partFd;
            m_partFd = -1;
        } else {
            m_fd = ::openat(dirFd, m_target->name(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
            if (m_fd < 0) {
                return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
            }
        }
        if (::lseek(m_fd, off_t(m_resumableSize), SEEK_SET) < 0) {
            const int saved = errno;
            closeFd();
            return errnoFailure(saved, Vesk::ERR_CANNOT_RESUME, m_path);
        }
        m_size = m_resumedFrom = m_resumableSize;
        return WorkerResult::pass();
    }

    if (m_mode == Mode::ResumeInPlace) {
        // Not resumed after all: write a new file beside it.
        m_mode = m_options.markPartial && !m_workName.isEmpty() ? Mode::Partial : haveProcFds() ? Mode::Unnamed : Mode::Temporary;
    }
    return openNew();
}

WorkerResult FileDestination::openNew()
{
    const int dirFd = m_target->dirFd();
    const mode_t createMode = workFileMode();
    switch (m_mode) {
    case Mode::InPlace:
        // Without blocking: a pipe that nobody reads would hold the opening
        // forever; then the writes block as usual.
        m_fd = ::openat(dirFd, m_target->name(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        }
        break;
    case Mode::Partial:
        return openPartial();
    case Mode::Unnamed:
        m_fd = ::openat(dirFd, m_target->parent().constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            m_mode = Mode::Temporary;
            return openTemporary();
        }
        break;
    case Mode::Temporary:
        return openTemporary();
    case Mode::None:
    case Mode::ResumeInPlace:
        return WorkerResult::fail(Vesk::ERR_INTERNAL, m_path);
    }
    if (m_fd < 0) {
        return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
    }
    return WorkerResult::pass();
}

WorkerResult FileDestination::openPartial()
{
    const int dirFd = m_target->dirFd();
    const mode_t createMode = workFileMode();
    if (m_partFd >= 0) {
        // A part left by an earlier transfer, not resumed: it would keep
        // its mode, which may be wider than this file's is to be, so a new
        // one takes its name. It is locked here, so the name is still its.
        if (holdsWorkName(m_partFd)) {
            ::unlinkat(dirFd, m_workName.constData(), 0);
        }
        ::close(m_partFd);
        m_partFd = -1;
    }

    if (haveProcFds()) {
        const int fd = ::openat(dirFd, m_target->parent().constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (fd >= 0) {
            lockWorkFile(fd);
            if (linkOpenFile(fd, dirFd, m_workName.constData()) == 0) {
                m_fd = fd;
                return WorkerResult::pass();
            }
            if (errno == EEXIST) {
                // Someone took the name meanwhile: the data stays in this
                // transfer's own file, which is linked in at the end.
                m_fd = fd;
                m_mode = Mode::Unnamed;
                m_workName.clear();
                return WorkerResult::pass();
            }
            const int saved = errno;
            ::close(fd);
            return writeFailure(saved, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
        }
    }
    // Only a file made here: never one that someone else put under the name.
    m_fd = ::openat(dirFd, m_workName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
    if (m_fd >= 0) {
        lockWorkFile(m_fd);
        return WorkerResult::pass();
    }
    if (errno == EEXIST) {
        m_workName.clear();
        m_mode = Mode::Temporary;
        return openTemporary();
    }
    return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
}

int FileDestination::claimPartial()
{
    // Not blocking on a pipe that replaced the part meanwhile.
    const int fd = ::openat(m_target->dirFd(), m_workName.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    // A second link would make the part another file of this user's,
    // which continuing or removing it would change.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    if (!lockWorkFile(fd)) {
        // Another transfer is writing it.
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool FileDestination::holdsWorkName(int fd) const
{
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::fstatat(m_target->dirFd(), m_workName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

WorkerResult FileDestination::openTemporary()
{
    const mode_t createMode = workFileMode();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = m_target->temporarySibling();
        m_fd = ::openat(m_target->dirFd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (m_fd >= 0) {
            m_workName = name;
            return WorkerResult::pass();
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return writeFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_WRITING, m_path);
}

mode_t FileDestination::workFileMode() const
{
    // No wider than the final mode, plus the owner's access that writing
    // needs, from the work file's creation on; commit() sets the exact mode.
    if (m_options.permissions != -1) {
        return mode_t(m_options.permissions & 0777) | 0600;
    }
    return m_keepMode ? (m_existingMode & 0777) | 0600 : 0666;
}

WorkerResult FileDestination::write(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return writeError(errno);
        }
        if (written == 0) {
            return writeError(ENOSPC);
        }
        data += written;
        size -= written;
        m_size += Vesk::filesize_t(written);
    }
    return WorkerResult::pass();
}

void FileDestination::noteWritten(qint64 bytes)
{
    m_size += Vesk::filesize_t(bytes);
}

WorkerResult FileDestination::writeError(int errnum)
{
    if (errnum == ENOSPC || errnum == EDQUOT) {
        m_diskFull = true;
    }
    return errnoFailure(errnum, Vesk::ERR_CANNOT_WRITE, m_path);
}

WorkerResult FileDestination::commit(const struct timespec *times)
{
    if (m_fd < 0) {
        return WorkerResult::fail(Vesk::ERR_INTERNAL, m_path);
    }
    if (m_mode != Mode::InPlace) {
        if (m_keepMode && m_mode != Mode::ResumeInPlace && (m_existingOwner != ::geteuid() || m_existingGroup != ::getegid())) {
            // The replacement keeps the owner where this process may give it
            // (root, or a group the user is in); before the mode, which a
            // change of owner would strip of its set-id bits.
            if (::fchown(m_fd, m_existingOwner, m_existingGroup) != 0 && ::fchown(m_fd, uid_t(-1), m_existingGroup) != 0) {
                // Not ours to give: the new file stays the writer's.
            }
        }
        if (m_options.permissions != -1) {
            mode_t mode = mode_t(m_options.permissions & 07777);
            if ((mode & (S_ISUID | S_ISGID)) && m_options.setIdOwner != uid_t(-1)) {
                struct stat st;
                if (::fstat(m_fd, &st) != 0 || st.st_uid != m_options.setIdOwner || st.st_gid != m_options.setIdGroup) {
                    mode &= ~mode_t(S_ISUID | S_ISGID);
                }
            }
            if (::fchmod(m_fd, mode) != 0) {
                return errnoFailure(errno, Vesk::ERR_CANNOT_CHANGE_PERMISSIONS, m_path);
            }
        } else if (m_keepMode && m_mode != Mode::ResumeInPlace) {
            // The replacement keeps the mode of the file it replaces.
            ::fchmod(m_fd, m_existingMode);
        }
        if (times) {
            ::futimens(m_fd, times);
        }
    }

    // Every close flushes, and network file systems report delayed write
    // errors only then: the file is closed first, and a second descriptor
    // links an unnamed file in and keeps a part locked until it has its
    // final name, so that such an error leaves the old file in place.
    int heldFd = -1;
    if (m_mode != Mode::InPlace && m_mode != Mode::ResumeInPlace) {
        heldFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (heldFd < 0) {
            return errnoFailure(errno, Vesk::ERR_CANNOT_WRITE, m_path);
        }
    }
    const auto finish = [this, &heldFd](const WorkerResult &result) {
        if (heldFd >= 0) {
            ::close(heldFd);
        }
        m_committed = true;
        return result;
    };

    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int saved = errno;
        const WorkerResult failure = writeError(saved);
        discardWorkFile(heldFd);
        return finish(failure);
    }

    if (m_mode == Mode::Unnamed) {
        return finish(linkIntoPlace(heldFd));
    }

    if (m_mode == Mode::Partial || m_mode == Mode::Temporary) {
        if (!holdsWorkName(heldFd)) {
            // Replaced behind this transfer's back: what has the name now
            // is not the data that came.
            return finish(WorkerResult::fail(m_mode == Mode::Partial ? Vesk::ERR_CANNOT_RENAME_PARTIAL : Vesk::ERR_CANNOT_WRITE, m_path));
        }
        const WorkerResult moved = moveIntoPlace(m_workName);
        if (!moved.success()) {
            discardWorkFile(heldFd);
        }
        return finish(moved);
    }
    return finish(WorkerResult::pass());
}

WorkerResult FileDestination::moveIntoPlace(const QByteArray &from)
{
    const int dirFd = m_target->dirFd();
    const int result = m_exists ? ::renameat(dirFd, from.constData(), dirFd, m_target->name())
                                : renameNoReplace(dirFd, from.constData(), dirFd, m_target->name());
    if (result == 0) {
        return WorkerResult::pass();
    }
    if (errno == EEXIST) {
        // Someone made the file while the data came.
        if (m_options.overwrite) {
            if (::renameat(dirFd, from.constData(), dirFd, m_target->name()) == 0) {
                return WorkerResult::pass();
            }
        } else {
            return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, m_path);
        }
    }
    return writeFailure(errno, m_mode == Mode::Partial ? Vesk::ERR_CANNOT_RENAME_PARTIAL : Vesk::ERR_CANNOT_WRITE, m_path);
}

WorkerResult FileDestination::linkIntoPlace(int fd)
{
    const int dirFd = m_target->dirFd();
    if (!m_exists) {
        if (linkOpenFile(fd, dirFd, m_target->name()) == 0) {
            return WorkerResult::pass();
        }
        if (errno != EEXIST) {
            return writeFailure(errno, Vesk::ERR_CANNOT_WRITE, m_path);
        }
        if (!m_options.overwrite) {
            return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, m_path);
        }
    }
    // Replacing: link under a temporary name, then rename over the old file
    // so that it is never missing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = m_target->temporarySibling();
        if (linkOpenFile(fd, dirFd, name.constData()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return writeFailure(errno, Vesk::ERR_CANNOT_WRITE, m_path);
        }
        if (::renameat(dirFd, name.constData(), dirFd, m_target->name()) != 0) {
            const int saved = errno;
            ::unlinkat(dirFd, name.constData(), 0);
            return writeFailure(saved, Vesk::ERR_CANNOT_WRITE, m_path);
        }
        return WorkerResult::pass();
    }
    return WorkerResult::fail(Vesk::ERR_CANNOT_WRITE, m_path);
}

void FileDestination::abort()
{
    if (m_partFd >= 0) {
        ::close(m_partFd);
        m_partFd = -1;
    }
    if (m_committed || m_fd < 0) {
        return;
    }
    switch (m_mode) {
    case Mode::Partial:
    case Mode::Temporary:
        discardWorkFile(m_fd);
        break;
    case Mode::ResumeInPlace:
        if (::ftruncate(m_fd, off_t(m_resumedFrom)) != 0) {
            // Nothing better to do: the appended part stays.
        }
        break;
    case Mode::InPlace:
    case Mode::Unnamed:
    case Mode::None:
        break;
    }
    closeFd();
}

void FileDestination::discardWorkFile(int fd)
{
    // A large enough part is kept for a later resume, unless the disk is
    // full: then a resume would fail the same way, and the space is needed.
    const bool keep = m_mode == Mode::Partial && m_size >= Vesk::filesize_t(m_options.minimumKeepSize) && !m_diskFull;
    if ((m_mode == Mode::Temporary || m_mode == Mode::Partial) && !keep && holdsWorkName(fd)) {
        ::unlinkat(m_target->dirFd(), m_workName.constData(), 0);
    }
}

void FileDestination::closeFd()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
