// bench_table: every measurement of the benchmarks beside its peer, in one
// run, printed as one table. Run by scripts/bench.
//
//   bench_table [--runs N] [--folder DIR] [--entries N] [--big N]
//               [--stats N] [--size MIB] [--only GROUP,...] [--list]
//
// Whole programs are what a user waits for, so most rows time whole
// processes: ours and the peer run in turns (the peer first in every other
// run), after one unmeasured run of each that warms the page cache. Each
// run gives the wall time, the CPU time (user + sys) and the peak memory
// (VmHWM, from wait4) of the process; a program that times itself prints
// "<seconds> <items>", and then its own figure counts. The benchmarks of
// bench/ that measure inside one process put each run's figures on lines
// "@row ..." (see benchutil.h), which are collected the same way.
//
// The table gives, per measurement: our median, the peer's median, and the
// ratio ours / peer of each run as min / median / max (below 1 we are
// faster, or smaller), over that many runs.
//
// --entries is the size of the folder that ls and the lister list (default
// 100,000), --big the folder of the whole-process lister (1,000,000),
// --stats the number of stat jobs (10,000), --size the file that get,
// copy and copytree read (1024 MiB). --only runs the named groups (--list names them).
// The groups completion and dirsize make folders of their own (100,000
// entries; 100 folders of 1,000 files).

#include "benchutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <utility>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
using VeskBench::fail;

// What one run of a program took.
struct Usage {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
    QByteArray output;
};

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Program {
    Program(QStringList argv = {}, QStringList environment = {}, bool readOutput = false)
        : argv(std::move(argv))
        , environment(std::move(environment))
        , readOutput(readOutput)
    {
    }

    QStringList argv;
    // NAME=value pairs set in the child only.
    QStringList environment;
    // Its standard output is read (self-timed programs, table rows);
    // otherwise it goes to the null device, as a user's would to a file.
    bool readOutput = false;
};

Usage run(const Program &program)
{
    int pipeFds[2] = {-1, -1};
    if (program.readOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail("cannot make a pipe");
    }
    std::vector<QByteArray> args;
    for (const QString &arg : program.argv) {
        args.push_back(QFile::encodeName(arg));
    }
    std::vector<char *> argv;
    for (QByteArray &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> env;
    for (const QString &pair : program.environment) {
        env.push_back(pair.toLocal8Bit());
    }

    const double start = now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("cannot fork");
    }
    if (pid == 0) {
        for (QByteArray &pair : env) {
            ::putenv(pair.data());
        }
        const int out = program.readOutput ? pipeFds[1] : ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "bench_table: cannot run %s\n", argv[0]);
        ::_exit(127);
    }
    Usage usage;
    if (program.readOutput) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
            if (count < 0 && errno != EINTR) {
                break;
            }
            if (count > 0) {
                usage.output.append(buffer, int(count));
            }
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    rusage resources{};
    while (::wait4(pid, &status, 0, &resources) < 0 && errno == EINTR) {
    }
    usage.wall = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(QStringLiteral("%1 failed").arg(program.argv.join(QLatin1Char(' '))));
    }
    const auto seconds = [](const timeval &tv) {
        return tv.tv_sec + tv.tv_usec / 1e6;
    };
    usage.cpu = seconds(resources.ru_utime) + seconds(resources.ru_stime);
    usage.peakMiB = resources.ru_maxrss / 1024.0;
    return usage;
}

// The samples of one row of the table.
struct Row {
    QString measurement;
    QString unit;
    QVector<double> ours;
    QVector<double> peer;
};

class Table
{
public:
    void add(const QString &measurement, const QString &unit, double ours, double peer)
    {
        auto it = m_index.constFind(measurement);
        if (it == m_index.cend()) {
            it = m_index.insert(measurement, m_rows.size());
            m_rows.append({measurement, unit, {}, {}});
        }
        Row &row = m_rows[*it];
        row.ours.append(ours);
        row.peer.append(peer);
    }

