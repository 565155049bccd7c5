#ifndef ZMESSAGETEXT_P_H
#define ZMESSAGETEXT_P_H

#include <QString>
#include <Qt>

namespace ZMessageText
{
/**
 * Rich text only for a text that says so: automatic detection would render
 * a file name such as "<b>x</b>" as markup.
 */
inline Qt::TextFormat formatOf(const QString &text)
{
    return text.startsWith(QLatin1String("<qt>"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("<html>"), Qt::CaseInsensitive)
        ? Qt::RichText
        : Qt::PlainText;
}
}

#endif
