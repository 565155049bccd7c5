// Which ask-user handler a job reaches: its own delegate's, its parent
// job's, or the nearest enclosing composite job's; only direct children
// of a delegate count.

#include "askuseractioninterface.h"
#include "askuseractioninterface_p.h"
#include "silentaskuser.h"
#include "vesktest.h"
#include "zcompositejob.h"
#include "zjobuidelegate.h"

#include <QHash>
#include <QTest>

namespace
{
using Handler = VeskTest::SilentAskUser;

// An empty start() is enough: the tests only ask which handler a job leads to and never start one.
class Job : public ZJob
{
    Q_OBJECT

public:
    using ZJob::ZJob;
    void start() override
    {
    }
};

// The lookup climbs through parents of this kind, so a nested job is built by passing a Composite
// as its parent.
class Composite : public ZCompositeJob
{
    Q_OBJECT

public:
    using ZCompositeJob::ZCompositeJob;
    void start() override
    {
    }
};

// A delegate for @p job, with a handler as direct child unless told otherwise.
Handler *giveDelegate(ZJob *job, bool withHandler = true)
{
    // The handler becomes a child of the delegate, which is where the lookup searches. Without a
    // handler the result is null, yet the job still has a delegate.
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    return withHandler ? new Handler(delegate) : nullptr;
}

// Maps a job to its parent job. The pointers refer to jobs on a test's stack, so entries must not
// outlive that test.
QHash<ZJob *, ZJob *> s_parentJobs;

ZJob *parentJobOf(ZJob *job)
{
    // A job that was never inserted gives null, which means it has no parent job.
    return s_parentJobs.value(job);
}
}

class tst_AskUserActionLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Runs after each test, failed ones included. Both the map and the installed lookup are
        // global and would otherwise leak into the next test.
        s_parentJobs.clear();
        VeskPrivate::setParentJobLookup(nullptr);
    }

    void ownDelegate()
    {
        Composite outer;
        Handler *outerHandler = giveDelegate(&outer);
        Q_UNUSED(outerHandler)
        auto *job = new Job(&outer);
        Handler *handler = giveDelegate(job);
        QCOMPARE(Vesk::findAskUserActionInterface(job), handler);
    }

    void ownDelegateWithoutHandler()
    {
        // A delegate ends the search, handler or not.
        Composite outer;
        // This handler would be found if the search went on past the job's own empty delegate.
        giveDelegate(&outer);
        auto *job = new Job(&outer);
        giveDelegate(job, false);
        QCOMPARE(Vesk::findAskUserActionInterface(job), nullptr);
    }

    void enclosingComposites()
    {
        Composite outer;
        Handler *handler = giveDelegate(&outer);
        auto *middle = new Composite(&outer);
        auto *job = new Job(middle);
        // Neither job nor middle has a delegate, so the first search climbs two levels and the
        // second one.
        QCOMPARE(Vesk::findAskUserActionInterface(job), handler);
        QCOMPARE(Vesk::findAskUserActionInterface(middle), handler);
    }

    void chainBrokenByPlainObject()
    {
        Composite outer;
        giveDelegate(&outer);
        // The walk stops at a parent that is no composite job, so the handler two levels up stays
        // out of reach.
        auto *plain = new QObject(&outer);
        auto *job = new Job(plain);
        QCOMPARE(Vesk::findAskUserActionInterface(job), nullptr);

        Job orphan;
        QCOMPARE(Vesk::findAskUserActionInterface(&orphan), nullptr);
        QCOMPARE(Vesk::findAskUserActionInterface(nullptr), nullptr);
    }

    void directChildrenOnly()
    {
        Job job;
        auto *delegate = new ZJobUiDelegate;
        job.setUiDelegate(delegate);
        // Makes the handler a grandchild of the delegate, which must not count.
        auto *holder = new QObject(delegate);
        new Handler(holder);
        QCOMPARE(Vesk::findAskUserActionInterface(&job), nullptr);

        // Any name; the first direct child that is one.
        new QObject(delegate);
        auto *first = new Handler(delegate);
        first->setObjectName(QStringLiteral("whatever"));
        new Handler(delegate);
        QCOMPARE(Vesk::findAskUserActionInterface(&job), first);
    }

    void parentJob()
    {
        VeskPrivate::setParentJobLookup(&parentJobOf);
        Job parent;
        Handler *handler = giveDelegate(&parent);
        Job job;
        // The job has no delegate and no QObject parent, so this entry is its one way to a
        // handler.
        s_parentJobs.insert(&job, &parent);
        QCOMPARE(Vesk::findAskUserActionInterface(&job), handler);
    }

    void parentJobIsOneLevel()
    {
        // A parent job without delegate does not lead to its own parent
        // job; the composite chain is walked instead.
        VeskPrivate::setParentJobLookup(&parentJobOf);
        Job grandParent;
        giveDelegate(&grandParent);
        Job parent;
        s_parentJobs.insert(&parent, &grandParent);

        // Gives the job a second route, so the outer handler shows which one was taken.
        Composite outer;
        Handler *outerHandler = giveDelegate(&outer);
        auto *job = new Job(&outer);
        s_parentJobs.insert(job, &parent);
        QCOMPARE(Vesk::findAskUserActionInterface(job), outerHandler);

        // With no enclosing composite either, nothing is left to search.
        Job alone;
        s_parentJobs.insert(&alone, &parent);
        QCOMPARE(Vesk::findAskUserActionInterface(&alone), nullptr);
    }
};

VESK_TEST_MAIN(tst_AskUserActionLookup)

#include "tst_askuseractionlookup.moc"
