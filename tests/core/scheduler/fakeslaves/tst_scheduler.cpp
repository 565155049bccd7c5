/*
 * Checks the scheduler from the queueing of jobs to the end of their workers, with a factory that
 * makes fake workers in place of processes. A job enters the host queue of its protocol, or of the
 * proxy's protocol, under a key made of serial and priority; a timer then starts one job per turn
 * on an idle or new worker, within the total and per-host limits. A finished worker goes back to
 * the pool, a held one waits for a matching request, and the reaper ends those idle for too long.
 * Tests create jobs, run the event loop until startLog() has the expected size, and steer the
 * workers by finish(), die() or emitted signals.
 */
#include "fakeslave.h"

#include "commands.h"
#include "netrc.h"
#include "scheduler.h"
#include "scheduler_p.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "specialjob.h"
#include "transferjob.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerconfig.h"
#include "workerprotocol_p.h"
#include "zprotocolmanager.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <climits>
#include <functional>
#include <memory>

using namespace Vesk;
using namespace SchedulerTest;

namespace
{
// Protocols of the suite, with the limits they are described with.
const QString s_wide = QStringLiteral("vtwide"); // 20 workers, no per-host limit
// The limit tests are worked out from these numbers, so a change here or in initTestCase() changes
// their expected results.
const QString s_limited = QStringLiteral("vtlimit"); // 2 workers, 1 per host
const QString s_settings = QStringLiteral("vtmaxconn"); // 6 workers, 2 per host
const QString s_noWorkers = QStringLiteral("vtzero"); // 0 workers
const QString s_negativePerHost = QStringLiteral("vtneg"); // 4 workers, -3 per host
const QString s_proxied = QStringLiteral("vtftp"); // reached through a vthttp proxy
const QString s_proxy = QStringLiteral("vthttp");

const QString s_proxyUrl = QStringLiteral("vthttp://proxy.example.net:3128");

using JobMaker = std::function<SimpleJob *(const QUrl &url)>;

// Builds a bare SimpleJob for a command, with the packed URL as its arguments. For CMD_GET this
// gives a get that is not a TransferJob, a difference that matters in holdRules().
SimpleJob *commandJob(const QUrl &url, int cmd)
{
    return SimpleJobPrivate::createJob(url, cmd, WorkerProtocol::packUrl(url));
}

// The key under which the scheduler knows the job. It stays set while the job runs and is 0 once
// the scheduler has let go of the job.
int keyOf(SimpleJob *job)
{
    return SimpleJobPrivate::get(job)->m_schedSerial;
}

// Messages of the process while it lives.
QStringList *s_messages = nullptr;
// Filled by initTestCase() with the handler that was installed before recordMessage().
QtMessageHandler s_previousHandler = nullptr;

// Copies each message to the list autoLogin() sets, if there is one, and always passes it on. The
// forwarding is needed because QTest::ignoreMessage() works in the handler that QTest installed
// earlier.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_messages) {
        s_messages->append(message);
    }
    s_previousHandler(type, context, message);
}
}

// Lets holdRules_data() put a JobMaker into a test table. The macro specializes a template of Qt
// and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(JobMaker)

class tst_Scheduler : public SchedulerSuite
{
    Q_OBJECT

private:
    SimpleJob *chmodJob(const QString &url)
    {
        return track(Vesk::chmod(QUrl(url), 0644));
    }
    SimpleJob *getJob(const QString &url)
    {
        return track(commandJob(QUrl(url), CMD_GET));
    }

    static QStringList startedPaths()
    {
        QStringList paths;
        for (const QUrl &url : qAsConst(startLog())) {
            paths.append(url.host() + url.path());
        }
        return paths;
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keyWithPriority_data();
    void keyWithPriority();
    void startOrder_data();
    void startOrder();
    void scheduleJobGoesBehindPriorityZero();
    void priorityOfRunningJobIsIgnored();
    void serialsWrapAround();
    void sharedKeysAfterWrapKeepEveryJob();
    void oneStartPerTurn();

    void limitsFor_data();
    void limitsFor();
    void perHostAndTotalLimits();
    void totalLimitStopsTheTimer();
    void zeroLimitStillStartsJobs();

    void workerReuse();
    void setupOnlyWhenHostChanges_data();
    void setupOnlyWhenHostChanges();
    void configurationProxyKeys_data();
    void configurationProxyKeys();
    void proxiedJobUsesProxyQueue();
    void proxiedAndDirectRequestsOnOneWorker_data();
    void proxiedAndDirectRequestsOnOneWorker();
    void autoLogin_data();
    void autoLogin();
    void internalMetaData();
    void internalMetaDataKeepsOtherRoutes();

    void holdRules_data();
    void holdRules();
    void newerHoldReplacesOlder();
    void heldWorkerDeathClearsHold();

    void reaper();

    void creationFailureEndsJob();
    void workerDeath_data();
    void workerDeath();
    void cancelQueuedAndRunningJobs();
    void killedTwiceOnlyWarns();
    void jobFinishedWithoutWorker();
    void schedulerGoesWithItsThread();
    void schedulerPerThread();
};

// Everything the protocols need is written before the first job. The proxy setting covers vtftp
// alone, so vtftp URLs go through vthttp while the other protocols connect directly.
void tst_Scheduler::initTestCase()
{
    QVERIFY(writeProtocolFile(s_wide, 20, 0));
    QVERIFY(writeProtocolFile(s_limited, 2, 1));
    QVERIFY(writeProtocolFile(s_settings, 6, 2));
    QVERIFY(writeProtocolFile(s_noWorkers, 0, 0));
    QVERIFY(writeProtocolFile(s_negativePerHost, 4, -3));
    QVERIFY(writeProtocolFile(s_proxied, 4, 0));
    QVERIFY(writeProtocolFile(s_proxy, 4, 0));
    const QString slaverc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/veskslaverc");
    QVERIFY(VeskTest::writeFile(slaverc, "[Proxy Settings]\nProxyType=1\nvtftpProxy=" + s_proxyUrl.toUtf8() + "\n"));
    // Makes the protocol manager read the settings just written.
    ZProtocolManager::reparseConfiguration();

    s_previousHandler = qInstallMessageHandler(recordMessage);
}

void tst_Scheduler::init()
{
    setUpTest();
}

void tst_Scheduler::cleanup()
{
    tearDownTest();
}

// The key is serial + priority * 100000000, with the priority cut to -10..10. Serial 5 at priority
// 25 gives 10 * 100000000 + 5 = 1000000005. The largest key, 1099999999, still fits into an int.
void tst_Scheduler::keyWithPriority_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("expected");

    QTest::newRow("serial, priority 0") << 5 << 0 << 5;
    QTest::newRow("cut to 10") << 5 << 25 << 1000000005;
    QTest::newRow("cut to -10") << 5 << -25 << -999999995;
    // The old priority must be taken off first: -999999995 % 100000000 is -99999995 in C++, and
    // adding 100000000 gives the serial 5 back.
    QTest::newRow("negative key back to 0") << -999999995 << 0 << 5;
    QTest::newRow("negative key to 3") << -999999995 << 3 << 300000005;
    QTest::newRow("positive key to -1") << 1000000005 << -1 << -99999995;
    QTest::newRow("largest serial at 10") << 99999999 << 10 << 1099999999;
    QTest::newRow("largest serial at -10") << 99999999 << -10 << -900000001;
    QTest::newRow("slightly negative key") << -99999995 << 0 << 5;
}

