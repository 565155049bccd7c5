// Worker start and the life of a worker handle with real workers: the
// scripted test worker in a launcher process, the test factory plug-in
// on a thread; what start-up failures report; deaths, kills and
// teardown; the thread switch, each case in a process of its own.

#include "slavetestutils.h"

#include "commands.h"
#include "dataprotocol_p.h"
#include "scriptedworker.h"
#include "simplejob.h"
#include "udsentry.h"
#include "usernotificationhandler_p.h"
#include "utils_p.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerharness.h"
#include "workerprotocol_p.h"
#include "workerthread_p.h"
#include "zjobuidelegate.h"
#include "zlibexec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
namespace Script = VeskTest::ScriptedWorker;

namespace
{
// Passed by threadSwitch() when it starts this same binary again; main() looks for it to pick the
// child role.
const char s_childSwitch[] = "--start-worker";

// Deletes a handle by dropping its reference, as its owner does.
struct SlaveDeref {
    void operator()(Slave *slave) const
    {
        // The handle is reference counted, so this deletes it when no other reference is left.
        // Code that calls kill() has to account for the reference kill() drops, or this call would
        // hit a deleted handle.
        slave->deref();
    }
};
using SlavePtr = std::unique_ptr<Slave, SlaveDeref>;

// Counts the worker sockets in the runtime directory. Tests take the count before and after a
// start and compare, so sockets of other handles do not matter as long as their number stays the
// same. QDir::System is needed because Qt lists sockets as system files.
int socketFileCount()
{
    const QDir dir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    return dir.entryList({QStringLiteral("*.veskworker.socket")}, QDir::System | QDir::Files).count();
}

// Records the signals of a handle by name, in order.
class SignalLog : public QObject
{
public:
    // Each entry is the signal's name followed by its arguments, so one comparison of the list
    // checks kinds, values and order together. The log is the context object of the connections,
    // which end when it is destroyed, even if the handle lives on.
    explicit SignalLog(Slave *slave)
    {
        connect(slave, &SlaveInterface::mimeType, this, [this](const QString &type) {
            names << QStringLiteral("mimeType ") + type;
        });
        connect(slave, &SlaveInterface::totalSize, this, [this](filesize_t size) {
            names << QStringLiteral("totalSize %1").arg(size);
        });
        connect(slave, &SlaveInterface::processedSize, this, [this](filesize_t size) {
            names << QStringLiteral("processedSize %1").arg(size);
        });
        connect(slave, &SlaveInterface::data, this, [this](const QByteArray &data) {
            // The end of the data is an empty chunk.
            if (!data.isEmpty()) {
                // As the empty chunk leaves no entry, expected lists go from the last data
                // straight to what follows it.
                names << QStringLiteral("data ") + QString::fromUtf8(data);
            }
        });
        connect(slave, &SlaveInterface::infoMessage, this, [this](const QString &text) {
            names << QStringLiteral("infoMessage ") + text;
        });
        connect(slave, &SlaveInterface::warning, this, [this](const QString &text) {
            names << QStringLiteral("warning ") + text;
        });
        connect(slave, &SlaveInterface::statEntry, this, [this](const UDSEntry &entry) {
            names << QStringLiteral("statEntry ") + entry.stringValue(UDSEntry::UDS_NAME);
        });
        connect(slave, &SlaveInterface::error, this, [this](int code, const QString &text) {
            names << QStringLiteral("error %1 %2").arg(code).arg(text);
        });
        connect(slave, &SlaveInterface::finished, this, [this]() {
            names << QStringLiteral("finished");
        });
        connect(slave, &SlaveInterface::dataReq, this, [this]() {
            names << QStringLiteral("dataReq");
        });
        connect(slave, &Slave::slaveDied, this, [this]() {
            names << QStringLiteral("slaveDied");
        });
    }

