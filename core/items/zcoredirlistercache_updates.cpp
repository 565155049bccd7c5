// Keeping the folders in memory current: file-watch reports, coalesced
// refreshes, updates by a fresh listing, and removals.

#include "zcoredirlistercache_p.h"

#include "itempath_p.h"
#include "listjob.h"
#include "veskcoredebug.h"

#include <QFileInfo>

#include <algorithm>

namespace
{
QUrl stripped(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash);
}

QUrl parentOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

// Where the job really ended up: its results belong to the folder it was redirected to, if there
// was one, and not to the folder asked for.
QUrl effectiveJobUrl(const Vesk::ListJob *job)
{
    const QUrl &redirected = job->redirectionUrl();
    return stripped(redirected.isValid() ? redirected : job->url());
}

// The path is read and set in decoded form, so a "%" in a file name stays a plain character and is
// not taken for the start of an escape.
QUrl withFileName(const QUrl &dirUrl, const QString &fileName)
{
    QUrl url = dirUrl;
    url.setPath(VeskPrivate::joinedPath(dirUrl.path(QUrl::FullyDecoded), fileName), QUrl::DecodedMode);
    return url;
}
}

// The given URL comes first, followed by the other URLs registered for the same folder, sorted and
// without duplicates: registered as b, a, b they give url, a, b. The list holds at least the URL
// itself, so loops over it need no special case for a folder without aliases.
QList<QUrl> ZCoreDirListerCache::aliasesOf(const QUrl &url) const
{
    QList<QUrl> aliases = aliasesByCanonicalUrl.value(url);
    if (aliases.count() > 1) {
        std::sort(aliases.begin(), aliases.end());
        aliases.erase(std::unique(aliases.begin(), aliases.end()), aliases.end());
    }
    aliases.prepend(url);
    if (aliases.count() > 1) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << url << "known as" << aliases;
    }
    return aliases;
}

void ZCoreDirListerCache::updateAllAliases(const QUrl &dirUrl)
{
    const QList<QUrl> aliases = aliasesOf(dirUrl);
    for (const QUrl &url : aliases) {
        updateDirectory(url);
    }
}

// True just for a folder in use. For a cached one the question has a side effect: its record is
// marked out of date, so callers use this to report a change and not merely to ask.
bool ZCoreDirListerCache::checkInUse(const QUrl &dirUrl)
{
    if (itemsInUse.contains(dirUrl)) {
        return true;
    }
    if (DirRecord *record = unusedDirCache.object(dirUrl)) {
        if (record->upToDate) {
            // Cached folders are not updated behind the views' backs: the
            // change only marks the record, and the next listing updates it.
            record->upToDate = false;
            // Once the record is marked, further reports add nothing, so the watch held for the
            // cache is given up. The flag is cleared with it, or the watch would be released
            // twice.
            if (record->watchedInCache) {
                record->watchedInCache = false;
                record->releaseWatch();
            }
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "directory " << dirUrl << " not in use, marked dirty.";
        }
    }
    qCDebug(VESK_CORE_DIRLISTER_LOG) << "aborted, directory " << dirUrl << " not in cache.";
    return false;
}

// Notes a folder for the next run of processPendingUpdates. Pending refreshes of its direct
// children are dropped even if the folder turns out not to be in use.
void ZCoreDirListerCache::scheduleDirectoryUpdate(const QUrl &dirUrl)
{
    const QString path = dirUrl.toLocalFile();
    QString prefix = path;
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/'))) {
        prefix += QLatin1Char('/');
    }
    // The update lists the folder anyway: refreshing its direct children one
    // by one as well would only repeat the work.
    for (auto it = dirtyFiles.begin(); it != dirtyFiles.end();) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "had pending update" << *it;
        // For the folder "/a/b" the prefix is "/a/b/": "/a/b/x" is forgotten, "/a/b/c/x" stays
        // because of the further slash, and "/a/bc" does not match at all.
        if (it->startsWith(prefix) && it->indexOf(QLatin1Char('/'), prefix.size()) < 0) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "forgetting about individual update to" << *it;
            it = dirtyFiles.erase(it);
        } else {
            ++it;
        }
    }
    if (checkInUse(dirUrl)) {
        const bool inserted = dirtyDirectories.insert(path).second;
        // A running timer is not restarted: a steady stream of changes is gathered into one run,
        // but cannot put that run off again and again.
        if (inserted && !updateDelayTimer.isActive()) {
            updateDelayTimer.start(200);
        }
    }
}

