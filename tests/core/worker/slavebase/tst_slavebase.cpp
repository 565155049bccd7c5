/*
 * Runs a SlaveBase worker on a thread of the test process and plays the application at the other
 * end of its socket, checking the frames the worker sends back. A test fills a table of handlers
 * by operation name, startWorker() builds a TestSlave from it, and commands sent through m_peer
 * reach either a handler or the base class's default. Handlers run on the worker thread, so what
 * they see goes into Notes, which the test thread reads after a frame or the thread's end shows
 * that the handler got that far. init() must run before a worker starts, and cleanup() stops the
 * worker before it deletes the peer.
 */
#include "authinfo.h"
#include "commands.h"
#include "slavebase.h"
#include "udsentry.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerharness.h"
#include "workerprotocol_p.h"
#include "zconfiggroup.h"
#include "zremoteencoding.h"

#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
using VeskTest::Frame;
using VeskTest::entriesOf;
using VeskTest::errorOf;

namespace
{
// Also the scheme of s_url and part of the expected error texts and of the network worker id, so a
// new name has to be changed in the literals too.
const QByteArray s_protocol = QByteArrayLiteral("tstproto");

// What the worker thread saw, for the test thread to check.
class Notes
{
public:
    // A second write to the same key replaces the first. Handlers that run several times in a test
    // therefore put the call number in front of the key, as in "2:a".
    void set(const QString &key, const QVariant &value)
    {
        QMutexLocker locker(&m_lock);
        m_values.insert(key, value);
    }
    QVariant value(const QString &key) const
    {
        QMutexLocker locker(&m_lock);
        return m_values.value(key);
    }
    // Tells a key that was never written from one written as false; value() gives an invalid
    // QVariant for a missing key, and toBool() on that is false as well.
    bool contains(const QString &key) const
    {
        QMutexLocker locker(&m_lock);
        return m_values.contains(key);
    }
    // The object lives as long as the test class, so init() empties it, or a note left by an
    // earlier test could satisfy a check in the next one.
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_values.clear();
    }

private:
    // Mutable so that the const readers can lock it; they run on the test thread while a handler
    // may be writing.
    mutable QMutex m_lock;
    QVariantMap m_values;
};

// Declared ahead because Handler takes a TestSlave reference, while TestSlave itself stores a
// table of Handlers.
class TestSlave;
// One operation's behaviour; runs on the worker thread.
using Handler = std::function<void(TestSlave &worker, const QVariantList &args)>;
using Handlers = QHash<QString, Handler>;

/**
 * A worker whose operations do what the test gave it, or the base class's
 * default when the test gave nothing.
 */
class TestSlave : public SlaveBase
{
public:
    // The two sockets are passed on in the opposite order: the base class takes the pool socket
    // before the application socket. Both are QByteArrays, so a mix-up would compile and connect
    // the worker to the wrong peer.
    TestSlave(const QByteArray &appSocket, const QByteArray &poolSocket, const Handlers &handlers, Notes *notes)
        : SlaveBase(s_protocol, poolSocket, appSocket)
        , m_handlers(handlers)
        , m_notes(notes)
    {
    }

    // Records the kill state at the last moment the worker exists.
    // failedFirstConnectionEndsOnlyTheThread() relies on it, since no handler runs there that
    // could make a note.
    ~TestSlave() override
    {
        if (m_notes) {
            m_notes->set(QStringLiteral("killedAtEnd"), wasKilled());
        }
    }

    Notes &notes()
    {
        return *m_notes;
    }

    // The running call is already counted, because handle() increments before it invokes the
    // handler: inside the first "stat" this returns 1. The table has no lock, so ask only from a
    // handler, on the worker thread.
    int calls(const QString &op) const
    {
        return m_calls.value(op);
    }

// Generates an override that offers the call to handle() and runs the fallback only when no
// handler is registered. The key is the method's name turned into a string. The parameter list and
// the arguments come in parentheses, since the commas inside them would otherwise split the
// macro's own arguments; args then reads as QVariantList({url}) or QVariantList().
#define TESTSLAVE_OP(name, signature, args, fallback)                                                                                                           \
    void name signature override                                                                                                                               \
    {                                                                                                                                                          \
        if (!handle(QStringLiteral(#name), QVariantList args)) {                                                                                              \
            fallback;                                                                                                                                          \
        }                                                                                                                                                      \
    }

    // Handlers receive the arguments in the order of the third macro parameter, with open modes
    // and job flags as plain ints. Operations without a line here, such as rename, symlink, chown
    // and copy, go straight to the base class, so a handler registered under one of those names
    // would not be called.
    TESTSLAVE_OP(setHost,
                 (const QString &host, quint16 port, const QString &user, const QString &pass),
                 ({host, int(port), user, pass}),
                 SlaveBase::setHost(host, port, user, pass))
    TESTSLAVE_OP(setSubUrl, (const QUrl &url), ({url}), SlaveBase::setSubUrl(url))
    TESTSLAVE_OP(openConnection, (), (), SlaveBase::openConnection())
    TESTSLAVE_OP(closeConnection, (), (), SlaveBase::closeConnection())
    TESTSLAVE_OP(get, (const QUrl &url), ({url}), SlaveBase::get(url))
    TESTSLAVE_OP(open, (const QUrl &url, QIODevice::OpenMode mode), ({url, int(mode)}), SlaveBase::open(url, mode))
    TESTSLAVE_OP(read, (filesize_t size), ({size}), SlaveBase::read(size))
    TESTSLAVE_OP(write, (const QByteArray &data), ({data}), SlaveBase::write(data))
    TESTSLAVE_OP(seek, (filesize_t offset), ({offset}), SlaveBase::seek(offset))
    TESTSLAVE_OP(close, (), (), SlaveBase::close())
    TESTSLAVE_OP(put, (const QUrl &url, int permissions, JobFlags flags), ({url, permissions, int(flags)}), SlaveBase::put(url, permissions, flags))
    TESTSLAVE_OP(stat, (const QUrl &url), ({url}), SlaveBase::stat(url))
    TESTSLAVE_OP(mimetype, (const QUrl &url), ({url}), SlaveBase::mimetype(url))
    TESTSLAVE_OP(listDir, (const QUrl &url), ({url}), SlaveBase::listDir(url))
    TESTSLAVE_OP(mkdir, (const QUrl &url, int permissions), ({url, permissions}), SlaveBase::mkdir(url, permissions))
    TESTSLAVE_OP(del, (const QUrl &url, bool isFile), ({url, isFile}), SlaveBase::del(url, isFile))
    TESTSLAVE_OP(chmod, (const QUrl &url, int permissions), ({url, permissions}), SlaveBase::chmod(url, permissions))
    TESTSLAVE_OP(special, (const QByteArray &data), ({data}), SlaveBase::special(data))
    TESTSLAVE_OP(slave_status, (), (), SlaveBase::slave_status())
#undef TESTSLAVE_OP

    using SlaveBase::send;

protected:
    // Operations that reach the worker through the hook id instead of a virtual of their own are
    // mapped to handler names here. The id is tested first, so handle() counts a call only for the
    // matching operation, and what no handler takes goes on to the base class.
    void virtual_hook(int id, void *data) override
    {
        if (id == AppConnectionMade && handle(QStringLiteral("appConnectionMade"), {})) {
            return;
        }
        // For this id, data points to the new size; the handler gets it as its only argument,
        // which openFileMode() reads with toULongLong().
        if (id == Truncate && handle(QStringLiteral("truncate"), {*static_cast<filesize_t *>(data)})) {
            return;
        }
        SlaveBase::virtual_hook(id, data);
    }

private:
    // Returns false when no handler is registered, which tells the caller to run the base class's
    // behaviour. A handler that does nothing still returns true here, and that is how
    // outcomeRules() gets an operation without any outcome.
    bool handle(const QString &op, const QVariantList &args)
    {
        // Counted before the lookup, so calls that fall back to the base class count too.
        ++m_calls[op];
        // A missing key gives an empty std::function, which tests as false below.
        const Handler handler = m_handlers.value(op);
        if (!handler) {
            return false;
        }
        handler(*this, args);
        return true;
    }

    // The worker's own copy of the table, const because it is read on the worker thread while the
    // test goes on.
    const Handlers m_handlers;
    // Not owned. It points to the test object's m_notes, which is still there after cleanup() has
    // stopped the worker.
    Notes *const m_notes;
    QHash<QString, int> m_calls;
};

// Builds the smallest entry the listing and stat tests need: a name and a file type.
UDSEntry namedEntry(const QString &name)
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, name);
    // Octal 0100000 is S_IFREG, a regular file.
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, 0100000);
    return entry;
}

// Reads the payload of frames that carry a single size: total and processed size, written,
// position, truncated and the resume offset.
filesize_t sizeOf(const Frame &frame)
{
    filesize_t size = 0;
    unpackSize(frame.data, size);
    return size;
}

// The thread @p tid of this process waits in the kernel (state S in its
// stat line) instead of running.
bool threadSleeps(qlonglong tid)
{
    // Linux only. The directory of a thread that has ended is gone, so the open fails and the
    // thread does not count as sleeping.
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold spaces; the state follows it.
    const int end = line.lastIndexOf(')');
    // In "1234 (tst x) S 1" the last parenthesis is at index 11, a space follows, and the state
    // letter is at 13, which is end + 2. Searching from the end matters because the name may
    // contain a parenthesis itself. Without one, end is -1 and the result is false.
    return end > 0 && line.mid(end + 2, 1) == "S";
}

// The worker's log lines name the application, so the expected texts are put together at run time
// and do not depend on what the test binary is called.
QString appName()
{
    return QCoreApplication::applicationName();
}

// The default target of the commands. Its path differs from "/batched", which batchedSizeReports()
// uses to tell its two commands apart.
const QUrl s_url(QStringLiteral("tstproto://host/dir/file"));
}

// Qt Test calls init() and cleanup() around each test function and, for the ones with a _data()
// partner, around each row. Every row therefore has its own peer, while the notes and the
// semaphores belong to the one test object and have to be reset.
class tst_SlaveBase : public QObject
{
    Q_OBJECT

private:
    // The application's end of the link; made in init() and deleted in cleanup() once the worker
    // has stopped.
    VeskTest::WorkerPeer *m_peer = nullptr;
    // Set by startWorker(), or directly by a test whose worker is not expected to connect.
    // cleanup() stops whatever is set here.
    VeskTest::ThreadedWorker *m_thread = nullptr;
    Notes m_notes;
    // A worker step done, and the test's go-ahead for the next.
    QSemaphore m_stepDone;
    // Used with m_stepDone by batchedSizeReports(): the handler releases m_stepDone and then
    // blocks on this one, so the test can look at the link while the worker stands still.
    QSemaphore m_goOn;

