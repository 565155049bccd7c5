/*
 * Lets URLs be dragged off a push button: the decorator supplies the drag object by calling the
 * button's makeDrag(), which packs the stored URLs into MIME data.
 */
#include "zurldragpushbutton_p.h"

#include <zdragwidgetdecoratorbase.h>

#include <QDrag>
#include <QMimeData>

class ZUrlDragPushButtonDecorator : public ZDragWidgetDecoratorBase
{
public:
    explicit ZUrlDragPushButtonDecorator(ZUrlDragPushButton *button)
        : ZDragWidgetDecoratorBase(button)
        , m_button(button)
    {
    }

protected:
    QDrag *dragObject() override
    {
        return m_button->makeDrag();
    }

private:
    ZUrlDragPushButton *const m_button;
};

ZUrlDragPushButton::ZUrlDragPushButton(QWidget *parent)
    : QPushButton(parent)
    , m_decorator(new ZUrlDragPushButtonDecorator(this))
{
}

ZUrlDragPushButton::~ZUrlDragPushButton() = default;

void ZUrlDragPushButton::setURL(const QUrl &url)
{
    m_urls = {url};
}

void ZUrlDragPushButton::setURLs(const QList<QUrl> &urls)
{
    m_urls = urls;
}

QList<QUrl> ZUrlDragPushButton::urls() const
{
    return m_urls;
}

QDrag *ZUrlDragPushButton::makeDrag()
{
    if (m_urls.isEmpty()) {
        return nullptr;
    }
    auto *drag = new QDrag(this);
    auto *mimeData = new QMimeData;
    mimeData->setUrls(m_urls);
    // The drag takes ownership of the MIME data, so neither needs deleting here; the drag itself
    // has this button as its parent.
    drag->setMimeData(mimeData);
    return drag;
}
