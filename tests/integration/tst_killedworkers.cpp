// Worker processes killed (SIGKILL) at chosen and at random points of a
// 256 MiB copy and move through Vesk::file_copy and Vesk::file_move: the
// source stays intact, the destination is absent, the old file or the
// complete copy and never a cut-off file under its final name, and the
// job ends, with an error where the worker died before its work was done.
// Copies stay on one file system (the kernel's copy); moves go to another
// one where the machine has it, so that they copy through a buffer and
// then delete.

#include "transferfiles.h"

#include "commands.h"
#include "filecopyjob.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "slave.h"
#include "vesktest.h"

#include "zjob.h"

#include <QChildEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace Vesk;
using TransferFiles::State;

namespace
{
constexpr int Blocks = 256;
constexpr int Timeout = 60000;
const QByteArray s_oldContents("the old contents");

enum Point {
    // As soon as the worker announces the size: before any data.
    AtStart,
    AtFirstProgress,
    Halfway,
    // A move's deletion of its source, after the data is complete.
    AtDeletion,
    // After a random part of the time a whole transfer takes.
    Random,
};

const char *stateName(State state)
{
    switch (state) {
    case State::Missing:
        return "missing";
    case State::Complete:
        return "complete";
    case State::Damaged:
        return "damaged";
    }
    return "?";
}

/** Kills the worker processes serving the subjobs of one file copy job. */
class WorkerKiller : public QObject
{
public:
    explicit WorkerKiller(FileCopyJob *job)
        : m_job(job)
    {
        job->installEventFilter(this);
    }

    /** Kills the workers now; answers whether there was one. */
    bool killWorkers()
    {
        bool any = false;
        const QList<SimpleJob *> subjobs = m_job->findChildren<SimpleJob *>();
        for (SimpleJob *subjob : subjobs) {
            Slave *worker = SimpleJobPrivate::get(subjob)->m_slave.data();
            const qint64 pid = worker ? worker->slave_pid() : 0;
            if (pid > 0) {
                any = true;
                killPid(pid);
            }
        }
        // The worker of the data may be handed on to the deletion.
        if (!any && m_lastPid > 0) {
            killPid(m_lastPid);
            any = true;
        }
        return any;
    }

    /** Remembers the worker that serves the job now, for a kill in the gap between two subjobs. */
    void notice()
    {
        const QList<SimpleJob *> subjobs = m_job->findChildren<SimpleJob *>();
        for (SimpleJob *subjob : subjobs) {
            if (Slave *worker = SimpleJobPrivate::get(subjob)->m_slave.data()) {
                if (worker->slave_pid() > 0) {
                    m_lastPid = worker->slave_pid();
                }
            }
        }
    }

    bool killed() const
    {
        return !m_killed.isEmpty();
    }

    /** Called with the deletion subjob as it is added. */
    std::function<void()> onDeletion;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && onDeletion) {
            if (auto *subjob = qobject_cast<SimpleJob *>(static_cast<QChildEvent *>(event)->child())) {
                if (SimpleJobPrivate::get(subjob)->m_command == CMD_DEL) {
                    onDeletion();
                }
            }
        }
        return false;
    }

private:
    void killPid(qint64 pid)
    {
        if (!m_killed.contains(pid)) {
            ::kill(pid_t(pid), SIGKILL);
            m_killed << pid;
        }
    }

    QPointer<FileCopyJob> m_job;
    QList<qint64> m_killed;
    qint64 m_lastPid = 0;
};
}

class tst_KilledWorkers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void killed_data();
    void killed();

private:
    QString copyDest() const
    {
        return m_dir.filePath(QStringLiteral("copy"));
    }
    QString moveSource() const
    {
        return m_dir.filePath(QStringLiteral("moving"));
    }
    QString moveDest() const
    {
        return m_moveFolder + QStringLiteral("/moved");
    }
    // Runs one unhindered transfer; its time from the announced size to the result.
    qint64 cleanRun(bool move);

    QTemporaryDir m_dir;
    QString m_source;
    QString m_moveFolder;
    bool m_ownMoveFolder = false;
    qint64 m_copyTime = 0;
    qint64 m_moveTime = 0;
};

