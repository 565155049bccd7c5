/*
 * Opens a URL by finding its MIME type and handing it to an application, in steps driven by a
 * single-shot timer. The constructor only arms the timer; slotTimeout() then prompts about
 * executables, calls init(), and on later ticks scans, handles a directory or emits the final
 * signals, as the flags in the private object tell. init() gets the type from the local file, a
 * stat job or a transfer, and foundMimeType() launches. Most steps set flags and rearm the timer
 * instead of emitting signals themselves. The static launchers at the end need no runner object
 * and wrap launcher jobs.
 */
#include "zrun.h"
#include "zrun_p.h"

#include "applicationlauncherjob.h"
#include "commandlauncherjob.h"
#include "desktopexecparser.h"
#include "executablefileopendialog_p.h"
#include "jobuidelegatefactory.h"
#include "openurljob.h"
#include "openurljob_p.h"
#include "statjob.h"
#include "transferjob.h"
#include "udsentry.h"
#include "veskerror.h"
#include "veskwidgetsdebug.h"
#include "zapplicationtrader.h"
#include "zauthorized.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjobwidgets.h"
#include "zlocalizedstring.h"
#include "zmessagebox.h"
#include "zopenwithdialog.h"
#include "zprocessrunner_p.h"
#include "zprotocolmanager.h"
#include "zsandbox.h"
#include "zservice.h"
#include "zsharedconfig.h"
#include "zshell.h"
#include "zurlauthorized.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSysInfo>

namespace
{
// isPromptNeeded() reads this entry and onPromptFinished() writes it, so both must use the same
// group and key.
const QString s_executableGroup = QStringLiteral("Executable scripts");
const QString s_behaviourKey = QStringLiteral("behaviourOnLaunch");

ZConfigGroup executableSettings()
{
    return ZConfigGroup(ZSharedConfig::openConfig(QStringLiteral("veskrc")), s_executableGroup);
}

// A type also inherits itself here, so the list may name exact types as well as parents.
bool inheritsAny(const QMimeType &mimeType, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (mimeType.inherits(QLatin1String(name))) {
            return true;
        }
    }
    return false;
}

// Sets a flag for the length of a scope, so that abort() from inside a
// handler or a nested event loop only stops the job.
class HandlerScope
{
public:
    // Holds a reference, so the flag has to exist for as long as the scope does.
    explicit HandlerScope(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~HandlerScope()
    {
        m_flag = false;
    }

private:
    bool &m_flag;
};
}

ZRunPrivate::ZRunPrivate(ZRun *qq, const QUrl &url, QWidget *window, bool showProgressInfo, const QByteArray &startupId)
    : q(qq)
    , window(window)
    , startupId(startupId)
    , url(url)
    , progressInfo(showProgressInfo)
{
}

// Starting a timer that already runs restarts it, so several calls before the next tick still lead
// to one slotTimeout().
void ZRunPrivate::startTimer()
{
    timer.start();
}

// Ends the run with an error. Setting finished as well makes slotTimeout() emit error() and then
// finished(), and skip a scan or directory step that is still pending.
void ZRunPrivate::fail()
{
    error = true;
    finished = true;
    startTimer();
}

// Besides answering, this settles runExecutables when a stored behaviour makes the question
// needless: "execute" turns it on, any other value except "alwaysAsk" turns it off. For files that
// are no programs the flag keeps the value set by the caller.
bool ZRunPrivate::isPromptNeeded()
{
    if (url == QUrl(QStringLiteral("remote:/x-wizard_service.desktop"))) {
        return false;
    }
    const QMimeType mimeType = QMimeDatabase().mimeTypeForUrl(url);
    // Desktop files are tested separately because isExecutableFile() does not list their type.
    if (!ZRun::isExecutableFile(url, mimeType.name()) && !mimeType.inherits(QStringLiteral("application/x-desktop"))) {
        return false;
    }
    // Without a stored entry the user is asked.
    const QString behaviour = executableSettings().readEntry(s_behaviourKey, QStringLiteral("alwaysAsk"));
    if (behaviour == QLatin1String("alwaysAsk")) {
        return true;
    }
    runExecutables = behaviour == QLatin1String("execute");
    return false;
}

