/*
 * Checks how DesktopExecParser turns the Exec line of a desktop file and a list of URLs into
 * program arguments, and what it reports when it cannot. A case writes a new desktop file, loads
 * it as a ZService and compares the outcome with a row whose @...@ placeholders expand() fills in.
 * The programs are small scripts in a temporary folder, and PATH is narrowed to them. Two tests go
 * further and run the resulting list as a process, then read back the arguments that arrived.
 * @ENTRY@ stands for the newest desktop file, so expected texts are expanded after writeService().
 */
#include "vesktest.h"

#include "desktopexecparser.h"
#include "zconfiggroup.h"
#include "zservice.h"
#include "zsharedconfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using Vesk::DesktopExecParser;

namespace
{
const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Records its arguments NUL-separated into $RECORD.
const char recorderScript[] = "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done > \"$RECORD\"\n";
// Runs the command line it is given, as the real one would as the other user.
const char oprelsuScript[] = "#!/bin/sh\n[ \"$1\" = -u ] && [ \"$3\" = -c ] || exit 9\nexec /bin/sh -c \"$4\"\n";
}

class tst_DesktopExecParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls initTestCase() once, but init() and cleanup() around each test function and
    // around each of its data rows.
    void initTestCase();
    void init();
    void cleanup();
    void resultingArguments_data();
    void resultingArguments();
    void errors_data();
    void errors();
    void errorStaysAfterSuccess();
    void veskexecBesideTheProgram();
    void veskexecRunsThenDeletes();
    void hostileNames_data();
    void hostileNames();
    void executablePath_data();
    void executablePath();
    void supportedProtocols_data();
    void supportedProtocols();
    void isProtocolInSupportedList_data();
    void isProtocolInSupportedList();
    void hasSchemeHandler();

private:
    // Expands the placeholders in extraLines but not in exec, which callers expand themselves
    // where they need it.
    QString writeService(const QString &name, const QString &exec, const QString &extraLines);
    QString expand(QString text) const;
    void setTerminal(const QString &terminal);
    void setPath(bool withSu);

    QTemporaryDir m_dir;
    QString m_bin;     // programs on PATH
    QString m_suBin;   // the fake oprelsu, on PATH only when asked for
    QString m_docs;    // documents with awkward names
    // Changed by each writeService() call, and with it the meaning of @ENTRY@.
    QString m_entry;   // the last written desktop file
    QString m_libexec; // the framework's helper folder in the build tree
    // Never reset, so no two desktop files of one run share a name.
    int m_serial = 0;
};

