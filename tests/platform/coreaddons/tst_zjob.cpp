/*
 * Drives a job through start, suspend, progress, finish, kill and deletion, and checks what its
 * listeners get to see. TestJob lets a test choose the answers of the job's hooks, while
 * CountingDelegate and RecordingTracker note what reaches them. An outcome is stored with
 * setError() and setErrorText() before emitResult() announces it through finished and then result.
 * Tests that finish a job on the stack turn auto-delete off first, because a deferred deletion
 * would try to free stack memory.
 */
#include "vesktest.h"

#include "zjob.h"
#include "zjobtrackerinterface.h"
#include "zjobuidelegate.h"

#include <QPointer>
#include <QTimer>

#include <limits>

namespace
{
// A job whose outcome the test decides.
class TestJob : public ZJob
{
    Q_OBJECT
public:
    explicit TestJob(QObject *parent = nullptr)
        : ZJob(parent)
    {
        setCapabilities(Killable | Suspendable);
    }

    // Finishes on the next turn of the event loop with the given error.
    void start() override
    {
        // With this as context object, the timer's call is dropped if the job is destroyed before
        // it fires.
        QTimer::singleShot(0, this, [this] {
            finishNow(startError);
        });
    }

    void finishNow(int error = NoError, const QString &text = QString())
    {
        // The error and its text must be in place before emitResult(), since slots connected to
        // result read them during the call.
        setError(error);
        setErrorText(text);
        emitResult();
    }

    using ZJob::emitResult;

    // These two are the answers given by doKill() and by doSuspend() and doResume(); false plays a
    // job that refuses.
    bool killAgrees = true;
    bool suspendAgrees = true;
    bool finishInsideDoKill = false;
    int startError = NoError;
    int doKillCalls = 0;

protected:
    bool doKill() override
    {
        ++doKillCalls;
        // Ends the job while kill() is still running further up the stack, so kill() finds it
        // already finished when the hook returns.
        if (finishInsideDoKill) {
            finishNow(UserDefinedError + 7, QStringLiteral("gone already"));
        }
        return killAgrees;
    }
    bool doSuspend() override
    {
        return suspendAgrees;
    }
    bool doResume() override
    {
        return suspendAgrees;
    }
};

// Counts error messages instead of showing them, and keeps the plain text of warnings that reach
// the slot.
class CountingDelegate : public ZJobUiDelegate
{
    Q_OBJECT
public:
    using ZJobUiDelegate::ZJobUiDelegate;

    void showErrorMessage() override
    {
        ++errorMessages;
        // The value -1 marks a message shown without a job, which no expected error code in these
        // tests equals.
        shownError = job() ? job()->error() : -1;
    }

    int errorMessages = 0;
    int shownError = -1;
    QStringList warnings;

protected:
    void slotWarning(ZJob *, const QString &plain, const QString &) override
    {
        warnings.append(plain);
    }
};

// Turns each overridden tracker callback into one string, so that a whole run can be compared as a
// list, including the order of reports.
class RecordingTracker : public ZJobTrackerInterface
{
    Q_OBJECT
public:
    QStringList events;

protected:
    void finished(ZJob *) override
    {
        events.append(QStringLiteral("finished"));
    }
    void suspended(ZJob *) override
    {
        events.append(QStringLiteral("suspended"));
    }
    void resumed(ZJob *) override
    {
        events.append(QStringLiteral("resumed"));
    }
    void description(ZJob *, const QString &title, const QPair<QString, QString> &field1, const QPair<QString, QString> &) override
    {
        // The second field is left out, so a wrong value there would not be noticed by this
        // tracker.
        events.append(QStringLiteral("description %1 %2=%3").arg(title, field1.first, field1.second));
    }
    void infoMessage(ZJob *, const QString &plain, const QString &) override
    {
        events.append(QStringLiteral("info ") + plain);
    }
    void warning(ZJob *, const QString &plain, const QString &) override
    {
        events.append(QStringLiteral("warning ") + plain);
    }
    void totalAmount(ZJob *, ZJob::Unit unit, qulonglong amount) override
    {
        // The unit is written as its enum number, which is why bytes appear as 0 in the expected
        // lists.
        events.append(QStringLiteral("total %1 %2").arg(unit).arg(amount));
    }
    void processedAmount(ZJob *, ZJob::Unit unit, qulonglong amount) override
    {
        events.append(QStringLiteral("processed %1 %2").arg(unit).arg(amount));
    }
    void percent(ZJob *, unsigned long value) override
    {
        events.append(QStringLiteral("percent %1").arg(value));
    }
    void speed(ZJob *, unsigned long value) override
    {
        events.append(QStringLiteral("speed %1").arg(value));
    }
};

// Records the order of the end signals of a job.
void recordEnd(ZJob *job, QStringList *log)
{
    // The log is captured as a bare pointer and must stay alive until the job has sent its last
    // end signal. The job as context ends the connection along with the job.
    QObject::connect(job, &ZJob::finished, job, [log] {
        log->append(QStringLiteral("finished"));
    });
    QObject::connect(job, &ZJob::result, job, [log](ZJob *j) {
        // The error is read while the signal is being delivered, so the entry shows what a
        // listener sees at that moment.
        log->append(QStringLiteral("result %1").arg(j->error()));
    });
}
}

