#ifndef VESKWIDGETSDEBUG_H
#define VESKWIDGETSDEBUG_H

#include "veskwidgets_export.h"

#include <QLoggingCategory>

// "brix.vesk.widgets": dialogs, URL entry, file-item actions, previews.
// Debug output shows only when the logging rules enable it.
VESKWIDGETS_TESTS_EXPORT const QLoggingCategory &veskWidgetsLog();

#endif
