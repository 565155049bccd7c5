#ifndef VESK_WORKERFACTORY_H
#define VESK_WORKERFACTORY_H

#include "veskcore_export.h"

#include <QObject>

#include <memory>

namespace Vesk
{
class SlaveBase;
class WorkerBase;

/**
 * The root object of a worker plug-in that can run its worker on a thread
 * of the application, or in the worker launcher.
 *
 * One factory serves every worker made from its plug-in, possibly on
 * several threads at once, so creating a worker must be thread-safe.
 * The worker is built on the thread that will run its dispatch loop.
 */
class VESKCORE_EXPORT WorkerFactory : public QObject
{
    Q_OBJECT

public:
    explicit WorkerFactory(QObject *parent = nullptr);
    ~WorkerFactory() override;

    /**
     * A new worker that connects to the application at @p appSocket (a
     * "local:" URL); @p poolSocket is empty for workers that end when the
     * application lets them go.
     */
    virtual std::unique_ptr<SlaveBase> createWorker(const QByteArray &poolSocket, const QByteArray &appSocket) = 0;
};

/**
 * The factory of a plug-in whose worker derives from WorkerBase.
 */
class VESKCORE_EXPORT RealWorkerFactory : public WorkerFactory
{
    Q_OBJECT

public:
    explicit RealWorkerFactory(QObject *parent = nullptr);
    ~RealWorkerFactory() override;

    /** As createWorker(), for a worker built on WorkerBase. */
    virtual std::unique_ptr<WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) = 0;

private:
    // A WorkerBase owns the SlaveBase it runs on, so there is none to hand
    // out alone; hosts call createRealWorker() on this kind of factory.
    // Returns null.
    std::unique_ptr<SlaveBase> createWorker(const QByteArray &poolSocket, const QByteArray &appSocket) final;
};
}

#endif