class tst_ZJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kill_data();
    void kill();
    void killFinishedJobDoesNothing();
    void killWhenDoKillEndsTheJob();
    void resultOnlyOnce();
    void autoDelete_data();
    void autoDelete();
    void exec_data();
    void exec();
    void execOnFinishedJob();
    void execSurvivesDestruction();
    void suspendResume();
    void refusedSuspend();
    void amountsAndSizes();
    void percentFromAmounts_data();
    void percentFromAmounts();
    void progressUnitSelectsAmounts();
    void speed();
    void delegateOwnership();
    void delegateServesOneJob();
    void autoErrorHandling_data();
    void autoErrorHandling();
    void autoWarningHandling();
    void tracker();
    void trackerSeesDestroyedJob();
};

void tst_ZJob::kill_data()
{
    QTest::addColumn<int>("verbosity");
    QTest::addColumn<bool>("agrees");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<QStringList>("signalLog");

    // A quiet kill still sends finished, so observers can let go of the job, but leaves out
    // result. The 1 in the next row is KilledJobError.
    QTest::newRow("quietly") << int(ZJob::Quietly) << true << true << QStringList{QStringLiteral("finished")};
    QTest::newRow("with result") << int(ZJob::EmitResult) << true << true << QStringList{QStringLiteral("finished"), QStringLiteral("result 1")};
    // A refusal must leave no trace: no signal, no error and no finished state.
    QTest::newRow("quietly, refused") << int(ZJob::Quietly) << false << false << QStringList();
    QTest::newRow("with result, refused") << int(ZJob::EmitResult) << false << false << QStringList();
}

void tst_ZJob::kill()
{
    QFETCH(int, verbosity);
    QFETCH(bool, agrees);
    QFETCH(bool, killed);
    QFETCH(QStringList, signalLog);

    auto *job = new TestJob;
    job->killAgrees = agrees;
    // The job deletes itself after its end; the guarded pointer turns null then and can be tested
    // without touching freed memory.
    QPointer<TestJob> guard(job);
    QStringList log;
    recordEnd(job, &log);

    QCOMPARE(job->kill(ZJob::KillVerbosity(verbosity)), killed);
    QCOMPARE(job->doKillCalls, 1);
    QCOMPARE(log, signalLog);
    QCOMPARE(job->isFinished(), killed);
    QCOMPARE(job->error(), killed ? int(ZJob::KilledJobError) : int(ZJob::NoError));

    if (killed) {
        // Deletion is deferred to the event loop, so the check has to keep the loop running until
        // it has happened.
        QTRY_VERIFY(!guard);
    } else {
        // A job that refused stays alive and can still end normally.
        QTest::qWait(0);
        QVERIFY(guard);
        // The refused kill must not have left KilledJobError behind, so the normal end reports
        // error 0.
        job->finishNow();
        QCOMPARE(log.last(), QStringLiteral("result 0"));
        QTRY_VERIFY(!guard);
    }
}

