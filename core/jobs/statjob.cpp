/*
 * Runs one stat command on a worker and ends in a stored entry, a restart at a new URL or an
 * error. The free functions come down to statDetails(), which builds the job first and sets side
 * and details afterwards; that is in time because startOnWorker() reads them only when a worker is
 * there. Entries and redirections reported during the run are just recorded in the private record,
 * and slotFinished() decides what they mean. The function mostLocalUrl() also uses that slot to
 * end jobs that need no worker.
 */
#include "statjob.h"
#include "statjob_p.h"

#include "commands.h"
#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "scheduler.h"
#include "slave.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"
#include "zprotocolinfo.h"

#include <QTimer>

using namespace Vesk;

namespace
{
const QString s_localClass = QStringLiteral(":local");
}

StatJobPrivate::~StatJobPrivate() = default;

StatJob *StatJobPrivate::newJob(const QUrl &url, JobFlags flags)
{
    auto *job = new StatJob(*new StatJobPrivate(url, CMD_STAT, WorkerProtocol::packUrl(url)));
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        job->setFinishedNotificationHidden();
        getJobTracker()->registerJob(job);
        emitStating(job, url);
    }
    return job;
}

// Runs again on each restart after a redirection, so the entry flag goes back to false here. The
// metadata must be in place before the base call, which sends it along with the command. The
// detail bits travel as a decimal number: the default set is 1 + 2 + 4 + 8 + 16, sent as "31".
void StatJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(StatJob);
    outgoingMetaData.insert(QStringLiteral("statSide"), m_bSource ? QStringLiteral("source") : QStringLiteral("dest"));
    outgoingMetaData.insert(QStringLiteral("statDetails"), QString::number(uint(m_details)));
    m_askedWorker = true;
    m_workerSentEntry = false;

    SimpleJobPrivate::startOnWorker(slave);
}

void StatJobPrivate::workerStatEntry(const UDSEntry &entry)
{
    m_statResult = entry;
    m_workerSentEntry = true;
}

// Only notes the target; the move happens in slotFinished() once the worker is done. No returns
// are allowed, so a job that went from A to B and is sent back to A ends with ERR_CYCLIC_LINK. A
// refused target leaves m_redirectionURL as it was, and the error set by admitRedirection() then
// decides the result.
void StatJobPrivate::workerRedirection(const QUrl &url)
{
    Q_Q(StatJob);
    if (!admitRedirection(url, FailRefusedRedirection)) {
        return;
    }
    m_redirectionURL = url;
    Q_EMIT q->redirection(q, m_redirectionURL);
}

StatJob::StatJob(StatJobPrivate &dd)
    : SimpleJob(dd)
{
    setTotalAmount(Items, 1);
}

StatJob::~StatJob() = default;

void StatJob::setSide(StatSide side)
{
    d_func()->m_bSource = side == SourceSide;
}

void StatJob::setSide(bool source)
{
    d_func()->m_bSource = source;
}

void StatJob::setDetails(StatDetails details)
{
    d_func()->m_details = details;
}

void StatJob::setDetails(StatDetail detail)
{
    d_func()->m_details = detail;
}

void StatJob::setDetails(short int level)
{
    d_func()->m_details = detailsToStatDetails(level);
}

const UDSEntry &StatJob::statResult() const
{
    return d_func()->m_statResult;
}

// Useful once the job has finished, since the path comes from the stored entry. For a ":local"
// protocol, a reported path of /tmp/a gives the file URL of /tmp/a. A path reported by a protocol
// of another class is logged and not used.
QUrl StatJob::mostLocalUrl() const
{
    Q_D(const StatJob);
    if (d->m_url.isLocalFile()) {
        return d->m_url;
    }
    const QString path = d->m_statResult.stringValue(UDSEntry::UDS_LOCAL_PATH);
    if (path.isEmpty()) {
        return d->m_url;
    }
    const QString protocolClass = ZProtocolInfo::protocolClass(d->m_url.scheme());
    if (protocolClass == s_localClass) {
        return QUrl::fromLocalFile(path);
    }
    qCWarning(VESK_CORE_LOG) << "The protocol Class of the url that was being stat'ed" << d->m_url << ", is" << protocolClass
                             << ", however UDS_LOCAL_PATH was set; if you use UDS_LOCAL_PATH, the protocolClass should be :local, see ZProtocolInfo API "
                                "docs for more details.";
    return d->m_url;
}

