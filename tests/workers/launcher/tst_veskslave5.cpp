/*
 * Starts the real launcher program and checks its command line handling, its exit codes and the
 * worker it hosts. Refused invocations go through runLauncher(), which waits for the end and keeps
 * exit code and error output. The other tests open a WorkerPeer first, pass its address to the
 * launcher, wait for the worker to connect and then exchange frames with it. Closing the link, a
 * signal or a scripted death ends the process, and the exit code tells these endings apart from a
 * failure.
 */
#include "commands.h"
#include "scriptedworker.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerharness.h"
#include "workerprotocol_p.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
using VeskTest::errorOf;
namespace Scripted = VeskTest::ScriptedWorker;

namespace
{
// LAUNCHER_PLUGIN_DIR has to be defined by the build as a string literal, because it is joined
// with the slash at compile time.
QString launcherPlugin(const QString &name)
{
    return QStringLiteral(LAUNCHER_PLUGIN_DIR "/") + name + QStringLiteral(".so");
}

// Runs the launcher with @p arguments to its end.
struct Run {
    // The initial values describe a run without a proper end. runLauncher() returns them unchanged
    // after a timeout, so checks for NormalExit or an exit code fail.
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString standardError;
};

Run runLauncher(const QStringList &arguments)
{
    QProcess process;
    process.start(VeskTest::launcherPath(), arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
}

class tst_VeskSlave5 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(VeskTest::launcherPath()), qPrintable(VeskTest::launcherPath()));
        QVERIFY(QFileInfo::exists(VeskTest::scriptedWorkerPluginPath()));
    }

    // The launcher takes exactly four arguments: plug-in, protocol, a third one that is empty
    // here, and the application socket. The first rows break the count; the later ones have the
    // right count and one bad value each.
    void refusesBadInvocations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        const QString plugin = VeskTest::scriptedWorkerPluginPath();
        QTest::newRow("no arguments") << QStringList() << "Usage: veskslave5";
        QTest::newRow("three arguments") << QStringList{plugin, "vesktest", ""} << "Usage: veskslave5";
        QTest::newRow("five arguments") << QStringList{plugin, "vesktest", "", "local:/x", "extra"} << "Usage: veskslave5";
        QTest::newRow("empty protocol") << QStringList{plugin, "", "", "local:/x"} << "no protocol given";
        QTest::newRow("empty socket") << QStringList{plugin, "vesktest", "", ""} << "no application socket given";
        QTest::newRow("missing plug-in") << QStringList{"/nonexistent/vesk/worker.so", "vesktest", "", "local:/x"} << "cannot load the worker plug-in";
        // The launcher's own executable serves as a file that exists but cannot be loaded as a
        // plug-in, unlike the missing path above.
        QTest::newRow("not a plug-in") << QStringList{VeskTest::launcherPath(), "vesktest", "", "local:/x"} << "cannot load the worker plug-in";
        // This library does load, but offers no worker, and so has a message of its own.
        QTest::newRow("plug-in without worker") << QStringList{launcherPlugin("vtnotaworker"), "vesktest", "", "local:/x"} << "is not a worker plug-in";
    }

    void refusesBadInvocations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        const Run run = runLauncher(arguments);
        // A crash would also end the process, so the normal exit is checked before the code.
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(message), qPrintable(run.standardError));
    }

    // All arguments are well formed here, but nothing listens at the socket. The code 255 differs
    // from the 1 of a refused invocation.
    void unreachableApplicationEndsWith255()
    {
        const Run run = runLauncher({VeskTest::scriptedWorkerPluginPath(), "vesktest", "", "local:/nonexistent/vesk-no-such.socket"});
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 255);
    }

    void servesCommandsInItsOwnProcess()
    {
        VeskTest::WorkerPeer peer;
        // Declared after the peer and so destroyed before it. If a check returns early, the
        // QProcess destructor kills a launcher that is still running.
        std::unique_ptr<QProcess> process(VeskTest::startLauncher(VeskTest::scriptedWorkerPluginPath(), Scripted::protocol(), peer.address()));
        QVERIFY(process->waitForStarted());
        QVERIFY(peer.waitForWorker());

        peer.send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest:/file"))));
        const QList<VeskTest::Frame> frames = peer.takeUntilOutcome();
        // Comparing the whole list demands that the error is the single reply to the command.
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        QCOMPARE(errorOf(frames.first()).code, qint32(ERR_UNSUPPORTED_ACTION));
        QCOMPARE(errorOf(frames.first()).text, QStringLiteral("Accessing files is not supported with the protocol vesktest."));

        // The worker is the launcher process itself.
        peer.send(CMD_SLAVE_STATUS);
        const VeskTest::Frame status = peer.takeReply();
        SlaveStatusFull full;
        QVERIFY(unpack(status.data, full));
        QCOMPARE(full.pid, process->processId());
        QCOMPARE(full.protocol, QByteArray("vesktest"));

        // Without a pool socket the worker ends with its link.
        peer.closeLink();
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }

    void terminateSignalStopsTheCommand()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("script.json"));
        const QString log = dir.filePath(QStringLiteral("log.jsonl"));
        // The scripted get sends one piece of data and then waits for the kill, for up to 30000
        // ms. The data is the sign that the command is running.
        QVERIFY(Scripted::writeScript(script,
                                      {Scripted::rule(QStringLiteral("get"),
                                                      {Scripted::step(QStringLiteral("data"), {{"text", "ready"}}),
                                                       Scripted::step(QStringLiteral("waitForKill"), {{"ms", 30000}})})}));

        VeskTest::WorkerPeer peer;
        // Script and log paths reach the worker through its environment, which is set before the
        // process starts.
        std::unique_ptr<QProcess> process(VeskTest::startLauncher(VeskTest::scriptedWorkerPluginPath(),
                                                                  Scripted::protocol(),
                                                                  peer.address(),
                                                                  {QStringLiteral("VESKTEST_SCRIPT=") + script, QStringLiteral("VESKTEST_LOG=") + log}));
        QVERIFY(peer.waitForWorker());
        peer.send(CMD_GET, packUrl(QUrl(QStringLiteral("vesktest:/slow"))));
        // The signal may be sent only after this reply; earlier it could hit the process before
        // the command has begun.
        QCOMPARE(peer.takeReply().cmd, int(MSG_DATA));

        // On Unix this sends SIGTERM, which a process can handle, unlike the signal of kill().
        process->terminate();
        // The command notices the kill, ends, and so does the loop.
        QCOMPARE(VeskTest::codes(peer.takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        // The log shows that the command ended because it saw the kill, and not because its
        // waiting time ran out.
        QCOMPARE(Scripted::events(Scripted::readLog(log), QStringLiteral("killed")).size(), 1);
    }

    // Uses a plug-in with a plain entry point. The missing outcome of stat() is made up for with
    // MSG_FINISHED, and get is refused with an error that names the protocol.
    void runsPlainEntryPoint()
    {
        VeskTest::WorkerPeer peer;
        std::unique_ptr<QProcess> process(VeskTest::startLauncher(launcherPlugin(QStringLiteral("vtentryworker")), QStringLiteral("vtentry"), peer.address()));
        QVERIFY(peer.waitForWorker());

        // The worker forgets its outcome: the base sends it and names the worker.
        peer.send(CMD_STAT, packUrl(QUrl(QStringLiteral("vtentry:/x"))));
        QCOMPARE(VeskTest::codes(peer.takeUntilOutcome()), QList<int>{int(MSG_FINISHED)});
        peer.send(CMD_GET, packUrl(QUrl(QStringLiteral("vtentry:/x"))));
        const QList<VeskTest::Frame> frames = peer.takeUntilOutcome();
        QCOMPARE(VeskTest::codes(frames), QList<int>{int(MSG_ERROR)});
        QCOMPARE(errorOf(frames.first()).text, QStringLiteral("Retrieving data from vtentry is not supported."));

        peer.closeLink();
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitCode(), 0);
        // Read after the process has ended, so the error output is complete.
        const QString standardError = QString::fromLocal8Bit(process->readAllStandardError());
        QVERIFY2(standardError.contains(QStringLiteral("stat() did not call finished() or error()! Please fix the vtentryworker Vesk worker.")),
                 qPrintable(standardError));
    }

    void crashIsALostLink()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("script.json"));
        // The scripted stat ends the process with code 3 in the middle of the command, before any
        // outcome is sent.
        QVERIFY(Scripted::writeScript(script, {Scripted::rule(QStringLiteral("stat"), {Scripted::step(QStringLiteral("die"), {{"code", 3}})})}));

        VeskTest::WorkerPeer peer;
        std::unique_ptr<QProcess> process(VeskTest::startLauncher(VeskTest::scriptedWorkerPluginPath(), Scripted::protocol(), peer.address()));
        QVERIFY(peer.waitForWorker());
        // Here the script path travels as meta data ahead of the command, not through the
        // environment.
        peer.send(CMD_META_DATA, packMetaData({{Scripted::scriptKey(), script}}));
        peer.send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest:/x"))));
        QVERIFY(peer.waitForDisconnected());
        // No frame may be left over: the application learns of the crash from the lost link alone,
        // without MSG_ERROR or MSG_FINISHED.
        QVERIFY(peer.takeRemaining().isEmpty());
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitCode(), 3);
    }
};

VESK_TEST_MAIN(tst_VeskSlave5)

#include "tst_veskslave5.moc"
