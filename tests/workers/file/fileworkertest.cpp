/*
 * Starts a worker on a thread or in a process, sends it commands and gathers the replies into an
 * Outcome. Session::start() is launch() followed by waitForWorker(); after that run() and
 * exchange() send a command, and both read through receive(), where the replies are unpacked and
 * the worker's questions answered. The link lives in m_peer, which has to be listening before
 * launch(). stop() closes the link first, which tells the worker to end, and then waits for it;
 * the destructor calls stop() as well.
 */
#include "fileworkertest.h"

#include "commands.h"
#include "vesktest.h"
#include "workerfactory.h"
#include "workerprotocol_p.h"

#include <QPluginLoader>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using VeskTest::Frame;
namespace WP = Vesk::WorkerProtocol;

namespace FileWorkerTest
{
QString pluginPath()
{
    return VeskTest::pluginDir() + QLatin1String("/brix5/vesk/vesk_file.so");
}

Vesk::WorkerFactory *factory()
{
    // Never unloaded: worker threads of every test run its code.
    static QPluginLoader *const loader = new QPluginLoader(pluginPath());
    // The first call loads the plug-in. The result is null when loading fails or the root object
    // is no WorkerFactory, which launch() turns into a failed start.
    return qobject_cast<Vesk::WorkerFactory *>(loader->instance());
}

QString Outcome::describe() const
{
    if (error) {
        return QStringLiteral("MSG_ERROR %1 %2").arg(error).arg(errorText);
    }
    return finished ? QStringLiteral("MSG_FINISHED") : QStringLiteral("no outcome: ") + VeskTest::describe(frames);
}

namespace
{
class HiddenProcProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, so it keeps to plain system calls. The mounts are
    // made private before /proc is covered; otherwise the empty file system could spread to the
    // mount namespace the test itself runs in.
    void setupChildProcess() override
    {
        // A mount namespace of its own, where an empty /proc hides the real
        // one. Where this fails the worker sees /proc as usual, which the
        // test can tell from the worker's mounts.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            ::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k");
        }
    }
};
}

Session::Session(Mode mode, const Launch &launch)
    : m_mode(mode)
    , m_launch(launch)
{
}

qint64 Session::processId() const
{
    return m_process ? m_process->processId() : 0;
}

Session::~Session()
{
    stop();
}

bool Session::start()
{
    return launch() && waitForWorker();
}

bool Session::waitForWorker()
{
    return m_peer.waitForWorker();
}

bool Session::launch()
{
    if (!m_peer.isListening()) {
        return false;
    }
    if (m_mode == Thread) {
        Vesk::WorkerFactory *rootObject = factory();
        if (!rootObject) {
            return false;
        }
        m_thread = VeskTest::ThreadedWorker::fromFactory(rootObject, m_peer.address());
        m_thread->start();
    } else if (m_launch.withoutProc) {
        m_process = new HiddenProcProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : qAsConst(m_launch.environment)) {
            // Splits at the first '=' so that a value may contain more of them:
            // "ASAN_OPTIONS=verify_asan_link_order=0" gives the name ASAN_OPTIONS and the value
            // "verify_asan_link_order=0".
            const int equals = entry.indexOf(QLatin1Char('='));
            env.insert(entry.left(equals), entry.mid(equals + 1));
        }
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(VeskTest::launcherPath(), {pluginPath(), QStringLiteral("file"), QString(), QString::fromLocal8Bit(m_peer.address())});
        // True means that the process runs, not that it has connected; waitForWorker() finds that
        // out.
        return m_process->waitForStarted(10000);
    } else {
        m_process = VeskTest::startLauncher(pluginPath(), QStringLiteral("file"), m_peer.address(), m_launch.environment);
        return m_process->waitForStarted(10000);
    }
    return true;
}

void Session::configure(const Vesk::MetaData &config)
{
    m_peer.send(Vesk::CMD_CONFIG, WP::packMetaData(config));
}

Outcome Session::run(int cmd, const QByteArray &payload, const Vesk::MetaData &metaData, const Answers &answers)
{
    if (!metaData.isEmpty()) {
        m_peer.send(Vesk::CMD_META_DATA, WP::packMetaData(metaData));
    }
    m_peer.send(cmd, payload);
    return receive(-1, answers);
}

Outcome Session::exchange(int cmd, const QByteArray &payload, int endCode)
{
    m_peer.send(cmd, payload);
    return receive(endCode, Answers());
}

