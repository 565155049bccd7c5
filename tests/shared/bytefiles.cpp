/*
 * Uses POSIX calls on byte paths to write, read, inspect, list and remove files. The checks and
 * the removal look at a symbolic link itself, while reading and writing go through it. Removal
 * works down the tree through open directory descriptors.
 */
#include "bytefiles.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeskTest
{
namespace Bytes
{
bool writeFile(const QByteArray &path, const QByteArray &contents, int mode)
{
    // The umask trims this mode and an existing file keeps its old one, so fchmod() sets it
    // afterwards: 0666 under umask 022 would otherwise give 0644.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    ::fchmod(fd, mode_t(mode));
    return ::close(fd) == 0 && ok;
}

QByteArray readFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return QByteArray();
    }
    // Empty but not null, so an empty file differs from one that cannot be opened.
    QByteArray contents("");
    char buffer[65536];
    ssize_t length;
    while ((length = ::read(fd, buffer, sizeof(buffer))) > 0) {
        contents.append(buffer, int(length));
    }
    ::close(fd);
    return contents;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

int modeOf(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        return names;
    }
    while (const struct dirent *ent = ::readdir(dir)) {
        const QByteArray name(ent->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace
{
void removeContents(int fd)
{
    // On success the stream owns fd, which stays usable until closedir() closes it.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Names are gathered before anything is removed, so that deleting entries cannot disturb the
    // listing.
    QList<QByteArray> names;
    while (const struct dirent *ent = ::readdir(dir)) {
        const QByteArray name(ent->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    for (const QByteArray &name : qAsConst(names)) {
        // Opening relative to fd keeps each path one name long, however deep the tree. O_NOFOLLOW
        // makes a link to a folder fail here, so the link is unlinked and its target left alone.
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            removeContents(child);
            ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.constData(), 0);
        }
    }
    ::closedir(dir);
}
}

void removeTree(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.constData());
        return;
    }
    removeContents(fd);
    ::rmdir(path.constData());
}
}
}
