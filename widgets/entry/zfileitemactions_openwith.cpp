// Open with: ranking the applications that open every type of the items,
// the open-with entries of a menu, and the launches they start.

#include "zdesktopfileactions.h"
#include "zfileitemactions_p.h"

#include <applicationlauncherjob.h>
#include <jobuidelegatefactory.h>
#include <zapplicationtrader.h>
#include <zauthorized.h>
#include <zlocalizedstring.h>
#include <zmimetypetrader.h>

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QSet>

#include <algorithm>

namespace
{
// A single ampersand in an action's text marks a shortcut key, so "R&D" must become "R&&D" to show
// as typed. Apply this to the name alone, before it goes into a translated text whose own
// ampersand has to keep its meaning.
QString withLiteralAmpersands(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

bool isOpenWithAuthorized()
{
    return ZAuthorized::authorizeAction(QStringLiteral("openwith"));
}
}

// The offers for one type, best first. A constraint takes precedence and the excluded names are
// then not looked at; the public menu methods pass one or the other, never both.
ZService::List ZFileItemActionsPrivate::applicationsFor(const QString &mimeType, const QString &traderConstraint, const QStringList &excludedNames)
{
    if (!traderConstraint.isEmpty()) {
        return ZMimeTypeTrader::self()->query(mimeType, QStringLiteral("Application"), traderConstraint);
    }
    if (excludedNames.isEmpty()) {
        return ZApplicationTrader::queryByMimeType(mimeType);
    }
    return ZApplicationTrader::queryByMimeType(mimeType, [&excludedNames](const ZService::Ptr &service) {
        return !excludedNames.contains(service->desktopEntryName());
    });
}

// Adds up each application's position in the list of every type, the lowest sum being best, and
// drops those missing from any list. With A, B, C for the first type and C, A for the second, A
// scores 0 + 1 = 1, C scores 2 + 0 = 2 and B is dropped, which leaves A, C. The outer loop stops
// early once nobody is left.
QList<RankedService> ZFileItemActionsPrivate::rankedApplications(const QStringList &mimeTypes, const QString &traderConstraint, const QStringList &excludedNames)
{
    if (!isOpenWithAuthorized() || mimeTypes.isEmpty()) {
        return {};
    }

    QList<RankedService> ranking;
    QStringList ids;
    const ZService::List first = applicationsFor(mimeTypes.first(), traderConstraint, excludedNames);
    for (int i = 0; i < first.count(); ++i) {
        ranking.append(RankedService{i, first.at(i)});
        // ids runs parallel to ranking: the same index means the same application in both, so
        // whatever is removed from one must be removed from the other.
        ids.append(first.at(i)->storageId());
    }

    for (int t = 1; t < mimeTypes.count() && !ranking.isEmpty(); ++t) {
        const ZService::List offers = applicationsFor(mimeTypes.at(t), traderConstraint, excludedNames);
        QSet<QString> offered;
        for (int i = 0; i < offers.count(); ++i) {
            const QString id = offers.at(i)->storageId();
            offered.insert(id);
            const int index = ids.indexOf(id);
            if (index >= 0) {
                ranking[index].score += i;
            }
        }
        // An application that cannot open this type cannot open the items.
        for (int index = ids.count() - 1; index >= 0; --index) {
            // Going from the end keeps the indexes still to be visited valid after a removal.
            if (!offered.contains(ids.at(index))) {
                ids.removeAt(index);
                ranking.removeAt(index);
            }
        }
    }

    // Stable: applications with equal scores keep the first type's order.
    std::stable_sort(ranking.begin(), ranking.end(), [](const RankedService &a, const RankedService &b) {
        return a.score < b.score;
    });
    return ranking;
}

ZService::List ZFileItemActionsPrivate::associatedApplications(const QStringList &mimeTypes, const QString &traderConstraint, const QStringList &excludedNames)
{
    ZService::List services;
    const QList<RankedService> ranking = rankedApplications(mimeTypes, traderConstraint, excludedNames);
    services.reserve(ranking.count());
    for (const RankedService &ranked : ranking) {
        services.append(ranked.service);
    }
    return services;
}

ZService::Ptr ZFileItemActionsPrivate::preferredService(const QString &mimeType, const QStringList &excludedNames, const QString &traderConstraint)
{
    const ZService::List services = applicationsFor(mimeType, traderConstraint, excludedNames);
    return services.isEmpty() ? ZService::Ptr() : services.first();
}

// A type without any application contributes an empty id, which is kept so that callers can tell
// "one application for everything" from "one application for some types". Types that prefer a,
// nothing and a give the two entries a and empty.
QStringList ZFileItemActionsPrivate::preferredServiceIds(const QStringList &mimeTypes, const QStringList &excludedNames, const QString &traderConstraint)
{
    QStringList ids;
    for (const QString &mimeType : mimeTypes) {
        const ZService::Ptr service = preferredService(mimeType, excludedNames, traderConstraint);
        ids.append(service ? service->storageId() : QString());
    }
    ids.removeDuplicates();
    return ids;
}

// Keeps the order in which the types first appear; the ranking starts from the first one and
// settles ties by its order.
QStringList ZFileItemActionsPrivate::distinctMimeTypes(const ZFileItemList &items)
{
    QStringList mimeTypes;
    for (const ZFileItem &item : items) {
        const QString mimeType = item.mimetype();
        if (!mimeTypes.contains(mimeType)) {
            mimeTypes.append(mimeType);
        }
    }
    return mimeTypes;
}

// The service travels in the action's data, where slotRunApplication() finds it again after the
// group reports the click. An action made here without that data would launch with a null service.
QAction *ZFileItemActionsPrivate::makeApplicationAction(const ZService::Ptr &service, bool singleOffer)
{
    const QString name = withLiteralAmpersands(service->name());
    auto *action = new QAction(q);
    action->setText(singleOffer ? i18n("Open &with %1", name) : i18nc("@item:inmenu Open With, %1 is application name", "%1", name));
    action->setObjectName(QStringLiteral("openwith"));
    action->setIcon(QIcon::fromTheme(service->icon()));
    action->setData(QVariant::fromValue(service));
    applicationActionGroup.addAction(action);
    return action;
}

void ZFileItemActionsPrivate::insertOpenWithActionsTo(QAction *before, QMenu *menu, const QStringList &excludedNames, const QString &constraint)
{
    if (!isOpenWithAuthorized()) {
        return;
    }
    const ZFileItemList items = props.items();
    if (items.isEmpty()) {
        return;
    }

    traderConstraint = constraint;
    ZService::List offers = associatedApplications(mimeTypeList, constraint, excludedNames);

    const bool isLocal = items.first().url().isLocalFile();
    const bool isFolder = props.isDirectory();
    // The first item alone decides whether the selection counts as local. Folders elsewhere get no
    // open-with entries at all.
    if (isFolder && !isLocal) {
        return;
    }

    const QStringList serviceIds = preferredServiceIds(mimeTypeList, excludedNames, constraint);
    // A common open entry makes sense only for several types of which at least one has an
    // application. Ids of just a give an entry naming a; a and empty, or a and b, give a plain
    // "Open"; a lone empty id gives none.
    if (mimeTypeList.count() > 1 && !serviceIds.isEmpty() && !(serviceIds.count() == 1 && serviceIds.first().isEmpty())) {
        auto *runAction = new QAction(this);
        if (serviceIds.count() == 1) {
            const ZService::Ptr service = preferredService(mimeTypeList.first(), excludedNames, constraint);
            if (service) {
                const QString name = withLiteralAmpersands(service->name());
                runAction->setText(isFolder ? i18n("&Open folder with %1", name) : i18n("&Open with %1", name));
                runAction->setIcon(QIcon::fromTheme(service->icon()));
                const QString id = service->storageId();
                const auto same = std::find_if(offers.begin(), offers.end(), [&id](const ZService::Ptr &offer) {
                    return offer->storageId() == id;
                });
                // The entry above already offers this application, so it must not appear a second
                // time among the others.
                if (same != offers.end()) {
                    offers.erase(same);
                }
            }
        } else {
            runAction->setText(i18n("&Open"));
        }
        QObject::connect(runAction, &QAction::triggered, this, &ZFileItemActionsPrivate::slotRunPreferredApplications);
        menu->insertAction(before, runAction);
        traderConstraint = constraint;
        // Kept for slotRunPreferredApplications(), which runs only when the user picks the entry
        // and gets no arguments then.
        fileOpenList = items;
    }

    auto *chooserAction = new QAction(this);
    chooserAction->setText(isFolder ? i18nc("@title:menu", "&Open Folder With...") : i18nc("@title:menu", "&Open With..."));
    chooserAction->setIcon(QIcon::fromTheme(QStringLiteral("system-run")));
    chooserAction->setObjectName(QStringLiteral("openwith_browse"));
    QObject::connect(chooserAction, &QAction::triggered, this, &ZFileItemActionsPrivate::slotOpenWithDialog);

    if (offers.isEmpty()) {
        chooserAction->setObjectName(QStringLiteral("openwith"));
        menu->insertAction(before, chooserAction);
    } else {
        // Files get their best application directly in the menu, while folders keep all of theirs
        // in the submenu. takeFirst() shortens the list, so the next test sees only what remains:
        // three offers for a file give one direct entry and a submenu of two, a single offer gives
        // no submenu and the chooser follows it directly.
        if (!isFolder) {
            menu->insertAction(before, makeApplicationAction(offers.takeFirst(), true));
        }
        if (!offers.isEmpty()) {
            auto *submenu = new QMenu(isFolder ? i18nc("@title:menu", "&Open Folder With") : i18nc("@title:menu", "&Open With"), menu);
            submenu->setIcon(QIcon::fromTheme(QStringLiteral("system-run")));
            submenu->menuAction()->setObjectName(QStringLiteral("openWith_submenu"));
            for (const ZService::Ptr &offer : qAsConst(offers)) {
                submenu->addAction(makeApplicationAction(offer, false));
            }
            submenu->addSeparator();
            // Inside the submenu the chooser comes after the named applications, so its text is
            // changed to fit that place.
            chooserAction->setText(i18nc("@action:inmenu Open With", "&Other Application..."));
            submenu->addAction(chooserAction);
            menu->insertMenu(before, submenu);
        } else {
            menu->insertAction(before, chooserAction);
        }
    }

    if (props.mimeType() == QLatin1String("application/x-desktop")) {
        addDesktopFileActions(menu);
    }

    menu->insertSeparator(before);
}

void ZFileItemActionsPrivate::addDesktopFileActions(QMenu *menu)
{
    const QString path = props.items().first().localPath();
    if (path.isEmpty()) {
        return;
    }
    // Made from the file's path, so that the launcher checks that file.
    const ZService service(path);
    // Passing true keeps every action, including those whose Exec line takes no URLs; they are
    // later run with an empty URL list.
    const QList<ZServiceAction> actions = ZDesktopFileActions::userDefinedServices(service, true, {});
    for (const ZServiceAction &serviceAction : actions) {
        if (serviceAction.isSeparator()) {
            continue;
        }
        auto *action = new QAction(this);
        action->setText(withLiteralAmpersands(serviceAction.text()));
        action->setIcon(QIcon::fromTheme(serviceAction.icon()));
        // The action is captured by copy because the list it comes from is gone when this function
        // returns. Authorization is asked at the click, so a forbidden action still shows in the
        // menu but does nothing.
        QObject::connect(action, &QAction::triggered, this, [serviceAction] {
            if (ZAuthorized::authorizeAction(serviceAction.name())) {
                ZDesktopFileActions::executeService({}, serviceAction);
            }
        });
        menu->addAction(action);
    }
}

// Every launch in this file ends here. A null service is a valid argument: it makes the job offer
// the application chooser for the URLs.
void ZFileItemActionsPrivate::startLauncher(const ZService::Ptr &service, const QList<QUrl> &urls)
{
    auto *job = new Vesk::ApplicationLauncherJob(service);
    job->setUrls(urls);
    job->setUiDelegate(Vesk::createDefaultJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, parentWidget));
    job->start();
}

