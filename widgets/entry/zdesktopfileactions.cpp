#include "zdesktopfileactions.h"

#include "applicationlauncherjob.h"
#include "veskwidgetsdebug.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zdialogjobuidelegate.h"
#include "zlocalizedstring.h"
#include "zmessagebox.h"
#include "zmountpoint.h"
#include "zrun.h"
#include "zservice.h"

namespace
{
// Every text starts with plain words, so the box shows it as plain text
// and a path holding markup appears as typed.
void showError(const QString &text)
{
    ZMessageBox::error(nullptr, text, QString(), ZMessageBox::Notify);
}

void showNoDevice(const QString &path)
{
    showError(i18n("The desktop entry file\n%1\nis of type FSDevice but has no Dev=... entry.", path));
}

ZServiceAction builtinAction(const QString &name, const QString &text, int tag)
{
    ZServiceAction action(name, text, QString(), QString(), false);
    action.setData(tag);
    return action;
}

ZMountPoint::Ptr mountPointOf(const QString &device)
{
    return ZMountPoint::currentMountPoints().findByDevice(device);
}

bool takesUrls(const QString &exec)
{
    return exec.contains(QLatin1String("%U")) || exec.contains(QLatin1String("%u"));
}
}

namespace ZDesktopFileActions
{
bool run(const QUrl &url, bool isLocal)
{
    return runWithStartup(url, isLocal, QByteArray());
}

bool runWithStartup(const QUrl &url, bool isLocal, const QByteArray &startupId)
{
    if (!isLocal) {
        return false;
    }
    if (url.fileName() == QLatin1String(".directory")) {
        // Folder settings are text: never run, whatever they hold.
        return ZRun::runUrl(url, QStringLiteral("text/plain"), nullptr, ZRun::RunFlags(), QString(), startupId);
    }

    const QString path = url.toLocalFile();
    const ZDesktopFile file(path);
    const ZConfigGroup group = file.desktopGroup();
    if (!group.hasKey("Type")) {
        showError(i18n("The desktop entry file %1 has no Type=... entry.", path));
        return false;
    }

    if (file.hasDeviceType()) {
        const QString device = file.readDevice();
        if (device.isEmpty()) {
            showNoDevice(path);
            return false;
        }
        if (const ZMountPoint::Ptr mountPoint = mountPointOf(device)) {
            return ZRun::runUrl(QUrl::fromLocalFile(mountPoint->mountPoint()), QStringLiteral("inode/directory"), nullptr, ZRun::AllowExecutables, QString(), startupId);
        }
        // Not mounted, and there is nothing here that could mount it.
        return false;
    }

    const QString type = file.readType();
    if (file.hasApplicationType() || (type == QLatin1String("Service") && !group.readEntry("Exec").isEmpty())) {
        const ZService service(path);
        return ZRun::runApplication(service, QList<QUrl>(), nullptr, ZRun::RunFlags(), QString(), startupId) != 0;
    }

    if (file.hasLinkType()) {
        const QString target = file.readUrl();
        if (target.isEmpty()) {
            showError(i18n("The desktop entry file\n%1\nis of type Link but has no URL=... entry.", url.toString()));
            return false;
        }
        auto *runner = new ZRun(QUrl::fromUserInput(target), nullptr, true, startupId);
        // A link may point at a program or script that came with the link
        // from anywhere: the user says whether it runs.
        runner->setShowScriptExecutionPrompt(true);
        const QString lastOpenedWith = group.readEntry("X-Oprel-LastOpenedWith");
        if (!lastOpenedWith.isEmpty()) {
            runner->setPreferredService(lastOpenedWith);
        }
        return false;
    }

    showError(i18n("The desktop entry of type\n%1\nis unknown.", type));
    return false;
}

QList<ZServiceAction> builtinServices(const QUrl &url)
{
    QList<ZServiceAction> result;
    if (!url.isLocalFile()) {
        return result;
    }
    const QString path = url.toLocalFile();
    const ZDesktopFile file(path);
    if (!file.hasDeviceType()) {
        return result;
    }
    const QString device = file.readDevice();
    if (device.isEmpty()) {
        showNoDevice(path);
        return result;
    }
    if (mountPointOf(device)) {
        result.append(builtinAction(QStringLiteral("unmount"), i18n("Unmount"), UnmountServiceTag));
    } else {
        result.append(builtinAction(QStringLiteral("mount"), i18n("Mount"), MountServiceTag));
    }
    return result;
}

QList<ZServiceAction> userDefinedServices(const QString &path, bool localFiles)
{
    const ZService service(path);
    return userDefinedServices(service, localFiles);
}

QList<ZServiceAction> userDefinedServices(const QString &path, const ZDesktopFile &file, bool localFiles, const QList<QUrl> &urls)
{
    Q_UNUSED(path)
    // The service keeps the file's own path: the launcher checks whether a
    // file at that path is trusted before it runs one of its actions, and
    // a service without a path would pass unchecked.
    const ZService service(&file, file.fileName());
    return userDefinedServices(service, localFiles, urls);
}

QList<ZServiceAction> userDefinedServices(const ZService &service, bool localFiles, const QList<QUrl> &urls)
{
    Q_UNUSED(urls)
    QList<ZServiceAction> result;
    if (!service.isValid()) {
        return result;
    }

    // The remote action list of a provider would need a message bus, which
    // this system does not have: a well-formed entry changes nothing.
    const QString actionMenu = service.property(QStringLiteral("X-Oprel-GetActionMenu")).toString();
    if (!actionMenu.isEmpty() && actionMenu.split(QLatin1Char(' ')).size() < 4) {
        qCWarning(veskWidgetsLog) << "The desktop file" << service.entryPath() << "has an invalid X-Oprel-GetActionMenu entry."
                                  << "Syntax is: app object interface function";
    }

    const QList<ZServiceAction> actions = service.actions();
    for (const ZServiceAction &action : actions) {
        if (localFiles || takesUrls(action.exec())) {
            result.append(action);
        }
    }
    return result;
}

void executeService(const QList<QUrl> &urls, const ZServiceAction &action)
{
    const int tag = action.data().toInt();
    if (tag != MountServiceTag && tag != UnmountServiceTag) {
        auto *job = new Vesk::ApplicationLauncherJob(action);
        job->setUrls(urls);
        job->setUiDelegate(new ZDialogJobUiDelegate(ZJobUiDelegate::Flags(ZJobUiDelegate::AutoErrorHandlingEnabled | ZJobUiDelegate::AutoWarningHandlingEnabled), nullptr));
        job->start();
        return;
    }

    // The built-in services act on one device file; without one there is
    // nothing to check.
    if (urls.isEmpty()) {
        return;
    }
    const QString path = urls.first().toLocalFile();
    const ZDesktopFile file(path);
    if (!file.hasDeviceType()) {
        return;
    }
    const QString device = file.readDevice();
    if (device.isEmpty()) {
        showNoDevice(path);
        return;
    }
    // Whether it is mounted decides whether there would be anything to do;
    // either way nothing here can mount or unmount it.
    const bool mounted = mountPointOf(device);
    Q_UNUSED(mounted)
}
}
