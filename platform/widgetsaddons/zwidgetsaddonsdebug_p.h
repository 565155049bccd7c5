#ifndef ZWIDGETSADDONSDEBUG_P_H
#define ZWIDGETSADDONSDEBUG_P_H

#include <QLoggingCategory>

// "brix.widgetsaddons": warnings show by default.
Q_DECLARE_LOGGING_CATEGORY(BRIX_WIDGETSADDONS_LOG)

#endif
