// bench_dirlister: a folder of many files listed through ZCoreDirLister,
// the first time (a list job through the "file" worker, items made and
// sorted, batches delivered) and again from the lister cache (the folder
// released and opened again, no job), timed beside GIO's asynchronous
// enumerator on the same folder in the same run.
//
//   bench_dirlister [--folder DIR] [--entries N] [--runs N] [--vesk-only]
//
// The files go into a new temporary folder below DIR (default: the system's
// temporary folder) and are removed at the end. Every figure is the best of
// --runs runs (default 3), all from the page cache: a first listing on each
// side warms it. The time runs from openUrl() to the lister's completed();
// before each first listing the folder is pushed out of the lister cache.
// What the heap grows by while a lister holds the folder, per item, is
// measured beside the GIO enumerator keeping every GFileInfo.
//
//   bench_dirlister --in FOLDER [--runs N]   the same on FOLDER as it is
//   bench_dirlister --run FOLDER             lists FOLDER once and ends,
//       as an application that shows a folder and quits; scripts/bench
//       times that as a whole process, freeing at exit included.

#include "benchutil.h"
#include "zcoredirlister.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <unistd.h>

namespace
{
using VeskBench::best;
using VeskBench::fail;

struct Listing {
    double seconds = 0;
    bool fromJob = false;
};

// One lister opens the folder and is deleted once it completed, so that the
// folder goes into the cache for the next one.
Listing listOnce(const QString &folder, int expected, bool reload)
{
    Listing result;
    auto *lister = new ZCoreDirLister;
    long long items = 0;
    bool done = false;
    bool failed = false;
    QObject::connect(lister, &ZCoreDirLister::itemsAdded, [&](const QUrl &, const ZFileItemList &batch) {
        items += batch.size();
    });
    QObject::connect(lister, qOverload<>(&ZCoreDirLister::completed), [&] {
        done = true;
    });
    QObject::connect(lister, qOverload<>(&ZCoreDirLister::canceled), [&] {
        done = true;
        failed = true;
    });
    QObject::connect(lister, &ZCoreDirLister::percent, [&] {
        result.fromJob = true;
    });
    QObject::connect(lister, &ZCoreDirLister::processedSize, [&] {
        result.fromJob = true;
    });

    QElapsedTimer timer;
    timer.start();
    lister->openUrl(QUrl::fromLocalFile(folder), reload ? ZCoreDirLister::Reload : ZCoreDirLister::NoFlags);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    result.seconds = timer.nsecsElapsed() / 1e9;
    delete lister;
    if (failed) {
        fail("the listing failed");
    }
    if (items != expected) {
        fail(QStringLiteral("%1 items instead of %2").arg(items).arg(expected));
    }
    return result;
}

// The bytes in use on the heap.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// What the heap grows by, per item, while a lister holds the folder it
// listed: items, their entries and whatever the cache keeps for them.
// @p evict pushes an earlier copy of the folder out of the cache first.
double bytesPerItem(const QString &folder, int expected, const std::function<void()> &evict)
{
    evict();
    auto *lister = new ZCoreDirLister;
    long long items = 0;
    bool done = false;
    QObject::connect(lister, &ZCoreDirLister::itemsAdded, [&](const QUrl &, const ZFileItemList &batch) {
        items += batch.size();
    });
    QObject::connect(lister, qOverload<>(&ZCoreDirLister::completed), [&] {
        done = true;
    });
    QObject::connect(lister, qOverload<>(&ZCoreDirLister::canceled), [&] {
        done = true;
    });
    const double before = heapInUse();
    lister->openUrl(QUrl::fromLocalFile(folder), ZCoreDirLister::NoFlags);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The finished job goes on the next turns.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    const double after = heapInUse();
    delete lister;
    if (items != expected) {
        fail(QStringLiteral("%1 items instead of %2").arg(items).arg(expected));
    }
    return (after - before) / expected;
}

struct GioListing {
    double seconds = 0;
    double bytesPerItem = 0;
};

GioListing gioListing(const QString &program, const QString &folder, int expected)
{
    QByteArray output;
    VeskBench::runProgram(program, {folder}, &output);
    const QList<QByteArray> fields = output.trimmed().split(' ');
    if (fields.size() != 3 || fields.at(1).toLongLong() != expected) {
        fail("the GIO peer gave an unexpected answer");
    }
    return {fields.at(0).toDouble(), fields.at(2).toDouble() / expected};
}

double gioOnce(const QString &program, const QString &folder, int expected)
{
    return gioListing(program, folder, expected).seconds;
}

void report(const char *what, int items, double seconds, double gio)
{
    if (gio <= 0) {
        std::printf("  %-34s %8.3f s %11.0f items/s\n", what, seconds, items / seconds);
        return;
    }
    // Above 1 means faster than GIO.
    std::printf("  %-34s %8.3f s %11.0f items/s   vs gio %.2fx\n", what, seconds, items / seconds, gio / seconds);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));

    QString base = QDir::tempPath();
    int entries = 100000;
    int runs = 3;
    bool veskOnly = false;
    QString existing;
    QString runOnce;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--folder") && hasValue) {
            base = args.at(++i);
        } else if (arg == QLatin1String("--entries") && hasValue) {
            entries = args.at(++i).toInt();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--vesk-only")) {
            veskOnly = true;
        } else if (arg == QLatin1String("--in") && hasValue) {
            existing = args.at(++i);
        } else if (arg == QLatin1String("--run") && hasValue) {
            runOnce = args.at(++i);
        } else {
            std::fprintf(stderr, "Usage: %s [--folder DIR] [--entries N] [--runs N] [--vesk-only]\n", argv[0]);
            std::fprintf(stderr, "       %s --in FOLDER [--runs N] [--vesk-only]\n       %s --run FOLDER\n", argv[0], argv[0]);
            return 2;
        }
    }
    if (entries <= 0 || runs <= 0) {
        fail("the counts must be positive");
    }

    if (!runOnce.isEmpty()) {
        // Only what an application does: one lister, one listing, the end.
        auto *lister = new ZCoreDirLister(&app);
        bool done = false;
        QObject::connect(lister, qOverload<>(&ZCoreDirLister::completed), [&] {
            done = true;
        });
        QObject::connect(lister, qOverload<>(&ZCoreDirLister::canceled), [&] {
            fail("the listing failed");
        });
        lister->openUrl(QUrl::fromLocalFile(runOnce));
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return lister->items().isEmpty() ? 1 : 0;
    }

    QTemporaryDir root(base + QStringLiteral("/bench_dirlister-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    if (!existing.isEmpty()) {
        entries = QDir(existing).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size();
    }
    const QString folder = existing.isEmpty() ? VeskBench::makeFolderOfFiles(root, entries) : existing;
    const QString gio = QStringLiteral(VESK_BENCH_GIO_PEER);

    std::printf("Folder %s with %d files, best of %d runs\n", folder.toLocal8Bit().constData(), entries, runs);
    // Warm the page cache, the worker and the GIO side.
    listOnce(folder, entries, true);
    if (!veskOnly) {
        gioOnce(gio, folder, entries);
    }

    // Ten other folders released after the big one push it out of the
    // cache, so that each first listing starts with nothing in memory and
    // does not pay for dropping the previous copy.
    QStringList small;
    for (int i = 0; i < 10; ++i) {
        small.append(root.filePath(QStringLiteral("empty%1").arg(i)));
        if (!QDir().mkpath(small.last())) {
            fail("cannot make the folders");
        }
    }
    const auto evict = [&] {
        for (const QString &other : qAsConst(small)) {
            listOnce(other, 0, false);
        }
    };

    const auto firstListing = [&] {
        evict();
        const Listing listing = listOnce(folder, entries, false);
        if (!listing.fromJob) {
            fail("a reload did not list the folder");
        }
        return listing.seconds;
    };
    const auto cachedListing = [&] {
        const Listing listing = listOnce(folder, entries, false);
        if (listing.fromJob) {
            fail("a cached folder was listed again");
        }
        return listing.seconds;
    };
    const auto peer = [&] {
        return gioOnce(gio, folder, entries);
    };
    const QString items = QStringLiteral("ZCoreDirLister, %1 items").arg(entries);
    if (veskOnly) {
        report("ZCoreDirLister, first listing", entries, best(runs, firstListing), 0);
        report("ZCoreDirLister, from the cache", entries, best(runs, cachedListing), 0);
        std::printf("  %-34s %8.0f bytes\n", "held per item", bytesPerItem(folder, entries, evict));
        return 0;
    }
    const VeskBench::Pair first = VeskBench::compare(items + QStringLiteral(", first listing"), "s", runs, firstListing, peer);
    const VeskBench::Pair cached = VeskBench::compare(items + QStringLiteral(", from the cache"), "s", runs, cachedListing, peer);
    double held = 1e300;
    double gioHeld = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double ours = bytesPerItem(folder, entries, evict);
        const double theirs = gioListing(gio, folder, entries).bytesPerItem;
        VeskBench::row(items + QStringLiteral(", memory per item"), "B", ours, theirs);
        held = std::min(held, ours);
        gioHeld = std::min(gioHeld, theirs);
    }

    report("ZCoreDirLister, first listing", entries, first.ours, first.peer);
    report("ZCoreDirLister, from the cache", entries, cached.ours, cached.peer);
    report("GIO enumerator", entries, std::min(first.peer, cached.peer), 0);
    std::printf("  %-34s %8.0f bytes   GIO %.0f bytes\n", "held per item", held, gioHeld);
    return 0;
}
