/*
 * Reads the network, cache and proxy settings, works out which proxies and which worker protocol
 * serve a URL, and answers capability questions from the record of that protocol. Shared state
 * sits in one private object guarded by its mutex; methods ending in "Locked" expect the caller to
 * hold it. Host lookups and calls into the worker settings are made without the mutex, because
 * they may wait or come back for it. workerProtocol() ties the parts together: it asks
 * proxiesForUrl(), picks the protocol and caches the result until the configuration is reparsed.
 * Once the private object is gone at process exit, callers get defaults.
 */
#include "zprotocolmanager.h"
#include "zprotocolmanager_p.h"

#include "hostinfo.h"
#include "workerconfig.h"
#include "zprotocolinfo_p.h"
#include "zprotocolinfofactory_p.h"

#include <zconfig.h>
#include <zconfiggroup.h>

#include <QCoreApplication>
#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>

#include <sys/utsname.h>

namespace
{
// Below this, a worker would give up before most servers could answer.
constexpr int s_minimumTimeout = 2;
// Longest wait for the name lookup of the no-proxy subnet test.
constexpr unsigned long s_subnetLookupTimeout = 2000;
// Limit of the cache that workerProtocol() fills, keyed by scheme, host and explicit port.
constexpr int s_proxyCacheSize = 200;

const char s_proxySettings[] = "Proxy Settings";

// Created on first use; the accessor returns null after its destruction, which is why callers test
// the pointer.
Q_GLOBAL_STATIC(ZProtocolManagerPrivate, s_protocolManagerPrivate)

std::atomic<ZProtocolManagerPrivate::HostLookup> s_hostLookup{nullptr};

// Runs as a Qt post routine when the application object is destroyed. The private object may
// already be gone by then.
void syncOnExit()
{
    if (ZProtocolManagerPrivate *d = s_protocolManagerPrivate()) {
        d->syncFiles();
    }
}

QString httpCacheDefaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/vesk_http");
}

// A value of @p group ("" for the default group) of "veskslaverc", or of
// "vesk_httprc" when @p http; @p defaultValue once the state is gone at
// process exit.
template<typename T>
T readSetting(bool http, const char *group, const char *key, const T &defaultValue)
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return defaultValue;
    }
    // Held until the value has been copied out, because the configuration object may be reparsed
    // by another thread as soon as the mutex is free.
    QMutexLocker locker(&d->mutex);
    ZConfig *config = http ? d->httpConfigLocked() : d->configLocked();
    return config->group(QLatin1String(group)).readEntry(key, defaultValue);
}

int readTimeoutSetting(const char *key, int defaultValue)
{
    // Raises small values instead of rejecting them: a stored 0 or 1 becomes 2, while 15 stays 15.
    return qMax(s_minimumTimeout, readSetting(false, "", key, defaultValue));
}

