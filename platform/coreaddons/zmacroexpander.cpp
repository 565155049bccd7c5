#include "zmacroexpander.h"
#include "zshell.h"

#include <cstring>
#include <memory>
#include <vector>

class ZMacroExpanderBasePrivate
{
public:
    QChar escapeChar;
};

namespace
{
/**
 * How a POSIX shell reads a command line, one character at a time, as far
 * as quoting goes: which quotes, substitutions and comments are open.
 *
 * The value of each word (its text after quote removal) is followed a
 * second time, by an inner context, as a shell would read it that got the
 * word as its command line (as "sh -c '...'" does), so that a macro inside
 * quotes can be quoted for both readings. Backquotes get an inner context
 * for the command line they run.
 */
class ShellContext
{
public:
    explicit ShellContext(int depth = 0)
        : m_depth(depth)
    {
    }

    void feed(QChar c);
    /** The words as text that this shell reads back as exactly these words. */
    bool quote(const QStringList &words, QString *text) const;
    /** Takes note that text made by quote() was put in. */
    void noteExpansion();
    /** Nothing is left open that the shell would complain about. */
    bool balanced() const;

private:
    enum Kind { DollarParen, Arith, Brace, Backquote, Single, Double, Comment };
    enum Pending { None, Dollar, DollarParenOpen, Less };
    // Readings within readings are followed this deep: a line for a shell
    // that runs a line for a shell that runs a line.
    static constexpr int s_maxDepth = 3;

    // The word being read at one level of plain text (the line itself, or
    // the inside of a $(...)).
    struct Word {
        std::unique_ptr<ShellContext> value;
        // Quoted or escaped text is part of it: a shell may read the word
        // as a command line, which plain quoting does not cover.
        bool quoted = false;
        // Its value is not known (an expansion, ${...}).
        bool unknown = false;

        // Null past the depth that is followed; the value is unknown then.
        ShellContext *inner(int depth)
        {
            if (!value && !unknown) {
                if (depth + 1 > s_maxDepth) {
                    unknown = true;
                } else {
                    value = std::make_unique<ShellContext>(depth + 1);
                }
            }
            return unknown ? nullptr : value.get();
        }
        void reset()
        {
            value.reset();
            quoted = false;
            unknown = false;
        }
    };

    struct Frame {
        Kind kind;
        int depth = 0;
        bool unquotable = false; // backquotes inside "...": their escaping is unspecified
        std::unique_ptr<ShellContext> command; // what backquotes run
        Word word; // the current word inside $(...)
    };

    bool plainLevel() const
    {
        return m_frames.empty() || m_frames.back().kind == DollarParen || m_frames.back().kind == Arith || m_frames.back().kind == Brace;
    }
    Word &word();
    const Word &word() const;
    void push(Kind kind, int depth = 0);
    void pop();
    bool takePending(QChar c);
    void feedPlain(QChar c);
    void feedBackquote(QChar c);
    void feedWord(QChar c);

    const int m_depth;
    std::vector<Frame> m_frames;
    Word m_word;
    Pending m_pending = None;
    bool m_escaped = false;
    bool m_wordStart = true;
    bool m_wordStartBeforeEscape = true;
    bool m_hereDocPending = false;
    // After a here-document opens or "$'" (read differently by different
    // shells) the reading of the rest is not known.
    bool m_unreliable = false;
};

// The word of the nearest level of plain text.
ShellContext::Word &ShellContext::word()
{
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        if (it->kind == DollarParen) {
            return it->word;
        }
    }
    return m_word;
}

const ShellContext::Word &ShellContext::word() const
{
    return const_cast<ShellContext *>(this)->word();
}

void ShellContext::push(Kind kind, int depth)
{
    Frame frame;
    frame.kind = kind;
    frame.depth = depth;
    if (kind == Backquote && m_depth < s_maxDepth) {
        frame.command = std::make_unique<ShellContext>(m_depth + 1);
    }
    if (kind == Single || kind == Double) {
        word().quoted = true;
    } else if (kind == Brace || kind == Arith) {
        word().unknown = true;
    }
    m_frames.push_back(std::move(frame));
    m_wordStart = kind == DollarParen;
}

void ShellContext::feedWord(QChar c)
{
    if (ShellContext *value = word().inner(m_depth)) {
        value->feed(c);
    }
}

void ShellContext::pop()
{
    const Kind kind = m_frames.back().kind;
    m_frames.pop_back();
    m_wordStart = false;
    // What a substitution gives becomes text of the word: a shell that
    // reads the word as a command line may read anything there, even the
    // start of a comment when it is empty.
    if (kind == DollarParen || kind == Arith || kind == Backquote) {
        word().unknown = true;
    }
}

