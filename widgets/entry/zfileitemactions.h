#ifndef ZFILEITEMACTIONS_H
#define ZFILEITEMACTIONS_H

#include "veskwidgets_export.h"

#include <zservice.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class ZFileItemList;
class ZFileItemListProperties;
class ZFileItemActionsPrivate;

/**
 * The context-menu actions for a set of file items: service menus (desktop
 * files in "vesk/servicemenus" of the data folders, and the legacy
 * "PalimoPopupMenu/Plugin" services), the actions of file-item action
 * plug-ins, and the open-with entries with their ranking of applications.
 *
 * An application creates one object, hands it the items with
 * setItemListProperties() and asks it to fill a QMenu; when the user picks
 * an entry, the object starts the command through
 * Vesk::ApplicationLauncherJob with the items' URLs. The launcher's checks
 * apply as for any other launch: a service-menu file or a folder's
 * ".directory" file that is not trusted (outside the installed folders and
 * without its execute bit) runs nothing without the user's agreement.
 *
 * The actions created belong to this object, not to the menus; build a
 * new menu as often as needed. An empty selection gives a menu with the
 * additional actions only.
 *
 * Service-menu actions and plug-ins can be switched off in the group
 * "Show" of "zservicemenurc" (key: the action's name or the plug-in's id,
 * value false). GUI thread only.
 */
class VESKWIDGETS_EXPORT ZFileItemActions : public QObject
{
    Q_OBJECT

public:
    enum MenuActionSource {
        /** Service menus and the additional actions. */
        Services = 0x1,
        /** File-item action plug-ins. */
        Plugins = 0x2,
        All = Services | Plugins,
    };
    Q_DECLARE_FLAGS(MenuActionSources, MenuActionSource)
    Q_FLAG(MenuActionSources)

    explicit ZFileItemActions(QObject *parent = nullptr);
    ~ZFileItemActions() override;

    /** The items the next menus are built for. */
    void setItemListProperties(const ZFileItemListProperties &itemList);

    /** The window for launched jobs and for plug-ins' dialogs. */
    void setParentWidget(QWidget *widget);

    /**
     * Adds the actions of @p sources to @p menu. @p additionalActions are
     * placed with the service-menu entries (and counted with them when
     * deciding whether an "Actions" submenu is needed), or simply appended
     * when @p sources has no Services. @p excludeList names service-menu
     * actions and plug-in ids to leave out.
     */
    void addActionsTo(QMenu *menu,
                      MenuActionSources sources = MenuActionSources(All),
                      const QList<QAction *> &additionalActions = {},
                      const QStringList &excludeList = {});

    /** Adds the service-menu actions; returns how many QActions were added. */
    int addServiceActionsTo(QMenu *menu);

    /** Adds the plug-in actions, all into @p menu; returns how many were added. */
    int addPluginActionsTo(QMenu *menu);

    /**
     * The applications that open every one of @p mimeTypes, best first:
     * ranked by the sum of their positions in each type's list of
     * preferred applications. Empty when "openwith" is not authorized.
     */
    static ZService::List associatedApplications(const QStringList &mimeTypes);
    /** The same, with the applications chosen by a service-library constraint. */
    static ZService::List associatedApplications(const QStringList &mimeTypes, const QString &traderConstraint);

    /** Appends the open-with entries to @p menu. */
    void addOpenWithActionsTo(QMenu *menu, const QString &traderConstraint = QString());
    /** Inserts the open-with entries before @p before (at the end when null). */
    void insertOpenWithActionsTo(QAction *before, QMenu *menu, const QString &traderConstraint);
    /**
     * The same, leaving out the applications with these desktop entry
     * names ("org.example.Viewer").
     */
    void insertOpenWithActionsTo(QAction *before, QMenu *menu, const QStringList &excludedDesktopEntryNames);

    /**
     * An "Open with" action for the best application of the items, added
     * to no menu; null when there is none. It belongs to this object.
     */
    QAction *preferredOpenWithAction(const QString &traderConstraint);

public Q_SLOTS:
    /**
     * Opens each of @p fileOpenList with the preferred application of its
     * MIME type, one launch per application; items whose type has none
     * are offered the application chooser, once per MIME type.
     */
    void runPreferredApplications(const ZFileItemList &fileOpenList, const QString &traderConstraint);
    void runPreferredApplications(const ZFileItemList &fileOpenList);

Q_SIGNALS:
    /** Right before the application chooser is started for the items. */
    void openWithDialogAboutToBeShown();
    /** A plug-in reported a problem; @p errorMessage is translated. */
    void error(const QString &errorMessage);

private:
    friend class ZFileItemActionsPrivate;
    std::unique_ptr<ZFileItemActionsPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZFileItemActions::MenuActionSources)

#endif
