// Service menus: which desktop files apply to the items, which of their
// actions show, where they go in the menu, and running a chosen one.

#include "veskwidgetsdebug.h"
#include "zdesktopfileactions.h"
#include "zfileitemactions_p.h"

#include <applicationlauncherjob.h>
#include <zauthorized.h>
#include <zconfiggroup.h>
#include <zdesktopfile.h>
#include <zdialogjobuidelegate.h>
#include <zfileutils.h>
#include <zlocalizedstring.h>
#include <zservicetypetrader.h>

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace
{
// For "sub/a.desktop" this gives "a.desktop", and a path without a slash comes back whole.
// collectServiceMenuFiles compares files by this last part.
QString lastSection(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

/**
 * The actions of the desktop file @p file at @p path. The service keeps
 * the file's own path, so that the launcher checks whether that file is
 * trusted before it runs any of its commands.
 */
QList<ZServiceAction> actionsOfFile(const ZDesktopFile &file, const QString &path, bool isLocal, const QList<QUrl> &urls)
{
    const ZService service(&file, path);
    return ZDesktopFileActions::userDefinedServices(service, isLocal, urls);
}

// Mount and unmount actions are recognized by the number in their data, not by name.
bool isBuiltinAction(const ZServiceAction &action)
{
    bool ok = false;
    // A failed conversion also yields 0, so ok is tested first: an action that carries no number
    // must not pass for one with a tag.
    const int tag = action.data().toInt(&ok);
    return ok && (tag == ZDesktopFileActions::MountServiceTag || tag == ZDesktopFileActions::UnmountServiceTag);
}
}

// The comparison is exact: a priority other than "TopLevel" or "Important", the empty one
// included, leads to the ordinary user lists. "Important" with the submenu "Archive" gives
// userPrioritySubmenus["Archive"].
ServiceMenuBuckets::ActionList &ServiceMenuBuckets::bucketFor(const QString &priority, const QString &submenuName)
{
    const bool toplevel = priority == QLatin1String("TopLevel");
    const bool important = priority == QLatin1String("Important");
    if (submenuName.isEmpty()) {
        return toplevel ? userToplevel : important ? userPriority : user;
    }
    SubmenuMap &submenus = toplevel ? userToplevelSubmenus : important ? userPrioritySubmenus : userSubmenus;
    // The subscript creates an empty list for a new name. If filtering leaves it empty,
    // insertSubmenuLists skips it.
    return submenus[submenuName];
}

// The order of the two loops matters: legacy names are noted first, so a file under
// vesk/servicemenus is dropped when its name was already seen.
QStringList ZFileItemActionsPrivate::collectServiceMenuFiles()
{
    QStringList files;
    QSet<QString> seenNames;

    const ZService::List legacy = ZServiceTypeTrader::self()->query(QStringLiteral("PalimoPopupMenu/Plugin"));
    for (const ZService::Ptr &service : legacy) {
        const QString entryPath = service->entryPath();
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String("zservices5/") + entryPath);
        // A service the registry knows but whose file is gone still hides
        // a new-style file of the same name; there is nothing to read.
        if (!file.isEmpty()) {
            files.append(file);
        }
        // The directory part is not noted: a legacy entry "sub/a.desktop" hides a new-style
        // "a.desktop" as well.
        seenNames.insert(lastSection(entryPath));
    }

    const QStringList dirs =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("vesk/servicemenus"), QStandardPaths::LocateDirectory);
    const QStringList desktopFiles = ZFileUtils::findAllUniqueFiles(dirs, {QStringLiteral("*.desktop")});
    for (const QString &file : desktopFiles) {
        const QString name = lastSection(file);
        if (!seenNames.contains(name)) {
            seenNames.insert(name);
            files.append(file);
        }
    }
    return files;
}

// A file without this key passes, because all_of holds for an empty list. With several names, one
// refusal rejects the whole file.
bool ZFileItemActionsPrivate::passesAuthorizeAction(const ZConfigGroup &group)
{
    const QStringList actions = group.readEntry("X-Oprel-AuthorizeAction", QStringList());
    return std::all_of(actions.cbegin(), actions.cend(), [](const QString &action) {
        return ZAuthorized::authorize(action.trimmed());
    });
}

