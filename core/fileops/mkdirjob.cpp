#include "mkdirjob.h"
#include "mkdirjob_p.h"

#include "commands.h"
#include "jobuidelegatefactory.h"
#include "workerprotocol_p.h"

namespace Vesk
{
MkdirJob *MkdirJobPrivate::newJob(const QUrl &url, int command, const QByteArray &packedArgs)
{
    auto *job = new MkdirJob(*new MkdirJobPrivate(url, command, packedArgs));
    job->setUiDelegate(createDefaultJobUiDelegate());
    return job;
}

MkdirJob::MkdirJob(MkdirJobPrivate &dd)
    : SimpleJob(dd)
{
}

MkdirJob::~MkdirJob() = default;

MkdirJob *mkdir(const QUrl &url, int permissions)
{
    WorkerProtocol::MkdirArgs args;
    args.url = url;
    args.permissions = permissions;
    return MkdirJobPrivate::newJob(url, CMD_MKDIR, WorkerProtocol::pack(args));
}
}
