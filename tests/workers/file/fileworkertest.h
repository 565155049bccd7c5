#ifndef VESKTEST_FILEWORKERTEST_H
#define VESKTEST_FILEWORKERTEST_H

#include "bytefiles.h"
#include "metadata.h"
#include "udsentry.h"
#include "workerharness.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QPluginLoader;

namespace Vesk
{
class WorkerFactory;
}

/**
 * Fixtures for driving the "file" worker plug-in over a real worker link,
 * on a thread (as applications run it) or in veskslave5.
 */
namespace FileWorkerTest
{
/** The built plug-in. */
QString pluginPath();
/** The plug-in's root object, loaded once per process. */
Vesk::WorkerFactory *factory();

/** What the application side saw of one command. */
struct Outcome {
    QList<VeskTest::Frame> frames;
    bool finished = false;
    int error = 0;
    QString errorText;
    /** The MSG_DATA payloads, joined. */
    QByteArray data;
    /** How many MSG_DATA frames came, the empty last one included. */
    int dataMessages = 0;
    /** The entries of MSG_STAT_ENTRY and MSG_LIST_ENTRIES, in order. */
    Vesk::UDSEntryList entries;
    int listMessages = 0;
    QString mimeType;
    qint64 totalSize = -1;
    QList<quint64> resumeOffers;
    bool canResume = false;
    Vesk::MetaData metaData;
    /** The value of the last MSG_WRITTEN, INF_POSITION or INF_TRUNCATED. */
    qint64 lastNumber = -1;
    bool opened = false;

    /** "MSG_ERROR 111 /tmp/x" or "MSG_FINISHED": for messages of failing checks. */
    QString describe() const;
};

/** How a session answers the worker's questions during a command. */
struct Answers {
    /** Chunks handed out on MSG_DATA_REQ, then the empty end chunk. */
    QList<QByteArray> upload;
    /** Whether a non-zero resume offer is taken (CMD_RESUME_ANSWER) or refused (CMD_NONE). */
    bool resume = true;
    /** After this many chunks of upload, close the link instead of answering. */
    int dropLinkAfter = -1;
};

/** How a worker process is started, for faults a test brings about. */
struct Launch {
    /** "NAME=value" entries added to the worker's environment. */
    QStringList environment;
    /** Covers /proc with an empty file system for the worker (root only). */
    bool withoutProc = false;
};

/**
 * One worker and the application end of its link.
 */
class Session
{
public:
    enum Mode {
        Thread,
        Process,
    };

    explicit Session(Mode mode, const Launch &launch = Launch());
    ~Session();

    /** Starts the worker and waits for its connection. */
    bool start();
    /** Starts the worker; waitForWorker() then takes its connection. */
    bool launch();
    bool waitForWorker();
    Mode mode() const
    {
        return m_mode;
    }
    /** The worker process; 0 on a thread. */
    qint64 processId() const;
    VeskTest::WorkerPeer &peer()
    {
        return m_peer;
    }

    /** Sends the worker configuration (CMD_CONFIG). */
    void configure(const Vesk::MetaData &config);

    /**
     * Sends @p metaData (when not empty) and the command, then reads up
     * to the outcome, answering the MIME-type handshake, data requests
     * and resume offers as @p answers says.
     */
    Outcome run(int cmd, const QByteArray &payload, const Vesk::MetaData &metaData = {}, const Answers &answers = {});

    /** Reads up to a frame with @p endCode, the outcome or the link's end. */
    Outcome exchange(int cmd, const QByteArray &payload, int endCode);
    /** Reads the replies to a command sent earlier, up to its outcome. */
    Outcome receive(int endCode = -1, const Answers &answers = {});

    /** Closes the link and waits for the worker to end. */
    bool stop();
    /** Asks a worker on a thread to stop, as the application's kill does. */
    void abort();

private:
    Mode m_mode;
    Launch m_launch;
    VeskTest::WorkerPeer m_peer;
    VeskTest::ThreadedWorker *m_thread = nullptr;
    QProcess *m_process = nullptr;
};

// Files made byte by byte, so that names need not be valid text.
using VeskTest::Bytes::exists;
using VeskTest::Bytes::modeOf;
using VeskTest::Bytes::namesIn;
using VeskTest::Bytes::readFile;
using VeskTest::Bytes::removeTree;
using VeskTest::Bytes::writeFile;

/** A "file" URL for a path given as bytes, each byte as it is. */
QUrl urlOf(const QByteArray &path);
}

#endif
