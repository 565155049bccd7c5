/*
 * Turns a list of file items into preview pixmaps, working on one item at a time. The constructors
 * defer beginPreviews() to the event loop; it pairs items with thumbnailer plug-ins and fills the
 * queue that takeNextItem() consumes. An item is first statted, then served from the thumbnail
 * cache or rendered by a worker, after a download to a temporary file where the worker cannot read
 * the source itself. slotResult() drives this: it recognises the running job by the shared subjob
 * pointer and uses step to choose what follows. Whoever starts a job must therefore set both, and
 * a branch that gives up must call takeNextItem(), or the queue stalls.
 */
#include "previewjob.h"
#include "previewjob_p.h"

#include "filecopyjob.h"
#include "statjob.h"
#include "transferjob.h"
#include "udsentry.h"
#include "veskwidgetsdebug.h"
#include "zconfiggroup.h"
#include "zlibexec.h"
#include "zplugininfo.h"
#include "zprotocolinfo.h"
#include "zservicetypetrader.h"
#include "zsharedconfig.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <cmath>

namespace Vesk
{
int PreviewJobPrivate::defaultDevicePixelRatio = 1;

namespace
{
const QLatin1String settingsGroup("PreviewSettings");
// A plug-in that lists this word among its protocols is accepted for its MIME types under any URL
// scheme; see fetchOrRenderThumbnail().
const QLatin1String everyScheme("Vesk");

// Rounds up to whole device pixels: 1.25 gives 2, and 0.5 gives 1.
int ceilRatio(double ratio)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, ends here
    // along with zero and negative ratios.
    if (!(ratio > 0) || !std::isfinite(ratio)) {
        return 1;
    }
    // The cap keeps the conversion to int within range for huge ratios.
    return int(std::ceil(qMin(ratio, 1024.0)));
}

ZConfigGroup previewSettings()
{
    return ZConfigGroup(ZSharedConfig::openConfig(), settingsGroup);
}

bool cacheAllowedBy(const ZPluginMetaData &plugin)
{
    // A plug-in that says nothing about caching counts as cacheable.
    return plugin.value(QStringLiteral("CacheThumbnail"), true);
}

// Metadata of a legacy service that names no plug-in library: what its
// desktop file says, in the shape plug-in metadata has.
ZPluginMetaData metaDataOfDesktopFile(const ZService::Ptr &service, const QString &desktopPath)
{
    QJsonObject root;
    const QStringList names = service->propertyNames();
    for (const QString &name : names) {
        root.insert(name, QJsonValue::fromVariant(service->property(name)));
    }
    QJsonObject plugin;
    plugin.insert(QStringLiteral("Id"), service->desktopEntryName());
    plugin.insert(QStringLiteral("Name"), service->name());
    plugin.insert(QStringLiteral("MimeTypes"), QJsonArray::fromStringList(service->mimeTypes()));
    // Inserted after the properties, so this object replaces a property that happens to have the
    // same name.
    root.insert(QStringLiteral("BrixPlugin"), plugin);
    return ZPluginMetaData(root, QFileInfo(desktopPath).completeBaseName());
}
}

PreviewJobPrivate::PreviewJobPrivate(const ZFileItemList &items, const QSize &size)
    : initialItems(items)
    , width(size.width())
    , height(size.height())
    , thumbnailRoot(ThumbnailCache::rootPath())
    , devicePixelRatio(defaultDevicePixelRatio)
{
    // With a single thread, thumbnails are written one after another, in the order they were
    // queued.
    cacheWriter.setMaxThreadCount(1);
}

PreviewJobPrivate::~PreviewJobPrivate()
{
    // Blocks until the queued cache writes are finished.
    cacheWriter.waitForDone();
}

