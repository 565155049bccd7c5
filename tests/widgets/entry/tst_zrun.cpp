/*
 * Runs ZRun's launch paths against stub applications and checks which program received which
 * arguments, which signals came and what a dialog showed. The fixture installs small programs that
 * record their arguments, together with the desktop entries and default application list that lead
 * a runner to them. Remote URLs use the vesktest scheme, whose worker answers from a JSON script a
 * test writes beforehand and logs the commands it got. DialogDriver answers the dialogs, so it has
 * to exist before one opens. Records, log and settings are shared by the tests, so init() resets
 * them before each test and data row.
 */
#include "applicationfixture.h"
#include "dialogdriver.h"
#include "scriptedworker.h"
#include "zrun.h"

#include <scheduler.h>
#include <veskerror.h>
#include <zconfiggroup.h>
#include <zservice.h>
#include <zsharedconfig.h>
#include <zcombobox.h>
#include <zlineedit.h>
#include <zurlrequester.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <memory>

// Starting a process takes long on a machine busy with other suites.
static constexpr int LaunchTimeout = 60000;

namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Tests that change this group call sync() before they start a runner, so the new value is written
// out and not just held in this object.
ZConfigGroup generalSettings()
{
    return ZConfigGroup(ZSharedConfig::openConfig(), QStringLiteral("General"));
}

// The search goes through children at any depth, so a test can look for a message with contains()
// without knowing which label of the dialog holds it.
QString labelTexts(QDialog *dialog)
{
    QStringList texts;
    const auto labels = dialog->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

// Presses the box's OK, the way a user dismisses an error.
void pressOk(QDialog *dialog)
{
    // A box may offer Close in place of OK, and either one dismisses it. If both are missing,
    // QVERIFY2 marks the test as failed but returns from this helper alone; the caller carries on.
    QPushButton *ok = DialogDriver::button(dialog, QDialogButtonBox::Ok);
    if (!ok) {
        ok = DialogDriver::button(dialog, QDialogButtonBox::Close);
    }
    QVERIFY2(ok, "the message box has no OK button");
    ok->click();
}

// Records what init() reports, then shows it as the runner always does.
class RecordingRun : public ZRun
{
public:
    using ZRun::ZRun;

    void handleInitError(int errorCode, const QString &message) override
    {
        // Stored ahead of the base call, so the code is on record whatever the base goes on to do,
        // such as opening an error box that waits for an answer.
        codes << errorCode;
        ZRun::handleInitError(errorCode, message);
    }

    QList<int> codes;
};

// Watches one runner's two closing signals. Create it right after the runner and before the event
// loop gets control, or an early signal is missed. The lambdas capture this object's address, so
// it must stay where it is while the runner can still emit.
struct RunSpies {
    explicit RunSpies(ZRun *run)
        : finished(run, &ZRun::finished)
        , error(run, &ZRun::error)
    {
        QObject::connect(run, &ZRun::error, run, [this] {
            order << QStringLiteral("error");
        });
        QObject::connect(run, &ZRun::finished, run, [this] {
            order << QStringLiteral("finished");
        });
    }
    QSignalSpy finished;
    QSignalSpy error;
    // Two separate spies can't tell which signal came first; this single list can. A failed run is
    // expected to leave "error", "finished", and a good one just "finished".
    QStringList order;
};
}

class tst_ZRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void localTextFileOpensInPreferredApplication();
    void externalBrowserCommand();
    void httpsHandlerListed();
    void remoteTypes_data();
    void remoteTypes();
    void initErrors_data();
    void initErrors();
    void executablePrompt_data();
    void executablePrompt();
    void runnerDeletedWhilePromptOpen();
    void abortDuringErrorBox();
    void abortDuringStat();
    void displayOpenWithDialogLaunchesTypedCommand();
    void runApplication_data();
    void runApplication();
    void runCommand_data();
    void runCommand();
    void shellQuote_data();
    void shellQuote();
    void isExecutableFile_data();
    void isExecutableFile();

