// bench_copy: whole copies with Vesk::copy, a tree of many small files and
// one large file, timed beside cp and a GIO peer (gio_copytree_peer:
// enumerators and g_file_copy) on the same files in the same run.
//
//   bench_copy [--folder DIR] [--folders N] [--files N] [--file-size KIB]
//              [--big MIB] [--runs N] [--only tree|file]
//   bench_copy --run SOURCE DEST   one Vesk::copy of SOURCE onto DEST (which
//       must not exist); prints "<seconds> <items>", items being the files
//       and folders the job reported done
//
// The tree (default 100 folders of 100 files of 4 KiB, each of its own
// pseudo-random data) and the large file (1024 MiB) go below a new
// temporary folder in DIR (default: the system's temporary folder); making
// them is not timed. Each copy is a process of its own, as a user runs
// one: cp -r (cp for the file), the GIO peer, and this program with --run,
// once with the "file" worker in a thread and once in veskslave5. The
// Vesk and GIO figures are the times the programs take for the copy alone,
// without their start-up. Every copy writes a fresh destination: the
// previous one is removed and its dirty pages written back (sync) before,
// so that no way pays for another's write-back. The ways take turns, each
// round led by the next way; every figure is the best of --runs rounds
// (default 3), and the first copy of each way is compared with its source.
//
// The targets: the tree at least as fast as GIO and within 2x of cp -r, the
// large file within 1.1x of cp.

#include "benchutil.h"
#include "copyjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
using VeskBench::fail;

struct Shape {
    int folders = 100;
    int files = 100;
    int fileKiB = 4;

    long long fileCount() const
    {
        return qint64(folders) * files;
    }
    // What a copy makes: every file, every folder and the tree itself.
    long long items() const
    {
        return fileCount() + folders + 1;
    }
    qint64 bytes() const
    {
        return fileCount() * fileKiB * 1024;
    }
};

// --run: one copy job, timed from its creation to its result.
int runOnce(const QString &source, const QString &dest)
{
    QElapsedTimer clock;
    clock.start();
    Vesk::CopyJob *job = Vesk::copy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(dest), Vesk::HideProgress);
    long long items = 0;
    QObject::connect(job, &Vesk::CopyJob::copyingDone, [&items] {
        ++items;
    });
    if (!job->exec()) {
        fail(QStringLiteral("the copy of %1 failed: %2").arg(source, job->errorString()));
    }
    std::printf("%.6f %lld\n", clock.nsecsElapsed() / 1e9, items);
    return 0;
}

QByteArray patternData(quint64 seed, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint64 state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto *words = reinterpret_cast<quint64 *>(data.data());
    for (int w = 0; w < size / 8; ++w) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[w] = state;
    }
    return data;
}

bool sameFile(const QString &a, const QString &b)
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
    const uchar *x = first.map(0, size);
    const uchar *y = second.map(0, size);
    return x && y && std::memcmp(x, y, size_t(size)) == 0;
}

// Every file and folder of @p source is in @p copy with the same data, and
// nothing else is.
void checkCopy(const char *way, const QString &source, const QString &copy)
{
    const auto failed = [way](const QString &what) {
        fail(QStringLiteral("%1 made a different copy: %2").arg(QLatin1String(way), what));
    };
    if (QFileInfo(source).isFile()) {
        if (!sameFile(source, copy)) {
            failed(copy);
        }
        return;
    }
    long long count = 0;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString other = copy + path.mid(source.size());
        ++count;
        if (it.fileInfo().isDir() ? !QFileInfo(other).isDir() : !sameFile(path, other)) {
            failed(other);
        }
    }
    QDirIterator copied(copy, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (copied.hasNext()) {
        copied.next();
        --count;
    }
    if (count != 0) {
        failed(QStringLiteral("it holds other items"));
    }
}