// Collects the thumbnailers from three sources: Qt's plug-in path, the library's own plug-in
// folder and the service database. Callers get a reference to the one shared table.
QVector<ZPluginMetaData> &PreviewJobPrivate::thumbnailerTable()
{
    static QVector<ZPluginMetaData> table;
    // A filled table is kept until the process ends, so thumbnailers installed later do not show
    // up. An empty one is not kept: the next call searches again.
    if (!table.isEmpty()) {
        return table;
    }
    QSet<QString> ids;
    QVector<ZPluginMetaData> plugins = ZPluginMetaData::findPlugins(QStringLiteral("brix5/thumbcreator"));
    // Qt's search path does not know where an installed library put its
    // thumbnailers: below it, in "plugins/brix5/thumbcreator".
    const QString installed =
        ZLibexec::pathFromAddress(QStringLiteral("plugins/brix5/thumbcreator"), reinterpret_cast<void *>(&PreviewJobPrivate::thumbnailerTable));
    if (QDir::isAbsolutePath(installed) && QFileInfo(installed).isDir()) {
        plugins += ZPluginMetaData::findPlugins(installed);
    }
    for (const ZPluginMetaData &plugin : qAsConst(plugins)) {
        // The first plug-in with an id wins, so Qt's search path takes precedence over the folder
        // next to the library, and both over the services below.
        if (ids.contains(plugin.pluginId())) {
            continue;
        }
        table.append(plugin);
        ids.insert(plugin.pluginId());
    }
    const ZService::List services = ZServiceTypeTrader::self()->query(QStringLiteral("ThumbCreator"));
    for (const ZService::Ptr &service : services) {
        const ZPluginInfo info(service);
        if (info.isValid()) {
            if (!ids.contains(service->desktopEntryName())) {
                ids.insert(service->desktopEntryName());
                table.append(info.toMetaData());
            }
            // Also reached when the id was already known, so that a duplicate does not fall
            // through to the legacy branch.
            continue;
        }
        const QString desktopPath =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String("zservices5/") + service->entryPath());
        if (desktopPath.isEmpty()) {
            continue;
        }
        table.append(metaDataOfDesktopFile(service, desktopPath));
    }
    return table;
}

QString PreviewJobPrivate::textThumbnailerId()
{
    return QStringLiteral("textthumbnail");
}

QStringList PreviewJobPrivate::defaultEnabledPlugins()
{
    return QStringList{QStringLiteral("directorythumbnail"), QStringLiteral("imagethumbnail"), QStringLiteral("jpegthumbnail")};
}

