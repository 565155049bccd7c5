#ifndef VESK_FAVICONREQUESTJOB_H
#define VESK_FAVICONREQUESTJOB_H

#include "transferjob.h"
#include "veskgui_export.h"
#include "zcompositejob.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace Vesk
{
class FavIconRequestJobPrivate;

/**
 * Fetches the icon of a web site into the favicon cache: a 16×16 PNG file
 * whose path iconFile() gives after the result.
 *
 * Without reload, an icon fetched at most 7 days ago is taken from the
 * cache without any request, and an icon URL that failed earlier in this
 * process fails again at once (ERR_DOES_NOT_EXIST). Otherwise the icon is
 * downloaded with a get job, at most 64 KiB of it (larger downloads are
 * aborted with ERR_SENDER_DEFINED), and converted.
 *
 * The icon URL (set by the caller, or recorded in the shared cache index)
 * comes from web pages, so fetching it must be allowed as a redirection
 * from the site: where the "redirect" action is refused (from a web site
 * to local files, by default) the job fails with ERR_ACCESS_DENIED and
 * fetches nothing.
 *
 * The job starts itself on the next turn of the event loop: set the icon
 * URL and connect to result() right after constructing it. It deletes
 * itself after its result.
 */
class VESKGUI_EXPORT FavIconRequestJob : public ZCompositeJob
{
    Q_OBJECT

public:
    /**
     * Fetches the icon of @p hostUrl's site. With @p reload Reload the
     * cache's icon and its record of failures are not consulted.
     */
    explicit FavIconRequestJob(const QUrl &hostUrl, Vesk::LoadType reload = Vesk::NoReload, QObject *parent = nullptr);
    ~FavIconRequestJob() override;

    /** The icon's own URL, when known (from the page's link element); else the cache's, or the site's "/favicon.ico". */
    void setIconUrl(const QUrl &iconUrl);

    QUrl hostUrl() const;

    /**
     * The full path of the icon's PNG file after a successful result.
     *
     * It can be empty even when error() is 0: when the server's answer is
     * no image this job can read (not an image, or one declared larger than
     * 1024×1024 pixels), the job ends without error, no file is written
     * and the icon URL is recorded as failed. Test it before use.
     */
    QString iconFile() const;

    /** Does nothing: the job starts itself. */
    void start() override;

private Q_SLOTS:
    void doStart();
    void slotResult(ZJob *job) override;

private:
    friend class FavIconRequestJobPrivate;
    std::unique_ptr<FavIconRequestJobPrivate> const d;
};
}

#endif