// Shows the question without blocking: the run rests, with the timer idle, until
// onPromptFinished() arms it again.
void ZRunPrivate::showPrompt()
{
    const QMimeType mimeType = QMimeDatabase().mimeTypeForUrl(url);
    ExecutableFileOpenDialog::Mode mode = ExecutableFileOpenDialog::ExecuteOnly;
    // Text is tested first, so a script that is both text and executable can be opened or
    // executed. A binary that matches neither branch keeps ExecuteOnly.
    if (mimeType.inherits(QStringLiteral("text/plain"))) {
        mode = ExecutableFileOpenDialog::OpenAndExecute;
    } else if (mimeType.inherits(QStringLiteral("application/x-ms-dos-executable"))) {
        mode = ExecutableFileOpenDialog::ExecuteAsOpen;
    }
    auto *dialog = new ExecutableFileOpenDialog(mode, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, and shown with show(), so slotTimeout() returns at once instead of waiting in a
    // nested event loop.
    dialog->setModal(false);
    prompt = dialog;
    // The runner is the context: an answer never reaches a runner that is gone.
    QObject::connect(dialog, &QDialog::finished, q, [this, dialog](int result) {
        prompt.clear();
        onPromptFinished(result, dialog->isDontAskAgainChecked());
    });
    dialog->show();
}

// Takes the answer and rearms the timer. The prompt flag is already cleared by then, so the next
// tick goes on to init(), or to finished() after a cancel.
void ZRunPrivate::onPromptFinished(int result, bool dontAskAgain)
{
    if (result == 0) {
        // Cancelled: the run ends, and that is no error.
        initializeNextAction = false;
        finished = true;
        startTimer();
        return;
    }
    runExecutables = result == ExecutableFileOpenDialog::ExecuteChosen;
    // Reached only with a real choice, since a cancel returned above; a cancel is therefore not
    // remembered. The stored "open" or "execute" lets isPromptNeeded() decide alone the next time.
    if (dontAskAgain) {
        ZConfigGroup group = executableSettings();
        group.writeEntry(s_behaviourKey, result == ExecutableFileOpenDialog::OpenChosen ? QStringLiteral("open") : QStringLiteral("execute"));
        group.sync();
    }
    startTimer();
}

// Starts the configured browser with the URL and, on success, finishes the run. On false nothing
// has been finished, and init() goes on to look up the type instead.
bool ZRunPrivate::runExternalBrowser(const QString &command)
{
    bool started = false;
    // A leading "!" marks a command line rather than a service id: "!app --new" is run as "app
    // --new %u", where %u stands for the URL.
    if (command.startsWith(QLatin1Char('!'))) {
        started = ZRun::run(command.mid(1) + QLatin1String(" %u"), {url}, window, QString(), QString(), startupId);
    } else if (const ZService::Ptr service = ZService::serviceByStorageId(command)) {
        started = ZRun::runApplication(*service, {url}, window, ZRun::RunFlags(), QString(), startupId) != 0;
    } else {
        qCDebug(veskWidgetsLog) << "No browser application" << command << "installed";
    }
    if (started) {
        q->setFinished(true);
    }
    return started;
}

// Nothing is opened here. The zero-interval timer fires once control is back in the event loop,
// which leaves the caller time to use the setters first.
ZRun::ZRun(const QUrl &url, QWidget *window, bool showProgressInfo, const QByteArray &startupId)
    : d(new ZRunPrivate(this, url, window, showProgressInfo, startupId))
{
    setEnableExternalBrowser(true);
    d->timer.setParent(this);
    d->timer.setObjectName(QStringLiteral("ZRun::timer"));
    d->timer.setSingleShot(true);
    d->timer.setInterval(0);
    connect(&d->timer, &QTimer::timeout, this, &ZRun::slotTimeout);
    d->startTimer();
}

ZRun::~ZRun()
{
    d->timer.stop();
    if (ExecutableFileOpenDialog *prompt = d->prompt.data()) {
        // The connection is cut before hiding, so that nothing the prompt emits while it goes away
        // reaches a runner under destruction.
        disconnect(prompt, nullptr, this, nullptr);
        prompt->hide();
        prompt->deleteLater();
    }
    killJob();
}

// The heart of the run: each tick takes one pending step, and the order of the tests is the order
// of the steps. A step that returns early relies on later code to arm the timer again.
void ZRun::slotTimeout()
{
    if (d->showScriptExecutionPrompt) {
        // Cleared before asking, so the tick that follows the answer does not ask again.
        d->showScriptExecutionPrompt = false;
        if (d->isPromptNeeded()) {
            d->showPrompt();
            return;
        }
    }
    if (d->initializeNextAction) {
        // Cleared before the call, because init() may arm the timer and the next tick must not
        // start it a second time.
        d->initializeNextAction = false;
        init();
        return;
    }
    // A receiver of either signal may delete the runner.
    QPointer<ZRun> guard(this);
    // A failed run emits both signals, error() first; a receiver can tell the two endings apart
    // with hasError().
    if (d->error) {
        Q_EMIT error();
        if (!guard) {
            return;
        }
    }
    if (d->finished) {
        Q_EMIT finished();
        if (!guard) {
            return;
        }
    } else {
        // Steps left by slotStatResult() or a setter. They run only while the run is not finished,
        // and each flag is cleared before its step so that it is taken once.
        if (d->doScanFile) {
            d->doScanFile = false;
            scanFile();
            return;
        }
        if (d->isDirectory) {
            d->isDirectory = false;
            mimeTypeDetermined(QStringLiteral("inode/directory"));
            return;
        }
    }
    // Read after the signals, so a receiver of finished() can still change autoDelete.
    if (d->autoDelete) {
        deleteLater();
    }
}

// Tries the cheapest ways first: checks, the sandbox, the external browser, a local file, a scheme
// handler, and last a job that asks the worker for the type. Each path that ends the run sets
// finished and arms the timer.
void ZRun::init()
{
    const QUrl url = d->url;
    // The error boxes below run an event loop in which the runner may be deleted; d must not be
    // touched afterwards unless the guard still holds.
    QPointer<ZRun> guard(this);
    // A URL without a scheme can be valid for QUrl, as "notes.txt" is, but names no way to reach
    // it, so it is refused too.
    if (!url.isValid() || url.scheme().isEmpty()) {
        const QString shown = url.isValid() ? url.toString() : url.errorString();
        qCWarning(veskWidgetsLog) << "Malformed URL:" << shown;
        handleInitError(Vesk::ERR_MALFORMED_URL, i18n("Malformed URL\n%1", shown));
        if (guard) {
            d->fail();
        }
        return;
    }
    if (!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), QUrl(), url)) {
        handleInitError(Vesk::ERR_ACCESS_DENIED, Vesk::buildErrorString(Vesk::ERR_ACCESS_DENIED, url.toDisplayString()));
        if (guard) {
            d->fail();
        }
        return;
    }
    if (d->externalBrowserEnabled && ZSandbox::isInside()) {
        // Programs outside the sandbox are out of reach: the platform opens everything.
        const bool opened = QDesktopServices::openUrl(url);
        d->finished = true;
        d->error = !opened;
        d->startTimer();
        return;
    }

    // Set when the configured browser did not start. It skips the local file and scheme handler
    // steps, so that the type of the web page is looked up and an application chosen by it.
    bool lookUp = false;
    // The prefix matches both http and https.
    if (!d->externalBrowser.isEmpty() && url.scheme().startsWith(QLatin1String("http"))) {
        if (d->runExternalBrowser(d->externalBrowser)) {
            return;
        }
        lookUp = true;
    }

    const QString host = url.host();
    // A file URL that names some other machine is not taken as local here and goes on to the steps
    // below.
    if (!lookUp && url.isLocalFile()
        && (host.isEmpty() || host == QLatin1String("localhost") || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0)) {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!info.exists()) {
            handleInitError(Vesk::ERR_DOES_NOT_EXIST,
                            i18n("<qt>Unable to run the command specified. The file or folder <b>%1</b> does not exist.</qt>", path.toHtmlEscaped()));
            if (guard) {
                d->fail();
            }
            return;
        }
        const QMimeType mimeType = QMimeDatabase().mimeTypeForUrl(url);
        // A known type is enough even if the file cannot be read: an unreadable "notes.txt" goes
        // on as text/plain. An unreadable file without a telling name gets the default type, and
        // then access is reported as denied.
        if (!mimeType.isDefault() || info.isReadable()) {
            mimeTypeDetermined(mimeType.name());
        } else {
            handleInitError(Vesk::ERR_ACCESS_DENIED, Vesk::buildErrorString(Vesk::ERR_ACCESS_DENIED, path));
            if (guard) {
                d->fail();
            }
        }
        return;
    }

    if (!lookUp && Vesk::DesktopExecParser::hasSchemeHandler(url)) {
        const QString scheme = url.scheme();
        if (const ZService::Ptr service = ZApplicationTrader::preferredService(QLatin1String("x-scheme-handler/") + scheme)) {
            // A result of 0 means the handler did not start; control then falls through to the
            // stat or read below.
            if (runApplication(*service, {url}, d->window, RunFlags(), QString(), d->startupId) != 0) {
                setFinished(true);
                return;
            }
        } else {
            // Only a ".protocol" file names a program here; a worker
            // plug-in's record holds the plug-in, which is no command.
            const QString exec = Vesk::helperProtocolExecLine(scheme);
            // With no command to run, the protocol's default type decides which application gets
            // the URL.
            if (exec.isEmpty()) {
                mimeTypeDetermined(ZProtocolManager::defaultMimetype(url));
                return;
            }
            if (run(exec, {url}, d->window, QString(), QString(), d->startupId)) {
                setFinished(true);
                return;
            }
        }
    }

    // A stat comes first where the protocol supports listing, since the URL may be a directory
    // there. Protocols that can only be read go straight to the scan.
    if (ZProtocolManager::supportsListing(url)) {
        Vesk::StatJob *job = Vesk::statDetails(url, Vesk::StatJob::SourceSide, Vesk::StatBasic, d->progressInfo ? Vesk::DefaultFlags : Vesk::HideProgress);
        ZJobWidgets::setWindow(job, d->window);
        connect(job, &ZJob::result, this, &ZRun::slotStatResult);
        // Kept so that abort() and the destructor can kill the job while it runs.
        d->job = job;
    } else if (ZProtocolManager::supportsReading(url)) {
        scanFile();
    } else {
        handleInitError(Vesk::ERR_UNSUPPORTED_ACTION, i18n("Could not find any application or handler for %1", url.toDisplayString()));
        if (guard) {
            d->fail();
        }
    }
}

