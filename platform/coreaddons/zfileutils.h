#ifndef ZFILEUTILS_H
#define ZFILEUTILS_H

#include "brix5coreaddons_export.h"

#include <QString>
#include <QStringList>

class QUrl;

namespace ZFileUtils
{
/**
 * The next name in the numbering scheme for a taken name: "report.txt"
 * gives "report (1).txt", "report (1).txt" gives "report (2).txt". The
 * number goes before the extension ("archive (1).tar.gz"); a name that
 * starts with a dot and has no other has none (".profile (1)").
 */
BRIX5COREADDONS_EXPORT QString makeSuggestedName(const QString &oldName);

/**
 * A name for a new item in the folder @p baseURL derived from @p oldName by
 * makeSuggestedName(). In a local folder the numbering goes on until the
 * name is free (a dangling symbolic link counts as taken); for other URLs
 * the first suggestion is returned unchecked.
 */
BRIX5COREADDONS_EXPORT QString suggestName(const QUrl &baseURL, const QString &oldName);

/**
 * The files in @p dirs, in that order, whose names match one of the
 * wildcard @p nameFilters (all files when empty), sorted by name within a
 * folder. A name found in an earlier folder hides the same name in later
 * ones. Answers full paths.
 */
BRIX5COREADDONS_EXPORT QStringList findAllUniqueFiles(const QStringList &dirs, const QStringList &nameFilters = {});
}

#endif
