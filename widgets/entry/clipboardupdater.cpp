/*
 * Rewrites the URLs on the clipboard after a job has removed, copied or moved the items they name.
 * While a copy job runs, its signals fill a map from source to landing place; when the job's
 * result arrives, the mode picks how that map or the job's own URLs change the clipboard. A static
 * entry point does the same for a single rename, with no job involved. The clipboard is read and
 * written through QGuiApplication, so all of this belongs on the GUI thread.
 */
#include "clipboardupdater_p.h"
#include "veskwidgetsdebug.h"

#include <copyjob.h>
#include <deletejob.h>
#include <filecopyjob.h>
#include <job.h>
#include <simplejob.h>
#include <zurlmimedata.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>

namespace Vesk
{
class ClipboardUpdaterPrivate
{
public:
    JobUiDelegateExtension::ClipboardUpdaterMode mode;
    // Where the copy job put each item, by the item's own URL: renames by
    // the user or the job, moveAs and moves onto a missing path all land
    // somewhere other than "destination folder + source name".
    QHash<QUrl, QUrl> landedAt;

    // Returns an invalid URL in UpdateContent mode when the job reported nothing for the source,
    // so callers there must check before using it.
    QUrl destinationOf(const CopyJob *job, const QUrl &source) const;
};
}

using namespace Vesk;

