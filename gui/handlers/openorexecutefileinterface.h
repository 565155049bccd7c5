#ifndef VESK_OPENOREXECUTEFILEINTERFACE_H
#define VESK_OPENOREXECUTEFILEINTERFACE_H

#include "veskgui_export.h"

#include <QObject>
#include <QString>

class ZJob;

namespace Vesk
{
class OpenOrExecuteFileInterfacePrivate;

/**
 * Lets the user decide whether an executable file is to be run or opened
 * in an application. A front end puts one as a direct child of the jobs'
 * UI delegates; the open-URL job finds it with jobUiHandler().
 *
 * The job connects to the signals before it asks, so an implementation
 * may answer before promptUserOpenOrExecute() returns.
 */
class VESKGUI_EXPORT OpenOrExecuteFileInterface : public QObject
{
    Q_OBJECT

public:
    explicit OpenOrExecuteFileInterface(QObject *parent = nullptr);
    ~OpenOrExecuteFileInterface() override;

    /**
     * Asks whether the executable file of @p job (of type @p mimeType) is
     * to be run, then emits executeFile() or canceled(). This default
     * answers canceled() at once.
     */
    virtual void promptUserOpenOrExecute(ZJob *job, const QString &mimeType);

Q_SIGNALS:
    /** True: run the file; false: open it. */
    void executeFile(bool enable);
    /** The user declined both. */
    void canceled();

private:
    OpenOrExecuteFileInterfacePrivate *const d = nullptr; // reserved
};
}

#endif