void tst_ZJob::killFinishedJobDoesNothing()
{
    TestJob job;
    job.setAutoDelete(false);
    job.finishNow(ZJob::UserDefinedError, QStringLiteral("failed"));
    QStringList log;
    // Connected after the job has ended, so the log would show only signals caused by the kill()
    // below.
    recordEnd(&job, &log);

    // kill() answers true because the job is over, even though doKill() is not called and the
    // earlier error stays.
    QVERIFY(job.kill(ZJob::EmitResult));
    QCOMPARE(job.doKillCalls, 0);
    QVERIFY(log.isEmpty());
    QCOMPARE(job.error(), int(ZJob::UserDefinedError));
}

void tst_ZJob::killWhenDoKillEndsTheJob()
{
    // A job that emits its own result from doKill keeps that outcome.
    TestJob job;
    job.setAutoDelete(false);
    job.finishInsideDoKill = true;
    QStringList log;
    recordEnd(&job, &log);

    QVERIFY(job.kill(ZJob::EmitResult));
    // 107 is UserDefinedError (100) + 7, set inside doKill(). kill() must neither replace it with
    // KilledJobError nor send a second pair of signals.
    QCOMPARE(log, (QStringList{QStringLiteral("finished"), QStringLiteral("result 107")}));
    QCOMPARE(job.errorText(), QStringLiteral("gone already"));
}

void tst_ZJob::resultOnlyOnce()
{
    TestJob job;
    job.setAutoDelete(false);
    QStringList log;
    recordEnd(&job, &log);

    job.finishNow(ZJob::UserDefinedError + 1);
    // Clearing the error and emitting again, then killing, must add nothing: the log keeps the one
    // pair with 101, which is UserDefinedError + 1.
    job.setError(ZJob::NoError);
    job.emitResult();
    QVERIFY(job.kill(ZJob::EmitResult));

    QCOMPARE(log, (QStringList{QStringLiteral("finished"), QStringLiteral("result 101")}));
    QVERIFY(job.isFinished());
}

void tst_ZJob::autoDelete_data()
{
    QTest::addColumn<bool>("autoDelete");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void tst_ZJob::autoDelete()
{
    QFETCH(bool, autoDelete);

    auto *job = new TestJob;
    // Auto-delete is on unless a job is told otherwise.
    QVERIFY(job->isAutoDelete());
    job->setAutoDelete(autoDelete);
    QPointer<TestJob> guard(job);
    bool usableInResultSlot = false;
    connect(job, &ZJob::result, this, [&](ZJob *j) {
        // Deletion is deferred: the result slot may still read the job.
        usableInResultSlot = guard && j->error() == ZJob::NoError;
    });

    // The result slot runs within this call, so the flag can be checked right after it, before the
    // event loop gets to delete the job.
    job->finishNow();
    QVERIFY(usableInResultSlot);
    if (autoDelete) {
        QTRY_VERIFY(!guard);
    } else {
        // Gives a mistaken deferred deletion time to happen before the guard is checked. The test
        // then deletes the job itself, since it has no parent.
        QTest::qWait(10);
        QVERIFY(guard);
        delete job;
    }
}

void tst_ZJob::exec_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("autoDelete");

    QTest::newRow("success") << int(ZJob::NoError) << true;
    QTest::newRow("failure") << int(ZJob::UserDefinedError) << true;
    QTest::newRow("success, no auto-delete") << int(ZJob::NoError) << false;
}

