#include "zcoredirlistercache_p.h"

#include "listjob.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zdirwatch.h"
#include "zfileitem_p.h"
#include "zjobuidelegate.h"
#include "zmountpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlobalStatic>
#include <QStringView>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
QUrl stripped(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash);
}

QUrl effectiveJobUrl(const Vesk::ListJob *job)
{
    const QUrl &redirected = job->redirectionUrl();
    return stripped(redirected.isValid() ? redirected : job->url());
}

// A path that the mount list names without marking it as mounted at boot:
// a folder the user mounts by hand, which must be free to unmount.
bool mountedByHand(const ZMountPoint::List &mounts, const QString &path)
{
    const ZMountPoint::Ptr mount = mounts.findByPath(path);
    if (!mount) {
        return !mounts.isEmpty();
    }
    return mount->mountOptions().contains(QLatin1String("noauto"));
}

// A character that a URL holds in its path as it is, and that path() gives
// back as it is. Others (controls, "%", delimiters) may be held
// encoded and given back decoded, which sorts them elsewhere.
bool keptAsIs(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 0xA0) {
        return !c.isSurrogate() && u < 0xFFFE;
    }
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
        return true;
    }
    return u < 0x80 && std::strchr(" -._~!$&'()*+,;=:@/", char(u)) != nullptr && u != 0;
}

bool lessByUrl(const ZFileItem &item, const QUrl &url)
{
    return item < url;
}
}

Q_GLOBAL_STATIC(ZCoreDirListerCache, s_dirListerCache)

// ---------------------------------------------------------------------------
// DirRecord

DirRecord::DirRecord(const QUrl &url, const QString &resolvedPath)
    : dirUrl(url)
    , resolvedPath(resolvedPath)
{
}

DirRecord::~DirRecord()
{
    if (watchCount > 0 && ZDirWatch::exists() && dirUrl.isLocalFile()) {
        ZDirWatch::self()->removeDir(resolvedPath);
    }
    ZFileItemPrivate::releaseAll(m_items);
    for (ZFileItemList &batch : m_listed) {
        ZFileItemPrivate::releaseAll(batch);
    }
}

namespace
{
// The folder's list of entries, and the contents of each entry, so that a
// file written in place (a growing download) is refreshed like any other
// change, without listing the folder again.
constexpr ZDirWatch::WatchModes listingWatchModes = ZDirWatch::WatchFileContents;
}

void DirRecord::addWatch()
{
    if (watchCount++ == 0 && dirUrl.isLocalFile()) {
        ZDirWatch::self()->addDir(resolvedPath, listingWatchModes);
    }
}

void DirRecord::releaseWatch()
{
    if (--watchCount == 0 && dirUrl.isLocalFile()) {
        ZDirWatch::self()->removeDir(resolvedPath);
    }
    if (watchCount < 0) {
        watchCount = 0;
    }
}

QString DirRecord::resolvedPathOf(const QUrl &url)
{
    if (!url.isLocalFile()) {
        return QString();
    }
    const QString localPath = url.toLocalFile();
    const QString canonical = QFileInfo(localPath).canonicalFilePath();
    // Not there (yet): the listing will say so; watch the path as named.
    return canonical.isEmpty() ? localPath : canonical;
}

void DirRecord::redirectRecord(const QUrl &newUrl)
{
    if (watchCount > 0) {
        if (dirUrl.isLocalFile()) {
            ZDirWatch::self()->removeDir(resolvedPath);
        }
        if (newUrl.isLocalFile()) {
            resolvedPath = resolvedPathOf(newUrl);
            ZDirWatch::self()->addDir(resolvedPath, listingWatchModes);
        }
    }
    dirUrl = newUrl;
    if (!rootItem.isNull()) {
        rootItem.setUrl(newUrl);
    }
}

int DirRecord::lowerBound(const QUrl &url) const
{
    const ZFileItemList &sorted = items();
    return int(std::lower_bound(sorted.cbegin(), sorted.cend(), url, lessByUrl) - sorted.cbegin());
}

void DirRecord::insertItem(const ZFileItem &item)
{
    const int position = lowerBound(item.url());
    m_items.insert(position, item);
}

void DirRecord::appendListed(const ZFileItemList &sortedBatch)
{
    if (!sortedBatch.isEmpty()) {
        m_listed.append(sortedBatch);
    }
}