void ZCoreDirListerCache::scheduleFileUpdate(const QUrl &fileUrl)
{
    const QUrl parentUrl = parentOf(fileUrl);
    // An unknown file may be new, which takes a listing of its folder to find out. Its path is
    // still noted below; processPendingUpdates passes over it if the item is unknown by then.
    if (lookupItem(fileUrl).isNull()) {
        scheduleDirectoryUpdate(parentUrl);
    }
    if (checkInUse(parentUrl)) {
        const bool inserted = dirtyFiles.insert(fileUrl.toLocalFile()).second;
        if (inserted && !updateDelayTimer.isActive()) {
            updateDelayTimer.start(200);
        }
    }
}

// Whether the path is a folder is taken from memory where possible; the disk is asked just for
// unknown items, and a path that no longer exists ends the matter. A changed folder is scheduled
// for listing and also refreshed as an item of its parent, whose view shows its details.
void ZCoreDirListerCache::slotFileDirty(const QString &_file)
{
    const QUrl url = stripped(QUrl::fromLocalFile(_file));
    bool isDir;
    const ZFileItem item = lookupItem(url);
    if (!item.isNull()) {
        isDir = item.isDir();
    } else {
        const QFileInfo info(_file);
        if (!info.exists()) {
            return;
        }
        isDir = info.isDir();
    }
    if (isDir) {
        const QList<QUrl> aliases = aliasesOf(url);
        for (const QUrl &alias : aliases) {
            scheduleDirectoryUpdate(alias);
        }
    }
    const QString fileName = url.fileName(QUrl::FullyDecoded);
    const QList<QUrl> parentAliases = aliasesOf(parentOf(url));
    // The report names one path, but the file may be shown under several: with "/link" an alias of
    // "/real", a change of "/real/x" is scheduled for "/link/x" too.
    for (const QUrl &parentAlias : parentAliases) {
        scheduleFileUpdate(withFileName(parentAlias, fileName));
    }
}

// A new file has no item to refresh, so the parent folder is listed under all its known URLs, at
// once and without the delay timer.
void ZCoreDirListerCache::slotFileCreated(const QString &_file)
{
    updateAllAliases(parentOf(stripped(QUrl::fromLocalFile(_file))));
}

// Turns the one deleted path into a URL under each alias of its parent, so that the folder's other
// names lose the item as well.
void ZCoreDirListerCache::slotFileDeleted(const QString &_file)
{
    const QString fileName = QFileInfo(_file).fileName();
    QStringList urls;
    const QList<QUrl> parentAliases = aliasesOf(parentOf(stripped(QUrl::fromLocalFile(_file))));
    for (const QUrl &parentAlias : parentAliases) {
        urls.append(withFileName(parentAlias, fileName).toString());
    }
    slotFilesRemoved(urls);
}

void ZCoreDirListerCache::slotFilesAdded(const QString &urlDirectory)
{
    updateAllAliases(QUrl(urlDirectory, QUrl::TolerantMode));
}

void ZCoreDirListerCache::slotFilesRemoved(const QStringList &fileList)
{
    removeUrls(QUrl::fromStringList(fileList));
}

