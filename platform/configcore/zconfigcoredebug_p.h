#ifndef ZCONFIGCOREDEBUG_P_H
#define ZCONFIGCOREDEBUG_P_H

#include <QLoggingCategory>

// "brix.config.core": warnings (unreadable or malformed files) show by default.
Q_DECLARE_LOGGING_CATEGORY(BRIX_CONFIG_CORE_LOG)

#endif
