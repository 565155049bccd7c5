#ifndef VESK_DELETEJOB_H
#define VESK_DELETEJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QList>
#include <QUrl>

namespace Vesk
{
class DeleteJobPrivate;

/**
 * Deletes files and folders with all their contents; see Vesk::del().
 *
 * The job first finds out what each source is (from a directory lister's
 * cache, or by a stat), listing folders whose protocol cannot delete a
 * folder with its contents; then it removes every file and symbolic link,
 * then the folders, the deepest listed first. Symbolic links are removed
 * as links, never followed. Local items are removed in a thread of the
 * job's own, each retried once through the worker when that fails; other
 * items through their workers.
 *
 * Progress: the total amounts of Files (files and links) and Directories
 * once all sources are classified, the processed amounts and the
 * percentage every 200 ms, with deleting() and the job description naming
 * the current item. A source whose protocol cannot delete is skipped with
 * a warning. The first error of a stat or a removal ends the job with it,
 * leaving the rest alone; a folder that cannot be listed is still removed
 * at the end, which fails if it is not empty.
 *
 * Entries of a listing are taken only where they name an item inside the
 * listed folder: a worker cannot make the job delete anything elsewhere.
 */
class VESKCORE_EXPORT DeleteJob : public Job
{
    Q_OBJECT

public:
    ~DeleteJob() override;

    /** The URLs to delete, as given to Vesk::del(). */
    QList<QUrl> urls() const;

Q_SIGNALS:
    // Declared for listeners that expect them; progress goes through the
    // job's amounts, and nothing emits these.
    void totalFiles(ZJob *job, unsigned long files);
    void totalDirs(ZJob *job, unsigned long dirs);
    void processedFiles(Vesk::Job *job, unsigned long files);
    void processedDirs(Vesk::Job *job, unsigned long dirs);

    /** The item being classified or removed, every 200 ms. */
    void deleting(Vesk::Job *job, const QUrl &file);

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit DeleteJob(DeleteJobPrivate &dd);
    bool doKill() override;

private:
    Q_DECLARE_PRIVATE(DeleteJob)
};

/** Deletes the file or folder @p src, a folder with all it holds. */
VESKCORE_EXPORT DeleteJob *del(const QUrl &src, JobFlags flags = DefaultFlags);

/** Deletes every URL of @p src, folders with all they hold. */
VESKCORE_EXPORT DeleteJob *del(const QList<QUrl> &src, JobFlags flags = DefaultFlags);
}

#endif
