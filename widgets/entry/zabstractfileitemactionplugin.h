#ifndef ZABSTRACTFILEITEMACTIONPLUGIN_H
#define ZABSTRACTFILEITEMACTIONPLUGIN_H

#include "veskwidgets_export.h"

#include <QList>
#include <QObject>

class QAction;
class QWidget;
class ZFileItemListProperties;

/**
 * The base of plug-ins that add context-menu actions for selected file items.
 *
 * A new-style plug-in is a shared library in the plug-in namespace
 * "brix5/zfileitemaction"; its JSON metadata gives its id ("Id"), the MIME
 * types it handles ("MimeType") and, optionally, "X-Oprel-Show-In-Submenu"
 * set to "true" to have its actions placed in the "Actions" submenu. Its
 * factory creates the object with the menu builder as parent and no
 * arguments:
 *
 * @code
 * class MyPlugin : public ZAbstractFileItemActionPlugin
 * {
 *     Q_OBJECT
 * public:
 *     MyPlugin(QObject *parent, const QVariantList &) : ZAbstractFileItemActionPlugin(parent) {}
 *     QList<QAction *> createActions(const ZFileItemListProperties &items, QWidget *parentWidget) override;
 * };
 *
 * class MyFactory : public ZPluginFactory
 * {
 *     Q_OBJECT
 *     Q_PLUGIN_METADATA(IID ZPluginFactory_iid FILE "myplugin.json")
 * public:
 *     MyFactory() { registerPlugin<MyPlugin>(); }
 * };
 * @endcode
 *
 * The same object serves every later menu of the builder that created it.
 */
class VESKWIDGETS_EXPORT ZAbstractFileItemActionPlugin : public QObject
{
    Q_OBJECT

public:
    explicit ZAbstractFileItemActionPlugin(QObject *parent);
    ~ZAbstractFileItemActionPlugin() override;

    /**
     * The actions for @p items, built afresh for each menu on the GUI thread.
     * The plug-in owns what they do and chooses their parent; @p parentWidget
     * (possibly null) is the window to use for any dialog.
     */
    virtual QList<QAction *> createActions(const ZFileItemListProperties &items, QWidget *parentWidget) = 0;

Q_SIGNALS:
    /** A translated message about a problem; the menu builder forwards it to the application. */
    void error(const QString &errorMessage);
};

#endif
