/*
 * Creates a folder through a worker command and follows redirections. workerRedirection() only
 * records and announces the new URL; the command is sent again from slotFinished(), once the
 * worker is done with the current one.
 */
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

void MkdirJobPrivate::workerRedirection(const QUrl &url)
{
    Q_Q(MkdirJob);
    // A refused URL is neither stored nor announced, so slotFinished() cannot follow it.
    if (!admitRedirection(url, FailRefusedRedirection)) {
        return;
    }
    m_redirectTo = url;
    Q_EMIT q->redirection(q, m_redirectTo);
}

MkdirJob::MkdirJob(MkdirJobPrivate &dd)
    : SimpleJob(dd)
{
}

MkdirJob::~MkdirJob() = default;

void MkdirJob::slotFinished()
{
    Q_D(MkdirJob);
    const auto reportPermanent = [this, d]() {
        Q_EMIT permanentRedirection(this, d->m_url, d->m_redirectTo);
    };
    // The folder is made at the new place with the permissions asked for here.
    const auto packArguments = [d](const QUrl &url) {
        // Unpacking the original arguments and replacing just the URL carries the permissions over
        // to the new command.
        WorkerProtocol::MkdirArgs args;
        WorkerProtocol::unpack(d->m_packedArgs, args);
        args.url = url;
        return WorkerProtocol::pack(args);
    };
    // True means the job goes on at the new URL, so the base class must not finish it yet.
    if (d->followRedirection(&d->m_redirectTo, reportPermanent, packArguments)) {
        return;
    }
    SimpleJob::slotFinished();
}

MkdirJob *mkdir(const QUrl &url, int permissions)
{
    WorkerProtocol::MkdirArgs args;
    args.url = url;
    args.permissions = permissions;
    return MkdirJobPrivate::newJob(url, CMD_MKDIR, WorkerProtocol::pack(args));
}
}