void tst_ZJob::exec()
{
    QFETCH(int, error);
    QFETCH(bool, autoDelete);

    auto *job = new TestJob;
    job->setAutoDelete(autoDelete);
    job->startError = error;
    QPointer<TestJob> guard(job);
    QSignalSpy results(job, &ZJob::result);

    // start() only queues a timer, so the job is still running when exec() is entered and its end
    // must come from the nested event loop.
    job->start();
    QCOMPARE(job->exec(), error == ZJob::NoError);
    QCOMPARE(results.count(), 1);
    // exec() must not let the nested loop delete the job under its feet,
    // but the deletion still comes afterwards.
    QVERIFY(guard);
    if (autoDelete) {
        QTRY_VERIFY(!guard);
    } else {
        QTest::qWait(10);
        QVERIFY(guard);
        // exec() may change the setting while it waits, but must hand it back as it was; otherwise
        // this job would be deleted behind the caller's back.
        QVERIFY(!job->isAutoDelete());
        delete job;
    }
}

void tst_ZJob::execOnFinishedJob()
{
    TestJob job;
    job.setAutoDelete(false);
    job.finishNow(ZJob::UserDefinedError);
    // The result has already been sent and will not come again, so exec() has to answer from the
    // stored error instead of waiting forever.
    QVERIFY(!job.exec());
}

void tst_ZJob::execSurvivesDestruction()
{
    auto *parent = new QObject;
    auto *job = new TestJob(parent);
    // Queued before exec() because exec() blocks. The nested loop then deletes the parent and with
    // it the job, so exec() must return false without reading members of the destroyed job.
    QTimer::singleShot(0, parent, [parent] {
        delete parent;
    });
    QVERIFY(!job->exec());
}

void tst_ZJob::suspendResume()
{
    TestJob job;
    job.setAutoDelete(false);
    QSignalSpy suspended(&job, &ZJob::suspended);
    QSignalSpy resumed(&job, &ZJob::resumed);

    // A job that is not suspended cannot be resumed, and a second suspend() or resume() in a row
    // also fails without sending its signal again.
    QVERIFY(!job.resume());
    QVERIFY(job.suspend());
    QVERIFY(job.isSuspended());
    QVERIFY(!job.suspend());
    QCOMPARE(suspended.count(), 1);
    QCOMPARE(suspended.at(0).at(0).value<ZJob *>(), &job);

    QVERIFY(job.resume());
    QVERIFY(!job.isSuspended());
    QVERIFY(!job.resume());
    QCOMPARE(resumed.count(), 1);

    job.finishNow();
    // Once finished, a job can no longer be suspended, even though its doSuspend() would agree.
    QVERIFY(!job.suspend());
}

void tst_ZJob::refusedSuspend()
{
    TestJob job;
    job.setAutoDelete(false);
    job.suspendAgrees = false;
    QSignalSpy suspended(&job, &ZJob::suspended);
    // When doSuspend() says no, the state must stay as it was and no signal may go out.
    QVERIFY(!job.suspend());
    QVERIFY(!job.isSuspended());
    QCOMPARE(suspended.count(), 0);
}

void tst_ZJob::amountsAndSizes()
{
    TestJob job;
    job.setAutoDelete(false);
    // totalAmount, processedAmount and speed name both a signal and a getter, so qOverload is
    // needed to pick the signal.
    QSignalSpy totals(&job, qOverload<ZJob *, ZJob::Unit, qulonglong>(&ZJob::totalAmount));
    QSignalSpy processed(&job, qOverload<ZJob *, ZJob::Unit, qulonglong>(&ZJob::processedAmount));
    QSignalSpy totalSizes(&job, &ZJob::totalSize);
    QSignalSpy processedSizes(&job, &ZJob::processedSize);
    QSignalSpy percents(&job, &ZJob::percentChanged);

    job.setTotalAmount(ZJob::Bytes, 1000);
    job.setTotalAmount(ZJob::Bytes, 1000); // unchanged: silent
    job.setTotalAmount(ZJob::Files, 4);
    job.setProcessedAmount(ZJob::Bytes, 250);
    job.setProcessedAmount(ZJob::Files, 1);

    // Two reports from three calls, because the repeated 1000 changes nothing.
    QCOMPARE(totals.count(), 2);
    QCOMPARE(totals.at(0).at(1).value<ZJob::Unit>(), ZJob::Bytes);
    QCOMPARE(totals.at(0).at(2).toULongLong(), 1000ULL);
    QCOMPARE(totals.at(1).at(1).value<ZJob::Unit>(), ZJob::Files);
    QCOMPARE(processed.count(), 2);
    // The size signals speak of bytes only.
    QCOMPARE(totalSizes.count(), 1);
    QCOMPARE(totalSizes.at(0).at(1).toULongLong(), 1000ULL);
    QCOMPARE(processedSizes.count(), 1);
    QCOMPARE(processedSizes.at(0).at(1).toULongLong(), 250ULL);
    // Bytes drive the percentage by default; the files do not.
    QCOMPARE(percents.count(), 1);
    // 250 of 1000 bytes are 25 percent; 1 of 4 files would be 25 as well, so the signal count is
    // what shows that files were left out.
    QCOMPARE(percents.at(0).at(1).value<unsigned long>(), 25UL);
    QCOMPARE(job.percent(), 25UL);

    QCOMPARE(job.totalAmount(ZJob::Files), 4ULL);
    QCOMPARE(job.processedAmount(ZJob::Files), 1ULL);
    // A unit that was never set reads as 0.
    QCOMPARE(job.totalAmount(ZJob::Items), 0ULL);
}

