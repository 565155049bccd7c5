// bench_get: reading one large file through Vesk::get and the "file"
// worker, timed beside GIO (gio_read_peer) and "cat FILE > /dev/null" on
// the same file in the same run.
//
//   bench_get [--file PATH] [--size MIB] [--runs N] [--vesk-only]
//
// Without --file it writes a file of --size MiB (default 1024) in a new
// temporary folder, reads it once to have it in the page cache, then
// times each reader, best of --runs runs (default 3). Prints bytes per
// second and the ratios; the aim is a get within 1.2x of cat.

#include "benchutil.h"
#include "transferjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

namespace
{
using VeskBench::fail;

struct Timing {
    double seconds = 0;
    qint64 bytes = 0;
};

Timing veskGet(const QString &path)
{
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    Vesk::TransferJob *job = Vesk::get(QUrl::fromLocalFile(path), Vesk::NoReload, Vesk::HideProgress);
    QObject::connect(job, &Vesk::TransferJob::data, [&timing](Vesk::Job *, const QByteArray &data) {
        timing.bytes += data.size();
    });
    if (!job->exec()) {
        fail(qPrintable(QStringLiteral("the get failed: ") + job->errorString()));
    }
    timing.seconds = clock.nsecsElapsed() / 1e9;
    return timing;
}

Timing runProcess(const QString &program, const QStringList &arguments, bool readsOutput)
{
    Timing timing;
    QByteArray output;
    timing.seconds = VeskBench::runProgram(program, arguments, readsOutput ? &output : nullptr);
    if (readsOutput) {
        // The peer times itself, without its start-up.
        const QList<QByteArray> fields = output.trimmed().split(' ');
        if (fields.size() != 2) {
            fail("the GIO peer gave an unexpected answer");
        }
        timing.seconds = fields.at(0).toDouble();
        timing.bytes = fields.at(1).toLongLong();
    }
    return timing;
}

Timing best(int runs, const std::function<Timing()> &run)
{
    Timing result;
    result.seconds = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const Timing timing = run();
        if (timing.seconds < result.seconds) {
            result = timing;
        }
    }
    return result;
}

void print(const char *what, const Timing &timing)
{
    std::printf("  %-28s %8.3f s %10.1f MiB/s\n", what, timing.seconds, timing.bytes / timing.seconds / (1024.0 * 1024.0));
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));

    QString path;
    qint64 sizeMiB = 1024;
    int runs = 3;
    bool veskOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--file") && hasValue) {
            path = args.at(++i);
        } else if (arg == QLatin1String("--size") && hasValue) {
            sizeMiB = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--vesk-only")) {
            veskOnly = true;
        } else {
            std::fprintf(stderr, "Usage: %s [--file PATH] [--size MIB] [--runs N] [--vesk-only]\n", argv[0]);
            return 2;
        }
    }
    if (sizeMiB <= 0 || runs <= 0) {
        fail("the size and the number of runs must be positive");
    }

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/bench_get-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    if (path.isEmpty()) {
        path = root.filePath(QStringLiteral("big.bin"));
        if (!VeskBench::writeRandomFile(path, sizeMiB)) {
            fail("cannot write the file");
        }
    }
    const qint64 size = QFileInfo(path).size();
    const QString gio = QStringLiteral(VESK_BENCH_GIO_PEER);

    std::printf("Reading %s (%lld bytes) from the page cache, best of %d runs\n", path.toLocal8Bit().constData(), size, runs);
    // Warm the page cache and the worker.
    runProcess(QStringLiteral("cat"), {path}, false);
    if (veskGet(path).bytes != size) {
        fail("the get delivered a different number of bytes");
    }

    const Timing vesk = best(runs, [&] {
        return veskGet(path);
    });
    print("Vesk::get (file worker)", vesk);
    if (veskOnly) {
        return 0;
    }
    Timing cat = best(runs, [&] {
        return runProcess(QStringLiteral("cat"), {path}, false);
    });
    cat.bytes = size;
    print("cat > /dev/null", cat);
    const Timing gioRead = best(runs, [&] {
        return runProcess(gio, {path}, true);
    });
    if (gioRead.bytes != size) {
        fail("the GIO peer read a different number of bytes");
    }
    print("GIO g_file_read_async", gioRead);

    std::printf("Ratios (time): vesk/cat %.2fx (target at most 1.20x), vesk/gio %.2fx\n", vesk.seconds / cat.seconds, vesk.seconds / gioRead.seconds);
    return 0;
}
