#ifndef TESTFILEITEMACTION_H
#define TESTFILEITEMACTION_H

#include "zabstractfileitemactionplugin.h"

#include <QVariantList>

/**
 * A stand-in file-item action plug-in. It reports to the suite through
 * properties of the application object, keyed by its name (the build's
 * VT_PLUGIN_ID, or for a legacy plug-in the desktop entry name of the
 * service it was made for):
 * - "vt_created/<name>": how many objects were made;
 * - "vt_calls/<name>": how many times createActions() ran;
 * - "vt_arguments/<name>": the "Name" of the metadata map a legacy
 *   plug-in received as its last argument.
 * createActions() answers one action whose text is the name, a child of
 * the plug-in, and first emits error("<name> failed") when the property
 * "vt_fail" holds the name.
 */
class TestFileItemAction : public ZAbstractFileItemActionPlugin
{
    Q_OBJECT

public:
    TestFileItemAction(QObject *parent, const QVariantList &args);

    QList<QAction *> createActions(const ZFileItemListProperties &items, QWidget *parentWidget) override;

private:
    QString m_name;
};

/** Registered under a plug-in's interface name but no such plug-in. */
class NotAFileItemAction : public QObject
{
    Q_OBJECT

public:
    NotAFileItemAction(QObject *parent, const QVariantList &args);
};

#endif