// Gives the prefix of the settings key, so WebDAV shares the HTTP entries: "webdav" leads to
// "httpProxy" and "webdavs" to "httpsProxy".
QString proxyScheme(const QString &protocol)
{
    if (protocol.compare(QLatin1String("webdav"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("http");
    }
    if (protocol.compare(QLatin1String("webdavs"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("https");
    }
    return protocol.toLower();
}

QString socksProxy(QString proxy)
{
    const int schemeEnd = proxy.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        proxy.remove(0, schemeEnd + 3);
    }
    return QLatin1String("socks://") + proxy;
}

// Used when the proxy type is ProxyFromEnvironment, where the settings hold names of variables
// instead of values. An unset variable and an empty name both give an empty string.
QString environmentValue(const QString &name)
{
    if (name.isEmpty()) {
        return QString();
    }
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

// Whether one no-proxy entry covers @p host. Labels are matched whole, so
// that "example.com" covers "example.com" and "www.example.com" but not
// "evilexample.com"; ".example.com" covers only the sub-domains; an entry
// ending in "/" and the host (such as a URL) covers the host itself.
bool entryCoversHost(QStringView entry, QStringView host)
{
    if (entry.startsWith(QLatin1Char('.'))) {
        // The leading dot is part of the comparison, so the bare domain itself does not match.
        return host.endsWith(entry);
    }
    if (host == entry) {
        return true;
    }
    if (host.size() > entry.size()) {
        return host.endsWith(entry) && host.at(host.size() - entry.size() - 1) == QLatin1Char('.');
    }
    return entry.endsWith(host) && entry.at(entry.size() - host.size() - 1) == QLatin1Char('/');
}

// Every entry is examined: an entry longer than the host may stand before
// one that matches.
bool listCoversHost(const QStringList &entries, const QString &host)
{
    // Needed because an empty host is a suffix of any entry, and one ending in "/" would then
    // count as covering it.
    if (host.isEmpty()) {
        return false;
    }
    return std::any_of(entries.cbegin(), entries.cend(), [&host](const QString &entry) {
        return entryCoversHost(entry, host);
    });
}

// The entries of a no-proxy list (separated by ',' or blanks), in lower
// case. Names with non-ASCII letters are compared in their ASCII form, as
// QUrl gives hosts of most top-level domains only in that form.
QStringList noProxyEntries(const QString &list)
{
    // Lower case here matches the lower-cased host in urlMatchesRules(); the comparison itself is
    // case-sensitive.
    QStringList entries = list.toLower().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (QString &entry : entries) {
        // ASCII entries skip the conversion, since they may be something other than a plain host
        // name, such as "<local>" or "host:8080".
        const bool ascii = std::all_of(entry.cbegin(), entry.cend(), [](QChar c) {
            return c.unicode() < 0x80;
        });
        if (!ascii) {
            const QByteArray ace = QUrl::toAce(entry);
            // An empty result means that the entry is no valid domain name; it is then kept as
            // written.
            if (!ace.isEmpty()) {
                entry = QString::fromLatin1(ace);
            }
        }
    }
    return entries;
}

// What the exemption test needs, copied out of the private object so that
// the test (and its host lookup) runs without the mutex.
struct NoProxyRules {
    // Turns the list round: only the hosts it covers use the proxy. proxiesForUrl() sets it for
    // the manual type only.
    bool reverse = false;
    QString hostList;
    QList<ZProtocolManagerPrivate::SubnetPair> subnets;
};

// Goes from cheap to costly: host name, host with port, "<local>", and only then the subnets,
// which may need a name lookup. The caller applies the reversal; this only says whether the rules
// cover the URL.
bool urlMatchesRules(const QUrl &url, const NoProxyRules &rules)
{
    const QString host = url.host(QUrl::FullyDecoded);
    bool match = false;

    if (!rules.hostList.isEmpty()) {
        const QStringList entries = noProxyEntries(rules.hostList);
        // The ASCII form, to agree with what noProxyEntries() makes of international names.
        const QString asciiHost = url.host(QUrl::EncodeUnicode).toLower();
        QString candidate = asciiHost;
        match = listCoversHost(entries, candidate);
        // QUrl gives -1 when the URL names no port, so an entry such as "example.com:8080" matches
        // only a URL that spells the port out.
        if (!match && url.port() > 0) {
            candidate = asciiHost + QLatin1Char(':') + QString::number(url.port());
            match = listCoversHost(entries, candidate);
        }
        // A host without a dot, such as "intranet" or "intranet:8080", counts as local and is
        // exempt if the list contains "<local>".
        if (!match && !candidate.isEmpty() && !candidate.contains(QLatin1Char('.'))) {
            match = listCoversHost(entries, QStringLiteral("<local>"));
        }
    }

    if (!match && !rules.subnets.isEmpty() && !host.isEmpty()) {
        // Parses a literal address only; a host name leaves it null and leads to the lookup below.
        QHostAddress address(host);
        if (address.isNull()) {
            const QHostInfo info = ZProtocolManagerPrivate::hostLookup()(host);
            if (!info.addresses().isEmpty()) {
                // Only the first address found is tested. When the lookup fails the address stays
                // null and the subnets do not match.
                address = info.addresses().constFirst();
            }
        }
        if (!address.isNull()) {
            for (const ZProtocolManagerPrivate::SubnetPair &subnet : rules.subnets) {
                if (address.isInSubnet(subnet)) {
                    match = true;
                    break;
                }
            }
        }
    }
    return match;
}

// Default for hostLookup(): fits the lookup with a time limit into the one-argument HostLookup
// signature.
QHostInfo lookupHostWithTimeLimit(const QString &hostName)
{
    return Vesk::HostInfo::lookupHost(hostName, s_subnetLookupTimeout);
}
}

namespace
{
// The record that answers capability questions about a URL: that of the
// protocol whose worker will serve it. Null for an invalid URL or an
// unknown protocol.
ZProtocolInfoFactory::Record findRecord(const QUrl &url)
{
    ZProtocolInfoFactory *factory = ZProtocolInfoFactory::self();
    if (!url.isValid() || !factory) {
        return {};
    }
    ZProtocolInfoFactory::Record record = factory->findProtocol(url.scheme());
    // Working out the proxies is costly, so it is done only for protocols that declare
    // "ProxiedBy"; the others answer from their own record.
    if (record && !record->proxiedBy.isEmpty()) {
        QStringList proxies;
        const QString protocol = ZProtocolManager::workerProtocol(url, proxies);
        // If an ftp URL is served through an http proxy, the http record answers from here on. An
        // unchanged protocol keeps the record already found.
        if (protocol != url.scheme()) {
            record = factory->findProtocol(protocol);
        }
    }
    return record;
}

// The default applies only without a record; a known protocol that lacks the flag answers false
// whatever the default is.
bool hasFlag(const QUrl &url, ZProtocolInfoPrivate::Flag flag, bool defaultValue)
{
    const auto record = findRecord(url);
    return record ? record->has(flag) : defaultValue;
}
}

ZProtocolManagerPrivate *ZProtocolManagerPrivate::self()
{
    return s_protocolManagerPrivate();
}

ZProtocolManagerPrivate::ZProtocolManagerPrivate()
    : proxyCache(s_proxyCacheSize)
{
    // Registered here so that a process which never creates this object has nothing to write at
    // exit.
    qAddPostRoutine(syncOnExit);
}

ZProtocolManagerPrivate::~ZProtocolManagerPrivate() = default;

// Plain configurations rather than the per-thread shared ones: this object
// serves every thread, and its mutex guards them only if nobody else on
// the opening thread can reach them.
ZConfig *ZProtocolManagerPrivate::configLocked()
{
    // Opened on first need and then kept; the object owns it, and callers use the pointer only
    // while they hold the mutex.
    if (!config) {
        config.reset(new ZConfig(QStringLiteral("veskslaverc"), ZConfig::NoGlobals));
    }
    return config.get();
}

ZConfig *ZProtocolManagerPrivate::httpConfigLocked()
{
    if (!httpConfig) {
        httpConfig.reset(new ZConfig(QStringLiteral("vesk_httprc"), ZConfig::NoGlobals));
    }
    return httpConfig.get();
}

int ZProtocolManagerPrivate::proxyTypeLocked()
{
    // An absent entry reads as 0. The range test below assumes that ProxyNone and
    // ProxyFromEnvironment are the lowest and highest types, so a type added outside them would be
    // read as ProxyNone.
    const int type = configLocked()->group(QLatin1String(s_proxySettings)).readEntry("ProxyType", 0);
    // An unknown number selects no proxy, as none of the types would add one.
    return type >= ZProtocolManager::ProxyNone && type <= ZProtocolManager::ProxyFromEnvironment ? type : ZProtocolManager::ProxyNone;
}

QString ZProtocolManagerPrivate::proxyForLocked(const QString &protocol)
{
    // The key is the mapped scheme plus "Proxy", for example "ftpProxy" or "socksProxy".
    QString proxy = configLocked()->group(QLatin1String(s_proxySettings)).readEntry(proxyScheme(protocol) + QLatin1String("Proxy"), QString());
    const int blank = proxy.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) {
        // "host port" is an older way of writing "host:port".
        const QStringRef port = proxy.midRef(blank + 1);
        const bool numeric = std::all_of(port.cbegin(), port.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        proxy = numeric ? proxy.left(blank) + QLatin1Char(':') + port : QString();
    }
    return proxy;
}

QString ZProtocolManagerPrivate::noProxyForLocked()
{
    const QString noProxy = configLocked()->group(QLatin1String(s_proxySettings)).readEntry("NoProxyFor", QString());
    // With this type the setting holds the name of a variable, and the list is that variable's
    // content.
    if (proxyTypeLocked() == ZProtocolManager::ProxyFromEnvironment) {
        return environmentValue(noProxy);
    }
    return noProxy;
}

QMap<QString, QString> ZProtocolManagerPrivate::entryMap(const QString &group)
{
    ZProtocolManagerPrivate *d = self();
    if (!d) {
        return {};
    }
    QMutexLocker locker(&d->mutex);
    return d->configLocked()->entryMap(group);
}

// Takes the mutex itself, so it must be called without it.
void ZProtocolManagerPrivate::reparseConfiguration(WorkerSettingsRefresh refresh)
{
    if (ZProtocolManagerPrivate *d = self()) {
        QMutexLocker locker(&d->mutex);
        // A file that has not been opened yet needs no reparse; its first use reads the current
        // content.
        if (d->config) {
            d->config->reparseConfiguration();
        }
        if (d->httpConfig) {
            d->httpConfig->reparseConfiguration();
        }
        // These are all derived from the settings and must be dropped together. An empty
        // noProxyFor is also what makes proxiesForUrl() split the list again. The archive map
        // stays, as it comes from the protocol records.
        d->proxyCache.clear();
        d->userAgentKeys.clear();
        d->userAgent.clear();
        d->noProxyFor.clear();
        d->noProxySubnets.clear();
    }

    // Outside the mutex: the worker settings read "veskslaverc" through it.
    if (Vesk::WorkerConfig *workerConfig = Vesk::WorkerConfig::self()) {
        if (refresh == ResetWorkerSettings) {
            workerConfig->reset();
        } else {
            workerConfig->reload();
        }
    }
}

// Locks for itself; call it without holding the mutex.
void ZProtocolManagerPrivate::syncFiles()
{
    QMutexLocker locker(&mutex);
    // sync() writes only the entries changed here, so groups that other
    // programs keep in the same files survive.
    if (httpConfig) {
        httpConfig->sync();
    }
    if (config) {
        config->sync();
    }
}

QString ZProtocolManagerPrivate::acceptLanguagesHeader(const QStringList &uiLanguages)
{
    const QString english = QStringLiteral("en");
    QStringList languages = uiLanguages;

    // "C" is no language a server knows. It stands for English: ["C"] becomes ["en"], and ["en",
    // "C"] just loses it.
    const int cIndex = languages.indexOf(QStringLiteral("C"));
    if (cIndex >= 0) {
        if (languages.contains(english)) {
            languages.removeAt(cIndex);
        } else {
            languages[cIndex] = english;
        }
    }
    // Guarantees an English fallback, and with it a list that is not empty.
    if (!languages.contains(english)) {
        languages.append(english);
    }

    // Some languages are better understood by servers under other codes.
    const ZConfig codes(QStringLiteral("accept-languages.codes"), ZConfig::NoGlobals);
    const ZConfigGroup replacements = codes.group(QStringLiteral("ReplacementCodes"));
    QStringList expanded;
    for (const QString &language : qAsConst(languages)) {
        // One code may be replaced by several, which take its place in the order of preference.
        const QStringList replacement = replacements.readEntry(language, QStringList());
        if (replacement.isEmpty()) {
            expanded.append(language);
        } else {
            expanded.append(replacement);
        }
    }

    // For "de", "fr" and "en" the result is "de,fr;q=0.9,en;q=0.8". The first entry carries no
    // weight, which HTTP reads as 1.
    QString header;
    for (int i = 0; i < expanded.size(); ++i) {
        if (i > 0) {
            // 0.9 for the second language down to 0.1, which all later ones share.
            header += QLatin1Char(',') + expanded.at(i) + QLatin1String(";q=0.") + QString::number(qMax(1, 10 - i));
        } else {
            header += expanded.at(i);
        }
    }
    // Locale spellings become language tags: "de_AT" turns into "de-AT" and "sr@latin" into
    // "sr-latin".
    header.replace(QLatin1Char('_'), QLatin1Char('-'));
    header.replace(QLatin1Char('@'), QLatin1Char('-'));
    return header;
}

void ZProtocolManagerPrivate::setHostLookup(HostLookup lookup)
{
    // Storing null brings back the default lookup. The pointer is atomic because urlMatchesRules()
    // reads it without the mutex.
    s_hostLookup.store(lookup);
}

ZProtocolManagerPrivate::HostLookup ZProtocolManagerPrivate::hostLookup()
{
    // Loaded once, so that the test and the returned value are the same pointer even if another
    // thread replaces it.
    HostLookup lookup = s_hostLookup.load();
    return lookup ? lookup : lookupHostWithTimeLimit;
}

int ZProtocolManager::readTimeout()
{
    return readTimeoutSetting("ReadTimeout", 15);
}

int ZProtocolManager::connectTimeout()
{
    return readTimeoutSetting("ConnectTimeout", 20);
}

int ZProtocolManager::proxyConnectTimeout()
{
    return readTimeoutSetting("ProxyConnectTimeout", 10);
}

int ZProtocolManager::responseTimeout()
{
    return readTimeoutSetting("ResponseTimeout", 600);
}

bool ZProtocolManager::markPartial()
{
    return readSetting(false, "", "MarkPartial", true);
}

int ZProtocolManager::minimumKeepSize()
{
    return readSetting(false, "", "MinimumKeepSize", 5120);
}

bool ZProtocolManager::autoResume()
{
    return readSetting(false, "", "AutoResume", false);
}

bool ZProtocolManager::persistentConnections()
{
    return readSetting(false, "", "PersistentConnections", true);
}

bool ZProtocolManager::persistentProxyConnection()
{
    return readSetting(false, "", "PersistentProxyConnection", false);
}

bool ZProtocolManager::useCache()
{
    return readSetting(true, "", "UseCache", true);
}

Vesk::CacheControl ZProtocolManager::cacheControl()
{
    const QString cache = readSetting(true, "", "cache", QString());
    // Only a missing or empty entry selects CC_Refresh here; other text is left to the parser.
    return cache.isEmpty() ? Vesk::CC_Refresh : Vesk::parseCacheControl(cache);
}

QString ZProtocolManager::cacheDir()
{
    // Repeats the steps of readSetting() because the folder has to be read as a path entry, which
    // that helper does not do.
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return httpCacheDefaultDir();
    }
    QMutexLocker locker(&d->mutex);
    return d->httpConfigLocked()->group(QString()).readPathEntry("CacheDir", httpCacheDefaultDir());
}

int ZProtocolManager::maxCacheAge()
{
    return readSetting(true, "", "MaxCacheAge", 1209600);
}

int ZProtocolManager::maxCacheSize()
{
    return readSetting(true, "", "MaxCacheSize", 51200);
}

QString ZProtocolManager::defaultUserAgent()
{
    // Read before defaultUserAgent(keys) takes the mutex: a thread's first
    // use of its worker settings reads "veskslaverc" through that mutex.
    Vesk::WorkerConfig *workerConfig = Vesk::WorkerConfig::self();
    const QString keys = workerConfig ? workerConfig->configData(QStringLiteral("http"), QString(), QStringLiteral("UserAgentKeys")) : QString();
    return defaultUserAgent(keys);
}

// Each letter of the keys adds a part: "o" the system name, "v" its version, "m" the machine and
// "l" the language. "v" and "m" count only together with "o". The default "om" gives "X11; Linux
// x86_64" on such a system.
QString ZProtocolManager::defaultUserAgent(const QString &_keys)
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return QString();
    }
    QMutexLocker locker(&d->mutex);

    QString keys = _keys.toLower();
    if (keys.isEmpty()) {
        keys = QStringLiteral("om");
    }
    // Only the last result is remembered, so callers that alternate between keys rebuild it each
    // time. A later change of the application's name shows only after a rebuild.
    if (keys == d->userAgentKeys && !d->userAgent.isEmpty()) {
        return d->userAgent;
    }
    d->userAgentKeys = keys;

    QString platform = QStringLiteral("X11");
    QString systemName;
    QString systemVersion;
    QString machine;
    // If the system cannot be queried the platform stays "X11", and the language is left out as
    // well.
    if (getSystemNameVersionAndMachine(systemName, systemVersion, machine)) {
        if (keys.contains(QLatin1Char('o'))) {
            platform += QLatin1String("; ") + systemName;
            if (keys.contains(QLatin1Char('v'))) {
                platform += QLatin1Char(' ') + systemVersion;
            }
            if (keys.contains(QLatin1Char('m'))) {
                platform += QLatin1Char(' ') + machine;
            }
        }
        if (keys.contains(QLatin1Char('l'))) {
            platform += QLatin1String("; ") + QLocale::languageToString(QLocale().language());
        }
    }

    QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty() || appName.startsWith(QLatin1String("zcmshell"), Qt::CaseInsensitive)) {
        appName = QStringLiteral("Oprel");
    }
    QString appVersion = QCoreApplication::applicationVersion();
    if (appVersion.isEmpty()) {
        appVersion = QStringLiteral(VESK_VERSION_STRING);
    }

    // The two-argument arg() fills both places in one pass, so a "%2" inside the application's
    // name is not replaced by the version.
    d->userAgent = QStringLiteral("Mozilla/5.0 (%1) ").arg(platform)
        + QStringLiteral("Vesk/%1.%2 ").arg(VESK_VERSION_MAJOR).arg(VESK_VERSION_MINOR)
        + QStringLiteral("%1/%2").arg(appName, appVersion);
    return d->userAgent;
}