// Works on the numbers alone. startOrder() checks that the queue really follows them.
void tst_Scheduler::keyWithPriority()
{
    QFETCH(int, key);
    QFETCH(int, priority);
    QFETCH(int, expected);
    QCOMPARE(ProtoQueue::keyWithPriority(key, priority), expected);
}

// Each row gives up to two rounds of priority changes for three jobs on one host. The lowest key
// starts first, and equal priorities fall back to the serial.
void tst_Scheduler::startOrder_data()
{
    QTest::addColumn<QList<int>>("firstPriorities");
    QTest::addColumn<QList<int>>("secondPriorities");
    QTest::addColumn<QStringList>("expected");

    // INT_MIN: the job's priority is not changed.
    const int keep = INT_MIN;
    QTest::newRow("serial order") << QList<int>{keep, keep, keep} << QList<int>{keep, keep, keep} << QStringList{"h/0", "h/1", "h/2"};
    QTest::newRow("negative first") << QList<int>{keep, keep, -1} << QList<int>{keep, keep, keep} << QStringList{"h/2", "h/0", "h/1"};
    QTest::newRow("positive last") << QList<int>{5, keep, keep} << QList<int>{keep, keep, keep} << QStringList{"h/1", "h/2", "h/0"};
    QTest::newRow("same priority keeps serial order") << QList<int>{3, 3, -2} << QList<int>{keep, keep, keep} << QStringList{"h/2", "h/0", "h/1"};
    QTest::newRow("cut priorities") << QList<int>{25, -25, keep} << QList<int>{keep, keep, keep} << QStringList{"h/1", "h/2", "h/0"};
    QTest::newRow("second change back to 0") << QList<int>{keep, -25, keep} << QList<int>{keep, 0, keep} << QStringList{"h/0", "h/1", "h/2"};
    QTest::newRow("second change from negative") << QList<int>{-25, -25, keep} << QList<int>{3, keep, keep} << QStringList{"h/1", "h/2", "h/0"};
    // With serials 1, 2 and 3 the first round gives the keys 1, 1000000002 and 1000000003. The
    // second turns h/1 into -99999998, so it starts before h/0, and h/2 comes last.
    QTest::newRow("second change from positive") << QList<int>{keep, 10, 10} << QList<int>{keep, -1, keep} << QStringList{"h/1", "h/0", "h/2"};
}

// All priorities are set before the event loop runs, while every job is still in the queue. A job
// that has started can no longer be moved.
void tst_Scheduler::startOrder()
{
    QFETCH(QList<int>, firstPriorities);
    QFETCH(QList<int>, secondPriorities);
    QFETCH(QStringList, expected);

    QList<SimpleJob *> jobs;
    for (int i = 0; i < firstPriorities.size(); ++i) {
        jobs.append(chmodJob(QStringLiteral("vtwide://h/%1").arg(i)));
    }
    // The rounds are applied one after the other, so the second has to work on keys that already
    // contain a priority.
    for (const QList<int> &priorities : {firstPriorities, secondPriorities}) {
        for (int i = 0; i < priorities.size(); ++i) {
            if (priorities.at(i) != INT_MIN) {
                Scheduler::setJobPriority(jobs.at(i), priorities.at(i));
            }
        }
    }
    QTRY_COMPARE(startLog().size(), expected.size());
    QCOMPARE(startedPaths(), expected);
}

// scheduleJob() gives the first job a positive priority. It therefore waits even for the third
// one, which is queued later but at priority 0.
void tst_Scheduler::scheduleJobGoesBehindPriorityZero()
{
    SimpleJob *first = chmodJob(QStringLiteral("vtwide://h/first"));
    chmodJob(QStringLiteral("vtwide://h/second"));
    Scheduler::scheduleJob(first);
    chmodJob(QStringLiteral("vtwide://h/third"));
    QTRY_COMPARE(startLog().size(), 3);
    QCOMPARE(startedPaths(), (QStringList{"h/second", "h/third", "h/first"}));
}

// The key of a running job is what the scheduler finds it by, so a late setJobPriority() must
// leave it as it is.
void tst_Scheduler::priorityOfRunningJobIsIgnored()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtwide://h/a"));
    QTRY_COMPARE(startLog().size(), 1);
    const int key = keyOf(job);
    Scheduler::setJobPriority(job, -10);
    QCOMPARE(keyOf(job), key);

    // A job that was never queued is not known either.
    QCOMPARE(m_factory->made.size(), 1);
}

// Serials run from 1 to 99999999, because a larger one would spill into the priority part of the
// key. After the wrap the newer job has key 1 and overtakes the older one at 99999999.
void tst_Scheduler::serialsWrapAround()
{
    SchedulerPrivate::self()->protoQ(s_wide, QStringLiteral("h"))->setNextSerial(99999999);
    SimpleJob *last = chmodJob(QStringLiteral("vtwide://h/old"));
    SimpleJob *wrapped = chmodJob(QStringLiteral("vtwide://h/new"));
    QCOMPARE(keyOf(last), 99999999);
    // The wrap goes to 1 and not to 0, since 0 stands for a job that is not queued.
    QCOMPARE(keyOf(wrapped), 1);
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(startedPaths(), (QStringList{"h/new", "h/old"}));
}

// After a wrap a serial can still be in use. Within one host it must be unique, while two hosts
// may have the same one, and the protocol queue must then keep both host queues instead of letting
// one replace the other.
void tst_Scheduler::sharedKeysAfterWrapKeepEveryJob()
{
    ProtoQueue *queue = SchedulerPrivate::self()->protoQ(s_wide, QStringLiteral("a"));
    queue->setNextSerial(5);
    SimpleJob *first = chmodJob(QStringLiteral("vtwide://a/1"));
    queue->setNextSerial(5);
    // Same host: the serial in use is skipped.
    SimpleJob *second = chmodJob(QStringLiteral("vtwide://a/2"));
    queue->setNextSerial(5);
    // Another host: both host queues stand under key 5.
    SimpleJob *other = chmodJob(QStringLiteral("vtwide://b/1"));
    QCOMPARE(keyOf(first), 5);
    QCOMPARE(keyOf(second), 6);
    QCOMPARE(keyOf(other), 5);
    // Two hosts can start a job although their first jobs share key 5. The three starts below show
    // that none was lost.
    QCOMPARE(queue->schedulableHostCount(), 2);
    QTRY_COMPARE(startLog().size(), 3);
}

// The start timer starts one job and then returns to the event loop, so many queued jobs do not
// block it. Three hosts are used here, so the starts are spread by the timer and not by a per-host
// limit.
void tst_Scheduler::oneStartPerTurn()
{
    chmodJob(QStringLiteral("vtwide://a/1"));
    chmodJob(QStringLiteral("vtwide://b/1"));
    chmodJob(QStringLiteral("vtwide://c/1"));
    QCOMPARE(startLog().size(), 0);
    for (int turn = 1; turn <= 3; ++turn) {
        QCoreApplication::processEvents();
        QCOMPARE(startLog().size(), turn);
    }
    // With nothing left to start the timer must stop, or it would keep waking an idle program.
    QVERIFY(!queue(s_wide)->isStartTimerActive());
}

