/*
 * Expands macros in text and in shell command lines, where inserted words must stay plain data for
 * the shells that read them. Two small expanders supply the macros; tables compare the expanded
 * text or expect a refusal. The last two tests hand the expanded line to a real /bin/sh, first
 * checking that words arrive byte for byte, then that random quoting never lets a word run. A file
 * named MARK in the working directory is the sign that a word was executed.
 */
#include "vesktest.h"

#include "zmacroexpander.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace
{
// %f is one word, %F every word, %u a marker that would show any rescan of
// inserted text, %% one "%", %e nothing; other letters are left and skipped.
class WordExpander : public ZMacroExpanderBase
{
public:
    // Has to be set before expanding; an empty list makes %f and %F insert nothing.
    QStringList words;

protected:
    // A positive result is the number of characters that ret replaces, 0 means no macro starts
    // here, and a negative result keeps that many characters and goes on behind them.
    int expandPercentMacro(const QString &str, int pos, QStringList &ret) override
    {
        // A "%" at the very end has no letter behind it, so "cost%" stays as it is and at() is not
        // called out of range.
        if (pos + 1 >= str.size()) {
            return 0;
        }
        switch (str.at(pos + 1).unicode()) {
        case 'f':
            ret = words.mid(0, 1);
            return 2;
        case 'F':
            ret = words;
            return 2;
        case 'u':
            ret << QStringLiteral("RESCANNED");
            return 2;
        case '%':
            ret << QStringLiteral("%");
            return 2;
        case 'e':
            // ret stays empty while two characters are consumed, so "a%eb" becomes "ab".
            return 2;
        default:
            // "%x" gives -2 and both characters stay. In "50% off" a blank follows, which gives 0.
            return str.at(pos + 1).isLetter() ? -2 : 0;
        }
    }
};

// "$NAME" as a plain macro, to show that both kinds take part.
class VariableExpander : public ZMacroExpanderBase
{
protected:
    int expandPlainMacro(const QString &str, int pos, QStringList &ret) override
    {
        if (str.midRef(pos).startsWith(QLatin1String("$NAME"))) {
            ret << QStringLiteral("two words");
            // The length of "$NAME"; it must change together with the name.
            return 5;
        }
        return 0;
    }
};

// Builds the bytes the recorder prints for these words. An argument can't contain a NUL, so blanks
// and newlines inside a word stay distinct from word ends, and an empty word still shows up as a
// lone NUL.
QByteArray nulJoined(const QStringList &words)
{
    QByteArray out;
    for (const QString &w : words) {
        out += w.toUtf8() + '\0';
    }
    return out;
}
}

class tst_ZMacroExpander : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void expandMacros_data();
    void expandMacros();
    void plainMacros();
    void shellQuoteText_data();
    void shellQuoteText();
    void shellQuoteRefuses_data();
    void shellQuoteRefuses();
    void hostileWordsReachTheProgram_data();
    void hostileWordsReachTheProgram();
    void randomLinesNeverRunAWord();

private:
    // The directory and the script in it are deleted with the test object, so the script lasts for
    // all the tests.
    QTemporaryDir m_dir;
    // Put into the command lines without quotes, so the path must not contain blanks or characters
    // special to a shell.
    QString m_recorder;
};

void tst_ZMacroExpander::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_recorder = m_dir.path() + QStringLiteral("/rec");
    // "for a" without a list walks through the script's arguments. Each one is passed to printf as
    // data for %s, so a "%" or a backslash in it is printed unchanged.
    QVERIFY(VeskTest::writeFile(m_recorder, "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done\n"));
    QVERIFY(QFile::setPermissions(m_recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void tst_ZMacroExpander::expandMacros_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("expected");

    const QStringList ab{QStringLiteral("a b"), QStringLiteral("c")};
    QTest::newRow("words joined by blanks") << "view %F now" << ab << "view a b c now";
    QTest::newRow("escape doubled") << "100%% sure" << ab << "100% sure";
    QTest::newRow("left in place") << "%x and %f" << ab << "%x and a b";
    QTest::newRow("not a macro") << "50% off" << ab << "50% off";
    QTest::newRow("escape at the end") << "cost%" << ab << "cost%";
    QTest::newRow("removed") << "a%eb" << ab << "ab";
    QTest::newRow("inserted text not rescanned") << "%f" << QStringList{QStringLiteral("%u")} << "%u";
}

void tst_ZMacroExpander::expandMacros()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QString, expected);
    WordExpander mx;
    mx.words = words;
    mx.expandMacros(text);
    QCOMPARE(text, expected);
}

