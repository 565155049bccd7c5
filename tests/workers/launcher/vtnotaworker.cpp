#include <QObject>

// A valid plug-in whose root object offers no worker.
class VtNotAWorker : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vesk.test.NotAWorker")
};

#include "vtnotaworker.moc"