// Tries the choices in order: no user agent at all, the one configured for the host, then the
// default.
QString ZProtocolManager::userAgentForHost(const QString &hostName)
{
    Vesk::WorkerConfig *workerConfig = Vesk::WorkerConfig::self();
    if (!workerConfig) {
        // The empty keys select "om" and avoid the overload that would ask the worker settings
        // again.
        return defaultUserAgent(QString());
    }
    const QString http = QStringLiteral("http");
    const QString host = hostName.toLower();
    const QString sendUserAgent = workerConfig->configData(http, host, QStringLiteral("SendUserAgent")).toLower();
    // Only "false", in any case, turns the header off; a missing entry or other text leaves it on.
    // The empty result stands for sending none.
    if (sendUserAgent == QLatin1String("false")) {
        return QString();
    }
    const QString userAgent = workerConfig->configData(http, host, QStringLiteral("UserAgent"));
    return userAgent.isEmpty() ? defaultUserAgent() : userAgent;
}

QString ZProtocolManager::userAgentForApplication(const QString &appName, const QString &appVersion, const QStringList &extraInfo)
{
    QString systemName;
    QString systemVersion;
    QString machine;
    QString info;
    // On failure the system part is skipped and the machine stays empty, which the test further
    // down relies on.
    if (getSystemNameVersionAndMachine(systemName, systemVersion, machine)) {
        info += systemName + QLatin1Char('/') + systemVersion + QLatin1String("; ");
    }
    info += QLatin1String("Oprel/") + QLatin1String(VESK_VERSION_STRING);
    if (!machine.isEmpty()) {
        info += QLatin1String("; ") + machine;
    }
    info += QLatin1String("; ") + extraInfo.join(QLatin1String("; "));
    return appName + QLatin1Char('/') + appVersion + QLatin1String(" (") + info + QLatin1Char(')');
}

