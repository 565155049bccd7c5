/*
 * Keeps the terminal job's inputs together with the command line and desktop name worked out from
 * them.
 */
#ifndef ZTERMINALLAUNCHERJOB_P_H
#define ZTERMINALLAUNCHERJOB_P_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

class ZTerminalLauncherJobPrivate
{
public:
    QString workingDirectory;
    QString command;
    QString fullCommand;
    QString desktopName;
    QByteArray startupId;
    QProcessEnvironment environment;
};

#endif
