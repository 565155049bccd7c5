// bench_fileworker: the "file" worker's get, direct copy and listing,
// timed beside cat, cp and ls -f on the same files in the same run.
//
//   bench_fileworker [--folder DIR] [--size MIB] [--entries N] [--runs N]
//                    [--process] [--chunks] [--only get|copy|list]
//                    [--details N,N,...]
//
// The files go into a new temporary folder below DIR (default: the system's
// temporary folder) and are removed at the end. Every figure is the best of
// --runs runs (default 3), all from the page cache: the first read warms it.
// --process runs the worker in veskslave5 instead of on a thread;
// --chunks measures the worker link alone for data messages of several
// sizes, which is what the worker's chunk size is chosen from. --details
// gives the "statDetails" values the listing is timed with (default
// 1,31,159); each is timed with the entries decoded, as an application
// does, and with the worker's messages only counted.

#include "benchutil.h"
#include "commands.h"
#include "connection_p.h"
#include "connectionserver.h"
#include "udsentry.h"
#include "workerbase.h"
#include "workerfactory.h"
#include "workerprotocol_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPluginLoader>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace WP = Vesk::WorkerProtocol;

namespace
{
using VeskBench::best;
using VeskBench::fail;

// Fills the file with copies of one pseudo-random block of 1 MiB. Only whole blocks are written,
// so a size between two MiB would be rounded up; main passes whole MiB, which is why the get can
// be checked against the exact size.
void makeBigFile(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot create the big file");
    }
    // May start uninitialized because the loop below sets every byte before the first write.
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 state = 1;
    for (int i = 0; i < block.size(); ++i) {
        // A linear congruential generator; the unsigned product wraps modulo 2^32 by the rules of
        // the language. The top byte is taken because the low bits of such a generator repeat
        // after short periods. From state 1 the first step gives 1103527590, whose top byte is 65.
        // The fixed start makes the same file in every run.
        state = state * 1103515245u + 12345u;
        block[i] = char(state >> 24);
    }
    for (qint64 written = 0; written < size; written += block.size()) {
        // Puts the block's number into its first byte, so that neighbouring blocks differ: 0 for
        // the first, 1 for the one at 1 MiB. The number wraps to 0 again at 256 MiB.
        block[0] = char(written >> 20);
        // A short write counts as a failure too, since the loop does not resume inside a block.
        if (::write(fd, block.constData(), size_t(block.size())) != block.size()) {
            fail("cannot write the big file (disk full?)");
        }
    }
    ::close(fd);
}

// Makes count empty files, entry-0.txt onwards, in a folder that must not exist yet: mkdir fails
// on an existing one and ends the run, so no leftover entries can spoil the count checked after a
// listing.
void makeManyFiles(const QByteArray &folder, int count)
{
    if (::mkdir(folder.constData(), 0755) != 0) {
        fail("cannot create the listing folder");
    }
    // The entries are created relative to this descriptor, which spares the kernel walking the
    // whole folder path again for each one.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "entry-" + QByteArray::number(i) + ".txt";
        const int fd = ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail("cannot create the listing entries");
        }
        ::close(fd);
    }
    ::close(dirFd);
}

void removeTree(const QByteArray &path)
{
    QDir(QFile::decodeName(path)).removeRecursively();
}

// The worker, on a thread as applications run it or in veskslave5.
class WorkerThread : public QThread
{
public:
    // The factory is only borrowed and is used on the new thread, so it must outlive this object.
    WorkerThread(Vesk::RealWorkerFactory *factory, const QByteArray &address)
        : m_factory(factory)
        , m_address(address)
    {
    }

protected:
    void run() override
    {
        // Created inside run() so that the worker is made, used and destroyed on this thread. The
        // thread ends when dispatchLoop() returns, which is what the destructor of Worker waits
        // for.
        std::unique_ptr<Vesk::WorkerBase> worker = m_factory->createRealWorker(QByteArray(), m_address);
        if (worker) {
            worker->dispatchLoop();
        }
    }

private:
    Vesk::RealWorkerFactory *m_factory;
    QByteArray m_address;
};

