/*
 * Hooks a worker's resume offer up to the job at start and re-emits it with the job itself, so
 * receivers know who asks.
 */
#include "directcopyjob_p.h"

#include "commands.h"
#include "jobuidelegatefactory.h"
#include "slave.h"

namespace Vesk
{
DirectCopyJob::DirectCopyJob(const QUrl &workerUrl, const QByteArray &packedArgs)
    : SimpleJob(*new DirectCopyJobPrivate(workerUrl, CMD_COPY, packedArgs))
{
    setUiDelegate(createDefaultJobUiDelegate());
}

DirectCopyJob::~DirectCopyJob() = default;

void DirectCopyJob::slotCanResume(Vesk::filesize_t offset)
{
    Q_EMIT canResume(this, offset);
}

void DirectCopyJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(DirectCopyJob);
    // Connected before the base class starts the command, so that an early offer is not missed.
    connectWorker(slave, &SlaveInterface::canResume, q, &DirectCopyJob::slotCanResume);
    SimpleJobPrivate::startOnWorker(slave);
}
}
