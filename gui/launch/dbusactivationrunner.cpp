/*
 * Fills in the bus variant of a runner with stubs: the check answers false for every service,
 * waiting returns false at once and launching does nothing.
 */
#include "dbusactivationrunner_p.h"

DBusActivationRunner::DBusActivationRunner(const QString &action)
    : m_actionName(action)
{
}

bool DBusActivationRunner::waitUntilStarted(int timeout)
{
    Q_UNUSED(timeout)
    return false;
}

bool DBusActivationRunner::activationPossible(const ZService::Ptr &service, Vesk::ApplicationLauncherJob::RunFlags flags, const QString &suggestedFileName)
{
    Q_UNUSED(service)
    Q_UNUSED(flags)
    Q_UNUSED(suggestedFileName)
    return false;
}

void DBusActivationRunner::launchProcess()
{
}
