/*
 * Checks how shell completion takes a command line apart and quotes what it puts back. Table tests
 * cover splitting off the last word, removing its quoting and quoting a match. The others hand the
 * quoted result to /bin/sh, so the real shell decides whether a name stays one word and whether
 * anything in it is executed. The last test joins these steps on a real directory and also checks
 * when program names are completed instead of files.
 */
#include "vesktest.h"

#include <zshellcompletion.h>

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

class tst_ZShellCompletion : public QObject
{
    Q_OBJECT

    // What /bin/sh makes of a command line: its printf output, one word a line.
    static QStringList shellWords(const QString &line, const QString &workDir)
    {
        QProcess shell;
        shell.setWorkingDirectory(workDir);
        // The line is appended without further quoting, so the shell expands, splits and executes
        // whatever the quoting under test lets through.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + line});
        shell.waitForFinished();
        QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Each word ends in a newline, so splitting leaves an empty piece at the end: "a\nb\n"
        // gives "a", "b" and "", and the last is dropped.
        words.removeLast();
        return words;
    }

private Q_SLOTS:
    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("unquoted");
        QTest::newRow("program name") << "ls" << "" << "ls" << "ls";
        QTest::newRow("second word") << "ls /us" << "ls " << "/us" << "/us";
        // Blanks at the end start no new word, so the whole line remains the word and the front is
        // empty. The mode check for the same line in completesAndQuotesRealNames() depends on
        // this.
        QTest::newRow("trailing blanks break nothing") << "ls   " << "" << "ls   " << "ls   ";
        QTest::newRow("run of blanks") << "cp  a   b" << "cp  a   " << "b" << "b";
        QTest::newRow("open double quote") << "cat \"my fi" << "cat " << "\"my fi" << "my fi";
        // The closed pair 'a b' goes to the front as a whole, because a blank within quotes does
        // not split. The word keeps its opening quote until removeQuoting() takes it off.
        QTest::newRow("single quotes") << "cat 'a b' 'c d" << "cat 'a b' " << "'c d" << "c d";
        // An escaped blank does not split either. removeQuoting() leaves the backslash in place,
        // so the unquoted column equals the word.
        QTest::newRow("escaped blank") << "echo \\ x" << "echo " << "\\ x" << "\\ x";
        QTest::newRow("escaped quote inside") << "x \"a\\\"b" << "x " << "\"a\\\"b" << "a\\\"b";
        QTest::newRow("other quote inside") << "x \"it's" << "x " << "\"it's" << "it's";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, front);
        QFETCH(QString, word);
        QFETCH(QString, unquoted);
        QString gotFront;
        QString gotWord;
        ZShellCompletion::splitLine(line, &gotFront, &gotWord);
        QCOMPARE(gotFront, front);
        QCOMPARE(gotWord, word);
        QCOMPARE(ZShellCompletion::removeQuoting(gotWord), unquoted);
    }

    void quoteMatch_data()
    {
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "file.txt" << "file.txt";
        QTest::newRow("plain path") << "/usr/bin/" << "/usr/bin/";
        QTest::newRow("blank") << "my file" << "\"my file\"";
        // The slash follows the closing quote. The shell joins adjacent pieces, so "a dir"/ is
        // still the one word a dir/.
        QTest::newRow("folder keeps its slash outside") << "a dir/" << "\"a dir\"/";
        QTest::newRow("double quote") << "say\"hi" << "\"say\\\"hi\"";
        QTest::newRow("backslash") << "a\\b" << "\"a\\\\b\"";
        // Dollar, backquote, double quote and backslash keep a meaning inside double quotes and
        // need a backslash. A star, semicolon or tilde loses its meaning there, so quotes alone
        // are enough.
        QTest::newRow("dollar") << "$(id)" << "\"\\$(id)\"";
        QTest::newRow("backquote") << "`id`" << "\"\\`id\\`\"";
        QTest::newRow("glob") << "*.txt" << "\"*.txt\"";
        QTest::newRow("command separator") << "a;b" << "\"a;b\"";
        QTest::newRow("tilde") << "~root" << "\"~root\"";
    }
    void quoteMatch()
    {
        QFETCH(QString, match);
        QFETCH(QString, quoted);
        // The second argument says whether the match is a folder, which the test derives from the
        // trailing slash.
        QCOMPARE(ZShellCompletion::quoteMatch(match, match.endsWith(QLatin1Char('/'))), quoted);
    }

    // Each name, quoted, reaches the shell as that one name; nothing in it runs.
    void hostileNamesRunNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("command substitution") << "$(touch ran)";
        QTest::newRow("backquotes") << "`touch ran`";
        QTest::newRow("variable") << "$HOME";
        QTest::newRow("braced variable") << "${PATH}x";
        QTest::newRow("arithmetic") << "$((1+1))";
        QTest::newRow("closing quote") << "\"; touch ran; \"";
        QTest::newRow("escaped dollar") << "\\$(touch ran)";
        QTest::newRow("trailing backslash") << "x\\";
        QTest::newRow("single quotes") << "'$(touch ran)'";
        QTest::newRow("separators") << "a; touch ran && b | c";
        QTest::newRow("redirection") << "> ran";
        QTest::newRow("glob") << "*";
        QTest::newRow("tilde") << "~";
        QTest::newRow("comment") << "#x";
        QTest::newRow("newline") << "a\ntouch ran";
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("folder with substitution") << "$(touch ran)/";
        QTest::newRow("non-ASCII") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f $(touch ran)");
    }
    void hostileNamesRunNothing()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString quoted = ZShellCompletion::quoteMatch(name, name.endsWith(QLatin1Char('/')));
        // The shell works in a fresh directory, so a "touch ran" that got through would leave its
        // file exactly where the next check looks.
        const QStringList words = shellWords(quoted, dir.path());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ran"))));
        QCOMPARE(words.join(QLatin1Char('\n')), name);
        // A line ending in a newline prints as two lines; the rest as one.
        QCOMPARE(words.size(), name.count(QLatin1Char('\n')) + 1);
    }

    void completesAndQuotesRealNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two of the names would run a command if left unquoted. Together with the folder "my dir"
        // created below, they make up the four matches expected later.
        const QStringList names{QStringLiteral("my file"), QStringLiteral("my $(touch ran)"), QStringLiteral("my`x`")};
        for (const QString &name : names) {
            QVERIFY(VeskTest::writeFile(dir.filePath(name), "x"));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("my dir")));

        ZShellCompletion completion;
        completion.setDir(QUrl::fromLocalFile(dir.path()));
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        QSignalSpy matches(&completion, &ZCompletion::matches);
        // The open quote belongs to the word being completed, so the search is for names starting
        // with my, and the matches are quoted afresh.
        completion.makeCompletion(QStringLiteral("cat \"my"));
        QCOMPARE(completion.mode(), ZUrlCompletion::FileCompletion);
        QTRY_VERIFY(!completion.isRunning());
        QTRY_VERIFY(!matches.isEmpty());
        // The signal may come more than once during a completion, so the last list is taken, after
        // the completion has stopped running.
        QStringList lines = matches.last().at(0).toStringList();
        QCOMPARE(lines.size(), 4);
        for (const QString &line : qAsConst(lines)) {
            QVERIFY2(line.startsWith(QLatin1String("cat ")), qPrintable(line));
            // Drops the four characters of "cat " and lets the shell read the rest. Each match
            // must come back as a single word naming an entry that was created above.
            const QStringList words = shellWords(line.mid(4), dir.path());
            QCOMPARE(words.size(), 1);
            QVERIFY2(words.first() == QLatin1String("my dir/") || names.contains(words.first()), qPrintable(words.first()));
        }
        QVERIFY(lines.contains(QStringLiteral("cat \"my dir\"/")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ran"))));

        // The first word is a program name.
        completion.makeCompletion(QStringLiteral("l"));
        QCOMPARE(completion.mode(), ZUrlCompletion::ExecutableCompletion);
        // No second word has begun after these blanks, so the line is still completed as a program
        // name.
        completion.makeCompletion(QStringLiteral("ls   "));
        QCOMPARE(completion.mode(), ZUrlCompletion::ExecutableCompletion);
    }
};

VESK_TEST_MAIN_IMPL(tst_ZShellCompletion, QApplication)

#include "tst_zshellcompletion.moc"
