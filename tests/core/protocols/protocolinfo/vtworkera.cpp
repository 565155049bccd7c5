#include <QObject>

// Only the metadata of this plug-in is ever read.
class VtWorkerA : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vesk.test.ProtocolInfoWorker" FILE "vtworkera.json")
};

#include "vtworkera.moc"