// Each row gives the protocol, the host asked for, an optional MaxConnections setting and the
// limits and warning expected. The setting changes the per-host limit alone and is capped by the
// total: 3 of 6 gives 3, and 9 of 6 gives 6.
void tst_Scheduler::limitsFor_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("maxConnections");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<QString>("warning");

    QTest::newRow("protocol values") << s_settings << "h" << QString() << 6 << 2 << QString();
    QTest::newRow("empty host reads no setting") << s_settings << QString() << "5" << 6 << 2 << QString();
    QTest::newRow("setting below the total") << s_settings << "h" << "3" << 6 << 3 << QString();
    QTest::newRow("setting above the total") << s_settings << "h" << "9" << 6 << 6 << QString();
    QTest::newRow("setting 0: the whole total") << s_settings << "h" << "0" << 6 << 6 << QString();
    QTest::newRow("setting -1: protocol value") << s_settings << "h" << "-1" << 6 << 2 << QString();
    QTest::newRow("setting not a number") << s_settings << "h" << "abc" << 6 << 2 << QString();
    QTest::newRow("setting below -1") << s_settings << "h" << "-5" << 6 << 1 << "MaxConnections of -5";
    // Limits that allow nothing are raised to 1, so that a job on such a protocol does not wait
    // forever.
    QTest::newRow("protocol without workers") << s_noWorkers << "h" << QString() << 1 << 1 << "allows 0 workers";
    QTest::newRow("negative per-host value") << s_negativePerHost << "h" << QString() << 4 << 1 << "allows -3 workers per host";
    QTest::newRow("unknown protocol") << "vtunknown" << "h" << QString() << 1 << 1 << QString();
}

// Asks for the limits directly, without a queue or a job.
void tst_Scheduler::limitsFor()
{
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(QString, maxConnections);
    QFETCH(int, total);
    QFETCH(int, perHost);
    QFETCH(QString, warning);

    // A null string means that the row has no setting. For the row with an empty host the setting
    // is stored for "h", to show that it is not read.
    if (!maxConnections.isNull()) {
        WorkerConfig::self()->setConfigData(protocol, host.isEmpty() ? QStringLiteral("h") : host, QStringLiteral("MaxConnections"), maxConnections);
    }
    if (!warning.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    }
    // Neither limit can be -100, so a value that limitsFor() failed to write would be noticed.
    int maxWorkers = -100;
    int maxWorkersPerHost = -100;
    ProtoQueue::limitsFor(protocol, host, maxWorkers, maxWorkersPerHost);
    QCOMPARE(maxWorkers, total);
    QCOMPARE(maxWorkersPerHost, perHost);
}

void tst_Scheduler::perHostAndTotalLimits()
{
    // Total 2, 1 per host.
    chmodJob(QStringLiteral("vtlimit://a/1"));
    chmodJob(QStringLiteral("vtlimit://a/2"));
    chmodJob(QStringLiteral("vtlimit://a/3"));
    chmodJob(QStringLiteral("vtlimit://b/1"));
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(startedPaths(), (QStringList{"a/1", "b/1"}));
    ProtoQueue *limited = queue(s_limited);
    QCOMPARE(limited->maxWorkers(), 2);
    QCOMPARE(limited->maxWorkersPerHost(), 1);
    QCOMPARE(limited->runningJobsCount(), 2);
    QCOMPARE(limited->schedulableHostCount(), 0);

    FakeSlave *a = m_factory->made.at(0);
    FakeSlave *b = m_factory->made.at(1);
    b->finish();
    // Gives the start timer a chance to run. Host "b" has no more jobs and "a" still has its one
    // worker busy, so a free place in the total must not start anything.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(startLog().size(), 2);

    // Now "a" is below its limit again and its second job may start, on one of the two idle
    // workers.
    a->finish();
    QTRY_COMPARE(startLog().size(), 3);
    QCOMPARE(startLog().last().path(), QStringLiteral("/2"));
    QCOMPARE(limited->runningJobsCount(), 1);

    // The third job of "a" starts on an idle worker; none is created.
    workerOf(m_jobs.at(1))->finish();
    QTRY_COMPARE(startLog().size(), 4);
    QCOMPARE(startLog().last().path(), QStringLiteral("/3"));
    QCOMPARE(m_factory->made.size(), 2);
}

void tst_Scheduler::totalLimitStopsTheTimer()
{
    chmodJob(QStringLiteral("vtlimit://a/1"));
    chmodJob(QStringLiteral("vtlimit://b/1"));
    chmodJob(QStringLiteral("vtlimit://c/1"));
    QTRY_COMPARE(startLog().size(), 2);
    ProtoQueue *limited = queue(s_limited);
    // "c" could start but the protocol is at its limit: no polling.
    QTRY_VERIFY(!limited->isStartTimerActive());
    QCOMPARE(limited->schedulableHostCount(), 1);

    // The finished job frees a place in the total. That has to start the timer again, as nothing
    // else would wake the queue for "c".
    m_factory->made.at(0)->finish();
    QTRY_COMPARE(startLog().size(), 3);
    QCOMPARE(startedPaths().last(), QStringLiteral("c/1"));
}

// The follow-up to the "protocol without workers" row of limitsFor(): a job on such a protocol
// must really run and end without an error.
void tst_Scheduler::zeroLimitStillStartsJobs()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("allows 0 workers")));
    SimpleJob *job = chmodJob(QStringLiteral("vtzero://h/a"));
    QTRY_COMPARE(startLog().size(), 1);
    QSignalSpy results(job, &ZJob::result);
    workerOf(job)->finish();
    QCOMPARE(results.size(), 1);
    QCOMPARE(job->error(), 0);
}

// A job prefers an idle worker that is already connected to its host, then takes any other idle
// worker of the protocol, and only then has a new one made.
void tst_Scheduler::workerReuse()
{
    SimpleJob *onA = chmodJob(QStringLiteral("vtwide://a/1"));
    SimpleJob *onB = chmodJob(QStringLiteral("vtwide://b/1"));
    QTRY_COMPARE(startLog().size(), 2);
    QPointer<FakeSlave> workerA = workerOf(onA);
    QPointer<FakeSlave> workerB = workerOf(onB);
    QVERIFY(workerA && workerB && workerA != workerB);

    // B comes back first, A last: a job on B must still get B's worker.
    workerB->finish();
    workerA->finish();
    // Cleared after finish(), so that the checks below see just what the next jobs send.
    workerA->clearSent();
    workerB->clearSent();

    SimpleJob *againOnB = chmodJob(QStringLiteral("vtwide://b/2"));
    QTRY_COMPARE(startLog().size(), 3);
    QCOMPARE(workerOf(againOnB), workerB.data());
    QVERIFY(!workerB->sentCodes().contains(CMD_SET_HOST));

    // Another host takes the remaining idle worker, set up for it anew.
    SimpleJob *onC = chmodJob(QStringLiteral("vtwide://c/1"));
    QTRY_COMPARE(startLog().size(), 4);
    QCOMPARE(workerOf(onC), workerA.data());
    QCOMPARE(workerA->hosts().size(), 1);
    QCOMPARE(workerA->hosts().first().host, QStringLiteral("c"));

    // Nothing idle: a new worker.
    SimpleJob *onD = chmodJob(QStringLiteral("vtwide://d/1"));
    QTRY_COMPARE(startLog().size(), 5);
    QCOMPARE(m_factory->made.size(), 3);
    QCOMPARE(workerOf(onD), m_factory->last());
}