// Finds the type from the name if that is enough, and otherwise starts a transfer whose
// mimeTypeFound signal brings it.
void ZRun::scanFile()
{
    const QUrl url = d->url;
    // With a query the path says little about the content: "get.php?id=3" may deliver an image.
    // Such URLs are therefore always read.
    if (!url.hasQuery()) {
        const QMimeType mimeType = QMimeDatabase().mimeTypeForUrl(url);
        // A local file is never transferred; even the default type is accepted for it.
        if (!mimeType.isDefault() || url.isLocalFile()) {
            mimeTypeDetermined(mimeType.name());
            return;
        }
    }
    if (!ZProtocolManager::supportsReading(url)) {
        qCWarning(veskWidgetsLog) << "#### NO SUPPORT FOR READING!";
        d->fail();
        return;
    }
    Vesk::TransferJob *job = Vesk::get(url, Vesk::NoReload, d->progressInfo ? Vesk::DefaultFlags : Vesk::HideProgress);
    ZJobWidgets::setWindow(job, d->window);
    connect(job, &ZJob::result, this, &ZRun::slotScanFinished);
    connect(job, &Vesk::TransferJob::mimeTypeFound, this, &ZRun::slotScanMimeType);
    d->job = job;
}

// Turns the stat result into the next step: a directory, a scan, or an immediate launch when the
// entry already carries a MIME type.
void ZRun::slotStatResult(ZJob *job)
{
    d->job = nullptr;
    const int code = job->error();
    // No content means there is nothing to open, so the run finishes without an error.
    if (code == Vesk::ERR_NO_CONTENT) {
        d->finished = true;
        d->startTimer();
        return;
    }
    if (code != 0) {
        qCWarning(veskWidgetsLog) << "ERROR" << code << job->errorString();
        // Showing the error may run an event loop, in which the runner may be deleted.
        QPointer<ZRun> guard(this);
        handleError(job);
        if (guard) {
            d->fail();
        }
        return;
    }
    auto *statJob = qobject_cast<Vesk::StatJob *>(job);
    if (!statJob) {
        d->fail();
        return;
    }
    // Taken from the job, so that the following steps use the URL it ended with.
    d->url = statJob->url();
    const Vesk::UDSEntry entry = statJob->statResult();
    if (entry.isDir()) {
        d->isDirectory = true;
    } else {
        d->doScanFile = true;
    }
    // Used by foundMimeType(), which needs a local file for desktop files.
    d->localPath = entry.stringValue(Vesk::UDSEntry::UDS_LOCAL_PATH);
    const QString mimeType = entry.stringValue(Vesk::UDSEntry::UDS_MIME_TYPE);
    if (!mimeType.isEmpty()) {
        QPointer<ZRun> guard(this);
        mimeTypeDetermined(mimeType);
        if (!guard) {
            return;
        }
        // Keeps the next tick from acting on the isDirectory or doScanFile flag set above, which
        // would handle the URL a second time.
        d->finished = true;
    }
    d->startTimer();
}

