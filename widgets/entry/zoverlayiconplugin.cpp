/*
 * Gives the abstract plug-in base its constructor and out-of-line destructor.
 */
#include "zoverlayiconplugin.h"

ZOverlayIconPlugin::ZOverlayIconPlugin(QObject *parent)
    : QObject(parent)
{
}

ZOverlayIconPlugin::~ZOverlayIconPlugin() = default;
