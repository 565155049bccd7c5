/*
 * Lists a folder through a worker and, when recursive, opens a subjob for each subfolder it
 * accepts. Batches from the worker reach slotListEntries, which first creates those subjobs and
 * then emits the batch, filtered and renamed where needed. A subjob puts its relative path in
 * front of the names itself, and its parents merely re-emit what it sends, so entries climb to the
 * top job unchanged. A redirection is noted while the listing runs and followed when it finishes.
 * The result waits for the job's own listing and for its subjobs.
 */
#include "listjob.h"
#include "listjob_p.h"

#include "commands.h"
#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "slave.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zjobtrackerinterface.h"
#include "zurlauthorized.h"

#include <QTimer>

using namespace Vesk;

namespace
{
bool isDotOrDotDot(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

bool isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

// A name that would become more than one path component once a recursive
// listing puts the folder path in front of it.
bool isPathComponent(const QString &name)
{
    return !name.contains(QLatin1Char('/'));
}

// The name of the last path segment, a trailing slash aside. Unlike
// QUrl::fileName(), it keeps an encoded "/" inside the segment, so that
// the caller can see it.
QString lastSegmentName(const QUrl &url)
{
    const QString path = url.adjusted(QUrl::StripTrailingSlash).path(QUrl::FullyEncoded);
    // Decoding comes after the cut: "/a/b%2Fc/" gives the segment "b%2Fc" and then "b/c", which
    // isPathComponent() refuses. Decoding first would yield a plausible "c".
    return QUrl::fromPercentEncoding(path.midRef(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
}

QUrl folderKey(const QUrl &url)
{
    // Makes spellings such as "/a/b/" and "/a/./b" compare equal in the check for loops.
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
}
}

ListJobPrivate::ListJobPrivate(const QUrl &url, bool recursive, const QString &prefix, const QString &displayPrefix, bool includeHidden)
    : SimpleJobPrivate(url, CMD_LIST_DIR, QByteArray())
    , recursive(recursive)
    , includeHidden(includeHidden)
    , m_prefix(prefix)
    , m_displayPrefix(displayPrefix)
{
}

ListJobPrivate::~ListJobPrivate() = default;

ListJob *ListJobPrivate::newJobNoUi(const QUrl &url, bool recursive, const QString &prefix, const QString &displayPrefix, bool includeHidden)
{
    return new ListJob(*new ListJobPrivate(url, recursive, prefix, displayPrefix, includeHidden));
}

ListJob *ListJobPrivate::newJob(const QUrl &url, bool recursive, bool includeHidden, JobFlags flags)
{
    // The null prefix marks the top job. Subjobs come from newJobNoUi() directly, so they get no
    // delegate and no tracker entry here.
    ListJob *job = newJobNoUi(url, recursive, QString(), QString(), includeHidden);
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    return job;
}

void ListJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(ListJob);
    if (!(extraFlags & EF_ListJobUnrestricted) && !ZUrlAuthorized::authorizeUrlAction(QStringLiteral("list"), m_url, m_url)) {
        q->setError(ERR_ACCESS_DENIED);
        q->setErrorText(m_url.toDisplayString());
        // Finishing from the event loop keeps the job from ending inside this call; the worker is
        // never given the command.
        QTimer::singleShot(0, q, &ListJob::slotFinished);
        return;
    }
    // Total sizes reach the job through the simple job's own connection.
    connectWorker(slave, &SlaveInterface::listEntries, q, [this](const UDSEntryList &list) {
        slotListEntries(list);
    });
    connectWorker(slave, &SlaveInterface::redirection, q, [this](const QUrl &url) {
        slotRedirection(url);
    });
    SimpleJobPrivate::startOnWorker(slave);
}

void ListJobPrivate::startSubJob(const UDSEntry &entry)
{
    Q_Q(ListJob);
    const QString name = entry.stringValue(UDSEntry::UDS_NAME);
    const QString urlText = entry.stringValue(UDSEntry::UDS_URL);
    QUrl itemURL;
    QString fileName;
    if (!urlText.isEmpty()) {
        itemURL = QUrl(urlText, QUrl::TolerantMode);
        // The prefix for the subfolder's entries then follows the URL's last segment, which may
        // differ from UDS_NAME.
        fileName = lastSegmentName(itemURL);
    } else {
        itemURL = m_url;
        const QString path = itemURL.path(QUrl::FullyDecoded);
        if (path.isEmpty()) {
            itemURL.setPath(name, QUrl::DecodedMode);
        } else if (path.endsWith(QLatin1Char('/'))) {
            itemURL.setPath(path + name, QUrl::DecodedMode);
        } else {
            // Decoded mode on both sides keeps a percent sign in a name literal: a folder called
            // "x%41" stays that and does not become "xA".
            itemURL.setPath(path + QLatin1Char('/') + name, QUrl::DecodedMode);
        }
        fileName = name;
    }

    if (isDotOrDotDot(fileName) || (!includeHidden && isHiddenName(fileName))) {
        return;
    }
    if (fileName.isEmpty() || !isPathComponent(fileName) || !isPathComponent(name)) {
        qCWarning(VESK_CORE_LOG) << "Not descending into" << name << "in" << m_url << ": the name is not one path component";
        return;
    }
    // The worker names where the subfolder is; it must not send the
    // listing, and whatever is built on it, to another server or protocol.
    if (itemURL.scheme() != m_url.scheme() || itemURL.host() != m_url.host() || itemURL.port() != m_url.port()) {
        qCWarning(VESK_CORE_LOG) << "Not descending into" << itemURL << "from" << m_url << ": another protocol or host";
        return;
    }
    // Checked for each subfolder even if this job is unrestricted, since that flag is not handed
    // down.
    if (!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("list"), m_url, itemURL)) {
        qCWarning(VESK_CORE_LOG) << "Listing" << itemURL << "from" << m_url << "REJECTED!";
        return;
    }
    QVector<QUrl> listedFolders = m_listedFolders;
    // The list holds the folders from the top down to this one. Each subjob gets its own extended
    // copy, so siblings do not block each other, but an entry below "/a" whose URL leads back to
    // "/a" is refused.
    if (listedFolders.isEmpty()) {
        listedFolders.append(folderKey(m_url));
    }
    const QUrl key = folderKey(itemURL);
    if (listedFolders.contains(key)) {
        qCWarning(VESK_CORE_LOG) << "Not descending into" << itemURL << "from" << m_url << ": it is being listed above";
        return;
    }
    listedFolders.append(key);

    QString displayName = entry.stringValue(UDSEntry::UDS_DISPLAY_NAME);
    if (displayName.isEmpty()) {
        displayName = fileName;
    }
    // With the top at "/a", folder "b" gets the prefix "b/" and its subfolder "c" gets "b/c/". The
    // prefix is never null here, which is how a subjob knows it is not the top.
    ListJob *job = newJobNoUi(itemURL, true, m_prefix + fileName + QLatin1Char('/'), m_displayPrefix + displayName + QLatin1Char('/'), includeHidden);
    job->d_func()->m_listedFolders = std::move(listedFolders);
    QObject::connect(job, &ListJob::entries, q, [q](Job *, const UDSEntryList &list) {
        Q_EMIT q->entries(q, list);
    });
    QObject::connect(job, &ListJob::subError, q, [q](ListJob *, ListJob *failed) {
        Q_EMIT q->subError(q, failed);
    });
    // Registering the subjob holds back this job's result until slotResult() has removed it.
    q->addSubjob(job);
}

UDSEntryList ListJobPrivate::filtered(const UDSEntryList &list) const
{
    // Tests for null rather than empty, matching the null QString that newJob() passes.
    const bool topJob = m_prefix.isNull();
    UDSEntryList result;
    result.reserve(list.size());
    for (const UDSEntry &entry : list) {
        const QString name = entry.stringValue(UDSEntry::UDS_NAME);
        // A subjob drops "." and ".." even when hidden names are wanted, as they would show up as
        // "b/." and "b/..". Names containing a slash are dropped only in recursive listings.
        if ((!topJob && isDotOrDotDot(name)) || (!includeHidden && isHiddenName(name)) || (recursive && !isPathComponent(name))) {
            continue;
        }
        QString displayName = entry.stringValue(UDSEntry::UDS_DISPLAY_NAME);
        if (displayName.isEmpty()) {
            displayName = name;
        }
        UDSEntry renamed = entry;
        if (!topJob) {
            // In the subjob with prefix "b/", the entry "c" becomes "b/c"; the display name is
            // built the same way from the display prefix.
            renamed.replace(UDSEntry::UDS_NAME, m_prefix + name);
        }
        renamed.replace(UDSEntry::UDS_DISPLAY_NAME, m_displayPrefix + displayName);
        result.append(std::move(renamed));
    }
    return result;
}

void ListJobPrivate::slotListEntries(const UDSEntryList &list)
{
    Q_Q(ListJob);
    // Counts the entries of this job's own folder as received, before filtering; those of
    // subfolders are not added.
    m_processedEntries += quint32(list.count());
    q->setProcessedAmount(ZJob::Bytes, m_processedEntries);

    if (recursive) {
        for (const UDSEntry &entry : list) {
            // Links are skipped, so a link to a parent folder cannot make the listing loop. This
            // runs on the unfiltered batch, which is why startSubJob() repeats the name checks.
            if (entry.isDir() && !entry.isLink()) {
                startSubJob(entry);
            }
        }
    }

    if (m_prefix.isNull() && includeHidden) {
        if (!recursive) {
            Q_EMIT q->entries(q, list);
            return;
        }
        // The top of a recursive listing passes its batches on as they are,
        // but names that are not one path component would read as paths
        // below other folders.
        const bool allComponents = std::all_of(list.cbegin(), list.cend(), [](const UDSEntry &entry) {
            return isPathComponent(entry.stringValue(UDSEntry::UDS_NAME));
        });
        if (allComponents) {
            Q_EMIT q->entries(q, list);
            return;
        }
        UDSEntryList kept;
        kept.reserve(list.size());
        std::copy_if(list.cbegin(), list.cend(), std::back_inserter(kept), [](const UDSEntry &entry) {
            return isPathComponent(entry.stringValue(UDSEntry::UDS_NAME));
        });
        // The batch goes out even if nothing was kept, so receivers must accept an empty list; the
        // filtered batch below can be empty too.
        Q_EMIT q->entries(q, kept);
        return;
    }
    Q_EMIT q->entries(q, filtered(list));
}

void ListJobPrivate::slotRedirection(const QUrl &url)
{
    Q_Q(ListJob);
    // A refused target leaves m_redirectionURL untouched, so slotFinished() does not act on it.
    if (!admitRedirection(url, IgnoreRefusedRedirection)) {
        return;
    }
    m_redirectionURL = url;
    Q_EMIT q->redirection(q, m_redirectionURL);
}

ListJob::ListJob(ListJobPrivate &dd)
    : SimpleJob(dd)
{
    Q_D(ListJob);
    // The private constructor handed over empty arguments; the URL is packed here, before the job
    // can start.
    d->m_packedArgs = WorkerProtocol::packUrl(d->m_url);
}

ListJob::~ListJob() = default;

const QUrl &ListJob::redirectionUrl() const
{
    // Refers to the job's own member, so copy it if it must outlive the job or a later
    // redirection.
    return d_func()->m_redirectionURL;
}

void ListJob::setUnrestricted(bool unrestricted)
{
    // Has effect only if called before startOnWorker(), where the flag is read.
    Q_D(ListJob);
    if (unrestricted) {
        d->extraFlags |= JobPrivate::EF_ListJobUnrestricted;
    } else {
        d->extraFlags &= ~JobPrivate::EF_ListJobUnrestricted;
    }
}

void ListJob::slotFinished()
{
    Q_D(ListJob);
    // A true return means the redirection has taken over, and the base class must not see this
    // finish as the end of the job.
    if (d->followUrlRedirection(&d->m_redirectionURL, [this, d]() {
            Q_EMIT permanentRedirection(this, d->m_url, d->m_redirectionURL);
        })) {
        return;
    }
    SimpleJob::slotFinished();
}

void ListJob::slotMetaData(const MetaData &metaData)
{
    SimpleJob::slotMetaData(metaData);
}

void ListJob::slotResult(ZJob *job)
{
    Q_D(ListJob);
    // The error is passed on as a signal and not copied to this job, so the remaining folders are
    // still listed. It is emitted before the subjob is removed.
    if (job->error()) {
        // Every subjob is a listing of a subfolder.
        Q_EMIT subError(this, static_cast<ListJob *>(job));
    }
    removeSubjob(job);
    // While this job's own listing is queued or running, its finish emits
    // the result once the last subjob is gone.
    if (!hasSubjobs() && !d->m_slave && d->m_schedSerial == 0) {
        emitResult();
    }
}

ListJob *Vesk::listDir(const QUrl &url, JobFlags flags, bool includeHidden)
{
    return ListJobPrivate::newJob(url, false, includeHidden, flags);
}

ListJob *Vesk::listRecursive(const QUrl &url, JobFlags flags, bool includeHidden)
{
    // Only the flag differs from listDir(): it makes slotListEntries() open subjobs and drop names
    // containing a slash.
    return ListJobPrivate::newJob(url, true, includeHidden, flags);
}
