/*
 * Plays the application's side of the worker link against a worker that acts out a JSON script. A
 * test writes the script, starts the worker, sends raw command frames, compares the frames that
 * come back and, in most cases, reads the worker's log for what it received. The order matters:
 * the script must be written before the command that uses it, startWorker() must succeed before
 * the first send, and the script and log paths must reach the worker ahead of the command. The
 * peer, process and thread pointers are shared by the test functions, set up in init() and
 * startWorker() and torn down in cleanup(). Global test data repeats the tests with the worker in
 * a launcher process and on a thread.
 */
#include "commands.h"
#include "scriptedworker.h"
#include "udsentry.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerfactory.h"
#include "workerharness.h"
#include "workerprotocol_p.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
using VeskTest::Frame;
using VeskTest::entriesOf;
using VeskTest::errorOf;
namespace Scripted = VeskTest::ScriptedWorker;

namespace
{
// Lets the tests write a step's arguments as a nested brace list of mixed value types, which
// QJsonObject's own constructor takes.
QJsonObject args(std::initializer_list<QPair<QString, QJsonValue>> list)
{
    return QJsonObject(list);
}
}

class tst_ScriptedWorker : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run, so the script and log keep the same two paths from test to
    // test and init() has to remove the old files.
    QTemporaryDir m_dir;
    // Owned here, made anew by init() and deleted at the end of cleanup(), so no frame left unread
    // by one test can reach the next.
    VeskTest::WorkerPeer *m_peer = nullptr;
    // Set by startWorker() in the "process" row and null otherwise; cleanup() goes by that to know
    // what to wait for.
    QProcess *m_process = nullptr;
    // The counterpart of m_process for the "thread" row. At most one of the two is set during a
    // test.
    VeskTest::ThreadedWorker *m_thread = nullptr;
    // Used in the "thread" row alone. instance() hands out the plug-in's single root object, which
    // belongs to the loaded library, so the factory must not be deleted by a test.
    QPluginLoader m_loader{VeskTest::scriptedWorkerPluginPath()};

    QString scriptPath() const
    {
        return m_dir.filePath(QStringLiteral("script.json"));
    }
    QString logPath() const
    {
        return m_dir.filePath(QStringLiteral("log.jsonl"));
    }

    // Starts the worker in a launcher process or on a thread, as the test row says.
    bool startWorker()
    {
        // The row comes from initTestCase_data(), not from the test's own data function, so each
        // test can use this without declaring the column.
        QFETCH_GLOBAL(bool, inProcess);
        if (inProcess) {
            m_process = VeskTest::startLauncher(VeskTest::scriptedWorkerPluginPath(), Scripted::protocol(), m_peer->address());
        } else {
            // The cast gives null both when the plug-in did not load and when its root object is
            // no WorkerFactory. The loader's error text is logged to tell the cases apart.
            auto *factory = qobject_cast<WorkerFactory *>(m_loader.instance());
            if (!factory) {
                qWarning() << m_loader.errorString();
                return false;
            }
            // The thread gets the same peer address as the launcher does, so what follows in a
            // test need not know which of the two is running.
            m_thread = VeskTest::ThreadedWorker::fromFactory(factory, m_peer->address());
            m_thread->start();
        }
        // Returns once the worker has reached the peer or the wait has failed, so callers wrap it
        // in QVERIFY and send nothing before it.
        return m_peer->waitForWorker();
    }

    // The metadata that points the worker at this test's script and log.
    void sendPaths(const MetaData &extra = MetaData())
    {
        // A copy, since the caller's entries arrive as a const reference and the two paths go into
        // the same frame with them.
        MetaData metaData = extra;
        metaData.insert(Scripted::scriptKey(), scriptPath());
        metaData.insert(Scripted::logKey(), logPath());
        m_peer->send(CMD_META_DATA, packMetaData(metaData));
    }

    // Reads the file again at each call. Tests call it after the outcome frame has come and rely
    // on the worker having written its entries by then.
    QList<QJsonObject> log() const
    {
        return Scripted::readLog(logPath());
    }

