/*
 * Gives an application a filtered, signal-driven view of folders whose items live in one cache
 * shared by the process. Requests such as openUrl() and stop() go to that cache; new items pass
 * through the private object's queues, where the filters sort them, and flushPending() turns the
 * queues into signals. Folders already cached are delivered by a small job from the event loop.
 * Filter setters only record the change, and emitChanges() later reports the difference. A slot
 * may delete the lister, so code that goes on after an emission checks a QPointer first.
 */
#include "zcoredirlister.h"
#include "zcoredirlister_p.h"
#include "zcoredirlistercache_p.h"

#include "job.h"
#include "listjob.h"
#include "veskcoredebug.h"

#include <QMimeDatabase>
#include <QSet>

Q_LOGGING_CATEGORY(VESK_CORE_DIRLISTER_LOG, "brix.vesk.core.dirlister", QtWarningMsg)

namespace
{
bool isDotOrDotDot(const QString &text)
{
    return text == QLatin1String(".") || text == QLatin1String("..");
}
}

// ---------------------------------------------------------------------------
// Cached-items job

ZCoreDirListerCachedItemsJob::ZCoreDirListerCachedItemsJob(ZCoreDirLister *lister, const QUrl &url, bool reload)
    : ZJob(lister)
    , owner(lister)
    , dirUrl(url)
    , reload(reload)
{
    ZCoreDirListerPrivate *d = lister->d.get();
    if (d->cachedJobFor(url)) {
        qCWarning(VESK_CORE_LOG) << "Lister" << lister << "has a cached items job already for" << url;
    }
    d->m_cachedItemsJobs.append(this);
    setAutoDelete(true);
    start();
}

// Queued rather than called directly: the constructor runs start(), and delivering there would
// emit the lister's signals before the caller has the job.
void ZCoreDirListerCachedItemsJob::start()
{
    QMetaObject::invokeMethod(this, &ZCoreDirListerCachedItemsJob::done, Qt::QueuedConnection);
}

void ZCoreDirListerCachedItemsJob::done()
{
    // A kill or the lister's end clears owner, so a call still in the event queue does nothing.
    if (!owner || delivering || isFinished()) {
        return;
    }
    ZCoreDirListerCache *cache = ZCoreDirListerCache::self();
    if (!cache) {
        return;
    }
    delivering = true;
    cache->emitCachedItems(this, owner, dirUrl, reload);
    delivering = false;
    // Killed from a slot of the delivery, or the lister went away: the kill
    // (or the lister's destructor) has already scheduled the deletion.
    if (!owner) {
        return;
    }
    emitResult();
}

// Called from the lister's destructor. Dropping the parent keeps QObject from deleting the job as
// a child while done() may be on the stack, and deleteLater() leaves the deletion to the event
// loop.
void ZCoreDirListerCachedItemsJob::orphan()
{
    owner = nullptr;
    setParent(nullptr);
    deleteLater();
}

