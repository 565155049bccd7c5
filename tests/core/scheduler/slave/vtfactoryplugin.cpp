#include "vtslaveworker.h"
#include "workerfactory.h"

// A worker plug-in whose root object is a (plain) worker factory.
class VtFactoryPlugin : public Vesk::WorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "vtfactoryplugin.json")

public:
    std::unique_ptr<Vesk::SlaveBase> createWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<VtSlaveWorker>(poolSocket, appSocket);
    }
};

#include "vtfactoryplugin.moc"