// Leaves the three strings untouched on failure, so callers start with empty ones.
bool ZProtocolManager::getSystemNameVersionAndMachine(QString &systemName, QString &systemVersion, QString &machine)
{
    struct utsname unameBuf;
    if (uname(&unameBuf) != 0) {
        return false;
    }
    systemName = QString::fromUtf8(unameBuf.sysname);
    systemVersion = QString::fromUtf8(unameBuf.release);
    machine = QString::fromUtf8(unameBuf.machine);
    return true;
}

QString ZProtocolManager::acceptLanguagesHeader()
{
    return ZProtocolManagerPrivate::acceptLanguagesHeader(QLocale().uiLanguages());
}

QString ZProtocolManager::charsetFor(const QUrl &url)
{
    // No mutex here: the worker settings may read "veskslaverc" through it.
    Vesk::WorkerConfig *workerConfig = Vesk::WorkerConfig::self();
    return workerConfig ? workerConfig->configData(url.scheme(), url.host(QUrl::FullyDecoded), QStringLiteral("Charset")) : QString();
}

QString ZProtocolManager::protocolForArchiveMimetype(const QString &mimeType)
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    ZProtocolInfoFactory *factory = ZProtocolInfoFactory::self();
    if (!d || !factory) {
        return QString();
    }
    QMutexLocker locker(&d->mutex);
    // Emptiness marks the map as not built. Once filled it is not refreshed, so workers found
    // later do not appear in it.
    if (d->archiveProtocols.isEmpty()) {
        // Takes the factory's mutex while this one is held. Factory code must therefore not call
        // into this class under its own mutex, or two threads could block each other.
        const QList<ZProtocolInfoFactory::Record> records = factory->allProtocols();
        for (const ZProtocolInfoFactory::Record &record : records) {
            for (const QString &archiveType : qAsConst(record->archiveMimetypes)) {
                // If two protocols name the same archive type, the one inserted last wins, and the
                // factory returns its records in no fixed order.
                d->archiveProtocols.insert(archiveType, record->name);
            }
        }
    }
    return d->archiveProtocols.value(mimeType);
}