void ZRun::slotScanMimeType(Vesk::Job *job, const QString &type)
{
    Q_UNUSED(job)
    if (type.isEmpty()) {
        qCWarning(veskWidgetsLog) << "get() didn't emit a MIME type! Probably a Vesk worker bug, please check the implementation of" << d->url.scheme();
    }
    // d->job must still be set during this call: foundMimeType() takes the URL from the transfer
    // and puts it on hold.
    mimeTypeDetermined(type);
    d->job = nullptr;
}

// Matters for failures. After success there is nothing to do here, because slotScanMimeType() has
// carried the run on.
void ZRun::slotScanFinished(ZJob *job)
{
    d->job = nullptr;
    const int code = job->error();
    if (code == 0) {
        return;
    }
    if (code == Vesk::ERR_NO_CONTENT) {
        d->finished = true;
        d->startTimer();
        return;
    }
    qCWarning(veskWidgetsLog) << "ERROR" << code << job->errorString();
    QPointer<ZRun> guard(this);
    handleError(job);
    if (guard) {
        d->fail();
    }
}

// Marks the handler as running, so that an abort() from within it kills the job but leaves the
// ending of the run to the handler.
void ZRun::mimeTypeDetermined(const QString &mimeType)
{
    HandlerScope scope(d->inHandler);
    foundMimeType(mimeType);
}

