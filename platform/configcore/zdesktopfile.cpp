/*
 * Reads desktop-entry files on top of ZConfig and decides whether one may be run without asking. A
 * file name is resolved to a path before the base class sees it, so later reads and writes concern
 * that one file. The read methods build a short-lived group on this object for each call and keep
 * no copy of a value, and the type checks and readUrl() build on readType(). The two static checks
 * work on a path alone and need no open file.
 */
#include "zdesktopfile.h"

#include "zauthorized.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace
{
const QString desktopEntryGroup()
{
    return QStringLiteral("Desktop Entry");
}

QString locateDesktopFile(QStandardPaths::StandardLocation type, const QString &fileName)
{
    // An absolute path is taken as it is, and an empty name stays empty instead of turning into
    // the path of a folder.
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName)) {
        return fileName;
    }
    const QString found = QStandardPaths::locate(type, fileName);
    if (!found.isEmpty()) {
        return found;
    }
    // With no existing file the name is placed in the writable folder, so that a new entry can be
    // saved there: "a.desktop" becomes that folder followed by "/a.desktop". Without a writable
    // folder the bare name is passed on.
    const QString folder = QStandardPaths::writableLocation(type);
    return folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName;
}

bool isBelowFolder(const QString &canonicalPath, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has an empty canonical path. Going on would make the prefix
    // "/", and every absolute path would then count as below it.
    if (canonicalFolder.isEmpty()) {
        return false;
    }
    // The closing slash keeps the match on whole folder names: "/usr/share/" does not match
    // "/usr/share2/a.desktop". The root folder already ends with one.
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder : canonicalFolder + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}
}

ZDesktopFile::ZDesktopFile(QStandardPaths::StandardLocation resourceType, const QString &fileName)
    : ZConfig(locateDesktopFile(resourceType, fileName), SimpleConfig, resourceType)
{
}

ZDesktopFile::ZDesktopFile(const QString &fileName)
    : ZDesktopFile(QStandardPaths::ApplicationsLocation, fileName)
{
}

ZDesktopFile::~ZDesktopFile() = default;

bool ZDesktopFile::isDesktopFile(const QString &path)
{
    // Judged by the ending alone and case-sensitively; the file need not exist, and its content is
    // not looked at.
    return path.endsWith(QLatin1String(".desktop"));
}

bool ZDesktopFile::isAuthorizedDesktopFile(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QString absolute = QDir::isAbsolutePath(path) ? path : QStandardPaths::locate(QStandardPaths::GenericDataLocation, path);
    if (absolute.isEmpty()) {
        return false;
    }
    const QFileInfo info(absolute);
    // Symbolic links and ".." are resolved here, and the folder comparison and the executable
    // check below both use this result. It is empty for a missing file, which is refused.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        return false;
    }

    QStringList trusted = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The user's own data folder holds whatever any program saved there.
    trusted.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Added after the removal above, because the user's applications folder usually lies inside
    // the data folder just taken out and would otherwise no longer be covered.
    trusted += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : qAsConst(trusted)) {
        if (isBelowFolder(canonical, folder)) {
            return true;
        }
    }

    // Outside those folders both conditions must hold: the action is authorized and the link's
    // final target is executable.
    if (!ZAuthorized::authorize(QStringLiteral("run_desktop_files"))) {
        return false;
    }
    return QFileInfo(canonical).isExecutable();
}

QString ZDesktopFile::fileName() const
{
    return name();
}

ZConfigGroup ZDesktopFile::desktopGroup() const
{
    // ZConfigGroup is given a non-const configuration, so the cast lets the const read methods
    // share this one way to the group.
    return ZConfigGroup(const_cast<ZDesktopFile *>(this), desktopEntryGroup());
}

QString ZDesktopFile::readType() const
{
    return desktopGroup().readEntry("Type", QString());
}

QString ZDesktopFile::readIcon() const
{
    return desktopGroup().readEntry("Icon", QString());
}

QString ZDesktopFile::readName() const
{
    return desktopGroup().readEntry("Name", QString());
}

QString ZDesktopFile::readComment() const
{
    return desktopGroup().readEntry("Comment", QString());
}

QString ZDesktopFile::readGenericName() const
{
    return desktopGroup().readEntry("GenericName", QString());
}

QString ZDesktopFile::readPath() const
{
    return desktopGroup().readPathEntry("Path", QString());
}

QString ZDesktopFile::readDevice() const
{
    return desktopGroup().readEntry("Dev", QString());
}

QString ZDesktopFile::readUrl() const
{
    // Checked first, so a device entry gives an empty result even when it has a "URL" key.
    if (hasDeviceType()) {
        return QString();
    }
    const QString url = desktopGroup().readPathEntry("URL", QString());
    if (!url.isEmpty() && QDir::isAbsolutePath(url)) {
        return QUrl::fromLocalFile(url).toString();
    }
    return url;
}

QString ZDesktopFile::readDocPath() const
{
    const ZConfigGroup group = desktopGroup();
    return group.hasKey("X-DocPath") ? group.readPathEntry("X-DocPath", QString()) : group.readPathEntry("DocPath", QString());
}

QStringList ZDesktopFile::readActions() const
{
    return desktopGroup().readXdgListEntry("Actions");
}

QStringList ZDesktopFile::readMimeTypes() const
{
    return desktopGroup().readXdgListEntry("MimeType");
}

bool ZDesktopFile::hasActionGroup(const QString &name) const
{
    // Looks for the group only; whether "Actions" lists the name is not checked. For "New" the
    // group is "Desktop Action New".
    return hasGroup(QLatin1String("Desktop Action ") + name);
}

ZConfigGroup ZDesktopFile::actionGroup(const QString &name) const
{
    return ZConfigGroup(const_cast<ZDesktopFile *>(this), QLatin1String("Desktop Action ") + name);
}

bool ZDesktopFile::hasLinkType() const
{
    // The comparison is exact, and an entry without a type answers false here as in the other type
    // checks.
    return readType() == QLatin1String("Link");
}

bool ZDesktopFile::hasApplicationType() const
{
    return readType() == QLatin1String("Application");
}

bool ZDesktopFile::hasMimeTypeType() const
{
    return readType() == QLatin1String("MimeType");
}

bool ZDesktopFile::hasDeviceType() const
{
    return readType() == QLatin1String("FSDevice");
}

bool ZDesktopFile::noDisplay() const
{
    const ZConfigGroup group = desktopGroup();
    return group.readEntry("NoDisplay", false) || group.readEntry("Hidden", false);
}

bool ZDesktopFile::tryExec() const
{
    // Trimmed so that a value of nothing but spaces counts as empty, and stray spaces do not spoil
    // the lookup.
    const QString program = desktopGroup().readPathEntry("TryExec", QString()).trimmed();
    if (program.isEmpty()) {
        return true;
    }
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        // Folders usually carry the executable bit too, hence the check for a file.
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}
