#ifndef DBUSACTIVATIONRUNNER_P_H
#define DBUSACTIVATIONRUNNER_P_H

#include "zprocessrunner_p.h"

/**
 * The runner that would ask the message bus to start an application.
 * This build has no message bus: activation is never possible, so no
 * factory makes one, and one made by hand starts nothing.
 */
class VESKGUI_TESTS_EXPORT DBusActivationRunner : public ZProcessRunner
{
    Q_OBJECT

public:
    explicit DBusActivationRunner(const QString &action);

    bool waitUntilStarted(int timeout) override;

    /** Whether @p service can be activated through the bus; never here. */
    static bool activationPossible(const ZService::Ptr &service, Vesk::ApplicationLauncherJob::RunFlags flags, const QString &suggestedFileName);

protected:
    void launchProcess() override;

private:
    QString m_actionName;
};

#endif