// Local files are refreshed one by one by the closing processPendingUpdates, without waiting for
// the timer. Remote ones need a listing of their parent, asked for once per folder however many of
// its files changed.
void ZCoreDirListerCache::slotFilesChanged(const QStringList &fileList)
{
    QList<QUrl> dirsToUpdate;
    for (const QString &text : fileList) {
        const QUrl url(text);
        const ZFileItem item = lookupItem(url);
        if (item.isNull()) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "item not found for" << url;
            continue;
        }
        if (url.isLocalFile()) {
            dirtyFiles.insert(url.toLocalFile());
        } else {
            // A remote listing may look the same although the file changed:
            // the update announces it as changed whatever it shows.
            staleRemoteItems.insert(item);
            const QUrl parentUrl = parentOf(url);
            if (!dirsToUpdate.contains(parentUrl)) {
                dirsToUpdate.prepend(parentUrl);
            }
        }
    }
    for (const QUrl &dirUrl : qAsConst(dirsToUpdate)) {
        updateDirectory(dirUrl);
    }
    processPendingUpdates();
}

// Refreshes the noted files first, then updates the noted folders. Both sets are emptied before
// they are worked through, so paths noted by a slot meanwhile land in a fresh set and wait for a
// later run.
void ZCoreDirListerCache::processPendingUpdates()
{
    std::set<ZCoreDirLister *> listers;
    const std::set<QString> files = std::exchange(dirtyFiles, {});
    for (const QString &path : files) {
        ZFileItem item = lookupItem(QUrl::fromLocalFile(path));
        if (item.isNull()) {
            continue;
        }
        const ZFileItem oldItem = item;
        item.refresh();
        // The refresh forgets that the folder's ".hidden" names the item.
        if (const HiddenList *hidden = hiddenListFor(QFileInfo(path).absolutePath())) {
            if (hidden->names.contains(item.name())) {
                item.markHidden();
            }
        }
        // An unchanged item is not announced. This is why the hidden mark has to be restored
        // first: without it, a hidden file would look changed after each refresh.
        if (!oldItem.cmp(item)) {
            replaceSortedItem(item, oldItem.url());
            const QList<ZCoreDirLister *> affected = refreshForListers(oldItem, item);
            listers.insert(affected.cbegin(), affected.cend());
        }
    }
    // The refreshes are sent after all files are done, so a lister with ten changed files is
    // flushed once.
    const ListerGuards guards = guarded(QList<ZCoreDirLister *>(listers.cbegin(), listers.cend()));
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (lister) {
            lister->d->flushPending();
        }
    }

    const std::set<QString> dirs = std::exchange(dirtyDirectories, {});
    for (const QString &path : dirs) {
        updateDirectory(QUrl::fromLocalFile(path));
    }
}

// Removes and inserts instead of overwriting in place, because the new item may carry another URL
// and the record is searched by URL order. With a, c, d in the record, renaming a to e has to give
// c, d, e.
void ZCoreDirListerCache::replaceSortedItem(const ZFileItem &item, const QUrl &oldUrl)
{
    DirRecord *record = recordFor(parentOf(oldUrl));
    if (!record) {
        return;
    }
    const int index = record->lowerBound(oldUrl);
    // The search ends at the neighbour when the old item is gone already
    // (removed by a deletion that came first): nothing is replaced then.
    if (index >= record->items().size() || record->items().at(index).url() != oldUrl) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "no item of" << oldUrl << "to replace in" << record->dirUrl;
        return;
    }
    record->items().removeAt(index);
    record->insertItem(item);
}

