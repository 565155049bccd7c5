/*
 * Keeps the full text apart from the text that QLabel shows, and elides it again whenever the
 * text, the elide mode or the size changes. squeezeText() is the one place that writes the shown
 * text, the squeezed flag and the tool tip. The size hints let a layout shrink the label below its
 * text and widen it again later.
 */
#include "zsqueezedtextlabel.h"

#include <QResizeEvent>

class ZSqueezedTextLabelPrivate
{
public:
    QString fullText;
    Qt::TextElideMode elideMode = Qt::ElideMiddle;
    bool squeezed = false;
};

ZSqueezedTextLabel::ZSqueezedTextLabel(QWidget *parent)
    : ZSqueezedTextLabel(QString(), parent)
{
}

ZSqueezedTextLabel::ZSqueezedTextLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , d(new ZSqueezedTextLabelPrivate)
{
    setTextFormat(Qt::PlainText);
    // Expanding also allows shrinking below the size hint, which the eliding relies on.
    setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    setText(text);
}

ZSqueezedTextLabel::~ZSqueezedTextLabel() = default;

QString ZSqueezedTextLabel::fullText() const
{
    return d->fullText;
}

bool ZSqueezedTextLabel::isSqueezed() const
{
    return d->squeezed;
}

Qt::TextElideMode ZSqueezedTextLabel::textElideMode() const
{
    return d->elideMode;
}

void ZSqueezedTextLabel::setTextElideMode(Qt::TextElideMode mode)
{
    d->elideMode = mode;
    squeezeText();
}

QSize ZSqueezedTextLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // A width of -1 means no minimum, so a long text cannot hold its window wide.
    size.setWidth(-1);
    return size;
}

QSize ZSqueezedTextLabel::sizeHint() const
{
    // Measures the full text, since the elided one would keep the label from growing back. It adds
    // the margins that squeezeText() takes off: a 300 pixel text with contents margins of 1 and a
    // margin of 4 asks for 310, which leaves 300 for the text.
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    return QSize(fontMetrics().horizontalAdvance(d->fullText) + margins, QLabel::sizeHint().height());
}

// QLabel::setText() is not virtual, so a call through a QLabel pointer does not come here and
// leaves fullText unchanged.
void ZSqueezedTextLabel::setText(const QString &text)
{
    d->fullText = text;
    squeezeText();
    // The size hint follows the full text, which can change while the elided text stays the same.
    updateGeometry();
}

void ZSqueezedTextLabel::clear()
{
    setText(QString());
}

void ZSqueezedTextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    squeezeText();
}

void ZSqueezedTextLabel::squeezeText()
{
    // Each line on its own, so that a text with line breaks keeps them.
    const int width = contentsRect().width() - 2 * margin();
    const QStringList lines = d->fullText.split(QLatin1Char('\n'));
    QStringList shown;
    bool squeezed = false;
    for (const QString &line : lines) {
        const QString elided = fontMetrics().elidedText(line, d->elideMode, width);
        squeezed = squeezed || elided != line;
        shown.append(elided);
    }
    d->squeezed = squeezed;
    // The QLabel:: prefix is needed, as this class's own setText() would call squeezeText() again
    // without end.
    QLabel::setText(shown.join(QLatin1Char('\n')));
    // Replaces any tool tip set from outside, and clears it when everything fits.
    setToolTip(squeezed ? d->fullText : QString());
}
