#ifndef ZPROTOCOLMANAGER_H
#define ZPROTOCOLMANAGER_H

#include "veskcore_export.h"
#include "global.h"
#include "zprotocolinfo.h"

#include <QString>
#include <QStringList>

class QUrl;

/**
 * Settings and capabilities of protocols, asked for by URL.
 *
 * The settings come from "veskslaverc" (time-outs, connections, proxies),
 * "vesk_httprc" (the HTTP cache) and the worker settings (user agent and
 * character set per host). Values missing from the files give documented
 * defaults; nothing here reports an error. The files are read once and
 * kept until reparseConfiguration().
 *
 * The capability queries answer from the description of the protocol whose
 * worker serves the URL: usually the URL's scheme, but for a protocol that
 * is reached through a proxy, the protocol that workerProtocol() chooses.
 * An invalid URL, or one whose protocol no worker describes, gets the
 * defaults: TypeNone, false, an empty list or text, SourceUrl, and true for
 * supportsPermissions().
 *
 * All operations may be called from any thread.
 */
class VESKCORE_EXPORT ZProtocolManager
{
public:
    /** Where the proxies come from ("ProxyType" of "Proxy Settings"). */
    enum ProxyType {
        ProxyNone = 0, ///< no proxy at all
        ProxyManual = 1, ///< one "<scheme>Proxy" entry per scheme
        ProxyScript = 2, ///< a proxy configuration script; this system adds no proxy for it
        ProxyAutoDetect = 3, ///< automatic detection; this system adds no proxy for it
        ProxyFromEnvironment = 4, ///< the "<scheme>Proxy" entries name environment variables
    };

    /** Seconds to wait for data once connected; at least 2 (default 15). */
    static int readTimeout();
    /** Seconds to wait for a connection; at least 2 (default 20). */
    static int connectTimeout();
    /** Seconds to wait for a connection to a proxy; at least 2 (default 10). */
    static int proxyConnectTimeout();
    /** Seconds to wait for a server's answer to a request; at least 2 (default 600). */
    static int responseTimeout();

    /** Whether partly downloaded files carry a ".part" suffix until complete (default true). */
    static bool markPartial();
    /** Smallest partial download, in bytes, worth keeping after an error (default 5120). */
    static int minimumKeepSize();
    /** Whether interrupted downloads resume without asking (default false). */
    static bool autoResume();
    /** Whether workers keep connections open between requests (default true). */
    static bool persistentConnections();
    /** Whether workers keep proxy connections open between requests (default false). */
    static bool persistentProxyConnection();

    /** Whether HTTP workers use their cache (default true). */
    static bool useCache();
    /** The configured cache policy; CC_Refresh when none is set. */
    static Vesk::CacheControl cacheControl();
    /** Folder of the HTTP cache. */
    static QString cacheDir();
    /** Longest time, in seconds, that a cached page is kept (default 1209600). */
    static int maxCacheAge();
    /** Largest size of the HTTP cache, in KiB (default 51200). */
    static int maxCacheSize();

    /** The default user agent for the "UserAgentKeys" worker setting of "http". */
    static QString defaultUserAgent();
    /**
     * The default user agent whose platform part shows what @p keys ask for:
     * 'o' the system name, then with it 'v' its release and 'm' the machine
     * type; 'l' the language. Empty keys mean "om".
     */
    static QString defaultUserAgent(const QString &keys);
    /** The agent to send to @p host: empty when its "SendUserAgent" is false. */
    static QString userAgentForHost(const QString &host);
    /** "<appName>/<appVersion> (<system>/<release>; Oprel/<version>; <machine>; <extraInfo>)". */
    static QString userAgentForApplication(const QString &appName, const QString &appVersion, const QStringList &extraInfo = QStringList());
    /** The system's name, release and machine type; false (outputs untouched) when unknown. */
    static bool getSystemNameVersionAndMachine(QString &systemName, QString &systemVersion, QString &machine);

    /** The Accept-Language header for the user-interface languages, with quality values. */
    static QString acceptLanguagesHeader();
    /** The "Charset" worker setting for the URL's scheme and host. */
    static QString charsetFor(const QUrl &url);

    /** The protocol that opens archives of @p mimeType, or empty. */
    static QString protocolForArchiveMimetype(const QString &mimeType);

    /**
     * Reads the configuration files again and drops the cached user agent,
     * no-proxy list and proxy choices; then resets the calling thread's
     * worker settings, values stored at run time included.
     */
    static void reparseConfiguration();

    static ProxyType proxyType();
    /** Whether any proxy type other than ProxyNone is configured. */
    static bool useProxy();
    /** Whether only the hosts of the no-proxy list use the proxy (manual type only). */
    static bool useReverseProxy();
    /** The proxy authentication mode, as configured ("AuthMode"). */
    static int proxyAuthMode();
    /** Location of the proxy configuration script. */
    static QString proxyConfigScript();
    /** The no-proxy list: the entry itself, or for ProxyFromEnvironment the variable it names. */
    static QString noProxyFor();
    /** The configured proxy of the scheme @p protocol ("host port" is read as "host:port"). */
    static QString proxyFor(const QString &protocol);
    /** The proxies that apply to @p url, in order of preference; "DIRECT" alone when none does. */
    static QStringList proxiesForUrl(const QUrl &url);
    /** The first of proxiesForUrl(). */
    static QString proxyForUrl(const QUrl &url);
    /** Takes @p proxy out of every remembered proxy choice, after it failed. */
    static void badProxy(const QString &proxy);

    /**
     * The protocol whose worker is to serve @p url, filling @p proxies with
     * the proxy URLs to use, in order of preference (empty when none
     * applies; may hold "DIRECT").
     */
    static QString workerProtocol(const QUrl &url, QStringList &proxies);
    static QString slaveProtocol(const QUrl &url, QStringList &proxies);
    /** Like the list form; @p proxy gets the first proxy and is left alone when there is none. */
    static QString workerProtocol(const QUrl &url, QString &proxy);
    static QString slaveProtocol(const QUrl &url, QString &proxy);

    static ZProtocolInfo::Type inputType(const QUrl &url);
    static ZProtocolInfo::Type outputType(const QUrl &url);

    /** Whether the protocol delivers data itself, rather than filtering another protocol's. */
    static bool isSourceProtocol(const QUrl &url);
    static bool supportsListing(const QUrl &url);
    /** The listing description, empty when the protocol cannot list. */
    static QStringList listing(const QUrl &url);
    static bool supportsReading(const QUrl &url);
    static bool supportsWriting(const QUrl &url);
    static bool supportsMakeDir(const QUrl &url);
    static bool supportsDeleting(const QUrl &url);
    static bool supportsLinking(const QUrl &url);
    static bool supportsMoving(const QUrl &url);
    static bool supportsOpening(const QUrl &url);
    static bool supportsTruncating(const QUrl &url);
    /** Whether the worker copies from a local file itself. */
    static bool canCopyFromFile(const QUrl &url);
    /** Whether the worker copies to a local file itself. */
    static bool canCopyToFile(const QUrl &url);
    static bool canRenameFromFile(const QUrl &url);
    static bool canRenameToFile(const QUrl &url);
    /** Whether the worker deletes a folder with its contents in one step. */
    static bool canDeleteRecursive(const QUrl &url);
    /** True unless the protocol declares that it has no permissions. */
    static bool supportsPermissions(const QUrl &url);
    static ZProtocolInfo::CopyNameSource fileNameUsedForCopying(const QUrl &url);
    static QString defaultMimetype(const QUrl &url);

private:
    ZProtocolManager() = delete;
};

#endif
