/*
 * Decides how one URL is opened and starts the program for it. startFlow() checks the URL and
 * picks the sandbox opener, a browser, a scheme handler or the type lookup; once a type is known,
 * openByMimeType() sorts it into desktop files, scripts, binaries and documents. A Link desktop
 * file replaces the URL and sends the flow back to startFlow(). Questions to the user continue in
 * lambdas, which check isAlive() because the job may have been killed in the meantime. Launchers
 * are added as subjobs, and slotResult() turns the launcher's result into that of the job.
 */
#include "openurljob.h"
#include "openurljob_p.h"

#include "applicationlauncherjob.h"
#include "commandlauncherjob.h"
#include "desktopexecparser.h"
#include "jobuihandler.h"
#include "mimetypefinderjob.h"
#include "openorexecutefileinterface.h"
#include "openwithhandlerinterface.h"
#include "untrustedprogramhandlerinterface.h"
#include "veskerror.h"
#include "veskguidebug.h"
#include "zauthorized.h"
#include "zapplicationtrader.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zlocalizedstring.h"
#include "zpluginmetadata.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"
#include "zsandbox.h"
#include "zsharedconfig.h"
#include "zurlauthorized.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLibrary>
#include <QMimeDatabase>

bool openurljob_force_use_browserapp_oprelglobals = false;

using namespace Vesk;

namespace
{
// More Links than this in one job are a ring (a Link to itself, two that
// name each other), not a path anyone meant to follow.
constexpr int s_maximumLinks = 10;

// A shell script inherits both types, while a compiled program is no text. isBinary() also accepts
// application/x-executable, so this test has to come first or scripts would be handled as
// binaries.
bool isExecutableText(const QMimeType &mimeType)
{
    return mimeType.inherits(QStringLiteral("application/x-executable")) && mimeType.inherits(QStringLiteral("text/plain"));
}

bool isBinary(const QMimeType &mimeType)
{
    return mimeType.inherits(QStringLiteral("application/x-executable")) || mimeType.inherits(QStringLiteral("application/x-sharedlib"))
        || mimeType.inherits(QStringLiteral("application/x-ms-dos-executable"));
}

}

// The command line that a helper protocol's ".protocol" file gives. The
// record of a worker plug-in holds the plug-in's own path there: never a
// program to start with a URL.
QString Vesk::helperProtocolExecLine(const QString &scheme)
{
    if (!ZProtocolInfo::isHelperProtocol(scheme)) {
        return QString();
    }
    const QString exec = ZProtocolInfo::exec(scheme);
    // isLibrary() goes by the file name suffix alone; the loop below also finds plug-ins by
    // comparing paths.
    if (exec.isEmpty() || QLibrary::isLibrary(exec)) {
        return QString();
    }
    const QVector<ZPluginMetaData> plugins = ZPluginMetaData::findPlugins(QStringLiteral("brix5/vesk"));
    for (const ZPluginMetaData &plugin : plugins) {
        if (plugin.fileName() == exec) {
            return QString();
        }
    }
    return exec;
}

OpenUrlJobPrivate::OpenUrlJobPrivate(const QUrl &url, OpenUrlJob *qq)
    : url(url)
    , q(qq)
{
}

// Callbacks that arrive after a wait ask this first, since the job can have been killed or have
// finished by then.
bool OpenUrlJobPrivate::isAlive() const
{
    return !killed && !q->isFinished();
}

void OpenUrlJobPrivate::fail(int code, const QString &text)
{
    q->setError(code);
    q->setErrorText(text);
    q->emitResult();
}

void OpenUrlJobPrivate::cancel()
{
    q->setError(ERR_USER_CANCELED);
    q->emitResult();
}

// An answer first drops the connections of its whole question. Otherwise a handler that signals
// twice could start a second program: isAlive() alone would not stop that, as the job stays
// unfinished while its launcher runs.
void OpenUrlJobPrivate::dropHandlerConnections()
{
    for (const QMetaObject::Connection &connection : qAsConst(handlerConnections)) {
        QObject::disconnect(connection);
    }
    handlerConnections.clear();
}

