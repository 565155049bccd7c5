#ifndef VESK_WIDGETSUNTRUSTEDPROGRAMHANDLER_H
#define VESK_WIDGETSUNTRUSTEDPROGRAMHANDLER_H

#include "untrustedprogramhandlerinterface.h"
#include "veskwidgets_export.h"

#include <memory>

class QWidget;

namespace Vesk
{
class WidgetsUntrustedProgramHandlerPrivate;

/**
 * Asks with a warning dialog whether a program that is not trusted may
 * run. The request returns at once; the answer comes as result() when the
 * user closes the dialog. Cancel is the default, so that a hurried Return
 * never starts the program.
 *
 * Without a QApplication, or off its thread, no dialog can be shown: the request
 * logs a warning and is answered result(false) at once.
 */
class VESKWIDGETS_EXPORT WidgetsUntrustedProgramHandler : public UntrustedProgramHandlerInterface
{
    Q_OBJECT

public:
    explicit WidgetsUntrustedProgramHandler(QObject *parent = nullptr);
    ~WidgetsUntrustedProgramHandler() override;

    void showUntrustedProgramWarning(ZJob *job, const QString &programName) override;

    /**
     * The window of questions whose job has none of its own. Without it
     * they go to the active window.
     */
    void setWindow(QWidget *window);

private:
    std::unique_ptr<WidgetsUntrustedProgramHandlerPrivate> const d;
};
}

#endif