namespace
{
QList<QUrl> clipboardUrls(const QMimeData *data)
{
    return ZUrlMimeData::urlsFromMimeData(data, ZUrlMimeData::PreferMostLocalUrls);
}

void setClipboardUrls(const QList<QUrl> &urls)
{
    // The clipboard takes ownership of the new data, so it must not be deleted here. Pointers to
    // the previous clipboard data must not be used after this call.
    auto *data = new QMimeData;
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// The destination the copy job would give a source dropped into its
// destination folder; only used when the job told nothing better.
QUrl folderDestination(const QUrl &folder, const QUrl &source)
{
    // With folder "/dst/" and source "/src/a/", the slashes are stripped first, so the name is "a"
    // rather than empty and the result is "/dst/a". The root folder keeps its "/", hence the
    // branch that adds no second one.
    QUrl dest = folder.adjusted(QUrl::StripTrailingSlash);
    const QString name = source.adjusted(QUrl::StripTrailingSlash).fileName();
    const QString path = dest.path();
    if (path.isEmpty()) {
        // Both path and name are fully decoded, so DecodedMode keeps a literal percent sign in a
        // file name from being read as an escape.
        dest.setPath(name, QUrl::DecodedMode);
    } else if (path.endsWith(QLatin1Char('/'))) {
        dest.setPath(path + name, QUrl::DecodedMode);
    } else {
        dest.setPath(path + QLatin1Char('/') + name, QUrl::DecodedMode);
    }
    return dest;
}
}

QUrl ClipboardUpdaterPrivate::destinationOf(const CopyJob *job, const QUrl &source) const
{
    auto it = landedAt.constFind(source);
    if (it == landedAt.constEnd()) {
        // Keys are stored without a trailing slash, so a source given as "/src/a/" is found only
        // by this second lookup.
        it = landedAt.constFind(source.adjusted(QUrl::StripTrailingSlash));
    }
    if (it != landedAt.constEnd()) {
        return it.value();
    }
    if (mode == JobUiDelegateExtension::UpdateContent) {
        // Not moved (skipped, or never reached): it is still where it was.
        return QUrl();
    }
    return folderDestination(job->destUrl(), source);
}

// The job is also the QObject parent, so the updater lives exactly as long as the job and needs no
// other owner.
ClipboardUpdater::ClipboardUpdater(Vesk::Job *job, JobUiDelegateExtension::ClipboardUpdaterMode mode)
    : QObject(job)
    , d(new ClipboardUpdaterPrivate{mode, {}})
{
    Q_ASSERT(job);
    connect(job, &ZJob::result, this, &ClipboardUpdater::slotResult);
    if (auto *copyJob = qobject_cast<CopyJob *>(job)) {
        const auto record = [this](const QUrl &from, const QUrl &to) {
            d->landedAt.insert(from.adjusted(QUrl::StripTrailingSlash), to);
        };
        // These reports come in while the job runs, so the map is filled before slotResult reads
        // it.
        connect(copyJob, &CopyJob::copyingDone, this, [record](Vesk::Job *, const QUrl &from, const QUrl &to, const QDateTime &, bool, bool) {
            record(from, to);
        });
        // Links are announced by a signal of their own; without this connection a copied link
        // would have no entry in the map.
        connect(copyJob, &CopyJob::copyingLinkDone, this, [record](Vesk::Job *, const QUrl &from, const QString &, const QUrl &to) {
            record(from, to);
        });
    }
}

ClipboardUpdater::~ClipboardUpdater() = default;

void ClipboardUpdater::slotResult(ZJob *job)
{
    // A failed or cancelled job leaves the clipboard as it was, even if some items were already
    // processed.
    if (!job || job->error()) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *current = clipboard->mimeData(QClipboard::Clipboard);

    switch (d->mode) {
    case JobUiDelegateExtension::RemoveContent: {
        QList<QUrl> removed;
        if (auto *simpleJob = qobject_cast<SimpleJob *>(job)) {
            removed.append(simpleJob->url());
        } else if (auto *deleteJob = qobject_cast<DeleteJob *>(job)) {
            removed = deleteJob->urls();
        } else {
            return;
        }
        if (removed.isEmpty() || !current) {
            return;
        }
        QList<QUrl> urls = clipboardUrls(current);
        bool changed = false;
        for (const QUrl &url : qAsConst(removed)) {
            // removeAll also drops repeated entries, and the result is accumulated so one match
            // among many is enough to trigger the write.
            changed |= urls.removeAll(url) > 0;
        }
        // Setting the data makes this application the clipboard owner, so content that names none
        // of the removed URLs is left alone.
        if (changed) {
            setClipboardUrls(urls);
        }
        return;
    }
    case JobUiDelegateExtension::OverwriteContent: {
        QList<QUrl> urls;
        if (auto *copyJob = qobject_cast<CopyJob *>(job)) {
            const QList<QUrl> sources = copyJob->srcUrls();
            for (const QUrl &source : sources) {
                urls.append(d->destinationOf(copyJob, source));
            }
        } else if (auto *fileCopyJob = qobject_cast<FileCopyJob *>(job)) {
            urls.append(fileCopyJob->destUrl());
        } else {
            return;
        }
        setClipboardUrls(urls);
        return;
    }
    case JobUiDelegateExtension::UpdateContent: {
        QList<QPair<QUrl, QUrl>> moves;
        if (auto *copyJob = qobject_cast<CopyJob *>(job)) {
            const QList<QUrl> sources = copyJob->srcUrls();
            for (const QUrl &source : sources) {
                const QUrl dest = d->destinationOf(copyJob, source);
                // Sources that never moved come back as an invalid URL and keep their clipboard
                // entry.
                if (dest.isValid()) {
                    moves.append({source, dest});
                }
            }
        } else if (auto *fileCopyJob = qobject_cast<FileCopyJob *>(job)) {
            moves.append({fileCopyJob->srcUrl(), fileCopyJob->destUrl()});
        } else {
            return;
        }
        if (!current) {
            return;
        }
        QList<QUrl> urls = clipboardUrls(current);
        bool changed = false;
        for (const auto &move : qAsConst(moves)) {
            const int index = urls.indexOf(move.first);
            if (index >= 0) {
                // Replacing in place keeps the order and the entries that did not move.
                urls[index] = move.second;
                changed = true;
            }
        }
        if (changed) {
            qCDebug(veskWidgetsLog) << "clipboard follows moved URLs" << urls;
            setClipboardUrls(urls);
        }
        return;
    }
    }
}

// Acts at once on the current clipboard, without waiting for a result, so call it only after the
// rename has succeeded.
void ClipboardUpdater::update(const QUrl &srcUrl, const QUrl &destUrl)
{
    const QMimeData *current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!current || !current->hasUrls()) {
        return;
    }
    QList<QUrl> urls = clipboardUrls(current);
    const int index = urls.indexOf(srcUrl);
    if (index < 0) {
        return;
    }
    urls[index] = destUrl;
    setClipboardUrls(urls);
}