// Queues one refresh for each lister that shows the item, either in its parent folder or, for a
// folder, by having it open; the set keeps a lister that does both from being served twice.
// Nothing is sent here: the caller flushes the listers returned.
QList<ZCoreDirLister *> ZCoreDirListerCache::refreshForListers(const ZFileItem &oldItem, const ZFileItem &newItem)
{
    std::set<ZCoreDirLister *> listers;
    auto collect = [this, &listers](const QUrl &url) {
        const auto it = directoryData.constFind(url);
        if (it == directoryData.cend()) {
            return;
        }
        listers.insert(it->listersCurrentlyHolding.cbegin(), it->listersCurrentlyHolding.cend());
        listers.insert(it->listersCurrentlyListing.cbegin(), it->listersCurrentlyListing.cend());
    };
    const QUrl oldUrl = stripped(oldItem.url());
    const QUrl parentUrl = parentOf(oldUrl);
    collect(parentUrl);
    if (oldItem.isDir()) {
        collect(oldUrl);
    }
    for (ZCoreDirLister *lister : listers) {
        ZCoreDirListerPrivate *d = lister->d.get();
        // For a lister opened on this very folder the item is its root: the stored root is
        // exchanged, and the refresh goes under the folder's own URL instead of the parent's.
        if (oldItem.isDir() && d->rootItem == oldItem) {
            const ZFileItem previousRoot = d->rootItem;
            d->rootItem = newItem;
            d->queueRefresh(oldUrl, previousRoot, newItem);
        } else {
            d->queueRefresh(parentUrl, oldItem, newItem);
        }
    }
    return QList<ZCoreDirLister *>(listers.cbegin(), listers.cend());
}

// Lists a folder in use again so that slotUpdateResult can compare it with the record. A folder
// not in use is at most marked by checkInUse. A listing already under way is not doubled but
// flagged, and slotUpdateResult asks for another update when it ends.
void ZCoreDirListerCache::updateDirectory(const QUrl &dirUrl)
{
    const QUrl url = stripped(dirUrl);
    if (!checkInUse(url)) {
        return;
    }
    if (Vesk::ListJob *job = findListJob(url)) {
        job->setProperty("need_another_update", true);
        return;
    }

    const ListerGuards waiting = guarded(directoryData.value(url).listersCurrentlyListing);
    bool replacedDelivery = false;
    for (const QPointer<ZCoreDirLister> &lister : waiting) {
        if (!lister) {
            continue;
        }
        ZCoreDirListerPrivate::CachedItemsJob *cachedJob = lister->d->cachedJobFor(url);
        if (!cachedJob) {
            continue;
        }
        // The items in memory go out now, without completion: the update
        // completes the lister. The delivery then deletes itself later.
        cachedJob->sendsCompleted = false;
        cachedJob->done();
        replacedDelivery = true;
    }
    if (!waiting.isEmpty() && !replacedDelivery) {
        qCWarning(VESK_CORE_LOG) << "The unexpected happened.";
        qCWarning(VESK_CORE_LOG) << "listers for" << url << "=" << directoryData.value(url).listersCurrentlyListing;
        qCWarning(VESK_CORE_LOG) << "job=" << static_cast<Vesk::ListJob *>(nullptr);
    }

    // The deliveries ran slots, which may have left the folder or asked for
    // this update themselves.
    if (replacedDelivery) {
        if (!itemsInUse.contains(url)) {
            return;
        }
        if (Vesk::ListJob *job = findListJob(url)) {
            job->setProperty("need_another_update", true);
            return;
        }
    }

    // Read after the deliveries above, whose slots may have changed who uses the folder. It is a
    // copy, so the signals below cannot alter the lists while they are in use.
    const DirectoryListers dirData = directoryData.value(url);
    const QList<ZCoreDirLister *> &listers = dirData.listersCurrentlyListing;
    const QList<ZCoreDirLister *> &holders = dirData.listersCurrentlyHolding;

    qCDebug(VESK_CORE_DIRLISTER_LOG) << "update" << url << "listers" << listers << "holders" << holders;
    Vesk::ListJob *job = Vesk::listDir(url, Vesk::HideProgress, true);
    // Entered before any lister hears of the job: a slot that asks for the same update then finds
    // this one and flags it instead of starting a second.
    activeListJobs.insert(job, Vesk::UDSEntryList());
    // One lister that wants MIME types is enough, as all of them share this job.
    const bool wantMimeTypes = std::any_of(listers.cbegin(), listers.cend(), [](const ZCoreDirLister *lister) {
        return lister->d->requestMimeTypeWhileListing;
    }) || std::any_of(holders.cbegin(), holders.cend(), [](const ZCoreDirLister *lister) {
        return lister->d->requestMimeTypeWhileListing;
    });
    if (wantMimeTypes) {
        job->addMetaData(QStringLiteral("statDetails"), QStringLiteral("159"));
    }
    // The worker may send the update elsewhere; the result must still reach
    // the listers of this folder.
    job->setProperty("_zdlc_dir", url);
    connect(job, &Vesk::ListJob::entries, this, &ZCoreDirListerCache::slotUpdateEntries);
    connect(job, &ZJob::result, this, &ZCoreDirListerCache::slotUpdateResult);

    const ListerGuards listerGuards = guarded(listers);
    const ListerGuards holderGuards = guarded(holders);
    for (const QPointer<ZCoreDirLister> &lister : listerGuards) {
        if (lister) {
            lister->jobStarted(job);
        }
    }
    for (const QPointer<ZCoreDirLister> &holder : holderGuards) {
        if (!holder) {
            continue;
        }
        holder->jobStarted(job);
        if (holder && !replacedDelivery) {
            Q_EMIT holder->started(url);
        }
    }
}

