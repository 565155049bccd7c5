// The root object of the "http" worker plug-in. Applications run it in a
// veskslave5 process of its own.

#include "httpworker.h"
#include "workerfactory.h"

#include <memory>

class HttpWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "http.json")

public:
    explicit HttpWorkerFactory(QObject *parent = nullptr)
        : Vesk::RealWorkerFactory(parent)
    {
    }

    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<HttpWorker>(poolSocket, appSocket);
    }
};

#include "httpworkerfactory.moc"
