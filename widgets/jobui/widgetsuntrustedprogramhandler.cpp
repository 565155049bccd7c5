#include "widgetsuntrustedprogramhandler.h"

#include <QPointer>
#include <QWidget>

using namespace Vesk;

class Vesk::WidgetsUntrustedProgramHandlerPrivate
{
public:
    QPointer<QWidget> window;
};

WidgetsUntrustedProgramHandler::WidgetsUntrustedProgramHandler(QObject *parent)
    : UntrustedProgramHandlerInterface(parent)
    , d(new WidgetsUntrustedProgramHandlerPrivate)
{
}

WidgetsUntrustedProgramHandler::~WidgetsUntrustedProgramHandler() = default;

void WidgetsUntrustedProgramHandler::showUntrustedProgramWarning(ZJob *job, const QString &programName)
{
    UntrustedProgramHandlerInterface::showUntrustedProgramWarning(job, programName);
}

void WidgetsUntrustedProgramHandler::setWindow(QWidget *window)
{
    d->window = window;
}
