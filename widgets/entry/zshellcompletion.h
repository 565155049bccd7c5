#ifndef ZSHELLCOMPLETION_H
#define ZSHELLCOMPLETION_H

#include "veskwidgets_export.h"
#include "zurlcompletion.h"

#include <memory>

class ZShellCompletionPrivate;

/**
 * Completion of a shell command line: the first word as a program name,
 * later words as file names. The last word is read with the shell's
 * quoting rules, and every match comes back quoted so that the shell
 * reads it as the one name it is (no expansion, no command), with the
 * untouched front of the line before it.
 */
class VESKWIDGETS_EXPORT ZShellCompletion : public ZUrlCompletion
{
    Q_OBJECT

public:
    ZShellCompletion();
    ~ZShellCompletion() override;

    /** Completes the last word of the command line @p text. */
    QString makeCompletion(const QString &text) override;

    /**
     * The line up to and including its last word break, and the last word
     * as typed (quotes still in it).
     */
    static void splitLine(const QString &text, QString *lineFront, QString *lastWord);
    /** @p word without its quotes; backslashes stay, for the URL completion to remove. */
    static QString removeQuoting(const QString &word);
    /**
     * @p match in double quotes when it holds anything the shell would
     * interpret, with $, `, " and \ escaped inside; with @p skipLast the
     * last character (a folder's "/") stays after the closing quote.
     */
    static QString quoteMatch(const QString &match, bool skipLast);

protected:
    void postProcessMatch(QString *match) const override;
    void postProcessMatches(QStringList *matches) const override;
    void postProcessMatches(ZCompletionMatches *matches) const override;

private:
    std::unique_ptr<ZShellCompletionPrivate> const d;
};

#endif
