/*
 * Runs a scripted worker on a thread of its own and talks to it from the application's end of the
 * socket, checking which frames each command brings back. A test puts the results it wants into a
 * Script, starts a TestWorker with startWorker(), sends commands through m_peer and compares the
 * replies. The overrides record their names in a Calls object that the worker's thread writes and
 * the test's thread reads, so a test can also check what ran and in which order. The worker has to
 * be stopped before the peer is deleted, which cleanup() does.
 */
#include "authinfo.h"
#include "commands.h"
#include "slavebase.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerbase.h"
#include "workerfactory.h"
#include "workerharness.h"
#include "workerprotocol_p.h"
#include "workerresult.h"

#include <QMutex>
#include <QMutexLocker>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
using VeskTest::Frame;
using VeskTest::errorOf;

namespace
{
const QUrl s_url(QStringLiteral("tstworker://host/file"));

// The results that the operations of a TestWorker return, by operation
// name; an operation without one runs the base class's default.
struct Script {
    // The key must be the exact method name, such as "listDir", because the overrides look
    // themselves up by it. A misspelt key is not reported: the operation just runs the default.
    // write(), seek(), mkdir() and chmod() don't look here, so an entry for them has no effect.
    QHash<QString, WorkerResult> results;
    // Bytes that read() sends before returning its result.
    QByteArray readData;
};

// A log of operation names plus one free text value, shared by two threads: the worker's overrides
// write it while the test reads it. Every access takes the lock, so a new accessor must do so too.
class Calls
{
public:
    void add(const QString &op)
    {
        QMutexLocker locker(&m_lock);
        m_calls.append(op);
    }
    // Returns a copy made while the lock is held, so the caller can compare it even if the worker
    // adds another name meanwhile.
    QStringList all() const
    {
        QMutexLocker locker(&m_lock);
        return m_calls;
    }
    // Empties the log only; the text from setValue() stays until the next setValue(). A test that
    // reads value() must therefore run an operation that sets it.
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_calls.clear();
    }
    void setValue(const QString &value)
    {
        QMutexLocker locker(&m_lock);
        m_value = value;
    }
    QString value() const
    {
        QMutexLocker locker(&m_lock);
        return m_value;
    }

private:
    // Mutable so that the const readers all() and value() can lock it.
    mutable QMutex m_lock;
    QStringList m_calls;
    QString m_value;
};

