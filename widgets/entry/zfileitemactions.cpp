/*
 * Forwards the public calls to a private object that holds the items, their types, the parent
 * widget and the action groups. Items have to be set before a menu is filled, because the
 * open-with entries are built from that stored state. Service actions are added before plug-in
 * actions, since the former decide which submenu the latter receive. Running preferred
 * applications directly takes its own file list and shares its slot with the menu entry.
 */
#include "zfileitemactions.h"
#include "zabstractfileitemactionplugin.h"
#include "zfileitemactions_p.h"

#include <QMenu>

ZFileItemActionsPrivate::ZFileItemActionsPrivate(ZFileItemActions *qq)
    : QObject()
    , q(qq)
    , serviceActionGroup(static_cast<QObject *>(nullptr))
    , applicationActionGroup(static_cast<QObject *>(nullptr))
    , serviceMenuConfig(QStringLiteral("zservicemenurc"), ZConfig::NoGlobals)
{
    // A group reports a click on any of its actions, so an action that joins one needs no
    // connection of its own; makeApplicationAction() relies on this.
    QObject::connect(&serviceActionGroup, &QActionGroup::triggered, this, &ZFileItemActionsPrivate::slotExecuteService);
    QObject::connect(&applicationActionGroup, &QActionGroup::triggered, this, &ZFileItemActionsPrivate::slotRunApplication);
}

ZFileItemActionsPrivate::~ZFileItemActionsPrivate() = default;

ZFileItemActions::ZFileItemActions(QObject *parent)
    : QObject(parent)
    , d(new ZFileItemActionsPrivate(this))
{
}

ZFileItemActions::~ZFileItemActions() = default;

void ZFileItemActions::setItemListProperties(const ZFileItemListProperties &itemList)
{
    // These two change together: the ranking reads the type list, the launches read the items. Two
    // PNG files and a JPEG give three items but two types.
    d->props = itemList;
    d->mimeTypeList = ZFileItemActionsPrivate::distinctMimeTypes(itemList.items());
}

void ZFileItemActions::setParentWidget(QWidget *widget)
{
    d->parentWidget = widget;
}

void ZFileItemActions::addActionsTo(QMenu *menu, MenuActionSources sources, const QList<QAction *> &additionalActions, const QStringList &excludeList)
{
    QMenu *actionsMenu = menu;
    if (sources & Services) {
        // The returned menu goes on to the plug-ins as their second target, so this step must
        // precede theirs. Without Services that target stays the menu itself.
        actionsMenu = d->addServiceActionsTo(menu, additionalActions, excludeList).second;
    } else {
        menu->addActions(additionalActions);
    }
    if (sources & Plugins) {
        d->addPluginActionsTo(menu, actionsMenu, excludeList);
    }
}

int ZFileItemActions::addServiceActionsTo(QMenu *menu)
{
    return d->addServiceActionsTo(menu, {}, {}).first;
}

int ZFileItemActions::addPluginActionsTo(QMenu *menu)
{
    return d->addPluginActionsTo(menu, menu, {});
}

ZService::List ZFileItemActions::associatedApplications(const QStringList &mimeTypes)
{
    return ZFileItemActionsPrivate::associatedApplications(mimeTypes, QString(), {});
}

ZService::List ZFileItemActions::associatedApplications(const QStringList &mimeTypes, const QString &traderConstraint)
{
    return ZFileItemActionsPrivate::associatedApplications(mimeTypes, traderConstraint, {});
}

void ZFileItemActions::addOpenWithActionsTo(QMenu *menu, const QString &traderConstraint)
{
    d->insertOpenWithActionsTo(nullptr, menu, {}, traderConstraint);
}

void ZFileItemActions::insertOpenWithActionsTo(QAction *before, QMenu *menu, const QString &traderConstraint)
{
    d->insertOpenWithActionsTo(before, menu, {}, traderConstraint);
}

void ZFileItemActions::insertOpenWithActionsTo(QAction *before, QMenu *menu, const QStringList &excludedDesktopEntryNames)
{
    d->insertOpenWithActionsTo(before, menu, excludedDesktopEntryNames, QString());
}

QAction *ZFileItemActions::preferredOpenWithAction(const QString &traderConstraint)
{
    const ZService::List offers = ZFileItemActionsPrivate::associatedApplications(d->mimeTypeList, traderConstraint, {});
    if (offers.isEmpty()) {
        return nullptr;
    }
    // Each call creates another action, which lives as long as this object.
    return d->makeApplicationAction(offers.first(), true);
}

void ZFileItemActions::runPreferredApplications(const ZFileItemList &fileOpenList, const QString &traderConstraint)
{
    // The slot takes no arguments and reads both fields, so this replaces what the last built menu
    // stored for its own open entry.
    d->fileOpenList = fileOpenList;
    d->traderConstraint = traderConstraint;
    d->slotRunPreferredApplications();
}

void ZFileItemActions::runPreferredApplications(const ZFileItemList &fileOpenList)
{
    runPreferredApplications(fileOpenList, QString());
}
