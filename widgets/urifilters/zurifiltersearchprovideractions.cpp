/*
 * Offers web searches for the selected text by running the URI filter twice. The first run, while
 * the menu is built, asks which providers are preferred, and each action stores the query text for
 * its provider. When such an action is triggered, the second run turns that text into a URL for
 * the desktop to open. Only the text links the two runs, so the actions hold no pointer to a
 * provider.
 */
#include "zurifiltersearchprovideractions.h"
#include "zurifilter.h"
#include "zurifilterdata.h"

#include <commandlauncherjob.h>

#include <zdialogjobuidelegate.h>
#include <zlocalizedstring.h>
#include <zstringhandler.h>

#include <QActionGroup>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QStandardPaths>

namespace Vesk
{
class ZUriFilterSearchProviderActionsPrivate
{
public:
    QString selectedText;
};
}

using namespace Vesk;

// The settings-module launcher that opens the web-shortcut settings.
static QString settingsProgram()
{
    // Used both to look for the program and to start it, so the menu entry stands for the very
    // program it launches.
    return QStringLiteral("zcmshell5");
}

// Menu texts turn '&' into a mnemonic marker; texts from the user or from
// plug-ins must show it as it is.
static QString escapedForMenu(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

ZUriFilterSearchProviderActions::ZUriFilterSearchProviderActions(QObject *parent)
    : QObject(parent)
    , d(new ZUriFilterSearchProviderActionsPrivate)
{
}

ZUriFilterSearchProviderActions::~ZUriFilterSearchProviderActions() = default;

QString ZUriFilterSearchProviderActions::selectedText() const
{
    return d->selectedText;
}

void ZUriFilterSearchProviderActions::setSelectedText(const QString &selectedText)
{
    d->selectedText = selectedText;
}

void ZUriFilterSearchProviderActions::addQuickwebsToMenu(QMenu *menu)
{
    if (!menu || d->selectedText.isEmpty()) {
        return;
    }
    // Line breaks and runs of spaces become single spaces; a selection of nothing but white space
    // ends up empty and stops at the next check.
    const QString searchText = d->selectedText.simplified();
    if (searchText.isEmpty()) {
        return;
    }
    ZUriFilter *filter = ZUriFilter::self();
    if (!filter) {
        return;
    }

    ZUriFilterData filterData(searchText);
    filterData.setSearchFilteringOptions(ZUriFilterData::PreferredProvidersOnly);
    if (!filter->filterSearchUri(filterData, ZUriFilter::KeywordFilter)) {
        return;
    }
    const QStringList providers = filterData.preferredSearchProviders();
    if (providers.isEmpty()) {
        return;
    }

    // Made only after the last early return, and as a child of the menu, since addMenu() does not
    // take ownership.
    QMenu *webShortcutsMenu = new QMenu(menu);
    webShortcutsMenu->setIcon(QIcon::fromTheme(QStringLiteral("preferences-web-browser-shortcuts")));
    // Only the title is shortened, the search keeps the full text. Escaping comes after, or the
    // cut could split a doubled '&'.
    const QString squeezedText = ZStringHandler::rsqueeze(searchText, 21);
    webShortcutsMenu->setTitle(i18n("Search for '%1' with", escapedForMenu(squeezedText)));

    QActionGroup *actionGroup = new QActionGroup(this);
    connect(actionGroup, &QActionGroup::triggered, this, &ZUriFilterSearchProviderActions::slotHandleWebShortcutAction);

    for (const QString &provider : providers) {
        QAction *action = new QAction(webShortcutsMenu);
        action->setText(i18nc("@action:inmenu Search for <text> with", "%1", escapedForMenu(provider)));
        action->setIcon(QIcon::fromTheme(filterData.iconNameForPreferredSearchProvider(provider)));
        // With the key "wp", the separator ':' and the term "red fox" this is "wp:red fox".
        action->setData(filterData.queryForPreferredSearchProvider(provider));
        webShortcutsMenu->addAction(action);
        actionGroup->addAction(action);
    }

    if (!QStandardPaths::findExecutable(settingsProgram()).isEmpty()) {
        webShortcutsMenu->addSeparator();
        QAction *action = new QAction(i18n("Configure Web Shortcuts..."), webShortcutsMenu);
        action->setIcon(QIcon::fromTheme(QStringLiteral("configure")));
        // Connected on its own and kept out of the group, whose slot would take it for a search.
        connect(action, &QAction::triggered, this, &ZUriFilterSearchProviderActions::slotConfigureQuickwebs);
        webShortcutsMenu->addAction(action);
    }

    menu->addMenu(webShortcutsMenu);
}

void ZUriFilterSearchProviderActions::slotHandleWebShortcutAction(QAction *action)
{
    ZUriFilter *filter = ZUriFilter::self();
    if (!action || !filter) {
        return;
    }
    ZUriFilterData filterData(action->data().toString());
    // Nothing is opened when the filter returns false for the stored query.
    if (filter->filterSearchUri(filterData, ZUriFilter::ShortcutFilter)) {
        QDesktopServices::openUrl(filterData.uri());
    }
}

void ZUriFilterSearchProviderActions::slotConfigureQuickwebs()
{
    auto *job = new Vesk::CommandLauncherJob(settingsProgram(), {QStringLiteral("quickwebs")});
    job->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, nullptr));
    job->start();
}