// Batches are merely collected. An item missing from one batch may come with the next, so what has
// vanished can be told just from the complete listing.
void ZCoreDirListerCache::slotUpdateEntries(Vesk::Job *job, const Vesk::UDSEntryList &entries)
{
    activeListJobs[static_cast<Vesk::ListJob *>(job)] += entries;
}

// Ends a job for listers that get no comparison out of it: it is taken off them and the listing is
// reported as canceled.
void ZCoreDirListerCache::endListingWithoutRecord(Vesk::ListJob *job, const QUrl &url, const QList<ZCoreDirLister *> &listers)
{
    const bool silent = job->property("_zdlc_silent").toBool();
    const ListerGuards guards = guarded(listers);
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (!lister) {
            continue;
        }
        lister->d->dropJob(job);
        tellListingCanceled(lister, url, silent);
    }
}

// Compares the finished listing with the record. Entries that match an old item are taken out of
// oldItems, changed ones are replaced and queued as refreshes, unknown ones are added, and
// whatever is left in oldItems has vanished. Listers are then flushed and completed, and last come
// the updates that were put off meanwhile.
void ZCoreDirListerCache::slotUpdateResult(ZJob *j)
{
    auto *job = static_cast<Vesk::ListJob *>(j);
    const QUrl url = effectiveJobUrl(job);
    // Out of the table before anything is announced, so that an update asked
    // for from a slot starts a job of its own instead of marking this one.
    const Vesk::UDSEntryList entries = activeListJobs.take(job);

    // Creates an entry if the URL has none, which is why the branch without a record removes an
    // empty one again. The combined list is a copy that outlasts changes to the table.
    DirectoryListers &dirData = directoryData[url];
    moveFinishedListers(dirData, url);
    const QList<ZCoreDirLister *> listers = dirData.listersCurrentlyHolding + dirData.listersCurrentlyListing;

    DirRecord *record = job->error() ? nullptr : itemsInUse.value(url);
    if (!record) {
        if (!job->error()) {
            // Nothing to compare the listing with (a worker that redirected
            // the update, say): the update ends here, as a failed one would.
            qCWarning(VESK_CORE_LOG) << "Internal error: itemsInUse did not contain" << url;
        }
        endListingWithoutRecord(job, url, listers);
        // Looked up again instead of using dirData, since the slots just run may have changed the
        // table.
        const auto dataIt = directoryData.constFind(url);
        if (dataIt != directoryData.cend() && dataIt->listersCurrentlyListing.isEmpty() && dataIt->listersCurrentlyHolding.isEmpty()
            && !itemsInUse.contains(url)) {
            directoryData.remove(url);
        }
        endRedirectedUpdate(job, url);
        processPendingUpdates();
        return;
    }
    record->upToDate = true;

    // Delaying needs the consent of all listers: with two of them and one against, the types are
    // not delayed for either.
    bool delayedMimeTypes = true;
    for (const ZCoreDirLister *lister : listers) {
        delayedMimeTypes = delayedMimeTypes && lister->d->delayedMimeTypes;
    }

    // By name, as a folder's names are unique; items that name their own
    // URLs may share one (search results), and each keeps its own entry.
    QHash<QString, ZFileItemList> oldItems;
    oldItems.reserve(record->items().size());
    for (const ZFileItem &item : qAsConst(record->items())) {
        oldItems[item.name()].append(item);
    }

    const QString dot = QStringLiteral(".");
    const QString dotDot = QStringLiteral("..");
    bool firstItem = true;
    QSet<QString> hiddenNames;
    ZFileItemList newItems;
    for (const Vesk::UDSEntry &entry : entries) {
        ZFileItem item(entry, url, delayedMimeTypes, true);
        const QString name = item.name();
        if (name.isEmpty() || name == dotDot) {
            continue;
        }
        // The "." entry describes the folder itself. It fills a missing root item, in the record
        // and in listers opened on this URL, but is not an item of the folder.
        if (name == dot) {
            if (record->rootItem.isNull()) {
                record->rootItem = item;
                for (ZCoreDirLister *lister : listers) {
                    if (lister->d->rootItem.isNull() && lister->d->url == url) {
                        lister->d->rootItem = item;
                    }
                }
            }
            continue;
        }
        // The entries share one folder, so its list of hidden names is fetched once, by the local
        // path of the first real item. Without a local path there that list stays empty.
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

        const auto oldIt = oldItems.find(name);
        if (oldIt != oldItems.end()) {
            ZFileItemList &sameName = oldIt.value();
            // Among several of one name, the one of the same URL.
            const auto sameUrl = std::find_if(sameName.cbegin(), sameName.cend(), [&item](const ZFileItem &old) {
                return old.url() == item.url();
            });
            // With old items of URLs 1 and 2 under this name, an entry of URL 2 takes the second
            // and leaves the first; an entry of URL 3 matches neither and takes the first. Taking
            // it out is what marks it as still there.
            const ZFileItem oldItem = sameName.takeAt(sameUrl == sameName.cend() ? 0 : int(sameUrl - sameName.cbegin()));
            const auto staleIt = staleRemoteItems.find(oldItem);
            const bool stale = staleIt != staleRemoteItems.end();
            if (stale || !oldItem.cmp(item)) {
                if (stale) {
                    staleRemoteItems.erase(staleIt);
                }
                qCDebug(VESK_CORE_DIRLISTER_LOG) << "file changed:" << oldItem.name();
                replaceSortedItem(item, oldItem.url());
                for (ZCoreDirLister *lister : listers) {
                    lister->d->queueRefresh(url, oldItem, item);
                }
            }
            // Comes last because sameName refers into this hash. A name left without items must
            // go, as what remains counts as vanished.
            if (sameName.isEmpty()) {
                oldItems.erase(oldIt);
            }
        } else {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "new file:" << name;
            newItems.append(item);
        }
    }

    std::sort(newItems.begin(), newItems.end());
    record->insertSorted(newItems);
    for (ZCoreDirLister *lister : listers) {
        lister->d->queueNewItems(url, newItems);
    }

    // The guards are made before dropVanishedItems, whose slots may already delete listers.
    const ListerGuards guards = guarded(listers);
    // Deletions go out before the queued additions: a new item may carry the URL of a vanished one
    // and would otherwise be taken away again.
    if (!oldItems.isEmpty()) {
        dropVanishedItems(listers, record, oldItems);
    }

    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (!lister) {
            continue;
        }
        // Items before completion, so that a lister reported as complete has its whole content.
        lister->d->flushPending();
        if (!lister) {
            continue;
        }
        completeListing(lister, job, url);
    }

    endRedirectedUpdate(job, url);
    processPendingUpdates();
    // Asked for while this job was running. The job has left the table by now, so updateDirectory
    // starts a new one.
    if (job->property("need_another_update").toBool()) {
        updateDirectory(url);
    }
}

