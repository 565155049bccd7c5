// The open-URL job on real files, desktop files and recording programs:
// what it runs, what it opens and with which application, and the texts
// of its failures.

#include "openfixture.h"
#include "uihandlers.h"

#include "applicationlauncherjob.h"
#include "openurljob.h"
#include "veskerror.h"
#include "zauthorized.h"

#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

using Vesk::OpenUrlJob;

namespace
{
// An error of -1 stands for a job that gave no result in time. No row expects that value, so such
// a run fails at the first comparison of the error. The last field counts how often the signal was
// sent.
struct Outcome {
    int error = -1;
    QString text;
    int mimeTypeFound = 0;
};

// Runs @p job to its result; the job is deleted afterwards, its handlers
// are handed to @p keeper, so that the test can still read them.
Outcome runToResult(OpenUrlJob *job, QObject *keeper = nullptr)
{
    Outcome outcome;
    // A job deletes itself after its result by default, and the reads of error() and errorText()
    // below would then touch a deleted object.
    job->setAutoDelete(false);
    // The handlers are children of the UI delegate, which goes away with the job. Moving them to
    // the keeper first keeps their counters readable; without a keeper they are deleted along with
    // the delegate.
    auto deleter = [keeper](OpenUrlJob *doomed) {
        if (keeper && doomed->uiDelegate()) {
            // The list is a copy, because setParent() takes the handler out of the delegate's own
            // list of children during the loop.
            const QObjectList handlers = doomed->uiDelegate()->children();
            for (QObject *handler : handlers) {
                handler->setParent(keeper);
            }
        }
        delete doomed;
    };
    // The owner runs the deleter on every way out of the function, including the early return
    // after a timeout.
    std::unique_ptr<OpenUrlJob, decltype(deleter)> owner(job, deleter);
    // Both spies must exist before start(), since a job may send its signals from within that
    // call.
    QSignalSpy result(job, &ZJob::result);
    QSignalSpy found(job, &OpenUrlJob::mimeTypeFound);
    job->start();
    // The count is looked at first because wait() waits for a further signal. If the result
    // already came during start(), waiting would use up the full 30 seconds and report a failure.
    if (!result.count() && !result.wait(30000)) {
        return outcome;
    }
    // On failure QCOMPARE leaves its function with a plain return, which does not compile in a
    // function that returns an Outcome. The lambda gives it a void function to leave; the failure
    // is still recorded for the running test.
    [&] {
        QCOMPARE(result.count(), 1);
    }();
    outcome.error = job->error();
    outcome.text = job->errorText();
    outcome.mimeTypeFound = found.count();
    return outcome;
}

// A local web server that answers every request with a small HTML page.
class PageServer : public QTcpServer
{
public:
    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    // The length must match the body: "<html></html>" has 6 + 7 = 13 characters.
                    // Change one together with the other, or the client will wait for more or cut
                    // the page short.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\nConnection: close\r\n\r\n<html></html>");
                    // The socket closes after the pending bytes are written, so the answer is not
                    // cut off.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Without a port number the system picks a free one, which url() then reads from
        // serverPort(). Whoever uses the server has to check isListening() first.
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path = QStringLiteral("/page")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
};
}

// init() and cleanup() surround every test and every row of a test, so a row starts with a fresh
// folder, fresh settings and no recorded runs. The launched programs are scripts that record their
// arguments, and the tests read those records to learn what was started and with what.
class tst_OpenUrlJob : public QObject
{
    Q_OBJECT

private:
    // Both pointers are filled by init() and emptied by cleanup(). refusedRights() empties
    // m_settings earlier, so nothing after that point in it may use the settings.
    QScopedPointer<LaunchFixture> m_fixture;
    QScopedPointer<OpenSettings> m_settings;
    QString m_viewer; // opens files: the first argument is the local path
    QString m_browser; // opens URLs: the first argument is the URL

    // The run of the program that was handed @p argument, waited for.
    bool ranWith(const QString &argument)
    {
        // The program is a process of its own and may still be starting when the job has its
        // result, hence the polling. A run is recognised by its arguments not being empty, so a
        // program started without arguments cannot be found this way.
        return QTest::qWaitFor(
            [&] {
                return !m_fixture->runWithFirstArgument(argument).arguments.isEmpty();
            },
            20000);
    }

