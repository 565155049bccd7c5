/*
 * Resolves a site's icon URL, checks that the site may be redirected there, and then answers from
 * the cache or downloads and converts the image. doStart() makes these decisions in order;
 * slotData() gathers the download in iconData, and slotResult() hands it to convertIcon() and ends
 * the job. FavIconsCache is shared by these steps: it supplies icon URLs and file paths, and its
 * record of failures lets a later job without reload stop before the network.
 */
#include "faviconrequestjob.h"
#include "faviconrequestjob_p.h"

#include "faviconscache_p.h"
#include "veskerror.h"
#include "veskguidebug.h"
#include "zlocalizedstring.h"
#include "zurlauthorized.h"

#include <QBuffer>
#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QTimer>

namespace Vesk
{
FavIconRequestJob::FavIconRequestJob(const QUrl &hostUrl, LoadType reload, QObject *parent)
    : ZCompositeJob(parent)
    , d(new FavIconRequestJobPrivate(this, hostUrl, reload))
{
    // The delay lets the caller run setIconUrl() first; doStart() reads iconUrl only once, so a
    // later change has no effect on this job.
    QTimer::singleShot(0, this, &FavIconRequestJob::doStart);
}

FavIconRequestJob::~FavIconRequestJob() = default;

void FavIconRequestJob::setIconUrl(const QUrl &iconUrl)
{
    d->iconUrl = iconUrl;
}

QUrl FavIconRequestJob::hostUrl() const
{
    return d->hostUrl;
}

QString FavIconRequestJob::iconFile() const
{
    return d->iconFile;
}

void FavIconRequestJob::start()
{
}

void FavIconRequestJob::doStart()
{
    FavIconsCache *cache = FavIconsCache::instance();
    QUrl iconUrl = d->iconUrl;
    const bool given = !iconUrl.isEmpty();
    if (!given) {
        iconUrl = cache->iconUrlForUrl(d->hostUrl);
    }
    // Icon URLs come from web pages (through the caller or the shared
    // index): a page must not make this job read local files.
    if (!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), d->hostUrl, iconUrl)) {
        qCDebug(FAVICONS_LOG) << "fetching" << iconUrl << "for" << d->hostUrl << "is not allowed";
        setError(ERR_ACCESS_DENIED);
        setErrorText(iconUrl.toDisplayString());
        emitResult();
        return;
    }
    // Recorded only after the check above, so a refused URL never enters the cache's index through
    // this job.
    if (given) {
        cache->setIconForUrl(d->hostUrl, iconUrl);
    }

    if (d->reload == NoReload) {
        const QString path = cache->cachePathForIconUrl(iconUrl);
        const QFileInfo info(path);
        if (info.exists()) {
            qCDebug(FAVICONS_LOG) << "isIconOld" << path << "?";
            // Age counts calendar days, not hours: a file written on the 1st is still used on the
            // 8th (7 days) and is stale on the 9th (8 days). A stale file is not an error; control
            // falls through to the failure record and then to the download.
            if (info.lastModified().date().daysTo(QDate::currentDate()) <= FavIconRequestJobPrivate::FreshDays) {
                qCDebug(FAVICONS_LOG) << "existing icon not old, reload not requested -> doing nothing";
                d->iconFile = path;
                emitResult();
                return;
            }
        } else {
            qCDebug(FAVICONS_LOG) << "isIconOld" << path << "yes, no such file";
        }
        // This also applies when a stale icon file exists: after a recorded failure the job ends
        // with an error instead of offering the old file.
        if (cache->isFailedDownload(iconUrl)) {
            qCDebug(FAVICONS_LOG) << iconUrl << "already in failedDownloads, emitting error";
            setError(ERR_DOES_NOT_EXIST);
            setErrorText(i18n("No favicon found for %1", d->hostUrl.host(QUrl::FullyDecoded)));
            emitResult();
            return;
        }
    }

    qCDebug(FAVICONS_LOG) << "downloading" << iconUrl;
    TransferJob *job = Vesk::get(iconUrl, d->reload, HideProgress);
    job->addMetaData({
        {QStringLiteral("ssl_no_client_cert"), QStringLiteral("true")},
        {QStringLiteral("ssl_no_ui"), QStringLiteral("true")},
        {QStringLiteral("UseCache"), QStringLiteral("false")},
        {QStringLiteral("cookies"), QStringLiteral("none")},
        {QStringLiteral("no-www-auth"), QStringLiteral("true")},
        {QStringLiteral("errorPage"), QStringLiteral("false")},
    });
    connect(job, &TransferJob::data, this, [this](Vesk::Job *job, const QByteArray &data) {
        d->slotData(job, data);
    });
    // Nothing here connects to the transfer's result; registering it as a subjob is what brings
    // its end to slotResult().
    addSubjob(job);
}

