// Many jobs at once through the public API against the real "file"
// worker: 1,000 stat jobs and 200 get jobs started together. Every job
// ends once, with the entry or the bytes of its own file; the heap comes
// back down once they are gone; and once the idle workers are let go no
// worker is left, neither a handle nor a veskslave5 process. Registered
// twice: with worker threads, and with worker processes
// (VESK_ENABLE_WORKER_THREADS=0).

#include "scheduler_p.h"
#include "slave.h"
#include "slavekeeper_p.h"
#include "statjob.h"
#include "storedtransferjob.h"
#include "udsentry.h"
#include "vesktest.h"

#include "zjob.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_LOAD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VESK_LOAD_ASAN 1
#endif
#ifdef VESK_LOAD_ASAN
// The address sanitizer's runtime replaces the allocator, whose own
// figures then say nothing; not every compiler ships its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Vesk;

namespace
{
constexpr int StatJobs = 1000;
constexpr int GetJobs = 200;
constexpr int GetSize = 48 * 1024;
// What may stay on the heap after the jobs are gone, beyond what a first
// round left: a little that arenas and tables keep (70 to 200 KiB were
// seen, more with more workers). The 1,200 jobs alone take about 2 MiB
// while they live, so a job, a private part or an entry kept for every
// run passes the bound; a get's data alone is 48 KiB.
constexpr qint64 LeakBound = 1024 * 1024;

// Bytes the allocator has handed out and not yet been given back.
qint64 heapInUse()
{
#ifdef VESK_LOAD_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
#endif
}

// Distinct bytes for every file, so that a job handed another job's
// data is caught.
QByteArray contentsOf(int index, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(quint32(index) * 2654435761U + 1);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / int(sizeof(quint32)));
    return bytes;
}

QString statName(int index)
{
    return QStringLiteral("stat-%1").arg(index, 4, 10, QLatin1Char('0'));
}

QString getName(int index)
{
    return QStringLiteral("get-%1").arg(index, 3, 10, QLatin1Char('0'));
}

// The pids of veskslave5 processes that serve this test: one of their
// arguments is a socket in this test's own runtime folder.
QList<qint64> ourLauncherProcesses()
{
    const QByteArray runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toLocal8Bit();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.isEmpty() || !arguments.first().endsWith("veskslave5")) {
            continue;
        }
        for (const QByteArray &argument : arguments) {
            if (argument.contains(runtime)) {
                pids.append(pid);
                break;
            }
        }
    }
    return pids;
}

ProtoQueue *fileQueue()
{
    SchedulerPrivate *scheduler = SchedulerPrivate::existing();
    return scheduler ? scheduler->existingProtoQ(QStringLiteral("file")) : nullptr;
}

