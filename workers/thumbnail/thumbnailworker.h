#ifndef THUMBNAILWORKER_H
#define THUMBNAILWORKER_H

#include "workerbase.h"

#include <QHash>
#include <QVector>

#include "zpluginmetadata.h"

namespace Vesk
{
class ThumbnailCreator;
}

/**
 * The worker of the "thumbnail" protocol: a get of "thumbnail:" + path
 * renders the picture of that file with the thumbnailer that the request
 * names and answers with one data block, a serialized QImage.
 *
 * Only the installed "brix5/thumbcreator" plug-ins are loaded: a request
 * that names any other file is refused, so a request cannot make the
 * worker run code of its choice.
 */
class ThumbnailWorker : public Vesk::WorkerBase
{
public:
    ThumbnailWorker(const QByteArray &poolSocket, const QByteArray &appSocket);
    ~ThumbnailWorker() override;

    Vesk::WorkerResult get(const QUrl &url) override;

private:
    /** The installed thumbnailer that @p name (a plug-in file, its base name or its id) names; invalid when none does. */
    ZPluginMetaData findThumbnailer(const QString &name);
    Vesk::ThumbnailCreator *creatorFor(const ZPluginMetaData &plugin);

    QVector<ZPluginMetaData> m_thumbnailers;
    bool m_thumbnailersRead = false;
    // Made once per plug-in; the worker process keeps them for later requests.
    QHash<QString, Vesk::ThumbnailCreator *> m_creators;
};

#endif
