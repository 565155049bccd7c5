/*
 * Checks how ZShell splits a command line into words, quotes and joins words, and expands or
 * collapses a leading tilde. Each _data slot fills a table, and Qt Test runs the slot of the same
 * name once per row. Quoted and joined results are fed back into splitArgs, and joined lines also
 * go to a real /bin/sh, so the library and the shell are held to the same reading. Expected home
 * paths come from QDir::homePath() at run time, so the rows follow the account that runs them.
 */
#include "vesktest.h"

#include "zshell.h"
#include "zuser.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// addColumn and QFETCH carry values by metatype, so both types must be declared before the tables
// use them.
Q_DECLARE_METATYPE(ZShell::Errors)
Q_DECLARE_METATYPE(ZShell::Options)

class tst_ZShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitArgs_data();
    void splitArgs();
    void splitErrors_data();
    void splitErrors();
    void quoteArg_data();
    void quoteArg();
    void joinedWordsSurviveTheShell_data();
    void joinedWordsSurviveTheShell();
    void joinedCommandRunsItsFirstWord();
    void tildeExpand_data();
    void tildeExpand();
    void tildeCollapse_data();
    void tildeCollapse();
};

void tst_ZShell::splitArgs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<ZShell::Options>("options");
    QTest::addColumn<QStringList>("words");

    // A row value must have exactly the column's type. These typed constants and the
    // ZShell::Options(...) wrappers further down see to that, where a bare enumerator would be a
    // different type.
    const ZShell::Options none = ZShell::NoOptions;
    const ZShell::Options meta = ZShell::AbortOnMeta;
    const QString home = QDir::homePath();

    QTest::newRow("empty") << QString() << none << QStringList();
    QTest::newRow("blanks only") << QStringLiteral(" \t ") << none << QStringList();
    QTest::newRow("plain words") << QStringLiteral("  ls  -l\t/tmp ") << none << QStringList{"ls", "-l", "/tmp"};
    // With AbortOnMeta on, the $ inside single quotes must not count as a metacharacter, and the
    // backslash before c stays in the word.
    QTest::newRow("single quotes are literal") << QStringLiteral("echo 'a \"b\" \\c $d'") << meta << QStringList{"echo", "a \"b\" \\c $d"};
    QTest::newRow("double quotes keep blanks") << QStringLiteral("\"my file\" x") << meta << QStringList{"my file", "x"};
    // The line reads "a\"b\\c\$d\x" once the C++ escapes are gone. Inside double quotes the
    // backslash disappears before a quote, a backslash and a dollar, but stays before an ordinary
    // letter such as x.
    QTest::newRow("escapes inside double quotes") << QStringLiteral("\"a\\\"b\\\\c\\$d\\x\"") << none << QStringList{"a\"b\\c$d\\x"};
    QTest::newRow("backslash outside quotes") << QStringLiteral("a\\ b c\\'d") << meta << QStringList{"a b", "c'd"};
    // Quotes start a word even when nothing is between them, so this gives three words and not
    // one.
    QTest::newRow("empty quoted words") << QStringLiteral("'' \"\" x") << meta << QStringList{"", "", "x"};
    QTest::newRow("quotes join a word") << QStringLiteral("pre'mid'\"post\"") << meta << QStringList{"premidpost"};
    // Backslash and newline vanish together. The blanks on both sides then only separate a from b,
    // and no empty word or newline word appears between them.
    QTest::newRow("line continuation") << QStringLiteral("a \\\n b") << meta << QStringList{"a", "b"};
    QTest::newRow("continuation inside a word") << QStringLiteral("ab\\\ncd") << meta << QStringList{"abcd"};
    // Hex 41 and octal 101 are both 65, the letter A, which gives the AA in the result. Unlike in
    // plain single quotes, \' here is a quote character and does not close the string.
    QTest::newRow("ansi-c quoting") << QStringLiteral("$'a\\tb\\n\\x41\\101\\'\\\\'") << meta << QStringList{"a\tb\nAA'\\"};
    QTest::newRow("ansi-c unicode") << QStringLiteral("$'\\u00e9'") << meta << QStringList{QStringLiteral("\u00e9")};
    // The dollar before a double quote belongs to the quoting: it is dropped from the word and
    // does not trigger AbortOnMeta.
    QTest::newRow("dollar-double quote") << QStringLiteral("$\"x y\"") << meta << QStringList{"x y"};
    QTest::newRow("meta taken literally without the option") << QStringLiteral("a|b $HOME *.txt") << none << QStringList{"a|b", "$HOME", "*.txt"};
    QTest::newRow("quoted meta passes") << QStringLiteral("grep '|' \"a;b\" \\*") << meta << QStringList{"grep", "|", "a;b", "*"};
    // A hash starts a comment only at the beginning of a word. The "comment" row in
    // splitErrors_data() is the opposite case, with a blank before it.
    QTest::newRow("hash inside a word") << QStringLiteral("a#b") << meta << QStringList{"a#b"};
    QTest::newRow("closing bracket alone") << QStringLiteral("a] b}") << meta << QStringList{"a]", "b}"};
    QTest::newRow("equals is a plain character") << QStringLiteral("FOO=1 prog --x=y") << meta << QStringList{"FOO=1", "prog", "--x=y"};
    QTest::newRow("tilde expanded") << QStringLiteral("ls ~ ~/docs") << ZShell::Options(ZShell::TildeExpand) << QStringList{"ls", home, home + "/docs"};
    // Both options are on, so a quoted tilde must be neither expanded nor reported as a
    // metacharacter. The second word shows that this holds even when the rest, /x, is outside the
    // quotes.
    QTest::newRow("quoted tilde kept") << QStringLiteral("'~' \"~\"/x") << ZShell::Options(ZShell::TildeExpand | ZShell::AbortOnMeta)
                                       << QStringList{"~", "~/x"};
    QTest::newRow("tilde inside a word kept") << QStringLiteral("a~b") << ZShell::Options(ZShell::TildeExpand) << QStringList{"a~b"};
    // A tilde with a name that has no account stays as typed and is not an error.
    QTest::newRow("unknown user kept") << QStringLiteral("~no-such-user-zz/x") << ZShell::Options(ZShell::TildeExpand)
                                       << QStringList{"~no-such-user-zz/x"};
    // Without options the tilde is an ordinary character. With AbortOnMeta and no TildeExpand it
    // is an error instead, see "unexpanded tilde" below.
    QTest::newRow("tilde without expansion") << QStringLiteral("~/x") << none << QStringList{"~/x"};
}