void ZFileItemActionsPrivate::slotRunApplication(QAction *act)
{
    // Reads the items at the time of the click, so setting other items after the menu was built
    // changes what its entries open. The preferred-application entry differs: it uses the list
    // stored in fileOpenList.
    startLauncher(act->data().value<ZService::Ptr>(), props.urlList());
}

void ZFileItemActionsPrivate::slotOpenWithDialog()
{
    Q_EMIT q->openWithDialogAboutToBeShown();
    startLauncher(ZService::Ptr(), props.urlList());
}

// Starts one chooser per type rather than one for all, so that the user can pick a different
// application for each. Two ZIP files and a font lead to two launches, the first with both ZIP
// URLs.
void ZFileItemActionsPrivate::openEachTypeWithDialog(const ZFileItemList &items)
{
    const QStringList mimeTypes = distinctMimeTypes(items);
    for (const QString &mimeType : mimeTypes) {
        QList<QUrl> urls;
        for (const ZFileItem &item : items) {
            if (item.mimetype() == mimeType) {
                urls.append(item.url());
            }
        }
        startLauncher(ZService::Ptr(), urls);
    }
}

// First finds the preferred application of each type, then starts each application once with all
// the items it is to open. If PNG and JPEG prefer a, text prefers b and a fourth type has none,
// then a gets all the images in one launch, b gets the texts and the rest goes to the chooser.
void ZFileItemActionsPrivate::slotRunPreferredApplications()
{
    const ZFileItemList items = fileOpenList;
    const QStringList mimeTypes = distinctMimeTypes(items);
    QHash<QString, QString> idOfType;
    QStringList serviceIds;
    for (const QString &mimeType : mimeTypes) {
        const ZService::Ptr service = preferredService(mimeType, {}, traderConstraint);
        const QString id = service ? service->storageId() : QString();
        idOfType.insert(mimeType, id);
        if (!serviceIds.contains(id)) {
            serviceIds.append(id);
        }
    }

    for (const QString &id : serviceIds) {
        ZFileItemList group;
        for (const ZFileItem &item : items) {
            if (idOfType.value(item.mimetype()) == id) {
                group.append(item);
            }
        }
        // The empty id collects the items of all types without an application, so this group may
        // mix types and is split again by type.
        if (id.isEmpty()) {
            openEachTypeWithDialog(group);
        } else {
            // An application gone since the menu was built makes the job ask.
            startLauncher(ZService::serviceByStorageId(id), group.urlList());
        }
    }
}