// Builds the folders the placeholders refer to. It has to come before the row functions, since
// some of them use paths such as the home folder directly and the tests look up programs in m_bin.
void tst_DesktopExecParser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_bin = m_dir.path() + QStringLiteral("/bin");
    m_suBin = m_dir.path() + QStringLiteral("/subin");
    m_docs = m_dir.path() + QStringLiteral("/docs");
    QVERIFY(QDir().mkpath(m_docs));
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/work")));
    m_libexec = QDir::cleanPath(VeskTest::binDir() + QStringLiteral("/../lib/libexec/brix5"));

    // All four share the recorder script. For "prog" and the two terminals it is enough to exist
    // and be executable, because the parser looks programs up; "rec" is the one whose record is
    // read back.
    for (const char *name : {"prog", "tervo", "otherterm", "rec"}) {
        const QString path = m_bin + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(VeskTest::writeFile(path, recorderScript));
        QVERIFY(QFile::setPermissions(path, executable));
    }
    QVERIFY(VeskTest::writeFile(m_bin + QStringLiteral("/noexec"), "#!/bin/sh\n"));
    // Found on PATH but not executable, which the parser reports differently from a program that
    // is missing.
    QVERIFY(QFile::setPermissions(m_bin + QStringLiteral("/noexec"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(VeskTest::writeFile(m_suBin + QStringLiteral("/oprelsu"), oprelsuScript));
    QVERIFY(QFile::setPermissions(m_suBin + QStringLiteral("/oprelsu"), executable));

    QVERIFY(VeskTest::writeFile(m_docs + QStringLiteral("/a b.txt"), "text"));
    QVERIFY(VeskTest::writeFile(m_docs + QStringLiteral("/c.txt"), "text"));
    // Two device entries for %v, one with a Dev key and one without, because the expected
    // arguments differ.
    QVERIFY(VeskTest::writeFile(m_docs + QStringLiteral("/disk.desktop"), "[Desktop Entry]\nType=FSDevice\nDev=/dev/sdz1\n"));
    QVERIFY(VeskTest::writeFile(m_docs + QStringLiteral("/nodev.desktop"), "[Desktop Entry]\nType=FSDevice\n"));
}

// Undoes what the previous row set, so that neither its terminal nor its PATH reaches the next
// one.
void tst_DesktopExecParser::init()
{
    setPath(false);
    setTerminal(QString());
}

void tst_DesktopExecParser::cleanup()
{
    // veskexecBesideTheProgram() puts a fake helper there. Removing it here works even if that
    // test stops halfway; left in place, it would be picked over the one in m_libexec by later
    // tests. When there is none, the failed removal is of no concern.
    QFile::remove(VeskTest::binDir() + QStringLiteral("/veskexec"));
}

void tst_DesktopExecParser::setPath(bool withSu)
{
    // Replaces PATH instead of adding to it, so programs installed on the system cannot change a
    // result. It also means that sh and cat are not found by name unless a test links them in.
    qputenv("PATH", QFile::encodeName(withSu ? m_bin + QLatin1Char(':') + m_suBin : m_bin));
}

// An empty name deletes the key, and the parser falls back to its default terminal, which the rows
// expect to be "tervo".
void tst_DesktopExecParser::setTerminal(const QString &terminal)
{
    ZConfigGroup general(ZSharedConfig::openConfig(), QStringLiteral("General"));
    if (terminal.isEmpty()) {
        general.deleteEntry("TerminalApplication");
    } else {
        general.writePathEntry("TerminalApplication", terminal);
    }
    general.sync();
}

QString tst_DesktopExecParser::writeService(const QString &name, const QString &exec, const QString &extraLines)
{
    // A fresh file each time: the registry may keep what it read.
    m_entry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/vesktest%1.desktop").arg(++m_serial);
    QByteArray contents = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n";
    // A null exec leaves the line out altogether, which is how the "No Exec field" error is
    // reached; an empty but non-null string would still write "Exec=".
    if (!exec.isNull()) {
        contents += "Exec=" + exec.toUtf8() + "\n";
    }
    // m_entry already names the new file at this point, so @ENTRY@ in the extra lines means the
    // file being written.
    contents += expand(extraLines).toUtf8();
    // QVERIFY returns without a value and cannot be used in a function that returns a string, so a
    // failed write is reported as a warning and shows up in the caller's comparison.
    if (!VeskTest::writeFile(m_entry, contents)) {
        qWarning() << "cannot write" << m_entry;
    }
    return m_entry;
}

QString tst_DesktopExecParser::expand(QString text) const
{
    text.replace(QLatin1String("@BIN@"), m_bin);
    text.replace(QLatin1String("@SUBIN@"), m_suBin);
    text.replace(QLatin1String("@DOCS@"), m_docs);
    text.replace(QLatin1String("@ENTRY@"), m_entry);
    text.replace(QLatin1String("@LIBEXEC@"), m_libexec);
    // Lets a text spell a line break as a backslash and an n; a real newline passes through
    // unchanged.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

// Each row gives an Exec line, further keys, the URLs and the surroundings, then the full argument
// list expected. Two tags are also read by resultingArguments() to decide which warning to expect,
// so rename rows with care.
void tst_DesktopExecParser::resultingArguments_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("keys"); // more lines of the desktop file
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("terminal"); // "TerminalApplication"; empty for the default
    QTest::addColumn<bool>("tempFiles");
    QTest::addColumn<bool>("withSu");
    QTest::addColumn<QStringList>("expected");

    // The blank is part of the case: the path must come out as one argument, whatever the
    // surrounding command looks like.
    const QString file = QStringLiteral("file://@DOCS@/a b.txt");
    const QString file2 = QStringLiteral("file://@DOCS@/c.txt");
    const QStringList one{file};
    const QStringList none;
    const QString n;
    // The reference in the return type is needed: without it the lambda would return by value,
    // while the row's data must go into the object QtTest keeps.
    auto row = [](const char *tag) -> QTestData & {
        return QTest::newRow(tag);
    };

    // Macros
    row("no macro: a local file is appended") << "prog" << n << one << n << false << false << QStringList{"@BIN@/prog", "@DOCS@/a b.txt"};
    row("%U, two remote URLs") << "prog %U" << n << QStringList{"http://a.example/1", "https://b.example/2?x#y"} << n << false << false
                               << QStringList{"@BIN@/prog", "http://a.example/1", "https://b.example/2?x#y"};
    // %u takes a single URL. Given two, the parser drops both along with the word and warns,
    // instead of picking one.
    row("%u, two URLs: nothing") << "prog %u" << n << QStringList{"http://a.example/1", "http://b.example/2"} << n << false << false
                                 << QStringList{"@BIN@/prog"};
    // Unlike the row above, the word stays and is empty: the one URL is there but has no local
    // path to offer.
    row("%f, remote URL: empty word") << "prog %f" << n << QStringList{"http://a.example/x"} << n << false << false << QStringList{"@BIN@/prog", ""};
    row("%u, local file") << "prog %u" << n << one << n << false << false << QStringList{"@BIN@/prog", "@DOCS@/a b.txt"};
    // A path cannot carry "?q", so the URL is passed on whole where a plain local file would be
    // turned into its path.
    row("%u, local file with a query") << "prog %u" << n << QStringList{"file://@DOCS@/c.txt?q"} << n << false << false
                                       << QStringList{"@BIN@/prog", "file://@DOCS@/c.txt?q"};
    // The plural macros give one word per file. %D does not merge repeats, so two files from the
    // same folder give the folder twice.
    row("%F, %N and %D") << "prog %F -- %N -- %D" << n << QStringList{file, file2} << n << false << false
                         << QStringList{"@BIN@/prog", "@DOCS@/a b.txt", "@DOCS@/c.txt", "--", "a b.txt", "c.txt", "--", "@DOCS@/", "@DOCS@/"};
    row("%n and %d") << "prog %n %d" << n << one << n << false << false << QStringList{"@BIN@/prog", "a b.txt", "@DOCS@/"};
    row("%v, a device file") << "prog %v" << n << QStringList{"file://@DOCS@/disk.desktop"} << n << false << false << QStringList{"@BIN@/prog", "/dev/sdz1"};
    // A readable file without a Dev key leaves an empty word, while in the next row a missing file
    // removes the word.
    row("%v, no Dev key") << "prog %v" << n << QStringList{"file://@DOCS@/nodev.desktop"} << n << false << false << QStringList{"@BIN@/prog", ""};
    row("%v, a missing file") << "prog %v" << n << QStringList{"file://@DOCS@/gone.desktop"} << n << false << false << QStringList{"@BIN@/prog"};
    row("%% and unknown macros") << "prog %%x %q" << n << none << n << false << false << QStringList{"@BIN@/prog", "%x", "%q"};
    // %i gives two words and %m none, apart from a warning. The percent signs in "Test 100% App"
    // and "ic%on" show that substituted text is not searched for macros again.
    row("%c, %k, %i and %m") << "prog %c %k %i %m" << "Icon=ic%on\n" << none << n << false << false
                             << QStringList{"@BIN@/prog", "Test 100% App", "@ENTRY@", "--icon", "ic%on"};
    row("%i, no icon") << "prog %i" << n << none << n << false << false << QStringList{"@BIN@/prog", "--icon", ""};
    row("macros inside words") << "prog --file=%f" << n << one << n << false << false << QStringList{"@BIN@/prog", "--file=@DOCS@/a b.txt"};
    row("quoted words") << "prog \"two words\" 'and more'" << n << none << n << false << false << QStringList{"@BIN@/prog", "two words", "and more"};
    row("tilde") << "prog ~/x" << n << none << n << false << false << QStringList{"@BIN@/prog", VeskTest::testHome() + "/x"};
    row("absolute program") << "@BIN@/prog %f" << n << one << n << false << false << QStringList{"@BIN@/prog", "@DOCS@/a b.txt"};
    // The helper is not on PATH; the parser also looks in the framework's own folder.
    row("program in the framework's libexec folder") << "veskexec --x" << n << none << n << false << false << QStringList{"@LIBEXEC@/veskexec", "--x"};

    // Temporary files
    row("temporary files go through veskexec") << "prog %f" << n << QStringList{file, file2} << n << true << false
                                               << QStringList{"@LIBEXEC@/veskexec", "--tempfiles", "prog %f", "file://@DOCS@/a b.txt", "file://@DOCS@/c.txt"};
    // A program that declares the option is started directly, with --tempfile and the path. It
    // takes over the deletion, so veskexec is not needed.
    row("temporary files, the program's own option") << "prog" << "X-Oprel-HasTempFileOption=true\n" << one << n << true << false
                                                     << QStringList{"@BIN@/prog", "--tempfile", "@DOCS@/a b.txt"};
    row("temporary files, none given") << "prog" << n << none << n << true << false << QStringList{"@BIN@/prog"};
    // The inner command is passed as one word that veskexec parses again, macros included. The
    // name is therefore quoted for its blanks and its percent sign doubled: 100% becomes 100%%.
    row("temporary files ignore terminal and user") << "prog %c" << "Terminal=true\nX-Oprel-SubstituteUID=true\n" << one << n << true << true
                                                    << QStringList{"@LIBEXEC@/veskexec", "--tempfiles", "prog 'Test 100%% App'", "file://@DOCS@/a b.txt"};

    // The eight shapes. The " %f" appended to a line without URL macros
    // leaves its blank when there is no URL.
    row("shell") << "prog %f | cat" << n << one << n << false << false << QStringList{"/bin/sh", "-c", "prog '@DOCS@/a b.txt' | cat"};
    row("shell, redirection") << "prog > out" << n << none << n << false << false << QStringList{"/bin/sh", "-c", "prog > out "};
    // A leading assignment needs a shell, yet the program is still looked up and written with its
    // full path, unlike in the piped lines, which keep "prog" as it stands.
    row("shell, variable assignment") << "FOO=1 BAR='a b' prog x" << n << none << n << false << false
                                      << QStringList{"/bin/sh", "-c", "FOO=1 BAR='a b' @BIN@/prog x"};
    // The default terminal gets the title and icon first, then the options, then -e and the
    // command. %c in the options stays a single word although the name contains blanks.
    row("terminal") << "prog" << "Terminal=true\nIcon=ic\nTerminalOptions=--hold %c\n" << one << n << false << false
                    << QStringList{"@BIN@/tervo", "-qwindowtitle", "Test 100% App", "-qwindowicon", "ic", "--hold", "Test 100% App", "-e", "@BIN@/prog", "@DOCS@/a b.txt"};
    // The working folder is not a command line: "%f" in it stays as it is.
    row("terminal, working folder") << "prog" << "Terminal=true\nPath=@DOCS@/a%fb\n" << none << n << false << false
                                    << QStringList{"@BIN@/tervo", "--workdir", "@DOCS@/a%fb", "-qwindowtitle", "Test 100% App", "-e", "@BIN@/prog"};
    // Title and icon switches are left out for another terminal, even though an icon is set. The
    // options in its setting are split into separate words.
    row("terminal, another one") << "prog" << "Terminal=true\nIcon=ic\n" << none << "otherterm --flag" << false << false
                                 << QStringList{"@BIN@/otherterm", "--flag", "-e", "@BIN@/prog"};
    row("terminal, shell") << "prog | cat" << "Terminal=true\n" << none << "otherterm" << false << false
                           << QStringList{"@BIN@/otherterm", "-e", "/bin/sh", "-c", "prog | cat "};
    // The switch -c takes a single word, so the command is joined into one string and the file
    // name quoted inside it.
    row("other user") << "prog %f" << "X-Oprel-SubstituteUID=true\nX-Oprel-Username=alice\n" << one << n << false << true
                      << QStringList{"@SUBIN@/oprelsu", "-u", "alice", "-c", "@BIN@/prog '@DOCS@/a b.txt'"};
    // The command is quoted twice, once for each shell that reads it. Within single quotes, each
    // inner quote becomes '\'': close the string, add an escaped quote, open it again.
    row("other user, shell") << "prog %f | cat" << "X-Oprel-SubstituteUID=true\nX-Oprel-Username=alice\n" << one << n << false << true
                             << QStringList{"@SUBIN@/oprelsu", "-u", "alice", "-c", "/bin/sh -c 'prog '\\''@DOCS@/a b.txt'\\'' | cat'"};
    row("other user, root by default") << "prog" << "X-Oprel-SubstituteUID=true\n" << none << n << false << true
                                       << QStringList{"@SUBIN@/oprelsu", "-u", "root", "-c", "@BIN@/prog"};
    // Inside a terminal plain su is used, which can ask for the password there. The row leaves
    // oprelsu off PATH to show that it is not needed.
    row("other user, terminal") << "prog" << "X-Oprel-SubstituteUID=true\nX-Oprel-Username=alice\nTerminal=true\n" << none << "otherterm" << false << false
                                << QStringList{"@BIN@/otherterm", "-e", "su", "alice", "-c", "@BIN@/prog"};
    row("other user, terminal, shell") << "prog | cat" << "X-Oprel-SubstituteUID=true\nX-Oprel-Username=alice\nTerminal=true\n" << none << "otherterm"
                                       << false << false << QStringList{"@BIN@/otherterm", "-e", "su", "alice", "-c", "/bin/sh -c 'prog | cat '"};
    row("other user, no oprelsu") << "prog" << "X-Oprel-SubstituteUID=true\n" << none << n << false << false << QStringList{"oprelsu"};
}

void tst_DesktopExecParser::resultingArguments()
{
    QFETCH(QString, exec);
    QFETCH(QString, keys);
    QFETCH(QStringList, urls);
    QFETCH(QString, terminal);
    QFETCH(bool, tempFiles);
    QFETCH(bool, withSu);
    QFETCH(QStringList, expected);

    // PATH and the terminal setting must be in place before the parser looks anything up.
    setPath(withSu);
    setTerminal(terminal);
    // exec is expanded before the new file exists and the expected words after it, so @ENTRY@ may
    // appear in the expected words but not in exec, where it would still name the previous file.
    ZService service(writeService(QStringLiteral("Test 100% App"), expand(exec), keys));
    QList<QUrl> list;
    for (const QString &url : qAsConst(urls)) {
        list.append(QUrl(expand(url)));
    }
    // ignoreMessage() also fails the test if the warning never comes, so it must be set for the
    // matching row alone, and before the parser runs.
    if (QByteArray(QTest::currentDataTag()).contains("%m")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("miniicon")));
    }
    if (QByteArray(QTest::currentDataTag()).contains("two URLs")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("URLs supplied to single-URL service")));
    }
    DesktopExecParser parser(service, list);
    parser.setUrlsAreTempFiles(tempFiles);
    for (QString &word : expected) {
        word = expand(word);
    }
    QCOMPARE(parser.resultingArguments(), expected);
    // A usable argument list must come with no message on a parser that has not failed before.
    QVERIFY2(parser.errorMessage().isEmpty(), qPrintable(parser.errorMessage()));
}

