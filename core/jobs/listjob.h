#ifndef VESK_LISTJOB_H
#define VESK_LISTJOB_H

#include "global.h"
#include "simplejob.h"
#include "udsentry.h"
#include "veskcore_export.h"

#include <QUrl>

namespace Vesk
{
class ListJobPrivate;

/**
 * Lists one folder, and for a recursive listing every folder below it.
 *
 * Entries arrive in batches through entries(). A recursive listing runs
 * one list job per subfolder, in parallel, and passes their entries on as
 * its own, named by their path relative to the listed folder ("sub/file",
 * and the same in UDS_DISPLAY_NAME from display names). It descends only
 * into real folders (not links to them) on the same protocol and host that
 * the URL-action rules let it list, and leaves out entries whose name
 * could not be one path component. A subfolder that cannot be listed is
 * reported by subError() and does not fail the listing.
 *
 * Without @c includeHidden, names starting with "." are left out, and so
 * are the folders below them. Every entry passed on carries a display
 * name except in a plain listing that includes hidden names, whose batches
 * go out as the worker sent them.
 *
 * The job checks the URL action "list" before it sends anything, unless
 * setUnrestricted() was called.
 */
class VESKCORE_EXPORT ListJob : public SimpleJob
{
    Q_OBJECT

public:
    ~ListJob() override;

    /** The target of an accepted redirection; empty once the job has followed it. */
    const QUrl &redirectionUrl() const;

    /** Lists even where the URL-action rules refuse "list". Subfolders of a recursive listing are checked still. */
    void setUnrestricted(bool unrestricted);

Q_SIGNALS:
    /** A batch of entries; in a recursive listing also those of the subfolders, with relative names. */
    void entries(Vesk::Job *job, const Vesk::UDSEntryList &list);
    /** @p subJob, somewhere below @p job, could not list its folder; its error tells why. */
    void subError(Vesk::ListJob *job, Vesk::ListJob *subJob);
    /** The worker said the folder lives at @p url, and the rules allow going there. */
    void redirection(Vesk::Job *job, const QUrl &url);
    /** The redirection is permanent. */
    void permanentRedirection(Vesk::Job *job, const QUrl &fromUrl, const QUrl &toUrl);

protected Q_SLOTS:
    void slotFinished() override;
    void slotMetaData(const Vesk::MetaData &metaData) override;
    void slotResult(ZJob *job) override;

protected:
    explicit ListJob(ListJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(ListJob)
    friend class ListJobPrivate;
};

/** Lists the folder @p url; without @p includeHidden names starting with "." are left out. */
VESKCORE_EXPORT ListJob *listDir(const QUrl &url, JobFlags flags = DefaultFlags, bool includeHidden = true);

/** Lists the folder @p url and every folder below it. */
VESKCORE_EXPORT ListJob *listRecursive(const QUrl &url, JobFlags flags = DefaultFlags, bool includeHidden = true);
}

#endif
