#ifndef ZRUN_H
#define ZRUN_H

#include "veskwidgets_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QTimer;
class QWidget;
class ZJob;
class ZService;
class ZRunPrivate;

namespace Vesk
{
class Job;
}

/**
 * Opens a URL the older way: finds its type (from the local file, a stat or
 * the first data of a get) and hands it to Vesk::OpenUrlJob, or to an
 * external browser, a scheme handler or a preferred application. Each step
 * runs on a pass of a zero-delay timer; the steps are virtual so that an
 * application may take over any of them.
 *
 * A run ends with error() (when it failed) and then finished(); by default
 * the object then deletes itself (setAutoDelete()). Create it on the heap,
 * without a parent.
 *
 * An application's runner runs local executables at once and asks nothing
 * (setRunExecutables() is on, setShowScriptExecutionPrompt() off), as it
 * always has: an application that hands over URLs it does not trust should
 * turn the prompt on. Every runner the libraries create asks first.
 *
 * The static functions are thin launchers over the jobs of the gui
 * library; none of them waits for the launched program to end.
 */
class VESKWIDGETS_EXPORT ZRun : public QObject
{
    Q_OBJECT

public:
    enum RunFlag {
        /** The URLs are temporary files, deleted once the program ends. */
        UrlsAreTempFiles = 1,
        /** Executables may be run rather than opened. */
        AllowExecutables = 2,
    };
    Q_DECLARE_FLAGS(RunFlags, RunFlag)

    /**
     * Starts the run on the next turn of the event loop. @p window parents
     * the dialogs and jobs; @p showProgressInfo shows the progress of the
     * stat and get jobs; @p startupId goes to every launch.
     */
    ZRun(const QUrl &url, QWidget *window, bool showProgressInfo = true, const QByteArray &startupId = QByteArray());
    ~ZRun() override;

    /** Stops the run; while a type handler or an error box runs only the job is killed. */
    void abort();

    bool hasError() const;
    bool hasFinished() const;

    bool autoDelete() const;
    /** Whether the object deletes itself after finished(); on by default. */
    void setAutoDelete(bool b);

    /** The desktop name of an application to use when it supports the type found. */
    void setPreferredService(const QString &desktopEntryName);
    void setSuggestedFileName(const QString &fileName);
    QString suggestedFileName() const;
    /** Whether to ask before running a local executable or desktop file; off by default. */
    void setShowScriptExecutionPrompt(bool showPrompt);
    /** Whether the URL after the get job's redirections is opened; on by default. */
    void setFollowRedirections(bool follow);
    /** Whether executables may run rather than be opened; on by default. */
    void setRunExecutables(bool run);
    /** Whether web addresses go to the configured browser; on by default. */
    void setEnableExternalBrowser(bool enable);

    QUrl url() const;
    /** The window given at construction, or null once it is gone. */
    QWidget *window() const;
    bool isLocalFile() const;

    /** Opens @p url as a file of @p mimeType through Vesk::OpenUrlJob; true at once. */
    static bool runUrl(const QUrl &url,
                       const QString &mimeType,
                       QWidget *window,
                       RunFlags flags = RunFlags(),
                       const QString &suggestedFileName = QString(),
                       const QByteArray &startupId = QByteArray());
    static bool runUrl(const QUrl &url,
                       const QString &mimeType,
                       QWidget *window,
                       bool tempFile,
                       bool runExecutables,
                       const QString &suggestedFileName = QString(),
                       const QByteArray &startupId = QByteArray());

    /** Starts @p service on @p urls; the process id, 0 when it did not start. */
    static qint64 runApplication(const ZService &service,
                                 const QList<QUrl> &urls,
                                 QWidget *window,
                                 RunFlags flags = RunFlags(),
                                 const QString &suggestedFileName = QString(),
                                 const QByteArray &startupId = QByteArray());
    static qint64 runService(const ZService &service,
                             const QList<QUrl> &urls,
                             QWidget *window,
                             bool tempFiles = false,
                             const QString &suggestedFileName = QString(),
                             const QByteArray &startupId = QByteArray());
    static bool run(const ZService &service,
                    const QList<QUrl> &urls,
                    QWidget *window,
                    bool tempFiles = false,
                    const QString &suggestedFileName = QString(),
                    const QByteArray &startupId = QByteArray());
    /** Starts the Exec line @p exec on @p urls, as an application called @p name. */
    static bool run(const QString &exec,
                    const QList<QUrl> &urls,
                    QWidget *window,
                    const QString &name = QString(),
                    const QString &icon = QString(),
                    const QByteArray &startupId = QByteArray());

    /** Runs a shell command line; an empty or unparsable one is refused with a warning. */
    static bool runCommand(const QString &command, QWidget *window, const QString &workingDirectory = QString());
    static bool runCommand(const QString &command,
                           const QString &execName,
                           const QString &iconName,
                           QWidget *window,
                           const QByteArray &startupId,
                           const QString &workingDirectory);
    static bool runCommand(const QString &command,
                           const QString &execName,
                           const QString &iconName,
                           QWidget *window,
                           const QByteArray &startupId = QByteArray());

    /** Lets the user choose an application for @p urls, then starts it; false when cancelled. */
    static bool displayOpenWithDialog(const QList<QUrl> &urls,
                                      QWidget *window,
                                      bool tempFiles = false,
                                      const QString &suggestedFileName = QString(),
                                      const QByteArray &startupId = QByteArray());

    /** Whether files of @p mimeType are programs, scripts or desktop files. */
    static bool isExecutable(const QString &mimeType);
    /** Whether the local file @p url of @p mimeType would run as a program. */
    static bool isExecutableFile(const QUrl &url, const QString &mimeType);

    /** Quotes @p str in place for a POSIX shell; an empty string stays empty. */
    static void shellQuote(QString &str);

    static QStringList processDesktopExec(const ZService &service,
                                          const QList<QUrl> &urls,
                                          bool tempFiles = false,
                                          const QString &suggestedFileName = QString());
    static QString binaryName(const QString &execLine, bool removePath);
    static bool checkStartupNotify(const QString &binaryName, const ZService *service, bool *silent, QByteArray *wmClass);

Q_SIGNALS:
    void finished();
    void error();

protected Q_SLOTS:
    void slotTimeout();
    void slotScanFinished(ZJob *job);
    void slotScanMimeType(Vesk::Job *job, const QString &type);
    /** Calls foundMimeType() with the handler flag set around it. */
    void mimeTypeDetermined(const QString &mimeType);
    virtual void slotStatResult(ZJob *job);

protected:
    virtual void init();
    virtual void scanFile();
    /** Opens the URL as a file of @p type; the run is finished afterwards. */
    virtual void foundMimeType(const QString &type);
    virtual void killJob();
    virtual void handleInitError(int errorCode, const QString &message);
    virtual void handleError(ZJob *job);

    void setUrl(const QUrl &url);
    void setJob(Vesk::Job *job);
    Vesk::Job *job();
    QTimer &timer();

    /** True also starts the timer, whose next pass emits finished(). */
    void setFinished(bool finished);
    void setError(bool error);
    void setProgressInfo(bool progressInfo);
    bool progressInfo() const;
    void setDoScanFile(bool scanFile);
    bool doScanFile() const;
    /** The next pass reports "inode/directory". Spelled as it always was; setIsDirectory() is the same. */
    void setIsDirecory(bool isDirectory);
    void setIsDirectory(bool isDirectory);
    bool isDirectory() const;
    void setInitializeNextAction(bool initialize);
    bool initializeNextAction() const;

private:
    friend class ZRunPrivate;
    std::unique_ptr<ZRunPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZRun::RunFlags)

#endif