// Each line must yield an empty list and exactly this message. The texts quote the command or the
// setting as written, with its macros and options, not in expanded form.
void tst_DesktopExecParser::errors_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("message");

    const QString n;
    QTest::newRow("no Exec line") << QString() << n << n << "No Exec field in @ENTRY@";
    QTest::newRow("missing program") << "nosuchprog %f" << n << n << "Could not find the program 'nosuchprog'";
    QTest::newRow("missing absolute program") << "/nonexistent/prog" << n << n << "Could not find the program '/nonexistent/prog'";
    QTest::newRow("not executable, on PATH") << "noexec %f" << n << n
                                             << "The program 'noexec' was found at '@BIN@/noexec' but it is missing executable permissions.";
    // With a path in the Exec line the message names it once; the row above, found through PATH,
    // gives both the name and the place.
    QTest::newRow("not executable, absolute") << "@BIN@/noexec" << n << n << "The program '@BIN@/noexec' is missing executable permissions.";
    QTest::newRow("unterminated quote") << "prog 'a %f" << n << n << "Syntax error in command prog 'a %f coming from @ENTRY@";
    QTest::newRow("unterminated substitution") << "prog $(cat %f" << n << n << "Syntax error in command prog $(cat %f coming from @ENTRY@";
    // The macro sits inside a double-quoted script that the inner shell will parse again after the
    // outer one has replaced $HOME. The parser refuses the line rather than put a file name there.
    QTest::newRow("file macro where no quoting holds") << "sh -c \"cd $HOME; view %f\"" << n << n
                                                       << "Syntax error in command sh -c \"cd $HOME; view %f\" coming from @ENTRY@";
    QTest::newRow("terminal not found") << "prog" << "Terminal=true\n" << "nosuchterm -x" << "Terminal nosuchterm -x not found while trying to run @ENTRY@";
    // The option string opens a quote and never closes it. The message shows the terminal's full
    // path, so the terminal was found before its options were parsed.
    QTest::newRow("terminal options malformed") << "prog" << "Terminal=true\nTerminalOptions='oops\n" << "otherterm"
                                                << "Syntax error in command @BIN@/otherterm 'oops while trying to run @ENTRY@";
}