// Handles the character after "$", "$(" or "<"; true when it was used up.
bool ShellContext::takePending(QChar c)
{
    const Pending pending = m_pending;
    m_pending = None;
    const bool inDouble = !m_frames.empty() && m_frames.back().kind == Double;
    switch (pending) {
    case None:
        return false;
    case Dollar:
        if (c == QLatin1Char('(')) {
            m_pending = DollarParenOpen;
            return true;
        }
        if (c == QLatin1Char('{')) {
            push(Brace, 1);
            return true;
        }
        if (c == QLatin1Char('\'') && !inDouble) {
            m_unreliable = true;
            return true;
        }
        // A parameter's value is as unknown as a substitution's. A special
        // one is used up here: "$$(" is the process id and a parenthesis.
        if (c.unicode() && c.unicode() < 0x80 && strchr("$?!#*@-0123456789", char(c.unicode()))) {
            word().unknown = true;
            return true;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            word().unknown = true;
            return false;
        }
        feedWord(QLatin1Char('$'));
        return false;
    case DollarParenOpen:
        if (c == QLatin1Char('(')) {
            push(Arith, 2);
            return true;
        }
        push(DollarParen, 1);
        return false;
    case Less:
        if (c == QLatin1Char('<')) {
            m_hereDocPending = true;
        }
        return false;
    }
    return false;
}

void ShellContext::feed(QChar c)
{
    if (m_unreliable || takePending(c)) {
        return;
    }
    if (plainLevel()) {
        feedPlain(c);
        return;
    }
    const ushort u = c.unicode();
    switch (m_frames.back().kind) {
    case Comment:
        if (u == '\n') {
            m_frames.pop_back();
            m_wordStart = true;
            if (m_hereDocPending) {
                m_unreliable = true;
            }
        }
        return;
    case Single:
        if (u == '\'') {
            pop();
        } else {
            feedWord(c);
        }
        return;
    case Double:
        if (m_escaped) {
            m_escaped = false;
            if (u == '$' || u == '`' || u == '"' || u == '\\') {
                feedWord(c);
            } else if (u != '\n') {
                feedWord(QLatin1Char('\\'));
                feedWord(c);
            }
        } else if (u == '\\') {
            m_escaped = true;
        } else if (u == '"') {
            pop();
        } else if (u == '$') {
            m_pending = Dollar;
        } else if (u == '`') {
            push(Backquote);
            m_frames.back().unquotable = true;
        } else {
            feedWord(c);
        }
        return;
    case Backquote:
        feedBackquote(c);
        return;
    default:
        return;
    }
}

void ShellContext::feedBackquote(QChar c)
{
    ShellContext *command = m_frames.back().command.get();
    const ushort u = c.unicode();
    if (m_escaped) {
        m_escaped = false;
        if (command && u != '$' && u != '`' && u != '\\') {
            command->feed(QLatin1Char('\\'));
        }
        if (command) {
            command->feed(c);
        }
    } else if (u == '\\') {
        m_escaped = true;
    } else if (u == '`') {
        pop();
    } else if (command) {
        command->feed(c);
    }
}

void ShellContext::feedPlain(QChar c)
{
    const bool plain = m_frames.empty();
    const Kind kind = plain ? DollarParen : m_frames.back().kind;
    // Inside ${...} and $((...)) the word's value is not followed.
    const bool wordLevel = kind == DollarParen;
    Word &current = word();
    if (m_escaped) {
        m_escaped = false;
        if (c == QLatin1Char('\n')) {
            // A line continuation vanishes: a "#" after it may still start a comment.
            m_wordStart = m_wordStartBeforeEscape;
            return;
        }
        m_wordStart = false;
        if (wordLevel) {
            current.quoted = true;
            feedWord(c);
        }
        return;
    }
    const ushort u = c.unicode();
    switch (u) {
    case '\\':
        m_escaped = true;
        m_wordStartBeforeEscape = m_wordStart;
        m_wordStart = false;
        return;
    case '\'':
        push(Single);
        return;
    case '"':
        push(Double);
        return;
    case '`':
        push(Backquote);
        return;
    case '$':
        m_pending = Dollar;
        m_wordStart = false;
        return;
    case '#':
        if (m_wordStart && kind == DollarParen) {
            push(Comment);
            return;
        }
        break;
    case '(':
    case ')':
        if (!plain && (kind == DollarParen || kind == Arith)) {
            Frame &frame = m_frames.back();
            frame.depth += u == '(' ? 1 : -1;
            if (frame.depth == 0) {
                pop();
                return;
            }
        }
        if (wordLevel) {
            current.reset();
        }
        m_wordStart = true;
        return;
    case '{':
    case '}':
        if (!plain && kind == Brace) {
            Frame &frame = m_frames.back();
            frame.depth += u == '{' ? 1 : -1;
            if (frame.depth == 0) {
                pop();
                return;
            }
        }
        break;
    case '<':
        m_pending = Less;
        if (wordLevel) {
            current.reset();
        }
        m_wordStart = true;
        return;
    case '\n':
        if (m_hereDocPending) {
            m_unreliable = true;
        }
        Q_FALLTHROUGH();
    case ' ':
    case '\t':
    case ';':
    case '&':
    case '|':
    case '>':
        if (wordLevel) {
            current.reset();
        }
        m_wordStart = true;
        return;
    default:
        break;
    }
    m_wordStart = false;
    if (wordLevel) {
        feedWord(c);
    }
}

