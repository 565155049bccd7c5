#ifndef VESK_HOSTINFO_P_H
#define VESK_HOSTINFO_P_H

#include "veskcore_export.h"

#include <QCache>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QHostInfo>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Vesk
{
/**
 * The process-wide DNS cache behind Vesk::HostInfo. Every member takes
 * the agent's mutex, so the cache may be used from any thread; the
 * mutex is never held while calling out to receivers.
 */
class VESKCORE_TESTS_EXPORT HostInfoAgentPrivate : public QObject
{
    Q_OBJECT
public:
    class Result;
    class Query;

    explicit HostInfoAgentPrivate(int cacheSize = 100);
    ~HostInfoAgentPrivate() override;

    void lookupHost(const QString &hostName, QObject *receiver, const char *member);
    QHostInfo lookupCachedHostInfoFor(const QString &hostName);
    void cacheLookup(const QHostInfo &info);
    void setCacheSize(int size);
    void setTTL(int ttl);

    /** The resolver configuration whose changes flush the cache. */
    void setResolverFilePath(const QString &path);
    /** Resolutions started by asynchronous lookups since creation. */
    int startedResolutions() const;
    int openQueryCount() const;

private:
    friend class Query;

    struct CacheEntry {
        QHostInfo info;
        QElapsedTimer stored;
    };

    // Called by a query before it emits its result, so that the answer is
    // cached and the query closed before any receiver sees it.
    void queryFinished(const QHostInfo &info, Query *query);
    void checkResolverFileLocked();
    bool isFreshLocked(const CacheEntry &entry) const;
    void storeLocked(const QString &hostName, const QHostInfo &info);

    // A standard mutex, which thread checkers can follow even through a
    // Qt built without their instrumentation.
    mutable std::mutex m_mutex;
    QHash<QString, Query *> m_openQueries;
    QCache<QString, CacheEntry> m_cache;
    QDateTime m_resolverFileModified;
    int m_ttl = 300;
    QString m_resolverFilePath;
    int m_startedResolutions = 0;
};

/** Delivers a cached answer to a receiver from the caller's stack. */
class HostInfoAgentPrivate::Result : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void result(const QHostInfo &info);
};

/** One running asynchronous resolution, joined by every lookup of its name. */
class HostInfoAgentPrivate::Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(HostInfoAgentPrivate *agent);

    void start(const QString &hostName);
    QString hostName() const;

Q_SIGNALS:
    void result(const QHostInfo &info);

private Q_SLOTS:
    void relayFinished();

private:
    // A child, so that it moves along when the query changes threads.
    QFutureWatcher<QHostInfo> m_watcher;
    QString m_hostName;
    HostInfoAgentPrivate *m_agent;
};

/**
 * Shared between a blocking caller and the lookup thread, so that an
 * answer or an abort arriving after the caller gave up finds a live
 * record.
 */
struct NameLookupThreadRequest {
    explicit NameLookupThreadRequest(const QString &hostName)
        : m_hostName(hostName)
    {
    }

    /** On the lookup thread: hands the answer over. */
    void answer(const QHostInfo &hostInfo);
    /** On the caller's thread: waits at most @p msecs for the answer. */
    bool waitForAnswer(int msecs, QHostInfo *hostInfo);

    const QString m_hostName;
    // Touched only on the lookup thread.
    int m_lookupId = -1;

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_done = false;
    QHostInfo m_hostInfo{-1};
};

/** Lives on the lookup thread; its pending map is touched only there. */
class NameLookUpThreadWorker : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void lookupHost(const std::shared_ptr<Vesk::NameLookupThreadRequest> &request);
    void abortLookup(const std::shared_ptr<Vesk::NameLookupThreadRequest> &request);
    void lookupFinished(const QHostInfo &hostInfo);

private:
    QMap<int, std::shared_ptr<NameLookupThreadRequest>> m_lookups;
};

/** Runs the event loop on which blocking lookups are resolved. */
class VESKCORE_TESTS_EXPORT NameLookUpThread : public QThread
{
    Q_OBJECT
public:
    NameLookUpThread();
    ~NameLookUpThread() override;

    NameLookUpThreadWorker *worker() const;

private:
    NameLookUpThreadWorker *const m_worker;
};

namespace HostInfo
{
/** The agent, created on first use. */
VESKCORE_TESTS_EXPORT HostInfoAgentPrivate *agent();
/** The thread of blocking lookups, started on first use. */
VESKCORE_TESTS_EXPORT NameLookUpThread *lookupThread();
}
}

Q_DECLARE_METATYPE(std::shared_ptr<Vesk::NameLookupThreadRequest>)

#endif
