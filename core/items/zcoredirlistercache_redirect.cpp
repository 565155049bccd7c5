// Folders that change their URL while in memory: list jobs redirected by
// their worker, and renames reported from outside.

#include "zcoredirlistercache_p.h"

#include "itempath_p.h"
#include "listjob.h"
#include "udsentry.h"
#include "veskcoredebug.h"

namespace
{
QUrl stripped(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash);
}

int autoUpdatingCount(const QList<ZCoreDirLister *> &listers)
{
    int count = 0;
    for (const ZCoreDirLister *lister : listers) {
        if (lister->autoUpdate()) {
            ++count;
        }
    }
    return count;
}
}

// Pending deliveries are searched by folder URL: retargeted here, they are still found under the
// new one, as at the end of slotRedirection. Deliveries for a lister's other folders stay
// untouched.
void ZCoreDirListerCache::retargetCachedItemsJobs(const QList<ZCoreDirLister *> &listers, const QUrl &oldUrl, const QUrl &newUrl)
{
    for (ZCoreDirLister *lister : listers) {
        for (ZCoreDirListerPrivate::CachedItemsJob *job : qAsConst(lister->d->m_cachedItemsJobs)) {
            if (job->dirUrl == oldUrl) {
                job->dirUrl = newUrl;
            }
        }
    }
}

// From now on the job's entries are gathered and compared with the record at the end. The old
// connections go first: left in place, they would hand the same batches to the earlier slots as
// well.
void ZCoreDirListerCache::turnIntoUpdate(Vesk::ListJob *job)
{
    disconnect(job, nullptr, this, nullptr);
    connect(job, &Vesk::ListJob::entries, this, &ZCoreDirListerCache::slotUpdateEntries);
    connect(job, &ZJob::result, this, &ZCoreDirListerCache::slotUpdateResult);
}

// Gives listers that join an existing record its whole content. flushPending runs their slots,
// which may delete a lister or close the folder: hence the guards, and the early end once the
// record is out of use.
void ZCoreDirListerCache::deliverMergedRecord(const QList<ZCoreDirLister *> &listers, const QUrl &newUrl)
{
    const ListerGuards guards = guarded(listers);
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (!lister) {
            continue;
        }
        // Looked up for each lister: the previous one's slots may have
        // changed the tables.
        const DirRecord *record = itemsInUse.value(newUrl);
        if (!record) {
            return;
        }
        ZCoreDirListerPrivate *d = lister->d.get();
        if (d->rootItem.isNull() && d->url == newUrl) {
            d->rootItem = record->rootItem;
        }
        d->queueNewItems(newUrl, record->items());
        d->flushPending();
    }
}

