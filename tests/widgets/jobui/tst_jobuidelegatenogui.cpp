// The widget job UI delegate in a program without a QApplication, where a
// widget would abort the program: every question logs one warning and gets
// the answer of a job with nobody to ask; answers the user kept still come;
// there is no clipboard to keep in step.

#include "jobuidelegate.h"
#include "jobuitestsupport.h"
#include "metadata.h"
#include "openorexecutefileinterface.h"
#include "openwithhandlerinterface.h"
#include "untrustedprogramhandlerinterface.h"
#include "vesktest.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjob.h"

#include "job.h"
#include "simplejob.h"

#include <QRegularExpression>
#include <QTimer>

using namespace Vesk;
using namespace JobUiTestSupport;

// Lets the enum travel through the test data table as a column type, which QFETCH then reads back.
// The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(Vesk::JobUiDelegateExtension::MessageBoxType)

namespace
{
// Gives the delegate both things it may have to show: an error, once started, and a warning on
// demand.
class FailingJob : public ZJob
{
public:
    void start() override
    {
        // The failure comes from the event loop, after start() has returned. A non-zero error code
        // must be set before emitResult(), since that is what makes the job count as failed.
        QTimer::singleShot(0, this, [this] {
            setError(UserDefinedError);
            setErrorText(QStringLiteral("it broke"));
            emitResult();
        });
    }
    // Emits at once and needs no started job, so the warning reaches the delegate separately from
    // the error of start().
    void warn()
    {
        Q_EMIT warning(this, QStringLiteral("careful"), QString());
    }
};

// Anchored only at the start, so the rest of the message may vary with the question. Each
// ignoreMessage() with this pattern takes one message, must come before the call that logs it, and
// fails the test if the message never arrives.
const QRegularExpression noDialog(QStringLiteral("^Cannot show a dialog without a QApplication"));
}

class tst_JobUiDelegateNoGui : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionsAnswerWithoutWidgets();
    void messageBoxes_data();
    void messageBoxes();
    void keptAnswersStillCome();
    void handlersAnswerWithoutWidgets();
    void errorsAndWarningsShowNothing();
    void noClipboard();
};

void tst_JobUiDelegateNoGui::questionsAnswerWithoutWidgets()
{
    JobUiDelegate delegate;
    // A marker rather than an empty string: it shows that a cancelled rename leaves the caller's
    // destination alone instead of clearing it.
    QString newDest = QStringLiteral("untouched");
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    QCOMPARE(delegate.askFileRename(nullptr,
                                    QStringLiteral("Exists"),
                                    QUrl::fromLocalFile(QStringLiteral("/tmp/a")),
                                    QUrl::fromLocalFile(QStringLiteral("/tmp/b")),
                                    RenameDialog_OfferOverwrite,
                                    newDest,
                                    1,
                                    1,
                                    QDateTime(),
                                    QDateTime(),
                                    QDateTime(),
                                    QDateTime()),
             AnswerCancel);
    QCOMPARE(newDest, QStringLiteral("untouched"));

    QTest::ignoreMessage(QtWarningMsg, noDialog);
    QCOMPARE(delegate.askSkip(nullptr, SkipDialog_MultipleItems, QStringLiteral("failed")), AnswerCancel);

    QTest::ignoreMessage(QtWarningMsg, noDialog);
    QVERIFY(!delegate.askDeleteConfirmation({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))}, JobUiDelegateExtension::Delete, JobUiDelegateExtension::DefaultConfirmation));
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    // An empty URL list does not skip the question when confirmation is forced, so this too warns
    // and is refused.
    QVERIFY(!delegate.askDeleteConfirmation({}, JobUiDelegateExtension::EmptyTrash, JobUiDelegateExtension::ForceConfirmation));
    // Nothing to ask: the user's setting answers, with no warning.
    QVERIFY(delegate.askDeleteConfirmation({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))}, JobUiDelegateExtension::Trash, JobUiDelegateExtension::DefaultConfirmation));
}

void tst_JobUiDelegateNoGui::messageBoxes_data()
{
    QTest::addColumn<JobUiDelegateExtension::MessageBoxType>("type");
    QTest::addColumn<int>("answer");
    // Chooses which warning is expected, not whether there is one: false stands for the unknown
    // type's own message.
    QTest::addColumn<bool>("warns");

    using E = JobUiDelegateExtension;
    QTest::newRow("1") << E::QuestionTwoActions << 2 << true;
    QTest::newRow("2") << E::WarningTwoActions << 2 << true;
    QTest::newRow("3") << E::WarningContinueCancel << 2 << true;
    QTest::newRow("4") << E::WarningTwoActionsCancel << 2 << true;
    QTest::newRow("5") << E::Information << 2 << true;
    QTest::newRow("6") << E::SslInfo << 2 << true;
    QTest::newRow("10") << E::WarningContinueCancelDetailed << 2 << true;
    // A cast value that the delegate does not handle. It gives 0, unlike the 2 of the known types,
    // so the two cases stay distinguishable.
    QTest::newRow("unknown") << E::MessageBoxType(8) << 0 << false;
}

