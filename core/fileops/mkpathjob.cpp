/*
 * Creates the missing folders of a path from the top down, with one mkdir subjob at a time. The
 * constructor splits the path into m_currentUrl, the part taken to exist, and m_missingComponents,
 * the rest. start() appends the component at the cursor and launches its mkdir; slotResult()
 * advances the cursor and calls start() again until none are left.
 */
#include "mkpathjob.h"
#include "mkpathjob_p.h"

#include "jobuidelegatefactory.h"
#include "mkdirjob.h"
#include "jobtracker.h"
#include "veskerror.h"
#include "zjobtrackerinterface.h"

#include <QFileInfo>
#include <QTimer>

namespace Vesk
{
namespace
{
QString appendedPath(const QString &path, const QString &component)
{
    return path.endsWith(QLatin1Char('/')) ? path + component : path + QLatin1Char('/') + component;
}
}

// For "/a/b/c" with the base "/a/x/c", only "a" is shared: m_currentUrl becomes "/a" and "b" and
// "c" remain to be made. Empty parts are skipped, so doubled or trailing slashes add no component.
MkpathJobPrivate::MkpathJobPrivate(const QUrl &url, const QUrl &baseUrl)
    : m_currentUrl(url)
    , m_missingComponents(url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
{
    const QStringList baseComponents = baseUrl.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    m_currentUrl.setPath(QStringLiteral("/"));

    // The shared part ends at the first difference, even where later
    // components match again.
    int shared = 0;
    while (shared < m_missingComponents.size() && shared < baseComponents.size()
           && m_missingComponents.at(shared) == baseComponents.at(shared)) {
        m_currentUrl.setPath(appendedPath(m_currentUrl.path(QUrl::FullyDecoded), m_missingComponents.at(shared)));
        ++shared;
    }
    m_missingComponents.erase(m_missingComponents.begin(), m_missingComponents.begin() + shared);

    // Folders that are there already cost no worker command.
    if (m_currentUrl.isLocalFile()) {
        int existing = 0;
        while (existing < m_missingComponents.size()) {
            const QString candidate = appendedPath(m_currentUrl.toLocalFile(), m_missingComponents.at(existing));
            // Stops at the first component that is not a folder. A plain file in the way also
            // stops it and stays in the list, so the mkdir meets it and reports the error.
            if (!QFileInfo(candidate).isDir()) {
                break;
            }
            m_currentUrl.setPath(candidate);
            ++existing;
        }
        m_missingComponents.erase(m_missingComponents.begin(), m_missingComponents.begin() + existing);
    }
}

MkpathJob *MkpathJobPrivate::newJob(const QUrl &url, const QUrl &baseUrl, JobFlags flags)
{
    auto *job = new MkpathJob(*new MkpathJobPrivate(url, baseUrl));
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    if (!(flags & NoPrivilegeEscalation)) {
        job->d_func()->privilegeExecutionEnabled = true;
        job->d_func()->operationType = OpCreateFolder;
    }
    return job;
}

void MkpathJobPrivate::start()
{
    Q_Q(MkpathJob);
    if (q->isFinished()) {
        return;
    }
    // start() runs once per component, but the total is set on the first pass only. That happens
    // before the end check, so a path with nothing missing reports a total of 0.
    if (m_componentCursor == 0) {
        q->setTotalAmount(ZJob::Directories, m_missingComponents.size());
    }
    if (m_componentCursor >= m_missingComponents.size()) {
        q->emitResult();
        return;
    }
    // m_currentUrl grows by one component each time and names the folder being made until
    // slotResult() announces it.
    m_currentUrl.setPath(appendedPath(m_currentUrl.path(QUrl::FullyDecoded), m_missingComponents.at(m_componentCursor)));
    MkdirJob *job = Vesk::mkdir(m_currentUrl);
    job->setParentJob(q);
    q->addSubjob(job);
    q->setProcessedAmount(ZJob::Directories, q->processedAmount(ZJob::Directories) + 1);
}

MkpathJob::MkpathJob(MkpathJobPrivate &dd)
    : Job(dd)
{
    // Delayed so that newJob() can finish setting up the job and the caller can connect, even when
    // there is nothing to make and start() ends the job at once.
    QTimer::singleShot(0, this, [this]() {
        d_func()->start();
    });
}

MkpathJob::~MkpathJob() = default;

void MkpathJob::slotResult(ZJob *job)
{
    Q_D(MkpathJob);
    // An existing folder counts as success, since the path may already be there or be created
    // meanwhile by someone else.
    if (job->error() && job->error() != ERR_FOLDER_ALREADY_EXISTS) {
        Job::slotResult(job);
        return;
    }
    removeSubjob(job);
    Q_EMIT directoryCreated(d->m_currentUrl);
    // Must precede start(), which reads the cursor to pick the next component. With four
    // components, the first one done gives 1 of 4, or 25 percent.
    ++d->m_componentCursor;
    emitPercent(d->m_componentCursor, d->m_missingComponents.size());
    d->start();
}

MkpathJob *mkpath(const QUrl &url, const QUrl &baseUrl, JobFlags flags)
{
    return MkpathJobPrivate::newJob(url, baseUrl, flags);
}
}