void DirRecord::mergeListedItems() const
{
    QList<ZFileItemList> runs = std::exchange(m_listed, {});
    if (runs.size() == 1) {
        mergeSorted(m_items, runs.first());
        return;
    }
    if (sortByPath(runs, m_items)) {
        return;
    }
    // The batches are sorted already: a k-way merge compares only the heads
    // of the runs, which stay in the cache, instead of sorting everything
    // again with comparisons all over the heap.
    struct Head {
        QUrl url;
        int run;
        int position;
    };
    // std::push_heap keeps the largest on top: "greater" puts the smallest
    // URL there. (Two entries of one URL in a listing come in either order.)
    const auto later = [](const Head &a, const Head &b) {
        return b.url < a.url;
    };
    std::vector<Head> heap;
    heap.reserve(size_t(runs.size()));
    int total = 0;
    for (int i = 0; i < runs.size(); ++i) {
        heap.push_back(Head{runs.at(i).first().url(), i, 0});
        total += runs.at(i).size();
    }
    std::make_heap(heap.begin(), heap.end(), later);
    // Moved, not copied, out of the batches: no reference counting per item.
    ZFileItemList merged;
    merged.reserve(total);
    for (int i = 0; i < total; ++i) {
        merged.append(ZFileItem());
    }
    auto out = merged.begin();
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Head &head = heap.back();
        ZFileItemList &run = runs[head.run];
        *out++ = std::move(run[head.position]);
        if (++head.position < run.size()) {
            head.url = run.at(head.position).url();
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
    mergeSorted(m_items, merged);
}

bool DirRecord::sortByPath(QList<ZFileItemList> &runs, ZFileItemList &items)
{
    // The items of a listing have the folder's URL with paths of their own
    // below the folder's, as a rule. Their URLs then sort as their paths do
    // (QUrl compares the other parts first, and they are the same), and
    // their paths as what follows the folder's part. Compared that way, a
    // step reads two short runs of characters out of one block, instead of
    // two URL records and their paths with five string comparisons. Any
    // other listing takes the merge of the batches.
    const QUrl first = runs.first().first().url();
    // Unformatted, the path is the string that QUrl compares, as long as
    // it holds only characters kept as they are (checked below).
    const QString firstPath = first.path();
    const int shared = firstPath.lastIndexOf(QLatin1Char('/')) + 1;
    const QStringView folder = QStringView(firstPath).left(shared);
    int total = 0;
    for (const ZFileItemList &batch : qAsConst(runs)) {
        total += batch.size();
    }
    struct Key {
        int offset;
        int size;
        int run;
        int position;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(total));
    std::vector<QChar> names;
    for (int run = 0; run < runs.size(); ++run) {
        const ZFileItemList &batch = runs.at(run);
        for (int position = 0; position < batch.size(); ++position) {
            const QUrl url = batch.at(position).url();
            if (!url.matches(first, QUrl::RemovePath)) {
                return false;
            }
            const QString path = url.path();
            if (!QStringView(path).startsWith(folder)) {
                return false;
            }
            if (!std::all_of(path.cbegin() + shared, path.cend(), keptAsIs)) {
                return false;
            }
            const int size = path.size() - shared;
            keys.push_back(Key{int(names.size()), size, run, position});
            names.insert(names.end(), path.cbegin() + shared, path.cend());
        }
    }
    const QChar *chars = names.data();
    // (Two entries of one URL in a listing come in either order.)
    std::sort(keys.begin(), keys.end(), [chars](const Key &a, const Key &b) {
        return QStringView(chars + a.offset, a.size).compare(QStringView(chars + b.offset, b.size)) < 0;
    });
    // Moved, not copied, out of the batches: no reference counting per item.
    ZFileItemList sorted;
    sorted.reserve(total);
    for (int i = 0; i < total; ++i) {
        sorted.append(ZFileItem());
    }
    auto out = sorted.begin();
    for (const Key &key : keys) {
        *out++ = std::move(runs[key.run][key.position]);
    }
    mergeSorted(items, sorted);
    return true;
}

void DirRecord::insertSorted(const ZFileItemList &sortedItems)
{
    mergeListed();
    mergeSorted(m_items, sortedItems);
}

void DirRecord::mergeSorted(ZFileItemList &items, const ZFileItemList &sortedItems)
{
    if (sortedItems.isEmpty()) {
        return;
    }
    if (items.isEmpty() || items.last() < sortedItems.first().url()) {
        items.append(sortedItems);
        return;
    }
    // Merged from the back, in place: each new item finds its place by
    // binary search (URL comparisons are what costs), and the old items
    // behind it move up without being compared or copied.
    const int oldCount = items.size();
    const int newCount = sortedItems.size();
    items.reserve(oldCount + newCount);
    for (int i = 0; i < newCount; ++i) {
        items.append(ZFileItem());
    }
    const auto first = items.begin();
    int write = oldCount + newCount - 1;
    int oldEnd = oldCount;
    for (int j = newCount - 1; j >= 0; --j) {
        const ZFileItem &item = sortedItems.at(j);
        // A new item goes before the old items of the same URL.
        const int position = int(std::lower_bound(first, first + oldEnd, item.url(), lessByUrl) - first);
        for (int k = oldEnd - 1; k >= position; --k) {
            first[write--] = std::move(first[k]);
        }
        oldEnd = position;
        first[write--] = item;
    }
}

// ---------------------------------------------------------------------------
// Cache

ZCoreDirListerCache::ZCoreDirListerCache()
    : unusedDirCache(10)
    , hiddenListCache(10)
{
    updateDelayTimer.setSingleShot(true);
    connect(&updateDelayTimer, &QTimer::timeout, this, &ZCoreDirListerCache::processPendingUpdates);

    ZDirWatch *watch = ZDirWatch::self();
    connect(watch, &ZDirWatch::dirty, this, &ZCoreDirListerCache::slotFileDirty);
    connect(watch, &ZDirWatch::created, this, &ZCoreDirListerCache::slotFileCreated);
    connect(watch, &ZDirWatch::deleted, this, &ZCoreDirListerCache::slotFileDeleted);
}

ZCoreDirListerCache::~ZCoreDirListerCache()
{
    qDeleteAll(itemsInUse);
    itemsInUse.clear();
    unusedDirCache.clear();
    directoryData.clear();
    hiddenListCache.clear();
    if (ZDirWatch::exists()) {
        disconnect(ZDirWatch::self(), nullptr, this, nullptr);
    }
}

ZCoreDirListerCache *ZCoreDirListerCache::self()
{
    return s_dirListerCache();
}

bool ZCoreDirListerCache::exists()
{
    return s_dirListerCache.exists() && !s_dirListerCache.isDestroyed();
}

ZCoreDirListerCache::ListerGuards ZCoreDirListerCache::guarded(const QList<ZCoreDirLister *> &listers)
{
    ListerGuards result;
    result.reserve(listers.size());
    for (ZCoreDirLister *lister : listers) {
        result.append(QPointer<ZCoreDirLister>(lister));
    }
    return result;
}

void ZCoreDirListerCache::tellListingCanceled(const QPointer<ZCoreDirLister> &lister, const QUrl &url, bool silent)
{
    if (!silent) {
        Q_EMIT lister->canceled(url);
        if (!lister) {
            return;
        }
        Q_EMIT lister->listingDirCanceled(url);
        if (!lister) {
            return;
        }
    }
    if (lister->d->jobCount() == 0) {
        lister->d->finished = true;
        if (!silent) {
            Q_EMIT lister->canceled();
        }
    }
}

bool ZCoreDirListerCache::listDirectory(ZCoreDirLister *lister, const QUrl &dirUrl, bool keep, bool reload)
{
    QUrl url = dirUrl;
    url.setPath(QDir::cleanPath(dirUrl.path(QUrl::FullyDecoded)), QUrl::DecodedMode);
    url = stripped(url);

    const QString resolvedPath = DirRecord::resolvedPathOf(url);
    if (url.isLocalFile() && url.toLocalFile() != resolvedPath) {
        aliasesByCanonicalUrl[QUrl::fromLocalFile(resolvedPath)].append(url);
    }

    ZCoreDirListerPrivate *d = lister->d.get();
    QPointer<ZCoreDirLister> guard(lister);
    if (!keep) {
        stopLister(lister, true);
        if (!guard) {
            return true;
        }
        forgetListerDirs(lister);
        if (!guard) {
            return true;
        }
        d->rootItem = ZFileItem();
    } else if (d->directories.contains(url)) {
        stopListerUrl(lister, url, true);
        if (!guard) {
            return true;
        }
        d->directories.removeAll(url);
        forgetListerDir(lister, url, true);
        if (!guard) {
            return true;
        }
        if (d->url == url) {
            d->rootItem = ZFileItem();
        }
    }

    d->finished = false;
    d->directories.append(url);
    if (d->url.isEmpty() || !keep) {
        d->url = url;
    }

    DirRecord *record = itemsInUse.value(url);
    DirectoryListers &dirData = directoryData[url];

    if (dirData.listersCurrentlyListing.isEmpty()) {
        dirData.listersCurrentlyListing.append(lister);

        bool fromCache = false;
        if (!record && !reload) {
            record = unusedDirCache.take(url);
            if (record) {
                fromCache = true;
                itemsInUse.insert(url, record);
            }
        }
        if (record) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "Entry in memory for" << url << (fromCache ? "(from cache)" : "(in use)");
            if (d->autoUpdate) {
                record->addWatch();
            }
            if (fromCache && record->watchedInCache) {
                record->watchedInCache = false;
                record->releaseWatch();
            }
            Q_EMIT lister->started(url);
            if (guard) {
                new ZCoreDirListerPrivate::CachedItemsJob(lister, url, reload);
            }
            return true;
        }

        qCDebug(VESK_CORE_DIRLISTER_LOG) << "Listing directory:" << url;
        if (reload) {
            unusedDirCache.remove(url);
        }
        record = new DirRecord(url, resolvedPath);
        itemsInUse.insert(url, record);
        if (d->autoUpdate) {
            record->addWatch();
        }

        Vesk::ListJob *job = Vesk::listDir(url, Vesk::HideProgress, true);
        if (d->requestMimeTypeWhileListing) {
            job->addMetaData(QStringLiteral("statDetails"), QStringLiteral("159"));
        }
        activeListJobs.insert(job, Vesk::UDSEntryList());
        lister->jobStarted(job);
        if (!guard) {
            return true;
        }
        d->forwardJobProgress(job);
        connect(job, &Vesk::ListJob::entries, this, &ZCoreDirListerCache::slotEntries);
        connect(job, &ZJob::result, this, &ZCoreDirListerCache::slotResult);
        connect(job, &Vesk::ListJob::redirection, this, &ZCoreDirListerCache::slotRedirection);
        Q_EMIT lister->started(url);
        return true;
    }

    qCDebug(VESK_CORE_DIRLISTER_LOG) << "Entry currently being listed:" << url << "by" << dirData.listersCurrentlyListing;
    Q_EMIT lister->started(url);
    if (!guard) {
        return true;
    }
    directoryData[url].listersCurrentlyListing.append(lister);
    if (d->autoUpdate) {
        if (DirRecord *inUse = itemsInUse.value(url)) {
            inUse->addWatch();
        }
    }
    Vesk::ListJob *job = findListJob(url);
    if (job) {
        lister->jobStarted(job);
        if (!guard) {
            return true;
        }
        d->forwardJobProgress(job);
    }
    auto *cachedJob = new ZCoreDirListerPrivate::CachedItemsJob(lister, url, reload);
    if (job) {
        // The list job completes this lister.
        cachedJob->sendsCompleted = false;
    }
    return true;
}

