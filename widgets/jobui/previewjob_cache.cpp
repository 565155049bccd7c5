// The preview job's side of the thumbnail cache: where the current item's
// picture lives, whether a cached one may be used, whether a new one may
// be written, and the per-device policy that keeps pictures of encrypted
// files out of an unencrypted cache.

#include "previewjob_p.h"

#include "statjob.h"
#include "udsentry.h"
#include "veskwidgetsdebug.h"

namespace Vesk
{
void PreviewJobPrivate::prepareCacheFolder()
{
    cacheSize = qint16(ThumbnailCache::cacheSizeFor(width, height));
    thumbnailFolder = ThumbnailCache::folderFor(thumbnailRoot, cacheSize, devicePixelRatio);
    ThumbnailCache::prepareFolder(thumbnailRoot, thumbnailFolder);
}

bool PreviewJobPrivate::isInsideThumbnailRoot(const ZFileItem &item) const
{
    const QUrl url = item.url();
    return url.isLocalFile() && url.adjusted(QUrl::RemoveFilename).toLocalFile().startsWith(thumbnailRoot);
}

bool PreviewJobPrivate::loadCachedThumbnail()
{
    if (thumbnailFolder.isEmpty()) {
        return false;
    }
    const QUrl url = currentItem.item.mostLocalUrl();
    sourceUri = ThumbnailCache::sourceUri(url);
    if (sourceUri.isEmpty()) {
        qCWarning(veskWidgetsLog) << "Failed to convert" << url << "to canonical path";
        return false;
    }
    thumbnailName = ThumbnailCache::fileNameFor(sourceUri);

    ThumbnailCache::Expectation expected;
    expected.uri = sourceUri;
    expected.modificationTime = sourceTime.toSecsSinceEpoch();
    // The size the picture was written with is the stat's, so it is
    // compared with the stat's too.
    expected.size = sourceSize;
    expected.thumbnailerVersion = currentItem.plugin.value(QStringLiteral("ThumbnailerVersion"), QString());
    QImage image = ThumbnailCache::load(thumbnailFolder + thumbnailName, expected);
    if (image.isNull()) {
        return false;
    }
    image.setDevicePixelRatio(devicePixelRatio);
    deliverPreview(image);
    succeeded = true;
    takeNextItem();
    return true;
}

bool PreviewJobPrivate::mayStore() const
{
    return save && sequenceIndex == 0 && policyMemo == CacheAllowed && policyMemoDeviceId == currentDeviceId
        && currentItem.plugin.value(QStringLiteral("CacheThumbnail"), true) && !thumbnailFolder.isEmpty() && !sourceUri.isEmpty()
        && !thumbnailName.isEmpty() && !isInsideThumbnailRoot(currentItem.item);
}

ThumbnailCachePolicy PreviewJobPrivate::cachePolicyFor(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? path.left(slash) : path;
    const int parentId = deviceIdOf(parent);
    if (parentId == -1) {
        return CacheUnknown;
    }
    // A mount point's own device differs from its parent's.
    const bool otherDevice = parentId == 0 || parentId != currentDeviceId;
    if (!otherDevice && policyMemo != CacheUnknown && policyMemoDeviceId == currentDeviceId) {
        return policyMemo;
    }
    const QString testedPath = otherDevice ? path : parent;
    const int testedId = otherDevice ? currentDeviceId : parentId;

    const int rootId = deviceIdOf(thumbnailRoot);
    if (rootId == -1) {
        return CacheUnknown;
    }
    const ThumbnailCachePolicy policy = ThumbnailCache::policyFor(testedPath, testedId, thumbnailRoot, rootId);
    if (!otherDevice) {
        policyMemo = policy;
        policyMemoDeviceId = currentDeviceId;
    }
    return policy;
}

int PreviewJobPrivate::deviceIdOf(const QString &path)
{
    Q_Q(PreviewJob);
    const auto known = deviceIds.constFind(path);
    if (known != deviceIds.constEnd()) {
        return known.value();
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (path.isEmpty() || !url.isValid()) {
        qCWarning(veskWidgetsLog) << "Could not get device id for file preview, Invalid url" << path;
        return 0;
    }
    step = GettingDeviceInfo;
    deviceInfoPath = path;
    StatJob *job = statDetails(url, StatJob::SourceSide, StatBasic | StatUser | StatTime | StatResolveSymlink | StatAcl | StatInode,
                               HideProgress);
    job->addMetaData(QStringLiteral("no-auth-prompt"), QStringLiteral("true"));
    subjob = job;
    q->addSubjob(job);
    return -1;
}

void PreviewJobPrivate::recordDeviceId(StatJob *job)
{
    int id = 0;
    if (job->error()) {
        qCWarning(veskWidgetsLog) << "Cannot read information about filesystem under path" << deviceInfoPath;
    } else {
        id = int(job->statResult().numberValue(UDSEntry::UDS_DEVICE_ID, 0));
    }
    // Under the path that was asked for: the stat's own path may differ
    // (a trailing slash dropped, a redirection), and the next question
    // must find the answer.
    deviceIds.insert(deviceInfoPath, id);
    deviceInfoPath.clear();
}
}
