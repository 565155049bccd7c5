/*
 * Defines the one logging category object that the header's users share.
 */
#include "veskcoredebug.h"

Q_LOGGING_CATEGORY(VESK_CORE_LOG, "brix.vesk.core", QtInfoMsg)