// Ends every idle worker now, as the reaper does once they have been idle
// for its whole lifetime, and lets the deletions run.
void releaseIdleWorkers()
{
    if (ProtoQueue *queue = fileQueue()) {
        queue->m_slaveKeeper.setIdleTimeSource([](const Slave *) {
            return SlaveKeeper::IdleLifetime;
        });
        queue->m_slaveKeeper.grimReaper();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QList<QPointer<Slave>> idleWorkers()
{
    QList<QPointer<Slave>> workers;
    if (ProtoQueue *queue = fileQueue()) {
        const QList<Slave *> idle = queue->m_slaveKeeper.allSlaves();
        for (Slave *worker : idle) {
            workers.append(worker);
        }
    }
    return workers;
}

struct Outcome {
    int results = 0;
    int failures = 0;
    int wrong = 0;
    QString firstProblem;

    void note(const QString &problem)
    {
        if (firstProblem.isEmpty()) {
            firstProblem = problem;
        }
    }
};
}

class tst_Load : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QUrl urlOf(const QString &name) const
    {
        return QUrl::fromLocalFile(m_dir.filePath(name));
    }

    // Starts @p stats stat jobs and @p gets get jobs together and waits
    // until every one has ended; each checks its own result as it ends.
    Outcome runBatch(int stats, int gets, qint64 *heapWithJobs = nullptr)
    {
        Outcome outcome;
        QHash<ZJob *, int> ended;

        for (int i = 0; i < stats; ++i) {
            StatJob *job = Vesk::stat(urlOf(statName(i)), HideProgress);
            connect(job, &ZJob::result, this, [&outcome, &ended, i](ZJob *finished) {
                auto *stat = static_cast<StatJob *>(finished);
                ++outcome.results;
                if (++ended[finished] > 1) {
                    outcome.note(QStringLiteral("stat %1 ended twice").arg(i));
                }
                if (stat->error()) {
                    ++outcome.failures;
                    outcome.note(QStringLiteral("stat %1: %2").arg(i).arg(stat->errorString()));
                    return;
                }
                const UDSEntry &entry = stat->statResult();
                if (entry.stringValue(UDSEntry::UDS_NAME) != statName(i) || entry.numberValue(UDSEntry::UDS_SIZE, -1) != i) {
                    ++outcome.wrong;
                    outcome.note(QStringLiteral("stat %1 got %2 of %3 bytes")
                                     .arg(i)
                                     .arg(entry.stringValue(UDSEntry::UDS_NAME))
                                     .arg(entry.numberValue(UDSEntry::UDS_SIZE, -1)));
                }
            });
        }
        for (int i = 0; i < gets; ++i) {
            StoredTransferJob *job = Vesk::storedGet(urlOf(getName(i)), NoReload, HideProgress);
            connect(job, &ZJob::result, this, [&outcome, &ended, i](ZJob *finished) {
                auto *get = static_cast<StoredTransferJob *>(finished);
                ++outcome.results;
                if (++ended[finished] > 1) {
                    outcome.note(QStringLiteral("get %1 ended twice").arg(i));
                }
                if (get->error()) {
                    ++outcome.failures;
                    outcome.note(QStringLiteral("get %1: %2").arg(i).arg(get->errorString()));
                    return;
                }
                if (get->data() != contentsOf(i, GetSize)) {
                    ++outcome.wrong;
                    outcome.note(QStringLiteral("get %1 got %2 other bytes").arg(i).arg(get->data().size()));
                }
            });
        }
        if (heapWithJobs) {
            *heapWithJobs = heapInUse();
        }
        // A plain event loop, as an application runs: QTest's waits sleep
        // between turns and would make the batch last for their sleeps.
        const int expected = stats + gets;
        QEventLoop loop;
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&loop, &outcome, expected]() {
            if (outcome.results >= expected) {
                loop.quit();
            }
        });
        check.start(20);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        if (outcome.results < expected) {
            outcome.note(QStringLiteral("only %1 of %2 jobs ended").arg(outcome.results).arg(expected));
        }
        // The jobs delete themselves on the event loop; a late second
        // result would come there too.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < StatJobs; ++i) {
            QVERIFY(VeskTest::writeFile(m_dir.filePath(statName(i)), QByteArray(i, 's')));
        }
        for (int i = 0; i < GetJobs; ++i) {
            QVERIFY(VeskTest::writeFile(m_dir.filePath(getName(i)), contentsOf(i, GetSize)));
        }
        QVERIFY(ourLauncherProcesses().isEmpty());
    }

    void manyJobsAtOnce()
    {
        const bool processes = qgetenv("VESK_ENABLE_WORKER_THREADS") == "0";

        // A whole round first, so that what fills once (protocol settings,
        // MIME data, tables that grow with the most workers seen at once and
        // do not shrink) is there before the measure.
        const Outcome warmUp = runBatch(StatJobs, GetJobs);
        QVERIFY2(warmUp.firstProblem.isEmpty(), qPrintable(warmUp.firstProblem));
        releaseIdleWorkers();

        const qint64 before = heapInUse();
        qint64 withJobs = 0;
        const Outcome outcome = runBatch(StatJobs, GetJobs, &withJobs);
        QVERIFY2(outcome.firstProblem.isEmpty(), qPrintable(outcome.firstProblem));
        QCOMPARE(outcome.results, StatJobs + GetJobs);
        QCOMPARE(outcome.failures, 0);
        QCOMPARE(outcome.wrong, 0);

        // Every worker came back to the pool, of the kind asked for.
        const QList<QPointer<Slave>> workers = idleWorkers();
        QVERIFY(!workers.isEmpty());
        QList<qint64> pids;
        for (const QPointer<Slave> &worker : workers) {
            QVERIFY(worker);
            QCOMPARE(worker->slave_pid() > 0, processes);
            if (worker->slave_pid() > 0) {
                pids.append(worker->slave_pid());
            }
        }
        if (processes) {
            const QList<qint64> running = ourLauncherProcesses();
            for (qint64 pid : qAsConst(pids)) {
                QVERIFY2(running.contains(pid), qPrintable(QString::number(pid)));
            }
        }

        releaseIdleWorkers();
        for (const QPointer<Slave> &worker : workers) {
            QTRY_VERIFY(!worker);
        }
        QVERIFY(idleWorkers().isEmpty());
        // A worker process ends once its link is gone.
        QTRY_VERIFY_WITH_TIMEOUT(ourLauncherProcesses().isEmpty(), 20000);

        const qint64 after = heapInUse();
        qInfo("heap in use: %lld KiB before, %lld KiB with %d jobs, %lld KiB after, %d workers",
              before / 1024,
              withJobs / 1024,
              StatJobs + GetJobs,
              after / 1024,
              int(workers.size()));
        // The jobs took memory while they lived, so the measure sees them...
        QVERIFY2(withJobs - before > LeakBound, qPrintable(QString::number(withJobs - before)));
        // ...and it comes back down once they are gone.
        QVERIFY2(after - before < LeakBound, qPrintable(QString::number(after - before)));
    }
};

VESK_TEST_MAIN(tst_Load)

#include "tst_load.moc"
