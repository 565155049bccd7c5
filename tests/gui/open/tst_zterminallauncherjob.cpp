// The terminal launcher: which terminal the settings and the installed
// programs give, the command line built for it, and a real start.

#include "openfixture.h"

#include "veskerror.h"
#include "zterminallauncherjob.h"

#include <QGuiApplication>

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

// Every data row runs between its own init() and cleanup(), so settings, desktop files and the
// search path written by one row don't reach the next. The tests either ask for the command line
// alone or start the job and wait for its result.
class tst_ZTerminalLauncherJob : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<LaunchFixture> m_fixture;
    QScopedPointer<OpenSettings> m_settings;
    // Not reset in cleanup(): the next init() replaces it, which removes the old directory.
    QScopedPointer<QTemporaryDir> m_bin;
    QByteArray m_path;

    // Puts fake terminals (that do nothing) named @p names on a search path of their own.
    void onPath(const QStringList &names)
    {
        // PATH is replaced, not extended, so terminals installed on the machine can't be found. An
        // empty list still switches PATH to the empty directory, which leaves nothing to find.
        for (const QString &name : names) {
            const QString path = m_bin->filePath(name);
            VeskTest::writeFile(path, "#!/bin/sh\n");
            // Without the execute bit a search for programs would pass the file over.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_bin->path()));
    }

private Q_SLOTS:
    void init()
    {
        // Saved before anything changes it; PATH belongs to the whole process and onPath()
        // overwrites it.
        m_path = qgetenv("PATH");
        m_fixture.reset(new LaunchFixture);
        m_settings.reset(new OpenSettings);
        m_bin.reset(new QTemporaryDir);
    }

    void cleanup()
    {
        // QTestLib calls this after a failed row too, so a failure can't leave the narrowed PATH
        // behind.
        qputenv("PATH", m_path);
        m_settings.reset();
        m_fixture.reset();
    }

    void fullCommand_data()
    {
        QTest::addColumn<QString>("terminalApplication");
        QTest::addColumn<QString>("terminalService");
        // Exec line of an installed "tervo.desktop" and "myterm.desktop"; empty for none.
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("onPath");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("workingDirectory");
        QTest::addColumn<QString>("expected");

        const QStringList both{QStringLiteral("tervo"), QStringLiteral("xterm")};
        const QStringList xterm{QStringLiteral("xterm")};
        // With both programs on the path tervo wins over xterm. No command means neither --noclose
        // nor -e, and the space in the folder makes the expected line quote it.
        QTest::newRow("tervo on the path, a folder") << "" << "" << "" << both << true << "" << "/w/my folder" << "tervo --workdir '/w/my folder'";
        QTest::newRow("tervo on the path, a command") << "" << "" << "" << both << true << "top" << "/w" << "tervo --noclose --workdir /w -e top";
        // Other terminals get only -e and the command, with no --workdir although a folder is set;
        // the command's own words stay unquoted.
        QTest::newRow("custom terminal application") << "myterm --big" << "" << "" << both << true << "ls -l" << "/w" << "myterm --big -e ls -l";
        QTest::newRow("terminal application named tervo") << "tervo" << "" << "" << QStringList() << true << "top" << "" << "tervo --noclose -e top";
        // A name that merely starts with tervo is enough for --workdir.
        QTest::newRow("tervo-like application gets the folder") << "tervo-nightly" << "" << "" << QStringList() << true << "" << "/w"
                                                                << "tervo-nightly --workdir /w";
        QTest::newRow("only xterm") << "" << "" << "" << xterm << true << "top" << "/w" << "xterm -hold -e top";
        QTest::newRow("only xterm, interactive") << "" << "" << "" << xterm << true << "" << "/w" << "xterm";
        QTest::newRow("terminal service") << "" << "myterm.desktop" << "myterm --service" << both << true << "top" << "" << "myterm --service -e top";
        QTest::newRow("service over application") << "other" << "myterm.desktop" << "myterm" << both << true << "top" << "" << "myterm -e top";
        // The search path is empty here, so tervo can come only from its desktop file.
        QTest::newRow("unknown service falls back to the installed tervo")
            << "" << "missing.desktop" << "tervo" << QStringList() << true << "top" << "/w" << "tervo --noclose --workdir /w -e top";
        // With fallback off the installed tervo is ignored and xterm from the path is used; this
        // is still no error.
        QTest::newRow("unknown service without fallback") << "" << "missing.desktop" << "tervo" << xterm << false << "top" << "" << "xterm -hold -e top";
        // With fallback on the installed tervo goes before xterm on the path, and the arguments of
        // its Exec line precede the added ones.
        QTest::newRow("no settings, installed tervo") << "" << "" << "tervo --tabs" << xterm << true << "top" << "/w" << "tervo --tabs --workdir /w -e top";
    }

    void fullCommand()
    {
        QFETCH(QString, terminalApplication);
        QFETCH(QString, terminalService);
        QFETCH(QString, installed);
        QFETCH(QStringList, onPath);
        QFETCH(bool, fallback);
        QFETCH(QString, command);
        QFETCH(QString, workingDirectory);
        QFETCH(QString, expected);
        // An empty column leaves the key unwritten, so the row tests an absent setting and not an
        // empty one.
        if (!terminalApplication.isEmpty()) {
            m_settings->write(QStringLiteral("General"), QStringLiteral("TerminalApplication"), terminalApplication);
        }
        if (!terminalService.isEmpty()) {
            m_settings->write(QStringLiteral("General"), QStringLiteral("TerminalService"), terminalService);
        }
        // Both desktop files get the same Exec line; the service name in the row decides which is
        // meant, and missing.desktop matches neither.
        if (!installed.isEmpty()) {
            m_fixture->desktopFile(QStringLiteral("tervo"), installed);
            m_fixture->desktopFile(QStringLiteral("myterm"), installed);
        }
        // The fetched variable onPath hides the method of that name, hence the explicit this.
        this->onPath(onPath);

        ZTerminalLauncherJob job(command);
        job.setWorkingDirectory(workingDirectory);
        // Called directly, without start(), so that the rows compare the command line and need no
        // terminal to run.
        job.determineFullCommand(fallback);
        QCOMPARE(job.error(), 0);
        QCOMPARE(job.fullCommand(), expected);
    }

    void startsTheTerminalWithTheCommand()
    {
        const QString recorder = m_fixture->script(QStringLiteral("fake-terminal"));
        m_settings->write(QStringLiteral("General"), QStringLiteral("TerminalApplication"), recorder);
        const QString folder = m_fixture->folder();
        auto *job = new ZTerminalLauncherJob(QStringLiteral("echo hi"));
        job->setWorkingDirectory(folder);
        // Extends the test's own environment, so that the script keeps PATH and the rest beside
        // the marker.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_TEST_MARKER"), QStringLiteral("terminal"));
        job->setProcessEnvironment(environment);
        // The job has to outlive its result: error() is read afterwards, and the scoped pointer
        // does the deleting.
        job->setAutoDelete(false);
        QScopedPointer<ZTerminalLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), 0);
        // The script writes its record in a process of its own, possibly after the job has
        // reported, so this needs a second wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        const LaunchFixture::Run run = m_fixture->runs().first();
        // The command arrives split into words, "echo hi" as two arguments after -e.
        QCOMPARE(run.arguments, (QStringList{QStringLiteral("-e"), QStringLiteral("echo"), QStringLiteral("hi")}));
        // The temporary folder may be reached through a symbolic link, so the resolved path is
        // compared.
        QCOMPARE(run.workingDirectory, QFileInfo(folder).canonicalFilePath());
        QCOMPARE(run.marker, QStringLiteral("terminal"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("terminalApplication");
        QTest::addColumn<QString>("text");
        // An empty text column accepts any message, as long as there is one.
        QTest::newRow("no terminal at all") << "" << "No terminal emulator found";
        // The shell itself exists; the start fails because of the missing working directory set in
        // failures().
        QTest::newRow("terminal that cannot start") << "/bin/sh" << "";
    }

    void failures()
    {
        QFETCH(QString, terminalApplication);
        QFETCH(QString, text);
        if (!terminalApplication.isEmpty()) {
            m_settings->write(QStringLiteral("General"), QStringLiteral("TerminalApplication"), terminalApplication);
        }
        // Takes every terminal off the search path, which the first row relies on; /bin/sh is
        // absolute and doesn't depend on it.
        onPath({});
        auto *job = new ZTerminalLauncherJob(QStringLiteral("top"));
        // A process cannot start in a folder that is not there.
        job->setWorkingDirectory(m_fixture->folder() + QLatin1String("/missing"));
        job->setAutoDelete(false);
        QScopedPointer<ZTerminalLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        // Reported after start() has returned, so that the caller has connected.
        QCOMPARE(result.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), int(Vesk::ERR_GENERIC));
        if (!text.isEmpty()) {
            QCOMPARE(job->errorText(), text);
        } else {
            QVERIFY(!job->errorText().isEmpty());
        }
    }
};

VESK_TEST_MAIN_IMPL(tst_ZTerminalLauncherJob, QGuiApplication)

#include "tst_zterminallauncherjob.moc"
