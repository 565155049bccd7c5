#ifndef ZCOREDIRLISTER_P_H
#define ZCOREDIRLISTER_P_H

#include "global.h"
#include "veskcore_export.h"
#include "zcoredirlister.h"
#include "zfileitem.h"
#include "zjob.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(VESK_CORE_DIRLISTER_LOG)

namespace Vesk
{
class ListJob;
}

/**
 * Hands a lister the items of a folder that is already in memory, on
 * the next turn of the event loop, so that openUrl() never emits items
 * itself. A child of its lister; it only ever goes away through
 * deleteLater(), so a delivery that makes a slot delete the lister
 * still returns into a live object.
 */
class VESKCORE_TESTS_EXPORT ZCoreDirListerCachedItemsJob : public ZJob
{
    Q_OBJECT
public:
    ZCoreDirListerCachedItemsJob(ZCoreDirLister *lister, const QUrl &url, bool reload);

    void start() override;

    /** Runs the delivery; does nothing once killed or already run. */
    Q_SLOT void done();

    /** Cuts the job from a lister that is going away, so that nothing reaches it any more. */
    void orphan();

    QPointer<ZCoreDirLister> owner;
    QUrl dirUrl;
    bool reload;
    bool sendsCompleted = true;
    // Set while done() runs: a slot reached from the delivery may ask for
    // the same delivery again (an update of the folder), which must not
    // run it a second time.
    bool delivering = false;

protected:
    bool doKill() override;
};

class VESKCORE_TESTS_EXPORT ZCoreDirListerPrivate
{
public:
    using CachedItemsJob = ZCoreDirListerCachedItemsJob;

    struct FilterState {
        bool showingDotFiles = false;
        bool dirOnlyMode = false;
        QList<QRegularExpression> nameRegexps;
        QStringList mimeFilter;
        QStringList mimeExcludeFilter;
    };

    struct JobProgress {
        quint32 percent = 0;
        quint32 speed = 0;
        Vesk::filesize_t processedSize = 0;
        Vesk::filesize_t totalSize = 0;
    };

    explicit ZCoreDirListerPrivate(ZCoreDirLister *qq);

    /** Passes the dot-file, dir-only and name filters. */
    bool isVisible(const ZFileItem &item) const;
    /** Visible and passes the MIME filters. */
    bool isShown(const ZFileItem &item) const;

    void queueNewItem(const QUrl &directoryUrl, const ZFileItem &item);
    void queueNewItems(const QUrl &directoryUrl, const ZFileItemList &items);
    void queueRefresh(const QUrl &directoryUrl, const ZFileItem &oldItem, const ZFileItem &newItem);
    /** Emits what is queued; the only place the batch signals leave the lister. */
    void flushPending();
    void emitVisibleDeleted(const ZFileItemList &items);
    void applyRedirect(const QUrl &oldUrl, const QUrl &newUrl, bool keepItems);
    /** The bookkeeping half of applyRedirect(): main URL, root item and folder list; false when the folder was unknown. */
    bool redirectFolder(const QUrl &oldUrl, const QUrl &newUrl, bool keepItems);
    /** The signal half of applyRedirect(). */
    void emitRedirect(const QUrl &oldUrl, const QUrl &newUrl, bool keepItems);

    void forwardJobProgress(Vesk::ListJob *job);
    void dropJob(Vesk::ListJob *job);
    int jobCount() const
    {
        return jobProgress.size();
    }
    CachedItemsJob *cachedJobFor(const QUrl &url) const;

    void beginSettingsChange();

    void emitPercent();
    void emitTotalSize();
    void emitProcessedSize();
    void emitSpeed();

    ZCoreDirLister *const q;
    QList<QUrl> directories;
    QUrl url;
    bool finished = true;
    bool autoUpdate = true;
    bool delayedMimeTypes = false;
    bool settingsChanged = false;
    bool autoErrorHandlingEnabled = true;
    bool requestMimeTypeWhileListing = false;
    QMap<Vesk::ListJob *, JobProgress> jobProgress;
    ZFileItem rootItem;
    QHash<QUrl, ZFileItemList> pendingNewItems;
    QList<QPair<ZFileItem, ZFileItem>> pendingRefreshes;
    ZFileItemList pendingMimeFiltered;
    ZFileItemList pendingRemovals;
    QList<CachedItemsJob *> m_cachedItemsJobs;
    QString nameFilter;
    FilterState filters;
    FilterState previousFilters;
};

#endif
