/*
 * Turns a command line into words and words back into a line, without running a shell. splitArgs()
 * makes one pass over the text with an index and a word under construction; it hands $'...' to
 * readAnsiQuoted() and a leading tilde to tildeExpand(). quoteArg() works the other way and uses
 * single quotes unless every character stands for itself, so splitArgs() reads its result back as
 * the same word. The tilde functions get home folders from QDir and ZUser. No state outlives a
 * call.
 */
#include "zshell.h"
#include "zuser.h"

#include <QDir>

#include <cstring>

namespace
{
bool isBlank(QChar c)
{
    // A carriage return is no blank, so it stays part of the word it touches.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Unquoted, these make the shell do more than split words. ']' and '}'
// mean nothing without their openers, which are listed.
bool isMeta(QChar c)
{
    // '$' is left out because splitArgs() must first tell $'...' and $"..." from an expansion.
    switch (c.unicode()) {
    case '|':
    case '&':
    case ';':
    case '<':
    case '>':
    case '(':
    case ')':
    case '{':
    case '`':
    case '*':
    case '?':
    case '[':
        return true;
    default:
        return false;
    }
}

bool isUserNameChar(QChar c)
{
    // A quote or backslash ends the name, which keeps splitArgs() from expanding a partly quoted
    // "~name".
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// "NAME=value" in front of the command word is a variable assignment to the
// shell, not a word of the command, so such a word must be quoted to reach
// the program as it is.
bool looksLikeAssignment(const QString &arg)
{
    const int equals = arg.indexOf(QLatin1Char('='));
    // Covers both a missing '=' (-1) and an empty name (0), as in "=x".
    if (equals <= 0) {
        return false;
    }
    for (int i = 0; i < equals; ++i) {
        const ushort u = arg.at(i).unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
        // A digit counts only after the first character: "A1=x" is an assignment, "1A=x" is not.
        if (!letter && (i == 0 || u < '0' || u > '9')) {
            return false;
        }
    }
    return true;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    // Lets the digit loop in readAnsiQuoted() stop on the same function that gives it the value.
    return -1;
}

// Reads $'...' starting at the opening quote; answers the index after the
// closing quote, or -1 when it is missing.
int readAnsiQuoted(const QString &cmd, int i, QString &word)
{
    const int n = cmd.size();
    // Decoded text is appended to the caller's word, so a$'\t'b stays one word with a tab inside.
    ++i;
    while (i < n) {
        const QChar c = cmd.at(i);
        if (c == QLatin1Char('\'')) {
            return i + 1;
        }
        if (c != QLatin1Char('\\')) {
            word += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            return -1;
        }
        const QChar e = cmd.at(i + 1);
        // Steps over the backslash and the letter before decoding, so that numeric escapes start
        // reading at their first digit.
        i += 2;
        switch (e.unicode()) {
        case 'n':
            word += QLatin1Char('\n');
            break;
        case 't':
            word += QLatin1Char('\t');
            break;
        case 'r':
            word += QLatin1Char('\r');
            break;
        case 'a':
            word += QLatin1Char('\a');
            break;
        case 'b':
            word += QLatin1Char('\b');
            break;
        case 'e':
        case 'E':
            word += QChar(0x1b);
            break;
        case 'f':
            word += QLatin1Char('\f');
            break;
        case 'v':
            word += QLatin1Char('\v');
            break;
        case '\\':
        case '\'':
        case '"':
        case '?':
            word += e;
            break;
        case 'x':
        case 'u':
        case 'U': {
            // The limit ends the number even when more hex digits follow: \x414 is \x41 ("A") and
            // then a plain "4". Eight digits still fit the 32-bit value.
            const int maxDigits = e == QLatin1Char('x') ? 2 : e == QLatin1Char('u') ? 4 : 8;
            uint value = 0;
            int digits = 0;
            while (digits < maxDigits && i < n && hexValue(cmd.at(i)) >= 0) {
                value = value * 16 + uint(hexValue(cmd.at(i)));
                ++digits;
                ++i;
            }
            // Without digits the escape stays as written: \xg gives those same three characters.
            if (digits == 0) {
                word += QLatin1Char('\\');
                word += e;
            } else if (e == QLatin1Char('x')) {
                word += QChar(ushort(value));
            } else if (value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                // Values above 0xFFFF become a surrogate pair here. Surrogates and values past
                // 0x10FFFF never get this far and add nothing to the word.
                const char32_t code = value;
                word += QString::fromUcs4(&code, 1);
            }
            break;
        }
        default:
            if (e.unicode() >= '0' && e.unicode() <= '7') {
                uint value = e.unicode() - '0';
                // The first digit is already in value, so at most two more follow: \101 gives 1,
                // 8, then 65, which is "A".
                for (int digits = 1; digits < 3 && i < n && cmd.at(i).unicode() >= '0' && cmd.at(i).unicode() <= '7'; ++digits, ++i) {
                    value = value * 8 + (cmd.at(i).unicode() - '0');
                }
                // Three octal digits can exceed a byte: \777 is 511 and is reduced to 255.
                word += QChar(ushort(value & 0xff));
            } else {
                // Unknown escapes stay as written, as the shell leaves them.
                word += QLatin1Char('\\');
                word += e;
            }
        }
    }
    return -1;
}
}

// Quotes do not end a word, only unquoted blanks do: a"b c"d is the single word "ab cd". Each
// branch must advance the index past what it consumed or return, or the loop would not end.
QStringList ZShell::splitArgs(const QString &cmd, Options flags, Errors *err)
{
    const bool abortOnMeta = flags & AbortOnMeta;
    QStringList args;
    QString word;
    // Kept apart from word being empty, because '' and "" start a word that has no characters and
    // must still be appended.
    bool inWord = false;

    auto fail = [err](Errors why) {
        if (err) {
            *err = why;
        }
        // Words read before the error are dropped, so the caller never gets part of a command.
        return QStringList();
    };

    const int n = cmd.size();
    int i = 0;
    while (i < n) {
        const QChar c = cmd.at(i);
        // Must come before the blank test, which would take the newline for a separator or refuse
        // it. "ab", backslash, newline, "cd" gives "abcd", and between words the pair starts none.
        if (c == QLatin1Char('\\') && i + 1 < n && cmd.at(i + 1) == QLatin1Char('\n')) {
            i += 2;
            continue;
        }
        if (isBlank(c)) {
            // To a shell an unquoted newline ends the command, which a word list cannot express.
            if (c == QLatin1Char('\n') && abortOnMeta) {
                return fail(FoundMeta);
            }
            if (inWord) {
                args.append(word);
                word.clear();
                inWord = false;
            }
            ++i;
            continue;
        }

        // '#' and '~' are special only as a word's first character; in a#b or a~b they are plain
        // text.
        if (!inWord) {
            inWord = true;
            if (c == QLatin1Char('#') && abortOnMeta) {
                return fail(FoundMeta);
            }
            if (c == QLatin1Char('~')) {
                if (flags & TildeExpand) {
                    int j = i + 1;
                    while (j < n && isUserNameChar(cmd.at(j))) {
                        ++j;
                    }
                    // The name must run up to a slash, a blank or the end. "~ann/x" is expanded,
                    // while ~ann"x" keeps its tilde.
                    if (j == n || cmd.at(j) == QLatin1Char('/') || isBlank(cmd.at(j))) {
                        word += tildeExpand(cmd.mid(i, j - i));
                        // Continues behind the name in the same word. The home folder itself is
                        // not scanned, so a blank in it does not split the word.
                        i = j;
                        continue;
                    }
                } else if (abortOnMeta) {
                    return fail(FoundMeta);
                }
            }
        }

        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n) {
                return fail(BadQuoting);
            }
            word += cmd.at(i + 1);
            i += 2;
        } else if (c == QLatin1Char('\'')) {
            // No escapes exist inside '...', so the next single quote is the closing one.
            const int close = cmd.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0) {
                return fail(BadQuoting);
            }
            word += cmd.midRef(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == QLatin1Char('"') || (c == QLatin1Char('$') && i + 1 < n && cmd.at(i + 1) == QLatin1Char('"'))) {
            // $"..." is a translatable string to the shell; without catalogs it reads as "...".
            i += c == QLatin1Char('$') ? 2 : 1;
            bool closed = false;
            while (i < n) {
                const QChar q = cmd.at(i);
                if (q == QLatin1Char('"')) {
                    closed = true;
                    ++i;
                    break;
                }
                if (q == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = cmd.at(i + 1);
                    if (e == QLatin1Char('\n')) {
                        i += 2;
                        continue;
                    }
                    // Before any other character the backslash is kept: "a\b" in double quotes
                    // yields all three characters.
                    if (e == QLatin1Char('$') || e == QLatin1Char('`') || e == QLatin1Char('"') || e == QLatin1Char('\\')) {
                        word += e;
                        i += 2;
                        continue;
                    }
                } else if ((q == QLatin1Char('$') || q == QLatin1Char('`')) && abortOnMeta) {
                    return fail(FoundMeta);
                }
                word += q;
                ++i;
            }
            if (!closed) {
                return fail(BadQuoting);
            }
        } else if (c == QLatin1Char('$') && i + 1 < n && cmd.at(i + 1) == QLatin1Char('\'')) {
            i = readAnsiQuoted(cmd, i + 1, word);
            if (i < 0) {
                return fail(BadQuoting);
            }
        } else if (abortOnMeta && (c == QLatin1Char('$') || isMeta(c))) {
            // Checked after the $ quoting forms above. Without AbortOnMeta these characters fall
            // through to the next branch and are literal.
            return fail(FoundMeta);
        } else {
            word += c;
            ++i;
        }
    }
    // The last word has no blank behind it to end it.
    if (inWord) {
        args.append(word);
    }
    if (err) {
        *err = NoError;
    }
    return args;
}

