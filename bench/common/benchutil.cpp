/*
 * Prepares the files and environment of a benchmark, reads its options, then times callbacks or
 * child processes and reduces their figures to the smallest. Setup errors mostly end the process
 * through fail(), so callers need not check results; writeRandomFile() instead hands the failure
 * back as false. A comparison passes the figures of each round to row() before folding them into
 * the minimum, so a table receives the single runs while the caller gets the best ones. The
 * runtime folder has to be set up before any process that should inherit it is started.
 */
#include "benchutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeskBench
{
void fail(const char *what)
{
    // The program's own name, known before any QCoreApplication is made.
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::exit(1);
}

void fail(const QString &what)
{
    // qPrintable() yields a const char *, which selects the other overload, so this does not call
    // itself.
    fail(qPrintable(what));
}

double best(int runs, const std::function<double()> &once)
{
    // Larger than any real figure, so the first run replaces it; with zero or negative runs it is
    // returned as it stands.
    double result = 1e300;
    for (int i = 0; i < runs; ++i) {
        result = std::min(result, once());
    }
    return result;
}

void ensureRuntimeFolder(const QTemporaryDir &root)
{
    // A variable that is set but empty counts as absent.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return;
    }
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    // Owner-only access (0700) is what the XDG rules demand of a runtime folder.
    if (!QDir().mkpath(runtime) || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail("cannot make the runtime folder");
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

QString makeFolderOfFiles(const QTemporaryDir &root, int entries, const QString &name)
{
    const QString folder = root.filePath(name);
    if (!QDir().mkpath(folder)) {
        fail("cannot make the folder");
    }
    const QByteArray folderPath = QFile::encodeName(folder);
    for (int i = 0; i < entries; ++i) {
        const QByteArray path = folderPath + "/f" + QByteArray::number(i);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail("cannot make the files");
        }
        ::close(fd);
    }
    return folder;
}

TreeArguments parseTreeArguments(const QStringList &arguments, TreeArguments defaults)
{
    TreeArguments result = defaults;
    if (result.base.isEmpty()) {
        result.base = QDir::tempPath();
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // An option given last has no value and falls through to the usage text: for "prog
        // --runs", i is 1 and 2 < 2 is false.
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--folder") && hasValue) {
            result.base = arguments.at(++i);
        } else if (arg == QLatin1String("--folders") && hasValue) {
            result.folders = arguments.at(++i).toInt();
        } else if (arg == QLatin1String("--files") && hasValue) {
            result.files = arguments.at(++i).toInt();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            result.runs = arguments.at(++i).toInt();
        } else {
            std::fprintf(stderr, "Usage: %s [--folder DIR] [--folders N] [--files N] [--runs N]\n", qPrintable(arguments.value(0)));
            std::exit(2);
        }
    }
    // toInt() gives 0 for text that is no number, so "--runs x" ends here. Zero files are allowed
    // and give a tree of empty folders.
    if (result.folders <= 0 || result.files < 0 || result.runs <= 0) {
        fail("the counts must be positive");
    }
    return result;
}

void makeTree(const QString &path, int folders, int files, const std::function<QByteArray(int folder, int file)> &contents)
{
    const QByteArray root = QFile::encodeName(path);
    // Unlike mkpath(), mkdir() fails when the folder exists or its parent is missing, so the tree
    // always starts out new.
    if (::mkdir(root.constData(), 0755) != 0) {
        fail("cannot make the tree");
    }
    for (int i = 0; i < folders; ++i) {
        const QByteArray folder = root + "/d" + QByteArray::number(i);
        if (::mkdir(folder.constData(), 0755) != 0) {
            fail("cannot make a folder of the tree");
        }
        for (int j = 0; j < files; ++j) {
            const QByteArray file = folder + "/f" + QByteArray::number(j);
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const QByteArray data = contents ? contents(i, j) : QByteArray();
            // The order matters: a failed open skips the write, and a short write counts as
            // failure. Empty data passes, as 0 bytes written equals size 0. close() is checked too
            // because some file systems report write errors only then.
            if (fd < 0 || ::write(fd, data.constData(), size_t(data.size())) != data.size() || ::close(fd) != 0) {
                fail("cannot make a file of the tree");
            }
        }
    }
}

bool writeRandomFile(const QString &path, qint64 sizeMiB)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The state must not be zero, since the shifts and XORs below would then yield zeros forever.
    // It carries on from block to block, so the blocks differ, and the fixed start gives the same
    // data each time.
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (qint64 i = 0; i < sizeMiB; ++i) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (int w = 0; w < block.size() / 8; ++w) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[w] = state;
        }
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

double runProgram(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!output) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // The -1 lifts the default 30 second limit. A program that could not start makes the wait
    // return false, and the exit code means something only after a normal exit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(program + QStringLiteral(" failed"));
    }
    // Taken before the output is fetched, so that copying is not counted; the program's start-up
    // is.
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return seconds;
}

bool forTable()
{
    // Read once, at the first call; later changes to the environment have no effect.
    static const bool table = !qEnvironmentVariableIsEmpty("VESK_BENCH_TABLE");
    return table;
}

void row(const QString &measurement, const char *unit, double ours, double peer)
{
    if (forTable()) {
        std::printf("@row\t%s\t%s\t%.9g\t%.9g\n", qPrintable(measurement), unit, ours, peer);
        // Output to a pipe is buffered in blocks; flushing hands over each row at once, so a later
        // crash cannot lose it.
        std::fflush(stdout);
    }
}

Pair compare(const QString &measurement, const char *unit, int runs, const std::function<double()> &ours, const std::function<double()> &peer)
{
    Pair result{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        Pair run;
        // Three runs go ours, peer; peer, ours; ours, peer.
        if (i % 2) {
            run.peer = peer();
            run.ours = ours();
        } else {
            run.ours = ours();
            run.peer = peer();
        }
        row(measurement, unit, run.ours, run.peer);
        result.ours = std::min(result.ours, run.ours);
        result.peer = std::min(result.peer, run.peer);
    }
    return result;
}
}
