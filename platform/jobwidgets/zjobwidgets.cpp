#include "zjobwidgets.h"

#include "zjob.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

void ZJobWidgets::setWindow(ZJob *job, QWidget *widget)
{
    if (!job) {
        return;
    }
    if (!widget) {
        job->setProperty("window", QVariant());
        job->setProperty("window-id", QVariant());
        return;
    }
    job->setProperty("window", QVariant::fromValue(QPointer<QWidget>(widget)));
    // Only a top-level window has a native id of its own worth sending;
    // asking a child for one would make it a native window.
    QWidget *topLevel = widget->window();
    job->setProperty("window-id", QVariant::fromValue(qulonglong(topLevel->winId())));
}

QWidget *ZJobWidgets::window(ZJob *job)
{
    if (!job) {
        return nullptr;
    }
    const QVariant value = job->property("window");
    if (value.canConvert<QPointer<QWidget>>()) {
        return value.value<QPointer<QWidget>>().data();
    }
    return nullptr;
}
