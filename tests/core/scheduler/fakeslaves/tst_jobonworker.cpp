/*
 * Checks how a simple job and its worker deal with each other, from the first commands to the end
 * of the job, using fake workers whose received commands can be read back. A test typically
 * creates a chmod job, lets the event loop start it, fetches its worker with workerOf(), emits the
 * worker's signals by hand and compares what the job reports or what the worker was sent. Jobs
 * start from the event loop, not from their creation, so the tests wait on the shared startLog()
 * before they ask for a worker. The last test needs no job and checks the scheduler's own signal
 * connections.
 */
#include "fakeslave.h"

#include "commands.h"
#include "scheduler.h"
#include "scheduler_p.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerconfig.h"
#include "workerprotocol_p.h"

#include <QSignalSpy>

#include <memory>

using namespace Vesk;
using namespace SchedulerTest;

// Target for the string-based connections in schedulerSignals(). SIGNAL() and SLOT() look the slot
// up by name in the meta-object, so the class needs Q_OBJECT and the .moc include at the end of
// the file.
class Receiver : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void take(const QString &text)
    {
        received.append(text);
    }

public:
    QStringList received;
};

/**
 * How a simple job works its worker: what it sends when it starts, how it
 * forwards the worker's reports, suspends, restarts and ends. The workers
 * are fakes that record what they get.
 */
class tst_JobOnWorker : public SchedulerSuite
{
    Q_OBJECT

private:
    SimpleJob *chmodJob(const QString &url)
    {
        return track(Vesk::chmod(QUrl(url), 0600));
    }
    // Unpacks the first CMD_META_DATA the worker received. If there was none the result is empty,
    // so a missing command shows up as missing keys in the caller's comparison.
    static MetaData sentMetaData(const FakeSlave *worker)
    {
        for (const Sent &sent : worker->sent) {
            if (sent.cmd == CMD_META_DATA) {
                MetaData metaData;
                WorkerProtocol::unpackMetaData(sent.data, metaData);
                return metaData;
            }
        }
        return MetaData();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The protocol must be described before the first job names it. With 20 workers and no
        // per-host limit, the one or two jobs of a test here are never held back by a limit.
        QVERIFY(writeProtocolFile(QStringLiteral("vtwide"), 20, 0));
    }
    void init()
    {
        setUpTest();
    }
    void cleanup()
    {
        tearDownTest();
    }

    void outgoingMetaDataOnStart();
    void sizesAndSpeed_data();
    void sizesAndSpeed();
    void privilegeRequestAnswered();
    void reportsReachTheServedJobOnly();
    void securedConnectionAnnouncedToNextJob();
    void connectedAndSuspended();
    void suspendedBeforeStart();
    void openFileIsClosed();
    void restartAtRedirection_data();
    void restartAtRedirection();
    void schedulerSignals();
};