// Host, port, user and password together decide whether a worker is still set up correctly. A
// difference in any one of them means that configuration and host must be sent again, even though
// the same worker is used.
void tst_Scheduler::setupOnlyWhenHostChanges_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("setupAgain");

    QTest::newRow("same host, no port") << "vtwide://h/a" << "vtwide://h/b" << false;
    QTest::newRow("same host and port") << "vtwide://h:21/a" << "vtwide://h:21/b" << false;
    QTest::newRow("other port") << "vtwide://h/a" << "vtwide://h:21/b" << true;
    QTest::newRow("other user") << "vtwide://ann@h/a" << "vtwide://bob@h/b" << true;
    QTest::newRow("user added") << "vtwide://h/a" << "vtwide://bob@h/b" << true;
    QTest::newRow("other password") << "vtwide://ann:x@h/a" << "vtwide://ann:y@h/b" << true;
    QTest::newRow("other host") << "vtwide://h/a" << "vtwide://k/b" << true;
}

// Both jobs run on the same worker, one after the other, and the commands sent for the second show
// whether it was set up again. The metadata and the command itself go out in either case.
void tst_Scheduler::setupOnlyWhenHostChanges()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, setupAgain);

    SimpleJob *job = chmodJob(first);
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    // Configuration, host, then the job's metadata and command.
    QCOMPARE(worker->sentCodes(), (QList<int>{CMD_CONFIG, CMD_SET_HOST, CMD_META_DATA, CMD_CHMOD}));
    const QUrl firstUrl(first);
    const WorkerProtocol::SetHostArgs host = worker->hosts().first();
    QCOMPARE(host.host, firstUrl.host());
    // QUrl::port() is -1 for a URL without a port, and the worker is sent 0 for it.
    QCOMPARE(int(host.port), qMax(firstUrl.port(), 0));
    QCOMPARE(host.user, firstUrl.userName());
    QCOMPARE(host.password, firstUrl.password());
    QCOMPARE(worker->protocol(), s_wide);
    worker->finish();
    worker->clearSent();

    SimpleJob *next = chmodJob(second);
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(workerOf(next), worker);
    const QList<int> expected = setupAgain ? QList<int>{CMD_CONFIG, CMD_SET_HOST, CMD_META_DATA, CMD_CHMOD} : QList<int>{CMD_META_DATA, CMD_CHMOD};
    QCOMPARE(worker->sentCodes(), expected);
}

// UseProxy holds the first proxy and ProxyUrls all of them, joined by commas. Without a proxy
// neither key may be present.
void tst_Scheduler::configurationProxyKeys_data()
{
    QTest::addColumn<QStringList>("proxies");
    QTest::addColumn<QString>("useProxy");
    QTest::addColumn<QString>("proxyUrls");

    QTest::newRow("none: settings' values removed") << QStringList() << QString() << QString();
    QTest::newRow("one") << QStringList{"http://a:1"} << "http://a:1" << "http://a:1";
    QTest::newRow("two") << QStringList{"http://a:1", "socks://b:2"} << "http://a:1" << "http://a:1,socks://b:2";
}

void tst_Scheduler::configurationProxyKeys()
{
    QFETCH(QStringList, proxies);
    QFETCH(QString, useProxy);
    QFETCH(QString, proxyUrls);

    // Values of these two keys that come from the settings have to give way to the proxies of the
    // request, or be removed if there are none. Other keys pass through untouched.
    WorkerConfig::self()->setConfigData(s_wide, QString(), QStringLiteral("UseProxy"), QStringLiteral("stale"));
    WorkerConfig::self()->setConfigData(s_wide, QString(), QStringLiteral("ProxyUrls"), QStringLiteral("stale"));
    WorkerConfig::self()->setConfigData(s_wide, QString(), QStringLiteral("Other"), QStringLiteral("kept"));
    const MetaData config = SchedulerPrivate::self()->configForSlave(s_wide, proxies, QUrl(QStringLiteral("vtwide://h/")));
    QCOMPARE(config.contains(QStringLiteral("UseProxy")), !useProxy.isEmpty());
    QCOMPARE(config.contains(QStringLiteral("ProxyUrls")), !proxyUrls.isEmpty());
    QCOMPARE(config.value(QStringLiteral("UseProxy")), useProxy);
    QCOMPARE(config.value(QStringLiteral("ProxyUrls")), proxyUrls);
    QCOMPARE(config.value(QStringLiteral("Other")), QStringLiteral("kept"));
}

// Queue and worker belong to the protocol of the proxy, while the worker is told to speak that of
// the URL. The limits that count for such a job are therefore those of vthttp.
void tst_Scheduler::proxiedJobUsesProxyQueue()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtftp://files.example.com/a"));
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    QCOMPARE(SimpleJobPrivate::get(job)->m_protocol, s_proxy);
    QCOMPARE(worker->slaveProtocol(), s_proxy);
    // The worker speaks the URL's protocol through the proxy.
    QCOMPARE(worker->protocol(), s_proxied);
    QVERIFY(queue(s_proxy));
    QVERIFY(!queue(s_proxied));
    const MetaData config = worker->configs().first();
    QCOMPARE(config.value(QStringLiteral("UseProxy")), s_proxyUrl);
    QCOMPARE(config.value(QStringLiteral("ProxyUrls")), s_proxyUrl);
}

// Both URLs end up in the vthttp queue, one because of its proxy and the other by its own scheme.
// That makes it possible for them to share a worker.
void tst_Scheduler::proxiedAndDirectRequestsOnOneWorker_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("secondProxied");

    QTest::newRow("through the proxy, then direct") << "vtftp://files.example.com/a" << "vthttp://files.example.com/b" << false;
    QTest::newRow("direct, then through the proxy") << "vthttp://files.example.com/a" << "vtftp://files.example.com/b" << true;
}

// The way to the host is part of a worker's setup. If only host, port and user were compared, a
// direct request would go out with the proxy configuration of the one before, or the other way
// round.
void tst_Scheduler::proxiedAndDirectRequestsOnOneWorker()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, secondProxied);

    SimpleJob *job = chmodJob(first);
    QTRY_COMPARE(startLog().size(), 1);
    FakeSlave *worker = workerOf(job);
    QCOMPARE(worker->slaveProtocol(), s_proxy);
    worker->finish();
    worker->clearSent();

    // Same host, port and user on the same worker, but reached the other way.
    SimpleJob *next = chmodJob(second);
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(workerOf(next), worker);
    QCOMPARE(worker->sentCodes(), (QList<int>{CMD_CONFIG, CMD_SET_HOST, CMD_META_DATA, CMD_CHMOD}));
    QCOMPARE(worker->protocol(), QUrl(second).scheme());
    // After clearSent() the first configuration is the one for the second job.
    const MetaData config = worker->configs().first();
    QCOMPARE(config.contains(QStringLiteral("UseProxy")), secondProxied);
    QCOMPARE(config.contains(QStringLiteral("ProxyUrls")), secondProxied);
}

