#ifndef ZSERVICEDEBUG_P_H
#define ZSERVICEDEBUG_P_H

#include <QLoggingCategory>

// "brix.service": warnings (skipped desktop files, unreadable constraints)
// show by default.
Q_DECLARE_LOGGING_CATEGORY(BRIX_SERVICE_LOG)

class QString;

// Whether a warning about @p what in the file at @p path is new: a broken
// file is reported once for each version of it, not at every reading of
// the folders.
bool firstWarningFor(const QString &path, const QString &what = QString());

#endif
