/*
 * Defines the logging category that its private header declares.
 */
#include "zcompletiondebug_p.h"

Q_LOGGING_CATEGORY(BRIX_COMPLETION_LOG, "brix.completion", QtWarningMsg)
