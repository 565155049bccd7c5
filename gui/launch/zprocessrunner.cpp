/*
 * Prepares a child process from an application, a shell command line or an executable, starts it
 * and keeps track of it until it is gone. The factories fill the process object and pass through
 * init(), which checks the desktop file, asks for a Wayland activation token where one applies,
 * and calls launchProcess() at once or when the token comes. Program, folder and environment must
 * therefore be set before init(). Problems found on the way leave through emitDelayedError(), a
 * successful start through setPid(). One locked registry, shared by all runners, lists them and
 * the processes they leave behind.
 */
#include "zprocessrunner_p.h"

#include "dbusactivationrunner_p.h"
#include "desktopexecparser.h"
#include "forkingprocessrunner_p.h"
#include "veskguidebug.h"
#include "zdesktopfile.h"
#include "zlocalizedstring.h"
#include "zprocess.h"
#include "zrecentdocument.h"
#include "zwindowsystem.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QWindow>

namespace
{
// Runners and the process objects of programs that outlived their runner
// are owned by nobody; listing them keeps them reachable until they go.
struct Registry {
    // Guards both sets; every access below takes it first.
    QMutex lock;
    QSet<ZProcessRunner *> runners;
    QSet<ZProcess *> orphans;
};

Registry &registry()
{
    // Never deleted, so a runner or process that goes late during program exit still finds a valid
    // registry.
    static auto *instance = new Registry;
    return *instance;
}

// QProcess takes a whole environment, not single variables, so a copy is read, changed and written
// back. Without the system environment as a base, the program would get this one variable and lose
// the likes of PATH and HOME.
void setEnvironmentVariable(ZProcess *process, const QString &name, const QString &value)
{
    QProcessEnvironment environment = process->processEnvironment();
    // An environment never set means "inherit": start from what would be inherited.
    if (environment.isEmpty()) {
        environment = QProcessEnvironment::systemEnvironment();
    }
    environment.insert(name, value);
    process->setProcessEnvironment(environment);
}

// Picks the window an activation token is requested for: the focused one, else the first in the
// list, else null, in which case init() starts the program without a token.
QWindow *activationWindow()
{
    // A program with only a QCoreApplication has no windows to ask for.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        return nullptr;
    }
    if (QWindow *focus = QGuiApplication::focusWindow()) {
        return focus;
    }
    const QWindowList windows = QGuiApplication::allWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}
}

ZProcessRunner::ZProcessRunner()
    : process(new ZProcess)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    r.runners.insert(this);
}

ZProcessRunner::~ZProcessRunner()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    r.runners.remove(this);

    // Also the case of a runner that still waits for its token: deleting the process drops the
    // connections that have it as context, so a late token cannot reach this runner.
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // Destroying a QProcess kills its child: the program runs on, and its
    // process object goes once it has ended.
    process->disconnect(this);
    // Cuts the other direction as well: connections from this runner's signals to the process,
    // such as the one in init() that calls launchProcess().
    disconnect(process);
    ZProcess *orphan = process;
    r.orphans.insert(orphan);
    // The orphan is its own receiver, because this runner will not exist any more when the program
    // ends.
    connect(orphan, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), orphan, &QObject::deleteLater);
    // The pointer serves only as a key here and is not dereferenced. The deletion comes from a
    // later event, after the lock taken above is released; QMutex is not recursive by default.
    connect(orphan, &QObject::destroyed, [orphan]() {
        Registry &r = registry();
        QMutexLocker locker(&r.lock);
        r.orphans.remove(orphan);
    });
}

int ZProcessRunner::instanceCount()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    return r.runners.size();
}