void ZCoreDirListerCache::emitCachedItems(ZCoreDirListerPrivate::CachedItemsJob *job, ZCoreDirLister *lister, const QUrl &url, bool reload)
{
    ZCoreDirListerPrivate *d = lister->d.get();
    d->finished = false;

    const DirRecord *record = itemsInUse.value(url);
    if (!record) {
        qCWarning(VESK_CORE_LOG) << "Can't find item for directory" << url << "anymore";
    } else {
        const ZFileItemList items = record->items();
        const ZFileItem rootItem = record->rootItem;
        reload = reload || !record->upToDate;
        if (d->rootItem.isNull() && !rootItem.isNull() && d->url == url) {
            d->rootItem = rootItem;
        }
        if (!items.isEmpty()) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "emitting" << items.count() << "for lister" << lister;
            d->queueNewItems(url, items);
            d->flushPending();
            // The lister went away, or a slot stopped this delivery.
            if (!job->owner) {
                return;
            }
        }
    }

    detachCachedItemsJob(job, lister, url);

    if (job->sendsCompleted) {
        d->finished = true;
        QPointer<ZCoreDirLister> guard(lister);
        Q_EMIT lister->completed(url);
        if (guard) {
            Q_EMIT lister->listingDirCompleted(url);
        }
        if (guard) {
            Q_EMIT lister->completed();
        }
        if (reload) {
            updateDirectory(url);
        }
    }
}

