/*
 * Sets up child processes that share the application's output channels and have no input, and
 * reduces each way of naming a program to QProcess's program and argument list.
 */
#include "zprocess.h"

ZProcess::ZProcess(QObject *parent)
    : QProcess(parent)
{
    setProcessChannelMode(QProcess::ForwardedChannels);
    setStandardInputFile(QProcess::nullDevice());
}

ZProcess::~ZProcess() = default;

void ZProcess::setProgram(const QString &exe, const QStringList &args)
{
    QProcess::setProgram(exe);
    setArguments(args);
}

void ZProcess::setProgram(const QStringList &argv)
{
    // first() needs a non-empty list, so this case is handled apart.
    if (argv.isEmpty()) {
        QProcess::setProgram(QString());
        setArguments(QStringList());
        return;
    }
    setProgram(argv.first(), argv.mid(1));
}

void ZProcess::setShellCommand(const QString &cmd)
{
    // The command stays one argument, so the shell alone splits it.
    setProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), cmd});
}
