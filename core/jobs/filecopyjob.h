#ifndef VESK_FILECOPYJOB_H
#define VESK_FILECOPYJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QString>
#include <QUrl>

class QDateTime;

namespace Vesk
{
class FileCopyJobPrivate;

/**
 * Copies or moves one file from srcUrl() to destUrl().
 *
 * The job does no worker work itself; it takes the cheapest way the two
 * protocols allow: a rename on one worker (moves only), a copy on one
 * worker, or else a data pump that reads the source with a get job and
 * writes the destination with a put job. A rename or copy that the worker
 * does not support falls back to the next way without an error. After a
 * rename the permissions are applied separately; after a copy or pump of
 * a move the source is deleted, and only once the whole data has been read
 * and written.
 *
 * When the destination already holds the start of the file, the job asks
 * through the AskUserActionInterface of its UI delegate (or of its parent
 * job) whether to resume, overwrite or cancel, unless automatic resuming
 * is configured or Overwrite was given; without a handler it resumes.
 *
 * percent() never goes down, even when a fallback starts over.
 */
class VESKCORE_EXPORT FileCopyJob : public Job
{
    Q_OBJECT

public:
    ~FileCopyJob() override;

    /**
     * The size of the source, when the caller knows it: the job's total
     * amount and the size shown in the resume question. All bits set
     * means unknown.
     */
    void setSourceSize(Vesk::filesize_t size);

    /** The modification time to give the destination. */
    void setModificationTime(const QDateTime &mtime);

    QUrl srcUrl() const;
    QUrl destUrl() const;

    bool doSuspend() override;
    bool doResume() override;

Q_SIGNALS:
    /** Emitted before mimeTypeFound() for receivers of the older name. */
    void mimetype(Vesk::Job *job, const QString &mimeType);
    /** The MIME type of the data, when the job pumps it. */
    void mimeTypeFound(Vesk::Job *job, const QString &mimeType);

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit FileCopyJob(FileCopyJobPrivate &dd);
    bool doKill() override;

private:
    Q_DECLARE_PRIVATE(FileCopyJob)
};

/**
 * Copies the file @p src to @p dest, which gets @p permissions (-1 for
 * the worker's default). Overwrite replaces an existing destination;
 * Resume continues a partial one.
 */
VESKCORE_EXPORT FileCopyJob *file_copy(const QUrl &src, const QUrl &dest, int permissions = -1, JobFlags flags = DefaultFlags);

/** Moves the file @p src to @p dest; the arguments are those of file_copy(). */
VESKCORE_EXPORT FileCopyJob *file_move(const QUrl &src, const QUrl &dest, int permissions = -1, JobFlags flags = DefaultFlags);
}

#endif