private:
    // The files share one directory that lives as long as the test object, so two tests using one
    // name, such as run.sh, work on the same path.
    QString writeDataFile(const QString &name, const QByteArray &contents, bool executable = false)
    {
        return writeOwnedFile(m_files.filePath(name), contents, executable);
    }
    void clearRecords()
    {
        // These names must match the programs added in initTestCase(). A program missing here
        // would keep its record from an earlier test, and a check for "<not run>" or for new
        // arguments would then read old data.
        for (const char *program : {"texteditor", "viewer", "mybrowser", "httpsapp", "typedprog"}) {
            QFile::remove(m_fixture->binDir() + QLatin1Char('/') + QLatin1String(program) + QLatin1String(".args"));
        }
        // This is the marker that the run.sh scripts create. Left in place, it would make a later
        // test believe that its script had run.
        QFile::remove(m_files.filePath(QStringLiteral("ran")));
    }

    // Built in initTestCase() and released in cleanupTestCase(), so the test functions can use it
    // but the constructor and destructor of this class can't rely on it.
    std::unique_ptr<ApplicationFixture> m_fixture;
    QTemporaryDir m_files;
    QTemporaryDir m_scripts;
    // The worker finds both paths through environment variables that are set once. A test changes
    // the worker's behaviour by rewriting the script file, not by choosing another path.
    QString m_script;
    QString m_log;
};

void tst_ZRun::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // without its directories.
    QVERIFY(m_files.isValid());
    QVERIFY(m_scripts.isValid());
    m_fixture.reset(new ApplicationFixture);
    ApplicationFixture &f = *m_fixture;
    for (const char *program : {"texteditor", "viewer", "mybrowser", "httpsapp", "typedprog"}) {
        f.addProgram(QLatin1String(program));
    }
    // Shell scripts are listed beside plain text so that choosing "Open" for a script has an
    // application to go to. %f hands over a local path, which is why the tests compare with a path
    // and not a URL.
    f.addApplication("texteditor", "Text Editor", "texteditor %f", "MimeType=text/plain;application/x-shellscript;\n");
    // Reads every URL itself, so remote files are not downloaded first.
    f.addApplication("viewer", "Viewer", "viewer %u", "MimeType=application/json;inode/directory;\nCategories=Oprel;\n");
    // Handles http as well as https, so a configured browser command has a real rival that must
    // stay unused in externalBrowserCommand().
    f.addApplication("httpsapp", "Web App", "httpsapp %u", "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
    // Default applications are XDG lists, each entry ended by ";".
    VeskTest::writeFile(ApplicationFixture::userConfig() + QLatin1String("/mimeapps.list"),
                        "[Default Applications]\n"
                        "text/plain=texteditor.desktop;\n"
                        "application/x-shellscript=texteditor.desktop;\n"
                        "application/json=viewer.desktop;\n"
                        "inode/directory=viewer.desktop;\n"
                        "x-scheme-handler/https=httpsapp.desktop;\n"
                        "x-scheme-handler/http=httpsapp.desktop;\n");

    m_script = m_scripts.filePath(QStringLiteral("script.json"));
    m_log = m_scripts.filePath(QStringLiteral("log.json"));
    // A child process gets its copy of the environment when it starts, so both variables are set
    // before any test can start a worker.
    qputenv(SW::ScriptVariable, QFile::encodeName(m_script));
    qputenv(SW::LogVariable, QFile::encodeName(m_log));
}

void tst_ZRun::cleanupTestCase()
{
    // remoteTypes() also does this at its end, but a failed check there returns early and can
    // leave a worker on hold.
    Vesk::Scheduler::removeWorkerOnHold();
    m_fixture.reset();
}

// Qt Test calls this before each test function and again before each data row. The second matters
// for executablePrompt(): the row "open, remembered" stores "open", which would otherwise answer
// the prompt of a later row.
void tst_ZRun::init()
{
    clearRecords();
    // abortDuringStat() takes a non-empty log as the sign that its own worker has started, so
    // commands left by an earlier test would make it abort too soon.
    QFile::remove(m_log);
    ZConfigGroup general = generalSettings();
    general.deleteEntry("BrowserApplication");
    general.sync();
    ZConfigGroup executables = executableSettings();
    executables.deleteEntry("behaviourOnLaunch");
    executables.sync();
}

void tst_ZRun::localTextFileOpensInPreferredApplication()
{
    const QString path = writeDataFile(QStringLiteral("notes.txt"), "some notes\n");
    auto *run = new ZRun(QUrl::fromLocalFile(path), nullptr);
    // The runner lives on the heap and deletes itself, so the test holds a QPointer, which turns
    // null when the object is destroyed.
    QPointer<ZRun> guard(run);
    RunSpies spies(run);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("texteditor")), QStringList{path}, LaunchTimeout);
    // Compared without waiting: by the time the editor has recorded its arguments the runner must
    // have emitted finished, and the single entry also shows that no error came.
    QCOMPARE(spies.order, QStringList{QStringLiteral("finished")});
    // A runner deletes itself once done.
    QTRY_VERIFY(!guard);
}