bool ZCoreDirListerCachedItemsJob::doKill()
{
    ZCoreDirLister *lister = owner;
    // Cleared before anything else, so that a nested kill returns at once and done() stops after
    // the delivery.
    owner = nullptr;
    if (!lister) {
        return true;
    }
    if (ZCoreDirListerCache *cache = ZCoreDirListerCache::self()) {
        cache->detachCachedItemsJob(this, lister, dirUrl);
    } else {
        lister->d->m_cachedItemsJobs.removeAll(this);
    }
    if (property("_zdlc_silent").toBool()) {
        return true;
    }
    // The signals go from the folder to the whole lister, and each slot may delete the lister,
    // hence the check before the next emission.
    const QUrl url = dirUrl;
    QPointer<ZCoreDirLister> guard(lister);
    Q_EMIT lister->canceled(url);
    if (guard) {
        Q_EMIT lister->listingDirCanceled(url);
    }
    if (guard) {
        Q_EMIT lister->canceled();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Private part

ZCoreDirListerPrivate::ZCoreDirListerPrivate(ZCoreDirLister *qq)
    : q(qq)
{
}

// Leaves the MIME filters out, because items that fail only those are reported separately through
// itemsFilteredByMime.
bool ZCoreDirListerPrivate::isVisible(const ZFileItem &item) const
{
    return (!filters.dirOnlyMode || item.isDir()) && q->matchesFilter(item);
}

bool ZCoreDirListerPrivate::isShown(const ZFileItem &item) const
{
    return isVisible(item) && q->matchesMimeFilter(item);
}

// An item that fails the name, hidden or folder-only test is dropped without a signal; one that
// fails only the MIME test goes to its own queue. Nothing is emitted before flushPending().
void ZCoreDirListerPrivate::queueNewItem(const QUrl &directoryUrl, const ZFileItem &item)
{
    if (!isVisible(item)) {
        return;
    }
    qCDebug(VESK_CORE_DIRLISTER_LOG) << "in" << directoryUrl << "item:" << item.url();
    if (q->matchesMimeFilter(item)) {
        pendingNewItems[directoryUrl].append(item);
    } else {
        pendingMimeFiltered.append(item);
    }
}

void ZCoreDirListerPrivate::queueNewItems(const QUrl &directoryUrl, const ZFileItemList &items)
{
    if (items.isEmpty()) {
        return;
    }
    // The folder's queue is looked up once for the whole batch.
    ZFileItemList &queue = pendingNewItems[directoryUrl];
    for (const ZFileItem &item : items) {
        if (!isVisible(item)) {
            continue;
        }
        if (q->matchesMimeFilter(item)) {
            queue.append(item);
        } else {
            pendingMimeFiltered.append(item);
        }
    }
    // The lookup made an entry even when no item passed; left in place, it would make
    // flushPending() announce an empty list.
    if (queue.isEmpty()) {
        pendingNewItems.remove(directoryUrl);
    }
}

// Compares whether the item was shown with whether it is now, and queues what a view needs. With
// dot files off, renaming "a.txt" to ".a.txt" queues a removal of the old item, the reverse queues
// a new item, and a change between two hidden names queues nothing.
void ZCoreDirListerPrivate::queueRefresh(const QUrl &directoryUrl, const ZFileItem &oldItem, const ZFileItem &newItem)
{
    if (directoryUrl == newItem.url()) {
        pendingRefreshes.append(qMakePair(oldItem, newItem));
        return;
    }
    const bool wasHidden = !isShown(oldItem);
    const bool nowShown = isShown(newItem);
    if (nowShown) {
        if (wasHidden) {
            pendingNewItems[directoryUrl].append(newItem);
        } else {
            pendingRefreshes.append(qMakePair(oldItem, newItem));
        }
    } else if (!wasHidden) {
        pendingRemovals.append(oldItem);
    }
}

void ZCoreDirListerPrivate::flushPending()
{
    // Everything is taken out before the first emission: a slot may queue
    // more, or delete the lister and with it this object.
    const QHash<QUrl, ZFileItemList> newItems = std::exchange(pendingNewItems, {});
    const ZFileItemList mimeFiltered = std::exchange(pendingMimeFiltered, {});
    const QList<QPair<ZFileItem, ZFileItem>> refreshes = std::exchange(pendingRefreshes, {});
    const ZFileItemList removals = std::exchange(pendingRemovals, {});

    // Kept in a local because q is a member and must not be read once a slot has deleted the
    // lister.
    ZCoreDirLister *const lister = q;
    QPointer<ZCoreDirLister> guard(lister);
    for (auto it = newItems.cbegin(); it != newItems.cend(); ++it) {
        Q_EMIT lister->itemsAdded(it.key(), it.value());
        if (!guard) {
            return;
        }
        Q_EMIT lister->newItems(it.value());
        if (!guard) {
            return;
        }
    }
    if (!mimeFiltered.isEmpty()) {
        Q_EMIT lister->itemsFilteredByMime(mimeFiltered);
        if (!guard) {
            return;
        }
    }
    if (!refreshes.isEmpty()) {
        Q_EMIT lister->refreshItems(refreshes);
        if (!guard) {
            return;
        }
    }
    if (!removals.isEmpty()) {
        Q_EMIT lister->itemsDeleted(removals);
    }
}

void ZCoreDirListerPrivate::emitVisibleDeleted(const ZFileItemList &items)
{
    ZFileItemList shown;
    for (const ZFileItem &item : items) {
        if (isVisible(item) || q->matchesMimeFilter(item)) {
            shown.append(item);
        }
    }
    if (!shown.isEmpty()) {
        Q_EMIT q->itemsDeleted(shown);
    }
}

// State first, signals second: slots that call url() or directories() already get the new URL. An
// unknown folder is logged, and the signals are sent all the same.
void ZCoreDirListerPrivate::applyRedirect(const QUrl &oldUrl, const QUrl &newUrl, bool keepItems)
{
    if (!redirectFolder(oldUrl, newUrl, keepItems)) {
        qCWarning(VESK_CORE_LOG) << "Unexpected redirection from" << oldUrl << "to" << newUrl << "but this dirlister is currently listing/holding" << directories;
    }
    emitRedirect(oldUrl, newUrl, keepItems);
}

// The return value concerns the directories list alone: url and rootItem may have been changed
// even when it is false.
bool ZCoreDirListerPrivate::redirectFolder(const QUrl &oldUrl, const QUrl &newUrl, bool keepItems)
{
    if (url.matches(oldUrl, QUrl::StripTrailingSlash)) {
        // With kept items the root item stays and only takes the new URL; otherwise it described
        // the old folder and is reset.
        if (keepItems) {
            if (!rootItem.isNull()) {
                rootItem.setUrl(newUrl);
            }
        } else {
            rootItem = ZFileItem();
        }
        url = newUrl;
    }
    const int index = directories.indexOf(oldUrl);
    if (index < 0) {
        return false;
    }
    directories[index] = newUrl;
    return true;
}

// A lister with one folder gets the whole-lister signals, clear() unless the items are kept and
// redirection(newUrl). One with several gets clearing signals that name the folder, so the other
// folders' items stay in the view. The two-URL redirection is sent in both cases.
void ZCoreDirListerPrivate::emitRedirect(const QUrl &oldUrl, const QUrl &newUrl, bool keepItems)
{
    ZCoreDirLister *const lister = q;
    QPointer<ZCoreDirLister> guard(lister);
    if (directories.count() == 1) {
        if (!keepItems) {
            Q_EMIT lister->clear();
            if (!guard) {
                return;
            }
        }
        Q_EMIT lister->redirection(newUrl);
    } else if (!keepItems) {
        Q_EMIT lister->clear(oldUrl);
        if (!guard) {
            return;
        }
        Q_EMIT lister->clearDir(oldUrl);
    }
    if (guard) {
        Q_EMIT lister->redirection(oldUrl, newUrl);
    }
}

// Each handler stores the job's latest figure and then emits the result over all jobs, so
// listeners see one figure for the lister however many folders are being listed. The infoMessage
// text alone is passed straight on.
void ZCoreDirListerPrivate::forwardJobProgress(Vesk::ListJob *job)
{
    QObject::connect(job, &ZJob::infoMessage, q, [this](ZJob *, const QString &plain) {
        Q_EMIT q->infoMessage(plain);
    });
    QObject::connect(job, &ZJob::percentChanged, q, [this, job](ZJob *, unsigned long value) {
        jobProgress[job].percent = quint32(value);
        emitPercent();
    });
    QObject::connect(job, &ZJob::totalSize, q, [this, job](ZJob *, qulonglong size) {
        jobProgress[job].totalSize = size;
        emitTotalSize();
    });
    QObject::connect(job, &ZJob::processedSize, q, [this, job](ZJob *, qulonglong size) {
        jobProgress[job].processedSize = size;
        emitProcessedSize();
    });
    QObject::connect(job, static_cast<void (ZJob::*)(ZJob *, unsigned long)>(&ZJob::speed), q, [this, job](ZJob *, unsigned long value) {
        jobProgress[job].speed = quint32(value);
        emitSpeed();
    });
}

// An average weighted by size: 50 percent of 100 bytes and 100 percent of 300 bytes give (5000 +
// 30000) / 400, cut down to 87. Jobs whose size is still 0 count for nothing, and with no sizes at
// all the answer is 100.
void ZCoreDirListerPrivate::emitPercent()
{
    Vesk::filesize_t weighted = 0;
    Vesk::filesize_t total = 0;
    for (const JobProgress &progress : qAsConst(jobProgress)) {
        weighted += Vesk::filesize_t(progress.percent) * progress.totalSize;
        total += progress.totalSize;
    }
    const int result = total == 0 ? 100 : int(weighted / total);
    Q_EMIT q->percent(result);
}

void ZCoreDirListerPrivate::emitTotalSize()
{
    Vesk::filesize_t sum = 0;
    for (const JobProgress &progress : qAsConst(jobProgress)) {
        sum += progress.totalSize;
    }
    Q_EMIT q->totalSize(sum);
}

void ZCoreDirListerPrivate::emitProcessedSize()
{
    Vesk::filesize_t sum = 0;
    for (const JobProgress &progress : qAsConst(jobProgress)) {
        sum += progress.processedSize;
    }
    Q_EMIT q->processedSize(sum);
}

void ZCoreDirListerPrivate::emitSpeed()
{
    qulonglong sum = 0;
    for (const JobProgress &progress : qAsConst(jobProgress)) {
        sum += progress.speed;
    }
    Q_EMIT q->speed(int(sum));
}

// Takes the job out of later totals; no signal is sent here. The pointer is only a key and is not
// dereferenced.
void ZCoreDirListerPrivate::dropJob(Vesk::ListJob *job)
{
    jobProgress.remove(job);
}

ZCoreDirListerPrivate::CachedItemsJob *ZCoreDirListerPrivate::cachedJobFor(const QUrl &url) const
{
    for (CachedItemsJob *job : m_cachedItemsJobs) {
        if (job->dirUrl == url) {
            return job;
        }
    }
    return nullptr;
}

// Must run before the setter writes. Only the first change since the last report takes the
// snapshot, so emitChanges() compares with what the view was last told: dot files turned on and
// off again give no difference.
void ZCoreDirListerPrivate::beginSettingsChange()
{
    if (settingsChanged) {
        return;
    }
    settingsChanged = true;
    previousFilters = filters;
}

// ---------------------------------------------------------------------------
// Lister

ZCoreDirLister::ZCoreDirLister(QObject *parent)
    : QObject(parent)
    , d(new ZCoreDirListerPrivate(this))
{
    qCDebug(VESK_CORE_DIRLISTER_LOG) << "+ZCoreDirLister";
    d->finished = true;
    // The first lister makes the process's cache (and its file watcher).
    ZCoreDirListerCache::self();
    setAutoUpdate(true);
    setDirOnlyMode(false);
    setShowHiddenFiles(false);
}

ZCoreDirLister::~ZCoreDirLister()
{
    qCDebug(VESK_CORE_DIRLISTER_LOG) << "~ZCoreDirLister";
    if (ZCoreDirListerCache::exists()) {
        ZCoreDirListerCache *cache = ZCoreDirListerCache::self();
        cache->stopLister(this, false);
        cache->forgetListerDirs(this);
    }
    // Deliveries that are still on the stack (this lister may be deleted from
    // one of their slots) must outlive the lister: they go away later.
    const QList<ZCoreDirListerPrivate::CachedItemsJob *> jobs =
        findChildren<ZCoreDirListerPrivate::CachedItemsJob *>(QString(), Qt::FindDirectChildrenOnly);
    // Found as children rather than through m_cachedItemsJobs, since a killed job may have left
    // that list while its delivery is still on the stack.
    for (ZCoreDirListerPrivate::CachedItemsJob *job : jobs) {
        job->orphan();
    }
    d->m_cachedItemsJobs.clear();
}

// With Keep the folders on show stay, so filter changes not yet reported are emitted first;
// without it those changes are not reported separately. Returns true without listing if a slot of
// those emissions deletes the lister.
bool ZCoreDirLister::openUrl(const QUrl &dirUrl, OpenUrlFlags flags)
{
    if ((flags & Keep) && d->settingsChanged) {
        QPointer<ZCoreDirLister> guard(this);
        emitChanges();
        if (!guard) {
            return true;
        }
    }
    d->settingsChanged = false;
    return ZCoreDirListerCache::self()->listDirectory(this, dirUrl, flags & Keep, flags & Reload);
}

void ZCoreDirLister::stop()
{
    ZCoreDirListerCache::self()->stopLister(this, false);
}

void ZCoreDirLister::stop(const QUrl &dirUrl)
{
    ZCoreDirListerCache::self()->stopListerUrl(this, dirUrl, false);
}

void ZCoreDirLister::forgetDirs(const QUrl &dirUrl)
{
    ZCoreDirListerCache::self()->forgetListerDir(this, dirUrl, true);
}

bool ZCoreDirLister::autoUpdate() const
{
    return d->autoUpdate;
}

void ZCoreDirLister::setAutoUpdate(bool enable)
{
    if (d->autoUpdate == enable) {
        return;
    }
    d->autoUpdate = enable;
    ZCoreDirListerCache::self()->setListerWatching(this, enable);
}

bool ZCoreDirLister::showingDotFiles() const
{
    return d->filters.showingDotFiles;
}

// Writes the same field as setShowHiddenFiles(). As with the other filter setters, no signal is
// sent until emitChanges() or openUrl().
void ZCoreDirLister::setShowingDotFiles(bool showDotFiles)
{
    if (d->filters.showingDotFiles == showDotFiles) {
        return;
    }
    d->beginSettingsChange();
    d->filters.showingDotFiles = showDotFiles;
}

bool ZCoreDirLister::showHiddenFiles() const
{
    return d->filters.showingDotFiles;
}

void ZCoreDirLister::setShowHiddenFiles(bool showHiddenFiles)
{
    if (d->filters.showingDotFiles == showHiddenFiles) {
        return;
    }
    d->beginSettingsChange();
    d->filters.showingDotFiles = showHiddenFiles;
}

bool ZCoreDirLister::dirOnlyMode() const
{
    return d->filters.dirOnlyMode;
}

void ZCoreDirLister::setDirOnlyMode(bool dirsOnly)
{
    if (d->filters.dirOnlyMode == dirsOnly) {
        return;
    }
    d->beginSettingsChange();
    d->filters.dirOnlyMode = dirsOnly;
}

bool ZCoreDirLister::requestMimeTypeWhileListing() const
{
    return d->requestMimeTypeWhileListing;
}

void ZCoreDirLister::setRequestMimeTypeWhileListing(bool request)
{
    if (d->requestMimeTypeWhileListing == request) {
        return;
    }
    d->requestMimeTypeWhileListing = request;
    if (request) {
        // What is listed already came without MIME types.
        ZCoreDirListerCache::self()->forgetListerDirs(this);
    }
}

bool ZCoreDirLister::delayedMimeTypes() const
{
    return d->delayedMimeTypes;
}

void ZCoreDirLister::setDelayedMimeTypes(bool delayedMimeTypes)
{
    d->delayedMimeTypes = delayedMimeTypes;
}

bool ZCoreDirLister::autoErrorHandlingEnabled() const
{
    return d->autoErrorHandlingEnabled;
}

void ZCoreDirLister::setAutoErrorHandlingEnabled(bool enable)
{
    d->autoErrorHandlingEnabled = enable;
}

QUrl ZCoreDirLister::url() const
{
    return d->url;
}

QList<QUrl> ZCoreDirLister::directories() const
{
    return d->directories;
}

bool ZCoreDirLister::isFinished() const
{
    return d->finished;
}

ZFileItem ZCoreDirLister::rootItem() const
{
    return d->rootItem;
}

// Works in two passes: first it collects the names each folder showed under the old filters, then
// it tests the same items under the new ones and emits just the differences. With the name filter
// changed from "*.txt" to "*.cpp", "a.txt" is reported as deleted and "b.cpp" as new, while
// subfolders give no signal.
void ZCoreDirLister::emitChanges()
{
    if (!d->settingsChanged) {
        return;
    }
    d->settingsChanged = false;
    ZCoreDirListerCache *cache = ZCoreDirListerCache::self();

    // What each folder showed under the old settings. Keyed by folder: two
    // folders may hold the same name, shown in one and hidden in the other.
    const ZCoreDirListerPrivate::FilterState current = d->filters;
    // isShown() reads d->filters, so the old state is swapped in for the first pass. Nothing is
    // emitted until the new state is back.
    d->filters = d->previousFilters;
    QHash<QUrl, QSet<QString>> shownBefore;
    for (const QUrl &dir : qAsConst(d->directories)) {
        const ZFileItemList *items = cache->directoryItems(dir);
        if (!items) {
            continue;
        }
        QSet<QString> &names = shownBefore[dir];
        for (const ZFileItem &item : *items) {
            if (d->isShown(item)) {
                names.insert(item.name());
            }
        }
    }
    d->filters = current;

    QPointer<ZCoreDirLister> guard(this);
    const QList<QUrl> dirs = d->directories;
    for (const QUrl &dir : dirs) {
        // Looked up again: a slot called for an earlier folder may have made the cache drop this
        // one. The items are then copied, so that slots can change the cache's list during the
        // loop.
        const ZFileItemList *found = cache->directoryItems(dir);
        if (!found) {
            continue;
        }
        const ZFileItemList items = *found;
        const QSet<QString> names = shownBefore.value(dir);
        ZFileItemList removed;
        for (const ZFileItem &item : items) {
            if (isDotOrDotDot(item.text())) {
                continue;
            }
            const bool wasShown = names.contains(item.name());
            const bool nowShown = d->isShown(item);
            if (nowShown && !wasShown) {
                d->queueNewItem(dir, item);
            } else if (wasShown && !nowShown) {
                removed.append(item);
            }
        }
        if (!removed.isEmpty()) {
            Q_EMIT itemsDeleted(removed);
            if (!guard) {
                return;
            }
        }
        d->flushPending();
        if (!guard) {
            return;
        }
    }
    d->previousFilters = d->filters;
}

void ZCoreDirLister::updateDirectory(const QUrl &dirUrl)
{
    ZCoreDirListerCache::self()->updateDirectory(dirUrl);
}

ZFileItem ZCoreDirLister::findByUrl(const QUrl &url) const
{
    return ZCoreDirListerCache::self()->findItem(this, url);
}

ZFileItem ZCoreDirLister::findByName(const QString &name) const
{
    return ZCoreDirListerCache::self()->findItemByName(this, name);
}

// Words separated by spaces are alternatives: "*.cpp *.h" gives two expressions, each matched
// against the whole name without regard to case, so "Main.CPP" passes. An empty filter leaves no
// expressions, and the item test then accepts any name.
void ZCoreDirLister::setNameFilter(const QString &filter)
{
    if (filter == d->nameFilter) {
        return;
    }
    d->beginSettingsChange();
    d->filters.nameRegexps.clear();
    d->nameFilter = filter;
    const QStringList words = filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        d->filters.nameRegexps.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(word), QRegularExpression::CaseInsensitiveOption));
    }
}