ZProcessRunner *ZProcessRunner::fromApplication(const ZService::Ptr &service,
                                                const QString &serviceEntryPath,
                                                const QList<QUrl> &urls,
                                                Vesk::ApplicationLauncherJob::RunFlags flags,
                                                const QString &suggestedFileName,
                                                const QByteArray &startupId)
{
    if (urls.isEmpty() && DBusActivationRunner::activationPossible(service, flags, suggestedFileName)) {
        // Not reached in this system; the bus runner would start nothing.
        qCWarning(VESK_GUI) << "Bus activation is not available, starting" << serviceEntryPath << "as a process";
    }
    // Created before the checks, so that even an invalid service gives the caller a runner whose
    // error() it can connect to.
    ZProcessRunner *instance = new ForkingProcessRunner;

    if (!service || !service->isValid()) {
        instance->emitDelayedError(i18n("The desktop entry file\n%1\nis not valid.", serviceEntryPath));
        return instance;
    }
    instance->executable = Vesk::DesktopExecParser::executablePath(service->exec());

    Vesk::DesktopExecParser execParser(*service, urls);
    const bool tempFiles = flags & Vesk::ApplicationLauncherJob::DeleteTempFilesAfterRun;
    execParser.setUrlsAreTempFiles(tempFiles);
    execParser.setSuggestedFileName(suggestedFileName);
    const QStringList args = execParser.resultingArguments();
    // No arguments means the Exec line could not be turned into a command; the parser holds the
    // reason. The process is not started, and the runner deletes itself after the error.
    if (args.isEmpty()) {
        instance->emitDelayedError(execParser.errorMessage());
        return instance;
    }

    qCDebug(VESK_GUI) << "Starting process:" << args;
    instance->process->setProgram(args);

    QString workingDirectory = service->workingDirectory();
    if (workingDirectory.isEmpty() && !urls.isEmpty() && urls.first().isLocalFile()) {
        workingDirectory = urls.first().adjusted(QUrl::RemoveFilename).toLocalFile();
    }
    instance->process->setWorkingDirectory(workingDirectory);

    if (!tempFiles) {
        // A temporary file is gone after the run: nothing to come back to.
        const QString desktopEntryName = service->desktopEntryName();
        for (const QUrl &url : urls) {
            ZRecentDocument::add(url, desktopEntryName);
        }
    }

    // Comes last, because init() may start the process before it returns.
    instance->init(service, serviceEntryPath, service->name(), service->icon(), startupId);
    return instance;
}

ZProcessRunner *ZProcessRunner::fromCommand(const QString &cmd,
                                            const QString &desktopName,
                                            const QString &execName,
                                            const QString &iconName,
                                            const QByteArray &startupId,
                                            const QString &workingDirectory,
                                            const QProcessEnvironment &environment)
{
    auto *instance = new ForkingProcessRunner;
    instance->executable = Vesk::DesktopExecParser::executablePath(execName);
    // Kept for the message on exit code 127, which names the first word of the line.
    instance->cmd = cmd;
    instance->process->setShellCommand(cmd);
    instance->initFromDesktopName(desktopName, execName, iconName, startupId, workingDirectory, environment);
    return instance;
}

ZProcessRunner *ZProcessRunner::fromExecutable(const QString &executable,
                                               const QStringList &args,
                                               const QString &desktopName,
                                               const QString &iconName,
                                               const QByteArray &startupId,
                                               const QString &workingDirectory,
                                               const QProcessEnvironment &environment)
{
    // Looked up before a runner exists, so nothing has to be cleaned up on failure. Callers must
    // test for null, since no error() follows.
    if (QStandardPaths::findExecutable(executable).isEmpty()) {
        qCWarning(VESK_GUI) << "Could not find an executable named:" << executable;
        return nullptr;
    }
    auto *instance = new ForkingProcessRunner;
    instance->executable = Vesk::DesktopExecParser::executablePath(executable);
    instance->process->setProgram(executable, args);
    instance->initFromDesktopName(desktopName, executable, iconName, startupId, workingDirectory, environment);
    return instance;
}

void ZProcessRunner::initFromDesktopName(const QString &desktopName,
                                         const QString &execName,
                                         const QString &iconName,
                                         const QByteArray &startupId,
                                         const QString &workingDirectory,
                                         const QProcessEnvironment &environment)
{
    if (!workingDirectory.isEmpty()) {
        process->setWorkingDirectory(workingDirectory);
    }
    // Must come before init(), which may add the activation token to this environment and start
    // the process. An empty environment means the program inherits this one's.
    process->setProcessEnvironment(environment);
    if (!desktopName.isEmpty()) {
        const ZService::Ptr desktopService = ZService::serviceByDesktopName(desktopName);
        if (desktopService) {
            // The service's program only fills a gap; an executable given by the caller stays.
            if (executable.isEmpty()) {
                executable = Vesk::DesktopExecParser::executablePath(desktopService->exec());
            }
            init(desktopService, desktopService->entryPath(), desktopService->name(), desktopService->icon(), startupId);
            return;
        }
    }
    // Reached without a desktop name or when no service has it: the program still runs, but
    // without a desktop file to check and without startup settings.
    init(ZService::Ptr(), QString(), execName, iconName, startupId);
}