// Two of the values come from properties of the job and one from its own metadata.
// "no-auth-prompt" is not set by the test, so the job start has to add it.
void tst_JobOnWorker::outgoingMetaDataOnStart()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/a"));
    // This is the largest quint64, 2^64 - 1. If it passed through a signed type on its way to
    // text, the worker would get "-1".
    job->setProperty("window-id", QVariant::fromValue<quint64>(Q_UINT64_C(18446744073709551615)));
    job->setProperty("userTimestamp", 1234);
    job->addMetaData(QStringLiteral("own"), QStringLiteral("value"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    // A new worker is configured and given its host first. The metadata comes before the command,
    // so the worker already has it when CMD_CHMOD arrives.
    QCOMPARE(worker->sentCodes(), (QList<int>{CMD_CONFIG, CMD_SET_HOST, CMD_META_DATA, CMD_CHMOD}));
    const MetaData metaData = sentMetaData(worker);
    QCOMPARE(metaData.value(QStringLiteral("window-id")), QStringLiteral("18446744073709551615"));
    QCOMPARE(metaData.value(QStringLiteral("user-timestamp")), QStringLiteral("1234"));
    QCOMPARE(metaData.value(QStringLiteral("own")), QStringLiteral("value"));
    QCOMPARE(metaData.value(QStringLiteral("no-auth-prompt")), QStringLiteral("true"));
    QCOMPARE(worker->job(), job);
    worker->finish();
    QVERIFY(!worker->job());
}

void tst_JobOnWorker::sizesAndSpeed_data()
{
    QTest::addColumn<bool>("jobReportsSentData");
    QTest::newRow("worker's figures") << false;
    QTest::newRow("job reports what it sends") << true;
}

// The same worker signals are emitted in both rows. With EF_TransferJobDataSent set, the job
// counts the data itself and the worker's sizes and speed must leave its amounts at 0. Without the
// flag, the totals 100 and 100 give one totalAmount signal.
void tst_JobOnWorker::sizesAndSpeed()
{
    QFETCH(bool, jobReportsSentData);

    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/a"));
    if (jobReportsSentData) {
        SimpleJobPrivate::get(job)->extraFlags |= JobPrivate::EF_TransferJobDataSent;
    }
    QSignalSpy speeds(job, qOverload<ZJob *, unsigned long>(&ZJob::speed));
    QSignalSpy totals(job, qOverload<ZJob *, ZJob::Unit, qulonglong>(&ZJob::totalAmount));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    Q_EMIT worker->totalSize(100);
    Q_EMIT worker->totalSize(100);
    Q_EMIT worker->processedSize(40);
    Q_EMIT worker->speed(2000);
    if (jobReportsSentData) {
        QCOMPARE(job->totalAmount(ZJob::Bytes), 0ULL);
        QCOMPARE(job->processedAmount(ZJob::Bytes), 0ULL);
        QCOMPARE(speeds.size(), 0);
    } else {
        QCOMPARE(job->totalAmount(ZJob::Bytes), 100ULL);
        // An unchanged total is not reported again.
        QCOMPARE(totals.size(), 1);
        QCOMPARE(job->processedAmount(ZJob::Bytes), 40ULL);
        QCOMPARE(speeds.size(), 1);
        // Argument 0 of the signal is the job, argument 1 the speed.
        QCOMPARE(speeds.first().at(1).toULongLong(), 2000ULL);
    }
}

// The worker asks by signal and gets its answer as a command. The title depends on the kind of
// job; a chmod job answers with "Change Attribute".
void tst_JobOnWorker::privilegeRequestAnswered()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/a"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    // Drops the commands of the job start, so that the answer is the only thing left to compare.
    worker->clearSent();
    Q_EMIT worker->privilegeOperationRequested();
    QCOMPARE(worker->sentCodes(), QList<int>{MSG_PRIVILEGE_OPERATION});
    WorkerProtocol::PrivilegeOperationAnswer answer;
    QVERIFY(WorkerProtocol::unpack(worker->sent.first().data, answer));
    QCOMPARE(answer.status, OperationAllowed);
    QCOMPARE(answer.title, QStringLiteral("Change Attribute"));
}