void tst_ZRun::externalBrowserCommand()
{
    ZConfigGroup general = generalSettings();
    // A leading "!" makes the value a command line. No desktop entry exists for mybrowser, just
    // the program itself, and the URL arrives as its one argument.
    general.writeEntry("BrowserApplication", QStringLiteral("!mybrowser"));
    general.sync();
    // The .invalid domain is reserved and resolves to nothing, so the launch has to come from the
    // URL's scheme and not from fetching the page.
    const QUrl url(QStringLiteral("http://example.invalid/page?x=1"));
    auto *run = new ZRun(url, nullptr);
    RunSpies spies(run);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("mybrowser")), QStringList{url.toString()}, LaunchTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, LaunchTimeout);
    QCOMPARE(spies.error.count(), 0);
    // httpsapp is the default for http in mimeapps.list, so this shows that the configured command
    // takes precedence over it.
    QCOMPARE(m_fixture->recordedArguments(QStringLiteral("httpsapp")), QStringList{QStringLiteral("<not run>")});
}

void tst_ZRun::httpsHandlerListed()
{
    // No "BrowserApplication": the https handler of "mimeapps.list" is the browser.
    const QUrl url(QStringLiteral("https://example.invalid/doc"));
    auto *run = new ZRun(url, nullptr);
    RunSpies spies(run);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("httpsapp")), QStringList{url.toString()}, LaunchTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, LaunchTimeout);
    QCOMPARE(spies.error.count(), 0);
}

void tst_ZRun::remoteTypes_data()
{
    // The rules script the worker. expectGet tells whether the runner must send a get to learn the
    // type, and expectHold whether a worker stays on hold for the URL afterwards.
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<bool>("expectGet");
    QTest::addColumn<bool>("expectHold");

    // Three stat answers with less and less to go on: a file with its type, a folder, for which
    // "dir" is enough to pick the viewer, and a file without a type, which forces a get.
    const QJsonObject fileWithType{{QStringLiteral("name"), QStringLiteral("data")},
                                   {QStringLiteral("type"), QStringLiteral("file")},
                                   {QStringLiteral("mimeType"), QStringLiteral("application/json")}};
    const QJsonObject folder{{QStringLiteral("name"), QStringLiteral("data")}, {QStringLiteral("type"), QStringLiteral("dir")}};
    const QJsonObject plainFile{{QStringLiteral("name"), QStringLiteral("data")}, {QStringLiteral("type"), QStringLiteral("file")}};
    const auto statRule = [](const QJsonObject &entry) {
        return SW::rule(QStringLiteral("stat"), {SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), entry}})});
    };

    QTest::newRow("stat gives the type") << QJsonArray{statRule(fileWithType)} << false << false;
    QTest::newRow("folder") << QJsonArray{statRule(folder)} << false << false;
    // After reporting the type, the get step lingers for up to 20000 ms until it is killed. The
    // worker is therefore still in the middle of its transfer when the runner puts it on hold.
    QTest::newRow("type from the get")
        << QJsonArray{statRule(plainFile),
                      SW::rule(QStringLiteral("get"),
                               {SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("application/json")}}),
                                SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 20000}})})}
        << true << true;
}

void tst_ZRun::remoteTypes()
{
    QFETCH(QJsonArray, rules);
    QFETCH(bool, expectGet);
    QFETCH(bool, expectHold);
    // The script has to be in place before the runner starts, since the worker takes its answers
    // from it. A worker still on hold from earlier could also spoil the check on holding, so it is
    // removed first.
    QVERIFY(SW::writeScript(m_script, rules));
    Vesk::Scheduler::removeWorkerOnHold();

    const QUrl url(QStringLiteral("vesktest:/data"));
    auto *run = new ZRun(url, nullptr, false);
    RunSpies spies(run);
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, 20000);
    QCOMPARE(spies.error.count(), 0);
    QCOMPARE(Vesk::Scheduler::isWorkerOnHoldFor(url), expectHold);
    // The viewer's entry uses %u, so it must get the remote URL unchanged and not the path of a
    // downloaded copy.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("viewer")), QStringList{url.toString()}, LaunchTimeout);

    QStringList commands;
    for (const QJsonObject &command : SW::commands(SW::readLog(m_log))) {
        commands << command.value(QStringLiteral("command")).toString();
    }
    // The log proves how the type was found: each row must stat, while a get may appear just where
    // the row expects it.
    QVERIFY2(commands.contains(QLatin1String("stat")), qPrintable(commands.join(QLatin1Char(' '))));
    QCOMPARE(commands.contains(QLatin1String("get")), expectGet);
    Vesk::Scheduler::removeWorkerOnHold();
}

