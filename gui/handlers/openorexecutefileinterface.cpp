/*
 * Supplies the answer for handlers that do not override the question: canceled() is emitted inside
 * the call, so callers must connect beforehand.
 */
#include "openorexecutefileinterface.h"

namespace Vesk
{
class OpenOrExecuteFileInterfacePrivate
{
};
}

Vesk::OpenOrExecuteFileInterface::OpenOrExecuteFileInterface(QObject *parent)
    : QObject(parent)
{
}

Vesk::OpenOrExecuteFileInterface::~OpenOrExecuteFileInterface()
{
    delete d;
}

void Vesk::OpenOrExecuteFileInterface::promptUserOpenOrExecute(ZJob *job, const QString &mimeType)
{
    Q_UNUSED(job)
    Q_UNUSED(mimeType)
    Q_EMIT canceled();
}