// Runs once per URL: for the one given to the job and again for the target of each Link, so a
// target passes the same checks.
void OpenUrlJobPrivate::startFlow()
{
    if (!url.isValid() || url.scheme().isEmpty()) {
        const QString shown = url.isValid() ? url.toDisplayString() : url.errorString();
        fail(ERR_MALFORMED_URL, i18n("Malformed URL\n%1", shown));
        return;
    }
    if (!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), QUrl(), url)) {
        fail(ERR_ACCESS_DENIED, buildErrorString(ERR_ACCESS_DENIED, url.toDisplayString()));
        return;
    }
    // Comes before the type lookup, so mimeTypeFound() is not emitted on this path, and a type
    // given by the caller is not used.
    if (externalBrowserEnabled && ZSandbox::isInside()) {
        // Programs outside the sandbox are out of reach: the platform opens everything.
        if (!QDesktopServices::openUrl(url)) {
            q->setError(ERR_GENERIC);
            q->setErrorText(i18n("Failed to open %1", url.toDisplayString()));
        }
        q->emitResult();
        return;
    }
    // A known type skips the choice by scheme too, so a web address that comes with a type is
    // handled by that type and not sent to the browser here.
    if (!mimeTypeName.isEmpty()) {
        openByMimeType();
        return;
    }
    const QString scheme = url.scheme();
    // Matches https as well. Without a usable browser the flow goes on to the type lookup, and the
    // scheme handlers are not tried for these addresses.
    if (scheme.startsWith(QLatin1String("http"))) {
        if (externalBrowserEnabled) {
            const QString browser = preferredBrowser();
            if (!browser.isEmpty() && openInExternalBrowser(browser)) {
                return;
            }
        }
    } else if (DesktopExecParser::hasSchemeHandler(url)) {
        openWithSchemeHandler();
        return;
    }
    runMimeTypeFinder();
}

void OpenUrlJobPrivate::runMimeTypeFinder()
{
    // A child of the job, not a subjob: its result is read here, and it
    // goes when the job goes.
    auto *job = new MimeTypeFinderJob(url, q);
    finder = job;
    job->setFollowRedirections(followRedirections);
    job->setSuggestedFileName(suggestedFileName);
    QObject::connect(job, &ZJob::result, q, [this, job] {
        onFinderResult(job);
    });
    job->start();
}

void OpenUrlJobPrivate::onFinderResult(MimeTypeFinderJob *job)
{
    finder.clear();
    if (!isAlive()) {
        return;
    }
    if (job->error()) {
        fail(job->error(), job->errorText());
        return;
    }
    suggestedFileName = job->suggestedFileName();
    mimeTypeName = job->mimeType();
    openByMimeType();
}

// The handler of https wins over that of http, and the setting is the last resort. An empty result
// sends the caller on to the type lookup.
QString OpenUrlJobPrivate::preferredBrowser() const
{
    if (!externalBrowserEnabled) {
        return QString();
    }
    if (!openurljob_force_use_browserapp_oprelglobals) {
        ZService::Ptr service = ZApplicationTrader::preferredService(QStringLiteral("x-scheme-handler/https"));
        if (!service) {
            service = ZApplicationTrader::preferredService(QStringLiteral("x-scheme-handler/http"));
        }
        if (service) {
            return service->storageId();
        }
    }
    const ZConfigGroup general(ZSharedConfig::openConfig(), QStringLiteral("General"));
    return general.readEntry("BrowserApplication", QString());
}

// True means that a launcher has been started and the caller must stop; false that nothing has
// been started and the type lookup can follow. A value of "!mybrowser --new" becomes the command
// "mybrowser --new %u", where %u is the desktop entry code for one URL.
bool OpenUrlJobPrivate::openInExternalBrowser(const QString &browser)
{
    if (browser.startsWith(QLatin1Char('!'))) {
        // A command line of the user's own, not an installed application.
        const ZService::Ptr service(new ZService(QString(), browser.mid(1) + QLatin1String(" %u"), QString()));
        launchService(service);
        return true;
    }
    const ZService::Ptr service = ZService::serviceByStorageId(browser);
    if (!service) {
        qCDebug(VESK_GUI) << "No browser application" << browser << "installed; looking up the type of" << url;
        return false;
    }
    launchService(service);
    return true;
}

