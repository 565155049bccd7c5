#include "slavebase.h"

#include <QObject>

// A worker plug-in without a factory: the launcher runs it through its
// plain entry point. Its stat() forgets its outcome on purpose.
class VtEntryWorkerPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vesk.test.EntryWorker")
};

namespace
{
class EntryWorker : public Vesk::SlaveBase
{
public:
    EntryWorker(const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket)
        : SlaveBase(protocol, poolSocket, appSocket)
    {
    }

    void stat(const QUrl &) override
    {
    }
};
}

extern "C" Q_DECL_EXPORT int vesk_worker_main(int argc, char **argv)
{
    if (argc != 4) {
        return 2;
    }
    EntryWorker worker(argv[1], argv[2], argv[3]);
    worker.dispatchLoop();
    return 0;
}

#include "vtentryworker.moc"
