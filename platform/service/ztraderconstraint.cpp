/*
 * Turns a constraint text into a list of terms and tests services against them. The constructor
 * cuts the text into tokens, then reads one term after another by looking at the next two or three
 * tokens. The error text doubles as the validity flag: while it is empty the constraint is valid,
 * and once it is set no terms are kept and nothing matches.
 */
#include "ztraderconstraint_p.h"
#include "zservice.h"

namespace
{
struct Token {
    enum Type { Word, Quoted, Equals } type;
    QString text;
};

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/');
}

// Splits "X == 'a b'" into Word X, Equals and Quoted "a b". Quoted text ends at the next quote, as
// there is no escape for one. On failure the tokens read so far stay in the vector.
bool tokenize(const QString &text, QVector<Token> &tokens, QString &error)
{
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'')) {
            const int end = text.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                error = QStringLiteral("unterminated quoted text at %1").arg(i);
                return false;
            }
            // Leaves out both quotes: for 'ab' at i = 0, end is 3 and the length 2.
            tokens.append({Token::Quoted, text.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (text.midRef(i, 2) == QLatin1String("==")) {
            tokens.append({Token::Equals, QString()});
            i += 2;
        } else if (isWordCharacter(c)) {
            const int start = i;
            while (i < text.size() && isWordCharacter(text.at(i))) {
                ++i;
            }
            tokens.append({Token::Word, text.mid(start, i - start)});
        } else {
            error = QStringLiteral("unexpected '%1' at %2").arg(c).arg(i);
            return false;
        }
    }
    return true;
}

// Checks the range first, so the parser may ask about positions past the last token.
bool isWord(const QVector<Token> &tokens, int at, const char *word = nullptr)
{
    return at < tokens.size() && tokens.at(at).type == Token::Word && (!word || tokens.at(at).text == QLatin1String(word));
}

// Keywords cannot serve as property names, which is why "exist and" is refused. The comparison is
// case-sensitive.
bool isKeyword(const QString &text)
{
    return text == QLatin1String("and") || text == QLatin1String("exist") || text == QLatin1String("not") || text == QLatin1String("in");
}
}

ZTraderConstraint::ZTraderConstraint(const QString &text)
{
    QVector<Token> tokens;
    if (!tokenize(text, tokens, m_error)) {
        return;
    }
    int at = 0;
    // A trailing "and" moves past the last token, where no branch fits, so "exist A and" ends with
    // an error about term 2.
    while (at < tokens.size()) {
        if (at > 0) {
            if (!isWord(tokens, at, "and")) {
                m_error = QStringLiteral("expected \"and\" before term %1").arg(m_terms.size() + 1);
                break;
            }
            ++at;
        }
        const auto propertyAt = [&](int position) {
            return isWord(tokens, position) && !isKeyword(tokens.at(position).text);
        };
        if (isWord(tokens, at, "exist") && propertyAt(at + 1)) {
            m_terms.append({Kind::Exists, tokens.at(at + 1).text, QString()});
            at += 2;
        } else if (isWord(tokens, at, "not") && isWord(tokens, at + 1, "exist") && propertyAt(at + 2)) {
            m_terms.append({Kind::NotExists, tokens.at(at + 2).text, QString()});
            at += 3;
        } else if (propertyAt(at) && at + 2 < tokens.size() && tokens.at(at + 1).type == Token::Equals && tokens.at(at + 2).type == Token::Quoted) {
            m_terms.append({Kind::Equals, tokens.at(at).text, tokens.at(at + 2).text});
            at += 3;
        } else if (at < tokens.size() && tokens.at(at).type == Token::Quoted && isWord(tokens, at + 1, "in") && propertyAt(at + 2)) {
            m_terms.append({Kind::Contains, tokens.at(at + 2).text, tokens.at(at).text});
            at += 3;
        } else {
            m_error = QStringLiteral("term %1 is none of \"exist X\", \"not exist X\", \"X == 'v'\" and \"'v' in X\"").arg(m_terms.size() + 1);
            break;
        }
    }
    // Drops the terms read before the error, so that half a constraint is never kept.
    if (!m_error.isEmpty()) {
        m_terms.clear();
    }
}

bool ZTraderConstraint::isValid() const
{
    return m_error.isEmpty();
}

QString ZTraderConstraint::errorString() const
{
    return m_error;
}

bool ZTraderConstraint::matches(const ZService &service) const
{
    if (!isValid()) {
        return false;
    }
    // The terms are joined by "and", so the first that fails decides; with no terms every service
    // matches.
    for (const Term &term : m_terms) {
        const QVariant value = service.property(term.property);
        bool holds = false;
        switch (term.kind) {
        case Kind::Exists:
            holds = value.isValid();
            break;
        case Kind::NotExists:
            holds = !value.isValid();
            break;
        case Kind::Equals:
            // An invalid variant converts to empty text, so without isValid() a service lacking X
            // would satisfy X == ''.
            holds = value.isValid() && value.toString() == term.value;
            break;
        case Kind::Contains:
            // A list must hold the whole text as one entry: 'a' is not in ("ab", "c"). A value of
            // another type counts as a single entry.
            holds = value.isValid() && (value.type() == QVariant::StringList ? value.toStringList().contains(term.value) : value.toString() == term.value);
            break;
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}
