/*
 * Resolves host names along two routes that share one cache of successful answers. The
 * asynchronous route joins or starts a Query, which resolves on a pool thread and is relayed
 * through an event loop; it leaves the open map and fills the cache before its receivers hear of
 * it. The blocking route tries numeric addresses and the cache, then posts a request to a
 * dedicated lookup thread and waits on it with a time limit. The agent's mutex guards cache, open
 * queries and settings; methods ending in "Locked" expect the caller to hold it. The free
 * functions at the end forward to the global agent.
 */
#include "hostinfo.h"
#include "hostinfo_p.h"
#include "veskcoredebug.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QtConcurrent/QtConcurrentRun>

#include <climits>

namespace Vesk
{
namespace
{
// Each is built exactly once, even when threads race for the first use.
Q_GLOBAL_STATIC(HostInfoAgentPrivate, s_agent)
Q_GLOBAL_STATIC(NameLookUpThread, s_lookupThread)

QHostInfo notFound()
{
    QHostInfo info;
    info.setError(QHostInfo::HostNotFound);
    return info;
}

// A limit beyond a signed 32-bit count of milliseconds is cut to the
// largest one, never wrapped into no wait or a wait without end.
int waitLimit(unsigned long timeout)
{
    return timeout > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(timeout);
}
}

HostInfoAgentPrivate::HostInfoAgentPrivate(int cacheSize)
    : m_cache(cacheSize)
    , m_resolverFilePath(QStringLiteral("/etc/resolv.conf"))
{
    // Receivers on other threads get the answer through queued connections, which need the
    // argument type registered.
    qRegisterMetaType<QHostInfo>();
}

HostInfoAgentPrivate::~HostInfoAgentPrivate() = default;

void HostInfoAgentPrivate::lookupHost(const QString &hostName, QObject *receiver, const char *member)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    checkResolverFileLocked();

    if (CacheEntry *entry = m_cache.object(hostName)) {
        // An entry past its time to live is removed here, and the name is then resolved again like
        // an unknown one.
        if (isFreshLocked(*entry)) {
            const QHostInfo info = entry->info;
            // The mutex is not recursive, and a receiver on this thread runs inside the emit
            // below; it could not call back into the agent while the lock was held.
            locker.unlock();
            if (receiver) {
                // A short-lived sender addresses just this one receiver. A receiver on another
                // thread gets a queued copy of the answer, so the sender may go out of scope at
                // once.
                Result result;
                connect(&result, SIGNAL(result(QHostInfo)), receiver, member);
                Q_EMIT result.result(info);
            }
            return;
        }
        m_cache.remove(hostName);
    }

    // Joining under the lock: a query leaves the open map before it emits,
    // so every connection made here is in place when it does.
    if (Query *query = m_openQueries.value(hostName)) {
        if (receiver) {
            connect(query, SIGNAL(result(QHostInfo)), receiver, member);
        }
        return;
    }

    // The query has no parent; it deletes itself after relaying its answer.
    auto *query = new Query(this);
    m_openQueries.insert(hostName, query);
    if (receiver) {
        connect(query, SIGNAL(result(QHostInfo)), receiver, member);
    }
    // Counts only queries started here: cached answers, joined lookups and the blocking route
    // leave it unchanged.
    ++m_startedResolutions;
    query->start(hostName);
}

QHostInfo HostInfoAgentPrivate::lookupCachedHostInfoFor(const QString &hostName)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    if (CacheEntry *entry = m_cache.object(hostName)) {
        if (isFreshLocked(*entry)) {
            return entry->info;
        }
    }
    return notFound();
}

void HostInfoAgentPrivate::cacheLookup(const QHostInfo &info)
{
    // The answer's own host name is the cache key, so an answer without one cannot be stored.
    if (info.hostName().isEmpty() || info.error() != QHostInfo::NoError) {
        return;
    }
    std::unique_lock<std::mutex> locker(m_mutex);
    storeLocked(info.hostName(), info);
}

void HostInfoAgentPrivate::setCacheSize(int size)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    // A limit of 0 turns caching off in effect: each entry costs 1, so an insert exceeds the limit
    // and is dropped.
    m_cache.setMaxCost(qMax(0, size));
}

void HostInfoAgentPrivate::setTTL(int ttl)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_ttl = ttl;
}

void HostInfoAgentPrivate::setResolverFilePath(const QString &path)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_resolverFilePath = path;
    // The null time differs from that of an existing file, so the next check drops answers
    // obtained under the former path.
    m_resolverFileModified = QDateTime();
}

int HostInfoAgentPrivate::startedResolutions() const
{
    std::unique_lock<std::mutex> locker(m_mutex);
    return m_startedResolutions;
}

