#ifndef VESK_COMMANDLAUNCHERJOB_H
#define VESK_COMMANDLAUNCHERJOB_H

#include "veskgui_export.h"
#include "zjob.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

namespace Vesk
{
class CommandLauncherJobPrivate;

/**
 * Runs a shell command line, or a program with arguments without a shell,
 * and ends once the process has a process id.
 *
 * A desktop name ties the process to an installed application (its name
 * titles the job). Errors: ERR_GENERIC with the whole message as text (a
 * program that is not found, one that cannot start, a command the shell
 * does not find). Like every job it deletes itself after its result;
 * start() it after setting it up.
 */
class VESKGUI_EXPORT CommandLauncherJob : public ZJob
{
    Q_OBJECT

public:
    /** Runs @p command through "/bin/sh" "-c". */
    explicit CommandLauncherJob(const QString &command, QObject *parent = nullptr);
    /** Runs @p executable with @p args, without a shell. */
    explicit CommandLauncherJob(const QString &executable, const QStringList &args, QObject *parent = nullptr);
    ~CommandLauncherJob() override;

    void setCommand(const QString &command);
    /** The program, when it is not the first word of the command line. */
    void setExecutable(const QString &executable);
    /** The icon name; the executable by default. */
    void setIcon(const QString &iconName);
    /** The desktop entry name of the application the process belongs to. */
    void setDesktopName(const QString &desktopName);
    /** The startup id or activation token of the process. */
    void setStartupId(const QByteArray &startupId);
    /** The folder the process starts in; empty inherits this process's. */
    void setWorkingDirectory(const QString &workingDirectory);
    QString workingDirectory() const;
    /** The whole environment of the process; unset, it inherits this process's. */
    void setProcessEnvironment(const QProcessEnvironment &environment);

    /**
     * The command line, or the executable and arguments quoted for the
     * shell and joined by one space.
     */
    QString command() const;

    void start() override;

    /** Runs the event loop until the process has started; true once it has a process id. */
    bool waitForStarted();

    /** The process id, 0 before the process has started. */
    qint64 pid() const;

private:
    friend class CommandLauncherJobPrivate;
    std::unique_ptr<CommandLauncherJobPrivate> d;
};
}

#endif
