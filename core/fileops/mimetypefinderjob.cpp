/*
 * Determines the MIME type of a URL in up to two steps, a stat and then a get. start() picks the
 * first step by whether the protocol supports listing; statResult() either ends the job or
 * schedules scanFileWithGet(), where the first announced type ends it. The steps share m_url,
 * which a redirection or a local path may replace on the way. Since several handlers can end the
 * job, each checks isFinished() before it touches the result.
 */
#include "mimetypefinderjob.h"
#include "mimetypefinderjob_p.h"

#include "statjob.h"
#include "transferjob.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zlocalizedstring.h"
#include "zprotocolmanager.h"

#include <QMimeDatabase>
#include <QTimer>

using namespace Vesk;

MimeTypeFinderJob::MimeTypeFinderJob(const QUrl &url, QObject *parent)
    : ZCompositeJob(parent)
    , d(new MimeTypeFinderJobPrivate(url, this))
{
    setCapabilities(Killable);
}

MimeTypeFinderJob::~MimeTypeFinderJob() = default;

void MimeTypeFinderJob::start()
{
    // A second call would start another subjob beside the first, so it is ignored.
    if (d->m_started) {
        return;
    }
    d->m_started = true;
    if (!d->m_url.isValid() || d->m_url.scheme().isEmpty()) {
        // An invalid QUrl has no text to display, so its parse error is shown instead. A valid URL
        // without a scheme, such as "folder/file", is shown as it is.
        const QString shown = d->m_url.isValid() ? d->m_url.toDisplayString() : d->m_url.errorString();
        setError(ERR_MALFORMED_URL);
        setErrorText(i18n("Malformed URL\n%1", shown));
        emitResult();
        return;
    }
    if (ZProtocolManager::supportsListing(d->m_url)) {
        d->statFile();
    } else {
        d->scanFileWithGet();
    }
}

void MimeTypeFinderJob::setFollowRedirections(bool follow)
{
    d->m_followRedirections = follow;
}

void MimeTypeFinderJob::setSuggestedFileName(const QString &suggestedFileName)
{
    d->m_suggestedFileName = suggestedFileName;
}

QString MimeTypeFinderJob::suggestedFileName() const
{
    return d->m_suggestedFileName;
}

QString MimeTypeFinderJob::mimeType() const
{
    return d->m_mimeType;
}

void MimeTypeFinderJob::setAuthenticationPromptEnabled(bool enable)
{
    d->m_authenticationPromptEnabled = enable;
}

bool MimeTypeFinderJob::isAuthenticationPromptEnabled() const
{
    return d->m_authenticationPromptEnabled;
}

bool MimeTypeFinderJob::doKill()
{
    // Copied first: a subjob that goes away leaves the list.
    const QList<ZJob *> running = subjobs();
    for (ZJob *job : running) {
        job->kill(ZJob::Quietly);
    }
    clearSubjobs();
    return true;
}

// Errors are not passed on from here, which lets statResult() and getResult() treat ERR_NO_CONTENT
// as a normal end.
void MimeTypeFinderJob::slotResult(ZJob *job)
{
    removeSubjob(job);
}

// Does not register the subjob: the caller connects its handlers afterwards and then calls
// addSubjob(). The prompt setting is read here, once for each subjob.
void MimeTypeFinderJobPrivate::adopt(Job *job)
{
    if (!m_authenticationPromptEnabled) {
        job->addMetaData(QStringLiteral("no-auth-prompt"), QStringLiteral("true"));
    }
    // The finder's creator decides what the user sees of its failure.
    job->setUiDelegate(nullptr);
}

void MimeTypeFinderJobPrivate::statFile()
{
    StatJob *job = Vesk::statDetails(m_url, StatJob::SourceSide, StatBasic | StatResolveSymlink | StatMimeType, HideProgress);
    adopt(job);
    // Connected before addSubjob(): the composite's own handler lets go of
    // the subjob, cutting every connection to the finder, ours included.
    QObject::connect(job, &ZJob::result, q, [this, job]() {
        statResult(job);
    });
    q->addSubjob(job);
}