// Hands the URL to the preferred service if that supports the type, and otherwise to runUrl(),
// then finishes the run.
void ZRun::foundMimeType(const QString &type)
{
    // The cast gives null when there is no job, or when the job is no transfer, as with a type
    // found from the file name.
    if (auto *transfer = qobject_cast<Vesk::TransferJob *>(d->job)) {
        // Without this the application gets the URL as it was asked for, not the one it was
        // redirected to.
        if (d->followRedirections) {
            d->url = transfer->url();
        }
        // The application may go on reading through the same worker.
        transfer->putOnHold();
        // A transfer on hold must survive the runner; once forgotten here, killJob() cannot end
        // it.
        d->job = nullptr;
    }

    if (!d->preferredService.isEmpty()) {
        const ZService::Ptr service = ZService::serviceByDesktopName(d->preferredService);
        // A preferred service that is not installed, does not handle the type or fails to start is
        // passed over, and the normal choice follows.
        if (service && service->hasMimeType(type)) {
            if (runApplication(*service, {d->url}, d->window, RunFlags(), QString(), d->startupId) != 0) {
                setFinished(true);
                return;
            }
        }
    }

    const QMimeType mimeType = QMimeDatabase().mimeTypeForName(type);
    if (mimeType.isValid()) {
        // A desktop file reached through another protocol is replaced by its local path from the
        // stat, so that it is opened as a local file.
        if (mimeType.inherits(QStringLiteral("application/x-desktop")) && !d->localPath.isEmpty()) {
            d->url = QUrl::fromLocalFile(d->localPath);
        }
    } else {
        qCWarning(veskWidgetsLog) << "Unknown MIME type" << type;
    }

    // The run is finished whatever becomes of this launch; the job reports its own errors through
    // its delegate.
    runUrl(d->url, type, d->window, d->runExecutables ? AllowExecutables : RunFlags(), d->suggestedFileName, d->startupId);
    setFinished(true);
}

void ZRun::killJob()
{
    if (Vesk::Job *job = d->job) {
        // Forgotten before it is killed, so that code reached from kill() finds no job left to
        // kill again.
        d->job = nullptr;
        job->kill();
    }
}

// Does nothing once the run has finished. Otherwise the job is killed and the run ends as failed,
// with the signals coming from the next tick and not from this call.
void ZRun::abort()
{
    if (d->finished) {
        return;
    }
    killJob();
    if (d->inHandler) {
        // The handler or the error box ends the run itself.
        return;
    }
    // Drops the steps still waiting, so the next tick goes to the final signals and not to init()
    // or a scan.
    d->initializeNextAction = false;
    d->finished = true;
    d->error = true;
    d->doScanFile = false;
    d->startTimer();
}

// Blocks until the box is closed. The flag is set meanwhile, so an abort() from the nested event
// loop leaves the ending to the caller, which calls fail().
void ZRun::handleInitError(int errorCode, const QString &message)
{
    Q_UNUSED(errorCode)
    HandlerScope scope(d->inHandler);
    ZMessageBox::error(d->window, message);
}

void ZRun::handleError(ZJob *job)
{
    if (!job) {
        return;
    }
    HandlerScope scope(d->inHandler);
    // A job without a delegate fails without a message; the caller still ends the run.
    if (ZJobUiDelegate *delegate = job->uiDelegate()) {
        delegate->showErrorMessage();
    }
}

bool ZRun::hasError() const
{
    return d->error;
}

// True from the moment the flag is set; the finished() signal follows only with the next tick.
bool ZRun::hasFinished() const
{
    return d->finished;
}

bool ZRun::autoDelete() const
{
    return d->autoDelete;
}

void ZRun::setAutoDelete(bool b)
{
    d->autoDelete = b;
}

void ZRun::setPreferredService(const QString &desktopEntryName)
{
    d->preferredService = desktopEntryName;
}

