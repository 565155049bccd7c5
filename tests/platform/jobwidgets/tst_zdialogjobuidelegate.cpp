// The dialog delegate shows a job's error and warnings on its window
// without blocking, and the job window helpers never hand out a window
// that is gone.

#include "dialogdriver.h"
#include "statjob.h"
#include "vesktest.h"
#include "zdialogjobuidelegate.h"
#include "zjob.h"
#include "zjobwidgets.h"
#include "zmessagedialog.h"

#include <QLabel>
#include <QTemporaryDir>

namespace
{
// A job that does nothing by itself: the test decides when it warns, fails or is killed, so each
// dialog can be tied to one call.
class WarningJob : public ZJob
{
public:
    void start() override
    {
    }
    void warn(const QString &text)
    {
        Q_EMIT warning(this, text);
    }
    // Returning true accepts the kill, which the test of the quiet job depends on.
    bool doKill() override
    {
        return true;
    }
    // The error and its text are set before emitResult(), since whoever handles the result reads
    // them then.
    void fail()
    {
        setError(UserDefinedError);
        setErrorText(QStringLiteral("it broke"));
        emitResult();
    }
};

// Searches all descendants of the window and keeps the visible ones, so a dialog that is closed
// but not yet deleted does not count. A dialog shown without a parent is not found here.
QList<ZMessageDialog *> openDialogs(QWidget *window)
{
    QList<ZMessageDialog *> open;
    for (ZMessageDialog *dialog : window->findChildren<ZMessageDialog *>()) {
        if (dialog->isVisible()) {
            open << dialog;
        }
    }
    return open;
}

// Finds the label by its object name and gives an empty string when there is none, so a comparison
// fails instead of crashing.
QString messageOf(ZMessageDialog *dialog)
{
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("messageText"));
    return label ? label->text() : QString();
}
}

class tst_ZDialogJobUiDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIsGuarded();
    void missingFileErrorShowsWithoutBlocking();
    void warningsAndKillsByFlags();
};

// Takes the window of a job through its two sources, first recorded on the job itself and then
// held by its delegate. After each window is deleted the answer must be null, not a dangling
// pointer. The job is never ended here, so it can live on the stack.
void tst_ZDialogJobUiDelegate::windowIsGuarded()
{
    WarningJob job;
    QCOMPARE(ZJobWidgets::window(&job), nullptr);
    ZJobWidgets::setWindow(nullptr, nullptr); // nothing to record on

    auto *window = new QWidget;
    ZJobWidgets::setWindow(&job, window);
    QCOMPARE(ZJobWidgets::window(&job), window);
    // The window's native id is kept beside the pointer as a property of the job.
    QCOMPARE(job.property("window-id").toULongLong(), qulonglong(window->winId()));

    delete window;
    QCOMPARE(ZJobWidgets::window(&job), nullptr);

    QWidget other;
    ZDialogJobUiDelegate *delegate = new ZDialogJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, &other);
    job.setUiDelegate(delegate);
    QCOMPARE(ZJobWidgets::window(&job), &other);
    // Setting null must clear both the window known through the delegate and the "window-id"
    // property.
    ZJobWidgets::setWindow(&job, nullptr);
    QCOMPARE(ZJobWidgets::window(&job), nullptr);
    QVERIFY(!job.property("window-id").isValid());

    auto *gone = new QWidget;
    delegate->setWindow(gone);
    QCOMPARE(ZJobWidgets::window(&job), gone);
    delete gone;
    QCOMPARE(delegate->window(), nullptr);
    QCOMPARE(ZJobWidgets::window(&job), nullptr);
}

void tst_ZDialogJobUiDelegate::missingFileErrorShowsWithoutBlocking()
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The folder exists but the file is never made, so the stat job has to fail.
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.txt")));
    Vesk::StatJob *job = Vesk::stat(missing, Vesk::HideProgress);
    job->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::Flags(3), &window));
    // Connected before the event loop runs again, so the result cannot be missed.
    QSignalSpy result(job, &ZJob::result);

    // The job ends and this code goes on while the error window is open.
    QVERIFY(result.wait(20000));
    // Retried, because the dialog may appear a little after the result signal.
    QTRY_COMPARE(openDialogs(&window).size(), 1);
    ZMessageDialog *dialog = openDialogs(&window).first();
    QCOMPARE(dialog->type(), ZMessageDialog::Error);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY2(messageOf(dialog).contains(QStringLiteral("does not exist")), qPrintable(messageOf(dialog)));
    QVERIFY(messageOf(dialog).contains(missing.toLocalFile()));

    // Turns null when the dialog is deleted. Pressing Ok must therefore destroy the dialog, not
    // just hide it.
    QPointer<ZMessageDialog> guard(dialog);
    DialogDriver::button(dialog, QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!guard);
}

void tst_ZDialogJobUiDelegate::warningsAndKillsByFlags()
{
    QWidget window;
    window.show();

    auto *quiet = new WarningJob;
    // With error handling alone a warning opens nothing, and ending by a kill is not reported as
    // an error either.
    quiet->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::AutoErrorHandlingEnabled, &window));
    quiet->warn(QStringLiteral("not shown"));
    QCOMPARE(openDialogs(&window).size(), 0);
    quiet->kill(ZJob::EmitResult);
    // Gives a dialog opened with a delay the chance to show up before the count.
    QCoreApplication::processEvents();
    QCOMPARE(openDialogs(&window).size(), 0);

    auto *loud = new WarningJob;
    loud->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, &window));
    // The markup must come back as it was given, since the text is compared character by
    // character.
    loud->warn(QStringLiteral("disk <b>nearly</b> full"));
    QCOMPARE(openDialogs(&window).size(), 1);
    QCOMPARE(messageOf(openDialogs(&window).first()), QStringLiteral("disk <b>nearly</b> full"));
    // The warning is still open, so the error is a second dialog beside it.
    loud->fail();
    QCOMPARE(openDialogs(&window).size(), 2);

    // A delegate whose window went shows its message without a parent.
    auto *orphan = new WarningJob;
    auto *gone = new QWidget;
    orphan->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, gone));
    delete gone;
    // Has to stand before fail(), so that it is there when the dialog without a parent appears;
    // openDialogs() could not find that one.
    DialogDriver driver(DialogDriver::closing());
    orphan->fail();
    QTRY_COMPARE(driver.shown(), 1);

    // The ended jobs delete themselves on a later turn.
    QPointer<WarningJob> ended(loud);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ended);
}

VESK_TEST_MAIN_IMPL(tst_ZDialogJobUiDelegate, QApplication)

#include "tst_zdialogjobuidelegate.moc"
