// bench_dirsize: the size of a tree of many small files with
// Vesk::directorySize, beside "du -sb" on the same tree in the same run.
//
//   bench_dirsize [--folder DIR] [--folders N] [--files N] [--runs N]
//
// The tree (default 100 folders of 1,000 files, a few bytes each) goes
// below a new temporary folder in DIR (default: the system's temporary
// folder); making it is not timed. Both sides must arrive at the same
// number of bytes. Every figure is the best of --runs runs (default 3),
// the two sides taking turns.

#include "benchutil.h"
#include "directorysizejob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using VeskBench::fail;

struct Shape {
    int folders = 100;
    int files = 1000;
};

double sizeOnce(const QString &path, Vesk::filesize_t *bytes)
{
    QElapsedTimer timer;
    timer.start();
    Vesk::DirectorySizeJob *job = Vesk::directorySize(QUrl::fromLocalFile(path));
    job->setAutoDelete(false);
    if (!job->exec()) {
        fail(QStringLiteral("the folder-size job failed: %1").arg(job->errorString()));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    *bytes = job->totalSize();
    delete job;
    return seconds;
}

double duOnce(const QString &path, Vesk::filesize_t *bytes)
{
    QByteArray output;
    const double seconds = VeskBench::runProgram(QStringLiteral("du"), {QStringLiteral("-sb"), path}, &output);
    bool ok = false;
    *bytes = output.left(output.indexOf('\t')).toULongLong(&ok);
    if (!ok) {
        fail("du -sb gave an unexpected answer");
    }
    return seconds;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));

    VeskBench::TreeArguments defaults;
    defaults.files = 1000;
    const VeskBench::TreeArguments options = VeskBench::parseTreeArguments(app.arguments(), defaults);
    const QString base = options.base;
    Shape shape;
    shape.folders = options.folders;
    shape.files = options.files;
    const int runs = options.runs;

    QTemporaryDir root(base + QStringLiteral("/bench_dirsize-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    const QString tree = root.filePath(QStringLiteral("tree"));
    // Sizes that differ, so that a lost or doubled entry shows.
    VeskBench::makeTree(tree, shape.folders, shape.files, [](int, int file) {
        return QByteArray(file % 17, 'x');
    });

    std::printf("Size of %d files in %d folders, best of %d runs\n", shape.folders * shape.files, shape.folders, runs);
    // Warm the worker, the page cache and the peer, and check that both
    // sides count the same bytes.
    Vesk::filesize_t ours = 0;
    Vesk::filesize_t theirs = 0;
    sizeOnce(tree, &ours);
    duOnce(tree, &theirs);
    if (ours != theirs) {
        fail(QStringLiteral("Vesk::directorySize counted %1 bytes, du -sb %2").arg(ours).arg(theirs));
    }

    const VeskBench::Pair pair = VeskBench::compare(
        QStringLiteral("directorySize of %1 files").arg(shape.folders * shape.files),
        "s",
        runs,
        [&] {
            return sizeOnce(tree, &ours);
        },
        [&] {
            return duOnce(tree, &theirs);
        });
    std::printf("  %-44s %8.3f s\n", "du -sb", pair.peer);
    // Above 1 means slower than the peer.
    std::printf("  %-44s %8.3f s   %5.2fx du -sb\n", "Vesk::directorySize", pair.ours, pair.ours / pair.peer);
    std::printf("  target: Vesk::directorySize within 2.00x of du -sb\n");
    return 0;
}