void tst_ZJob::percentFromAmounts_data()
{
    QTest::addColumn<qulonglong>("processed");
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<unsigned long>("expected");

    const qulonglong max = std::numeric_limits<qulonglong>::max();
    // With a total of 0 there is nothing to divide by, so the percentage stays 0.
    QTest::newRow("no total yet") << qulonglong(5) << qulonglong(0) << 0UL;
    QTest::newRow("a third") << qulonglong(1) << qulonglong(3) << 33UL;
    // In double arithmetic 0.29 * 100 comes out just below 29 and would be cut to 28; 0.57 * 100
    // in the next row has the same trouble.
    QTest::newRow("exact: 29 of 100") << qulonglong(29) << qulonglong(100) << 29UL;
    QTest::newRow("exact: 570 of 1000") << qulonglong(570) << qulonglong(1000) << 57UL;
    // As doubles both numbers round to the same value and would give 100, yet 100 must mean that
    // everything is done.
    QTest::newRow("just below all") << max - 1 << max << 99UL;
    // The processed amount is 3 * 2^60. Multiplying it by 100 first would overflow 64 bits, and so
    // would 2^62 in the row further down.
    QTest::newRow("huge, exact") << (qulonglong(1) << 62) * 3 / 4 << (qulonglong(1) << 62) << 75UL;
    QTest::newRow("all") << qulonglong(7) << qulonglong(7) << 100UL;
    // More than the total is capped at 100 instead of showing 140.
    QTest::newRow("beyond the total") << qulonglong(140) << qulonglong(100) << 100UL;
    QTest::newRow("huge, no overflow") << (qulonglong(1) << 62) << (qulonglong(1) << 63) << 50UL;
    QTest::newRow("maximum") << max << max << 100UL;
}

void tst_ZJob::percentFromAmounts()
{
    QFETCH(qulonglong, processed);
    QFETCH(qulonglong, total);
    QFETCH(unsigned long, expected);

    TestJob job;
    job.setAutoDelete(false);
    job.setTotalAmount(ZJob::Bytes, total);
    job.setProcessedAmount(ZJob::Bytes, processed);
    QCOMPARE(job.percent(), expected);
}

void tst_ZJob::progressUnitSelectsAmounts()
{
    TestJob job;
    job.setAutoDelete(false);
    job.setTotalAmount(ZJob::Bytes, 100);
    job.setProcessedAmount(ZJob::Bytes, 10);
    job.setTotalAmount(ZJob::Files, 4);
    job.setProcessedAmount(ZJob::Files, 3);
    QCOMPARE(job.percent(), 10UL);

    QSignalSpy percents(&job, &ZJob::percentChanged);
    // Switching the unit recalculates at once from the amounts already stored: 3 of 4 files give
    // 75, announced by one signal.
    job.setProgressUnit(ZJob::Files);
    QCOMPARE(job.progressUnit(), ZJob::Files);
    QCOMPARE(job.percent(), 75UL);
    QCOMPARE(percents.count(), 1);

    // Bytes are still recorded but no longer move the percentage.
    job.setProcessedAmount(ZJob::Bytes, 90);
    QCOMPARE(job.percent(), 75UL);
    job.setProcessedAmount(ZJob::Files, 4);
    QCOMPARE(job.percent(), 100UL);
}