// The sum of what came back for one command. A listing fills either entries or messages, depending
// on setDecode(), and the other one stays 0. An error of 0 means the command finished normally.
struct Reply {
    qint64 bytes = 0;
    qint64 entries = 0;
    qint64 messages = 0;
    int error = 0;
    QString text;
};

// Owns one running worker and the application's end of its link. The worker connects back to the
// server held here, after which run() sends commands one at a time, so start-up is paid once and
// stays out of the figures.
class Worker
{
public:
    Worker(bool inProcess, Vesk::RealWorkerFactory *factory)
    {
        // Must come before the worker starts, since the address it is given exists only once the
        // server listens.
        m_server.listenForRemote();
        const QByteArray address = m_server.address().toString().toLocal8Bit();
        if (inProcess) {
            // The launcher gets the plug-in's path and the link's address as arguments; the
            // factory is not used in this branch.
            m_process.start(QStringLiteral(VESK_BENCH_LAUNCHER), {QStringLiteral(VESK_BENCH_PLUGIN), QStringLiteral("file"), QString(), QString::fromLocal8Bit(address)});
        } else {
            m_thread.reset(new WorkerThread(factory, address));
            m_thread->start();
        }
        QElapsedTimer timer;
        timer.start();
        // Tries until the worker has connected, handling pending events between the tries. A
        // worker that never starts or fails to load ends the benchmark after 10 seconds instead of
        // hanging it.
        while (!(m_link = m_server.nextPendingConnection())) {
            if (timer.elapsed() > 10000) {
                fail("the worker did not connect");
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // From here on run() fetches the messages itself with read() and waitForIncomingTask(), so
        // the time measured does not include a trip through the event loop for each message.
        m_link->setReadMode(Vesk::Connection::Polled);
    }

    ~Worker()
    {
        // The link has to be closed before the waits below: no quit command is sent, so the closed
        // link is the only sign to the worker that it should stop. Waiting first would block on a
        // worker that still waits for commands.
        m_link->close();
        delete m_link;
        if (m_thread) {
            m_thread->wait();
        }
        if (m_process.state() != QProcess::NotRunning) {
            // Waits at most QProcess's default of 30 seconds; if the process still runs then, the
            // QProcess member kills it when it is destroyed.
            m_process.waitForFinished();
        }
    }

    // Sends one command and reads messages until the worker reports the end or an error. It blocks
    // the calling thread, and a second command may start only after it returns, because replies
    // carry nothing here that would tell two commands apart.
    Reply run(int cmd, const QByteArray &payload, const Vesk::MetaData &metaData = {})
    {
        if (!metaData.isEmpty()) {
            // Goes ahead of the command, so that the worker has the values when it begins to
            // handle it.
            m_link->sendnow(Vesk::CMD_META_DATA, WP::packMetaData(metaData));
        }
        m_link->sendnow(cmd, payload);
        Reply reply;
        for (;;) {
            int code = 0;
            QByteArray data;
            // A result of -1 means that no message is ready yet, so the loop waits and reads
            // again. A failed wait means no end message can be expected any more, and the run
            // stops.
            while (m_link->read(&code, data) == -1) {
                if (!m_link->waitForIncomingTask(-1)) {
                    fail("the worker link broke");
                }
            }
            switch (code) {
            case Vesk::INF_MIME_TYPE:
                // This is the one message that gets an answer; the data that follows is only
                // counted.
                m_link->sendnow(Vesk::CMD_NONE, QByteArray());
                break;
            case Vesk::MSG_DATA:
                reply.bytes += data.size();
                break;
            case Vesk::MSG_LIST_ENTRIES:
                // Unpacking happens inside the caller's timing. The difference between the two
                // modes is therefore the cost of building the entries on the application's side.
                if (m_decode) {
                    Vesk::UDSEntryList entries;
                    WP::unpackEntries(data, entries);
                    reply.entries += entries.size();
                } else {
                    ++reply.messages;
                }
                break;
            // An error ends the command just as MSG_FINISHED does, with no second end message
            // awaited. What was counted before it stays in the reply.
            case Vesk::MSG_ERROR: {
                WP::ErrorReply error;
                WP::unpack(data, error);
                reply.error = error.code;
                reply.text = error.text;
                return reply;
            }
            case Vesk::MSG_FINISHED:
                return reply;
            default:
                // Messages of other kinds are passed over, so they neither end the command nor
                // change the counts.
                break;
            }
        }
    }

    /** Whether listings are decoded into entries, or their messages only counted. */
    void setDecode(bool decode)
    {
        m_decode = decode;
    }

private:
    bool m_decode = true;
    Vesk::ConnectionServer m_server;
    // Taken over from the server and deleted in the destructor, after it has been closed.
    Vesk::Connection *m_link = nullptr;
    std::unique_ptr<WorkerThread> m_thread;
    QProcess m_process;
};

QUrl urlOf(const QByteArray &path)
{
    return QUrl::fromLocalFile(QFile::decodeName(path));
}

// Prints both rates and the ratio of the times, where less than 1 means faster than the peer. For
// 1 GiB in 0.5 s against 0.4 s it gives 2048.0 and 2560.0 MiB/s and a ratio of 1.25x.
void printRate(const char *what, double seconds, qint64 bytes, double peerSeconds, const char *peer)
{
    std::printf("  %-28s %8.3f s %9.1f MiB/s   %-10s %8.3f s %9.1f MiB/s   ratio %.2fx\n",
                what,
                seconds,
                bytes / seconds / 1048576.0,
                peer,
                peerSeconds,
                bytes / peerSeconds / 1048576.0,
                seconds / peerSeconds);
}

// A worker-side channel sending @p total bytes in messages of @p chunk.
class ChunkSender : public QThread
{
public:
    ChunkSender(const QByteArray &address, qint64 total, int chunk)
        : m_address(address)
        , m_total(total)
        , m_chunk(chunk)
    {
    }

protected:
    void run() override
    {
        // Lives on the sending thread's stack, so the link is opened, used and closed on that one
        // thread.
        Vesk::Connection link;
        link.setReadMode(Vesk::Connection::Polled);
        link.connectToRemote(QUrl(QString::fromLocal8Bit(m_address)));
        QByteArray chunk(m_chunk, 'x');
        // The last message is not cut to fit, so slightly more than the total may be sent: for 1
        // GiB in chunks of 14 MiB it takes 74 messages, or 1036 MiB.
        for (qint64 sent = 0; sent < m_total; sent += m_chunk) {
            chunk[0] = char(sent);
            if (!link.send(Vesk::MSG_DATA, chunk)) {
                return;
            }
        }
        // Tells the receiver to stop; its loop has no other normal end, as it does not stop at a
        // byte count.
        link.send(Vesk::MSG_FINISHED, QByteArray());
    }

private:
    QByteArray m_address;
    qint64 m_total;
    int m_chunk;
};

// Times the link without any file access or worker code. Each run builds a new server, connection
// and sending thread, so no run starts with data left over from another.
void measureChunks(int runs)
{
    const qint64 total = qint64(1) << 30;
    std::printf("Worker link alone, 1 GiB in data messages of each size:\n");
    for (int chunk : {64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20, 2 << 20, 4 << 20, 8 << 20, 14 << 20}) {
        const double seconds = best(runs, [&] {
            Vesk::ConnectionServer server;
            server.listenForRemote();
            ChunkSender sender(server.address().toString().toLocal8Bit(), total, chunk);
            QElapsedTimer timer;
            timer.start();
            // The clock already runs here, so starting the thread and connecting count as well;
            // spread over 1 GiB they weigh little.
            sender.start();
            Vesk::Connection *link = nullptr;
            while (!(link = server.nextPendingConnection())) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            link->setReadMode(Vesk::Connection::Polled);
            qint64 received = 0;
            for (bool done = false; !done;) {
                int code = 0;
                QByteArray data;
                while (link->read(&code, data) == -1) {
                    if (!link->waitForIncomingTask(-1)) {
                        fail("chunk link broke");
                    }
                }
                received += data.size();
                // The end message is empty, so adding its size above leaves the count right.
                done = code == Vesk::MSG_FINISHED;
            }
            // Taken before the clean-up below, which is thereby left out of the figure.
            const double elapsed = timer.nsecsElapsed() / 1e9;
            // The thread must have ended before sender goes out of scope, because destroying a
            // running QThread aborts the program.
            sender.wait();
            delete link;
            // Compares with less-than since the sender may round the total up to a whole chunk.
            if (received < total) {
                fail("chunk transfer lost data");
            }
            return elapsed;
        });
        std::printf("  %6d KiB: %7.3f s %9.1f MiB/s\n", chunk >> 10, seconds, total / seconds / 1048576.0);
    }
}
}

// Prepares the folder and the environment first, then runs either the link measurement alone or
// the transfers followed by the listing. Both of those parts have a Worker of their own, which
// ends with its block and so is gone before the folder is removed.
int main(int argc, char **argv)
{
    QByteArray base = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    qint64 sizeMiB = 1024;
    int entries = 100000;
    int runs = 3;
    bool inProcess = false;
    bool chunks = false;
    QByteArray only;
    QList<QByteArray> detailsList{"1", "31", "159"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--folder" && hasValue) {
            base = argv[++i];
        } else if (arg == "--size" && hasValue) {
            sizeMiB = QByteArray(argv[++i]).toLongLong();
        } else if (arg == "--entries" && hasValue) {
            entries = QByteArray(argv[++i]).toInt();
        } else if (arg == "--runs" && hasValue) {
            // At least one run, so that there is always a measured time to report.
            runs = qMax(1, QByteArray(argv[++i]).toInt());
        } else if (arg == "--process") {
            inProcess = true;
        } else if (arg == "--chunks") {
            chunks = true;
        } else if (arg == "--only" && hasValue) {
            only = argv[++i];
        } else if (arg == "--details" && hasValue) {
            detailsList = QByteArray(argv[++i]).split(',');
        } else {
            // Reached by an unknown option and also by a known one that came last without its
            // value, since hasValue is false then.
            std::fprintf(stderr, "Usage: %s [--folder DIR] [--size MIB] [--entries N] [--runs N] [--process] [--chunks] [--only get|copy|list] [--details N,N,...]\n", argv[0]);
            return 1;
        }
    }