// Only the word "true", in any case, switches the login on. A user in the URL picks the entry of
// that name, and without one the first entry for the host and protocol is used: bob for no user,
// carol for carol@, nothing for dave@.
void tst_Scheduler::autoLogin_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("enable");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("macro");

    QTest::newRow("enabled in capitals") << s_wide << "TRUE" << "vtwide://files.example.com/" << "bob" << "secret1" << QString();
    QTest::newRow("other word") << s_wide << "yes" << "vtwide://files.example.com/" << QString() << QString() << QString();
    QTest::newRow("not set") << s_wide << QString() << "vtwide://files.example.com/" << QString() << QString() << QString();
    QTest::newRow("no entry for the host") << s_wide << "true" << "vtwide://nowhere.example.com/" << QString() << QString() << QString();
    QTest::newRow("user of the URL") << s_wide << "true" << "vtwide://carol@files.example.com/" << "carol" << "secret2" << QString();
    QTest::newRow("user without entry") << s_wide << "true" << "vtwide://dave@files.example.com/" << QString() << QString() << QString();
    // The macro text follows the entry it is written under, which is the one for ftp. The vtwide
    // rows therefore expect no macro.
    QTest::newRow("ftp macros") << "ftp" << "true" << "ftp://files.example.com/" << "bob" << "secret1" << "init\\macdef init\ncd /pub\nbinary\n";
}

