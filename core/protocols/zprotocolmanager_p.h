#ifndef ZPROTOCOLMANAGER_P_H
#define ZPROTOCOLMANAGER_P_H

#include "veskcore_export.h"

#include <QCache>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QUrl;
class ZConfig;

/** The worker protocol and the proxies chosen for one URL. */
class ZProxyData : public QObject
{
public:
    ZProxyData(const QString &workerProtocol, const QStringList &proxyAddresses)
        : protocol(workerProtocol)
        , proxyList(proxyAddresses)
    {
    }

    QString protocol;
    QStringList proxyList;
};

/**
 * The process-wide state behind ZProtocolManager: the two configuration
 * files and the caches built from them, all guarded by one mutex.
 *
 * The mutex is never held while the worker settings are read (they read
 * "veskslaverc" through entryMap(), which takes it), nor across a host
 * name lookup. The protocol-info factory's mutex may be taken while it is
 * held, never the other way round.
 */
class VESKCORE_TESTS_EXPORT ZProtocolManagerPrivate
{
public:
    typedef QPair<QHostAddress, int> SubnetPair;
    typedef QHostInfo (*HostLookup)(const QString &hostName);

    /** What a re-read of the configuration does to the calling thread's worker settings. */
    enum WorkerSettingsRefresh {
        /** Forget everything, values stored at run time included. */
        ResetWorkerSettings,
        /** Re-read the files but keep the values stored at run time. */
        KeepRunTimeWorkerSettings,
    };

    /** The one instance; null once it has been destroyed at process exit. */
    static ZProtocolManagerPrivate *self();

    ZProtocolManagerPrivate();
    ~ZProtocolManagerPrivate();
    ZProtocolManagerPrivate(const ZProtocolManagerPrivate &) = delete;
    ZProtocolManagerPrivate &operator=(const ZProtocolManagerPrivate &) = delete;

    /** All entries of @p group of "veskslaverc", read under the mutex. */
    static QMap<QString, QString> entryMap(const QString &group);

    /**
     * Re-reads both files and drops the caches, then refreshes the calling
     * thread's worker settings as @p refresh says (after releasing the mutex).
     */
    static void reparseConfiguration(WorkerSettingsRefresh refresh);

    /** Writes back what changed in the opened files, the HTTP file first. */
    void syncFiles();

    /**
     * The Accept-Language header for the user-interface languages
     * @p uiLanguages, most preferred first.
     */
    static QString acceptLanguagesHeader(const QStringList &uiLanguages);

    /**
     * Replaces the blocking name lookup of the no-proxy subnet test; null
     * restores the DNS cache's lookup. Lets tests stay off the network.
     */
    static void setHostLookup(HostLookup lookup);
    static HostLookup hostLookup();

    // Each of these expects the mutex to be held.
    ZConfig *configLocked();
    ZConfig *httpConfigLocked();
    int proxyTypeLocked();
    QString proxyForLocked(const QString &protocol);
    QString noProxyForLocked();

    QMutex mutex;
    std::unique_ptr<ZConfig> config;
    std::unique_ptr<ZConfig> httpConfig;
    QString userAgentKeys;
    QString userAgent;
    QString noProxyFor;
    QList<SubnetPair> noProxySubnets;
    QCache<QString, ZProxyData> proxyCache;
    QMap<QString, QString> archiveProtocols;
};

#endif
