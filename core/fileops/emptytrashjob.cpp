/*
 * Empties the trash by sending one special command to the worker behind the "trash:/" URL.
 * emptyTrash() packs the command's argument, and the resulting job runs as an ordinary SimpleJob.
 */
#include "emptytrashjob.h"

#include "commands.h"
#include "jobuidelegatefactory.h"
#include "simplejob_p.h"

#include <QDataStream>

namespace Vesk
{
class EmptyTrashJobPrivate : public SimpleJobPrivate
{
public:
    EmptyTrashJobPrivate(int command, const QByteArray &packedArgs)
        : SimpleJobPrivate(QUrl(QStringLiteral("trash:/")), command, packedArgs)
    {
    }

    static EmptyTrashJob *newJob(const QByteArray &packedArgs)
    {
        return new EmptyTrashJob(*new EmptyTrashJobPrivate(CMD_SPECIAL, packedArgs));
    }

    Q_DECLARE_PUBLIC(EmptyTrashJob)
};

EmptyTrashJob::EmptyTrashJob(EmptyTrashJobPrivate &dd)
    : SimpleJob(dd)
{
}

EmptyTrashJob::~EmptyTrashJob() = default;

void EmptyTrashJob::slotFinished()
{
    SimpleJob::slotFinished();
}

EmptyTrashJob *emptyTrash()
{
    QByteArray packedArgs;
    // The stream writes straight into packedArgs, which must be filled before newJob() receives
    // it.
    QDataStream stream(&packedArgs, QIODevice::WriteOnly);
    // The trash worker's sub-command for emptying.
    stream << qint32(1);
    EmptyTrashJob *job = EmptyTrashJobPrivate::newJob(packedArgs);
    job->setUiDelegate(createDefaultJobUiDelegate());
    return job;
}
}
