#ifndef VESK_RESTOREJOB_H
#define VESK_RESTOREJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QList>
#include <QUrl>

namespace Vesk
{
class RestoreJobPrivate;

/**
 * Puts trashed items back where they came from, one after the other, each
 * through one command to the "trash" worker; see Vesk::restoreFromTrash().
 *
 * Every URL must be a "trash" URL: a job given any other fails with
 * ERR_UNSUPPORTED_ACTION naming it before it restores anything. The first
 * item that cannot be restored ends the job with the trash worker's error;
 * the items restored before it stay restored, the later ones stay in the
 * trash.
 *
 * Progress: the total amount of Files is the number of URLs, the
 * processed amount rises as each restore starts, and the percentage
 * follows the items restored.
 */
class VESKCORE_EXPORT RestoreJob : public Job
{
    Q_OBJECT

public:
    ~RestoreJob() override;

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit RestoreJob(RestoreJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(RestoreJob)
};

/** Restores the trashed items @p urls ("trash" URLs) to their original places. */
VESKCORE_EXPORT RestoreJob *restoreFromTrash(const QList<QUrl> &urls, JobFlags flags = DefaultFlags);
}

#endif
