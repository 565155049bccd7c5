#ifndef ZCOREDIRLISTER_H
#define ZCOREDIRLISTER_H

#include "global.h"
#include "veskcore_export.h"
#include "zfileitem.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class ZCoreDirListerPrivate;
class ZCoreDirListerCache;
class ZCoreDirListerCachedItemsJob;

namespace Vesk
{
class Job;
class ListJob;
}

/**
 * Lists folders for a view and keeps the view current.
 *
 * A view opens one or more folder URLs and receives their items, the later
 * changes to them and the end of each listing as signals. The listing
 * itself is shared by every lister of the process: one list job runs per
 * folder however many listers want it, recently released folders are kept
 * in memory, and local folders are watched for changes while somebody
 * shows them. What each lister keeps of its own is its filters (dot files,
 * folders only, name wildcards, MIME-type include and exclude lists), its
 * folders and its progress.
 *
 * Item signals come in batches: itemsAdded() and newItems() for each batch
 * of visible items, itemsFilteredByMime() for those that only the MIME
 * filter hides, refreshItems() for changed items and itemsDeleted() for
 * items that went away. Filter changes apply to shown items only through
 * emitChanges() (or openUrl() with Keep, which calls it).
 *
 * A lister is used only from the thread that made the first lister,
 * normally the GUI thread. Deleting a lister from one of its own slots is
 * allowed.
 */
class VESKCORE_EXPORT ZCoreDirLister : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool autoUpdate READ autoUpdate WRITE setAutoUpdate)
    Q_PROPERTY(bool showingDotFiles READ showingDotFiles WRITE setShowingDotFiles)
    Q_PROPERTY(bool showHiddenFiles READ showHiddenFiles WRITE setShowHiddenFiles)
    Q_PROPERTY(bool dirOnlyMode READ dirOnlyMode WRITE setDirOnlyMode)
    Q_PROPERTY(bool delayedMimeTypes READ delayedMimeTypes WRITE setDelayedMimeTypes)
    Q_PROPERTY(bool requestMimeTypeWhileListing READ requestMimeTypeWhileListing WRITE setRequestMimeTypeWhileListing)
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter)
    Q_PROPERTY(QStringList mimeFilter READ mimeFilters WRITE setMimeFilter RESET clearMimeFilter)
    Q_PROPERTY(bool autoErrorHandlingEnabled READ autoErrorHandlingEnabled WRITE setAutoErrorHandlingEnabled)

public:
    enum OpenUrlFlag {
        NoFlags = 0x0,
        /** Adds the folder to those already shown instead of replacing them. */
        Keep = 0x1,
        /** Lists the folder again even when it is in memory. */
        Reload = 0x2,
    };
    Q_DECLARE_FLAGS(OpenUrlFlags, OpenUrlFlag)
    Q_FLAG(OpenUrlFlags)

    enum WhichItems {
        AllItems = 0,
        FilteredItems = 1,
    };
    Q_ENUM(WhichItems)

    explicit ZCoreDirLister(QObject *parent = nullptr);
    ~ZCoreDirLister() override;

    /**
     * Starts listing @p dirUrl. Without Keep every folder shown so far is
     * dropped first (clear()); with Keep pending filter changes are applied
     * to the items shown so far. Always answers true: failures come as
     * signals.
     */
    virtual bool openUrl(const QUrl &dirUrl, ZCoreDirLister::OpenUrlFlags flags = NoFlags);
    /** Stops every running listing of this lister (canceled() signals). */
    virtual void stop();
    /** Stops the listing of @p dirUrl. */
    virtual void stop(const QUrl &dirUrl);
    /** Drops @p dirUrl from the folders shown (clear(dirUrl), clearDir(dirUrl)). */
    void forgetDirs(const QUrl &dirUrl);

    bool autoUpdate() const;
    /** Whether the folders shown are watched for changes; on by default. */
    virtual void setAutoUpdate(bool enable);

    bool showingDotFiles() const;
    virtual void setShowingDotFiles(bool showDotFiles);
    bool showHiddenFiles() const;
    void setShowHiddenFiles(bool showHiddenFiles);

    bool dirOnlyMode() const;
    virtual void setDirOnlyMode(bool dirsOnly);

    /** Whether list jobs ask the workers for MIME types; turning it on drops every folder shown. */
    bool requestMimeTypeWhileListing() const;
    void setRequestMimeTypeWhileListing(bool request);

    /** Whether items may guess their MIME types from their names at first. */
    bool delayedMimeTypes() const;
    void setDelayedMimeTypes(bool delayedMimeTypes);

    /** Whether failed listings show their error through the job's UI delegate; on by default. */
    bool autoErrorHandlingEnabled() const;
    void setAutoErrorHandlingEnabled(bool enable);

    /** The main folder: that of the last openUrl() without Keep. */
    QUrl url() const;
    /** Every folder this lister lists or shows, in the order opened. */
    QList<QUrl> directories() const;
    /** Whether no listing of this lister is running. */
    bool isFinished() const;
    /** The item of the main folder itself; null until known. */
    ZFileItem rootItem() const;

    /** Applies the filter changes made since the last emission to the items shown. */
    virtual void emitChanges();
    /** Lists @p dirUrl again and announces what changed. */
    virtual void updateDirectory(const QUrl &dirUrl);

    /** The item of @p url among the folders of this lister (or a folder's own item); null when unknown. */
    virtual ZFileItem findByUrl(const QUrl &url) const;
    /** The first item named @p name among the folders of this lister. */
    virtual ZFileItem findByName(const QString &name) const;

    /**
     * Shows only files whose names match one of the space-separated
     * wildcard words of @p filter, ignoring case. Folders always pass.
     */
    virtual void setNameFilter(const QString &filter);
    QString nameFilter() const;

    /**
     * Shows only items whose MIME type is or inherits one of @p mimeList.
     * A list naming "application/octet-stream" or "all/allfiles" lets
     * every type pass.
     */
    virtual void setMimeFilter(const QStringList &mimeList);
    /** Hides items whose MIME type is exactly one of @p mimeList. */
    void setMimeExcludeFilter(const QStringList &mimeList);
    /** Clears both MIME lists. */
    virtual void clearMimeFilter();
    QStringList mimeFilters() const;

    /** Whether @p name matches one of the name-filter words. */
    bool matchesFilter(const QString &name) const;
    /** Whether @p mimeType passes the MIME include and exclude lists. */
    bool matchesMimeFilter(const QString &mimeType) const;

    /** The items of the main folder, all or only those shown. */
    ZFileItemList items(WhichItems which = FilteredItems) const;
    /** The items of @p dirUrl, all or only those shown; empty when not in memory. */
    ZFileItemList itemsForDir(const QUrl &dirUrl, WhichItems which = FilteredItems) const;

    /**
     * The item of @p url if some lister of the process has it in memory;
     * a null item otherwise. Never starts anything.
     */
    static ZFileItem cachedItemForUrl(const QUrl &url);

