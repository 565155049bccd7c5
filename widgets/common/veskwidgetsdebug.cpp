/*
 * Builds one shared logging category on first use, with QtInfoMsg as its lowest default level.
 */
#include "veskwidgetsdebug.h"

const QLoggingCategory &veskWidgetsLog()
{
    static const QLoggingCategory category("brix.vesk.widgets", QtInfoMsg);
    return category;
}