// Moves what is known under the job's URL to the URL the worker names. Listers are told first; the
// survivors then join the record the new URL has, in use or cached, and the job goes on as an
// update of it. Without such a record the old one is emptied and reused. An equal or empty new URL
// changes nothing.
void ZCoreDirListerCache::slotRedirection(Vesk::Job *j, const QUrl &url)
{
    auto *job = static_cast<Vesk::ListJob *>(j);
    const QUrl oldUrl = stripped(job->url());
    const QUrl newUrl = stripped(url);
    qCDebug(VESK_CORE_DIRLISTER_LOG) << oldUrl << "->" << newUrl;
    if (oldUrl == newUrl) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "New redirection url same as old, giving up.";
        return;
    }
    if (newUrl.isEmpty()) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "New redirection url is empty, giving up.";
        return;
    }

    const auto dataIt = directoryData.find(oldUrl);
    if (dataIt == directoryData.end()) {
        // Nobody waits for this listing any more: it has no folder to follow.
        qCWarning(VESK_CORE_LOG) << "Redirection of a listing of" << oldUrl << "that no lister wants, to" << newUrl;
        abandonJob(job);
        return;
    }
    // The old URL leaves both tables before any lister is told, so slots run by the signals find
    // nothing under it. The lists are copied because the erase ends the iterator; the record may
    // be null, which the three cases below allow for.
    DirRecord *oldRecord = itemsInUse.take(oldUrl);
    const DirectoryListers oldData = *dataIt;
    directoryData.erase(dataIt);

    // Pending deliveries of the old folder go with their listers; they are
    // dropped below, once the new folder's items have gone out.
    retargetCachedItemsJobs(oldData.listersCurrentlyListing, oldUrl, newUrl);

    const ListerGuards listerGuards = guarded(oldData.listersCurrentlyListing);
    const ListerGuards holderGuards = guarded(oldData.listersCurrentlyHolding);
    for (const QPointer<ZCoreDirLister> &lister : listerGuards) {
        if (lister) {
            lister->d->applyRedirect(oldUrl, newUrl, false);
        }
    }
    // Holders had finished with the old folder, so this job is new to them and is announced before
    // the redirect. Slots may delete the holder at either step, so the guard is asked again before
    // it is used.
    for (const QPointer<ZCoreDirLister> &holder : holderGuards) {
        if (!holder) {
            continue;
        }
        holder->jobStarted(job);
        if (!holder) {
            continue;
        }
        Q_EMIT holder->started(oldUrl);
        if (holder) {
            holder->d->applyRedirect(oldUrl, newUrl, false);
        }
    }

    // Only the listers that survived those signals and still show the new
    // folder are moved: a lister that went away or opened something else
    // in a slot must not be left behind in the tables.
    auto survivors = [&newUrl](const ListerGuards &guards) {
        QList<ZCoreDirLister *> result;
        for (const QPointer<ZCoreDirLister> &lister : guards) {
            if (lister && lister->d->directories.contains(newUrl)) {
                result.append(lister);
            }
        }
        return result;
    };
    const QList<ZCoreDirLister *> oldListers = survivors(listerGuards);
    const QList<ZCoreDirLister *> oldHolders = survivors(holderGuards);
    const QList<ZCoreDirLister *> allListers = oldListers + oldHolders;
    // The watch requests these listers hold go over to the record they end
    // up with; the old record's own watch ends with it.
    const int movedWatches = autoUpdatingCount(allListers);

    // The record in use wins and the old one goes. Moved watches come on top of its own: with 1
    // watch and 2 auto-updating listers moved in, it ends with 3.
    if (DirRecord *newRecord = itemsInUse.value(newUrl)) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "already in use";
        delete oldRecord;
        for (int i = 0; i < movedWatches; ++i) {
            newRecord->addWatch();
        }

        Vesk::ListJob *otherJob = findListJob(newUrl, job);
        DirectoryListers &newData = directoryData[newUrl];
        // Copies from before the merge, so that the loops below reach just the listers that were
        // here first; the moved ones know this job already.
        const QList<ZCoreDirLister *> newListers = newData.listersCurrentlyListing;
        const QList<ZCoreDirLister *> newHolders = newData.listersCurrentlyHolding;
        if (!newListers.isEmpty()) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "and it is currently listed";
        }
        newData.listersCurrentlyListing += oldListers;
        if (!newHolders.isEmpty()) {
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "and it is currently held.";
        }
        newData.listersCurrentlyHolding += oldHolders;
        if (otherJob) {
            abandonJob(otherJob);
        }
        // The record has items already. Compared with them, the fresh listing brings the
        // differences; taken as a first listing, it would bring the items twice.
        turnIntoUpdate(job);

        for (ZCoreDirLister *lister : newListers) {
            if (otherJob) {
                lister->d->dropJob(otherJob);
            }
            lister->jobStarted(job);
            lister->d->forwardJobProgress(job);
        }
        // The update completes holders along with waiting listers, so they are told of a start
        // that matches it.
        const ListerGuards newHolderGuards = guarded(newHolders);
        for (const QPointer<ZCoreDirLister> &holder : newHolderGuards) {
            if (!holder) {
                continue;
            }
            if (otherJob) {
                holder->d->dropJob(otherJob);
            }
            holder->jobStarted(job);
            if (holder) {
                Q_EMIT holder->started(newUrl);
            }
        }
        deliverMergedRecord(allListers, newUrl);
    } else if (DirRecord *cached = unusedDirCache.take(newUrl)) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "is unused, but already in the cache.";
        delete oldRecord;
        itemsInUse.insert(newUrl, cached);
        for (int i = 0; i < movedWatches; ++i) {
            cached->addWatch();
        }
        // The cache's own watch ends after the listers' watches are added: with 2 moved, the count
        // goes 1, 3, 2 and does not touch zero on the way.
        if (cached->watchedInCache) {
            cached->watchedInCache = false;
            cached->releaseWatch();
        }
        DirectoryListers &newData = directoryData[newUrl];
        newData.listersCurrentlyListing += oldListers;
        newData.listersCurrentlyHolding += oldHolders;
        turnIntoUpdate(job);
        deliverMergedRecord(allListers, newUrl);
    } else {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "has not been listed yet.";
        DirRecord *record = oldRecord;
        // The root item and the items belong to the folder left behind, so they go. Surplus
        // watches go too: with a count of 3 and 1 moved, two are released.
        if (record) {
            record->rootItem = ZFileItem();
            record->items().clear();
            while (record->watchCount > movedWatches) {
                record->releaseWatch();
            }
            if (record->watchCount == 0) {
                record->resolvedPath = DirRecord::resolvedPathOf(newUrl);
            }
            record->redirectRecord(newUrl);
        } else {
            record = new DirRecord(newUrl, DirRecord::resolvedPathOf(newUrl));
        }
        while (record->watchCount < movedWatches) {
            record->addWatch();
        }
        itemsInUse.insert(newUrl, record);
        DirectoryListers &newData = directoryData[newUrl];
        newData.listersCurrentlyListing += oldListers;
        newData.listersCurrentlyHolding += oldHolders;
        // An update's result reaches holders as well as waiting listers, so a job that has to
        // serve both must end in slotUpdateResult. Without holders it stays the first listing it
        // was.
        if (!oldHolders.isEmpty()) {
            turnIntoUpdate(job);
        }
    }

    // What the old folder's pending deliveries would bring is in memory
    // already or comes with the job; drop them quietly.
    const ListerGuards stillThere = guarded(oldListers);
    for (const QPointer<ZCoreDirLister> &lister : stillThere) {
        if (!lister) {
            continue;
        }
        // Found under the new URL thanks to the retargeting above. The property is set before the
        // kill, so that whatever the kill sets off can see it.
        if (ZCoreDirListerPrivate::CachedItemsJob *cachedJob = lister->d->cachedJobFor(newUrl)) {
            cachedJob->setProperty("_zdlc_silent", true);
            cachedJob->kill(ZJob::Quietly);
        }
    }
}

