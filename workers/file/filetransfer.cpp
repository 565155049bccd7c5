// The data-moving operations of the file worker: get, put, the direct
// copy and the open-file commands.

#include "filedestination.h"
#include "fileerror.h"
#include "fileworker.h"
#include "localpath.h"
#include "veskerror.h"

#include <QDateTime>
#include <QUrl>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Vesk::filesize_t;
using Vesk::WorkerResult;

namespace
{
// Bytes per kernel copy call: large enough that the calls cost nothing,
// small enough for progress reports and a prompt stop when killed.
constexpr qint64 CopyStep = 64 * 1024 * 1024;

// Opens a file to read, refusing folders and anything that is not a
// regular file (a pipe would block, a device never end).
int openForReading(const LocalPath &local, struct stat *st, WorkerResult *failure)
{
    if (!local.isValid()) {
        *failure = errnoFailure(local.error(), Vesk::ERR_CANNOT_OPEN_FOR_READING, local.path());
        return -1;
    }
    const int fd = ::openat(local.dirFd(), local.name(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *failure = errnoFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_READING, local.path());
        return -1;
    }
    if (::fstat(fd, st) != 0) {
        *failure = errnoFailure(errno, Vesk::ERR_CANNOT_OPEN_FOR_READING, local.path());
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st->st_mode)) {
        *failure = WorkerResult::fail(Vesk::ERR_IS_FOLDER, local.path());
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *failure = WorkerResult::fail(Vesk::ERR_CANNOT_OPEN_FOR_READING, local.path());
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

class FdCloser
{
public:
    explicit FdCloser(int fd)
        : m_fd(fd)
    {
    }
    ~FdCloser()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

private:
    Q_DISABLE_COPY(FdCloser)
    int m_fd;
};

// The offset asked for with "range-start" (or the older "resume").
filesize_t requestedOffset(const FileWorker &worker)
{
    for (const char *key : {"range-start", "resume"}) {
        bool ok = false;
        const filesize_t offset = worker.metaData(QLatin1String(key)).toULongLong(&ok);
        if (ok) {
            return offset;
        }
    }
    return 0;
}

bool modificationTimeFrom(const QString &text, struct timespec *time)
{
    if (text.isEmpty()) {
        return false;
    }
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid()) {
        return false;
    }
    *time = FileWorker::toTimespec(when);
    return true;
}
}

int FileWorker::transferChunkSize()
{
    // Measured with bench_fileworker: from 256 KiB to just under 1 MiB per
    // message the worker link streams fastest; 64 KiB pays the cost of each
    // message, and from 1 MiB on the throughput falls to a quarter.
    return 512 * 1024;
}

void FileWorker::sendChunk(QByteArray &chunk, int length)
{
    const int chunkSize = chunk.size();
    chunk.resize(length);
    data(chunk);
    // A link to a worker thread hands the buffer itself to the application,
    // which may still hold it: then a new one costs less than the copy a
    // resize() would make. Otherwise the capacity is kept and the next
    // resize() allocates nothing.
    if (chunk.isDetached()) {
        chunk.resize(chunkSize);
    } else {
        chunk = QByteArray(chunkSize, Qt::Uninitialized);
    }
}

WorkerResult FileWorker::sendFile(int fd, const QString &path, filesize_t offset, filesize_t size)
{
    QByteArray &chunk = buffer();
    const int chunkSize = chunk.size();
    filesize_t sent = offset;
    for (;;) {
        const ssize_t length = ::read(fd, chunk.data(), size_t(chunkSize));
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errnoFailure(errno, Vesk::ERR_CANNOT_READ, path);
        }
        if (length == 0) {
            break;
        }
        sendChunk(chunk, int(length));
        sent += filesize_t(length);
        processedSize(sent);
        if (wasKilled()) {
            return WorkerResult::fail(Vesk::ERR_USER_CANCELED, path);
        }
    }
    if (sent < size) {
        // The file shrank while it was read: the data would be incomplete.
        return WorkerResult::fail(Vesk::ERR_CANNOT_READ, path);
    }
    return WorkerResult::pass();
}