void ZProcessRunner::init(const ZService::Ptr &service,
                          const QString &serviceEntryPath,
                          const QString &userVisibleName,
                          const QString &iconName,
                          const QByteArray &startupId)
{
    // Without startup feedback there is nothing to show them in.
    Q_UNUSED(userVisibleName)
    Q_UNUSED(iconName)

    this->serviceEntryPath = serviceEntryPath;
    // A refusal returns before launchProcess(), so the process is never started. Without a service
    // or an entry path there is no desktop file to check.
    if (service && !serviceEntryPath.isEmpty() && !VeskGuiPrivate::isAuthorizedServiceFile(serviceEntryPath)) {
        qCWarning(VESK_GUI) << "No authorization to execute" << serviceEntryPath;
        emitDelayedError(i18n("You are not authorized to execute this file."));
        return;
    }

    if (ZWindowSystem::isPlatformWayland()) {
        // A startup id from the caller is taken as the token itself, so no new one is requested
        // and the start is not held up.
        if (!startupId.isEmpty()) {
            setEnvironmentVariable(process, QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromUtf8(startupId));
        } else {
            bool silent = false;
            QByteArray wmclass;
            QWindow *window = nullptr;
            // A null service answers false here, so a plain command starts without waiting for a
            // token.
            if (VeskGuiPrivate::checkStartupNotify(service.data(), &silent, &wmclass) && !silent) {
                window = activationWindow();
            }
            if (window) {
                const int serial = int(ZWindowSystem::lastInputSerial(window));
                waitingForXdgToken = true;
                // From here on the start depends on the token: the window system's answer makes
                // this runner emit its own signal, and that signal launches the process.
                connect(this, &ZProcessRunner::xdgActivationTokenArrived, process, [this]() {
                    launchProcess();
                });
                // Answers for other windows' requests come through here too;
                // only the one for our serial starts the program, once.
                auto connection = std::make_shared<QMetaObject::Connection>();
                *connection = connect(ZWindowSystem::self(),
                                      &ZWindowSystem::xdgActivationTokenArrived,
                                      process,
                                      [this, serial, connection](int tokenSerial, const QString &token) {
                                          if (tokenSerial != serial) {
                                              return;
                                          }
                                          QObject::disconnect(*connection);
                                          // An empty answer means no token was granted; the
                                          // program then starts without the variable.
                                          if (!token.isEmpty()) {
                                              setEnvironmentVariable(process, QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
                                          }
                                          // Cleared before the signal that launches the process,
                                          // as waitUntilStarted() takes the flag to mean that the
                                          // launch is still to come.
                                          waitingForXdgToken = false;
                                          Q_EMIT xdgActivationTokenArrived();
                                      });
                // Drops the folder and only the last suffix:
                // "/usr/share/applications/org.foo.bar.desktop" gives "org.foo.bar". An id without
                // %1 or %2 passes through maybeAliasedName() unchanged.
                const QString appId = QFileInfo(serviceEntryPath).completeBaseName();
                ZWindowSystem::requestXdgActivationToken(window, quint32(serial), maybeAliasedName(appId));
            }
        }
    }

    if (service) {
        this->service = service;
        desktopName = service->menuId();
        if (desktopName.isEmpty() && executable == QLatin1String("confhub5") && service->hasServiceType(QStringLiteral("ZCModule"))) {
            desktopName = QStringLiteral("confhub.desktop");
        }
        // The suffix has 8 characters, so "confhub.desktop" becomes "confhub".
        if (desktopName.endsWith(QLatin1String(".desktop"))) {
            desktopName.chop(8);
        }
        if (desktopName.isEmpty()) {
            desktopName = service->desktopEntryName();
        }
    }

    // While a token is awaited, the slot connected above launches the process instead.
    if (!waitingForXdgToken) {
        launchProcess();
    }
}

QString ZProcessRunner::name() const
{
    return desktopName.isEmpty() ? executable : desktopName;
}

void ZProcessRunner::terminateStartupNotification()
{
    // No startup-notification protocol here: nothing was started to end.
}

// The name comes from the service's alias first, then the desktop name, then the executable. The
// random id is made once per call, so several %2 in one pattern get the same value.
QString ZProcessRunner::maybeAliasedName(const QString &pattern) const
{
    QString name;
    if (service) {
        name = service->aliasFor();
    }
    if (name.isEmpty()) {
        name = desktopName.isEmpty() ? executable : desktopName;
    }
    // The escaped name holds no '%', so the second replacement cannot
    // touch what the first put in.
    QString result = pattern;
    result.replace(QLatin1String("%1"), escapeUnitName(name));
    result.replace(QLatin1String("%2"), QUuid::createUuid().toString(QUuid::Id128));
    return result;
}

// Works on UTF-8 bytes, not characters: "my-app" becomes "my\x2dapp", and an "é" becomes
// "\xc3\xa9".
QString ZProcessRunner::escapeUnitName(const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    QString escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes above 127 are negative; the cast brings them into 128 to 255
        // for the comparisons and the hexadecimal output.
        const uchar u = uchar(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == ':';
        if (plain) {
            escaped += QLatin1Char(c);
        } else {
            // Padded to two digits, so a line feed gives "\x0a" rather than "\xa".
            escaped += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

void ZProcessRunner::emitDelayedError(const QString &errorMsg)
{
    qCWarning(VESK_GUI) << errorMsg;
    // The runner is the context object, so nothing is emitted if it is deleted first.
    // deleteLater() follows the signal, so directly connected slots still find the runner alive.
    QMetaObject::invokeMethod(
        this,
        [this, errorMsg]() {
            Q_EMIT error(errorMsg);
            deleteLater();
        },
        Qt::QueuedConnection);
}

void ZProcessRunner::setPid(qint64 newPid)
{
    // The id is 0 when the process has already ended by the time the queued start report arrives.
    // A second id is ignored, which keeps processStarted() to one emission.
    if (newPid == 0 || pid != 0) {
        return;
    }
    qCDebug(VESK_GUI) << "Setting PID" << newPid << "for:" << name();
    pid = newPid;
    Q_EMIT processStarted(newPid);
}

bool VeskGuiPrivate::checkStartupNotify(const ZService *service, bool *silent, QByteArray *wmclass)
{
    if (!service) {
        return false;
    }
    bool isSilent = false;
    QByteArray windowClass;
    const QVariant startupNotify = service->property(QStringLiteral("StartupNotify"));
    const QVariant legacyStartupNotify = service->property(QStringLiteral("X-Oprel-StartupNotify"));
    // The first key present decides, even when it is false: "StartupNotify" set to false returns
    // true with silent set, and the older key is not consulted. Callers therefore have to look at
    // both the answer and silent, as init() does.
    if (startupNotify.isValid()) {
        isSilent = !startupNotify.toBool();
        windowClass = service->property(QStringLiteral("StartupWMClass")).toString().toLatin1();
    } else if (legacyStartupNotify.isValid()) {
        isSilent = !legacyStartupNotify.toBool();
        windowClass = service->property(QStringLiteral("X-Oprel-WMClass")).toString().toLatin1();
    } else if (service->isApplication()) {
        windowClass = "0";
    } else {
        return false;
    }
    if (silent) {
        *silent = isSilent;
    }
    if (wmclass) {
        *wmclass = windowClass;
    }
    return true;
}

bool VeskGuiPrivate::isAuthorizedServiceFile(const QString &serviceEntryPath)
{
    // Looks for the relative path in the data folders and checks the full path of the first match.
    // If there is no match, the path is checked as it was given.
    if (QDir::isRelativePath(serviceEntryPath)) {
        const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String("zservices5/") + serviceEntryPath);
        if (!installed.isEmpty()) {
            return ZDesktopFile::isAuthorizedDesktopFile(installed);
        }
    }
    return ZDesktopFile::isAuthorizedDesktopFile(serviceEntryPath);
}