QString ZCoreDirLister::nameFilter() const
{
    return d->nameFilter;
}

void ZCoreDirLister::setMimeFilter(const QStringList &mimeList)
{
    if (mimeList == d->filters.mimeFilter) {
        return;
    }
    d->beginSettingsChange();
    // One catch-all entry anywhere in the list makes the other entries pointless, so the stored
    // filter becomes empty, which doMimeFilter() takes as accept everything. The exclude filter
    // still applies.
    if (mimeList.contains(QLatin1String("application/octet-stream")) || mimeList.contains(QLatin1String("all/allfiles"))) {
        d->filters.mimeFilter.clear();
    } else {
        d->filters.mimeFilter = mimeList;
    }
}

void ZCoreDirLister::setMimeExcludeFilter(const QStringList &mimeList)
{
    if (mimeList == d->filters.mimeExcludeFilter) {
        return;
    }
    d->beginSettingsChange();
    d->filters.mimeExcludeFilter = mimeList;
}

void ZCoreDirLister::clearMimeFilter()
{
    d->beginSettingsChange();
    d->filters.mimeFilter.clear();
    d->filters.mimeExcludeFilter.clear();
}

QStringList ZCoreDirLister::mimeFilters() const
{
    return d->filters.mimeFilter;
}

// False when there are no expressions, so a caller that wants an empty filter to accept all names
// must test for that first, as the item overload does.
bool ZCoreDirLister::matchesFilter(const QString &name) const
{
    for (const QRegularExpression &regexp : qAsConst(d->filters.nameRegexps)) {
        if (regexp.match(name).hasMatch()) {
            return true;
        }
    }
    return false;
}

