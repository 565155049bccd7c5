/*
 * Looks up a JSON key by the default locale, from the most specific translation to the plain key;
 * the string reader builds on the value reader and adds a type check.
 */
#include "zjsonutils.h"

#include <QJsonObject>
#include <QLocale>

QJsonValue ZJsonUtils::readTranslatedValue(const QJsonObject &jo, const QString &key, const QJsonValue &defaultValue)
{
    // The C locale names no language, so only the plain key applies there.
    const QString locale = QLocale().name();
    if (locale != QLatin1String("C")) {
        auto it = jo.constFind(key + QLatin1Char('[') + locale + QLatin1Char(']'));
        // Presence decides, not content: a translation that is present but null still wins over
        // the plain key.
        if (it != jo.constEnd()) {
            return it.value();
        }
        const int underscore = locale.indexOf(QLatin1Char('_'));
        // For "de_DE" the underscore is at 2, so left(2) gives "de".
        if (underscore > 0) {
            it = jo.constFind(key + QLatin1Char('[') + locale.left(underscore) + QLatin1Char(']'));
            if (it != jo.constEnd()) {
                return it.value();
            }
        }
    }
    const auto it = jo.constFind(key);
    return it != jo.constEnd() ? it.value() : defaultValue;
}

QString ZJsonUtils::readTranslatedString(const QJsonObject &jo, const QString &key, const QString &defaultValue)
{
    // A translation that is not a string yields defaultValue; the plain key is not tried again.
    const QJsonValue value = readTranslatedValue(jo, key);
    return value.isString() ? value.toString() : defaultValue;
}
