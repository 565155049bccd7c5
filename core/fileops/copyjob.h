#ifndef VESK_COPYJOB_H
#define VESK_COPYJOB_H

#include "copyinfo.h"
#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

namespace Vesk
{
class CopyJobPrivate;

/**
 * Copies, moves or links files and whole trees; made by Vesk::copy(),
 * copyAs(), move(), moveAs(), link(), linkAs() and trash().
 *
 * The job first stats the destination, then examines each source: a move
 * tries one rename of the whole source first; otherwise the source is
 * stated and a folder listed recursively, hidden names included. Then it
 * makes the folders, parents first, copies, moves or links the items, for
 * a move removes the emptied source folders, and finally gives the folders
 * it made their sources' permissions and modification times.
 *
 * What a worker reports is checked before it steers the job: destination
 * names that are not plain names (empty, ".", "..", or a slash where one
 * name is meant) and item URLs outside the listed folder are skipped with
 * a warning, and local paths are taken only from protocols that stand for
 * local files. A skipped item's source folders stay after a move.
 *
 * An existing destination, an item that cannot be copied, and a name or
 * symbolic link that the destination's FAT-like file system refuses are
 * first decided by the Overwrite flag, setAutoSkip(), setAutoRename(),
 * setWriteIntoExistingDirectories() and earlier "all" answers; otherwise
 * the job asks the AskUserActionInterface that findAskUserActionInterface()
 * finds, and waits for its answer with no subjob running. Without a
 * handler each such case ends the job with its error.
 *
 * Progress: every 200 ms the job reports the amounts of bytes, files and
 * folders and emits copying(), moving(), linking() or creatingDir() for
 * the item at hand; copyingDone() and copyingLinkDone() tell each finished
 * item.
 */
class VESKCORE_EXPORT CopyJob : public Job
{
    Q_OBJECT

public:
    enum OperationMode {
        Copy = 0,
        Move = 1,
        Link = 2,
    };
    Q_ENUM(OperationMode)

    ~CopyJob() override;

    /** The sources as given. */
    QList<QUrl> srcUrls() const;
    /**
     * The destination of the source being examined; the shared destination
     * (its local form when the worker named one) once all are examined.
     */
    QUrl destUrl() const;
    OperationMode operationMode() const;

    /** Created items get the default permissions instead of their sources'. */
    void setDefaultPermissions(bool defaultPermissions);
    /** Items and folders that exist at the destination, and items that fail, are skipped. */
    void setAutoSkip(bool autoSkip);
    /** Existing destinations get a free name in their folder instead. */
    void setAutoRename(bool autoRename);
    /** Existing destination folders are written into. */
    void setWriteIntoExistingDirectories(bool overwriteAll);

    /** Reports the progress once, then suspends the running subjob. */
    bool doSuspend() override;
    /** Resumes; a job suspended before it started starts now. */
    bool doResume() override;

Q_SIGNALS:
    // Declared for listeners that expect them; the job's amounts carry
    // this, and nothing emits them.
    void totalFiles(ZJob *job, unsigned long files);
    void totalDirs(ZJob *job, unsigned long dirs);

    /** The items of @p files are about to be created, in this order. */
    void aboutToCreate(Vesk::Job *job, const QList<Vesk::CopyInfo> &files);

    void processedFiles(Vesk::Job *job, unsigned long files);
    void processedDirs(Vesk::Job *job, unsigned long dirs);

    /** The item being copied, at most every 200 ms. */
    void copying(Vesk::Job *job, const QUrl &src, const QUrl &dest);
    /** The symbolic link being made, at most every 200 ms. */
    void linking(Vesk::Job *job, const QString &target, const QUrl &to);
    /** The item being moved, at most every 200 ms. */
    void moving(Vesk::Job *job, const QUrl &from, const QUrl &to);
    /** The folder being made, at most every 200 ms. */
    void creatingDir(Vesk::Job *job, const QUrl &dir);
    /** A destination was given another name. */
    void renamed(Vesk::Job *job, const QUrl &from, const QUrl &to);

    /**
     * One item, folder or renamed source is done: @p to is where it landed
     * (in the trash, the name the trash gave it), @p renamed tells a
     * direct rename of a whole source.
     */
    void copyingDone(Vesk::Job *job, const QUrl &from, const QUrl &to, const QDateTime &mtime, bool directory, bool renamed);
    /** A symbolic link to @p target was made at @p to. */
    void copyingLinkDone(Vesk::Job *job, const QUrl &from, const QString &target, const QUrl &to);

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit CopyJob(CopyJobPrivate &dd);
    /** Finishes the job: restarts paused folder watching, then the result. */
    void emitResult();

private:
    friend class CopyJobPrivate;
    Q_DECLARE_PRIVATE(CopyJob)
};

/** Copies @p src into the folder @p dest, or onto @p dest when it does not exist. */
VESKCORE_EXPORT CopyJob *copy(const QUrl &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/** Copies each of @p src into the folder @p dest; a single source as copy() does. */
VESKCORE_EXPORT CopyJob *copy(const QList<QUrl> &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/** Copies @p src to exactly @p dest. */
VESKCORE_EXPORT CopyJob *copyAs(const QUrl &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/** Moves @p src into the folder @p dest, or onto @p dest when it does not exist. */
VESKCORE_EXPORT CopyJob *move(const QUrl &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/** Moves each of @p src into the folder @p dest. */
VESKCORE_EXPORT CopyJob *move(const QList<QUrl> &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/** Moves @p src to exactly @p dest. */
VESKCORE_EXPORT CopyJob *moveAs(const QUrl &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/**
 * Links @p src into the folder @p dest: a symbolic link on the same server,
 * else a ".desktop" link file in a local folder.
 */
VESKCORE_EXPORT CopyJob *link(const QUrl &src, const QUrl &destDir, JobFlags flags = DefaultFlags);
VESKCORE_EXPORT CopyJob *link(const QList<QUrl> &src, const QUrl &destDir, JobFlags flags = DefaultFlags);
/** Links @p src as exactly @p dest. */
VESKCORE_EXPORT CopyJob *linkAs(const QUrl &src, const QUrl &dest, JobFlags flags = DefaultFlags);
/** Moves @p src to the trash; copyingDone() names where it landed. */
VESKCORE_EXPORT CopyJob *trash(const QUrl &src, JobFlags flags = DefaultFlags);
VESKCORE_EXPORT CopyJob *trash(const QList<QUrl> &src, JobFlags flags = DefaultFlags);
}

#endif
