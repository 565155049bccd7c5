// bench_fallbackcopy: the copy between two file systems, where the kernel's
// copy_file_range() answers EXDEV and the "file" worker copies through a
// buffer, timed beside cp in the same run.
//
//   bench_fallbackcopy [--from DIR] [--to DIR] [--size MIB] [--runs N]
//
// The source, --size MiB (default 1024) of pseudo-random data, is written
// below --from (default /dev/shm) and copied below --to (default the
// system's temporary folder), which must be another file system. The ways
// take turns within each run, each run led by the next way; before every
// copy the others' destinations are removed and dirty pages written back
// (sync), so that no copy pays for another's. Each way's figures are the
// minimum, median and maximum of --runs runs (default 9), and the median
// against cp's.
//
// Besides cp and Vesk::file_copy (the worker's own fallback), the ways are
// the candidate loops for that fallback, alone in this process: read and
// write through buffers of 128 KiB to 1 MiB, sendfile() and splice()
// through a pipe.

#include "benchutil.h"
#include "filecopyjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using VeskBench::fail;

struct Files {
    int in;
    int out;
};

Files openBoth(const QString &source, const QString &dest)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(dest).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        fail(QStringLiteral("cannot open %1 or %2").arg(source, dest));
    }
    // As the worker finds it: the kernel cannot copy between these two.
    loff_t position = 0;
    if (::copy_file_range(in, &position, out, nullptr, 4096, 0) >= 0 || errno != EXDEV) {
        fail(QStringLiteral("copy_file_range() works between %1 and %2: give two file systems").arg(source, dest));
    }
    return {in, out};
}

void closeBoth(const Files &files)
{
    ::close(files.in);
    if (::close(files.out) != 0) {
        fail("closing a copy failed");
    }
}

void writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written <= 0) {
            fail("a write failed");
        }
        data += written;
        size -= written;
    }
}

// The worker's loop: pread() at the copy's offset, write() at the file's.
void copyBuffered(const QString &source, const QString &dest, int bufferSize)
{
    const Files files = openBoth(source, dest);
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    off_t position = 0;
    for (;;) {
        const ssize_t length = ::pread(files.in, buffer.data(), size_t(bufferSize), position);
        if (length < 0) {
            fail("a read failed");
        }
        if (length == 0) {
            break;
        }
        writeAll(files.out, buffer.constData(), length);
        position += length;
    }
    closeBoth(files);
}

void copySendfile(const QString &source, const QString &dest, int step)
{
    const Files files = openBoth(source, dest);
    off_t position = 0;
    for (;;) {
        const ssize_t sent = ::sendfile(files.out, files.in, &position, size_t(step));
        if (sent < 0) {
            fail("sendfile() failed");
        }
        if (sent == 0) {
            break;
        }
    }
    closeBoth(files);
}

void copySplice(const QString &source, const QString &dest, int step)
{
    const Files files = openBoth(source, dest);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        fail("no pipe");
    }
    // As much in flight as the pipe can hold.
    ::fcntl(pipe[1], F_SETPIPE_SZ, step);
    const int capacity = ::fcntl(pipe[1], F_GETPIPE_SZ);
    loff_t position = 0;
    for (;;) {
        const ssize_t in = ::splice(files.in, &position, pipe[1], nullptr, size_t(capacity), SPLICE_F_MOVE);
        if (in < 0) {
            fail("splice() from the file failed");
        }
        if (in == 0) {
            break;
        }
        for (ssize_t left = in; left > 0;) {
            const ssize_t out = ::splice(pipe[0], nullptr, files.out, nullptr, size_t(left), SPLICE_F_MOVE);
            if (out <= 0) {
                fail("splice() into the file failed");
            }
            left -= out;
        }
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    closeBoth(files);
}

void veskCopy(const QString &source, const QString &dest)
{
    Vesk::FileCopyJob *job = Vesk::file_copy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(dest), -1, Vesk::Overwrite | Vesk::HideProgress);
    if (!job->exec()) {
        fail(QStringLiteral("the copy to %1 failed: %2").arg(dest, job->errorString()));
    }
}

bool sameContents(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size()) {
        return false;
    }
    const qint64 size = first.size();
    uchar *x = first.map(0, size);
    uchar *y = second.map(0, size);
    return size == 0 || (x && y && std::memcmp(x, y, size_t(size)) == 0);
}

