#ifndef ZDRAGWIDGETDECORATORBASE_H
#define ZDRAGWIDGETDECORATORBASE_H

#include "brix5widgetsaddons_export.h"

#include <QObject>

#include <memory>

class QDrag;
class QWidget;
class ZDragWidgetDecoratorBasePrivate;

/**
 * Makes a widget a drag source: a press and a move past the start-drag
 * distance with the left button start the drag that dragObject() gives.
 * Subclasses say what is dragged; the decorator is a child of the widget.
 */
class BRIX5WIDGETSADDONS_EXPORT ZDragWidgetDecoratorBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDragEnabled READ isDragEnabled WRITE setDragEnabled)

public:
    explicit ZDragWidgetDecoratorBase(QWidget *parent = nullptr);
    ~ZDragWidgetDecoratorBase() override;

    bool isDragEnabled() const;
    virtual void setDragEnabled(bool enable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    /** The drag to start, owned by the decorated widget; null: nothing to drag. */
    virtual QDrag *dragObject();
    /** Starts the drag of dragObject(); called when the mouse has moved far enough. */
    virtual void startDrag();
    QWidget *decoratedWidget() const;

private:
    std::unique_ptr<ZDragWidgetDecoratorBasePrivate> const d;
};

#endif