// Inclusion follows MIME inheritance, exclusion compares the exact name: "text/plain" as a filter
// admits C++ source, but as an exclusion leaves it in.
bool ZCoreDirLister::matchesMimeFilter(const QString &mimeType) const
{
    if (!doMimeFilter(mimeType, d->filters.mimeFilter)) {
        return false;
    }
    return !d->filters.mimeExcludeFilter.contains(mimeType);
}

bool ZCoreDirLister::matchesFilter(const ZFileItem &item) const
{
    const QString text = item.text();
    if (text == QLatin1String("..")) {
        return false;
    }
    if (!d->filters.showingDotFiles && item.isHidden()) {
        return false;
    }
    // Folders pass whatever the name patterns say, so a filter such as "*.txt" does not hide the
    // way into subfolders.
    if (item.isDir() || d->filters.nameRegexps.isEmpty()) {
        return true;
    }
    return matchesFilter(text);
}

// Asks for the item's type only when a MIME filter is set, so an unfiltered listing does not need
// it.
bool ZCoreDirLister::matchesMimeFilter(const ZFileItem &item) const
{
    if (d->filters.mimeFilter.isEmpty() && d->filters.mimeExcludeFilter.isEmpty()) {
        return true;
    }
    return matchesMimeFilter(item.mimetype());
}