struct Way {
    QString name;
    std::function<void(const QString &, const QString &)> copy;
    QString dest;
    QList<double> seconds;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VESK_BENCH_PLUGINDIR));
    qputenv("QT_PLUGIN_PATH", QByteArray(VESK_BENCH_PLUGINDIR));

    QString from = QStringLiteral("/dev/shm");
    QString to = QDir::tempPath();
    qint64 sizeMiB = 1024;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--from") && hasValue) {
            from = args.at(++i);
        } else if (arg == QLatin1String("--to") && hasValue) {
            to = args.at(++i);
        } else if (arg == QLatin1String("--size") && hasValue) {
            sizeMiB = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--runs") && hasValue) {
            runs = args.at(++i).toInt();
        } else {
            std::fprintf(stderr, "Usage: %s [--from DIR] [--to DIR] [--size MIB] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (sizeMiB <= 0 || runs <= 0) {
        fail(QStringLiteral("the size and the number of runs must be positive"));
    }

    QTemporaryDir sourceRoot(from + QStringLiteral("/bench_fallbackcopy-XXXXXX"));
    QTemporaryDir destRoot(to + QStringLiteral("/bench_fallbackcopy-XXXXXX"));
    if (!sourceRoot.isValid() || !destRoot.isValid()) {
        fail(QStringLiteral("cannot make the temporary folders"));
    }
    VeskBench::ensureRuntimeFolder(destRoot);
    const QString source = sourceRoot.filePath(QStringLiteral("source.bin"));
    if (!VeskBench::writeRandomFile(source, sizeMiB)) {
        fail(QStringLiteral("cannot write ") + source);
    }
    const qint64 size = QFileInfo(source).size();

    QList<Way> ways;
    const auto addWay = [&](const QString &name, const std::function<void(const QString &, const QString &)> &copy) {
        Way way;
        way.name = name;
        way.copy = copy;
        way.dest = destRoot.filePath(QStringLiteral("copy%1.bin").arg(ways.size()));
        ways.append(way);
    };
    addWay(QStringLiteral("cp"), [](const QString &s, const QString &d) {
        VeskBench::runProgram(QStringLiteral("cp"), {s, d});
    });
    addWay(QStringLiteral("Vesk::file_copy"), veskCopy);
    for (int kib : {128, 256, 512, 1024}) {
        addWay(QStringLiteral("read/write %1 KiB").arg(kib), [kib](const QString &s, const QString &d) {
            copyBuffered(s, d, kib * 1024);
        });
    }
    addWay(QStringLiteral("sendfile 8 MiB steps"), [](const QString &s, const QString &d) {
        copySendfile(s, d, 8 << 20);
    });
    addWay(QStringLiteral("splice, 1 MiB pipe"), [](const QString &s, const QString &d) {
        copySplice(s, d, 1 << 20);
    });

    // The worker starts before the timing.
    veskCopy(source, destRoot.filePath(QStringLiteral("warm-up.bin")));
    QFile::remove(destRoot.filePath(QStringLiteral("warm-up.bin")));

    std::printf("Copying %lld bytes from %s to %s (page cache warm), %d runs\n", size, qPrintable(from), qPrintable(to), runs);
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < ways.size(); ++turn) {
            Way &way = ways[(run + turn) % ways.size()];
            for (const Way &other : qAsConst(ways)) {
                QFile::remove(other.dest);
            }
            ::sync();
            QElapsedTimer clock;
            clock.start();
            way.copy(source, way.dest);
            way.seconds.append(clock.nsecsElapsed() / 1e9);
            if (run == 0 && !sameContents(source, way.dest)) {
                fail(QStringLiteral("%1 made a different file").arg(way.name));
            }
        }
    }
    for (const Way &way : qAsConst(ways)) {
        QFile::remove(way.dest);
    }

    const double cp = median(ways.first().seconds);
    std::printf("  %-24s %8s %8s %8s %10s %8s\n", "way", "min s", "median s", "max s", "MiB/s", "vs cp");
    for (const Way &way : qAsConst(ways)) {
        const double mid = median(way.seconds);
        std::printf("  %-24s %8.3f %8.3f %8.3f %10.1f %7.2fx\n",
                    qPrintable(way.name),
                    *std::min_element(way.seconds.begin(), way.seconds.end()),
                    mid,
                    *std::max_element(way.seconds.begin(), way.seconds.end()),
                    size / mid / (1024.0 * 1024.0),
                    mid / cp);
    }
    return 0;
}
