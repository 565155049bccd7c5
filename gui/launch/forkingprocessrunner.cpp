#include "forkingprocessrunner_p.h"

#include "veskguidebug.h"
#include "zlocalizedstring.h"
#include "zprocess.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

ForkingProcessRunner::ForkingProcessRunner() = default;

void ForkingProcessRunner::launchProcess()
{
    if (process->state() != QProcess::NotRunning) {
        return;
    }
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &ForkingProcessRunner::slotProcessExited);
    connect(process, &QProcess::started, this, &ForkingProcessRunner::slotProcessStarted, Qt::QueuedConnection);
    // Queued: a start that fails at once must not report before the
    // factory has returned and the caller could connect.
    connect(process, &QProcess::errorOccurred, this, &ForkingProcessRunner::slotProcessError, Qt::QueuedConnection);
    process->start();
}

bool ForkingProcessRunner::waitUntilStarted(int timeout)
{
    QPointer<ForkingProcessRunner> guard(this);
    if (process->state() == QProcess::NotRunning && waitingForXdgToken) {
        QEventLoop loop;
        connect(process, &QProcess::stateChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        if (!guard) {
            return false;
        }
    }
    return process->waitForStarted(timeout);
}

void ForkingProcessRunner::slotProcessStarted()
{
    setPid(process->processId());
}

void ForkingProcessRunner::slotProcessExited(int exitCode, QProcess::ExitStatus exitStatus)
{
    qCDebug(VESK_GUI) << name() << "exitCode=" << exitCode << "exitStatus=" << QMetaEnum::fromType<QProcess::ExitStatus>().valueToKey(exitStatus);
    if (exitCode == 127 && exitStatus == QProcess::NormalExit) {
        // The shell's answer for a command it cannot find. The delayed
        // error deletes the runner once it has gone out, so listeners
        // still hear it. The markup formatter escapes the command, so it
        // shows as typed.
        const QString command = cmd.left(cmd.indexOf(QLatin1Char(' ')));
        emitDelayedError(xi18nc("@info", "The command <command>%1</command> could not be found.", command));
        return;
    }
    deleteLater();
}

void ForkingProcessRunner::slotProcessError(QProcess::ProcessError error)
{
    qCDebug(VESK_GUI) << name() << "error=" << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error) << process->errorString();
    Q_EMIT ZProcessRunner::error(process->errorString());
    // A program that never started sends no finished(): nothing else
    // would end this runner.
    if (error == QProcess::FailedToStart) {
        deleteLater();
    }
}