int HostInfoAgentPrivate::openQueryCount() const
{
    std::unique_lock<std::mutex> locker(m_mutex);
    return m_openQueries.size();
}

// Called by a query before it emits. From then on a lookup of the name finds the cached answer or,
// after a failure, starts a new query, and does not join one that is about to finish.
void HostInfoAgentPrivate::queryFinished(const QHostInfo &info, Query *query)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    const QString hostName = query->hostName();
    if (m_openQueries.value(hostName) == query) {
        m_openQueries.remove(hostName);
    }
    if (info.error() == QHostInfo::NoError) {
        storeLocked(hostName, info);
    }
}

void HostInfoAgentPrivate::checkResolverFileLocked()
{
    const QFileInfo resolverFile(m_resolverFilePath);
    if (!resolverFile.exists()) {
        return;
    }
    const QDateTime modified = resolverFile.lastModified();
    // The first check finds a null stored time and so also clears the cache. A missing file, by
    // contrast, leaves both the cache and the stored time as they are.
    if (modified != m_resolverFileModified) {
        m_resolverFileModified = modified;
        if (!m_cache.isEmpty()) {
            qCDebug(VESK_CORE_LOG) << "resolver configuration changed, dropping" << m_cache.size() << "cached host answers";
        }
        m_cache.clear();
    }
}

bool HostInfoAgentPrivate::isFreshLocked(const CacheEntry &entry) const
{
    // Widened before multiplying, so a large number of seconds does not overflow an int. With a
    // time to live of 300, an entry is fresh up to and including 300000 ms.
    return entry.stored.elapsed() <= qint64(m_ttl) * 1000;
}

void HostInfoAgentPrivate::storeLocked(const QString &hostName, const QHostInfo &info)
{
    auto *entry = new CacheEntry{info, QElapsedTimer()};
    entry->stored.start();
    // QCache takes the entry, and drops it at once when it exceeds the limit.
    m_cache.insert(hostName, entry, 1);
}

// The watcher is a child of the query, so it moves along when start() changes the query's thread.
HostInfoAgentPrivate::Query::Query(HostInfoAgentPrivate *agent)
    : m_watcher(this)
    , m_agent(agent)
{
    connect(&m_watcher, &QFutureWatcher<QHostInfo>::finished, this, &Query::relayFinished);
}

// Runs while the agent's mutex is held. That cannot deadlock, since the finished signal arrives
// later through the event loop and not from within setFuture().
void HostInfoAgentPrivate::Query::start(const QString &hostName)
{
    m_hostName = hostName;
    // The answer is relayed by the event loop of the query's thread. A
    // thread without one, or one that ends first, would leave the query
    // open for good and every later lookup of the name would join it, so
    // queries run on the application's thread.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() != thread()) {
        moveToThread(app->thread());
        // Once moved, the query belongs to the other thread, so the watcher must be given its
        // future there, not from the calling thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_watcher.setFuture(QtConcurrent::run(&QHostInfo::fromName, m_hostName));
            },
            Qt::QueuedConnection);
        return;
    }
    m_watcher.setFuture(QtConcurrent::run(&QHostInfo::fromName, m_hostName));
}

QString HostInfoAgentPrivate::Query::hostName() const
{
    return m_hostName;
}

void HostInfoAgentPrivate::Query::relayFinished()
{
    const QHostInfo info = m_watcher.result();
    // The order matters: the agent closes the query under its lock, then the receivers are called
    // without it and may start lookups themselves.
    m_agent->queryFinished(info, this);
    Q_EMIT result(info);
    // Deletion is deferred because this slot is running on a signal of the watcher, which is a
    // member of the query.
    deleteLater();
}

// Runs on the lookup thread, as do abortLookup() and lookupFinished(), so the table of lookups
// needs no lock. The answer comes through this thread's event loop, after the id has been entered.
void NameLookUpThreadWorker::lookupHost(const std::shared_ptr<NameLookupThreadRequest> &request)
{
    const int lookupId = QHostInfo::lookupHost(request->m_hostName, this, SLOT(lookupFinished(QHostInfo)));
    request->m_lookupId = lookupId;
    m_lookups.insert(lookupId, request);
}

void NameLookUpThreadWorker::abortLookup(const std::shared_ptr<NameLookupThreadRequest> &request)
{
    QHostInfo::abortHostLookup(request->m_lookupId);
    m_lookups.remove(request->m_lookupId);
}

void NameLookUpThreadWorker::lookupFinished(const QHostInfo &hostInfo)
{
    const auto it = m_lookups.find(hostInfo.lookupId());
    // An aborted lookup is no longer in the table; an answer that still arrives for it is ignored.
    if (it == m_lookups.end()) {
        return;
    }
    const std::shared_ptr<NameLookupThreadRequest> request = it.value();
    m_lookups.erase(it);
    request->answer(hostInfo);
}

