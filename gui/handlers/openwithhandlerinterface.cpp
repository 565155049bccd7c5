/*
 * The base handler chooses no application: it ignores its arguments and emits canceled() before
 * promptUserForApplication() returns, so connections must already exist.
 */
#include "openwithhandlerinterface.h"

namespace Vesk
{
class OpenWithHandlerInterfacePrivate
{
};
}

Vesk::OpenWithHandlerInterface::OpenWithHandlerInterface(QObject *parent)
    : QObject(parent)
{
}

Vesk::OpenWithHandlerInterface::~OpenWithHandlerInterface()
{
    delete d;
}

void Vesk::OpenWithHandlerInterface::promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType)
{
    Q_UNUSED(job)
    Q_UNUSED(urls)
    Q_UNUSED(mimeType)
    Q_EMIT canceled();
}
