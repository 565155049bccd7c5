/*
 * Passes the parent to QObject, which deletes the plug-in along with it.
 */
#include "zabstractfileitemactionplugin.h"

ZAbstractFileItemActionPlugin::ZAbstractFileItemActionPlugin(QObject *parent)
    : QObject(parent)
{
}

ZAbstractFileItemActionPlugin::~ZAbstractFileItemActionPlugin() = default;