void tst_KilledWorkers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(qgetenv("VESK_ENABLE_WORKER_THREADS"), QByteArray("0"));
    m_source = m_dir.filePath(QStringLiteral("source"));
    QVERIFY(TransferFiles::write(m_source, Blocks));
    m_moveFolder = TransferFiles::otherFileSystemFolder(m_dir.path());
    m_ownMoveFolder = !m_moveFolder.isEmpty();
    if (!m_ownMoveFolder) {
        qInfo("no second file system: the moves are renames");
        m_moveFolder = m_dir.filePath(QStringLiteral("moves"));
        QVERIFY(QDir().mkpath(m_moveFolder));
    }
    // Also starts the workers, whose start-up would otherwise count.
    m_copyTime = cleanRun(false);
    m_moveTime = cleanRun(true);
    qInfo("an unhindered copy takes %lld ms, a move %lld ms", m_copyTime, m_moveTime);
}

void tst_KilledWorkers::cleanupTestCase()
{
    if (m_ownMoveFolder) {
        QDir(m_moveFolder).removeRecursively();
    }
}

void tst_KilledWorkers::cleanup()
{
    // Whatever a killed transfer left, partial files included.
    for (const QString &folder : {m_dir.path(), m_moveFolder}) {
        QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (dir.filePath(name) != m_source) {
                dir.remove(name);
            }
        }
    }
}

qint64 tst_KilledWorkers::cleanRun(bool move)
{
    if (move && ::link(QFile::encodeName(m_source).constData(), QFile::encodeName(moveSource()).constData()) != 0) {
        return -1;
    }
    FileCopyJob *job = move ? file_move(QUrl::fromLocalFile(moveSource()), QUrl::fromLocalFile(moveDest()), -1, HideProgress)
                            : file_copy(QUrl::fromLocalFile(m_source), QUrl::fromLocalFile(copyDest()), -1, HideProgress);
    job->setAutoDelete(false);
    QElapsedTimer clock;
    QObject::connect(job, &ZJob::totalSize, job, [&clock] {
        if (!clock.isValid()) {
            clock.start();
        }
    });
    QSignalSpy result(job, &ZJob::result);
    const bool ended = result.wait(Timeout);
    const qint64 elapsed = clock.isValid() ? clock.elapsed() : 0;
    const int error = job->error();
    delete job;
    cleanup();
    return ended && error == 0 ? qMax<qint64>(elapsed, 1) : -1;
}

void tst_KilledWorkers::killed_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<double>("fraction");

    // Random points that are the same in every run, so that a failure can
    // be repeated; the seed is in the row names' numbers.
    for (bool move : {false, true}) {
        QRandomGenerator random(move ? 2027 : 2026);
        for (int i = 0; i < 20; ++i) {
            const Point point = i < 3 ? Point(i) : (move && i == 3 ? AtDeletion : Random);
            // Up to a little past the end, so that late kills are tried too.
            const double fraction = point == Random ? random.bounded(1.2) : 0.0;
            const bool existing = i % 2 == 1;
            static const char *const names[] = {"at the start", "at the first progress", "halfway", "at the deletion", "random"};
            QTest::addRow("%s %d: %s%s%s", move ? "move" : "copy", i, names[point], point == Random ? qPrintable(QStringLiteral(" %1").arg(fraction, 0, 'f', 2)) : "",
                          existing ? ", over an old file" : "")
                << move << int(point) << existing << fraction;
        }
    }
}