void StatJob::slotFinished()
{
    Q_D(StatJob);
    // The callback runs before the restart, while m_url is still the old address and
    // m_redirectionURL the new one. When the restart happens, this slot must return without
    // finishing, or the caller would get a result for a run that is still going on.
    if (d->followUrlRedirection(&d->m_redirectionURL, [this, d]() {
            Q_EMIT permanentRedirection(this, d->m_url, d->m_redirectionURL);
        })) {
        return;
    }
    // A worker that reports success without saying what it found would
    // hand the caller an empty entry as the attributes of the URL. Not
    // when it redirected and the job does not follow: the caller goes on
    // at the new URL itself.
    if (!error() && d->m_askedWorker && !d->m_workerSentEntry && d->m_redirectionURL.isEmpty()) {
        // Reached only if a worker was asked: jobs that mostLocalUrl() ends by itself also pass
        // through this slot without an entry, and for them that is no error.
        qCWarning(VESK_CORE_LOG) << "Worker finished the stat of" << d->m_url << "without an entry";
        setError(ERR_INTERNAL);
        setErrorText(i18n("The worker for the %1 protocol finished examining %2 without sending what it found.",
                          d->m_url.scheme(),
                          d->m_url.toDisplayString()));
    }
    SimpleJob::slotFinished();
}

void StatJob::slotMetaData(const MetaData &metaData)
{
    SimpleJob::slotMetaData(metaData);
}

// As numbers, level 0 or below gives 1, level 1 gives 7, level 2 gives 31, and level 3 or above
// gives 63.
StatDetails Vesk::detailsToStatDetails(int level)
{
    if (level <= 0) {
        return StatBasic;
    }
    if (level == 1) {
        return StatBasic | StatUser | StatTime;
    }
    if (level == 2) {
        return StatDefaultDetails;
    }
    return StatDefaultDetails | StatInode;
}

StatJob *Vesk::stat(const QUrl &url, JobFlags flags)
{
    return statDetails(url, StatJob::SourceSide, StatDefaultDetails, flags);
}

StatJob *Vesk::statDetails(const QUrl &url, StatJob::StatSide side, StatDetails details, JobFlags flags)
{
    StatJob *job = StatJobPrivate::newJob(url, flags);
    job->setSide(side);
    job->setDetails(details);
    return job;
}

StatJob *Vesk::stat(const QUrl &url, bool sideIsSource, short int details, JobFlags flags)
{
    return statDetails(url, sideIsSource ? StatJob::SourceSide : StatJob::DestSide, detailsToStatDetails(details), flags);
}

StatJob *Vesk::stat(const QUrl &url, StatJob::StatSide side, short int details, JobFlags flags)
{
    return statDetails(url, side, detailsToStatDetails(details), flags);
}

StatJob *Vesk::mostLocalUrl(const QUrl &url, JobFlags flags)
{
    StatJob *job = statDetails(url, StatJob::SourceSide, StatDefaultDetails, flags);
    if (!url.isValid() || url.scheme().isEmpty()) {
        // Building the job has already set ERR_MALFORMED_URL and scheduled
        // its finish; a second finish would run the result path twice.
        qCWarning(VESK_CORE_LOG) << "Invalid url:" << url << ", cancelling job.";
        return job;
    }
    if (url.isLocalFile()) {
        qCWarning(VESK_CORE_LOG) << "Url" << url << "already represents a local file, cancelling job.";
    } else if (ZProtocolInfo::protocolClass(url.scheme()) != s_localClass) {
        qCWarning(VESK_CORE_LOG) << "Protocol Class of url" << url << ", isn't ':local', cancelling job.";
    } else {
        return job;
    }
    // The timer stands in for the finish that a worker would have caused, and cancelling in the
    // scheduler keeps the job from being given one. Finishing on a later turn of the event loop
    // lets the caller connect to the result first. With the job as context, the call is dropped if
    // the job is deleted before then.
    QTimer::singleShot(0, job, &StatJob::slotFinished);
    Scheduler::cancelJob(job);
    return job;
}
