/*
 * Tests workers that a caller reserves with Scheduler::getConnectedSlave() and feeds with jobs
 * through assignJobToSlave(), instead of leaving the choice of worker to the scheduler. Assigned
 * jobs wait until the worker reports that it is connected, then run one at a time in the order
 * given. The tests play the worker's side through FakeSlave and follow the starts in startLog().
 * They cover set-up, errors, death, disconnection and the killing of a waiting job.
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
#include "zprotocolmanager.h"

#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

using namespace Vesk;
using namespace SchedulerTest;

namespace
{
const QString s_proxyUrl = QStringLiteral("vthttp://proxy.example.net:3128");
}

class tst_ConnectedSlaves : public SchedulerSuite
{
    Q_OBJECT

private:
    // Kept after their result, so that the tests can read it.
    SimpleJob *chmodJob(const QString &url)
    {
        return track(Vesk::chmod(QUrl(url), 0600));
    }

    static Scheduler *scheduler()
    {
        return SchedulerPrivate::self()->q;
    }

    // A connected worker that has connected, with nothing sent yet.
    FakeSlave *connectedWorker(const QString &url)
    {
        // Emitting connected() by hand replaces the reply of a real worker. The set-up commands
        // are then cleared, so sentCodes() later lists only what the jobs caused. If no worker
        // could be made, the result is null and callers check for it.
        auto *slave = static_cast<FakeSlave *>(Scheduler::getConnectedSlave(QUrl(url)));
        if (!slave) {
            return nullptr;
        }
        Q_EMIT slave->connected();
        slave->clearSent();
        return slave;
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void getConnectedSlaveSetsUp();
    void getConnectedSlaveFails();
    void jobsWaitUntilConnected();
    void jobsRunOneAfterAnother();
    void disconnectSlave();
    void deathEndsEveryJob_data();
    void deathEndsEveryJob();
    void slaveErrorWhenConnectingOrIdle();
    void automaticWorkerIsNotConnected();
    void resetHostSetsUpAgain();
    void killingWaitingJobKeepsWorker();
};

void tst_ConnectedSlaves::initTestCase()
{
    // QSignalSpy needs the pointer type registered to keep the worker argument of slaveConnected
    // and slaveError.
    qRegisterMetaType<Vesk::Slave *>();
    QVERIFY(writeProtocolFile(QStringLiteral("vtwide"), 20, 0));
    QVERIFY(writeProtocolFile(QStringLiteral("vtftp"), 4, 0));
    QVERIFY(writeProtocolFile(QStringLiteral("vthttp"), 4, 0));
    // The proxy setting sends vtftp URLs through a vthttp proxy, which the proxy row of
    // deathEndsEveryJob() depends on. It is written before the reparse so that the reparse picks
    // it up.
    const QString slaverc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/veskslaverc");
    QVERIFY(VeskTest::writeFile(slaverc, "[Proxy Settings]\nProxyType=1\nvtftpProxy=" + s_proxyUrl.toUtf8() + "\n"));
    ZProtocolManager::reparseConfiguration();
}

void tst_ConnectedSlaves::init()
{
    setUpTest();
}

void tst_ConnectedSlaves::cleanup()
{
    tearDownTest();
}

void tst_ConnectedSlaves::getConnectedSlaveSetsUp()
{
    // The same key is given twice, here in the settings and below in the extra map. The value
    // "given" must win in the configuration that is sent.
    WorkerConfig::self()->setConfigData(QStringLiteral("vtwide"), QString(), QStringLiteral("Setting"), QStringLiteral("from settings"));
    const MetaData extra{{QStringLiteral("Setting"), QStringLiteral("given")}, {QStringLiteral("Extra"), QStringLiteral("1")}};
    auto *slave = static_cast<FakeSlave *>(Scheduler::getConnectedSlave(QUrl(QStringLiteral("vtwide://bob:pw@h:21/")), extra));
    QVERIFY(slave);
    // Configuration and host must arrive before the command to connect, since the worker needs
    // both to know where and how to connect.
    QCOMPARE(slave->sentCodes(), (QList<int>{CMD_CONFIG, CMD_SET_HOST, CMD_OPEN_CONNECTION}));
    const MetaData config = slave->configs().first();
    QCOMPARE(config.value(QStringLiteral("Setting")), QStringLiteral("given"));
    QCOMPARE(config.value(QStringLiteral("Extra")), QStringLiteral("1"));
    const WorkerProtocol::SetHostArgs host = slave->hosts().first();
    QCOMPARE(host.host, QStringLiteral("h"));
    QCOMPARE(host.port, quint16(21));
    QCOMPARE(host.user, QStringLiteral("bob"));
    QCOMPARE(host.password, QStringLiteral("pw"));
    QCOMPARE(slave->protocol(), QStringLiteral("vtwide"));
    // Sending the command is not enough; the worker counts as connected once it has answered.
    QVERIFY(!slave->isConnected());

    QSignalSpy connectedSpy(scheduler(), &Scheduler::slaveConnected);
    Q_EMIT slave->connected();
    QCOMPARE(connectedSpy.size(), 1);
    QCOMPARE(connectedSpy.first().first().value<Slave *>(), slave);
    QVERIFY(slave->isConnected());
    // Heard once only.
    Q_EMIT slave->connected();
    QCOMPARE(connectedSpy.size(), 1);

    QPointer<FakeSlave> guard = slave;
    QVERIFY(Scheduler::disconnectSlave(slave));
    // No event loop turn lies between the call and this check, so the worker must be deleted
    // within disconnectSlave() itself.
    QVERIFY(!guard);
}

void tst_ConnectedSlaves::getConnectedSlaveFails()
{
    m_factory->failNext = true;
    m_factory->failError = ERR_CANNOT_CREATE_WORKER;
    m_factory->failText = QStringLiteral("nothing");
    // This has to come before the call that prints the warning. It also makes the test fail if the
    // warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "couldn't create worker: \"nothing\"");
    QVERIFY(!Scheduler::getConnectedSlave(QUrl(QStringLiteral("vtwide://h/"))));
}

void tst_ConnectedSlaves::jobsWaitUntilConnected()
{
    // connectedWorker() is not used here, because it would report the connection at once and there
    // would be nothing to wait for.
    auto *slave = static_cast<FakeSlave *>(Scheduler::getConnectedSlave(QUrl(QStringLiteral("vtwide://h/"))));
    QVERIFY(slave);
    slave->clearSent();
    SimpleJob *first = chmodJob(QStringLiteral("vtwide://h/1"));
    SimpleJob *second = chmodJob(QStringLiteral("vtwide://h/2"));
    QVERIFY(Scheduler::assignJobToSlave(slave, first));
    QVERIFY(Scheduler::assignJobToSlave(slave, second));

    ConnectedSlaveQueue &connectedQueue = queue(QStringLiteral("vtwide"))->m_connectedSlaveQueue;
    // A few turns of the event loop give a job that was wrongly scheduled the chance to start, so
    // that the empty list below means something.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
    QVERIFY(slave->sent.isEmpty());
    // Nothing polls for the connection meanwhile.
    QVERIFY(!connectedQueue.isStartTimerActive());
    // The jobs are out of the automatic scheduling.
    QVERIFY(!queue(QStringLiteral("vtwide"))->hostQueue(QStringLiteral("h")));

    Q_EMIT slave->connected();
    QTRY_COMPARE(startLog().size(), 1);
    QCOMPARE(slave->job(), first);
    // The jobs are for the host the worker was set up with, so no second CMD_CONFIG or
    // CMD_SET_HOST comes before the command.
    QCOMPARE(slave->sentCodes(), (QList<int>{CMD_META_DATA, CMD_CHMOD}));
    QVERIFY(connectedQueue.isIdle(slave) == false);
    QVERIFY(Scheduler::disconnectSlave(slave));
}

void tst_ConnectedSlaves::jobsRunOneAfterAnother()
{
    FakeSlave *slave = connectedWorker(QStringLiteral("vtwide://h/"));
    QVERIFY(slave);
    QList<SimpleJob *> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.append(chmodJob(QStringLiteral("vtwide://h/%1").arg(i)));
        QVERIFY(Scheduler::assignJobToSlave(slave, jobs.last()));
    }
    for (int i = 0; i < 3; ++i) {
        QTRY_COMPARE(startLog().size(), i + 1);
        // The extra turn would let the next job start too early if the queue did not wait. The
        // count must stay at i + 1 until finish() is called.
        QCoreApplication::processEvents();
        QCOMPARE(startLog().size(), i + 1);
        QCOMPARE(slave->job(), jobs.at(i));
        // finish() delivers the result before it returns, so the spy has to exist beforehand.
        QSignalSpy results(jobs.at(i), &ZJob::result);
        slave->finish();
        QCOMPARE(results.size(), 1);
        QCOMPARE(jobs.at(i)->error(), 0);
    }
    QCOMPARE(startLog(), (QList<QUrl>{QUrl("vtwide://h/0"), QUrl("vtwide://h/1"), QUrl("vtwide://h/2")}));
    // Connected workers stay out of the idle pool.
    QVERIFY(queue(QStringLiteral("vtwide"))->m_slaveKeeper.allSlaves().isEmpty());
    QVERIFY(queue(QStringLiteral("vtwide"))->m_connectedSlaveQueue.isIdle(slave));
    // A single worker was made for the three jobs: the scheduler did not start others beside it.
    QCOMPARE(m_factory->made.size(), 1);
}

void tst_ConnectedSlaves::disconnectSlave()
{
    QPointer<FakeSlave> slave = connectedWorker(QStringLiteral("vtwide://h/"));
    QVERIFY(slave);
    SimpleJob *running = chmodJob(QStringLiteral("vtwide://h/1"));
    SimpleJob *waiting1 = chmodJob(QStringLiteral("vtwide://h/2"));
    SimpleJob *waiting2 = chmodJob(QStringLiteral("vtwide://h/3"));
    for (SimpleJob *job : {running, waiting1, waiting2}) {
        QVERIFY(Scheduler::assignJobToSlave(slave, job));
    }
    QTRY_COMPARE(startLog().size(), 1);

    QSignalSpy runningResults(running, &ZJob::result);
    QSignalSpy waiting1Results(waiting1, &ZJob::result);
    QSignalSpy waiting2Results(waiting2, &ZJob::result);
    // One job runs and two wait at this point, and the two kinds end differently. The spies are
    // already in place because the jobs end during this call.
    QVERIFY(Scheduler::disconnectSlave(slave));
    QVERIFY(!slave);
    // The waiting jobs go without a result.
    QCOMPARE(waiting1Results.size(), 0);
    QCOMPARE(waiting2Results.size(), 0);
    QVERIFY(waiting1->isFinished());
    QVERIFY(waiting2->isFinished());
    // The running one cannot hear from its worker any more; it must still end.
    QCOMPARE(runningResults.size(), 1);
    QCOMPARE(running->error(), int(ERR_PROCESS_DIED));
    QCOMPARE(running->errorText(), QStringLiteral("vtwide://h"));
    // Another turn shows that neither waiting job is started later on some other worker.
    QCoreApplication::processEvents();
    QCOMPARE(startLog().size(), 1);
}

void tst_ConnectedSlaves::deathEndsEveryJob_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("queueName");
    QTest::addColumn<QString>("deathText");

    QTest::newRow("plain") << "vtwide://h/" << "vtwide" << "vtwide://h";
    // The worker sits in the queue of the proxy's protocol, vthttp, but the error text must name
    // the host the user asked for, not the proxy.
    QTest::newRow("through a proxy") << "vtftp://files.example.com/" << "vthttp" << "vtftp://files.example.com";
}

void tst_ConnectedSlaves::deathEndsEveryJob()
{
    QFETCH(QString, url);
    QFETCH(QString, queueName);
    QFETCH(QString, deathText);

    QPointer<FakeSlave> slave = connectedWorker(url);
    QVERIFY(slave);
    QCOMPARE(slave->slaveProtocol(), queueName);
    QList<SimpleJob *> jobs;
    // Signal spies cannot be copied, so the list holds them through shared pointers.
    QList<QSharedPointer<QSignalSpy>> results;
    for (int i = 0; i < 3; ++i) {
        jobs.append(chmodJob(url + QString::number(i)));
        results.append(QSharedPointer<QSignalSpy>::create(jobs.last(), &ZJob::result));
        QVERIFY(Scheduler::assignJobToSlave(slave, jobs.last()));
    }
    QTRY_COMPARE(startLog().size(), 1);

    slave->die();
    // After a death, running and waiting jobs alike end with a result. This differs from
    // disconnectSlave(), where the waiting ones go silently.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(results.at(i)->size(), 1);
        QCOMPARE(jobs.at(i)->error(), int(ERR_PROCESS_DIED));
        QCOMPARE(jobs.at(i)->errorText(), deathText);
    }
    ConnectedSlaveQueue &connectedQueue = queue(queueName)->m_connectedSlaveQueue;
    QVERIFY(connectedQueue.allSlaves().isEmpty());
    // The worker has left the queue already, but its object may go later, so this check lets the
    // event loop run until it does.
    QTRY_VERIFY(!slave);
    QCOMPARE(startLog().size(), 1);
}

void tst_ConnectedSlaves::slaveErrorWhenConnectingOrIdle()
{
    auto *slave = static_cast<FakeSlave *>(Scheduler::getConnectedSlave(QUrl(QStringLiteral("vtwide://h/"))));
    QVERIFY(slave);
    QSignalSpy errors(scheduler(), &Scheduler::slaveError);

    // With no job running, nobody but the scheduler can pass on the error, so it comes out as
    // slaveError. That holds while the worker is connecting and also when it is connected but
    // idle.
    slave->fail(ERR_CANNOT_CONNECT, QStringLiteral("connecting"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).value<Slave *>(), slave);
    QCOMPARE(errors.first().at(1).toInt(), int(ERR_CANNOT_CONNECT));
    QCOMPARE(errors.first().at(2).toString(), QStringLiteral("connecting"));

    Q_EMIT slave->connected();
    slave->fail(ERR_CONNECTION_BROKEN, QStringLiteral("idle"));
    QCOMPARE(errors.size(), 2);

    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/1"));
    QVERIFY(Scheduler::assignJobToSlave(slave, job));
    QTRY_COMPARE(startLog().size(), 1);
    QSignalSpy results(job, &ZJob::result);
    slave->fail(ERR_ACCESS_DENIED, QStringLiteral("/1"));
    // The count stays at 2 because the error now belongs to the running job and ends it, without
    // slaveError being emitted as well.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(results.size(), 1);
    QCOMPARE(job->error(), int(ERR_ACCESS_DENIED));
    QVERIFY(Scheduler::disconnectSlave(slave));
}

void tst_ConnectedSlaves::automaticWorkerIsNotConnected()
{
    SimpleJob *automatic = chmodJob(QStringLiteral("vtwide://h/1"));
    QTRY_COMPARE(startLog().size(), 1);
    auto *worker = static_cast<FakeSlave *>(SimpleJobPrivate::get(automatic)->m_slave.data());
    QVERIFY(worker);

    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/2"));
    // This worker was picked by the scheduler for its own job and was never reserved, so the
    // assignment must be refused. The refused job is left to the caller, and the test ends it
    // below.
    QVERIFY(!Scheduler::assignJobToSlave(worker, job));
    QSignalSpy results(job, &ZJob::result);
    job->kill(ZJob::EmitResult);
    QCOMPARE(results.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(startLog().size(), 1);
    // The automatic worker goes on as before.
    QCOMPARE(worker->job(), automatic);
}

void tst_ConnectedSlaves::resetHostSetsUpAgain()
{
    WorkerConfig::self()->setConfigData(QStringLiteral("vtwide"), QStringLiteral("k"), QStringLiteral("HostSetting"), QStringLiteral("k's"));
    FakeSlave *slave = connectedWorker(QStringLiteral("vtwide://h/"));
    QVERIFY(slave);
    // After this the worker no longer counts as set up for h. The next job must therefore bring
    // its own configuration and host, here k with port 7 and user ann, before its command.
    slave->resetHost();
    SimpleJob *job = chmodJob(QStringLiteral("vtwide://ann@k:7/1"));
    QVERIFY(Scheduler::assignJobToSlave(slave, job));
    QTRY_COMPARE(startLog().size(), 1);
    QCOMPARE(slave->sentCodes(), (QList<int>{CMD_CONFIG, CMD_SET_HOST, CMD_META_DATA, CMD_CHMOD}));
    // The setting was stored for host k alone, so finding it here shows that the configuration was
    // built anew for the job's host.
    QCOMPARE(slave->configs().first().value(QStringLiteral("HostSetting")), QStringLiteral("k's"));
    const WorkerProtocol::SetHostArgs host = slave->hosts().first();
    QCOMPARE(host.host, QStringLiteral("k"));
    QCOMPARE(host.port, quint16(7));
    QCOMPARE(host.user, QStringLiteral("ann"));
    QVERIFY(Scheduler::disconnectSlave(slave));
}

void tst_ConnectedSlaves::killingWaitingJobKeepsWorker()
{
    QPointer<FakeSlave> slave = connectedWorker(QStringLiteral("vtwide://h/"));
    QVERIFY(slave);
    SimpleJob *running = chmodJob(QStringLiteral("vtwide://h/1"));
    SimpleJob *killed = chmodJob(QStringLiteral("vtwide://h/2"));
    SimpleJob *last = chmodJob(QStringLiteral("vtwide://h/3"));
    for (SimpleJob *job : {running, killed, last}) {
        QVERIFY(Scheduler::assignJobToSlave(slave, job));
    }
    QTRY_COMPARE(startLog().size(), 1);

    // The job has not started, so ending it must touch neither the worker nor the job that is
    // running on it.
    killed->kill(ZJob::Quietly);
    QVERIFY(slave);
    QCOMPARE(slave->job(), running);

    slave->finish();
    // The second start has to be the third job. Had the killed one stayed in the queue, it would
    // have come first.
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(slave->job(), last);
    QVERIFY(Scheduler::disconnectSlave(slave));
}

VESK_TEST_MAIN(tst_ConnectedSlaves)

#include "tst_connectedslaves.moc"