WorkerResult FileWorker::get(const QUrl &url)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    const LocalPath local(path);
    struct stat st;
    WorkerResult failure = WorkerResult::pass();
    const int fd = openForReading(local, &st, &failure);
    if (fd < 0) {
        return failure;
    }
    const FdCloser closer(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    mimeType(sniffMimeType(fd, local.fileName()));
    const filesize_t size = filesize_t(st.st_size);
    totalSize(size);

    filesize_t offset = requestedOffset(*this);
    if (offset > 0 && offset <= size && ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset)) {
        canResume();
    } else {
        // Past the end (or not seekable): the whole file, unconfirmed, so
        // that the writing side starts over.
        offset = 0;
    }

    const WorkerResult sent = sendFile(fd, path, offset, size);
    if (!sent.success()) {
        return sent;
    }
    data(QByteArray());
    processedSize(size);
    return WorkerResult::pass();
}

WorkerResult FileWorker::put(const QUrl &url, int permissions, Vesk::JobFlags flags)
{
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }
    FileDestination::Options options;
    options.overwrite = flags.testFlag(Vesk::Overwrite);
    options.resume = flags.testFlag(Vesk::Resume);
    options.markPartial = configValue(QStringLiteral("MarkPartial"), true);
    options.minimumKeepSize = configValue(QStringLiteral("MinimumKeepSize"), 5120);
    options.permissions = permissions;
    FileDestination destination(path, options);
    WorkerResult result = destination.prepare();
    if (!result.success()) {
        return result;
    }
    const bool resume = destination.resumableSize() > 0 && canResume(destination.resumableSize());
    result = destination.open(resume);
    if (!result.success()) {
        return result;
    }

    // The next chunk is asked for before this one is written, so that it
    // travels while the disk works. Every request gets exactly one answer:
    // one still on its way is taken before giving up.
    dataReq();
    for (;;) {
        QByteArray chunk;
        const int length = readData(chunk);
        if (length < 0) {
            return WorkerResult::fail(Vesk::ERR_CONNECTION_BROKEN, path);
        }
        if (length == 0) {
            break;
        }
        dataReq();
        result = destination.write(chunk.constData(), chunk.size());
        if (result.success() && wasKilled()) {
            result = WorkerResult::fail(Vesk::ERR_USER_CANCELED, path);
        }
        if (!result.success()) {
            QByteArray unused;
            readData(unused);
            return result;
        }
    }

    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    const bool haveTime = modificationTimeFrom(metaData(QStringLiteral("modified")), &times[1]);
    return destination.commit(haveTime ? times : nullptr);
}