bool ShellContext::quote(const QStringList &words, QString *text) const
{
    if (m_unreliable || m_escaped || (m_pending != None && m_pending != Less)) {
        return false;
    }
    // The output of a substitution inside "..." becomes text that a shell
    // reading the string as a command line parses: no quoting covers that.
    bool inSubstitution = false;
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        if (it->kind == Double && inSubstitution) {
            return false;
        }
        inSubstitution = inSubstitution || it->kind == DollarParen || it->kind == Backquote;
    }
    const Kind kind = m_frames.empty() ? DollarParen : m_frames.back().kind;
    if (kind == DollarParen) {
        // Glued to quoted or escaped text, the word may be a command line
        // for another shell, whose reading plain quoting does not cover.
        if (word().quoted) {
            return false;
        }
        *text = ZShell::joinArgs(words);
        return true;
    }
    if (kind != Single && kind != Double && kind != Backquote) {
        return false; // a comment, ${...}, $((...))
    }
    const Frame &frame = m_frames.back();
    QString inner;
    if (kind == Backquote) {
        if (frame.unquotable || !frame.command || !frame.command->quote(words, &inner)) {
            return false;
        }
    } else {
        const Word &current = word();
        if (current.unknown) {
            return false;
        }
        if (!current.value) {
            inner = ZShell::joinArgs(words); // nothing before it in the word
        } else if (!current.value->quote(words, &inner)) {
            return false;
        }
    }
    text->clear();
    text->reserve(inner.size() + 8);
    for (const QChar c : qAsConst(inner)) {
        const ushort u = c.unicode();
        if (kind == Single) {
            if (u == '\'') {
                *text += QLatin1String("'\\''");
                continue;
            }
        } else if (kind == Double) {
            if (u == '\\' || u == '$' || u == '`' || u == '"') {
                *text += QLatin1Char('\\');
            }
        } else if (u == '\\' || u == '$' || u == '`') { // backquotes
            *text += QLatin1Char('\\');
        }
        *text += c;
    }
    return true;
}

void ShellContext::noteExpansion()
{
    m_wordStart = false;
    const Kind kind = m_frames.empty() ? DollarParen : m_frames.back().kind;
    if (kind == DollarParen) {
        word().unknown = true;
    } else if (kind == Backquote) {
        if (m_frames.back().command) {
            m_frames.back().command->noteExpansion();
        }
    } else if (ShellContext *value = word().inner(m_depth)) {
        value->noteExpansion();
    }
}

bool ShellContext::balanced() const
{
    if (m_unreliable) {
        return true; // what follows a here-document is the shell's to judge
    }
    if (m_escaped || m_pending == DollarParenOpen) {
        return false;
    }
    return m_frames.empty() || (m_frames.size() == 1 && m_frames.back().kind == Comment);
}
}

ZMacroExpanderBase::ZMacroExpanderBase(QChar escapeChar)
    : d(new ZMacroExpanderBasePrivate)
{
    d->escapeChar = escapeChar;
}

ZMacroExpanderBase::~ZMacroExpanderBase() = default;

QChar ZMacroExpanderBase::escapeChar() const
{
    return d->escapeChar;
}

void ZMacroExpanderBase::setEscapeChar(QChar escapeChar)
{
    d->escapeChar = escapeChar;
}

int ZMacroExpanderBase::expandPlainMacro(const QString &, int, QStringList &)
{
    return 0;
}

int ZMacroExpanderBase::expandPercentMacro(const QString &, int, QStringList &)
{
    return 0;
}

void ZMacroExpanderBase::expandMacros(QString &str)
{
    QString out;
    out.reserve(str.size());
    const int n = str.size();
    int skipUntil = 0;
    int i = 0;
    while (i < n) {
        if (i >= skipUntil) {
            QStringList words;
            int len = str.at(i) == d->escapeChar ? expandPercentMacro(str, i, words) : 0;
            if (len == 0) {
                words.clear();
                len = expandPlainMacro(str, i, words);
            }
            if (len > 0) {
                out += words.join(QLatin1Char(' '));
                i += len;
                continue;
            }
            if (len < 0) {
                skipUntil = i - len;
            }
        }
        out += str.at(i++);
    }
    str = out;
}

bool ZMacroExpanderBase::expandMacrosShellQuote(QString &str)
{
    QString out;
    out.reserve(str.size());
    ShellContext context;
    const int n = str.size();
    int skipUntil = 0;
    int i = 0;
    while (i < n) {
        if (i >= skipUntil) {
            QStringList words;
            int len = str.at(i) == d->escapeChar ? expandPercentMacro(str, i, words) : 0;
            if (len == 0) {
                words.clear();
                len = expandPlainMacro(str, i, words);
            }
            if (len > 0) {
                QString text;
                if (!context.quote(words, &text)) {
                    return false;
                }
                if (!text.isEmpty()) {
                    context.noteExpansion();
                }
                out += text;
                i += len;
                continue;
            }
            if (len < 0) {
                skipUntil = i - len;
            }
        }
        context.feed(str.at(i));
        out += str.at(i++);
    }
    if (!context.balanced()) {
        return false;
    }
    str = out;
    return true;
}