void ZRun::setSuggestedFileName(const QString &fileName)
{
    d->suggestedFileName = fileName;
}

QString ZRun::suggestedFileName() const
{
    return d->suggestedFileName;
}

// Read by slotTimeout() and cleared there at the first tick, so it has to be set before control
// returns to the event loop.
void ZRun::setShowScriptExecutionPrompt(bool showPrompt)
{
    d->showScriptExecutionPrompt = showPrompt;
}

void ZRun::setFollowRedirections(bool follow)
{
    d->followRedirections = follow;
}

// With the prompt enabled, the stored behaviour or the user's answer replaces this value when the
// URL is an executable or desktop file.
void ZRun::setRunExecutables(bool run)
{
    d->runExecutables = run;
}

// Enabling looks the browser up at once: first the BrowserApplication entry, then the user's
// default handlers. If none is found the string stays empty and init() skips the browser step.
// Disabling also switches off the sandbox branch of init().
void ZRun::setEnableExternalBrowser(bool enable)
{
    d->externalBrowserEnabled = enable;
    if (!enable) {
        d->externalBrowser.clear();
        return;
    }
    d->externalBrowser = ZConfigGroup(ZSharedConfig::openConfig(), QStringLiteral("General")).readEntry("BrowserApplication", QString());
    if (!d->externalBrowser.isEmpty()) {
        return;
    }
    // Read afresh: the user's default applications change while programs run.
    const ZConfig mimeApps(QStringLiteral("mimeapps.list"), ZConfig::NoGlobals, QStandardPaths::GenericConfigLocation);
    const ZConfigGroup defaults(&mimeApps, QStringLiteral("Default Applications"));
    // These are lists ("app.desktop;"); the first application is the default.
    for (const char *key : {"x-scheme-handler/https", "x-scheme-handler/http"}) {
        // https is asked before http, and blank items are skipped: a list of " " and "app.desktop"
        // gives "app.desktop".
        const QStringList handlers = defaults.readXdgListEntry(key);
        for (const QString &handler : handlers) {
            if (!handler.trimmed().isEmpty()) {
                d->externalBrowser = handler.trimmed();
                return;
            }
        }
    }
}

QUrl ZRun::url() const
{
    return d->url;
}

QWidget *ZRun::window() const
{
    return d->window;
}

bool ZRun::isLocalFile() const
{
    return d->url.isLocalFile();
}

void ZRun::setUrl(const QUrl &url)
{
    d->url = url;
}

// The job set here is the one that abort() and the destructor kill.
void ZRun::setJob(Vesk::Job *job)
{
    d->job = job;
}

Vesk::Job *ZRun::job()
{
    return d->job;
}

// Starting this timer makes slotTimeout() take the next step, which is needed after setters that
// only change a flag.
QTimer &ZRun::timer()
{
    return d->timer;
}

// Setting true also arms the timer, so the signals follow by themselves; setting false merely
// clears the flag.
void ZRun::setFinished(bool finished)
{
    d->finished = finished;
    if (finished) {
        d->startTimer();
    }
}

// Does not arm the timer, unlike setFinished(). To end a run as failed, set the error before the
// tick that setFinished(true) causes.
void ZRun::setError(bool error)
{
    d->error = error;
}

void ZRun::setProgressInfo(bool progressInfo)
{
    d->progressInfo = progressInfo;
}

bool ZRun::progressInfo() const
{
    return d->progressInfo;
}

// Takes effect at the next tick, and only if the run is neither finished nor about to call init().
void ZRun::setDoScanFile(bool scanFile)
{
    d->doScanFile = scanFile;
}

bool ZRun::doScanFile() const
{
    return d->doScanFile;
}

// The place where the flag is stored; setIsDirectory() forwards to it.
void ZRun::setIsDirecory(bool isDirectory)
{
    d->isDirectory = isDirectory;
}

void ZRun::setIsDirectory(bool isDirectory)
{
    setIsDirecory(isDirectory);
}

bool ZRun::isDirectory() const
{
    return d->isDirectory;
}

// With true, the next tick calls init() again, before it looks at the error and finished flags.
void ZRun::setInitializeNextAction(bool initialize)
{
    d->initializeNextAction = initialize;
}

bool ZRun::initializeNextAction() const
{
    return d->initializeNextAction;
}

// Static launchers

