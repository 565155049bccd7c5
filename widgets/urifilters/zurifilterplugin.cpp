/*
 * Lets filter plug-ins change the private part of a ZUriFilterData, which names the plug-in base
 * class a friend. A subclass's filterUri() calls these helpers on the data it was handed. Each
 * write goes through the non-const shared pointer and so detaches first: copies taken earlier keep
 * their old values.
 */
#include "zurifilterplugin.h"
#include "zurifilterdata_p.h"
#include "zurifiltersearchprovider.h"

#include <hostinfo.h>

#include <QHostInfo>

ZUriFilterPlugin::ZUriFilterPlugin(const QString &name, QObject *parent)
    : QObject(parent)
{
    setObjectName(name);
}

ZUriFilterPlugin::~ZUriFilterPlugin() = default;

QWidget *ZUriFilterPlugin::configModule(QWidget *parent, const char *name) const
{
    Q_UNUSED(parent)
    Q_UNUSED(name)
    return nullptr;
}

QString ZUriFilterPlugin::configName() const
{
    return objectName();
}

void ZUriFilterPlugin::setFilteredUri(ZUriFilterData &data, const QUrl &uri) const
{
    // Dot segments are resolved to keep the URL normalised: the path "/a/../b" is stored as "/b".
    data.d->uri = uri.adjusted(QUrl::NormalizePathSegments);
    // Without this iconName() would go on giving the icon of the former URL.
    data.d->wasModified = true;
}

void ZUriFilterPlugin::setErrorMsg(ZUriFilterData &data, const QString &errorMsg) const
{
    data.d->errorMsg = errorMsg;
}

void ZUriFilterPlugin::setUriType(ZUriFilterData &data, ZUriFilterData::UriTypes type) const
{
    data.d->uriType = type;
    data.d->wasModified = true;
}

void ZUriFilterPlugin::setArguments(ZUriFilterData &data, const QString &args) const
{
    data.d->argsAndOptions = args;
}

void ZUriFilterPlugin::setSearchProvider(ZUriFilterData &data, const QString &provider, const QString &term, const QChar &separator) const
{
    data.d->searchProvider = provider;
    data.d->searchTerm = term;
    data.d->searchTermSeparator = separator;
}

void ZUriFilterPlugin::setSearchProviders(ZUriFilterData &data, const QList<ZUriFilterSearchProvider *> &providers) const
{
    ZUriFilterDataPrivate *d = data.d.data();
    for (ZUriFilterSearchProvider *provider : providers) {
        // A null entry would be handed to every later query.
        if (!provider) {
            continue;
        }
        d->preferredSearchProviders.append(provider->name());
        // Two providers of one name leave two entries in the list but one in the map, so both
        // entries lead to the later provider.
        d->searchProviderMap.insert(provider->name(), provider);
    }
}

QString ZUriFilterPlugin::iconNameFor(const QUrl &uri, ZUriFilterData::UriTypes type) const
{
    return zUriFilterIconName(uri, type);
}

QHostInfo ZUriFilterPlugin::resolveName(const QString &hostName, unsigned long timeout) const
{
    return Vesk::HostInfo::lookupHost(hostName, timeout);
}