Q_SIGNALS:
    void started(const QUrl &dirUrl);
    void completed();
    void completed(const QUrl &dirUrl);
    void listingDirCompleted(const QUrl &dirUrl);
    void canceled();
    void canceled(const QUrl &dirUrl);
    void listingDirCanceled(const QUrl &dirUrl);
    /** The lister's only folder moved to @p _url. */
    void redirection(const QUrl &_url);
    /** One of the lister's folders moved from @p oldUrl to @p newUrl. */
    void redirection(const QUrl &oldUrl, const QUrl &newUrl);
    void clear();
    void clear(const QUrl &dirUrl);
    void clearDir(const QUrl &dirUrl);
    void newItems(const ZFileItemList &items);
    void itemsAdded(const QUrl &directoryUrl, const ZFileItemList &items);
    void itemsFilteredByMime(const ZFileItemList &items);
    void itemsDeleted(const ZFileItemList &items);
    void refreshItems(const QList<QPair<ZFileItem, ZFileItem>> &items);
    void infoMessage(const QString &msg);
    void percent(int percent);
    void totalSize(Vesk::filesize_t size);
    void processedSize(Vesk::filesize_t size);
    void speed(int bytes_per_second);
    void jobError(Vesk::Job *job);

public:
    /** Whether @p item passes the dot-file and name filters. */
    virtual bool matchesFilter(const ZFileItem &item) const;
    /** Whether @p item passes the MIME filters; never asks for the MIME type without them. */
    virtual bool matchesMimeFilter(const ZFileItem &item) const;
    /** Whether one of @p filters matches the whole of @p name. */
    virtual bool doNameFilter(const QString &name, const QList<QRegExp> &filters) const;
    /** Whether @p mimeType is or inherits one of @p filters; an empty list lets everything pass. */
    virtual bool doMimeFilter(const QString &mimeType, const QStringList &filters) const;

    /** Called when a list job of this lister failed; logs the error text. */
    virtual void handleError(Vesk::Job *job);
    /** Logs @p message. */
    virtual void handleErrorMessage(const QString &message);

protected:
    /** Called for every list job that starts to run for this lister. */
    virtual void jobStarted(Vesk::ListJob *job);

private:
    friend class ZCoreDirListerPrivate;
    friend class ZCoreDirListerCache;
    friend class ZCoreDirListerCachedItemsJob;
    std::unique_ptr<ZCoreDirListerPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZCoreDirLister::OpenUrlFlags)

#endif