void tst_KilledWorkers::killed()
{
    QFETCH(bool, move);
    QFETCH(int, point);
    QFETCH(bool, existing);
    QFETCH(double, fraction);
    QVERIFY2((move ? m_moveTime : m_copyTime) > 0, "the unhindered transfer failed");

    const QString source = move ? moveSource() : m_source;
    const QString dest = move ? moveDest() : copyDest();
    if (move) {
        // A second name of the source, so that a completed move leaves the
        // source for the next row and a damaged one shows in both names.
        QCOMPARE(::link(QFile::encodeName(m_source).constData(), QFile::encodeName(source).constData()), 0);
    }
    if (existing) {
        QVERIFY(VeskTest::writeFile(dest, s_oldContents));
    }

    FileCopyJob *job = move ? file_move(QUrl::fromLocalFile(source), QUrl::fromLocalFile(dest), -1, Overwrite | HideProgress)
                            : file_copy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(dest), -1, Overwrite | HideProgress);
    job->setAutoDelete(false);
    QSignalSpy result(job, &ZJob::result);
    WorkerKiller killer(job);
    bool killedBeforeResult = false;
    const auto kill = [&] {
        if (result.isEmpty() && killer.killWorkers()) {
            killedBeforeResult = true;
        }
    };
    bool started = false;
    QObject::connect(job, &ZJob::totalSize, job, [&] {
        killer.notice();
        if (started) {
            return;
        }
        started = true;
        if (point == AtStart) {
            kill();
        } else if (point == Random) {
            const int delay = int(fraction * double(move ? m_moveTime : m_copyTime));
            QTimer::singleShot(delay, job, kill);
        }
    });
    QObject::connect(job, &ZJob::processedSize, job, [&](ZJob *, qulonglong size) {
        killer.notice();
        if (killer.killed() || size == 0) {
            return;
        }
        if (point == AtFirstProgress || (point == Halfway && size >= qulonglong(Blocks) * TransferFiles::BlockSize / 2)) {
            kill();
        }
    });
    if (point == AtDeletion) {
        killer.onDeletion = kill;
    }

    QVERIFY2(result.wait(Timeout), "the job hung after its worker was killed");
    QCoreApplication::processEvents();
    QCOMPARE(result.count(), 1);
    const int error = job->error();
    const QString errorText = job->errorString();
    delete job;

    // The source, under both names for a move, is intact byte for byte.
    QCOMPARE(TransferFiles::check(m_source, Blocks), State::Complete);
    const State sourceState = move ? TransferFiles::check(source, Blocks) : State::Complete;
    const State destState = TransferFiles::check(dest, Blocks);
    const bool oldFile = existing && TransferFiles::contents(dest) == s_oldContents;
    const QString report = QStringLiteral("error %1 (%2), killed %3, source %4, destination %5")
                               .arg(error)
                               .arg(errorText)
                               .arg(killedBeforeResult ? QStringLiteral("before the result") : QStringLiteral("too late"))
                               .arg(QLatin1String(stateName(sourceState)), oldFile ? QStringLiteral("the old file") : QLatin1String(stateName(destState)));
    QVERIFY2(sourceState != State::Damaged, qPrintable(report));
    // Never a cut-off file under the final name.
    QVERIFY2(destState == State::Missing || destState == State::Complete || oldFile, qPrintable(report));
    QVERIFY2(!(existing && destState == State::Missing), qPrintable(report));
    if (error == 0) {
        QVERIFY2(destState == State::Complete, qPrintable(report));
        QVERIFY2(!move || sourceState == State::Missing, qPrintable(report));
    } else if (move) {
        // Never lost: the source goes only once the copy is complete.
        QVERIFY2(sourceState == State::Complete || destState == State::Complete, qPrintable(report));
    }
    if (point == AtStart || point == AtFirstProgress) {
        // Killed with most of the data still to move: the job says so.
        // (Halfway the worker may be done before the kill arrives.)
        QVERIFY2(killedBeforeResult, qPrintable(report));
        QVERIFY2(error != 0, qPrintable(report));
    }
}

VESK_TEST_MAIN(tst_KilledWorkers)

#include "tst_killedworkers.moc"