void ZCoreDirListerCache::detachCachedItemsJob(ZCoreDirListerPrivate::CachedItemsJob *job, ZCoreDirLister *lister, const QUrl &url)
{
    lister->d->m_cachedItemsJobs.removeAll(job);
    DirectoryListers &dirData = directoryData[url];
    if (!findListJob(url)) {
        if (!dirData.listersCurrentlyHolding.contains(lister)) {
            dirData.listersCurrentlyHolding.append(lister);
        }
        dirData.listersCurrentlyListing.removeAll(lister);
    }
}

Vesk::ListJob *ZCoreDirListerCache::findListJob(const QUrl &url, const Vesk::ListJob *except) const
{
    for (auto it = activeListJobs.cbegin(); it != activeListJobs.cend(); ++it) {
        Vesk::ListJob *job = it.key();
        if (job != except && effectiveJobUrl(job) == url) {
            return job;
        }
    }
    return nullptr;
}

void ZCoreDirListerCache::abandonJob(Vesk::ListJob *job)
{
    activeListJobs.remove(job);
    disconnect(job, nullptr, this, nullptr);
    job->kill(ZJob::Quietly);
}

const HiddenList *ZCoreDirListerCache::hiddenListFor(const QString &directoryPath)
{
    const QString path = directoryPath + QLatin1String("/.hidden");
    const QFileInfo info(path);
    // Only a regular file is read: a pipe of that name would block the
    // listing until someone writes to it, and a device may never end.
    if (!info.isFile()) {
        return nullptr;
    }
    const QDateTime modified = info.lastModified();
    if (const HiddenList *cached = hiddenListCache.object(path)) {
        if (!(cached->modified < modified)) {
            return cached;
        }
    }
    // Anyone who may write into a shared folder may plant a ".hidden" of
    // any size, sparse and gigabytes long; names are short, so a list past
    // this bound is no list of names and is not read at all.
    constexpr qint64 maxHiddenListSize = 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return nullptr;
    }
    const QByteArray bytes = file.size() > maxHiddenListSize ? QByteArray() : file.read(maxHiddenListSize + 1);
    if (file.size() > maxHiddenListSize || bytes.size() > maxHiddenListSize) {
        qCWarning(VESK_CORE_LOG) << "Ignoring" << path << "as it is larger than" << maxHiddenListSize << "bytes";
        return nullptr;
    }
    auto *list = new HiddenList;
    list->modified = modified;
    QTextStream stream(bytes);
    QString line;
    while (stream.readLineInto(&line)) {
        if (!line.isEmpty()) {
            list->names.insert(line);
        }
    }
    hiddenListCache.insert(path, list, 1);
    return list;
}