// Ends at MSG_FINISHED, MSG_ERROR, a frame with the end code or an invalid frame, which comes when
// nothing arrives in 60 seconds or the link is gone. In the last case finished stays false and
// error stays 0, which describe() reports as "no outcome".
Outcome Session::receive(int endCode, const Answers &answers)
{
    Outcome outcome;
    int uploaded = 0;
    for (;;) {
        const Frame frame = m_peer.takeReply(60000);
        if (!frame.isValid()) {
            return outcome;
        }
        outcome.frames.append(frame);
        switch (frame.cmd) {
        case Vesk::MSG_FINISHED:
            outcome.finished = true;
            return outcome;
        case Vesk::MSG_ERROR: {
            WP::ErrorReply reply;
            WP::unpack(frame.data, reply);
            outcome.error = reply.code;
            outcome.errorText = reply.text;
            return outcome;
        }
        case Vesk::MSG_DATA:
            outcome.data += frame.data;
            ++outcome.dataMessages;
            break;
        case Vesk::MSG_STAT_ENTRY: {
            Vesk::UDSEntry entry;
            WP::unpackEntry(frame.data, entry);
            outcome.entries.append(entry);
            break;
        }
        case Vesk::MSG_LIST_ENTRIES: {
            Vesk::UDSEntryList entries;
            WP::unpackEntries(frame.data, entries);
            outcome.entries += entries;
            ++outcome.listMessages;
            break;
        }
        case Vesk::INF_MIME_TYPE:
            WP::unpackString(frame.data, outcome.mimeType);
            m_peer.send(Vesk::CMD_NONE);
            break;
        case Vesk::INF_TOTAL_SIZE: {
            Vesk::filesize_t size = 0;
            WP::unpackSize(frame.data, size);
            outcome.totalSize = qint64(size);
            break;
        }
        case Vesk::INF_META_DATA: {
            Vesk::MetaData metaData;
            WP::unpackMetaData(frame.data, metaData);
            outcome.metaData += metaData;
            break;
        }
        case Vesk::MSG_CAN_RESUME_OFFSET: {
            Vesk::filesize_t offset = 0;
            WP::unpackSize(frame.data, offset);
            outcome.resumeOffers.append(offset);
            // An offer of 0 is no question and gets no answer. An answer sent all the same would
            // be left on the link for the worker's next read.
            if (offset > 0) {
                m_peer.send(answers.resume ? Vesk::CMD_RESUME_ANSWER : Vesk::CMD_NONE);
            }
            break;
        }
        case Vesk::MSG_CAN_RESUME:
            outcome.canResume = true;
            break;
        case Vesk::MSG_DATA_REQ:
            // The default of -1 equals no count, so the link stays. With 1 the first request is
            // answered and the second one closes the link.
            if (uploaded == answers.dropLinkAfter) {
                m_peer.closeLink();
                return outcome;
            }
            m_peer.send(Vesk::MSG_DATA, uploaded < answers.upload.size() ? answers.upload.at(uploaded) : QByteArray());
            ++uploaded;
            break;
        case Vesk::MSG_OPENED:
            outcome.opened = true;
            break;
        case Vesk::MSG_WRITTEN:
        case Vesk::INF_POSITION:
        case Vesk::INF_TRUNCATED: {
            Vesk::filesize_t value = 0;
            WP::unpackSize(frame.data, value);
            outcome.lastNumber = qint64(value);
            break;
        }
        default:
            break;
        }
        // Checked after the switch so that the frame that ends the exchange is already recorded in
        // the outcome.
        if (frame.cmd == endCode) {
            return outcome;
        }
    }
}

void Session::abort()
{
    if (m_thread) {
        m_thread->abort();
    }
}

bool Session::stop()
{
    m_peer.closeLink();
    bool ended = true;
    if (m_thread) {
        ended = m_thread->wait(30000);
        delete m_thread;
        m_thread = nullptr;
    }
    // A process that outlasts 30 seconds is killed, and the result stays false so that the test
    // notices. The pointers are cleared, which lets the destructor call stop() again after a test
    // did.
    if (m_process) {
        ended = m_process->waitForFinished(30000);
        if (!ended) {
            m_process->kill();
            m_process->waitForFinished();
        }
        delete m_process;
        m_process = nullptr;
    }
    return ended;
}

QUrl urlOf(const QByteArray &path)
{
    // Percent-encodes the path byte by byte and leaves the slashes: a byte 0xFF becomes %FF, and a
    // '?' in a name becomes %3F instead of starting a query.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}
}
