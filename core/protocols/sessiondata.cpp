#include "sessiondata_p.h"

#include "zprotocolmanager.h"
#include "zprotocolmanager_p.h"

#include <zconfiggroup.h>
#include <zsharedconfig.h>

#include <QDir>
#include <QStandardPaths>
#include <QTextCodec>

namespace Vesk
{
class SessionDataPrivate
{
public:
    bool initDone = false;
    bool useCookie = true;
    QString charsets;
    QString language;
};

namespace
{
// Settings of the host or the application win over the session's, so a
// value is computed only for a key that has none.
template<typename Compute>
void fillWhenEmpty(MetaData &configData, const QString &key, Compute compute)
{
    QString &value = configData[key];
    if (value.isEmpty()) {
        value = compute();
    }
}
}

SessionData::SessionData()
    : d(new SessionDataPrivate)
{
}

SessionData::~SessionData() = default;

void SessionData::configDataFor(MetaData &configData, const QString &protocol)
{
    if (!protocol.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && !protocol.startsWith(QLatin1String("webdav"), Qt::CaseInsensitive)) {
        return;
    }
    if (!d->initDone) {
        reset();
    }

    fillWhenEmpty(configData, QStringLiteral("Cookies"), [this] {
        return d->useCookie ? QStringLiteral("true") : QStringLiteral("false");
    });
    fillWhenEmpty(configData, QStringLiteral("Languages"), [this] {
        return d->language;
    });
    fillWhenEmpty(configData, QStringLiteral("Charsets"), [this] {
        return d->charsets;
    });
    fillWhenEmpty(configData, QStringLiteral("CacheDir"), [] {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/vesk_http");
        QDir().mkpath(path);
        return path;
    });
    fillWhenEmpty(configData, QStringLiteral("UserAgent"), [] {
        return ZProtocolManager::defaultUserAgent();
    });
}

void SessionData::reset()
{
    d->initDone = true;

    const ZConfigGroup cookiePolicy(ZSharedConfig::openConfig(QStringLiteral("zcookiejarrc"), ZConfig::NoGlobals), QStringLiteral("Cookie Policy"));
    d->useCookie = cookiePolicy.readEntry("Cookies", true);

    d->language = ZProtocolManager::acceptLanguagesHeader();
    d->charsets = QString::fromLatin1(QTextCodec::codecForLocale()->name()).toLower();

    // Start the session from the current files. The values that workers
    // reported on this thread before the first HTTP-family configuration
    // stay: they are not in any file and would otherwise be lost.
    ZProtocolManagerPrivate::reparseConfiguration(ZProtocolManagerPrivate::KeepRunTimeWorkerSettings);
}
}