void ZCoreDirListerCache::slotEntries(Vesk::Job *job, const Vesk::UDSEntryList &entries)
{
    auto *listJob = static_cast<Vesk::ListJob *>(job);
    const QUrl url = effectiveJobUrl(listJob);

    DirRecord *record = itemsInUse.value(url);
    if (!record) {
        qCWarning(VESK_CORE_LOG) << "Internal error: job is listing" << url << "but itemsInUse only knows about" << itemsInUse.keys();
        return;
    }
    const auto dataIt = directoryData.constFind(url);
    if (dataIt == directoryData.cend()) {
        qCWarning(VESK_CORE_LOG) << "Internal error: job is listing" << url << "but directoryData doesn't know about that url, only about:"
                                 << directoryData.keys();
        return;
    }
    if (dataIt->listersCurrentlyListing.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "Internal error: job is listing" << url << "but directoryData says no listers are currently listing " << url;
        return;
    }
    const QList<ZCoreDirLister *> listers = dataIt->listersCurrentlyListing;

    bool delayedMimeTypes = true;
    for (const ZCoreDirLister *lister : listers) {
        delayedMimeTypes = delayedMimeTypes && lister->d->delayedMimeTypes;
    }

    const QString dot = QStringLiteral(".");
    const QString dotDot = QStringLiteral("..");
    bool firstItem = true;
    QSet<QString> hiddenNames;
    ZFileItemList newItems;
    newItems.reserve(entries.size());
    for (const Vesk::UDSEntry &entry : entries) {
        const QString name = entry.stringValue(Vesk::UDSEntry::UDS_NAME);
        if (name.isEmpty()) {
            continue;
        }
        if (name == dot) {
            ZFileItem rootItem = lookupItem(url);
            if (rootItem.isNull()) {
                rootItem = ZFileItem(entry, url, delayedMimeTypes, true);
            }
            record->rootItem = rootItem;
            for (ZCoreDirLister *lister : listers) {
                if (lister->d->rootItem.isNull() && lister->d->url == url) {
                    lister->d->rootItem = rootItem;
                }
            }
            continue;
        }
        if (name == dotDot) {
            continue;
        }
        ZFileItem item(entry, url, delayedMimeTypes, true);
        if (firstItem) {
            firstItem = false;
            const QString localPath = item.localPath();
            if (!localPath.isEmpty()) {
                if (const HiddenList *hidden = hiddenListFor(QFileInfo(localPath).absolutePath())) {
                    hiddenNames = hidden->names;
                }
            }
        }
        if (!hiddenNames.isEmpty() && hiddenNames.contains(name)) {
            item.markHidden();
        }
        newItems.append(item);
    }

    std::sort(newItems.begin(), newItems.end());
    record->appendListed(newItems);

    const ListerGuards guards = guarded(listers);
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        lister->d->queueNewItems(url, newItems);
    }
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (lister) {
            lister->d->flushPending();
        }
    }
}