bool ZRun::runUrl(const QUrl &url, const QString &mimeType, QWidget *window, RunFlags flags, const QString &suggestedFileName, const QByteArray &startupId)
{
    // The job works on after this function returns, so the result true means that it was started,
    // not that the URL was opened. Failures are shown by the delegate.
    auto *job = new Vesk::OpenUrlJob(url, mimeType);
    job->setSuggestedFileName(suggestedFileName);
    job->setStartupId(startupId);
    job->setUiDelegate(Vesk::createDefaultJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, window));
    job->setDeleteTemporaryFile(flags & UrlsAreTempFiles);
    job->setRunExecutables(flags & AllowExecutables);
    job->start();
    return true;
}

bool ZRun::runUrl(const QUrl &url,
                  const QString &mimeType,
                  QWidget *window,
                  bool tempFile,
                  bool runExecutables,
                  const QString &suggestedFileName,
                  const QByteArray &startupId)
{
    // Translates the two booleans into flags: tempFile alone gives UrlsAreTempFiles, both give
    // UrlsAreTempFiles | AllowExecutables.
    RunFlags flags;
    if (tempFile) {
        flags |= UrlsAreTempFiles;
    }
    if (runExecutables) {
        flags |= AllowExecutables;
    }
    return runUrl(url, mimeType, window, flags, suggestedFileName, startupId);
}

// Waits until the application has started or failed, and returns its process id, or 0 on an error.
// The callers in this class treat 0 as "not started".
qint64 ZRun::runApplication(const ZService &service,
                            const QList<QUrl> &urls,
                            QWidget *window,
                            RunFlags flags,
                            const QString &suggestedFileName,
                            const QByteArray &startupId)
{
    // The job shares ownership of its service, while the argument may be a local object of the
    // caller, as in run() with a command line. Hence a copy on the heap.
    const ZService::Ptr copy(new ZService(service));
    auto *job = new Vesk::ApplicationLauncherJob(copy);
    job->setUrls(urls);
    if (flags & UrlsAreTempFiles) {
        job->setRunFlags(Vesk::ApplicationLauncherJob::DeleteTempFilesAfterRun);
    }
    job->setSuggestedFileName(suggestedFileName);
    job->setStartupId(startupId);
    job->setUiDelegate(Vesk::createDefaultJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, window ? window->window() : nullptr));
    // The job may end, and would delete itself, inside waitForStarted():
    // it stays until its error and pid are read.
    job->setAutoDelete(false);
    job->start();
    job->waitForStarted();
    const qint64 pid = job->error() ? 0 : job->pid();
    // With automatic deletion off, a job that has already ended must be deleted here or it would
    // leak. One still running gets the automatic deletion back and goes away when it ends.
    if (job->isFinished()) {
        job->deleteLater();
    } else {
        job->setAutoDelete(true);
    }
    return pid;
}

qint64 ZRun::runService(const ZService &service,
                        const QList<QUrl> &urls,
                        QWidget *window,
                        bool tempFiles,
                        const QString &suggestedFileName,
                        const QByteArray &startupId)
{
    return runApplication(service, urls, window, tempFiles ? UrlsAreTempFiles : RunFlags(), suggestedFileName, startupId);
}

bool ZRun::run(const ZService &service,
               const QList<QUrl> &urls,
               QWidget *window,
               bool tempFiles,
               const QString &suggestedFileName,
               const QByteArray &startupId)
{
    return runService(service, urls, window, tempFiles, suggestedFileName, startupId) != 0;
}

bool ZRun::run(const QString &exec, const QList<QUrl> &urls, QWidget *window, const QString &name, const QString &icon, const QByteArray &startupId)
{
    // Wraps the command line in a service that exists only for this call, so that it takes the
    // same path as an installed application, with placeholders such as %u filled from the URLs.
    const ZService service(name, exec, icon);
    return runApplication(service, urls, window, RunFlags(), QString(), startupId) != 0;
}

bool ZRun::runCommand(const QString &command, QWidget *window, const QString &workingDirectory)
{
    if (command.isEmpty()) {
        qCWarning(veskWidgetsLog) << "Command was empty, nothing to run";
        return false;
    }
    // Split only to learn the program's name; the whole command line is passed on unchanged. For
    // "ls -l /tmp" the name is "ls", which also serves as the icon name.
    const QStringList args = ZShell::splitArgs(command);
    if (args.isEmpty()) {
        qCWarning(veskWidgetsLog) << "Command could not be parsed.";
        return false;
    }
    const QString &executable = args.constFirst();
    return runCommand(command, executable, executable, window, QByteArray(), workingDirectory);
}