private Q_SLOTS:
    // Data added here is global in Qt Test: each test function, with its own rows if it has them,
    // runs once for "process" and once for "thread".
    void initTestCase_data()
    {
        QTest::addColumn<bool>("inProcess");
        QTest::newRow("process") << true;
        QTest::newRow("thread") << false;
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Checked before the tests, as a failure in initTestCase() stops the run with the missing
        // path in the message, instead of each test failing to start a worker.
        QVERIFY2(QFileInfo::exists(VeskTest::scriptedWorkerPluginPath()), qPrintable(VeskTest::scriptedWorkerPluginPath()));
    }

    void init()
    {
        m_peer = new VeskTest::WorkerPeer;
        // Both files sit at fixed paths. An old script could answer for a test that wrote none,
        // and old log entries would upset the checks on first() and on the number of entries.
        QFile::remove(scriptPath());
        QFile::remove(logPath());
    }

    void cleanup()
    {
        // A test that failed half way may leave the worker inside a step, such as the 30 second
        // waitForKill. Aborting it first lets the wait below end in time.
        if (m_thread) {
            m_thread->abort();
        }
        // Comes before both waits. Nothing else here tells the launcher process to end, so its
        // exit within ten seconds depends on the link being closed.
        m_peer->closeLink();
        if (m_thread) {
            // Destroying a QThread that still runs ends the program, so the object is deleted only
            // after the wait succeeded; on a timeout QVERIFY leaves the function first.
            QVERIFY(m_thread->wait(10000));
            delete m_thread;
            // Reset because cleanup() also runs after tests that start no worker, as when
            // killDuringCommand() skips, and would otherwise use the old pointer.
            m_thread = nullptr;
        }
        if (m_process) {
            QVERIFY(m_process->waitForFinished(10000));
            delete m_process;
            m_process = nullptr;
        }
        // Goes last, after the worker at the other end of the link has finished.
        delete m_peer;
        m_peer = nullptr;
    }

    void statAndLog()
    {
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {QJsonObject{{"command", "stat"},
                                                   {"path", "/dir/file"},
                                                   {"steps",
                                                    QJsonArray{Scripted::step(QStringLiteral("statEntry"),
                                                                              args({{"entry", QJsonObject{{"name", "file"}, {"type", "file"}, {"size", 5}, {"mtime", 1700000000}, {"user", "alice"}}}}))}}}}));
        QVERIFY(startWorker());
        // Configuration and metadata are sent as separate frames with different keys, so the log
        // checks below can tell whether the worker kept the two apart.
        m_peer->send(CMD_CONFIG, packMetaData({{QStringLiteral("Charset"), QStringLiteral("UTF-8")}}));
        sendPaths({{QStringLiteral("statDetails"), QStringLiteral("15")}});
        m_peer->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest://host/dir/file"))));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_STAT_ENTRY, MSG_FINISHED}));
        UDSEntry entry;
        QVERIFY(unpackEntry(frames.first().data, entry));
        QCOMPARE(entry.stringValue(UDSEntry::UDS_NAME), QStringLiteral("file"));
        // The script's word "file" must arrive as the file type bits of a regular file, 0100000 in
        // octal, the form that stat() uses.
        QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), 0100000LL);
        QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 5LL);
        QCOMPARE(entry.numberValue(UDSEntry::UDS_MODIFICATION_TIME), 1700000000LL);
        QCOMPARE(entry.stringValue(UDSEntry::UDS_USER), QStringLiteral("alice"));

        const QList<QJsonObject> commands = Scripted::commands(log());
        // One entry for three frames sent: configuration and metadata are not logged as commands,
        // but appear as fields of the stat entry.
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().value("command").toString(), QStringLiteral("stat"));
        QCOMPARE(commands.first().value("url").toString(), QStringLiteral("vesktest://host/dir/file"));
        QCOMPARE(commands.first().value("metaData").toObject().value("statDetails").toString(), QStringLiteral("15"));
        QCOMPARE(commands.first().value("config").toObject().value("Charset").toString(), QStringLiteral("UTF-8"));
    }

    void unscriptedCommands_data()
    {
        QTest::addColumn<QString>("defaultAnswer");
        QTest::addColumn<int>("expected");
        // With no default answer a command that meets no rule is refused. With "pass" the same
        // command finishes as if it had been carried out.
        QTest::newRow("unsupported by default") << QString() << int(MSG_ERROR);
        QTest::newRow("default pass") << QStringLiteral("pass") << int(MSG_FINISHED);
    }

    void unscriptedCommands()
    {
        QFETCH(QString, defaultAnswer);
        QFETCH(int, expected);
        // The list of rules is empty in both rows, so mkdir can match nothing and the default
        // answer alone decides.
        QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray(), defaultAnswer));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_MKDIR, pack(MkdirArgs{QUrl(QStringLiteral("vesktest:/new")), 0700}));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{expected});
        if (expected == MSG_ERROR) {
            QCOMPARE(errorOf(frames.first()).text, QStringLiteral("Creating folders is not supported with protocol vesktest."));
        }
        // Checked in both rows: the command is logged with its arguments even when it is refused.
        // The octal 0700 is the number 448 in the JSON log.
        QCOMPARE(Scripted::commands(log()).first().value("permissions").toInt(), 0700);
    }

    void listingThroughTheBase()
    {
        // The 450 scripted entries and a closing "." make 451, which arrive in batches of 201, 201
        // and 49.
        QVERIFY(Scripted::writeScript(scriptPath(), {Scripted::rule(QStringLiteral("listDir"), {Scripted::step(QStringLiteral("listMany"), args({{"count", 450}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_LIST_DIR, packUrl(QUrl(QStringLiteral("vesktest:/dir/"))));
        QList<Frame> frames = m_peer->takeUntilOutcome();
        // Takes the outcome off the list, so the loop below may insist that each remaining frame
        // is a batch of entries.
        QCOMPARE(frames.takeLast().cmd, int(MSG_FINISHED));
        QList<int> sizes;
        for (const Frame &frame : frames) {
            QCOMPARE(frame.cmd, int(MSG_LIST_ENTRIES));
            sizes << entriesOf(frame).size();
        }
        QCOMPARE(sizes, (QList<int>{201, 201, 49}));
        QCOMPARE(entriesOf(frames.last()).last().stringValue(UDSEntry::UDS_NAME), QStringLiteral("."));
    }

    void getWithMimeTypeAndProgress()
    {
        // Steps run in the order written, and each leaves its own kind of frame, so the codes
        // compared below mirror this list.
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {Scripted::rule(QStringLiteral("get"),
                                                      {Scripted::step(QStringLiteral("totalSize"), args({{"size", 10}})),
                                                       Scripted::step(QStringLiteral("metaData"), args({{"key", "content-type"}, {"value", "text/plain"}})),
                                                       Scripted::step(QStringLiteral("mimeType"), args({{"type", "text/plain"}})),
                                                       Scripted::step(QStringLiteral("data"), args({{"text", "0123456789"}, {"chunk", 4}})),
                                                       Scripted::step(QStringLiteral("processedSize"), args({{"size", 10}})),
                                                       Scripted::step(QStringLiteral("data"), args({{"text", ""}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_GET, packUrl(QUrl(QStringLiteral("vesktest:/file.txt"))));
        QCOMPARE(VeskTest::codes(m_peer->takeUntil(INF_MIME_TYPE)), (QList<int>{INF_TOTAL_SIZE, INF_META_DATA, INF_MIME_TYPE}));
        // The go-ahead after the MIME type. It is sent before the remaining frames are awaited, as
        // the worker holds the data back until the application has seen the type.
        m_peer->send(CMD_NONE);
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        // Ten bytes in chunks of four make three data frames of 4, 4 and 2 bytes. The step with
        // empty text still sends a frame of its own, the one at index 4.
        QCOMPARE(VeskTest::codes(frames), (QList<int>{MSG_DATA, MSG_DATA, MSG_DATA, INF_PROCESSED_SIZE, MSG_DATA, MSG_FINISHED}));
        QCOMPARE(frames.at(0).data + frames.at(1).data + frames.at(2).data, QByteArray("0123456789"));
        QVERIFY(frames.at(4).data.isEmpty());
    }

    void putReceivesData()
    {
        const QString target = m_dir.filePath(QStringLiteral("received.bin"));
        // The target lies in the shared folder, so the file from the "process" row would still be
        // there in the "thread" row and could pass for this run's result.
        QFile::remove(target);
        QVERIFY(Scripted::writeScript(scriptPath(), {Scripted::rule(QStringLiteral("put"), {Scripted::step(QStringLiteral("receiveData"), args({{"file", target}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        // Of the two booleans only the first is set, which the log must show as the Overwrite flag
        // and nothing else.
        m_peer->send(CMD_PUT, pack(PutArgs{QUrl(QStringLiteral("vesktest:/upload")), true, false, 0644}));
        // The resume frame comes ahead of the first request for data. Here it is sent no answer,
        // unlike the offer in resumeAndRedirection().
        QCOMPARE(VeskTest::codes(m_peer->takeUntil(MSG_DATA_REQ)), (QList<int>{MSG_CAN_RESUME_OFFSET, MSG_DATA_REQ}));
        m_peer->send(MSG_DATA, QByteArray("first "));
        // The worker pulls the data: each block sent is followed by a new request, and the test
        // sends no block without one.
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA_REQ));
        m_peer->send(MSG_DATA, QByteArray(100000, 'b'));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA_REQ));
        // An empty block marks the end of the data, so the worker answers it with the outcome
        // instead of another request.
        m_peer->send(MSG_DATA, QByteArray());
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});

        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first ") + QByteArray(100000, 'b'));
        const QList<QJsonObject> entries = log();
        QCOMPARE(Scripted::commands(entries).first().value("flags").toInt(), int(Overwrite));
        // The six bytes of "first " and the block of 100000 add up to 100006.
        QCOMPARE(Scripted::events(entries, QStringLiteral("dataEnd")).first().value("size").toInt(), 100006);
        // Two filled blocks and the empty one that ends the data: the closing block is logged too.
        QCOMPARE(Scripted::events(entries, QStringLiteral("data")).size(), 3);
    }

    void rulesInOrderWithTimes()
    {
        // The first rule serves one command and is then used up, so the first del gets the error
        // and the second falls through to the rule that lets it succeed.
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {QJsonObject{{"command", "del"}, {"times", 1}, {"result", QJsonObject{{"error", int(ERR_ACCESS_DENIED)}, {"text", "/x"}}}},
                                       Scripted::rule(QStringLiteral("del"))}));
        QVERIFY(startWorker());
        // Both commands are sent before a reply is read. They wait on the link and are answered in
        // order, so each takeUntilOutcome() below collects the frames of one of them. The metadata
        // is sent again for each command.
        for (int i = 0; i < 2; ++i) {
            sendPaths();
            m_peer->send(CMD_DEL, pack(DelArgs{QUrl(QStringLiteral("vesktest:/x")), true}));
        }
        const QList<Frame> first = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(first), QList<int>{int(MSG_ERROR)});
        // QCOMPARE needs both sides to have the same type, and the code unpacked from the frame is
        // a qint32.
        QCOMPARE(errorOf(first.first()).code, qint32(ERR_ACCESS_DENIED));
        QCOMPARE(errorOf(first.first()).text, QStringLiteral("/x"));
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QCOMPARE(Scripted::commands(log()).size(), 2);
        QCOMPARE(Scripted::commands(log()).first().value("isFile").toBool(), true);
    }

    void messageBoxAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        // 5 is the value that the script's cancelUnless asks for; 2 stands for an answer that
        // differs from it.
        QTest::newRow("continue") << 5 << int(MSG_FINISHED);
        QTest::newRow("cancel") << 2 << int(MSG_ERROR);
    }

    void messageBoxAnswer()
    {
        QFETCH(int, answer);
        QFETCH(int, expected);
        // With cancelUnless the step compares the answer with 5: on a match the copy goes on and
        // finishes, otherwise it ends as canceled by the user.
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {Scripted::rule(QStringLiteral("copy"),
                                                      {Scripted::step(QStringLiteral("messageBox"),
                                                                      args({{"type", 3}, {"text", "Go on?"}, {"primary", "Go"}, {"secondary", "Stop"}, {"cancelUnless", 5}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_COPY, pack(CopyArgs{QUrl(QStringLiteral("vesktest:/a")), QUrl(QStringLiteral("vesktest:/b")), -1, false}));
        // The command is now waiting in its message box step. No outcome can follow until the
        // answer is sent below.
        const Frame box = m_peer->takeReply();
        QCOMPARE(box.cmd, int(INF_MESSAGE_BOX));
        MessageBoxRequest request;
        QVERIFY(unpack(box.data, request));
        QCOMPARE(request.type, 3);
        QCOMPARE(request.text, QStringLiteral("Go on?"));
        // The script gives no title, and the request must carry that as an empty one.
        QVERIFY(request.title.isEmpty());
        QCOMPARE(request.primaryActionText, QStringLiteral("Go"));
        m_peer->send(CMD_MESSAGE_BOX_ANSWER, packInt32(answer));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{expected});
        if (expected == MSG_ERROR) {
            QCOMPARE(errorOf(frames.first()).code, qint32(ERR_USER_CANCELED));
        }
        // The answer is logged before it decides the outcome, so this holds for the canceled row
        // as well.
        QCOMPARE(Scripted::events(log(), QStringLiteral("messageBox")).first().value("answer").toInt(), answer);
    }

    void resumeAndRedirection()
    {
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {Scripted::rule(QStringLiteral("get"),
                                                      {Scripted::step(QStringLiteral("canResume"), args({{"offset", 100}})),
                                                       Scripted::step(QStringLiteral("redirection"), args({{"url", "vesktest:/elsewhere"}})),
                                                       Scripted::step(QStringLiteral("warning"), args({{"text", "careful"}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_GET, packUrl(QUrl(QStringLiteral("vesktest:/partial"))));
        // The canResume step waits for an answer, so the offer is read alone before the rest of
        // the script can run.
        const Frame offer = m_peer->takeReply();
        QCOMPARE(offer.cmd, int(MSG_CAN_RESUME_OFFSET));
        // Sent without a payload; the command itself means yes, which the log shows below as an
        // answer of true.
        m_peer->send(CMD_RESUME_ANSWER);
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        // A redirection does not end the command: the warning step after it still runs, and then
        // the command finishes.
        QCOMPARE(VeskTest::codes(frames), (QList<int>{INF_REDIRECTION, INF_WARNING, MSG_FINISHED}));
        QUrl url;
        QVERIFY(unpackUrl(frames.first().data, url));
        QCOMPARE(url, QUrl(QStringLiteral("vesktest:/elsewhere")));
        const QJsonObject resumed = Scripted::events(log(), QStringLiteral("canResume")).first();
        QCOMPARE(resumed.value("offset").toInt(), 100);
        QCOMPARE(resumed.value("answer").toBool(), true);
    }

    void openFileCommands()
    {
        // The "written" and "position" steps have no arguments. The worker fills in the size of
        // the block it was sent and the offset it was asked for, here 5 for "hello" and 42.
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {Scripted::rule(QStringLiteral("open")),
                                       Scripted::rule(QStringLiteral("read"), {Scripted::step(QStringLiteral("data"), args({{"text", "abc"}}))}),
                                       Scripted::rule(QStringLiteral("write"), {Scripted::step(QStringLiteral("written"))}),
                                       Scripted::rule(QStringLiteral("seek"), {Scripted::step(QStringLiteral("position"))}),
                                       Scripted::rule(QStringLiteral("close"))}));
        QVERIFY(startWorker());
        // File commands carry no metadata of their own: they find the
        // paths in the configuration.
        m_peer->send(CMD_CONFIG, packMetaData({{Scripted::scriptKey(), scriptPath()}, {Scripted::logKey(), logPath()}}));
        m_peer->send(CMD_OPEN, pack(OpenArgs{QUrl(QStringLiteral("vesktest:/f")), QIODevice::ReadWrite}));
        // Opening is answered with MSG_OPENED and no outcome. The file then stays open for the
        // commands below, and MSG_FINISHED comes with the close.
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_OPENED));
        m_peer->send(CMD_READ, packSize(3));
        QCOMPARE(m_peer->takeReply().data, QByteArray("abc"));
        m_peer->send(CMD_WRITE, QByteArray("hello"));
        Frame frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(MSG_WRITTEN));
        // Reused for both answers below, each of which carries one packed size.
        filesize_t size = 0;
        QVERIFY(unpackSize(frame.data, size));
        QCOMPARE(size, filesize_t(5));
        m_peer->send(CMD_SEEK, packSize(42));
        frame = m_peer->takeReply();
        QCOMPARE(frame.cmd, int(INF_POSITION));
        QVERIFY(unpackSize(frame.data, size));
        QCOMPARE(size, filesize_t(42));
        m_peer->send(CMD_CLOSE);
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_FINISHED));
    }

    void killDuringCommand()
    {
        QFETCH_GLOBAL(bool, inProcess);
        // There is no thread object to abort in the "process" row, as m_thread is null there.
        if (inProcess) {
            QSKIP("the launcher suite covers the terminate signal");
        }
        // The data step comes first as a signal: its frame tells the test that the command is
        // running and about to wait.
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {Scripted::rule(QStringLiteral("get"),
                                                      {Scripted::step(QStringLiteral("data"), args({{"text", "started"}})),
                                                       Scripted::step(QStringLiteral("waitForKill"), args({{"ms", 30000}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_GET, packUrl(QUrl(QStringLiteral("vesktest:/slow"))));
        // Without this the abort could come before the worker has taken up the command, and no
        // wait would be interrupted.
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_DATA));
        m_thread->abort();
        // The abort cuts the 30 second wait short, yet the command still reports an outcome, and
        // that is a normal finish.
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        // The thread has to end by the abort alone, as the link is still open at this point.
        QVERIFY(m_thread->wait(10000));
        QCOMPARE(Scripted::events(log(), QStringLiteral("killed")).size(), 1);
    }

    void brokenScript()
    {
        // Written as plain text, because writeScript() takes JSON values and could not produce a
        // broken file.
        QVERIFY(VeskTest::writeFile(scriptPath(), "{ not json"));
        // Succeeds all the same: the worker learns the script's path from the metadata, so the
        // fault first shows with a command.
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest:/x"))));
        const QList<Frame> frames = m_peer->takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_INTERNAL));
        QVERIFY(errorOf(frames.first()).text.contains(scriptPath()));
        // The log path comes from the metadata and not from the script, so the worker can log the
        // fault it found there.
        QCOMPARE(Scripted::events(log(), QStringLiteral("scriptError")).size(), 1);
    }

    void hostAndPrivilegeAnswersAreLogged()
    {
        QVERIFY(Scripted::writeScript(scriptPath(),
                                      {Scripted::rule(QStringLiteral("chmod"),
                                                      {Scripted::step(QStringLiteral("lookupHost"), args({{"host", "example.org"}})),
                                                       Scripted::step(QStringLiteral("requestPrivilege"), args({{"details", "chmod /x"}}))})}));
        QVERIFY(startWorker());
        sendPaths();
        m_peer->send(CMD_CHMOD, pack(ChmodArgs{QUrl(QStringLiteral("vesktest:/x")), 0600}));
        // Each of the two steps sends a request and waits for its reply, so the requests arrive
        // one at a time and must be answered in script order.
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_LOOKUP_HOST));
        QHostInfo info;
        info.setHostName(QStringLiteral("example.org"));
        // The test makes up the result, so no name is looked up on the network.
        info.setAddresses({QHostAddress(QStringLiteral("192.0.2.7"))});
        m_peer->send(CMD_HOST_INFO, packHostInfo(info));
        QCOMPARE(m_peer->takeReply().cmd, int(MSG_PRIVILEGE_OPERATION));
        m_peer->send(MSG_PRIVILEGE_OPERATION, pack(PrivilegeOperationAnswer{OperationNotAllowed, QString(), QString()}));
        // The refused privilege is logged and does not fail the command: the step has no condition
        // on the answer.
        QCOMPARE(VeskTest::codes(m_peer->takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});

        const QList<QJsonObject> entries = log();
        const QJsonObject host = Scripted::events(entries, QStringLiteral("hostInfo")).first();
        QCOMPARE(host.value("hostName").toString(), QStringLiteral("example.org"));
        QCOMPARE(host.value("addresses").toArray(), QJsonArray{QStringLiteral("192.0.2.7")});
        QCOMPARE(Scripted::events(entries, QStringLiteral("privilege")).first().value("status").toInt(), int(OperationNotAllowed));
    }
};

VESK_TEST_MAIN(tst_ScriptedWorker)

#include "tst_scriptedworker.moc"