void tst_ZJob::speed()
{
    TestJob job;
    job.setAutoDelete(false);
    QSignalSpy speeds(&job, qOverload<ZJob *, unsigned long>(&ZJob::speed));
    // One call both stores the value for the getter and sends the signal.
    job.emitSpeed(4096);
    QCOMPARE(job.speed(), 4096UL);
    QCOMPARE(speeds.count(), 1);
    QCOMPARE(speeds.at(0).at(1).value<unsigned long>(), 4096UL);
}

void tst_ZJob::delegateOwnership()
{
    auto *job = new TestJob;
    // The delegate has no parent; setUiDelegate() hands it to the job, which deletes it on
    // replacement or on its own destruction. QPointer makes both visible.
    QPointer<ZJobUiDelegate> first = new ZJobUiDelegate;
    job->setUiDelegate(first);
    QCOMPARE(job->uiDelegate(), first.data());
    QCOMPARE(first->job(), job);

    // A new delegate replaces and deletes the old one.
    QPointer<ZJobUiDelegate> second = new ZJobUiDelegate;
    job->setUiDelegate(second);
    QVERIFY(!first);
    QCOMPARE(job->uiDelegate(), second.data());

    // Setting the same delegate again keeps it.
    job->setUiDelegate(second);
    QVERIFY(second);

    // A delegate deleted by someone else leaves no dangling pointer.
    QPointer<ZJobUiDelegate> third = new ZJobUiDelegate;
    job->setUiDelegate(third);
    delete third.data();
    QCOMPARE(job->uiDelegate(), nullptr);

    QPointer<ZJobUiDelegate> fourth = new ZJobUiDelegate;
    job->setUiDelegate(fourth);
    delete job;
    QVERIFY(!fourth);
}

void tst_ZJob::delegateServesOneJob()
{
    TestJob first;
    TestJob second;
    auto *delegate = new ZJobUiDelegate;
    first.setUiDelegate(delegate);
    // The delegate already serves the first job, so the second must turn it down. Accepting it
    // would give two owners that both delete it.
    second.setUiDelegate(delegate);
    QCOMPARE(second.uiDelegate(), nullptr);
    QCOMPARE(first.uiDelegate(), delegate);
    QCOMPARE(delegate->job(), &first);

    first.setUiDelegate(nullptr);
    QCOMPARE(first.uiDelegate(), nullptr);
}

void tst_ZJob::autoErrorHandling_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<int>("expectedMessages");

    const int errorHandling = int(ZJobUiDelegate::AutoErrorHandlingEnabled);
    QTest::newRow("failure, auto handling") << errorHandling << int(ZJob::UserDefinedError) << false << 1;
    QTest::newRow("failure, all auto handling") << int(ZJobUiDelegate::AutoHandlingEnabled) << int(ZJob::UserDefinedError) << false << 1;
    QTest::newRow("failure, no auto handling") << int(ZJobUiDelegate::AutoHandlingDisabled) << int(ZJob::UserDefinedError) << false << 0;
    QTest::newRow("failure, warnings only") << int(ZJobUiDelegate::AutoWarningHandlingEnabled) << int(ZJob::UserDefinedError) << false << 0;
    QTest::newRow("success") << errorHandling << int(ZJob::NoError) << false << 0;
    // The kill stores KilledJobError, so error() is not 0, yet no message may appear for it.
    QTest::newRow("killed with result") << errorHandling << int(ZJob::NoError) << true << 0;
}

