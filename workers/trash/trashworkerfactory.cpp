// The root object of the "trash" worker plug-in. The trash worker runs in
// a veskslave5 process of its own, never on a thread of the application.

#include "trashworker.h"
#include "workerfactory.h"

#include <memory>

class TrashWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "trash.json")

public:
    explicit TrashWorkerFactory(QObject *parent = nullptr)
        : Vesk::RealWorkerFactory(parent)
    {
    }

    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<TrashWorker>(poolSocket, appSocket);
    }
};

#include "trashworkerfactory.moc"