// Tries three ways in order: the application registered for a type such as
// x-scheme-handler/mailto, then the command of a helper protocol, then the default type of the
// protocol, which goes on as if the lookup had found it.
void OpenUrlJobPrivate::openWithSchemeHandler()
{
    const QString scheme = url.scheme();
    if (const ZService::Ptr service = ZApplicationTrader::preferredService(QLatin1String("x-scheme-handler/") + scheme)) {
        launchService(service);
        return;
    }
    const QString exec = helperProtocolExecLine(scheme);
    if (!exec.isEmpty()) {
        launchService(ZService::Ptr(new ZService(QString(), exec, QString())));
        return;
    }
    mimeTypeName = ZProtocolManager::defaultMimetype(url);
    openByMimeType();
}

void OpenUrlJobPrivate::openByMimeType()
{
    // A receiver of the signal may delete the job, which takes this object with it; the guard is a
    // local, so it can still be read then.
    QPointer<OpenUrlJob> guard(q);
    Q_EMIT q->mimeTypeFound(mimeTypeName);
    if (!guard) {
        return;
    }
    if (killed || q->error() == ZJob::KilledJobError || q->isFinished()) {
        q->emitResult();
        return;
    }

    // Set by openLinkTarget() from the application the Link was last opened with. It is used only
    // if it handles the type found, and then goes before the tests for desktop files and
    // executables.
    if (preferredService && preferredService->hasMimeType(mimeTypeName)) {
        launchService(preferredService);
        return;
    }

    const QMimeDatabase db;
    const QMimeType mimeType = db.mimeTypeForName(mimeTypeName);
    if (mimeType.inherits(QStringLiteral("application/x-desktop"))) {
        handleDesktopFiles();
    } else if (isExecutableText(mimeType)) {
        handleScripts();
    } else if (isBinary(mimeType)) {
        handleBinaries(mimeType);
    } else {
        openWithPreferredApplication();
    }
}

// Only a local entry is read and acted on. A remote one is opened like a document, so its Exec or
// URL line has no effect.
void OpenUrlJobPrivate::handleDesktopFiles()
{
    if (!url.isLocalFile()) {
        openWithPreferredApplication();
        return;
    }
    // Folder settings and themes are desktop entries too, but nothing to run.
    if (url.fileName(QUrl::FullyDecoded) == QLatin1String(".directory") || mimeTypeName == QLatin1String("application/x-theme")) {
        mimeTypeName = QStringLiteral("text/plain");
        openWithPreferredApplication();
        return;
    }

    const QString localPath = url.toLocalFile();
    const ZDesktopFile desktopFile(localPath);
    const ZConfigGroup group = desktopFile.desktopGroup();
    if (!group.hasKey("Type")) {
        fail(ERR_GENERIC, i18n("The desktop entry file %1 has no Type=... entry.", localPath));
        return;
    }
    if (desktopFile.hasLinkType()) {
        openLinkTarget(localPath, desktopFile.readUrl(), group.readEntry("X-Oprel-LastOpenedWith", QString()));
        return;
    }
    if (desktopFile.hasApplicationType() || desktopFile.readType() == QLatin1String("Service")) {
        const ZService::Ptr service(new ZService(&desktopFile, localPath));
        if (service->exec().isEmpty()) {
            openWithPreferredApplication();
            return;
        }
        if (showOpenOrExecuteDialog) {
            promptOpenOrExecute([this, service](bool execute) {
                if (execute) {
                    // No URLs are passed, because the desktop file describes the program and is
                    // not a document for it.
                    launchServiceWithUrls(service, {});
                } else {
                    openWithPreferredApplication();
                }
            });
        } else if (runExecutables) {
            launchServiceWithUrls(service, {});
        } else {
            openWithPreferredApplication();
        }
        return;
    }
    openWithPreferredApplication();
}

