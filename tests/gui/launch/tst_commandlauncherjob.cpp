/*
 * Starts CommandLauncherJob in both forms, from a shell command line and from an executable with
 * an argument list, and compares what the job reports with what really ran. The fixture's script
 * stands in as the program where that matters: it records its arguments, folder, pid and marker
 * variable for the slots to read back. A job finishes once its process has started, not when the
 * program ends, so the recorded runs have to be waited for even after exec() has returned.
 */
#include "launchfixture.h"

#include "commandlauncherjob.h"
#include "veskerror.h"
#include "zprocessrunner_p.h"

#include <QPointer>
#include <QSignalSpy>

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

using Vesk::CommandLauncherJob;

// Qt Test calls a _data slot first, then the slot of the same name once per row, with init() and
// cleanup() around each row.
class tst_CommandLauncherJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fixture.reset(new LaunchFixture);
    }

    void cleanup()
    {
        // A runner lives on after its job has finished, for as long as the program runs, so the
        // wait comes before the fixture is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(ZProcessRunner::instanceCount(), 0, LaunchTimeout);
        m_fixture.reset();
    }

    void throughTheShell()
    {
        const QString script = m_fixture->script();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VESK_TEST_MARKER"), QStringLiteral("from the job"));

        // The shell gets one line with two commands. The variable is in the job's environment
        // alone, so finding its value as the second run's first argument shows that the shell had
        // that environment, and the recorded marker shows that the script inherited it.
        auto *job = new CommandLauncherJob(script + QLatin1String(" one; ") + script + QLatin1String(" \"$VESK_TEST_MARKER\""));
        job->setWorkingDirectory(m_fixture->folder());
        job->setProcessEnvironment(environment);
        // A job that deleted itself at the end would leave pid() below reading a dead object, and
        // the scoped pointer would delete it a second time.
        job->setAutoDelete(false);
        QScopedPointer<CommandLauncherJob> owner(job);
        QSignalSpy description(job, &ZJob::description);
        job->start();
        QVERIFY(job->exec());
        QVERIFY(job->pid() != 0);
        QCOMPARE(description.count(), 1);
        // The title names the first word of the command line, not the whole of it.
        QCOMPARE(description.first().at(1).toString(), QStringLiteral("Launching ") + script);

        // The shell ran both commands, and expanded the variable.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 2, LaunchTimeout);
        QCOMPARE(m_fixture->runWithFirstArgument(QStringLiteral("one")).workingDirectory, m_fixture->folder());
        QCOMPARE(m_fixture->runWithFirstArgument(QStringLiteral("from the job")).marker, QStringLiteral("from the job"));
    }

    void withoutShell()
    {
        const QString script = m_fixture->script();
        auto *job = new CommandLauncherJob(script, {QStringLiteral("$HOME x"), QStringLiteral("a;b")});
        job->setAutoDelete(false);
        QScopedPointer<CommandLauncherJob> owner(job);
        // The quoted text is for display or pasting into a shell; the arguments themselves are
        // passed on unquoted, as the recorded run shows.
        QCOMPARE(job->command(), script + QLatin1String(" '$HOME x' 'a;b'"));
        job->start();
        QVERIFY(job->exec());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        const LaunchFixture::Run run = m_fixture->runs().first();
        QCOMPARE(run.arguments, (QStringList{QStringLiteral("$HOME x"), QStringLiteral("a;b")}));
        // With no shell in between, the job's pid is the script's own.
        QCOMPARE(run.pid, job->pid());
    }

    void commandText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");

        QTest::newRow("command line as given") << "ls -l | wc" << QString() << QStringList() << "ls -l | wc";
        QTest::newRow("no arguments ends in a space") << QString() << "prog" << QStringList() << "prog ";
        // A quote inside an argument closes the quoted part, adds an escaped quote and opens a new
        // part, so it's becomes 'it'\''s'.
        QTest::newRow("quoted") << QString() << "my prog" << QStringList{QStringLiteral("it's")} << "'my prog' 'it'\\''s'";
    }

    void commandText()
    {
        QFETCH(QString, command);
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);

        // An empty command column selects the constructor with an argument list. The job is not
        // started, so the scoped pointer can simply delete it.
        QScopedPointer<CommandLauncherJob> job(command.isEmpty() ? new CommandLauncherJob(executable, arguments) : new CommandLauncherJob(command));
        QCOMPARE(job->command(), expected);
    }

    void desktopNameTitlesTheJob()
    {
        m_fixture->desktopFile(QStringLiteral("org.example.Titled"), QStringLiteral("true"), "Name=Titled Application\n");
        // This job is left to delete itself, so after exec() the slot reads the spy and no longer
        // the job.
        auto *job = new CommandLauncherJob(QStringLiteral("true"));
        job->setDesktopName(QStringLiteral("org.example.Titled"));
        QSignalSpy description(job, &ZJob::description);
        job->start();
        QVERIFY(job->exec());
        QCOMPARE(description.first().at(1).toString(), QStringLiteral("Launching Titled Application"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("errorText");

        QTest::newRow("program not found") << "vesk-no-such-program" << QString() << "Could not find the program 'vesk-no-such-program'";
        QTest::newRow("command not found") << QString() << "vesk-no-such-program --x" << "The command vesk-no-such-program could not be found.";
    }

    void failures()
    {
        QFETCH(QString, executable);
        QFETCH(QString, command);
        QFETCH(QString, errorText);

        auto *job = command.isEmpty() ? new CommandLauncherJob(executable, QStringList()) : new CommandLauncherJob(command);
        job->setAutoDelete(false);
        QScopedPointer<CommandLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        // Never inside start(): the caller connects after it.
        QCOMPARE(result.count(), 0);
        // As in the data rows, an empty command means the executable form, where a missing program
        // is the job's own error.
        if (command.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
            QCOMPARE(job->error(), int(Vesk::ERR_GENERIC));
            QCOMPARE(job->errorText(), errorText);
            QVERIFY(!job->waitForStarted());
        } else {
            // The shell started: a success, and the runner's later error has no job to end.
            QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
            QCOMPARE(job->error(), 0);
        }
    }

    void waitForStarted()
    {
        auto *job = new CommandLauncherJob(QStringLiteral("true"));
        job->setAutoDelete(false);
        QScopedPointer<CommandLauncherJob> owner(job);
        // Before start() there is nothing to wait for, and the answer is false.
        QVERIFY(!job->waitForStarted());
        job->start();
        QVERIFY(job->waitForStarted());
        QVERIFY(job->pid() != 0);
        // Still true once the program has ended and its runner is gone.
        QTRY_COMPARE_WITH_TIMEOUT(ZProcessRunner::instanceCount(), 0, LaunchTimeout);
        QVERIFY(job->waitForStarted());
    }

private:
    QScopedPointer<LaunchFixture> m_fixture;
};

VESK_TEST_MAIN(tst_CommandLauncherJob)

#include "tst_commandlauncherjob.moc"
