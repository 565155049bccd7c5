// bench_statlist: stat jobs and folder listings through the "file" worker,
// timed beside GIO (gio_peer) on the same files in the same run.
//
//   bench_statlist [--folder DIR] [--stats N] [--entries N] [--runs N]
//                  [--only serial|parallel|list] [--vesk-only]
//
// Makes a folder of --entries empty files (default 100,000) in a new
// temporary folder below DIR (default: the system's temporary folder),
// then times, best of --runs runs (default 3), all from the page cache:
//   - --stats stat jobs (default 10,000) of distinct files, one at a time,
//     and all created at once;
//   - one listing of the whole folder.
// Both sides ask for the same attributes: type, size, permissions, owner
// and group names, times, link targets. --only times one of the three;
// --vesk-only leaves GIO out (for profiling).
//
//   bench_statlist --run serial|parallel|list --in FOLDER [--stats N]
//
// does one of the three once on FOLDER (made as above: files "f0", "f1",
// ...) and prints "<seconds> <items>" as gio_peer does, so that
// scripts/bench can time both as whole processes.

#include "benchutil.h"
#include "listjob.h"
#include "statjob.h"
#include "udsentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace
{
using VeskBench::best;
using VeskBench::fail;

QUrl nthFile(const QString &folder, int n)
{
    return QUrl::fromLocalFile(folder + QStringLiteral("/f") + QString::number(n));
}

// Runs the event loop until @p done says so.
void runUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double veskStatsSerial(const QString &folder, int count)
{
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    int failed = 0;
    std::function<void()> next = [&] {
        Vesk::StatJob *job = Vesk::stat(nthFile(folder, done), Vesk::HideProgress);
        QObject::connect(job, &ZJob::result, [&](ZJob *finished) {
            if (finished->error() || static_cast<Vesk::StatJob *>(finished)->statResult().count() == 0) {
                ++failed;
            }
            if (++done < count) {
                next();
            }
        });
    };
    next();
    runUntil([&] {
        return done == count;
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (failed) {
        fail("stat jobs failed");
    }
    return seconds;
}

double veskStatsParallel(const QString &folder, int count)
{
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        Vesk::StatJob *job = Vesk::stat(nthFile(folder, i), Vesk::HideProgress);
        QObject::connect(job, &ZJob::result, [&](ZJob *finished) {
            if (finished->error() || static_cast<Vesk::StatJob *>(finished)->statResult().count() == 0) {
                ++failed;
            }
            ++done;
        });
    }
    runUntil([&] {
        return done == count;
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (failed) {
        fail("stat jobs failed");
    }
    return seconds;
}

double veskList(const QString &folder, int expected)
{
    QElapsedTimer timer;
    timer.start();
    long long entries = 0;
    bool finished = false;
    Vesk::ListJob *job = Vesk::listDir(QUrl::fromLocalFile(folder), Vesk::HideProgress, true);
    QObject::connect(job, &Vesk::ListJob::entries, [&](Vesk::Job *, const Vesk::UDSEntryList &list) {
        entries += list.size();
    });
    QObject::connect(job, &ZJob::result, [&](ZJob *job) {
        if (job->error()) {
            fail("the listing failed");
        }
        finished = true;
    });
    runUntil([&] {
        return finished;
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    // "." and ".." come with the listing.
    if (entries != expected + 2) {
        fail("the listing missed entries");
    }
    return seconds;
}

double peer(const QString &program, const QStringList &arguments, long long expected)
{
    QByteArray output;
    VeskBench::runProgram(program, arguments, &output);
    const QList<QByteArray> fields = output.trimmed().split(' ');
    if (fields.size() != 2 || fields.at(1).toLongLong() != expected) {
        fail("gio_peer gave an unexpected answer");
    }
    return fields.at(0).toDouble();
}

void report(const char *what, long long items, const char *unit, double vesk, double gio)
{
    if (gio <= 0) {
        std::printf("  %-26s vesk %8.3f s %11.0f %s/s\n", what, vesk, items / vesk, unit);
        return;
    }
    // Above 1 means faster than GIO.
    std::printf("  %-26s vesk %8.3f s %11.0f %s/s   gio %8.3f s %11.0f %s/s   speed vesk/gio %.2fx\n", what, vesk, items / vesk, unit, gio, items / gio,
                unit, gio / vesk);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));

    QString base = QDir::tempPath();
    int stats = 10000;
    int entries = 100000;
    int runs = 3;
    QString only;
    QString runOnce;
    QString existing;
    bool veskOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--folder") && hasValue) {
            base = args.at(++i);
        } else if (arg == QLatin1String("--stats") && hasValue) {
            stats = args.at(++i).toInt();
        } else if (arg == QLatin1String("--entries") && hasValue) {
            entries = args.at(++i).toInt();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--only") && hasValue) {
            only = args.at(++i);
        } else if (arg == QLatin1String("--vesk-only")) {
            veskOnly = true;
        } else if (arg == QLatin1String("--run") && hasValue) {
            runOnce = args.at(++i);
        } else if (arg == QLatin1String("--in") && hasValue) {
            existing = args.at(++i);
        } else {
            std::fprintf(stderr, "Usage: %s [--folder DIR] [--stats N] [--entries N] [--runs N] [--only serial|parallel|list] [--vesk-only]\n", argv[0]);
            std::fprintf(stderr, "       %s --run serial|parallel|list --in FOLDER [--stats N]\n", argv[0]);
            return 2;
        }
    }
    if (!runOnce.isEmpty()) {
        if (existing.isEmpty() || stats <= 0) {
            fail("--run needs --in FOLDER and a positive --stats");
        }
        double seconds = 0;
        long long items = stats;
        if (runOnce == QLatin1String("serial")) {
            seconds = veskStatsSerial(existing, stats);
        } else if (runOnce == QLatin1String("parallel")) {
            seconds = veskStatsParallel(existing, stats);
        } else if (runOnce == QLatin1String("list")) {
            items = QDir(existing).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size();
            seconds = veskList(existing, int(items));
        } else {
            fail("--run takes serial, parallel or list");
        }
        std::printf("%.6f %lld\n", seconds, items);
        return 0;
    }
    if (stats <= 0 || entries <= 0 || runs <= 0 || stats > entries) {
        fail("the counts must be positive, with no more stats than entries");
    }

    QTemporaryDir root(base + QStringLiteral("/bench_statlist-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    const QString folder = VeskBench::makeFolderOfFiles(root, entries);
    const QString gio = QStringLiteral(VESK_BENCH_GIO_PEER);
    const QString statCount = QString::number(stats);

    std::printf("Folder %s with %d files, best of %d runs\n", folder.toLocal8Bit().constData(), entries, runs);
    // Warm the page cache and both sides' start-up.
    veskList(folder, entries);
    if (!veskOnly) {
        peer(gio, {QStringLiteral("list"), folder}, entries);
    }

    const auto measure = [&](const char *name, long long items, const char *unit, const std::function<double()> &vesk, const QStringList &gioArguments) {
        if (!only.isEmpty() && only != QLatin1String(name)) {
            return;
        }
        const double v = best(runs, vesk);
        const double g = veskOnly ? 0 : best(runs, [&] {
            return peer(gio, gioArguments, items);
        });
        QByteArray label;
        if (items == entries && qstrcmp(name, "list") == 0) {
            label = "list " + QByteArray::number(entries) + " entries";
        } else {
            label = QByteArray::number(stats) + (qstrcmp(name, "serial") == 0 ? " stats, one at a time" : " stats, all at once");
        }
        report(label.constData(), items, unit, v, g);
    };
    measure("serial", stats, "stats", [&] {
        return veskStatsSerial(folder, stats);
    }, {QStringLiteral("stat-serial"), folder, statCount});
    measure("parallel", stats, "stats", [&] {
        return veskStatsParallel(folder, stats);
    }, {QStringLiteral("stat-parallel"), folder, statCount});
    measure("list", entries, "entries", [&] {
        return veskList(folder, entries);
    }, {QStringLiteral("list"), folder});
    return 0;
}