// Writes a login file, asks for the configuration of a URL and compares the login it contains. It
// also turns on debug output for that one call and checks that no password is logged.
void tst_Scheduler::autoLogin()
{
    QFETCH(QString, protocol);
    QFETCH(QString, enable);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, macro);

    const QString netrc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/vesknetrc");
    QVERIFY(VeskTest::writeFile(netrc,
                                // Without a type an entry is one for ftp.
                                "machine files.example.com login bob password secret1\n"
                                "macdef init\ncd /pub\nbinary\n\n"
                                "machine files.example.com login bob password secret1 type vtwide\n"
                                "machine files.example.com login carol password secret2 type vtwide\n"));
    // Files anyone may read are refused.
    QVERIFY(QFile::setPermissions(netrc, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The login data may have been read for an earlier row, so it has to be read again from the
    // new file.
    NetRC::self()->reload();
    if (!enable.isNull()) {
        WorkerConfig::self()->setConfigData(protocol, QString(), QStringLiteral("EnableAutoLogin"), enable);
    }

    QStringList messages;
    // No check stands between here and the reset below. A failing check returns from the function
    // at once and would leave s_messages pointing to a list that no longer exists.
    s_messages = &messages;
    QLoggingCategory::setFilterRules(QStringLiteral("brix.vesk.*.debug=true"));
    const MetaData config = SchedulerPrivate::self()->configForSlave(protocol, QStringList(), QUrl(url));
    QLoggingCategory::setFilterRules(QStringLiteral("brix.vesk.*.debug=false"));
    s_messages = nullptr;

    QCOMPARE(config.contains(QStringLiteral("autoLoginUser")), !user.isEmpty());
    QCOMPARE(config.value(QStringLiteral("autoLoginUser")), user);
    QCOMPARE(config.value(QStringLiteral("autoLoginPass")), password);
    QCOMPARE(config.contains(QStringLiteral("autoLoginMacro")), !macro.isEmpty());
    QCOMPARE(config.value(QStringLiteral("autoLoginMacro")), macro);
    for (const QString &message : qAsConst(messages)) {
        // Both passwords in the file begin with "secret", so this one search finds either of them.
        QVERIFY2(!message.contains(QLatin1String("secret")), qPrintable(message));
    }
}

// A worker can store settings for its host or for all hosts by metadata with a special prefix,
// whose case does not matter. The settings are stored as soon as they arrive, but the workers hear
// of them when the reporting job ends.
void tst_Scheduler::internalMetaData()
{
    SimpleJob *first = chmodJob(QStringLiteral("vtwide://h/1"));
    SimpleJob *second = chmodJob(QStringLiteral("vtwide://h/2"));
    SimpleJob *elsewhere = chmodJob(QStringLiteral("vtwide://k/1"));
    QTRY_COMPARE(startLog().size(), 3);
    FakeSlave *firstWorker = workerOf(first);
    FakeSlave *secondWorker = workerOf(second);
    FakeSlave *otherWorker = workerOf(elsewhere);
    for (FakeSlave *worker : {firstWorker, secondWorker, otherWorker}) {
        worker->clearSent();
    }

    // The four keys stand for the four cases: a setting for this host, one for all hosts, an
    // unknown prefix that must not become a setting, and ordinary metadata that goes to the job.
    Q_EMIT firstWorker->metaData(MetaData{{QStringLiteral("{INTERNAL~CURRENTHOST}Dialect"), QStringLiteral("v2")},
                                          {QStringLiteral("{internal~allhosts}Shared"), QStringLiteral("yes")},
                                          {QStringLiteral("{internal~other}Ignored"), QStringLiteral("1")},
                                          {QStringLiteral("plain"), QStringLiteral("p")}});
    WorkerConfig *config = WorkerConfig::self();
    QCOMPARE(config->configData(s_wide, QStringLiteral("h"), QStringLiteral("Dialect")), QStringLiteral("v2"));
    QCOMPARE(config->configData(s_wide, QStringLiteral("k"), QStringLiteral("Dialect")), QString());
    QCOMPARE(config->configData(s_wide, QStringLiteral("k"), QStringLiteral("Shared")), QStringLiteral("yes"));
    QCOMPARE(config->configData(s_wide, QStringLiteral("h"), QStringLiteral("Ignored")), QString());
    QCOMPARE(first->queryMetaData(QStringLiteral("plain")), QStringLiteral("p"));

    // On the job's end every worker of the host hears of it once.
    firstWorker->finish();
    QCOMPARE(firstWorker->sentCodes(), QList<int>{CMD_CONFIG});
    // The second worker is still busy with its job and gets the new configuration all the same.
    QCOMPARE(secondWorker->sentCodes(), QList<int>{CMD_CONFIG});
    // The worker on "k" is not told, even though "Shared" is stored for its host as well. It is
    // read from the settings above.
    QCOMPARE(otherWorker->sentCodes(), QList<int>());
    QCOMPARE(secondWorker->configs().first().value(QStringLiteral("Dialect")), QStringLiteral("v2"));

    // Without internal metadata nothing is refreshed.
    secondWorker->clearSent();
    secondWorker->finish();
    QCOMPARE(secondWorker->sentCodes(), QList<int>());
}

// The refresh at the end of a job must reach only workers that go to the host in the same way. A
// configuration without UseProxy sent to the proxied worker would take its proxy away.
void tst_Scheduler::internalMetaDataKeepsOtherRoutes()
{
    // One host on two workers of the proxy's protocol: one through the
    // proxy, one direct.
    SimpleJob *proxied = chmodJob(QStringLiteral("vtftp://files.example.com/1"));
    SimpleJob *direct = chmodJob(QStringLiteral("vthttp://files.example.com/2"));
    QTRY_COMPARE(startLog().size(), 2);
    FakeSlave *proxiedWorker = workerOf(proxied);
    FakeSlave *directWorker = workerOf(direct);
    QVERIFY(proxiedWorker != directWorker);
    proxiedWorker->clearSent();
    directWorker->clearSent();

    Q_EMIT directWorker->metaData(MetaData{{QStringLiteral("{internal~currenthost}Dialect"), QStringLiteral("v2")}});
    directWorker->finish();
    QCOMPARE(directWorker->sentCodes(), QList<int>{CMD_CONFIG});
    QVERIFY(!directWorker->configs().first().contains(QStringLiteral("UseProxy")));
    // The proxied worker still goes through its proxy.
    QCOMPARE(proxiedWorker->sentCodes(), QList<int>());

    Q_EMIT proxiedWorker->metaData(MetaData{{QStringLiteral("{internal~currenthost}Dialect"), QStringLiteral("v3")}});
    proxiedWorker->finish();
    QCOMPARE(proxiedWorker->sentCodes(), QList<int>{CMD_CONFIG});
    QCOMPARE(proxiedWorker->configs().first().value(QStringLiteral("UseProxy")), s_proxyUrl);
    // Still the one command from its own refresh; the proxied worker's refresh has added nothing.
    QCOMPARE(directWorker->sentCodes(), QList<int>{CMD_CONFIG});
}

// A held worker can be taken over by a get or multi-get on its URL, or by a special job that is a
// transfer. Another command on that URL ends it, and a request for another URL leaves it held.
void tst_Scheduler::holdRules_data()
{
    QTest::addColumn<JobMaker>("make");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("reused");
    QTest::addColumn<bool>("stillHeld");

    const QString held = QStringLiteral("vtwide://h/held");
    // Makes jobs of the plain kind, for which "resume" is mere metadata. The lambdas capture by
    // value because they are called from holdRules(), after this function has returned.
    auto plain = [](int cmd, const MetaData &metaData = MetaData()) {
        return JobMaker([cmd, metaData](const QUrl &url) {
            SimpleJob *job = commandJob(url, cmd);
            job->addMetaData(metaData);
            return job;
        });
    };
    // Makes a real transfer job. For this kind a start other than 0, given by "resume" or
    // "range-start", rules the held worker out.
    auto transfer = [](const MetaData &metaData = MetaData()) {
        return JobMaker([metaData](const QUrl &url) {
            SimpleJob *job = Vesk::get(url, NoReload, HideProgress);
            job->addMetaData(metaData);
            return job;
        });
    };
    const MetaData resume0{{QStringLiteral("resume"), QStringLiteral("0")}};
    const MetaData resume100{{QStringLiteral("resume"), QStringLiteral("100")}};
    const MetaData rangeStart{{QStringLiteral("range-start"), QStringLiteral("5")}};

    QTest::newRow("get on the URL") << plain(CMD_GET) << held << int(CMD_GET) << true << false;
    QTest::newRow("get, not a transfer, ignores resume") << plain(CMD_GET, resume100) << held << int(CMD_GET) << true << false;
    QTest::newRow("multi-get on the URL") << plain(CMD_MULTI_GET) << held << int(CMD_MULTI_GET) << true << false;
    QTest::newRow("stat on the URL") << plain(CMD_STAT) << held << int(CMD_STAT) << false << false;
    QTest::newRow("special, not a transfer") << plain(CMD_SPECIAL) << held << int(CMD_SPECIAL) << false << false;
    QTest::newRow("get on another URL") << plain(CMD_GET) << "vtwide://h/other" << int(CMD_GET) << false << true;
    QTest::newRow("transfer get") << transfer() << held << int(CMD_GET) << true << false;
    QTest::newRow("transfer get, resume 0") << transfer(resume0) << held << int(CMD_GET) << true << false;
    QTest::newRow("transfer get, resume 100") << transfer(resume100) << held << int(CMD_GET) << false << false;
    QTest::newRow("transfer get, range start 5") << transfer(rangeStart) << held << int(CMD_GET) << false << false;
    QTest::newRow("special transfer") << JobMaker([](const QUrl &url) -> SimpleJob * { return new SpecialJob(url, QByteArray("x")); }) << held
                                      << int(CMD_SPECIAL) << true << false;
}

// Puts a running get on hold, starts the job of the row and sees whether it got the held worker,
// made a new one and left the hold in place, or made a new one and ended the held one.
void tst_Scheduler::holdRules()
{
    QFETCH(JobMaker, make);
    QFETCH(QString, url);
    QFETCH(int, command);
    QFETCH(bool, reused);
    QFETCH(bool, stillHeld);

    const QUrl heldUrl(QStringLiteral("vtwide://h/held"));
    SimpleJob *job = getJob(heldUrl.toString());
    QTRY_COMPARE(startLog().size(), 1);
    // A guarded pointer, as several rows end with the worker deleted and the test has to notice
    // that.
    QPointer<FakeSlave> heldWorker = workerOf(job);
    QSignalSpy results(job, &ZJob::result);
    job->putOnHold();
    // Being put on hold is not an ending: the job loses its worker without emitting a result.
    QCOMPARE(results.size(), 0);
    QVERIFY(heldWorker && heldWorker->isSuspended);
    QVERIFY(!heldWorker->job());
    QVERIFY(Scheduler::isWorkerOnHoldFor(heldUrl));
    QVERIFY(!Scheduler::isWorkerOnHoldFor(QUrl(QStringLiteral("vtwide://h/other"))));
    QVERIFY(!Scheduler::isWorkerOnHoldFor(QUrl()));
    // Must come before the next job is made, so that the commands compared below are only those of
    // that job.
    heldWorker->clearSent();

    SimpleJob *next = track(make(QUrl(url)));
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(workerOf(next) == heldWorker.data(), reused);
    QCOMPARE(Scheduler::isWorkerOnHoldFor(heldUrl), stillHeld);
    if (reused) {
        // Same host: nothing to set up; and it listens again.
        QCOMPARE(heldWorker->sentCodes(), (QList<int>{CMD_META_DATA, command}));
        QVERIFY(!heldWorker->isSuspended);
    } else if (stillHeld) {
        QVERIFY(heldWorker && heldWorker->isAlive());
    } else {
        QVERIFY(!heldWorker);
    }

    // Clears the hold for the next row. A worker that was still held is deleted with it.
    Scheduler::removeWorkerOnHold();
    QVERIFY(!Scheduler::isWorkerOnHoldFor(heldUrl));
    if (stillHeld) {
        QVERIFY(!heldWorker);
    }
}

// There is a single place for a held worker, and it does not matter that the URLs differ. The
// worker held before is ended at once.
void tst_Scheduler::newerHoldReplacesOlder()
{
    SimpleJob *first = getJob(QStringLiteral("vtwide://h/1"));
    SimpleJob *second = getJob(QStringLiteral("vtwide://h/2"));
    QTRY_COMPARE(startLog().size(), 2);
    QPointer<FakeSlave> firstWorker = workerOf(first);
    QPointer<FakeSlave> secondWorker = workerOf(second);
    first->putOnHold();
    second->putOnHold();
    QVERIFY(!firstWorker);
    QVERIFY(secondWorker);
    QVERIFY(Scheduler::isSlaveOnHoldFor(QUrl(QStringLiteral("vtwide://h/2"))));
    QVERIFY(!Scheduler::isSlaveOnHoldFor(QUrl(QStringLiteral("vtwide://h/1"))));
    // The jobs left their running slots behind them.
    QTRY_COMPARE(queue(s_wide)->runningJobsCount(), 0);
}

// A held worker serves no job that could notice its death, so the scheduler has to forget it by
// itself. Otherwise the next get on the URL would be given a dead worker.
void tst_Scheduler::heldWorkerDeathClearsHold()
{
    SimpleJob *job = getJob(QStringLiteral("vtwide://h/1"));
    QTRY_COMPARE(startLog().size(), 1);
    QPointer<FakeSlave> worker = workerOf(job);
    job->putOnHold();
    worker->die();
    // The hold is gone at once, while the worker object is deleted later from the event loop.
    QVERIFY(!Scheduler::isWorkerOnHoldFor(QUrl(QStringLiteral("vtwide://h/1"))));
    QTRY_VERIFY(!worker);

    // A get on the URL now needs a new worker.
    getJob(QStringLiteral("vtwide://h/1"));
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(m_factory->made.size(), 2);
}

// Ends workers that have been idle for too long, with a made-up clock and direct calls to
// grimReaper() instead of real waiting.
void tst_Scheduler::reaper()
{
    SimpleJob *early = chmodJob(QStringLiteral("vtwide://a/1"));
    SimpleJob *late = chmodJob(QStringLiteral("vtwide://b/1"));
    SimpleJob *busy = chmodJob(QStringLiteral("vtwide://c/1"));
    QTRY_COMPARE(startLog().size(), 3);
    QPointer<FakeSlave> earlyWorker = workerOf(early);
    QPointer<FakeSlave> lateWorker = workerOf(late);
    QPointer<FakeSlave> busyWorker = workerOf(busy);
    earlyWorker->finish();
    lateWorker->finish();

    SlaveKeeper &pool = queue(s_wide)->m_slaveKeeper;
    QVERIFY(pool.isReaperActive());
    // Two of the three workers: the pool contains idle ones only.
    QCOMPARE(pool.allSlaves().size(), 2);

    // The early worker went idle when the reaper was started, the late one
    // ten seconds after.
    int now = 0;
    // Gives the idle time of a worker in seconds. The late worker is always 10 behind: at 90 they
    // have been idle for 90 and 80, at 180 for 180 and 170, at 270 the late one for 260.
    pool.setIdleTimeSource([&](const Slave *slave) {
        return slave == earlyWorker.data() ? now : now - 10;
    });
    now = 90;
    pool.grimReaper();
    QVERIFY(earlyWorker && lateWorker);
    now = 180;
    pool.grimReaper();
    // An idle time of 180 is too long and 170 is not. The reaper has to keep running for the
    // worker that is left.
    QVERIFY(!earlyWorker);
    QVERIFY(lateWorker);
    QVERIFY(pool.isReaperActive());
    now = 270;
    pool.grimReaper();
    QVERIFY(!lateWorker);
    QVERIFY(pool.allSlaves().isEmpty());
    // Workers with jobs are not the reaper's.
    QVERIFY(busyWorker && busyWorker->isAlive());
}

// When no worker can be made, the job ends with the factory's error and text, and everything it
// held is released: its key, its place in the running count and its host queue.
void tst_Scheduler::creationFailureEndsJob()
{
    m_factory->failNext = true;
    m_factory->failError = ERR_CANNOT_CREATE_WORKER;
    m_factory->failText = QStringLiteral("no worker here");
    QTest::ignoreMessage(QtWarningMsg, "couldn't create worker: \"no worker here\"");
    SimpleJob *job = chmodJob(QStringLiteral("vtlimit://a/1"));
    // Early enough, since the worker is not asked for until the event loop runs.
    QSignalSpy results(job, &ZJob::result);
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(job->error(), int(ERR_CANNOT_CREATE_WORKER));
    QCOMPARE(job->errorText(), QStringLiteral("no worker here"));
    QCOMPARE(job->errorString(), QStringLiteral("Unable to create Vesk worker. no worker here"));
    QCOMPARE(keyOf(job), 0);
    ProtoQueue *limited = queue(s_limited);
    QCOMPARE(limited->runningJobsCount(), 0);
    QVERIFY(!limited->hostQueue(QStringLiteral("a")));

    // A factory that says nothing still leaves the job a text.
    m_factory->failNext = true;
    m_factory->failText.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("couldn't create worker")));
    SimpleJob *silent = chmodJob(QStringLiteral("vtlimit://a/2"));
    QSignalSpy silentResults(silent, &ZJob::result);
    QTRY_COMPARE(silentResults.size(), 1);
    QCOMPARE(silent->error(), int(ERR_CANNOT_CREATE_WORKER));
    QVERIFY(!silent->errorText().isEmpty());

    // The slots are free again.
    chmodJob(QStringLiteral("vtlimit://a/3"));
    chmodJob(QStringLiteral("vtlimit://b/1"));
    QTRY_COMPARE(startLog().size(), 2);
}

