#ifndef VESK_COPYJOBDEBUG_H
#define VESK_COPYJOBDEBUG_H

#include <QLoggingCategory>

// "brix.vesk.core.copyjob": the choices of the copy jobs; warnings and
// above show by default.
Q_DECLARE_LOGGING_CATEGORY(VESK_COPYJOB_LOG)

#endif
