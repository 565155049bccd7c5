#ifndef VESK_SIMPLEJOB_H
#define VESK_SIMPLEJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QDateTime;

namespace Vesk
{
class SimpleJobPrivate;

/**
 * A job that runs exactly one worker command on one URL.
 *
 * Building it hands it to the scheduler of its thread; once a worker is
 * free the job sends it its metadata and command and finishes with the
 * worker's answer. A URL that is not valid or has no scheme ends the job
 * with ERR_MALFORMED_URL on the next turn of the event loop, without a
 * worker.
 *
 * It is the base of every job that talks to one worker directly, and by
 * itself the job of the simple commands made by the factories below.
 */
class VESKCORE_EXPORT SimpleJob : public Vesk::Job
{
    Q_OBJECT

public:
    ~SimpleJob() override;

protected:
    /** Forgets the job in the scheduler (ending its worker), then kills the subjobs. */
    bool doKill() override;

public:
    bool doSuspend() override;
    bool doResume() override;

    const QUrl &url() const;

    /**
     * Kills the job but keeps its worker, suspended, for a later get of
     * the same URL (for a viewer that takes the data over).
     */
    virtual void putOnHold();

    /** Ends a worker kept by putOnHold(). */
    static void removeOnHold();

    /** Whether a redirection reported by the worker is followed; on by default. */
    bool isRedirectionHandlingEnabled() const;
    void setRedirectionHandlingEnabled(bool handle);

public Q_SLOTS:
    /** Ends the job with @p error and @p errorText. */
    void slotError(int error, const QString &errorText);

protected Q_SLOTS:
    /** The worker has finished the command: gives the worker back and emits the result. */
    virtual void slotFinished();
    virtual void slotWarning(const QString &warning);
    /** Keeps what the worker sent; internal keys go to the worker settings. */
    virtual void slotMetaData(const Vesk::MetaData &metaData);

protected:
    /** Does nothing: SSL sessions are not kept across jobs here. */
    void storeSSLSessionFromJob(const QUrl &redirectUrl);

    /** Builds the job on @p dd and hands it to the scheduler. */
    explicit SimpleJob(SimpleJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(SimpleJob)
};

/** Deletes the file at @p src. */
VESKCORE_EXPORT SimpleJob *file_delete(const QUrl &src, JobFlags flags = DefaultFlags);

/** Removes the empty folder at @p url; use Vesk::del for trees. */
VESKCORE_EXPORT SimpleJob *rmdir(const QUrl &url);

/** Sets the permissions of @p url to @p permissions (the bits of mode_t). */
VESKCORE_EXPORT SimpleJob *chmod(const QUrl &url, int permissions);

/** Sets the owner and group of @p url by name. */
VESKCORE_EXPORT SimpleJob *chown(const QUrl &url, const QString &owner, const QString &group);

/** Sets the modification time of @p url. */
VESKCORE_EXPORT SimpleJob *setModificationTime(const QUrl &url, const QDateTime &mtime);

/** Renames @p src to @p dest, both on one worker; with Overwrite an existing @p dest is replaced. */
VESKCORE_EXPORT SimpleJob *rename(const QUrl &src, const QUrl &dest, JobFlags flags = DefaultFlags);

/** Makes @p dest a symbolic link to @p target, which is stored as given. */
VESKCORE_EXPORT SimpleJob *symlink(const QString &target, const QUrl &dest, JobFlags flags = DefaultFlags);

/** Sends @p data, which only the protocol understands, to the worker of @p url. */
VESKCORE_EXPORT SimpleJob *special(const QUrl &url, const QByteArray &data, JobFlags flags = DefaultFlags);

/** Asks the "file" worker to mount @p dev at @p point. */
VESKCORE_EXPORT SimpleJob *mount(bool ro, const QByteArray &fstype, const QString &dev, const QString &point, JobFlags flags = DefaultFlags);

/** Asks the "file" worker to unmount @p point. */
VESKCORE_EXPORT SimpleJob *unmount(const QString &point, JobFlags flags = DefaultFlags);

/** Tells the HTTP worker to update the cache entry of @p url. */
VESKCORE_EXPORT SimpleJob *http_update_cache(const QUrl &url, bool no_cache, const QDateTime &expireDate);
}

#endif
