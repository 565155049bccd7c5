/*
 * Builds one command line for a terminal emulator and runs it through a child job. start() calls
 * determineFullCommand(), which picks the terminal, appends options for staying open, the folder
 * and the command, and stores the text and desktop name in the private object. The child job then
 * takes both from there. Setters therefore have to be called before start(), or before
 * determineFullCommand() when a caller only wants the text from fullCommand().
 */
#include "zterminallauncherjob.h"
#include "zterminallauncherjob_p.h"

#include "commandlauncherjob.h"
#include "veskerror.h"
#include "zconfiggroup.h"
#include "zlocalizedstring.h"
#include "zservice.h"
#include "zsharedconfig.h"
#include "zshell.h"

#include <QStandardPaths>

namespace
{
// The desktop-file id under which the system's own terminal is installed.
const char s_defaultTerminalService[] = "tervo.desktop";
}

ZTerminalLauncherJob::ZTerminalLauncherJob(const QString &command, QObject *parent)
    : ZJob(parent)
    , d(new ZTerminalLauncherJobPrivate)
{
    d->command = command;
}

ZTerminalLauncherJob::~ZTerminalLauncherJob() = default;

void ZTerminalLauncherJob::setWorkingDirectory(const QString &workingDirectory)
{
    d->workingDirectory = workingDirectory;
}

void ZTerminalLauncherJob::setStartupId(const QByteArray &startupId)
{
    d->startupId = startupId;
}

void ZTerminalLauncherJob::setProcessEnvironment(const QProcessEnvironment &environment)
{
    d->environment = environment;
}

void ZTerminalLauncherJob::determineFullCommand(bool fallback)
{
    const ZConfigGroup general(ZSharedConfig::openConfig(), QStringLiteral("General"));
    const QString terminalExec = general.readEntry("TerminalApplication", QString());
    const QString terminalService = general.readEntry("TerminalService", QString());

    ZService::Ptr service;
    bool adHoc = false;
    // A non-empty "TerminalService" hides "TerminalApplication" even when no such service is
    // installed; the search then goes on to the fallbacks below.
    if (!terminalService.isEmpty()) {
        service = ZService::serviceByStorageId(terminalService);
    } else if (!terminalExec.isEmpty()) {
        // Wrapping the configured command line in a service object lets the code below treat it
        // like an installed terminal.
        service = new ZService(QStringLiteral("terminal"), terminalExec, QStringLiteral("utilities-terminal"));
        adHoc = true;
    }
    if (!service && !adHoc && fallback) {
        service = ZService::serviceByStorageId(QLatin1String(s_defaultTerminalService));
    }

    QString exec;
    if (service) {
        d->desktopName = service->desktopEntryName();
        exec = service->exec();
    } else if (!QStandardPaths::findExecutable(QStringLiteral("tervo")).isEmpty()) {
        exec = QStringLiteral("tervo");
    } else if (!QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) {
        exec = QStringLiteral("xterm");
    } else {
        setError(Vesk::ERR_GENERIC);
        setErrorText(i18n("No terminal emulator found"));
        // Leaves before fullCommand is assigned; start() notices the failure through error().
        return;
    }

    if (!d->command.isEmpty()) {
        // The comparison is exact, so a configured line with options of its own does not get the
        // extra switch.
        if (exec == QLatin1String("tervo")) {
            exec += QLatin1String(" --noclose");
        } else if (exec == QLatin1String("xterm")) {
            exec += QLatin1String(" -hold");
        }
    }
    // A prefix test, unlike the one above, because " --noclose" may already have been appended.
    // The folder is quoted so that one with spaces stays a single argument.
    if (exec.startsWith(QLatin1String("tervo")) && !d->workingDirectory.isEmpty()) {
        exec += QLatin1String(" --workdir ") + ZShell::quoteArg(d->workingDirectory);
    }
    // Goes last, since xterm takes what follows "-e" as the command to run. The command is
    // inserted unquoted, so it must already be valid command-line text. For "top" the results are
    // "tervo --noclose -e top" and "xterm -hold -e top".
    if (!d->command.isEmpty()) {
        exec += QLatin1String(" -e ") + d->command;
    }
    d->fullCommand = exec;
}

QString ZTerminalLauncherJob::fullCommand() const
{
    return d->fullCommand;
}

void ZTerminalLauncherJob::start()
{
    determineFullCommand(true);
    if (error()) {
        // The caller connects to the result after start() returns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emitResult();
            },
            Qt::QueuedConnection);
        return;
    }
    auto *job = new Vesk::CommandLauncherJob(d->fullCommand, this);
    job->setDesktopName(d->desktopName);
    // Set on the process too, which covers terminals that get no "--workdir" option.
    job->setWorkingDirectory(d->workingDirectory);
    job->setStartupId(d->startupId);
    job->setProcessEnvironment(d->environment);
    connect(job, &ZJob::result, this, [this, job] {
        if (job->error()) {
            setError(job->error());
            setErrorText(job->errorText());
        }
        emitResult();
    });
    job->start();
}