    // Starts a worker on a thread, connected to m_peer.
    bool startWorker(const Handlers &handlers, const QByteArray &poolSocket = QByteArray())
    {
        // The address and the notes pointer are put into locals because the lambda below copies
        // locals by value; naming the members there would capture this and read m_peer whenever
        // the lambda happens to run.
        const QByteArray address = m_peer->address();
        Notes *notes = &m_notes;
        m_thread = VeskTest::ThreadedWorker::fromSlave([=] {
            return std::make_unique<TestSlave>(address, poolSocket, handlers, notes);
        });
        m_thread->start();
        // Tests wrap the call in QVERIFY, so a worker that does not connect fails the test here
        // and not at the first missing reply.
        return m_peer->waitForWorker();
    }

    // Waits for the worker's thread to finish, ten seconds unless told otherwise. Once it returns
    // true, notes and log lines are final and can be checked without retrying.
    bool workerEnded(int timeout = 10000)
    {
        return m_thread->wait(timeout);
    }

private Q_SLOTS:
    void init()
    {
        // A new peer per row means that no frame or connection from the row before can be taken
        // for one of this row.
        m_peer = new VeskTest::WorkerPeer;
        QVERIFY(m_peer->isListening());
        m_notes.clear();
        // Drains both semaphores. cleanup() releases m_goOn twice whether or not anyone waits, and
        // permits left over would let the next handler run past its stop. Acquiring exactly what
        // is available does not block, as no worker runs yet.
        m_stepDone.acquire(m_stepDone.available());
        m_goOn.acquire(m_goOn.available());
    }

    // The order matters: first the go-ahead, then the worker's end, then the peer. A handler
    // blocked on m_goOn could not return, and waiting for its thread would not succeed. Two
    // permits cover batchedSizeReports(), whose handler runs at most twice and takes one each
    // time.
    void cleanup()
    {
        // A worker left waiting by a failed check goes on to its end.
        m_goOn.release(2);
        if (m_thread) {
            QVERIFY(VeskTest::stopWorker(m_thread, m_peer));
        }
        // Last, because stopWorker() is still given the peer.
        delete m_peer;
        m_peer = nullptr;
    }

    // Outcomes: every command ends with exactly one finished or error.

    void outcomeRules_data()
    {
        // The operation column names the handler to install, and the behaviour column is a list of
        // steps separated by spaces for that handler to carry out. In rows with two outcomes, the
        // first one is the one the peer must see; the second may only leave a line in the log.
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("expectedOutcome");
        QTest::addColumn<QString>("expectedLog");

        const QByteArray url = packUrl(s_url);
        // The common tail of the expected log lines, completed with the application's name.
        const QString fix = QStringLiteral(" Please fix the %1 Vesk worker.").arg(appName());
        // "nothing" is no step the handler knows, so it returns without an outcome. The worker
        // then has to send finished itself, or the application would wait for ever.
        QTest::newRow("get without outcome") << int(CMD_GET) << url << "get"
                                             << "nothing" << int(MSG_FINISHED) << QStringLiteral("get() did not call finished() or error()!") + fix;
        QTest::newRow("special without outcome") << int(CMD_SPECIAL) << QByteArray("raw") << "special"
                                                 << "nothing" << int(MSG_FINISHED) << QStringLiteral("special() did not call finished() or error()!") + fix;
        QTest::newRow("finished twice") << int(CMD_STAT) << url << "stat"
                                        << "finished finished" << int(MSG_FINISHED) << QStringLiteral("finished() called twice!") + fix;
        QTest::newRow("error after finished") << int(CMD_DEL) << pack(DelArgs{s_url, true}) << "del"
                                              << "finished error" << int(MSG_FINISHED) << QStringLiteral("error() called after finished()!") + fix;
        QTest::newRow("finished after error") << int(CMD_MKDIR) << pack(MkdirArgs{s_url, 0755}) << "mkdir"
                                              << "error finished" << int(MSG_ERROR) << QStringLiteral("finished() called after error()!") + fix;
        QTest::newRow("error twice") << int(CMD_CHMOD) << pack(ChmodArgs{s_url, 0644}) << "chmod"
                                     << "error error" << int(MSG_ERROR) << QStringLiteral("error() called twice!") + fix;
        // setHost is not meant to have an outcome. The row expects the finished frame to go out
        // all the same, together with the complaint in the log.
        QTest::newRow("setHost calls finished") << int(CMD_SET_HOST) << pack(SetHostArgs{QStringLiteral("h"), 21, QString(), QString()}) << "setHost"
                                                << "finished" << int(MSG_FINISHED)
                                                << QStringLiteral("finished() was called, but it's not supposed to!") + fix;
        // No operation is called "none", so the handler is not used and the base class's
        // setSubUrl() runs. The error frame this row expects comes from there.
        QTest::newRow("setSubUrl default") << int(CMD_SET_SUB_URL) << url << "none"
                                           << "nothing" << int(MSG_ERROR)
                                           << QStringLiteral("setSubUrl() called finished() or error(), but it's not supposed to!") + fix;
    }

