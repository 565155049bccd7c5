/*
 * Defines the log category, with debug and info off by default.
 */
#include "zconfigcoredebug_p.h"

Q_LOGGING_CATEGORY(BRIX_CONFIG_CORE_LOG, "brix.config.core", QtWarningMsg)