void OpenUrlJobPrivate::openLinkTarget(const QString &localPath, const QString &target, const QString &lastOpenedWith)
{
    if (target.isEmpty()) {
        fail(ERR_GENERIC, i18n("The desktop entry file\n%1\nis of type Link but has no URL=... entry.", localPath));
        return;
    }
    // Starting from 0, ten Links are followed and the eleventh fails, as the check comes before
    // the count.
    if (linksFollowed >= s_maximumLinks) {
        fail(ERR_GENERIC, i18n("The desktop entry file\n%1\nleads through too many links.", localPath));
        return;
    }
    ++linksFollowed;
    url = QUrl::fromUserInput(target);
    // The old type described the desktop file. If it stayed, startFlow() would skip the lookup and
    // treat the target as a desktop entry as well. The service is replaced too, so that none is
    // carried over from an earlier Link.
    mimeTypeName.clear();
    preferredService = lastOpenedWith.isEmpty() ? ZService::Ptr() : ZService::serviceByDesktopName(lastOpenedWith);
    startFlow();
}

// Without shell access the script is not opened as text either. With it, a script that is remote
// or lacks the executable bit is treated as a document, with no question asked.
void OpenUrlJobPrivate::handleScripts()
{
    if (!ZAuthorized::authorize(ZAuthorized::SHELL_ACCESS)) {
        fail(ERR_ACCESS_DENIED, buildErrorString(ERR_ACCESS_DENIED, url.toDisplayString()));
        return;
    }
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isExecutable()) {
        openWithPreferredApplication();
        return;
    }
    const QString localPath = url.toLocalFile();
    if (showOpenOrExecuteDialog) {
        promptOpenOrExecute([this, localPath](bool execute) {
            if (execute) {
                runLocalExecutable(localPath);
            } else {
                openWithPreferredApplication();
            }
        });
    } else if (runExecutables) {
        runLocalExecutable(localPath);
    } else {
        openWithPreferredApplication();
    }
}

void OpenUrlJobPrivate::handleBinaries(const QMimeType &mimeType)
{
    if (!ZAuthorized::authorize(ZAuthorized::SHELL_ACCESS)) {
        fail(ERR_ACCESS_DENIED, buildErrorString(ERR_ACCESS_DENIED, url.toDisplayString()));
        return;
    }
    if (!url.isLocalFile()) {
        fail(ERR_GENERIC,
             i18n("The executable file \"%1\" is located on a remote filesystem. "
                  "For safety reasons it will not be started.",
                  url.toDisplayString()));
        return;
    }
    const bool isNative = !mimeType.inherits(QStringLiteral("application/x-ms-dos-executable"));
    if (showOpenOrExecuteDialog) {
        // The answer has set runExecutables already.
        promptOpenOrExecute([this, isNative](bool) {
            launchBinary(isNative);
        });
    } else {
        launchBinary(isNative);
    }
}

// The permission comes first, so it also covers foreign programs, which then go to the application
// for their type. Only a native program is started directly, after asking for the executable bit
// if it is missing.
void OpenUrlJobPrivate::launchBinary(bool isNative)
{
    if (!runExecutables) {
        fail(ERR_GENERIC, i18n("For security reasons, launching executables is not allowed in this context."));
        return;
    }
    if (!isNative) {
        openWithPreferredApplication();
        return;
    }
    const QString localPath = url.toLocalFile();
    if (QFileInfo(localPath).isExecutable()) {
        runLocalExecutable(localPath);
    } else {
        askToMakeExecutable(localPath);
    }
}

