// Loaded into a worker process with LD_PRELOAD: the first time the worker
// makes a file in the folder of VESKTEST_PLANT (an open with O_CREAT or
// O_TMPFILE there), the file VESKTEST_PLANT names is made first: empty,
// readable and writable by everyone and, when VESKTEST_PLANT_OWNER gives a
// user id and the process may give files away, owned by that user. So
// another user would put it there between the worker's look at the name
// and its making the file.

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<bool> s_planted{false};

void plantIn(const char *path)
{
    static const char *const plant = std::getenv("VESKTEST_PLANT");
    if (!plant || !*plant || s_planted.load()) {
        return;
    }
    const char *slash = std::strrchr(plant, '/');
    if (!slash || std::strncmp(path, plant, size_t(slash - plant)) != 0) {
        return;
    }
    if (s_planted.exchange(true)) {
        return;
    }
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, plant, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd < 0) {
        return;
    }
    ::fchmod(fd, 0666);
    if (const char *owner = std::getenv("VESKTEST_PLANT_OWNER")) {
        const uid_t uid = uid_t(std::strtoul(owner, nullptr, 10));
        if (::fchown(fd, uid, gid_t(-1)) != 0) {
            // Not root: the file stays the process's own.
        }
    }
    ::syscall(SYS_close, fd);
}

int openAt(int dirFd, const char *path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        plantIn(path);
    }
    return int(::syscall(SYS_openat, dirFd, path, flags, mode));
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}
}

#define VESKTEST_EXPORT extern "C" __attribute__((visibility("default")))

VESKTEST_EXPORT int openat(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(dirFd, path, flags, mode);
}

VESKTEST_EXPORT int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(dirFd, path, flags, mode);
}

VESKTEST_EXPORT int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(AT_FDCWD, path, flags, mode);
}

VESKTEST_EXPORT int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(AT_FDCWD, path, flags, mode);
}
