// bench_filecopy: copying one large file with Vesk::file_copy, timed beside
// cp and GIO's g_file_copy (gio_copy_peer) on the same file in the same run.
//
//   bench_filecopy [--folder DIR] [--size MIB] [--runs N]
//
// The source, --size MiB (default 1024) of pseudo-random data, goes into a
// new temporary folder below DIR (default: the system's temporary folder),
// which is removed at the end. Each copy writes a new destination from the
// page cache; the copies of the others are removed and their dirty pages
// written back first (sync), so that no copy pays for another's. Every
// figure is the best of --runs rounds (default 3), the four ways taking
// turns within a round, each round led by the next way.
//
// The two Vesk figures are the two ways a file copy job takes between
// local files: the "file" worker's own copy (the job's direct copy), and
// the data pump, forced by a destination of the "benchfile" protocol: the
// "file" worker without copy and rename, in a worker process of its own,
// so that the job reads with a get job and writes with a put job. The aim
// is the direct copy within 1.1x of cp, the pump within 1.5x. The get and
// the put of the pump are also timed alone: the pump cannot be faster than
// the slower of the two.

#include "benchutil.h"
#include "filecopyjob.h"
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
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using VeskBench::fail;

double veskCopy(const QUrl &source, const QUrl &dest)
{
    QElapsedTimer clock;
    clock.start();
    Vesk::FileCopyJob *job = Vesk::file_copy(source, dest, -1, Vesk::Overwrite | Vesk::HideProgress);
    if (!job->exec()) {
        fail(QStringLiteral("the copy to %1 failed: %2").arg(dest.toString(), job->errorString()));
    }
    return clock.nsecsElapsed() / 1e9;
}

// The two halves of the pump alone, for comparison: a get that drops the
// data, and a put of data from memory in chunks of the size the "file"
// worker reads in.
double veskGet(const QUrl &source, qint64 size)
{
    QElapsedTimer clock;
    clock.start();
    Vesk::TransferJob *job = Vesk::get(source, Vesk::NoReload, Vesk::HideProgress);
    qint64 received = 0;
    QObject::connect(job, &Vesk::TransferJob::data, [&received](Vesk::Job *, const QByteArray &data) {
        received += data.size();
    });
    if (!job->exec() || received != size) {
        fail(QStringLiteral("the get of %1 failed").arg(source.toString()));
    }
    return clock.nsecsElapsed() / 1e9;
}

double veskPut(const QUrl &dest, qint64 size)
{
    const QByteArray block(256 * 1024, 'p');
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    Vesk::TransferJob *job = Vesk::put(dest, -1, Vesk::Overwrite | Vesk::HideProgress);
    QObject::connect(job, &Vesk::TransferJob::dataReq, [&](Vesk::Job *, QByteArray &data) {
        if (sent < size) {
            data = block.left(int(qMin<qint64>(block.size(), size - sent)));
            sent += data.size();
        }
    });
    if (!job->exec()) {
        fail(QStringLiteral("the put to %1 failed: %2").arg(dest.toString(), job->errorString()));
    }
    return clock.nsecsElapsed() / 1e9;
}

// The time of a program's run; with @p selfTimed the time it prints, which
// leaves out its start-up.
double runProcess(const QString &program, const QStringList &arguments, bool selfTimed)
{
    QByteArray output;
    const double seconds = VeskBench::runProgram(program, arguments, selfTimed ? &output : nullptr);
    if (!selfTimed) {
        return seconds;
    }
    bool ok = false;
    const double reported = output.trimmed().toDouble(&ok);
    if (!ok) {
        fail(program + QStringLiteral(" gave an unexpected answer"));
    }
    return reported;
}

bool sameContents(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size()) {
        return false;
    }
    const qint64 size = first.size();
    if (size == 0) {
        return true;
    }
    uchar *x = first.map(0, size);
    uchar *y = second.map(0, size);
    return x && y && std::memcmp(x, y, size_t(size)) == 0;
}