// The keys tested here are optional. A missing key sets no condition, except that trashed items
// are shut out when both protocol keys are missing. The item types are judged separately by
// matchesItemTypes.
bool ZFileItemActionsPrivate::passesServiceMenuConditions(const ZConfigGroup &group) const
{
    if (!passesAuthorizeAction(group)) {
        return false;
    }

    const ZFileItemList items = props.items();
    // The first item's scheme stands for the whole selection.
    const QString protocol = items.isEmpty() ? QString() : items.first().url().scheme();
    // The single-protocol key wins: when it is present, the list key is not read and the trash
    // rule does not apply. "!file" refuses the scheme "file" and lets other schemes through, trash
    // included.
    if (group.hasKey("X-Oprel-Protocol")) {
        const QString wanted = group.readEntry("X-Oprel-Protocol", QString());
        if (wanted.startsWith(QLatin1Char('!'))) {
            if (wanted.mid(1) == protocol) {
                return false;
            }
        } else if (wanted != protocol) {
            return false;
        }
    } else if (group.hasKey("X-Oprel-Protocols")) {
        if (!group.readEntry("X-Oprel-Protocols", QStringList()).contains(protocol)) {
            return false;
        }
    } else if (protocol == QLatin1String("trash")) {
        // Trashed items get service menus only from files that ask for them.
        return false;
    }

    if (group.hasKey("X-Oprel-Require")) {
        qCWarning(veskWidgetsLog) << "The property X-Oprel-Require is deprecated and will be removed in future releases";
        if (group.readEntry("X-Oprel-Require", QStringList()).contains(QLatin1String("Write")) && !props.supportsWriting()) {
            return false;
        }
    }

    const int count = props.urlList().count();
    // An empty or missing list sets no limit. With "1,2" a selection of three URLs is refused.
    const QList<int> requiredCounts = group.readEntry("X-Oprel-RequiredNumberOfUrls", QList<int>());
    if (!requiredCounts.isEmpty() && !requiredCounts.contains(count)) {
        return false;
    }
    // Text that is no number counts as 0.
    if (group.hasKey("X-Oprel-MinNumberOfUrls") && count < group.readEntry("X-Oprel-MinNumberOfUrls", QString()).toInt()) {
        return false;
    }
    // Both bounds are inclusive: a maximum of 2 takes two URLs and refuses three. A minimum that
    // is no number, read as 0, refuses nothing, while such a maximum refuses a selection of one
    // URL or more.
    if (group.hasKey("X-Oprel-MaxNumberOfUrls") && count > group.readEntry("X-Oprel-MaxNumberOfUrls", QString()).toInt()) {
        return false;
    }
    return true;
}

// One matching pattern is enough, and an empty list matches nothing. matchesItemTypes uses this
// for wanted and excluded types alike, so a file without exclusions excludes no item.
bool ZFileItemActionsPrivate::typeListMatchesItem(const QStringList &patterns, const ZFileItem &item)
{
    const QString mimeType = item.mimetype();
    const bool isFile = item.isFile();
    const QMimeType currentType = item.currentMimeType();
    for (const QString &pattern : patterns) {
        if (pattern == mimeType || pattern == QLatin1String("all/all")) {
            return true;
        }
        // These names take a file of whatever type; isFile keeps directories from matching here.
        if (isFile
            && (pattern == QLatin1String("allfiles") || pattern == QLatin1String("all/allfiles") || pattern == QLatin1String("application/octet-stream"))) {
            return true;
        }
        // An invalid type would inherit the implicit parents of every type.
        if (currentType.isValid() && currentType.inherits(pattern)) {
            return true;
        }
        // "image/*" matches by the media type alone, related or not.
        if (pattern.endsWith(QLatin1String("/*")) && mimeType.startsWith(pattern.left(pattern.indexOf(QLatin1Char('/'))))) {
            return true;
        }
    }
    return false;
}

// The three keys are joined into one list of wanted types, and a file that names none is not
// offered. Items are judged one by one: with image/png and application/pdf listed, a PNG and a PDF
// together pass, but a single excluded item rejects the file for the whole selection.
bool ZFileItemActionsPrivate::matchesItemTypes(const ZConfigGroup &group) const
{
    const QStringList patterns = group.readEntry("ServiceTypes", QStringList()) + group.readEntry("X-Oprel-ServiceTypes", QStringList())
        + group.readXdgListEntry("MimeType");
    if (patterns.isEmpty()) {
        return false;
    }
    const QStringList excludes = group.readEntry("ExcludeServiceTypes", QStringList());
    const ZFileItemList items = props.items();
    return std::all_of(items.cbegin(), items.cend(), [&](const ZFileItem &item) {
        return typeListMatchesItem(patterns, item) && !typeListMatchesItem(excludes, item);
    });
}

