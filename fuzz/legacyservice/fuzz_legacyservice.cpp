// A legacy service file as a package may install it below "zservices5":
// read on its own with every query, and through the registry, by service
// type, by MIME type and with a constraint.

#include "../xdgroot.h"
#include "zmimetypetrader.h"
#include "zplugininfo.h"
#include "zpluginmetadata.h"
#include "zservice.h"
#include "zservicetypetrader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace
{
QString s_root;

// Runs on the service built straight from the path and again on the one the registry hands out, so
// its checks must hold for both.
void readEverything(const ZService &service)
{
    const QStringList names = service.propertyNames();
    for (const QString &name : names) {
        // A name that propertyNames() reports must have a valid value behind it;
        // "DesktopEntryPath" is the one name allowed to come back invalid.
        if (!service.property(name).isValid() && name != QLatin1String("DesktopEntryPath")) {
            std::abort();
        }
    }
    (void)service.name();
    (void)service.exec();
    (void)service.noDisplay();
    (void)service.workingDirectory();
    (void)service.allowMultipleFiles();
    (void)service.hasMimeType(QStringLiteral("image/png"));
    (void)service.hasServiceType(QStringLiteral("ThumbCreator"));
    (void)service.initialPreference();
    const QList<ZServiceAction> actions = service.actions();
    for (const ZServiceAction &action : actions) {
        // An action must still know the service it came from, also when that service is a plain
        // object on the caller's stack, as in the direct read.
        if (!action.service()) {
            std::abort();
        }
        (void)action.exec();
    }
}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    s_root = VeskFuzz::makeXdgRoot("legacyservice");
    QDir().mkpath(s_root + QLatin1String("/data/zservices5"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The same name for every input, so each one replaces the last and the folder never gathers a
    // second service.
    const QString path = s_root + QLatin1String("/data/zservices5/fuzz.desktop");
    VeskFuzz::writeFile(path, QByteArray(reinterpret_cast<const char *>(data), int(size)));

    const ZService direct(path);
    readEverything(direct);
    (void)ZPluginInfo(ZService::Ptr(new ZService(path))).toMetaData();

    const ZService::List all = ZService::allServices();
    // Only one file is ever written below this root, so two services would mean one was listed
    // twice or came from elsewhere. None at all is accepted, since an input need not make a usable
    // service.
    if (all.size() > 1) {
        std::abort();
    }
    for (const ZService::Ptr &service : all) {
        // The registry gives the path relative to "zservices5", not the absolute one used for the
        // direct read.
        if (service->entryPath() != QLatin1String("fuzz.desktop")) {
            std::abort();
        }
        readEverything(*service);
        const QStringList types = service->serviceTypes();
        for (const QString &type : types) {
            // A type the service claims must lead back to a service: if it lists "ThumbCreator", a
            // query for that may not come back empty. "Application" is exempt.
            if (type != QLatin1String("Application") && ZServiceTypeTrader::self()->query(type).isEmpty()) {
                std::abort();
            }
            (void)ZMimeTypeTrader::self()->query(QStringLiteral("image/png"), type, QStringLiteral("exist Library and 'image/png' in MimeType"));
        }
    }
    return 0;
}