void ZProtocolManager::reparseConfiguration()
{
    ZProtocolManagerPrivate::reparseConfiguration(ZProtocolManagerPrivate::ResetWorkerSettings);
}

ZProtocolManager::ProxyType ZProtocolManager::proxyType()
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return ProxyNone;
    }
    QMutexLocker locker(&d->mutex);
    // The cast is valid because proxyTypeLocked() lets only numbers within the range of the types
    // through.
    return static_cast<ProxyType>(d->proxyTypeLocked());
}

bool ZProtocolManager::useProxy()
{
    return proxyType() != ProxyNone;
}

bool ZProtocolManager::useReverseProxy()
{
    // Reports the stored setting whatever the proxy type is; proxiesForUrl() honours it only for
    // ProxyManual.
    return readSetting(false, s_proxySettings, "ReversedException", false);
}

int ZProtocolManager::proxyAuthMode()
{
    return readSetting(false, s_proxySettings, "AuthMode", 0);
}

QString ZProtocolManager::proxyConfigScript()
{
    return readSetting(false, s_proxySettings, "Proxy Config Script", QString());
}

QString ZProtocolManager::noProxyFor()
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return QString();
    }
    QMutexLocker locker(&d->mutex);
    return d->noProxyForLocked();
}

QString ZProtocolManager::proxyFor(const QString &protocol)
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return QString();
    }
    QMutexLocker locker(&d->mutex);
    // Returns the setting itself. With ProxyFromEnvironment that is the name of a variable, which
    // proxiesForUrl() resolves.
    return d->proxyForLocked(protocol);
}

