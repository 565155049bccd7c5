/*
 * Stands in for worker processes so that scheduler tests can run without any. The factory hands
 * the scheduler FakeSlave objects, whose send() records commands instead of passing them on, and
 * the tests then play the replies by calling finish(), fail() or die(). Jobs are logged per worker
 * and also in one common list, which shows the order of starts across workers. SchedulerSuite sets
 * up and clears this state around each test.
 */
#include "fakeslave.h"

#include "simplejob.h"
#include "simplejob_p.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerconfig.h"
#include "workerprotocol_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStandardPaths>

namespace SchedulerTest
{
FakeSlave::FakeSlave(const QString &protocol)
    : Vesk::Slave(*new Vesk::SlavePrivate(protocol), nullptr)
{
}

FakeSlave::~FakeSlave() = default;

namespace
{
QList<QUrl> s_startLog;

// The listed codes are set-up and control commands that may be sent while a job is attached. Any
// code not listed counts as the start of a job, so a new set-up command has to be added here or it
// will fill the start log.
bool isJobCommand(int cmd)
{
    switch (cmd) {
    case Vesk::CMD_CONFIG:
    case Vesk::CMD_SET_HOST:
    case Vesk::CMD_META_DATA:
    case Vesk::CMD_SET_SUB_URL:
    case Vesk::CMD_OPEN_CONNECTION:
    case Vesk::CMD_CLOSE:
    case Vesk::MSG_PRIVILEGE_OPERATION:
        return false;
    default:
        return true;
    }
}
}

QList<QUrl> &startLog()
{
    return s_startLog;
}

void FakeSlave::send(int cmd, const QByteArray &data)
{
    if (isJobCommand(cmd) && job()) {
        jobs.append(job());
        s_startLog.append(job()->url());
        if (autoFinish) {
            // The call is queued so that the job's start returns before finished() is emitted; a
            // direct call would end the job while it is still inside send(). With this as context,
            // the call is dropped if the worker is deleted first.
            QMetaObject::invokeMethod(
                this,
                [this]() {
                    finish();
                },
                Qt::QueuedConnection);
        }
    }
    sent.append({cmd, data});
}

void FakeSlave::suspend()
{
    isSuspended = true;
}

void FakeSlave::resume()
{
    isSuspended = false;
}

bool FakeSlave::suspended()
{
    return isSuspended;
}

QList<int> FakeSlave::sentCodes() const
{
    QList<int> codes;
    for (const Sent &s : sent) {
        codes.append(s.cmd);
    }
    return codes;
}

QList<Vesk::MetaData> FakeSlave::configs() const
{
    QList<Vesk::MetaData> result;
    for (const Sent &s : sent) {
        if (s.cmd == Vesk::CMD_CONFIG) {
            Vesk::MetaData config;
            Vesk::WorkerProtocol::unpackMetaData(s.data, config);
            result.append(config);
        }
    }
    return result;
}

QList<Vesk::WorkerProtocol::SetHostArgs> FakeSlave::hosts() const
{
    QList<Vesk::WorkerProtocol::SetHostArgs> result;
    for (const Sent &s : sent) {
        if (s.cmd == Vesk::CMD_SET_HOST) {
            Vesk::WorkerProtocol::SetHostArgs args;
            Vesk::WorkerProtocol::unpack(s.data, args);
            result.append(args);
        }
    }
    return result;
}

void FakeSlave::finish()
{
    // A receiver of the signal may give up its reference to this worker. The extra reference keeps
    // the object alive until the emission has returned; fail() and die() do the same.
    ref();
    Q_EMIT finished();
    deref();
}

void FakeSlave::fail(int code, const QString &text)
{
    ref();
    Q_EMIT error(code, text);
    deref();
}

void FakeSlave::die()
{
    ref();
    record()->reportDeath(this);
    deref();
}

FakeFactory::FakeFactory()
{
    // The function captures this, so the destructor replaces it with an empty one before the
    // factory goes.
    Vesk::SchedulerPrivate::setSlaveFactory([this](const QString &protocol, const QUrl &, int &error, QString &errorText) -> Vesk::Slave * {
        ++requests;
        if (failNext || failAlways) {
            failNext = false;
            error = failError;
            errorText = failText;
            return nullptr;
        }
        auto *slave = new FakeSlave(protocol);
        slave->autoFinish = autoFinish;
        made.append(slave);
        return slave;
    });
}

FakeFactory::~FakeFactory()
{
    Vesk::SchedulerPrivate::setSlaveFactory({});
}

int FakeFactory::aliveCount() const
{
    int count = 0;
    for (const QPointer<FakeSlave> &slave : made) {
        // An entry may be null because the worker is deleted, or still point to one that has died
        // but awaits deletion. Neither counts.
        if (slave && slave->isAlive()) {
            ++count;
        }
    }
    return count;
}

bool writeProtocolFile(const QString &name, int maxInstances, int maxInstancesPerHost, const QByteArray &extra)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5/") + name + QLatin1String(".protocol");
    const QByteArray contents = "[Protocol]\nprotocol=" + name.toUtf8() + "\nexec=vesk_" + name.toUtf8()
        + "\ninput=none\noutput=filesystem\nClass=:internet\nmaxInstances=" + QByteArray::number(maxInstances)
        + "\nmaxInstancesPerHost=" + QByteArray::number(maxInstancesPerHost) + "\n" + extra;
    return VeskTest::writeFile(path, contents);
}

Vesk::ProtoQueue *queue(const QString &protocol)
{
    Vesk::SchedulerPrivate *scheduler = Vesk::SchedulerPrivate::existing();
    return scheduler ? scheduler->existingProtoQ(protocol) : nullptr;
}

QList<QUrl> startedUrls(const FakeSlave *slave, int cmd)
{
    QList<QUrl> urls;
    for (const Sent &s : slave->sent) {
        if (s.cmd == cmd) {
            QUrl url;
            // Just the first value of the data is read, so cmd must be a command whose arguments
            // begin with a URL.
            QDataStream stream(s.data);
            stream >> url;
            urls.append(url);
        }
    }
    return urls;
}

void SchedulerSuite::setUpTest()
{
    m_factory.reset(new FakeFactory);
    startLog().clear();
}

// The order matters. Jobs end while their scheduler still exists, then the scheduler goes, then
// pending deferred deletions are carried out so that none runs during the next test. The factory
// goes last, after anything that could still ask it for a worker.
void SchedulerSuite::tearDownTest()
{
    for (const QPointer<Vesk::SimpleJob> &job : qAsConst(m_jobs)) {
        if (job) {
            job->kill(ZJob::Quietly);
            delete job.data();
        }
    }
    m_jobs.clear();
    Vesk::SchedulerPrivate::destroyThreadScheduler();
    Vesk::WorkerConfig::self()->reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_factory.reset();
}

Vesk::SimpleJob *SchedulerSuite::track(Vesk::SimpleJob *job)
{
    // Without auto-deletion the job belongs to the suite, and tearDownTest() deletes it. The list
    // holds guarded pointers, so a job that is already gone is skipped there.
    job->setAutoDelete(false);
    m_jobs.append(job);
    return job;
}

FakeSlave *SchedulerSuite::workerOf(Vesk::SimpleJob *job)
{
    // The cast relies on the installed factory, which makes nothing but FakeSlaves. A job that has
    // no worker gives null.
    return static_cast<FakeSlave *>(Vesk::SimpleJobPrivate::get(job)->m_slave.data());
}
}