void tst_ZShell::splitArgs()
{
    QFETCH(QString, line);
    QFETCH(ZShell::Options, options);
    QFETCH(QStringList, words);

    // Starts with a wrong value, so the check below passes only if splitArgs itself writes NoError
    // on success.
    ZShell::Errors err = ZShell::BadQuoting;
    QCOMPARE(ZShell::splitArgs(line, options, &err), words);
    QCOMPARE(err, ZShell::NoError);
}

void tst_ZShell::splitErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<ZShell::Options>("options");
    QTest::addColumn<ZShell::Errors>("error");

    const ZShell::Options meta = ZShell::AbortOnMeta;
    QTest::newRow("open single quote") << QStringLiteral("echo 'abc") << ZShell::Options() << ZShell::BadQuoting;
    QTest::newRow("open double quote") << QStringLiteral("echo \"abc") << ZShell::Options() << ZShell::BadQuoting;
    // The line ends in \" and that escaped quote is part of the text, so the string is still open
    // at the end.
    QTest::newRow("escaped closing quote") << QStringLiteral("echo \"abc\\\"") << ZShell::Options() << ZShell::BadQuoting;
    // The last quote is escaped, which counts inside $'...'. In plain single quotes the same
    // characters would have closed the string.
    QTest::newRow("open ansi-c quote") << QStringLiteral("$'abc\\'") << ZShell::Options() << ZShell::BadQuoting;
    // The final backslash has no character left to escape.
    QTest::newRow("trailing backslash") << QStringLiteral("echo abc\\") << ZShell::Options() << ZShell::BadQuoting;
    // AbortOnMeta must not hide a quoting error: the unclosed quote is still reported as
    // BadQuoting.
    QTest::newRow("bad quoting wins before meta") << QStringLiteral("a 'b") << meta << ZShell::BadQuoting;
    QTest::newRow("pipe") << QStringLiteral("a | b") << meta << ZShell::FoundMeta;
    QTest::newRow("redirection") << QStringLiteral("a >out") << meta << ZShell::FoundMeta;
    QTest::newRow("sequence") << QStringLiteral("a; b") << meta << ZShell::FoundMeta;
    QTest::newRow("background") << QStringLiteral("a &") << meta << ZShell::FoundMeta;
    QTest::newRow("variable") << QStringLiteral("echo $HOME") << meta << ZShell::FoundMeta;
    // Double quotes do not switch off the dollar, so this is still a variable, while the same text
    // in single quotes passes.
    QTest::newRow("variable in double quotes") << QStringLiteral("echo \"$HOME\"") << meta << ZShell::FoundMeta;
    QTest::newRow("command substitution") << QStringLiteral("echo `date`") << meta << ZShell::FoundMeta;
    QTest::newRow("glob") << QStringLiteral("ls *.txt") << meta << ZShell::FoundMeta;
    QTest::newRow("subshell") << QStringLiteral("(cd /)") << meta << ZShell::FoundMeta;
    QTest::newRow("comment") << QStringLiteral("a #b") << meta << ZShell::FoundMeta;
    // A bare newline ends a command in the shell, so it is a metacharacter and not a blank. Only a
    // backslash before it turns it into a continuation.
    QTest::newRow("newline") << QStringLiteral("a\nb") << meta << ZShell::FoundMeta;
    QTest::newRow("unexpanded tilde") << QStringLiteral("ls ~") << meta << ZShell::FoundMeta;
}