void ZCoreDirListerCache::slotFileRenamed(const QString &srcUrl, const QString &dstUrl, const QString &dstPath)
{
    const QUrl src(srcUrl);
    const QUrl dst(dstUrl);
    qCDebug(VESK_CORE_DIRLISTER_LOG) << src << "->" << dst;
    const QUrl oldUrl = stripped(src);
    ZFileItem item = lookupItem(oldUrl);
    if (item.isNull()) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "Item not found:" << oldUrl;
        return;
    }
    const ZFileItem oldItem = item;

    // The rename replaced an item known under the new URL. It goes first, or the record would hold
    // two items of one URL.
    if (!lookupItem(dst).isNull()) {
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "already existed, let's delete it";
        removeUrls({dst});
    }

    // An item that names its own URL keeps it when renamed inside its folder, and gets just a new
    // name. From "/a/x" to "/a/y" both sides give "/a/", so this applies; with "/b/y" as the
    // target it does not.
    const bool nameOnly = !item.entry().stringValue(Vesk::UDSEntry::UDS_URL).isEmpty()
        && src.adjusted(QUrl::RemoveFilename) == dst.adjusted(QUrl::RemoveFilename);

    if (!nameOnly && item.isDir()) {
        renameDirectory(oldUrl, dst);
        // renameDirectory runs slots, which may have removed the item; it is looked up again,
        // still under the old URL, because the parent's record has not been changed yet.
        item = lookupItem(oldUrl);
        if (item.isNull()) {
            return;
        }
    }

    if (!oldItem.isLocalFile() && !oldItem.localPath().isEmpty() && dstPath.isEmpty()) {
        // Known locally only through the worker's local path, and no new one
        // given: only a fresh listing can tell what the item is now.
        slotFilesChanged(QStringList{src.toString()});
        return;
    }

    // The record is searched by the URL the item itself carries, which need not be the reported
    // one when the item names its own.
    const QUrl itemOldUrl = item.url();
    if (nameOnly) {
        item.setName(dst.fileName(QUrl::FullyDecoded));
    } else {
        item.setUrl(dst);
    }
    if (!dstPath.isEmpty()) {
        item.setLocalPath(dstPath);
    }
    item.refreshMimeType();
    item.determineMimeType();
    replaceSortedItem(item, itemOldUrl);

    const ListerGuards guards = guarded(refreshForListers(oldItem, item));
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (lister) {
            lister->d->flushPending();
        }
    }
}