void ZCoreDirListerCache::moveFinishedListers(DirectoryListers &listers, const QUrl &url)
{
    QList<ZCoreDirLister *> stillListing;
    for (ZCoreDirLister *lister : qAsConst(listers.listersCurrentlyListing)) {
        if (lister->d->cachedJobFor(url)) {
            stillListing.append(lister);
        } else if (!listers.listersCurrentlyHolding.contains(lister)) {
            listers.listersCurrentlyHolding.append(lister);
        }
    }
    listers.listersCurrentlyListing = stillListing;
}

void ZCoreDirListerCache::completeListing(const QPointer<ZCoreDirLister> &lister, Vesk::ListJob *job, const QUrl &url)
{
    lister->d->dropJob(job);
    Q_EMIT lister->completed(url);
    if (!lister) {
        return;
    }
    Q_EMIT lister->listingDirCompleted(url);
    if (!lister) {
        return;
    }
    if (lister->d->jobCount() == 0) {
        lister->d->finished = true;
        Q_EMIT lister->completed();
    }
}

void ZCoreDirListerCache::slotResult(ZJob *j)
{
    auto *job = static_cast<Vesk::ListJob *>(j);
    activeListJobs.remove(job);
    const QUrl url = effectiveJobUrl(job);

    auto dataIt = directoryData.find(url);
    if (dataIt == directoryData.end()) {
        qCWarning(VESK_CORE_LOG) << "Nothing found in directoryData for URL" << url;
        return;
    }
    if (dataIt->listersCurrentlyListing.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "OOOOPS, nothing in directoryData.listersCurrentlyListing for" << url;
    }
    const ListerGuards listers = guarded(dataIt->listersCurrentlyListing);
    moveFinishedListers(*dataIt, url);

    if (job->error()) {
        const bool silent = job->property("_zdlc_silent").toBool();
        bool errorShown = false;
        for (const QPointer<ZCoreDirLister> &lister : listers) {
            if (!lister) {
                continue;
            }
            lister->d->dropJob(job);
            if (job->error() != Vesk::ERR_USER_CANCELED) {
                Q_EMIT lister->jobError(job);
                if (!lister) {
                    continue;
                }
                if (lister->d->autoErrorHandlingEnabled && !errorShown) {
                    errorShown = true;
                    if (ZJobUiDelegate *delegate = job->uiDelegate()) {
                        delegate->showErrorMessage();
                    }
                    if (!lister) {
                        continue;
                    }
                }
                lister->handleError(job);
                if (!lister) {
                    continue;
                }
            }
            tellListingCanceled(lister, url, silent);
        }
    } else {
        if (DirRecord *record = itemsInUse.value(url)) {
            record->upToDate = true;
            // Sorted now, while the listing's cost is being paid anyway.
            record->items();
        }
        for (const QPointer<ZCoreDirLister> &lister : listers) {
            if (!lister) {
                continue;
            }
            completeListing(lister, job, url);
        }
    }

    processPendingUpdates();
    if (job->property("need_another_update").toBool()) {
        updateDirectory(url);
    }
}

void ZCoreDirListerCache::stopLister(ZCoreDirLister *lister, bool silent)
{
    QPointer<ZCoreDirLister> guard(lister);
    const QList<QUrl> dirs = lister->d->directories;
    for (const QUrl &url : dirs) {
        stopListerUrl(lister, url, silent);
        if (!guard) {
            return;
        }
    }
}