void tst_ZRun::initErrors_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The name contains markup characters. The expected text holds the escaped name, so the row
    // fails if the message inserts the name as it is.
    const QString missing = m_files.filePath(QStringLiteral("missing <b>&.txt"));
    QTest::newRow("no scheme") << QUrl(QStringLiteral("just/a/path")) << int(Vesk::ERR_MALFORMED_URL) << QStringLiteral("Malformed URL\njust/a/path");
    QTest::newRow("missing file") << QUrl::fromLocalFile(missing) << int(Vesk::ERR_DOES_NOT_EXIST)
                                  << QStringLiteral("<qt>Unable to run the command specified. The file or folder <b>%1</b> does not exist.</qt>")
                                         .arg(missing.toHtmlEscaped());
    QTest::newRow("unsupported protocol") << QUrl(QStringLiteral("nosuchproto:/x")) << int(Vesk::ERR_UNSUPPORTED_ACTION)
                                          << QStringLiteral("Could not find any application or handler for nosuchproto:/x");
}

void tst_ZRun::initErrors()
{
    QFETCH(QUrl, url);
    QFETCH(int, code);
    QFETCH(QString, message);

    QString shown;
    DialogDriver driver([&shown](QDialog *dialog) {
        // The text is copied before OK is pressed, because the labels may be gone once the box
        // closes.
        shown = labelTexts(dialog);
        pressOk(dialog);
    });
    // Qt Test fails a test whose announced message doesn't arrive, so the warning is announced for
    // the malformed URL row alone.
    if (code == Vesk::ERR_MALFORMED_URL) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Malformed URL:")));
    }
    std::unique_ptr<RecordingRun> run(new RecordingRun(url, nullptr));
    // The unique_ptr owns this runner. With auto-delete on, it would be destroyed twice, and its
    // codes are still read after finished.
    run->setAutoDelete(false);
    RunSpies spies(run.get());
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, LaunchTimeout);
    QCOMPARE(run->codes, QList<int>{code});
    QCOMPARE(driver.shown(), 1);
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QCOMPARE(spies.order, (QStringList{QStringLiteral("error"), QStringLiteral("finished")}));
}

void tst_ZRun::executablePrompt_data()
{
    // An empty behaviour means no entry in the settings, and an empty button means that no dialog
    // may appear. stored is what the entry must read afterwards, with an empty string for no
    // entry.
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("dontAskAgain");
    QTest::addColumn<QString>("expected"); // "ran", "opened" or "nothing"
    QTest::addColumn<QString>("stored");

    const QString execute = QStringLiteral("&Execute");
    const QString open = QStringLiteral("&Open");
    const QString cancel = QStringLiteral("Cancel");
    // An application's runner runs executables at once, as it always has.
    QTest::newRow("no prompt") << false << QString() << QString() << false << "ran" << QString();
    QTest::newRow("ask, execute") << true << QString() << execute << false << "ran" << QString();
    QTest::newRow("ask, open") << true << "alwaysAsk" << open << false << "opened"
                               << "alwaysAsk";
    QTest::newRow("ask, cancel") << true << QString() << cancel << true << "nothing" << QString();
    QTest::newRow("execute, remembered") << true << QString() << execute << true << "ran"
                                         << "execute";
    QTest::newRow("open, remembered") << true << QString() << open << true << "opened"
                                      << "open";
    // Prompting is on in this row and the next, yet no button is given: a stored answer must
    // settle the matter without a dialog.
    QTest::newRow("setting open") << true << "open" << QString() << false << "opened"
                                  << "open";
    QTest::newRow("setting execute") << true << "execute" << QString() << false << "ran"
                                     << "execute";
}