void removeCopy(const QString &path)
{
    if (QFileInfo(path).isDir()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
    if (QFileInfo::exists(path)) {
        fail(QStringLiteral("cannot remove %1").arg(path));
    }
    ::sync();
}

// The seconds a self-timed program printed; its item count must be @p items.
double selfTimed(const QString &program, const QStringList &arguments, long long items, const QProcessEnvironment &environment = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(program + QStringLiteral(" failed"));
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    bool ok = false;
    const double seconds = fields.value(0).toDouble(&ok);
    if (!ok || fields.value(1).toLongLong() != items) {
        fail(QStringLiteral("%1 gave an unexpected answer (%2 items, not %3)").arg(program, QString::fromLatin1(fields.value(1))).arg(items));
    }
    return seconds;
}

struct Way {
    using Copy = std::function<double(const QString &source, const QString &dest)>;
    Way(const char *name = nullptr, Copy copy = {})
        : name(name)
        , copy(std::move(copy))
    {
    }

    const char *name;
    Copy copy;
    double best = std::numeric_limits<double>::max();
    // Every run's figure, in run order.
    QVector<double> times;
};

// Copies @p source with every way @p runs times in turns; answers the ways
// with their best figures, in the order given.
QVector<Way> measure(QVector<Way> ways, const QString &source, const QString &dest, int runs)
{
    removeCopy(dest);
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < ways.size(); ++turn) {
            Way &way = ways[(run + turn) % ways.size()];
            way.times.append(way.copy(source, dest));
            way.best = std::min(way.best, way.times.last());
            if (run == 0) {
                checkCopy(way.name, source, dest);
            }
            removeCopy(dest);
        }
    }
    return ways;
}