// The result is never empty: it holds the usable proxies in order of preference, or "DIRECT"
// alone.
QStringList ZProtocolManager::proxiesForUrl(const QUrl &url)
{
    const QString direct = QStringLiteral("DIRECT");
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return {direct};
    }

    QStringList proxies;
    NoProxyRules rules;
    {
        QMutexLocker locker(&d->mutex);
        const int type = d->proxyTypeLocked();
        // Any other type adds no proxy here, so the URL ends up as "DIRECT".
        if (type == ProxyManual || type == ProxyFromEnvironment) {
            if (type == ProxyManual) {
                rules.reverse = d->configLocked()->group(QLatin1String(s_proxySettings)).readEntry("ReversedException", false);
            }
            if (d->noProxyFor.isEmpty()) {
                // Subnets are tested by address, the other entries by name.
                QStringList names;
                d->noProxySubnets.clear();
                const QStringList parts = d->noProxyForLocked().split(QLatin1Char(','));
                for (const QString &part : parts) {
                    const ZProtocolManagerPrivate::SubnetPair subnet = QHostAddress::parseSubnet(part.trimmed());
                    if (!subnet.first.isNull()) {
                        d->noProxySubnets.append(subnet);
                    } else {
                        names.append(part);
                    }
                }
                d->noProxyFor = names.join(QLatin1Char(','));
            }
            // Copied so that the test after this block needs neither the mutex nor the private
            // object.
            rules.hostList = d->noProxyFor;
            rules.subnets = d->noProxySubnets;

            const QString scheme = url.scheme();
            if (type == ProxyManual) {
                // The scheme's own proxy goes in before the SOCKS one, and proxyForUrl() takes the
                // first.
                const QString proxy = d->proxyForLocked(scheme);
                if (!proxy.isEmpty()) {
                    proxies.append(proxy);
                }
                const QString socks = d->proxyForLocked(QStringLiteral("socks"));
                if (!socks.isEmpty()) {
                    proxies.append(socksProxy(socks));
                }
            } else {
                // Two steps: the setting gives the variable's name, the variable gives the proxy.
                // Blanks around its content are cut off.
                const QString proxy = environmentValue(d->proxyForLocked(scheme)).trimmed();
                if (!proxy.isEmpty()) {
                    proxies.append(proxy);
                }
                const QString socks = environmentValue(d->proxyForLocked(QStringLiteral("socks"))).trimmed();
                if (!socks.isEmpty()) {
                    proxies.append(socksProxy(socks));
                }
            }
        }
    }

    // Without the mutex: the subnet test may wait for a name lookup.
    if (!proxies.isEmpty() && urlMatchesRules(url, rules) != rules.reverse) {
        proxies.clear();
    }
    if (proxies.isEmpty()) {
        proxies.append(direct);
    }
    return proxies;
}