// Calls the continuation with the user's answer, true for run. Without a handler the continuation
// is not called: scripts and desktop files are opened as documents, while a binary ends in an
// error.
void OpenUrlJobPrivate::promptOpenOrExecute(const std::function<void(bool)> &continuation)
{
    OpenOrExecuteFileInterface *handler = jobUiHandler<OpenOrExecuteFileInterface>(q);
    if (!handler) {
        const QMimeType mimeType = QMimeDatabase().mimeTypeForName(mimeTypeName);
        if (isExecutableText(mimeType) || mimeType.inherits(QStringLiteral("application/x-desktop"))) {
            openWithPreferredApplication();
        } else {
            fail(ERR_GENERIC, i18n("The program \"%1\" could not be launched.", url.toDisplayString(QUrl::PreferLocalFile)));
        }
        return;
    }
    handlerConnections.append(QObject::connect(handler, &OpenOrExecuteFileInterface::canceled, q, [this] {
        dropHandlerConnections();
        if (isAlive()) {
            cancel();
        }
    }));
    handlerConnections.append(QObject::connect(handler, &OpenOrExecuteFileInterface::executeFile, q, [this, continuation](bool enable) {
        dropHandlerConnections();
        if (isAlive()) {
            // Stored before the continuation runs, because launchBinary() reads it and takes no
            // answer of its own.
            runExecutables = enable;
            continuation(enable);
        }
    }));
    handler->promptUserOpenOrExecute(q, mimeTypeName);
}

void OpenUrlJobPrivate::askToMakeExecutable(const QString &localPath)
{
    UntrustedProgramHandlerInterface *handler = jobUiHandler<UntrustedProgramHandlerInterface>(q);
    if (!handler) {
        fail(ERR_GENERIC, i18n("The program \"%1\" needs to have executable permission before it can be launched.", localPath));
        return;
    }
    handlerConnections.append(QObject::connect(handler, &UntrustedProgramHandlerInterface::result, q, [this, handler, localPath](bool confirmed) {
        dropHandlerConnections();
        if (!isAlive()) {
            return;
        }
        if (!confirmed) {
            cancel();
            return;
        }
        QString errorText;
        if (handler->setExecuteBit(localPath, errorText)) {
            runLocalExecutable(localPath);
        } else {
            fail(ERR_GENERIC, i18n("Unable to make file \"%1\" executable.\n%2.", localPath, errorText));
        }
    }));
    handler->showUntrustedProgramWarning(q, url.fileName(QUrl::FullyDecoded));
}

// The program starts in its own folder: for /home/user/run.sh the working directory is
// /home/user/. As it is a subjob, its result ends this job through slotResult().
void OpenUrlJobPrivate::runLocalExecutable(const QString &localPath)
{
    auto *job = new CommandLauncherJob(localPath, QStringList());
    job->setStartupId(startupId);
    job->setWorkingDirectory(url.adjusted(QUrl::RemoveFilename).toLocalFile());
    q->addSubjob(job);
    job->start();
}

// The check for partial downloads comes after the lookup, so an application registered for that
// type still gets the file.
void OpenUrlJobPrivate::openWithPreferredApplication()
{
    if (const ZService::Ptr service = ZApplicationTrader::preferredService(mimeTypeName)) {
        launchService(service);
        return;
    }
    if (mimeTypeName == QLatin1String("application/x-partial-download")) {
        fail(ERR_GENERIC,
             i18n("This file is incomplete and should not be opened.\n"
                  "Check your open applications and the notification area for any pending tasks or downloads."));
        return;
    }
    promptForApplication();
}

// Reached when no application is registered for the type. The handler can end the question in
// three ways: cancelled, an application chosen, or handled by itself, in which case the job
// finishes without starting anything and without an error.
void OpenUrlJobPrivate::promptForApplication()
{
    if (!ZAuthorized::authorizeAction(QStringLiteral("openwith"))) {
        fail(ERR_GENERIC, i18n("You are not authorized to select an application to open this file."));
        return;
    }
    OpenWithHandlerInterface *handler = jobUiHandler<OpenWithHandlerInterface>(q);
    if (!handler) {
        if (!QDesktopServices::openUrl(url)) {
            q->setError(ERR_GENERIC);
            q->setErrorText(i18n("Failed to open the file."));
        }
        q->emitResult();
        return;
    }
    handlerConnections.append(QObject::connect(handler, &OpenWithHandlerInterface::canceled, q, [this] {
        dropHandlerConnections();
        if (isAlive()) {
            cancel();
        }
    }));
    handlerConnections.append(QObject::connect(handler, &OpenWithHandlerInterface::serviceSelected, q, [this](const ZService::Ptr &service) {
        dropHandlerConnections();
        if (isAlive()) {
            launchService(service);
        }
    }));
    handlerConnections.append(QObject::connect(handler, &OpenWithHandlerInterface::handled, q, [this] {
        dropHandlerConnections();
        if (isAlive()) {
            q->emitResult();
        }
    }));
    handler->promptUserForApplication(q, {url}, mimeTypeName);
}

