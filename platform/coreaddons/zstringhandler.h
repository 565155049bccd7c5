#ifndef ZSTRINGHANDLER_H
#define ZSTRINGHANDLER_H

#include "brix5coreaddons_export.h"

#include <QString>

/**
 * Shortening of texts for labels and messages. The result is never longer
 * than the limit; "..." marks what was taken out, and a surrogate pair is
 * never split. A text within the limit comes back unchanged.
 */
namespace ZStringHandler
{
/** Keeps the start and the end of @p text, dropping its middle. */
BRIX5COREADDONS_EXPORT QString csqueeze(const QString &text, int maxlen = 40);
/** Keeps the end of @p text. */
BRIX5COREADDONS_EXPORT QString lsqueeze(const QString &text, int maxlen = 40);
/** Keeps the start of @p text. */
BRIX5COREADDONS_EXPORT QString rsqueeze(const QString &text, int maxlen = 40);
}

#endif
