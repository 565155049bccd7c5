#ifndef VESK_BENCHUTIL_H
#define VESK_BENCHUTIL_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QTemporaryDir;

// What every benchmark does around its measurements: failing loudly,
// keeping the best of some runs, giving workers a runtime folder, writing
// a large file and timing a peer program.
namespace VeskBench
{
// Prints "<program>: <what>" and ends the benchmark with exit code 1.
[[noreturn]] void fail(const char *what);
[[noreturn]] void fail(const QString &what);

// The smallest figure @p once gives in @p runs tries.
double best(int runs, const std::function<double()> &once);

// Worker sockets live in the runtime folder; a bare shell may have none.
// Then one is made in @p root, and goes with it.
void ensureRuntimeFolder(const QTemporaryDir &root);

// Makes the folder @p name in @p root with @p entries empty files "f0",
// "f1", ...; returns its path, or fails the benchmark.
QString makeFolderOfFiles(const QTemporaryDir &root, int entries, const QString &name = QStringLiteral("many"));

// Makes the tree @p path: @p folders folders "d0", "d1", ... of @p files
// files "f0", "f1", ... each, the file j of folder i holding contents(i, j)
// (empty files without @p contents); fails the benchmark when it cannot.
void makeTree(const QString &path, int folders, int files,
              const std::function<QByteArray(int folder, int file)> &contents = {});

// The command line of a benchmark over a tree: "--folder DIR" (where the
// tree is made), "--folders N", "--files N" (a folder) and "--runs N",
// over the defaults given. A wrong one prints the usage and exits with 2;
// counts that are not positive fail the benchmark.
struct TreeArguments {
    QString base;
    int folders = 100;
    int files = 100;
    int runs = 3;
};
TreeArguments parseTreeArguments(const QStringList &arguments, TreeArguments defaults);

// Writes @p sizeMiB MiB of data that no layer could shortcut (a cheap
// pseudo-random pattern) to @p path; false when it could not.
bool writeRandomFile(const QString &path, qint64 sizeMiB);

// Runs @p program to its end and answers the seconds it took; it fails the
// benchmark when the program does. Its output goes to @p output, or to the
// null device when that is null.
double runProgram(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

// Whether the benchmark runs for scripts/bench, which collects every run's
// figures into one table (VESK_BENCH_TABLE is set).
bool forTable();

// For the table: one run's figure of a measurement, ours beside the peer's,
// as a line "@row<TAB>measurement<TAB>unit<TAB>ours<TAB>peer" on standard
// output. Does nothing outside a table run.
void row(const QString &measurement, const char *unit, double ours, double peer);

struct Pair {
    double ours = 0;
    double peer = 0;
};

// Measures @p ours and @p peer @p runs times each, taking turns (the peer
// goes first in every other run, so that neither always finds the other's
// leftovers), puts each run into the table as @p measurement, and answers
// the best figure of each side.
Pair compare(const QString &measurement, const char *unit, int runs, const std::function<double()> &ours, const std::function<double()> &peer);
}

#endif
