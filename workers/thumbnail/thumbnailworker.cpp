/*
 * Answers a thumbnail request in one pass: get() parses it, finds the named plug-in among the
 * installed ones, takes or makes its creator, has the picture rendered and sends it as one block.
 * The plug-in list and the creators are kept in the worker between requests, so the search and the
 * loading are paid for once. Metadata about sequences is set before the data goes out.
 */
#include "thumbnailworker.h"

#include "thumbnailcreator.h"
#include "thumbnailrequest.h"
#include "zlibexec.h"
#include "zpluginfactory.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <algorithm>

using namespace Vesk;

ThumbnailWorker::ThumbnailWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
    : WorkerBase(QByteArrayLiteral("thumbnail"), poolSocket, appSocket)
{
}

ThumbnailWorker::~ThumbnailWorker()
{
    // The hash owns the creators; creatorFor() hands out plain pointers that callers must not
    // delete.
    qDeleteAll(m_creators);
}

ZPluginMetaData ThumbnailWorker::findThumbnailer(const QString &name)
{
    // The search runs on the first request only; a thumbnailer installed later is not seen by this
    // worker object.
    if (!m_thumbnailersRead) {
        m_thumbnailers = ZPluginMetaData::findPlugins(QStringLiteral("brix5/thumbcreator"));
        // Installed, the thumbnailers sit beside this plug-in's folder,
        // where Qt's search path may not look.
        const QString installed = ZLibexec::pathFromAddress(QStringLiteral("../thumbcreator"), reinterpret_cast<void *>(&parseThumbnailRequest));
        if (QDir::isAbsolutePath(installed) && QFileInfo(installed).isDir()) {
            for (const ZPluginMetaData &plugin : ZPluginMetaData::findPlugins(installed)) {
                const bool known = std::any_of(m_thumbnailers.cbegin(), m_thumbnailers.cend(), [&plugin](const ZPluginMetaData &other) {
                    return other.pluginId() == plugin.pluginId();
                });
                // The first plug-in found with an id wins, so one on the plug-in search path hides
                // one of the same id in the installed folder.
                if (!known) {
                    m_thumbnailers.append(plugin);
                }
            }
        }
        m_thumbnailersRead = true;
    }
    const bool isPath = name.contains(QLatin1Char('/'));
    // Canonical paths make links and ".." compare equal to the file they lead to. The result is
    // empty for a file that does not exist, and the test for that below keeps it from matching a
    // listed plug-in whose own path cannot be resolved.
    const QString canonical = isPath ? QFileInfo(name).canonicalFilePath() : QString();
    for (const ZPluginMetaData &plugin : qAsConst(m_thumbnailers)) {
        if (isPath) {
            if (!canonical.isEmpty() && QFileInfo(plugin.fileName()).canonicalFilePath() == canonical) {
                return plugin;
            }
        } else if (plugin.pluginId() == name || QFileInfo(plugin.fileName()).completeBaseName() == name
                   || QFileInfo(plugin.fileName()).fileName() == name) {
            return plugin;
        }
    }
    return ZPluginMetaData();
}

ThumbnailCreator *ThumbnailWorker::creatorFor(const ZPluginMetaData &plugin)
{
    const QString key = plugin.fileName();
    if (ThumbnailCreator *creator = m_creators.value(key)) {
        return creator;
    }
    ThumbnailCreator *creator = ZPluginFactory::instantiatePlugin<ThumbnailCreator>(plugin);
    // A failed load is not stored, so the next request for the plug-in tries again.
    if (creator) {
        m_creators.insert(key, creator);
    }
    return creator;
}

WorkerResult ThumbnailWorker::get(const QUrl &url)
{
    ThumbnailWorkerRequest request;
    int errorCode = 0;
    QString errorText;
    if (!parseThumbnailRequest(url, allMetaData(), &request, &errorCode, &errorText)) {
        return WorkerResult::fail(errorCode, errorText);
    }
    // Only a local source can be checked here; another URL is left to the thumbnailer that reads
    // it.
    if (request.source.isLocalFile() && !QFileInfo::exists(request.source.toLocalFile())) {
        return WorkerResult::fail(ERR_DOES_NOT_EXIST, request.source.toLocalFile());
    }

    const ZPluginMetaData plugin = findThumbnailer(request.plugin);
    if (!plugin.isValid()) {
        return WorkerResult::fail(ERR_INTERNAL, QStringLiteral("Unknown thumbnail plug-in: %1").arg(request.plugin));
    }
    ThumbnailCreator *creator = creatorFor(plugin);
    if (!creator) {
        return WorkerResult::fail(ERR_INTERNAL, QStringLiteral("Cannot load the thumbnail plug-in %1").arg(request.plugin));
    }

    const QSize target = request.targetSize();
    const ThumbnailResult result =
        creator->createThumbnail(ThumbnailRequest(request.source, target, request.mimeType, request.devicePixelRatio, request.sequenceIndex));
    QImage image = result.image();
    if (!result.isValid() || image.isNull()) {
        return WorkerResult::fail(ERR_CANNOT_READ, request.source.toDisplayString(QUrl::PreferLocalFile));
    }
    // A creator may hand back more than was asked for.
    if (image.width() > target.width() || image.height() > target.height()) {
        // Keeps the proportions: a 400x200 picture for a 256x256 target becomes 256x128. Smaller
        // pictures are not enlarged.
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    if (plugin.value(QStringLiteral("HandleSequences"), false)) {
        setMetaData(QStringLiteral("handlesSequences"), QStringLiteral("1"));
    }
    setMetaData(QStringLiteral("sequenceIndexWraparoundPoint"), QString::number(result.sequenceIndexWraparoundPoint()));

    mimeType(QStringLiteral("application/x-qt-image"));
    // The form QDataStream gives a QImage (a marker, then an image file),
    // written here with an uncompressed PNG: the block crosses a local
    // socket, and compressing it would be the largest cost of a preview.
    QByteArray block;
    {
        QBuffer buffer(&block);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        // The marker goes through the stream and the PNG straight to the same buffer, so the
        // stream must have written its four bytes before the image writer starts.
        stream << qint32(1);
        QImageWriter writer(&buffer, QByteArrayLiteral("png"));
        writer.setQuality(100);
        if (!writer.write(image)) {
            return WorkerResult::fail(ERR_INTERNAL, writer.errorString());
        }
    }
    data(block);
    return WorkerResult::pass();
}
