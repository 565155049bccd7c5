// The widget handlers of the launching jobs on real processes: fake
// applications on a temporary PATH record how they were started, jobs ask
// through the handlers, and the dialogs are answered offscreen by buttons
// and keys. Then what the handlers do when a question loses its job or its
// window, which window a question belongs to, and the looks of the
// untrusted-program warning.

#include "../entry/applicationfixture.h"
#include "dialogdriver.h"
#include "launchhandlers.h"

#include "applicationlauncherjob.h"
#include "executablefileopendialog_p.h"
#include "jobuidelegatefactory.h"
#include "jobuihandler.h"
#include "openurljob.h"
#include "veskerror.h"
#include "widgetsopenorexecutefilehandler.h"
#include "widgetsopenwithhandler.h"
#include "widgetsuntrustedprogramhandler.h"
#include "zconfiggroup.h"
#include "zjob.h"
#include "zjobuidelegate.h"
#include "zjobwidgets.h"
#include "zcombobox.h"
#include "zlineedit.h"
#include "zopenwithdialog.h"
#include "zsharedconfig.h"
#include "zstandardguiitem.h"
#include "zurlrequester.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>

#include <memory>

using namespace Vesk;

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

namespace
{
// Reparses the file before reading, so that the answer reflects what was written to disk and not
// values read earlier. A missing entry gives an empty string, which is how the test rows spell
// "nothing remembered".
QString storedBehaviour()
{
    ZSharedConfig::openConfig(QStringLiteral("veskrc"))->reparseConfiguration();
    return executableSettings().readEntry("behaviourOnLaunch", QString());
}

// The UI delegate an application's jobs get: the one the widgets library
// installed at load, which finds its questions among its own handlers.
ZJobUiDelegate *giveDelegate(ZJob *job)
{
    ZJobUiDelegate *delegate = Vesk::createDefaultJobUiDelegate();
    job->setUiDelegate(delegate);
    return delegate;
}

// Runs @p job to its result and answers its error code (-1 when none came).
int runToResult(ZJob *job)
{
    // The unique pointer below deletes the job. Left to delete itself as well, the job would be
    // gone before its error is read and would then be deleted twice.
    job->setAutoDelete(false);
    std::unique_ptr<ZJob> owner(job);
    // The spy is connected before start(), so a result emitted during start() is counted too.
    // wait() notices only signals that come after it is called, which is why the count is looked
    // at first.
    QSignalSpy result(job, &ZJob::result);
    job->start();
    if (!result.count() && !result.wait(LaunchTimeout)) {
        // On a timeout the job is deleted all the same, as on the normal path: callers must not
        // touch their job pointer after this function.
        return -1;
    }
    return job->error();
}

// Where the open-with dialog takes a typed command.
QLineEdit *commandEdit(QDialog *dialog)
{
    // The requester may be built around a combo box or around a plain line edit. The combo box is
    // asked first, and its inner line edit is then the one that takes the typing.
    const auto *requester = dialog->findChild<ZUrlRequester *>();
    if (!requester) {
        return nullptr;
    }
    if (requester->comboBox()) {
        return requester->comboBox()->lineEdit();
    }
    return requester->lineEdit();
}

QPlainTextEdit *programNameBox(QDialog *dialog)
{
    // Answers null for a dialog without such a box, which untrustedDesktopFile checks before
    // reading the name.
    return dialog->findChild<QPlainTextEdit *>();
}

QStringList labelTexts(QDialog *dialog)
{
    QStringList texts;
    const auto labels = dialog->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        // Labels without text, such as one that shows only an icon, are left out, so that the
        // result can be compared with the sentences a user reads.
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// Answers a dialog the way the rows of a table say: a button by its
// text ("OK" and "Cancel" are the box's own, whatever they read), the Escape key, or closing the window.
DialogDriver::Action answering(const QString &how, bool dontAskAgain = false)
{
    // The arguments are captured by value because the returned action is called after this
    // function has returned.
    return [how, dontAskAgain](QDialog *dialog) {
        if (dontAskAgain) {
            // The box has to be ticked before the answer is given, since the answer ends the
            // dialog.
            DialogDriver::checkBox(dialog);
        }
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            dialog->close();
        } else if (how == QLatin1String("other code")) {
            // Neither accepted nor rejected: the dialog is ended by code.
            dialog->done(5);
        } else if (how == QLatin1String("Cancel")) {
            DialogDriver::button(dialog, QDialogButtonBox::Cancel)->click();
        } else if (how == QLatin1String("OK")) {
            DialogDriver::button(dialog, QDialogButtonBox::Ok)->click();
        } else {
            // Any other word is taken as the full text of a button, with the ampersand of its
            // shortcut: "&Execute", not "Execute". The check comes before the pointer is used, so
            // a missing button fails with the text that was looked for.
            QPushButton *button = DialogDriver::buttonWithText(dialog, how);
            QVERIFY2(button, qPrintable(how));
            button->click();
        }
    };
}
}

