// bench_delete: a tree of many empty files in many folders deleted with
// Vesk::del, beside rm -r and GIO (g_file_delete over an enumeration), each
// on a fresh copy of the same tree in the same run.
//
//   bench_delete [--folder DIR] [--folders N] [--files N] [--runs N]
//
// The tree (default 100 folders of 100 files) goes below a new temporary
// folder in DIR (default: the system's temporary folder); making it is not
// timed. Two ways through the job are measured: the tree's one URL (the
// "file" worker removes the folders with their contents), and every file
// and folder as a URL of its own, as a file manager deletes a selection
// (each removed in the job's I/O thread, classified without a worker).
// Every figure is the best of --runs runs (default 3).

#include "benchutil.h"
#include "deletejob.h"
#include "resolvelocalurls.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using VeskBench::best;
using VeskBench::fail;

struct Shape {
    int folders = 100;
    int files = 100;

    int items() const
    {
        return folders * files + folders + 1;
    }
};

void checkGone(const QString &path)
{
    if (QFileInfo::exists(path)) {
        fail(QStringLiteral("%1 is still there").arg(path));
    }
}

// The tree's URLs as a file manager would pass a selection of all of it:
// the folders before what they hold.
QList<QUrl> urlsOf(const QString &path, const Shape &shape)
{
    QList<QUrl> urls{QUrl::fromLocalFile(path)};
    for (int i = 0; i < shape.folders; ++i) {
        urls.append(QUrl::fromLocalFile(path + QStringLiteral("/d%1").arg(i)));
    }
    for (int i = 0; i < shape.folders; ++i) {
        for (int j = 0; j < shape.files; ++j) {
            urls.append(QUrl::fromLocalFile(path + QStringLiteral("/d%1/f%2").arg(i).arg(j)));
        }
    }
    return urls;
}

double deleteOnce(const QString &path, const Shape &shape, bool eachItem)
{
    VeskBench::makeTree(path, shape.folders, shape.files);
    const QList<QUrl> urls = eachItem ? urlsOf(path, shape) : QList<QUrl>{QUrl::fromLocalFile(path)};
    vesk_resolve_local_urls = !eachItem;
    QElapsedTimer timer;
    timer.start();
    Vesk::DeleteJob *job = Vesk::del(urls, Vesk::HideProgress);
    if (!job->exec()) {
        fail(QStringLiteral("the delete job failed: %1").arg(job->errorString()));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    vesk_resolve_local_urls = true;
    checkGone(path);
    return seconds;
}

double rmOnce(const QString &path, const Shape &shape)
{
    VeskBench::makeTree(path, shape.folders, shape.files);
    const double seconds = VeskBench::runProgram(QStringLiteral("rm"), {QStringLiteral("-r"), path});
    checkGone(path);
    return seconds;
}

double gioOnce(const QString &program, const QString &path, const Shape &shape)
{
    VeskBench::makeTree(path, shape.folders, shape.files);
    QByteArray output;
    VeskBench::runProgram(program, {path}, &output);
    const QList<QByteArray> fields = output.trimmed().split(' ');
    if (fields.size() != 2 || fields.at(1).toLongLong() != shape.items()) {
        fail("the GIO peer gave an unexpected answer");
    }
    checkGone(path);
    return fields.at(0).toDouble();
}

void report(const char *what, double seconds, double rm, double gio)
{
    // Above 1 means slower than the peer.
    std::printf("  %-44s %8.3f s   %5.2fx rm -r   %5.2fx gio\n", what, seconds, seconds / rm, seconds / gio);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));

    VeskBench::TreeArguments defaults;
    defaults.files = 100;
    const VeskBench::TreeArguments options = VeskBench::parseTreeArguments(app.arguments(), defaults);
    const QString base = options.base;
    Shape shape;
    shape.folders = options.folders;
    shape.files = options.files;
    const int runs = options.runs;

    QTemporaryDir root(base + QStringLiteral("/bench_delete-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    const QString tree = root.filePath(QStringLiteral("tree"));
    const QString gio = QStringLiteral(VESK_BENCH_GIO_PEER);

    std::printf("Deleting %d files in %d folders, best of %d runs\n", shape.folders * shape.files, shape.folders, runs);
    // Warm the worker, the page cache and the peers.
    deleteOnce(tree, shape, false);
    rmOnce(tree, shape);
    gioOnce(gio, tree, shape);

    const double rm = best(runs, [&] {
        return rmOnce(tree, shape);
    });
    const double peer = best(runs, [&] {
        return gioOnce(gio, tree, shape);
    });
    const double whole = best(runs, [&] {
        return deleteOnce(tree, shape, false);
    });
    const double each = best(runs, [&] {
        return deleteOnce(tree, shape, true);
    });

    std::printf("  %-44s %8.3f s\n", "rm -r", rm);
    std::printf("  %-44s %8.3f s\n", "gio", peer);
    report("Vesk::del, the tree's URL", whole, rm, peer);
    report("Vesk::del, every item's URL", each, rm, peer);
    std::printf("  target: Vesk::del within 1.50x of rm -r\n");
    return 0;
}
