#include "widgetsopenorexecutefilehandler.h"

#include <QPointer>
#include <QWidget>

using namespace Vesk;

class Vesk::WidgetsOpenOrExecuteFileHandlerPrivate
{
public:
    QPointer<QWidget> window;
};

WidgetsOpenOrExecuteFileHandler::WidgetsOpenOrExecuteFileHandler(QObject *parent)
    : OpenOrExecuteFileInterface(parent)
    , d(new WidgetsOpenOrExecuteFileHandlerPrivate)
{
}

WidgetsOpenOrExecuteFileHandler::~WidgetsOpenOrExecuteFileHandler() = default;

void WidgetsOpenOrExecuteFileHandler::promptUserOpenOrExecute(ZJob *job, const QString &mimeType)
{
    OpenOrExecuteFileInterface::promptUserOpenOrExecute(job, mimeType);
}

void WidgetsOpenOrExecuteFileHandler::setWindow(QWidget *window)
{
    d->window = window;
}
