#ifndef VESK_ZURIFILTERSEARCHPROVIDERACTIONS_H
#define VESK_ZURIFILTERSEARCHPROVIDERACTIONS_H

#include "veskwidgets_export.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;

namespace Vesk
{
class ZUriFilterSearchProviderActionsPrivate;

/**
 * A "Search for ... with" submenu for context menus of text widgets: one
 * entry per web-search provider the user prefers for the selected text,
 * each opening that provider's search in the browser, and an entry that
 * opens the web-shortcut settings when their settings program is
 * installed.
 *
 * Set the selected text, then call addQuickwebsToMenu() while the context
 * menu is built. Nothing is added when there is no text, no search
 * provider for it or no URI filter.
 */
class VESKWIDGETS_EXPORT ZUriFilterSearchProviderActions : public QObject
{
    Q_OBJECT

public:
    explicit ZUriFilterSearchProviderActions(QObject *parent = nullptr);
    ~ZUriFilterSearchProviderActions() override;

    QString selectedText() const;
    void setSelectedText(const QString &selectedText);

    /** Adds the submenu to @p menu, which owns it, when there is something to offer. */
    void addQuickwebsToMenu(QMenu *menu);

private Q_SLOTS:
    void slotConfigureQuickwebs();
    void slotHandleWebShortcutAction(QAction *action);

private:
    std::unique_ptr<ZUriFilterSearchProviderActionsPrivate> const d;
};
}

#endif