void NameLookupThreadRequest::answer(const QHostInfo &hostInfo)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_hostInfo = hostInfo;
    m_done = true;
    m_answered.notify_one();
}

bool NameLookupThreadRequest::waitForAnswer(int msecs, QHostInfo *hostInfo)
{
    // The predicate covers an answer that came before the wait began as well as spurious wake-ups.
    // On time-out the caller's output is left untouched.
    std::unique_lock<std::mutex> locker(m_mutex);
    if (!m_answered.wait_for(locker, std::chrono::milliseconds(msecs), [this] {
            return m_done;
        })) {
        return false;
    }
    *hostInfo = m_hostInfo;
    return true;
}

NameLookUpThread::NameLookUpThread()
    : m_worker(new NameLookUpThreadWorker)
{
    qRegisterMetaType<std::shared_ptr<NameLookupThreadRequest>>();
    setObjectName(QStringLiteral("Vesk::NameLookUpThread"));
    // Moved before the thread starts, so callers never wait for it to appear.
    m_worker->moveToThread(this);
    start();
}

NameLookUpThread::~NameLookUpThread()
{
    // The worker lives on this thread, so it may be deleted from outside only after the event loop
    // has ended and the thread has finished.
    quit();
    wait();
    delete m_worker;
}

NameLookUpThreadWorker *NameLookUpThread::worker() const
{
    return m_worker;
}

HostInfoAgentPrivate *HostInfo::agent()
{
    return s_agent();
}

NameLookUpThread *HostInfo::lookupThread()
{
    return s_lookupThread();
}

void HostInfo::lookupHost(const QString &hostName, QObject *receiver, const char *member)
{
    if (HostInfoAgentPrivate *agent = s_agent()) {
        agent->lookupHost(hostName, receiver, member);
    }
}

void HostInfo::prefetchHost(const QString &hostName)
{
    if (HostInfoAgentPrivate *agent = s_agent()) {
        agent->lookupHost(hostName, nullptr, nullptr);
    }
}

QHostInfo HostInfo::lookupHost(const QString &hostName, unsigned long timeout)
{
    const QHostAddress address(hostName);
    if (!address.isNull()) {
        QHostInfo info;
        info.setAddresses({address});
        return info;
    }

    HostInfoAgentPrivate *agent = s_agent();
    NameLookUpThread *thread = s_lookupThread();
    // A global static yields null once it has been destroyed at program exit.
    if (!agent || !thread) {
        return notFound();
    }

    QHostInfo hostInfo = agent->lookupCachedHostInfoFor(hostName);
    if (!hostInfo.hostName().isEmpty() && hostInfo.error() == QHostInfo::NoError) {
        return hostInfo;
    }

    // Shared by the caller and the queued calls: after a time-out the caller returns while the
    // worker may still use the request.
    auto request = std::make_shared<NameLookupThreadRequest>(hostName);
    NameLookUpThreadWorker *worker = thread->worker();
    QMetaObject::invokeMethod(
        worker,
        [worker, request] {
            worker->lookupHost(request);
        },
        Qt::QueuedConnection);

    if (request->waitForAnswer(waitLimit(timeout), &hostInfo)) {
        if (!hostInfo.hostName().isEmpty() && hostInfo.error() == QHostInfo::NoError) {
            agent->cacheLookup(hostInfo);
        }
    } else {
        // Queued behind the lookup call to the same worker, so the lookup id is set by the time
        // the abort reads it. The caller still returns the not-found answer from the cache check
        // above.
        QMetaObject::invokeMethod(
            worker,
            [worker, request] {
                worker->abortLookup(request);
            },
            Qt::QueuedConnection);
    }
    return hostInfo;
}

QHostInfo HostInfo::lookupCachedHostInfoFor(const QString &hostName)
{
    if (HostInfoAgentPrivate *agent = s_agent()) {
        return agent->lookupCachedHostInfoFor(hostName);
    }
    return notFound();
}

void HostInfo::cacheLookup(const QHostInfo &info)
{
    if (HostInfoAgentPrivate *agent = s_agent()) {
        agent->cacheLookup(info);
    }
}

void HostInfo::setCacheSize(int size)
{
    if (HostInfoAgentPrivate *agent = s_agent()) {
        agent->setCacheSize(size);
    }
}

void HostInfo::setTTL(int ttl)
{
    if (HostInfoAgentPrivate *agent = s_agent()) {
        agent->setTTL(ttl);
    }
}
}