    // Nothing was started: a program started later is recorded alone.
    void verifyNothingLaunched()
    {
        // Waiting for nothing proves little, so a marker file is opened in the viewer and its run
        // waited for. If the record then holds one run, it is the marker's and the job under test
        // left none. Callers must not have started a recording program before.
        const QString marker = m_fixture->file(QStringLiteral("marker.txt"));
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(marker), QStringLiteral("text/plain"));
        QCOMPARE(runToResult(job).error, 0);
        QVERIFY(ranWith(marker));
        QCOMPARE(m_fixture->runCount(), 1);
    }

    // Gives a real binary that ends successfully at once and records nothing. The result is empty
    // if the copy fails, which decisionTable() checks before going on.
    QString copyOfTrue(bool executable)
    {
        const QString path = m_fixture->folder() + QLatin1String("/tool");
        // QFile::copy() does not overwrite, so a file left at that path would make it fail.
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral("/bin/true"), path)) {
            return QString();
        }
        // A copy takes over the permissions of its source, so the execute bit has to be taken away
        // explicitly for the rows that need a binary without it.
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture.reset(new LaunchFixture);
        m_settings.reset(new OpenSettings);
        // The same recorder stands behind both applications. They differ in what they pass on:
        // "%f" gives the viewer a local path, "%u" gives the browser a URL.
        const QString recorder = m_fixture->script();
        m_fixture->desktopFile(QStringLiteral("viewer"), recorder + QLatin1String(" %f"));
        m_fixture->desktopFile(QStringLiteral("browser"), recorder + QLatin1String(" %u"));
        m_viewer = QStringLiteral("viewer.desktop");
        m_browser = QStringLiteral("browser.desktop");
        // Scripts and desktop files get the viewer too, so "opened as a document" can be told
        // apart from "executed" by looking at the first argument recorded.
        for (const char *type : {"text/plain", "text/html", "application/x-shellscript", "application/x-desktop"}) {
            m_settings->setDefault(QLatin1String(type), m_viewer);
        }
    }

    void cleanup()
    {
        // The settings are taken back while the fixture still exists, in the reverse order of
        // init().
        m_settings.reset();
        m_fixture.reset();
        // The variable and the switch below belong to the whole process, so they would change the
        // tests that follow. Resetting them here also covers a test that stopped at a failed
        // check.
        qunsetenv("SNAP");
        openurljob_force_use_browserapp_oprelglobals = false;
    }

    // The rows combine the kind of file, the two settings of the job and the answer of the user.
    // With the question switched on, the answer decides and not runExecutables: "binary, ask,
    // cancel" fails although running is allowed, and "script, ask, execute" runs although it is
    // not.
    void decisionTable_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("runExecutables");
        QTest::addColumn<bool>("showDialog");
        // "none", "execute", "open", "cancel"; "trust" and "distrust" answer the execute-bit question.
        QTest::addColumn<QString>("answer");
        // "viewer" (opened in the preferred application), "itself" (the
        // script ran), "app" (the desktop file's program ran), "binary"
        // (the binary ran: no error, nothing recorded), or "error".
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("error");
        // May contain "%1" for the path of the file. In a row with an error an empty text means
        // that the text is not compared.
        QTest::addColumn<QString>("text");

        const QString security = QStringLiteral("For security reasons, launching executables is not allowed in this context.");
        // A binary has no viewer to fall back on, so what is not executed is refused. A script
        // with the same settings is opened as text.
        QTest::newRow("binary, defaults") << "binary" << false << false << "none" << "error" << 100 << security;
        QTest::newRow("binary, run") << "binary" << true << false << "none" << "binary" << 0 << QString();
        // With nobody to ask, a binary fails with a text of its own, while the script and the
        // application without a handler are opened in the viewer.
        QTest::newRow("binary, ask, no handler") << "binary" << false << true << "none" << "error" << 100 << "The program \"%1\" could not be launched.";
        QTest::newRow("binary, ask, execute") << "binary" << false << true << "execute" << "binary" << 0 << QString();
        // Choosing "open" for a binary leads to the same refusal as not being allowed to run it,
        // even though runExecutables is set.
        QTest::newRow("binary, ask, open") << "binary" << true << true << "open" << "error" << 100 << security;
        QTest::newRow("binary, ask, cancel") << "binary" << true << true << "cancel" << "error" << 1 << QString();
        QTest::newRow("binary without execute bit, run") << "binary-noexec" << true << false << "none" << "error" << 100
                                                         << "The program \"%1\" needs to have executable permission before it can be launched.";
        // The trust answer is given to the question about the missing execute bit, not to the one
        // about opening or executing. The job must then set the bit itself before it can start the
        // file.
        QTest::newRow("binary without execute bit, trusted") << "binary-noexec" << true << false << "trust" << "binary" << 0 << QString();
        QTest::newRow("binary without execute bit, distrusted") << "binary-noexec" << true << false << "distrust" << "error" << 1 << QString();
        QTest::newRow("script, defaults") << "script" << false << false << "none" << "viewer" << 0 << QString();
        QTest::newRow("script, run") << "script" << true << false << "none" << "itself" << 0 << QString();
        QTest::newRow("script, ask, no handler") << "script" << false << true << "none" << "viewer" << 0 << QString();
        QTest::newRow("script, ask, execute") << "script" << false << true << "execute" << "itself" << 0 << QString();
        QTest::newRow("script, ask, open") << "script" << true << true << "open" << "viewer" << 0 << QString();
        QTest::newRow("script, ask, cancel") << "script" << true << true << "cancel" << "error" << 1 << QString();
        // Without the execute bit a script counts as a document. In the next row it is opened
        // although the prepared answer is "execute".
        QTest::newRow("script without execute bit, run") << "script-noexec" << true << false << "none" << "viewer" << 0 << QString();
        QTest::newRow("script without execute bit, ask") << "script-noexec" << true << true << "execute" << "viewer" << 0 << QString();
        QTest::newRow("application, defaults") << "application" << false << false << "none" << "viewer" << 0 << QString();
        QTest::newRow("application, run") << "application" << true << false << "none" << "app" << 0 << QString();
        QTest::newRow("application, ask, execute") << "application" << false << true << "execute" << "app" << 0 << QString();
        QTest::newRow("application, ask, open") << "application" << true << true << "open" << "viewer" << 0 << QString();
        QTest::newRow("application, ask, no handler") << "application" << true << true << "none" << "viewer" << 0 << QString();
        // The file has the same contents as the application row, a Type=Application entry with an
        // Exec line. Its name alone must keep that line from being run.
        QTest::newRow(".directory, run") << "directory" << true << false << "none" << "viewer" << 0 << QString();
        QTest::newRow("theme, run") << "theme" << true << true << "execute" << "viewer" << 0 << QString();
    }

    void decisionTable()
    {
        QFETCH(QString, file);
        QFETCH(bool, runExecutables);
        QFETCH(bool, showDialog);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        QFETCH(int, error);
        QFETCH(QString, text);

        QString path;
        QString presetType;
        if (file.startsWith(QLatin1String("binary"))) {
            // The comparison with the full name sets the bit: true for "binary", false for
            // "binary-noexec".
            path = copyOfTrue(file == QLatin1String("binary"));
        } else if (file.startsWith(QLatin1String("script"))) {
            path = m_fixture->script(QStringLiteral("run.sh"));
            if (file == QLatin1String("script-noexec")) {
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            }
        } else {
            // The fixed argument "app-ran" tells a run through the Exec line from a run of the
            // viewer, whose first argument would be the path of the file.
            const QString exec = m_fixture->script() + QLatin1String(" app-ran");
            const QByteArray entry = "[Desktop Entry]\nType=Application\nName=App\nExec=" + exec.toUtf8() + "\n";
            const QString name = file == QLatin1String("directory") ? QStringLiteral(".directory")
                : file == QLatin1String("theme")                    ? QStringLiteral("look.theme")
                                                                    : QStringLiteral("app.desktop");
            path = m_fixture->file(name, entry);
            // The three kinds of desktop file get the execute bit, so a missing bit cannot be the
            // reason why the theme or the folder settings end up in the viewer.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (file == QLatin1String("theme")) {
                presetType = QStringLiteral("application/x-theme");
            }
        }
        QVERIFY(!path.isEmpty());

        const QUrl url = QUrl::fromLocalFile(path);
        // Must live until the end of the test, because the handler pointers below are read after
        // the job is gone. It deletes the handlers when the test returns.
        QObject keeper;
        auto *job = presetType.isEmpty() ? new OpenUrlJob(url) : new OpenUrlJob(url, presetType);
        job->setRunExecutables(runExecutables);
        job->setShowOpenOrExecuteDialog(showDialog);
        TestOpenOrExecuteHandler *handler = nullptr;
        TestUntrustedHandler *untrusted = nullptr;
        // For "none" the job gets no delegate at all, which is the case of an application that
        // offers nobody to ask.
        if (answer != QLatin1String("none")) {
            ZJobUiDelegate *delegate = giveDelegate(job);
            if (answer == QLatin1String("trust") || answer == QLatin1String("distrust")) {
                untrusted = new TestUntrustedHandler(answer == QLatin1String("trust"), delegate);
            } else {
                const auto kind = answer == QLatin1String("execute") ? TestOpenOrExecuteHandler::Execute
                    : answer == QLatin1String("open")                ? TestOpenOrExecuteHandler::Open
                                                                     : TestOpenOrExecuteHandler::Cancel;
                handler = new TestOpenOrExecuteHandler(kind, delegate);
            }
        }

        const Outcome result = runToResult(job, &keeper);
        QCOMPARE(result.error, error);
        if (error) {
            // The path is filled in for "%1"; a text without that marker comes back unchanged.
            if (!text.isEmpty()) {
                QCOMPARE(result.text, text.arg(path));
            }
            QTest::qWait(0);
            QCOMPARE(m_fixture->runCount(), 0);
            return;
        }
        QCOMPARE(result.text, QString());
        if (outcome == QLatin1String("viewer")) {
            QVERIFY(ranWith(path));
        } else if (outcome == QLatin1String("itself")) {
            // The script is started without arguments, so ranWith() could not find it and the runs
            // are counted.
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
            const LaunchFixture::Run run = m_fixture->runs().first();
            QCOMPARE(run.arguments, QStringList());
            // The program must run in the folder of the file. The canonical path is compared so
            // that a symbolic link in the temporary folder does not matter.
            QCOMPARE(run.workingDirectory, QFileInfo(path).canonicalPath());
        } else if (outcome == QLatin1String("app")) {
            QVERIFY(ranWith(QStringLiteral("app-ran")));
        } else {
            // The binary leaves no record, so success shows in the error being 0 and in no other
            // program having run. The execute bit is checked for the "trusted" row, where the file
            // started without it.
            QCOMPARE(m_fixture->runCount(), 0);
            QVERIFY(QFileInfo(path).isExecutable());
        }
        if (untrusted) {
            // The question names the file alone, not its full path.
            QCOMPARE(untrusted->askedFor, QStringLiteral("tool"));
        }
        // Themes and folder settings are never asked about: they are no programs.
        if (handler && showDialog && file != QLatin1String("script-noexec") && file != QLatin1String("theme")) {
            QCOMPARE(handler->questions, 1);
        }
    }

    void refusedRights_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("script");
        // This right concerns opening the URL at all, while the two rows below refuse the
        // execution of programs. The binary is used here and in the last row, the script in the
        // middle one.
        QTest::newRow("open refused") << "Brix URL Restrictions" << "rule_1" << "open,,,,file,,,false" << false;
        QTest::newRow("shell access refused, script") << "Brix Action Restrictions" << "shell_access" << "false" << true;
        QTest::newRow("shell access refused, binary") << "Brix Action Restrictions" << "shell_access" << "false" << false;
    }

    void refusedRights()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, script);
        m_settings->write(group, key, value);
        if (key == QLatin1String("rule_1")) {
            m_settings->write(group, QStringLiteral("rule_count"), QStringLiteral("1"));
        }
        // The rules have to be read again after the settings change, here so that the new rule
        // applies and further down so that it stops applying.
        ZAuthorized::reloadUrlActionRules();
        const QString path = script ? m_fixture->script(QStringLiteral("run.sh")) : copyOfTrue(true);
        const QUrl url = QUrl::fromLocalFile(path);
        auto *job = new OpenUrlJob(url);
        // Running is allowed by the job, so the refusal can come from the restriction alone.
        job->setRunExecutables(true);
        const Outcome result = runToResult(job);
        // The restrictions go before the first comparison. A failed QCOMPARE leaves the test at
        // once, and cleanup() would take back the settings but not reload the rules, so the
        // refusal would spread to later tests.
        m_settings.reset();
        ZAuthorized::reloadUrlActionRules();
        QCOMPARE(result.error, int(Vesk::ERR_ACCESS_DENIED));
        QCOMPARE(result.text, Vesk::buildErrorString(Vesk::ERR_ACCESS_DENIED, url.toDisplayString()));
        QCOMPARE(m_fixture->runCount(), 0);
    }

    // The last two rows hand the job a type, so it has no need to look one up. That keeps the
    // "remote binary" row from contacting a server.
    void failuresBeforeAnyLookup_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("no scheme") << QUrl(QStringLiteral("just/a/path")) << QString() << int(Vesk::ERR_MALFORMED_URL) << "Malformed URL\njust/a/path";
        // The space in the host makes the URL invalid. The reason is taken from QUrl itself, so
        // the row does not depend on the wording of the Qt in use.
        QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.org/")) << QString() << int(Vesk::ERR_MALFORMED_URL)
                                 << QString(QStringLiteral("Malformed URL\n") + QUrl(QStringLiteral("http://exa mple.org/")).errorString());
        QTest::newRow("remote binary") << QUrl(QStringLiteral("sftp://example.org/bin/tool")) << "application/x-executable" << 100
                                       << "The executable file \"sftp://example.org/bin/tool\" is located on a remote filesystem. "
                                          "For safety reasons it will not be started.";
        QTest::newRow("partial download") << QUrl(QStringLiteral("file:///tmp/film.part")) << "application/x-partial-download" << 100
                                          << "This file is incomplete and should not be opened.\n"
                                             "Check your open applications and the notification area for any pending tasks or downloads.";
    }

    void failuresBeforeAnyLookup()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, mimeType);
        QFETCH(int, error);
        QFETCH(QString, text);
        QObject keeper;
        auto *job = new OpenUrlJob(url, mimeType);
        // Set so that the remote binary is refused for where it is, not because running is
        // switched off.
        job->setRunExecutables(true);
        // Nobody is asked about a partial download.
        auto *openWith = new TestOpenWithHandler(TestOpenWithHandler::Cancel, giveDelegate(job));
        // Had the handler been asked, its answer "cancel" would have ended the job with error 1
        // and not with the expected one.
        const Outcome result = runToResult(job, &keeper);
        QCOMPARE(result.error, error);
        QCOMPARE(result.text, text);
        QCOMPARE(openWith->questions, 0);
    }

    void webAddressesGoToTheBrowser()
    {
        // Port 1 of this machine refuses: were the type looked up, the job would fail.
        const QUrl url(QStringLiteral("https://127.0.0.1:1/page"));
        // The application is found by the scheme of the address, so the job can start it without
        // knowing what the page contains.
        m_settings->setDefault(QStringLiteral("x-scheme-handler/https"), m_browser);
        const Outcome result = runToResult(new OpenUrlJob(url));
        QCOMPARE(result.error, 0);
        // No type was announced, which together with the run below shows that the address went
        // straight to the browser.
        QCOMPARE(result.mimeTypeFound, 0);
        QVERIFY(ranWith(url.toString()));
    }

    // A value starting with "!" is a command line; others are taken as a storage id. "%1" is
    // filled with the path of the recorder by the test.
    void browserApplicationSetting_data()
    {
        QTest::addColumn<QString>("browserApplication");
        QTest::addColumn<bool>("forceSetting");
        QTest::addColumn<bool>("externalBrowser");
        // "command", "browser" (the storage id) or "finder" (the page's type, text/html, is looked up).
        QTest::addColumn<QString>("outcome");
        QTest::newRow("command") << "!%1 --from-setting" << false << true << "command";
        QTest::newRow("storage id") << "browser.desktop" << false << true << "browser";
        // An id that matches no application does not fail the job; it goes on as if there were no
        // setting.
        QTest::newRow("unknown storage id") << "nowhere.desktop" << false << true << "finder";
        // With the external browser off, even a valid id is passed over and the type is looked up.
        QTest::newRow("external browser off") << "browser.desktop" << false << false << "finder";
        QTest::newRow("setting forced over the scheme handler") << "!%1 --from-setting" << true << true << "command";
    }

    void browserApplicationSetting()
    {
        QFETCH(QString, browserApplication);
        QFETCH(bool, forceSetting);
        QFETCH(bool, externalBrowser);
        QFETCH(QString, outcome);
        // The server answers from this thread, during the event loop that runToResult() runs while
        // it waits. It has to stay alive until the job has its result.
        PageServer server;
        QVERIFY(server.isListening());
        // The type's default is the same application that the "storage id" row names. Both roads
        // start it with the same address, so mimeTypeFound, 0 or 1, is what tells them apart.
        m_settings->setDefault(QStringLiteral("text/html"), m_browser);
        const QUrl url = server.url();
        if (forceSetting) {
            // Ignored while the switch is set.
            m_fixture->desktopFile(QStringLiteral("other"), m_fixture->script() + QLatin1String(" other %u"));
            // If this handler were used, its run would start with "other" and the wait for
            // "--from-setting" would fail.
            m_settings->setDefault(QStringLiteral("x-scheme-handler/http"), QStringLiteral("other.desktop"));
            openurljob_force_use_browserapp_oprelglobals = true;
        }
        m_settings->write(QStringLiteral("General"), QStringLiteral("BrowserApplication"), browserApplication.arg(m_fixture->script()));
        auto *job = new OpenUrlJob(url);
        job->setEnableExternalBrowser(externalBrowser);
        const Outcome result = runToResult(job);
        QCOMPARE(result.error, 0);
        if (outcome == QLatin1String("command")) {
            QVERIFY(ranWith(QStringLiteral("--from-setting")));
            // The command has no placeholder for the address, so the job must append it. With
            // "--from-setting" as argument 0, it is argument 1.
            QCOMPARE(m_fixture->runWithFirstArgument(QStringLiteral("--from-setting")).arguments.value(1), url.toString());
            QCOMPARE(result.mimeTypeFound, 0);
        } else if (outcome == QLatin1String("browser")) {
            QVERIFY(ranWith(url.toString()));
            QCOMPARE(result.mimeTypeFound, 0);
        } else {
            // One lookup shows that the setting was passed over. The application for text/html
            // then gets the address of the page.
            QCOMPARE(result.mimeTypeFound, 1);
            // The viewer gets the downloaded page, as a local file.
            QVERIFY(ranWith(url.toString()));
        }
        // A second run would mean that two of the roads were taken for the same address.
        QCOMPARE(m_fixture->runCount(), 1);
    }

    void schemeHandlers_data()
    {
        QTest::addColumn<QString>("scheme");
        // The ".protocol" file of the scheme; empty for none. %1 is the recorder.
        QTest::addColumn<QString>("protocolFile");
        QTest::addColumn<bool>("mailtoHandler");
        QTest::addColumn<QString>("firstArgument");
        QTest::newRow("mailto handler") << "mailto" << QString() << true << "mailto:someone@example.org";
        // The command in the file is run directly, with the address in place of "%u". Its first
        // argument is therefore "helper".
        QTest::newRow("helper protocol") << "helpa" << "[Protocol]\nprotocol=helpa\nhelper=true\nexec=%1 helper %u\n" << false << "helper";
        // Without a command the job falls back on the type named in the file and starts that
        // type's default application, here the browser.
        QTest::newRow("helper without exec takes the default type")
            << "helpb" << "[Protocol]\nprotocol=helpb\nhelper=true\ndefaultMimetype=application/x-helped\n" << false << "helpb:someone@example.org";
        // "%2" is the path of a plug-in that would record a run if it were executed. The exec line
        // is passed over and the default type is used as in the row above.
        QTest::newRow("a plug-in is never run as a command")
            << "helpc" << "[Protocol]\nprotocol=helpc\nhelper=true\nexec=%2\ndefaultMimetype=application/x-helped\n" << false
            << "helpc:someone@example.org";
    }

    void schemeHandlers()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, protocolFile);
        QFETCH(bool, mailtoHandler);
        QFETCH(QString, firstArgument);
        const QString recorder = m_fixture->script();
        if (mailtoHandler) {
            m_settings->setDefault(QStringLiteral("x-scheme-handler/mailto"), m_browser);
        }
        // The type exists for these rows alone; this default is what the two rows without a usable
        // command end up with.
        m_settings->setDefault(QStringLiteral("application/x-helped"), m_browser);
        QString protocolPath;
        if (!protocolFile.isEmpty()) {
            // Records a run, were it started.
            const QString plugin = m_fixture->script(QStringLiteral("vesk_fake.so"));
            protocolPath = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5/") + scheme
                + QLatin1String(".protocol");
            // replace() is used because arg() fills the lowest marker it finds: in the row that
            // has "%2" but no "%1", the recorder would land in the place of the plug-in.
            VeskTest::writeFile(protocolPath, QString(protocolFile).replace(QLatin1String("%1"), recorder).replace(QLatin1String("%2"), plugin).toUtf8());
        }
        const QUrl url(scheme + QLatin1String(":someone@example.org"));
        const Outcome result = runToResult(new OpenUrlJob(url));
        // The file is removed before the first comparison, so a failed check does not leave the
        // protocol behind for later tests. For the mailto row the path is empty and there is
        // nothing to remove.
        QFile::remove(protocolPath);
        QCOMPARE(result.error, 0);
        QVERIFY(ranWith(firstArgument));
        // Together with the first argument this shows that the plug-in was not started beside the
        // browser.
        QCOMPARE(m_fixture->runCount(), 1);
        const LaunchFixture::Run run = m_fixture->runs().first();
        // The address comes last in each row: alone for the browser, after "helper" for the
        // helper's own command.
        QCOMPARE(run.arguments.last(), url.toString());
        // Only the default-type road knows a type.
        QCOMPARE(result.mimeTypeFound, protocolFile.contains(QLatin1String("defaultMimetype")) ? 1 : 0);
    }

    void sandboxGoesToThePlatformOpener()
    {
        // The variable makes the job behave as inside a sandbox. cleanup() removes it again, also
        // when a check below fails.
        qputenv("SNAP", "/snap/app/1");
        // Takes over the "file" scheme inside this process, so no real desktop application opens
        // while the test runs.
        PlatformOpener opener(QStringLiteral("file"));
        const QString script = m_fixture->script(QStringLiteral("run.sh"));
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(script));
        // Even a script that may be run is handed to the platform: the sandbox is considered
        // before the file's type, as the missing mimeTypeFound shows.
        job->setRunExecutables(true);
        const Outcome result = runToResult(job);
        QCOMPARE(result.error, 0);
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(script)});
        QCOMPARE(result.mimeTypeFound, 0);
        QCOMPARE(m_fixture->runCount(), 0);
    }

    // An expected first argument of "%2" means the viewer got the text file; a word such as
    // "editor" means that the program of that name ran.
    void links_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstArgument");
        // %1 is the link's own path, %2 the path of a text file beside it.
        QTest::newRow("to a text file") << QByteArray("Type=Link\nURL=%2\n") << 0 << QString() << "%2";
        // The editor declares text/plain, the type of the linked file, so the remembered
        // application wins over the default viewer.
        QTest::newRow("last opened with an application of the type")
            << QByteArray("Type=Link\nURL=%2\nX-Oprel-LastOpenedWith=editor\n") << 0 << QString() << "editor";
        // The painter declares image/png alone. It does not fit a text file, so the remembered
        // name is ignored and the viewer opens the file.
        QTest::newRow("last opened with an application of another type")
            << QByteArray("Type=Link\nURL=%2\nX-Oprel-LastOpenedWith=painter\n") << 0 << QString() << "%2";
        QTest::newRow("to a web address") << QByteArray("Type=Link\nURL=https://127.0.0.1:1/linked\n") << 0 << QString() << "https://127.0.0.1:1/linked";
        QTest::newRow("no URL") << QByteArray("Type=Link\n") << 100 << "The desktop entry file\n%1\nis of type Link but has no URL=... entry." << QString();
        QTest::newRow("no type") << QByteArray("Name=Nothing\n") << 100 << "The desktop entry file %1 has no Type=... entry." << QString();
        // A link that names itself must end in an error and not in an endless loop.
        QTest::newRow("to itself") << QByteArray("Type=Link\nURL=%1\n") << 100 << "The desktop entry file\n%1\nleads through too many links." << QString();
        // "%3" is other.desktop, which points back to the first link. The error names the link
        // that the user opened, not the one in between.
        QTest::newRow("two in a ring") << QByteArray("Type=Link\nURL=%3\n") << 100 << "The desktop entry file\n%1\nleads through too many links." << QString();
    }

    void links()
    {
        QFETCH(QByteArray, entry);
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(QString, firstArgument);
        m_settings->setDefault(QStringLiteral("x-scheme-handler/https"), m_browser);
        // Both programs put their own name first, so their runs differ from the viewer's, which
        // begins with the path.
        m_fixture->desktopFile(QStringLiteral("editor"), m_fixture->script() + QLatin1String(" editor %f"), "MimeType=text/plain;\n");
        m_fixture->desktopFile(QStringLiteral("painter"), m_fixture->script() + QLatin1String(" painter %f"), "MimeType=image/png;\n");
        const QString notes = m_fixture->file(QStringLiteral("notes.txt"), "notes");
        const QString link = m_fixture->folder() + QLatin1String("/link.desktop");
        const QString other = m_fixture->folder() + QLatin1String("/other.desktop");
        // Written for every row, but reached in the ring row alone, where link.desktop points to
        // it.
        m_fixture->file(QStringLiteral("other.desktop"), "[Desktop Entry]\nType=Link\nURL=" + link.toUtf8() + "\n");
        m_fixture->file(QStringLiteral("link.desktop"), "[Desktop Entry]\n" + QString::fromUtf8(entry).replace(QLatin1String("%1"), link).replace(QLatin1String("%2"), notes).replace(QLatin1String("%3"), other).toUtf8());

        const Outcome result = runToResult(new OpenUrlJob(QUrl::fromLocalFile(link)));
        QCOMPARE(result.error, error);
        // In the rows that succeed the text is empty and stays so, which also checks that no error
        // text is left behind.
        QCOMPARE(result.text, text.arg(link));
        if (!error) {
            QVERIFY(ranWith(QString(firstArgument).replace(QLatin1String("%2"), notes)));
            QCOMPARE(m_fixture->runCount(), 1);
        } else {
            QCOMPARE(m_fixture->runCount(), 0);
        }
    }

    void openWithQuestion_data()
    {
        // The answer travels as an int because a test column needs a type known to Qt's meta-type
        // system; the test casts it back to the enum.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("launched");
        QTest::newRow("cancel") << int(TestOpenWithHandler::Cancel) << 1 << false;
        // The handler has taken care of the file itself, so the job succeeds without starting
        // anything.
        QTest::newRow("handled") << int(TestOpenWithHandler::Handle) << 0 << false;
        QTest::newRow("chosen application") << int(TestOpenWithHandler::Select) << 0 << true;
    }

    void openWithQuestion()
    {
        QFETCH(int, answer);
        QFETCH(int, error);
        QFETCH(bool, launched);
        // No application for this type.
        const QString file = m_fixture->file(QStringLiteral("data.unknowntype"), QByteArray("\x01\x02\x03\x00", 4));
        QObject keeper;
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(file), QStringLiteral("application/x-nothing-opens-this"));
        auto *handler = new TestOpenWithHandler(TestOpenWithHandler::Answer(answer), giveDelegate(job));
        // Set for every answer, though the handler passes it on for Select alone. The check below
        // makes sure that the viewer was found, since Select would otherwise send a null service.
        handler->chosen = ZService::serviceByStorageId(m_viewer);
        QVERIFY(handler->chosen);
        // The keeper holds the handler after the job is deleted, which the four checks that read
        // it rely on.
        const Outcome result = runToResult(job, &keeper);
        QCOMPARE(result.error, error);
        QCOMPARE(handler->questions, 1);
        QCOMPARE(handler->askedUrls, QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(handler->askedMimeType, QStringLiteral("application/x-nothing-opens-this"));
        if (launched) {
            QVERIFY(ranWith(file));
        } else {
            QCOMPARE(m_fixture->runCount(), 0);
        }
    }

    void noOpenWithHandlerUsesThePlatformOpener()
    {
        PlatformOpener opener(QStringLiteral("file"));
        const QUrl url = QUrl::fromLocalFile(m_fixture->file(QStringLiteral("data.bin")));
        // The job has no delegate, so there is nobody to ask which application to use, and the
        // type has none of its own. The file then goes to the platform's opener, which the object
        // above catches.
        const Outcome result = runToResult(new OpenUrlJob(url, QStringLiteral("application/x-nothing-opens-this")));
        QCOMPARE(result.error, 0);
        QCOMPARE(opener.opened, QList<QUrl>{url});
    }

    void killedFromMimeTypeFound_data()
    {
        QTest::addColumn<bool>("withResult");
        QTest::newRow("quietly") << false;
        QTest::newRow("with result") << true;
    }

    void killedFromMimeTypeFound()
    {
        QFETCH(bool, withResult);
        const QString file = m_fixture->file(QStringLiteral("killed.txt"));
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(file));
        // The job deletes itself in this test, so the plain pointer must not be used after
        // start(). The guard turns null when the job is gone.
        QPointer<OpenUrlJob> guard(job);
        QSignalSpy result(job, &ZJob::result);
        QString found;
        // Kills the job from inside its own signal, at the point where the type is known but no
        // application has been started. The job must notice this when the signal returns and go no
        // further.
        connect(job, &OpenUrlJob::mimeTypeFound, this, [&](const QString &type) {
            found = type;
            QVERIFY(job->kill(withResult ? ZJob::EmitResult : ZJob::Quietly));
        });
        job->start();
        // The wait for the deletion comes first, so a result sent late would already be counted
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 20000);
        QCOMPARE(found, QStringLiteral("text/plain"));
        // With EmitResult the end is reported exactly once; a quiet kill reports nothing.
        QCOMPARE(result.count(), withResult ? 1 : 0);
        verifyNothingLaunched();
    }

    void killedWhileTheTypeIsLookedUp()
    {
        const QString file = m_fixture->file(QStringLiteral("early.txt"));
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(file));
        QPointer<OpenUrlJob> guard(job);
        QSignalSpy found(job, &OpenUrlJob::mimeTypeFound);
        job->start();
        // Comes before control returns to the event loop, so an answer to the lookup that arrives
        // later finds the job already killed.
        QVERIFY(job->kill());
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), LaunchTimeout);
        // Checked after the job is gone, when it can no longer announce a type.
        QCOMPARE(found.count(), 0);
        verifyNothingLaunched();
    }

    void killedWhileAsking()
    {
        const QString file = m_fixture->file(QStringLiteral("asked.bin"));
        // The type is given, so there is no lookup to wait for, and the question is asked from
        // within start(). The count can be checked directly after it.
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(file), QStringLiteral("application/x-nothing-opens-this"));
        ZJobUiDelegate *delegate = giveDelegate(job);
        // The delegate goes with the job; the handler must outlive it here.
        PendingOpenWithHandler handler;
        // The job finds its handler among the children of the delegate, so the handler has to hang
        // there while the question is asked.
        handler.setParent(delegate);
        // The job has to survive kill(), because its children are inspected afterwards.
        job->setAutoDelete(false);
        job->start();
        QCOMPARE(handler.questions, 1);
        QVERIFY(job->kill());
        // The handler lives on the stack. If it were still a child when the job and its delegate
        // are deleted, the delegate would delete it too, and it would be destroyed twice.
        handler.setParent(nullptr);
        // A late answer finds nobody.
        Q_EMIT handler.serviceSelected(ZService::serviceByStorageId(m_viewer));
        // Obeying the late answer would show as a launcher job below the killed one.
        QVERIFY(job->findChildren<Vesk::ApplicationLauncherJob *>().isEmpty());
        // Automatic deletion was switched off, so the test has to delete the job itself.
        delete job;
        verifyNothingLaunched();
    }
};

// The test needs a QGuiApplication because the job's fallback and PlatformOpener go through
// QDesktopServices, which is part of Qt Gui.
VESK_TEST_MAIN_IMPL(tst_OpenUrlJob, QGuiApplication)

#include "tst_openurljob.moc"