// Qt Test calls initTestCase() once, then init() and cleanup() around each data row. The fixture
// and the temporary folder are shared by all rows, so whatever a row leaves behind (records of
// started programs, the remembered choice, open dialogs, markers of scripts) must be cleared by
// init(), by cleanup() or by the test itself. The first tests run whole jobs through
// runToResult(); the later ones ask a handler directly through AskedHandler and look at the dialog
// while it is open.
class tst_WidgetsLaunchHandlers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ApplicationFixture> m_fixture;
    // Lives as long as the test object, so files of one row are still there in the next. Tests
    // that reuse a name reset the file, its mode or its marker first.
    QTemporaryDir m_files;

    // An executable shell script that writes "ran" beside itself.
    QString writeScript(const QString &name)
    {
        // The shell sets $0 to the path the script was started with, so "tool.sh" leaves its
        // marker at "tool.sh.ran". The tests look for exactly that name.
        const QString path = m_files.filePath(name);
        VeskTest::writeFile(path, "#!/bin/sh\necho ran > \"$0.ran\"\n");
        // This replaces the whole mode: the owner may read, write and execute, and nobody else
        // gets any access.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // What recordedArguments() is expected to answer for a program that has not been started. It
    // differs from an empty list, which would mean a start without arguments.
    QStringList notRun() const
    {
        return {QStringLiteral("<not run>")};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_fixture.reset(new ApplicationFixture);
        // Each program shows one way of being started: "texteditor" as the default application,
        // "launched" from the Exec line of a desktop file, and "typedprog" from a command typed
        // into the open-with dialog.
        for (const char *program : {"texteditor", "launched", "typedprog"}) {
            m_fixture->addProgram(QLatin1String(program));
        }
        // The %f stands for a single local file, so opening a script must record exactly one
        // argument, the path of that script. Shell scripts are listed beside plain text because
        // the "Open" answers rely on an application for them.
        m_fixture->addApplication("texteditor", "Text Editor", "texteditor %f", "MimeType=text/plain;application/x-shellscript;\n");
        // Naming the default explicitly leaves no choice of application, so opening a script leads
        // to this editor without a further question.
        VeskTest::writeFile(ApplicationFixture::userConfig() + QLatin1String("/mimeapps.list"),
                            "[Default Applications]\n"
                            "text/plain=texteditor.desktop;\n"
                            "application/x-shellscript=texteditor.desktop;\n");
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
        QVERIFY(finishLineEditFades());
    }

    void init()
    {
        // A record left by an earlier row would otherwise pass for a start in this one, and would
        // break the checks that nothing was run.
        for (const char *program : {"texteditor", "launched", "typedprog"}) {
            QFile::remove(m_fixture->binDir() + QLatin1Char('/') + QLatin1String(program) + QLatin1String(".args"));
        }
        // Rows with "do not ask again" store "execute" or "open". Left in place, that value would
        // answer for the user in the next row, and the dialog the row waits for would not be
        // shown.
        ZConfigGroup group = executableSettings();
        group.deleteEntry("behaviourOnLaunch");
        group.sync();
    }

    void cleanup()
    {
        // No dialog of one test may answer the questions of the next.
        // Deleting one may delete others (popups of its own): guarded.
        QList<QPointer<QWidget>> widgets;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            widgets.append(widget);
        }
        for (const QPointer<QWidget> &widget : qAsConst(widgets)) {
            // A widget destroyed along with an earlier one has turned its guarded pointer to null,
            // and deleting null does nothing.
            delete widget.data();
        }
    }

    void untrustedDesktopFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("error");

        QTest::newRow("Continue") << "OK" << 0;
        QTest::newRow("Cancel") << "Cancel" << int(ERR_USER_CANCELED);
        QTest::newRow("Escape") << "Escape" << int(ERR_USER_CANCELED);
        QTest::newRow("closed") << "close" << int(ERR_USER_CANCELED);
        // QDialog::Rejected is 0 and QDialog::Accepted is 1, so a dialog ended with 5 shows that
        // only acceptance counts as consent, not just any result other than a rejection.
        QTest::newRow("ended with another code") << "other code" << int(ERR_USER_CANCELED);
    }

    void untrustedDesktopFile()
    {
        QFETCH(QString, answer);
        QFETCH(int, error);

        // Downloaded: outside the applications folders and not executable.
        const QString desktop = m_files.filePath(QStringLiteral("downloaded.desktop"));
        const QByteArray contents = "[Desktop Entry]\nType=Application\nName=Downloaded Tool\nExec=launched --from-desktop-file\n";
        VeskTest::writeFile(desktop, contents);
        // Set anew for each row, because the row that continues leaves this same file executable.
        QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QString shownName;
        QString title;
        // The captured variables are declared before the driver and so outlive it. Title and name
        // are read before the answer is given, as the dialog may be gone afterwards.
        DialogDriver driver([&](QDialog *dialog) {
            title = dialog->windowTitle();
            if (QPlainTextEdit *box = programNameBox(dialog)) {
                shownName = box->toPlainText();
            }
            answering(answer)(dialog);
        });
        auto *job = new ApplicationLauncherJob(ZService::Ptr(new ZService(desktop)));
        ZJobUiDelegate *delegate = giveDelegate(job);
        QVERIFY(delegate);
        // These three checks show that the default delegate alone is enough to find the widget
        // version of each handler. They have to come before runToResult(), which deletes the job.
        QVERIFY(qobject_cast<WidgetsUntrustedProgramHandler *>(jobUiHandler<UntrustedProgramHandlerInterface>(job)));
        QVERIFY(qobject_cast<WidgetsOpenWithHandler *>(jobUiHandler<OpenWithHandlerInterface>(job)));
        QVERIFY(qobject_cast<WidgetsOpenOrExecuteFileHandler *>(jobUiHandler<OpenOrExecuteFileInterface>(job)));
        QCOMPARE(runToResult(job), error);
        QCOMPARE(driver.shown(), 1);
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(shownName, QStringLiteral("Downloaded Tool"));

        QFile file(desktop);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        const bool executable = QFileInfo(desktop).permissions() & QFileDevice::ExeOwner;
        // Consent changes the file itself: the xdg-open line is put in front, so it now begins
        // "#!/usr/bin/env xdg-open" followed by "[Desktop Entry]", and the owner's execute bit is
        // set. A refusal must leave both the bytes and the mode as they were.
        if (error == 0) {
            QCOMPARE(now, "#!/usr/bin/env xdg-open\n" + contents);
            QVERIFY(executable);
            // The job may report success before the started program has written its record, so the
            // record is waited for and not read once.
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("launched")), QStringList{QStringLiteral("--from-desktop-file")}, LaunchTimeout);
        } else {
            QCOMPARE(now, contents);
            QVERIFY(!executable);
            QCOMPARE(m_fixture->recordedArguments(QStringLiteral("launched")), notRun());
        }
    }

    void executableScript_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("dontAskAgain");
        QTest::addColumn<QString>("outcome"); // "ran", "opened" or "nothing"
        QTest::addColumn<QString>("stored");

        // The ampersands mark the keyboard shortcuts and belong to the button texts that
        // answering() looks up. An empty last column means that no choice is stored.
        QTest::newRow("Execute") << "&Execute" << false << "ran" << "";
        QTest::newRow("Open") << "&Open" << false << "opened" << "";
        QTest::newRow("Execute, do not ask again") << "&Execute" << true << "ran" << "execute";
        QTest::newRow("Open, do not ask again") << "&Open" << true << "opened" << "open";
        // A refusal is never remembered, whatever the check box says.
        QTest::newRow("Cancel, do not ask again") << "Cancel" << true << "nothing" << "";
        QTest::newRow("Escape") << "Escape" << false << "nothing" << "";
    }

    void executableScript()
    {
        QFETCH(QString, answer);
        QFETCH(bool, dontAskAgain);
        QFETCH(QString, outcome);
        QFETCH(QString, stored);

        const QString script = writeScript(QStringLiteral("tool.sh"));
        // All rows share tool.sh, so the marker of an earlier "ran" row has to go before this one
        // starts.
        QFile::remove(script + QLatin1String(".ran"));
        QStringList buttons;
        bool modal = false;
        bool ranBeforeAnswer = false;
        DialogDriver driver([&](QDialog *dialog) {
            buttons = DialogDriver::buttonTexts(dialog);
            modal = dialog->windowModality() == Qt::ApplicationModal;
            // Looked up while the question is still open: a script that had been started too early
            // would already have left its marker.
            ranBeforeAnswer = QFile::exists(script + QLatin1String(".ran"));
            answering(answer, dontAskAgain)(dialog);
        });
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(script));
        job->setShowOpenOrExecuteDialog(true);
        giveDelegate(job);
        // Running and opening both count as success, so the code alone cannot tell them apart; the
        // marker and the editor's record below do that.
        QCOMPARE(runToResult(job), outcome == QLatin1String("nothing") ? int(ERR_USER_CANCELED) : 0);

        QCOMPARE(driver.shown(), 1);
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Open"), QStringLiteral("&Execute"), QStringLiteral("Cancel")}));
        QVERIFY(modal);
        QVERIFY(!ranBeforeAnswer);
        if (outcome == QLatin1String("ran")) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(script + QLatin1String(".ran")), LaunchTimeout);
        } else if (outcome == QLatin1String("opened")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("texteditor")), QStringList{script}, LaunchTimeout);
            // Checked after the editor's record has arrived, when the job has done its work, to
            // show that opening did not run the script as well.
            QVERIFY(!QFile::exists(script + QLatin1String(".ran")));
        } else {
            QVERIFY(!QFile::exists(script + QLatin1String(".ran")));
            QCOMPARE(m_fixture->recordedArguments(QStringLiteral("texteditor")), notRun());
        }
        QCOMPARE(storedBehaviour(), stored);
    }

    void keptChoice_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("runs");

        QTest::newRow("execute") << "execute" << true;
        QTest::newRow("open") << "open" << false;
        // Anything else is no permission to run.
        QTest::newRow("unknown value") << "Execute" << false;
    }

    void keptChoice()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, runs);

        ZConfigGroup group = executableSettings();
        group.writeEntry("behaviourOnLaunch", behaviour);
        // Written out before the job starts, so that the stored choice is in the file by the time
        // the job looks for one.
        group.sync();
        const QString script = writeScript(QStringLiteral("kept.sh"));
        QFile::remove(script + QLatin1String(".ran"));
        // No question is expected here. Should one appear, Escape ends it at once, and the test
        // fails on its checks instead of waiting for the long timeout.
        DialogDriver driver(DialogDriver::escaping());
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(script));
        job->setShowOpenOrExecuteDialog(true);
        giveDelegate(job);
        QCOMPARE(runToResult(job), 0);
        QCOMPARE(driver.shown(), 0);
        if (runs) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(script + QLatin1String(".ran")), LaunchTimeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("texteditor")), QStringList{script}, LaunchTimeout);
        }
        // Using a kept choice must not rewrite it, not even when the value is unknown.
        QCOMPARE(storedBehaviour(), behaviour);
    }

    void executableBinary_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("error");

        QTest::newRow("Execute") << "&Execute" << 0;
        QTest::newRow("Escape") << "Escape" << int(ERR_USER_CANCELED);
    }

    void executableBinary()
    {
        QFETCH(QString, answer);
        QFETCH(int, error);

        const QString binary = m_files.filePath(QStringLiteral("tool"));
        // QFile::copy() does not overwrite an existing file, so the copy left by the previous row
        // has to be removed first.
        QFile::remove(binary);
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), binary));
        QFile::setPermissions(binary, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QStringList buttons;
        DialogDriver driver([&](QDialog *dialog) {
            buttons = DialogDriver::buttonTexts(dialog);
            answering(answer)(dialog);
        });
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(binary));
        job->setShowOpenOrExecuteDialog(true);
        giveDelegate(job);
        // Success means the process was started: it has a pid.
        QCOMPARE(runToResult(job), error);
        QCOMPARE(driver.shown(), 1);
        // A program is no text to read: it can only be run.
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Execute"), QStringLiteral("Cancel")}));
    }

    void openWithTypedCommand()
    {
        // No application is installed for images.
        const QString picture = m_files.filePath(QStringLiteral("picture.png"));
        VeskTest::writeFile(picture, QByteArray::fromHex("89504e470d0a1a0a"));
        QString objectName;
        DialogDriver driver([&](QDialog *dialog) {
            objectName = dialog->objectName();
            QLineEdit *edit = commandEdit(dialog);
            // The command is typed key by key, as a user would do it. The %f is replaced on
            // launch: the program must record "--typed" and the path of the picture as two
            // separate arguments.
            QTest::keyClicks(edit, QStringLiteral("typedprog --typed %f"));
            DialogDriver::button(dialog, QDialogButtonBox::Ok)->click();
        });
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(picture));
        giveDelegate(job);
        QCOMPARE(runToResult(job), 0);
        QCOMPARE(driver.shown(), 1);
        QCOMPARE(objectName, QStringLiteral("openwith"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->recordedArguments(QStringLiteral("typedprog")),
                                  (QStringList{QStringLiteral("--typed"), picture}),
                                  LaunchTimeout);
    }

    void openWithCanceled()
    {
        const QString picture = m_files.filePath(QStringLiteral("other.png"));
        VeskTest::writeFile(picture, QByteArray::fromHex("89504e470d0a1a0a"));
        DialogDriver driver(DialogDriver::escaping());
        auto *job = new OpenUrlJob(QUrl::fromLocalFile(picture));
        giveDelegate(job);
        QCOMPARE(runToResult(job), int(ERR_USER_CANCELED));
        QCOMPARE(driver.shown(), 1);
    }

    void questionWindow_data()
    {
        QTest::addColumn<HandlerKind>("kind");
        QTest::addColumn<QString>("source"); // whose window the dialog gets

        // Three kinds with four sources each give twelve rows, so every handler is held to the
        // same order of windows.
        for (HandlerKind kind : {Untrusted, OpenWith, OpenOrExecute}) {
            const QByteArray name = kind == Untrusted ? "untrusted" : kind == OpenWith ? "open-with" : "open-or-execute";
            QTest::newRow(name + ": the job's window first") << kind << "job";
            QTest::newRow(name + ": then the handler's") << kind << "handler";
            QTest::newRow(name + ": then the active window") << kind << "active";
            QTest::newRow(name + ": destroyed windows are none") << kind << "destroyed";
        }
    }

    void questionWindow()
    {
        QFETCH(HandlerKind, kind);
        QFETCH(QString, source);

        QWidget active;
        active.show();
        QApplication::setActiveWindow(&active);
        // Activation may arrive only through the event loop. Asking earlier could find no active
        // window, and the "active" and "destroyed" rows would then fail.
        QTRY_COMPARE(QApplication::activeWindow(), &active);
        // Held by pointers so that the "destroyed" row can delete both windows after they were set
        // and before the question is asked.
        auto jobWindow = std::make_unique<QWidget>();
        auto handlerWindow = std::make_unique<QWidget>();

        AskedHandler asked(kind);
        TestJob job;
        if (source == QLatin1String("job") || source == QLatin1String("destroyed")) {
            ZJobWidgets::setWindow(&job, jobWindow.get());
        }
        // The handler's window is set in the "job" row too. Only with both present does that row
        // show that the job's window wins.
        if (source != QLatin1String("active")) {
            asked.setWindow(handlerWindow.get());
        }
        if (source == QLatin1String("destroyed")) {
            jobWindow.reset();
            handlerWindow.reset();
        }
        DialogDriver driver;
        asked.ask(&job);
        QCOMPARE(driver.shown(), 1);
        // Both remaining sources, "active" and "destroyed", expect the active window: a deleted
        // window must count as if none had been set.
        QWidget *expected = source == QLatin1String("job") ? jobWindow.get() : source == QLatin1String("handler") ? handlerWindow.get() : &active;
        QCOMPARE(driver.last()->parentWidget(), expected);
        // ask() has returned with the dialog still open, and no answer may be reported before the
        // user gives one.
        QVERIFY(asked.answers.isEmpty());
    }

    void questionLosesJobOrWindow_data()
    {
        QTest::addColumn<HandlerKind>("kind");
        QTest::addColumn<QString>("lost");

        for (HandlerKind kind : {Untrusted, OpenWith, OpenOrExecute}) {
            const QByteArray name = kind == Untrusted ? "untrusted" : kind == OpenWith ? "open-with" : "open-or-execute";
            QTest::newRow(name + ": job deleted") << kind << "job";
            QTest::newRow(name + ": window deleted") << kind << "window";
        }
    }

    // A job gone has nobody left to answer: its dialog goes, and no answer
    // reaches a later question of the same handler. A window gone takes
    // the dialog along: the job still waits and hears a refusal.
    void questionLosesJobOrWindow()
    {
        QFETCH(HandlerKind, kind);
        QFETCH(QString, lost);

        AskedHandler asked(kind);
        auto window = std::make_unique<QWidget>();
        auto job = std::make_unique<TestJob>();
        ZJobWidgets::setWindow(job.get(), window.get());
        DialogDriver driver;
        asked.ask(job.get());
        QCOMPARE(driver.shown(), 1);
        // The guarded pointer turns null when the dialog is destroyed, which is what both branches
        // below observe.
        QPointer<QDialog> dialog = driver.last();
        QVERIFY(dialog);

        if (lost == QLatin1String("job")) {
            job.reset();
            // The dialog need not be gone the moment the job is, so its end is waited for. The
            // answers must still be empty by then.
            QTRY_VERIFY(!dialog);
            QVERIFY(asked.answers.isEmpty());
        } else {
            window.reset();
            // No waiting here: the dialog is a child of the window, and Qt deletes children within
            // the parent's destructor. The refusal must have been reported, exactly once, by the
            // time reset() returns.
            QVERIFY(!dialog);
            QCOMPARE(asked.answers, QStringList{asked.refusal()});
        }
    }

    void questionFromOtherThread_data()
    {
        QTest::addColumn<HandlerKind>("kind");

        QTest::newRow("untrusted") << Untrusted;
        QTest::newRow("open-with") << OpenWith;
        QTest::newRow("open-or-execute") << OpenOrExecute;
    }

    // Widgets cannot be built off the GUI thread: the question is refused
    // at once there instead.
    void questionFromOtherThread()
    {
        QFETCH(HandlerKind, kind);

        QStringList answers;
        QString refusal;
        // A thread made by QThread::create() runs this function and no event loop, so the refusal
        // has to arrive before ask() returns. Handler and answers are local to the thread, hence
        // the copies into the outer variables.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            AskedHandler asked(kind);
            asked.ask(nullptr);
            answers = asked.answers;
            refusal = asked.refusal();
        }));
        DialogDriver driver;
        thread->start();
        // The outer variables may be read only after the thread has ended, since it writes to them
        // without a lock.
        QVERIFY(thread->wait(LaunchTimeout));
        QCOMPARE(answers, QStringList{refusal});
        QCOMPARE(driver.shown(), 0);
    }

    void openWithAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("answers");

        // The command reaches the handler as it was typed, with %f still in place: it is filled in
        // on launch, not by the dialog.
        QTest::newRow("typed command") << "typedprog -x %f" << true << QStringList{QStringLiteral("service:typedprog -x %f")};
        QTest::newRow("Cancel") << "typedprog" << false << QStringList{QStringLiteral("canceled")};
    }

    void openWithAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QStringList, answers);

        AskedHandler asked(OpenWith);
        DialogDriver driver;
        // A question without a job is asked all the same.
        asked.ask(nullptr, m_files.filePath(QStringLiteral("notes.txt")));
        // This driver was given no action, so the dialog stays open after ask() and the test works
        // it by hand.
        auto *dialog = qobject_cast<ZOpenWithDialog *>(driver.last());
        QVERIFY(dialog);
        QPointer<QDialog> guard(dialog);
        QLineEdit *edit = commandEdit(dialog);
        edit->setText(typed);
        DialogDriver::button(dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        QCOMPARE(asked.answers, answers);
        QTRY_VERIFY(!guard);
    }

    void secureMessageDialogLooks()
    {
        AskedHandler asked(Untrusted);
        DialogDriver driver;
        // The name is made of tags and an entity on purpose. It has to appear character for
        // character, because a name read as markup could look different from what will be started.
        const QString name = QStringLiteral("<b>x</b>&amp;<nl/>y");
        static_cast<WidgetsUntrustedProgramHandler *>(asked.handler.get())->showUntrustedProgramWarning(nullptr, name);
        QDialog *dialog = driver.last();
        QVERIFY(dialog);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!dialog->isModal());
        QCOMPARE(programNameBox(dialog)->toPlainText(), name);
        QVERIFY(programNameBox(dialog)->isReadOnly());
        // The comparison covers the order of the labels as well as their texts, and an additional
        // label with text would fail it.
        QCOMPARE(labelTexts(dialog),
                 (QStringList{QStringLiteral("This will start the program:"), QStringLiteral("If you do not trust this program, click Cancel")}));

        QPushButton *ok = DialogDriver::button(dialog, QDialogButtonBox::Ok);
        QPushButton *cancel = DialogDriver::button(dialog, QDialogButtonBox::Cancel);
        // The button keeps its Ok role but carries the text of the "continue" item, which is why
        // answering() finds it by role and not by what it reads.
        QCOMPARE(ok->text(), ZStandardGuiItem::cont().text());
        QVERIFY(cancel->isDefault());
        QVERIFY(!ok->isDefault());
        // Focus follows the activation of the window and can come late. The key press below relies
        // on it, so it is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), cancel);

        // A hurried Return refuses.
        QTest::keyClick(dialog, Qt::Key_Return);
        QCOMPARE(asked.answers, QStringList{QStringLiteral("result(false)")});
    }

    void secureMessageDialogSizing_data()
    {
        QTest::addColumn<QString>("programName");
        QTest::addColumn<bool>("fitsInBox");

        QTest::newRow("short name") << "ls" << true;
        // Four hundred times "word " makes 2000 characters, 1999 after trimming, far more than the
        // five lines the measurement allows for.
        QTest::newRow("long name") << QString(QStringLiteral("word ")).repeated(400).trimmed() << false;
    }

    void secureMessageDialogSizing()
    {
        QFETCH(QString, programName);
        QFETCH(bool, fitsInBox);

        AskedHandler asked(Untrusted);
        DialogDriver driver;
        static_cast<WidgetsUntrustedProgramHandler *>(asked.handler.get())->showUntrustedProgramWarning(nullptr, programName);
        QDialog *dialog = driver.last();
        QPlainTextEdit *box = programNameBox(dialog);
        const QFontMetrics metrics(dialog->font());
        // Repeats the measurement the dialog is expected to make: wrapped text in an area at least
        // 300 pixels wide and five lines high. The sizes below follow from it, so a text measured
        // at 40 by 15 pixels would need a box at least 60 wide and 39 high.
        const QRect measured =
            metrics.boundingRect(QRect(0, 0, qMax(300, box->width()), metrics.lineSpacing() * 5), Qt::TextWordWrap | Qt::TextSingleLine, programName);

        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->minimumHeight(), measured.height() + 24);
        QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        if (fitsInBox) {
            // Measured in 300 pixels, a short name still gets a box of its own width.
            QCOMPARE(box->minimumWidth(), measured.width() + 20);
            // Makes sure the short name really is narrow. Were it close to 300 pixels, the width
            // check above could not tell the name's own width from the width it was measured in.
            QVERIFY(measured.width() < 100);
            QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            // With the same value as minimum and maximum the height is fixed, so a box that needs
            // no scrolling does not stretch with the dialog.
            QCOMPARE(box->maximumHeight(), measured.height() + 24);
        } else {
            QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        }
        // The dialog never grows beyond the screen's share.
        const QSize screen = dialog->screen()->size();
        // Whole-number arithmetic, with the division first: a screen of 1366 by 768 allows a
        // height of 256 and a width of 136 * 8 = 1088. Multiplying first would give 1092 and fail
        // the comparison.
        QCOMPARE(dialog->maximumHeight(), screen.height() / 3);
        QCOMPARE(dialog->maximumWidth(), screen.width() / 10 * 8);
    }
};

// The tests build and show widgets, which need a QApplication; a plain core application would not
// do.
VESK_TEST_MAIN_IMPL(tst_WidgetsLaunchHandlers, QApplication)

#include "tst_widgetslaunchhandlers.moc"
