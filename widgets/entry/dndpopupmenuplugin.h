#ifndef VESK_DNDPOPUPMENUPLUGIN_H
#define VESK_DNDPOPUPMENUPLUGIN_H

#include "veskwidgets_export.h"

#include <QList>
#include <QObject>
#include <QUrl>

class QAction;
class QWidget;

namespace Vesk
{
/**
 * The base of plug-ins that add actions to the menu shown when files are
 * dropped. Applications load such plug-ins themselves and call
 * createDropActions() while they build the drop menu.
 */
class VESKWIDGETS_EXPORT DndPopupMenuPlugin : public QObject
{
    Q_OBJECT

public:
    explicit DndPopupMenuPlugin(QObject *parent = nullptr);
    ~DndPopupMenuPlugin() override;

    /**
     * The actions for dropping @p sources onto @p destination. The plug-in
     * chooses the actions' parent; @p parent (possibly null) is the window
     * for any dialog they show.
     */
    virtual QList<QAction *> createDropActions(const QList<QUrl> &sources, const QUrl &destination, QWidget *parent) = 0;
};
}

#endif
