/*
 * Turns a shell command line or an executable with arguments into one ZProcessRunner and ends the
 * job on the first thing that runner reports. The setters only store values; start() derives the
 * missing ones, picks the factory and connects to the runner. A process id or an error then
 * finishes the job, and isFinished() keeps a later report from finishing it twice.
 * waitForStarted() is the blocking way to the same process id and needs start() to have run first.
 */
#include "commandlauncherjob.h"
#include "commandlauncherjob_p.h"

#include "veskerror.h"
#include "zlocalizedstring.h"
#include "zshell.h"

#include <QCoreApplication>

using namespace Vesk;

CommandLauncherJob::CommandLauncherJob(const QString &command, QObject *parent)
    : ZJob(parent)
    , d(new CommandLauncherJobPrivate(this))
{
    d->command = command;
}

CommandLauncherJob::CommandLauncherJob(const QString &executable, const QStringList &args, QObject *parent)
    : ZJob(parent)
    , d(new CommandLauncherJobPrivate(this))
{
    d->executable = executable;
    d->arguments = args;
}

CommandLauncherJob::~CommandLauncherJob() = default;

void CommandLauncherJob::setCommand(const QString &command)
{
    d->command = command;
}

void CommandLauncherJob::setExecutable(const QString &executable)
{
    d->executable = executable;
}

void CommandLauncherJob::setIcon(const QString &iconName)
{
    d->iconName = iconName;
}

void CommandLauncherJob::setDesktopName(const QString &desktopName)
{
    d->desktopName = desktopName;
}

void CommandLauncherJob::setStartupId(const QByteArray &startupId)
{
    d->startupId = startupId;
}

void CommandLauncherJob::setWorkingDirectory(const QString &workingDirectory)
{
    d->workingDirectory = workingDirectory;
}

QString CommandLauncherJob::workingDirectory() const
{
    return d->workingDirectory;
}

void CommandLauncherJob::setProcessEnvironment(const QProcessEnvironment &environment)
{
    d->environment = environment;
}

QString CommandLauncherJob::command() const
{
    // A command line wins over an executable set beside it, which then only names the program.
    // Without one, "ls" with the arguments "-l" and "a b" gives a line in which "a b" is quoted
    // and stays one word.
    if (!d->command.isEmpty()) {
        return d->command;
    }
    return ZShell::quoteArg(d->executable) + QLatin1Char(' ') + ZShell::joinArgs(d->arguments);
}

void CommandLauncherJobPrivate::fail(const QString &errorText)
{
    // A runner can still report an error after the process id has ended the job, for example when
    // the shell exits with 127. That late error must not replace the result.
    if (q->isFinished()) {
        return;
    }
    q->setError(ERR_GENERIC);
    q->setErrorText(errorText);
    q->emitResult();
}

void CommandLauncherJob::start()
{
    if (d->executable.isEmpty()) {
        // The first word names the program: "vi notes.txt" gives "vi". An empty list leaves the
        // executable empty.
        const QStringList words = ZShell::splitArgs(d->command);
        if (!words.isEmpty()) {
            d->executable = words.first();
        }
    }

    QString displayName = d->executable;
    if (const ZService::Ptr service = ZService::serviceByDesktopName(d->desktopName)) {
        displayName = service->name();
    }
    Q_EMIT description(this, i18nc("Launching application", "Launching %1", displayName), {}, {});

    // This has to follow the derivation above, so that a plain command line also gets its first
    // word as icon name.
    if (d->iconName.isEmpty()) {
        d->iconName = d->executable;
    }

    // Only an executable without a command line runs without a shell; with both set, the command
    // line is what runs.
    if (d->command.isEmpty() && !d->executable.isEmpty()) {
        d->processRunner =
            ZProcessRunner::fromExecutable(d->executable, d->arguments, d->desktopName, d->iconName, d->startupId, d->workingDirectory, d->environment);
        if (!d->processRunner) {
            // Reported on the next turn, like every other failure, so
            // that the caller can connect after start().
            const QString text = i18n("Could not find the program '%1'", d->executable);
            // The job is the context object, so the call is dropped if the job is deleted before
            // the next turn.
            QMetaObject::invokeMethod(
                this,
                [this, text]() {
                    d->fail(text);
                },
                Qt::QueuedConnection);
            return;
        }
    } else {
        d->processRunner =
            ZProcessRunner::fromCommand(d->command, d->desktopName, d->executable, d->iconName, d->startupId, d->workingDirectory, d->environment);
    }

    // The process may already be starting here, yet no report is missed: the runner delivers its
    // start and its errors through the event loop.
    connect(d->processRunner, &ZProcessRunner::error, this, [this](const QString &errorText) {
        d->fail(errorText);
    });
    connect(d->processRunner, &ZProcessRunner::processStarted, this, [this](qint64 pid) {
        if (isFinished()) {
            return;
        }
        // Stored before emitResult(), so that whoever handles the result can already read pid().
        d->pid = pid;
        emitResult();
    });
}

bool CommandLauncherJob::waitForStarted()
{
    // Once there is a pid the process has started, whatever became of its runner.
    if (d->pid != 0) {
        return true;
    }
    // Null before start(), after a program was not found, and once the runner has deleted itself.
    if (!d->processRunner) {
        return false;
    }
    const bool started = d->processRunner->waitUntilStarted(30000);
    // Waiting can run an event loop in which the runner goes away, so the pointer is tested again.
    if (d->processRunner) {
        // The runner hears of the start through a queued connection. Delivering its events now
        // makes it report the process id, which would otherwise still be 0 in the check below.
        QCoreApplication::sendPostedEvents(d->processRunner);
    }
    return started && d->pid != 0;
}

qint64 CommandLauncherJob::pid() const
{
    return d->pid;
}