void MimeTypeFinderJobPrivate::statResult(StatJob *job)
{
    if (q->isFinished()) {
        return;
    }
    if (job->error()) {
        // No content is not a failure: the job ends without an error and with an empty type.
        if (job->error() != ERR_NO_CONTENT) {
            q->setError(job->error());
            q->setErrorText(buildErrorString(job->error(), job->errorText()));
        }
        q->emitResult();
        return;
    }
    // Taken over before the local path is looked at, so that a later get reads from the redirected
    // place.
    if (m_followRedirections) {
        m_url = job->url();
    }
    // mostLocalUrl() takes UDS_LOCAL_PATH only from ":local" protocols; any
    // other worker naming a local file is ignored (and logged).
    const QUrl local = job->mostLocalUrl();
    // When the local URL is just the job's own URL there is nothing to replace.
    if (local.isLocalFile() && local != job->url()) {
        m_url = local;
    }

    const UDSEntry &entry = job->statResult();
    m_mimeType = entry.stringValue(UDSEntry::UDS_MIME_TYPE);
    if (!m_mimeType.isEmpty()) {
        q->emitResult();
        return;
    }
    // Checked after the worker's own type, so a folder for which the worker names a more specific
    // type keeps it.
    if (entry.isDir()) {
        m_mimeType = QStringLiteral("inode/directory");
        q->emitResult();
        return;
    }
    // The get starts from the event loop, after the stat's result handlers have returned. The job
    // may be killed in between, hence the second isFinished() check; if it is deleted, its role as
    // context cancels the timer.
    QTimer::singleShot(0, q, [this]() {
        if (!q->isFinished()) {
            scanFileWithGet();
        }
    });
}

void MimeTypeFinderJobPrivate::scanFileWithGet()
{
    // Tests the current m_url, which may have another scheme than the one start() looked at.
    if (!ZProtocolManager::supportsReading(m_url)) {
        qCWarning(VESK_CORE_LOG) << "No support for reading from" << m_url.scheme();
        q->setError(ERR_CANNOT_READ);
        q->setErrorText(buildErrorString(ERR_CANNOT_READ, m_url.toDisplayString()));
        q->emitResult();
        return;
    }
    TransferJob *job = Vesk::get(m_url, NoReload, HideProgress);
    adopt(job);
    // The type arrives while the get is still running, so this handler normally ends the job and
    // getResult() then returns early.
    QObject::connect(job, &TransferJob::mimeTypeFound, q, [this, job](Job *, const QString &mimeType) {
        mimeTypeAnnounced(job, mimeType);
    });
    QObject::connect(job, &ZJob::result, q, [this, job]() {
        getResult(job);
    });
    q->addSubjob(job);
}

QString MimeTypeFinderJobPrivate::refinedMimeType(const QString &mimeType) const
{
    QMimeDatabase db;
    const QMimeType known = db.mimeTypeForName(mimeType);
    // A known, specific type is kept even if the file name suggests another; the name is consulted
    // only for unknown types and the database's default, "application/octet-stream".
    if (known.isValid() && !known.isDefault()) {
        return mimeType;
    }
    const QString fileName = m_suggestedFileName.isEmpty() ? m_url.fileName(QUrl::FullyDecoded) : m_suggestedFileName;
    if (fileName.isEmpty()) {
        return mimeType;
    }
    // Only the name is matched, so no data is needed: "application/octet-stream" with the file
    // name "report.pdf" becomes "application/pdf".
    const QMimeType byName = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return byName.isValid() ? byName.name() : mimeType;
}

void MimeTypeFinderJobPrivate::mimeTypeAnnounced(TransferJob *job, const QString &mimeType)
{
    if (q->isFinished()) {
        return;
    }
    m_mimeTypeAnnounced = true;
    if (m_followRedirections) {
        m_url = job->url();
    }
    // An empty type is logged but does not fail the job, because the file name may still yield
    // one.
    if (mimeType.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "get() didn't emit a MIME type! Probably a Vesk worker bug, please check the implementation of" << m_url.scheme();
    }
    m_mimeType = refinedMimeType(mimeType);
    if (m_suggestedFileName.isEmpty()) {
        m_suggestedFileName = job->queryMetaData(QStringLiteral("content-disposition-filename"));
    }
    q->emitResult();
}

void MimeTypeFinderJobPrivate::getResult(TransferJob *job)
{
    if (q->isFinished()) {
        return;
    }
    if (job->error()) {
        if (job->error() != ERR_NO_CONTENT) {
            q->setError(job->error());
            q->setErrorText(job->errorString());
        }
        q->emitResult();
        return;
    }
    // The get succeeded but named no type, so there is nothing to return and the job must fail
    // explicitly.
    if (!m_mimeTypeAnnounced) {
        qCWarning(VESK_CORE_LOG) << "Vesk::get didn't emit a mimetype! Please fix the Vesk worker for URL" << m_url;
        q->setError(ERR_INTERNAL);
        q->setErrorText(i18n("Unable to determine the type of file for %1", m_url.toDisplayString()));
    }
    q->emitResult();
}
