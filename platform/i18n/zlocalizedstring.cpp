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
        if (c == QLatin1Char('%') && i + 1 < length && text.at(i + 1).isDigit() && text.at(i + 1) != QLatin1Char('0')) {
            int number = text.at(i + 1).digitValue();
            int end = i + 2;
            if (end < length && text.at(end).isDigit() && number * 10 + text.at(end).digitValue() <= arguments.size()) {
                number = number * 10 + text.at(end).digitValue();
                ++end;
            }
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
    static const QRegularExpression tags(QStringLiteral("<\\/?(filename|application|command|b|i|emphasis|strong|note|warning|nl|para|interface|resource|envar|icode|bcode|shortcut|message|numid|placeholder|email|link|title|subtitle)\\b[^>]*>"));
    QString plain = text;
    plain.replace(QStringLiteral("<nl/>"), QStringLiteral("\n"));
    plain.remove(tags);
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return plain;
}

QString ZLocalizedString::translationDomain()
{
    return QStringLiteral("vesk5");
}
