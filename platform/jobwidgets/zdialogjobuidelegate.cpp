/*
 * Shows a job's error or warnings in message dialogs, all tied to one guarded window pointer.
 * setJob() passes that window on to the job, setWindow() updates both, and the two message paths
 * end in the private show(), which doesn't wait for an answer.
 */
#include "zdialogjobuidelegate.h"

#include "zjob.h"
#include "zjobwidgets.h"
#include "zmessagedialog.h"

#include <QPointer>
#include <QWidget>

class ZDialogJobUiDelegatePrivate
{
public:
    QPointer<QWidget> window;

    void show(ZMessageDialog::Type type, const QString &text)
    {
        auto *dialog = new ZMessageDialog(type, text, window.data());
        // No pointer to the dialog is kept, so it must free itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Without a window, or once it is destroyed, there is nothing to be modal to.
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
        dialog->show();
    }
};

ZDialogJobUiDelegate::ZDialogJobUiDelegate()
    : ZDialogJobUiDelegate(ZJobUiDelegate::Flags(), nullptr)
{
}

ZDialogJobUiDelegate::ZDialogJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window)
    : ZJobUiDelegate(flags)
    , d(new ZDialogJobUiDelegatePrivate)
{
    d->window = window;
}

ZDialogJobUiDelegate::~ZDialogJobUiDelegate() = default;

void ZDialogJobUiDelegate::setWindow(QWidget *window)
{
    d->window = window;
    if (job()) {
        ZJobWidgets::setWindow(job(), window);
    }
}

QWidget *ZDialogJobUiDelegate::window() const
{
    return d->window.data();
}

bool ZDialogJobUiDelegate::setJob(ZJob *job)
{
    // The base class may refuse the job, and then the job's window must stay untouched.
    if (!ZJobUiDelegate::setJob(job)) {
        return false;
    }
    // A job that has a window of its own keeps it.
    if (d->window && !ZJobWidgets::window(job)) {
        ZJobWidgets::setWindow(job, d->window);
    }
    return true;
}

void ZDialogJobUiDelegate::showErrorMessage()
{
    ZJob *served = job();
    if (!served || served->error() == ZJob::NoError || served->error() == ZJob::KilledJobError) {
        return;
    }
    d->show(ZMessageDialog::Error, served->errorString());
}

void ZDialogJobUiDelegate::slotWarning(ZJob *job, const QString &plain, const QString &rich)
{
    Q_UNUSED(job)
    Q_UNUSED(rich)
    if (plain.isEmpty() || !isAutoWarningHandlingEnabled()) {
        return;
    }
    d->show(ZMessageDialog::Information, plain);
}
