#ifndef ZDESKTOPFILEACTIONS_H
#define ZDESKTOPFILEACTIONS_H

#include "veskwidgets_export.h"
#include "zserviceaction.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class ZDesktopFile;
class ZService;

/**
 * Running local desktop-entry files (".desktop" and ".directory" files)
 * and the services they offer for a set of URLs.
 *
 * Everything runs on the GUI thread: failures are shown in an error box
 * (the file's path as typed, never as markup) besides the false result.
 * This system has no facility to mount devices and reads no mount table,
 * so every device counts as not mounted and the mount and unmount
 * services change nothing.
 */
namespace ZDesktopFileActions
{
/** The data() of the built-in "mount" action. */
enum { MountServiceTag = 0x0E1B05B0 };
/** The data() of the built-in "unmount" action. */
enum { UnmountServiceTag = 0x0E1B05B1 };

/** runWithStartup() without a startup id. */
VESKWIDGETS_EXPORT bool run(const QUrl &url, bool isLocal);

/**
 * Opens or runs the desktop file @p url by its type: a ".directory" file
 * is opened as text, an application (or a service with an Exec line) is
 * started, a link's target is opened by a URL runner, a mounted device's
 * mount point is opened as a folder. A link's target that is a local
 * program or script runs only after the user chose to execute it (or the
 * "Executable scripts" setting says so). False when @p isLocal is false
 * (files from elsewhere are never run), when the file is broken (with a
 * message), for a device that is not mounted and for a link, whose runner
 * works on by itself.
 */
VESKWIDGETS_EXPORT bool runWithStartup(const QUrl &url, bool isLocal, const QByteArray &startupId);

/**
 * The built-in services of the local device file @p url: "unmount" when
 * its device is mounted, else "mount". Empty for other URLs and files.
 */
VESKWIDGETS_EXPORT QList<ZServiceAction> builtinServices(const QUrl &url);

/** The actions of the service made from the desktop file at @p path that suit URLs of that locality. */
VESKWIDGETS_EXPORT QList<ZServiceAction> userDefinedServices(const QString &path, bool localFiles);

/** The same for the desktop file @p file, already open; @p path and @p urls are not used. */
VESKWIDGETS_EXPORT QList<ZServiceAction>
userDefinedServices(const QString &path, const ZDesktopFile &file, bool localFiles, const QList<QUrl> &urls = QList<QUrl>());

/**
 * The actions of @p service, in its order, that suit URLs of that
 * locality: all of them when @p localFiles is true, otherwise those whose
 * Exec line takes URLs ("%u" or "%U"). Empty for an invalid service.
 * @p urls is not used.
 */
VESKWIDGETS_EXPORT QList<ZServiceAction> userDefinedServices(const ZService &service, bool localFiles, const QList<QUrl> &urls = QList<QUrl>());

/**
 * Runs @p action on @p urls: a user-defined action through
 * Vesk::ApplicationLauncherJob with a dialog delegate reporting its errors;
 * the mount and unmount services check the device file (the first URL)
 * and mount nothing. Without URLs a built-in service does nothing.
 */
VESKWIDGETS_EXPORT void executeService(const QList<QUrl> &urls, const ZServiceAction &action);
}

#endif
