#include "zmacroexpander.h"
#include "zshell.h"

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
 * as quoting goes: which quotes, substitutions and comments are open. The
 * text inside '...', "..." and backquotes is followed a second time by an
 * inner context, as the shell that would run that text reads it, so that a
 * macro can be quoted for both readings.
 */
class ShellContext
{
public:
    void feed(QChar c);
    /** The words as text that this shell reads back as exactly these words. */
    bool quote(const QStringList &words, QString *text) const;
    /** Nothing is left open that the shell would complain about. */
    bool balanced() const;

private:
    enum Kind { DollarParen, Arith, Brace, Backquote, Single, Double, Comment };
    struct Frame {
        Kind kind;
        int depth = 0;
        bool unquotable = false; // backquotes inside "...": their escaping is unspecified
        std::unique_ptr<ShellContext> inner;
    };
    enum Pending { None, Dollar, DollarParenOpen, Less };

    Kind topKind(bool *plain) const;
    void push(Kind kind, int depth = 0, bool withInner = false);
    void pop();
    bool takePending(QChar c);
    void feedPlain(QChar c);
    void feedInner(QChar c);

    std::vector<Frame> m_frames;
    Pending m_pending = None;
    bool m_escaped = false;
    bool m_wordStart = true;
    bool m_hereDocPending = false;
    // After a here-document opens or "$'" (read differently by different
    // shells) the reading of the rest is not known.
    bool m_unreliable = false;
};

ShellContext::Kind ShellContext::topKind(bool *plain) const
{
    *plain = m_frames.empty();
    return m_frames.empty() ? DollarParen : m_frames.back().kind;
}

void ShellContext::push(Kind kind, int depth, bool withInner)
{
    Frame frame;
    frame.kind = kind;
    frame.depth = depth;
    if (withInner) {
        frame.inner = std::make_unique<ShellContext>();
    }
    m_frames.push_back(std::move(frame));
    m_wordStart = kind == DollarParen;
}

void ShellContext::pop()
{
    m_frames.pop_back();
    m_wordStart = false;
    // What a substitution inside "..." gives is text of the string the inner
    // shell reads; expanded values are taken to hold no quotes.
    if (!m_frames.empty() && m_frames.back().kind == Double && m_frames.back().inner) {
        m_frames.back().inner->feed(QLatin1Char('x'));
    }
}

void ShellContext::feedInner(QChar c)
{
    if (m_frames.back().inner) {
        m_frames.back().inner->feed(c);
    }
}

// Handles the character after "$" or "$(" or "<"; true when it was used up.
bool ShellContext::takePending(QChar c)
{
    const Pending pending = m_pending;
    m_pending = None;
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
        if (c == QLatin1Char('\'') && (m_frames.empty() || m_frames.back().kind != Double)) {
            m_unreliable = true;
            return true;
        }
        if (!m_frames.empty() && m_frames.back().kind == Double) {
            feedInner(QLatin1Char('$'));
        }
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
    if (m_unreliable) {
        return;
    }
    if (takePending(c)) {
        return;
    }
    bool plain;
    const Kind kind = topKind(&plain);
    if (plain || kind == DollarParen || kind == Arith || kind == Brace) {
        feedPlain(c);
        return;
    }
    switch (kind) {
    case Comment:
        if (c == QLatin1Char('\n')) {
            pop();
            m_wordStart = true;
            if (m_hereDocPending) {
                m_unreliable = true;
            }
        }
        return;
    case Single:
        if (c == QLatin1Char('\'')) {
            pop();
        } else {
            feedInner(c);
        }
        return;
    case Double:
        if (m_escaped) {
            m_escaped = false;
            const ushort u = c.unicode();
            if (u == '$' || u == '`' || u == '"' || u == '\\') {
                feedInner(c);
            } else if (u != '\n') {
                feedInner(QLatin1Char('\\'));
                feedInner(c);
            }
        } else if (c == QLatin1Char('\\')) {
            m_escaped = true;
        } else if (c == QLatin1Char('"')) {
            pop();
        } else if (c == QLatin1Char('$')) {
            m_pending = Dollar;
        } else if (c == QLatin1Char('`')) {
            push(Backquote);
            m_frames.back().unquotable = true;
        } else {
            feedInner(c);
        }
        return;
    case Backquote:
        if (m_escaped) {
            m_escaped = false;
            const ushort u = c.unicode();
            if (u != '$' && u != '`' && u != '\\') {
                feedInner(QLatin1Char('\\'));
            }
            feedInner(c);
        } else if (c == QLatin1Char('\\')) {
            m_escaped = true;
        } else if (c == QLatin1Char('`')) {
            pop();
        } else {
            feedInner(c);
        }
        return;
    default:
        return;
    }
}

void ShellContext::feedPlain(QChar c)
{
    if (m_escaped) {
        m_escaped = false;
        m_wordStart = false;
        return;
    }
    bool plain;
    const Kind kind = topKind(&plain);
    switch (c.unicode()) {
    case '\\':
        m_escaped = true;
        m_wordStart = false;
        return;
    case '\'':
        push(Single, 0, true);
        return;
    case '"':
        push(Double, 0, true);
        return;
    case '`':
        push(Backquote, 0, true);
        return;
    case '$':
        m_pending = Dollar;
        m_wordStart = false;
        return;
    case '#':
        if (m_wordStart && (plain || kind == DollarParen)) {
            push(Comment);
        }
        m_wordStart = false;
        return;
    case '(':
        if (!plain && (kind == DollarParen || kind == Arith)) {
            ++m_frames.back().depth;
        }
        m_wordStart = true;
        return;
    case ')':
        if (!plain && (kind == DollarParen || kind == Arith) && --m_frames.back().depth == 0) {
            pop();
            return;
        }
        m_wordStart = true;
        return;
    case '{':
        if (!plain && kind == Brace) {
            ++m_frames.back().depth;
        }
        m_wordStart = !plain && kind == Brace ? false : m_wordStart;
        return;
    case '}':
        if (!plain && kind == Brace && --m_frames.back().depth == 0) {
            pop();
            return;
        }
        m_wordStart = false;
        return;
    case '<':
        m_pending = Less;
        m_wordStart = true;
        return;
    case '\n':
        if (m_hereDocPending) {
            m_unreliable = true;
        }
        m_wordStart = true;
        return;
    case ' ':
    case '\t':
    case ';':
    case '&':
    case '|':
    case '>':
        m_wordStart = true;
        return;
    default:
        m_wordStart = false;
        return;
    }
}

bool ShellContext::quote(const QStringList &words, QString *text) const
{
    if (m_unreliable || m_escaped || (m_pending != None && m_pending != Less)) {
        return false;
    }
    bool plain;
    const Kind kind = topKind(&plain);
    if (plain || kind == DollarParen) {
        *text = ZShell::joinArgs(words);
        return true;
    }
    const Frame &frame = m_frames.back();
    if (!frame.inner || frame.unquotable) {
        return false; // a comment, ${...}, $((...)), backquotes in "..."
    }
    QString inner;
    if (!frame.inner->quote(words, &inner)) {
        return false;
    }
    text->clear();
    text->reserve(inner.size() + 8);
    for (const QChar c : inner) {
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
                // The context follows the text as the shell will read it,
                // expansions included, which changes no open quote.
                for (const QChar c : qAsConst(text)) {
                    context.feed(c);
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
