#ifndef VESK_SIMPLEJOB_P_H
#define VESK_SIMPLEJOB_P_H

#include "global.h"
#include "job_p.h"
#include "simplejob.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace Vesk
{
class Slave;
class UDSEntry;

/** The private record of Vesk::SimpleJob, and the base of its subclasses' records. */
class VESKCORE_EXPORT SimpleJobPrivate : public JobPrivate
{
public:
    /** A record for @p command on @p url with its payload @p packedArgs. */
    SimpleJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs);
    ~SimpleJobPrivate() override;

    static SimpleJobPrivate *get(SimpleJob *job)
    {
        return job->d_func();
    }

    /**
     * The common creation of a simple-command job: the default UI
     * delegate, tracker registration unless HideProgress, privilege
     * execution unless NoPrivilegeEscalation.
     */
    static SimpleJob *createJob(const QUrl &url, int command, const QByteArray &packedArgs, JobFlags flags = HideProgress);
    /** A bare simple job: no UI delegate, no tracking, no privilege execution. */
    static SimpleJob *newJobNoUi(const QUrl &url, int command, const QByteArray &packedArgs);

    /**
     * Called by the scheduler with a worker that has its configuration
     * and host: wires the worker to the job and sends the job's metadata,
     * sub-URL and command. Subclasses add their own connections and
     * metadata first, then call this.
     */
    virtual void startOnWorker(Slave *slave);

    /**
     * Connects the signals of @p slave that every job handles alike to the
     * job it serves, once per worker.
     */
    static void forwardWorkerSignals(Slave *slave);

    /**
     * What the job does with the worker's messages that reach it through
     * those connections. The defaults: the job finishes (slotFinished()),
     * takes the total size when the worker's sizes are shown, and ignores
     * stat entries and redirections.
     */
    virtual void workerFinished();
    virtual void workerTotalSize(filesize_t size);
    virtual void workerStatEntry(const UDSEntry &entry);
    virtual void workerRedirection(const QUrl &url);

    /**
     * Connects a signal of the job's worker to the job for this command
     * only: the connection is cut when the job lets go of the worker
     * (cutWorkerConnections()).
     */
    template<typename Signal, typename Receiver, typename Functor>
    void connectWorker(Slave *slave, Signal signal, Receiver *receiver, Functor &&functor)
    {
        m_workerConnections.push_back(QObject::connect(slave, signal, receiver, std::forward<Functor>(functor)));
    }

    /** Cuts what connectWorker() connected; the scheduler calls it as the job lets go of its worker. */
    void cutWorkerConnections();

    /** The worker is done with the command: tells the scheduler, which takes the worker back. */
    void workerDone();

    /**
     * Starts the job again on @p redirectionUrl, which is cleared; a job
     * being killed is not scheduled again.
     */
    void restartAtRedirection(QUrl *redirectionUrl);

    /** Most redirections one job follows, whatever their targets. */
    static constexpr int MaxRedirections = 20;

    /** What admitRedirection() does when the URL-action rules refuse "redirect". */
    enum RefusedRedirection {
        /** Only a warning in the log: the job ends with what the worker answers. */
        IgnoreRefusedRedirection,
        /** The job's error becomes ERR_ACCESS_DENIED with the target as text. */
        FailRefusedRedirection,
    };

    /**
     * Decides on a redirection to @p url that the worker reported for the
     * running command; true when the job may follow it once the worker
     * finishes, and the target is then counted against the job.
     *
     * The URL-action rules must allow going from the job's URL to @p url
     * ("redirect"). A job that would come back to a URL it has already run
     * on (its first URL or an earlier target) more than @p allowedReturns
     * times, or follow more than MaxRedirections redirections, has met a
     * cycle: its error becomes ERR_CYCLIC_LINK with its URL as text, and
     * the worker is left to finish. A worker that answers every request
     * with a redirection would otherwise keep the job busy for ever.
     */
    bool admitRedirection(const QUrl &url, RefusedRedirection refused, int allowedReturns = 0);

    /**
     * For jobs whose command takes only a URL: when the worker redirected
     * to a valid @p redirectionUrl and no error came since, calls
     * @p reportPermanent if the worker called the move permanent, then,
     * with redirections handled, restarts there and returns true.
     *
     * A worker that redirected and then failed has said nothing about the
     * new URL; going there would carry the old failure into a new run.
     */
    bool followUrlRedirection(QUrl *redirectionUrl, const std::function<void()> &reportPermanent);
    /** As followUrlRedirection(), for commands whose arguments @p packArguments packs anew for the target. */
    bool followRedirection(QUrl *redirectionUrl, const std::function<void()> &reportPermanent, const std::function<QByteArray(const QUrl &)> &packArguments);

    // Read and written by the scheduler.

    // Guarded: a worker that dies is deleted by the scheduler.
    QPointer<Slave> m_slave;
    std::vector<QMetaObject::Connection> m_workerConnections;
    QByteArray m_packedArgs;
    QUrl m_url;
    QUrl m_subUrl;
    int m_command;
    /** The worker protocol: the URL's scheme, or the proxy's protocol. */
    QString m_protocol;
    QStringList m_proxyList;
    /** The job's key in its queue; 0 while the scheduler does not know the job. */
    int m_schedSerial = 0;
    bool m_redirectionHandlingEnabled = true;
    /**
     * The URLs the job has run on or been redirected to, its first URL
     * first; empty until the first redirection.
     */
    QList<QUrl> m_visitedUrls;
    /** The worker's sizes and speed become the job's: set as it starts on a worker. */
    bool m_workerSizesShown = true;

    Q_DECLARE_PUBLIC(SimpleJob)

private:
    void simpleJobInit();
    friend class SimpleJob;
};
}

#endif
