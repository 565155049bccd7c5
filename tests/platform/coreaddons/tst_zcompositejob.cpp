/*
 * Checks how ZCompositeJob looks after its subjobs: taking ownership, dropping them when they end,
 * passing on errors and messages, and letting go of them on request. The helper jobs do no work of
 * their own, and each test ends them by hand, so the order of events is fixed. Results are handled
 * synchronously, while a finished job deletes itself later from the event loop, which is why some
 * checks wait and others do not.
 */
#include "vesktest.h"

#include "zcompositejob.h"

#include <QPointer>

namespace
{
// start() does nothing, so the job stays unfinished until a test calls finishNow() or kill().
class LeafJob : public ZJob
{
    Q_OBJECT
public:
    using ZJob::ZJob;

    void start() override
    {
    }

    // The error is set before emitResult() because receivers of the result read it from the job
    // during that call.
    void finishNow(int error = NoError, const QString &text = QString())
    {
        setError(error);
        setErrorText(text);
        emitResult();
    }

protected:
    // Returning true reports the job as stopped, which lets kill() succeed.
    bool doKill() override
    {
        return true;
    }
};

// The using-declarations make these members callable from the tests whatever their access in the
// base class.
class TestComposite : public ZCompositeJob
{
    Q_OBJECT
public:
    using ZCompositeJob::ZCompositeJob;
    using ZCompositeJob::addSubjob;
    using ZCompositeJob::clearSubjobs;
    using ZCompositeJob::hasSubjobs;
    using ZCompositeJob::removeSubjob;
    using ZCompositeJob::subjobs;

    void start() override
    {
    }

    int slotResultCalls = 0;

protected:
    // Counts the call and then hands it on. Without the base call, subjobs would not be removed
    // and errors not taken over.
    void slotResult(ZJob *job) override
    {
        ++slotResultCalls;
        ZCompositeJob::slotResult(job);
    }
};
}

class tst_ZCompositeJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addSubjob();
    void successfulSubjobIsRemoved();
    void firstErrorWins();
    void removeSubjobKeepsJobAlive();
    void clearSubjobs();
    void infoMessagesAreForwarded();
    void quietlyKilledSubjobLeavesNoDanglingPointer();
    void subjobsDieWithComposite();
};

void tst_ZCompositeJob::addSubjob()
{
    TestComposite composite;
    // The composite lives on the stack, so it must not schedule its own deletion when it reports a
    // result.
    composite.setAutoDelete(false);
    auto *leaf = new LeafJob;

    QVERIFY(!composite.hasSubjobs());
    // Null and a job already held are both refused with false, and the list still has the job only
    // once.
    QVERIFY(!composite.addSubjob(nullptr));
    QVERIFY(composite.addSubjob(leaf));
    QVERIFY(!composite.addSubjob(leaf));
    QCOMPARE(composite.subjobs(), QList<ZJob *>{leaf});
    QCOMPARE(leaf->parent(), &composite);
    QVERIFY(composite.hasSubjobs());
}

void tst_ZCompositeJob::successfulSubjobIsRemoved()
{
    TestComposite composite;
    composite.setAutoDelete(false);
    QSignalSpy results(&composite, &ZJob::result);
    auto *leaf = new LeafJob;
    QPointer<LeafJob> guard(leaf);
    composite.addSubjob(leaf);

    leaf->finishNow();
    QCOMPARE(composite.slotResultCalls, 1);
    QVERIFY(!composite.hasSubjobs());
    // A composite does not finish by itself when its last subjob succeeds; ending it is left to
    // the derived class.
    QCOMPARE(results.count(), 0);
    QCOMPARE(composite.error(), int(ZJob::NoError));
    QTRY_VERIFY(!guard); // the removed subjob deletes itself
}

void tst_ZCompositeJob::firstErrorWins()
{
    TestComposite composite;
    composite.setAutoDelete(false);
    auto *first = new LeafJob;
    auto *second = new LeafJob;
    composite.addSubjob(first);
    composite.addSubjob(second);

    int subjobsAtResult = -1;
    // Takes the size while the signal is being delivered, as checking after finishNow() could not
    // show whether removal came before or after the report. The starting value -1 would show that
    // the signal never came.
    connect(&composite, &ZJob::result, this, [&] {
        subjobsAtResult = composite.subjobs().size();
    });
    QSignalSpy results(&composite, &ZJob::result);

    first->finishNow(ZJob::UserDefinedError + 1, QStringLiteral("first failure"));
    QCOMPARE(results.count(), 1);
    QCOMPARE(composite.error(), int(ZJob::UserDefinedError + 1));
    QCOMPARE(composite.errorText(), QStringLiteral("first failure"));
    // The failed subjob is gone before the composite reports.
    QCOMPARE(subjobsAtResult, 1);
    QCOMPARE(composite.subjobs(), QList<ZJob *>{second});

    second->finishNow(ZJob::UserDefinedError + 2, QStringLiteral("second failure"));
    // The later failure still removes its subjob, but it neither reports a second time nor
    // replaces the first error.
    QCOMPARE(results.count(), 1);
    QCOMPARE(composite.error(), int(ZJob::UserDefinedError + 1));
    QCOMPARE(composite.errorText(), QStringLiteral("first failure"));
    QVERIFY(!composite.hasSubjobs());
}