void writeSource(const QString &path, qint64 sizeMiB)
{
    if (!VeskBench::writeRandomFile(path, sizeMiB)) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

struct Way {
    const char *name;
    QString dest;
    std::function<double()> copy;
    double best = std::numeric_limits<double>::max();
};
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_OWN_PLUGINDIR));
    // Worker processes find their plug-ins by the same paths.
    qputenv("QT_PLUGIN_PATH", QByteArray(VESK_BENCH_PLUGINDIR ":" VESK_BENCH_OWN_PLUGINDIR));

    QString folder = QDir::tempPath();
    qint64 sizeMiB = 1024;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--folder") && hasValue) {
            folder = args.at(++i);
        } else if (arg == QLatin1String("--size") && hasValue) {
            sizeMiB = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else {
            std::fprintf(stderr, "Usage: %s [--folder DIR] [--size MIB] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (sizeMiB <= 0 || runs <= 0) {
        fail(QStringLiteral("the size and the number of runs must be positive"));
    }

    QTemporaryDir root(folder + QStringLiteral("/bench_filecopy-XXXXXX"));
    if (!root.isValid()) {
        fail(QStringLiteral("cannot make the temporary folder"));
    }
    VeskBench::ensureRuntimeFolder(root);

    const QString source = root.filePath(QStringLiteral("source.bin"));
    writeSource(source, sizeMiB);
    const qint64 size = QFileInfo(source).size();
    const QUrl sourceUrl = QUrl::fromLocalFile(source);
    const auto pumpUrl = [](const QString &path) {
        QUrl url = QUrl::fromLocalFile(path);
        url.setScheme(QStringLiteral("benchfile"));
        return url;
    };

    QList<Way> ways;
    ways.append({"cp", root.filePath(QStringLiteral("cp.bin")), nullptr});
    ways.append({"GIO g_file_copy", root.filePath(QStringLiteral("gio.bin")), nullptr});
    ways.append({"Vesk::file_copy, direct copy", root.filePath(QStringLiteral("direct.bin")), nullptr});
    ways.append({"Vesk::file_copy, data pump", root.filePath(QStringLiteral("pump.bin")), nullptr});
    ways[0].copy = [&] {
        return runProcess(QStringLiteral("cp"), {source, ways[0].dest}, false);
    };
    ways[1].copy = [&] {
        return runProcess(QStringLiteral(VESK_BENCH_GIO_PEER), {source, ways[1].dest}, true);
    };
    ways[2].copy = [&] {
        return veskCopy(sourceUrl, QUrl::fromLocalFile(ways[2].dest));
    };
    ways[3].copy = [&] {
        return veskCopy(sourceUrl, pumpUrl(ways[3].dest));
    };

    // The workers start before the timing: a small copy each way.
    const QString warmUp = root.filePath(QStringLiteral("warm-up.bin"));
    writeSource(warmUp, 1);
    veskCopy(QUrl::fromLocalFile(warmUp), QUrl::fromLocalFile(warmUp + QStringLiteral(".direct")));
    veskCopy(QUrl::fromLocalFile(warmUp), pumpUrl(warmUp + QStringLiteral(".pump")));

    std::printf("Copying %lld bytes from the page cache, best of %d runs\n", size, runs);
    for (int run = 0; run < runs; ++run) {
        // Each way goes first in turn, and finds only the source in the
        // page cache: no copy pays for the memory or the write-back of
        // another.
        for (int turn = 0; turn < ways.size(); ++turn) {
            Way &way = ways[(run + turn) % ways.size()];
            for (const Way &other : std::as_const(ways)) {
                QFile::remove(other.dest);
            }
            ::sync();
            way.best = std::min(way.best, way.copy());
            if (run == 0 && !sameContents(source, way.dest)) {
                fail(QStringLiteral("%1 made a different file").arg(QLatin1String(way.name)));
            }
        }
    }
    for (Way &way : ways) {
        QFile::remove(way.dest);
    }
    double getAlone = std::numeric_limits<double>::max();
    double putAlone = std::numeric_limits<double>::max();
    const QString putDest = root.filePath(QStringLiteral("put.bin"));
    for (int run = 0; run < runs; ++run) {
        getAlone = std::min(getAlone, veskGet(sourceUrl, size));
        QFile::remove(putDest);
        ::sync();
        putAlone = std::min(putAlone, veskPut(pumpUrl(putDest), size));
    }
    QFile::remove(putDest);

    for (const Way &way : qAsConst(ways)) {
        std::printf("  %-30s %8.3f s %10.1f MiB/s\n", way.name, way.best, size / way.best / (1024.0 * 1024.0));
    }
    std::printf("  %-30s %8.3f s %10.1f MiB/s\n", "the pump's get alone", getAlone, size / getAlone / (1024.0 * 1024.0));
    std::printf("  %-30s %8.3f s %10.1f MiB/s\n", "the pump's put alone", putAlone, size / putAlone / (1024.0 * 1024.0));
    const double cp = ways[0].best;
    const double gio = ways[1].best;
    std::printf("Ratios (time): direct/cp %.2fx (target at most 1.10x), pump/cp %.2fx (target at most 1.50x)\n", ways[2].best / cp, ways[3].best / cp);
    std::printf("               direct/gio %.2fx, pump/gio %.2fx, pump/(its put alone) %.2fx\n", ways[2].best / gio, ways[3].best / gio, ways[3].best / putAlone);
    return 0;
}
