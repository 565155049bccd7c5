#ifndef ZCOLLAPSIBLEGROUPBOX_H
#define ZCOLLAPSIBLEGROUPBOX_H

#include "brix5widgetsaddons_export.h"

#include <QWidget>

#include <memory>

class ZCollapsibleGroupBoxPrivate;

/**
 * A group of widgets under a title that the user folds away or opens by
 * clicking the title or pressing Space on it. Collapsed, only the title
 * shows; the group's layout and children stay as they are.
 */
class BRIX5WIDGETSADDONS_EXPORT ZCollapsibleGroupBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)

public:
    explicit ZCollapsibleGroupBox(QWidget *parent = nullptr);
    ~ZCollapsibleGroupBox() override;

    QString title() const;
    void setTitle(const QString &title);

    /** Collapsed at first. */
    bool isExpanded() const;
    void setExpanded(bool expanded);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public Q_SLOTS:
    void toggle();
    void expand();
    void collapse();

Q_SIGNALS:
    void expandedChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    int headerHeight() const;
    void applyExpansion();
    std::unique_ptr<ZCollapsibleGroupBoxPrivate> const d;
};

#endif
