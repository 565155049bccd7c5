#ifndef VESK_WIDGETSOPENWITHHANDLER_H
#define VESK_WIDGETSOPENWITHHANDLER_H

#include "openwithhandlerinterface.h"
#include "veskwidgets_export.h"

#include <memory>

class QWidget;

namespace Vesk
{
class WidgetsOpenWithHandlerPrivate;

/**
 * Lets the user choose an application in the open-with dialog. The
 * request returns at once; accepting emits serviceSelected() (a service
 * made of the typed command when no application was picked), rejecting
 * emits canceled().
 *
 * Without a QApplication, or off its thread, no dialog can be shown: the request
 * logs a warning and is answered canceled() at once.
 */
class VESKWIDGETS_EXPORT WidgetsOpenWithHandler : public OpenWithHandlerInterface
{
    Q_OBJECT

public:
    explicit WidgetsOpenWithHandler(QObject *parent = nullptr);
    ~WidgetsOpenWithHandler() override;

    void promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType) override;

    /**
     * The window of questions whose job has none of its own. Without it
     * they go to the active window.
     */
    void setWindow(QWidget *window);

private:
    std::unique_ptr<WidgetsOpenWithHandlerPrivate> const d;
};
}

#endif
