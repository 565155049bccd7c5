#include "zstringhandler.h"

namespace
{
const QLatin1String s_ellipsis("...");

// The length of a start of @p text that ends on a character boundary.
int startLength(const QString &text, int length)
{
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate()) {
        --length;
    }
    return length;
}

// The length of an end of @p text that begins on a character boundary.
int endLength(const QString &text, int length)
{
    const int from = text.size() - length;
    if (length > 0 && from > 0 && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate()) {
        --length;
    }
    return length;
}

// Too short a limit leaves no room for the ellipsis: then the text is cut.
bool tooShortForEllipsis(int maxlen)
{
    return maxlen <= s_ellipsis.size();
}
}

QString ZStringHandler::csqueeze(const QString &text, int maxlen)
{
    if (text.size() <= maxlen) {
        return text;
    }
    if (tooShortForEllipsis(maxlen)) {
        return text.left(startLength(text, qMax(0, maxlen)));
    }
    const int kept = maxlen - s_ellipsis.size();
    const int head = startLength(text, kept - kept / 2);
    const int tail = endLength(text, kept / 2);
    return text.left(head) + s_ellipsis + text.right(tail);
}

QString ZStringHandler::lsqueeze(const QString &text, int maxlen)
{
    if (text.size() <= maxlen) {
        return text;
    }
    if (tooShortForEllipsis(maxlen)) {
        return text.right(endLength(text, qMax(0, maxlen)));
    }
    return s_ellipsis + text.right(endLength(text, maxlen - s_ellipsis.size()));
}

QString ZStringHandler::rsqueeze(const QString &text, int maxlen)
{
    if (text.size() <= maxlen) {
        return text;
    }
    if (tooShortForEllipsis(maxlen)) {
        return text.left(startLength(text, qMax(0, maxlen)));
    }
    return text.left(startLength(text, maxlen - s_ellipsis.size())) + s_ellipsis;
}
