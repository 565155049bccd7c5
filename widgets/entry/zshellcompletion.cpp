/*
 * Completes the last word of a command line by handing it to the URL completion and putting the
 * rest of the line back in front of the result. makeCompletion() cuts the line with splitLine(),
 * strips the quotes with removeQuoting() and picks program or file completion before calling the
 * base class. The postProcess overrides then quote the matches and prepend the line front saved in
 * the private object. That state belongs to the latest makeCompletion() call, so matches are to be
 * read before the next one.
 */
#include "zshellcompletion.h"

#include <zcompletionmatches.h>

class ZShellCompletionPrivate
{
public:
    QString lineFront;
    QString wordToComplete;
};

namespace
{
const QChar WordSeparator = QLatin1Char(' ');
const QChar DoubleQuote = QLatin1Char('"');
const QChar SingleQuote = QLatin1Char('\'');
const QChar EscapeCharacter = QLatin1Char('\\');

// Characters that mean nothing to the shell anywhere in a word. Anything
// else (blanks, quotes, $, `, globbing, ~, #, =, control characters)
// makes the match go in quotes.
bool isPlain(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
        return true;
    }
    // Beyond ASCII, letters and digits are plain; other characters, such as a no-break space,
    // force quotes.
    if (u >= 0x80) {
        return c.isLetterOrNumber();
    }
    switch (u) {
    case '_':
    case '-':
    case '.':
    case ',':
    case '/':
    case ':':
    case '@':
    case '%':
    case '+':
        return true;
    default:
        return false;
    }
}
}

ZShellCompletion::ZShellCompletion()
    : ZUrlCompletion(FileCompletion)
    , d(new ZShellCompletionPrivate)
{
}

ZShellCompletion::~ZShellCompletion() = default;

QString ZShellCompletion::makeCompletion(const QString &text)
{
    QString lastWord;
    splitLine(text, &d->lineFront, &lastWord);
    d->wordToComplete = removeQuoting(lastWord);
    // With "ls fo" the front is "ls " and holds a blank, so files are completed; with "ls" it is
    // empty and programs are. The mode must be set before the base call, which picks the lookup by
    // it.
    setMode(d->lineFront.contains(WordSeparator) ? FileCompletion : ExecutableCompletion);
    return ZUrlCompletion::makeCompletion(d->wordToComplete);
}

void ZShellCompletion::splitLine(const QString &text, QString *lineFront, QString *lastWord)
{
    bool escaped = false;
    bool inQuote = false;
    QChar quote;
    // -1 means no break yet: left(0) then gives an empty front and mid(0) the whole text.
    int lastBreak = -1;
    const int size = text.size();
    for (int pos = 0; pos < size; ++pos) {
        const QChar c = text.at(pos);
        if (escaped) {
            escaped = false;
        } else if (inQuote) {
            if (c == quote) {
                inQuote = false;
            } else if (c == EscapeCharacter) {
                escaped = true;
            }
        } else if (c == DoubleQuote || c == SingleQuote) {
            inQuote = true;
            quote = c;
        } else if (c == EscapeCharacter) {
            escaped = true;
        } else if (c == WordSeparator) {
            // A run of blanks is one break: in "cp  a" it ends at position 3, so the front is "cp
            // " and the word "a".
            int runEnd = pos;
            while (runEnd + 1 < size && text.at(runEnd + 1) == WordSeparator) {
                ++runEnd;
            }
            if (runEnd == size - 1) {
                // Trailing blanks break no word.
                break;
            }
            lastBreak = runEnd;
            pos = runEnd;
        }
    }
    *lineFront = text.left(lastBreak + 1);
    *lastWord = text.mid(lastBreak + 1);
}

QString ZShellCompletion::removeQuoting(const QString &word)
{
    QString result;
    result.reserve(word.size());
    bool escaped = false;
    bool inQuote = false;
    QChar quote;
    for (const QChar c : word) {
        if (escaped) {
            escaped = false;
            // A quote sign after a backslash is part of the name and opens or closes nothing.
            result += c;
        } else if (inQuote && c == quote) {
            inQuote = false;
        } else if (!inQuote && (c == DoubleQuote || c == SingleQuote)) {
            inQuote = true;
            quote = c;
        } else if (c == EscapeCharacter) {
            result += c;
            escaped = true;
        } else {
            result += c;
        }
    }
    return result;
}

QString ZShellCompletion::quoteMatch(const QString &match, bool skipLast)
{
    bool plain = true;
    for (const QChar c : match) {
        if (!isPlain(c)) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return match;
    }
    // Inside double quotes the shell still expands $ and `; a backslash
    // keeps those (and " and \ themselves) literal.
    const int quoted = skipLast && !match.isEmpty() ? match.size() - 1 : match.size();
    QString result;
    result.reserve(match.size() + 8);
    result += DoubleQuote;
    for (int i = 0; i < quoted; ++i) {
        const QChar c = match.at(i);
        if (c == QLatin1Char('$') || c == QLatin1Char('`') || c == DoubleQuote || c == EscapeCharacter) {
            result += EscapeCharacter;
        }
        result += c;
    }
    result += DoubleQuote;
    // For "my dir/" with skipLast, quoted is 6, so the slash lands behind the closing quote and
    // typing can go on below the folder.
    result += match.midRef(quoted);
    return result;
}

void ZShellCompletion::postProcessMatch(QString *match) const
{
    // The base call comes first: it may append the "/" that decides skipLast, and it tests how the
    // match begins, which the line front would hide.
    ZUrlCompletion::postProcessMatch(match);
    // Null stays null; with the front added, a missing match would look like a completion.
    if (match->isNull()) {
        return;
    }
    *match = d->lineFront + quoteMatch(*match, match->endsWith(QLatin1Char('/')));
}

void ZShellCompletion::postProcessMatches(QStringList *matches) const
{
    ZUrlCompletion::postProcessMatches(matches);
    for (QString &match : *matches) {
        if (!match.isNull()) {
            match = d->lineFront + quoteMatch(match, match.endsWith(QLatin1Char('/')));
        }
    }
}

void ZShellCompletion::postProcessMatches(ZCompletionMatches *matches) const
{
    ZUrlCompletion::postProcessMatches(matches);
    for (ZCompletionMatches::Entry &entry : *matches) {
        if (!entry.second.isNull()) {
            entry.second = d->lineFront + quoteMatch(entry.second, entry.second.endsWith(QLatin1Char('/')));
        }
    }
}