    QStringList names;
};

// Swaps PATH for the life of the object.
class PathOverride
{
public:
    // Has to be alive during createSlave(), where the launcher is looked up. The old value is read
    // before the new one is set, and the destructor also restores it when a failed QVERIFY leaves
    // the test early.
    explicit PathOverride(const QString &path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride()
    {
        qputenv("PATH", m_saved);
    }

private:
    const QByteArray m_saved;
};

bool writeExecutable(const QString &path, const QByteArray &contents)
{
    if (!VeskTest::writeFile(path, contents)) {
        return false;
    }
    // Without the execute bit the file would not pass as a launcher, and the tests would see the
    // "not found" error instead of the one they are after.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The child side of the thread-switch cases: starts a worker for the
// protocol with the given plug-in folder and prints where it runs.
int startWorkerAndReport(const QString &protocol, const QString &folder)
{
    // Replaces the whole list, so a plug-in with a factory in some other folder cannot stand in
    // for the one under test. It must come before createSlave().
    QCoreApplication::setLibraryPaths({folder});
    int error = 0;
    QString errorText;
    Slave *slave = Slave::createSlave(protocol, QUrl(), error, errorText);
    if (!slave) {
        // The text goes to standard output and the exit code is not 0, so threadSwitch() fails and
        // shows the reason in its message.
        std::printf("error %d %s\n", error, qPrintable(errorText));
        return 2;
    }
    QString where;
    QObject::connect(slave, &SlaveInterface::statEntry, [&where](const UDSEntry &entry) {
        // The test worker reports its process id as the size and its place as the comment. An
        // equal id means it shares this process, and its own word, such as "thread", is printed; a
        // different id gives "process" whatever the comment says.
        const bool samePid = entry.numberValue(UDSEntry::UDS_SIZE) == QCoreApplication::applicationPid();
        where = samePid ? entry.stringValue(UDSEntry::UDS_COMMENT) : QStringLiteral("process");
    });
    // An error also fills the variable, which ends the wait at once instead of letting it run to
    // its limit.
    QObject::connect(slave, &SlaveInterface::error, [&where](int code, const QString &text) {
        where = QStringLiteral("error %1 %2").arg(code).arg(text);
    });
    slave->send(CMD_STAT, packUrl(QUrl(protocol + QStringLiteral(":/probe"))));
    // The limit of 30 seconds is below the 60 the parent waits for this process, so a silent
    // worker is reported as "no answer" before the parent gives up.
    if (!QTest::qWaitFor(
            [&where]() {
                return !where.isEmpty();
            },
            30000)) {
        where = QStringLiteral("no answer");
    }
    std::printf("%s\n", qPrintable(where));
    // Flushed before the teardown, so the answer is not lost if kill() hangs or crashes.
    std::fflush(stdout);
    slave->kill();
    return 0;
}
}

class tst_Slave : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, which is why the file names below carry the name of the test
    // function.
    QTemporaryDir m_dir;