void ZCoreDirListerCache::stopListerUrl(ZCoreDirLister *lister, const QUrl &dirUrl, bool silent)
{
    const QUrl url = stripped(dirUrl);
    QPointer<ZCoreDirLister> guard(lister);
    if (ZCoreDirListerPrivate::CachedItemsJob *cachedJob = lister->d->cachedJobFor(url)) {
        // When a list job runs for the folder, stopping the listing below
        // tells the lister; the delivery then goes quietly, so that the
        // lister hears of the cancellation once.
        const auto dataIt = directoryData.constFind(url);
        const bool toldBelow = dataIt != directoryData.cend() && dataIt->listersCurrentlyListing.contains(lister) && findListJob(url);
        if (silent || toldBelow) {
            cachedJob->setProperty("_zdlc_silent", true);
        }
        cachedJob->kill(ZJob::Quietly);
        if (!guard) {
            return;
        }
    }

    auto dataIt = directoryData.find(url);
    if (dataIt == directoryData.end() || !dataIt->listersCurrentlyListing.contains(lister)) {
        return;
    }
    if (dataIt->listersCurrentlyListing.count() == 1) {
        stopDirectoryJob(url, silent);
        return;
    }
    // The job goes on for the others. This lister no longer waits for it,
    // and keeps what it shows: it holds the folder, as a lister whose own
    // listing was stopped does.
    dataIt->listersCurrentlyListing.removeAll(lister);
    if (!dataIt->listersCurrentlyHolding.contains(lister)) {
        dataIt->listersCurrentlyHolding.append(lister);
    }
    if (Vesk::ListJob *job = findListJob(url)) {
        lister->d->dropJob(job);
    }
    if (lister->d->jobCount() == 0) {
        lister->d->finished = true;
    }
    if (!silent) {
        Q_EMIT lister->canceled();
        if (guard) {
            Q_EMIT lister->canceled(url);
        }
        if (guard) {
            Q_EMIT lister->listingDirCanceled(url);
        }
    }
}

void ZCoreDirListerCache::stopDirectoryJob(const QUrl &url, bool silent)
{
    Vesk::ListJob *job = findListJob(url);
    if (!job) {
        return;
    }
    if (silent) {
        job->setProperty("_zdlc_silent", true);
    }
    job->kill(ZJob::EmitResult);
}

void ZCoreDirListerCache::forgetListerDirs(ZCoreDirLister *lister)
{
    QPointer<ZCoreDirLister> guard(lister);
    Q_EMIT lister->clear();
    if (!guard) {
        return;
    }
    const QList<QUrl> dirs = std::exchange(lister->d->directories, {});
    for (const QUrl &url : dirs) {
        forgetListerDir(lister, url, false);
        if (!guard) {
            return;
        }
    }
}

void ZCoreDirListerCache::mountRuleCheck(DirRecord *record, const QUrl &url)
{
    bool letGo = false;
    if (url.isLocalFile()) {
        const ZMountPoint::List mounts = ZMountPoint::possibleMountPoints(ZMountPoint::NeedMountOptions);
        const char *reason = nullptr;
        if (mountedByHand(mounts, url.toLocalFile())) {
            reason = "is manually mounted";
        } else {
            for (const ZFileItem &item : qAsConst(record->items())) {
                if (item.isDir() && mountedByHand(mounts, item.localPath())) {
                    reason = "contains a manually mounted subdir";
                    break;
                }
            }
        }
        if (reason) {
            letGo = true;
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "Not adding a watch on " << url << " because it " << reason;
            record->upToDate = false;
        }
    }
    if (!letGo) {
        record->addWatch();
        record->watchedInCache = true;
    }
}