void tst_ZRun::executablePrompt()
{
    QFETCH(bool, prompt);
    QFETCH(QString, behaviour);
    QFETCH(QString, button);
    QFETCH(bool, dontAskAgain);
    QFETCH(QString, expected);
    QFETCH(QString, stored);

    if (!behaviour.isEmpty()) {
        ZConfigGroup group = executableSettings();
        group.writeEntry("behaviourOnLaunch", behaviour);
        group.sync();
    }
    const QString ran = m_files.filePath(QStringLiteral("ran"));
    // The script's one effect is to create the marker file, so the existence of that file tells
    // whether it was executed.
    const QString script = writeDataFile(QStringLiteral("run.sh"), "#!/bin/sh\necho ran > '" + QFile::encodeName(ran) + "'\n", true);

    bool ranBeforeAnswer = false;
    DialogDriver driver([&](QDialog *dialog) {
        // Sampled when the dialog opens and checked at the end, which catches a script started
        // before the user answered. By the end, a legitimate run may already have created the
        // marker.
        ranBeforeAnswer = QFile::exists(ran);
        if (dontAskAgain) {
            DialogDriver::checkBox(dialog);
        }
        QPushButton *b = button == QLatin1String("Cancel") ? DialogDriver::button(dialog, QDialogButtonBox::Cancel) : DialogDriver::buttonWithText(dialog, button);
        QVERIFY2(b, qPrintable(button));
        b->click();
    });
    auto *run = new ZRun(QUrl::fromLocalFile(script), nullptr);
    // Set after construction, so this relies on the runner doing its work from the event loop,
    // which first gets control in the wait below. The spies rely on the same thing.
    run->setShowScriptExecutionPrompt(prompt);
    QPointer<ZRun> guard(run);
    RunSpies spies(run);
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, LaunchTimeout);
    QCOMPARE(spies.error.count(), 0);
    QCOMPARE(driver.shown(), button.isEmpty() ? 0 : 1);
    QVERIFY(!ranBeforeAnswer);

    if (expected == QLatin1String("ran")) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ran), LaunchTimeout);
        QCOMPARE(m_fixture->recordedArguments(QStringLiteral("texteditor")), QStringList{QStringLiteral("<not run>")});
    } else if (expected == QLatin1String("opened")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("texteditor")), QStringList{script}, LaunchTimeout);
        QVERIFY(!QFile::exists(ran));
    } else {
        // After Cancel there is no launch to wait for. The runner deleting itself marks the end of
        // its work, and after that neither the marker nor an editor record may exist.
        QTRY_VERIFY(!guard);
        QVERIFY(!QFile::exists(ran));
        QCOMPARE(m_fixture->recordedArguments(QStringLiteral("texteditor")), QStringList{QStringLiteral("<not run>")});
    }
    // Cancel stores nothing, whatever the check box says.
    QCOMPARE(executableSettings().readEntry("behaviourOnLaunch", QString()), stored);
}

void tst_ZRun::runnerDeletedWhilePromptOpen()
{
    const QString ran = m_files.filePath(QStringLiteral("ran"));
    const QString script = writeDataFile(QStringLiteral("run.sh"), "#!/bin/sh\necho ran > '" + QFile::encodeName(ran) + "'\n", true);
    auto *run = new ZRun(QUrl::fromLocalFile(script), nullptr);
    run->setShowScriptExecutionPrompt(true);
    QPointer<QDialog> prompt;
    // The handler just remembers the dialog and gives no answer, so the prompt stays open while
    // the test body deletes the runner beneath it.
    DialogDriver driver([&](QDialog *dialog) {
        prompt = dialog;
    });
    QTRY_VERIFY(prompt);
    QPushButton *execute = DialogDriver::buttonWithText(prompt, QStringLiteral("&Execute"));
    QVERIFY(execute);
    delete run;
    // The prompt goes with its runner; an answer in between reaches no one.
    QVERIFY(!prompt->isVisible());
    // The hidden dialog still exists here, since its deletion is deferred, so its button can be
    // clicked as if an answer had crossed with the deletion. Events are then processed to give a
    // queued start its turn before the marker is checked.
    execute->click();
    QTRY_VERIFY(!prompt);
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(ran));
}

