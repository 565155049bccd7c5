/*
 * Turns a request into one open-with dialog and leaves its ending to the shared question helper,
 * which runs at most one of the two callbacks given to it.
 */
#include "widgetsopenwithhandler.h"

#include "widgetshandlerquestion_p.h"
#include "zopenwithdialog.h"

#include <QPointer>
#include <QWidget>

using namespace Vesk;

class Vesk::WidgetsOpenWithHandlerPrivate
{
public:
    // Guarded: an application may delete its window before the handler.
    QPointer<QWidget> window;
};

WidgetsOpenWithHandler::WidgetsOpenWithHandler(QObject *parent)
    : OpenWithHandlerInterface(parent)
    , d(new WidgetsOpenWithHandlerPrivate)
{
}

WidgetsOpenWithHandler::~WidgetsOpenWithHandler() = default;

void WidgetsOpenWithHandler::promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType)
{
    if (!WidgetsHandlerQuestion::canShowDialogs("the open-with question")) {
        Q_EMIT canceled();
        return;
    }

    auto *dialog = new ZOpenWithDialog(urls, mimeType, QString(), QString(), WidgetsHandlerQuestion::window(job, d->window));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes the dialog, and so does deleting its parent window, so the callback holds a
    // guarded pointer; if that is null, even an accepted code ends as canceled().
    QPointer<ZOpenWithDialog> guard(dialog);
    WidgetsHandlerQuestion::watch(
        dialog,
        job,
        this,
        [this, guard](int code) {
            if (code != QDialog::Accepted || !guard) {
                Q_EMIT canceled();
                return;
            }
            ZService::Ptr service = guard->service();
            if (!service) {
                // A typed command that was not saved as an application of its own.
                service = ZService::Ptr(new ZService(QString(), guard->text(), QString()));
            }
            Q_EMIT serviceSelected(service);
        },
        [this]() {
            Q_EMIT canceled();
        });
    // Shown only after watch() has connected the callbacks, so no ending can be missed; show()
    // does not block.
    dialog->show();
}

void WidgetsOpenWithHandler::setWindow(QWidget *window)
{
    // Affects later requests only: a dialog already open keeps the parent it was built with.
    d->window = window;
}
