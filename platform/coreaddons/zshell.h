#ifndef ZSHELL_H
#define ZSHELL_H

#include "brix5coreaddons_export.h"

#include <QFlags>
#include <QString>
#include <QStringList>

/**
 * Command lines in the POSIX shell's word syntax: splitting a line into
 * words the way /bin/sh would, quoting words so that the shell reads them
 * back unchanged, and the "~" abbreviation of home folders.
 *
 * Splitting knows the quoting rules only: blanks separate words; a
 * backslash takes the next character literally (a backslash-newline pair
 * vanishes); '...' is literal; "..." keeps its text, a backslash escaping
 * only $, `, ", \ and newline in it; $'...' decodes the C escapes \n, \t,
 * \r, \a, \b, \e, \f, \v, \\, \', \", \xHH and \NNN. Nothing is expanded
 * or run, so a line that needs the shell (pipes, variables, globbing) is
 * either taken literally or, with AbortOnMeta, refused so that the caller
 * can hand it to a real shell.
 */
namespace ZShell
{
enum Option {
    NoOptions = 0,
    /** Expands a leading unquoted "~" or "~user" of a word to the home folder. */
    TildeExpand = 1,
    /**
     * Refuses lines with unquoted shell syntax that a plain word list cannot
     * express: | & ; < > ( ) { } $ ` * ? [ ], a newline, a word that starts
     * with # or (without TildeExpand) with ~, and $ or ` inside "...".
     */
    AbortOnMeta = 2,
};
Q_DECLARE_FLAGS(Options, Option)

enum Errors {
    NoError = 0,
    /** An unterminated quote or a backslash at the very end. */
    BadQuoting = 1,
    /** AbortOnMeta was given and the line holds shell syntax. */
    FoundMeta = 2,
};

/**
 * The words of @p cmd. On an error the result is empty and, when @p err is
 * given, it says why; on success *err becomes NoError.
 */
BRIX5COREADDONS_EXPORT QStringList splitArgs(const QString &cmd, Options flags = NoOptions, Errors *err = nullptr);

/** @p args quoted with quoteArg() and joined with single blanks. */
BRIX5COREADDONS_EXPORT QString joinArgs(const QStringList &args);

/**
 * @p arg as one shell word: unchanged when it holds only characters that
 * the shell never interprets, otherwise in single quotes (a ' inside
 * written '\''). The empty word is ''. A word of the form NAME=value is
 * quoted too: at the start of a command line the shell would take it for
 * a variable assignment.
 */
BRIX5COREADDONS_EXPORT QString quoteArg(const QString &arg);

/**
 * "~" or "~/..." with the user's home folder ($HOME) in front, "~name" or
 * "~name/..." with that account's home folder. Anything else, and a name
 * that is no account, comes back unchanged.
 */
BRIX5COREADDONS_EXPORT QString tildeExpand(const QString &path);

/**
 * @p path with the user's home folder at its start replaced by "~": the
 * home folder itself gives "~", a path below it "~/...". Paths that merely
 * start with the same letters ("/home/annex" for the home "/home/ann") and
 * a home folder of "/" are left alone.
 */
BRIX5COREADDONS_EXPORT QString tildeCollapse(const QString &path);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(ZShell::Options)

#endif