QString ZProtocolManager::proxyForUrl(const QUrl &url)
{
    return proxiesForUrl(url).constFirst();
}

// Changes only cached results of workerProtocol(). The settings stay as they are, so a URL that is
// not cached yet can still be given this proxy.
void ZProtocolManager::badProxy(const QString &proxy)
{
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return;
    }
    QMutexLocker locker(&d->mutex);
    const QList<QString> keys = d->proxyCache.keys();
    for (const QString &key : keys) {
        if (ZProxyData *data = d->proxyCache.object(key)) {
            data->proxyList.removeAll(proxy);
        }
    }
}

// The caller's list is replaced: it is empty when no proxy applies and otherwise keeps the order
// of preference.
QString ZProtocolManager::workerProtocol(const QUrl &url, QStringList &proxies)
{
    proxies.clear();
    QString protocol = url.scheme();
    const QString host = url.host(QUrl::FullyDecoded);

    // These URLs go to their own worker and are not cached. An unknown protocol has an empty class
    // and so does not count as local.
    if (host.isEmpty() || ZProtocolInfo::protocolClass(protocol) == QLatin1String(":local") || proxyType() == ProxyNone) {
        return protocol;
    }
    ZProtocolManagerPrivate *d = ZProtocolManagerPrivate::self();
    if (!d) {
        return protocol;
    }

    // Separated, so that host "a1" and host "a" on port 1 differ.
    QString key = protocol + QLatin1Char('/') + host + QLatin1Char('/');
    // Port 1 on host "a" gives "ftp/a/1", while host "a1" without a port gives "ftp/a1/".
    if (url.port() > 0) {
        key += QString::number(url.port());
    }

    {
        QMutexLocker locker(&d->mutex);
        // The entry belongs to the cache and may be deleted once the mutex is free, so both values
        // are copied before returning.
        if (const ZProxyData *data = d->proxyCache.object(key)) {
            proxies = data->proxyList;
            return data->protocol;
        }
    }

    const QString direct = QStringLiteral("DIRECT");
    // Called without the mutex, which proxiesForUrl() takes itself. Two threads may work out the
    // same key at once; the later insert then replaces the earlier one.
    const QStringList proxyList = proxiesForUrl(url);
    // "DIRECT" alone is reported as an empty list; next to real proxies it is kept in its place.
    if (!(proxyList.size() == 1 && proxyList.constFirst() == direct)) {
        for (const QString &proxy : proxyList) {
            if (proxy == direct) {
                proxies.append(proxy);
                continue;
            }
            const QUrl proxyUrl(proxy, QUrl::TolerantMode);
            // An entry without a scheme is left out, because the scheme is what selects the worker
            // below.
            if (!proxyUrl.isEmpty() && proxyUrl.isValid() && !proxyUrl.scheme().isEmpty()) {
                proxies.append(proxy);
            }
        }
    }

    // A protocol that has no proxy support of its own (ftp) is served by
    // the worker of its proxy's protocol (http).
    if (!proxies.isEmpty() && !protocol.startsWith(QLatin1String("http")) && !protocol.startsWith(QLatin1String("webdav"))
        && ZProtocolInfo::isKnownProtocol(protocol)) {
        for (const QString &proxy : qAsConst(proxies)) {
            const QUrl proxyUrl(proxy);
            if (proxyUrl.isValid() && ZProtocolInfo::isKnownProtocol(proxyUrl.scheme())) {
                protocol = proxyUrl.scheme();
                break;
            }
        }
    }

    QMutexLocker locker(&d->mutex);
    // Cached even when no proxy applies, so that the exemption test and its lookup are not
    // repeated for the same host.
    d->proxyCache.insert(key, new ZProxyData(protocol, proxies));
    return protocol;
}