WorkerResult FileWorker::copy(const QUrl &src, const QUrl &dest, int permissions, Vesk::JobFlags flags)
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
    struct stat srcStat;
    WorkerResult result = WorkerResult::pass();
    const int in = openForReading(from, &srcStat, &result);
    if (in < 0) {
        return result;
    }
    const FdCloser closer(in);

    {
        const LocalPath to(destPath);
        struct stat destStat;
        if (to.isValid() && ::fstatat(to.dirFd(), to.name(), &destStat, 0) == 0 && destStat.st_dev == srcStat.st_dev
            && destStat.st_ino == srcStat.st_ino) {
            return WorkerResult::fail(Vesk::ERR_IDENTICAL_FILES, destPath);
        }
    }

    FileDestination::Options options;
    options.overwrite = flags.testFlag(Vesk::Overwrite);
    options.markPartial = configValue(QStringLiteral("MarkPartial"), true);
    if (options.markPartial) {
        // A partial file copied into its destination is the source here,
        // neither work to resume nor a file to start over in.
        const LocalPath part(destPath + QLatin1String(".part"));
        struct stat partStat;
        if (part.isValid() && ::fstatat(part.dirFd(), part.name(), &partStat, 0) == 0 && partStat.st_dev == srcStat.st_dev
            && partStat.st_ino == srcStat.st_ino) {
            options.markPartial = false;
        }
    }
    options.minimumKeepSize = configValue(QStringLiteral("MinimumKeepSize"), 5120);
    // The copy keeps the mode of its source unless told otherwise.
    options.permissions = permissions != -1 ? permissions : int(srcStat.st_mode & 07777);
    FileDestination destination(destPath, options);
    result = destination.prepare();
    if (!result.success()) {
        return result;
    }
    const filesize_t size = filesize_t(srcStat.st_size);
    const bool resume = destination.resumableSize() > 0 && destination.resumableSize() <= size && canResume(destination.resumableSize());
    result = destination.open(resume);
    if (!result.success()) {
        return result;
    }
    const int out = destination.fd();
    totalSize(size);

    loff_t position = resume ? loff_t(destination.resumableSize()) : 0;
    // The kernel copies without the data passing through here, and on
    // file systems that share extents without copying it at all.
    bool buffered = false;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, &position, out, nullptr, size_t(CopyStep), 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF || errno == EPERM || errno == ETXTBSY) {
                // Not between these two files: through a buffer instead,
                // from where the kernel stopped.
                buffered = true;
                break;
            }
            return errno == EIO ? errnoFailure(errno, Vesk::ERR_CANNOT_READ, srcPath) : errnoFailure(errno, Vesk::ERR_CANNOT_WRITE, destPath);
        }
        if (copied == 0) {
            // The end; or a file whose size says nothing (virtual file
            // systems), which only reading can tell.
            buffered = size == 0;
            break;
        }
        destination.noteWritten(copied);
        processedSize(filesize_t(position));
        if (wasKilled()) {
            return WorkerResult::fail(Vesk::ERR_USER_CANCELED, destPath);
        }
    }

    if (buffered) {
        if (::lseek(in, off_t(position), SEEK_SET) != off_t(position)) {
            return errnoFailure(errno, Vesk::ERR_CANNOT_READ, srcPath);
        }
        QByteArray &chunk = buffer();
        for (;;) {
            const ssize_t length = ::read(in, chunk.data(), size_t(chunk.size()));
            if (length < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errnoFailure(errno, Vesk::ERR_CANNOT_READ, srcPath);
            }
            if (length == 0) {
                break;
            }
            result = destination.write(chunk.constData(), length);
            if (!result.success()) {
                return result;
            }
            position += length;
            processedSize(filesize_t(position));
            if (wasKilled()) {
                return WorkerResult::fail(Vesk::ERR_USER_CANCELED, destPath);
            }
        }
    }
    if (filesize_t(position) < size) {
        // The source shrank while it was copied.
        return WorkerResult::fail(Vesk::ERR_CANNOT_READ, srcPath);
    }

    struct timespec times[2];
    times[0] = srcStat.st_atim;
    times[1] = srcStat.st_mtim;
    modificationTimeFrom(metaData(QStringLiteral("modified")), &times[1]);
    result = destination.commit(times);
    if (!result.success()) {
        return result;
    }
    processedSize(filesize_t(position));
    return WorkerResult::pass();
}

// Open-file commands