// Renames the records in use at and below the folder, in steps whose order matters: item URLs and
// refreshes while the listers are still filed under the old URLs, then the table keys, then the
// listers. The keys wait in a list because changing the table would disturb the loop over it.
void ZCoreDirListerCache::renameDirectory(const QUrl &oldDirUrl, const QUrl &newDirUrl)
{
    const QUrl oldUrl = stripped(oldDirUrl);
    const QUrl newUrl = stripped(newDirUrl);
    qCDebug(VESK_CORE_DIRLISTER_LOG) << oldUrl << "->" << newUrl;

    struct Change {
        QUrl oldUrl;
        QUrl newUrl;
        DirRecord *record;
    };
    QList<Change> changes;
    std::set<ZCoreDirLister *> listers;

    const int oldPathLength = oldUrl.path(QUrl::FullyDecoded).length();
    for (auto it = itemsInUse.begin(); it != itemsInUse.end(); ++it) {
        const QUrl key = it.key();
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "itemInUse:" << key;
        if (key != oldUrl && !oldUrl.isParentOf(key)) {
            continue;
        }
        // From "/home/a" (length 7) to "/home/z", the key "/home/a/b/c" gives mid(8) = "b/c" and
        // so "/home/z/b/c". The folder itself leaves nothing over and becomes newUrl as it is.
        const QString relativePath = key.path(QUrl::FullyDecoded).mid(oldPathLength + 1);
        QUrl newKey = newUrl;
        if (!relativePath.isEmpty()) {
            newKey.setPath(VeskPrivate::joinedPath(newUrl.path(QUrl::FullyDecoded), relativePath), QUrl::DecodedMode);
        }
        qCDebug(VESK_CORE_DIRLISTER_LOG) << "new url=" << newKey;

        DirRecord *record = it.value();
        record->redirectRecord(newKey);
        changes.append(Change{stripped(key), stripped(newKey), record});

        for (ZFileItem &stored : record->items()) {
            const ZFileItem oldItem = stored;
            QUrl itemUrl = oldItem.url();
            itemUrl.setPath(VeskPrivate::joinedPath(newKey.path(QUrl::FullyDecoded), oldItem.url().fileName(QUrl::FullyDecoded)), QUrl::DecodedMode);
            qCDebug(VESK_CORE_DIRLISTER_LOG) << "renaming" << oldItem.url() << "to" << itemUrl;
            ZFileItem newItem = oldItem;
            newItem.setUrl(itemUrl);
            // Finds the listers by the old item's parent URL, so it has to run before
            // redirectListers files them under the new one.
            const QList<ZCoreDirLister *> affected = refreshForListers(oldItem, newItem);
            listers.insert(affected.cbegin(), affected.cend());
            // Items directly in the folder swap one common prefix for another, so their order by
            // URL stays and they can be changed in place.
            stored.setUrl(itemUrl);
        }
    }

    const ListerGuards guards = guarded(QList<ZCoreDirLister *>(listers.cbegin(), listers.cend()));
    for (const QPointer<ZCoreDirLister> &lister : guards) {
        if (lister) {
            lister->d->flushPending();
        }
    }

    for (const Change &change : qAsConst(changes)) {
        // A slot of the refreshes may have taken the record out of use.
        if (itemsInUse.value(change.oldUrl) != change.record) {
            continue;
        }
        itemsInUse.remove(change.oldUrl);
        itemsInUse.insert(change.newUrl, change.record);
    }
    // A loop of its own: redirectListers runs slots and may update the new folder, so the records
    // must all stand under their new keys by then.
    for (const Change &change : qAsConst(changes)) {
        redirectListers(change.oldUrl, change.newUrl);
    }
    // Folders in the cache are not renamed but dropped; they are listed afresh when next opened.
    dropCachedSubtree(oldUrl);
}

