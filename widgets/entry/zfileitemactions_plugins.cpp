// File-item action plug-ins: which ones apply to the items, created once
// per ZFileItemActions object and asked for their actions at every menu.

#include "veskwidgetsdebug.h"
#include "zabstractfileitemactionplugin.h"
#include "zfileitemactions_p.h"

#include <zmimetypetrader.h>
#include <zpluginfactory.h>
#include <zpluginmetadata.h>

#include <QMenu>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

int ZFileItemActionsPrivate::addPluginActionsTo(QMenu *mainMenu, QMenu *actionsMenu, const QStringList &excludeList)
{
    if (props.items().isEmpty()) {
        return 0;
    }

    QString commonMimeType = props.mimeType();
    if (commonMimeType.isEmpty() && props.isFile()) {
        commonMimeType = QStringLiteral("application/octet-stream");
    }

    int count = 0;
    QSet<QString> addedPlugins;

    // An empty or unknown type takes no new-style plug-in. QMimeType has an
    // invalid type inherit the implicit parents of every type
    // ("application/octet-stream"), so validity is checked first.
    const QMimeType mimeType = QMimeDatabase().mimeTypeForName(commonMimeType);
    const QVector<ZPluginMetaData> plugins = !mimeType.isValid()
        ? QVector<ZPluginMetaData>()
        : ZPluginMetaData::findPlugins(QStringLiteral("brix5/zfileitemaction"), [&mimeType](const ZPluginMetaData &metaData) {
            const QStringList types = metaData.mimeTypes();
            return std::any_of(types.cbegin(), types.cend(), [&mimeType](const QString &type) {
                return mimeType.inherits(type);
            });
        });
    for (const ZPluginMetaData &metaData : plugins) {
        const QString id = metaData.pluginId();
        if (!isShown(id) || excludeList.contains(id)) {
            continue;
        }
        QPointer<ZAbstractFileItemActionPlugin> plugin = loadedPlugins.value(id);
        if (!plugin) {
            plugin = ZPluginFactory::instantiatePlugin<ZAbstractFileItemActionPlugin>(metaData, this);
            loadedPlugins.insert(id, plugin);
            if (plugin) {
                // Once, here: a cached plug-in must not report each error
                // once for every menu it has served.
                QObject::connect(plugin, &ZAbstractFileItemActionPlugin::error, q, &ZFileItemActions::error);
            }
        }
        if (!plugin) {
            continue;
        }
        const QList<QAction *> actions = plugin->createActions(props, parentWidget);
        count += actions.count();
        QMenu *target = metaData.value(QStringLiteral("X-Oprel-Show-In-Submenu"), QString()) == QLatin1String("true") ? actionsMenu : mainMenu;
        target->addActions(actions);
        addedPlugins.insert(id);
    }

    const ZService::List services =
        ZMimeTypeTrader::self()->query(commonMimeType, QStringLiteral("ZFileItemAction/Plugin"), QStringLiteral("exist Library"));
    for (const ZService::Ptr &service : services) {
        const QString name = service->desktopEntryName();
        // A plug-in with both JSON metadata and a desktop file is used once,
        // in its new form.
        if (!isShown(name) || addedPlugins.contains(name)) {
            continue;
        }
        QPointer<ZAbstractFileItemActionPlugin> plugin = loadedPlugins.value(name);
        if (!plugin) {
            plugin = service->createInstance<ZAbstractFileItemActionPlugin>(this);
            if (!plugin) {
                continue;
            }
            QObject::connect(plugin, &ZAbstractFileItemActionPlugin::error, q, &ZFileItemActions::error);
            loadedPlugins.insert(name, plugin);
            qCWarning(veskWidgetsLog) << "The" << service->name()
                                      << "plugin still installs the desktop file for plugin loading. Please use JSON metadata instead, see "
                                      << "ZAbstractFileItemActionPlugin class docs for instructions.";
        }
        const QList<QAction *> actions = plugin->createActions(props, parentWidget);
        count += actions.count();
        mainMenu->addActions(actions);
        addedPlugins.insert(name);
    }
    return count;
}
