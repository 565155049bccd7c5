#ifndef ZFILEITEMACTIONS_P_H
#define ZFILEITEMACTIONS_P_H

#include "zfileitemactions.h"

#include <zconfig.h>
#include <zfileitemlist.h>
#include <zfileitemlistproperties.h>
#include <zservice.h>
#include <zserviceaction.h>

#include <QActionGroup>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <utility>

class QMenu;
class ZAbstractFileItemActionPlugin;
class ZConfigGroup;

/** The service-menu actions chosen for one menu, by where they go. */
struct ServiceMenuBuckets {
    using ActionList = QList<ZServiceAction>;
    // Ordered by submenu name, plain string order.
    using SubmenuMap = QMap<QString, ActionList>;

    ActionList builtin;
    ActionList user;
    ActionList userToplevel;
    ActionList userPriority;
    SubmenuMap userSubmenus;
    SubmenuMap userToplevelSubmenus;
    SubmenuMap userPrioritySubmenus;

    /**
     * The list that a menu with this "X-Oprel-Priority" and
     * "X-Oprel-Submenu" fills; a submenu entry is made at once.
     */
    ActionList &bucketFor(const QString &priority, const QString &submenuName);
};

/** One application of the open-with ranking: lower scores rank higher. */
struct RankedService {
    int score = 0;
    ZService::Ptr service;
};

class ZFileItemActionsPrivate : public QObject
{
    Q_OBJECT
    friend class ZFileItemActions;

public:
    explicit ZFileItemActionsPrivate(ZFileItemActions *qq);
    ~ZFileItemActionsPrivate() override;

    // Service menus.
    /** The service-menu files for this menu: legacy services first, each file name once. */
    static QStringList collectServiceMenuFiles();
    /**
     * Builds the service menus into @p mainMenu; returns the number of
     * QActions added and the menu that received the user entries.
     */
    std::pair<int, QMenu *> addServiceActionsTo(QMenu *mainMenu, const QList<QAction *> &additionalActions, const QStringList &excludeList);
    bool passesServiceMenuConditions(const ZConfigGroup &group) const;
    static bool passesAuthorizeAction(const ZConfigGroup &group);
    bool matchesItemTypes(const ZConfigGroup &group) const;
    static bool typeListMatchesItem(const QStringList &patterns, const ZFileItem &item);
    int insertActionList(const QList<ZServiceAction> &actions, QMenu *menu, bool isBuiltin);
    int insertSubmenuLists(const ServiceMenuBuckets::SubmenuMap &submenus, QMenu *menu);
    bool isShown(const QString &name) const;

    // Plug-ins.
    int addPluginActionsTo(QMenu *mainMenu, QMenu *actionsMenu, const QStringList &excludeList);

    // Open with.
    static QList<RankedService> rankedApplications(const QStringList &mimeTypes, const QString &traderConstraint, const QStringList &excludedNames);
    static ZService::List associatedApplications(const QStringList &mimeTypes, const QString &traderConstraint, const QStringList &excludedNames);
    static ZService::List applicationsFor(const QString &mimeType, const QString &traderConstraint, const QStringList &excludedNames);
    static ZService::Ptr preferredService(const QString &mimeType, const QStringList &excludedNames, const QString &traderConstraint);
    static QStringList preferredServiceIds(const QStringList &mimeTypes, const QStringList &excludedNames, const QString &traderConstraint);
    static QStringList distinctMimeTypes(const ZFileItemList &items);
    QAction *makeApplicationAction(const ZService::Ptr &service, bool singleOffer);
    void insertOpenWithActionsTo(QAction *before, QMenu *menu, const QStringList &excludedNames, const QString &traderConstraint);
    void addDesktopFileActions(QMenu *menu);
    void openEachTypeWithDialog(const ZFileItemList &items);
    void startLauncher(const ZService::Ptr &service, const QList<QUrl> &urls);

    ZFileItemActions *const q;
    ZFileItemListProperties props;
    QStringList mimeTypeList;
    QString traderConstraint;
    ZFileItemList fileOpenList;
    QActionGroup serviceActionGroup;
    QActionGroup applicationActionGroup;
    QPointer<QWidget> parentWidget;
    ZConfig serviceMenuConfig;
    // A plug-in may be deleted behind our back (it is an ordinary QObject
    // child): a guarded pointer reads as null then and the plug-in is
    // created again rather than called.
    QHash<QString, QPointer<ZAbstractFileItemActionPlugin>> loadedPlugins;

private Q_SLOTS:
    void slotRunPreferredApplications();
    void slotExecuteService(QAction *act);
    void slotRunApplication(QAction *act);
    void slotOpenWithDialog();
};

#endif