QString ZProtocolManager::slaveProtocol(const QUrl &url, QStringList &proxies)
{
    return workerProtocol(url, proxies);
}

QString ZProtocolManager::workerProtocol(const QUrl &url, QString &proxy)
{
    QStringList proxies;
    const QString protocol = workerProtocol(url, proxies);
    // Without a proxy the caller's string is left as it was, so it should be empty before the
    // call.
    if (!proxies.isEmpty()) {
        proxy = proxies.first();
    }
    return protocol;
}

QString ZProtocolManager::slaveProtocol(const QUrl &url, QString &proxy)
{
    return workerProtocol(url, proxy);
}

// Like the other queries by URL below, this describes the worker that will serve the URL, which
// may belong to its proxy's protocol.
ZProtocolInfo::Type ZProtocolManager::inputType(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->inputType : ZProtocolInfo::TypeNone;
}

ZProtocolInfo::Type ZProtocolManager::outputType(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->outputType : ZProtocolInfo::TypeNone;
}

bool ZProtocolManager::isSourceProtocol(const QUrl &url)
{
    // An unknown protocol is no source, although a described one counts as a source unless it says
    // otherwise.
    return hasFlag(url, ZProtocolInfoPrivate::Source, false);
}

bool ZProtocolManager::supportsListing(const QUrl &url)
{
    // Agrees with listing(), because the flag is set from whether that list is empty.
    return hasFlag(url, ZProtocolInfoPrivate::Listing, false);
}

QStringList ZProtocolManager::listing(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->listing : QStringList();
}

bool ZProtocolManager::supportsReading(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Reading, false);
}

bool ZProtocolManager::supportsWriting(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Writing, false);
}

bool ZProtocolManager::supportsMakeDir(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::MakeDir, false);
}

bool ZProtocolManager::supportsDeleting(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Deleting, false);
}

bool ZProtocolManager::supportsLinking(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Linking, false);
}

bool ZProtocolManager::supportsMoving(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Moving, false);
}

bool ZProtocolManager::supportsOpening(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Opening, false);
}

bool ZProtocolManager::supportsTruncating(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Truncating, false);
}

bool ZProtocolManager::canCopyFromFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::CopyFromFile, false);
}

bool ZProtocolManager::canCopyToFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::CopyToFile, false);
}

bool ZProtocolManager::canRenameFromFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::RenameFromFile, false);
}

bool ZProtocolManager::canRenameToFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::RenameToFile, false);
}

bool ZProtocolManager::canDeleteRecursive(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::DeleteRecursive, false);
}

bool ZProtocolManager::supportsPermissions(const QUrl &url)
{
    // The one capability assumed for an unknown protocol; it matches the default of the
    // "permissions" key.
    return hasFlag(url, ZProtocolInfoPrivate::Permissions, true);
}

ZProtocolInfo::CopyNameSource ZProtocolManager::fileNameUsedForCopying(const QUrl &url)
{
    const auto record = findRecord(url);
    // Same answer as for a description that does not set "fileNameUsedForCopying".
    return record ? record->fileNameUsedForCopying : ZProtocolInfo::SourceUrl;
}

QString ZProtocolManager::defaultMimetype(const QUrl &url)
{
    // Looks the record up by URL, so unlike ZProtocolInfo::defaultMimetype() it can answer for the
    // proxy's protocol.
    const auto record = findRecord(url);
    return record ? record->defaultMimetype : QString();
}
