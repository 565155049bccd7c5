// The root object of the "thumbnail" worker plug-in. The worker runs in a
// veskslave5 process of its own: thumbnailers parse files from anywhere,
// and a crash must not take the application with it.

#include "thumbnailworker.h"
#include "workerfactory.h"

#include <memory>

class ThumbnailWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "thumbnail.json")

public:
    explicit ThumbnailWorkerFactory(QObject *parent = nullptr)
        : Vesk::RealWorkerFactory(parent)
    {
    }

    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<ThumbnailWorker>(poolSocket, appSocket);
    }
};

#include "thumbnailworkerfactory.moc"
