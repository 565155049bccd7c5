#include "widgetsopenwithhandler.h"

#include <QPointer>
#include <QWidget>

using namespace Vesk;

class Vesk::WidgetsOpenWithHandlerPrivate
{
public:
    QPointer<QWidget> window;
};

WidgetsOpenWithHandler::WidgetsOpenWithHandler(QObject *parent)
    : OpenWithHandlerInterface(parent)
    , d(new WidgetsOpenWithHandlerPrivate)
{
}

WidgetsOpenWithHandler::~WidgetsOpenWithHandler() = default;

void WidgetsOpenWithHandler::promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType)
{
    OpenWithHandlerInterface::promptUserForApplication(job, urls, mimeType);
}

void WidgetsOpenWithHandler::setWindow(QWidget *window)
{
    d->window = window;
}
