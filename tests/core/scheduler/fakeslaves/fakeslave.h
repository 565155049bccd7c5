#ifndef FAKESLAVE_H
#define FAKESLAVE_H

#include "metadata.h"
#include "scheduler_p.h"
#include "slave.h"
#include "slave_p.h"
#include "workerprotocol_p.h"

#include <QByteArray>
#include <QObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace Vesk
{
class SimpleJob;
}

/**
 * Fixtures for the scheduler suites: worker handles that run no worker
 * but record what they are sent, a factory that hands them to the
 * scheduler, and protocols with the limits the suites need.
 */
namespace SchedulerTest
{
/** One command sent to a fake worker. */
struct Sent {
    int cmd = 0;
    QByteArray data;
};

/**
 * A worker handle without a worker. What the scheduler and the jobs send
 * is kept; replies and death are played by hand.
 */
class FakeSlave : public Vesk::Slave
{
public:
    explicit FakeSlave(const QString &protocol);
    ~FakeSlave() override;

    void send(int cmd, const QByteArray &data = QByteArray()) override;
    void suspend() override;
    void resume() override;
    bool suspended() override;

    Vesk::SlavePrivate *record() const
    {
        return static_cast<Vesk::SlavePrivate *>(d_ptr.get());
    }

    /** Codes of what was sent, in order. */
    QList<int> sentCodes() const;
    /** The configurations sent, in order. */
    QList<Vesk::MetaData> configs() const;
    /** The hosts sent, in order. */
    QList<Vesk::WorkerProtocol::SetHostArgs> hosts() const;
    void clearSent()
    {
        sent.clear();
    }

    /** Answers the running command as finished. */
    void finish();
    /** Answers the running command with an error. */
    void fail(int code, const QString &text);
    /** Dies as a worker whose link breaks. */
    void die();

    QList<Sent> sent;
    bool isSuspended = false;
    /** Answers every job's command as finished, on the next turn of the event loop. */
    bool autoFinish = false;
    /** The jobs this worker was given, in order. */
    QList<QPointer<Vesk::SimpleJob>> jobs;
};

/**
 * Installs a worker factory that makes FakeSlaves, for as long as it
 * lives. With failNext set, creation fails once with @p failError.
 */
class FakeFactory
{
public:
    FakeFactory();
    ~FakeFactory();

    /** Every worker made so far, in order; entries turn null as workers go. */
    QList<QPointer<FakeSlave>> made;
    /** Number of workers asked for, made or not. */
    int requests = 0;
    bool failNext = false;
    bool failAlways = false;
    /** Makes workers that finish every job by themselves. */
    bool autoFinish = false;
    int failError = 0;
    QString failText;

    FakeSlave *last() const
    {
        return made.isEmpty() ? nullptr : made.last().data();
    }
    /** The workers still alive. */
    int aliveCount() const;
};

/**
 * The base of the scheduler suites: each test gets a fresh fake factory and
 * a fresh thread scheduler, and the jobs a test keeps are ended after it, so
 * that no worker or queue leaks from one test into the next.
 */
class SchedulerSuite : public QObject
{
    Q_OBJECT

protected:
    /** Call from the suite's init(). */
    void setUpTest();
    /** Call from the suite's cleanup(). */
    void tearDownTest();

    /** Keeps @p job after its result, so that the test can read it. */
    Vesk::SimpleJob *track(Vesk::SimpleJob *job);

    /** The fake worker currently serving @p job. */
    static FakeSlave *workerOf(Vesk::SimpleJob *job);

    std::unique_ptr<FakeFactory> m_factory;
    QList<QPointer<Vesk::SimpleJob>> m_jobs;
};

/** Writes a ".protocol" file for @p name; call before protocol information is first read. */
bool writeProtocolFile(const QString &name, int maxInstances, int maxInstancesPerHost, const QByteArray &extra = QByteArray());

/** The calling thread's queue for @p protocol, or null. */
Vesk::ProtoQueue *queue(const QString &protocol);

/** The URLs of the commands @p cmd sent to @p slave. */
QList<QUrl> startedUrls(const FakeSlave *slave, int cmd);

/** The URL of every job that any fake worker started, in order; the suites clear it. */
QList<QUrl> &startLog();
}

#endif