void tst_DesktopExecParser::errors()
{
    QFETCH(QString, exec);
    QFETCH(QString, keys);
    QFETCH(QString, terminal);
    QFETCH(QString, message);

    setTerminal(terminal);
    // The null has to reach writeService() as such, since that is its sign for leaving the Exec
    // line out.
    ZService service(writeService(QStringLiteral("Broken"), exec.isNull() ? QString() : expand(exec), keys));
    DesktopExecParser parser(service, {QUrl::fromLocalFile(m_docs + QStringLiteral("/c.txt"))});
    QCOMPARE(parser.resultingArguments(), QStringList());
    QCOMPARE(parser.errorMessage(), expand(message));
    QFile::remove(m_entry); // the registry would warn about it from now on
}

// The same parser is asked twice, with the program appearing in between. The second call finds it,
// so the lookup is not remembered, but the old message stays. Callers must therefore judge by the
// argument list and not by the message.
void tst_DesktopExecParser::errorStaysAfterSuccess()
{
    ZService service(writeService(QStringLiteral("Flaky"), QStringLiteral("flaky"), QString()));
    DesktopExecParser parser(service, {});
    QVERIFY(parser.resultingArguments().isEmpty());
    QCOMPARE(parser.errorMessage(), QStringLiteral("Could not find the program 'flaky'"));

    QVERIFY(QFile::copy(m_bin + QStringLiteral("/prog"), m_bin + QStringLiteral("/flaky")));
    QVERIFY(QFile::setPermissions(m_bin + QStringLiteral("/flaky"), executable));
    QCOMPARE(parser.resultingArguments(), QStringList{m_bin + QStringLiteral("/flaky")});
    QCOMPARE(parser.errorMessage(), QStringLiteral("Could not find the program 'flaky'"));
    // Taken away again because m_bin is shared by the tests that follow.
    QFile::remove(m_bin + QStringLiteral("/flaky"));
}

