// Loaded into a worker process with LD_PRELOAD: close() of a regular file
// open for writing below the folder VESKTEST_CLOSE_FAILS_IN closes it and
// then fails with EIO, as a network file system reports a write error that
// shows only when the data is flushed at the close.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
bool failsOnClose(int fd)
{
    static const char *const folder = std::getenv("VESKTEST_CLOSE_FAILS_IN");
    if (!folder || !*folder) {
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat st;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    const size_t folderLength = std::strlen(folder);
    return std::strncmp(target, folder, folderLength) == 0 && target[folderLength] == '/';
}
}

extern "C" __attribute__((visibility("default"))) int close(int fd)
{
    const int saved = errno;
    const bool fail = failsOnClose(fd);
    if (::syscall(SYS_close, fd) != 0) {
        return -1;
    }
    errno = fail ? EIO : saved;
    return fail ? -1 : 0;
}
