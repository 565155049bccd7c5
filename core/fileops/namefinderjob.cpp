/*
 * Searches for a free name by statting one candidate at a time until a stat fails. start() checks
 * the base URL and calls statCandidate(), which builds the candidate and launches the stat;
 * statResult() then either ends the job or takes the next suggested name and calls statCandidate()
 * again. m_finalUrl, m_baseUrl and m_name are rewritten as each result is handled, so the getters
 * give settled values only after the job's own result.
 */
#include "namefinderjob.h"
#include "namefinderjob_p.h"

#include "statjob.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zfileutils.h"

using namespace Vesk;

NameFinderJob::NameFinderJob(const QUrl &baseUrl, const QString &name, QObject *parent)
    : ZCompositeJob(parent)
    , d(new NameFinderJobPrivate(baseUrl, name, this))
{
}

NameFinderJob::~NameFinderJob() = default;

void NameFinderJob::start()
{
    // A second call would launch a parallel stat and count an extra candidate.
    if (d->m_started) {
        return;
    }
    d->m_started = true;
    if (!d->m_baseUrl.isValid() || d->m_baseUrl.scheme().isEmpty()) {
        qCDebug(VESK_CORE_LOG) << "Malformed URL" << d->m_baseUrl;
        setError(ERR_MALFORMED_URL);
        emitResult();
        return;
    }
    d->statCandidate();
}

QUrl NameFinderJob::finalUrl() const
{
    return d->m_finalUrl;
}

QUrl NameFinderJob::baseUrl() const
{
    return d->m_baseUrl;
}

QString NameFinderJob::finalName() const
{
    return d->m_name;
}

bool NameFinderJob::doKill()
{
    // statResult() compares its job with this pointer, so clearing it makes a late result be
    // ignored.
    d->m_statJob = nullptr;
    return true;
}

void NameFinderJobPrivate::statCandidate()
{
    m_finalUrl = m_baseUrl;
    const QString path = m_baseUrl.path(QUrl::FullyDecoded);
    // Joins with exactly one slash: "/tmp" and "/tmp/" both give "/tmp/a.txt".
    if (path.isEmpty()) {
        m_finalUrl.setPath(m_name, QUrl::DecodedMode);
    } else if (path.endsWith(QLatin1Char('/'))) {
        m_finalUrl.setPath(path + m_name, QUrl::DecodedMode);
    } else {
        m_finalUrl.setPath(path + QLatin1Char('/') + m_name, QUrl::DecodedMode);
    }

    ++m_candidatesTried;
    m_statJob = Vesk::statDetails(m_finalUrl, StatJob::DestSide, StatNoDetails, HideProgress);
    // Not a subjob: a finder that has gone simply receives nothing.
    StatJob *job = m_statJob;
    QObject::connect(job, &ZJob::result, q, [this, job]() {
        statResult(job);
    });
}

void NameFinderJobPrivate::statResult(StatJob *job)
{
    if (job != m_statJob || q->isFinished()) {
        return;
    }
    m_statJob = nullptr;
    if (m_firstStat) {
        m_finalUrl = job->mostLocalUrl();
        m_firstStat = false;
    }
    // The slash goes first, or fileName() would be empty. "/tmp/a.txt" then splits into base
    // "/tmp/" and name "a.txt".
    m_finalUrl = m_finalUrl.adjusted(QUrl::StripTrailingSlash);
    m_baseUrl = m_finalUrl.adjusted(QUrl::RemoveFilename);
    m_name = m_finalUrl.fileName(QUrl::FullyDecoded);

    if (job->error()) {
        q->emitResult();
        return;
    }
    // Checked after the error test, so the last permitted candidate is still accepted when it is
    // free.
    if (m_candidatesTried >= NameFinderJob::MaximumCandidates) {
        qCWarning(VESK_CORE_LOG) << "Gave up finding a free name in" << m_baseUrl << "after" << m_candidatesTried << "candidates";
        q->setError(ERR_FILE_ALREADY_EXISTS);
        q->setErrorText(m_finalUrl.toDisplayString(QUrl::PreferLocalFile));
        q->emitResult();
        return;
    }
    m_name = ZFileUtils::makeSuggestedName(m_name);
    statCandidate();
}