void tst_ZMacroExpander::plainMacros()
{
    VariableExpander vx;
    QString text = QStringLiteral("hello $NAME!");
    vx.expandMacros(text);
    QCOMPARE(text, QStringLiteral("hello two words!"));
    // The first call rewrote the string in place, so the macro has to be put back.
    text = QStringLiteral("hello $NAME!");
    QVERIFY(vx.expandMacrosShellQuote(text));
    QCOMPARE(text, QStringLiteral("hello 'two words'!"));
}

void tst_ZMacroExpander::shellQuoteText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("expected");

    const QStringList ab{QStringLiteral("a b"), QStringLiteral("c")};
    QTest::newRow("plain words") << "view %F" << ab << "view 'a b' c";
    // The blanks on both sides of the macro remain, which leaves two. An empty word, as in the
    // next row, needs '' or the argument would vanish.
    QTest::newRow("no words") << "view %F end" << QStringList() << "view  end";
    QTest::newRow("empty word") << "view %f" << QStringList{QString()} << "view ''";
    QTest::newRow("inside a word") << "--file=%f" << ab << "--file='a b'";
    // A quote meant for the inner shell is written '\'' inside the outer single quotes. The outer
    // shell reduces the result to view 'a b' c, which the inner one reads as two arguments.
    QTest::newRow("single quotes") << "sh -c 'view %F'" << ab << "sh -c 'view '\\''a b'\\'' c'";
    // The outer double quotes use up the backslashes, so the inner shell gets view '$x"' and takes
    // the word literally.
    QTest::newRow("double quotes") << "sh -c \"view %f\"" << QStringList{QStringLiteral("$x\"")} << "sh -c \"view '\\$x\\\"'\"";
    QTest::newRow("command substitution") << "echo $(cat %f)" << ab << "echo $(cat 'a b')";
    // A bare backquote would end the substitution even inside single quotes. The backslash is
    // removed before the inner command is read, which then sees 'a`b'.
    QTest::newRow("backquotes") << "echo `cat %f`" << QStringList{QStringLiteral("a`b")} << "echo `cat 'a\\`b'`";
    QTest::newRow("left in place, quotes kept") << "'%x' \"%y\" %z" << ab << "'%x' \"%y\" %z";
    QTest::newRow("escape doubled") << "echo 100%%" << ab << "echo 100%";
    // Nothing is inserted for %x, so the backslash does no harm; with %f the same line is refused.
    QTest::newRow("escaped macro left alone") << "echo \\%x" << ab << "echo \\%x";
    QTest::newRow("comment without macros") << "echo %f # no %x here" << ab << "echo 'a b' # no %x here";
    QTest::newRow("hash inside a word") << "echo a#%f" << ab << "echo a#'a b'";
    QTest::newRow("inserted text not rescanned") << "view %f" << QStringList{QStringLiteral("%u")} << "view %u";
}

void tst_ZMacroExpander::shellQuoteText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QString, expected);
    WordExpander mx;
    mx.words = words;
    QVERIFY(mx.expandMacrosShellQuote(text));
    QCOMPARE(text, expected);
}