    // Takes the "@row" lines of a benchmark's output.
    void addRows(const QByteArray &output)
    {
        for (const QByteArray &line : output.split('\n')) {
            if (!line.startsWith("@row\t")) {
                continue;
            }
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 5) {
                fail("a benchmark printed a broken row");
            }
            add(QString::fromUtf8(fields.at(1)), QString::fromUtf8(fields.at(2)), fields.at(3).toDouble(), fields.at(4).toDouble());
        }
    }

    void print() const
    {
        int width = 11;
        for (const Row &row : m_rows) {
            width = std::max(width, int(row.measurement.size()));
        }
        std::printf("\n%-*s %12s %12s   %-24s %s\n", width, "measurement", "ours", "peer", "ratio min / median / max", "runs");
        for (const Row &row : m_rows) {
            QVector<double> ratios;
            for (int i = 0; i < row.ours.size(); ++i) {
                if (row.peer.at(i) > 0) {
                    ratios.append(row.ours.at(i) / row.peer.at(i));
                }
            }
            std::sort(ratios.begin(), ratios.end());
            const QByteArray ratio = ratios.isEmpty()
                ? QByteArray("-")
                : QStringLiteral("%1 / %2 / %3").arg(ratios.first(), 0, 'f', 2).arg(median(ratios), 0, 'f', 2).arg(ratios.last(), 0, 'f', 2).toLatin1();
            std::printf("%-*s %12s %12s   %-24s %d\n",
                        width,
                        qPrintable(row.measurement),
                        format(median(row.ours), row.unit).constData(),
                        format(median(row.peer), row.unit).constData(),
                        ratio.constData(),
                        int(row.ours.size()));
        }
        std::fflush(stdout);
    }

private:
    static double median(QVector<double> values)
    {
        if (values.isEmpty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        const int n = values.size();
        return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    }

    static QByteArray format(double value, const QString &unit)
    {
        if (unit == QLatin1String("s") || unit == QLatin1String("s cpu")) {
            const QString suffix = unit == QLatin1String("s") ? QString() : QStringLiteral(" cpu");
            if (value < 1) {
                return (QString::number(value * 1000, 'f', 1) + QStringLiteral(" ms") + suffix).toLatin1();
            }
            return (QString::number(value, 'f', 3) + QStringLiteral(" s") + suffix).toLatin1();
        }
        return (QString::number(value, 'f', value < 100 ? 1 : 0) + QLatin1Char(' ') + unit).toLatin1();
    }

    QVector<Row> m_rows;
    QHash<QString, int> m_index;
};

enum Figure { WallTime, CpuTime, PeakMemory, OwnTime };

// The seconds a self-timed program printed first; its item count must be
// @p items when that is not negative.
double ownTime(const Usage &usage, long long items)
{
    const QList<QByteArray> fields = usage.output.trimmed().split(' ');
    bool ok = false;
    const double seconds = fields.value(0).toDouble(&ok);
    if (!ok || (items >= 0 && fields.value(1).toLongLong() != items)) {
        fail(QStringLiteral("a program gave an unexpected answer: %1").arg(QString::fromLocal8Bit(usage.output.trimmed())));
    }
    return seconds;
}

struct Comparison {
    Comparison(QString measurement,
               Program ours,
               Program peer,
               QVector<QPair<Figure, QString>> figures,
               long long items = -1,
               std::function<void()> before = {})
        : measurement(std::move(measurement))
        , ours(std::move(ours))
        , peer(std::move(peer))
        , figures(std::move(figures))
        , items(items)
        , before(std::move(before))
    {
    }

    QString measurement;
    Program ours;
    Program peer;
    // The rows this comparison gives, each named with its suffix.
    QVector<QPair<Figure, QString>> figures;
    // The item count of self-timed programs, or -1.
    long long items = -1;
    // Run before every run of either side (removing a copy, say).
    std::function<void()> before;
};