WorkerResult FileWorker::open(const QUrl &url, QIODevice::OpenMode mode)
{
    closeOpenFile();
    const QString path = LocalPath::pathOf(url);
    if (path.isNull()) {
        return malformedUrl(url);
    }

    // As QFile opens: Append and NewOnly imply writing; writing alone
    // truncates.
    if (mode & (QIODevice::Append | QIODevice::NewOnly)) {
        mode |= QIODevice::WriteOnly;
    }
    const bool reading = mode & QIODevice::ReadOnly;
    const bool writing = mode & QIODevice::WriteOnly;
    if (!reading && !writing) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_OPEN_FOR_READING, path);
    }
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    if (writing) {
        if (!(mode & QIODevice::ExistingOnly)) {
            flags |= O_CREAT;
        }
        if (mode & QIODevice::NewOnly) {
            flags |= O_EXCL;
        }
        if ((mode & QIODevice::Truncate) || !(mode & (QIODevice::ReadOnly | QIODevice::Append | QIODevice::NewOnly))) {
            flags |= O_TRUNC;
        }
        if (mode & QIODevice::Append) {
            flags |= O_APPEND;
        }
    }

    const LocalPath local(path);
    const int failureCode = writing ? Vesk::ERR_CANNOT_OPEN_FOR_WRITING : Vesk::ERR_CANNOT_OPEN_FOR_READING;
    if (!local.isValid()) {
        return errnoFailure(local.error(), failureCode, path);
    }
    const int fd = ::openat(local.dirFd(), local.name(), flags, 0666);
    if (fd < 0) {
        switch (errno) {
        case EISDIR:
            return WorkerResult::fail(Vesk::ERR_IS_FOLDER, path);
        case EEXIST:
            return WorkerResult::fail(Vesk::ERR_FILE_ALREADY_EXISTS, path);
        default:
            return writing ? writeFailure(errno, failureCode, path) : errnoFailure(errno, failureCode, path);
        }
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return WorkerResult::fail(Vesk::ERR_IS_FOLDER, path);
    }
    if (reading && !S_ISREG(st.st_mode)) {
        // As for get: a read of a pipe would block, one of a device never end.
        ::close(fd);
        return WorkerResult::fail(Vesk::ERR_CANNOT_OPEN_FOR_READING, path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    m_openFd = fd;
    m_openPath = path;
    m_openMode = mode;
    if (reading) {
        mimeType(sniffMimeType(fd, local.fileName()));
    }
    totalSize(filesize_t(st.st_size));
    position(filesize_t(::lseek(fd, 0, SEEK_CUR)));
    return WorkerResult::pass();
}

WorkerResult FileWorker::read(filesize_t size)
{
    if (m_openFd < 0) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_READ, m_openPath);
    }
    QByteArray &chunk = buffer();
    const int chunkSize = chunk.size();
    filesize_t remaining = size;
    bool any = false;
    while (remaining > 0) {
        const int want = int(qMin<filesize_t>(remaining, filesize_t(chunkSize)));
        const ssize_t length = ::read(m_openFd, chunk.data(), size_t(want));
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int saved = errno;
            closeOpenFile();
            return errnoFailure(saved, Vesk::ERR_CANNOT_READ, m_openPath);
        }
        if (length == 0) {
            break;
        }
        sendChunk(chunk, int(length));
        remaining -= filesize_t(length);
        any = true;
        if (wasKilled()) {
            break;
        }
    }
    if (!any) {
        // The end of the file.
        data(QByteArray());
    }
    return WorkerResult::pass();
}

WorkerResult FileWorker::write(const QByteArray &bytes)
{
    if (m_openFd < 0) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_WRITE, m_openPath);
    }
    const char *from = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_openFd, from, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int saved = errno;
            closeOpenFile();
            return errnoFailure(saved, Vesk::ERR_CANNOT_WRITE, m_openPath);
        }
        if (written == 0) {
            closeOpenFile();
            return WorkerResult::fail(Vesk::ERR_DISK_FULL, m_openPath);
        }
        from += written;
        left -= written;
    }
    written(filesize_t(bytes.size()));
    return WorkerResult::pass();
}

WorkerResult FileWorker::seek(filesize_t offset)
{
    if (m_openFd < 0) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_READ, m_openPath);
    }
    const off_t result = offset > filesize_t(std::numeric_limits<off_t>::max()) ? off_t(-1) : ::lseek(m_openFd, off_t(offset), SEEK_SET);
    if (result < 0) {
        closeOpenFile();
        return WorkerResult::fail(Vesk::ERR_CANNOT_READ, m_openPath);
    }
    position(filesize_t(result));
    return WorkerResult::pass();
}

WorkerResult FileWorker::truncate(filesize_t length)
{
    if (m_openFd < 0) {
        return WorkerResult::fail(Vesk::ERR_CANNOT_WRITE, m_openPath);
    }
    if (length > filesize_t(std::numeric_limits<off_t>::max()) || ::ftruncate(m_openFd, off_t(length)) != 0) {
        const int saved = length > filesize_t(std::numeric_limits<off_t>::max()) ? EFBIG : errno;
        closeOpenFile();
        return errnoFailure(saved, Vesk::ERR_CANNOT_WRITE, m_openPath);
    }
    truncated(length);
    return WorkerResult::pass();
}

void FileWorker::closeOpenFile()
{
    // An error ends open-file mode: the job will not send close().
    if (m_openFd >= 0) {
        ::close(m_openFd);
        m_openFd = -1;
    }
}

WorkerResult FileWorker::close()
{
    if (m_openFd < 0) {
        return WorkerResult::pass();
    }
    const int fd = m_openFd;
    m_openFd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return errnoFailure(errno, Vesk::ERR_CANNOT_WRITE, m_openPath);
    }
    return WorkerResult::pass();
}
