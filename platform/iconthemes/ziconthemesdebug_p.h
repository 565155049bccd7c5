#ifndef ZICONTHEMESDEBUG_P_H
#define ZICONTHEMESDEBUG_P_H

#include <QLoggingCategory>

// "brix.iconthemes": warnings show by default.
Q_DECLARE_LOGGING_CATEGORY(BRIX_ICONTHEMES_LOG)

#endif
