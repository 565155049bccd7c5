#ifndef VESK_STATJOB_H
#define VESK_STATJOB_H

#include "global.h"
#include "simplejob.h"
#include "udsentry.h"
#include "veskcore_export.h"

#include <QFlags>
#include <QUrl>

namespace Vesk
{
class StatJobPrivate;

/**
 * The attributes a stat or a listing asks the worker to fill in; sent as
 * the decimal text of the metadata "statDetails". What each bit covers is
 * up to the worker; these are the meanings the workers here share.
 */
enum StatDetail {
    /** Nothing beyond the name. */
    StatNoDetails = 0x0,
    /** Name, type, permissions and size: what every request gets. */
    StatBasic = 0x1,
    /** Owner and group names. */
    StatUser = 0x2,
    /** Modification, access and creation times. */
    StatTime = 0x4,
    /** Describe what a symbolic link points to, and name the target. */
    StatResolveSymlink = 0x8,
    /** Access control lists. */
    StatAcl = 0x10,
    /** Device and inode numbers, to tell hard links and loops apart. */
    StatInode = 0x20,
    /** The MIME type, as far as the worker can tell it cheaply. */
    StatMimeType = 0x80,
    /** What a stat asks for unless told otherwise. */
    StatDefaultDetails = StatBasic | StatUser | StatTime | StatResolveSymlink | StatAcl,
};
Q_DECLARE_FLAGS(StatDetails, StatDetail)

/**
 * Asks one worker for the attributes of one URL.
 *
 * The job sends the worker which side of an operation the URL is on
 * ("statSide") and what to fill in ("statDetails"), keeps the entry the
 * worker answers with and follows redirections that the URL-action rules
 * allow ("redirect"), restarting itself on the new URL.
 *
 * Signals, in order: redirection() and permanentRedirection() as they
 * happen, then the job's result.
 */
class VESKCORE_EXPORT StatJob : public SimpleJob
{
    Q_OBJECT

public:
    enum StatSide {
        SourceSide,
        DestSide,
    };

    ~StatJob() override;

    /**
     * Whether the URL is the source or the destination of an operation;
     * a worker may answer a destination more cheaply. Effective until the
     * job reaches its worker.
     */
    void setSide(StatSide side);
    void setSide(bool source);

    /** What the worker should fill in. Effective until the job reaches its worker. */
    void setDetails(Vesk::StatDetails details);
    void setDetails(Vesk::StatDetail detail);
    /** A detail level, 0 to 3, as older callers give it. */
    void setDetails(short int level);

    /** The last entry the worker sent; empty until then. */
    const UDSEntry &statResult() const;

    /**
     * The job URL as a local file when the worker reported the local path
     * behind it (UDS_LOCAL_PATH) and the protocol is of class ":local";
     * otherwise the job URL.
     */
    QUrl mostLocalUrl() const;

Q_SIGNALS:
    /** The worker said the URL lives at @p url, and the rules allow going there. */
    void redirection(Vesk::Job *job, const QUrl &url);
    /** The redirection is permanent: callers may remember @p toUrl instead of @p fromUrl. */
    void permanentRedirection(Vesk::Job *job, const QUrl &fromUrl, const QUrl &toUrl);

protected Q_SLOTS:
    void slotFinished() override;
    void slotMetaData(const Vesk::MetaData &metaData) override;

protected:
    explicit StatJob(StatJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(StatJob)
    friend class StatJobPrivate;
    friend VESKCORE_EXPORT StatJob *mostLocalUrl(const QUrl &url, JobFlags flags);
};

/** The detail bits that an old detail level stands for: 0 or less basic only, 1 adds owner and times, 2 the default, 3 or more also inodes. */
VESKCORE_EXPORT StatDetails detailsToStatDetails(int level);

/** Stats @p url as a source with the default details. */
VESKCORE_EXPORT StatJob *stat(const QUrl &url, JobFlags flags = DefaultFlags);

/** Stats @p url on @p side, filling in @p details. */
VESKCORE_EXPORT StatJob *statDetails(const QUrl &url, StatJob::StatSide side, StatDetails details = StatDefaultDetails, JobFlags flags = DefaultFlags);

/** Stats @p url with an old detail level; @p sideIsSource picks the side. */
VESKCORE_EXPORT StatJob *stat(const QUrl &url, bool sideIsSource, short int details, JobFlags flags = DefaultFlags);

/** Stats @p url on @p side with an old detail level. */
VESKCORE_EXPORT StatJob *stat(const QUrl &url, StatJob::StatSide side, short int details, JobFlags flags = DefaultFlags);

/**
 * Finds the local file behind @p url: read StatJob::mostLocalUrl() in the
 * result handler. Only URLs of a ":local" protocol other than "file" go to
 * a worker; any other URL ends the job on the next turn of the event loop,
 * and its mostLocalUrl() is @p url unchanged.
 */
VESKCORE_EXPORT StatJob *mostLocalUrl(const QUrl &url, JobFlags flags = DefaultFlags);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::StatDetails)

#endif
