/*
 * Launches programs through the three factories of ZProcessRunner, fromApplication, fromCommand
 * and fromExecutable, and checks each launch from two sides: the processStarted and error signals,
 * and the record the fixture's script leaves of its arguments, folder, pid, marker and token. A
 * runner deletes itself when its work is over, so slots that follow one to its end hold it in a
 * QPointer and wait for that to turn null. Launches and errors proceed through the event loop,
 * which is why a spy connected after the factory has returned still catches them. Further slots
 * check unit name escaping, startup notification lookup and pid bookkeeping without starting a
 * process.
 */
#include "launchfixture.h"

#include "forkingprocessrunner_p.h"
#include "zprocessrunner_p.h"
#include "zrecentdocument.h"
#include "zwindowsystem.h"
#include "zwindowsystem_p.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWindow>

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

namespace
{
// The pid bookkeeping without a process.
class PidRunner : public ForkingProcessRunner
{
public:
    using ZProcessRunner::setPid;
};

// Reads the desktop file at the given path directly, without a lookup by name, so a slot can use a
// file in whatever folder it chose.
ZService::Ptr serviceAt(const QString &path)
{
    return ZService::Ptr(new ZService(path));
}
}

// The window system state and the list of recent documents are shared by the whole process, so
// init() and cleanup() set them back around each row, along with the fixture.
class tst_ZProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Documents of the test home are then no temporary files, which
        // are never recorded as recent documents.
        const QString temp = VeskTest::testHome() + QLatin1String("/tmp");
        // This slot runs once, before the first init(), so the folder exists and the variable is
        // set before a slot creates or launches anything. Qt takes its temporary path from TMPDIR
        // on Unix.
        QDir().mkpath(temp);
        qputenv("TMPDIR", QFile::encodeName(temp));
    }

    void init()
    {
        m_fixture.reset(new LaunchFixture);
        // applicationRun() compares the entire list with a single entry and
        // temporaryFilesAreDeletedAndNotRecent() expects it empty, so entries from an earlier slot
        // would break both.
        ZRecentDocument::clear();
    }

    void cleanup()
    {
        // Undoes the Wayland flag, input serial and token that activationToken() sets. Qt Test
        // calls cleanup() even when a check has ended the slot early, so a failing row does not
        // pass its settings on.
        ZWindowSystemTesting::reset();
        // Every runner goes once its program has ended.
        QTRY_COMPARE_WITH_TIMEOUT(ZProcessRunner::instanceCount(), 0, LaunchTimeout);
        m_fixture.reset();
    }

    void applicationRun()
    {
        const QString script = m_fixture->script();
        // In an Exec line %f stands for a single local file. The document's name contains a blank,
        // so the argument check below also shows that the path arrives as one argument and is not
        // split into two.
        const QString desktop = m_fixture->desktopFile(QStringLiteral("org.example.Recorder"), script + QLatin1String(" %f"));
        const QString document = VeskTest::testHome() + QLatin1String("/docs/a b.txt");
        VeskTest::writeFile(document, "hello");

        QPointer<ZProcessRunner> runner = ZProcessRunner::fromApplication(serviceAt(desktop), desktop, {QUrl::fromLocalFile(document)});
        QVERIFY(runner);
        QSignalSpy started(runner.data(), &ZProcessRunner::processStarted);
        QSignalSpy failed(runner.data(), &ZProcessRunner::error);

        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, LaunchTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        const LaunchFixture::Run run = m_fixture->runs().first();
        // The announced pid is that of the script itself, not of some process in between.
        QCOMPARE(run.pid, started.first().first().toLongLong());
        QCOMPARE(run.arguments, QStringList{document});
        QCOMPARE(run.contents, QStringList{QStringLiteral("hello")});
        // The desktop file sets no Path, so the program starts in the folder of its document.
        QCOMPARE(run.workingDirectory, QFileInfo(document).absolutePath());
        QCOMPARE(ZRecentDocument::recentUrls(), QList<QUrl>{QUrl::fromLocalFile(document)});

        QTRY_VERIFY_WITH_TIMEOUT(!runner, LaunchTimeout);
        // Checked after the runner has gone, so an error sent at the very end would be counted
        // too; the spy keeps its list when the watched object is deleted.
        QCOMPARE(failed.count(), 0);
    }

    void workingDirectory_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("withUrl");
        QTest::addColumn<QString>("expected");

        QTest::newRow("the desktop file's Path") << QByteArray("Path=/tmp\n") << true << QStringLiteral("/tmp");
        // A _data slot runs before init(), when there is no fixture to ask for a path. The row
        // therefore holds the word docs, and the test replaces it with the document's real folder.
        QTest::newRow("the first local file's folder") << QByteArray() << true << QStringLiteral("docs");
        // With neither a Path key nor a file to go by, the program starts in the folder this test
        // itself runs in.
        QTest::newRow("inherited without files") << QByteArray() << false << QDir::currentPath();
    }

    void workingDirectory()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, withUrl);
        QFETCH(QString, expected);

        const QString script = m_fixture->script();
        const QString desktop = m_fixture->desktopFile(QStringLiteral("folders"), script + QLatin1String(" %f"), extra);
        const QString document = m_fixture->file(QStringLiteral("docs/a.txt"));
        const QList<QUrl> urls = withUrl ? QList<QUrl>{QUrl::fromLocalFile(document)} : QList<QUrl>();
        if (expected == QLatin1String("docs")) {
            expected = QFileInfo(document).absolutePath();
        }

        // The returned runner is not kept, since the script's record is enough here; cleanup()
        // waits for the runner to end.
        ZProcessRunner::fromApplication(serviceAt(desktop), desktop, urls);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        // Both sides are resolved first, because /tmp may be a symbolic link and the script may
        // report the folder under its other name.
        QCOMPARE(QFileInfo(m_fixture->runs().first().workingDirectory).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    }

    void temporaryFilesAreDeletedAndNotRecent()
    {
        const QString script = m_fixture->script();
        const QString desktop = m_fixture->desktopFile(QStringLiteral("viewer"), script + QLatin1String(" %f"));
        const QString temporary = m_fixture->file(QStringLiteral("download.tmp"), "downloaded");

        QPointer<ZProcessRunner> runner = ZProcessRunner::fromApplication(serviceAt(desktop),
                                                                          desktop,
                                                                          {QUrl::fromLocalFile(temporary)},
                                                                          Vesk::ApplicationLauncherJob::DeleteTempFilesAfterRun);
        QSignalSpy failed(runner.data(), &ZProcessRunner::error);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        // The program got the file and could read it; the wrapper deletes it after.
        const LaunchFixture::Run run = m_fixture->runs().first();
        QCOMPARE(run.arguments, QStringList{temporary});
        QCOMPARE(run.contents, QStringList{QStringLiteral("downloaded")});
        // The record can be complete while the script is still running, so the deletion that
        // follows it needs a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(temporary), LaunchTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!runner, LaunchTimeout);
        QCOMPARE(failed.count(), 0);
        // Looked at last, when the runner is gone and can add no more entries.
        QVERIFY(ZRecentDocument::recentUrls().isEmpty());
    }

    void delayedErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");

        // The %1 is filled in by the test, since the path depends on the fixture, which does not
        // exist yet while the rows are made.
        QTest::newRow("no service") << "null" << "The desktop entry file\n%1\nis not valid.";
        QTest::newRow("no desktop group") << "invalid" << "The desktop entry file\n%1\nis not valid.";
        QTest::newRow("empty Exec line") << "emptyexec" << "No Exec field in %1";
        QTest::newRow("missing program") << "missing" << "Could not find the program 'vesk-no-such-program'";
        QTest::newRow("untrusted desktop file") << "untrusted" << "You are not authorized to execute this file.";
    }

    void delayedErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);

        ZService::Ptr service;
        QString path;
        if (kind == QLatin1String("null")) {
            // Nothing is created at this path: with a null service, the path passed beside it is
            // all the error text has to name the entry.
            path = m_fixture->folder() + QLatin1String("/gone.desktop");
        } else if (kind == QLatin1String("invalid")) {
            path = m_fixture->file(QStringLiteral("broken.desktop"), "not a desktop file\n");
            service = serviceAt(path);
        } else if (kind == QLatin1String("emptyexec")) {
            // The file is a proper desktop entry apart from its empty Exec line, so it gets past
            // the validity check that stops the row before it and fails with a message of its own.
            path = m_fixture->desktopFile(QStringLiteral("noexec"), QString());
            service = serviceAt(path);
        } else if (kind == QLatin1String("missing")) {
            // The desktop file is in order and names a program that is not there, so this launch
            // fails at the search for the program.
            path = m_fixture->desktopFile(QStringLiteral("missing"), QStringLiteral("vesk-no-such-program %f"));
            service = serviceAt(path);
        } else {
            // Outside the installed folders and not executable.
            path = m_fixture->desktopFile(QStringLiteral("untrusted"), m_fixture->script(), QByteArray(), m_fixture->folder());
            service = serviceAt(path);
        }
        // For a path /x/gone.desktop the first row then expects that path on a line of its own
        // between the two parts of the message.
        expected.replace(QLatin1String("%1"), path);

        // Even when the launch cannot succeed, the factory returns a runner and reports the reason
        // later. A caller thus has one way to handle errors, unlike with fromExecutable(), which
        // returns null for a program it cannot find.
        QPointer<ZProcessRunner> runner = ZProcessRunner::fromApplication(service, path, {});
        QVERIFY(runner);
        // Connected after the factory returned, and still told.
        QSignalSpy failed(runner.data(), &ZProcessRunner::error);
        QSignalSpy started(runner.data(), &ZProcessRunner::processStarted);
        QCOMPARE(failed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LaunchTimeout);
        QCOMPARE(failed.first().first().toString(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(!runner, LaunchTimeout);
        QCOMPARE(started.count(), 0);
        // The untrusted row names the real script in its Exec line, so a count of zero shows that
        // the refusal came before anything was run.
        QCOMPARE(m_fixture->runCount(), 0);
    }

    void commandNotFound_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");

        // The message holds the first word of the command, without its options and with its quotes
        // kept: '<b>x</b>' --y is reported as '<b>x</b>'.
        QTest::newRow("with an option") << "vesk-nonexistent --x" << "The command vesk-nonexistent could not be found.";
        QTest::newRow("one word") << "vesk-nonexistent" << "The command vesk-nonexistent could not be found.";
        // Markup in what the user typed is shown, not interpreted.
        QTest::newRow("markup") << "'<b>x</b>' --y" << "The command '<b>x</b>' could not be found.";
    }

    void commandNotFound()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);

        // The third argument, the executable, is left empty, so the name in the message has to
        // come from the command text.
        QPointer<ZProcessRunner> runner =
            ZProcessRunner::fromCommand(command, QString(), QString(), QString(), QByteArray(), QString(), QProcessEnvironment());
        QSignalSpy failed(runner.data(), &ZProcessRunner::error);
        QSignalSpy started(runner.data(), &ZProcessRunner::processStarted);
        // The error arrives after a successful start, because the process started is the shell and
        // it is the shell that fails to find the command. Code using the runner must therefore
        // expect error() after processStarted().
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LaunchTimeout);
        QCOMPARE(failed.first().first().toString(), expected);
        QCOMPARE(started.count(), 1); // the shell itself started
        QTRY_VERIFY_WITH_TIMEOUT(!runner, LaunchTimeout);
    }

    void programThatCannotStart()
    {
        // Found on PATH and executable, but its interpreter is missing.
        const QString path = m_fixture->file(QStringLiteral("badinterpreter"), "#!/vesk/no/such/interpreter\n");
        // Without the execute permission the file would not pass as a program, and the factory
        // would turn it down before the case meant here, a failure in starting it, could arise.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);

        QPointer<ZProcessRunner> runner =
            ZProcessRunner::fromExecutable(path, {}, QString(), QString(), QByteArray(), QString(), QProcessEnvironment());
        QVERIFY(runner);
        QSignalSpy failed(runner.data(), &ZProcessRunner::error);
        QSignalSpy started(runner.data(), &ZProcessRunner::processStarted);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LaunchTimeout);
        // The wording is left open; it is enough that there is some text to show.
        QVERIFY(!failed.first().first().toString().isEmpty());
        // No finished() comes for it: the runner ends itself all the same.
        QTRY_VERIFY_WITH_TIMEOUT(!runner, LaunchTimeout);
        QCOMPARE(ZProcessRunner::instanceCount(), 0);
        QCOMPARE(started.count(), 0);
    }

    void executableWithoutShell()
    {
        const QString script = m_fixture->script();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VESK_TEST_MARKER"), QStringLiteral("set"));

        // The program is looked up inside the factory, and a missing one gives null at once
        // instead of a later error(), so callers must test the pointer before connecting to it.
        QVERIFY(!ZProcessRunner::fromExecutable(QStringLiteral("vesk-no-such-program"), {}, QString(), QString(), QByteArray(), QString(), environment));

        // A shell would expand the variable, split the first argument at its blank and replace the
        // star with file names. Both have to arrive exactly as written.
        QPointer<ZProcessRunner> runner = ZProcessRunner::fromExecutable(script,
                                                                         {QStringLiteral("$HOME x"), QStringLiteral("*")},
                                                                         QString(),
                                                                         QString(),
                                                                         QByteArray(),
                                                                         m_fixture->folder(),
                                                                         environment);
        QVERIFY(runner);
        // Without a desktop name the runner is named after the executable as it was given, here
        // the full path.
        QCOMPARE(runner->name(), script);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        const LaunchFixture::Run run = m_fixture->runs().first();
        QCOMPARE(run.arguments, (QStringList{QStringLiteral("$HOME x"), QStringLiteral("*")}));
        QCOMPARE(run.marker, QStringLiteral("set"));
        QCOMPARE(run.workingDirectory, m_fixture->folder());
    }

    void activationToken_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<QString>("compositorToken"); // handed out for serial 5
        QTest::addColumn<bool>("foreignTokenFirst"); // a token for serial 99 arrives first
        QTest::addColumn<QString>("expected");

        // Here <unset> is what the script records when it finds no token in its environment. Off
        // Wayland neither the given id nor the compositor's token is handed on.
        QTest::newRow("not on Wayland") << false << QByteArray("given") << "tok-5" << false << "<unset>";
        // A startup id from the caller is used as the token, and the compositor's tok-5 is passed
        // over.
        QTest::newRow("given startup id") << true << QByteArray("given") << "tok-5" << false << "given";
        QTest::newRow("token for our serial") << true << QByteArray() << "tok-5" << false << "tok-5";
        QTest::newRow("other serial ignored") << true << QByteArray() << "tok-5" << true << "tok-5";
        // A missing token does not stop the launch: the program still runs, just without one.
        QTest::newRow("no token") << true << QByteArray() << QString() << false << "<unset>";
    }

    void activationToken()
    {
        QFETCH(bool, wayland);
        QFETCH(QByteArray, startupId);
        QFETCH(QString, compositorToken);
        QFETCH(bool, foreignTokenFirst);
        QFETCH(QString, expected);

        QWindow window;
        window.show();
        ZWindowSystemTesting::setWayland(wayland);
        // The runner asks for a token for the last input serial, so this 5 has to match the serial
        // setToken() is given below.
        ZWindowSystemTesting::setLastInputSerial(5);
        // With an empty column no token is stored for serial 5, which makes the "no token" row.
        if (!compositorToken.isEmpty()) {
            ZWindowSystemTesting::setToken(5, compositorToken);
        }

        const QString desktop = m_fixture->desktopFile(QStringLiteral("tokens"), m_fixture->script());
        QPointer<ZProcessRunner> runner = ZProcessRunner::fromApplication(serviceAt(desktop), desktop, {}, {}, QString(), startupId);
        QSignalSpy started(runner.data(), &ZProcessRunner::processStarted);
        if (foreignTokenFirst) {
            // Sent before control goes back to the event loop, while the runner is still waiting
            // for serial 5. If it took the first token to arrive, the script would record foreign
            // instead of tok-5.
            Q_EMIT ZWindowSystem::self()->xdgActivationTokenArrived(99, QStringLiteral("foreign"));
            QCOMPARE(m_fixture->runCount(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        QCOMPARE(m_fixture->runs().first().token, expected);
        QCOMPARE(started.count(), 1);
    }

    void escapeUnitName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        // Letters, digits, dots, underscores and colons stay as they are.
        QTest::newRow("plain") << "org.example_App:2" << "org.example_App:2";
        QTest::newRow("space") << "a b" << "a\\x20b";
        QTest::newRow("slash") << "a/b" << "a\\x2fb";
        // The dash has code 2d and the percent sign 25 in hexadecimal, while the 1 is kept, so
        // a-%1 ends in \x25 followed by a plain 1.
        QTest::newRow("dash and percent") << "a-%1" << "a\\x2d\\x251";
        // Escaping works on the UTF-8 bytes, not on characters: this one letter is the bytes c3
        // and a4, and each gets its own escape.
        QTest::newRow("two UTF-8 bytes") << QString::fromUtf8("\xc3\xa4") << "\\xc3\\xa4";
        QTest::newRow("empty") << "" << "";
    }

    void escapeUnitName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ZProcessRunner::escapeUnitName(name), expected);
    }

    void names_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedAppId"); // maybeAliasedName("app-%1")

        QTest::newRow("menu id loses .desktop") << "application" << "org.example.Named" << "app-org.example.Named";
        // An alias changes the id and not the name: name() still gives the file's own
        // org.example.Aliased, while %1 is filled with the X-Oprel-AliasFor value.
        QTest::newRow("alias names the unit") << "alias" << "org.example.Aliased" << "app-org.example.Original";
        QTest::newRow("legacy service: desktop entry name") << "legacy" << "vesklegacy" << "app-vesklegacy";
        QTest::newRow("command: the executable") << "command" << "true" << "app-true";
    }

    void names()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedAppId);

        // A plain pointer is enough here, since nothing below runs the event loop, so the runner
        // cannot end and delete itself between the checks.
        ZProcessRunner *runner = nullptr;
        const QProcessEnvironment environment;
        if (kind == QLatin1String("application")) {
            const QString desktop = m_fixture->desktopFile(QStringLiteral("org.example.Named"), QStringLiteral("true"));
            runner = ZProcessRunner::fromApplication(serviceAt(desktop), desktop, {});
        } else if (kind == QLatin1String("alias")) {
            const QString desktop =
                m_fixture->desktopFile(QStringLiteral("org.example.Aliased"), QStringLiteral("true"), "X-Oprel-AliasFor=org.example.Original\n");
            runner = ZProcessRunner::fromApplication(serviceAt(desktop), desktop, {});
        } else if (kind == QLatin1String("legacy")) {
            // Installed in a system data folder, so trusted.
            const QString path = VeskTest::testHome() + QLatin1String("/usr/share/zservices5/vesklegacy.desktop");
            VeskTest::writeFile(path, "[Desktop Entry]\nType=Service\nName=Legacy\nExec=true\nX-Oprel-ServiceTypes=Vesk/Test\n");
            runner = ZProcessRunner::fromCommand(QStringLiteral("true"), QStringLiteral("vesklegacy"), QStringLiteral("true"), QString(), QByteArray(), QString(), environment);
            // The entry has been read by the time the factory returns, as the name checks below
            // still succeed. It lies in the test home, which all slots share, so it is removed
            // before others could find it.
            QFile::remove(path);
        } else {
            runner = ZProcessRunner::fromCommand(QStringLiteral("true"), QString(), QStringLiteral("true"), QString(), QByteArray(), QString(), environment);
        }
        QVERIFY(runner);
        QCOMPARE(runner->name(), expectedName);
        QCOMPARE(runner->maybeAliasedName(QStringLiteral("app-%1")), expectedAppId);
        QCOMPARE(runner->maybeAliasedName(QStringLiteral("no placeholders")), QStringLiteral("no placeholders"));
        // The %2 placeholder becomes 32 lower-case hexadecimal digits.
        const QString unit = runner->maybeAliasedName(QStringLiteral("%2"));
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(unit).hasMatch(), qPrintable(unit));
        // The digits are new on every call, so a caller that needs the same unit name twice has to
        // keep the first result.
        QVERIFY(runner->maybeAliasedName(QStringLiteral("%2")) != unit);
    }

    void checkStartupNotify_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QByteArray>("wmclass");

        QTest::newRow("StartupNotify true") << QByteArray("Application") << QByteArray("StartupNotify=true\nStartupWMClass=Foo\n") << true << false
                                            << QByteArray("Foo");
        // The return value tells whether the entry settles the question, not whether notification
        // is wanted: with false the answer is known, so the call returns true and sets silent. The
        // class is overwritten with an empty value, as no key names one.
        QTest::newRow("StartupNotify false") << QByteArray("Application") << QByteArray("StartupNotify=false\n") << true << true << QByteArray();
        QTest::newRow("legacy key false") << QByteArray("Application") << QByteArray("X-Oprel-StartupNotify=false\nX-Oprel-WMClass=Bar\n") << true
                                          << true << QByteArray("Bar");
        QTest::newRow("StartupNotify wins over the legacy key")
            << QByteArray("Application") << QByteArray("StartupNotify=true\nX-Oprel-StartupNotify=false\n") << true << false << QByteArray();
        // An application that says nothing still counts as settled: it is not silent, and its
        // class is the text 0, which differs from the empty value given when a notify key is
        // present without a class.
        QTest::newRow("application without keys") << QByteArray("Application") << QByteArray() << true << false << QByteArray("0");
        // The outputs keep what they held.
        QTest::newRow("service without keys") << QByteArray("Service") << QByteArray() << false << true << QByteArray("untouched");
    }

    void checkStartupNotify()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, keys);
        QFETCH(bool, expected);
        QFETCH(bool, silent);
        QFETCH(QByteArray, wmclass);

        // The keys are appended after the Exec line and so land in the same group; each row has to
        // end its keys with a line break.
        const QString path = m_fixture->file(QStringLiteral("notify.desktop"), "[Desktop Entry]\nType=" + type + "\nName=N\nExec=true\n" + keys);
        const ZService service(path);
        bool silentOut = true;
        // No row's desktop file contains this text, so finding it afterwards proves that the call
        // did not write to the output.
        QByteArray wmclassOut = "untouched";
        QCOMPARE(VeskGuiPrivate::checkStartupNotify(&service, &silentOut, &wmclassOut), expected);
        QCOMPARE(silentOut, silent);
        QCOMPARE(wmclassOut, wmclass);
        // Null outputs are allowed.
        QCOMPARE(VeskGuiPrivate::checkStartupNotify(&service, nullptr, nullptr), expected);
    }

    void checkStartupNotifyWithoutService()
    {
        bool silent = true;
        // A null service counts as unsettled: the call returns false and silent remains true.
        // Passing null for just one of the outputs works as well.
        QVERIFY(!VeskGuiPrivate::checkStartupNotify(nullptr, &silent, nullptr));
        QVERIFY(silent);
    }

    void pidIsSetOnce()
    {
        // No process is started, so the runner can live on the stack; it is destroyed when the
        // slot ends, before cleanup() waits for the instance count to reach zero.
        PidRunner runner;
        QSignalSpy started(&runner, &ZProcessRunner::processStarted);
        // Zero is no pid and is not announced, nor does it use up the one chance: 42 is then taken
        // and signalled, and 43 comes too late and is ignored.
        runner.setPid(0);
        runner.setPid(42);
        runner.setPid(43);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toLongLong(), 42);
    }

private:
    QScopedPointer<LaunchFixture> m_fixture;
};

// A QGuiApplication is required because activationToken() shows a QWindow.
VESK_TEST_MAIN_IMPL(tst_ZProcessRunner, QGuiApplication)

#include "tst_zprocessrunner.moc"
