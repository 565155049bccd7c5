/*
 * Holds what the setters store and what start() and the runner's signals add to it until the job
 * ends.
 */
#ifndef VESK_COMMANDLAUNCHERJOB_P_H
#define VESK_COMMANDLAUNCHERJOB_P_H

#include "zprocessrunner_p.h"

#include <QPointer>

namespace Vesk
{
class CommandLauncherJob;

class CommandLauncherJobPrivate
{
public:
    explicit CommandLauncherJobPrivate(CommandLauncherJob *job)
        : q(job)
    {
    }

    void fail(const QString &errorText);

    QString command;
    QString desktopName;
    QString executable;
    QString iconName;
    QString workingDirectory;
    QStringList arguments;
    QByteArray startupId;
    /* The runner deletes itself, possibly before the job does, and this then turns null. */
    QPointer<ZProcessRunner> processRunner;
    QProcessEnvironment environment;
    qint64 pid = 0;
    CommandLauncherJob *const q;
};
}

#endif
