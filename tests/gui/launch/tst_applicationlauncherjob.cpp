/*
 * Launches shell scripts through ApplicationLauncherJob and checks both what the job reports and
 * what the started programs saw. A test writes a desktop file with LaunchFixture, gives the job a
 * service read from it, waits for the result and then polls the fixture's records, because a
 * result can arrive before a script has written its record. Handlers placed on the job's delegate
 * stand in for the user's answers. Each test and data row has a fixture of its own, and cleanup()
 * waits for the process runners to go before it removes the fixture's folder.
 */
#include "launchfixture.h"
#include "uihandlers.h"

#include "applicationlauncherjob.h"
#include "veskerror.h"
#include "zprocessrunner_p.h"
#include "zserviceaction.h"
#include "zwindowsystem_p.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

using Vesk::ApplicationLauncherJob;

namespace
{
// Reads the desktop file straight from its path, so it works the same for files outside the
// applications folder.
ZService::Ptr serviceAt(const QString &path)
{
    return ZService::Ptr(new ZService(path));
}

QList<QUrl> urlsOf(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}
}

class tst_ApplicationLauncherJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new folder for each row, so the run counts start from zero.
    void init()
    {
        m_fixture.reset(new LaunchFixture);
    }

    void cleanup()
    {
        // Undoes the setWayland() of oneProcessPerFile(). It comes first because the wait below
        // leaves the function if it times out.
        ZWindowSystemTesting::reset();
        // A runner that is still alive may belong to a script that is running from the fixture's
        // folder, so the folder must stay until the count is zero.
        QTRY_COMPARE_WITH_TIMEOUT(ZProcessRunner::instanceCount(), 0, LaunchTimeout);
        m_fixture.reset();
    }

    void oneProcessPerFile()
    {
        // On Wayland the startup id reaches the program as its token.
        ZWindowSystemTesting::setWayland(true);
        // %f takes a single file, so three files need three processes.
        const QString desktop = m_fixture->desktopFile(QStringLiteral("single"), m_fixture->script() + QLatin1String(" %f"));
        const QStringList files{m_fixture->file(QStringLiteral("1.txt")), m_fixture->file(QStringLiteral("2.txt")), m_fixture->file(QStringLiteral("3.txt"))};

        auto *job = new ApplicationLauncherJob(serviceAt(desktop));
        job->setUrls(urlsOf(files));
        job->setStartupId("first-id");
        QCOMPARE(job->pid(), 0);
        // The job is questioned after its result, so it must not delete itself then; the scoped
        // pointer takes over the deletion, also when a check fails and leaves the test early.
        job->setAutoDelete(false);
        QScopedPointer<ApplicationLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), 0);
        const QVector<qint64> pids = job->pids();
        QCOMPARE(pids.size(), 3);
        // With several processes pid() stands for the first of them; before the start it was 0.
        QCOMPARE(job->pid(), pids.first());

        // The result says that the processes have started, not that they are done. A script's
        // record gets its final name only when complete, so the count has to be polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 3, LaunchTimeout);
        QSet<qint64> recorded;
        for (const LaunchFixture::Run &run : m_fixture->runs()) {
            recorded.insert(run.pid);
            QCOMPARE(run.arguments.size(), 1);
        }
        // Compared as sets, because runs() sorts by pid while the job's list need not be in that
        // order.
        QCOMPARE(recorded, QSet<qint64>(pids.begin(), pids.end()));
        // Only the first file's process gets the startup id.
        QCOMPARE(m_fixture->runWithFirstArgument(files.at(0)).token, QStringLiteral("first-id"));
        QCOMPARE(m_fixture->runWithFirstArgument(files.at(1)).token, QStringLiteral("<unset>"));
        QCOMPARE(m_fixture->runWithFirstArgument(files.at(2)).token, QStringLiteral("<unset>"));
    }

    void oneProcessForAllFiles()
    {
        // %F takes all files at once, so the same three files now need only one process.
        const QString desktop = m_fixture->desktopFile(QStringLiteral("multi"), m_fixture->script() + QLatin1String(" %F"));
        const QStringList files{m_fixture->file(QStringLiteral("1.txt")), m_fixture->file(QStringLiteral("2.txt")), m_fixture->file(QStringLiteral("3.txt"))};

        auto *job = new ApplicationLauncherJob(serviceAt(desktop));
        job->setUrls(urlsOf(files));
        job->start();
        QVERIFY(job->exec());
        // This job is not kept from deleting itself, so its pids are read before the next wait
        // processes events.
        QCOMPARE(job->pids().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        // Compares the lists themselves, so the files must also arrive in the order they were
        // given.
        QCOMPARE(m_fixture->runs().first().arguments, files);
    }

    void serviceAction()
    {
        const QString script = m_fixture->script();
        // The extra text follows the main Exec line, so "Actions" still belongs to the main group
        // and the action's own group begins after the blank line.
        const QString desktop = m_fixture->desktopFile(QStringLiteral("withaction"),
                                                       script + QLatin1String(" --main %f"),
                                                       "Actions=second;\n\n[Desktop Action second]\nName=Second\nExec=" + script.toUtf8() + " --second %f\n");
        const ZService::Ptr service = serviceAt(desktop);
        const QList<ZServiceAction> actions = service->actions();
        QCOMPARE(actions.size(), 1);
        const QString file = m_fixture->file(QStringLiteral("a.txt"));

        auto *job = new ApplicationLauncherJob(actions.first());
        job->setUrls(urlsOf({file}));
        job->start();
        QVERIFY(job->exec());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        QCOMPARE(m_fixture->runs().first().arguments, (QStringList{QStringLiteral("--second"), file}));
        // The service the action came from keeps its own Exec line.
        QCOMPARE(service->exec(), script + QLatin1String(" --main %f"));
        QCOMPARE(actions.first().service()->exec(), script + QLatin1String(" --main %f"));
    }

    // The three possible answers to the question whether the file may be run. Only acceptance may
    // start the program or change the desktop file.
    void untrustedDesktopFile_data()
    {
        QTest::addColumn<QString>("handler"); // "none", "refuses", "accepts"
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<bool>("runs");

        QTest::newRow("no handler") << "none" << int(Vesk::ERR_GENERIC) << "You are not authorized to execute this file." << false;
        QTest::newRow("user refuses") << "refuses" << int(Vesk::ERR_USER_CANCELED) << QString() << false;
        QTest::newRow("user accepts") << "accepts" << 0 << QString() << true;
    }

    void untrustedDesktopFile()
    {
        QFETCH(QString, handler);
        QFETCH(int, error);
        QFETCH(QString, errorText);
        QFETCH(bool, runs);

        // Outside the installed folders and not executable.
        const QString desktop = m_fixture->desktopFile(QStringLiteral("downloaded"), m_fixture->script(), QByteArray(), m_fixture->folder());
        auto *job = new ApplicationLauncherJob(serviceAt(desktop));
        // Stays null in the row without a handler, which is how the checks further down know
        // whether there is anything to look at.
        QPointer<TestUntrustedHandler> asker;
        if (handler != QLatin1String("none")) {
            asker = new TestUntrustedHandler(handler == QLatin1String("accepts"), giveDelegate(job));
        }
        job->setAutoDelete(false);
        QScopedPointer<ApplicationLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), error);
        QCOMPARE(job->errorText(), errorText);
        if (asker) {
            QCOMPARE(asker->questions, 1);
            QCOMPARE(asker->askedFor, QStringLiteral("downloaded"));
        }

        QFile file(desktop);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Acceptance is written to the file itself: it then starts with "#!" and its owner may
        // execute it. After a refusal or without a handler both must still be absent.
        QCOMPARE(file.peek(2) == "#!", runs);
        QCOMPARE(bool(QFileInfo(desktop).permissions() & QFile::ExeOwner), runs);
        if (runs) {
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        } else {
            // Checked without waiting, since the job has already ended with an error and started
            // nothing.
            QCOMPARE(m_fixture->runCount(), 0);
        }
    }

    void openWith_data()
    {
        QTest::addColumn<QString>("handler"); // "none", "base", "cancel", "handle", "select"
        QTest::addColumn<int>("urlCount");
        QTest::addColumn<QString>("askedMimeType");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<bool>("runs");

        QTest::newRow("one URL: its type") << "cancel" << 1 << "text/plain" << int(Vesk::ERR_USER_CANCELED) << QString() << false;
        // The handler is told a MIME type only when there is a single URL; for two it gets an
        // empty string, even though both files here are plain text.
        QTest::newRow("two URLs: no type") << "cancel" << 2 << "" << int(Vesk::ERR_USER_CANCELED) << QString() << false;
        QTest::newRow("handled") << "handle" << 1 << "text/plain" << 0 << QString() << false;
        // The chosen service is untrusted, and the untrusted handler would refuse.
        QTest::newRow("chosen service skips the trust question") << "select" << 1 << "text/plain" << 0 << QString() << true;
        // In this row and the next no recording handler is installed, so the expected MIME type is
        // left empty and not compared.
        QTest::newRow("base class cancels") << "base" << 1 << QString() << int(Vesk::ERR_USER_CANCELED) << QString() << false;
        QTest::newRow("no handler") << "none" << 1 << QString() << int(Vesk::ERR_GENERIC)
                                    << "Internal error: could not prompt the user for which application to start" << false;
    }

    void openWith()
    {
        QFETCH(QString, handler);
        QFETCH(int, urlCount);
        QFETCH(QString, askedMimeType);
        QFETCH(int, error);
        QFETCH(QString, errorText);
        QFETCH(bool, runs);

        QStringList files;
        for (int i = 0; i < urlCount; ++i) {
            files.append(m_fixture->file(QStringLiteral("doc%1.txt").arg(i), "plain text\n"));
        }
        // Made without a service, which is what makes the job ask for an application.
        auto *job = new ApplicationLauncherJob;
        job->setUrls(urlsOf(files));
        QPointer<TestOpenWithHandler> chooser;
        QPointer<TestUntrustedHandler> trust;
        if (handler == QLatin1String("base")) {
            // No pointer is kept because there is nothing to read from it; the delegate is its
            // parent.
            new Vesk::OpenWithHandlerInterface(giveDelegate(job));
        } else if (handler != QLatin1String("none")) {
            ZJobUiDelegate *delegate = giveDelegate(job);
            const TestOpenWithHandler::Answer answer = handler == QLatin1String("cancel") ? TestOpenWithHandler::Cancel
                : handler == QLatin1String("handle")                                      ? TestOpenWithHandler::Handle
                                                                                          : TestOpenWithHandler::Select;
            chooser = new TestOpenWithHandler(answer, delegate);
            // Set to refuse, so a question about the chosen service would show twice: in the count
            // checked below and as a cancelled job.
            trust = new TestUntrustedHandler(false, delegate);
            const QString untrusted = m_fixture->desktopFile(QStringLiteral("chosen"), m_fixture->script() + QLatin1String(" %f"), QByteArray(), m_fixture->folder());
            chooser->chosen = serviceAt(untrusted);
        }

        job->setAutoDelete(false);
        QScopedPointer<ApplicationLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), error);
        QCOMPARE(job->errorText(), errorText);
        if (chooser) {
            QCOMPARE(chooser->questions, 1);
            QCOMPARE(chooser->askedUrls, urlsOf(files));
            QCOMPARE(chooser->askedMimeType, askedMimeType);
            QCOMPARE(trust->questions, 0);
        }
        if (runs) {
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
            QCOMPARE(m_fixture->runs().first().arguments, files);
            QCOMPARE(job->pids().size(), 1);
        } else {
            QCOMPARE(m_fixture->runCount(), 0);
        }
    }

    // One file's process starts and the other's cannot, because a program is started in the folder
    // of its file. The job must then end with an error, once, although part of its work succeeded.
    void failingExtraRunnerEndsTheJob()
    {
        const QString desktop = m_fixture->desktopFile(QStringLiteral("single"), m_fixture->script() + QLatin1String(" %f"));
        // The second file's process is to start in a folder that is not there.
        const QList<QUrl> urls{QUrl::fromLocalFile(m_fixture->file(QStringLiteral("1.txt"))), QUrl::fromLocalFile(QStringLiteral("/vesk-no-such-folder/2.txt"))};

        auto *job = new ApplicationLauncherJob(serviceAt(desktop));
        job->setUrls(urls);
        job->setAutoDelete(false);
        QScopedPointer<ApplicationLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), int(Vesk::ERR_GENERIC));
        QVERIFY(!job->errorText().isEmpty());
        // The first file's program ran; nothing more comes from the job.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        // Once no runner is left nothing can report any more, so a second result would have been
        // counted by the check that follows.
        QTRY_COMPARE_WITH_TIMEOUT(ZProcessRunner::instanceCount(), 0, LaunchTimeout);
        QCOMPARE(result.count(), 1);
    }

    // One row for success and three for a failure at different stages: before there is any
    // process, in the first one, and in one of the additional ones.
    void waitForStarted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("expected");

        QTest::newRow("started") << "ok" << true;
        QTest::newRow("fails before any runner") << "nohandler" << false;
        QTest::newRow("the runner fails") << "missing" << false;
        QTest::newRow("an extra runner fails") << "extra" << false;
    }

    void waitForStarted()
    {
        QFETCH(QString, kind);
        QFETCH(bool, expected);

        ApplicationLauncherJob *job = nullptr;
        const QString script = m_fixture->script();
        const QString file = m_fixture->file(QStringLiteral("1.txt"));
        if (kind == QLatin1String("nohandler")) {
            job = new ApplicationLauncherJob;
            // With neither a service nor a delegate there is nobody to ask for an application, so
            // the job fails before it makes a runner.
            job->setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)});
        } else if (kind == QLatin1String("missing")) {
            // The program does not exist, so here it is the first runner that fails. No URLs are
            // needed for that.
            job = new ApplicationLauncherJob(serviceAt(m_fixture->desktopFile(QStringLiteral("missing"), QStringLiteral("vesk-no-such-program %f"))));
        } else {
            job = new ApplicationLauncherJob(serviceAt(m_fixture->desktopFile(QStringLiteral("single"), script + QLatin1String(" %f"))));
            job->setUrls({QUrl::fromLocalFile(file)});
            if (kind == QLatin1String("extra")) {
                // Replaces the single URL set above. The first process can start, but the missing
                // folder stops the second, and waitForStarted() must then return false for the job
                // as a whole.
                job->setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(QStringLiteral("/vesk-no-such-folder/2.txt"))});
            }
        }
        // The job deletes itself in this test, so the guard tells when it has gone, and pid() is
        // read before the waits that may end its life.
        QPointer<ApplicationLauncherJob> guard(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QCOMPARE(job->waitForStarted(), expected);
        if (expected) {
            QVERIFY(job->pid() != 0);
        }
        // The result must still be delivered once after waitForStarted() has returned, on failure
        // too, and only then may the job go.
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!guard, LaunchTimeout);
    }

    void temporaryFiles_data()
    {
        QTest::addColumn<QString>("suggestedName");
        QTest::addColumn<bool>("renamed");

        QTest::newRow("own name") << QString() << false;
        QTest::newRow("suggested name") << "report 1.pdf" << true;
        // A suggested name may only name the file, not lead to another folder. In this row and the
        // next it is dropped, and the program gets the file under its own path.
        QTest::newRow("a path is refused") << "../escaped.pdf" << false;
        QTest::newRow("dot-dot is refused") << ".." << false;
    }

    void temporaryFiles()
    {
        QFETCH(QString, suggestedName);
        QFETCH(bool, renamed);

        const QString desktop = m_fixture->desktopFile(QStringLiteral("viewer"), m_fixture->script() + QLatin1String(" %f"));
        const QString temporary = m_fixture->file(QStringLiteral("download-1.tmp"), "downloaded");

        auto *job = new ApplicationLauncherJob(serviceAt(desktop));
        job->setUrls(urlsOf({temporary}));
        // Declares the file temporary, so it is removed after the program has ended.
        job->setRunFlags(ApplicationLauncherJob::DeleteTempFilesAfterRun);
        job->setSuggestedFileName(suggestedName);
        job->start();
        QVERIFY(job->exec());

        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        const LaunchFixture::Run run = m_fixture->runs().first();
        QCOMPARE(run.arguments.size(), 1);
        // The script copied the contents while it ran, which proves that a renamed file holds the
        // same data even though it is gone by now.
        QCOMPARE(run.contents, QStringList{QStringLiteral("downloaded")});
        const QString seen = run.arguments.first();
        if (renamed) {
            const QFileInfo info(seen);
            QCOMPARE(info.fileName(), suggestedName);
            QVERIFY(seen != temporary);
            // absolutePath() is the folder without the file name: "report 1.pdf" has been given a
            // folder somewhere below the temporary one, and that folder must vanish as well.
            QVERIFY(info.absolutePath().startsWith(QDir::tempPath()));
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(info.absolutePath()), LaunchTimeout);
        } else {
            QCOMPARE(seen, temporary);
        }
        // The wrapper deletes the file once the program has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(seen), LaunchTimeout);
        // Needs no wait: without renaming this is the file just waited for, and with it the
        // original must not have been left behind as a second copy.
        QVERIFY(!QFileInfo::exists(temporary));
        // Had "../escaped.pdf" been applied inside a new folder below the temporary one, the file
        // would have ended up here.
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QLatin1String("/escaped.pdf")));
    }

private:
    QScopedPointer<LaunchFixture> m_fixture;
};

VESK_TEST_MAIN_IMPL(tst_ApplicationLauncherJob, QGuiApplication)

#include "tst_applicationlauncherjob.moc"