void tst_ZShell::splitErrors()
{
    QFETCH(QString, line);
    QFETCH(ZShell::Options, options);
    QFETCH(ZShell::Errors, error);

    ZShell::Errors err = ZShell::NoError;
    // A failed split returns no words at all, so a caller never gets the part that was read before
    // the error.
    QVERIFY(ZShell::splitArgs(line, options, &err).isEmpty());
    QCOMPARE(err, error);
    // Without an error pointer the call must not crash either.
    QVERIFY(ZShell::splitArgs(line, options).isEmpty());
}

void tst_ZShell::quoteArg_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << QStringLiteral("/usr/bin/prog") << QStringLiteral("/usr/bin/prog");
    QTest::newRow("option") << QStringLiteral("--size=10,20") << QStringLiteral("--size=10,20");
    // An empty argument needs visible quotes, or it would vanish from the line and shift the words
    // after it.
    QTest::newRow("empty") << QString() << QStringLiteral("''");
    QTest::newRow("blank") << QStringLiteral("my file") << QStringLiteral("'my file'");
    // Nothing can be escaped inside single quotes, so the quote is closed, \' is added and the
    // quote is opened again: 'it' then \' then 's'.
    QTest::newRow("single quote") << QStringLiteral("it's") << QStringLiteral("'it'\\''s'");
    QTest::newRow("dollar") << QStringLiteral("$HOME") << QStringLiteral("'$HOME'");
    QTest::newRow("leading tilde") << QStringLiteral("~x") << QStringLiteral("'~x'");
    QTest::newRow("non-ascii letters") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9");
    // At the start of a command, an unquoted FOO=bar would set a variable instead of being a word.
    // Quoting is needed as soon as the text before the equals sign is a valid variable name.
    QTest::newRow("assignment") << QStringLiteral("FOO=bar") << QStringLiteral("'FOO=bar'");
    QTest::newRow("assignment of nothing") << QStringLiteral("_x1=") << QStringLiteral("'_x1='");
    // An empty name, or one that starts with a digit as in the next row, cannot be assigned to, so
    // these words stay unquoted.
    QTest::newRow("no name before equals") << QStringLiteral("=x") << QStringLiteral("=x");
    QTest::newRow("digit before equals") << QStringLiteral("1a=x") << QStringLiteral("1a=x");
}

void tst_ZShell::quoteArg()
{
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(ZShell::quoteArg(arg), quoted);
    // Splitting with AbortOnMeta proves two things at once: the quoted text is exactly one word,
    // and no character in it is still active.
    QCOMPARE(ZShell::splitArgs(quoted, ZShell::AbortOnMeta), QStringList{arg});
}

void tst_ZShell::joinedWordsSurviveTheShell_data()
{
    QTest::addColumn<QStringList>("words");

    QTest::newRow("plain") << QStringList{"a", "b"};
    // Covers the cases that break naive joining: an empty word in first place, every kind of
    // quote, expansion characters, and a newline inside a word.
    QTest::newRow("awkward") << QStringList{"", "it's", "a b", "\"q\"", "$HOME", "`x`", "*", "back\\slash", "semi;colon", "~", "#hash", "new\nline"};
    QTest::newRow("unicode") << QStringList{QStringLiteral("\u00e9t\u00e9 \u65e5\u672c")};
}