// A worker whose answers come from a Script. Operations that only return a result are generated by
// the macro below; those that also send a frame of their own, or that probe the base class, are
// written out by hand.
class TestWorker : public WorkerBase
{
public:
    // The script is copied, but calls is only pointed to: the object behind it must outlive the
    // worker.
    TestWorker(const QByteArray &appSocket, const Script &script, Calls *calls)
        : WorkerBase(QByteArrayLiteral("tstworker"), QByteArray(), appSocket)
        , m_script(script)
        , m_calls(calls)
    {
    }

// Defines an override that logs its name, then returns the scripted result or, without one, the
// base class's. The name is turned into a string for both the log and the lookup, so the two can't
// differ. The WorkerBase:: prefix on the call switches off virtual dispatch; without it the
// override would call itself forever. The parentheses around signature keep its commas from
// splitting the macro argument.
#define TESTWORKER_OP(name, signature, call)                                                                                                                   \
    WorkerResult name signature override                                                                                                                       \
    {                                                                                                                                                          \
        m_calls->add(QStringLiteral(#name));                                                                                                                   \
        const auto it = m_script.results.constFind(QStringLiteral(#name));                                                                                     \
        return it == m_script.results.constEnd() ? WorkerBase::call : *it;                                                                                     \
    }

    TESTWORKER_OP(openConnection, (), openConnection())
    TESTWORKER_OP(get, (const QUrl &url), get(url))
    TESTWORKER_OP(open, (const QUrl &url, QIODevice::OpenMode mode), open(url, mode))
    TESTWORKER_OP(put, (const QUrl &url, int permissions, JobFlags flags), put(url, permissions, flags))
    TESTWORKER_OP(stat, (const QUrl &url), stat(url))
    TESTWORKER_OP(listDir, (const QUrl &url), listDir(url))
    TESTWORKER_OP(del, (const QUrl &url, bool isFile), del(url, isFile))
    TESTWORKER_OP(special, (const QByteArray &data), special(data))
    TESTWORKER_OP(fileSystemFreeSpace, (const QUrl &url), fileSystemFreeSpace(url))
    TESTWORKER_OP(close, (), close())
#undef TESTWORKER_OP

    WorkerResult read(filesize_t size) override
    {
        m_calls->add(QStringLiteral("read"));
        const auto it = m_script.results.constFind(QStringLiteral("read"));
        if (it == m_script.results.constEnd()) {
            return WorkerBase::read(size);
        }
        // Data goes out only for a scripted success, so a failing read yields nothing but its
        // error. Each call starts again at the front of readData: with "0123456789" a size of 4
        // sends "0123", and a size above 10 sends all ten bytes.
        if (it->success()) {
            data(m_script.readData.left(int(size)));
        }
        return *it;
    }

    // Takes no script entry: it reports the full size as written, so "abc" is acknowledged as 3
    // bytes, and passes.
    WorkerResult write(const QByteArray &bytes) override
    {
        m_calls->add(QStringLiteral("write"));
        written(bytes.size());
        return WorkerResult::pass();
    }

    // Reports the requested offset back as the new position. No position is kept, so a later
    // read() isn't affected.
    WorkerResult seek(filesize_t offset) override
    {
        m_calls->add(QStringLiteral("seek"));
        position(offset);
        return WorkerResult::pass();
    }

    WorkerResult truncate(filesize_t length) override
    {
        m_calls->add(QStringLiteral("truncate"));
        const auto it = m_script.results.constFind(QStringLiteral("truncate"));
        if (it == m_script.results.constEnd()) {
            return WorkerBase::truncate(length);
        }
        // A scripted success has to send the new length itself, since the passing result adds no
        // frame in open-file mode. A scripted failure skips this and leaves the answer to the
        // returned result.
        if (it->success()) {
            truncated(length);
        }
        return *it;
    }

    // Keeps just the host name; port, user and password are ignored. Being void, it has no result
    // from which an answer could be made.
    void setHost(const QString &host, quint16, const QString &, const QString &) override
    {
        m_calls->add(QStringLiteral("setHost"));
        m_calls->setValue(host);
    }

    void appConnectionMade() override
    {
        m_calls->add(QStringLiteral("appConnectionMade"));
    }

    void reparseConfiguration() override
    {
        m_calls->add(QStringLiteral("reparseConfiguration"));
    }

    WorkerResult mkdir(const QUrl &, int) override
    {
        // The application's metadata and metadata set by the worker itself.
        m_calls->add(QStringLiteral("mkdir"));
        // Has to be read before setIncomingMetaData() below, which replaces the whole set and so
        // drops this key.
        const QString before = metaData(QStringLiteral("from-app"));
        // Built before the change: the settings must see the new metadata.
        const bool hadInjected = mapConfig().contains(QStringLiteral("injected"));
        setIncomingMetaData({{QStringLiteral("injected"), QStringLiteral("yes")}});
        // Joins what the settings look like after the change: the value from mapConfig(), the
        // value from configValue(), whether the application's key survived, and "/early" if the
        // injected key was there too soon. The expected outcome is "yes/yes/gone".
        const QString settings = QString::fromUtf8(mapConfig().value(QStringLiteral("injected")).toByteArray()) + QLatin1Char('/')
            + configValue(QStringLiteral("injected"), QStringLiteral("unset")) + QLatin1Char('/')
            + (mapConfig().contains(QStringLiteral("from-app")) ? QStringLiteral("kept") : QStringLiteral("gone"))
            + (hadInjected ? QStringLiteral("/early") : QString());
        // The parts are the application's value before the change, the injected value, the
        // application's value after it, and the settings. For from-app=1 that gives
        // "1|yes||yes/yes/gone", where the empty third part shows that the old key is gone.
        m_calls->setValue(before + QLatin1Char('|') + metaData(QStringLiteral("injected")) + QLatin1Char('|') + metaData(QStringLiteral("from-app")) + QLatin1Char('|') + settings);
        return WorkerResult::pass();
    }

    WorkerResult chmod(const QUrl &, int) override
    {
        // A login as protocols write it: retry with what the user gave.
        m_calls->add(QStringLiteral("chmod"));
        AuthInfo info;
        info.username = QStringLiteral("u");
        // A nonzero return is an error code and means that info holds no new login. The name is
        // recorded before that check, so the test can see it on the failing path as well.
        const int errorCode = openPasswordDialog(info);
        m_calls->setValue(info.username);
        if (errorCode) {
            return WorkerResult::fail(errorCode, QString());
        }
        return WorkerResult::pass();
    }

private:
    // Constant after construction and owned by the worker, so unlike m_calls it needs no lock.
    const Script m_script;
    Calls *const m_calls;
};

// A factory whose workers have an empty Script, so that their scriptable operations run the
// defaults. It owns the call log its workers write to, so it must not be destroyed before they
// have stopped.
class TestFactory : public RealWorkerFactory
{
    Q_OBJECT

public:
    Calls calls;
    // Counts the workers built, which lets the test prove that a refused createWorker() built
    // none.
    int made = 0;

    std::unique_ptr<WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        Q_UNUSED(poolSocket);
        ++made;
        return std::make_unique<TestWorker>(appSocket, Script(), &calls);
    }
};
}

// QtTest uses one object of this class for all tests and calls init() and cleanup() around each
// data row, so every row gets a peer of its own while m_calls is reused.
class tst_WorkerBase : public QObject
{
    Q_OBJECT

private:
    // The application's end of the connection. It is created in init() and deleted in cleanup(),
    // so it is valid throughout a test.
    VeskTest::WorkerPeer *m_peer = nullptr;
    VeskTest::ThreadedWorker *m_thread = nullptr;
    Calls m_calls;

    // Starts a TestWorker on m_thread and returns whether it connected to m_peer. Callers wrap it
    // in QVERIFY, because without a connection there is nobody to answer the commands that follow.
    bool startWorker(const Script &script)
    {
        const QByteArray address = m_peer->address();
        Calls *calls = &m_calls;
        // The lambda captures copies: the address, the pointer, and the Script itself although it
        // came in by reference. Callers may thus pass a temporary Script(). Using m_calls directly
        // would capture this instead.
        m_thread = VeskTest::ThreadedWorker::fromWorker([=] {
            return std::make_unique<TestWorker>(address, script, calls);
        });
        m_thread->start();
        return m_peer->waitForWorker();
    }

private Q_SLOTS:
    void init()
    {
        m_peer = new VeskTest::WorkerPeer;
        m_calls.clear();
    }

    void cleanup()
    {
        // Skipped for a test that has no worker thread. The stop needs the peer, so it comes
        // before the delete below.
        if (m_thread) {
            QVERIFY(VeskTest::stopWorker(m_thread, m_peer));
        }
        delete m_peer;
        m_peer = nullptr;
    }

    void results_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        // Serves twice: as the key under which the result is scripted and as the one name expected
        // in the call log.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("expected");

        const QByteArray url = packUrl(s_url);
        QTest::newRow("get passes") << int(CMD_GET) << url << "get" << true << int(MSG_FINISHED);
        QTest::newRow("get fails") << int(CMD_GET) << url << "get" << false << int(MSG_ERROR);
        QTest::newRow("put passes") << int(CMD_PUT) << pack(PutArgs{s_url, false, false, -1}) << "put" << true << int(MSG_FINISHED);
        QTest::newRow("stat passes") << int(CMD_STAT) << url << "stat" << true << int(MSG_FINISHED);
        QTest::newRow("listDir fails") << int(CMD_LIST_DIR) << url << "listDir" << false << int(MSG_ERROR);
        QTest::newRow("del fails") << int(CMD_DEL) << pack(DelArgs{s_url, false}) << "del" << false << int(MSG_ERROR);
        QTest::newRow("special passes") << int(CMD_SPECIAL) << QByteArray("raw") << "special" << true << int(MSG_FINISHED);
        QTest::newRow("free space passes") << int(CMD_FILE_SYSTEM_FREE_SPACE) << url << "fileSystemFreeSpace" << true << int(MSG_FINISHED);
        QTest::newRow("free space fails") << int(CMD_FILE_SYSTEM_FREE_SPACE) << url << "fileSystemFreeSpace" << false << int(MSG_ERROR);
        // Success isn't always reported as finished: openConnection answers with connected and
        // open with opened. Their failures use the same error frame as the other operations.
        QTest::newRow("openConnection connects") << int(CMD_OPEN_CONNECTION) << QByteArray() << "openConnection" << true << int(MSG_CONNECTED);
        QTest::newRow("openConnection fails") << int(CMD_OPEN_CONNECTION) << QByteArray() << "openConnection" << false << int(MSG_ERROR);
        QTest::newRow("open opens") << int(CMD_OPEN) << pack(OpenArgs{s_url, QIODevice::ReadOnly}) << "open" << true << int(MSG_OPENED);
        QTest::newRow("open fails") << int(CMD_OPEN) << pack(OpenArgs{s_url, QIODevice::ReadOnly}) << "open" << false << int(MSG_ERROR);
    }

    void results()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, operation);
        QFETCH(bool, success);
        QFETCH(int, expected);

