#ifndef ZURLDRAGPUSHBUTTON_P_H
#define ZURLDRAGPUSHBUTTON_P_H

#include "veskwidgets_export.h"

#include <QList>
#include <QPushButton>
#include <QUrl>

class QDrag;
class ZUrlDragPushButtonDecorator;

/** A push button from which its URLs can be dragged. */
class VESKWIDGETS_TESTS_EXPORT ZUrlDragPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZUrlDragPushButton(QWidget *parent = nullptr);
    ~ZUrlDragPushButton() override;

    void setURL(const QUrl &url);
    void setURLs(const QList<QUrl> &urls);
    QList<QUrl> urls() const;

    /** The drag its decorator starts: null when there are no URLs. */
    QDrag *makeDrag();

private:
    QList<QUrl> m_urls;
    ZUrlDragPushButtonDecorator *m_decorator;
};

#endif
