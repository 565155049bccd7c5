/*
 * Defines the two logging categories, whose debug messages stay off unless enabled.
 */
#include "veskguidebug.h"

Q_LOGGING_CATEGORY(VESK_GUI, "brix.vesk.gui", QtInfoMsg)
Q_LOGGING_CATEGORY(FAVICONS_LOG, "brix.vesk.gui.favicons", QtInfoMsg)
