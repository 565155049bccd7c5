/*
 * Passes text or a URL through a chain of plug-ins that share one ZUriFilterData. The constructor
 * loads the chain, sorted by preference and without duplicate files, and the private object owns
 * it. The overloads for QUrl and QString wrap their argument in such an object, run the main
 * filterUri() and read the URL back. The search variants do no filtering of their own but choose
 * plug-in names for it.
 */
#include "zurifilter.h"
#include "zurifilterdata.h"
#include "zurifilterplugin.h"

#include <veskwidgetsdebug.h>

#include <zpluginfactory.h>
#include <zpluginmetadata.h>

#include <QSet>
#include <QVector>

#include <algorithm>

class ZUriFilterPrivate
{
public:
    // The vector holds raw pointers, so the plug-ins have to be deleted here, when the filter
    // goes.
    ~ZUriFilterPrivate()
    {
        qDeleteAll(plugins);
    }

    QVector<ZUriFilterPlugin *> plugins;
};

Q_GLOBAL_STATIC(ZUriFilter, s_self)

ZUriFilter *ZUriFilter::self()
{
    // Null once the instance was destroyed at exit.
    return s_self();
}

ZUriFilter::ZUriFilter()
    : d(new ZUriFilterPrivate)
{
    loadPlugins();
}

ZUriFilter::~ZUriFilter() = default;

bool ZUriFilter::filterUri(ZUriFilterData &data, const QStringList &filters)
{
    bool filtered = false;
    for (ZUriFilterPlugin *plugin : qAsConst(d->plugins)) {
        if (filters.isEmpty() || filters.contains(plugin->objectName())) {
            // The loop goes on after a success, so a later plug-in may change the result again.
            if (plugin->filterUri(data)) {
                filtered = true;
            }
        }
    }
    return filtered;
}

bool ZUriFilter::filterUri(QUrl &uri, const QStringList &filters)
{
    ZUriFilterData data(uri);
    const bool filtered = filterUri(data, filters);
    // Building the data already normalises the path, "/a/../b" becoming "/b". The test keeps that
    // change from the caller when no plug-in filtered.
    if (filtered) {
        uri = data.uri();
    }
    return filtered;
}

bool ZUriFilter::filterUri(QString &uri, const QStringList &filters)
{
    ZUriFilterData data(uri);
    const bool filtered = filterUri(data, filters);
    if (filtered) {
        uri = data.uri().toString();
    }
    return filtered;
}

QUrl ZUriFilter::filteredUri(const QUrl &uri, const QStringList &filters)
{
    ZUriFilterData data(uri);
    filterUri(data, filters);
    return data.uri();
}

QString ZUriFilter::filteredUri(const QString &uri, const QStringList &filters)
{
    ZUriFilterData data(uri);
    filterUri(data, filters);
    return data.uri().toString();
}

bool ZUriFilter::filterSearchUri(ZUriFilterData &data, SearchFilterTypes types)
{
    // The names must equal the plug-ins' objectName(). Their order in this list has no effect,
    // because filterUri() walks the chain in its own order.
    QStringList filters;
    if (types & ShortcutFilter) {
        filters << QStringLiteral("zurisearchfilter");
    }
    if (types & KeywordFilter) {
        filters << QStringLiteral("zuriikwsfilter");
    }
    return filterUri(data, filters);
}

bool ZUriFilter::filterSearchUri(ZUriFilterData &data)
{
    return filterSearchUri(data, KeywordFilter | ShortcutFilter);
}

QStringList ZUriFilter::pluginNames() const
{
    QStringList names;
    names.reserve(d->plugins.size());
    for (const ZUriFilterPlugin *plugin : qAsConst(d->plugins)) {
        names.append(plugin->objectName());
    }
    return names;
}

void ZUriFilter::loadPlugins()
{
    QVector<ZPluginMetaData> plugins = ZPluginMetaData::findPlugins(QStringLiteral("brix5/urifilters"));
    const QString preferenceKey = QStringLiteral("X-Oprel-InitialPreference");
    // Higher preference comes first and a missing key counts as 0, so 10, none and 20 sort as 20,
    // 10, none. The stable sort keeps plug-ins of equal preference in the order they were found.
    std::stable_sort(plugins.begin(), plugins.end(), [&preferenceKey](const ZPluginMetaData &a, const ZPluginMetaData &b) {
        return a.value(preferenceKey, 0) > b.value(preferenceKey, 0);
    });

    // The same plug-in installed in two folders is loaded once: the copy
    // that sorts first wins.
    QSet<QString> seenFileNames;
    for (const ZPluginMetaData &metaData : qAsConst(plugins)) {
        const QString fileName = metaData.fileName().section(QLatin1Char('/'), -1);
        if (seenFileNames.contains(fileName)) {
            qCDebug(veskWidgetsLog) << "skipping" << metaData.fileName() << "as a copy of a URI filter loaded already";
            continue;
        }
        seenFileNames.insert(fileName);
        // A null result stays out of the chain, since filterUri() and pluginNames() dereference
        // the entries unchecked.
        if (ZUriFilterPlugin *plugin = ZPluginFactory::instantiatePlugin<ZUriFilterPlugin>(metaData)) {
            d->plugins.append(plugin);
        }
    }
}
