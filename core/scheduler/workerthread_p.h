#ifndef VESK_WORKERTHREAD_P_H
#define VESK_WORKERTHREAD_P_H

#include "veskcore_export.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

namespace Vesk
{
class SlaveBase;
class WorkerFactory;

/**
 * Runs one worker of a plug-in's factory inside the application: the
 * worker is built on this thread, serves its dispatch loop here over
 * the same socket protocol as a worker process, and is deleted here.
 *
 * The thread belongs to the worker handle, which starts it and deletes
 * it; deleting waits for the loop to end, which it does once the handle
 * has closed its end of the link or abort() has been called and the
 * current command is done.
 */
class VESKCORE_TESTS_EXPORT WorkerThread : public QThread
{
    Q_OBJECT

public:
    /** @p factory stays the plug-in loader's; @p appSocket is the handle's address. */
    WorkerThread(QObject *parent, WorkerFactory *factory, const QByteArray &appSocket);
    /** Waits until the worker's loop has ended. */
    ~WorkerThread() override;

    /** Asks the running worker to leave its loop after the current command; nothing before it runs. */
    void abort();

protected:
    void run() override;

private:
    WorkerFactory *const m_factory;
    const QByteArray m_appSocket;
    QMutex m_workerMutex;
    SlaveBase *m_worker = nullptr;
};
}

#endif