void FavIconRequestJobPrivate::slotData(Vesk::Job *job, const QByteArray &data)
{
    // The size before this chunk decides, so a download may end up one
    // chunk past the limit, never more.
    if (iconData.size() <= MaxIconBytes) {
        // With exactly 65536 bytes held, a chunk of 1000 is still appended, giving 66536; the next
        // chunk is dropped and ends the transfer.
        iconData += data;
        return;
    }
    auto *transfer = static_cast<TransferJob *>(job);
    qCDebug(FAVICONS_LOG) << "Favicon too big, aborting download of" << transfer->url();
    FavIconsCache::instance()->addFailedDownload(transfer->url());
    // EmitResult matters: the kill must still reach slotResult(), which turns KilledJobError into
    // the "too big" message and finishes this job. A quiet kill would leave it without a result.
    transfer->kill(ZJob::EmitResult);
}

bool FavIconRequestJobPrivate::convertIcon(QIODevice *device, const QString &path, bool *notAnImage)
{
    *notAnImage = true;
    QImageReader reader(device);
    if (!reader.canRead()) {
        qCDebug(FAVICONS_LOG) << "QImageReader canRead returned false";
        return false;
    }
    // A file may hold several sizes of the icon. The loop stops at the first 16×16 one; if there
    // is none, jumpToNextImage() fails at the end and the image reached by then is scaled instead.
    // The size check below must follow the loop, because it has to judge the image that is really
    // decoded.
    if (reader.imageCount() > 1) {
        while (reader.currentImageRect() != QRect(0, 0, 16, 16) && reader.size() != QSize(16, 16) && reader.jumpToNextImage()) {
        }
    }
    // A few kilobytes can declare a gigapixel image, which would be
    // decoded whole before it is scaled: refuse what an icon never is, and
    // what does not say how large it is.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > MaxImageSide || declared.height() > MaxImageSide) {
        qCDebug(FAVICONS_LOG) << "Image declares a size of" << declared << ", not read";
        return false;
    }
    // Has to be set before read(), which then returns the image already scaled to 16×16, whatever
    // its proportions were.
    reader.setScaledSize(QSize(16, 16));
    const QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(FAVICONS_LOG) << "QImageReader read() returned a null image";
        return false;
    }
    *notAnImage = false;
    // From here on a failure means the file could not be written, which slotResult() reports as
    // ERR_CANNOT_WRITE. QSaveFile replaces the target only in commit(), so a failed save leaves an
    // earlier icon as it was.
    FavIconsCache::instance()->ensureCacheExists();
    qCDebug(FAVICONS_LOG) << "Saving image to" << path;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

void FavIconRequestJob::slotResult(ZJob *job)
{
    auto *transfer = static_cast<TransferJob *>(job);
    const QUrl url = transfer->url();
    if (job->error()) {
        // slotData() kills the transfer when it grows too large, so a killed transfer is reported
        // as that case; other errors are passed on with their own code and text.
        if (job->error() == ZJob::KilledJobError) {
            setError(ERR_SENDER_DEFINED);
            setErrorText(i18n("Icon file too big, download aborted"));
        } else {
            setError(job->error());
            setErrorText(job->errorString());
        }
    } else {
        QBuffer buffer(&d->iconData);
        buffer.open(QIODevice::ReadOnly);
        const QString path = FavIconsCache::instance()->cachePathForIconUrl(url);
        bool notAnImage = false;
        if (FavIconRequestJobPrivate::convertIcon(&buffer, path, &notAnImage)) {
            d->iconFile = path;
        } else if (!notAnImage) {
            setError(ERR_CANNOT_WRITE);
            setErrorText(i18n("Error saving image to %1", path));
        }
    }
    d->iconData.clear();

    FavIconsCache *cache = FavIconsCache::instance();
    // iconFile, not error(), decides here: data that is no readable image sets no error but must
    // still be recorded as failed, or the next job would download it again.
    if (!d->iconFile.isEmpty()) {
        cache->removeFailedDownload(url);
    } else {
        qCDebug(FAVICONS_LOG) << "adding" << url << "to failed downloads due to error:" << errorString();
        cache->addFailedDownload(url);
    }
    removeSubjob(job);
    emitResult();
}
}