void tst_JobUiDelegateNoGui::messageBoxes()
{
    QFETCH(JobUiDelegateExtension::MessageBoxType, type);
    QFETCH(int, answer);
    QFETCH(bool, warns);

    JobUiDelegate delegate;
    // The second pattern is anchored at both ends and holds the 8 of the "unknown" row, so another
    // unknown value would need its own pattern.
    QTest::ignoreMessage(QtWarningMsg, warns ? noDialog : QRegularExpression(QStringLiteral("^Unknown type 8$")));
    // No test here stores an answer under "name", so the question is really asked. A kept answer
    // would replace the 2 and leave the expected warning unlogged.
    QCOMPARE(delegate.requestMessageBox(type, QStringLiteral("?"), QString(), QString(), QString(), QString(), QString(), QStringLiteral("name"), MetaData()), answer);
}

void tst_JobUiDelegateNoGui::keptAnswersStillCome()
{
    // Both answers are stored before the first question. "yes" under "two" gives 3 for the
    // two-action question; "false" under "cont" gives 5 for the continue question and 1 for the
    // information box, where the same types without a kept answer give 2.
    setConfigValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("two"), QStringLiteral("yes"));
    setConfigValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("cont"), QStringLiteral("false"));
    JobUiDelegate delegate;
    auto ask = [&](JobUiDelegateExtension::MessageBoxType type, const QString &name) {
        return delegate.requestMessageBox(type, QStringLiteral("?"), QString(), QString(), QString(), QString(), QString(), name, MetaData());
    };
    QCOMPARE(ask(JobUiDelegateExtension::QuestionTwoActions, QStringLiteral("two")), 3);
    QCOMPARE(ask(JobUiDelegateExtension::WarningContinueCancel, QStringLiteral("cont")), 5);
    QCOMPARE(ask(JobUiDelegateExtension::Information, QStringLiteral("cont")), 1);
}

// The handlers a delegate makes answer as a job without handlers would go on.
void tst_JobUiDelegateNoGui::handlersAnswerWithoutWidgets()
{
    JobUiDelegate delegate;
    // The handlers are found as direct children of the delegate, by interface type and with any
    // object name, so they must stay parented to it.
    auto *untrusted = delegate.findChild<UntrustedProgramHandlerInterface *>(QString(), Qt::FindDirectChildrenOnly);
    auto *openWith = delegate.findChild<OpenWithHandlerInterface *>(QString(), Qt::FindDirectChildrenOnly);
    auto *openOrExecute = delegate.findChild<OpenOrExecuteFileInterface *>(QString(), Qt::FindDirectChildrenOnly);
    // Returns from the test on a missing handler, before the pointers are used below.
    QVERIFY(untrusted && openWith && openOrExecute);

    // Each spy is connected before its prompt, and QTRY_COMPARE runs the event loop while it
    // waits, so an answer is caught whether it is emitted during the call or later.
    QSignalSpy untrustedAnswer(untrusted, &UntrustedProgramHandlerInterface::result);
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    untrusted->showUntrustedProgramWarning(nullptr, QStringLiteral("program"));
    QTRY_COMPARE(untrustedAnswer.count(), 1);
    // The signal alone is not enough: its argument must be false, so that the untrusted program is
    // not accepted.
    QCOMPARE(untrustedAnswer.first().first().toBool(), false);

    QSignalSpy openWithCanceled(openWith, &OpenWithHandlerInterface::canceled);
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    openWith->promptUserForApplication(nullptr, {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}, QStringLiteral("text/plain"));
    QTRY_COMPARE(openWithCanceled.count(), 1);

    QSignalSpy openOrExecuteCanceled(openOrExecute, &OpenOrExecuteFileInterface::canceled);
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    openOrExecute->promptUserOpenOrExecute(nullptr, QStringLiteral("application/x-shellscript"));
    QTRY_COMPARE(openOrExecuteCanceled.count(), 1);
}

void tst_JobUiDelegateNoGui::errorsAndWarningsShowNothing()
{
    auto *job = new FailingJob;
    // Automatic handling is on, so the delegate reacts to the job's signals without being called
    // by the test. It has to be attached before warn(), or the emitted signal would go unheard.
    auto *delegate = new JobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, nullptr);
    job->setUiDelegate(delegate);
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    job->warn();
    // A second expectation for the error: the first was used up by the warning, which is logged
    // before warn() returns.
    QTest::ignoreMessage(QtWarningMsg, noDialog);
    job->start();
    QVERIFY(!job->exec());
}

void tst_JobUiDelegateNoGui::noClipboard()
{
    JobUiDelegate delegate;
    // The path does not exist, so running the job at the end deletes nothing. Its result is left
    // unchecked.
    SimpleJob *job = file_delete(QUrl::fromLocalFile(QStringLiteral("/nonexistent/for/sure")), HideProgress);
    QVERIFY(!delegate.createClipboardUpdater(job, JobUiDelegateExtension::RemoveContent));
    // The job's own extension, the one installed at load, made none either.
    for (QObject *child : job->children()) {
        // Compares the class name as text, namespace included, so this string must follow any
        // rename of the class or the check would pass without finding anything.
        QVERIFY(qstrcmp(child->metaObject()->className(), "Vesk::ClipboardUpdater") != 0);
    }
    // Has no result to compare; the call only has to get through without a clipboard.
    delegate.updateUrlInClipboard(QUrl::fromLocalFile(QStringLiteral("/tmp/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/b")));
    job->exec();
}

VESK_TEST_MAIN(tst_JobUiDelegateNoGui)

#include "tst_jobuidelegatenogui.moc"
