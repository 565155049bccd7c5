/*
 * Watches the parent widget's mouse events through an event filter and starts a drag once the left
 * button has moved far enough from the press.
 */
#include "zdragwidgetdecoratorbase.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QWidget>

class ZDragWidgetDecoratorBasePrivate
{
public:
    bool dragEnabled = true;
    QPoint startPos;
};

ZDragWidgetDecoratorBase::ZDragWidgetDecoratorBase(QWidget *parent)
    : QObject(parent)
    , d(new ZDragWidgetDecoratorBasePrivate)
{
    if (parent) {
        parent->installEventFilter(this);
    }
}

ZDragWidgetDecoratorBase::~ZDragWidgetDecoratorBase() = default;

bool ZDragWidgetDecoratorBase::isDragEnabled() const
{
    return d->dragEnabled;
}

void ZDragWidgetDecoratorBase::setDragEnabled(bool enable)
{
    d->dragEnabled = enable;
}

bool ZDragWidgetDecoratorBase::eventFilter(QObject *watched, QEvent *event)
{
    // The filter may be installed on other objects too; only the parent's events can start a drag.
    if (watched != parent()) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Stored even while dragging is disabled, so enabling it during a press still measures
        // from the right point.
        d->startPos = mouse->pos();
    } else if (event->type() == QEvent::MouseMove && d->dragEnabled) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Adds both axes: with a start distance of 10, a move by (6, 5) gives 11 and starts the
        // drag.
        if ((mouse->buttons() & Qt::LeftButton) && (mouse->pos() - d->startPos).manhattanLength() > QApplication::startDragDistance()) {
            startDrag();
            if (QWidget *widget = decoratedWidget()) {
                // The release that ends the drag does not reach the widget, so a button would
                // otherwise stay pressed.
                widget->setProperty("down", false);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QDrag *ZDragWidgetDecoratorBase::dragObject()
{
    return nullptr;
}

void ZDragWidgetDecoratorBase::startDrag()
{
    // Checked again for subclasses that call startDrag() directly.
    if (!d->dragEnabled) {
        return;
    }
    if (QDrag *drag = dragObject()) {
        drag->exec(Qt::CopyAction);
    }
}

QWidget *ZDragWidgetDecoratorBase::decoratedWidget() const
{
    return qobject_cast<QWidget *>(parent());
}