// Files the listers of one folder under its new URL. A listing of the old URL is abandoned, and
// those waiting for it are told that it was canceled before they hear of the redirect.
void ZCoreDirListerCache::redirectListers(const QUrl &oldDirUrl, const QUrl &newDirUrl)
{
    const QUrl oldUrl = stripped(oldDirUrl);
    const QUrl newUrl = stripped(newDirUrl);
    qCDebug(VESK_CORE_DIRLISTER_LOG) << oldUrl << "->" << newUrl;

    Vesk::ListJob *job = findListJob(oldUrl);
    if (job) {
        abandonJob(job);
    }
    const auto dataIt = directoryData.find(oldUrl);
    if (dataIt == directoryData.end()) {
        return;
    }
    const QList<ZCoreDirLister *> listers = dataIt->listersCurrentlyListing;
    const QList<ZCoreDirLister *> holders = dataIt->listersCurrentlyHolding;
    directoryData.erase(dataIt);
    DirectoryListers &newData = directoryData[newUrl];
    newData.listersCurrentlyListing += listers;
    newData.listersCurrentlyHolding += holders;

    // Every lister moved here names the new folder before anything is
    // announced: a lister deleted from a slot takes itself out of the
    // tables by the folders it names.
    for (ZCoreDirLister *lister : listers + holders) {
        if (job) {
            lister->d->dropJob(job);
        }
        lister->d->redirectFolder(oldUrl, newUrl, true);
    }
    retargetCachedItemsJobs(listers, oldUrl, newUrl);

    const ListerGuards listerGuards = guarded(listers);
    const ListerGuards holderGuards = guarded(holders);
    for (const QPointer<ZCoreDirLister> &lister : listerGuards) {
        if (!lister) {
            continue;
        }
        Q_EMIT lister->canceled(oldUrl);
        if (lister) {
            Q_EMIT lister->listingDirCanceled(oldUrl);
        }
        if (lister) {
            lister->d->emitRedirect(oldUrl, newUrl, true);
        }
    }
    // Holders have their items, so a new listing is needed just for waiting listers.
    // updateDirectory announces a start to holders but not to waiting listers, so that is made up
    // for here.
    if (!listers.isEmpty()) {
        updateDirectory(newUrl);
        for (const QPointer<ZCoreDirLister> &lister : listerGuards) {
            if (lister) {
                Q_EMIT lister->started(newUrl);
            }
        }
    }
    for (const QPointer<ZCoreDirLister> &holder : holderGuards) {
        if (holder) {
            holder->d->emitRedirect(oldUrl, newUrl, true);
        }
    }
}