// A veskexec in binDir() is preferred to the one in the libexec folder, which the rows for
// temporary files expect when there is none here.
void tst_DesktopExecParser::veskexecBesideTheProgram()
{
    const QString beside = VeskTest::binDir() + QStringLiteral("/veskexec");
    QVERIFY(VeskTest::writeFile(beside, recorderScript));
    QVERIFY(QFile::setPermissions(beside, executable));

    ZService service(writeService(QStringLiteral("Viewer"), QStringLiteral("prog %U"), QString()));
    DesktopExecParser parser(service, {QUrl::fromLocalFile(m_docs + QStringLiteral("/c.txt"))});
    parser.setUrlsAreTempFiles(true);
    parser.setSuggestedFileName(QStringLiteral("report final.pdf"));
    // The Exec line is handed on with %U unexpanded, for the helper to fill in. The suggested name
    // comes as a switch of its own ahead of the URLs.
    const QStringList expected{beside,
                               QStringLiteral("--tempfiles"),
                               QStringLiteral("prog %U"),
                               QStringLiteral("--suggestedfilename"),
                               QStringLiteral("report final.pdf"),
                               QUrl::fromLocalFile(m_docs + QStringLiteral("/c.txt")).toString()};
    QCOMPARE(parser.resultingArguments(), expected);
}

