#ifndef ZCOREDIRLISTERCACHE_P_H
#define ZCOREDIRLISTERCACHE_P_H

#include "udsentry.h"
#include "veskcore_export.h"
#include "zcoredirlister_p.h"
#include "zfileitem.h"

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <set>

class ZJob;

namespace Vesk
{
class Job;
class ListJob;
}

/** One folder in memory: its items, sorted by URL, and its watch requests. */
class VESKCORE_TESTS_EXPORT DirRecord
{
public:
    DirRecord(const QUrl &url, const QString &resolvedPath);
    ~DirRecord();

    DirRecord(const DirRecord &) = delete;
    DirRecord &operator=(const DirRecord &) = delete;

    void addWatch();
    void releaseWatch();
    /** The path to watch for @p url: the canonical path of a local folder, else empty. */
    static QString resolvedPathOf(const QUrl &url);

    /** Moves the record, and its file watch, to @p newUrl. */
    void redirectRecord(const QUrl &newUrl);

    /** The items, sorted by URL. */
    ZFileItemList &items()
    {
        mergeListed();
        return m_items;
    }
    const ZFileItemList &items() const
    {
        mergeListed();
        return m_items;
    }
    /** Puts @p item before the first item whose URL is not less than its own. */
    void insertItem(const ZFileItem &item);
    /** Merges @p sortedItems (sorted by URL) into the items. */
    void insertSorted(const ZFileItemList &sortedItems);
    /**
     * Adds a batch of a listing (sorted by URL). Batches are merged into the
     * items when these are next read: a folder listed in one go is sorted
     * once, instead of every batch searching its place among thousands.
     */
    void appendListed(const ZFileItemList &sortedBatch);
    /** The position of the first item whose URL is not less than @p url. */
    int lowerBound(const QUrl &url) const;

    qint16 watchCount = 0;
    bool upToDate = false;
    bool watchedInCache = false;
    QUrl dirUrl;
    QString resolvedPath;
    ZFileItem rootItem;

private:
    void mergeListed() const
    {
        if (!m_listed.isEmpty()) {
            mergeListedItems();
        }
    }
    void mergeListedItems() const;
    static void mergeSorted(ZFileItemList &items, const ZFileItemList &sortedItems);
    /** Merges the batches into @p items by their paths; false, and nothing done, when URLs differ in more. */
    static bool sortByPath(QList<ZFileItemList> &runs, ZFileItemList &items);

    // Every entry of the folder except "." and "..": m_items sorted by URL,
    // m_listed the batches not merged yet.
    mutable ZFileItemList m_items;
    mutable QList<ZFileItemList> m_listed;
};

/** Which listers list a folder, and which show it and are done with it. */
struct DirectoryListers {
    QList<ZCoreDirLister *> listersCurrentlyListing;
    QList<ZCoreDirLister *> listersCurrentlyHolding;
};

/** A parsed ".hidden" file. */
struct HiddenList {
    QDateTime modified;
    QSet<QString> names;
};

/**
 * The one place where the listers of a process list folders: one record
 * per folder in use, one list job per folder for all its listers, the ten
 * folders released last kept in memory, and the file watching and updates
 * that keep them current.
 *
 * Listers are held as plain pointers; every lister takes itself out in its
 * destructor. Signals to listers may run slots that delete listers or open
 * other folders, so whatever crosses an emission is guarded or looked up
 * again afterwards.
 */
class VESKCORE_TESTS_EXPORT ZCoreDirListerCache : public QObject
{
    Q_OBJECT
public:
    ZCoreDirListerCache();
    ~ZCoreDirListerCache() override;

    /** The process-wide cache, made on first use; null once destroyed at exit. */
    static ZCoreDirListerCache *self();
    /** Whether the cache exists, without making it. */
    static bool exists();

    bool listDirectory(ZCoreDirLister *lister, const QUrl &dirUrl, bool keep, bool reload);
    void stopLister(ZCoreDirLister *lister, bool silent);
    void stopListerUrl(ZCoreDirLister *lister, const QUrl &url, bool silent);
    void forgetListerDirs(ZCoreDirLister *lister);
    void forgetListerDir(ZCoreDirLister *lister, const QUrl &url, bool notify);
    void setListerWatching(ZCoreDirLister *lister, bool enable);
    void updateDirectory(const QUrl &dirUrl);

    ZFileItem findItem(const ZCoreDirLister *lister, const QUrl &url) const;
    ZFileItem findItemByName(const ZCoreDirLister *lister, const QString &name) const;
    ZFileItem lookupItem(const QUrl &url) const
    {
        return findItem(nullptr, url);
    }
    DirRecord *recordFor(const QUrl &url) const;
    ZFileItemList *directoryItems(const QUrl &url) const;

    // Inspection for the test suites.
    /** The record in use for @p url, or null; the unused records are not looked at. */
    DirRecord *recordInUse(const QUrl &url) const;
    bool isCachedUnused(const QUrl &url) const;
    /** The listers listing and holding @p url; both empty when unknown. */
    DirectoryListers listersOf(const QUrl &url) const;
    int activeJobCount() const
    {
        return activeListJobs.size();
    }