// The death text is what the user sees for a running job: scheme, user-visible host and no path.
// An idle worker has no job to report to, so those rows have no text.
void tst_Scheduler::workerDeath_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("whileRunning");
    QTest::addColumn<QString>("deathText");

    QTest::newRow("running job") << "vtlimit://a/1" << true << "vtlimit://a";
    QTest::newRow("idle worker") << "vtlimit://a/1" << false << QString();
    QTest::newRow("running job through a proxy") << "vtftp://files.example.com/1" << true << "vtftp://files.example.com";
    QTest::newRow("idle worker through a proxy") << "vtftp://files.example.com/1" << false << QString();
}

// Lets a worker die while it serves a job or while it is idle. Either way it must leave its queue,
// so that no later job is given to it.
void tst_Scheduler::workerDeath()
{
    QFETCH(QString, url);
    QFETCH(bool, whileRunning);
    QFETCH(QString, deathText);

    SimpleJob *job = chmodJob(url);
    QSignalSpy results(job, &ZJob::result);
    QTRY_COMPARE(startLog().size(), 1);
    QPointer<FakeSlave> worker = workerOf(job);
    // Looked up by slaveProtocol(), since protocol() would be vtftp for a proxied worker while its
    // queue is that of vthttp.
    ProtoQueue *protoQueue = queue(worker->slaveProtocol());
    QVERIFY(protoQueue);
    if (!whileRunning) {
        worker->finish();
        QCOMPARE(protoQueue->m_slaveKeeper.allSlaves(), QList<Slave *>{worker.data()});
    }

    worker->die();
    if (whileRunning) {
        QCOMPARE(results.size(), 1);
        QCOMPARE(job->error(), int(ERR_PROCESS_DIED));
        QCOMPARE(job->errorText(), deathText);
        QCOMPARE(job->errorString(), QStringLiteral("The process for the %1 protocol died unexpectedly.").arg(deathText));
    }
    // Whatever protocol it speaks, it is out of the pool of its queue.
    QVERIFY(protoQueue->m_slaveKeeper.allSlaves().isEmpty());
    QCOMPARE(protoQueue->runningJobsCount(), 0);
    QTRY_VERIFY(!worker);

    // The next job gets a new worker.
    SimpleJob *next = chmodJob(url);
    QTRY_COMPARE(startLog().size(), 2);
    QCOMPARE(m_factory->made.size(), 2);
    QCOMPARE(workerOf(next), m_factory->last());
}