void compare(Table &table, int runs, const Comparison &c)
{
    std::fprintf(stderr, "  %s\n", qPrintable(c.measurement));
    const auto once = [&](const Program &program) {
        if (c.before) {
            c.before();
        }
        return run(program);
    };
    once(c.ours);
    once(c.peer);
    for (int i = 0; i < runs; ++i) {
        Usage ours;
        Usage peer;
        if (i % 2) {
            peer = once(c.peer);
            ours = once(c.ours);
        } else {
            ours = once(c.ours);
            peer = once(c.peer);
        }
        for (const auto &figure : c.figures) {
            const QString name = c.measurement + figure.second;
            switch (figure.first) {
            case WallTime:
                table.add(name, QStringLiteral("s"), ours.wall, peer.wall);
                break;
            case CpuTime:
                table.add(name, QStringLiteral("s cpu"), ours.cpu, peer.cpu);
                break;
            case PeakMemory:
                table.add(name, QStringLiteral("MiB"), ours.peakMiB, peer.peakMiB);
                break;
            case OwnTime:
                table.add(name, QStringLiteral("s"), ownTime(ours, c.items), ownTime(peer, c.items));
                break;
            }
        }
    }
}

// A benchmark of bench/ that measures inside its process, run once; its
// rows go into the table.
void benchmark(Table &table, const QString &what, const Program &program)
{
    std::fprintf(stderr, "  %s\n", qPrintable(what));
    Program withRows = program;
    withRows.readOutput = true;
    withRows.environment.append(QStringLiteral("VESK_BENCH_TABLE=1"));
    table.addRows(run(withRows).output);
}

QString number(long long n)
{
    // 100,000 as the table writes it.
    QString text = QString::number(n);
    for (int i = text.size() - 3; i > 0; i -= 3) {
        text.insert(i, QLatin1Char(','));
    }
    return text;
}