// The real helper: the command gets the files, which are gone afterwards.
void tst_DesktopExecParser::veskexecRunsThenDeletes()
{
    const QString first = m_dir.path() + QStringLiteral("/tmp one.txt");
    // A blank in one name and an apostrophe in the other: the helper builds its command from
    // these, so both have to survive its quoting.
    const QString second = m_dir.path() + QStringLiteral("/it's two.txt");
    QVERIFY(VeskTest::writeFile(first, "1"));
    QVERIFY(VeskTest::writeFile(second, "2"));
    ZService service(writeService(QStringLiteral("Viewer"), QStringLiteral("rec --x %F"), QString()));
    DesktopExecParser parser(service, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    parser.setUrlsAreTempFiles(true);
    const QStringList args = parser.resultingArguments();
    // value() gives an empty string for an empty list, so a parser failure ends the test here and
    // first() below is not reached without an element.
    QCOMPARE(args.value(0), m_libexec + QStringLiteral("/veskexec"));

    const QString record = m_dir.path() + QStringLiteral("/veskexec-record");
    QProcess process;
    // Picks up the PATH that init() has set, which is how the helper finds "rec".
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECORD"), record);
    process.setProcessEnvironment(env);
    process.start(args.first(), args.mid(1));
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The recorder ends each argument with a zero byte, so "--x" and the two paths are told apart
    // whatever characters they contain.
    QCOMPARE(file.readAll(), QByteArray("--x") + '\0' + QFile::encodeName(first) + '\0' + QFile::encodeName(second) + '\0');
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
}

// The same two macros in different quoting surroundings. %f gives a full path, while %n gives the
// bare name, so a name such as "-rf" or "~" arrives with nothing in front of it.
void tst_DesktopExecParser::hostileNames_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("keys");

    QTest::newRow("plain") << "rec %f %n" << QString();
    QTest::newRow("pipe") << "rec %f %n | cat" << QString();
    QTest::newRow("sh -c '...'") << "sh -c 'rec %f %n'" << QString();
    QTest::newRow("sh -c \"...\"") << "sh -c \"rec %f %n\"" << QString();
    QTest::newRow("other user") << "rec %f %n" << "X-Oprel-SubstituteUID=true\n";
    QTest::newRow("other user, shell") << "rec %f %n | cat" << "X-Oprel-SubstituteUID=true\n";
    QTest::newRow("variable assignment") << "FOO=1 rec %f %n" << QString();
}

