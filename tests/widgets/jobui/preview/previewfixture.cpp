#include "previewfixture.h"

#include "thumbnailcache_p.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace PreviewFixture
{
// The types get a comment but no file name patterns, so no name leads to them; a test names the
// type itself through localItem(). Failure ends the whole program, since later tests would fail
// for a misleading reason.
void registerTestMimeTypes()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/mime/packages");
    QDir().mkpath(folder);
    QByteArray xml = "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const char *type : {"application/x-vt-script", "application/x-vt-remote", "application/x-vt-nothing", "image/x-vt-nocache", "image/x-vt-big",
                             "image/x-vt-seq", "text/x-vt-text"}) {
        xml += QByteArray("<mime-type type=\"") + type + "\"><comment>vesk test</comment></mime-type>\n";
    }
    xml += "</mime-info>\n";
    QFile file(folder + QLatin1String("/vesktest-preview.xml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
        qFatal("cannot register the test MIME types");
    }
}

// Connects before it waits, because the signals arrive while qWaitFor() runs the event loop.
// Previews and failures go to separate lists; events keeps the order across both, for example
// "preview a" followed by "failed b". On a time-out error is still -1.
PreviewOutcome run(Vesk::PreviewJob *job, int timeout)
{
    PreviewOutcome outcome;
    QObject::connect(job, &Vesk::PreviewJob::gotPreview, [&outcome](const ZFileItem &item, const QPixmap &pixmap) {
        outcome.previews.append(PreviewOutcome::Preview{item, pixmap});
        outcome.events.append(QLatin1String("preview ") + item.url().fileName());
    });
    QObject::connect(job, &Vesk::PreviewJob::failed, [&outcome](const ZFileItem &item) {
        outcome.failures.append(item);
        outcome.events.append(QLatin1String("failed ") + item.url().fileName());
    });
    QObject::connect(job, &ZJob::result, [&outcome](ZJob *finished) {
        outcome.finished = true;
        outcome.error = finished->error();
    });
    // The callers check outcome.finished, which tells a timeout too.
    static_cast<void>(QTest::qWaitFor(
        [&outcome] {
            return outcome.finished;
        },
        timeout));
    return outcome;
}

ZFileItem localItem(const QString &path, const QString &mimeType)
{
    return ZFileItem(QUrl::fromLocalFile(path), mimeType);
}

bool writeScript(const QString &path, const QJsonObject &script)
{
    QFile file(path);
    // Truncate drops a longer script written earlier to the same path. Even an empty object is
    // written as some text, so a count of 0 or less means failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(script).toJson()) > 0;
}

QJsonObject pictureScript(int width, int height)
{
    // For 300 and 200 this is { "blocks": [ { "image": [300, 200] } ] }. With no "encoded" entry
    // the worker sends the picture in its QDataStream form.
    return QJsonObject{{QStringLiteral("blocks"), QJsonArray{QJsonObject{{QStringLiteral("image"), QJsonArray{width, height}}}}}};
}

QList<QJsonObject> requests(const QString &logPath)
{
    QList<QJsonObject> lines;
    QFile file(logPath);
    // A log that cannot be opened counts as no requests, which is also the case before the worker
    // has logged anything.
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // The newline after the last entry leaves an empty piece when the text is split; it parses
        // to an empty object and is dropped here. Two logged requests thus give three pieces and
        // two results.
        if (!object.isEmpty()) {
            lines.append(object);
        }
    }
    return lines;
}

QString cacheFileOf(const QString &path, const QString &folder)
{
    const QByteArray uri = Vesk::ThumbnailCache::sourceUri(QUrl::fromLocalFile(path));
    // Plain joining without separators: folder has to bring its own trailing slash, as in
    // "normal/". The name comes from the cache's own functions, so a test looks where the library
    // does. Nothing checks that the file exists.
    return Vesk::ThumbnailCache::rootPath() + folder + Vesk::ThumbnailCache::fileNameFor(uri);
}
}