// An update of "/a" that was redirected to "/b" has its result handled under "/b"; the listers of
// "/a" would keep waiting, so their listing is ended here. Jobs without the property were not
// started by updateDirectory and are passed over.
void ZCoreDirListerCache::endRedirectedUpdate(Vesk::ListJob *job, const QUrl &resultUrl)
{
    const QUrl listed = job->property("_zdlc_dir").toUrl();
    if (!listed.isValid() || listed == resultUrl) {
        return;
    }
    const auto dataIt = directoryData.find(listed);
    if (dataIt == directoryData.end()) {
        return;
    }
    moveFinishedListers(*dataIt, listed);
    endListingWithoutRecord(job, listed, dataIt->listersCurrentlyHolding + dataIt->listersCurrentlyListing);
}

void ZCoreDirListerCache::dropVanishedItems(const QList<ZCoreDirLister *> &listers, DirRecord *record, const QHash<QString, ZFileItemList> &vanished)
{
    ZFileItemList deletedItems;
    deletedItems.reserve(vanished.size());
    for (auto it = vanished.cbegin(); it != vanished.cend(); ++it) {
        for (const ZFileItem &item : it.value()) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "deleted:" << it.key() << item;
            deletedItems.append(item);
        }
    }
    // A name and a URL together: another item of the name may still be
    // listed, and another item may have taken the URL.
    ZFileItemList &items = record->items();
    items.erase(std::remove_if(items.begin(),
                               items.end(),
                               [&vanished](const ZFileItem &item) {
                                   const auto it = vanished.constFind(item.name());
                                   return it != vanished.cend() && !it->findByUrl(item.url()).isNull();
                               }),
                items.end());
    // Last, after the record has been changed: its slots, or the removal of a folder, may take the
    // record out of use, so nothing here may touch it afterwards.
    announceDeleted(listers, deletedItems);
}