    // Called back by the cached-items job.
    void emitCachedItems(ZCoreDirListerPrivate::CachedItemsJob *job, ZCoreDirLister *lister, const QUrl &url, bool reload);
    void detachCachedItemsJob(ZCoreDirListerPrivate::CachedItemsJob *job, ZCoreDirLister *lister, const QUrl &url);

public Q_SLOTS:
    void slotFilesAdded(const QString &urlDirectory);
    void slotFilesRemoved(const QStringList &fileList);
    void slotFilesChanged(const QStringList &fileList);
    void slotFileRenamed(const QString &srcUrl, const QString &dstUrl, const QString &dstPath);

private Q_SLOTS:
    void slotFileDirty(const QString &_file);
    void slotFileCreated(const QString &_file);
    void slotFileDeleted(const QString &_file);
    void slotEntries(Vesk::Job *job, const Vesk::UDSEntryList &entries);
    void slotResult(ZJob *j);
    void slotRedirection(Vesk::Job *job, const QUrl &url);
    void slotUpdateEntries(Vesk::Job *job, const Vesk::UDSEntryList &entries);
    void slotUpdateResult(ZJob *j);
    void processPendingUpdates();

private:
    using ListerGuards = QList<QPointer<ZCoreDirLister>>;
    static ListerGuards guarded(const QList<ZCoreDirLister *> &listers);
    /**
     * Tells @p lister, whose listing job for @p url is gone, that the
     * listing was canceled (unless @p silent), and that it is finished
     * once no job of its own is left. Receivers may delete the lister.
     */
    static void tellListingCanceled(const QPointer<ZCoreDirLister> &lister, const QUrl &url, bool silent);

    Vesk::ListJob *findListJob(const QUrl &url, const Vesk::ListJob *except = nullptr) const;
    void abandonJob(Vesk::ListJob *job);
    void stopDirectoryJob(const QUrl &url, bool silent);
    void moveFinishedListers(DirectoryListers &listers, const QUrl &url);
    /** Tells @p lister that @p job has listed @p url; the lister may be deleted by any receiver. */
    static void completeListing(const QPointer<ZCoreDirLister> &lister, Vesk::ListJob *job, const QUrl &url);
    const HiddenList *hiddenListFor(const QString &directoryPath);
    /** Watches a record going into the unused cache, unless a mount by hand forbids it. */
    void mountRuleCheck(DirRecord *record, const QUrl &url);

    // Watching and updates.
    QList<QUrl> aliasesOf(const QUrl &url) const;
    void updateAllAliases(const QUrl &dirUrl);
    bool checkInUse(const QUrl &dirUrl);
    void scheduleDirectoryUpdate(const QUrl &dirUrl);
    void scheduleFileUpdate(const QUrl &fileUrl);
    void replaceSortedItem(const ZFileItem &item, const QUrl &oldUrl);
    QList<ZCoreDirLister *> refreshForListers(const ZFileItem &oldItem, const ZFileItem &newItem);
    void dropVanishedItems(const QList<ZCoreDirLister *> &listers, DirRecord *record, const QHash<QString, ZFileItemList> &vanished);
    void announceDeleted(const QList<ZCoreDirLister *> &listers, const ZFileItemList &deletedItems);
    void removeDirectory(const QUrl &dirUrl);
    void dropCachedSubtree(const QUrl &dirUrl);
    void removeUrls(const QList<QUrl> &urls);
    void endListingWithoutRecord(Vesk::ListJob *job, const QUrl &url, const QList<ZCoreDirLister *> &listers);
    /** Cancels the update for the listers of the folder it was started for, when its result came for another URL. */
    void endRedirectedUpdate(Vesk::ListJob *job, const QUrl &resultUrl);

    // Redirections and renames.
    void renameDirectory(const QUrl &oldUrl, const QUrl &newUrl);
    void redirectListers(const QUrl &oldUrl, const QUrl &newUrl);
    void retargetCachedItemsJobs(const QList<ZCoreDirLister *> &listers, const QUrl &oldUrl, const QUrl &newUrl);
    void mergeRedirectedRecord(DirRecord *oldRecord, DirRecord *newRecord);
    void deliverMergedRecord(const QList<ZCoreDirLister *> &listers, const QUrl &newUrl);
    void turnIntoUpdate(Vesk::ListJob *job);

    QMap<Vesk::ListJob *, Vesk::UDSEntryList> activeListJobs;
    QHash<QUrl, DirRecord *> itemsInUse;
    mutable QCache<QUrl, DirRecord> unusedDirCache;
    QCache<QString, HiddenList> hiddenListCache;
    QHash<QUrl, DirectoryListers> directoryData;
    QHash<QUrl, QList<QUrl>> aliasesByCanonicalUrl;
    std::set<QString> dirtyFiles;
    std::set<QString> dirtyDirectories;
    QTimer updateDelayTimer;
    std::set<ZFileItem> staleRemoteItems;
};

#endif
