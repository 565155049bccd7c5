#ifndef ZPROCESSRUNNER_P_H
#define ZPROCESSRUNNER_P_H

#include "applicationlauncherjob.h"
#include "veskgui_export.h"
#include "zservice.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

class ZProcess;

/**
 * Starts one program as a child process and reports its process id
 * (processStarted()) or why it could not run (error()).
 *
 * A factory does all the preparation and starts the process at once, or
 * as soon as the Wayland activation token has arrived. Errors found while
 * preparing are emitted on a later turn of the event loop, so that the
 * caller can connect after the factory has returned.
 *
 * A runner deletes itself when its work is done (its process ended, it
 * could not start, or a delayed error went out); hold it through a
 * QPointer. The program outlives its runner: a process whose child still
 * runs when the runner goes is left to end on its own.
 */
class VESKGUI_TESTS_EXPORT ZProcessRunner : public QObject
{
    Q_OBJECT

public:
    /**
     * Runs @p service on @p urls; @p serviceEntryPath is its desktop file,
     * checked for trust. Never null.
     */
    static ZProcessRunner *fromApplication(const ZService::Ptr &service,
                                           const QString &serviceEntryPath,
                                           const QList<QUrl> &urls,
                                           Vesk::ApplicationLauncherJob::RunFlags flags = {},
                                           const QString &suggestedFileName = QString(),
                                           const QByteArray &startupId = QByteArray());

    /**
     * Runs the shell command line @p cmd through "/bin/sh". @p desktopName
     * ties the process to an installed application. Never null.
     */
    static ZProcessRunner *fromCommand(const QString &cmd,
                                       const QString &desktopName,
                                       const QString &execName,
                                       const QString &iconName,
                                       const QByteArray &startupId,
                                       const QString &workingDirectory,
                                       const QProcessEnvironment &environment);

    /**
     * Runs @p executable with @p args, without a shell; null (and a
     * warning) when @p executable is not on PATH.
     */
    static ZProcessRunner *fromExecutable(const QString &executable,
                                          const QStringList &args,
                                          const QString &desktopName,
                                          const QString &iconName,
                                          const QByteArray &startupId,
                                          const QString &workingDirectory,
                                          const QProcessEnvironment &environment);

    ~ZProcessRunner() override;

    /** Waits up to @p timeout ms (twice that while a token is awaited) for the start. */
    virtual bool waitUntilStarted(int timeout = 30000) = 0;

    /** The desktop name when there is one, else the executable. */
    QString name() const;

    /** The number of runners alive in the process. */
    static int instanceCount();

    /** Ends the startup feedback of the program; there is none in this system. */
    void terminateStartupNotification();

    /**
     * @p pattern with %1 replaced by the escaped alias, desktop name or
     * executable, and %2 by a fresh random id (32 hexadecimal digits).
     */
    QString maybeAliasedName(const QString &pattern) const;

    /**
     * @p name as UTF-8 with every byte but ASCII letters, digits, '.', '_'
     * and ':' written as "\xHH" (two lower-case hexadecimal digits).
     */
    static QString escapeUnitName(const QString &name);

Q_SIGNALS:
    /** The program could not run; @p errorString says why. */
    void error(const QString &errorString);
    /** The program runs with process id @p pid. Emitted once. */
    void processStarted(qint64 pid);
    /** The activation token is set; the process may start. */
    void xdgActivationTokenArrived();

protected:
    ZProcessRunner();

    /** Starts the prepared process. */
    virtual void launchProcess() = 0;

    void init(const ZService::Ptr &service, const QString &serviceEntryPath, const QString &userVisibleName, const QString &iconName, const QByteArray &startupId);
    void initFromDesktopName(const QString &desktopName,
                             const QString &execName,
                             const QString &iconName,
                             const QByteArray &startupId,
                             const QString &workingDirectory,
                             const QProcessEnvironment &environment);
    /** Emits error(@p errorMsg) on a later turn, then deletes the runner. */
    void emitDelayedError(const QString &errorMsg);
    /** Takes the first non-zero @p pid and emits processStarted() for it. */
    void setPid(qint64 pid);

    ZProcess *const process;
    QString executable;
    QString desktopName;
    QString cmd;
    qint64 pid = 0;
    ZService::Ptr service;
    QString serviceEntryPath;
    bool waitingForXdgToken = false;

private:
    Q_DISABLE_COPY(ZProcessRunner)
};

namespace VeskGuiPrivate
{
/**
 * Whether @p service wants startup feedback: by "StartupNotify", else
 * "X-Oprel-StartupNotify", else true for an application. @p silent then
 * tells that no feedback is to be shown, @p wmclass names the window
 * class to expect ("0" when unknown); both are left alone when the answer
 * is false, and are written only when not null.
 */
VESKGUI_EXPORT bool checkStartupNotify(const ZService *service, bool *silent, QByteArray *wmclass);

/**
 * Whether the desktop file of a service may run without asking: see
 * ZDesktopFile::isAuthorizedDesktopFile(). A legacy service's entry path
 * is relative to the "zservices5" folders; it is looked up there.
 */
VESKGUI_TESTS_EXPORT bool isAuthorizedServiceFile(const QString &serviceEntryPath);
}

#endif
