#ifndef VESK_FILE_FILEDESTINATION_H
#define VESK_FILE_FILEDESTINATION_H

#include "global.h"
#include "workerresult.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/stat.h>

class LocalPath;

/**
 * Where put and copy write a file, so that a transfer that fails or is
 * killed never leaves a cut-off file in place of the one that was there.
 *
 * The data goes into a work file beside the destination and replaces
 * the destination in one rename at the end: the "<name>.part" file when
 * partial files are marked (kept when it has grown large enough, so that
 * the transfer can be resumed), otherwise an unnamed file (O_TMPFILE)
 * that disappears with the worker if it dies, or a hidden temporary
 * sibling where the file system has no unnamed files. Only three cases
 * write into the destination itself: devices and pipes (which cannot be
 * replaced), and resuming without partial files, where a failure cuts
 * the file back to its old length.
 */
class FileDestination
{
public:
    struct Options {
        /** Replaces the destination; a partial file is then resumed only with @c resume too. */
        bool overwrite = false;
        bool resume = false;
        bool markPartial = true;
        /** -1: a new file gets the default mode, a replaced one keeps its mode. */
        int permissions = -1;
        /**
         * For a copy, the owner and group of its source: the set-ID bits of
         * @c permissions are kept only when the file ends up with both, so
         * that a copy never runs with the rights of an owner it does not
         * have. -1: the bits are kept as given.
         */
        uid_t setIdOwner = uid_t(-1);
        gid_t setIdGroup = gid_t(-1);
        /** Partial files smaller than this are removed after a failure. */
        qint64 minimumKeepSize = 5120;
        /**
         * The size the file will have, when known (-1 otherwise). Below
         * minimumKeepSize a new file is written without a ".part" name: a
         * failed part that small would be removed anyway, and the name, its
         * lock and the rename at the end cost more than such a copy itself.
         */
        qint64 expectedSize = -1;
        /**
         * For a copy, the source as open (st_dev, st_ino; @c haveSource set):
         * a destination that is that file fails with ERR_IDENTICAL_FILES,
         * and a ".part" that is that file is neither resumed nor written.
         */
        bool haveSource = false;
        dev_t sourceDevice = 0;
        ino_t sourceInode = 0;
    };

    FileDestination(const QString &path, const Options &options);
    /** Discards the work (see abort()) unless commit() succeeded. */
    ~FileDestination();

    /**
     * Looks at the destination: fails when it is a folder, or exists and
     * may be neither replaced nor resumed.
     */
    Vesk::WorkerResult prepare();

    /** The length of what an earlier transfer left that this one may continue; 0 for none. */
    Vesk::filesize_t resumableSize() const
    {
        return m_resumableSize;
    }

    /** Opens the work file: appending to the resumable part when @p resume, else empty. */
    Vesk::WorkerResult open(bool resume);
    int fd() const
    {
        return m_fd;
    }

    /** Writes all of @p data; a full disk fails with ERR_DISK_FULL. */
    Vesk::WorkerResult write(const char *data, qint64 size);
    /** Counts @p bytes that went to fd() by other means than write(). */
    void noteWritten(qint64 bytes);
    /**
     * The failure for the system error @p errnum of writing to fd() by
     * other means than write(); a full disk is remembered, see abort().
     */
    Vesk::WorkerResult writeError(int errnum);
    /** Whether fd() is a regular file, where skipped ranges stay holes; false for devices and pipes. */
    bool canHoldHoles() const
    {
        return m_mode != Mode::InPlace;
    }
    /** The bytes written so far, the resumed part included. */
    Vesk::filesize_t size() const
    {
        return m_size;
    }

    /**
     * Applies the mode and the times (a null @p times keeps the current
     * ones; else atime and mtime as for futimens) and puts the file in place.
     */
    Vesk::WorkerResult commit(const struct timespec *times);

    /**
     * Gives up: removes or keeps the work file, restores a resumed file's
     * length. After a full disk the partial file goes whatever its size,
     * so that the failure gives the space back.
     */
    void abort();

    const QString &path() const
    {
        return m_path;
    }

private:
    enum class Mode {
        // Unset until prepare().
        None,
        // Straight into the destination: a device or pipe.
        InPlace,
        // Appending to the destination itself.
        ResumeInPlace,
        // "<name>.part", renamed at the end.
        Partial,
        // An unnamed file, linked in at the end.
        Unnamed,
        // A hidden temporary sibling, renamed at the end.
        Temporary,
    };

    /** Opens a new, empty work file of the current mode. */
    Vesk::WorkerResult openNew();
    /**
     * Makes "<name>.part", locked from before it bears the name, so that no
     * other transfer takes it for a stale part; where the name is taken
     * meanwhile the work goes to a file of this transfer's own instead.
     */
    Vesk::WorkerResult openPartial();
    Vesk::WorkerResult openTemporary();
    /**
     * Opens and locks the partial file found by prepare(): -1 when it is no
     * stale part of this user (another transfer writes it, another user
     * owns it, or it is not a plain file of its own).
     */
    int claimPartial();
    /** Whether the work file's name still stands for the file open as @p fd. */
    bool holdsWorkName(int fd) const;
    /** The mode a new work file is created with. */
    mode_t workFileMode() const;
    Vesk::WorkerResult moveIntoPlace(const QByteArray &from);
    /** Links the unnamed file open as @p fd in at the destination. */
    Vesk::WorkerResult linkIntoPlace(int fd);
    /** Removes the work file, open as @p fd, after a failure unless it is a part worth resuming. */
    void discardWorkFile(int fd);
    void closeFd();

    QString m_path;
    Options m_options;
    std::unique_ptr<LocalPath> m_target;
    Mode m_mode = Mode::None;
    QByteArray m_workName;
    int m_fd = -1;
    // The part prepare() found and locked, until open() takes it or makes a new one.
    int m_partFd = -1;
    bool m_exists = false;
    bool m_diskFull = false;
    bool m_keepMode = false;
    bool m_committed = false;
    mode_t m_existingMode = 0;
    uid_t m_existingOwner = uid_t(-1);
    gid_t m_existingGroup = gid_t(-1);
    Vesk::filesize_t m_resumableSize = 0;
    Vesk::filesize_t m_size = 0;
    Vesk::filesize_t m_resumedFrom = 0;
};

#endif
