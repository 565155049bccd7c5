#ifndef ZMACROEXPANDER_H
#define ZMACROEXPANDER_H

#include "brix5coreaddons_export.h"

#include <QChar>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

class ZMacroExpanderBasePrivate;

/**
 * Replaces macros in a text by what a subclass makes of them.
 *
 * A macro starts either at the escape character (expandPercentMacro()) or
 * anywhere else (expandPlainMacro()); the subclass says how many characters
 * it consumed and gives the words that replace them. Text put in by an
 * expansion is never scanned again, so a file named "%u" stays "%u".
 */
class BRIX5COREADDONS_EXPORT ZMacroExpanderBase
{
public:
    explicit ZMacroExpanderBase(QChar escapeChar = QLatin1Char('%'));
    virtual ~ZMacroExpanderBase();

    QChar escapeChar() const;
    void setEscapeChar(QChar escapeChar);

    /** Expands every macro of @p str in place, the words of each joined by blanks. */
    void expandMacros(QString &str);

    /**
     * Expands every macro of @p str, a command line in the POSIX shell's
     * syntax, so that each word of an expansion reaches the program as one
     * literal argument.
     *
     * Outside quotes (also inside $(...) and backquotes) each word goes in
     * quoted as ZShell::quoteArg() gives it, joined by blanks. Inside '...'
     * or "..." the words are quoted for a shell that reads the quoted text
     * as a command line in its turn (as "sh -c 'view %f'" does) and then
     * escaped for the enclosing quote; that inner reading is the only one
     * defined there. An empty word list removes the macro.
     *
     * Returns false, leaving @p str unchanged, when the quoting of @p str is
     * malformed (an unterminated quote, $(...) or backquote, a backslash at
     * the end) or when a macro to expand stands where no quoting can keep
     * its words literal for every reading: in a comment, a here-document,
     * ${...}, $((...)), behind a backslash or a lone "$", in $(...) or
     * backquotes inside "...", inside quotes after an expansion in the same
     * word (whose value the inner reading would depend on), or outside
     * quotes in a word that already holds quoted or escaped text.
     */
    bool expandMacrosShellQuote(QString &str);

protected:
    /**
     * A macro that does not start with the escape character, at @p pos of
     * @p str. Returns the number of characters consumed, whose replacement
     * goes into @p ret; -n to leave n characters as they are and skip them;
     * 0 when there is no macro at @p pos. The default finds none.
     */
    virtual int expandPlainMacro(const QString &str, int pos, QStringList &ret);

    /**
     * A macro at @p pos of @p str, where the escape character stands; the
     * return value as for expandPlainMacro(). The default finds none.
     */
    virtual int expandPercentMacro(const QString &str, int pos, QStringList &ret);

private:
    Q_DISABLE_COPY(ZMacroExpanderBase)
    QScopedPointer<ZMacroExpanderBasePrivate> const d;
};

#endif