void ZCoreDirListerCache::announceDeleted(const QList<ZCoreDirLister *> &listers, const ZFileItemList &deletedItems)
{
    // The guards are made before the first signal, because callers may pass a list that lives in
    // directoryData and can change once slots run.
    const ListerGuards guards = guarded(listers);
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (lister) {
            lister->d->emitVisibleDeleted(deletedItems);
        }
    }
    for (const ZFileItem &item : deletedItems) {
        if (item.isDir()) {
            removeDirectory(item.url());
        }
    }
}

// Closes a deleted folder and the folders below it for their listers, then drops their records.
// The URLs are collected first, since closing them changes the table being searched.
void ZCoreDirListerCache::removeDirectory(const QUrl &dirUrl)
{
    const QUrl url = stripped(dirUrl);
    QList<QUrl> affected;
    for (auto it = itemsInUse.cbegin(); it != itemsInUse.cend(); ++it) {
        if (it.key() == url || url.isParentOf(it.key())) {
            affected.append(it.key());
        }
    }

    for (const QUrl &dir : qAsConst(affected)) {
        if (directoryData.contains(dir)) {
            const ListerGuards listing = guarded(directoryData.value(dir).listersCurrentlyListing);
            for (const QPointer<ZCoreDirLister> &lister : listing) {
                if (lister) {
                    stopListerUrl(lister, dir, false);
                }
            }
            const ListerGuards holders = guarded(directoryData.value(dir).listersCurrentlyHolding);
            for (const QPointer<ZCoreDirLister> &holder : holders) {
                if (!holder) {
                    continue;
                }
                ZCoreDirListerPrivate *d = holder->d.get();
                // A lister opened on the deleted folder itself loses everything: its root is
                // reported as deleted and all its folders are forgotten. The guard is asked after
                // each step that may run slots.
                if (d->url == dir) {
                    if (!d->rootItem.isNull()) {
                        Q_EMIT holder->itemsDeleted(ZFileItemList{d->rootItem});
                        if (!holder) {
                            continue;
                        }
                    }
                    forgetListerDirs(holder);
                    if (holder) {
                        holder->d->rootItem = ZFileItem();
                    }
                } else {
                    // Counted before the list shrinks. A lister that shows "/t" and "/t/a" and
                    // loses "/t/a" keeps the rest; one whose last folder goes is cleared instead.
                    const bool severalDirs = d->directories.count() > 1;
                    if (!severalDirs) {
                        Q_EMIT holder->clear();
                        if (!holder) {
                            continue;
                        }
                        holder->d->directories.clear();
                    } else {
                        d->directories.removeAll(dir);
                    }
                    forgetListerDir(holder, dir, severalDirs);
                }
            }
        }
        // Gone with its last user already, unless a slot opened it again.
        if (!directoryData.contains(dir)) {
            delete itemsInUse.take(dir);
        }
    }

    dropCachedSubtree(url);
}

