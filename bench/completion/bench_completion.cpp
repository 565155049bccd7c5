// Completing "DIR/1" in a folder of 100,000 entries as a location field in
// popup mode does: the time to the first proposals (the initial wait
// included), to all matches, and for the next keystroke "DIR/12", which the
// listing already made serves; beside bash's "compgen -f" for each text.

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
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty()) {
        VeskBench::fail("bash is needed for the peer");
    }
    QTemporaryDir root;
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
    const int runs = 5;
    Figures best;
    best.first = best.all = best.cached = 1e9;
    double peerFirst = 1e9;
    double peerCached = 1e9;
    int peerCount = 0;
    int peerCachedCount = 0;
    for (int run = 0; run < runs; ++run) {
        const Figures figures = completeOnce(dir);
        best.first = qMin(best.first, figures.first);
        best.all = qMin(best.all, figures.all);
        best.cached = qMin(best.cached, figures.cached);
        best.matches = figures.matches;
        best.cachedMatches = figures.cachedMatches;
        peerFirst = qMin(peerFirst, compgen(dir + QStringLiteral("/1"), &peerCount));
        peerCached = qMin(peerCached, compgen(dir + QStringLiteral("/12"), &peerCachedCount));
        VeskBench::row(QStringLiteral("completion: all matches of DIR/1"), "s", figures.all, peerFirst);
        VeskBench::row(QStringLiteral("completion: DIR/12 from the listing"), "s", figures.cached, peerCached);
    }
    std::printf("completion in 100000 entries, best of %d\n", runs);
    std::printf("  DIR/1  first proposals  %8.3f s\n", best.first);
    std::printf("  DIR/1  all %6d matches %8.3f s   compgen -f: %8.3f s (%d)  ratio %.2f\n", best.matches, best.all, peerFirst, peerCount,
                best.all / peerFirst);
    std::printf("  DIR/12 cached           %8.3f s   compgen -f: %8.3f s (%d)  ratio %.2f\n", best.cached, peerCached, peerCachedCount,
                best.cached / peerCached);
    return 0;
}
