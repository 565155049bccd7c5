#ifndef VESK_PREVIEWJOB_P_H
#define VESK_PREVIEWJOB_P_H

#include "job_p.h"
#include "metadata.h"
#include "previewjob.h"
#include "thumbnailcache_p.h"
#include "veskwidgets_export.h"
#include "zfileitem.h"
#include "zpluginmetadata.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QThreadPool>
#include <QStringList>

#include <deque>

namespace Vesk
{
class StatJob;

/** One item still to preview, with the thumbnailer chosen for it. */
struct PreviewItem {
    ZFileItem item;
    ZPluginMetaData plugin;
};

class VESKWIDGETS_TESTS_EXPORT PreviewJobPrivate : public JobPrivate
{
public:
    enum PreviewStep {
        StatingSource = 0,
        CopyingSource = 1,
        CreatingThumbnail = 2,
        GettingDeviceInfo = 3,
    };

    PreviewJobPrivate(const ZFileItemList &items, const QSize &size);
    ~PreviewJobPrivate() override;

    /** The thumbnailers of "brix5/thumbcreator" and of legacy services, read on first use. */
    static QVector<ZPluginMetaData> &thumbnailerTable();
    /** The id of the text-file thumbnailer, which defaultPlugins() leaves out. */
    static QString textThumbnailerId();
    /** The thumbnailers enabled when the configuration names none. */
    static QStringList defaultEnabledPlugins();

    void beginPreviews();
    void takeNextItem();
    void handleStatResult(StatJob *job);
    bool sizeAllowed(quint64 size, bool local) const;
    void fetchOrRenderThumbnail();
    void requestThumbnail(const QString &pathOrUrl);
    void thumbnailDataArrived(const QByteArray &data);
    void deliverPreview(const QImage &image);
    void removeTemporaryCopy();

    // The cache.
    void prepareCacheFolder();
    bool loadCachedThumbnail();
    bool mayStore() const;
    /** A local file inside the cache root: previewed, never written back. */
    bool isInsideThumbnailRoot(const ZFileItem &item) const;
    ThumbnailCachePolicy cachePolicyFor(const QString &path);
    int deviceIdOf(const QString &path);
    void recordDeviceId(StatJob *job);

    ZFileItemList initialItems;
    QStringList enabledPlugins;
    QHash<QString, QStringList> protocolMimeTypes;
    std::deque<PreviewItem> pendingItems;
    PreviewItem currentItem;
    bool hasCurrentItem = false;
    QDateTime sourceTime;
    /** UDS_SIZE of the current item's stat: both written to and compared with "Thumb::Size". */
    quint64 sourceSize = 0;
    QString thumbnailFolder;
    QByteArray sourceUri;
    QString thumbnailName;
    int width = 0;
    int height = 0;
    qint16 cacheSize = 0;
    bool scale = true;
    bool save = true;
    bool ignoreMaximumSize = false;
    int sequenceIndex = 0;
    bool succeeded = false;
    QString temporaryFile;
    quint64 maximumLocalSize = 0;
    quint64 maximumRemoteSize = 0;
    int overlayIconSize = 0;
    int overlayIconAlpha = 70;
    QString thumbnailRoot;
    MetaData workerMetaData;
    int devicePixelRatio = 1;
    int currentDeviceId = 0;
    QMap<QString, int> deviceIds;
    /** The path that the running device-info stat was started for. */
    QString deviceInfoPath;
    ThumbnailCachePolicy policyMemo = CacheUnknown;
    int policyMemoDeviceId = 0;
    PreviewStep step = StatingSource;
    /** The running subjob; at most one at a time. */
    QPointer<ZJob> subjob;
    /**
     * Writes pictures to the cache while the next item goes on; one thread,
     * so writes keep their order. Waited for before the result, so that a
     * job that has ended has its pictures on disk.
     */
    QThreadPool cacheWriter;

    static int defaultDevicePixelRatio;

    Q_DECLARE_PUBLIC(PreviewJob)
};
}

#endif
