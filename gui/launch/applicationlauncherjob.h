#ifndef VESK_APPLICATIONLAUNCHERJOB_H
#define VESK_APPLICATIONLAUNCHERJOB_H

#include "veskgui_export.h"
#include "zjob.h"
#include "zservice.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QVector>

#include <memory>

class ZServiceAction;

namespace Vesk
{
class ApplicationLauncherJobPrivate;

/**
 * Starts an installed application with a list of URLs and ends once every
 * process it started has a process id.
 *
 * The "run_desktop_files" right is checked first; a desktop file that is
 * not trusted (one outside the installed folders without its execute bit)
 * is run only after the job's UntrustedProgramHandlerInterface agreed.
 * An application that takes one file per process gets one process per
 * URL; one that takes several (%F, %U) gets them all. A job made without
 * an application asks its OpenWithHandlerInterface for one, with the
 * MIME type of the URL when there is exactly one.
 *
 * Errors: ERR_USER_CANCELED when the user declined, else ERR_GENERIC with
 * the whole message as text. Like every job it deletes itself after its
 * result; start() it after setting it up.
 */
class VESKGUI_EXPORT ApplicationLauncherJob : public ZJob
{
    Q_OBJECT

public:
    /** Launches @p service; the installed service is not changed. */
    explicit ApplicationLauncherJob(const ZService::Ptr &service, QObject *parent = nullptr);
    /** Launches the action's Exec line in place of its service's own. */
    explicit ApplicationLauncherJob(const ZServiceAction &serviceAction, QObject *parent = nullptr);
    /** Asks the user for the application when started. */
    explicit ApplicationLauncherJob(QObject *parent = nullptr);
    ~ApplicationLauncherJob() override;

    enum RunFlag {
        /** The URLs are temporary local files, deleted once the program has ended. */
        DeleteTempFilesAfterRun = 1,
    };
    Q_DECLARE_FLAGS(RunFlags, RunFlag)
    Q_FLAG(RunFlags)

    void setUrls(const QList<QUrl> &urls);
    void setRunFlags(RunFlags runFlags);
    /** The name to give a downloaded file; see DesktopExecParser. */
    void setSuggestedFileName(const QString &suggestedFileName);
    /** The startup id or activation token of the first process. */
    void setStartupId(const QByteArray &startupId);

    void start() override;

    /**
     * Runs the event loop until the processes have started or the job has
     * ended; true when they have started, false whenever the job ends with
     * an error.
     */
    bool waitForStarted();

    /** The first process id, 0 while there is none. */
    qint64 pid() const;
    /** The process ids, in the order the processes started. */
    QVector<qint64> pids() const;

private:
    friend class ApplicationLauncherJobPrivate;
    std::unique_ptr<ApplicationLauncherJobPrivate> d;
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::ApplicationLauncherJob::RunFlags)

#endif