    QString logPath() const
    {
        // In crashingWorker() this gives "crashingWorker.log". Two calls in one test give the same
        // path, which lets the test read back the log whose path it handed to the worker.
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".log"));
    }

    // Configuration that points the scripted worker at a script of @p rules.
    MetaData scriptConfig(const QJsonArray &rules)
    {
        const QString scriptPath = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".json"));
        if (!Script::writeScript(scriptPath, rules)) {
            qWarning() << "cannot write" << scriptPath;
        }
        // The worker learns both paths from its configuration, so this has to reach it before the
        // first command that the script should answer.
        return MetaData{{Script::scriptKey(), scriptPath}, {Script::logKey(), logPath()}};
    }

    SlavePtr startScripted(const MetaData &config, const QString &host = QStringLiteral("h"))
    {
        int error = 0;
        QString errorText;
        SlavePtr slave(Slave::createSlave(Script::protocol(), QUrl(), error, errorText));
        if (!slave) {
            qWarning() << "no worker:" << error << errorText;
            return slave;
        }
        slave->setConfig(config);
        if (!host.isEmpty()) {
            slave->setHost(host, 0, QString(), QString());
        }
        return slave;
    }

    // "admin" gets a worker thread here because initTestCase() put the "threads" folder on the
    // library path. No configuration or host is sent; a test that needs a host sets it itself.
    SlavePtr startThreaded()
    {
        int error = 0;
        QString errorText;
        SlavePtr slave(Slave::createSlave(QStringLiteral("admin"), QUrl(), error, errorText));
        if (!slave) {
            qWarning() << "no worker:" << error << errorText;
        }
        return slave;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SlaveTest::registerMetaTypes();
        // The factory plug-in describes "admin" here; the scripted worker
        // comes from the shared plug-in folder.
        QStringList paths = QCoreApplication::libraryPaths();
        // Prepended, not set alone: the other paths must stay, or the scripted worker would no
        // longer be found.
        paths.prepend(SlaveTest::pluginFolder(QStringLiteral("threads")));
        QCoreApplication::setLibraryPaths(paths);
        // A protocol whose worker plug-in is nowhere to be found.
        const QString protocolFile =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/vtmissing.protocol");
        // The protocol is described, but its plug-in does not exist. This takes startErrors() past
        // the check for unknown protocols to the search for the plug-in.
        QVERIFY(VeskTest::writeFile(protocolFile, "[Protocol]\nprotocol=vtmissing\nexec=vesk_no_such_worker_plugin\ninput=none\noutput=filesystem\n"));
        // Checked once here, so a missing plug-in shows up as such and not as a failure of each
        // test that uses it.
        QVERIFY(QFile::exists(VeskTest::scriptedWorkerPluginPath()));
    }

    // The two rows stop at different stages: the first has no protocol description, the second has
    // one that names a missing plug-in.
    void startErrors_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown protocol") << QStringLiteral("vt-nothing") << QStringLiteral("Unknown protocol 'vt-nothing'.");
        QTest::newRow("plug-in not found") << QStringLiteral("vtmissing") << QStringLiteral("Can not find a Vesk worker for protocol 'vtmissing'.");
    }

    void startErrors()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, text);
        int error = 0;
        QString errorText;
        QVERIFY(!Slave::createSlave(protocol, QUrl(), error, errorText));
        // Both stages give the same code, so the text is what tells them apart.
        QCOMPARE(error, int(ERR_CANNOT_CREATE_WORKER));
        QCOMPARE(errorText, text);
    }

    void dataWorkerInProcess()
    {
        // Values that createSlave() would not produce by chance: finding them unchanged afterwards
        // shows that a successful start leaves both output parameters alone.
        int error = -7;
        QString errorText = QStringLiteral("untouched");
        const int sockets = socketFileCount();
        SlavePtr slave(Slave::createSlave(QStringLiteral("data"), QUrl(QStringLiteral("data:,x")), error, errorText));
        QVERIFY(qobject_cast<DataProtocol *>(slave.get()));
        QCOMPARE(slave->protocol(), QStringLiteral("data"));
        QCOMPARE(error, -7);
        QCOMPARE(errorText, QStringLiteral("untouched"));
        // A process id of 0 stands for a worker without a process of its own;
        // threadWorkerRoundTrip() expects the same.
        QCOMPARE(slave->slave_pid(), qint64(0));
        // Nothing to listen for.
        QCOMPARE(socketFileCount(), sockets);
    }

    void processWorkerRoundTrip()
    {
        // The script has no step for the end of the command: "finished" follows by itself once the
        // steps are played.
        const QJsonArray rules{
            Script::rule(QStringLiteral("stat"),
                         {Script::step(QStringLiteral("infoMessage"), {{QStringLiteral("text"), QStringLiteral("looking")}}),
                          Script::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}}}})}),
        };
        SlavePtr slave = startScripted(scriptConfig(rules));
        QVERIFY(slave);
        // Queued before the worker connected, after configuration and host.
        slave->send(CMD_META_DATA, packMetaData({{QStringLiteral("job-key"), QStringLiteral("job-value")}}));
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest://h/a"))));
        QVERIFY(slave->slave_pid() > 0);
        QVERIFY(slave->slave_pid() != QCoreApplication::applicationPid());

        // Connected after the commands were sent, which loses nothing: replies come in through the
        // event loop, and that turns first in the wait below.
        SignalLog log(slave.get());
        QTRY_VERIFY(log.names.contains(QStringLiteral("finished")));
        QCOMPARE(log.names, QStringList({QStringLiteral("infoMessage looking"), QStringLiteral("statEntry a"), QStringLiteral("finished")}));

        const QList<QJsonObject> commands = Script::commands(Script::readLog(logPath()));
        // Four messages were sent, but the log holds two commands. Configuration and job meta data
        // are not logged as commands; they appear inside the stat record, which is how the checks
        // below see that both arrived before it.
        QCOMPARE(commands.count(), 2);
        QCOMPARE(commands.at(0).value(QLatin1String("command")).toString(), QStringLiteral("setHost"));
        QCOMPARE(commands.at(0).value(QLatin1String("host")).toString(), QStringLiteral("h"));
        const QJsonObject stat = commands.at(1);
        QCOMPARE(stat.value(QLatin1String("command")).toString(), QStringLiteral("stat"));
        QCOMPARE(stat.value(QLatin1String("url")).toString(), QStringLiteral("vesktest://h/a"));
        QCOMPARE(stat.value(QLatin1String("metaData")).toObject().value(QLatin1String("job-key")).toString(), QStringLiteral("job-value"));
        QCOMPARE(stat.value(QLatin1String("config")).toObject().value(Script::logKey()).toString(), logPath());
        QVERIFY(slave->isAlive());
    }

    // One worker serves two commands in a row, first one that succeeds with several kinds of
    // reply, then one that fails.
    void processWorkerReplies()
    {
        const QJsonArray rules{
            Script::rule(QStringLiteral("get"),
                         {Script::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("text/plain")}}),
                          Script::step(QStringLiteral("totalSize"), {{QStringLiteral("size"), 5}}),
                          Script::step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("hello")}}),
                          Script::step(QStringLiteral("processedSize"), {{QStringLiteral("size"), 5}}),
                          Script::step(QStringLiteral("warning"), {{QStringLiteral("text"), QStringLiteral("w")}})}),
            Script::failingRule(QStringLiteral("del"), ERR_CANNOT_DELETE, QStringLiteral("/b")),
        };
        SlavePtr slave = startScripted(scriptConfig(rules));
        QVERIFY(slave);
        SignalLog log(slave.get());
        slave->send(CMD_GET, packUrl(QUrl(QStringLiteral("vesktest://h/a"))));
        QTRY_VERIFY(log.names.contains(QStringLiteral("finished")));
        // The MIME-type handshake was answered, or nothing would follow it.
        QCOMPARE(log.names,
                 QStringList({QStringLiteral("mimeType text/plain"),
                              QStringLiteral("totalSize 5"),
                              QStringLiteral("data hello"),
                              QStringLiteral("processedSize 5"),
                              QStringLiteral("warning w"),
                              QStringLiteral("finished")}));

        // Emptied so that the next comparison sees the replies to the second command alone.
        log.names.clear();
        slave->send(CMD_DEL, pack(DelArgs{QUrl(QStringLiteral("vesktest://h/b")), true}));
        QTRY_COMPARE(log.names, QStringList({QStringLiteral("error %1 /b").arg(ERR_CANNOT_DELETE)}));
        // A failed command is not a death: there is an error but no slaveDied, and the handle
        // stays usable.
        QVERIFY(slave->isAlive());
    }

    void messageBoxThroughWorker()
    {
        const QJsonArray rules{
            Script::rule(QStringLiteral("stat"),
                         {Script::step(QStringLiteral("messageBox"),
                                       {{QStringLiteral("type"), 3}, {QStringLiteral("text"), QStringLiteral("Sure?")}, {QStringLiteral("primary"), QStringLiteral("Go")}})}),
        };
        SlavePtr slave = startScripted(scriptConfig(rules));
        QVERIFY(slave);
        // Must precede the command, because the question is passed to the handler found through
        // the handle's job. The job and its recorder belong to the handle, so the test does not
        // delete them.
        SlaveTest::RecordingAskUser *askUser = SlaveTest::giveJobWithAskUser(slave.get());
        QSignalSpy finished(slave.get(), &SlaveInterface::finished);
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest://h/a"))));
        QTRY_COMPARE(askUser->asked.count(), 1);
        // The script sends the type as the number 3, which has to arrive as this enumerator.
        QCOMPARE(askUser->asked.first().type, int(AskUserActionInterface::WarningContinueCancel));
        QCOMPARE(askUser->asked.first().text, QStringLiteral("Sure?"));
        askUser->answer(AskUserActionInterface::Continue);
        QTRY_COMPARE(finished.count(), 1);
        // The worker logs the answer it received, so this checks the way back as well as the
        // question.
        const QList<QJsonObject> events = Script::events(Script::readLog(logPath()), QStringLiteral("messageBox"));
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.first().value(QLatin1String("answer")).toInt(), int(AskUserActionInterface::Continue));
    }

    // The real road: a simple job on the scheduler, whose worker asks; the
    // relay finds the job through the handle and asks the job's handler.
    void messageBoxThroughSimpleJob()
    {
        // Earlier tests install a lookup through setQuestionJob(), and it would stay in force for
        // the rest of the run. Removing it makes the relay find the job through the handle.
        UserNotificationHandler::setJobLookup(nullptr);
        const QJsonArray rules{
            Script::rule(QStringLiteral("special"),
                         {Script::step(QStringLiteral("messageBox"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), QStringLiteral("Really?")}})}),
        };
        const MetaData config = scriptConfig(rules);
        SimpleJob *job = Vesk::special(QUrl(QStringLiteral("vesktest://h/a")), QByteArray("x"), HideProgress);
        // The test never holds the handle, so it cannot call setConfig(); the script and log paths
        // travel as meta data of the job.
        job->addMetaData(config);
        auto *delegate = new ZJobUiDelegate;
        job->setUiDelegate(delegate);
        auto *askUser = new SlaveTest::RecordingAskUser(delegate);
        QSignalSpy result(job, &ZJob::result);
        QTRY_COMPARE(askUser->asked.count(), 1);
        QCOMPARE(askUser->asked.first().text, QStringLiteral("Really?"));
        QCOMPARE(askUser->asked.first().type, int(AskUserActionInterface::QuestionTwoActions));
        askUser->answer(AskUserActionInterface::SecondaryAction);
        // The recorder hangs from the job's delegate and may go with the job once the result is
        // out, so nothing below touches it.
        QTRY_COMPARE(result.count(), 1);
        const QList<QJsonObject> events = Script::events(Script::readLog(logPath()), QStringLiteral("messageBox"));
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.first().value(QLatin1String("answer")).toInt(), int(AskUserActionInterface::SecondaryAction));
    }

    void crashingWorker()
    {
        // The worker exits in the middle of the command, with neither a finished nor an error of
        // its own. Both signals expected below therefore come from the handle noticing the death.
        const QJsonArray rules{Script::rule(QStringLiteral("stat"), {Script::step(QStringLiteral("die"), {{QStringLiteral("code"), 9}})})};
        SlavePtr slave = startScripted(scriptConfig(rules), QStringLiteral("crashhost"));
        QVERIFY(slave);
        SignalLog log(slave.get());
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest://crashhost/a"))));
        // Waits for the last signal of the sequence; waiting for the error would compare the list
        // before slaveDied was in it.
        QTRY_VERIFY(log.names.contains(QStringLiteral("slaveDied")));
        // The error text is made of the protocol and the host given by setHost, without the path
        // of the command's URL.
        QCOMPARE(log.names, QStringList({QStringLiteral("error 143 vesktest://crashhost"), QStringLiteral("slaveDied")}));
        QCOMPARE(buildErrorString(ERR_PROCESS_DIED, QStringLiteral("vesktest://crashhost")),
                 QStringLiteral("The process for the vesktest://crashhost protocol died unexpectedly."));
        QVERIFY(!slave->isAlive());
    }

    void workerKilledFromOutside()
    {
        const QJsonArray rules{Script::rule(QStringLiteral("stat"), {Script::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}}}})})};
        // The empty host leaves setHost out, so the death below is reported with the bare protocol
        // name.
        SlavePtr slave = startScripted(scriptConfig(rules), QString());
        QVERIFY(slave);
        SignalLog log(slave.get());
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest:/a"))));
        QTRY_VERIFY(log.names.contains(QStringLiteral("finished")));
        // The worker is idle from here on. What the log collects next is due to the kill and not
        // to the command.
        log.names.clear();
        ::kill(pid_t(slave->slave_pid()), SIGKILL);
        QTRY_VERIFY(log.names.contains(QStringLiteral("slaveDied")));
        QCOMPARE(log.names, QStringList({QStringLiteral("error 143 vesktest"), QStringLiteral("slaveDied")}));
    }

    void processReapedWithoutZombie()
    {
        const QJsonArray rules{Script::rule(QStringLiteral("stat"), {Script::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}}}})})};
        SlavePtr slave = startScripted(scriptConfig(rules));
        QVERIFY(slave);
        QSignalSpy finished(slave.get(), &SlaveInterface::finished);
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest://h/a"))));
        // A finished command proves that the worker is up and connected, so the kill hits a
        // running worker and not one still starting.
        QTRY_COMPARE(finished.count(), 1);
        // Read now, since no handle is left to ask after kill(). The pointer is released there for
        // the same reason: it would otherwise drop a reference that kill() has already dropped.
        const qint64 pid = slave->slave_pid();
        QVERIFY(VeskPrivate::isProcessAlive(pid));

        // kill() drops the owner's reference: the handle is gone after it.
        slave.release()->kill();
        // A zombie child of this process keeps this wait going, so it passes once the process has
        // been reaped or belongs to another parent. The next check then covers all other children
        // too.
        QTRY_VERIFY(SlaveTest::processEnded(pid));
        QCOMPARE(SlaveTest::zombieChildren(), QList<qint64>());
    }

    void launcherMissing()
    {
        QTemporaryDir emptyPath;
        const int sockets = socketFileCount();
        // An empty directory as PATH rules out a launcher installed on the system, which would
        // make the start succeed.
        PathOverride path(emptyPath.path());
        int error = 0;
        QString errorText;
        QVERIFY(!Slave::createSlave(Script::protocol(), QUrl(), error, errorText));
        QCOMPARE(error, int(ERR_CANNOT_CREATE_WORKER));
        const QString prefix = QStringLiteral("Can not find 'veskslave5' executable at '");
        QVERIFY2(errorText.startsWith(prefix) && errorText.endsWith(QLatin1Char('\'')), qPrintable(errorText));
        // Takes the list out of the message: with the prefix and the closing quote removed, "/a,
        // /b, /c" splits into three folders.
        const QStringList candidates = errorText.mid(prefix.size()).chopped(1).split(QStringLiteral(", "));
        // The address of a library function locates the library file, so this is the folder
        // relative to the library and not to the test binary.
        const QString besideLibrary =
            ZLibexec::pathFromAddress(QStringLiteral("libexec/brix5"), reinterpret_cast<void *>(&Slave::createSlave));
        QVERIFY2(candidates.contains(besideLibrary), qPrintable(errorText));
        QVERIFY2(candidates.contains(QCoreApplication::applicationDirPath()), qPrintable(errorText));
        // A lower bound, as the full list depends on the installation; the two folders checked
        // above must be among its entries.
        QVERIFY(candidates.count() >= 3);
        // The handle made for it is gone again.
        QCOMPARE(socketFileCount(), sockets);
    }

    void launcherCannotStart()
    {
        QTemporaryDir bin;
        const QString launcher = bin.filePath(QStringLiteral("veskslave5"));
        // The file exists and may be executed, so the search finds it, but the system cannot run
        // it because its interpreter is missing. That separates a failed start from a failed
        // search.
        QVERIFY(writeExecutable(launcher, "#!/nonexistent/interpreter\n"));
        const int sockets = socketFileCount();
        PathOverride path(bin.path());
        int error = 0;
        QString errorText;
        QVERIFY(!Slave::createSlave(Script::protocol(), QUrl(), error, errorText));
        QCOMPARE(error, int(ERR_CANNOT_CREATE_WORKER));
        QCOMPARE(errorText, QStringLiteral("Can not start the Vesk worker launcher '%1'.").arg(launcher));
        // The handle is already listening when the launcher fails to start, so its socket has to
        // be gone again after the error.
        QCOMPARE(socketFileCount(), sockets);
    }

    void launcherEndsBeforeConnecting()
    {
        QTemporaryDir bin;
        QVERIFY(writeExecutable(bin.filePath(QStringLiteral("veskslave5")), "#!/bin/sh\nexit 3\n"));
        SlavePtr slave;
        {
            // PATH matters during createSlave() alone; the inner scope restores it before the test
            // waits for the launcher's end.
            PathOverride path(bin.path());
            int error = 0;
            QString errorText;
            slave.reset(Slave::createSlave(Script::protocol(), QUrl(), error, errorText));
        }
        // The launcher did start, so createSlave() succeeds. That it ends without connecting is
        // learned later, and has to be reported through signals like the death of a connected
        // worker.
        QVERIFY(slave);
        QVERIFY(slave->slave_pid() > 0);
        SignalLog log(slave.get());
        // Queued for a worker that will not connect. The command gets its error from the death,
        // without which its sender would wait for good.
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vesktest:/a"))));
        QTRY_VERIFY(log.names.contains(QStringLiteral("slaveDied")));
        QCOMPARE(log.names, QStringList({QStringLiteral("error 143 vesktest"), QStringLiteral("slaveDied")}));
        QVERIFY(!slave->isAlive());
    }

    void threadWorkerRoundTrip()
    {
        SlavePtr slave = startThreaded();
        QVERIFY(slave);
        QCOMPARE(slave->slave_pid(), qint64(0));
        // The thread object is a child of the handle, which is also how threadTeardown() gets hold
        // of it.
        QVERIFY(slave->findChild<WorkerThread *>());
        slave->setHost(QStringLiteral("h"), 0, QString(), QString());
        QList<UDSEntry> entries;
        connect(slave.get(), &SlaveInterface::statEntry, this, [&entries](const UDSEntry &entry) {
            entries << entry;
        });
        SignalLog log(slave.get());
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("admin:/probe"))));
        QTRY_VERIFY(log.names.contains(QStringLiteral("finished")));
        QCOMPARE(log.names, QStringList({QStringLiteral("statEntry /probe"), QStringLiteral("finished")}));
        // The worker reports the id of the process it runs in; equality with this one proves that
        // no second process is involved.
        QCOMPARE(entries.first().numberValue(UDSEntry::UDS_SIZE), QCoreApplication::applicationPid());
        QCOMPARE(entries.first().stringValue(UDSEntry::UDS_COMMENT), QStringLiteral("thread"));

        // The second command shows that the thread goes on serving after the first one has
        // finished.
        log.names.clear();
        slave->send(CMD_GET, packUrl(QUrl(QStringLiteral("admin:/text"))));
        QTRY_VERIFY(log.names.contains(QStringLiteral("finished")));
        QCOMPARE(log.names, QStringList({QStringLiteral("data /text"), QStringLiteral("finished")}));
    }

    // A worker thread's chunks, handed over in memory, keep their order
    // among the messages that go through the socket, and wait while the
    // handle is suspended.
    void threadDataInOrderAcrossSuspend()
    {
        SlavePtr slave = startThreaded();
        QVERIFY(slave);
        QStringList events;
        bool chunksIntact = true;
        connect(slave.get(), &SlaveInterface::data, this, [&](const QByteArray &data) {
            if (data.isEmpty()) {
                events << QStringLiteral("end");
                return;
            }
            // Each chunk is 1 << 20 = 1048576 bytes of one repeated letter, so counting the first
            // byte must give the full size. The result is gathered in a flag because a QVERIFY in
            // here would leave just the lambda, not the test.
            chunksIntact = chunksIntact && data.size() == (1 << 20) && data.count(data.at(0)) == data.size();
            events << QStringLiteral("data ") + QLatin1Char(data.at(0));
        });
        connect(slave.get(), &SlaveInterface::infoMessage, this, [&events](const QString &text) {
            events << QStringLiteral("info ") + text;
        });
        connect(slave.get(), &SlaveInterface::finished, this, [&events]() {
            events << QStringLiteral("finished");
        });
        slave->send(CMD_GET, packUrl(QUrl(QStringLiteral("admin:/count"))));
        // Waiting for a first event makes the suspend fall into the middle of the stream and not
        // before its start.
        QTRY_VERIFY(!events.isEmpty());
        slave->suspend();
        const int seen = events.size();
        // Long enough for the worker to fill what the link holds.
        QTest::qWait(200);
        // The event loop ran during the wait, so an unchanged count means that the handle held
        // back both the chunks in memory and the messages of the socket.
        QCOMPARE(events.size(), seen);
        slave->resume();
        QTRY_VERIFY(events.contains(QStringLiteral("finished")));

        QStringList expected;
        // Builds "data a", "info 0", "data b", "info 1" up to "data l", "info 11". With the two
        // closing entries that makes 26, and a chunk that overtook its message, or the reverse,
        // would break the comparison.
        for (int i = 0; i < 12; ++i) {
            expected << QStringLiteral("data ") + QLatin1Char(char('a' + i)) << QStringLiteral("info %1").arg(i);
        }
        expected << QStringLiteral("end") << QStringLiteral("finished");
        QCOMPARE(events, expected);
        QVERIFY(chunksIntact);
    }

    // Deleting a handle waits for its worker thread; that must always end.
    void threadTeardown_data()
    {
        // The path selects what the worker is doing when the handle goes; an empty one leaves it
        // idle. With killFirst, the handle is killed before it is deleted.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("killFirst");
        QTest::newRow("idle") << QString() << false;
        QTest::newRow("waiting for data") << QStringLiteral("/hang") << false;
        QTest::newRow("busy") << QStringLiteral("/spin") << false;
        QTest::newRow("sending to a suspended handle") << QStringLiteral("/stream") << false;
        QTest::newRow("killed while busy") << QStringLiteral("/spin") << true;
        QTest::newRow("killed while waiting") << QStringLiteral("/hang") << true;
        QTest::newRow("killed while sending to a suspended handle") << QStringLiteral("/stream") << true;
    }

    void threadTeardown()
    {
        QFETCH(QString, path);
        QFETCH(bool, killFirst);

        SlavePtr slave = startThreaded();
        QVERIFY(slave);
        QSignalSpy finished(slave.get(), &SlaveInterface::finished);
        // Makes sure that the thread is running and connected in each row, so that the teardown
        // does not meet a worker still starting up.
        slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("admin:/probe"))));
        QTRY_COMPARE(finished.count(), 1);
        // A QPointer turns null when its object is deleted, which is what the last check relies
        // on.
        QPointer<WorkerThread> thread = slave->findChild<WorkerThread *>();
        QVERIFY(thread);

        // Each branch brings the worker into its state and waits for a sign of it where there is
        // one. Here dataReq tells that the worker now waits for data, which the test does not
        // send.
        if (path == QLatin1String("/hang")) {
            QSignalSpy dataReq(slave.get(), &SlaveInterface::dataReq);
            slave->send(CMD_GET, packUrl(QUrl(QStringLiteral("admin:") + path)));
            QTRY_COMPARE(dataReq.count(), 1);
        } else if (path == QLatin1String("/stream")) {
            // The first chunk proves that the worker is sending. Suspending after it leaves the
            // data unread, so the worker can get stuck in a send.
            QSignalSpy data(slave.get(), &SlaveInterface::data);
            slave->send(CMD_GET, packUrl(QUrl(QStringLiteral("admin:") + path)));
            QTRY_VERIFY(data.count() > 0);
            slave->suspend();
            // Long enough for the worker to fill what the link holds.
            QTest::qWait(200);
        } else if (!path.isEmpty()) {
            slave->send(CMD_GET, packUrl(QUrl(QStringLiteral("admin:") + path)));
        }

        if (killFirst) {
            // kill() drops one reference, and the owning pointer drops another later. The count
            // goes from 1 to 2 here, to 1 in kill() and to 0 in reset(); without the extra one,
            // isAlive() below would touch a deleted handle.
            slave->ref();
            slave->kill();
            QVERIFY(!slave->isAlive());
            if (path == QLatin1String("/spin")) {
                // The worker notices the kill and leaves its loop on its own.
                QTRY_VERIFY(thread->isFinished());
            }
        }
        // A deadlock between the handle and its thread would block this call for good, out of
        // reach of the QTRY macros, so a watchdog thread ends the process after 30 seconds.
        SlaveTest::runBounded("deleting a worker-thread handle", 30, [&slave]() {
            slave.reset();
        });
        QVERIFY(!thread);
    }

    void threadSwitch_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("warns");

        // A marker for "variable not set", needed because the empty string is a value of its own
        // and has its own row.
        const QByteArray unset("<unset>");
        const QString threads = QStringLiteral("threads");
        const QString plain = QStringLiteral("plain");
        const QString inThread = QStringLiteral("thread");
        const QString inProcess = QStringLiteral("process");
        QTest::newRow("unset, file") << unset << QStringLiteral("file") << threads << inThread << false;
        QTest::newRow("unset, admin") << unset << QStringLiteral("admin") << threads << inThread << false;
        // Protocols other than "file" and "admin" stay in a process whatever the variable holds,
        // although this folder offers a factory.
        QTest::newRow("unset, other") << unset << QStringLiteral("vtslave") << threads << inProcess << false;
        // The exact value "0" moves "file" into a process. "00" and the empty string do not count
        // as "0", as their rows show.
        QTest::newRow("0, file") << QByteArray("0") << QStringLiteral("file") << threads << inProcess << false;
        // "admin" ignores the variable and stays on a thread even with "0".
        QTest::newRow("0, admin") << QByteArray("0") << QStringLiteral("admin") << threads << inThread << false;
        QTest::newRow("0, other") << QByteArray("0") << QStringLiteral("vtslave") << threads << inProcess << false;
        QTest::newRow("1, file") << QByteArray("1") << QStringLiteral("file") << threads << inThread << false;
        QTest::newRow("00, file") << QByteArray("00") << QStringLiteral("file") << threads << inThread << false;
        QTest::newRow("empty, file") << QByteArray("") << QStringLiteral("file") << threads << inThread << false;
        QTest::newRow("1, admin") << QByteArray("1") << QStringLiteral("admin") << threads << inThread << false;
        QTest::newRow("1, other") << QByteArray("1") << QStringLiteral("vtslave") << threads << inProcess << false;
        // A plug-in without factory runs in a process, with a warning when a thread was wanted.
        QTest::newRow("no factory, unset, file") << unset << QStringLiteral("file") << plain << inProcess << true;
        QTest::newRow("no factory, 0, admin") << QByteArray("0") << QStringLiteral("admin") << plain << inProcess << true;
        // No warning here: "0" already rules out a thread for "file", so the lack of a factory is
        // not a disappointment.
        QTest::newRow("no factory, 0, file") << QByteArray("0") << QStringLiteral("file") << plain << inProcess << false;
    }

    void threadSwitch()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, protocol);
        QFETCH(QString, folder);
        QFETCH(QString, where);
        QFETCH(bool, warns);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed first, so a value set in the environment of the test run does not leak into the
        // "unset" rows.
        env.remove(QStringLiteral("VESK_ENABLE_WORKER_THREADS"));
        if (variable != "<unset>") {
            env.insert(QStringLiteral("VESK_ENABLE_WORKER_THREADS"), QString::fromLatin1(variable));
        }
        child.setProcessEnvironment(env);
        // With the program name these arguments give argc 4, the count main() checks for.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(s_childSwitch), protocol, SlaveTest::pluginFolder(folder)});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        // Checked before the output, so a child that failed or crashed shows both of its streams
        // instead of a bare mismatch.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output + QLatin1Char('\n') + errors));
        QCOMPARE(output, where);
        const QString pluginFile = SlaveTest::pluginFolder(folder) + QStringLiteral("/brix5/vesk/vtplainplugin.so");
        // Compares in both directions: the warning has to appear in the rows that want it and be
        // absent from the others. The full plug-in path ties it to the folder under test.
        QCOMPARE(errors.contains(pluginFile + QStringLiteral(" doesn't implement WorkerFactory?")), warns);
    }
};

int main(int argc, char **argv)
{
    // Runs in both roles, ahead of the branch, so the child works in the same kind of test
    // environment as its parent.
    VeskTest::setupTestEnvironment();
    // The four arguments are the program, the switch, the protocol and the plug-in folder. This
    // comes before QTest::qExec(), which would not know the switch.
    if (argc == 4 && qstrcmp(argv[1], s_childSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return startWorkerAndReport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    tst_Slave tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_slave.moc"
