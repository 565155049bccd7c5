#ifndef ZTERMINALLAUNCHERJOB_H
#define ZTERMINALLAUNCHERJOB_H

#include "veskgui_export.h"
#include "zjob.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class ZTerminalLauncherJobPrivate;

/**
 * Opens the user's terminal emulator, running a command in it when one is
 * given (the terminal then stays open after the command).
 *
 * The terminal is the application "TerminalService" of the "General"
 * settings names, else the command line "TerminalApplication", else the
 * installed "tervo.desktop", else the program tervo or xterm on the
 * search path. Errors: ERR_GENERIC "No terminal emulator found", reported
 * after start() has returned, or the error of the command's start. The
 * job deletes itself after its result.
 */
class VESKGUI_EXPORT ZTerminalLauncherJob : public ZJob
{
    Q_OBJECT

public:
    /** Opens a terminal running @p command; an empty one gives an interactive terminal. */
    explicit ZTerminalLauncherJob(const QString &command, QObject *parent = nullptr);
    ~ZTerminalLauncherJob() override;

    /** The folder the terminal starts in. */
    void setWorkingDirectory(const QString &workingDirectory);
    /** The startup id or activation token of the terminal. */
    void setStartupId(const QByteArray &startupId);
    /** The whole environment of the terminal; unset, it inherits this process's. */
    void setProcessEnvironment(const QProcessEnvironment &environment);

    void start() override;

    /**
     * Builds the command line from the settings and the installed
     * terminals; with @p fallback an unknown "TerminalService" falls back to
     * "tervo.desktop". Sets the job's error when no terminal is found.
     */
    void determineFullCommand(bool fallback = true);
    /** The command line built by determineFullCommand(). */
    QString fullCommand() const;

private:
    std::unique_ptr<ZTerminalLauncherJobPrivate> const d;
};

#endif