        Script script;
        // The code and text set here must arrive unchanged in the error frame, which the checks
        // below compare.
        script.results.insert(operation, success ? WorkerResult::pass() : WorkerResult::fail(ERR_DOES_NOT_EXIST, QStringLiteral("/file")));
        QVERIFY(startWorker(script));
        m_peer->send(command, payload);
        const Frame frame = m_peer->takeReply();
        QCOMPARE(VeskTest::frameName(frame.cmd), VeskTest::frameName(expected));
        if (!success) {
            QCOMPARE(errorOf(frame).code, qint32(ERR_DOES_NOT_EXIST));
            QCOMPARE(errorOf(frame).text, QStringLiteral("/file"));
        }
        // One result must give one outcome: a second frame, such as finished after an error, would
        // show up here.
        QVERIFY(m_peer->takeRemaining().isEmpty());
        // Also proves that the command ran nothing else, for example no openConnection() ahead of
        // a get().
        QCOMPARE(m_calls.all(), QStringList{operation});
    }

    // The texts contain the protocol name that TestWorker passes to the WorkerBase constructor, so
    // renaming it there changes every row.
    void nothingImplemented_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        const QByteArray url = packUrl(s_url);
        QTest::newRow("stat") << int(CMD_STAT) << url << "Accessing files is not supported with the protocol tstworker.";
        QTest::newRow("get") << int(CMD_GET) << url << "Retrieving data from tstworker is not supported.";
        QTest::newRow("openConnection") << int(CMD_OPEN_CONNECTION) << QByteArray() << "Opening connections is not supported with the protocol tstworker.";
        QTest::newRow("free space") << int(CMD_FILE_SYSTEM_FREE_SPACE) << url << "Protocol tstworker does not support action 95.";
        // TestWorker has no override for this command, so the reply comes entirely from the base
        // class. It is also the row for which a log message is expected.
        QTest::newRow("sub-URL") << int(CMD_SET_SUB_URL) << url << "Using sub-URLs with tstworker is not supported.";
    }

    void nothingImplemented()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);

        // Created before the worker starts, so that whatever the worker logs while handling the
        // command is caught.
        VeskTest::LogCapture log;
        QVERIFY(startWorker(Script()));
        m_peer->send(command, payload);
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_UNSUPPORTED_ACTION));
        QCOMPARE(errorOf(frames.first()).text, text);
        // The message is logged on the worker's thread and may come later than the error frame,
        // hence the retrying comparison.
        if (command == CMD_SET_SUB_URL) {
            QTRY_COMPARE(log.countContaining(QStringLiteral("setSubUrl() called finished() or error(), but it's not supposed to!")), 1);
        }
        QVERIFY(m_peer->takeRemaining().isEmpty());
    }

    // TestWorker doesn't override mimetype(). The default is expected to call get() and to hand on
    // its failure as the answer, so the log holds "get" and nothing else.
    void mimetypeRunsGet()
    {
        Script script;
        script.results.insert(QStringLiteral("get"), WorkerResult::fail(ERR_IS_FOLDER, QStringLiteral("/dir")));
        QVERIFY(startWorker(script));
        m_peer->send(CMD_MIMETYPE, packUrl(s_url));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_IS_FOLDER));
        QCOMPARE(m_calls.all(), QStringList{QStringLiteral("get")});
    }

    // Walks through a whole open-file session. Order matters: read, write, seek and truncate are
    // handled only between a successful open and the close.
    void openFileResults()
    {
        Script script;
        script.results.insert(QStringLiteral("open"), WorkerResult::pass());
        script.results.insert(QStringLiteral("read"), WorkerResult::pass());
        script.results.insert(QStringLiteral("truncate"), WorkerResult::pass());
        script.results.insert(QStringLiteral("close"), WorkerResult::pass());
        script.readData = "0123456789";
        QVERIFY(startWorker(script));

        m_peer->send(CMD_OPEN, pack(OpenArgs{s_url, QIODevice::ReadWrite}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        // A successful read sends only what the operation sent itself.
        m_peer->send(CMD_READ, packSize(4));
        Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_DATA));
        QCOMPARE(frame.data, QByteArray("0123"));
        m_peer->send(CMD_WRITE, QByteArray("abc"));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_WRITTEN));
        m_peer->send(CMD_SEEK, packSize(7));
        QCOMPARE(m_peer->takeReply().cmd, int(INF_POSITION));
        m_peer->send(CMD_TRUNCATE, packSize(2));
        QCOMPARE(m_peer->takeReply().cmd, int(INF_TRUNCATED));
        // None of the four commands may be followed by a finished frame; any extra one would still
        // be waiting here.
        QVERIFY(m_peer->takeRemaining().isEmpty());
        // A successful close ends open-file mode with finished.
        m_peer->send(CMD_CLOSE);
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_FINISHED));
        m_peer->send(CMD_READ, packSize(4));
        // Shows that the read before it was dropped. Had it been handled, its data frame would
        // come first; instead the sole frame is the error of the unscripted stat, and the log
        // below has a single "read".
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
        QCOMPARE(m_calls.all(), (QStringList{"open", "read", "write", "seek", "truncate", "close", "stat"}));
    }

    void failedReadLeavesOpenMode()
    {
        Script script;
        script.results.insert(QStringLiteral("open"), WorkerResult::pass());
        script.results.insert(QStringLiteral("read"), WorkerResult::fail(ERR_CANNOT_READ, QStringLiteral("/file")));
        QVERIFY(startWorker(script));
        m_peer->send(CMD_OPEN, pack(OpenArgs{s_url, QIODevice::ReadOnly}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        m_peer->send(CMD_READ, packSize(4));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_ERROR));
        // Open-file commands are dropped from now on.
        m_peer->send(CMD_READ, packSize(4));
        // No reply alone could mean a slow worker, so the log is checked too: it must hold one
        // "read", not two.
        QVERIFY(m_peer->takeRemaining().isEmpty());
        QCOMPARE(m_calls.all(), (QStringList{"open", "read"}));
    }

    void truncateDefault()
    {
        Script script;
        // Only open is scripted, which gets the worker into open-file mode. Truncate then finds no
        // entry and falls through to the base class, whose error is what the test looks at.
        script.results.insert(QStringLiteral("open"), WorkerResult::pass());
        QVERIFY(startWorker(script));
        m_peer->send(CMD_OPEN, pack(OpenArgs{s_url, QIODevice::ReadWrite}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        m_peer->send(CMD_TRUNCATE, packSize(1));
        const Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_ERROR));
        QCOMPARE(errorOf(frame).text, QStringLiteral("Protocol tstworker does not support action 96."));
    }

    void operationsWithoutResult()
    {
        QVERIFY(startWorker(Script()));
        m_peer->send(CMD_SET_HOST, pack(SetHostArgs{QStringLiteral("example.org"), 21, QStringLiteral("u"), QStringLiteral("p")}));
        m_peer->send(CMD_REPARSE_CONFIGURATION);
        // Doubles as a marker: commands are answered in order, so if the first reply is the
        // status, neither setHost nor reparseConfiguration sent a frame.
        m_peer->send(CMD_SLAVE_STATUS);
        const Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_SLAVE_STATUS_FULL));
        SlaveStatusFull status;
        QVERIFY(unpack(frame.data, status));
        QCOMPARE(status.protocol, QByteArray("tstworker"));
        // Empty even though a host was set, because the override merely records the name in
        // m_calls. The last check finds it there.
        QCOMPARE(status.host, QString());
        QVERIFY(m_peer->takeRemaining().isEmpty());
        QCOMPARE(m_calls.all(), (QStringList{"setHost", "reparseConfiguration"}));
        QCOMPARE(m_calls.value(), QStringLiteral("example.org"));
    }

    void appConnectionMade()
    {
        // A second application for the worker to move to. The acknowledgement still arrives over
        // the old link, and only then is the new connection awaited.
        VeskTest::WorkerPeer next;
        QVERIFY(startWorker(Script()));
        m_peer->send(CMD_APP_CONNECT, packString(QString::fromLocal8Bit(next.address())));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_APP_CONNECT_ACK));
        QVERIFY(next.waitForWorker());
        // Retried because the connection can be visible here before the worker's thread has
        // reached the hook.
        QTRY_COMPARE(m_calls.all(), QStringList{QStringLiteral("appConnectionMade")});
        next.closeLink();
    }

    void incomingMetaData()
    {
        QVERIFY(startWorker(Script()));
        // Sent ahead of the command, since mkdir() reads the metadata as soon as it runs.
        m_peer->send(CMD_META_DATA, packMetaData({{QStringLiteral("from-app"), QStringLiteral("1")}}));
        m_peer->send(CMD_MKDIR, pack(MkdirArgs{s_url, 0700}));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // Replacing the incoming metadata drops what the application sent,
        // from the metadata and from the merged settings alike.
        QCOMPARE(m_calls.value(), QStringLiteral("1|yes||yes/yes/gone"));
    }

    void passwordDialogWithoutPasswordService()
    {
        // Nobody was asked: the operation must not go on as if the user
        // had given new credentials.
        QVERIFY(startWorker(Script()));
        m_peer->send(CMD_CHMOD, pack(UrlPermissionsArgs{s_url, 0600}));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        // The code is the one openPasswordDialog() returned; chmod() passes it on as its own
        // failure. The user name must still be the "u" that was filled in beforehand.
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_PASSWORD_SERVER));
        QCOMPARE(m_calls.value(), QStringLiteral("u"));
    }

    // Checks WorkerResult as a plain value type, without a worker or a socket.
    void workerResultValues()
    {
        const WorkerResult passed = WorkerResult::pass();
        QVERIFY(passed.success());
        QCOMPARE(passed.error(), 0);
        QVERIFY(passed.errorString().isNull());

        WorkerResult failed = WorkerResult::fail(ERR_ACCESS_DENIED, QStringLiteral("/x"));
        QVERIFY(!failed.success());
        QCOMPARE(failed.error(), int(ERR_ACCESS_DENIED));
        QCOMPARE(failed.errorString(), QStringLiteral("/x"));

        const WorkerResult defaults = WorkerResult::fail();
        QCOMPARE(defaults.error(), int(ERR_UNKNOWN));
        QVERIFY(defaults.errorString().isEmpty());

        // The copy must be independent: after failed is overwritten with a pass, copy still has to
        // hold the old code and text.
        WorkerResult copy(failed);
        failed = WorkerResult::pass();
        QVERIFY(!copy.success());
        QCOMPARE(copy.error(), int(ERR_ACCESS_DENIED));
        QCOMPARE(copy.errorString(), QStringLiteral("/x"));

        WorkerResult moved(std::move(copy));
        QCOMPARE(moved.error(), int(ERR_ACCESS_DENIED));
        copy = passed; // a moved-from result takes a new value
        QVERIFY(copy.success());
        // Move assignment over a result that already holds a value, here a pass, must replace it
        // completely.
        copy = std::move(moved);
        QCOMPARE(copy.errorString(), QStringLiteral("/x"));
    }

    void factoryOnAThread()
    {
        // Lives on the stack while the worker writes to factory.calls, so the test stops the
        // worker itself instead of leaving that to cleanup(), which runs after the factory is
        // gone.
        TestFactory factory;
        m_thread = VeskTest::ThreadedWorker::fromFactory(&factory, m_peer->address());
        m_thread->start();
        QVERIFY(m_peer->waitForWorker());
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
        QCOMPARE(factory.made, 1);
        QCOMPARE(factory.calls.all(), QStringList{QStringLiteral("stat")});
        QVERIFY(VeskTest::stopWorker(m_thread, m_peer));

        // A factory of WorkerBase workers has no bare SlaveBase to give.
        VeskTest::LogCapture log;
        // The refusal has three parts: a null result, no further worker built, and exactly one
        // critical message. The capture starts after the worker has stopped, so its messages can't
        // be counted by mistake.
        WorkerFactory *base = &factory;
        QVERIFY(!base->createWorker(QByteArray(), m_peer->address()));
        QCOMPARE(factory.made, 1);
        QCOMPARE(log.countOfType(QtCriticalMsg), 1);
    }

    void failedFirstConnectionEndsOnlyTheThread()
    {
        Calls *calls = &m_calls;
        // startWorker() is no use here, as it passes the peer's address and waits for a
        // connection. This worker gets a socket path that doesn't exist.
        m_thread = VeskTest::ThreadedWorker::fromWorker([calls] {
            return std::make_unique<TestWorker>(QByteArray("local:/nonexistent/vesk-no-such.socket"), Script(), calls);
        });
        m_thread->start();
        // True once the thread has ended, false after ten seconds. Reaching the next test at all
        // shows that the failed connection didn't end the whole process.
        QVERIFY(m_thread->wait(10000));
    }
};

VESK_TEST_MAIN(tst_WorkerBase)

#include "tst_workerbase.moc"
