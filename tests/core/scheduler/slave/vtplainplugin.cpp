#include "vtslaveworker.h"

#include <QObject>

// A worker plug-in whose root object is no worker factory: it can only
// run in the launcher, through its plain entry point.
class VtPlainPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "vtplainplugin.json")
};

extern "C" Q_DECL_EXPORT int vesk_worker_main(int argc, char **argv)
{
    if (argc != 4) {
        return 1;
    }
    VtSlaveWorker worker(argv[2], argv[3]);
    worker.dispatchLoop();
    return 0;
}

#include "vtplainplugin.moc"