// Runs once, from the timer set in the constructors. Chooses a plug-in for each item, reads the
// size limits, decides whether the cache is needed and starts the first item.
void PreviewJobPrivate::beginPreviews()
{
    Q_Q(PreviewJob);
    // Scheme -> MIME type -> plug-in, and for the enabled plug-ins MIME
    // type -> plug-in; a later plug-in wins over an earlier one.
    QHash<QString, QHash<QString, ZPluginMetaData>> protocolTable;
    QHash<QString, ZPluginMetaData> mimeTable;
    const QVector<ZPluginMetaData> &table = thumbnailerTable();
    for (const ZPluginMetaData &plugin : table) {
        // Both keys are read, the list and the single value, and their schemes are merged.
        QStringList schemes = plugin.value(QStringLiteral("X-Oprel-Protocols"), QStringList());
        const QString scheme = plugin.value(QStringLiteral("X-Oprel-Protocol"), QString());
        if (!scheme.isEmpty()) {
            schemes.append(scheme);
        }
        const QStringList mimeTypes = plugin.mimeTypes();
        for (const QString &protocol : qAsConst(schemes)) {
            QHash<QString, ZPluginMetaData> &byType = protocolTable[protocol];
            // Kept beyond this method: fetchOrRenderThumbnail() looks here to see whether a worker
            // can take the URL itself instead of a local copy.
            QStringList &known = protocolMimeTypes[protocol];
            for (const QString &type : mimeTypes) {
                byType.insert(type, plugin);
                if (!known.contains(type)) {
                    known.append(type);
                }
            }
        }
        // The enabled list limits the lookup by MIME type only. The scheme table above is filled
        // from all plug-ins, so a match by scheme works for a disabled one too.
        if (enabledPlugins.contains(plugin.pluginId())) {
            for (const QString &type : mimeTypes) {
                mimeTable.insert(type, plugin);
            }
        }
    }

    QMimeDatabase db;
    for (const ZFileItem &item : qAsConst(initialItems)) {
        const QString mimeType = item.mimetype();
        // The lookup goes from specific to general: scheme with MIME type, exact type, ancestor
        // types, then the wildcard of the type's group. The first hit decides.
        ZPluginMetaData plugin = protocolTable.value(item.url().scheme()).value(mimeType);
        if (!plugin.isValid()) {
            plugin = mimeTable.value(mimeType);
        }
        if (!plugin.isValid()) {
            const QMimeType type = db.mimeTypeForName(mimeType);
            if (type.isValid()) {
                const QStringList ancestors = type.allAncestors();
                for (const QString &ancestor : ancestors) {
                    plugin = mimeTable.value(ancestor);
                    if (plugin.isValid()) {
                        break;
                    }
                }
            }
        }
        if (!plugin.isValid()) {
            const int slash = mimeType.indexOf(QLatin1Char('/'));
            if (slash >= 0) {
                plugin = mimeTable.value(mimeType.left(slash + 1) + QLatin1Char('*'));
            }
        }
        if (plugin.isValid()) {
            pendingItems.push_back(PreviewItem{item, plugin});
        } else {
            // Items without a plug-in are reported here and never enter the queue.
            Q_EMIT q->failed(item);
        }
    }

    const ZConfigGroup settings = previewSettings();
    // Without settings, local files have no limit, while the remote limit of 0 lets through only
    // sources whose size is reported as 0 or not at all.
    maximumLocalSize = settings.readEntry("MaximumSize", std::numeric_limits<quint64>::max());
    maximumRemoteSize = settings.readEntry("MaximumRemoteSize", quint64(0));

    bool anyCacheable = false;
    if (save) {
        for (const PreviewItem &pending : pendingItems) {
            // Pictures inside the thumbnail folder do not count, so browsing that folder alone
            // does not switch the cache on.
            if (cacheAllowedBy(pending.plugin) && !isInsideThumbnailRoot(pending.item)) {
                anyCacheable = true;
                break;
            }
        }
    }
    if (anyCacheable) {
        prepareCacheFolder();
    } else {
        // No queued item can use the cache, so its folder is not prepared. From here on
        // scaleType() no longer answers ScaleAndCache.
        save = false;
    }

    initialItems.clear();
    takeNextItem();
}

// Closes the current item and begins the next, or ends the job when the queue is empty.
void PreviewJobPrivate::takeNextItem()
{
    Q_Q(PreviewJob);
    // The one place where a queued item is reported as failed. Other methods only call
    // takeNextItem() with succeeded still false.
    if (hasCurrentItem && !succeeded) {
        Q_EMIT q->failed(currentItem.item);
    }
    hasCurrentItem = false;
    if (pendingItems.empty()) {
        // Waits for the queued writes, so the cache files have been dealt with before the result
        // is announced.
        cacheWriter.waitForDone();
        q->emitResult();
        return;
    }
    currentItem = pendingItems.front();
    pendingItems.pop_front();
    hasCurrentItem = true;
    // Everything from here to the device number belongs to one item and must be reset, or the next
    // item would inherit the time, size or cache name of the previous one.
    step = StatingSource;
    succeeded = false;
    sourceUri.clear();
    thumbnailName.clear();
    sourceSize = 0;
    sourceTime = QDateTime();
    currentDeviceId = 0;

    // This one stat supplies the device number, modification time and size that handleStatResult()
    // reads.
    StatJob *job = statDetails(currentItem.item.url(), StatJob::SourceSide, StatBasic | StatUser | StatTime | StatResolveSymlink | StatAcl | StatInode, HideProgress);
    job->addMetaData(QStringLiteral("thumbnail"), QStringLiteral("1"));
    job->addMetaData(QStringLiteral("no-auth-prompt"), QStringLiteral("true"));
    subjob = job;
    q->addSubjob(job);
}