bool ZRun::runCommand(const QString &command,
                      const QString &execName,
                      const QString &iconName,
                      QWidget *window,
                      const QByteArray &startupId,
                      const QString &workingDirectory)
{
    auto *job = new Vesk::CommandLauncherJob(command);
    job->setExecutable(execName);
    job->setIcon(iconName);
    job->setStartupId(startupId);
    job->setWorkingDirectory(workingDirectory);
    // A guarded pointer, since the result may arrive after the top-level window was destroyed.
    QPointer<QWidget> parent(window ? window->window() : nullptr);
    // With a window, the connection ends when that window is destroyed; without one, the
    // application object keeps it alive so that the error is still shown.
    QObject *context = window ? static_cast<QObject *>(window) : qApp;
    connect(job, &ZJob::result, context, [parent](ZJob *job) {
        if (job->error()) {
            ZMessageBox::error(parent, job->errorString());
        }
    });
    // As in runApplication(): the job stays until its error and pid are read.
    job->setAutoDelete(false);
    job->start();
    job->waitForStarted();
    // Both are tested: a job without an error but with a process id of 0 does not count as
    // started.
    const bool started = job->error() == 0 && job->pid() != 0;
    if (job->isFinished()) {
        job->deleteLater();
    } else {
        job->setAutoDelete(true);
    }
    return started;
}

bool ZRun::runCommand(const QString &command, const QString &execName, const QString &iconName, QWidget *window, const QByteArray &startupId)
{
    return runCommand(command, execName, iconName, window, startupId, QString());
}

// Returns true only if an application was chosen and started; a refusal by policy, a cancel and a
// failed start all give false.
bool ZRun::displayOpenWithDialog(const QList<QUrl> &urls, QWidget *window, bool tempFiles, const QString &suggestedFileName, const QByteArray &startupId)
{
    if (!ZAuthorized::authorizeAction(QStringLiteral("openwith"))) {
        ZMessageBox::information(window, i18n("You are not authorized to select an application to open this file."));
        return false;
    }
    ZOpenWithDialog dialog(urls, QString(), QString(), window);
    // Blocks the parent window but not the other windows of the application while exec() waits.
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    ZService::Ptr service = dialog.service();
    // Without a service the choice is a bare command line, which gets a temporary service of its
    // own.
    if (!service) {
        service = ZService::Ptr(new ZService(QString(), dialog.text(), QString()));
    }
    return runApplication(*service, urls, window, tempFiles ? UrlsAreTempFiles : RunFlags(), suggestedFileName, startupId) != 0;
}

// Judges by the type alone and does not look at a file, so a desktop file or shell script counts
// whatever its permissions are.
bool ZRun::isExecutable(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    return inheritsAny(type,
                       {"application/x-desktop",
                        "application/x-executable",
                        "application/x-sharedlib",
                        "application/x-ms-dos-executable",
                        "application/x-shellscript"});
}

// Stricter than isExecutable(): the URL must be local and, for most types, the file must have its
// execute bit. A shared library with mode 0644 gives false, a file of type
// application/x-ms-dos-executable with the same mode gives true.
bool ZRun::isExecutableFile(const QUrl &url, const QString &mimeType)
{
    if (!url.isLocalFile()) {
        return false;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!inheritsAny(type, {"application/x-executable", "application/x-ms-dos-executable", "application/x-executable-script", "application/x-sharedlib"})) {
        return false;
    }
    if (QFileInfo(url.toLocalFile()).isExecutable()) {
        return true;
    }
    // A program for another system runs through its loader, execute bit or not.
    return type.inherits(QStringLiteral("application/x-ms-dos-executable"));
}

// Quotes in place for a POSIX shell. Nothing can be escaped inside single quotes, so each inner
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty
// string is left as it is.
void ZRun::shellQuote(QString &str)
{
    if (str.isEmpty()) {
        return;
    }
    str.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    str.prepend(QLatin1Char('\'')).append(QLatin1Char('\''));
}

QStringList ZRun::processDesktopExec(const ZService &service, const QList<QUrl> &urls, bool tempFiles, const QString &suggestedFileName)
{
    // Builds the argument list that a launch would use, without starting anything.
    Vesk::DesktopExecParser parser(service, urls);
    parser.setUrlsAreTempFiles(tempFiles);
    parser.setSuggestedFileName(suggestedFileName);
    return parser.resultingArguments();
}

QString ZRun::binaryName(const QString &execLine, bool removePath)
{
    return removePath ? Vesk::DesktopExecParser::executableName(execLine) : Vesk::DesktopExecParser::executablePath(execLine);
}

bool ZRun::checkStartupNotify(const QString &binaryName, const ZService *service, bool *silent, QByteArray *wmClass)
{
    // The answer depends on the service alone; the name plays no part in it.
    Q_UNUSED(binaryName)
    return VeskGuiPrivate::checkStartupNotify(service, silent, wmClass);
}
