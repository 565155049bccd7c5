/*
 * Asks a worker for the MIME type of a URL with CMD_MIMETYPE and settles the answer when the
 * worker finishes. createJob() packs the URL and registers the job with the tracker unless
 * HideProgress is set. slotFinished() first turns a folder error into a type, then either restarts
 * the job at a redirection or ends it. The error has to be cleared first, since
 * followUrlRedirection() follows nothing while one is set.
 */
#include "mimetypejob.h"

#include "commands.h"
#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "transferjob_p.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zjobtrackerinterface.h"

using namespace Vesk;

namespace Vesk
{
class MimetypeJobPrivate : public TransferJobPrivate
{
public:
    MimetypeJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs)
        : TransferJobPrivate(url, command, packedArgs, QByteArray())
    {
    }
    ~MimetypeJobPrivate() override;

    static MimetypeJob *createJob(const QUrl &url, JobFlags flags)
    {
        auto *job = new MimetypeJob(*new MimetypeJobPrivate(url, CMD_MIMETYPE, WorkerProtocol::packUrl(url)));
        job->setUiDelegate(createDefaultJobUiDelegate());
        if (!(flags & HideProgress)) {
            job->setFinishedNotificationHidden();
            getJobTracker()->registerJob(job);
            emitStating(job, url);
        }
        return job;
    }

    Q_DECLARE_PUBLIC(MimetypeJob)
};
}

MimetypeJobPrivate::~MimetypeJobPrivate() = default;

MimetypeJob::MimetypeJob(MimetypeJobPrivate &dd)
    : TransferJob(dd)
{
}

MimetypeJob::~MimetypeJob() = default;

void MimetypeJob::slotFinished()
{
    Q_D(MimetypeJob);
    if (error() == ERR_IS_FOLDER) {
        d->m_mimetype = QStringLiteral("inode/directory");
        Q_EMIT TransferJob::mimetype(this, d->m_mimetype);
        Q_EMIT mimeTypeFound(this, d->m_mimetype);
        setError(0);
        setErrorText(QString());
    }

    // True means that the job goes on at the new URL, so no result may be emitted yet. The
    // callback runs before m_url is overwritten and so still reports the old address.
    if (d->followUrlRedirection(&d->m_redirectionURL, [this, d]() {
            Q_EMIT permanentRedirection(this, d->m_url, d->m_redirectionURL);
        })) {
        // The restart only queues the job; the new run starts afresh.
        d->staticData.clear();
        d->m_internalSuspended = false;
        return;
    }

    // The redirection has been dealt with above; the transfer job's finish
    // would report a permanent one a second time.
    d->dropSubUrlJob();
    SimpleJob::slotFinished();
}

MimetypeJob *Vesk::mimetype(const QUrl &url, JobFlags flags)
{
    return MimetypeJobPrivate::createJob(url, flags);
}
