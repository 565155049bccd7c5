// bench_jobs: jobs per second for the simplest jobs, beside the system
// calls they stand for, in the same run.
//
//   bench_jobs [--jobs N] [--folder DIR] [--runs N] [--process]
//
// Two measurements, each of N jobs (default 10,000) on one file in a new
// temporary folder below DIR:
//   rename, one after another: each job is made when the one before has
//     emitted its result, so one worker serves them all and every job pays
//     the whole road: factory, queue, start timer, worker, reply, result;
//   chmod, all queued at once: the scheduler spreads them over as many
//     workers as the protocol allows and starts one per turn of the loop.
// The peers are rename(2) and chmod(2) on the same file, N times.
// --process runs the workers in veskslave5 processes instead of threads;
// without it, the run is repeated in a child process with --process.
// Each figure is the best of --runs runs (default 1), ours and the system
// calls taking turns.

#include "benchutil.h"
#include "simplejob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using VeskBench::fail;

void printRate(const char *what, int count, qint64 nanoseconds)
{
    const double seconds = double(nanoseconds) / 1e9;
    std::printf("  %-34s %9.0f per second  (%7.1f us each)\n", what, count / seconds, seconds * 1e6 / count);
}

qint64 renamesInSequence(const QString &dir, int count)
{
    const QUrl a = QUrl::fromLocalFile(dir + QLatin1String("/a"));
    const QUrl b = QUrl::fromLocalFile(dir + QLatin1String("/b"));
    QEventLoop loop;
    int done = 0;
    QString error;
    std::function<void()> next = [&]() {
        const bool forth = done % 2 == 0;
        ZJob *job = Vesk::rename(forth ? a : b, forth ? b : a, Vesk::HideProgress);
        QObject::connect(job, &ZJob::result, [&](ZJob *finished) {
            if (finished->error()) {
                error = finished->errorString();
                loop.quit();
                return;
            }
            if (++done == count) {
                loop.quit();
                return;
            }
            next();
        });
    };
    QElapsedTimer timer;
    timer.start();
    next();
    loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    if (!error.isEmpty()) {
        fail(error);
    }
    return elapsed;
}

qint64 chmodsQueued(const QString &dir, int count)
{
    const QUrl url = QUrl::fromLocalFile(dir + QLatin1String("/a"));
    QEventLoop loop;
    int done = 0;
    QString error;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        ZJob *job = Vesk::chmod(url, i % 2 ? 0600 : 0644);
        QObject::connect(job, &ZJob::result, [&](ZJob *finished) {
            if (finished->error() && error.isEmpty()) {
                error = finished->errorString();
            }
            if (++done == count) {
                loop.quit();
            }
        });
    }
    loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    if (!error.isEmpty()) {
        fail(error);
    }
    return elapsed;
}

qint64 systemRenames(const QString &dir, int count)
{
    const QByteArray a = QFile::encodeName(dir + QLatin1String("/a"));
    const QByteArray b = QFile::encodeName(dir + QLatin1String("/b"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const bool forth = i % 2 == 0;
        if (::rename(forth ? a.constData() : b.constData(), forth ? b.constData() : a.constData()) != 0) {
            fail(QStringLiteral("rename(2) failed"));
        }
    }
    return timer.nsecsElapsed();
}

qint64 systemChmods(const QString &dir, int count)
{
    const QByteArray a = QFile::encodeName(dir + QLatin1String("/a"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (::chmod(a.constData(), i % 2 ? 0600 : 0644) != 0) {
            fail(QStringLiteral("chmod(2) failed"));
        }
    }
    return timer.nsecsElapsed();
}
}

int main(int argc, char **argv)
{
    int count = 10000;
    QString folder = QDir::tempPath();
    bool process = false;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--jobs" && i + 1 < argc) {
            count = QByteArray(argv[++i]).toInt();
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = qMax(1, QByteArray(argv[++i]).toInt());
        } else if (arg == "--process") {
            process = true;
        } else {
            std::fprintf(stderr, "usage: bench_jobs [--jobs N] [--folder DIR] [--runs N] [--process]\n");
            return 2;
        }
    }
    if (count < 2) {
        fail(QStringLiteral("--jobs needs at least 2"));
    }
    // Read once per process, before the first worker starts.
    if (process) {
        qputenv("VESK_ENABLE_WORKER_THREADS", "0");
    }
    if (qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH")) {
        qputenv("QT_PLUGIN_PATH", VESK_BENCH_PLUGIN_DIR);
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir dir(folder + QLatin1String("/bench_jobs-XXXXXX"));
    if (!dir.isValid()) {
        fail(QStringLiteral("cannot make a folder in %1").arg(folder));
    }
    QFile file(dir.filePath(QStringLiteral("a")));
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
    file.close();

    std::printf("%d jobs, workers in %s\n", count, process ? "veskslave5 processes" : "threads");
    // The first job starts the worker; that is not what is measured.
    renamesInSequence(dir.path(), 2);
    const QString workers = process ? QStringLiteral("veskslave5") : QStringLiteral("threads");
    const QString jobs = QString::number(count);
    const VeskBench::Pair renames = VeskBench::compare(QStringLiteral("%1 renames one after another, %2 (vs rename(2))").arg(jobs, workers), "s", runs, [&] {
        return renamesInSequence(dir.path(), count) / 1e9;
    }, [&] {
        return systemRenames(dir.path(), count) / 1e9;
    });
    const VeskBench::Pair chmods = VeskBench::compare(QStringLiteral("%1 chmods queued at once, %2 (vs chmod(2))").arg(jobs, workers), "s", runs, [&] {
        return chmodsQueued(dir.path(), count) / 1e9;
    }, [&] {
        return systemChmods(dir.path(), count) / 1e9;
    });
    printRate("Vesk::rename, one after another", count, qint64(renames.ours * 1e9));
    printRate("rename(2)", count, qint64(renames.peer * 1e9));
    printRate("Vesk::chmod, all queued at once", count, qint64(chmods.ours * 1e9));
    printRate("chmod(2)", count, qint64(chmods.peer * 1e9));
    std::fflush(stdout);

    if (!process) {
        QStringList arguments{QStringLiteral("--process"), QStringLiteral("--jobs"), QString::number(count), QStringLiteral("--folder"), folder,
                              QStringLiteral("--runs"), QString::number(runs)};
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            fail(QStringLiteral("the run with worker processes failed"));
        }
    }
    return 0;
}