void print(const QVector<Way> &ways, long long files, qint64 bytes)
{
    const double cp = ways.at(0).best;
    const double gio = ways.at(1).best;
    std::printf("  %-34s %9s %12s %11s %9s %9s\n", "", "time", "files/s", "MiB/s", "/ cp", "/ gio");
    for (const Way &way : ways) {
        std::printf("  %-34s %7.3f s %12.0f %11.1f %8.2fx %8.2fx\n", way.name, way.best, files / way.best, bytes / way.best / (1024.0 * 1024.0), way.best / cp,
                    way.best / gio);
    }
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));

    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--run")) {
        return runOnce(args.at(2), args.at(3));
    }

    QString base = QDir::tempPath();
    Shape shape;
    qint64 bigMiB = 1024;
    int runs = 3;
    QString only;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--folder") && hasValue) {
            base = args.at(++i);
        } else if (arg == QLatin1String("--folders") && hasValue) {
            shape.folders = args.at(++i).toInt();
        } else if (arg == QLatin1String("--files") && hasValue) {
            shape.files = args.at(++i).toInt();
        } else if (arg == QLatin1String("--file-size") && hasValue) {
            shape.fileKiB = args.at(++i).toInt();
        } else if (arg == QLatin1String("--big") && hasValue) {
            bigMiB = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--only") && hasValue && (args.at(i + 1) == QLatin1String("tree") || args.at(i + 1) == QLatin1String("file"))) {
            only = args.at(++i);
        } else {
            std::fprintf(stderr,
                         "Usage: %s [--folder DIR] [--folders N] [--files N] [--file-size KIB] [--big MIB] [--runs N] [--only tree|file]\n"
                         "       %s --run SOURCE DEST\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    if (shape.folders <= 0 || shape.files <= 0 || shape.fileKiB <= 0 || bigMiB <= 0 || runs <= 0) {
        fail("the counts and sizes must be positive");
    }

    QTemporaryDir root(base + QStringLiteral("/bench_copy-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    // The --run processes and their workers find the plug-ins here.
    qputenv("QT_PLUGIN_PATH", VESK_BENCH_PLUGINDIR);

    const QString self = QCoreApplication::applicationFilePath();
    const QString gio = QStringLiteral(VESK_BENCH_GIO_PEER);
    QProcessEnvironment inProcess = QProcessEnvironment::systemEnvironment();
    inProcess.insert(QStringLiteral("VESK_ENABLE_WORKER_THREADS"), QStringLiteral("0"));
    const QString dest = root.filePath(QStringLiteral("copy"));

    // The ways for a source of @p items items; cp goes first and GIO second,
    // as print() expects.
    const auto ways = [&](const QStringList &cpOptions, long long items) {
        return QVector<Way>{
            {cpOptions.isEmpty() ? "cp" : "cp -r",
             [cpOptions](const QString &source, const QString &target) {
                 return VeskBench::runProgram(QStringLiteral("cp"), cpOptions + QStringList{source, target});
             }},
            {"GIO peer",
             [gio, items](const QString &source, const QString &target) {
                 return selfTimed(gio, {source, target}, items);
             }},
            {"Vesk::copy, worker thread",
             [self, items](const QString &source, const QString &target) {
                 return selfTimed(self, {QStringLiteral("--run"), source, target}, items);
             }},
            {"Vesk::copy, worker in veskslave5",
             [self, items, inProcess](const QString &source, const QString &target) {
                 return selfTimed(self, {QStringLiteral("--run"), source, target}, items, inProcess);
             }},
        };
    };
    // For scripts/bench: each run of our ways beside the peers' of the same
    // round.
    const auto rows = [](const QString &what, const QVector<Way> &measured) {
        for (int i = 2; i < measured.size(); ++i) {
            const Way &ours = measured.at(i);
            const QString way = QString::fromLatin1(ours.name).section(QLatin1String(", "), 1);
            for (int run = 0; run < ours.times.size(); ++run) {
                VeskBench::row(QStringLiteral("%1 (Vesk::copy, %2) vs %3").arg(what, way, QLatin1String(measured.at(0).name)), "s", ours.times.at(run),
                               measured.at(0).times.at(run));
                VeskBench::row(QStringLiteral("%1 (Vesk::copy, %2) vs GIO").arg(what, way), "s", ours.times.at(run), measured.at(1).times.at(run));
            }
        }
    };

    if (only.isEmpty() || only == QLatin1String("tree")) {
        const QString tree = root.filePath(QStringLiteral("tree"));
        std::fprintf(stderr, "Making %lld files...\n", shape.fileCount());
        VeskBench::makeTree(tree, shape.folders, shape.files, [&shape](int folder, int file) {
            return patternData(quint64(folder) * shape.files + file, shape.fileKiB * 1024);
        });
        std::printf("Copying a tree of %lld files of %d KiB in %d folders, best of %d runs\n", shape.fileCount(), shape.fileKiB, shape.folders, runs);
        const QVector<Way> measured = measure(ways({QStringLiteral("-r")}, shape.items()), tree, dest, runs);
        print(measured, shape.fileCount(), shape.bytes());
        for (int i = 2; i < measured.size(); ++i) {
            const double best = measured.at(i).best;
            std::printf("  target (%s): at most 1.00x GIO: %s, at most 2.00x cp -r: %s\n", measured.at(i).name, best <= measured.at(1).best ? "met" : "missed",
                        best <= 2 * measured.at(0).best ? "met" : "missed");
        }
        rows(QStringLiteral("copy of %1 files of %2 KiB").arg(shape.fileCount()).arg(shape.fileKiB), measured);
        QDir(tree).removeRecursively();
    }

    if (only.isEmpty() || only == QLatin1String("file")) {
        const QString big = root.filePath(QStringLiteral("big.bin"));
        std::fprintf(stderr, "Writing %lld MiB...\n", bigMiB);
        if (!VeskBench::writeRandomFile(big, bigMiB)) {
            fail("cannot write the large file");
        }
        ::sync();
        const qint64 size = QFileInfo(big).size();
        std::printf("Copying one file of %lld MiB, best of %d runs\n", bigMiB, runs);
        const QVector<Way> measured = measure(ways({}, 1), big, dest, runs);
        print(measured, 1, size);
        for (int i = 2; i < measured.size(); ++i) {
            std::printf("  target (%s): at most 1.10x cp: %s\n", measured.at(i).name, measured.at(i).best <= 1.1 * measured.at(0).best ? "met" : "missed");
        }
        rows(QStringLiteral("copy of one file of %1 MiB").arg(bigMiB), measured);
        QFile::remove(big);
    }
    return 0;
}
