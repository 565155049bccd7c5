// The root object of the "file" worker plug-in.

#include "fileworker.h"
#include "workerfactory.h"

#include <memory>

class FileWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "file.json")

public:
    explicit FileWorkerFactory(QObject *parent = nullptr)
        : Vesk::RealWorkerFactory(parent)
    {
    }

    // Keeps no state: workers are made on any thread, several at a time.
    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<FileWorker>(poolSocket, appSocket);
    }
};

#include "fileworkerfactory.moc"
