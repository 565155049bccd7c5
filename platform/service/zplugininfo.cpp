/*
 * Wraps a legacy service as plug-in metadata behind implicitly shared data. The constructor
 * decides once whether a service qualifies, and every accessor afterwards only tests whether one
 * was stored, giving an empty value otherwise. toMetaData() turns the stored service into the JSON
 * form that plug-in code reads.
 */
#include "zplugininfo.h"

#include "zpluginmetadata.h"

#include <QJsonArray>
#include <QJsonObject>

class ZPluginInfoPrivate : public QSharedData
{
public:
    ZService::Ptr service;
};

ZPluginInfo::ZPluginInfo()
    : d(new ZPluginInfoPrivate)
{
}

ZPluginInfo::ZPluginInfo(const ZService::Ptr &service)
    : d(new ZPluginInfoPrivate)
{
    // A service that fails one of these tests is dropped, not kept as invalid, so service()
    // returns null for it too.
    if (service && service->isValid() && !service->isApplication() && !service->library().isEmpty()) {
        d->service = service;
    }
}

ZPluginInfo::ZPluginInfo(const ZPluginInfo &other) = default;
ZPluginInfo &ZPluginInfo::operator=(const ZPluginInfo &other) = default;
ZPluginInfo::~ZPluginInfo() = default;

bool ZPluginInfo::isValid() const
{
    return bool(d->service);
}

QString ZPluginInfo::pluginName() const
{
    return d->service ? d->service->desktopEntryName() : QString();
}

QString ZPluginInfo::name() const
{
    return d->service ? d->service->name() : QString();
}

QString ZPluginInfo::comment() const
{
    return d->service ? d->service->comment() : QString();
}

QString ZPluginInfo::icon() const
{
    return d->service ? d->service->icon() : QString();
}

QString ZPluginInfo::libraryPath() const
{
    return d->service ? d->service->library() : QString();
}

ZService::Ptr ZPluginInfo::service() const
{
    return d->service;
}

ZPluginMetaData ZPluginInfo::toMetaData() const
{
    if (!d->service) {
        return ZPluginMetaData();
    }
    const ZService &service = *d->service;
    QJsonObject root;
    const QStringList names = service.propertyNames();
    for (const QString &name : names) {
        // Values keep their type in JSON: a flag becomes a boolean, a list an array. The
        // "BrixPlugin" object goes in after this loop, so it replaces a desktop key of that same
        // name.
        root.insert(name, QJsonValue::fromVariant(service.property(name)));
    }
    QJsonObject plugin;
    plugin.insert(QStringLiteral("Id"), service.desktopEntryName());
    plugin.insert(QStringLiteral("Name"), service.name());
    plugin.insert(QStringLiteral("Description"), service.comment());
    plugin.insert(QStringLiteral("Icon"), service.icon());
    plugin.insert(QStringLiteral("MimeTypes"), QJsonArray::fromStringList(service.mimeTypes()));
    plugin.insert(QStringLiteral("ServiceTypes"), QJsonArray::fromStringList(service.serviceTypes()));
    root.insert(QStringLiteral("BrixPlugin"), plugin);
    return ZPluginMetaData(root, service.library());
}