void ZCoreDirListerCache::dropCachedSubtree(const QUrl &dirUrl)
{
    const QUrl url = stripped(dirUrl);
    // A copy of the keys, as removing entries changes the cache. The cache owns its records and
    // deletes those removed.
    const QList<QUrl> keys = unusedDirCache.keys();
    for (const QUrl &key : keys) {
        if (key == url || url.isParentOf(key)) {
            unusedDirCache.remove(key);
        }
    }
}

// Works in two phases. First the items are taken out of the records and noted by the folder whose
// holders must hear of it, without any signal; then the deletions are announced and open
// subfolders closed. Slots thus find the records already without the items.
void ZCoreDirListerCache::removeUrls(const QList<QUrl> &urls)
{
    QMap<QUrl, ZFileItemList> removals;
    QList<QUrl> subdirs;
    for (const QUrl &given : urls) {
        const QUrl url = stripped(given);
        const QList<QUrl> aliases = aliasesOf(url);
        for (const QUrl &alias : aliases) {
            if (const DirRecord *record = recordFor(alias)) {
                subdirs.append(alias);
                if (!record->rootItem.isNull()) {
                    removals[url].append(record->rootItem);
                }
            }
        }
        const QString fileName = url.fileName(QUrl::FullyDecoded);
        const QList<QUrl> parentAliases = aliasesOf(parentOf(url));
        for (const QUrl &parentAlias : parentAliases) {
            DirRecord *record = recordFor(parentAlias);
            if (!record) {
                continue;
            }
            ZFileItemList &items = record->items();
            // Compared by name, because an item may carry a URL of its own that differs from its
            // folder's URL plus its name.
            const auto it = std::find_if(items.begin(), items.end(), [&fileName](const ZFileItem &item) {
                return item.name() == fileName;
            });
            if (it == items.end()) {
                continue;
            }
            const ZFileItem item = *it;
            removals[parentAlias].append(item);
            if (item.isNull() || item.isDir()) {
                subdirs.append(url);
            }
            items.erase(it);
        }
    }

    for (auto it = removals.cbegin(); it != removals.cend(); ++it) {
        const auto dataIt = directoryData.constFind(it.key());
        if (dataIt != directoryData.cend()) {
            announceDeleted(dataIt->listersCurrentlyHolding, it.value());
        }
    }
    // announceDeleted closes the deleted folders it reports. This covers the rest, such as an open
    // folder whose parent is not in memory; a URL with nothing in memory does no harm here.
    for (const QUrl &dir : qAsConst(subdirs)) {
        removeDirectory(dir);
    }
}
