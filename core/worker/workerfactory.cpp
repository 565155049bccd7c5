/*
 * Supplies the constructors and destructors of the plug-in factories and closes the SlaveBase
 * route of a RealWorkerFactory, which logs a critical message and returns null.
 */
#include "workerfactory.h"

#include "slavebase.h"
#include "veskcoredebug.h"
#include "workerbase.h"

using namespace Vesk;

WorkerFactory::WorkerFactory(QObject *parent)
    : QObject(parent)
{
}

WorkerFactory::~WorkerFactory() = default;

RealWorkerFactory::RealWorkerFactory(QObject *parent)
    : WorkerFactory(parent)
{
}

RealWorkerFactory::~RealWorkerFactory() = default;

std::unique_ptr<SlaveBase> RealWorkerFactory::createWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
{
    // Both socket names are ignored because no worker is built here.
    Q_UNUSED(poolSocket);
    Q_UNUSED(appSocket);
    qCCritical(VESK_CORE_LOG) << "createWorker() called on a RealWorkerFactory; its workers come from createRealWorker()";
    return nullptr;
}