// A name missing from the "Show" group counts as shown. Service actions are looked up by action
// name, plug-ins by their id or desktop entry name.
bool ZFileItemActionsPrivate::isShown(const QString &name) const
{
    return serviceMenuConfig.group(QStringLiteral("Show")).readEntry(name, true);
}

// Actions are first collected in buckets and only then inserted, because the choice between
// mainMenu and a separate "Actions" submenu depends on the total number of user entries.
std::pair<int, QMenu *> ZFileItemActionsPrivate::addServiceActionsTo(QMenu *mainMenu, const QList<QAction *> &additionalActions, const QStringList &excludeList)
{
    ServiceMenuBuckets buckets;

    const ZFileItemList items = props.items();
    // Without items there is nothing to offer but what the caller brought.
    if (!items.isEmpty()) {
        const ZFileItem &firstItem = items.first();
        const QString localPath = firstItem.localPath();
        const bool isLocal = !localPath.isEmpty();
        const bool isSingleLocal = isLocal && items.count() == 1;
        const QList<QUrl> urls = props.urlList();

        if (isSingleLocal && props.mimeType() == QLatin1String("application/x-desktop")) {
            buckets.builtin = ZDesktopFileActions::builtinServices(QUrl::fromLocalFile(localPath));
        }

        if (isSingleLocal && props.isDirectory()) {
            // A single directory can bring actions in its own ".directory" file. Of the
            // conditions, just the authorization key is checked for it; type, protocol and count
            // are tested for the shared files below.
            const QString dotDirectory = QUrl::fromLocalFile(localPath).path(QUrl::FullyDecoded) + QLatin1String("/.directory");
            if (QFileInfo(dotDirectory).isFile()) {
                const ZDesktopFile file(dotDirectory);
                const ZConfigGroup group = file.desktopGroup();
                if (passesAuthorizeAction(group)) {
                    ServiceMenuBuckets::ActionList &bucket =
                        buckets.bucketFor(group.readEntry("X-Oprel-Priority", QString()), group.readEntry("X-Oprel-Submenu", QString()));
                    bucket += actionsOfFile(file, dotDirectory, true, urls);
                }
            }
        }

        const QStringList files = collectServiceMenuFiles();
        for (const QString &path : files) {
            const ZDesktopFile file(path);
            const ZConfigGroup group = file.desktopGroup();
            if (!passesServiceMenuConditions(group)) {
                continue;
            }
            if (!group.hasKey("Actions") && !group.hasKey("X-Oprel-GetActionMenu")) {
                continue;
            }
            if (!matchesItemTypes(group)) {
                continue;
            }
            ServiceMenuBuckets::ActionList &bucket =
                buckets.bucketFor(group.readEntry("X-Oprel-Priority", QString()), group.readEntry("X-Oprel-Submenu", QString()));
            const QList<ZServiceAction> actions = actionsOfFile(file, path, isLocal, urls);
            for (const ZServiceAction &action : actions) {
                // The test is made per action, so hiding one leaves its siblings from the same
                // file in the menu.
                if (isShown(action.name()) && !excludeList.contains(action.name())) {
                    bucket.append(action);
                }
            }
        }
    }

    // A submenu counts as one entry however many actions it holds: two plain actions, a submenu of
    // five and one additional action make 2 + 1 + 1 = 4, which exceeds 3. Top-level and built-in
    // actions are left out of the sum because they go into mainMenu either way.
    const int userEntries = buckets.user.count() + buckets.userSubmenus.count() + buckets.userPriority.count()
        + buckets.userPrioritySubmenus.count() + additionalActions.count();
    QMenu *actionsMenu = mainMenu;
    if (userEntries > 3) {
        actionsMenu = new QMenu(i18nc("@title:menu", "&Actions"), mainMenu);
        actionsMenu->setIcon(QIcon::fromTheme(QStringLiteral("view-more-symbolic")));
        actionsMenu->menuAction()->setObjectName(QStringLiteral("actions_submenu"));
        mainMenu->addMenu(actionsMenu);
    }

    int count = 0;
    // The calls fix the order in the menu: the caller's actions, the important entries, then the
    // ordinary ones, with submenus ahead of single actions. Built-in and top-level entries follow
    // in mainMenu, below the "Actions" submenu if there is one.
    actionsMenu->addActions(additionalActions);
    count += additionalActions.count();
    count += insertSubmenuLists(buckets.userPrioritySubmenus, actionsMenu);
    count += insertActionList(buckets.userPriority, actionsMenu, false);
    count += insertSubmenuLists(buckets.userSubmenus, actionsMenu);
    count += insertActionList(buckets.user, actionsMenu, false);
    count += insertActionList(buckets.builtin, mainMenu, true);
    count += insertSubmenuLists(buckets.userToplevelSubmenus, mainMenu);
    count += insertActionList(buckets.userToplevel, mainMenu, false);
    return {count, actionsMenu};
}