// Limits are inclusive. A plug-in can exempt itself from the local limit but not from the remote
// one; ignoreMaximumSize lifts both.
bool PreviewJobPrivate::sizeAllowed(quint64 size, bool local) const
{
    if (ignoreMaximumSize) {
        return true;
    }
    if (local) {
        return size <= maximumLocalSize || currentItem.plugin.value(QStringLiteral("IgnoreMaximumSize"), false);
    }
    return size <= maximumRemoteSize;
}

void PreviewJobPrivate::handleStatResult(StatJob *job)
{
    if (job->error()) {
        takeNextItem();
        return;
    }
    const UDSEntry &entry = job->statResult();
    // Fields that the entry lacks become 0, so an unknown size passes any limit and an unknown
    // time reads as the start of the epoch.
    currentDeviceId = int(entry.numberValue(UDSEntry::UDS_DEVICE_ID, 0));
    sourceTime = QDateTime::fromSecsSinceEpoch(entry.numberValue(UDSEntry::UDS_MODIFICATION_TIME, 0));
    sourceSize = quint64(entry.numberValue(UDSEntry::UDS_SIZE, 0));

    bool isLocal = false;
    const QUrl url = currentItem.item.mostLocalUrl(&isLocal);
    // Some schemes have no local path for the item yet belong to the local protocol class; they
    // are measured against the local limit.
    const bool local = isLocal || ZProtocolInfo::protocolClass(url.scheme()) == QLatin1String(":local");
    if (!sizeAllowed(sourceSize, local) || (!local && currentItem.item.isDir())) {
        takeNextItem();
        return;
    }

    const bool handlesSequences = currentItem.plugin.value(QStringLiteral("HandleSequences"), false);
    // The cache holds only pictures of sequence index 0, as requestThumbnail() shows. Another
    // index must be rendered anew if the plug-in handles sequences; for other plug-ins the index
    // makes no difference and the cached picture will do.
    if (!cacheAllowedBy(currentItem.plugin) || (sequenceIndex != 0 && handlesSequences)) {
        fetchOrRenderThumbnail();
        return;
    }
    // Nothing here moves the queue on after a hit, so loadCachedThumbnail() has to do that itself
    // when it answers true.
    if (!loadCachedThumbnail()) {
        fetchOrRenderThumbnail();
    }
}

// Tries the cheapest source first: the local path, then the URL itself if a plug-in is registered
// for the scheme and type, and last a temporary download.
void PreviewJobPrivate::fetchOrRenderThumbnail()
{
    Q_Q(PreviewJob);
    const QString localPath = currentItem.item.localPath();
    if (!localPath.isEmpty()) {
        requestThumbnail(localPath);
        return;
    }
    const QUrl url = currentItem.item.url();
    const QString mimeType = currentItem.item.mimetype();
    if (protocolMimeTypes.value(url.scheme()).contains(mimeType) || protocolMimeTypes.value(everyScheme).contains(mimeType)) {
        requestThumbnail(url.toString());
        return;
    }
    // A folder cannot be fetched as a single file, so the item ends here as failed.
    if (currentItem.item.isDir()) {
        removeTemporaryCopy();
        takeNextItem();
        return;
    }

    step = CopyingSource;
    QTemporaryFile copy;
    // The file must outlive this local object, because the copy job and then the thumbnail worker
    // use it. removeTemporaryCopy() deletes it afterwards.
    copy.setAutoRemove(false);
    if (!copy.open()) {
        qCWarning(veskWidgetsLog) << "Cannot create a temporary copy for the preview of" << url;
        takeNextItem();
        return;
    }
    temporaryFile = copy.fileName();
    copy.close();
    // Overwrite is needed because opening the QTemporaryFile has already created the target.
    FileCopyJob *job = file_copy(currentItem.item.mostLocalUrl(), QUrl::fromLocalFile(temporaryFile), -1, Overwrite | HideProgress);
    job->addMetaData(QStringLiteral("thumbnail"), QStringLiteral("1"));
    subjob = job;
    q->addSubjob(job);
}