bool onPath(const char *program)
{
    return std::system(qPrintable(QStringLiteral("command -v %1 >/dev/null 2>&1").arg(QLatin1String(program)))) == 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    QString base = QDir::tempPath();
    int entries = 100000;
    int big = 1000000;
    int stats = 10000;
    qint64 sizeMiB = 1024;
    QStringList only;
    const QStringList groups{QStringLiteral("ls"),
                             QStringLiteral("stat"),
                             QStringLiteral("statjobs"),
                             QStringLiteral("lister"),
                             QStringLiteral("get"),
                             QStringLiteral("copy"),
                             QStringLiteral("copytree"),
                             QStringLiteral("jobs"),
                             QStringLiteral("fileworker"),
                             QStringLiteral("completion"),
                             QStringLiteral("dirsize")};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--folder") && hasValue) {
            base = args.at(++i);
        } else if (arg == QLatin1String("--entries") && hasValue) {
            entries = args.at(++i).toInt();
        } else if (arg == QLatin1String("--big") && hasValue) {
            big = args.at(++i).toInt();
        } else if (arg == QLatin1String("--stats") && hasValue) {
            stats = args.at(++i).toInt();
        } else if (arg == QLatin1String("--size") && hasValue) {
            sizeMiB = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--only") && hasValue) {
            only = args.at(++i).split(QLatin1Char(','));
        } else if (arg == QLatin1String("--list")) {
            std::printf("%s\n", qPrintable(groups.join(QLatin1Char(' '))));
            return 0;
        } else {
            std::fprintf(stderr,
                         "Usage: %s [--runs N] [--folder DIR] [--entries N] [--big N] [--stats N] [--size MIB] [--only GROUP,...] [--list]\n",
                         argv[0]);
            return 2;
        }
    }
    if (runs <= 0 || entries <= 0 || big <= 0 || stats <= 0 || stats > entries || sizeMiB <= 0) {
        fail("the counts must be positive, with no more stats than entries");
    }
    for (const QString &group : qAsConst(only)) {
        if (!groups.contains(group)) {
            fail(QStringLiteral("no group %1 (there are: %2)").arg(group, groups.join(QLatin1Char(' '))));
        }
    }
    const auto wanted = [&](const char *group) {
        return only.isEmpty() || only.contains(QLatin1String(group));
    };

    QTemporaryDir root(base + QStringLiteral("/bench_table-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    // The programs find the worker plug-ins and the runtime folder here.
    qputenv("QT_PLUGIN_PATH", VESK_BENCH_PLUGINDIR);
    const QString vesk = QStringLiteral(VESK_BENCH_VESK);
    const QString runsText = QString::number(runs);
    const QStringList inProcess{QStringLiteral("VESK_ENABLE_WORKER_THREADS=0")};
    Table table;

    QString folder;
    if (wanted("ls") || wanted("statjobs") || wanted("lister")) {
        std::fprintf(stderr, "Making %d files...\n", entries);
        folder = VeskBench::makeFolderOfFiles(root, entries);
    }
    const QString entriesText = number(entries);

    if (wanted("ls")) {
        Comparison names{QStringLiteral("vesk ls, %1 entries").arg(entriesText), {{vesk, QStringLiteral("ls"), folder}}, {{QStringLiteral("ls"), folder}},
                         {{WallTime, QString()}}};
        compare(table, runs, names);
        Comparison longForm{QStringLiteral("vesk ls -l, %1 entries").arg(entriesText),
                            {{vesk, QStringLiteral("ls"), QStringLiteral("-l"), folder}},
                            {{QStringLiteral("ls"), QStringLiteral("-l"), folder}},
                            {{WallTime, QString()}, {PeakMemory, QStringLiteral(", peak memory")}}};
        compare(table, runs, longForm);
    }

    if (wanted("stat")) {
        const QString file = root.filePath(QStringLiteral("stat-me"));
        QFile touch(file);
        if (!touch.open(QIODevice::WriteOnly) || touch.write("x") != 1) {
            fail("cannot write the file to stat");
        }
        touch.close();
        if (onPath("gio")) {
            Comparison stat{QStringLiteral("vesk stat FILE, whole process, threads"), {{vesk, QStringLiteral("stat"), file}},
                            {{QStringLiteral("gio"), QStringLiteral("info"), file}}, {{WallTime, QString()}, {CpuTime, QStringLiteral(", CPU")}}};
            compare(table, runs, stat);
        } else {
            std::fprintf(stderr, "  gio is not installed: the stat row is left out\n");
        }
    }

#ifdef VESK_BENCH_HAVE_GIO
    if (wanted("statjobs")) {
        const QString statCount = QString::number(stats);
        const QString statText = number(stats);
        Comparison serial{QStringLiteral("%1 stat jobs one after another, threads, whole process").arg(statText),
                          {{QStringLiteral(VESK_BENCH_STATLIST), QStringLiteral("--run"), QStringLiteral("serial"), QStringLiteral("--in"), folder,
                            QStringLiteral("--stats"), statCount}},
                          {{QStringLiteral(VESK_BENCH_STATLIST_PEER), QStringLiteral("stat-serial"), folder, statCount}},
                          {{CpuTime, QStringLiteral(", CPU")}, {WallTime, QString()}}};
        compare(table, runs, serial);
        Comparison parallel{QStringLiteral("%1 stat jobs created at once, threads").arg(statText),
                            {{QStringLiteral(VESK_BENCH_STATLIST), QStringLiteral("--run"), QStringLiteral("parallel"), QStringLiteral("--in"), folder,
                              QStringLiteral("--stats"), statCount},
                             {},
                             true},
                            {{QStringLiteral(VESK_BENCH_STATLIST_PEER), QStringLiteral("stat-parallel"), folder, statCount}, {}, true},
                            {{OwnTime, QString()}, {CpuTime, QStringLiteral(", CPU")}},
                            stats};
        compare(table, runs, parallel);
    }

    if (wanted("lister")) {
        benchmark(table,
                  QStringLiteral("ZCoreDirLister, %1 items").arg(entriesText),
                  {{QStringLiteral(VESK_BENCH_DIRLISTER), QStringLiteral("--in"), folder, QStringLiteral("--runs"), runsText}});
        std::fprintf(stderr, "Making %d files...\n", big);
        const QString million = VeskBench::makeFolderOfFiles(root, big, QStringLiteral("big"));
        Comparison whole{QStringLiteral("lister process, %1 items").arg(number(big)),
                         {{QStringLiteral(VESK_BENCH_DIRLISTER), QStringLiteral("--run"), million}},
                         {{QStringLiteral(VESK_BENCH_DIRLISTER_PEER), million}},
                         {{WallTime, QString()}, {PeakMemory, QStringLiteral(", peak memory")}}};
        // A run of both sides takes seconds; three runs show the ratio.
        compare(table, std::min(runs, 3), whole);
        QDir(million).removeRecursively();
    }
#endif

    if (wanted("get") || wanted("copy")) {
        std::fprintf(stderr, "Writing %lld MiB...\n", sizeMiB);
        const QString source = root.filePath(QStringLiteral("big.bin"));
        if (!VeskBench::writeRandomFile(source, sizeMiB)) {
            fail("cannot write the file to read");
        }
        const QString size = QStringLiteral("%1 MiB").arg(sizeMiB);
        if (wanted("get")) {
            const Program cat{{QStringLiteral("cat"), source}};
            compare(table, runs, {QStringLiteral("get of %1 (vesk cat), threads").arg(size), {{vesk, QStringLiteral("cat"), source}}, cat, {{WallTime, QString()}}});
            compare(table,
                    runs,
                    {QStringLiteral("get of %1 (vesk cat), worker in veskslave5").arg(size), {{vesk, QStringLiteral("cat"), source}, inProcess}, cat, {{WallTime, QString()}}});
        }
        // The copy that must fall back to reading and writing: from a
        // memory file system onto the disk.
        const QString memory = QStringLiteral("/dev/shm");
        if (wanted("copy") && QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()) {
            QTemporaryDir shm(memory + QStringLiteral("/bench_table-XXXXXX"));
            const QString inMemory = shm.filePath(QStringLiteral("big.bin"));
            if (!shm.isValid() || !QFile::copy(source, inMemory)) {
                fail("cannot put the file into /dev/shm");
            }
            const QString dest = root.filePath(QStringLiteral("copy.bin"));
            const auto clean = [dest] {
                QFile::remove(dest);
                ::sync();
            };
            compare(table,
                    runs,
                    {QStringLiteral("copy of %1 from tmpfs onto the disk (vesk cp)").arg(size),
                     {{vesk, QStringLiteral("cp"), inMemory, dest}},
                     {{QStringLiteral("cp"), inMemory, dest}},
                     {{WallTime, QString()}},
                     -1,
                     clean});
            compare(table,
                    runs,
                    {QStringLiteral("copy of %1 on the disk (vesk cp)").arg(size),
                     {{vesk, QStringLiteral("cp"), source, dest}},
                     {{QStringLiteral("cp"), source, dest}},
                     {{WallTime, QString()}},
                     -1,
                     clean});
            QFile::remove(dest);
        }
        QFile::remove(source);
    }

#ifdef VESK_BENCH_HAVE_GIO
    if (wanted("copytree")) {
        // Copy jobs of a tree of 10,000 files of 4 KiB and of one large
        // file, beside cp and the GIO peer.
        benchmark(table,
                  QStringLiteral("copy jobs"),
                  {{QStringLiteral(VESK_BENCH_COPY), QStringLiteral("--folder"), root.path(), QStringLiteral("--big"), QString::number(sizeMiB),
                    QStringLiteral("--runs"), QString::number(std::min(runs, 3))}});
    }
#endif

    if (wanted("jobs")) {
        benchmark(table, QStringLiteral("one-command jobs"), {{QStringLiteral(VESK_BENCH_JOBS), QStringLiteral("--folder"), root.path(), QStringLiteral("--runs"), runsText}});
    }
    if (wanted("fileworker")) {
        benchmark(table,
                  QStringLiteral("the file worker alone"),
                  {{QStringLiteral(VESK_BENCH_FILEWORKER), QStringLiteral("--folder"), root.path(), QStringLiteral("--size"), QStringLiteral("256"),
                    QStringLiteral("--entries"), QString::number(entries), QStringLiteral("--runs"), runsText, QStringLiteral("--details"), QStringLiteral("31")}});
    }

    if (wanted("completion")) {
        benchmark(table,
                  QStringLiteral("URL completion"),
                  {{QStringLiteral(VESK_BENCH_COMPLETION), QStringLiteral("--folder"), root.path(), QStringLiteral("--runs"), runsText}});
    }
    if (wanted("dirsize")) {
        benchmark(table,
                  QStringLiteral("folder-size job"),
                  {{QStringLiteral(VESK_BENCH_DIRSIZE), QStringLiteral("--folder"), root.path(), QStringLiteral("--runs"), runsText}});
    }

    table.print();
    return 0;
}
