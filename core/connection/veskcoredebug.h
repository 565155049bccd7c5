#ifndef VESKCOREDEBUG_H
#define VESKCOREDEBUG_H

#include <QLoggingCategory>

// "brix.vesk.core": informational messages and above show by default.
Q_DECLARE_LOGGING_CATEGORY(VESK_CORE_LOG)

#endif