// Asks the thumbnail worker for a picture. Called with the item's local path, its URL as text, or
// the path of the temporary copy, and a second time for the same item after a device lookup.
void PreviewJobPrivate::requestThumbnail(const QString &pathOrUrl)
{
    Q_Q(PreviewJob);
    // Set before cachePolicyFor() is called, because a device lookup started there has to end
    // under GettingDeviceInfo; a later assignment would overwrite that step.
    step = CreatingThumbnail;
    QUrl request;
    request.setScheme(QStringLiteral("thumbnail"));
    // Decoded mode takes percent signs literally, so a file really named "a%20b" is not turned
    // into "a b".
    request.setPath(pathOrUrl, QUrl::DecodedMode);

    // A picture meant for the cache is rendered at the cache's size instead of the caller's. If
    // cacheSize is 256 and the caller wants 48, the worker gets 256 and deliverPreview() scales
    // the result down to 48.
    const bool willSave = save && cacheAllowedBy(currentItem.plugin) && sequenceIndex == 0;

    // Stays this way for items without a local path, including those rendered from a temporary
    // copy.
    ThumbnailCachePolicy policy = CachePrevented;
    if (!currentItem.item.localPath().isEmpty()) {
        policy = cachePolicyFor(pathOrUrl);
        if (policy == CacheUnknown) {
            // A device-info stat runs; its end asks again.
            return;
        }
    }

    TransferJob *job = Vesk::get(request, NoReload, HideProgress);
    subjob = job;
    q->addSubjob(job);
    QObject::connect(job, &TransferJob::data, q, [this](Job *, const QByteArray &data) {
        thumbnailDataArrived(data);
    });

    const int size = cacheSize;
    job->addMetaData(QStringLiteral("mimeType"), currentItem.item.mimetype());
    job->addMetaData(QStringLiteral("width"), QString::number(willSave ? size : width));
    job->addMetaData(QStringLiteral("height"), QString::number(willSave ? size : height));
    job->addMetaData(QStringLiteral("iconSize"), QString::number(willSave ? 64 : overlayIconSize));
    job->addMetaData(QStringLiteral("iconAlpha"), QString::number(overlayIconAlpha));
    job->addMetaData(QStringLiteral("plugin"), currentItem.plugin.fileName());
    job->addMetaData(QStringLiteral("enabledPlugins"), enabledPlugins.join(QLatin1Char(',')));
    job->addMetaData(QStringLiteral("devicePixelRatio"), QString::number(devicePixelRatio));
    job->addMetaData(QStringLiteral("cache"), policy == CacheAllowed ? QStringLiteral("1") : QStringLiteral("0"));
    if (sequenceIndex != 0) {
        job->addMetaData(QStringLiteral("sequence-index"), QString::number(sequenceIndex));
    }
}

