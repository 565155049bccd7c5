/*
 * Defines the copy jobs' logging category with warnings as its default threshold.
 */
#include "copyjobdebug.h"

Q_LOGGING_CATEGORY(VESK_COPYJOB_LOG, "brix.vesk.core.copyjob", QtWarningMsg)
