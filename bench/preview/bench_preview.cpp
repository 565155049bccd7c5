// bench_preview: previews of generated 1920x1080 JPEG photos at 128
// pixels through Vesk::PreviewJob (stat, thumbnail worker with the image
// thumbnailer, cache write), first with an empty cache and again with the
// full one, beside a C peer on GdkPixbuf (scaled load and PNG save) on
// the same files in the same run.
//
//   bench_preview [--count N] [--runs N]
//
// The photos and the cache share one temporary file system, so the cache
// is allowed without asking the storage library. Prints previews per
// second and the ratios to the peer; the aim is a cold pass at 0.7x the
// peer's rate or better, and a warm pass at 5x or better.

#include "benchutil.h"
#include "previewjob.h"
#include "zfileitem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
using VeskBench::fail;

// Something like a photo: gradients and shapes, so that the JPEG files
// have a photo's size and decoding cost; each file differs a little.
QImage photo(int index)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1080);
    sky.setColorAt(0, QColor::fromHsv((index * 7) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((index * 7 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(index + 1));
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(random.bounded(1920), random.bounded(1080)), random.bounded(20, 300), random.bounded(20, 200));
    }
    return image;
}

double previewAll(const ZFileItemList &items, int *delivered)
{
    QElapsedTimer clock;
    clock.start();
    Vesk::PreviewJob *job = Vesk::filePreview(items, 128, 128);
    int count = 0;
    QObject::connect(job, &Vesk::PreviewJob::gotPreview, [&count] {
        ++count;
    });
    job->exec();
    *delivered = count;
    return clock.nsecsElapsed() / 1e9;
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/bench_preview-XXXXXX"));
    if (!root.isValid()) {
        fail("cannot make the temporary folder");
    }
    // Our cache and the photos on one file system, away from the user's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    QGuiApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));
    qputenv("QT_PLUGIN_PATH", VESK_BENCH_PLUGINDIR);

    int count = 1000;
    int runs = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count") && i + 1 < args.size()) {
            count = args.at(++i).toInt();
        } else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = args.at(++i).toInt();
        } else {
            std::fprintf(stderr, "Usage: %s [--count N] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (count <= 0 || runs <= 0) {
        fail("the count and the number of runs must be positive");
    }
    VeskBench::ensureRuntimeFolder(root);

    const QString photos = root.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    ZFileItemList items;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = photos + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(85);
        if (!writer.write(photo(i))) {
            fail("cannot write the photos");
        }
        items.append(ZFileItem(QUrl::fromLocalFile(path), QStringLiteral("image/jpeg")));
        paths.append(path);
    }
    std::printf("%d photos of 1920x1080 to previews of 128 pixels, best of %d runs\n", count, runs);

    const QString peerOut = root.filePath(QStringLiteral("peer"));
    QDir().mkpath(peerOut);
    const QString thumbnails = root.filePath(QStringLiteral("cache/thumbnails"));
    // Workers and the page cache warm, so that the passes compare work.
    int delivered = 0;
    previewAll(ZFileItemList{items.first()}, &delivered);

    double cold = 1e30;
    double warm = 1e30;
    double peer = 1e30;
    for (int run = 0; run < runs; ++run) {
        QDir(thumbnails).removeRecursively();
        cold = qMin(cold, previewAll(items, &delivered));
        if (delivered != count) {
            fail(QStringLiteral("the cold pass made %1 previews of %2").arg(delivered).arg(count));
        }
        warm = qMin(warm, previewAll(items, &delivered));
        if (delivered != count) {
            fail(QStringLiteral("the warm pass made %1 previews of %2").arg(delivered).arg(count));
        }
        QByteArray output;
        VeskBench::runProgram(QStringLiteral(VESK_BENCH_PIXBUF_PEER), QStringList{QStringLiteral("128"), peerOut} + paths, &output);
        const QList<QByteArray> fields = output.trimmed().split(' ');
        if (fields.size() != 2 || fields.at(1).toInt() != count) {
            fail("the GdkPixbuf peer failed");
        }
        peer = qMin(peer, fields.at(0).toDouble());
    }

    const double peerRate = count / peer;
    std::printf("%-44s %10.1f previews/s\n", "GdkPixbuf peer (scaled load, PNG save)", peerRate);
    std::printf("%-44s %10.1f previews/s  %5.2fx the peer\n", "PreviewJob, empty cache", count / cold, (count / cold) / peerRate);
    std::printf("%-44s %10.1f previews/s  %5.2fx the peer\n", "PreviewJob, full cache", count / warm, (count / warm) / peerRate);
    return 0;
}