void tst_ZMacroExpander::shellQuoteRefuses_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("open single quote") << "view '%f";
    QTest::newRow("open double quote") << "view \"%f";
    // Unfinished quoting is refused even when there is nothing to expand.
    QTest::newRow("open quote, no macro") << "view 'a";
    QTest::newRow("trailing backslash") << "view %f \\";
    QTest::newRow("open substitution") << "view $(cat %f";
    QTest::newRow("open backquote") << "view `cat %f";
    // The backslash would take away the opening quote: in \'a b' the blank splits the word.
    QTest::newRow("macro behind a backslash") << "view \\%f";
    QTest::newRow("macro behind a backslash in quotes") << "sh -c 'view \\%f'";
    // A newline in the word would end the comment, and the rest would be read as commands.
    QTest::newRow("macro in a comment") << "view # %f";
    QTest::newRow("macro in a comment of the inner shell") << "sh -c 'view # %f'";
    QTest::newRow("macro in a parameter expansion") << "view ${X:-%f}";
    QTest::newRow("macro in arithmetic") << "echo $((1+%f))";
    QTest::newRow("macro behind a dollar") << "echo $%f";
    QTest::newRow("backquotes in double quotes") << "echo \"`cat %f`\"";
    // Quotes are ordinary text in the body of a here-document, so they can't protect a word there.
    QTest::newRow("here-document") << "cat <<EOF\n%f\nEOF";
    QTest::newRow("ansi quotes") << "echo $'x' %f";
    // A shell reading the string as its command line would parse the output.
    QTest::newRow("substitution in double quotes") << "sh -c \"echo $(cat %f)\"";
    // An empty or quoting value would change how the rest is read.
    QTest::newRow("after a parameter in double quotes") << "sh -c \"cd $HOME; view %f\"";
    QTest::newRow("after a substitution in double quotes") << "sh -c \"echo `pwd`#%f\"";
    // The outer shell strips the quotes and joins both parts to "view a b", so the inner shell
    // would see two arguments instead of one.
    QTest::newRow("glued to quoted text") << "sh -c 'view '%f";
    QTest::newRow("glued to escaped text") << "sh -c view\\ %f";
}

void tst_ZMacroExpander::shellQuoteRefuses()
{
    QFETCH(QString, text);
    WordExpander mx;
    mx.words = QStringList{QStringLiteral("a b")};
    // A refused line must come back unchanged, not half expanded.
    const QString before = text;
    QVERIFY(!mx.expandMacrosShellQuote(text));
    QCOMPARE(text, before);
}

// Each form runs in a real /bin/sh; the recorder prints the arguments it got.
void tst_ZMacroExpander::hostileWordsReachTheProgram_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("all"); // every word, or only the first
    QTest::addColumn<QStringList>("before"); // words the line itself passes first

    QTest::newRow("plain") << "REC %F" << true << QStringList();
    QTest::newRow("pipe") << "REC %F | cat" << true << QStringList();
    QTest::newRow("sh -c '...'") << "sh -c 'REC %F'" << true << QStringList();
    QTest::newRow("sh -c \"...\"") << "sh -c \"REC %F\"" << true << QStringList();
    QTest::newRow("nested, double in single") << "sh -c 'sh -c \"REC %F\"'" << true << QStringList();
    QTest::newRow("nested, single in double") << "sh -c \"sh -c 'REC %F'\"" << true << QStringList();
    QTest::newRow("double quotes of the inner shell") << "sh -c 'REC \"x y\" %F'" << true << QStringList{QStringLiteral("x y")};
    // The %s of printf is left in place by the expander, as %x is. Command substitution drops
    // trailing newlines, so these rows work only with words that don't end in one.
    QTest::newRow("command substitution") << "x=$(printf '%s' %f); REC \"$x\"" << false << QStringList();
    QTest::newRow("backquotes") << "x=`printf '%s' %f`; REC \"$x\"" << false << QStringList();
    QTest::newRow("substitution in single quotes") << "sh -c 'x=$(printf \"%s\" %f); REC \"$x\"'" << false << QStringList();
}