void tst_ZRun::abortDuringErrorBox()
{
    const QUrl url = QUrl::fromLocalFile(m_files.filePath(QStringLiteral("not-there")));
    auto *run = new RecordingRun(url, nullptr);
    RunSpies spies(run);
    DialogDriver driver([run, &spies](QDialog *dialog) {
        // The box is still open: the abort kills no more than the job.
        run->abort();
        // finished has to wait until the user closes the box. An abort that emitted it now would
        // let the runner finish, and perhaps delete itself, with its box still open.
        QCOMPARE(spies.finished.count(), 0);
        pressOk(dialog);
    });
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, LaunchTimeout);
    QCOMPARE(spies.order, (QStringList{QStringLiteral("error"), QStringLiteral("finished")}));
    QCOMPARE(driver.shown(), 1);
}

void tst_ZRun::abortDuringStat()
{
    // The stat gives no answer and waits up to 20000 ms to be killed, which leaves ample time to
    // abort a job that is under way.
    QVERIFY(SW::writeScript(m_script, {SW::rule(QStringLiteral("stat"), {SW::step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), 20000}})})}));
    auto *run = new ZRun(QUrl(QStringLiteral("vesktest:/slow")), nullptr, false);
    // The test asks the runner for its state after finished and then deletes it itself, so the
    // runner must not do so first.
    run->setAutoDelete(false);
    RunSpies spies(run);
    // A logged command shows that the worker has received the stat. Aborting before that would
    // test a job that had not yet reached it.
    QTRY_VERIFY_WITH_TIMEOUT(!SW::commands(SW::readLog(m_log)).isEmpty(), 20000);
    run->abort();
    QTRY_COMPARE_WITH_TIMEOUT(spies.finished.count(), 1, LaunchTimeout);
    QCOMPARE(spies.error.count(), 1);
    QVERIFY(run->hasError());
    QVERIFY(run->hasFinished());
    delete run;
    QCOMPARE(m_fixture->recordedArguments(QStringLiteral("viewer")), QStringList{QStringLiteral("<not run>")});
}

void tst_ZRun::displayOpenWithDialogLaunchesTypedCommand()
{
    const QString path = writeDataFile(QStringLiteral("picked.dat"), "data\n");
    DialogDriver driver([](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("openwith"));
        auto *requester = dialog->findChild<ZUrlRequester *>();
        QVERIFY(requester);
        // The requester may be built around an editable combo box or a plain line edit, so the
        // field is taken from whichever is there.
        QLineEdit *edit = requester->comboBox() ? requester->comboBox()->lineEdit() : requester->lineEdit();
        QVERIFY(edit);
        edit->setFocus();
        // Real key events take the path of a user's typing. The launcher replaces %f, so the
        // program should record two arguments: "--flag" and the file's path.
        QTest::keyClicks(edit, QStringLiteral("typedprog --flag %f"));
        QPushButton *ok = DialogDriver::button(dialog, QDialogButtonBox::Ok);
        QVERIFY(ok);
        ok->click();
    });
    QVERIFY(ZRun::displayOpenWithDialog({QUrl::fromLocalFile(path)}, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("typedprog")), (QStringList{QStringLiteral("--flag"), path}), LaunchTimeout);
}

void tst_ZRun::runApplication_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("starts");

    QTest::newRow("program") << "typedprog %f" << true;
    QTest::newRow("missing program") << "no-such-program-here %f" << false;
    QTest::newRow("no Exec") << QString() << false;
}

void tst_ZRun::runApplication()
{
    QFETCH(QString, exec);
    QFETCH(bool, starts);
    // The blank in the name is deliberate: the path must arrive as one argument, while a split at
    // the blank would give two.
    const QString path = writeDataFile(QStringLiteral("a file.txt"), "x\n");
    // Failures are shown by the launcher's own delegate.
    DialogDriver driver(pressOk);
    const ZService service(QStringLiteral("Typed"), exec, QString());
    const qint64 pid = ZRun::runApplication(service, {QUrl::fromLocalFile(path)}, nullptr);
    // A pid of 0 stands for a failed start, both for a program that can't be found and for a
    // service without a command.
    QCOMPARE(pid != 0, starts);
    if (starts) {
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("typedprog")), QStringList{path}, LaunchTimeout);
    }
    // Whatever the launcher did after returning, it is gone by now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_ZRun::runCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<QStringList>("arguments");

    // An empty command is turned away before parsing. Blanks alone do reach the parser and give
    // its warning instead, as the row "only blanks" shows.
    QTest::newRow("empty") << QString() << false << "Command was empty, nothing to run" << false << QStringList();
    QTest::newRow("broken quoting") << "typedprog 'never closed" << false << "Command could not be parsed." << false << QStringList();
    QTest::newRow("only blanks") << "   " << false << "Command could not be parsed." << false << QStringList();
    // Quotes group words and are then removed: 'two words' becomes one argument, and the
    // apostrophe within double quotes is an ordinary character.
    QTest::newRow("quoted words") << "typedprog one 'two words' \"it's\"" << true << QString() << false
                                  << QStringList{QStringLiteral("one"), QStringLiteral("two words"), QStringLiteral("it's")};
}

