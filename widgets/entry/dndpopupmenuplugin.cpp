/*
 * Passes the parent to QObject, whose ownership rules then govern the plug-in's lifetime.
 */
#include "dndpopupmenuplugin.h"

namespace Vesk
{
DndPopupMenuPlugin::DndPopupMenuPlugin(QObject *parent)
    : QObject(parent)
{
}

DndPopupMenuPlugin::~DndPopupMenuPlugin() = default;
}