// Each list runs as a real process; the recorder must get every name back
// byte for byte, and nothing a name holds may run.
void tst_DesktopExecParser::hostileNames()
{
    QFETCH(QString, exec);
    QFETCH(QString, keys);

    // Each name has a meaning to some reader on the way: quotes, globs, substitutions and
    // separators to the shell, "%u" to the macro expansion, "~" at the start of a word, "FOO=2" as
    // an assignment.
    const QStringList names{QStringLiteral("a b"),
                            QStringLiteral("it's"),
                            QStringLiteral("say \"hi\""),
                            QStringLiteral("$(touch MARK)"),
                            QStringLiteral("`touch MARK`"),
                            QStringLiteral("x;touch MARK"),
                            QStringLiteral("a|touch MARK"),
                            QStringLiteral("one\ntouch MARK\n"),
                            QStringLiteral("*"),
                            QStringLiteral("back\\slash"),
                            QStringLiteral("%u"),
                            QStringLiteral("~"),
                            QStringLiteral("~root"),
                            QStringLiteral("-rf"),
                            QStringLiteral("#x"),
                            QStringLiteral("FOO=2"),
                            QStringLiteral("$HOME"),
                            QStringLiteral("'\"\\'")};

    setPath(true);
    // The lines call sh and cat by name.
    QFile::link(QStringLiteral("/bin/sh"), m_bin + QStringLiteral("/sh"));
    // The links stay in m_bin, so for later rows creating them fails because they exist; the
    // result is not checked for that reason.
    QFile::link(QStringLiteral("/bin/cat"), m_bin + QStringLiteral("/cat"));
    const QString work = m_dir.path() + QStringLiteral("/work");
    const QString record = m_dir.path() + QStringLiteral("/record");
    for (const QString &name : names) {
        const QString path = m_docs + QLatin1Char('/') + name;
        QVERIFY(VeskTest::writeFile(path, "x"));
        ZService service(writeService(QStringLiteral("Hostile"), exec, keys));
        DesktopExecParser parser(service, {QUrl::fromLocalFile(path)});
        const QStringList args = parser.resultingArguments();
        QVERIFY2(!args.isEmpty(), qPrintable(parser.errorMessage()));

        // Otherwise a process that recorded nothing could pass with the record of the previous
        // name.
        QFile::remove(record);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RECORD"), record);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work);
        process.start(args.first(), args.mid(1));
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);

        QFile file(record);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(args.join(QLatin1String(" | "))));
        // For the file "a b" this is the full path, a zero byte, "a b" and another zero byte. File
        // names cannot contain a zero byte, so the split is unambiguous.
        const QByteArray expected = QFile::encodeName(path) + '\0' + QFile::encodeName(name) + '\0';
        const QByteArray got = file.readAll();
        if (got != expected) {
            qWarning() << args;
        }
        QCOMPARE(got, expected);
        QVERIFY2(!QFile::exists(work + QStringLiteral("/MARK")), qPrintable(args.join(QLatin1String(" | "))));
        QFile::remove(path);
    }
}

// Nothing is looked up here: the path is returned as the line writes it, whether or not the
// program exists. Where no single program can be named, as in a pipe or after bad quoting, both
// results are empty.
void tst_DesktopExecParser::executablePath_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "prog %f" << "prog" << "prog";
    QTest::newRow("absolute") << "/usr/bin/prog %f" << "/usr/bin/prog" << "prog";
    // Assignments count only ahead of the program; "--x=y" behind it is an ordinary argument.
    QTest::newRow("assignments") << "FOO=1 BAR=2 prog --x=y" << "prog" << "prog";
    QTest::newRow("quoted") << "'/opt/my app/run' %u" << "/opt/my app/run" << "run";
    QTest::newRow("pipe") << "a | b" << QString() << QString();
    QTest::newRow("only assignments") << "FOO=1" << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("bad quoting") << "prog 'x" << QString() << QString();
}