    QByteArray templ = base + "/vesk-bench-XXXXXX";
    // mkdtemp replaces the six X in the buffer itself, so the name can be taken from templ only
    // after this call.
    if (!::mkdtemp(templ.data())) {
        fail("cannot create the temporary folder");
    }
    const QByteArray root = templ;
    // The worker link's socket lives in the runtime folder.
    if (qgetenv("XDG_RUNTIME_DIR").isEmpty()) {
        const QByteArray runtime = root + "/run";
        ::mkdir(runtime.constData(), 0700);
        // Set before any worker starts, because a worker process inherits the environment as it is
        // at its launch.
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    QCoreApplication app(argc, argv);

    // Leaves before the plug-in is loaded, as this measurement needs neither it nor the test
    // files.
    if (chunks) {
        measureChunks(runs);
        removeTree(root);
        return 0;
    }

    QPluginLoader loader(QStringLiteral(VESK_BENCH_PLUGIN));
    // The cast gives null both when the plug-in could not be loaded and when its root object is
    // not a worker factory.
    auto *factory = qobject_cast<Vesk::RealWorkerFactory *>(loader.instance());
    if (!factory) {
        fail("cannot load the file worker plug-in");
    }

    const QByteArray big = root + "/big.bin";
    const QByteArray cpCopy = root + "/copy-cp.bin";
    const QByteArray workerCopy = root + "/copy-worker.bin";
    const QByteArray many = root + "/many";
    // Turns MiB into bytes: 1024 becomes 1073741824.
    const qint64 size = sizeMiB << 20;
    std::printf("Folder %s, worker %s, best of %d runs\n", root.constData(), inProcess ? "in veskslave5" : "on a thread", runs);

    const bool transfers = only.isEmpty() || only == "get" || only == "copy";
    const bool listing = only.isEmpty() || only == "list";
    if (transfers) {
        makeBigFile(big, size);
        // An untimed read that brings the file into the page cache before anything is measured.
        VeskBench::runProgram(QStringLiteral("cat"), {QFile::decodeName(big)});
        Worker worker(inProcess, factory);
        std::printf("%lld MiB file:\n", sizeMiB);
        // Measured for the get and the copy alike, since the get is also printed beside cp. The
        // destination is unlinked before each run so that cp creates a new file, and after it so
        // that the copy does not go on taking up space; neither unlink is in the time, which
        // covers only the program's run.
        const double cp = best(runs, [&] {
            ::unlink(cpCopy.constData());
            const double seconds = VeskBench::runProgram(QStringLiteral("cp"), {QFile::decodeName(big), QFile::decodeName(cpCopy)});
            ::unlink(cpCopy.constData());
            return seconds;
        });
        const QString where = inProcess ? QStringLiteral("veskslave5") : QStringLiteral("thread");
        if (only.isEmpty() || only == "get") {
            // Times from sending the command to its end message, so the transfer over the link is
            // included. The byte count is checked as well, so a get that ends early without an
            // error cannot pass as a fast one.
            const auto get = [&] {
                QElapsedTimer timer;
                timer.start();
                const Reply reply = worker.run(Vesk::CMD_GET, WP::packUrl(urlOf(big)));
                const double seconds = timer.nsecsElapsed() / 1e9;
                if (reply.error || reply.bytes != size) {
                    fail(qPrintable(QStringLiteral("get failed: %1 %2").arg(reply.error).arg(reply.text)));
                }
                return seconds;
            };
            const VeskBench::Pair pair = VeskBench::compare(QStringLiteral("file worker get of %1 MiB, %2 (vs cat)").arg(sizeMiB).arg(where), "s", runs, get, [&] {
                return VeskBench::runProgram(QStringLiteral("cat"), {QFile::decodeName(big)});
            });
            printRate("get (to the application)", pair.ours, size, pair.peer, "cat");
            // Uses the cp time from the rounds above, not one taken in turn with the get as the
            // cat time is.
            printRate("get (to the application)", pair.ours, size, cp, "cp");
        }
        if (only.isEmpty() || only == "copy") {
            // The same pattern as for cp: the destination is absent at the start, and both unlinks
            // lie outside the clock. No data messages are expected here, so only the error is
            // checked.
            const auto copy = [&] {
                ::unlink(workerCopy.constData());
                QElapsedTimer timer;
                timer.start();
                const Reply reply = worker.run(Vesk::CMD_COPY, WP::pack(WP::CopyArgs{urlOf(big), urlOf(workerCopy), -1, false}));
                const double seconds = timer.nsecsElapsed() / 1e9;
                if (reply.error) {
                    fail(qPrintable(QStringLiteral("copy failed: %1 %2").arg(reply.error).arg(reply.text)));
                }
                ::unlink(workerCopy.constData());
                return seconds;
            };
            const VeskBench::Pair pair = VeskBench::compare(QStringLiteral("file worker copy of %1 MiB, %2 (vs cp)").arg(sizeMiB).arg(where), "s", runs, copy, [&] {
                ::unlink(cpCopy.constData());
                const double seconds = VeskBench::runProgram(QStringLiteral("cp"), {QFile::decodeName(big), QFile::decodeName(cpCopy)});
                ::unlink(cpCopy.constData());
                return seconds;
            });
            printRate("direct copy", pair.ours, size, pair.peer, "cp");
        }
        ::unlink(big.constData());
    }

    if (listing) {
        makeManyFiles(many, entries);
        // An untimed listing, so that the folder is already cached for the first measured one.
        VeskBench::runProgram(QStringLiteral("ls"), {QStringLiteral("-f"), QFile::decodeName(many)});
        Worker worker(inProcess, factory);
        const double ls = best(runs, [&] {
            return VeskBench::runProgram(QStringLiteral("ls"), {QStringLiteral("-f"), QFile::decodeName(many)});
        });
        const double lsLong = best(runs, [&] {
            // The order matters: in GNU ls, -f can switch the long format off, so -l has to follow
            // it.
            return VeskBench::runProgram(QStringLiteral("ls"), {QStringLiteral("-f"), QStringLiteral("-l"), QFile::decodeName(many)});
        });
        // What the kernel alone takes for the stat() that every listing
        // with more than names and types does per entry.
        const double statFloor = best(runs, [&] {
            QElapsedTimer timer;
            timer.start();
            // fdopendir takes over this descriptor, which therefore stays usable for fstatat
            // during the loop and is closed by closedir, not separately.
            const int fd = ::open(many.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR *dir = ::fdopendir(fd);
            struct stat st;
            while (const struct dirent *ent = ::readdir(dir)) {
                ::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW);
            }
            ::closedir(dir);
            return timer.nsecsElapsed() / 1e9;
        });
        std::printf("%d entries:\n", entries);
        std::printf("  %-28s %8.3f s\n", "ls -f", ls);
        std::printf("  %-28s %8.3f s\n", "ls -f -l", lsLong);
        std::printf("  %-28s %8.3f s   %.2fx ls -f\n", "readdir+fstatat, no worker", statFloor, statFloor / ls);
        // For each value the listing is timed twice, first decoded and then only counted, with the
        // same worker and the same folder.
        for (const QByteArray &details : qAsConst(detailsList)) {
            for (bool decode : {true, false}) {
                // Set outside listOnce, as it holds for all the runs of this pass.
                worker.setDecode(decode);
                const auto listOnce = [&] {
                    QElapsedTimer timer;
                    timer.start();
                    const Reply reply = worker.run(Vesk::CMD_LIST_DIR, WP::packUrl(urlOf(many)), {{QStringLiteral("statDetails"), QString::fromLatin1(details)}});
                    const double seconds = timer.nsecsElapsed() / 1e9;
                    // The two extra entries are "." and "..", so 100000 files must give 100002.
                    // Without decoding, reply.entries stays 0 and only the error can be checked.
                    if (reply.error || (decode && reply.entries != entries + 2)) {
                        fail(qPrintable(QStringLiteral("listing failed: %1 %2 (%3 entries)").arg(reply.error).arg(reply.text).arg(reply.entries)));
                    }
                    return seconds;
                };
                double list = 0;
                // Only the decoded pass is compared with ls -f -l in alternation, being the one
                // that does an application's full work; the other is simply the best of its runs.
                if (decode) {
                    const QString what = QStringLiteral("file worker listing of %1 entries, details %2, %3 (vs ls -f -l)")
                                             .arg(entries)
                                             .arg(QString::fromLatin1(details), inProcess ? QStringLiteral("veskslave5") : QStringLiteral("thread"));
                    list = VeskBench::compare(what, "s", runs, listOnce, [&] {
                        return VeskBench::runProgram(QStringLiteral("ls"), {QStringLiteral("-f"), QStringLiteral("-l"), QFile::decodeName(many)});
                    }).ours;
                } else {
                    list = best(runs, listOnce);
                }
                const QByteArray what = "listDir " + details + (decode ? ", decoded" : ", not decoded");
                // Both ratios use the ls times measured before the loop, so the rows for all
                // detail values share the same base.
                std::printf("  %-28s %8.3f s   %.2fx ls -f   %.2fx ls -f -l\n", what.constData(), list, list / ls, list / lsLong);
            }
        }
    }
    // Takes the runtime folder along if it was created below root, so it must come after the last
    // use of a worker link.
    removeTree(root);
    return 0;
}