void tst_ZShell::joinedWordsSurviveTheShell()
{
    QFETCH(QStringList, words);

    const QString line = ZShell::joinArgs(words);
    QCOMPARE(ZShell::splitArgs(line, ZShell::AbortOnMeta), words);

    // The real shell must read the same words back.
    QProcess sh;
    // printf repeats its format for each argument, so the shell prints every word followed by a
    // NUL. A NUL cannot occur in an argument, which keeps words with blanks or newlines apart.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QLatin1String("printf '%s\\0' ") + line});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sh.exitCode(), 0);
    QByteArray out = sh.readAllStandardOutput();
    QVERIFY(out.endsWith('\0'));
    // The NUL ends each word rather than separating them. For the words a and b the output is a
    // NUL b NUL, and splitting that as it stands would give a third, empty word.
    out.chop(1);
    QStringList got;
    for (const QByteArray &part : out.split('\0')) {
        got.append(QString::fromUtf8(part));
    }
    QCOMPARE(got, words);
}

void tst_ZShell::joinedCommandRunsItsFirstWord()
{
    // A program whose name looks like an assignment must still be the
    // program that the joined line runs.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString program = bin.filePath(QStringLiteral("V=1"));
    QVERIFY(VeskTest::writeFile(program, "#!/bin/sh\necho \"ran $*\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folder goes first in PATH so that the shell finds the script by its bare name V=1.
    env.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    sh.setProcessEnvironment(env);
    // Unquoted, the line V=1 echo x would set V and run echo, printing only "x". With the first
    // word quoted the script runs with the arguments echo and x and prints "ran echo x".
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), ZShell::joinArgs({QStringLiteral("V=1"), QStringLiteral("echo"), QStringLiteral("x")})});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    QCOMPARE(sh.readAllStandardOutput(), QByteArray("ran echo x\n"));
}

void tst_ZShell::tildeExpand_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expanded");

    const QString home = QDir::homePath();
    const ZUser root(QStringLiteral("root"));

    QTest::newRow("home") << QStringLiteral("~") << home;
    QTest::newRow("below home") << QStringLiteral("~/a/b") << home + QStringLiteral("/a/b");
    QTest::newRow("not at the start") << QStringLiteral("/x/~") << QStringLiteral("/x/~");
    QTest::newRow("unknown user") << QStringLiteral("~no-such-user-zz/a") << QStringLiteral("~no-such-user-zz/a");
    // The row is added only where a root account can be looked up, since its expected value is
    // that account's home folder.
    if (root.isValid()) {
        QTest::newRow("named user") << QStringLiteral("~root/x") << root.homeDir() + QStringLiteral("/x");
    }
}

void tst_ZShell::tildeExpand()
{
    QFETCH(QString, path);
    QFETCH(QString, expanded);
    QCOMPARE(ZShell::tildeExpand(path), expanded);
}

void tst_ZShell::tildeCollapse_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("collapsed");

    const QString home = QDir::homePath();
    QTest::newRow("home") << home << QStringLiteral("~");
    QTest::newRow("below") << home + QStringLiteral("/Documents/a.txt") << QStringLiteral("~/Documents/a.txt");
    QTest::newRow("home with slash") << home + QLatin1Char('/') << QStringLiteral("~/");
    // The prefix must end at a slash. With the home /home/u, the path /home/ux/a belongs to
    // another folder and must stay whole.
    QTest::newRow("same prefix, other folder") << home + QStringLiteral("x/a") << home + QStringLiteral("x/a");
    QTest::newRow("elsewhere") << QStringLiteral("/etc/passwd") << QStringLiteral("/etc/passwd");
    QTest::newRow("empty") << QString() << QString();
}

void tst_ZShell::tildeCollapse()
{
    QFETCH(QString, path);
    QFETCH(QString, collapsed);
    QCOMPARE(ZShell::tildeCollapse(path), collapsed);
    // A collapsed path must expand to the path it came from. Rows that were left unchanged have
    // nothing to undo.
    if (collapsed.startsWith(QLatin1Char('~'))) {
        QCOMPARE(ZShell::tildeExpand(collapsed), path);
    }
}

VESK_TEST_MAIN(tst_ZShell)

#include "tst_zshell.moc"
