#ifndef ZCOMPLETIONDEBUG_P_H
#define ZCOMPLETIONDEBUG_P_H

#include <QLoggingCategory>

// "brix.completion": warnings show by default.
Q_DECLARE_LOGGING_CATEGORY(BRIX_COMPLETION_LOG)

#endif
