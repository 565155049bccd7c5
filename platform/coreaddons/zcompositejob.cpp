/*
 * Keeps a list of subjobs and forwards their results and messages to the composite. addSubjob()
 * makes the connections, and removeSubjob() undoes them once a result arrives. A subjob that
 * succeeds is merely removed: the composite does not finish by itself when the list runs empty, so
 * a subclass has to emit the result.
 */
#include "zcompositejob.h"
#include "zcompositejob_p.h"

#include <algorithm>
#include <utility>

ZCompositeJobPrivate::ZCompositeJobPrivate() = default;

ZCompositeJobPrivate::~ZCompositeJobPrivate() = default;

ZCompositeJob::ZCompositeJob(QObject *parent)
    : ZJob(*new ZCompositeJobPrivate, parent)
{
}

ZCompositeJob::ZCompositeJob(ZCompositeJobPrivate &dd, QObject *parent)
    : ZJob(dd, parent)
{
}

ZCompositeJob::~ZCompositeJob() = default;

bool ZCompositeJob::addSubjob(ZJob *job)
{
    Q_D(ZCompositeJob);
    // A second connection for the same job would deliver its result and messages twice.
    if (!job || d->subjobs.contains(job)) {
        return false;
    }
    job->setParent(this);
    d->subjobs.append(job);
    connect(job, &ZJob::result, this, &ZCompositeJob::slotResult);
    connect(job, &ZJob::infoMessage, this, &ZCompositeJob::slotInfoMessage);
    // A subjob that goes away without a result (killed quietly, or deleted
    // by someone) must not stay behind as a dangling pointer.
    connect(job, &QObject::destroyed, this, [d](QObject *object) {
        auto &jobs = d->subjobs;
        // By the time destroyed() is emitted the ZJob part is gone, so the pointers are only
        // compared, not used.
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [object](ZJob *job) {
                       return static_cast<QObject *>(job) == object;
                   }),
                   jobs.end());
    });
    return true;
}

bool ZCompositeJob::removeSubjob(ZJob *job)
{
    Q_D(ZCompositeJob);
    if (!job || !d->subjobs.removeOne(job)) {
        return false;
    }
    job->setParent(nullptr);
    // Cuts every connection from the job to this object, the one for destroyed() included.
    disconnect(job, nullptr, this, nullptr);
    return true;
}

bool ZCompositeJob::hasSubjobs() const
{
    return !d_func()->subjobs.isEmpty();
}

const QList<ZJob *> &ZCompositeJob::subjobs() const
{
    return d_func()->subjobs;
}

void ZCompositeJob::clearSubjobs()
{
    Q_D(ZCompositeJob);
    // The list is emptied before the jobs are let go, so it never shows a job that is already half
    // detached.
    const QList<ZJob *> jobs = std::exchange(d->subjobs, {});
    for (ZJob *job : jobs) {
        job->setParent(nullptr);
        disconnect(job, nullptr, this, nullptr);
    }
}

void ZCompositeJob::slotResult(ZJob *job)
{
    // Decided before setError() changes error(). Only the first failure counts: later ones leave
    // the error and its text alone and emit nothing.
    const bool takeError = job->error() != NoError && error() == NoError;
    if (takeError) {
        setError(job->error());
        setErrorText(job->errorText());
    }
    // Removed before our own result, so that those who see it find only
    // the subjobs still running.
    removeSubjob(job);
    if (takeError) {
        emitResult();
    }
}

void ZCompositeJob::slotInfoMessage(ZJob *job, const QString &plain, const QString &rich)
{
    Q_UNUSED(job)
    Q_EMIT infoMessage(this, plain, rich);
}