void tst_ZRun::runCommand()
{
    QFETCH(QString, command);
    QFETCH(bool, result);
    QFETCH(QString, warning);
    QFETCH(bool, errorBox);
    QFETCH(QStringList, arguments);

    QString shown;
    DialogDriver driver([&shown](QDialog *dialog) {
        shown = labelTexts(dialog);
        pressOk(dialog);
    });
    // Must come before the call, which prints the warning. The test also fails if the expected
    // warning never arrives.
    if (!warning.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    }
    QCOMPARE(ZRun::runCommand(command, nullptr), result);
    QCOMPARE(driver.shown(), errorBox ? 1 : 0);
    if (errorBox) {
        QVERIFY2(!shown.isEmpty(), "the error box showed no text");
    }
    if (!arguments.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("typedprog")), arguments, LaunchTimeout);
    }
}

void tst_ZRun::shellQuote_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("quoted");

    // Empty input stays empty and does not become a pair of quotes, so shellQuote() has no word to
    // send through the shell for this row.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << "file" << "'file'";
    // A single quote can't be escaped inside single quotes. The text is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it', then \', then 's'.
    QTest::newRow("apostrophe") << "it's" << "'it'\\''s'";
    QTest::newRow("only quotes") << "''" << "''\\'''\\'''";
    QTest::newRow("shell characters") << "$(rm -rf ~); `x` \"y\"" << "'$(rm -rf ~); `x` \"y\"'";
}

void tst_ZRun::shellQuote()
{
    QFETCH(QString, input);
    QFETCH(QString, quoted);
    // shellQuote() changes its argument in place, so the original is kept for the comparison with
    // the shell's output.
    const QString original = input;
    ZRun::shellQuote(input);
    QCOMPARE(input, quoted);
    if (!quoted.isEmpty()) {
        // The shell reads back exactly the original text, running none of it.
        QProcess shell;
        // If the quoting let the text fall apart into several words, printf would repeat %s for
        // each and drop the blanks between them, so the output would differ from the original.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), original);
    }
}

void tst_ZRun::isExecutableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executeBit");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("expected");

    // The rows combine type, execute bit and location. Scripts need the execute bit, the foreign
    // program passes without it, and plain text is refused even with it.
    QTest::newRow("script with execute bit") << "s.sh" << true << false << "application/x-shellscript" << true;
    QTest::newRow("script without execute bit") << "s.sh" << false << false << "application/x-shellscript" << false;
    QTest::newRow("program") << "prog" << true << false << "application/x-executable" << true;
    QTest::newRow("shared library") << "lib.so" << true << false << "application/x-sharedlib" << true;
    QTest::newRow("foreign program without execute bit") << "setup.exe" << false << false << "application/x-ms-dos-executable" << true;
    QTest::newRow("text with execute bit") << "t.txt" << true << false << "text/plain" << false;
    QTest::newRow("remote script") << "s.sh" << true << true << "application/x-shellscript" << false;
    QTest::newRow("unknown type") << "u" << true << false << "no/such-type" << false;
}

void tst_ZRun::isExecutableFile()
{
    QFETCH(QString, name);
    QFETCH(bool, executeBit);
    QFETCH(bool, remote);
    QFETCH(QString, mimeType);
    QFETCH(bool, expected);
    // The contents are the same in each row, so the differences in outcome come from the type
    // passed in, the execute bit and the URL.
    const QString path = writeDataFile(name, "#!/bin/sh\n", executeBit);
    // The remote URL names the same path as the local one. The row "remote script" thus differs
    // from "script with execute bit" in its scheme alone, and that must be enough to refuse it.
    const QUrl url = remote ? QUrl(QStringLiteral("vesktest:") + path) : QUrl::fromLocalFile(path);
    QCOMPARE(ZRun::isExecutableFile(url, mimeType), expected);
}

VESK_TEST_MAIN_IMPL(tst_ZRun, QApplication)

#include "tst_zrun.moc"
