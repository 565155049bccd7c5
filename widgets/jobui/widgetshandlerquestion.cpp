#include "widgetshandlerquestion_p.h"

#include "veskwidgetsdebug.h"
#include "zjob.h"
#include "zjobwidgets.h"

#include <QApplication>
#include <QDialog>
#include <QThread>

#include <memory>

namespace Vesk
{
namespace WidgetsHandlerQuestion
{
bool hasWidgets(const char *request)
{
    if (qobject_cast<const QApplication *>(QCoreApplication::instance())) {
        return true;
    }
    qCWarning(veskWidgetsLog) << "Cannot show a dialog without a QApplication; answering" << request << "as if nobody could be asked";
    return false;
}

bool canShowDialogs(const char *request)
{
    if (!hasWidgets(request)) {
        return false;
    }
    const QCoreApplication *application = QCoreApplication::instance();
    // Widgets live on the GUI thread only; a job of another thread that
    // asks would otherwise build them where they crash.
    if (QThread::currentThread() != application->thread()) {
        qCWarning(veskWidgetsLog) << "Cannot show a dialog outside the GUI thread; answering" << request << "as if nobody could be asked";
        return false;
    }
    return true;
}

QWidget *window(ZJob *job, QWidget *handlerWindow)
{
    if (job) {
        if (QWidget *jobWindow = ZJobWidgets::window(job)) {
            return jobWindow;
        }
    }
    return handlerWindow ? handlerWindow : QApplication::activeWindow();
}

void watch(QDialog *dialog, ZJob *job, QObject *handler, const std::function<void(int)> &answer, const std::function<void()> &lost)
{
    // Shared by the three connections: whichever comes first settles it.
    auto settled = std::make_shared<bool>(false);

    QObject::connect(dialog, &QDialog::finished, handler, [settled, answer](int code) {
        if (*settled) {
            return;
        }
        *settled = true;
        answer(code);
    });

    if (job) {
        // The handler may already be gone here (it belongs to the job's
        // delegate, which the job deletes before it is destroyed): only
        // the dialog is touched.
        QObject::connect(job, &QObject::destroyed, dialog, [settled, dialog]() {
            if (*settled) {
                return;
            }
            *settled = true;
            dialog->hide();
            dialog->deleteLater();
        });
    }

    QObject::connect(dialog, &QObject::destroyed, handler, [settled, lost]() {
        if (*settled) {
            return;
        }
        *settled = true;
        lost();
    });
}
}
}
