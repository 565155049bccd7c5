#ifndef VESK_FILE_FILEWORKER_H
#define VESK_FILE_FILEWORKER_H

#include "workerbase.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class FileDestination;
class LocalPath;
struct stat;
struct timespec;

/**
 * The worker of the "file" protocol: local files and folders.
 *
 * Every path goes to the kernel through the *at() calls of a LocalPath,
 * so names of any bytes and paths of any length work, and nothing ever
 * passes through a shell. Data moves in large chunks read straight into
 * one reused buffer; copies inside the worker use the kernel's own copy.
 */
class FileWorker : public Vesk::WorkerBase
{
public:
    FileWorker(const QByteArray &poolSocket, const QByteArray &appSocket);
    ~FileWorker() override;

    Vesk::WorkerResult stat(const QUrl &url) override;
    Vesk::WorkerResult listDir(const QUrl &url) override;
    Vesk::WorkerResult mimetype(const QUrl &url) override;
    Vesk::WorkerResult get(const QUrl &url) override;
    Vesk::WorkerResult put(const QUrl &url, int permissions, Vesk::JobFlags flags) override;
    Vesk::WorkerResult copy(const QUrl &src, const QUrl &dest, int permissions, Vesk::JobFlags flags) override;
    Vesk::WorkerResult mkdir(const QUrl &url, int permissions) override;
    Vesk::WorkerResult del(const QUrl &url, bool isFile) override;
    Vesk::WorkerResult rename(const QUrl &src, const QUrl &dest, Vesk::JobFlags flags) override;
    Vesk::WorkerResult symlink(const QString &target, const QUrl &dest, Vesk::JobFlags flags) override;
    Vesk::WorkerResult chmod(const QUrl &url, int permissions) override;
    Vesk::WorkerResult chown(const QUrl &url, const QString &owner, const QString &group) override;
    Vesk::WorkerResult setModificationTime(const QUrl &url, const QDateTime &mtime) override;
    Vesk::WorkerResult fileSystemFreeSpace(const QUrl &url) override;

    Vesk::WorkerResult open(const QUrl &url, QIODevice::OpenMode mode) override;
    Vesk::WorkerResult read(Vesk::filesize_t size) override;
    Vesk::WorkerResult write(const QByteArray &data) override;
    Vesk::WorkerResult seek(Vesk::filesize_t offset) override;
    Vesk::WorkerResult truncate(Vesk::filesize_t length) override;
    Vesk::WorkerResult close() override;

    /** The bytes that one data message carries. */
    static int transferChunkSize();
    /** The bytes of one data message that the system moves from the file. */
    static int splicedChunkSize();
    /** The buffer of a copy that the kernel cannot make (between file systems). */
    static int copyBufferSize();

    /** The MIME type of the open file @p fd by its name and first bytes. */
    static QString sniffMimeType(int fd, const QString &fileName);
    /** The answer to a URL that names no local file. */
    static Vesk::WorkerResult malformedUrl(const QUrl &url);
    /** A time as futimens() takes it. */
    static struct timespec toTimespec(const QDateTime &time);

protected:
    /** For a worker of another protocol that works on local files with this one's operations. */
    FileWorker(const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket);

    // The bits of "statDetails" this worker understands.
    enum StatDetail : uint {
        StatBasic = 0x1,
        StatUser = 0x2,
        StatTime = 0x4,
        StatResolveSymlink = 0x8,
        StatAcl = 0x10,
        StatInode = 0x20,
        StatMimeType = 0x80,
        StatDefaultDetails = 0x1F,
    };

    uint requestedDetails() const;
    // The entry for one file: @p st is its lstat() record, @p dirFd and
    // @p name reach it for the link target and MIME type.
    Vesk::UDSEntry makeEntry(const QString &fileName, const struct stat &st, int dirFd, const char *name, uint details, bool readContent);
    // Removes the folder @p name in @p dirFd with everything in it; @p path names it in errors.
    Vesk::WorkerResult deleteRecursively(int dirFd, const char *name, const QString &path);

private:
    QString mimeTypeOf(int dirFd, const char *name, const QString &fileName, const struct stat &st, bool readContent);

    // Where a copy stands: its source and work file, the offset in both, and
    // whether it goes through a buffer and keeps holes.
    struct CopyRun {
        int in;
        int out;
        loff_t position;
        bool buffered;
        bool holes;
        // The last offset given to processedSize(), -1 before the first.
        loff_t reported;
        // The source's size when it was opened.
        loff_t size;
    };
    // Copies from the offset of @p run up to @p end, or to the end of the
    // source for -1, to the work file's current offset.
    Vesk::WorkerResult copyRange(CopyRun &run, qint64 end, FileDestination &destination, const QString &srcPath);
    QByteArray &copyBuffer();

    // Sends data() chunks of @p fd from its current offset to its end.
    Vesk::WorkerResult sendFile(int fd, const QString &path, Vesk::filesize_t offset, Vesk::filesize_t size);

    Vesk::WorkerResult removeFolderContents(int fd, const QString &path);

    void closeOpenFile();
    QByteArray &buffer();
    // Sends the first @p length bytes of @p chunk and leaves it ready for the next read.
    void sendChunk(QByteArray &chunk, int length);

    QByteArray m_buffer;
    QByteArray m_copyBuffer;
    int m_openFd = -1;
    QString m_openPath;
    QIODevice::OpenMode m_openMode;
};

#endif
