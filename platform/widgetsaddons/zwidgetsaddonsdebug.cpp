/*
 * Defines the logging category; messages below warning level stay off unless logging rules enable
 * them.
 */
#include "zwidgetsaddonsdebug_p.h"

Q_LOGGING_CATEGORY(BRIX_WIDGETSADDONS_LOG, "brix.widgetsaddons", QtWarningMsg)