void PreviewJobPrivate::thumbnailDataArrived(const QByteArray &data)
{
    // Copied before the test for an empty block, so that sequenceIndexWraparoundPoint() and
    // handlesSequences() can answer after the transfer is gone.
    if (auto *job = qobject_cast<Job *>(subjob.data())) {
        workerMetaData = job->metaData();
    }
    // The end of the transfer comes as an empty block; and one item gets
    // one picture, whatever else a worker sends after it.
    if (data.isEmpty() || succeeded) {
        return;
    }
    QImage image;
    // Workers may send an encoded image file or a QImage written through QDataStream; the second
    // form is tried when the first cannot be read.
    if (!image.loadFromData(data)) {
        QDataStream stream(data);
        stream >> image;
    }
    if (image.isNull()) {
        qCDebug(veskWidgetsLog) << "The thumbnail worker sent no image for" << currentItem.item.url();
        // succeeded stays false, so the item is reported as failed when the transfer ends, unless
        // a later block holds a picture.
        return;
    }
    // Workers render at the job's ratio but cannot say so in the image.
    image.setDevicePixelRatio(devicePixelRatio);

    if (mayStore()) {
        ThumbnailCache::Keys keys;
        keys.uri = sourceUri;
        keys.modificationTime = sourceTime.toSecsSinceEpoch();
        keys.size = sourceSize;
        keys.mimeType = currentItem.item.mimetype();
        keys.software = ThumbnailCache::softwareText(currentItem.plugin.name(),
                                                     currentItem.plugin.value(QStringLiteral("ThumbnailerVersion"), QString()));
        const QString path = thumbnailFolder + thumbnailName;
        // The lambda owns copies of all it needs: takeNextItem() may reset the members for another
        // item while the write is still running. The picture is stored as rendered, before it is
        // fitted to the caller's size.
        cacheWriter.start([image, path, keys] {
            ThumbnailCache::store(image, path, keys);
        });
    }
    deliverPreview(image);
    succeeded = true;
}

