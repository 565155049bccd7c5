/*
 * Draws a title row with an arrow and shows or hides the child widgets below it. Clicks on the
 * row, keys and the slots all lead to setExpanded(), which stores the state and lets
 * applyExpansion() bring children, margins and height in line with it. The widget's height is
 * fixed to its size hint, so applyExpansion() has to run whenever the state changes; childEvent()
 * queues it for added children too.
 */
#include "zcollapsiblegroupbox.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOption>
#include <QStylePainter>

#include <utility>

class ZCollapsibleGroupBoxPrivate
{
public:
    QString title;
    bool expanded = false;
    // The children this box folded away, shown again when it opens; a child
    // the application hid itself stays hidden.
    QList<QPointer<QWidget>> folded;
};

ZCollapsibleGroupBox::ZCollapsibleGroupBox(QWidget *parent)
    : QWidget(parent)
    , d(new ZCollapsibleGroupBoxPrivate)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    // Gives the box its collapsed height from the start.
    applyExpansion();
}

ZCollapsibleGroupBox::~ZCollapsibleGroupBox() = default;

QString ZCollapsibleGroupBox::title() const
{
    return d->title;
}

void ZCollapsibleGroupBox::setTitle(const QString &title)
{
    d->title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

bool ZCollapsibleGroupBox::isExpanded() const
{
    return d->expanded;
}

void ZCollapsibleGroupBox::setExpanded(bool expanded)
{
    if (d->expanded == expanded) {
        return;
    }
    // The state must be set first, since applyExpansion() and the size hints read it. The signal
    // comes last, so receivers find the box already adjusted.
    d->expanded = expanded;
    applyExpansion();
    Q_EMIT expandedChanged();
}

void ZCollapsibleGroupBox::toggle()
{
    setExpanded(!d->expanded);
}

void ZCollapsibleGroupBox::expand()
{
    setExpanded(true);
}

void ZCollapsibleGroupBox::collapse()
{
    setExpanded(false);
}

int ZCollapsibleGroupBox::headerHeight() const
{
    // Fits the taller of text and arrow: 17 and 13 pixels give 17 + 4 = 21.
    return qMax(fontMetrics().height(), style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this)) + 4;
}

QSize ZCollapsibleGroupBox::minimumSizeHint() const
{
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    int width = indicator + 8 + fontMetrics().horizontalAdvance(d->title);
    int height = headerHeight();
    if (d->expanded && layout()) {
        const QSize content = layout()->minimumSize();
        width = qMax(width, content.width());
        height += content.height();
    }
    return QSize(width, height);
}

QSize ZCollapsibleGroupBox::sizeHint() const
{
    QSize size = minimumSizeHint();
    if (d->expanded && layout()) {
        size.setWidth(qMax(size.width(), layout()->sizeHint().width()));
        size.setHeight(headerHeight() + layout()->sizeHint().height());
    }
    return size;
}

// May run repeatedly in the same state: children already folded count as hidden explicitly and are
// skipped, so none is listed twice.
void ZCollapsibleGroupBox::applyExpansion()
{
    // The layout leaves room for the title above the children.
    if (layout()) {
        QMargins margins = layout()->contentsMargins();
        // Only ever raises the top margin; a larger one set by the application stays.
        if (margins.top() < headerHeight()) {
            margins.setTop(headerHeight());
            layout()->setContentsMargins(margins);
        }
    }
    if (d->expanded) {
        // Empties the list while taking it, so the next collapse starts afresh. This must precede
        // the loop below, which would take the folded children for ones the application hid.
        // Children deleted or moved to another parent meanwhile are passed over.
        const auto folded = std::exchange(d->folded, {});
        for (const QPointer<QWidget> &child : folded) {
            if (child && child->parentWidget() == this) {
                child->show();
            }
        }
    }
    const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // A child that was never shown also reports isHidden(); the attribute tells it from one on
        // which hide() was called. Child windows, such as dialogs, are not part of the content and
        // are left alone.
        const bool hiddenByOwner = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (child->isWindow() || hiddenByOwner) {
            continue;
        }
        if (!d->expanded) {
            child->hide();
            d->folded.append(child);
        } else if (child->isHidden()) {
            // New, never shown nor hidden: it shows as its siblings do.
            child->show();
        }
    }
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

void ZCollapsibleGroupBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOption indicator;
    indicator.initFrom(this);
    const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    // Centres the arrow in the title row: height 21 and size 13 put it at y = 4.
    indicator.rect = QRect(0, (headerHeight() - size) / 2, size, size);
    painter.drawPrimitive(d->expanded ? QStyle::PE_IndicatorArrowDown
                                      : (layoutDirection() == Qt::RightToLeft ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight),
                          indicator);
    const QRect textRect(size + 6, 0, width() - size - 6, headerHeight());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, d->title);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = textRect;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void ZCollapsibleGroupBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases below the title row go to the base class, so clicks in the content area do not fold
    // the box.
    if (event->button() == Qt::LeftButton && event->pos().y() < headerHeight()) {
        toggle();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZCollapsibleGroupBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        toggle();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Uses this as the context of the queued call, so Qt drops the call if the box is destroyed first.
void ZCollapsibleGroupBox::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Children and layouts added later follow the current state.
    if (event->type() == QEvent::ChildAdded && (event->child()->isWidgetType() || qobject_cast<QLayout *>(event->child()))) {
        // The child is not fully built yet: touch it on the next turn.
        QMetaObject::invokeMethod(this, [this] { applyExpansion(); }, Qt::QueuedConnection);
    }
}