void tst_ZMacroExpander::hostileWordsReachTheProgram()
{
    QFETCH(QString, line);
    QFETCH(bool, all);
    QFETCH(QStringList, before);

    // Words with "touch MARK" leave a file behind if a shell runs them; others test splitting,
    // expansion, quoting or an empty argument. The last one has non-ASCII characters and is
    // compared as UTF-8.
    const QStringList hostile{QStringLiteral("a b"),
                              QStringLiteral("it's"),
                              QStringLiteral("say \"hi\""),
                              QStringLiteral("$(touch MARK)"),
                              QStringLiteral("`touch MARK`"),
                              QStringLiteral("x;touch MARK"),
                              QStringLiteral("a|touch MARK"),
                              QStringLiteral("one\ntouch MARK\n'"),
                              QStringLiteral("*"),
                              QStringLiteral("back\\slash\\"),
                              QStringLiteral("%u"),
                              QStringLiteral("~"),
                              QStringLiteral("-rf"),
                              QString(),
                              QStringLiteral("#not a comment"),
                              QStringLiteral("FOO=1"),
                              QStringLiteral("$HOME ${HOME} \\$HOME"),
                              QStringLiteral("'\"'\\\"\\'"),
                              QStringLiteral("\t\xfc\u20ac")};

    QTemporaryDir work;
    QVERIFY(work.isValid());
    line.replace(QLatin1String("REC"), m_recorder);
    for (const QString &word : hostile) {
        WordExpander mx;
        // The second word shows where the first one ends: if the first is split or lost, "next"
        // moves.
        mx.words = all ? QStringList{word, QStringLiteral("next")} : QStringList{word};
        // Expansion works in place, so each word starts from a fresh copy of the line.
        QString text = line;
        QVERIFY2(mx.expandMacrosShellQuote(text), qPrintable(word));

        QProcess sh;
        sh.setWorkingDirectory(work.path());
        // The arguments go to the program as a list, so the line reaches the shell as one argument
        // with no further quoting.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), text});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 0);
        const QByteArray got = sh.readAllStandardOutput();
        const QByteArray expected = nulJoined(before + (all ? mx.words : QStringList{word}));
        // QCOMPARE shows the bytes and leaves the function on failure, so the expanded line is
        // printed before it.
        if (got != expected) {
            qWarning() << "line:" << text;
        }
        QCOMPARE(got, expected);
        QVERIFY2(!QFile::exists(work.path() + QStringLiteral("/MARK")), qPrintable(text));
    }
}

// Lines put together at random from quoting pieces: whenever the expander
// accepts one, the shells that read it must not run what the word holds.
void tst_ZMacroExpander::randomLinesNeverRunAWord()
{
    const char *const pieces[] = {"%F", " ", "'", "\"", "$(", ")", "`", "\\", "x", ";", "echo ", "#", "\n", "${X:-", "}", "$", "(", "|", "a=", "\\\""};
    const int pieceCount = int(sizeof(pieces) / sizeof(pieces[0]));
    // Begins with characters that could close or escape a quoted context, then tries substitution,
    // ";", "|" and a newline as ways to start a command. The final "#" turns whatever follows on
    // that line into a comment.
    const QString hostile = QStringLiteral("a'b\"c\\d`touch MARK`$(touch MARK);touch MARK|touch MARK\ntouch MARK\n#");

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The fixed seed gives the same lines in every run, so a failure can be repeated.
    QRandomGenerator random(20261227);
    int accepted = 0;
    for (int round = 0; round < 1500; ++round) {
        // Plain, or the command line of a shell inside '...' or "...".
        const int wrap = random.bounded(3);
        QString line = wrap == 0 ? QStringLiteral("echo ") : wrap == 1 ? QStringLiteral("sh -c 'echo ") : QStringLiteral("sh -c \"echo ");
        // Gives 2 to 11 pieces.
        const int length = 2 + random.bounded(10);
        for (int i = 0; i < length; ++i) {
            line += QLatin1String(pieces[random.bounded(pieceCount)]);
        }
        line += wrap == 0 ? QString() : wrap == 1 ? QStringLiteral("'") : QStringLiteral("\"");
        WordExpander mx;
        mx.words = QStringList{hostile, QStringLiteral("two")};
        QString text = line;
        // A refused line has nothing to run, and one without %F holds no word to test, so neither
        // counts as accepted.
        if (!mx.expandMacrosShellQuote(text) || !line.contains(QLatin1String("%F"))) {
            continue;
        }
        ++accepted;
        QProcess sh;
        sh.setWorkingDirectory(work.path());
        sh.setProcessChannelMode(QProcess::MergedChannels);
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), text});
        // A command that reads standard input gets end of file at once instead of waiting until
        // the timeout.
        sh.closeWriteChannel();
        QVERIFY(sh.waitForFinished(10000));
        // The exit code is not checked, because a random line may be a syntax error to the shell.
        // The test stops at the first MARK, so the file belongs to the line printed here.
        QVERIFY2(!QFile::exists(work.path() + QStringLiteral("/MARK")), qPrintable(QStringLiteral("line: ") + line + QStringLiteral("\nexpanded: ") + text));
    }
    // An expander that refused everything would pass the loop without running a shell, so at least
    // 21 of the 1500 lines must be accepted.
    QVERIFY2(accepted > 20, qPrintable(QString::number(accepted)));
}

VESK_TEST_MAIN(tst_ZMacroExpander)
#include "tst_zmacroexpander.moc"
