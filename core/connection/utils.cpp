/*
 * Wraps a few operating system and settings queries in plain functions: folder icons, process
 * signals, links, ownership and the byte-size dialect. The icon map and the dialect are worked out
 * on first use and kept in function-local statics, so later changes to the settings go unnoticed
 * until the process restarts. Both process functions pass their id through one range check before
 * they call kill.
 */
#include "utils_p.h"

#include "zconfiggroup.h"
#include "zsharedconfig.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTextStream>

#include <errno.h>
#include <limits>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using IconMap = QHash<QString, QString>;

// The two folders that QStandardPaths does not know, straight from the
// user-dirs file: XDG_TEMPLATES_DIR="$HOME/Templates".
void readUserDirs(IconMap &icons)
{
    const QString fileName = QStandardPaths::locate(QStandardPaths::ConfigLocation, QStringLiteral("user-dirs.dirs"));
    if (fileName.isEmpty()) {
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    static const struct {
        QLatin1String prefix;
        const char *icon;
    } keys[] = {
        {QLatin1String("XDG_TEMPLATES_DIR=\""), "folder-templates"},
        {QLatin1String("XDG_PUBLICSHARE_DIR=\""), "folder-public"},
    };
    const QString home = QDir::homePath();
    QTextStream stream(&file);
    QString line;
    while (stream.readLineInto(&line)) {
        for (const auto &key : keys) {
            if (line.startsWith(key.prefix)) {
                // With home /home/ada, XDG_TEMPLATES_DIR="$HOME/Templates" is cut to
                // $HOME/Templates" by the prefix, loses its closing quote to chop(1), and is
                // stored as /home/ada/Templates.
                QString path = line.mid(key.prefix.size());
                path.chop(1);
                path.replace(QLatin1String("$HOME"), home);
                icons.insert(path, QLatin1String(key.icon));
            }
        }
    }
}

IconMap buildIconMap()
{
    IconMap icons;
    // The user-dirs entries go in first, so a standard location with the same path replaces them.
    readUserDirs(icons);
    // Later rows win, so a home folder that doubles as the desktop shows as home.
    static const struct {
        QStandardPaths::StandardLocation location;
        const char *icon;
    } locations[] = {
        {QStandardPaths::MusicLocation, "folder-music"},
        {QStandardPaths::MoviesLocation, "folder-videos"},
        {QStandardPaths::PicturesLocation, "folder-pictures"},
        {QStandardPaths::TempLocation, "folder-temp"},
        {QStandardPaths::DownloadLocation, "folder-download"},
        {QStandardPaths::DocumentsLocation, "folder-documents"},
        {QStandardPaths::DesktopLocation, "user-desktop"},
        {QStandardPaths::HomeLocation, "user-home"},
    };
    for (const auto &entry : locations) {
        // One location can have several paths; each of them gets the same icon.
        const QStringList paths = QStandardPaths::standardLocations(entry.location);
        for (const QString &path : paths) {
            icons.insert(path, QLatin1String(entry.icon));
        }
    }
    return icons;
}

// A pid_t that stands for exactly one process: 0 and negative values
// address whole process groups (or every process), and values that do
// not fit would be truncated into some other process's id.
bool toSingleProcessId(qint64 pid, pid_t *result)
{
    // With a 32-bit pid_t, 4294967297 would be cut down to 1, so the comparison is made in 64 bits
    // before the cast.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    *result = static_cast<pid_t>(pid);
    return true;
}
}

// The lookup compares whole strings, so a path with a trailing slash misses an entry stored
// without one and gives an empty string.
QString VeskPrivate::standardDirectoryIcon(const QString &path)
{
    static const IconMap icons = buildIconMap();
    return icons.value(path);
}

// Signal 0 makes kill check that the target exists and may be signalled without delivering
// anything.
bool VeskPrivate::isProcessAlive(qint64 pid)
{
    pid_t processId;
    if (!toSingleProcessId(pid, &processId)) {
        return false;
    }
    // EPERM: the process exists, it just belongs to someone else.
    return ::kill(processId, 0) == 0 || errno == EPERM;
}

// An id out of range is silently ignored, and the caller gets no word on whether the signal was
// sent.
void VeskPrivate::sendTerminateSignal(qint64 pid)
{
    pid_t processId;
    if (toSingleProcessId(pid, &processId)) {
        ::kill(processId, SIGTERM);
    }
}

// The source text is stored in the link as given: it need not exist, and a relative one is
// resolved from the link's own folder.
bool VeskPrivate::createSymlink(const QString &source, const QString &destination, SymlinkType type)
{
    Q_UNUSED(type);
    return ::symlink(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0;
}

bool VeskPrivate::changeOwnership(const QString &path, ZUserId user, ZGroupId group)
{
    return ::chown(QFile::encodeName(path).constData(), user.nativeId(), group.nativeId()) == 0;
}

int VeskPrivate::binaryUnitDialect()
{
    static const int dialect = [] {
        const ZConfigGroup locale(ZSharedConfig::openConfig(), QStringLiteral("Locale"));
        const int value = locale.readEntry("BinaryUnitDialect", 0);
        // A value outside the range, such as 3 or -1, becomes 0 here, so callers need no check of
        // their own.
        return value >= 0 && value <= 2 ? value : 0;
    }();
    return dialect;
}
