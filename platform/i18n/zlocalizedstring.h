#ifndef ZLOCALIZEDSTRING_H
#define ZLOCALIZEDSTRING_H

#include "brix5i18n_export.h"

#include <QString>
#include <QStringList>

/**
 * The translation layer. Texts stay in English: there are no catalogs on
 * this platform, so a message is its source text with %1... replaced.
 * The domain is recorded for completeness but selects nothing.
 */
namespace ZLocalizedString
{
/** Replaces %1, %2, ... (up to %99) in @p text, each occurrence, in one pass. */
BRIX5I18N_EXPORT QString substitute(const QString &text, const QStringList &arguments);
/** Turns the semantic markup of xi18n texts into plain text. */
BRIX5I18N_EXPORT QString removeMarkup(const QString &text);
/**
 * Escapes "&", "<" and ">" so that removeMarkup() gives @p text back
 * exactly: the arguments of a marked-up message are data, not markup.
 */
BRIX5I18N_EXPORT QString escapeMarkup(const QString &text);
/** The translation domain: "vesk5". */
BRIX5I18N_EXPORT QString translationDomain();
}

namespace ZI18nPrivate
{
inline QString toArg(const QString &value)
{
    return value;
}
inline QString toArg(const char *value)
{
    return QString::fromUtf8(value);
}
inline QString toArg(QChar value)
{
    return QString(value);
}
inline QString toArg(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString toArg(double value)
{
    return QString::number(value);
}
template<typename T>
inline QString toArg(T value)
{
    return QString::number(value);
}

inline void collect(QStringList &)
{
}
template<typename T, typename... Rest>
inline void collect(QStringList &list, const T &first, const Rest &...rest)
{
    list.append(toArg(first));
    collect(list, rest...);
}

template<typename... Args>
inline QString format(const char *text, const Args &...args)
{
    QStringList list;
    collect(list, args...);
    return ZLocalizedString::substitute(QString::fromUtf8(text), list);
}

// The arguments of a marked-up message are escaped before they go in, so
// that a file name holding "<nl/>" or "&amp;" shows as it is.
template<typename... Args>
inline QString formatMarkup(const char *text, const Args &...args)
{
    QStringList list;
    collect(list, args...);
    for (QString &argument : list) {
        argument = ZLocalizedString::escapeMarkup(argument);
    }
    return ZLocalizedString::removeMarkup(ZLocalizedString::substitute(QString::fromUtf8(text), list));
}

template<typename N>
inline qlonglong plural(N n)
{
    return static_cast<qlonglong>(n);
}
}

/** A translated message with %1... arguments. */
template<typename... Args>
inline QString i18n(const char *text, const Args &...args)
{
    return ZI18nPrivate::format(text, args...);
}

/** A translated message with a context for translators. */
template<typename... Args>
inline QString i18nc(const char *context, const char *text, const Args &...args)
{
    Q_UNUSED(context);
    return ZI18nPrivate::format(text, args...);
}

/** A plural message: the first argument is the count and becomes %1. */
template<typename N, typename... Args>
inline QString i18np(const char *singular, const char *plural, N n, const Args &...args)
{
    return ZI18nPrivate::format(ZI18nPrivate::plural(n) == 1 ? singular : plural, n, args...);
}

/** A plural message with a context. */
template<typename N, typename... Args>
inline QString i18ncp(const char *context, const char *singular, const char *plural, N n, const Args &...args)
{
    Q_UNUSED(context);
    return i18np(singular, plural, n, args...);
}

/** A message with semantic markup (<filename>, <b>, ...), rendered as plain text. */
template<typename... Args>
inline QString xi18n(const char *text, const Args &...args)
{
    return ZI18nPrivate::formatMarkup(text, args...);
}

/** A marked-up message with a context. */
template<typename... Args>
inline QString xi18nc(const char *context, const char *text, const Args &...args)
{
    Q_UNUSED(context);
    return xi18n(text, args...);
}

/** A marked-up plural message with a context. */
template<typename N, typename... Args>
inline QString xi18ncp(const char *context, const char *singular, const char *plural, N n, const Args &...args)
{
    Q_UNUSED(context);
    return ZI18nPrivate::formatMarkup(ZI18nPrivate::plural(n) == 1 ? singular : plural, n, args...);
}

/** Marks a text for translation without translating it (used in tables). */
#define I18N_NOOP(text) text
#define I18NC_NOOP(context, text) context, text

#endif
