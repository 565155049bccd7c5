#include "workerthread_p.h"

#include "slavebase.h"
#include "veskcoredebug.h"
#include "workerbase.h"
#include "workerfactory.h"

#include <QMutexLocker>

#include <memory>

namespace Vesk
{
WorkerThread::WorkerThread(QObject *parent, WorkerFactory *factory, const QByteArray &appSocket)
    : QThread(parent)
    , m_factory(factory)
    , m_appSocket(appSocket)
{
}

WorkerThread::~WorkerThread()
{
    wait();
}

void WorkerThread::abort()
{
    QMutexLocker locker(&m_workerMutex);
    if (m_worker) {
        m_worker->exit();
    }
}

void WorkerThread::run()
{
    qCDebug(VESK_CORE_LOG) << QThread::currentThreadId() << "Creating threaded worker";

    // Built here, so that the worker's channel and socket belong to this thread.
    std::unique_ptr<WorkerBase> realWorker;
    std::unique_ptr<SlaveBase> slaveWorker;
    SlaveBase *base = nullptr;
    if (auto *realFactory = qobject_cast<RealWorkerFactory *>(m_factory)) {
        realWorker = realFactory->createRealWorker(QByteArray(), m_appSocket);
        base = realWorker ? realWorker->slaveBase() : nullptr;
    } else if (m_factory) {
        slaveWorker = m_factory->createWorker(QByteArray(), m_appSocket);
        base = slaveWorker.get();
    }
    if (!base) {
        qCWarning(VESK_CORE_LOG) << "The worker plug-in made no worker";
        return;
    }

    // From now on a lost link ends the loop, never the application.
    base->setRunInThread(true);

    {
        QMutexLocker locker(&m_workerMutex);
        m_worker = base;
    }

    base->dispatchLoop();

    {
        QMutexLocker locker(&m_workerMutex);
        m_worker = nullptr;
    }
    // The worker goes with its unique pointer, on this thread.
}
}