// Returns the number of actions added. Separators are not counted, which lets insertSubmenuLists
// notice a submenu with nothing to run.
int ZFileItemActionsPrivate::insertActionList(const QList<ZServiceAction> &actions, QMenu *menu, bool isBuiltin)
{
    // The sort works on a copy: insertSubmenuLists takes its icon from the first entry in the
    // original order. Being stable, it leaves actions of equal name in the order in which they
    // were found.
    QList<ZServiceAction> sorted = actions;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ZServiceAction &a, const ZServiceAction &b) {
        return a.name() < b.name();
    });

    int count = 0;
    for (const ZServiceAction &serviceAction : qAsConst(sorted)) {
        if (serviceAction.isSeparator()) {
            // A separator is added only below an entry that is not one itself, so the menu does
            // not start with a separator or show two in a row.
            const QList<QAction *> present = menu->actions();
            if (!present.isEmpty() && !present.last()->isSeparator()) {
                menu->addSeparator();
            }
            continue;
        }
        if (!isBuiltin && serviceAction.noDisplay()) {
            continue;
        }
        // The action is owned by q, as QMenu::addAction takes no ownership of an existing action.
        auto *action = new QAction(q);
        action->setObjectName(QStringLiteral("menuaction"));
        QString text = serviceAction.text();
        // A single ampersand would mark the next character as a mnemonic: "Copy & Move" has to be
        // set as "Copy && Move" to read as written.
        action->setText(text.replace(QLatin1Char('&'), QLatin1String("&&")));
        if (!serviceAction.icon().isEmpty()) {
            action->setIcon(QIcon::fromTheme(serviceAction.icon()));
        }
        // slotExecuteService reads the service action back from this data, so both must use the
        // same type.
        action->setData(QVariant::fromValue(serviceAction));
        serviceActionGroup.addAction(action);
        menu->addAction(action);
        ++count;
    }
    return count;
}

int ZFileItemActionsPrivate::insertSubmenuLists(const ServiceMenuBuckets::SubmenuMap &submenus, QMenu *menu)
{
    int count = 0;
    for (auto it = submenus.cbegin(); it != submenus.cend(); ++it) {
        if (it.value().isEmpty()) {
            continue;
        }
        auto *submenu = new QMenu(menu);
        const int added = insertActionList(it.value(), submenu, false);
        // A list may hold nothing but separators and hidden entries. The submenu is then deleted
        // before it is attached, so no empty one appears.
        if (added == 0) {
            delete submenu;
            continue;
        }
        submenu->setTitle(it.key());
        submenu->setIcon(QIcon::fromTheme(it.value().first().icon()));
        submenu->menuAction()->setObjectName(QStringLiteral("services_submenu"));
        menu->addMenu(submenu);
        count += added;
    }
    return count;
}

void ZFileItemActionsPrivate::slotExecuteService(QAction *act)
{
    const ZServiceAction serviceAction = act->data().value<ZServiceAction>();
    // This check by action name is made when the action is chosen, in addition to the file's
    // authorization key, which was tested while the menu was built.
    if (!ZAuthorized::authorizeAction(serviceAction.name())) {
        return;
    }
    // Mount and unmount belong to no service: a launcher would ask for an
    // application instead.
    if (isBuiltinAction(serviceAction)) {
        ZDesktopFileActions::executeService(props.urlList(), serviceAction);
        return;
    }
    auto *job = new Vesk::ApplicationLauncherJob(serviceAction);
    job->setUrls(props.urlList());
    // The plain delegate: it answers no questions, so a file that is not
    // trusted runs nothing.
    job->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, parentWidget));
    job->start();
}