void ZCoreDirListerCache::forgetListerDir(ZCoreDirLister *lister, const QUrl &dirUrl, bool notify)
{
    const QUrl url = stripped(dirUrl);
    ZCoreDirListerPrivate *d = lister->d.get();
    // A lister that forgets a folder it is still listing (a forgetDirs() or
    // a change of the MIME-type request in the middle of a listing) must
    // leave the listing too: it no longer names the folder, so nothing
    // would take it out of the tables before it is destroyed.
    if (ZCoreDirListerPrivate::CachedItemsJob *cachedJob = d->cachedJobFor(url)) {
        cachedJob->setProperty("_zdlc_silent", true);
        cachedJob->kill(ZJob::Quietly);
    }
    auto dataIt = directoryData.find(url);
    if (dataIt == directoryData.end()) {
        return;
    }
    const bool wasUsing = dataIt->listersCurrentlyHolding.removeAll(lister) + dataIt->listersCurrentlyListing.removeAll(lister) > 0;
    Vesk::ListJob *job = findListJob(url);
    if (job) {
        d->dropJob(job);
    }
    DirRecord *record = itemsInUse.value(url);

    const bool leavesUse = dataIt->listersCurrentlyHolding.isEmpty() && dataIt->listersCurrentlyListing.isEmpty();
    if (leavesUse) {
        directoryData.erase(dataIt);
        itemsInUse.remove(url);
        if (job) {
            abandonJob(job);
            if (d->jobCount() == 0) {
                d->finished = true;
            }
        }
        if (record) {
            if (!record->upToDate) {
                delete record;
            } else {
                mountRuleCheck(record, url);
                if (d->autoUpdate && wasUsing) {
                    record->releaseWatch();
                }
                qCDebug(VESK_CORE_DIRLISTER_LOG) << "item moved into cache:" << url;
                unusedDirCache.insert(url, record, 1);
            }
        }
    } else if (record && d->autoUpdate && wasUsing) {
        // Only the lister's own watch request goes: a lister that forgets a
        // folder it does not show must not end the others' watch.
        record->releaseWatch();
    }
    // An update that goes on for the others was this lister's last job.
    if (!leavesUse && job && d->jobCount() == 0 && d->m_cachedItemsJobs.isEmpty()) {
        d->finished = true;
    }

    // Told last, once the tables are consistent again: the slots may open
    // folders. Also when others still show the folder, since this lister
    // no longer does and would otherwise keep its items (and list them
    // twice on a later openUrl with Keep).
    if (notify && (leavesUse || wasUsing)) {
        d->directories.removeAll(url);
        QPointer<ZCoreDirLister> guard(lister);
        Q_EMIT lister->clear(url);
        if (guard) {
            Q_EMIT lister->clearDir(url);
        }
    }
}

void ZCoreDirListerCache::setListerWatching(ZCoreDirLister *lister, bool enable)
{
    for (const QUrl &url : qAsConst(lister->d->directories)) {
        DirRecord *record = itemsInUse.value(url);
        if (!record) {
            continue;
        }
        if (enable) {
            record->addWatch();
        } else {
            record->releaseWatch();
        }
    }
}

DirRecord *ZCoreDirListerCache::recordFor(const QUrl &url) const
{
    const QUrl key = stripped(url);
    if (DirRecord *record = itemsInUse.value(key)) {
        return record;
    }
    return unusedDirCache.object(key);
}

ZFileItemList *ZCoreDirListerCache::directoryItems(const QUrl &url) const
{
    DirRecord *record = recordFor(url);
    return record ? &record->items() : nullptr;
}

ZFileItem ZCoreDirListerCache::findItem(const ZCoreDirLister *lister, const QUrl &itemUrl) const
{
    const QUrl url = stripped(itemUrl);
    const QUrl parentUrl = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    if (const DirRecord *parent = recordFor(parentUrl)) {
        if (!lister || lister->d->directories.contains(parentUrl)) {
            const int index = parent->lowerBound(url);
            if (index < parent->items().size() && parent->items().at(index).url() == url) {
                return parent->items().at(index);
            }
        }
    }
    if (const DirRecord *own = recordFor(url)) {
        if (!own->rootItem.isNull() && own->rootItem.url() == url && (!lister || lister->d->directories.contains(url))) {
            return own->rootItem;
        }
    }
    return ZFileItem();
}

ZFileItem ZCoreDirListerCache::findItemByName(const ZCoreDirLister *lister, const QString &name) const
{
    for (const QUrl &url : qAsConst(lister->d->directories)) {
        const DirRecord *record = itemsInUse.value(url);
        if (!record) {
            continue;
        }
        for (const ZFileItem &item : record->items()) {
            if (item.name() == name) {
                return item;
            }
        }
    }
    return ZFileItem();
}

DirRecord *ZCoreDirListerCache::recordInUse(const QUrl &url) const
{
    return itemsInUse.value(stripped(url));
}

bool ZCoreDirListerCache::isCachedUnused(const QUrl &url) const
{
    return unusedDirCache.contains(stripped(url));
}

DirectoryListers ZCoreDirListerCache::listersOf(const QUrl &url) const
{
    return directoryData.value(stripped(url));
}