bool ZCoreDirLister::doNameFilter(const QString &name, const QList<QRegExp> &filters) const
{
    for (const QRegExp &filter : filters) {
        if (filter.exactMatch(name)) {
            return true;
        }
    }
    return false;
}

// Without filters everything is accepted, even a type the database does not know; with filters an
// unknown type is refused.
bool ZCoreDirLister::doMimeFilter(const QString &mimeType, const QStringList &filters) const
{
    if (filters.isEmpty()) {
        return true;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid()) {
        return false;
    }
    qCDebug(VESK_CORE_DIRLISTER_LOG) << "doMimeFilter: investigating:" << type.name();
    for (const QString &filter : filters) {
        if (type.inherits(filter)) {
            return true;
        }
    }
    return false;
}

// Covers only the folder in url(), not the other entries of directories().
ZFileItemList ZCoreDirLister::items(WhichItems which) const
{
    return itemsForDir(url(), which);
}

ZFileItemList ZCoreDirLister::itemsForDir(const QUrl &dirUrl, WhichItems which) const
{
    const ZFileItemList *all = ZCoreDirListerCache::self()->directoryItems(dirUrl);
    if (!all) {
        return ZFileItemList();
    }
    if (which == AllItems) {
        return *all;
    }
    ZFileItemList result;
    for (const ZFileItem &item : *all) {
        if (d->isShown(item)) {
            result.append(item);
        }
    }
    return result;
}

ZFileItem ZCoreDirLister::cachedItemForUrl(const QUrl &url)
{
    // Without a lister there may be no cache, and a mere lookup should not create one.
    if (!ZCoreDirListerCache::exists()) {
        return ZFileItem();
    }
    return ZCoreDirListerCache::self()->findItem(nullptr, url);
}

void ZCoreDirLister::handleError(Vesk::Job *job)
{
    qCWarning(VESK_CORE_LOG) << job->errorString();
}

void ZCoreDirLister::handleErrorMessage(const QString &message)
{
    qCWarning(VESK_CORE_LOG) << message;
}

// The fresh entry gives the job a place in the totals before its first progress signal, and
// isFinished() is false from here on.
void ZCoreDirLister::jobStarted(Vesk::ListJob *job)
{
    d->jobProgress.insert(job, ZCoreDirListerPrivate::JobProgress());
    d->finished = false;
}