QString ZShell::quoteArg(const QString &arg)
{
    if (arg.isEmpty()) {
        return QStringLiteral("''");
    }
    bool plain = true;
    // Works from a list of accepted characters, so one not thought of here gets quoted. The test
    // for zero is needed because strchr() would match the string's terminator.
    for (const QChar c : arg) {
        const ushort u = c.unicode();
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || (u >= 0x80 && c.isLetterOrNumber())
            || (u && u < 0x80 && strchr("_-.,/:@%+=^", char(u)));
        if (!safe) {
            plain = false;
            break;
        }
    }
    if (plain && !looksLikeAssignment(arg)) {
        return arg;
    }
    QString quoted = arg;
    // A single quote cannot be escaped inside '...', so it closes the quotes, adds an escaped one
    // and reopens them: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ZShell::joinArgs(const QStringList &args)
{
    QString line;
    for (const QString &arg : args) {
        // Works as the test for the first word because quoteArg() never returns an empty string.
        if (!line.isEmpty()) {
            line += QLatin1Char(' ');
        }
        line += quoteArg(arg);
    }
    return line;
}

QString ZShell::tildeExpand(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~'))) {
        return path;
    }
    int end = path.indexOf(QLatin1Char('/'));
    if (end < 0) {
        end = path.size();
    }
    QString home;
    // Only the tilde stands before the slash or the end. For "~ann/x", end is 4 and the name is
    // the three characters from index 1.
    if (end == 1) {
        home = QDir::homePath();
    } else {
        const ZUser user(path.mid(1, end - 1));
        if (!user.isValid()) {
            return path;
        }
        home = user.homeDir();
    }
    // The rest keeps its leading slash, so none is added.
    return home + path.midRef(end);
}

QString ZShell::tildeCollapse(const QString &path)
{
    const QString home = QDir::homePath();
    // With "/" as the home folder every absolute path would match.
    if (home.isEmpty() || home == QLatin1String("/") || !path.startsWith(home)) {
        return path;
    }
    if (path.size() == home.size()) {
        return QStringLiteral("~");
    }
    // The character after the prefix decides: with home "/home/ann", index 9 of "/home/annex" is
    // "e", so the path is no match.
    if (path.at(home.size()) == QLatin1Char('/')) {
        return QLatin1Char('~') + path.midRef(home.size());
    }
    return path;
}
