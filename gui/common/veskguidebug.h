#ifndef VESKGUIDEBUG_H
#define VESKGUIDEBUG_H

#include "veskgui_export.h"

#include <QLoggingCategory>

// "brix.vesk.gui": the process runner and the launcher jobs.
VESKGUI_TESTS_EXPORT const QLoggingCategory &VESK_GUI();
// "brix.vesk.gui.favicons": the favicon request job.
VESKGUI_TESTS_EXPORT const QLoggingCategory &FAVICONS_LOG();

#endif