void tst_DesktopExecParser::executablePath()
{
    QFETCH(QString, exec);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(DesktopExecParser::executablePath(exec), path);
    QCOMPARE(DesktopExecParser::executableName(exec), name);
}

void tst_DesktopExecParser::supportedProtocols_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("protocols");

    QTest::newRow("listed") << "prog %u" << "X-Oprel-Protocols=sftp;smb;\n" << QStringList{"sftp", "smb"};
    // Without %u or %U the program cannot take a URL, so neither the protocol list nor the scheme
    // handler counts. The parser warns about the list, which supportedProtocols() matches by this
    // tag.
    QTest::newRow("listed without %u") << "prog %f" << "X-Oprel-Protocols=sftp;\nMimeType=x-scheme-handler/irc;\n" << QStringList();
    QTest::newRow("application") << "prog %U" << QString() << QStringList{"http", "https", "ftp"};
    // "Vesk" in place of a scheme means that the program takes each scheme, as
    // isProtocolInSupportedList() shows.
    QTest::newRow("framework program") << "prog %U" << "Categories=Qt;Oprel;\n" << QStringList{"Vesk"};
    // Handled schemes are added to the three defaults; the ordinary MIME type in the same list is
    // passed over.
    QTest::newRow("scheme handlers") << "prog %u" << "MimeType=text/plain;x-scheme-handler/irc;x-scheme-handler/ircs;\n"
                                     << QStringList{"http", "https", "ftp", "irc", "ircs"};
    QTest::newRow("no URL macro") << "prog %f" << QString() << QStringList();
}

void tst_DesktopExecParser::supportedProtocols()
{
    QFETCH(QString, exec);
    QFETCH(QString, keys);
    QFETCH(QStringList, protocols);
    ZService service(writeService(QStringLiteral("Net"), exec, keys));
    if (QByteArray(QTest::currentDataTag()) == "listed without %u") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("contains a X-Oprel-Protocols line but doesn't use %u or %U")));
    }
    QCOMPARE(DesktopExecParser::supportedProtocols(service), protocols);
}

void tst_DesktopExecParser::isProtocolInSupportedList_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<bool>("supported");

    // QUrl lowers the scheme when it parses, so "HTTP" matches an entry in lower case.
    QTest::newRow("scheme, other case") << QUrl(QStringLiteral("HTTP://example.org/")) << QStringList{"http"} << true;
    // A local file is accepted even with an empty list.
    QTest::newRow("local always") << QUrl::fromLocalFile(QStringLiteral("/x")) << QStringList() << true;
    QTest::newRow("every scheme") << QUrl(QStringLiteral("sftp://h/")) << QStringList{"Vesk"} << true;
    // The marker is matched exactly, so that in lower case it counts as an ordinary scheme name,
    // which sftp is not.
    QTest::newRow("every scheme, wrong case") << QUrl(QStringLiteral("sftp://h/")) << QStringList{"vesk"} << false;
    QTest::newRow("not listed") << QUrl(QStringLiteral("sftp://h/")) << QStringList{"http", "ftp"} << false;
}

void tst_DesktopExecParser::isProtocolInSupportedList()
{
    QFETCH(QUrl, url);
    QFETCH(QStringList, list);
    QFETCH(bool, supported);
    QCOMPARE(DesktopExecParser::isProtocolInSupportedList(url, list), supported);
}

// The order is the point: the first check runs before a handler exists, and the desktop file
// written next must be noticed without an explicit refresh. The last check shows that the match is
// on the scheme and not on there being some handler.
void tst_DesktopExecParser::hasSchemeHandler()
{
    QVERIFY(!DesktopExecParser::hasSchemeHandler(QUrl(QStringLiteral("vesktestscheme:thing"))));
    writeService(QStringLiteral("Handler"), QStringLiteral("prog %u"), QStringLiteral("MimeType=x-scheme-handler/vesktestscheme;\n"));
    QVERIFY(DesktopExecParser::hasSchemeHandler(QUrl(QStringLiteral("vesktestscheme:thing"))));
    QVERIFY(!DesktopExecParser::hasSchemeHandler(QUrl(QStringLiteral("othertestscheme:thing"))));
}

VESK_TEST_MAIN(tst_DesktopExecParser)
#include "tst_desktopexecparser.moc"
