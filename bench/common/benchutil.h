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

// Makes the folder "many" in @p root with @p entries empty files "f0",
// "f1", ...; returns its path, or fails the benchmark.
QString makeFolderOfFiles(const QTemporaryDir &root, int entries);

// Writes @p sizeMiB MiB of data that no layer could shortcut (a cheap
// pseudo-random pattern) to @p path; false when it could not.
bool writeRandomFile(const QString &path, qint64 sizeMiB);

// Runs @p program to its end and answers the seconds it took; it fails the
// benchmark when the program does. Its output goes to @p output, or to the
// null device when that is null.
double runProgram(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
}

#endif
