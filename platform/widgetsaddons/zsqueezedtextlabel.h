#ifndef ZSQUEEZEDTEXTLABEL_H
#define ZSQUEEZEDTEXTLABEL_H

#include "brix5widgetsaddons_export.h"

#include <QLabel>

#include <memory>

class ZSqueezedTextLabelPrivate;

/**
 * A one-line label for texts that may not fit, such as paths and URLs: it
 * shows plain text elided (in the middle by default) to its width, and the
 * full text as its tool tip while part of it is hidden.
 */
class BRIX5WIDGETSADDONS_EXPORT ZSqueezedTextLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(Qt::TextElideMode textElideMode READ textElideMode WRITE setTextElideMode)

public:
    explicit ZSqueezedTextLabel(QWidget *parent = nullptr);
    explicit ZSqueezedTextLabel(const QString &text, QWidget *parent = nullptr);
    ~ZSqueezedTextLabel() override;

    /** The whole text, however much of it shows. */
    QString fullText() const;
    bool isSqueezed() const;

    Qt::TextElideMode textElideMode() const;
    void setTextElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public Q_SLOTS:
    void setText(const QString &text);
    void clear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void squeezeText();
    std::unique_ptr<ZSqueezedTextLabelPrivate> const d;
};

#endif