void tst_ZJob::autoErrorHandling()
{
    QFETCH(int, flags);
    QFETCH(int, error);
    QFETCH(bool, killed);
    QFETCH(int, expectedMessages);

    TestJob job;
    job.setAutoDelete(false);
    auto *delegate = new CountingDelegate(ZJobUiDelegate::Flags(flags));
    job.setUiDelegate(delegate);
    QCOMPARE(delegate->isAutoErrorHandlingEnabled(), bool(flags & ZJobUiDelegate::AutoErrorHandlingEnabled));

    bool resultSeenFirst = false;
    connect(&job, &ZJob::result, this, [&] {
        // The message must come after the slots of result, so that they can still react first. In
        // rows that expect no message this check holds by itself.
        resultSeenFirst = delegate->errorMessages == 0;
    });
    if (killed) {
        QVERIFY(job.kill(ZJob::EmitResult));
    } else {
        job.finishNow(error);
    }
    QVERIFY(resultSeenFirst);
    QCOMPARE(delegate->errorMessages, expectedMessages);
    if (expectedMessages) {
        // shownError proves that the delegate could still reach the job and its error when the
        // message was due.
        QCOMPARE(delegate->shownError, error);
    }
}

void tst_ZJob::autoWarningHandling()
{
    TestJob job;
    job.setAutoDelete(false);
    auto *delegate = new CountingDelegate;
    job.setUiDelegate(delegate);

    // A delegate built without flags does not handle warnings, so this one must not reach
    // slotWarning().
    Q_EMIT job.warning(&job, QStringLiteral("ignored"));
    delegate->setAutoWarningHandlingEnabled(true);
    QVERIFY(delegate->isAutoWarningHandlingEnabled());
    Q_EMIT job.warning(&job, QStringLiteral("shown"));
    QCOMPARE(delegate->warnings, QStringList{QStringLiteral("shown")});
}

void tst_ZJob::tracker()
{
    RecordingTracker tracker;
    auto *job = new TestJob;
    tracker.registerJob(job);
    tracker.registerJob(job); // twice: still one report each

    Q_EMIT job->description(job, QStringLiteral("Copying"), qMakePair(QStringLiteral("Source"), QStringLiteral("/a")));
    Q_EMIT job->infoMessage(job, QStringLiteral("busy"));
    Q_EMIT job->warning(job, QStringLiteral("odd"));
    job->setTotalAmount(ZJob::Bytes, 200);
    // 50 of 200 gives 25 percent. The expected list wants the amount reported before the
    // percentage that follows from it.
    job->setProcessedAmount(ZJob::Bytes, 50);
    job->emitSpeed(10);
    job->suspend();
    job->resume();
    job->finishNow();

    const QStringList expected{
        QStringLiteral("description Copying Source=/a"),
        QStringLiteral("info busy"),
        QStringLiteral("warning odd"),
        QStringLiteral("total 0 200"),
        QStringLiteral("processed 0 50"),
        QStringLiteral("percent 25"),
        QStringLiteral("speed 10"),
        QStringLiteral("suspended"),
        QStringLiteral("resumed"),
        QStringLiteral("finished"),
    };
    // Compared before the event loop runs again, while the job's deferred deletion is still
    // pending.
    QCOMPARE(tracker.events, expected);

    auto *other = new TestJob;
    tracker.registerJob(other);
    tracker.unregisterJob(other);
    // Drops the first job's entries after unregistering the other one, so anything found below
    // would come from a job the tracker should no longer follow.
    tracker.events.clear();
    Q_EMIT other->infoMessage(other, QStringLiteral("unseen"));
    other->finishNow();
    QVERIFY(tracker.events.isEmpty());
}

void tst_ZJob::trackerSeesDestroyedJob()
{
    // A job deleted before its end still tells the tracker it is gone.
    RecordingTracker tracker;
    auto *job = new TestJob;
    tracker.registerJob(job);
    // The job never called emitResult(), so its destruction has to bring the report, and exactly
    // one. Otherwise a tracker would keep an entry for a job that no longer exists.
    delete job;
    QCOMPARE(tracker.events, QStringList{QStringLiteral("finished")});
}

VESK_TEST_MAIN(tst_ZJob)

#include "tst_zjob.moc"