// Shrinks a picture that is too large and never enlarges a small one. For a 128x64 request at
// ratio 2 the limit is 256x128 pixels; a 512x512 image becomes 128x128 and is shown as 64x64.
void PreviewJobPrivate::deliverPreview(const QImage &image)
{
    Q_Q(PreviewJob);
    const qreal ratio = image.devicePixelRatio();
    const int maxWidth = int(width * ratio);
    const int maxHeight = int(height * ratio);
    QImage fitted = image;
    if (image.width() > maxWidth || image.height() > maxHeight) {
        fitted = image.scaled(QSize(maxWidth, maxHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(fitted);
    pixmap.setDevicePixelRatio(ratio);
    Q_EMIT q->gotPreview(currentItem.item, pixmap);
}

void PreviewJobPrivate::removeTemporaryCopy()
{
    if (!temporaryFile.isEmpty()) {
        QFile::remove(temporaryFile);
        // Clearing the name makes further calls do nothing, so every exit path may call this.
        temporaryFile.clear();
    }
}

PreviewJob::PreviewJob(const ZFileItemList &items, int width, int height, int iconSize, int iconAlpha, bool scale, bool save,
                       const QStringList *enabledPlugins)
    : Job(*new PreviewJobPrivate(items, QSize(width, height ? height : width)))
{
    Q_D(PreviewJob);
    d->overlayIconSize = iconSize;
    d->overlayIconAlpha = iconAlpha;
    d->scale = scale;
    // Caching without scaling is not possible here.
    d->save = scale && save;
    // A null list enables every known plug-in, whereas the constructor taking a QSize falls back
    // to the user's settings.
    d->enabledPlugins = enabledPlugins ? *enabledPlugins : availablePlugins();
    // The delay lets the caller connect signals and use the setters first. With the job as
    // context, the timer does not fire once the job is destroyed.
    QTimer::singleShot(0, this, [d] {
        d->beginPreviews();
    });
}

PreviewJob::PreviewJob(const ZFileItemList &items, const QSize &size, const QStringList *enabledPlugins)
    : Job(*new PreviewJobPrivate(items, size))
{
    Q_D(PreviewJob);
    if (enabledPlugins) {
        d->enabledPlugins = *enabledPlugins;
    } else {
        d->enabledPlugins = previewSettings().readEntry("Plugins", PreviewJobPrivate::defaultEnabledPlugins());
    }
    QTimer::singleShot(0, this, [d] {
        d->beginPreviews();
    });
}

PreviewJob::~PreviewJob()
{
    Q_D(PreviewJob);
    d->removeTemporaryCopy();
}

void PreviewJob::setOverlayIconSize(int size)
{
    d_func()->overlayIconSize = size;
}

int PreviewJob::overlayIconSize() const
{
    return d_func()->overlayIconSize;
}

void PreviewJob::setOverlayIconAlpha(int alpha)
{
    d_func()->overlayIconAlpha = qBound(0, alpha, 255);
}

int PreviewJob::overlayIconAlpha() const
{
    return d_func()->overlayIconAlpha;
}

// Has to be called before the event loop starts the previews, since beginPreviews() decides from
// these flags whether to prepare the cache folder.
void PreviewJob::setScaleType(ScaleType type)
{
    Q_D(PreviewJob);
    switch (type) {
    case KeepSize:
        d->scale = false;
        d->save = false;
        break;
    case ScaleOnly:
        d->scale = true;
        d->save = false;
        break;
    case ScaleAndCache:
        d->scale = true;
        d->save = true;
        break;
    }
}

PreviewJob::ScaleType PreviewJob::scaleType() const
{
    Q_D(const PreviewJob);
    if (d->scale) {
        return d->save ? ScaleAndCache : ScaleOnly;
    }
    return KeepSize;
}

// Drops a waiting item silently, and only the first with this URL. If the item is being worked on,
// its job is stopped and the queue moves on.
void PreviewJob::removeItem(const QUrl &url)
{
    Q_D(PreviewJob);
    for (auto it = d->pendingItems.begin(); it != d->pendingItems.end(); ++it) {
        if (it->item.url() == url) {
            d->pendingItems.erase(it);
            break;
        }
    }
    // subjob is null while a result is being handled, for example in a slot connected to failed().
    // Going on then would advance the queue twice.
    if (d->hasCurrentItem && d->currentItem.item.url() == url && d->subjob) {
        ZJob *running = d->subjob;
        // Cleared before the kill, so that slotResult() ignores the old job should it still
        // report.
        d->subjob.clear();
        removeSubjob(running);
        running->kill(ZJob::Quietly);
        d->removeTemporaryCopy();
        // An item stopped before its picture came is reported through failed() here.
        d->takeNextItem();
    }
}

void PreviewJob::setIgnoreMaximumSize(bool ignoreSize)
{
    d_func()->ignoreMaximumSize = ignoreSize;
}

void PreviewJob::setSequenceIndex(int index)
{
    d_func()->sequenceIndex = index;
}

int PreviewJob::sequenceIndex() const
{
    return d_func()->sequenceIndex;
}

float PreviewJob::sequenceIndexWraparoundPoint() const
{
    // Answers -1 until a worker has supplied a value.
    return d_func()->workerMetaData.value(QStringLiteral("sequenceIndexWraparoundPoint"), QStringLiteral("-1.0")).toFloat();
}

bool PreviewJob::handlesSequences() const
{
    return d_func()->workerMetaData.value(QStringLiteral("handlesSequences")) == QLatin1String("1");
}

void PreviewJob::setDevicePixelRatio(int ratio)
{
    // No screen has less than one pixel per pixel; 0 would fit every picture into nothing.
    d_func()->devicePixelRatio = qMax(1, ratio);
}

void PreviewJob::setDevicePixelRatio(double ratio)
{
    d_func()->devicePixelRatio = ceilRatio(ratio);
}

void PreviewJob::setDefaultDevicePixelRatio(int ratio)
{
    // Affects only jobs created afterwards, as each copies the value in its constructor.
    PreviewJobPrivate::defaultDevicePixelRatio = qMax(1, ratio);
}

void PreviewJob::setDefaultDevicePixelRatio(double ratio)
{
    PreviewJobPrivate::defaultDevicePixelRatio = ceilRatio(ratio);
}

QVector<ZPluginMetaData> PreviewJob::availableThumbnailerPlugins()
{
    return PreviewJobPrivate::thumbnailerTable();
}

QStringList PreviewJob::availablePlugins()
{
    QStringList ids;
    const QVector<ZPluginMetaData> &table = PreviewJobPrivate::thumbnailerTable();
    ids.reserve(table.size());
    for (const ZPluginMetaData &plugin : table) {
        ids.append(plugin.pluginId());
    }
    return ids;
}

// All known plug-ins except the text thumbnailer. This is not the short list that the QSize
// constructor uses when the user has no "Plugins" setting.
QStringList PreviewJob::defaultPlugins()
{
    QStringList ids = availablePlugins();
    ids.removeAll(PreviewJobPrivate::textThumbnailerId());
    return ids;
}

QStringList PreviewJob::supportedMimeTypes()
{
    QStringList types;
    const QVector<ZPluginMetaData> &table = PreviewJobPrivate::thumbnailerTable();
    for (const ZPluginMetaData &plugin : table) {
        // Types are not merged: one served by two plug-ins appears twice.
        types += plugin.mimeTypes();
    }
    return types;
}

qint64 PreviewJob::maximumFileSize()
{
    // 5242880 is 5 x 1024 x 1024 bytes, the answer when nothing is configured. Jobs read their
    // limit separately in beginPreviews(), with a fallback of their own.
    return previewSettings().readEntry("MaximumSize", qint64(5242880));
}

// Picks the next action from the step during which the finished job was started. The casts rely on
// step and subjob having been set together.
void PreviewJob::slotResult(ZJob *job)
{
    Q_D(PreviewJob);
    removeSubjob(job);
    if (job != d->subjob) {
        // A subjob dropped by removeItem() that still reported.
        return;
    }
    // Must come before the switch: the handlers may start another job and store it in subjob,
    // which clearing afterwards would lose.
    d->subjob.clear();
    switch (d->step) {
    case PreviewJobPrivate::StatingSource:
        d->handleStatResult(static_cast<StatJob *>(job));
        break;
    case PreviewJobPrivate::CopyingSource:
        if (job->error()) {
            d->removeTemporaryCopy();
            d->takeNextItem();
        } else {
            d->requestThumbnail(static_cast<FileCopyJob *>(job)->destUrl().toLocalFile());
        }
        break;
    // The transfer's error is not looked at, since succeeded already tells whether a picture
    // arrived. The temporary copy can go only now that the worker has finished reading it.
    case PreviewJobPrivate::CreatingThumbnail:
        d->removeTemporaryCopy();
        d->takeNextItem();
        break;
    case PreviewJobPrivate::GettingDeviceInfo:
        d->recordDeviceId(static_cast<StatJob *>(job));
        // Only items with a local path ask for a device lookup, so the path is not empty here. The
        // request is repeated from the start with the device now recorded.
        d->requestThumbnail(d->currentItem.item.localPath());
        break;
    }
}

bool PreviewJob::doKill()
{
    Q_D(PreviewJob);
    // Stops the running job first, so that the temporary file is removed after its user.
    const bool killed = Job::doKill();
    d->removeTemporaryCopy();
    return killed;
}

PreviewJob *filePreview(const ZFileItemList &items, int width, int height, int iconSize, int iconAlpha, bool scale, bool save,
                        const QStringList *enabledPlugins)
{
    return new PreviewJob(items, width, height, iconSize, iconAlpha, scale, save, enabledPlugins);
}

PreviewJob *filePreview(const QList<QUrl> &items, int width, int height, int iconSize, int iconAlpha, bool scale, bool save,
                        const QStringList *enabledPlugins)
{
    ZFileItemList fileItems;
    fileItems.reserve(items.size());
    for (const QUrl &url : items) {
        // Only the URL is known: the MIME type is left empty and mode_t(-1) stands in for the
        // mode.
        fileItems.append(ZFileItem(url, QString(), mode_t(-1)));
    }
    return new PreviewJob(fileItems, width, height, iconSize, iconAlpha, scale, save, enabledPlugins);
}

PreviewJob *filePreview(const ZFileItemList &items, const QSize &size, const QStringList *enabledPlugins)
{
    return new PreviewJob(items, size, enabledPlugins);
}
}
