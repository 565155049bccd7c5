// The data-moving operations of the file worker: get, put, the direct
// copy and the open-file commands.

#include "filedestination.h"
#include "fileerror.h"
#include "fileworker.h"
#include "localpath.h"
#include "veskerror.h"
#include "workerbase_p.h"

#include <QDateTime>
#include <QFile>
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

// Up to this size a copy takes milliseconds at most even on slow disks:
// its size reports may as well go with its outcome.
constexpr qint64 QuickCopySize = 1024 * 1024;

// Up to this size one read and one write through the copy buffer beat the
// kernel's copy call, whose splice set-up costs more than the bytes: on
// ext4 a file of 4 KiB is copied in about a tenth less time. What a file
// system could share between files this small saves little.
constexpr qint64 SmallCopySize = 64 * 1024;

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
    // O_NONBLOCK is the only status flag it was opened with: no need to
    // ask for the others first.
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

mode_t currentUmask()
{
    // Read, not set and put back: the umask is the whole process's, and
    // other threads may be making files meanwhile.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray contents = status.read(4096);
        const int at = contents.indexOf("\nUmask:");
        if (at >= 0) {
            bool ok = false;
            const int end = contents.indexOf('\n', at + 1);
            const uint mask = contents.mid(at + 7, end < 0 ? -1 : end - at - 7).trimmed().toUInt(&ok, 8);
            if (ok) {
                return mode_t(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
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

int FileWorker::splicedChunkSize()
{
    // Measured with the get of bench_table through veskslave5: the pages go
    // to the socket by reference, so a larger message costs no copy, only
    // fewer wake-ups of each side. 1 MiB took a tenth to a fifth less time
    // than 512 KiB; from 1.5 MiB on, the reads into the application took
    // far longer again.
    return 1024 * 1024;
}

int FileWorker::copyBufferSize()
{
    // Measured with bench_fallbackcopy, tmpfs to ext4 and ext4 to ext4:
    // 128 KiB is fastest at the median on both, 256 and 512 KiB as fast
    // or up to a sixth slower, 1 MiB (more than the processor's caches
    // keep near) several times slower; sendfile() and splice() gain nothing.
    return 128 * 1024;
}

QByteArray &FileWorker::copyBuffer()
{
    if (m_copyBuffer.size() != copyBufferSize()) {
        m_copyBuffer.resize(copyBufferSize());
    }
    return m_copyBuffer;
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
    filesize_t sent = offset;
    // A worker process lets the system move the file's pages to the
    // application's socket: the data is copied once, into the application,
    // instead of into the worker, into the socket and out of it.
    for (bool spliced = true; spliced;) {
        int length = 0;
        switch (Vesk::sendFileData(this, fd, splicedChunkSize(), &length)) {
        case Vesk::ConnectionBackend::FileFrameSent:
            sent += filesize_t(length);
            processedSize(sent);
            if (wasKilled()) {
                return WorkerResult::fail(Vesk::ERR_USER_CANCELED, path);
            }
            break;
        case Vesk::ConnectionBackend::FileFrameEnd:
            return sent < size ? WorkerResult::fail(Vesk::ERR_CANNOT_READ, path) : WorkerResult::pass();
        case Vesk::ConnectionBackend::FileFrameReadFailed:
            return errnoFailure(errno, Vesk::ERR_CANNOT_READ, path);
        case Vesk::ConnectionBackend::FileFrameLinkFailed:
            return WorkerResult::fail(Vesk::ERR_CONNECTION_BROKEN, path);
        case Vesk::ConnectionBackend::FileFrameUnsupported:
            spliced = false;
            break;
        }
    }

    QByteArray &chunk = buffer();
    const int chunkSize = chunk.size();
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

WorkerResult FileWorker::copyRange(CopyRun &run, qint64 end, FileDestination &destination, const QString &srcPath)
{
    const auto done = [&run, end] {
        return end >= 0 && run.position >= end;
    };
    // The kernel copies without the data passing through here, and on
    // file systems that share extents without copying it at all.
    while (!run.buffered && !done()) {
        const size_t step = size_t(end < 0 ? CopyStep : qMin<qint64>(CopyStep, end - run.position));
        const ssize_t copied = ::copy_file_range(run.in, &run.position, run.out, nullptr, step, 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF || errno == EPERM || errno == ETXTBSY) {
                // Not between these two files: through a buffer instead,
                // from where the kernel stopped.
                run.buffered = true;
                break;
            }
            return errno == EIO ? errnoFailure(errno, Vesk::ERR_CANNOT_READ, srcPath) : destination.writeError(errno);
        }
        if (copied == 0) {
            // The end, sooner than the range said if the file shrank.
            return WorkerResult::pass();
        }
        destination.noteWritten(copied);
        processedSize(filesize_t(run.position));
        run.reported = run.position;
        if (wasKilled()) {
            return WorkerResult::fail(Vesk::ERR_USER_CANCELED, destination.path());
        }
        if (end < 0 && size_t(copied) < step && run.position == run.size) {
            // Short of what was asked, just at the size the file had: its
            // end, which another call would only confirm. A file that grew
            // is copied on to its new end.
            return WorkerResult::pass();
        }
    }

    QByteArray &chunk = copyBuffer();
    while (!done()) {
        const size_t want = size_t(end < 0 ? chunk.size() : qMin<qint64>(chunk.size(), end - run.position));
        const ssize_t length = ::pread(run.in, chunk.data(), want, off_t(run.position));
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errnoFailure(errno, Vesk::ERR_CANNOT_READ, srcPath);
        }
        if (length == 0) {
            break;
        }
        const WorkerResult written = destination.write(chunk.constData(), length);
        if (!written.success()) {
            return written;
        }
        run.position += length;
        processedSize(filesize_t(run.position));
        run.reported = run.position;
        if (wasKilled()) {
            return WorkerResult::fail(Vesk::ERR_USER_CANCELED, destination.path());
        }
        if (end < 0 && size_t(length) < want && run.position == run.size) {
            // As above: the end.
            break;
        }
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
    if (!validPermissions(permissions)) {
        return invalidPermissions(permissions, path);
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
    if (!validPermissions(permissions)) {
        return invalidPermissions(permissions, destPath);
    }

    const LocalPath from(srcPath);
    struct stat srcStat;
    WorkerResult result = WorkerResult::pass();
    const int in = openForReading(from, &srcStat, &result);
    if (in < 0) {
        return result;
    }
    const FdCloser closer(in);

    FileDestination::Options options;
    options.overwrite = flags.testFlag(Vesk::Overwrite);
    options.markPartial = configValue(QStringLiteral("MarkPartial"), true);
    // The destination's own look (prepare()) refuses the source itself, or
    // its ".part", as what to write.
    options.haveSource = true;
    options.sourceDevice = srcStat.st_dev;
    options.sourceInode = srcStat.st_ino;
    options.expectedSize = srcStat.st_size;
    options.minimumKeepSize = configValue(QStringLiteral("MinimumKeepSize"), 5120);
    // Unless told otherwise, the copy has the mode of its source as a new
    // file of this user's would have it: narrowed by the umask. Set-ID bits
    // go where the copy gets another owner or group than its source.
    options.permissions = permissions != -1 ? permissions : int(srcStat.st_mode & 07777 & ~currentUmask());
    options.setIdOwner = srcStat.st_uid;
    options.setIdGroup = srcStat.st_gid;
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
    if (size > 0 && qint64(size) <= QuickCopySize) {
        // Waking the application for each report would cost more than
        // the whole copy. (A size of 0 may hide any amount.)
        batchSizeReports();
    }
    totalSize(size);

    const filesize_t start = resume ? destination.resumableSize() : 0;
    // A source with as many blocks as bytes has no holes to look for.
    CopyRun run{in, out, loff_t(start), false, destination.canHoldHoles() && qint64(srcStat.st_blocks) * 512 < qint64(srcStat.st_size), -1, loff_t(size)};
    if (size == 0) {
        // A file whose size says nothing (virtual file systems), which only
        // reading can tell.
        run.buffered = true;
        run.holes = false;
    } else if (qint64(size) <= SmallCopySize) {
        run.buffered = true;
    }
    // The ranges that hold data are copied, each at its own offset; the
    // holes between them stay holes, so that the copy needs no more space
    // than its source. Where the source cannot tell its holes, it is one
    // range to its end.
    for (;;) {
        loff_t end = -1;
        if (run.holes) {
            const off_t data = ::lseek(in, off_t(run.position), SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                // Only a hole is left.
                break;
            }
            if (data < 0) {
                run.holes = false;
            } else {
                const off_t hole = ::lseek(in, data, SEEK_HOLE);
                if (hole < 0) {
                    run.holes = false;
                } else {
                    if (data != off_t(run.position) && ::lseek(out, data, SEEK_SET) != data) {
                        return destination.writeError(errno);
                    }
                    run.position = data;
                    end = hole;
                }
            }
        }
        result = copyRange(run, end, destination, srcPath);
        if (!result.success()) {
            return result;
        }
        if (end < 0 || run.position < end) {
            // The end of the file.
            break;
        }
    }

    struct stat now;
    now.st_size = run.position;
    if (filesize_t(run.position) < size && (::fstat(in, &now) != 0 || filesize_t(qMax<loff_t>(run.position, now.st_size)) < size)) {
        // The source shrank while it was copied.
        return WorkerResult::fail(Vesk::ERR_CANNOT_READ, srcPath);
    }
    if (run.holes && run.position < now.st_size) {
        // A hole at the end.
        if (::ftruncate(out, off_t(now.st_size)) != 0) {
            return destination.writeError(errno);
        }
        run.position = now.st_size;
    }
    const loff_t position = run.position;

    struct timespec times[2];
    times[0] = srcStat.st_atim;
    times[1] = srcStat.st_mtim;
    modificationTimeFrom(metaData(QStringLiteral("modified")), &times[1]);
    result = destination.commit(times);
    if (!result.success()) {
        return result;
    }
    // The whole size was reported already where the last step reached it
    // (a report of the total is never held back): the application thread
    // would only be woken for the same figure again.
    if (run.reported != position || filesize_t(position) != size) {
        processedSize(filesize_t(position));
    }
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