void OpenUrlJobPrivate::launchService(const ZService::Ptr &service)
{
    launchServiceWithUrls(service, {url});
}

// The common end of the paths that start an application; urls is empty when a desktop file is run
// as a program. The launcher is added as a subjob before it starts, so that its result arrives in
// slotResult().
void OpenUrlJobPrivate::launchServiceWithUrls(const ZService::Ptr &service, const QList<QUrl> &urls)
{
    auto *job = new ApplicationLauncherJob(service, q);
    job->setUrls(urls);
    job->setRunFlags(deleteTemporaryFile ? ApplicationLauncherJob::DeleteTempFilesAfterRun : ApplicationLauncherJob::RunFlags());
    job->setSuggestedFileName(suggestedFileName);
    job->setStartupId(startupId);
    q->addSubjob(job);
    job->start();
}

OpenUrlJob::OpenUrlJob(const QUrl &url, QObject *parent)
    : ZCompositeJob(parent)
    , d(new OpenUrlJobPrivate(url, this))
{
    setCapabilities(ZJob::Killable);
}

OpenUrlJob::OpenUrlJob(const QUrl &url, const QString &mimeType, QObject *parent)
    : OpenUrlJob(url, parent)
{
    // With a type set, startFlow() can go to openByMimeType() without a lookup; an empty string
    // leaves the lookup in place.
    d->mimeTypeName = mimeType;
}

OpenUrlJob::~OpenUrlJob() = default;

void OpenUrlJob::setDeleteTemporaryFile(bool b)
{
    d->deleteTemporaryFile = b;
}

void OpenUrlJob::setSuggestedFileName(const QString &suggestedFileName)
{
    d->suggestedFileName = suggestedFileName;
}

void OpenUrlJob::setStartupId(const QByteArray &startupId)
{
    d->startupId = startupId;
}

void OpenUrlJob::setRunExecutables(bool allow)
{
    d->runExecutables = allow;
}

void OpenUrlJob::setShowOpenOrExecuteDialog(bool b)
{
    d->showOpenOrExecuteDialog = b;
}

void OpenUrlJob::setEnableExternalBrowser(bool b)
{
    d->externalBrowserEnabled = b;
}

void OpenUrlJob::setFollowRedirections(bool b)
{
    d->followRedirections = b;
}

// The flow runs within this call, so a malformed URL gives its result before start() returns;
// connect to the job beforehand.
void OpenUrlJob::start()
{
    d->startFlow();
}

bool OpenUrlJob::doKill()
{
    // Whatever is still under way must not start a program once the
    // caller has let go: the lookup ends, questions lose their answers.
    d->killed = true;
    d->dropHandlerConnections();
    if (d->finder) {
        d->finder->kill(ZJob::Quietly);
    }
    // Launchers cannot be stopped; they finish on their own, detached.
    const QList<ZJob *> running = subjobs();
    // Works on a copy, as removeSubjob() changes the list. A launcher that refuses to be killed is
    // taken out so that its result no longer reaches slotResult().
    for (ZJob *job : running) {
        if (!job->kill(ZJob::Quietly)) {
            removeSubjob(job);
        }
    }
    return true;
}

// One launcher is started per job, so the first result is also the last and ends the job. Its
// error, if there is one, becomes the job's own.
void OpenUrlJob::slotResult(ZJob *job)
{
    if (job->error()) {
        setError(job->error());
        setErrorText(buildErrorString(job->error(), job->errorText()));
    }
    emitResult();
}
