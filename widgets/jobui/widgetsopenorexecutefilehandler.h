#ifndef VESK_WIDGETSOPENOREXECUTEFILEHANDLER_H
#define VESK_WIDGETSOPENOREXECUTEFILEHANDLER_H

#include "openorexecutefileinterface.h"
#include "veskwidgets_export.h"

#include <memory>

class QWidget;

namespace Vesk
{
class WidgetsOpenOrExecuteFileHandlerPrivate;

/**
 * Asks whether an executable file is to be run or opened. A choice the
 * user asked to keep ("behaviourOnLaunch" in group "Executable scripts" of
 * "veskrc": "execute" or "open") is answered at once without a dialog;
 * otherwise a dialog offers Open and Execute for text files (scripts) and
 * only Execute for anything else.
 *
 * Without a QApplication, or off its thread, no dialog can be shown: a request
 * that needs one logs a warning and is answered canceled() at once.
 */
class VESKWIDGETS_EXPORT WidgetsOpenOrExecuteFileHandler : public OpenOrExecuteFileInterface
{
    Q_OBJECT

public:
    explicit WidgetsOpenOrExecuteFileHandler(QObject *parent = nullptr);
    ~WidgetsOpenOrExecuteFileHandler() override;

    void promptUserOpenOrExecute(ZJob *job, const QString &mimeType) override;

    /**
     * The window of questions whose job has none of its own. Without it
     * they go to the active window.
     */
    void setWindow(QWidget *window);

private:
    std::unique_ptr<WidgetsOpenOrExecuteFileHandlerPrivate> const d;
};
}

#endif
