/*
 * Works through the sources in three phases: they are sorted into m_files, m_symlinks and
 * m_folders, then files and links are removed, then folders from the back of their list. Once
 * removal starts, one item is in flight at a time, and its answer, a signal of the I/O worker or a
 * subjob's result in slotResult(), starts the next. The lists, counters and cursor belong to the
 * job's thread; the I/O thread gets only copies of URLs. Every road to the end passes through
 * end(), whose m_ended flag makes late answers start nothing.
 */
#include "deletejob.h"
#include "deletejob_p.h"

#include "jobtracker.h"
#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "listedurls_p.h"
#include "listjob.h"
#include "resolvelocalurls.h"
#include "simplejob.h"
#include "statjob.h"
#include "storedtransferjob.h"
#include "transferjob.h"
#include "vesk_global.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zcoredirlister.h"
#include "zdirwatch.h"
#include "zfileitem.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"
#include "zprotocolmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace Vesk
{
namespace
{
using ListedUrls::isInside;
using ListedUrls::isRelativePath;
using ListedUrls::withoutTrailingSlashes;

// Gives a folder one spelling, so that "/tmp/a/" and "/tmp/a" are the same entry in
// m_parentFolders and m_stoppedFolders. The root "/" is a single character and is kept as it is.
QString localFolderPath(const QUrl &url)
{
    const QString path = url.toLocalFile();
    return path.size() > 1 ? withoutTrailingSlashes(path) : path;
}
}

void DeleteJobIOWorker::rmfile(const QUrl &url, bool isLink)
{
    // Tested once, before the removal: one already past this point is completed and answered,
    // which is why the receivers test m_ended themselves.
    if (m_cancelled.load()) {
        return;
    }
    // On a symbolic link this removes the link, not its target. isLink travels along so that
    // fileRemoved() knows which list to shorten.
    Q_EMIT rmfileResult(QFile::remove(url.toLocalFile()), isLink);
}

void DeleteJobIOWorker::rmdir(const QUrl &url)
{
    if (m_cancelled.load()) {
        return;
    }
    // Removes only an empty folder; a folder with contents answers false, and folderRemoved() then
    // takes the other road.
    Q_EMIT rmddirResult(QDir().rmdir(url.toLocalFile()));
}

DeleteJobPrivate::DeleteJobPrivate(const QList<QUrl> &sources)
    : m_sources(sources)
{
}

DeleteJobPrivate::~DeleteJobPrivate()
{
    // Cancels the worker first, so that a removal request still queued does nothing while the
    // thread winds down.
    end();
    if (m_ioThread) {
        // The order matters: quit() ends the event loop, wait() lasts until the thread has
        // stopped, and only a stopped QThread may be deleted. The worker is not deleted here; the
        // thread's finished signal does that.
        m_ioThread->quit();
        m_ioThread->wait();
        delete m_ioThread;
    }
}

DeleteJob *DeleteJobPrivate::newJob(const QList<QUrl> &sources, JobFlags flags)
{
    // The constructor only schedules the start, so everything set up below is in place before the
    // first source is looked at.
    auto *job = new DeleteJob(*new DeleteJobPrivate(sources));
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    if (!(flags & NoPrivilegeEscalation)) {
        job->d_func()->privilegeExecutionEnabled = true;
        job->d_func()->operationType = OpDeleteFiles;
    }
    if (JobUiDelegateExtension *extension = job->uiDelegateExtension()) {
        // Deleted URLs leave the clipboard; the updater lives on as a child of the job.
        extension->createClipboardUpdater(job, JobUiDelegateExtension::RemoveContent);
    }
    return job;
}

// Advances m_nextSource as far as it can without waiting, then starts one stat, whose result in
// slotResult() calls this again. With no source left it ends the classification, unless listings
// still run.
void DeleteJobPrivate::classifyNextSource()
{
    Q_Q(DeleteJob);
    if (m_ended) {
        return;
    }
    for (;;) {
        if (m_nextSource >= m_sources.size()) {
            // Listings run beside the stats and may outlast them. In that case slotResult() ends
            // the classification when the last one is done.
            if (!q->hasSubjobs()) {
                endClassification();
            }
            return;
        }
        m_currentUrl = m_sources.at(m_nextSource);
        if (ZProtocolManager::supportsDeleting(m_currentUrl)) {
            break;
        }
        // The cursor moves before the signal, since a receiver may delete the job. The guard is
        // tested before m_ended because that flag goes with the job.
        ++m_nextSource;
        QPointer<DeleteJob> guard(q);
        Q_EMIT q->warning(q, buildErrorString(ERR_CANNOT_DELETE, m_currentUrl.toDisplayString()));
        if (!guard || m_ended) {
            return;
        }
    }
    m_phase = Classifying;

    // What a directory lister of the process holds needs no stat.
    while (m_nextSource < m_sources.size()) {
        m_currentUrl = m_sources.at(m_nextSource);
        const ZFileItem item = ZCoreDirLister::cachedItemForUrl(m_currentUrl);
        if (item.isNull()) {
            break;
        }
        addClassifiedSource(item.isDir(), item.isLink());
        ++m_nextSource;
    }
    // QFileInfo::isDir() follows links, so a link to a folder yields true for both questions, and
    // addClassifiedSource() files it as a link. A path that does not exist yields false for both
    // and lands in m_files.
    if (!vesk_resolve_local_urls) {
        while (m_nextSource < m_sources.size() && m_sources.at(m_nextSource).isLocalFile()) {
            m_currentUrl = m_sources.at(m_nextSource);
            const QFileInfo info(m_currentUrl.toLocalFile());
            addClassifiedSource(info.isDir(), info.isSymLink());
            ++m_nextSource;
        }
    }
    // With the cursor at the end, this call goes straight to the end test at the top, so it nests
    // only once. For three local files, it finds the cursor at 3 of 3 and, with no listing
    // running, starts the removal.
    if (m_nextSource >= m_sources.size()) {
        classifyNextSource();
        return;
    }
    m_currentUrl = m_sources.at(m_nextSource);
    // The cursor stays on this source until the stat answers, and m_currentUrl must not change
    // meanwhile: addClassifiedSource() takes the URL from there.
    q->addSubjob(statDetails(m_currentUrl, StatJob::SourceSide, StatBasic, HideProgress));
}

// Files m_currentUrl under its kind. A link counts as a link even when it points to a folder, so
// its target is neither listed nor removed.
void DeleteJobPrivate::addClassifiedSource(bool isDir, bool isLink)
{
    Q_Q(DeleteJob);
    const bool local = m_currentUrl.isLocalFile();
    if (isDir && !isLink) {
        // Appended before its listing delivers anything, so the folder stands ahead of its
        // subfolders and is removed after them.
        m_folders.append(m_currentUrl);
        if (local) {
            stopWatching(localFolderPath(m_currentUrl));
        }
        if (!ZProtocolManager::canDeleteRecursive(m_currentUrl)) {
            ListJob *job = listRecursive(m_currentUrl, HideProgress, true);
            job->addMetaData(QStringLiteral("details"), QStringLiteral("0"));
            job->addMetaData(QStringLiteral("statDetails"), QStringLiteral("1"));
            job->setUnrestricted(true);
            QObject::connect(job, &ListJob::entries, q, [this](Job *listing, const UDSEntryList &entries) {
                addListedEntries(static_cast<ListJob *>(listing), entries);
            });
            q->addSubjob(job);
        }
    } else if (isLink) {
        m_symlinks.append(m_currentUrl);
    } else {
        m_files.append(m_currentUrl);
    }
    // Parents are only collected here, and the set keeps one entry for many files of one folder.
    // Their watching goes on until endClassification(), just before the first removal.
    if (local) {
        m_parentFolders.insert(localFolderPath(upUrl(m_currentUrl)));
    }
}

// Sorts one batch of a recursive listing into the three lists. An entry's own URL takes precedence
// over its name, but a name that is refused rules the entry out whatever its URL says. Folders are
// appended in listing order, which removeNextFolder() relies on when it goes backwards.
void DeleteJobPrivate::addListedEntries(ListJob *job, const UDSEntryList &entries)
{
    Q_Q(DeleteJob);
    if (m_ended) {
        return;
    }
    const QUrl folder = job->url();
    const QString folderPath = folder.path(QUrl::FullyDecoded);
    int skipped = 0;
    QString firstSkipped;
    for (const UDSEntry &entry : entries) {
        const QString name = entry.stringValue(UDSEntry::UDS_NAME);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        const QString urlText = entry.stringValue(UDSEntry::UDS_URL);
        QUrl url;
        bool inside = isRelativePath(name);
        if (inside && !urlText.isEmpty()) {
            url = QUrl(urlText, QUrl::TolerantMode);
            inside = isInside(url, folder);
        } else if (inside) {
            // The name is joined to the listed folder: "docs/a.txt" in /tmp/x becomes
            // /tmp/x/docs/a.txt. DecodedMode takes a percent sign literally, so a file named
            // "a%20b" is not mistaken for "a b".
            url = folder;
            if (folderPath.isEmpty()) {
                url.setPath(name, QUrl::DecodedMode);
            } else if (folderPath.endsWith(QLatin1Char('/'))) {
                url.setPath(folderPath + name, QUrl::DecodedMode);
            } else {
                url.setPath(folderPath + QLatin1Char('/') + name, QUrl::DecodedMode);
            }
        }
        if (!inside) {
            qCWarning(VESK_CORE_LOG) << "Not deleting" << name << urlText << "listed in" << folder << ": it does not name an item inside that folder";
            // Keeps the first refused entry as the example for the warning, which is given once
            // per batch rather than once per entry.
            if (!skipped++) {
                firstSkipped = urlText.isEmpty() ? name : urlText;
            }
            continue;
        }
        // Asked before isDir(), so that a link to a folder is never queued as a folder.
        if (entry.isLink()) {
            m_symlinks.append(url);
        } else if (entry.isDir()) {
            m_folders.append(url);
        } else {
            m_files.append(url);
        }
    }
    if (skipped) {
        Q_EMIT q->warning(q,
                          i18np("The listing of %2 named %3, which is not inside that folder; it was not deleted.",
                                "The listing of %2 named %1 items that are not inside that folder, %3 the first; they were not deleted.",
                                skipped,
                                folder.toDisplayString(),
                                firstSkipped));
    }
}

void DeleteJobPrivate::endClassification()
{
    // Fixed from here on, as the lists shrink during removal. With 3 files, 1 link and 2 folders
    // it is 6, and the percentage after the first 3 files is that of 3 in 6. A folder that was not
    // listed counts as one.
    m_total = m_files.size() + m_symlinks.size() + m_folders.size();
    // Must run while m_phase is still Classifying, the only phase in which the total amounts are
    // set.
    reportProgress();
    for (const QString &folder : qAsConst(m_parentFolders)) {
        stopWatching(folder);
    }
    m_phase = RemovingFiles;
    removeNextFile();
}

// Starts the removal of one item, files before links. A local item stays at the head of its list
// until the worker has answered; an item given to a subjob leaves it at once.
void DeleteJobPrivate::removeNextFile()
{
    if (m_ended) {
        return;
    }
    if (m_files.isEmpty() && m_symlinks.isEmpty()) {
        m_phase = RemovingFolders;
        removeNextFolder();
        return;
    }
    const bool isLink = m_files.isEmpty();
    m_currentUrl = isLink ? m_symlinks.first() : m_files.first();
    if (!m_currentUrl.isLocalFile()) {
        removeFileBySubjob(m_currentUrl, isLink);
        return;
    }
    DeleteJobIOWorker *worker = ioWorker();
    const QUrl url = m_currentUrl;
    // Queued, so the lambda runs in the worker's thread. It holds copies and never touches the
    // job's members.
    QMetaObject::invokeMethod(
        worker,
        [worker, url, isLink]() {
            worker->rmfile(url, isLink);
        },
        Qt::QueuedConnection);
}

// A success is counted and dropped from its list here. After a failure, removeFileBySubjob() drops
// the item and slotResult() counts it, so no item is counted twice.
void DeleteJobPrivate::fileRemoved(bool succeeded, bool isLink)
{
    // An answer that was on its way when the job ended starts nothing.
    if (m_ended) {
        return;
    }
    if (!succeeded) {
        removeFileBySubjob(m_currentUrl, isLink);
        return;
    }
    ++m_processedFiles;
    (isLink ? m_symlinks : m_files).removeFirst();
    removeNextFile();
}

void DeleteJobPrivate::removeFileBySubjob(const QUrl &url, bool isLink)
{
    Q_Q(DeleteJob);
    Job *job = nullptr;
    const QString scheme = url.scheme();
    // Compares prefixes, so "https" and "webdavs" are covered too.
    if (scheme.startsWith(QLatin1String("webdav"), Qt::CaseInsensitive) || scheme.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        job = http_delete(url, HideProgress);
    } else {
        job = file_delete(url, HideProgress);
        job->setParentJob(q);
    }
    (isLink ? m_symlinks : m_files).removeFirst();
    q->addSubjob(job);
}

void DeleteJobPrivate::removeNextFolder()
{
    if (m_ended) {
        return;
    }
    if (m_folders.isEmpty()) {
        finish();
        return;
    }
    // Taken from the back, so that contents go before their container: /a, /a/b, /a/b/c are
    // removed as /a/b/c, /a/b, /a.
    m_currentUrl = m_folders.last();
    if (!m_currentUrl.isLocalFile()) {
        removeFolderBySubjob(m_currentUrl);
        return;
    }
    DeleteJobIOWorker *worker = ioWorker();
    const QUrl url = m_currentUrl;
    QMetaObject::invokeMethod(
        worker,
        [worker, url]() {
            worker->rmdir(url);
        },
        Qt::QueuedConnection);
}

void DeleteJobPrivate::folderRemoved(bool succeeded)
{
    if (m_ended) {
        return;
    }
    // A folder that still holds something (its protocol deletes folders
    // with their contents, so it was never listed) goes through the worker.
    if (!succeeded) {
        removeFolderBySubjob(m_currentUrl);
        return;
    }
    ++m_processedFolders;
    m_folders.removeLast();
    removeNextFolder();
}

void DeleteJobPrivate::removeFolderBySubjob(const QUrl &url)
{
    Q_Q(DeleteJob);
    SimpleJob *job = Vesk::rmdir(url);
    job->setParentJob(q);
    job->addMetaData(QStringLiteral("recurse"), QStringLiteral("true"));
    // Dropped when the subjob starts; slotResult() adds it to m_processedFolders when the subjob
    // succeeds.
    m_folders.removeLast();
    q->addSubjob(job);
}

// Called by the timer and once by endClassification(). The percentage counts files alone until the
// folders' turn, then adds the folders to them, so it does not fall back when the phase changes.
void DeleteJobPrivate::reportProgress()
{
    Q_Q(DeleteJob);
    Q_EMIT q->deleting(q, m_currentUrl);
    emitDeleting(q, m_currentUrl);
    switch (m_phase) {
    case Classifying:
        q->setTotalAmount(ZJob::Files, m_files.size() + m_symlinks.size());
        q->setTotalAmount(ZJob::Directories, m_folders.size());
        break;
    case RemovingFiles:
        q->setProcessedAmount(ZJob::Files, m_processedFiles);
        q->emitPercent(m_processedFiles, m_total);
        break;
    case RemovingFolders:
        q->setProcessedAmount(ZJob::Directories, m_processedFolders);
        q->emitPercent(m_processedFiles + m_processedFolders, m_total);
        break;
    }
}

void DeleteJobPrivate::finish()
{
    Q_Q(DeleteJob);
    // Comes before the result, so the stopped folders report again by the time a receiver hears
    // that the job is done.
    end();
    m_reportTimer->stop();
    // The last timer report may be up to 200 ms old, so the final amounts are set once more before
    // the result.
    q->setProcessedAmount(ZJob::Directories, m_processedFolders);
    q->setProcessedAmount(ZJob::Files, m_processedFiles);
    q->emitPercent(m_processedFiles + m_processedFolders, m_total);
    q->emitResult();
}

// May run several times, for instance from finish() and again from the destructor: the second call
// finds m_stoppedFolders empty and restarts nothing twice.
void DeleteJobPrivate::end()
{
    m_ended = true;
    if (m_ioWorker) {
        m_ioWorker->cancel();
    }
    if (m_stoppedFolders.isEmpty()) {
        return;
    }
    if (ZDirWatch::exists()) {
        for (const QString &folder : qAsConst(m_stoppedFolders)) {
            ZDirWatch::self()->restartDirScan(folder);
        }
    }
    m_stoppedFolders.clear();
}

void DeleteJobPrivate::stopWatching(const QString &path)
{
    // A folder nobody watches has no reports to stop, and this job must
    // not resume reports that another stopped.
    if (ZDirWatch::exists() && !m_stoppedFolders.contains(path) && ZDirWatch::self()->stopDirScan(path)) {
        m_stoppedFolders.append(path);
    }
}

// Creates the thread and worker for the first local item, so a job with none starts no thread.
DeleteJobIOWorker *DeleteJobPrivate::ioWorker()
{
    Q_Q(DeleteJob);
    if (!m_ioWorker) {
        m_ioThread = new QThread;
        m_ioWorker = new DeleteJobIOWorker;
        m_ioWorker->moveToThread(m_ioThread);
        // The worker has no parent, as moveToThread() requires, so the end of its thread is what
        // deletes it.
        QObject::connect(m_ioThread, &QThread::finished, m_ioWorker, &QObject::deleteLater);
        // With q as the context, the answers are delivered in the job's thread, where the lists
        // may be changed.
        QObject::connect(m_ioWorker, &DeleteJobIOWorker::rmfileResult, q, [this](bool succeeded, bool isLink) {
            fileRemoved(succeeded, isLink);
        });
        QObject::connect(m_ioWorker, &DeleteJobIOWorker::rmddirResult, q, [this](bool succeeded) {
            folderRemoved(succeeded);
        });
        m_ioThread->start(QThread::InheritPriority);
    }
    return m_ioWorker;
}

DeleteJob::DeleteJob(DeleteJobPrivate &dd)
    : Job(dd)
{
    dd.m_reportTimer = new QTimer(this);
    connect(dd.m_reportTimer, &QTimer::timeout, this, [this]() {
        d_func()->reportProgress();
    });
    dd.m_reportTimer->start(200);
    // Starts from the event loop, which gives the caller time to connect to the job. The timer
    // call is dropped if the job is deleted first.
    QTimer::singleShot(0, this, [this]() {
        d_func()->classifyNextSource();
    });
}

DeleteJob::~DeleteJob() = default;

QList<QUrl> DeleteJob::urls() const
{
    // Still the list as given: classification moves a cursor over m_sources and takes nothing out.
    return d_func()->m_sources;
}

bool DeleteJob::doKill()
{
    // Before the base's kill, so that a removal answered meanwhile does not start the next one.
    d_func()->end();
    return Job::doKill();
}

// Receives the end of each subjob, be it a stat, a listing or a removal, and reads its meaning
// from the phase. On an error that ends the job, end() comes first and the base then handles the
// error.
void DeleteJob::slotResult(ZJob *job)
{
    Q_D(DeleteJob);
    // Listings may still end after the job has.
    if (d->m_ended) {
        removeSubjob(job);
        return;
    }
    switch (d->m_phase) {
    case Classifying:
        if (auto *stat = qobject_cast<StatJob *>(job)) {
            if (job->error()) {
                d->end();
                Job::slotResult(job);
                return;
            }
            const UDSEntry entry = stat->statResult();
            // Must precede classifyNextSource(), whose hasSubjobs() test would otherwise still
            // count this stat and leave the classification open.
            removeSubjob(job);
            d->addClassifiedSource(entry.isDir(), entry.isLink());
            ++d->m_nextSource;
            d->classifyNextSource();
            return;
        }
        // A folder that could not be listed is still removed at the end;
        // it may be empty.
        removeSubjob(job);
        // A stat still running counts as a subjob, so only the last of all stats and listings gets
        // through.
        if (!hasSubjobs() && d->m_nextSource >= d->m_sources.size()) {
            d->endClassification();
        }
        return;
    case RemovingFiles:
        if (auto *removal = qobject_cast<Job *>(job)) {
            // Taken before the error test, so a failed removal hands on its metadata as well.
            d->incomingMetaData = removal->metaData();
        }
        if (job->error()) {
            d->end();
            Job::slotResult(job);
            return;
        }
        removeSubjob(job);
        ++d->m_processedFiles;
        d->removeNextFile();
        return;
    case RemovingFolders:
        if (job->error()) {
            d->end();
            Job::slotResult(job);
            return;
        }
        removeSubjob(job);
        ++d->m_processedFolders;
        d->removeNextFolder();
        return;
    }
}

DeleteJob *del(const QUrl &src, JobFlags flags)
{
    return DeleteJobPrivate::newJob(QList<QUrl>{src}, flags);
}

DeleteJob *del(const QList<QUrl> &src, JobFlags flags)
{
    return DeleteJobPrivate::newJob(src, flags);
}
}
