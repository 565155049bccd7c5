// Which handler of each interface a launching job reaches: every interface
// is looked up among the direct children of the one delegate that the
// ask-user handler lookup finds.

#include "askuseractioninterface.h"
#include "job.h"
#include "jobuihandler.h"
#include "openorexecutefileinterface.h"
#include "openwithhandlerinterface.h"
#include "silentaskuser.h"
#include "untrustedprogramhandlerinterface.h"
#include "vesktest.h"
#include "zcompositejob.h"
#include "zjobuidelegate.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
// A job that is not a Vesk::Job, so the lookup has only its own delegate and its QObject parents
// to go by. start() is empty because these tests look handlers up without running anything.
class PlainJob : public ZJob
{
    Q_OBJECT
public:
    using ZJob::ZJob;
    void start() override
    {
    }
};

// Adds what PlainJob lacks, a parent job set with setParentJob().
class VeskJob : public Vesk::Job
{
    Q_OBJECT
public:
    VeskJob() = default;
    void start() override
    {
    }
};

class Composite : public ZCompositeJob
{
    Q_OBJECT
public:
    using ZCompositeJob::ZCompositeJob;
    void start() override
    {
    }
};

// One handler of every interface, as a widget delegate holds them.
struct Handlers {
    // Each handler becomes a child of the delegate, which is what makes it findable and also what
    // deletes it. The members are plain pointers for comparison and own nothing.
    explicit Handlers(QObject *delegate)
        : untrusted(new Vesk::UntrustedProgramHandlerInterface(delegate))
        , openWith(new Vesk::OpenWithHandlerInterface(delegate))
        , openOrExecute(new Vesk::OpenOrExecuteFileInterface(delegate))
        , askUser(new VeskTest::SilentAskUser(delegate))
    {
    }
    Vesk::UntrustedProgramHandlerInterface *untrusted;
    Vesk::OpenWithHandlerInterface *openWith;
    Vesk::OpenOrExecuteFileInterface *openOrExecute;
    Vesk::AskUserActionInterface *askUser;
};

// Returns the new delegate so that callers can hang handlers on it.
ZJobUiDelegate *giveDelegate(ZJob *job)
{
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    return delegate;
}
}

class tst_JobUiHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyInterfaceOnOneDelegate()
    {
        PlainJob job;
        // Something else first: the search is by class, not by position.
        ZJobUiDelegate *delegate = giveDelegate(&job);
        new QObject(delegate);
        const Handlers handlers(delegate);

        QCOMPARE(Vesk::jobUiHandler<Vesk::UntrustedProgramHandlerInterface>(&job), handlers.untrusted);
        QCOMPARE(Vesk::jobUiHandler<Vesk::OpenWithHandlerInterface>(&job), handlers.openWith);
        QCOMPARE(Vesk::jobUiHandler<Vesk::OpenOrExecuteFileInterface>(&job), handlers.openOrExecute);
        QCOMPARE(Vesk::findAskUserActionInterface(&job), handlers.askUser);
    }

    // "shape" selects the object tree that the test builds, and "found" says whether the handler
    // placed in that tree must come back from the lookup.
    void whereTheDelegateIs_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("found");

        QTest::newRow("own delegate") << "own" << true;
        QTest::newRow("grandchild of the delegate") << "grandchild" << false;
        QTest::newRow("parent job's delegate") << "parentjob" << true;
        QTest::newRow("composite job's delegate") << "composite" << true;
        // The search must go on upwards when the nearest composite job has no delegate.
        QTest::newRow("composite above a composite without one") << "twocomposites" << true;
        QTest::newRow("ordinary Qt parent") << "qobject" << false;
        QTest::newRow("no delegate anywhere") << "none" << false;
    }

    void whereTheDelegateIs()
    {
        QFETCH(QString, shape);
        QFETCH(bool, found);

        QObject root;
        ZJob *job = nullptr;
        QObject *delegate = nullptr;
        // Declared after root and so destroyed before it. A child job left to root would outlive
        // its parent job, hence the deletion by hand at the end.
        VeskJob parentJob;
        if (shape == QLatin1String("own") || shape == QLatin1String("grandchild")) {
            job = new PlainJob(&root);
            delegate = giveDelegate(job);
            if (shape == QLatin1String("grandchild")) {
                // Puts a plain object between the two, so the handler is no longer a direct child
                // of the delegate.
                delegate = new QObject(delegate);
            }
        } else if (shape == QLatin1String("parentjob")) {
            auto *child = new VeskJob;
            child->setParent(&root);
            // Separate from the QObject parent set above: root has no delegate, so the handler can
            // only be reached through this link.
            child->setParentJob(&parentJob);
            job = child;
            delegate = giveDelegate(&parentJob);
        } else if (shape == QLatin1String("composite") || shape == QLatin1String("twocomposites")) {
            auto *outer = new Composite(&root);
            delegate = giveDelegate(outer);
            // For two composites the delegate stays on the outer one while the job goes into the
            // inner one, which has none.
            QObject *parent = outer;
            if (shape == QLatin1String("twocomposites")) {
                parent = new Composite(outer);
            }
            job = new PlainJob(parent);
        } else if (shape == QLatin1String("qobject")) {
            auto *holder = new QObject(&root);
            job = new PlainJob(holder);
            delegate = holder; // a handler beside the job, not on a delegate
        } else {
            job = new PlainJob(&root);
        }
        // Without a delegate this is null and the check below compares null with null. In the
        // other rows that expect nothing a handler does exist, and the lookup must not return it.
        auto *handler = delegate ? new Vesk::OpenWithHandlerInterface(delegate) : nullptr;

        QCOMPARE(Vesk::jobUiHandler<Vesk::OpenWithHandlerInterface>(job), found ? handler : nullptr);
        if (shape == QLatin1String("parentjob")) {
            // The child goes before the parent job on the stack does.
            job->setParent(nullptr);
            delete job;
        }
    }

    // The base classes answer each question with canceled(), so a job that asked is not left
    // waiting. The counts are read right after the calls without running an event loop, so the
    // signal has to come from within the call.
    void baseClassesCancel()
    {
        PlainJob job;
        Vesk::OpenWithHandlerInterface openWith;
        QSignalSpy openWithCanceled(&openWith, &Vesk::OpenWithHandlerInterface::canceled);
        openWith.promptUserForApplication(&job, {QUrl(QStringLiteral("file:///a"))}, QStringLiteral("text/plain"));
        QCOMPARE(openWithCanceled.count(), 1);

        Vesk::OpenOrExecuteFileInterface openOrExecute;
        QSignalSpy openOrExecuteCanceled(&openOrExecute, &Vesk::OpenOrExecuteFileInterface::canceled);
        QSignalSpy execute(&openOrExecute, &Vesk::OpenOrExecuteFileInterface::executeFile);
        openOrExecute.promptUserOpenOrExecute(&job, QStringLiteral("application/x-executable"));
        QCOMPARE(openOrExecuteCanceled.count(), 1);
        // Cancelling must be the only answer; an executeFile() beside it would tell the job to go
        // on.
        QCOMPARE(execute.count(), 0);
    }
};

VESK_TEST_MAIN(tst_JobUiHandler)

#include "tst_jobuihandler.moc"
