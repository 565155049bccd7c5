/*
 * Fills numbered placeholders into message texts and reduces marked-up texts to plain ones. For a
 * marked-up message the arguments pass through escapeMarkup(), then substitute(), then
 * removeMarkup(), which undoes the escaping; in that order, tags inside an argument survive as
 * text.
 */
#include "zlocalizedstring.h"

#include <QRegularExpression>

QString ZLocalizedString::substitute(const QString &text, const QStringList &arguments)
{
    // One pass, so that an argument containing "%2" is never substituted again.
    QString result;
    result.reserve(text.size() + 16);
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        // "%0", a percent sign at the end and one before a non-digit are ordinary text.
        if (c == QLatin1Char('%') && i + 1 < length && text.at(i + 1).isDigit() && text.at(i + 1) != QLatin1Char('0')) {
            int number = text.at(i + 1).digitValue();
            int end = i + 2;
            // A second digit counts only if that many arguments exist: with 3 arguments "%12" is
            // the first one followed by "2", with 12 it is the twelfth.
            if (end < length && text.at(end).isDigit() && number * 10 + text.at(end).digitValue() <= arguments.size()) {
                number = number * 10 + text.at(end).digitValue();
                ++end;
            }
            // A placeholder without an argument stays visible, such as "%5" when there are two.
            if (number <= arguments.size()) {
                result += arguments.at(number - 1);
                i = end - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString ZLocalizedString::removeMarkup(const QString &text)
{
    // The word boundary keeps "<b" from matching "<bar>"; tags not listed here stay in the text.
    static const QRegularExpression tags(QStringLiteral("<\\/?(filename|application|command|b|i|emphasis|strong|note|warning|nl|para|interface|resource|envar|icode|bcode|shortcut|message|numid|placeholder|email|link|title|subtitle)\\b[^>]*>"));
    QString marked = text;
    // Must come before the tag removal, whose pattern also matches "<nl/>" and would delete the
    // line break.
    marked.replace(QStringLiteral("<nl/>"), QStringLiteral("\n"));
    // Tags go before entities are decoded, so "&lt;b&gt;" ends up as a literal "<b>".
    marked.remove(tags);
    // One pass over the entities, so that an escaped "&amp;lt;" becomes
    // "&lt;" and never "<".
    static const struct {
        QLatin1String entity;
        QChar character;
    } entities[] = {
        {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},
        {QLatin1String("&amp;"), QLatin1Char('&')},
        {QLatin1String("&quot;"), QLatin1Char('"')},
        {QLatin1String("&apos;"), QLatin1Char('\'')},
    };
    QString plain;
    plain.reserve(marked.size());
    for (int i = 0; i < marked.size(); ++i) {
        if (marked.at(i) == QLatin1Char('&')) {
            bool decoded = false;
            for (const auto &entry : entities) {
                if (QStringView(marked).mid(i).startsWith(entry.entity)) {
                    plain += entry.character;
                    i += entry.entity.size() - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded) {
                continue;
            }
        }
        // Reached also for an ampersand that starts none of the listed entities, which is kept.
        plain += marked.at(i);
    }
    return plain;
}

// Works on each source character once, so the ampersands it inserts are not escaped again. Quotes
// can stay, as removeMarkup() leaves bare ones alone.
QString ZLocalizedString::escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            escaped += QLatin1String("&amp;");
        } else if (c == QLatin1Char('<')) {
            escaped += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            escaped += QLatin1String("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString ZLocalizedString::translationDomain()
{
    return QStringLiteral("vesk5");
}
