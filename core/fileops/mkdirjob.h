#ifndef VESK_MKDIRJOB_H
#define VESK_MKDIRJOB_H

#include "simplejob.h"
#include "veskcore_export.h"

namespace Vesk
{
class MkdirJobPrivate;

/**
 * Makes one folder; see Vesk::mkdir().
 *
 * A worker may answer that the folder lives at another URL. Where the
 * URL-action rules allow the "redirect" from the job's URL there, the job
 * emits redirection() (and permanentRedirection() when the worker calls
 * the move permanent) and, with redirection handling on, makes the folder
 * there with the same permissions. A refused redirection ends the job with
 * ERR_ACCESS_DENIED once the worker finishes; a redirection back to a URL
 * the job has been at, or more than 20 of them, with ERR_CYCLIC_LINK.
 */
class VESKCORE_EXPORT MkdirJob : public SimpleJob
{
    Q_OBJECT

public:
    ~MkdirJob() override;

Q_SIGNALS:
    /** The worker said the folder is to be made at @p url, and the rules allow going there. */
    void redirection(Vesk::Job *job, const QUrl &url);
    /** The redirection is permanent: callers may remember @p toUrl instead of @p fromUrl. */
    void permanentRedirection(Vesk::Job *job, const QUrl &fromUrl, const QUrl &toUrl);

protected Q_SLOTS:
    void slotFinished() override;

protected:
    explicit MkdirJob(MkdirJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(MkdirJob)
};

/**
 * Makes the folder @p url with @p permissions (the bits of mode_t; -1 for
 * the worker's default). The parent folder must exist. A folder that
 * exists already ends the job with ERR_FOLDER_ALREADY_EXISTS, a file in
 * the way with ERR_FILE_ALREADY_EXISTS.
 */
VESKCORE_EXPORT MkdirJob *mkdir(const QUrl &url, int permissions = -1);
}

#endif
