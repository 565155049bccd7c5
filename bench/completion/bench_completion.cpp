// Completing "DIR/1" in a folder of 100,000 entries as a location field in
// popup mode does: the time to the first proposals (the initial wait
// included), to all matches, and for the next keystroke "DIR/12", which the
// listing already made serves; beside bash's "compgen -f" for each text.
//
//   bench_completion [--folder DIR] [--runs N]
//
// The folder goes below a new temporary folder in DIR (default: the
// system's temporary folder). Each run puts its own figures into the table
// of scripts/bench, ours beside the peer's of the same run, the two sides
// taking turns; the summary gives the best of --runs runs (default 5).

#include "benchutil.h"

#include <zurlcompletion.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
struct Figures {
    double first = 0;
    double all = 0;
    double cached = 0;
    int matches = 0;
    int cachedMatches = 0;
};

Figures completeOnce(const QString &dir)
{
    Figures figures;
    ZUrlCompletion completion;
    completion.setCompletionMode(ZCompletion::CompletionPopup);
    QEventLoop loop;
    QStringList last;
    QObject::connect(&completion, &ZCompletion::matches, &loop, [&](const QStringList &matches) {
        last = matches;
        if (!completion.isRunning()) {
            loop.quit();
        }
    });
    QElapsedTimer timer;
    timer.start();
    completion.makeCompletion(dir + QStringLiteral("/1"));
    figures.first = timer.nsecsElapsed() / 1e9;
    if (completion.isRunning()) {
        loop.exec();
    }
    figures.all = timer.nsecsElapsed() / 1e9;
    figures.matches = last.size();
    timer.restart();
    completion.makeCompletion(dir + QStringLiteral("/12"));
    figures.cached = timer.nsecsElapsed() / 1e9;
    figures.cachedMatches = last.size();
    return figures;
}

double compgen(const QString &text, int *count)
{
    QByteArray output;
    const double seconds = VeskBench::runProgram(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("compgen -f -- \"$0\""), text}, &output);
    *count = output.count('\n');
    return seconds;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));
    QString base = QDir::tempPath();
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--folder") && hasValue) {
            base = args.at(++i);
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else {
            std::fprintf(stderr, "Usage: %s [--folder DIR] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (runs <= 0) {
        VeskBench::fail("the number of runs must be positive");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty()) {
        VeskBench::fail("bash is needed for the peer");
    }
    QTemporaryDir root(base + QStringLiteral("/bench_completion-XXXXXX"));
    if (!root.isValid()) {
        VeskBench::fail("cannot make the temporary folder");
    }
    VeskBench::ensureRuntimeFolder(root);
    const QString dir = root.filePath(QStringLiteral("many"));
    if (!QDir().mkpath(dir)) {
        VeskBench::fail("cannot make the folder");
    }
    for (int i = 0; i < 100000; ++i) {
        QFile file(dir + QLatin1Char('/') + QString::number(i));
        if (!file.open(QIODevice::WriteOnly)) {
            VeskBench::fail("cannot make the entries");
        }
    }
    Figures best;
    best.first = best.all = best.cached = 1e9;
    double peerFirst = 1e9;
    double peerCached = 1e9;
    int peerCount = 0;
    int peerCachedCount = 0;
    for (int run = 0; run < runs; ++run) {
        Figures figures;
        double peer = 0;
        double peerNext = 0;
        const auto peerRun = [&] {
            peer = compgen(dir + QStringLiteral("/1"), &peerCount);
            peerNext = compgen(dir + QStringLiteral("/12"), &peerCachedCount);
        };
        // The peer goes first in every other run, so that neither side
        // always finds the other's leftovers in the caches.
        if (run % 2) {
            peerRun();
            figures = completeOnce(dir);
        } else {
            figures = completeOnce(dir);
            peerRun();
        }
        best.first = qMin(best.first, figures.first);
        best.all = qMin(best.all, figures.all);
        best.cached = qMin(best.cached, figures.cached);
        best.matches = figures.matches;
        best.cachedMatches = figures.cachedMatches;
        peerFirst = qMin(peerFirst, peer);
        peerCached = qMin(peerCached, peerNext);
        // compgen has no first proposals before all of them: its one
        // figure is what the user waits for either way.
        VeskBench::row(QStringLiteral("completion: first proposals of DIR/1"), "s", figures.first, peer);
        VeskBench::row(QStringLiteral("completion: all matches of DIR/1"), "s", figures.all, peer);
        VeskBench::row(QStringLiteral("completion: DIR/12 from the listing"), "s", figures.cached, peerNext);
    }
    std::printf("completion in 100000 entries, best of %d\n", runs);
    std::printf("  DIR/1  first proposals  %8.3f s\n", best.first);
    std::printf("  DIR/1  all %6d matches %8.3f s   compgen -f: %8.3f s (%d)  ratio %.2f\n", best.matches, best.all, peerFirst, peerCount,
                best.all / peerFirst);
    std::printf("  DIR/12 cached           %8.3f s   compgen -f: %8.3f s (%d)  ratio %.2f\n", best.cached, peerCached, peerCachedCount,
                best.cached / peerCached);
    return 0;
}
