#ifndef ZJSONUTILS_H
#define ZJSONUTILS_H

#include "brix5coreaddons_export.h"

#include <QJsonValue>

class QJsonObject;
class QString;

/**
 * Readers for plug-in and desktop metadata written as JSON, where a
 * translated value sits beside the plain one under "Key[locale]".
 */
namespace ZJsonUtils
{
/**
 * The value of @p key in @p jo for the default locale: "Key[de_DE]" for a
 * German-in-Germany locale, then "Key[de]", then "Key" itself; @p defaultValue
 * when none of them is present.
 */
BRIX5COREADDONS_EXPORT QJsonValue readTranslatedValue(const QJsonObject &jo, const QString &key, const QJsonValue &defaultValue = QJsonValue());

/**
 * Like readTranslatedValue(), as a string: @p defaultValue when the key is
 * absent or the value found is not a string.
 */
BRIX5COREADDONS_EXPORT QString readTranslatedString(const QJsonObject &jo, const QString &key, const QString &defaultValue = QString());
}

#endif