void tst_ZCompositeJob::removeSubjobKeepsJobAlive()
{
    TestComposite composite;
    composite.setAutoDelete(false);
    auto *leaf = new LeafJob;
    // The job is finished below and deleted by hand at the end, so it must not delete itself as
    // well.
    leaf->setAutoDelete(false);
    composite.addSubjob(leaf);

    QVERIFY(composite.removeSubjob(leaf));
    QVERIFY(!composite.removeSubjob(leaf));
    QVERIFY(!composite.removeSubjob(nullptr));
    // Without a parent the job is no longer deleted along with the composite, so the caller owns
    // it again.
    QCOMPARE(leaf->parent(), nullptr);
    QVERIFY(!composite.hasSubjobs());

    // Its signals no longer reach the composite.
    QSignalSpy infos(&composite, &ZJob::infoMessage);
    Q_EMIT leaf->infoMessage(leaf, QStringLiteral("late"));
    leaf->finishNow(ZJob::UserDefinedError);
    QCOMPARE(composite.slotResultCalls, 0);
    QCOMPARE(infos.count(), 0);
    QCOMPARE(composite.error(), int(ZJob::NoError));
    delete leaf;
}

void tst_ZCompositeJob::clearSubjobs()
{
    TestComposite composite;
    composite.setAutoDelete(false);
    QList<LeafJob *> leaves{new LeafJob, new LeafJob, new LeafJob};
    for (LeafJob *leaf : leaves) {
        composite.addSubjob(leaf);
    }
    composite.clearSubjobs();
    QVERIFY(!composite.hasSubjobs());
    // The leaves are still there after clearing, now without a parent. Finishing them with an
    // error shows that they are disconnected too, as nothing arrives at the composite.
    for (LeafJob *leaf : leaves) {
        QCOMPARE(leaf->parent(), nullptr);
        leaf->finishNow(ZJob::UserDefinedError);
    }
    QCOMPARE(composite.slotResultCalls, 0);
    QCOMPARE(composite.error(), int(ZJob::NoError));
}

void tst_ZCompositeJob::infoMessagesAreForwarded()
{
    TestComposite composite;
    composite.setAutoDelete(false);
    auto *leaf = new LeafJob;
    composite.addSubjob(leaf);
    QSignalSpy infos(&composite, &ZJob::infoMessage);

    Q_EMIT leaf->infoMessage(leaf, QStringLiteral("plain"), QStringLiteral("<b>rich</b>"));
    QCOMPARE(infos.count(), 1);
    // The forwarded signal names the composite as its sender job, not the leaf, so listeners need
    // to know only the outer job.
    QCOMPARE(infos.at(0).at(0).value<ZJob *>(), &composite);
    QCOMPARE(infos.at(0).at(1).toString(), QStringLiteral("plain"));
    QCOMPARE(infos.at(0).at(2).toString(), QStringLiteral("<b>rich</b>"));
}

void tst_ZCompositeJob::quietlyKilledSubjobLeavesNoDanglingPointer()
{
    TestComposite composite;
    composite.setAutoDelete(false);
    auto *leaf = new LeafJob;
    auto *other = new LeafJob;
    QPointer<LeafJob> guard(leaf);
    composite.addSubjob(leaf);
    composite.addSubjob(other);

    // No result reaches the composite, yet the job deletes itself.
    QVERIFY(leaf->kill(ZJob::Quietly));
    QCOMPARE(composite.slotResultCalls, 0);
    QTRY_VERIFY(!guard);
    // With no result to act on, the composite has to notice the deletion itself and drop just that
    // entry.
    QCOMPARE(composite.subjobs(), QList<ZJob *>{other});
}

void tst_ZCompositeJob::subjobsDieWithComposite()
{
    auto *composite = new TestComposite;
    auto *leaf = new LeafJob;
    QPointer<LeafJob> guard(leaf);
    composite->addSubjob(leaf);
    delete composite;
    // Checked without waiting: the composite is the parent, so its destructor deletes the leaf at
    // once.
    QVERIFY(!guard);
}

VESK_TEST_MAIN(tst_ZCompositeJob)

#include "tst_zcompositejob.moc"