// The limit of 1 per host keeps the second job queued while the first one runs. Cancelling the
// queued job must not touch the worker, while cancelling the running job ends it.
void tst_Scheduler::cancelQueuedAndRunningJobs()
{
    SimpleJob *running = chmodJob(QStringLiteral("vtlimit://a/1"));
    SimpleJob *queued = chmodJob(QStringLiteral("vtlimit://a/2"));
    QTRY_COMPARE(startLog().size(), 1);
    QPointer<FakeSlave> worker = workerOf(running);

    QSignalSpy queuedResults(queued, &ZJob::result);
    queued->kill(ZJob::EmitResult);
    QCOMPARE(queuedResults.size(), 1);
    QCOMPARE(queued->error(), int(ERR_USER_CANCELED));
    QVERIFY(worker);

    QSignalSpy runningResults(running, &ZJob::result);
    running->kill(ZJob::EmitResult);
    QCOMPARE(runningResults.size(), 1);
    // Its worker is ended, not put back.
    QVERIFY(!worker);
    ProtoQueue *limited = queue(s_limited);
    QCOMPARE(limited->runningJobsCount(), 0);
    QVERIFY(limited->m_slaveKeeper.allSlaves().isEmpty());
    // The host queue goes away with its last job.
    QVERIFY(!limited->hostQueue(QStringLiteral("a")));

    // Nothing that was cancelled ever starts.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(startLog().size(), 1);
}

// The kill still emits a result, but the flag keeps it from cancelling the job in the scheduler a
// second time. The job stays queued until its deletion removes it.
void tst_Scheduler::killedTwiceOnlyWarns()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtlimit://a/1"));
    // The test relies on the job deleting itself after its result, which is what the guard waits
    // for.
    job->setAutoDelete(true);
    QPointer<SimpleJob> guard = job;
    // As if an earlier kill had been cut short.
    SimpleJobPrivate::get(job)->extraFlags |= JobPrivate::EF_KillCalled;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("killed twice, this is overkill")));
    QSignalSpy results(job, &ZJob::result);
    job->kill(ZJob::EmitResult);
    QCOMPARE(results.size(), 1);
    // Not cancelled again; going away takes it out of its queue.
    QVERIFY(queue(s_limited)->hostQueue(QStringLiteral("a")));
    QTRY_VERIFY(!guard);
    QVERIFY(!queue(s_limited)->hostQueue(QStringLiteral("a")));
    QCOMPARE(queue(s_limited)->runningJobsCount(), 0);
}

// A job may end before it was given a worker. The scheduler must then take it out of its queue and
// drop its internal metadata, as there is no worker to refresh.
void tst_Scheduler::jobFinishedWithoutWorker()
{
    SimpleJob *job = chmodJob(QStringLiteral("vtlimit://a/1"));
    SimpleJobPrivate::get(job)->internalMetaData.insert(QStringLiteral("{internal~currenthost}x"), QStringLiteral("1"));
    Scheduler::jobFinished(job, nullptr);
    QCOMPARE(keyOf(job), 0);
    QVERIFY(SimpleJobPrivate::get(job)->internalMetaData.isEmpty());
    QVERIFY(!queue(s_limited)->hostQueue(QStringLiteral("a")));
    QCoreApplication::processEvents();
    QCOMPARE(startLog().size(), 0);
    // No worker was even asked for.
    QCOMPARE(m_factory->requests, 0);
}

// Brings the scheduler into a state with a held, an idle and a busy worker and a job that waits,
// then destroys it. All the workers must go, and the jobs must be cut loose from it.
void tst_Scheduler::schedulerGoesWithItsThread()
{
    SimpleJob *running = getJob(QStringLiteral("vtwide://a/1"));
    QTRY_COMPARE(startLog().size(), 1);
    QPointer<FakeSlave> runningWorker = workerOf(running);
    running->putOnHold();
    SimpleJob *idleJob = chmodJob(QStringLiteral("vtwide://b/1"));
    SimpleJob *busy = chmodJob(QStringLiteral("vtwide://c/1"));
    SimpleJob *queued = chmodJob(QStringLiteral("vtlimit://a/1"));
    SimpleJob *waiting = chmodJob(QStringLiteral("vtlimit://a/2"));
    QTRY_COMPARE(startLog().size(), 4);
    QPointer<FakeSlave> idleWorker = workerOf(idleJob);
    QPointer<FakeSlave> busyWorker = workerOf(busy);
    idleWorker->finish();

    SchedulerPrivate::destroyThreadScheduler();
    QVERIFY(!runningWorker);
    QVERIFY(!idleWorker);
    QVERIFY(!busyWorker);
    // existing() only looks, whereas self() would make a new scheduler and spoil the check.
    QVERIFY(!SchedulerPrivate::existing());
    // The jobs left over are unknown to any scheduler now: killing them
    // makes no new one.
    QCOMPARE(keyOf(busy), 0);
    QCOMPARE(keyOf(waiting), 0);
    Q_UNUSED(queued)
    busy->kill(ZJob::Quietly);
    waiting->kill(ZJob::Quietly);
    QVERIFY(!SchedulerPrivate::existing());
}

// Each thread has a scheduler of its own with its own queues and workers. A worker idle in the
// main thread is not used for the same host in another thread.
void tst_Scheduler::schedulerPerThread()
{
    // The jobs run inside exec(), where the test cannot call finish(), so the workers have to end
    // them by themselves.
    m_factory->autoFinish = true;
    SimpleJob *mainJob = chmodJob(QStringLiteral("vtwide://h/main"));
    QVERIFY(mainJob->exec());
    SchedulerPrivate *mainScheduler = SchedulerPrivate::existing();
    QPointer<FakeSlave> mainWorker = m_factory->last();
    QVERIFY(mainWorker);

    QThread thread;
    QObject context;
    // An object can be moved to another thread only from the one it lives in, so this is done
    // here. Calls queued for it then run in the new thread.
    context.moveToThread(&thread);
    thread.start();
    SchedulerPrivate *threadScheduler = nullptr;
    bool succeeded = false;
    QPointer<FakeSlave> threadWorker;
    // The blocking connection keeps this thread waiting until the lambda has returned. The local
    // variables it captures by reference therefore stay alive, and the two threads do not use them
    // at the same time.
    QMetaObject::invokeMethod(
        &context,
        [&]() {
            SimpleJob *job = Vesk::chmod(QUrl(QStringLiteral("vtwide://h/thread")), 0600);
            succeeded = job->exec();
            threadScheduler = SchedulerPrivate::existing();
            // Its own queue, with its own idle worker.
            ProtoQueue *threadQueue = threadScheduler ? threadScheduler->existingProtoQ(s_wide) : nullptr;
            if (threadQueue && threadQueue->m_slaveKeeper.allSlaves().size() == 1) {
                threadWorker = static_cast<FakeSlave *>(threadQueue->m_slaveKeeper.allSlaves().first());
            }
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(succeeded);
    QVERIFY(threadScheduler);
    QVERIFY(threadScheduler != mainScheduler);
    QVERIFY(threadWorker);
    QVERIFY(threadWorker != mainWorker);
    // The main thread's pool still contains its own worker and nothing from the other thread.
    QCOMPARE(queue(s_wide)->m_slaveKeeper.allSlaves(), QList<Slave *>{mainWorker.data()});

    // The thread's scheduler ends with the thread, and its workers with it.
    thread.quit();
    // Waiting comes before the checks, as the scheduler of the thread is destroyed while the
    // thread ends. After 10 seconds wait() gives up and the test fails instead of hanging.
    QVERIFY(thread.wait(10000));
    QVERIFY(!threadWorker);
    QVERIFY(mainWorker);
    QCOMPARE(SchedulerPrivate::existing(), mainScheduler);
}

VESK_TEST_MAIN(tst_Scheduler)

#include "tst_scheduler.moc"
