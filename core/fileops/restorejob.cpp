/*
 * Restores trashed items strictly one at a time. newJob() builds the job, whose constructor queues
 * the first restoreNext(); that method starts one special() subjob for the item at m_nextUrl, and
 * slotResult() advances the cursor and calls it again until the list is used up or a subjob fails.
 */
#include "restorejob.h"
#include "restorejob_p.h"

#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "simplejob.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"

#include <QDataStream>
#include <QTimer>

namespace Vesk
{
namespace
{
// The trash worker's sub-command that restores one item.
constexpr qint32 RestoreCommand = 3;

// The stream carries no field names, so the order, command first and then URL, is part of the
// format.
QByteArray restorePayload(const QUrl &url)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << RestoreCommand << url;
    return payload;
}
}

RestoreJob *RestoreJobPrivate::newJob(const QList<QUrl> &urls, JobFlags flags)
{
    auto *job = new RestoreJob(*new RestoreJobPrivate(urls, flags));
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    return job;
}

void RestoreJobPrivate::restoreNext()
{
    Q_Q(RestoreJob);
    // The job may have been killed before the queued first call arrives.
    if (q->isFinished()) {
        return;
    }
    // True only on the first call, since slotResult() raises the cursor before it calls again; the
    // whole list is thus checked once, ahead of any restore.
    if (m_nextUrl == 0) {
        // The restore payload means something only to the trash worker;
        // another worker's special command 3 could do anything at all.
        for (const QUrl &url : qAsConst(m_urls)) {
            if (url.scheme() != QLatin1String("trash")) {
                q->setError(ERR_UNSUPPORTED_ACTION);
                q->setErrorText(i18n("%1 is not an item of the trash, so it cannot be restored.", url.toDisplayString()));
                q->emitResult();
                return;
            }
        }
        q->setTotalAmount(ZJob::Files, m_urls.size());
    }
    // An empty list arrives here at once and ends without error.
    if (m_nextUrl >= m_urls.size()) {
        q->emitResult();
        return;
    }
    const QUrl &url = m_urls.at(m_nextUrl);
    q->addSubjob(special(url, restorePayload(url), m_flags));
    q->setProcessedAmount(ZJob::Files, q->processedAmount(ZJob::Files) + 1);
}

RestoreJob::RestoreJob(RestoreJobPrivate &dd)
    : Job(dd)
{
    // The delay lets the caller connect to the job before it can emit a result.
    QTimer::singleShot(0, this, [this]() {
        d_func()->restoreNext();
    });
}

RestoreJob::~RestoreJob() = default;

void RestoreJob::slotResult(ZJob *job)
{
    Q_D(RestoreJob);
    if (job->error()) {
        qCDebug(VESK_CORE_LOG) << "Restoring from the trash failed:" << job->errorString();
        Job::slotResult(job);
        return;
    }
    removeSubjob(job);
    ++d->m_nextUrl;
    ++d->m_restored;
    emitPercent(d->m_restored, d->m_urls.size());
    d->restoreNext();
}

RestoreJob *restoreFromTrash(const QList<QUrl> &urls, JobFlags flags)
{
    return RestoreJobPrivate::newJob(urls, flags);
}
}
