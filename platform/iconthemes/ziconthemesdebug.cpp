/*
 * Defines the icon themes' logging category, with warnings as its default threshold.
 */
#include "ziconthemesdebug_p.h"

Q_LOGGING_CATEGORY(BRIX_ICONTHEMES_LOG, "brix.iconthemes", QtWarningMsg)
