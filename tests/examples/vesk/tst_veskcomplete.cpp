// "vesk complete" run as users run it, in a real folder: what it proposes
// for files, folders, hidden names and programs on PATH, and command lines
// that /bin/sh runs as the names they complete, whatever the names hold.

#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace
{
// A status of -1 means that the program gave no exit code of its own: it did not start, ran too
// long or crashed.
struct Run {
    int status = -1;
    QStringList lines;
    QByteArray errors;
};

// An empty path leaves the inherited PATH in place. The program is started by its full path, so
// replacing PATH changes what it proposes and not which program runs.
Run runVesk(const QString &folder, const QStringList &arguments, const QString &path = QString())
{
    QProcess vesk;
    vesk.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!path.isEmpty()) {
        environment.insert(QStringLiteral("PATH"), path);
    }
    vesk.setProcessEnvironment(environment);
    vesk.start(VeskTest::binDir() + QLatin1String("/vesk"), QStringList{QStringLiteral("complete")} + arguments);
    Run run;
    // Also false when the program could not be started. The second wait lets the killed process
    // end before the QProcess is destroyed, and the untouched Run fails the callers' status
    // checks.
    if (!vesk.waitForFinished(60000)) {
        vesk.kill();
        vesk.waitForFinished();
        return run;
    }
    run.errors = vesk.readAllStandardError();
    const QString out = QString::fromLocal8Bit(vesk.readAllStandardOutput());
    run.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.status = vesk.exitStatus() == QProcess::NormalExit ? vesk.exitCode() : -1;
    return run;
}

// The execute bit is what makes the file count as a program; programsOnPath() writes "vtool-data"
// without it for contrast.
bool makeProgram(const QString &path, const QByteArray &script)
{
    return VeskTest::writeFile(path, script)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}

// All tests share one temporary folder that is not reset between them. Each one that needs more
// files puts them in folders of its own beside m_folder, so the names that files() expects there
// stay the same.
class tst_VeskComplete : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void files_data();
    void files();
    void programsOnPath();
    void shellLinesAreSafe();

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

void tst_VeskComplete::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("folder"));
    for (const char *name : {"alpha.txt", "space name.txt", "beta", ".hidden", "alpine/inside.txt", ".hiddendir/x", "empty-dir/.keep"}) {
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(VeskTest::writeFile(path, "x"));
    }
    // The file was written only to bring its folder into being; removing it leaves the folder
    // empty.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("/empty-dir/.keep")));
}

void tst_VeskComplete::files_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    // Folders end in a slash, which tells them from files. The expected names are in sorted order
    // because files() sorts what it gets.
    QTest::newRow("files and folders") << QStringList{"al"} << QStringList{"alpha.txt", "alpine/"};
    QTest::newRow("folders only") << QStringList{"--dirs", "al"} << QStringList{"alpine/"};
    QTest::newRow("hidden names only when asked for") << QStringList{"."} << QStringList{".hidden", ".hiddendir/"};
    QTest::newRow("no hidden names otherwise") << QStringList{"e"} << QStringList{"empty-dir/"};
    QTest::newRow("a name with a blank") << QStringList{"space"} << QStringList{"space name.txt"};
    QTest::newRow("inside a folder") << QStringList{"alpine/"} << QStringList{"alpine/inside.txt"};
}

void tst_VeskComplete::files()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    Run run = runVesk(m_folder, arguments);
    QCOMPARE(run.status, 0);
    run.lines.sort();
    QCOMPARE(run.lines, expected);

    // The same text as an absolute path proposes absolute paths.
    QStringList absolute = arguments;
    // Only the last argument is the text to complete, so options before it stay: "--dirs al"
    // becomes "--dirs" and the folder's path followed by "/al".
    absolute.last() = m_folder + QLatin1Char('/') + absolute.last();
    run = runVesk(m_folder, absolute);
    QCOMPARE(run.status, 0);
    run.lines.sort();
    QStringList expectedAbsolute;
    for (const QString &match : qAsConst(expected)) {
        expectedAbsolute.append(m_folder + QLatin1Char('/') + match);
    }
    QCOMPARE(run.lines, expectedAbsolute);

    // Nothing that matches: nothing printed, status 1.
    run = runVesk(m_folder, QStringList(arguments.mid(0, arguments.size() - 1)) << QStringLiteral("zzz-nothing"));
    QCOMPARE(run.status, 1);
    QVERIFY(run.lines.isEmpty());
}