    void outcomeRules()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, operation);
        QFETCH(QString, behaviour);
        QFETCH(int, expectedOutcome);
        QFETCH(QString, expectedLog);

        // Installed before the worker starts, so that lines logged from the worker thread are
        // caught from the beginning.
        VeskTest::LogCapture log;
        // "finished error" becomes two steps, run in that order within a single call of the
        // operation.
        const QStringList steps = behaviour.split(QLatin1Char(' '));
        Handlers handlers;
        handlers.insert(operation, [steps](TestSlave &worker, const QVariantList &) {
            for (const QString &step : steps) {
                if (step == QLatin1String("finished")) {
                    worker.finished();
                } else if (step == QLatin1String("error")) {
                    worker.error(ERR_ACCESS_DENIED, QStringLiteral("denied"));
                }
            }
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(command, payload);
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        // Compares the whole list, so a stray frame ahead of the outcome fails the row as well.
        QCOMPARE(VeskTest::codes(frames), QList<int>{expectedOutcome});
        // Retried, because the complaint about a second call is logged only after the first
        // outcome is already on its way to the peer.
        QTRY_COMPARE(log.count(expectedLog), 1);

        // Nothing of the first command leaks into the next one.
        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        const QList<Frame> next = m_peer->takeUntilOutcome();
        // A leaked second outcome would turn up here. After "finished finished" it would be a
        // finished frame where the error of the unsupported listing is expected. After "error
        // error" the leaked error would pass this line, but the listing's own error would then be
        // left over for the check below.
        QCOMPARE(VeskTest::codes(next), QList<int>{int(MSG_ERROR)});
        QVERIFY2(m_peer->takeRemaining().isEmpty(), "a second outcome was sent");
    }

    // One row for each operation whose base class version only reports that it is unsupported,
    // with the exact text. The texts with "action 78" and "action 95" are the general wording,
    // used for operations without a sentence of their own; the number in it is the action's code.
    void unsupportedDefaults_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");

        const QByteArray url = packUrl(s_url);
        QTest::newRow("get") << int(CMD_GET) << url << "Retrieving data from tstproto is not supported.";
        QTest::newRow("put") << int(CMD_PUT) << pack(PutArgs{s_url, false, false, 0644}) << "Writing to tstproto is not supported.";
        QTest::newRow("stat") << int(CMD_STAT) << url << "Accessing files is not supported with the protocol tstproto.";
        // The default mimetype() hands over to get(), so the text is the one for retrieving data.
        QTest::newRow("mimetype runs get") << int(CMD_MIMETYPE) << url << "Retrieving data from tstproto is not supported.";
        QTest::newRow("listDir") << int(CMD_LIST_DIR) << url << "Listing folders is not supported for protocol tstproto.";
        QTest::newRow("mkdir") << int(CMD_MKDIR) << pack(MkdirArgs{s_url, 0755}) << "Creating folders is not supported with protocol tstproto.";
        // Rename, like symlink, chown and copy below, has no override in TestSlave; the other rows
        // pass through handle() first and fall back from there.
        QTest::newRow("rename") << int(CMD_RENAME) << pack(RenameArgs{s_url, s_url, false})
                                << "Renaming or moving files within tstproto is not supported.";
        QTest::newRow("symlink") << int(CMD_SYMLINK) << pack(SymlinkArgs{QStringLiteral("t"), s_url, false})
                                 << "Creating symlinks is not supported with protocol tstproto.";
        QTest::newRow("chmod") << int(CMD_CHMOD) << pack(ChmodArgs{s_url, 0644})
                               << "Changing the attributes of files is not supported with protocol tstproto.";
        QTest::newRow("chown") << int(CMD_CHOWN) << pack(ChownArgs{s_url, QStringLiteral("u"), QStringLiteral("g")})
                               << "Changing the ownership of files is not supported with protocol tstproto.";
        QTest::newRow("setModificationTime") << int(CMD_SET_MODIFICATION_TIME) << pack(SetModificationTimeArgs{s_url, QDateTime::currentDateTimeUtc()})
                                             << "Protocol tstproto does not support action 78.";
        QTest::newRow("copy") << int(CMD_COPY) << pack(CopyArgs{s_url, s_url, -1, false}) << "Copying files within tstproto is not supported.";
        QTest::newRow("del") << int(CMD_DEL) << pack(DelArgs{s_url, true}) << "Deleting files from tstproto is not supported.";
        QTest::newRow("special") << int(CMD_SPECIAL) << QByteArray("x") << "There are no special actions available for protocol tstproto.";
        QTest::newRow("multiGet") << int(CMD_MULTI_GET) << pack(QList<MultiGetRequest>{{s_url, MetaData()}})
                                  << "Multiple get is not supported with protocol tstproto.";
        QTest::newRow("openConnection") << int(CMD_OPEN_CONNECTION) << QByteArray() << "Opening connections is not supported with the protocol tstproto.";
        QTest::newRow("open") << int(CMD_OPEN) << pack(OpenArgs{s_url, QIODevice::ReadOnly}) << "Opening files is not supported with protocol tstproto.";
        QTest::newRow("free space") << int(CMD_FILE_SYSTEM_FREE_SPACE) << url << "Protocol tstproto does not support action 95.";
    }

    void unsupportedDefaults()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);

        // With an empty table every override falls back to the base class.
        QVERIFY(startWorker(Handlers()));
        m_peer->send(command, payload);
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_UNSUPPORTED_ACTION));
        // The text is shown to users, so it is compared in full and not only through the error
        // code.
        QCOMPARE(errorOf(frames.first()).text, text);
    }

    // Covers actions that the command rows above do not reach. The first three have no command
    // constant here and are given as plain numbers.
    void unsupportedActionTexts_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("close connection") << 50 << "Closing connections is not supported with the protocol p.";
        QTest::newRow("mime type") << 70 << "Retrieving mime type information from p is not supported.";
        QTest::newRow("link destination") << 87 << "Protocol p does not support action 87.";
        QTest::newRow("read") << int(CMD_READ) << "Protocol p does not support action 90.";
        QTest::newRow("truncate") << int(CMD_TRUNCATE) << "Protocol p does not support action 96.";
    }

    void unsupportedActionTexts()
    {
        QFETCH(int, action);
        QFETCH(QString, text);
        // Calls the text function directly with the short protocol name "p"; no worker is needed.
        QCOMPARE(unsupportedActionErrorString(QStringLiteral("p"), action), text);
    }

    // Listing: batches of more than 200 entries or after 300 ms, and a
    // default "." entry when the listing has none.

    void listingBatches_data()
    {
        // The count includes the "." entry when withDot is set. The batches column holds the
        // number of entries in each message, and defaultDot tells whether the worker is expected
        // to add the missing "." itself.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("withDot");
        QTest::addColumn<QList<int>>("batches");
        QTest::addColumn<bool>("defaultDot");

        // The three entries are still waiting when finished() is called, so the default "." joins
        // them and a single message of four goes out.
        QTest::newRow("3 entries without dot") << 3 << false << QList<int>{4} << true;
        QTest::newRow("dot and 2 entries") << 3 << true << QList<int>{3} << false;
        // 200 entries do not exceed the limit. They wait until finished(), and the default "."
        // makes them 201.
        QTest::newRow("200 entries") << 200 << false << QList<int>{201} << true;
        // The 201st entry exceeds the limit and sends the batch at once. Nothing is pending at
        // finished(), and in that case no default "." is expected.
        QTest::newRow("201 entries") << 201 << false << QList<int>{201} << false;
        // Two full batches take 402 of the 450 entries. The 48 left over and the default "." make
        // the last message of 49.
        QTest::newRow("450 entries") << 450 << false << QList<int>{201, 201, 49} << true;
        // With nothing listed there is neither a list message nor a default ".", just the outcome.
        QTest::newRow("empty listing") << 0 << false << QList<int>{} << false;
    }

    void listingBatches()
    {
        QFETCH(int, count);
        QFETCH(bool, withDot);
        QFETCH(QList<int>, batches);
        QFETCH(bool, defaultDot);

        VeskTest::LogCapture log;
        Handlers handlers;
        handlers.insert(QStringLiteral("listDir"), [=](TestSlave &worker, const QVariantList &) {
            if (withDot) {
                worker.listEntry(namedEntry(QStringLiteral(".")));
            }
            // The "." entry has used up one of the count: 3 with a dot lists ".", "f0" and "f1".
            for (int i = 0; i < count - (withDot ? 1 : 0); ++i) {
                worker.listEntry(namedEntry(QStringLiteral("f%1").arg(i)));
            }
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        QList<Frame> frames = m_peer->takeUntilOutcome();
        // takeLast() must not be called on an empty list, which is what a timeout could leave
        // here.
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.takeLast().cmd, int(MSG_FINISHED));
        // With the outcome taken off, the remaining frames must all be list messages; their sizes
        // are collected in order of arrival.
        QList<int> sizes;
        for (const Frame &frame : frames) {
            QCOMPARE(frame.cmd, int(MSG_LIST_ENTRIES));
            sizes << entriesOf(frame).size();
        }
        QCOMPARE(sizes, batches);

        const QString defaultDotLine = QStringLiteral("UDSEntry for '.' not found, creating a default one. Please fix the %1 Vesk worker.").arg(appName());
        // Also checks the rows without a default entry, where the line must not appear at all.
        QCOMPARE(log.count(defaultDotLine), defaultDot ? 1 : 0);
        if (defaultDot) {
            // The default entry is added when the listing ends, so it is the last entry of the
            // last message.
            const UDSEntry dot = entriesOf(frames.last()).last();
            QCOMPARE(dot.stringValue(UDSEntry::UDS_NAME), QStringLiteral("."));
            // 0x4000 is S_IFDIR, a directory.
            QCOMPARE(dot.numberValue(UDSEntry::UDS_FILE_TYPE), 0x4000LL);
            // The fallback of -1 makes a missing size differ from a size of 0, which the default
            // entry has to state.
            QCOMPARE(dot.numberValue(UDSEntry::UDS_SIZE, -1), 0LL);
            QCOMPARE(dot.numberValue(UDSEntry::UDS_ACCESS), 0775LL);
        }
    }

    // The elapsed time is checked when an entry is added, not by a timer running on its own: "."
    // stays pending through the sleep and leaves together with "late".
    void listingFlushesAfter300ms()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("listDir"), [](TestSlave &worker, const QVariantList &) {
            worker.listEntry(namedEntry(QStringLiteral(".")));
            // 350 ms is past the 300 ms limit with some margin. "after" follows directly on the
            // flush, well within a new interval, and so it waits.
            QThread::msleep(350);
            worker.listEntry(namedEntry(QStringLiteral("late"))); // goes out with the first
            worker.listEntry(namedEntry(QStringLiteral("after"))); // waits for finished()
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_LIST_ENTRIES, MSG_LIST_ENTRIES, MSG_FINISHED}));
        QCOMPARE(entriesOf(frames.at(0)).size(), 2);
        QCOMPARE(entriesOf(frames.at(1)).size(), 1);
        QCOMPARE(entriesOf(frames.at(1)).first().stringValue(UDSEntry::UDS_NAME), QStringLiteral("after"));
    }

    // A true second argument turns listEntry() into a request to send what is pending; the entry
    // passed along is not listed. The message holds "a" alone, and as nothing is pending at
    // finished(), no default "." follows either.
    void listEntryReadyOnlyFlushes()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("listDir"), [](TestSlave &worker, const QVariantList &) {
            worker.listEntry(namedEntry(QStringLiteral("a")));
            worker.listEntry(namedEntry(QStringLiteral(".")), true);
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_LIST_ENTRIES, MSG_FINISHED}));
        const QList<UDSEntry> entries = entriesOf(frames.first());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().stringValue(UDSEntry::UDS_NAME), QStringLiteral("a"));
    }

    // Entries that were waiting when a listing failed must go neither ahead of its error nor into
    // the next listing of the same worker.
    void errorDropsPendingEntries()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("listDir"), [](TestSlave &worker, const QVariantList &) {
            // One handler serves both listings and tells them apart by the call count: the first
            // fails with three entries pending, the second succeeds.
            if (worker.calls(QStringLiteral("listDir")) == 1) {
                for (int i = 0; i < 3; ++i) {
                    worker.listEntry(namedEntry(QStringLiteral("stale%1").arg(i)));
                }
                worker.error(ERR_ACCESS_DENIED, QStringLiteral("/dir"));
            } else {
                // Listing "." explicitly keeps a default one from being added, so the second
                // message must hold exactly one entry. Stale ones would make it four.
                worker.listEntry(namedEntry(QStringLiteral(".")));
                worker.finished();
            }
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});

        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_LIST_ENTRIES, MSG_FINISHED}));
        const QList<UDSEntry> entries = entriesOf(frames.first());
        // One entry means that none of the three stale ones survived the error.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().stringValue(UDSEntry::UDS_NAME), QStringLiteral("."));
    }

    void largeListingIsSplit()
    {
        // More than one frame can carry: the entries arrive in several messages.
        Handlers handlers;
        handlers.insert(QStringLiteral("listDir"), [](TestSlave &worker, const QVariantList &) {
            // 9000 names of more than 1000 characters each come to over nine million characters.
            // The number at the end keeps the names distinct.
            UDSEntryList entries;
            const QString longName(1000, QLatin1Char('n'));
            for (int i = 0; i < 9000; ++i) {
                entries.append(namedEntry(longName + QString::number(i)));
            }
            worker.listEntries(entries);
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_LIST_DIR, packUrl(s_url));
        // Building, sending and unpacking this much takes longer than an ordinary reply, hence the
        // 30 seconds.
        QList<Frame> frames = m_peer->takeUntilOutcome(30000);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.takeLast().cmd, int(MSG_FINISHED));
        // Only the fact of a split is required; where the cuts fall is left to the worker.
        QVERIFY(frames.size() > 1);
        int total = 0;
        for (const Frame &frame : frames) {
            QCOMPARE(frame.cmd, int(MSG_LIST_ENTRIES));
            total += entriesOf(frame).size();
        }
        // Exactly 9000 means that no entry was lost or repeated at a cut, and that no default "."
        // was added to a list handed over with listEntries().
        QCOMPARE(total, 9000);
    }

    void largeDataIsSplit()
    {
        // 17 MiB, one more than the 16 MiB below which the first message is required to stay.
        const int size = 17 * 1024 * 1024;
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [size](TestSlave &worker, const QVariantList &) {
            worker.data(QByteArray(size, 'z'));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_GET, packUrl(s_url));
        QList<Frame> frames = m_peer->takeUntilOutcome(30000);
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_DATA, MSG_DATA, MSG_FINISHED}));
        // The two parts must add up to the 17,825,792 bytes that were handed over in one data()
        // call.
        QCOMPARE(frames.at(0).data.size() + frames.at(1).data.size(), size);
        // With the first part under 16,777,216 bytes, the second carries more than 1 MiB.
        QVERIFY(frames.at(0).data.size() < 16 * 1024 * 1024);
    }

    // Progress.

    void processedSizeThrottle()
    {
        // Traces the limiter through five reports: 1 is sent as the first, 2 is dropped, 100
        // passes because it equals the total, and 60 passes because the interval is over.
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [](TestSlave &worker, const QVariantList &) {
            worker.totalSize(100);
            worker.processedSize(1);
            worker.processedSize(2); // within 100 ms of the last report: dropped
            // No frame in the expected list stems from this call.
            worker.processedPercent(50);
            worker.processedSize(100); // the total: always sent
            // Longer than the 100 ms interval, counted from the report of 100.
            QThread::msleep(150);
            // Smaller than the 100 reported before. It is still sent, so what decides is the time
            // and not whether the value grew.
            worker.processedSize(60);
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_GET, packUrl(s_url));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), (QList<int>{INF_TOTAL_SIZE, INF_PROCESSED_SIZE, INF_PROCESSED_SIZE, INF_PROCESSED_SIZE, MSG_FINISHED}));
        QCOMPARE(sizeOf(frames.at(0)), filesize_t(100));
        QCOMPARE(sizeOf(frames.at(1)), filesize_t(1));
        QCOMPARE(sizeOf(frames.at(2)), filesize_t(100));
        QCOMPARE(sizeOf(frames.at(3)), filesize_t(60));
    }

    // Batched size reports wait in the worker for its next other message,
    // which takes them along ahead of itself; the next command reports at
    // once again.
    void batchedSizeReports_data()
    {
        // The next column is what the handler does once the test lets it go on; codes is
        // everything the peer must then receive, in order.
        QTest::addColumn<QString>("next");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("finished") << QStringLiteral("finished") << QList<int>{INF_TOTAL_SIZE, INF_PROCESSED_SIZE, MSG_FINISHED};
        QTest::newRow("error") << QStringLiteral("error") << QList<int>{INF_TOTAL_SIZE, INF_PROCESSED_SIZE, MSG_ERROR};
        // The warning is the first message after the size reports and takes them along; finished
        // then has nothing left to carry.
        QTest::newRow("warning") << QStringLiteral("warning") << QList<int>{INF_TOTAL_SIZE, INF_PROCESSED_SIZE, INF_WARNING, MSG_FINISHED};
    }

    void batchedSizeReports()
    {
        QFETCH(QString, next);
        QFETCH(QList<int>, codes);
        // The lambda copies these pointers, so it reaches the semaphores without capturing the
        // test object.
        QSemaphore *stepDone = &m_stepDone;
        QSemaphore *goOn = &m_goOn;
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [=](TestSlave &worker, const QVariantList &args) {
            // The path decides whether this call batches. The second command goes to s_url and so
            // does not, although the same worker serves it.
            const bool batched = args.at(0).toUrl().path() == QLatin1String("/batched");
            if (batched) {
                worker.batchSizeReports();
            }
            worker.totalSize(4096);
            worker.processedSize(4096);
            // Both size reports have been made by now. The worker stops here until the test has
            // looked at the link.
            stepDone->release();
            goOn->acquire();
            if (!batched || next == QLatin1String("finished")) {
                worker.finished();
            } else if (next == QLatin1String("error")) {
                worker.error(ERR_CANNOT_READ, QStringLiteral("/batched"));
            } else {
                worker.warning(QStringLiteral("late"));
                worker.finished();
            }
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_GET, packUrl(QUrl(QStringLiteral("tstproto://host/batched"))));
        // The time limit keeps the test from hanging if the handler is never reached.
        QVERIFY(m_stepDone.tryAcquire(1, 10000));
        // Sent before the step was done, had they not waited.
        QVERIFY(!m_peer->takeReply(1).isValid());
        // Lets the handler go on to its next message, which has to bring the held reports with it.
        m_goOn.release();
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), codes);
        // Waiting must not change the values: both reports still say 4096.
        QCOMPARE(sizeOf(frames.at(0)), filesize_t(4096));
        QCOMPARE(sizeOf(frames.at(1)), filesize_t(4096));

        // The same worker again, without a call to batchSizeReports(): the mode must have ended
        // with the previous command.
        m_peer->send(CMD_GET, packUrl(s_url));
        QVERIFY(m_stepDone.tryAcquire(1, 10000));
        // A wait of 1 ms is enough, because the handler made both reports before it released
        // m_stepDone.
        QCOMPARE(m_peer->takeReply(1).cmd, int(INF_TOTAL_SIZE));
        QCOMPARE(m_peer->takeReply(1).cmd, int(INF_PROCESSED_SIZE));
        m_goOn.release();
        // Just the outcome is left, since both reports were taken while the handler stood still.
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{MSG_FINISHED});
    }

    // Metadata and configuration.

    void metaDataAndConfig()
    {
        // Three stat commands look at the same keys in different states: first with configuration
        // and command metadata, then with the metadata used up, then with a new configuration.
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            Notes &notes = worker.notes();
            const int call = worker.calls(QStringLiteral("stat"));
            // Keeps the notes of the three calls apart, for example "1:a" and "2:a".
            const QString prefix = QString::number(call) + QLatin1Char(':');
            notes.set(prefix + QStringLiteral("a"), worker.metaData(QStringLiteral("a")));
            notes.set(prefix + QStringLiteral("b"), worker.metaData(QStringLiteral("b")));
            // A missing key must give a null string, not merely an empty one.
            notes.set(prefix + QStringLiteral("missingIsNull"), worker.metaData(QStringLiteral("missing")).isNull());
            notes.set(prefix + QStringLiteral("hasB"), worker.hasMetaData(QStringLiteral("b")));
            notes.set(prefix + QStringLiteral("all"), QStringList(worker.allMetaData().keys()));
            notes.set(prefix + QStringLiteral("flag"), worker.configValue(QStringLiteral("flag"), false));
            notes.set(prefix + QStringLiteral("number"), worker.configValue(QStringLiteral("number"), 0));
            notes.set(prefix + QStringLiteral("text"), worker.configValue(QStringLiteral("text"), QString()));
            // Sent by neither command, so the default of 17 must come back.
            notes.set(prefix + QStringLiteral("absent"), worker.configValue(QStringLiteral("absent"), 17));
            // Reads through the config group, which must show the same value as configValue().
            notes.set(prefix + QStringLiteral("group"), worker.config()->readEntry(QStringLiteral("text"), QString()));
            notes.set(prefix + QStringLiteral("connect"), worker.connectTimeout());
            notes.set(prefix + QStringLiteral("proxy"), worker.proxyConnectTimeout());
            notes.set(prefix + QStringLiteral("response"), worker.responseTimeout());
            notes.set(prefix + QStringLiteral("read"), worker.readTimeout());
            notes.set(prefix + QStringLiteral("mib"), worker.remoteEncoding()->encodingMib());
            // The first call sends metadata along with its success, the second sets some and then
            // fails, and the third sends none, so that anything left over from the second would
            // show.
            switch (call) {
            case 1:
                worker.setMetaData(QStringLiteral("out"), QStringLiteral("1"));
                worker.finished();
                break;
            case 2:
                worker.setMetaData(QStringLiteral("lost"), QStringLiteral("1"));
                worker.error(ERR_DOES_NOT_EXIST, QStringLiteral("x"));
                break;
            default:
                worker.finished();
                break;
            }
        });
        QVERIFY(startWorker(handlers));

        // Neither this nor the metadata command is answered, so there is nothing to wait for; the
        // worker handles the three commands in the order sent.
        m_peer->send(CMD_CONFIG,
                     packMetaData({{QStringLiteral("a"), QStringLiteral("config")},
                                   {QStringLiteral("b"), QStringLiteral("configured")},
                                   {QStringLiteral("flag"), QStringLiteral("true")},
                                   {QStringLiteral("number"), QStringLiteral("42")},
                                   {QStringLiteral("ReadTimeout"), QStringLiteral("7")},
                                   {QStringLiteral("Charset"), QStringLiteral("ISO-8859-1")}}));
        // "a" is in both sets, to show which one wins. "text" has a character outside ASCII, and
        // "soon" is not a number.
        m_peer->send(CMD_META_DATA,
                     packMetaData({{QStringLiteral("a"), QStringLiteral("meta")},
                                   {QStringLiteral("text"), QStringLiteral("h\u00e9llo")},
                                   {QStringLiteral("ConnectTimeout"), QStringLiteral("soon")}}));
        m_peer->send(CMD_STAT, packUrl(s_url));
        QList<Frame> frames = m_peer->takeUntilOutcome();
        // The metadata goes out as a message of its own, ahead of finished.
        QCOMPARE(VeskTest::codes(frames), (QList<int>{INF_META_DATA, MSG_FINISHED}));
        MetaData sent;
        QVERIFY(unpackMetaData(frames.first().data, sent));
        QCOMPARE(sent, MetaData({{QStringLiteral("out"), QStringLiteral("1")}}));

        // The command's metadata hides the configuration's value of the same name.
        QCOMPARE(m_notes.value(QStringLiteral("1:a")).toString(), QStringLiteral("meta"));
        // Only the configuration has "b", and metaData() falls back to it. hasMetaData() is true
        // for it as well.
        QCOMPARE(m_notes.value(QStringLiteral("1:b")).toString(), QStringLiteral("configured"));
        QCOMPARE(m_notes.value(QStringLiteral("1:missingIsNull")).toBool(), true);
        QCOMPARE(m_notes.value(QStringLiteral("1:hasB")).toBool(), true);
        // Only the three keys sent as metadata. What comes from the configuration, such as "flag",
        // is not in allMetaData(), though metaData() finds it. The order is by character code,
        // upper case before lower case.
        QCOMPARE(m_notes.value(QStringLiteral("1:all")).toStringList(), (QStringList{"ConnectTimeout", "a", "text"}));
        QCOMPARE(m_notes.value(QStringLiteral("1:flag")).toBool(), true);
        QCOMPARE(m_notes.value(QStringLiteral("1:number")).toInt(), 42);
        QCOMPARE(m_notes.value(QStringLiteral("1:text")).toString(), QStringLiteral("h\u00e9llo"));
        QCOMPARE(m_notes.value(QStringLiteral("1:absent")).toInt(), 17);
        QCOMPARE(m_notes.value(QStringLiteral("1:group")).toString(), QStringLiteral("h\u00e9llo"));
        // "soon" does not convert to a number, so the result is 20 and not 0. The proxy and
        // response timeouts were not sent at all and show their defaults.
        QCOMPARE(m_notes.value(QStringLiteral("1:connect")).toInt(), 20);
        QCOMPARE(m_notes.value(QStringLiteral("1:proxy")).toInt(), 10);
        QCOMPARE(m_notes.value(QStringLiteral("1:response")).toInt(), 600);
        // Here the configuration's "ReadTimeout" applies.
        QCOMPARE(m_notes.value(QStringLiteral("1:read")).toInt(), 7);
        // MIB number 4 is ISO-8859-1, the "Charset" of the configuration.
        QCOMPARE(m_notes.value(QStringLiteral("1:mib")).toInt(), 4);

        // The command's metadata ends with its outcome; the configuration stays.
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
        // With the command's metadata gone, the configuration's value of "a" shows again.
        QCOMPARE(m_notes.value(QStringLiteral("2:a")).toString(), QStringLiteral("config"));
        QCOMPARE(m_notes.value(QStringLiteral("2:text")).toString(), QString());
        QCOMPARE(m_notes.value(QStringLiteral("2:all")).toStringList(), QStringList());

        // error() discarded "lost"; a new configuration drops the encoding.
        m_peer->send(CMD_CONFIG, packMetaData({{QStringLiteral("a"), QStringLiteral("second")}}));
        // The third call. If "lost" had outlived the error, a metadata frame would precede
        // finished here and the comparison of codes would fail.
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(m_notes.value(QStringLiteral("3:a")).toString(), QStringLiteral("second"));
        // A new configuration replaces the old one as a whole; it is not merged, so "b" is gone.
        QCOMPARE(m_notes.value(QStringLiteral("3:b")).toString(), QString());
        // The read timeout returns from 7 to its default of 15.
        QCOMPARE(m_notes.value(QStringLiteral("3:read")).toInt(), 15);
        // MIB number 106 is UTF-8, used again now that no "Charset" is configured.
        QCOMPARE(m_notes.value(QStringLiteral("3:mib")).toInt(), 106);
    }

    // The timed special command.

    void timedSpecialCommand()
    {
        VeskTest::LogCapture log;
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            // A delay of 0 makes the command due right after this stat. The bytes come back as the
            // argument of special().
            worker.setTimeoutSpecialCommand(0, "tick");
            worker.finished();
        });
        handlers.insert(QStringLiteral("special"), [](TestSlave &worker, const QVariantList &args) {
            // An ordinary message gets through from a timed command, and it proves that special()
            // ran with the stored data.
            worker.infoMessage(QStringLiteral("special:") + QString::fromLatin1(args.at(0).toByteArray()));
            worker.error(ERR_INTERNAL, QStringLiteral("not sent"));
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});

        // No command was sent for this frame; the worker produces it on its own after the outcome
        // of stat.
        const Frame info = m_peer->takeReply(5000);
        QCOMPARE(info.cmd, int(INF_INFO_MESSAGE));
        QString text;
        QVERIFY(unpackString(info.data, text));
        QCOMPARE(text, QStringLiteral("special:tick"));
        // error() inside the timed command is only logged.
        QVERIFY(m_peer->takeRemaining().isEmpty());
        // Retried, since the line is written after the info message that the test has already
        // received.
        QTRY_COMPARE(log.countContaining(QStringLiteral("TimeoutSpecialCommand failed with")), 1);
    }

    void timedSpecialCommandCancelled()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            // The first call arms the timed command, the second cancels it with a negative delay.
            worker.setTimeoutSpecialCommand(worker.calls(QStringLiteral("stat")) == 1 ? 0 : -1, "tick");
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        // Both commands are written before a reply is read, so the second can already be waiting
        // when the first one ends.
        m_peer->send(CMD_STAT, packUrl(s_url));
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // Nothing arrives where the special command would have run.
        QVERIFY(m_peer->takeRemaining(1500).isEmpty());
    }

    // The link.

    void lostLinkEndsLoopWithoutPool()
    {
        // Installed only to show that it is not called: without a pool to go back to, the worker
        // leaves its loop without closeConnection().
        Handlers handlers;
        handlers.insert(QStringLiteral("closeConnection"), [](TestSlave &worker, const QVariantList &) {
            worker.notes().set(QStringLiteral("closeConnection"), true);
        });
        QVERIFY(startWorker(handlers));
        m_peer->closeLink();
        // The check for the absent note means something only after the thread has ended; before
        // that the handler might still run.
        QVERIFY(workerEnded());
        QVERIFY(!m_notes.contains(QStringLiteral("closeConnection")));
    }

    void lostLinkGoesToPool()
    {
        // A second peer that plays the pool. The worker gets its address at the start and connects
        // to it when the application's link is gone.
        VeskTest::WorkerPeer pool;
        Handlers handlers;
        handlers.insert(QStringLiteral("closeConnection"), [](TestSlave &worker, const QVariantList &) {
            worker.notes().set(QStringLiteral("closeConnection"), true);
        });
        QVERIFY(startWorker(handlers, pool.address()));
        m_peer->closeLink();
        QVERIFY(pool.waitForWorker());
        // Read without a retry: closeConnection() must have run by the time the worker turns up at
        // the pool.
        QVERIFY(m_notes.value(QStringLiteral("closeConnection")).toBool());

        // The pool's link takes commands like the first one did. Stat has no handler here, so its
        // normal answer is the unsupported-action error.
        pool.send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(pool.takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
        pool.closeLink(); // no pool behind the pool: the loop ends
        QVERIFY(workerEnded());
    }

    // Follows one worker over three links: the application puts it on hold, it goes to the pool,
    // and from there it is sent to another application. The status is asked at the pool and again
    // at the new application, to see what the move keeps and what it clears.
    void holdAndAppConnect()
    {
        VeskTest::WorkerPeer pool;
        VeskTest::WorkerPeer next;
        Handlers handlers;
        handlers.insert(QStringLiteral("appConnectionMade"), [](TestSlave &worker, const QVariantList &) {
            worker.notes().set(QStringLiteral("appConnectionMade"), true);
        });
        // Gives the worker a temporary authorization, which must show in the status asked for
        // after this command and not before.
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            worker.addTemporaryAuthorization(QStringLiteral("org.test.action"));
            worker.finished();
        });
        QVERIFY(startWorker(handlers, pool.address()));

        const QUrl heldUrl(QStringLiteral("tstproto://host/held"));
        m_peer->send(CMD_HOLD, packUrl(heldUrl));
        // The worker itself gives up the application's link after the hold and then appears at the
        // pool.
        QVERIFY(m_peer->waitForDisconnected());
        QVERIFY(pool.waitForWorker());

        pool.send(CMD_SLAVE_STATUS);
        Frame frame = pool.takeReply();
        QCOMPARE(frame.cmd, int(MSG_SLAVE_STATUS_FULL));
        SlaveStatusFull status;
        QVERIFY(unpack(frame.data, status));
        // The worker is a thread of this process, so it reports the test's own process id.
        QCOMPARE(status.pid, QCoreApplication::applicationPid());
        QCOMPARE(status.protocol, s_protocol);
        // No host was set on this worker.
        QCOMPARE(status.host, QString());
        QCOMPARE(status.connected, false);
        QCOMPARE(status.onHold, true);
        // The URL from the hold command has to survive the change of link, since it tells the pool
        // what the worker is being held for.
        QCOMPARE(status.onHoldUrl, heldUrl);
        QCOMPARE(status.hasTemporaryAuthorizations, false);

        // The address of the next application travels as a string; the acknowledgement still comes
        // over the pool's link, which the worker drops afterwards.
        pool.send(CMD_APP_CONNECT, packString(QString::fromLocal8Bit(next.address())));
        QCOMPARE(pool.takeReply().cmd, int(MSG_APP_CONNECT_ACK));
        QVERIFY(pool.waitForDisconnected());
        QVERIFY(next.waitForWorker());
        // Retried, because the hook may run a little later than the moment the new peer sees the
        // connection.
        QTRY_VERIFY(m_notes.value(QStringLiteral("appConnectionMade")).toBool());

        next.send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(next.takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        next.send(CMD_SLAVE_STATUS);
        frame = next.takeReply();
        QVERIFY(unpack(frame.data, status));
        // The hold is over once the worker serves another application.
        QCOMPARE(status.onHold, false);
        QCOMPARE(status.hasTemporaryAuthorizations, true);
        // The two peers are locals, gone before cleanup() stops the worker, so their links are
        // closed here, the application's first.
        next.closeLink();
        pool.closeLink();
    }

    // A held worker has to go to a pool. With none given there is no further link to wait on, and
    // the loop ends.
    void holdWithoutPoolEndsLoop()
    {
        QVERIFY(startWorker(Handlers()));
        m_peer->send(CMD_HOLD, packUrl(s_url));
        QVERIFY(workerEnded());
    }

    void ignoredCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("logLine");
        // The only row with a log line. An empty logLine means that the log is not checked.
        QTest::newRow("CMD_NONE") << int(CMD_NONE) << QByteArray() << "Got unexpected CMD_NONE!";
        QTest::newRow("code 66") << 66 << QByteArray() << QString();
        QTest::newRow("read outside open-file mode") << int(CMD_READ) << packSize(10) << QString();
        QTest::newRow("message box answer outside a wait") << int(CMD_MESSAGE_BOX_ANSWER) << packInt32(3) << QString();
        QTest::newRow("code 0") << 0 << QByteArray() << QString();
    }

    void ignoredCommands()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, logLine);

        VeskTest::LogCapture log;
        QVERIFY(startWorker(Handlers()));
        m_peer->send(command, payload);
        // Serves as a fence: the peer may see nothing but the one error of this stat. A reply to
        // the ignored command would come ahead of it and change the list.
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
        if (!logLine.isEmpty()) {
            // No retry needed: commands are handled in order, so the line was written before stat
            // was answered.
            QCOMPARE(log.count(logLine), 1);
        }
    }

    void failedFirstConnectionEndsOnlyTheThread_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("no such socket") << QByteArray("local:/nonexistent/vesk-no-such.socket");
        QTest::newRow("not a local URL") << QByteArray("tcp://localhost:1");
    }

    // Starts the thread directly and not through startWorker(), which would wait for a connection
    // to m_peer that these addresses cannot bring.
    void failedFirstConnectionEndsOnlyTheThread()
    {
        QFETCH(QByteArray, address);
        Notes *notes = &m_notes;
        m_thread = VeskTest::ThreadedWorker::fromSlave([=] {
            return std::make_unique<TestSlave>(address, QByteArray(), Handlers(), notes);
        });
        m_thread->start();
        // The loop returns at once and this process goes on.
        QVERIFY(workerEnded());
        // Written by the destructor of TestSlave. A worker that could not connect counts as
        // killed, which is how its loop knows to stop.
        QCOMPARE(m_notes.value(QStringLiteral("killedAtEnd")).toBool(), true);
    }

    // A worker that is busy sending learns of the lost link from a failed write. It must then
    // count as killed so that the handler can stop, and the process, which is also the test's,
    // must go on.
    void failedWriteEndsThreadLoop()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [](TestSlave &worker, const QVariantList &) {
            // Bounded to 1000 rounds of 5 ms, about five seconds, so that a worker which does not
            // notice the loss still comes to an end and fails the check.
            for (int i = 0; i < 1000 && !worker.wasKilled(); ++i) {
                worker.data(QByteArray(1024, 'd'));
                QThread::msleep(5);
            }
            worker.notes().set(QStringLiteral("stoppedByKill"), worker.wasKilled());
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_GET, packUrl(s_url));
        // One data frame shows that the handler is in the middle of its loop when the link is cut.
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA));
        m_peer->closeLink();
        // More time than usual, as the handler may run through all its rounds before the thread
        // can finish.
        QVERIFY(workerEnded(30000));
        QCOMPARE(m_notes.value(QStringLiteral("stoppedByKill")).toBool(), true);
    }

    // Between commands the worker sleeps in the kernel, and what ends the
    // sleep is the next command or the end of the link.
    void sleepingWorkerIsWoken_data()
    {
        QTest::addColumn<bool>("closeLink");
        QTest::newRow("next command") << false;
        QTest::newRow("end of link") << true;
    }

    void sleepingWorkerIsWoken()
    {
        QFETCH(bool, closeLink);
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            // The kernel's id of the worker thread, which names its directory under
            // /proc/self/task. It has to be taken on that thread.
            worker.notes().set(QStringLiteral("tid"), qlonglong(::syscall(SYS_gettid)));
            worker.statEntry(namedEntry(QStringLiteral("file")));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), (QList<int>{int(MSG_STAT_ENTRY), int(MSG_FINISHED)}));
        const qlonglong tid = m_notes.value(QStringLiteral("tid")).toLongLong();
        // Makes sure that the note was written; a missing one would convert to 0.
        QVERIFY(tid > 0);
        // Retried, because the outcome reaches the test before the worker is back in its wait.
        QTRY_VERIFY(threadSleeps(tid));

        // The end of the link must wake the worker too. It has no pool, so waking up means that
        // its thread ends.
        if (closeLink) {
            m_peer->closeLink();
            QVERIFY(workerEnded());
            return;
        }
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), (QList<int>{int(MSG_STAT_ENTRY), int(MSG_FINISHED)}));
        // After serving the command it has to go back to sleep, not spin.
        QTRY_VERIFY(threadSleeps(tid));
    }

    // Unlike a failed write, abort() comes from another thread and leaves the link intact: the
    // handler notices it through wasKilled(), its finished() still reaches the peer, and the loop
    // ends afterwards.
    void abortDuringCommand()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [](TestSlave &worker, const QVariantList &) {
            // Tells the test that the handler is running, so that the abort falls inside the
            // command.
            worker.data("started");
            // Gives up after about ten seconds if the abort is not noticed.
            for (int i = 0; i < 1000 && !worker.wasKilled(); ++i) {
                QThread::msleep(10);
            }
            worker.notes().set(QStringLiteral("noticedKill"), worker.wasKilled());
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_GET, packUrl(s_url));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA));
        m_thread->abort();
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QVERIFY(workerEnded());
        QCOMPARE(m_notes.value(QStringLiteral("noticedKill")).toBool(), true);
    }

    // Open-file mode.

    void openFileMode()
    {
        // Walks through a whole file session. Each handler answers with a message of its own kind,
        // so a reply shows which operation ran and with what argument.
        Handlers handlers;
        handlers.insert(QStringLiteral("open"), [](TestSlave &worker, const QVariantList &args) {
            // The open mode arrives as an int and must equal the one in the command.
            worker.notes().set(QStringLiteral("mode"), args.at(1));
            worker.opened();
        });
        handlers.insert(QStringLiteral("read"), [](TestSlave &worker, const QVariantList &args) {
            worker.data(QByteArray(int(args.at(0).toULongLong()), 'r'));
        });
        handlers.insert(QStringLiteral("write"), [](TestSlave &worker, const QVariantList &args) {
            worker.written(args.at(0).toByteArray().size());
        });
        handlers.insert(QStringLiteral("seek"), [](TestSlave &worker, const QVariantList &args) {
            worker.position(args.at(0).toULongLong());
        });
        // Truncate has no virtual of its own and reaches this handler through virtual_hook().
        handlers.insert(QStringLiteral("truncate"), [](TestSlave &worker, const QVariantList &args) {
            worker.truncated(args.at(0).toULongLong());
        });
        handlers.insert(QStringLiteral("close"), [](TestSlave &worker, const QVariantList &) {
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_OPEN, pack(OpenArgs{s_url, QIODevice::ReadWrite}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        QCOMPARE(m_notes.value(QStringLiteral("mode")).toInt(), int(QIODevice::ReadWrite));

        // Only file commands while a file is open.
        m_peer->send(CMD_STAT, packUrl(s_url));
        // Neither this command nor the stat before it may be answered. The next frame must be the
        // reply to the read; a stat that was served would have put an error ahead of it.
        m_peer->send(CMD_NONE);
        m_peer->send(CMD_READ, packSize(3));
        Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_DATA));
        // Three bytes, as many as the read asked for.
        QCOMPARE(frame.data, QByteArray("rrr"));

        m_peer->send(CMD_WRITE, QByteArray("xy"));
        frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_WRITTEN));
        // The handler reports the length of what it received, 2 for "xy".
        QCOMPARE(sizeOf(frame), filesize_t(2));

        m_peer->send(CMD_SEEK, packSize(10));
        frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(INF_POSITION));
        QCOMPARE(sizeOf(frame), filesize_t(10));

        m_peer->send(CMD_TRUNCATE, packSize(4));
        frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(INF_TRUNCATED));
        QCOMPARE(sizeOf(frame), filesize_t(4));

        m_peer->send(CMD_CLOSE);
        // finished() ends the session, and with it the mode in which only file commands count.
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_FINISHED));

        // Back to normal commands; file commands are dropped again.
        m_peer->send(CMD_READ, packSize(3));
        // This stat is served again. The read before it is dropped, or a data frame would come
        // first and change the list of codes.
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
        QVERIFY(m_peer->takeRemaining().isEmpty());
    }

    void openFileErrorLeavesOpenMode()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("open"), [](TestSlave &worker, const QVariantList &) {
            worker.opened();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_OPEN, pack(OpenArgs{s_url, QIODevice::ReadOnly}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        // There is no truncate handler, so the base class's hook reports the action as
        // unsupported. That error ends the open-file mode just as a close would.
        m_peer->send(CMD_TRUNCATE, packSize(1));
        const Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_ERROR));
        QCOMPARE(errorOf(frame).text, QStringLiteral("Protocol tstproto does not support action 96."));
        m_peer->send(CMD_SEEK, packSize(1));
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
    }

    // Waits for answers.

    void mimeTypeHandshake()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [](TestSlave &worker, const QVariantList &) {
            // Set before mimeType(), so it has to go out ahead of the type: the application may
            // need it to decide what to do with the data.
            worker.setMetaData(QStringLiteral("content-type"), QStringLiteral("text/plain"));
            // Blocks until the application has answered; "body" must not be sent before that.
            worker.mimeType(QStringLiteral("text/plain"));
            worker.data("body");
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_GET, packUrl(s_url));

        QCOMPARE(VeskTest::codes(m_peer->takeUntil(INF_MIME_TYPE)), (QList<int>{INF_META_DATA, INF_MIME_TYPE}));
        // A host change is dropped without a resend; a sub-command is carried out.
        m_peer->send(CMD_SET_HOST, pack(SetHostArgs{QStringLiteral("h"), 1, QString(), QString()}));
        m_peer->send(CMD_META_DATA, packMetaData({{QStringLiteral("k"), QStringLiteral("v")}}));
        QVERIFY(m_peer->takeRemaining().isEmpty());
        // Anything else makes the worker announce the type again.
        m_peer->send(CMD_GET, packUrl(s_url));
        const QList<Frame> again = m_peer->takeUntil(INF_MIME_TYPE);
        QCOMPARE(VeskTest::codes(again), (QList<int>{INF_META_DATA, INF_MIME_TYPE}));
        QString type;
        QVERIFY(unpackString(again.last().data, type));
        QCOMPARE(type, QStringLiteral("text/plain"));

        // The go-ahead that ends the wait in mimeType().
        m_peer->send(CMD_NONE);
        // The metadata went out with the type and is not sent again.
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), (QList<int>{MSG_DATA, MSG_FINISHED}));
    }

    void resume_data()
    {
        QTest::addColumn<qulonglong>("offset");
        // An answer of -1 means that the test sends none.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("offset 0 needs no answer") << qulonglong(0) << -1 << true;
        QTest::newRow("resume") << qulonglong(1000) << int(CMD_RESUME_ANSWER) << true;
        QTest::newRow("start over") << qulonglong(1000) << int(CMD_NONE) << false;
    }

    void resume()
    {
        QFETCH(qulonglong, offset);
        QFETCH(int, answer);
        QFETCH(bool, expected);

        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [offset](TestSlave &worker, const QVariantList &) {
            // Offers the offset to the application and waits for its answer, except for offset 0,
            // where there is nothing to decide and the result is true.
            worker.notes().set(QStringLiteral("resume"), worker.canResume(offset));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_GET, packUrl(s_url));
        // The offer is sent in all the rows, also for offset 0, where no answer follows.
        const Frame offer = m_peer->takeReply();
        QCOMPARE(offer.cmd, int(MSG_CAN_RESUME_OFFSET));
        QCOMPARE(sizeOf(offer), filesize_t(offset));
        if (answer >= 0) {
            // CMD_RESUME_ANSWER accepts the offset; CMD_NONE makes canResume() return false, so
            // that the transfer starts from the beginning.
            m_peer->send(answer);
        }
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(m_notes.value(QStringLiteral("resume")).toBool(), expected);
    }

    void putReportsResumeOffsetBeforeFirstDataRequest()
    {
        // The handler does not send a resume offset itself. The one the peer sees comes from the
        // worker, ahead of the first request for data.
        Handlers handlers;
        handlers.insert(QStringLiteral("put"), [](TestSlave &worker, const QVariantList &args) {
            worker.notes().set(QStringLiteral("flags"), args.at(2));
            QByteArray all;
            // Asks for a block and then reads it. 0 is the empty block that ends the data, and a
            // negative size would be a failure; both end the loop.
            for (;;) {
                worker.dataReq();
                QByteArray chunk;
                const int size = worker.readData(chunk);
                if (size <= 0) {
                    break;
                }
                all += chunk;
            }
            worker.notes().set(QStringLiteral("data"), all);
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_PUT, pack(PutArgs{s_url, true, true, 0600}));
        const QList<Frame> first = m_peer->takeUntil(MSG_DATA_REQ);
        // The offset comes once. The later rounds expect a bare data request each.
        QCOMPARE(VeskTest::codes(first), (QList<int>{MSG_CAN_RESUME_OFFSET, MSG_DATA_REQ}));
        QCOMPARE(sizeOf(first.first()), filesize_t(0));
        m_peer->send(MSG_DATA, "abc");
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA_REQ));
        m_peer->send(MSG_DATA, "def");
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA_REQ));
        // An empty block is the end of the data, not an error.
        m_peer->send(MSG_DATA, QByteArray());
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // Blocks are joined in the order sent, and the empty one adds nothing.
        QCOMPARE(m_notes.value(QStringLiteral("data")).toByteArray(), QByteArray("abcdef"));
        // The two true values in PutArgs arrive at put() as these two flags, combined.
        QCOMPARE(m_notes.value(QStringLiteral("flags")).toInt(), int(Overwrite | Resume));
    }

    void messageBox_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("sentPrimary");
        QTest::addColumn<QString>("sentSecondary");
        QTest::addColumn<int>("deprecationLines");
        // QString() is null, while the next row's QStringLiteral("") is empty but not null. Only
        // null texts are replaced by the defaults, with one log line for each.
        QTest::newRow("null texts") << QString() << QString() << "&Yes"
                                    << "&No" << 2;
        // Empty texts are passed on unchanged, and nothing is logged.
        QTest::newRow("empty texts") << QStringLiteral("") << QStringLiteral("") << ""
                                     << "" << 0;
        QTest::newRow("given texts") << QStringLiteral("Go") << QStringLiteral("Stay") << "Go"
                                     << "Stay" << 0;
    }

    void messageBox()
    {
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, sentPrimary);
        QFETCH(QString, sentSecondary);
        QFETCH(int, deprecationLines);

        VeskTest::LogCapture log;
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [=](TestSlave &worker, const QVariantList &) {
            // Sends the request and blocks until an answer comes; the return value is the number
            // in that answer.
            const int answer = worker.messageBox(QStringLiteral("Text"), SlaveBase::WarningContinueCancel, QStringLiteral("Title"), primary, secondary, QStringLiteral("remember"));
            worker.notes().set(QStringLiteral("answer"), answer);
            // Read after the box has closed, so it shows whether a configuration that arrived
            // during the wait took effect.
            worker.notes().set(QStringLiteral("during"), worker.metaData(QStringLiteral("during")));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_STAT, packUrl(s_url));
        const Frame box = m_peer->takeReply();
        QCOMPARE(box.cmd, int(INF_MESSAGE_BOX));
        MessageBoxRequest request;
        QVERIFY(unpack(box.data, request));
        QCOMPARE(request.type, qint32(SlaveBase::WarningContinueCancel));
        QCOMPARE(request.text, QStringLiteral("Text"));
        QCOMPARE(request.title, QStringLiteral("Title"));
        QCOMPARE(request.primaryActionText, sentPrimary);
        QCOMPARE(request.secondaryActionText, sentSecondary);
        QCOMPARE(request.dontAskAgainName, QStringLiteral("remember"));
        // Counted without a retry, so the lines have to be written before the box is sent.
        QCOMPARE(log.countContaining(QStringLiteral("Deprecated: messageBox() called with null")), deprecationLines);

        // The configuration may change while the box waits; it still waits.
        m_peer->send(CMD_CONFIG, packMetaData({{QStringLiteral("during"), QStringLiteral("box")}}));
        // The configuration is taken in silently: the box is not sent a second time and the
        // command does not end.
        QVERIFY(m_peer->takeRemaining().isEmpty());
        m_peer->send(CMD_MESSAGE_BOX_ANSWER, packInt32(4));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // The 4 from the answer comes back unchanged.
        QCOMPARE(m_notes.value(QStringLiteral("answer")).toInt(), 4);
        QCOMPARE(m_notes.value(QStringLiteral("during")).toString(), QStringLiteral("box"));
    }

    // A command that has no place in a wait makes messageBox() return 0. The operation goes on
    // with that result, and the worker survives.
    void strayCommandFailsTheWait()
    {
        VeskTest::LogCapture log;
        Handlers handlers;
        handlers.insert(QStringLiteral("get"), [](TestSlave &worker, const QVariantList &) {
            worker.notes().set(QStringLiteral("answer"), worker.messageBox(SlaveBase::QuestionTwoActions, QStringLiteral("?"), QString(), QStringLiteral("a"), QStringLiteral("b")));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_GET, packUrl(s_url));
        QCOMPARE(m_peer->takeReply().cmd, int(INF_MESSAGE_BOX));
        m_peer->send(CMD_STAT, packUrl(s_url));
        // The outcome belongs to the get, whose handler was released from the wait; the stray stat
        // contributes no frame.
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(m_notes.value(QStringLiteral("answer")).toInt(), 0);
        QCOMPARE(log.count(QStringLiteral("Fatal Error: Got cmd %1, while waiting for an answer!").arg(int(CMD_STAT))), 1);
        // Exactly one critical message, so nothing else was reported as fatal along the way.
        QCOMPARE(log.countOfType(QtCriticalMsg), 1);

        // The worker goes on serving.
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_ERROR)});
    }

    void hostLookup()
    {
        Handlers handlers;
        // lookupHost() only sends the question; waitForHostInfo() then blocks until the
        // application answers.
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            worker.lookupHost(QStringLiteral("example.org"));
            QHostInfo info;
            const int result = worker.waitForHostInfo(info);
            // Two lookups run on the same worker, so their notes carry the call number.
            const QString prefix = QString::number(worker.calls(QStringLiteral("stat"))) + QLatin1Char(':');
            worker.notes().set(prefix + QStringLiteral("result"), result);
            worker.notes().set(prefix + QStringLiteral("name"), info.hostName());
            worker.notes().set(prefix + QStringLiteral("addresses"), info.addresses().size());
            worker.notes().set(prefix + QStringLiteral("error"), int(info.error()));
            worker.notes().set(prefix + QStringLiteral("errorString"), info.errorString());
            worker.finished();
        });
        QVERIFY(startWorker(handlers));

        m_peer->send(CMD_STAT, packUrl(s_url));
        Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_LOOKUP_HOST));
        QString host;
        QVERIFY(unpackString(frame.data, host));
        QCOMPARE(host, QStringLiteral("example.org"));
        QHostInfo answer;
        answer.setHostName(QStringLiteral("example.org"));
        // One IPv4 and one IPv6 address. The test answers the question itself, so no name server
        // is involved.
        answer.setAddresses({QHostAddress(QStringLiteral("192.0.2.1")), QHostAddress(QStringLiteral("2001:db8::1"))});
        m_peer->send(CMD_HOST_INFO, packHostInfo(answer));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // The test depends on the sign only: positive for an answer, -1 for none.
        QVERIFY(m_notes.value(QStringLiteral("1:result")).toInt() > 0);
        QCOMPARE(m_notes.value(QStringLiteral("1:name")).toString(), QStringLiteral("example.org"));
        QCOMPARE(m_notes.value(QStringLiteral("1:addresses")).toInt(), 2);
        QCOMPARE(m_notes.value(QStringLiteral("1:error")).toInt(), int(QHostInfo::NoError));

        // An answer that does not parse counts as no answer.
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_LOOKUP_HOST));
        // Two bytes, too short for a host info. The length is passed explicitly, since a C string
        // would end at the first zero byte.
        m_peer->send(CMD_HOST_INFO, QByteArray("\x00\x00", 2));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(m_notes.value(QStringLiteral("2:result")).toInt(), -1);
        // The caller still gets a filled-in QHostInfo, whose error is set so that it cannot be
        // taken for a successful lookup.
        QCOMPARE(m_notes.value(QStringLiteral("2:error")).toInt(), int(QHostInfo::UnknownError));
        QCOMPARE(m_notes.value(QStringLiteral("2:errorString")).toString(), QStringLiteral("Unknown Error"));
    }

    void network()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            // Waits for the answer, unlike dropNetwork() below, which only notifies.
            worker.notes().set(QStringLiteral("granted"), worker.requestNetwork(QStringLiteral("example.org")));
            worker.dropNetwork(QStringLiteral("example.org"));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_STAT, packUrl(s_url));
        Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_REQUEST_NETWORK));
        NetworkRequest request;
        QVERIFY(unpack(frame.data, request));
        QCOMPARE(request.host, QStringLiteral("example.org"));
        // The id is the protocol name followed directly by the process id, here the test's own.
        QCOMPARE(request.workerId, QString::fromLatin1(s_protocol) + QString::number(QCoreApplication::applicationPid()));
        m_peer->send(INF_NETWORK_ANSWER, packBool(true));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        // After the grant, the drop message is followed at once by the outcome; no second answer
        // was needed.
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_DROP_NETWORK, MSG_FINISHED}));
        QCOMPARE(m_notes.value(QStringLiteral("granted")).toBool(), true);
    }

    void privilegeOperation_data()
    {
        // jobStatus is what the job replies to the worker's request, button is the answer to the
        // message box, and expected is the result in the handler. In the last row no box appears,
        // and button is not used.
        QTest::addColumn<int>("jobStatus");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("user continues") << int(OperationAllowed) << 5 << int(OperationAllowed);
        QTest::newRow("user cancels") << int(OperationAllowed) << 2 << int(OperationCanceled);
        QTest::newRow("job does not allow") << int(OperationNotAllowed) << -1 << int(OperationNotAllowed);
    }

    void privilegeOperation()
    {
        QFETCH(int, jobStatus);
        QFETCH(int, button);
        QFETCH(int, expected);

        Handlers handlers;
        handlers.insert(QStringLiteral("del"), [](TestSlave &worker, const QVariantList &) {
            // Three requests in one command: the first may ask the user, the second has to reuse
            // the user's answer, and the third gives no details.
            worker.notes().set(QStringLiteral("first"), int(worker.requestPrivilegeOperation(QStringLiteral("delete /x"))));
            worker.notes().set(QStringLiteral("second"), int(worker.requestPrivilegeOperation(QStringLiteral("delete /y"))));
            worker.notes().set(QStringLiteral("noDetails"), int(worker.requestPrivilegeOperation()));
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_DEL, pack(DelArgs{s_url, true}));

        const PrivilegeOperationAnswer answer{PrivilegeOperationStatus(jobStatus), QStringLiteral("Title"), QStringLiteral("Really?")};
        Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_PRIVILEGE_OPERATION));
        // The request carries no payload; the reply comes back under the same code.
        QVERIFY(frame.data.isEmpty());
        m_peer->send(MSG_PRIVILEGE_OPERATION, pack(answer));

        // The job's permission is not enough. The worker turns to the user next, with the title
        // and text from the job's reply.
        if (jobStatus == OperationAllowed) {
            const QList<Frame> ask = m_peer->takeUntil(INF_MESSAGE_BOX);
            QCOMPARE(VeskTest::codes(ask), (QList<int>{INF_META_DATA, INF_MESSAGE_BOX}));
            MetaData details;
            QVERIFY(unpackMetaData(ask.first().data, details));
            // The operation's description travels as metadata ahead of the box.
            QCOMPARE(details.value(QStringLiteral("privilege_conf_details")), QStringLiteral("delete /x"));
            MessageBoxRequest request;
            QVERIFY(unpack(ask.last().data, request));
            QCOMPARE(request.type, qint32(SlaveBase::WarningContinueCancelDetailed));
            QCOMPARE(request.text, QStringLiteral("Really?"));
            QCOMPARE(request.title, QStringLiteral("Title"));
            // The job's reply has no button texts, so the defaults appear.
            QCOMPARE(request.primaryActionText, QStringLiteral("&Yes"));
            QCOMPARE(request.secondaryActionText, QStringLiteral("&No"));
            m_peer->send(CMD_MESSAGE_BOX_ANSWER, packInt32(button));
        } else {
            // Not allowed: the next request asks the job again.
            QCOMPARE(m_peer->takeReply().cmd, int(MSG_PRIVILEGE_OPERATION));
            m_peer->send(MSG_PRIVILEGE_OPERATION, pack(answer));
        }
        // The user is asked at most once per command.
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(m_notes.value(QStringLiteral("first")).toInt(), expected);
        // After a cancel, the second request gives OperationCanceled too, without a new question.
        QCOMPARE(m_notes.value(QStringLiteral("second")).toInt(), expected);
        // Without details the result is OperationNotAllowed, even when the user has just agreed to
        // the other request.
        QCOMPARE(m_notes.value(QStringLiteral("noDetails")).toInt(), int(OperationNotAllowed));
    }

    void unitTestingMetaDataOnlyInTestMode_data()
    {
        QTest::addColumn<bool>("testMode");
        QTest::newRow("normal worker") << false;
        QTest::newRow("test-mode worker") << true;
    }

    void unitTestingMetaDataOnlyInTestMode()
    {
        QFETCH(bool, testMode);
        Handlers handlers;
        handlers.insert(QStringLiteral("del"), [](TestSlave &worker, const QVariantList &) {
            worker.notes().set(QStringLiteral("status"), int(worker.requestPrivilegeOperation(QStringLiteral("delete /x"))));
            worker.finished();
        });
        if (testMode) {
            // The variable has to be set before the worker is built and is removed as soon as it
            // has connected, so it cannot reach the workers of later tests.
            qputenv("VESKSLAVE_ENABLE_TESTMODE", "1");
        }
        // The result is kept and checked after the variable is removed, because a failing QVERIFY
        // returns at once and would leave it set.
        const bool started = startWorker(handlers);
        qunsetenv("VESKSLAVE_ENABLE_TESTMODE");
        QVERIFY(started);

        // Both rows send the same metadata. What differs is whether the worker was started in test
        // mode.
        m_peer->send(CMD_META_DATA, packMetaData({{QStringLiteral("UnitTesting"), QStringLiteral("true")}}));
        m_peer->send(CMD_DEL, pack(DelArgs{s_url, true}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_PRIVILEGE_OPERATION));
        m_peer->send(MSG_PRIVILEGE_OPERATION, pack(PrivilegeOperationAnswer{OperationAllowed, QStringLiteral("T"), QStringLiteral("M")}));
        if (!testMode) {
            // Any job could set the metadata: outside test mode the user is still asked.
            QCOMPARE(VeskTest::codes(m_peer->takeUntil(INF_MESSAGE_BOX)), (QList<int>{INF_META_DATA, INF_MESSAGE_BOX}));
            // The same button as in the "user cancels" row, so the status becomes
            // OperationCanceled. In test mode no box appears and the job's permission decides.
            m_peer->send(CMD_MESSAGE_BOX_ANSWER, packInt32(2));
        }
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(m_notes.value(QStringLiteral("status")).toInt(), testMode ? int(OperationAllowed) : int(OperationCanceled));
    }

    void authenticationWithoutPasswordService()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("stat"), [](TestSlave &worker, const QVariantList &) {
            AuthInfo info;
            info.username = QStringLiteral("u");
            // The newer call returns an error code and the older one a bool, so failure is
            // ERR_PASSWORD_SERVER here and false on the next line.
            worker.notes().set(QStringLiteral("v2"), worker.openPasswordDialogV2(info));
            worker.notes().set(QStringLiteral("v1"), worker.openPasswordDialog(info));
            worker.notes().set(QStringLiteral("cached"), worker.checkCachedAuthentication(info));
            worker.notes().set(QStringLiteral("cache"), worker.cacheAuthentication(info));
            worker.notes().set(QStringLiteral("user"), info.username);
            worker.finished();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_STAT, packUrl(s_url));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // No dialog was shown, so no new credentials came.
        QCOMPARE(m_notes.value(QStringLiteral("v2")).toInt(), int(ERR_PASSWORD_SERVER));
        QCOMPARE(m_notes.value(QStringLiteral("v1")).toBool(), false);
        QCOMPARE(m_notes.value(QStringLiteral("cached")).toBool(), false);
        // Without a service the cache call still gives true, in contrast to the lookup before it,
        // which finds nothing.
        QCOMPARE(m_notes.value(QStringLiteral("cache")).toBool(), true);
        // The failed dialogs and the lookup must leave the caller's user name as it was.
        QCOMPARE(m_notes.value(QStringLiteral("user")).toString(), QStringLiteral("u"));
    }

    // Input that does not parse.

    void malformedPayloads_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("expectedError"); // 0: no reply

        // Lengths are passed explicitly in these rows, as most of the payloads contain zero bytes
        // at which a C string would end.
        QTest::newRow("get with a cut URL") << int(CMD_GET) << QByteArray("\x00\x00\x01", 3) << int(ERR_INTERNAL);
        QTest::newRow("stat without payload") << int(CMD_STAT) << QByteArray() << int(ERR_INTERNAL);
        QTest::newRow("put without flags") << int(CMD_PUT) << packUrl(s_url) << int(ERR_INTERNAL);
        // Announces a string of 2,147,483,647 bytes with nothing behind it. The length must be
        // refused, not believed.
        QTest::newRow("copy with a huge string length") << int(CMD_COPY) << QByteArray("\x7f\xff\xff\xff", 4) << int(ERR_INTERNAL);
        // A missing last byte is tolerated: the URL parses, del() runs, and the base class reports
        // the action as unsupported.
        QTest::newRow("del without is-file byte") << int(CMD_DEL) << packUrl(s_url) << int(ERR_UNSUPPORTED_ACTION);
        // From here on the commands have no outcome of their own. A broken payload is logged and
        // dropped, so no error arrives that the application would not expect.
        QTest::newRow("metadata garbage") << int(CMD_META_DATA) << QByteArray("\xff\xff\xff\xff", 4) << 0;
        QTest::newRow("config garbage") << int(CMD_CONFIG) << QByteArray("\x00\x00\x00\x05", 4) << 0;
        QTest::newRow("set host garbage") << int(CMD_SET_HOST) << QByteArray("\x01", 1) << 0;
        QTest::newRow("app connect garbage") << int(CMD_APP_CONNECT) << QByteArray("\x00", 1) << 0;
        // A hold that does not parse must leave the link as it is; the stat at the end of the test
        // still goes over it.
        QTest::newRow("hold garbage") << int(CMD_HOLD) << QByteArray("\x00\x00\x00\x09", 4) << 0;
    }

    void malformedPayloads()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(int, expectedError);

        VeskTest::LogCapture log;
        QVERIFY(startWorker(Handlers()));
        m_peer->send(command, payload);
        if (expectedError) {
            const QList<Frame> frames = m_peer->takeUntilOutcome();
            QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
            QCOMPARE(errorOf(frames.first()).code, expectedError);
        } else {
            // Waits to see that no frame comes, which also gives the worker time to write its log
            // line before the count.
            QVERIFY(m_peer->takeRemaining().isEmpty());
            QCOMPARE(log.countContaining(QStringLiteral("Malformed payload of command")), 1);
        }
        // The worker is still there and serves the next command.
        m_peer->send(CMD_STAT, packUrl(s_url));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        // The code matters: unsupported action means that stat() itself ran, while ERR_INTERNAL
        // would mean that its payload was rejected.
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_UNSUPPORTED_ACTION));
    }

    void malformedFileCommand()
    {
        Handlers handlers;
        handlers.insert(QStringLiteral("open"), [](TestSlave &worker, const QVariantList &) {
            worker.opened();
        });
        QVERIFY(startWorker(handlers));
        m_peer->send(CMD_OPEN, pack(OpenArgs{s_url, QIODevice::ReadOnly}));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        // One byte cannot hold a size. No read handler is installed, and the base class's read()
        // would report an unsupported action, so ERR_INTERNAL shows that the payload was rejected
        // before read() was called.
        m_peer->send(CMD_READ, QByteArray("\x01", 1));
        const Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_ERROR));
        QCOMPARE(errorOf(frame).code, qint32(ERR_INTERNAL));
    }

    void garbageFrameHeader()
    {
        VeskTest::LogCapture log;
        QVERIFY(startWorker(Handlers()));
        // A frame header that does not parse ends the link; without a pool
        // socket the worker's loop then ends, and nothing else happens.
        QVERIFY(m_peer->sendRaw("garbage!!!"));
        QVERIFY(workerEnded());
        // The thread has ended, so the log is complete and needs no retry.
        QCOMPARE(log.countContaining(QStringLiteral("broken frame header")), 1);
    }

    // The status request is answered by one message and has no outcome, which is why the test
    // takes a single reply and then checks that nothing follows.
    void slaveStatusDefault()
    {
        QVERIFY(startWorker(Handlers()));
        m_peer->send(CMD_SLAVE_STATUS);
        const Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_SLAVE_STATUS_FULL));
        SlaveStatusFull status;
        QVERIFY(unpack(frame.data, status));
        QCOMPARE(status.host, QString());
        QCOMPARE(status.connected, false);
        QCOMPARE(status.onHold, false);
        QVERIFY(m_peer->takeRemaining().isEmpty());
    }
};

// Provides main(). The moc file has to be included after the class, because a class with Q_OBJECT
// that is defined in a .cpp file has no header from which its meta-object code could be built.
VESK_TEST_MAIN(tst_SlaveBase)

#include "tst_slavebase.moc"
