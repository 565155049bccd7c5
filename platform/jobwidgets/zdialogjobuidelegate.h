#ifndef ZDIALOGJOBUIDELEGATE_H
#define ZDIALOGJOBUIDELEGATE_H

#include "brix5jobwidgets_export.h"
#include "zjobuidelegate.h"

#include <memory>

class QWidget;
class ZDialogJobUiDelegatePrivate;

/**
 * A job delegate that shows the job's error and warnings in message
 * windows on the delegate's window. The windows do not block: the job and
 * the application go on while they are open.
 */
class BRIX5JOBWIDGETS_EXPORT ZDialogJobUiDelegate : public ZJobUiDelegate
{
    Q_OBJECT

public:
    ZDialogJobUiDelegate();
    ZDialogJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window);
    ~ZDialogJobUiDelegate() override;

    /**
     * The window for the messages; it is recorded on the job too
     * (ZJobWidgets::setWindow). Guarded: a destroyed window reads as null.
     */
    void setWindow(QWidget *window);
    QWidget *window() const;

    /**
     * Shows the job's errorString() in a window-modal error window on
     * window(), unless the job succeeded or was killed. Returns at once.
     */
    void showErrorMessage() override;

protected:
    bool setJob(ZJob *job) override;

protected Q_SLOTS:
    /** Shows @p plain in a non-blocking message window. */
    void slotWarning(ZJob *job, const QString &plain, const QString &rich) override;

private:
    std::unique_ptr<ZDialogJobUiDelegatePrivate> const d;
};

#endif