void tst_VeskComplete::programsOnPath()
{
    const QString first = m_dir.filePath(QStringLiteral("bin1"));
    const QString second = m_dir.filePath(QStringLiteral("bin2"));
    QVERIFY(makeProgram(first + QStringLiteral("/vtool-one"), "#!/bin/sh\n"));
    QVERIFY(makeProgram(second + QStringLiteral("/vtool-two"), "#!/bin/sh\n"));
    QVERIFY(VeskTest::writeFile(first + QStringLiteral("/vtool-data"), "not a program"));
    QVERIFY(QDir().mkpath(second + QStringLiteral("/vtool-folder")));
    const QString path = first + QLatin1Char(':') + second;

    Run run = runVesk(m_folder, {QStringLiteral("--exec"), QStringLiteral("vtool-")}, path);
    QCOMPARE(run.status, 0);
    run.lines.sort();
    // Programs of every PATH folder, and folders (which may hold them); a
    // file that cannot run is left out.
    QCOMPARE(run.lines, (QStringList{QStringLiteral("vtool-folder/"), QStringLiteral("vtool-one"), QStringLiteral("vtool-two")}));

    // The first word of a shell line is a program too.
    run = runVesk(m_folder, {QStringLiteral("--shell"), QStringLiteral("vtool-t")}, path);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines, QStringList{QStringLiteral("vtool-two")});

    // The name is there in full but cannot be run, so it counts as no match and gives status 1.
    run = runVesk(m_folder, {QStringLiteral("--exec"), QStringLiteral("vtool-data")}, path);
    QCOMPARE(run.status, 1);
}

void tst_VeskComplete::shellLinesAreSafe()
{
    // Names the shell would act on if the completed line left them live.
    // They share a first letter: "show " alone is still the program word.
    const QStringList names{
        QStringLiteral("n$(touch pwned)"),
        QStringLiteral("n`touch pwned`"),
        QStringLiteral("n a b"),
        QStringLiteral("nit's"),
        QStringLiteral("n;touch pwned"),
        QStringLiteral("nback\\slash"),
        QStringLiteral("ndq\"uote"),
        QStringLiteral("n&touch pwned"),
        QStringLiteral("n|touch pwned"),
        QStringLiteral("nstar*"),
        QStringLiteral("n$HOME"),
        QStringLiteral("n~tilde"),
        QStringLiteral("n #hash"),
        QStringLiteral("nbrace{a,b}"),
        QStringLiteral("n>pwned"),
        QStringLiteral("ntab\tname"),
        QStringLiteral("n\\$(touch pwned)"),
        QStringLiteral("n\"$(touch pwned)\""),
    };
    const QString hostile = m_dir.filePath(QStringLiteral("hostile"));
    for (const QString &name : names) {
        QVERIFY(VeskTest::writeFile(hostile + QLatin1Char('/') + name, "x"));
    }
    QVERIFY(QDir().mkpath(hostile + QStringLiteral("/n dir $(touch pwned)")));
    const QString bin = m_dir.filePath(QStringLiteral("showbin"));
    // Prints each argument on a line of its own, so the number of lines tells how many arguments
    // the shell made of the completed text.
    QVERIFY(makeProgram(bin + QStringLiteral("/show"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"));

    const Run run = runVesk(hostile, {QStringLiteral("--shell"), QStringLiteral("show n")});
    QCOMPARE(run.status, 0);
    // The 18 files and the folder made above give 19 lines; a name left out or split by the
    // program would change the count.
    QCOMPARE(run.lines.size(), names.size() + 1);

    QStringList shown;
    for (const QString &line : run.lines) {
        QVERIFY2(line.startsWith(QLatin1String("show ")), qPrintable(line));
        QProcess shell;
        shell.setWorkingDirectory(hostile);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test's folder comes first so that "show" is found. The system folders keep "touch"
        // within reach, so a command in a name that did run would really leave its file.
        environment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        shell.setProcessEnvironment(environment);
        // Each line runs in the folder that holds the names, so a pattern such as "nstar*" left
        // unquoted could match there, and a stray "pwned" would appear where the check below
        // looks.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
        QVERIFY(shell.waitForFinished(20000));
        QCOMPARE(shell.exitCode(), 0);
        const QByteArray out = shell.readAllStandardOutput();
        // One argument, exactly the name.
        QVERIFY2(out.endsWith('\n') && out.count('\n') == 1, line.toLocal8Bit());
        shown.append(QString::fromLocal8Bit(out.left(out.size() - 1)));
    }
    QStringList expected = names;
    // The slash that marks a folder is part of the argument the shell passes on, so it is expected
    // in the output.
    expected.append(QStringLiteral("n dir $(touch pwned)/"));
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
    // Comparing the names is not enough, as a command could run and still leave the right text.
    // The missing file shows that none of them ran, neither while completing nor in the shell.
    QVERIFY(!QFile::exists(hostile + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

VESK_TEST_MAIN(tst_VeskComplete)

#include "tst_veskcomplete.moc"