// A worker serves one job after another: what it reports goes to the job
// it serves now, never to one it served before, and to none between jobs.
void tst_JobOnWorker::reportsReachTheServedJobOnly()
{
    SimpleJob *first = chmodJob(QStringLiteral("vtwide://h/a"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(first);
    QSignalSpy firstInfo(first, &ZJob::infoMessage);
    QSignalSpy firstResult(first, &ZJob::result);
    worker->finish();
    QCOMPARE(firstResult.size(), 1);

    SimpleJob *second = chmodJob(QStringLiteral("vtwide://h/b"));
    QTRY_COMPARE(startLog().size(), 2);
    // The finished worker went idle and has the same host, so the second job takes it over. The
    // rest of the test depends on both jobs sharing this one worker.
    QCOMPARE(workerOf(second), worker);
    QSignalSpy info(second, &ZJob::infoMessage);
    QSignalSpy warnings(second, &ZJob::warning);
    QSignalSpy connected(second, &Job::connected);
    QSignalSpy speeds(second, qOverload<ZJob *, unsigned long>(&ZJob::speed));
    QSignalSpy result(second, &ZJob::result);
    Q_EMIT worker->infoMessage(QStringLiteral("busy"));
    Q_EMIT worker->warning(QStringLiteral("careful"));
    Q_EMIT worker->connected();
    Q_EMIT worker->metaData(MetaData{{QStringLiteral("k"), QStringLiteral("v")}});
    Q_EMIT worker->processedSize(7);
    Q_EMIT worker->speed(9);
    QCOMPARE(info.size(), 1);
    QCOMPARE(info.first().at(1).toString(), QStringLiteral("busy"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(connected.size(), 1);
    QCOMPARE(second->queryMetaData(QStringLiteral("k")), QStringLiteral("v"));
    QCOMPARE(second->processedAmount(ZJob::Bytes), 7ULL);
    QCOMPARE(speeds.size(), 1);
    QCOMPARE(firstInfo.size(), 0);
    QVERIFY(first->queryMetaData(QStringLiteral("k")).isEmpty());

    worker->fail(ERR_ACCESS_DENIED, QStringLiteral("b"));
    QCOMPARE(result.size(), 1);
    QCOMPARE(second->error(), int(ERR_ACCESS_DENIED));
    // The first job is read long after its result, so a finished job must stay alive until the end
    // of the test.
    QCOMPARE(first->error(), 0);
    QCOMPARE(firstResult.size(), 1);

    // Between jobs the reports reach nobody.
    Q_EMIT worker->infoMessage(QStringLiteral("idle"));
    Q_EMIT worker->error(ERR_INTERNAL, QStringLiteral("late"));
    QCOMPARE(info.size(), 1);
    QCOMPARE(result.size(), 1);
    QCOMPARE(second->error(), int(ERR_ACCESS_DENIED));
    QCOMPARE(firstInfo.size(), 0);
}

// A worker that holds a secured connection tells each job it is given.
void tst_JobOnWorker::securedConnectionAnnouncedToNextJob()
{
    SimpleJob *first = chmodJob(QStringLiteral("vtwide://h/a"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(first);
    // Set after the first job has started, so only a job that is given the worker later can pick
    // it up.
    worker->record()->sslMetaData = MetaData{{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}};
    worker->finish();

    SimpleJob *second = chmodJob(QStringLiteral("vtwide://h/b"));
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(workerOf(second), worker);
    QCOMPARE(second->queryMetaData(QStringLiteral("ssl_in_use")), QStringLiteral("TRUE"));
    QVERIFY(first->queryMetaData(QStringLiteral("ssl_in_use")).isEmpty());
}

void tst_JobOnWorker::connectedAndSuspended()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/a"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    QSignalSpy connected(job, &Job::connected);
    Q_EMIT worker->connected();
    QCOMPARE(connected.size(), 1);

    QVERIFY(job->suspend());
    QVERIFY(worker->isSuspended);
    QVERIFY(job->resume());
    QVERIFY(!worker->isSuspended);
}

// A suspended job is still queued and started. The suspension is passed on to the worker when the
// job gets it, and resume() lifts it there.
void tst_JobOnWorker::suspendedBeforeStart()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/a"));
    QVERIFY(job->suspend());
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    // The command went out; the answers wait until the job resumes.
    QCOMPARE(worker->sentCodes().last(), int(CMD_CHMOD));
    QVERIFY(worker->isSuspended);
    QVERIFY(job->resume());
    QVERIFY(!worker->isSuspended);
}

void tst_JobOnWorker::openFileIsClosed()
{
    const QUrl url(QStringLiteral("vtwide://h/file"));
    // There is no chmod-like shortcut for this command here, so the job is built from the command
    // and its packed URL.
    SimpleJob *job = track(SimpleJobPrivate::createJob(url, CMD_OPEN, WorkerProtocol::packUrl(url)));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    worker->clearSent();
    worker->finish();
    // When an open job ends, its worker is told to close the file before it can serve somebody
    // else.
    QCOMPARE(worker->sentCodes(), QList<int>{CMD_CLOSE});
}

void tst_JobOnWorker::restartAtRedirection_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("restarts") << false;
    QTest::newRow("killed meanwhile") << true;
}

// A redirection moves the job to the new URL, gives its worker back and queues the job again,
// unless the job was killed in the meantime. In that case it must stay out of the queue.
void tst_JobOnWorker::restartAtRedirection()
{
    QFETCH(bool, killed);

    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/old"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    SimpleJobPrivate *d = SimpleJobPrivate::get(job);
    if (killed) {
        // Only the flag is set, without a real kill(), to reach the state in which a kill is under
        // way while the redirection is handled.
        d->extraFlags |= JobPrivate::EF_KillCalled;
    }
    QUrl target(QStringLiteral("vtwide://h/new"));
    d->restartAtRedirection(&target);
    // The target is passed by pointer and is emptied once its URL has become the job's.
    QVERIFY(target.isEmpty());
    QCOMPARE(job->url(), QUrl(QStringLiteral("vtwide://h/new")));
    // The worker went back to the pool either way.
    QVERIFY(!worker->job());
    if (killed) {
        // A serial of 0 means that the scheduler does not have the job. The turn of the event loop
        // below would start it if it were queued after all.
        QCOMPARE(d->m_schedSerial, 0);
        QCoreApplication::processEvents();
        QCOMPARE(startLog().size(), 1);
    } else {
        QVERIFY(d->m_schedSerial != 0);
        QTRY_COMPARE(startLog().size(), 2);
        // Same host: the same worker, nothing to set up again.
        QCOMPARE(workerOf(job), worker);
        QCOMPARE(startLog().last(), QUrl(QStringLiteral("vtwide://h/new")));
    }
}

void tst_JobOnWorker::schedulerSignals()
{
    Receiver receiver;
    // The form without a sender connects to the scheduler object of this thread. To undo it,
    // disconnect() has to name that object, SchedulerPrivate::self()->q.
    QVERIFY(Scheduler::connect(SIGNAL(reparseSlaveConfiguration(QString)), &receiver, SLOT(take(QString))));
    Scheduler::emitReparseSlaveConfiguration();
    // Emitted without a protocol, the signal carries a null string. The receiver therefore gets
    // one entry, which is empty.
    QCOMPARE(receiver.received, QStringList{QString()});
    QVERIFY(Scheduler::disconnect(SchedulerPrivate::self()->q, SIGNAL(reparseSlaveConfiguration(QString)), &receiver, SLOT(take(QString))));
    Scheduler::emitReparseSlaveConfiguration();
    QCOMPARE(receiver.received.size(), 1);

    QObject sender;
    QVERIFY(Scheduler::connect(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(take(QString))));
    sender.setObjectName(QStringLiteral("renamed"));
    QCOMPARE(receiver.received.last(), QStringLiteral("renamed"));

    // Qt's warning must be announced before the connect() that causes it, or it ends up in the
    // test log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such signal")));
    QVERIFY(!Scheduler::connect(SIGNAL(noSuchSignal()), &receiver, SLOT(take(QString))));
    QCOMPARE(SchedulerPrivate::self()->q->objectName(), QStringLiteral("scheduler"));

    // Held workers are not shared between processes: nothing to publish or check.
    Scheduler::publishSlaveOnHold();
    Scheduler::checkSlaveOnHold(true);
}

VESK_TEST_MAIN(tst_JobOnWorker)

#include "tst_jobonworker.moc"
