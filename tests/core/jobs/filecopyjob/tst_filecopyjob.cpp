/*
 * Runs copy and move jobs between local files and scripted workers, and checks which subjobs they
 * start, what the workers are told and what ends up on disk. A test sets up a temporary workspace,
 * usually writes a JSON script that tells the scripted workers how to answer, creates a job, and
 * runs the event loop until a result, a question or a condition arrives. Evidence comes from three
 * places: a recorder that watches subjobs being added to the job, the log the scripted workers
 * write, and the files in the workspace. Script, metadata, recorder and question handler have to
 * be in place before the event loop first runs, because the job starts its subjobs from there.
 */
#include "../scriptedjobfixture.h"

#include "askuseractioninterface.h"
#include "commands.h"
#include "filecopyjob.h"
#include "scriptedworker.h"
#include "silentaskuser.h"
#include "simplejob_p.h"
#include "transferjob.h"
#include "veskerror.h"
#include "vesktest.h"

#include "zcompositejob.h"
#include "zjobuidelegate.h"

#include <QChildEvent>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <sys/stat.h>

using namespace Vesk;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Milliseconds. It bounds the wait for a job's result, the QTRY polling, and the waitForKill step
// of a scripted worker.
constexpr int Timeout = 30000;

// Fills a buffer with a pattern that does not simply repeat every 256 bytes, so that lost, doubled
// or swapped blocks change the comparison. The i / 251 term shifts the pattern by one every 251
// bytes: byte 0 is 0, while byte 256 is (7936 + 1) & 0xff = 1. The product i * 31 must fit an int,
// which limits size to about 69 million; the largest caller, with 41955385 bytes, reaches about
// 1.3 billion.
QByteArray payload(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 31 + i / 251) & 0xff);
    }
    return bytes;
}

// Replaces whatever the file held. Returns false when the file cannot be opened or takes fewer
// bytes than given. The local QFile closes on return, which flushes the bytes before a worker can
// look for them.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty, just like an empty file. Tests that
// care about the difference also ask QFile::exists.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a URL without a host, so remote("vesktest", "/d") equals the parsed string "vesktest:/d".
// The path needs its leading slash.
QUrl remote(const QString &protocol, const QString &path)
{
    QUrl url;
    url.setScheme(protocol);
    url.setPath(path);
    return url;
}

// Narrows a rule to one path. The rule is taken by value, so the caller's object stays as it was;
// a path already in it is replaced.
QJsonObject onPath(QJsonObject rule, const QString &path)
{
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// Narrows a rule to commands that carry this metadata entry. The whole "metaData" object is
// replaced, so a second call on the same rule drops the first key instead of adding to it.
QJsonObject withMetaData(QJsonObject rule, const QString &key, const QString &value)
{
    rule.insert(QStringLiteral("metaData"), QJsonObject{{key, value}});
    return rule;
}

QJsonObject step(const QString &action, const QJsonObject &arguments = QJsonObject())
{
    return SW::step(action, arguments);
}

QJsonObject dataFromFile(const QString &path)
{
    return step(QStringLiteral("data"), {{QStringLiteral("file"), path}});
}

QJsonObject receiveInto(const QString &path)
{
    return step(QStringLiteral("receiveData"), {{QStringLiteral("file"), path}});
}

// A get announces its type before its data.
QJsonObject mime()
{
    return SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("application/octet-stream")}});
}

// Makes a writer ask whether it may continue at this offset. The worker's log then holds a
// canResume event with the offset and the answer it got, which resumeQuestion reads back.
QJsonObject offerResume(qint64 offset)
{
    return step(QStringLiteral("canResume"), {{QStringLiteral("offset"), offset}});
}

// A command without a name here comes out as its number, so an unexpected subjob shows up in a
// failed list comparison instead of vanishing from it.
QString commandName(int command)
{
    switch (command) {
    case CMD_RENAME:
        return QStringLiteral("rename");
    case CMD_COPY:
        return QStringLiteral("copy");
    case CMD_GET:
        return QStringLiteral("get");
    case CMD_PUT:
        return QStringLiteral("put");
    case CMD_DEL:
        return QStringLiteral("del");
    case CMD_CHMOD:
        return QStringLiteral("chmod");
    default:
        return QString::number(command);
    }
}

/**
 * Records the subjobs of a copy job as they are added ("rename file",
 * "put vesktest", ...): the command and the protocol of the worker.
 */
class SubjobRecorder : public QObject
{
public:
    // Sees the children added from now on, so create it before the event loop runs and the job
    // adds its first subjob. Qt drops the filter by itself when the recorder is destroyed.
    explicit SubjobRecorder(ZJob *job)
    {
        job->installEventFilter(this);
    }

    QStringList steps;
    // What each subjob answers a worker that asks for elevated privileges.
    QList<int> privilegeAnswers;
    // Guarded pointers, since a subjob may be deleted once it has ended while its entry stays in
    // the list as null.
    QList<QPointer<SimpleJob>> jobs;
    // The arguments of the first subjob of each command, kept beyond the subjob's life.
    QHash<int, QByteArray> arguments;

    // Returns the earliest added subjob with this command that still exists, or null when there
    // was none or it is gone. The result is a plain pointer: use it before the event loop runs
    // again.
    SimpleJob *find(int command) const
    {
        for (const QPointer<SimpleJob> &job : jobs) {
            if (job && SimpleJobPrivate::get(job)->m_command == command) {
                return job;
            }
        }
        return nullptr;
    }

protected:
    // Qt delivers ChildAdded synchronously while the parent is being set. The cast to SimpleJob
    // succeeds only for a child that is already fully constructed, so a subjob handed its parent
    // in the QObject constructor would be missed here. Returning false lets the event go on to the
    // job.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto *job = qobject_cast<SimpleJob *>(static_cast<QChildEvent *>(event)->child())) {
                SimpleJobPrivate *d = SimpleJobPrivate::get(job);
                // The scheme is that of the URL the subjob's worker serves, which need not be the
                // source: a copy from a local file to "vtcopy:/remote/dest" is recorded as "copy
                // vtcopy".
                steps << commandName(d->m_command) + QLatin1Char(' ') + d->m_url.scheme();
                // The packed answer begins with a qint32 status, and that is all that is read
                // here. The variable's type has to keep that width, or the value would come out
                // wrong.
                QDataStream answer(d->privilegeOperationData());
                qint32 status = 0;
                answer >> status;
                privilegeAnswers << status;
                jobs << job;
                // Keeps the first occurrence; a later subjob with the same command does not
                // overwrite it.
                if (!arguments.contains(d->m_command)) {
                    arguments.insert(d->m_command, d->m_packedArgs);
                }
            }
        }
        return false;
    }
};

/** A handler that records each resume question and answers when told. */
class AskUser : public VeskTest::SilentAskUser
{
public:
    using SilentAskUser::SilentAskUser;

    // The member order matters, because askUserRename fills this with a braced list. The job
    // pointer identifies who asked and is what answer() needs to address the reply.
    struct Question {
        ZJob *job;
        QUrl source;
        QUrl destination;
        RenameDialog_Options options;
        quint64 sourceSize;
        quint64 destinationSize;
    };
    QList<Question> questions;
    // When set, every question gets this answer on the next turn of the event loop.
    std::optional<RenameDialog_Result> autoAnswer;

    // Emits the result signal with the asking job as its address and an empty new URL, since no
    // test picks another name. Receivers connected directly run before this returns, so a test may
    // look for their effects right after the call, as suspendAndResume does.
    void answer(ZJob *job, RenameDialog_Result result)
    {
        Q_EMIT askUserRenameResult(result, QUrl(), job);
    }

    // Keeps the values the tests compare and drops the caption and the four dates. Without
    // autoAnswer the question stays open until a test calls answer(), which lets a test hold a job
    // at this point.
    void askUserRename(ZJob *job,
                       const QString &,
                       const QUrl &source,
                       const QUrl &destination,
                       RenameDialog_Options options,
                       quint64 sourceSize,
                       quint64 destinationSize,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &) override
    {
        questions.append({job, source, destination, options, sourceSize, destinationSize});
        if (autoAnswer) {
            // The answer is copied now, so changing autoAnswer afterwards does not alter a reply
            // already under way.
            const RenameDialog_Result result = *autoAnswer;
            // Answering from inside this call would reach the job while it is still busy asking.
            // With the handler as context object, the timer's lambda is dropped if the handler is
            // destroyed first.
            QTimer::singleShot(0, this, [this, job, result]() {
                answer(job, result);
            });
        }
    }
};

// Call this before the event loop runs, so that the handler is there by the time a writer offers
// to resume. The returned pointer lets a test set autoAnswer beforehand or inspect the recorded
// questions later.
AskUser *giveHandler(ZJob *job)
{
    auto *delegate = new ZJobUiDelegate;
    auto *handler = new AskUser(delegate);
    job->setUiDelegate(delegate);
    return handler;
}

/** A composite whose UI delegate serves every subjob that has none. */
class SharedParent : public ZCompositeJob
{
public:
    // Empty on purpose: the copy jobs added to this parent run without being started by it, and
    // the parent serves only to group them under one delegate.
    void start() override
    {
    }
    using ZCompositeJob::addSubjob;
    // The copy jobs report here; this parent does not end with them.
    void slotResult(ZJob *job) override
    {
        removeSubjob(job);
    }
};

/** One test's files and its worker script and log. */
class Workspace
{
public:
    // Every test asserts this first, because the script, the log and the test files all live in
    // the temporary folder.
    bool isValid() const
    {
        return m_dir.isValid();
    }
    // Builds the name without creating or checking anything, so it also serves for files that must
    // not exist.
    QString path(const QString &name) const
    {
        return m_dir.filePath(name);
    }
    QUrl fileUrl(const QString &name) const
    {
        return QUrl::fromLocalFile(path(name));
    }
    QString scriptPath() const
    {
        return path(QStringLiteral("script.json"));
    }
    QString logPath() const
    {
        return path(QStringLiteral("log.jsonl"));
    }
    // Write the script before the job runs, since the workers look it up through the metadata set
    // by attach(). Where two rules fit the same command, the tests list the narrower one first.
    bool script(const QJsonArray &rules) const
    {
        return SW::writeScript(scriptPath(), rules);
    }
    // The job's metadata tells the scripted workers where to find their script and where to log.
    // It has to be added before the job starts its first subjob.
    void attach(Vesk::Job *job) const
    {
        job->addMetaData(SW::scriptKey(), scriptPath());
        job->addMetaData(SW::logKey(), logPath());
    }
    // Reads the log file afresh on every call, so commands() and events() can be polled from the
    // QTRY macros while a worker is still writing.
    QList<QJsonObject> log() const
    {
        return SW::readLog(logPath());
    }
    // Gives the logged commands called name, or all of them without an argument. Only scripted
    // workers write this log: a deletion by the "file" worker does not appear here and has to be
    // looked for in SubjobRecorder::steps.
    QList<QJsonObject> commands(const QString &name = QString()) const
    {
        QList<QJsonObject> result;
        const QList<QJsonObject> all = SW::commands(log());
        for (const QJsonObject &line : all) {
            if (name.isEmpty() || line.value(QLatin1String("command")).toString() == name) {
                result.append(line);
            }
        }
        return result;
    }
    QStringList commandNames() const
    {
        QStringList names;
        const QList<QJsonObject> all = commands();
        for (const QJsonObject &line : all) {
            names << line.value(QLatin1String("command")).toString();
        }
        return names;
    }
    // Gives the log lines for things that happened within a command, such as "canResume" or
    // "killed", as opposed to the commands themselves.
    QList<QJsonObject> events(const QString &name) const
    {
        return SW::events(log(), name);
    }

private:
    // The folder is removed with the workspace at the end of the test, so a worker process still
    // using it has to be waited for first.
    QTemporaryDir m_dir;
};

/** Runs @p job, kept alive afterwards, to its result; false on a timeout or a second result. */
bool finish(ZJob *job)
{
    return VeskTest::waitForResult(job, Timeout);
}

// Turns off automatic deletion so that a test can read the job's error after its result; in return
// the test deletes the job itself. Call it right after creating the job, before the event loop
// runs. The same pointer is returned so that the call can wrap file_copy() or file_move().
FileCopyJob *prepared(FileCopyJob *job, const Workspace &space)
{
    job->setAutoDelete(false);
    space.attach(job);
    return job;
}
}

// Slots ending in _data supply the rows for the slot of the same name. Each test makes its own
// Workspace, so no test depends on files or logs left by another.
class tst_FileCopyJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void paths_data();
    void paths();
    void commandArguments();
    void privilegeEscalationOfSubjobs_data();
    void privilegeEscalationOfSubjobs();

    void resumeQuestion_data();
    void resumeQuestion();
    void resumeLocal_data();
    void resumeLocal();
    void answerOfAnotherJobIsIgnored();

    void existingDestination_data();
    void existingDestination();
    void errors_data();
    void errors();
    void moveWaitsForTheWholeSource();
    void writerEndingEarlyFails_data();
    void writerEndingEarlyFails();
    void killInTheMiddle_data();
    void killInTheMiddle();

    void largePumpKeepsTheData();
    void percentOnlyRises();
    void suspendAndResume();
    void pumpReportsMimeType();
};

void tst_FileCopyJob::initTestCase()
{
    // The "file" worker on a thread and the scripted ones in processes:
    // both kinds of worker take part in one job.
    qunsetenv("VESK_ENABLE_WORKER_THREADS");
}

// The way the job takes for each pair of protocol capabilities, on real
// files where the "file" worker takes part. "vtcopy" copies from and to
// local files, "vtrename" renames from and to them, "vesktest" does
// neither; the scripted workers rename and copy "/remote/src" and the
// local source, and refuse everything else.
void tst_FileCopyJob::paths_data()
{
    // Permissions of -1 mean that none are asked for. workerCommands lists what the scripted
    // workers logged, so steps done by the "file" worker are missing from it. sourceRemains speaks
    // of the local file "src" even when the source is remote: a scripted deletion removes nothing.
    // arrivesIn names the workspace file that must hold the copied bytes, and is empty where a
    // scripted worker merely claims success.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QStringList>("subjobs");
    QTest::addColumn<QStringList>("workerCommands");
    QTest::addColumn<bool>("sourceRemains");
    QTest::addColumn<QString>("arrivesIn");

    const QStringList none;
    using L = QStringList;
    // "local:NAME" is a file of the workspace.
    QTest::newRow("move on the file worker") << "local:src" << "local:dest" << true << -1 << L{"rename file"} << none << false << "dest";
    // A rename command carries no permissions, so asking for 0604 takes a second subjob after it.
    QTest::newRow("move on the file worker, then chmod")
        << "local:src" << "local:dest" << true << 0604 << L{"rename file", "chmod file"} << none << false << "dest";
    QTest::newRow("copy on the file worker") << "local:src" << "local:dest" << false << -1 << L{"copy file"} << none << true << "dest";
    // The scripted rename reports success without touching any file, which is why the local source
    // remains here.
    QTest::newRow("move to a protocol renaming from files")
        << "local:src" << "vtrename:/remote/dest" << true << -1 << L{"rename vtrename"} << L{"rename"} << true << "";
    QTest::newRow("move from a protocol renaming to files")
        << "vtrename:/remote/src" << "local:dest" << true << -1 << L{"rename vtrename"} << L{"rename"} << true << "";
    // Renaming would take the source away, so a copy cannot use that capability and falls back to
    // the pump. There the put is added before the get.
    QTest::newRow("copy to a protocol renaming from files pumps")
        << "local:src" << "vtrename:/remote/dest" << false << -1 << L{"put vtrename", "get file"} << L{"put"} << true << "received";
    QTest::newRow("copy to a protocol copying from files")
        << "local:src" << "vtcopy:/remote/dest" << false << -1 << L{"copy vtcopy"} << L{"copy"} << true << "";
    QTest::newRow("copy from a protocol copying to files")
        << "vtcopy:/remote/src" << "local:dest" << false << -1 << L{"copy vtcopy"} << L{"copy"} << true << "";
    // The destination's worker does the copying, but the source belongs to the "file" worker,
    // which really deletes it; hence sourceRemains is false.
    QTest::newRow("move to a protocol copying from files deletes the source")
        << "local:src" << "vtcopy:/remote/dest" << true << -1 << L{"copy vtcopy", "del file"} << L{"copy"} << false << "";
    QTest::newRow("move to a plain protocol pumps, then deletes")
        << "local:src" << "vesktest:/remote/dest" << true << -1 << L{"put vesktest", "get file", "del file"} << L{"put"} << false << "received";
    // "/remote/plain" has no rename or copy rule in the script, so this source can only be read
    // with a get.
    QTest::newRow("copy from a plain protocol pumps")
        << "vesktest:/remote/plain" << "local:dest" << false << -1 << L{"put file", "get vesktest"} << L{"get"} << true << "dest";
    QTest::newRow("move from a plain protocol pumps, then deletes")
        << "vesktest:/remote/plain" << "local:dest" << true << -1 << L{"put file", "get vesktest", "del vesktest"} << L{"get", "del"} << true << "dest";
    // With both ends on one protocol the job tries that worker's own copy first. The script has no
    // copy rule for "/remote/plain", so the attempt is refused and logged before the pump starts.
    QTest::newRow("copy on one worker without copy support pumps")
        << "vesktest:/remote/plain" << "vesktest:/remote/dest" << false << -1 << L{"copy vesktest", "put vesktest", "get vesktest"}
        << L{"copy", "put", "get"} << true << "received";
    // The longest chain: rename refused, copy refused, then pump and deletion. The 0600 is not
    // checked on disk, as the data lands in "received", a file written by the script.
    QTest::newRow("move on one worker without rename or copy support")
        << "vesktest:/remote/plain" << "vesktest:/remote/dest" << true << 0600
        << L{"rename vesktest", "copy vesktest", "put vesktest", "get vesktest", "del vesktest"} << L{"rename", "copy", "put", "get", "del"} << true
        << "received";
}

void tst_FileCopyJob::paths()
{
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(bool, move);
    QFETCH(int, permissions);
    QFETCH(QStringList, subjobs);
    QFETCH(QStringList, workerCommands);
    QFETCH(bool, sourceRemains);
    QFETCH(QString, arrivesIn);

    Workspace space;
    QVERIFY(space.isValid());
    const QByteArray bytes = payload(70000);
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    const QString localSource = space.path(QStringLiteral("src"));
    // The rename and copy rules name two paths, so the same commands on "/remote/plain" are
    // refused. Get, put and del have no path and answer for any. The scripted get sends the
    // contents of the local source, so one byte array serves as the expected result in either
    // direction.
    QVERIFY(space.script({
        onPath(SW::rule(QStringLiteral("rename")), localSource),
        onPath(SW::rule(QStringLiteral("rename")), QStringLiteral("/remote/src")),
        onPath(SW::rule(QStringLiteral("copy")), localSource),
        onPath(SW::rule(QStringLiteral("copy")), QStringLiteral("/remote/src")),
        SW::rule(QStringLiteral("get"), {mime(), dataFromFile(localSource)}),
        SW::rule(QStringLiteral("put"), {receiveInto(space.path(QStringLiteral("received")))}),
        SW::rule(QStringLiteral("del")),
    }));

    // Strips the six characters of "local:", so "local:src" becomes the file URL of "src" in the
    // workspace. Other strings are parsed as URLs unchanged.
    const auto urlOf = [&space](const QString &spec) {
        return spec.startsWith(QLatin1String("local:")) ? space.fileUrl(spec.mid(6)) : QUrl(spec);
    };
    FileCopyJob *job = prepared(move ? file_move(urlOf(source), urlOf(dest), permissions, HideProgress)
                                     : file_copy(urlOf(source), urlOf(dest), permissions, HideProgress),
                                space);
    SubjobRecorder recorder(job);
    // Nothing follows the copies a tree copy makes, so they describe
    // nothing; a job somebody follows still says what it does, once.
    QSignalSpy described(job, &ZJob::description);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(recorder.steps, subjobs);
    QCOMPARE(space.commandNames(), workerCommands);
    // Falling back from one way to another must not announce the job again, even in the row that
    // goes through five subjobs.
    QCOMPARE(described.count(), 1);
    QCOMPARE(described.at(0).at(1).toString(), move ? QStringLiteral("Moving") : QStringLiteral("Copying"));
    using Field = QPair<QString, QString>;
    // Argument 2 is the first label and value pair. A local source is shown as a plain path, a
    // remote one as its URL.
    QCOMPARE(described.at(0).at(2).value<Field>().second, urlOf(source).toDisplayString(QUrl::PreferLocalFile));
    QCOMPARE(QFile::exists(localSource), sourceRemains);
    if (!arrivesIn.isEmpty()) {
        QCOMPARE(readBytes(space.path(arrivesIn)), bytes);
    }
    // Only a file written by the "file" worker has the requested mode. A regular file with mode
    // 0604 has an st_mode of 0100604; masking with 07777 drops the file type and leaves 0604.
    if (permissions != -1 && arrivesIn == QLatin1String("dest")) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(space.path(arrivesIn)).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), permissions);
    }
    delete job;
}

// Every subjob answers a worker's privilege request as the copy job
// would: the chmod after a rename and the deletion of a moved source too,
// which are not run on behalf of the copy job.
void tst_FileCopyJob::privilegeEscalationOfSubjobs_data()
{
    QTest::addColumn<QString>("dest");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QStringList>("subjobs");
    QTest::addColumn<bool>("allowed");

    using L = QStringList;
    // Three ways of moving, once with escalation allowed and once without, make six rows. They
    // cover the two follow-up subjobs, chmod and del, as well as the main ones.
    for (const bool allowed : {true, false}) {
        const char *const escalation = allowed ? "escalation allowed" : "NoPrivilegeEscalation";
        QTest::addRow("rename, then chmod, %s", escalation) << "local:dest" << 0604 << L{"rename file", "chmod file"} << allowed;
        QTest::addRow("copy, then delete, %s", escalation) << "vtcopy:/remote/dest" << -1 << L{"copy vtcopy", "del file"} << allowed;
        QTest::addRow("pump, then delete, %s", escalation) << "vesktest:/remote/dest" << -1 << L{"put vesktest", "get file", "del file"} << allowed;
    }
}

void tst_FileCopyJob::privilegeEscalationOfSubjobs()
{
    QFETCH(QString, dest);
    QFETCH(int, permissions);
    QFETCH(QStringList, subjobs);
    QFETCH(bool, allowed);

    Workspace space;
    QVERIFY(space.isValid());
    const QString localSource = space.path(QStringLiteral("src"));
    QVERIFY(writeBytes(localSource, "abc"));
    // The rows run copy on "vtcopy" and put on "vesktest". Rename, chmod, get and del go to the
    // "file" worker, which needs no rules.
    QVERIFY(space.script({
        onPath(SW::rule(QStringLiteral("copy")), localSource),
        SW::rule(QStringLiteral("put"), {receiveInto(QString())}),
    }));
    const QUrl destination = dest.startsWith(QLatin1String("local:")) ? space.fileUrl(dest.mid(6)) : QUrl(dest);
    const JobFlags flags = allowed ? JobFlags(HideProgress) : (HideProgress | NoPrivilegeEscalation);
    FileCopyJob *job = prepared(file_move(space.fileUrl(QStringLiteral("src")), destination, permissions, flags), space);
    SubjobRecorder recorder(job);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(recorder.steps, subjobs);
    const int expected = allowed ? OperationAllowed : OperationNotAllowed;
    // The sizes are compared first, both to keep the index below in range and to make sure that no
    // subjob went without an answer.
    QCOMPARE(recorder.privilegeAnswers.size(), subjobs.size());
    for (int i = 0; i < subjobs.size(); ++i) {
        QCOMPARE(recorder.privilegeAnswers.at(i), expected);
    }
    delete job;
}

// What the rename, copy and put commands carry: permissions, the
// overwrite byte (the flag's value 4) and the modification time.
void tst_FileCopyJob::commandArguments()
{
    Workspace space;
    QVERIFY(space.isValid());
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), "abc"));
    // The three blocks below share one workspace and one log. Each looks up a different command,
    // so value(0) is the line its own job produced.
    QVERIFY(space.script({SW::rule(QStringLiteral("copy")),
                          onPath(SW::rule(QStringLiteral("put"), {receiveInto(QString())}), QStringLiteral("/remote/put")),
                          SW::rule(QStringLiteral("rename"))}));
    // The job passes this time to the worker as the metadata entry "modified", in ISO form:
    // "2021-03-04T05:06:07Z".
    const QDateTime mtime = QDateTime::fromString(QStringLiteral("2021-03-04T05:06:07Z"), Qt::ISODate);

    {
        FileCopyJob *job = prepared(file_copy(space.fileUrl(QStringLiteral("src")), remote(QStringLiteral("vtcopy"), QStringLiteral("/d")), 0640, Overwrite | HideProgress), space);
        job->setModificationTime(mtime);
        SubjobRecorder recorder(job);
        QVERIFY(finish(job));
        QCOMPARE(job->error(), 0);
        const QByteArray packed = recorder.arguments.value(CMD_COPY);
        QDataStream stream(packed);
        QUrl from, to;
        qint32 permissions = 0;
        qint8 overwrite = 0;
        // The order and the integer widths must mirror how the copy command packs its arguments. A
        // wider or narrower type would shift every value after it.
        stream >> from >> to >> permissions >> overwrite;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(from, space.fileUrl(QStringLiteral("src")));
        QCOMPARE(to, remote(QStringLiteral("vtcopy"), QStringLiteral("/d")));
        QCOMPARE(permissions, 0640);
        QCOMPARE(overwrite, qint8(4));
        const QJsonObject copy = space.commands(QStringLiteral("copy")).value(0);
        QCOMPARE(copy.value(QLatin1String("permissions")).toInt(), 0640);
        // Tested as a bit, because the flags may carry others beside it.
        QVERIFY(copy.value(QLatin1String("flags")).toInt() & Overwrite);
        QCOMPARE(copy.value(QLatin1String("metaData")).toObject().value(QLatin1String("modified")).toString(), mtime.toString(Qt::ISODate));
        delete job;
    }
    {
        // The scripted rename leaves "src" where it is, and the last block still needs that file
        // as its source.
        FileCopyJob *job = prepared(file_move(space.fileUrl(QStringLiteral("src")), remote(QStringLiteral("vtrename"), QStringLiteral("/d")), -1, HideProgress), space);
        job->setModificationTime(mtime);
        SubjobRecorder recorder(job);
        QVERIFY(finish(job));
        QCOMPARE(job->error(), 0);
        QDataStream stream(recorder.arguments.value(CMD_RENAME));
        QUrl from, to;
        // Starts at 1, so the 0 compared below was read from the stream and is not just the
        // initial value.
        qint8 overwrite = 1;
        stream >> from >> to >> overwrite;
        QCOMPARE(overwrite, qint8(0));
        const QJsonObject rename = space.commands(QStringLiteral("rename")).value(0);
        QCOMPARE(rename.value(QLatin1String("metaData")).toObject().value(QLatin1String("modified")).toString(), mtime.toString(Qt::ISODate));
        delete job;
    }
    {
        // The put rule makes no resume offer, so nothing is asked; this shows that the Resume flag
        // reaches the worker's put command even so.
        FileCopyJob *job = prepared(file_copy(space.fileUrl(QStringLiteral("src")), remote(QStringLiteral("vesktest"), QStringLiteral("/remote/put")), 0600, Resume | HideProgress), space);
        job->setModificationTime(mtime);
        QVERIFY(finish(job));
        QCOMPARE(job->error(), 0);
        const QJsonObject put = space.commands(QStringLiteral("put")).value(0);
        QCOMPARE(put.value(QLatin1String("permissions")).toInt(), 0600);
        QVERIFY(put.value(QLatin1String("flags")).toInt() & Resume);
        QCOMPARE(put.value(QLatin1String("metaData")).toObject().value(QLatin1String("modified")).toString(), mtime.toString(Qt::ISODate));
        delete job;
    }
}

// The pump to a destination whose worker offers to resume at 500 bytes,
// both sides scripted, so that the offer, the question and what each
// worker is told are all visible.
void tst_FileCopyJob::resumeQuestion_data()
{
    // rangeStart is what the get must carry, empty for none. writerResumes is the answer the
    // writer must receive to its offer. In a row with an error nothing is read, so those two are
    // not checked.
    QTest::addColumn<int>("answer"); // -1: no handler
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("readerConfirms");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("rangeStart");
    QTest::addColumn<bool>("writerResumes");
    QTest::addColumn<int>("error");

    // The get asks for data from 500, the reader confirms it, the writer is told yes, and 1500
    // bytes arrive.
    QTest::newRow("resume") << int(AnswerResume) << 0 << true << true << "500" << true << 0;
    // The get still asks for 500, but without the reader's confirmation the writer must be told
    // no, or it would append data that begins elsewhere. The script sends its 1500 bytes all the
    // same, so the size checked is 1500 here too.
    QTest::newRow("resume, reader cannot start there") << int(AnswerResume) << 0 << false << true << "500" << false << 0;
    QTest::newRow("overwrite") << int(AnswerOverwrite) << 0 << true << true << "" << false << 0;
    QTest::newRow("cancel") << int(AnswerCancel) << 0 << true << true << "" << false << int(ERR_USER_CANCELED);
    // Without anyone to ask, what lies there may be an unrelated transfer's:
    // only a caller that asked for resuming continues it.
    QTest::newRow("no handler starts over") << -1 << 0 << true << false << "" << false << 0;
    QTest::newRow("no handler, Resume flag resumes") << -1 << int(Resume) << true << false << "500" << true << 0;
    // A handler is present and would answer "resume", which shows that the flag settles the matter
    // before the handler is reached.
    QTest::newRow("Overwrite flag asks nothing") << int(AnswerResume) << int(Overwrite) << true << false << "" << false << 0;
}

void tst_FileCopyJob::resumeQuestion()
{
    QFETCH(int, answer);
    QFETCH(int, flags);
    QFETCH(bool, readerConfirms);
    QFETCH(bool, asked);
    QFETCH(QString, rangeStart);
    QFETCH(bool, writerResumes);
    QFETCH(int, error);

    Workspace space;
    QVERIFY(space.isValid());
    // Built from back to front: the data first, then the optional confirmation before it, then the
    // type before both. The reader thus confirms the offset before it sends any byte.
    QJsonArray confirmedRead{step(QStringLiteral("data"), {{QStringLiteral("size"), 1500}, {QStringLiteral("fill"), QStringLiteral("r")}})};
    if (readerConfirms) {
        confirmedRead.prepend(step(QStringLiteral("canResume")));
    }
    confirmedRead.prepend(mime());
    // The first get rule fits only a request that starts at 500; the second serves a read from the
    // beginning. They differ in size, 1500 against 2000 bytes, so the received file tells which
    // one ran.
    QVERIFY(space.script({
        withMetaData(SW::rule(QStringLiteral("get"), confirmedRead), QStringLiteral("range-start"), QStringLiteral("500")),
        SW::rule(QStringLiteral("get"), {mime(), step(QStringLiteral("data"), {{QStringLiteral("size"), 2000}, {QStringLiteral("fill"), QStringLiteral("w")}})}),
        SW::rule(QStringLiteral("put"), {offerResume(500), receiveInto(space.path(QStringLiteral("received")))}),
    }));

    FileCopyJob *job = prepared(file_copy(remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")),
                                          remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")),
                                          -1,
                                          JobFlags(flags) | HideProgress),
                                space);
    // The question is asked before any get has started, so the size it shows for the source can
    // come only from here.
    job->setSourceSize(2000);
    QCOMPARE(job->totalAmount(ZJob::Bytes), qulonglong(2000));
    AskUser *handler = answer >= 0 ? giveHandler(job) : nullptr;
    if (handler) {
        handler->autoAnswer = RenameDialog_Result(answer);
    }
    QVERIFY(finish(job));
    QCOMPARE(job->error(), error);

    if (handler) {
        QCOMPARE(handler->questions.size(), asked ? 1 : 0);
        if (asked) {
            const AskUser::Question &question = handler->questions.first();
            QCOMPARE(question.job, job);
            QCOMPARE(int(question.options), 0x51);
            QCOMPARE(question.sourceSize, quint64(2000));
            // The size shown for the destination is the offset the writer offered, as that is how
            // much is already there.
            QCOMPARE(question.destinationSize, quint64(500));
            QCOMPARE(question.source, remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")));
            QCOMPARE(question.destination, remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")));
        }
    }

    const QList<QJsonObject> gets = space.commands(QStringLiteral("get"));
    if (error) {
        // Cancelling the question ends the job before a reader is started.
        QVERIFY(gets.isEmpty());
        // The writer, killed while waiting for its answer, goes on with its
        // script; let it finish before its folder goes.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(space.path(QStringLiteral("received"))), Timeout);
        delete job;
        return;
    }
    QCOMPARE(gets.size(), 1);
    const QJsonObject getMetaData = gets.first().value(QLatin1String("metaData")).toObject();
    // An absent key reads as an empty string, so the rows with an empty rangeStart demand that no
    // offset was sent.
    QCOMPARE(getMetaData.value(QLatin1String("range-start")).toString(), rangeStart);
    // These two entries belong on the get whether or not it resumes.
    QCOMPARE(getMetaData.value(QLatin1String("errorPage")).toString(), QStringLiteral("false"));
    QCOMPARE(getMetaData.value(QLatin1String("AllowCompressedPage")).toString(), QStringLiteral("false"));

    const QList<QJsonObject> offers = space.events(QStringLiteral("canResume"));
    QCOMPARE(offers.size(), 1);
    QCOMPARE(offers.first().value(QLatin1String("offset")).toInt(), 500);
    // Logged by the writer itself, so this is what the worker was really told and not just what
    // the job decided.
    QCOMPARE(offers.first().value(QLatin1String("answer")).toBool(), writerResumes);
    // A full read gives 2000 bytes; one starting at 500 leaves 2000 - 500 = 1500.
    QCOMPARE(readBytes(space.path(QStringLiteral("received"))).size(), rangeStart.isEmpty() ? 2000 : 1500);
    delete job;
}

// Resuming real partial files: the "file" worker offers the size of
// "dest.part" for the direct copy, and for the pump from a scripted
// source, whose get confirms the offset and sends the rest.
void tst_FileCopyJob::resumeLocal_data()
{
    QTest::addColumn<bool>("pump");
    QTest::addColumn<int>("answer"); // -1: no handler
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<int>("error");

    // The same six cases for both ways give twelve rows, as the user must see no difference
    // between them.
    for (bool pump : {false, true}) {
        const char *way = pump ? "pump" : "direct copy";
        QTest::addRow("%s: resume", way) << pump << int(AnswerResume) << 0 << true << true << 0;
        QTest::addRow("%s: overwrite", way) << pump << int(AnswerOverwrite) << 0 << true << false << 0;
        QTest::addRow("%s: cancel", way) << pump << int(AnswerCancel) << 0 << true << false << int(ERR_USER_CANCELED);
        QTest::addRow("%s: no handler starts over", way) << pump << -1 << 0 << false << false << 0;
        QTest::addRow("%s: no handler, Resume flag", way) << pump << -1 << int(Resume) << false << true << 0;
        QTest::addRow("%s: Overwrite flag", way) << pump << int(AnswerResume) << int(Overwrite) << false << false << 0;
    }
}

void tst_FileCopyJob::resumeLocal()
{
    QFETCH(bool, pump);
    QFETCH(int, answer);
    QFETCH(int, flags);
    QFETCH(bool, asked);
    QFETCH(bool, resumed);
    QFETCH(int, error);

    Workspace space;
    QVERIFY(space.isValid());
    const QByteArray bytes = payload(20000);
    const int partSize = 6000;
    // The part differs from the source, so that a resumed file shows it kept.
    const QByteArray part(partSize, 'P');
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    // What a reader sends when told to start at 6000: the last 14000 of the 20000 bytes.
    QVERIFY(writeBytes(space.path(QStringLiteral("tail")), bytes.mid(partSize)));
    QVERIFY(writeBytes(space.path(QStringLiteral("dest.part")), part));
    // The tail goes out only for a get that starts at exactly 6000; any other get receives the
    // whole source. A wrong offset therefore shows in the contents of "dest".
    QVERIFY(space.script({
        withMetaData(SW::rule(QStringLiteral("get"), {mime(), step(QStringLiteral("canResume")), dataFromFile(space.path(QStringLiteral("tail")))}),
                     QStringLiteral("range-start"),
                     QString::number(partSize)),
        SW::rule(QStringLiteral("get"), {mime(), dataFromFile(space.path(QStringLiteral("src")))}),
    }));

    const QUrl source = pump ? remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")) : space.fileUrl(QStringLiteral("src"));
    FileCopyJob *job = prepared(file_copy(source, space.fileUrl(QStringLiteral("dest")), -1, JobFlags(flags) | HideProgress), space);
    AskUser *handler = answer >= 0 ? giveHandler(job) : nullptr;
    if (handler) {
        handler->autoAnswer = RenameDialog_Result(answer);
    }
    SubjobRecorder recorder(job);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), error);
    // Makes sure that the row tests the way it names: a direct copy begins with the "file"
    // worker's copy, a pump with its put.
    QCOMPARE(recorder.steps.first(), pump ? QStringLiteral("put file") : QStringLiteral("copy file"));
    if (handler) {
        QCOMPARE(handler->questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(handler->questions.first().destinationSize, quint64(partSize));
        }
    }
    if (error) {
        // Nothing half-written takes the destination's name.
        QVERIFY(!QFile::exists(space.path(QStringLiteral("dest"))));
    } else {
        // A resumed file is 6000 times 'P' followed by the source from byte 6000 on. Otherwise the
        // old part must be gone and the file equal to the source throughout.
        QCOMPARE(readBytes(space.path(QStringLiteral("dest"))), resumed ? part + bytes.mid(partSize) : bytes);
        QVERIFY(!QFile::exists(space.path(QStringLiteral("dest.part"))));
    }
    delete job;
}

// One handler serves the questions of every job under a delegate; an
// answer for one job must not decide another's file.
void tst_FileCopyJob::answerOfAnotherJobIsIgnored()
{
    Workspace space;
    QVERIFY(space.isValid());
    const QByteArray bytes = payload(20000);
    const QByteArray part(6000, 'P');
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    QVERIFY(writeBytes(space.path(QStringLiteral("a.part")), part));
    QVERIFY(writeBytes(space.path(QStringLiteral("b.part")), part));

    SharedParent parent;
    // The parent lives on the stack, so it must not delete itself.
    parent.setAutoDelete(false);
    auto *delegate = new ZJobUiDelegate;
    auto *handler = new AskUser(delegate);
    parent.setUiDelegate(delegate);

    FileCopyJob *a = file_copy(space.fileUrl(QStringLiteral("src")), space.fileUrl(QStringLiteral("a")), -1, HideProgress);
    FileCopyJob *b = file_copy(space.fileUrl(QStringLiteral("src")), space.fileUrl(QStringLiteral("b")), -1, HideProgress);
    // These jobs keep their automatic deletion, unlike those made with prepared(). The spies
    // outlive them and record their results, so the job pointers are not followed once a job has
    // ended.
    QSignalSpy aDone(a, &ZJob::result);
    QSignalSpy bDone(b, &ZJob::result);
    QVERIFY(parent.addSubjob(a));
    QVERIFY(parent.addSubjob(b));

    // Both questions must be open before either is answered, or there would be no second job to
    // confuse. Either job may ask first, so the names are worked out from the recorded pointers.
    QTRY_COMPARE_WITH_TIMEOUT(handler->questions.size(), 2, Timeout);
    ZJob *first = handler->questions.at(0).job;
    ZJob *second = handler->questions.at(1).job;
    QVERIFY(first != second);
    const QString secondName = second == b ? QStringLiteral("b") : QStringLiteral("a");
    const QString firstName = second == b ? QStringLiteral("a") : QStringLiteral("b");

    // The later question is answered first. A job that took any answer as its own would now
    // overwrite the first file as well, which the checks on firstDone and firstName would show.
    handler->answer(second, AnswerOverwrite);
    QSignalSpy &secondDone = second == b ? bDone : aDone;
    QSignalSpy &firstDone = second == b ? aDone : bDone;
    QTRY_COMPARE_WITH_TIMEOUT(secondDone.count(), 1, Timeout);
    QCOMPARE(readBytes(space.path(secondName)), bytes);
    QCOMPARE(firstDone.count(), 0);
    QVERIFY(!QFile::exists(space.path(firstName)));

    // The first job must still be waiting and accept its own, different answer: its 6000 old bytes
    // stay in front.
    handler->answer(first, AnswerResume);
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.count(), 1, Timeout);
    QCOMPARE(readBytes(space.path(firstName)), part + bytes.mid(part.size()));
}

void tst_FileCopyJob::existingDestination_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("error");

    // Two sources, copy or move, with and without Overwrite: eight rows. The local source takes
    // the "file" worker's direct way, the scripted one the pump.
    for (const char *source : {"local", "vesktest"}) {
        for (bool move : {false, true}) {
            const char *verb = move ? "move" : "copy";
            QTest::addRow("%s from %s, no Overwrite", verb, source) << source << move << false << int(ERR_FILE_ALREADY_EXISTS);
            QTest::addRow("%s from %s, Overwrite", verb, source) << source << move << true << 0;
        }
    }
}

void tst_FileCopyJob::existingDestination()
{
    QFETCH(QString, source);
    QFETCH(bool, move);
    QFETCH(bool, overwrite);
    QFETCH(int, error);

    Workspace space;
    QVERIFY(space.isValid());
    const QByteArray bytes = payload(30000);
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    QVERIFY(writeBytes(space.path(QStringLiteral("dest")), "old contents"));
    // The scripted get sends the contents of "src", so both kinds of source must produce the same
    // destination.
    QVERIFY(space.script({SW::rule(QStringLiteral("get"), {mime(), dataFromFile(space.path(QStringLiteral("src")))}), SW::rule(QStringLiteral("del"))}));

    const bool local = source == QLatin1String("local");
    const QUrl from = local ? space.fileUrl(QStringLiteral("src")) : remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain"));
    const JobFlags flags = (overwrite ? Overwrite : DefaultFlags) | HideProgress;
    FileCopyJob *job = prepared(move ? file_move(from, space.fileUrl(QStringLiteral("dest")), -1, flags) : file_copy(from, space.fileUrl(QStringLiteral("dest")), -1, flags), space);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), error);
    if (error) {
        // The error text is the plain path of the destination, not its URL.
        QCOMPARE(job->errorText(), space.path(QStringLiteral("dest")));
        QCOMPARE(readBytes(space.path(QStringLiteral("dest"))), QByteArray("old contents"));
        QVERIFY(QFile::exists(space.path(QStringLiteral("src"))));
        // The put refused before asking for data: nothing was read.
        QVERIFY(space.commands(QStringLiteral("get")).isEmpty());
    } else {
        QCOMPARE(readBytes(space.path(QStringLiteral("dest"))), bytes);
        // "src" disappears only in a local move. For a scripted source it is merely where the
        // script takes its data from, and the deletion shows as one logged del instead.
        QCOMPARE(QFile::exists(space.path(QStringLiteral("src"))), !(move && local));
        QCOMPARE(space.commands(QStringLiteral("del")).size(), move && !local ? 1 : 0);
    }
    delete job;
}

// Failures of one side of the pump: the job takes the failing subjob's
// error, the other side is stopped, and a move keeps its source.
void tst_FileCopyJob::errors_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("missing local source") << "missing";
    QTest::newRow("put fails after asking for data") << "put";
    QTest::newRow("get fails in the middle") << "get";
}

void tst_FileCopyJob::errors()
{
    QFETCH(QString, scenario);

    Workspace space;
    QVERIFY(space.isValid());
    const QByteArray bytes = payload(50000);
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    QVERIFY(writeBytes(space.path(QStringLiteral("dest")), "old contents"));

    FileCopyJob *job = nullptr;
    int expected = 0;
    // No script is needed with both ends on the "file" worker. "src" and "dest" are not part of
    // this move, yet they exist so that the checks after the run hold for all scenarios.
    if (scenario == QLatin1String("missing")) {
        job = file_move(space.fileUrl(QStringLiteral("nothing")), space.fileUrl(QStringLiteral("new")), -1, HideProgress);
        expected = ERR_DOES_NOT_EXIST;
    } else if (scenario == QLatin1String("put")) {
        // The failing rule carries out its steps before it reports the error, so the put asks for
        // data once and then fails with the reader already involved.
        QVERIFY(space.script({SW::failingRule(QStringLiteral("put"), ERR_CANNOT_WRITE, QStringLiteral("/remote/dest"), {step(QStringLiteral("dataReq"))})}));
        job = file_move(space.fileUrl(QStringLiteral("src")), remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")), -1, HideProgress);
        expected = ERR_CANNOT_WRITE;
    } else {
        // The reader sends 40000 bytes in five chunks of 8000 and then fails. By then the writer
        // has data in hand, and the old "dest" must survive although Overwrite is set.
        QVERIFY(space.script({SW::failingRule(QStringLiteral("get"),
                                              ERR_CANNOT_READ,
                                              QStringLiteral("/remote/plain"),
                                              {mime(), step(QStringLiteral("data"), {{QStringLiteral("size"), 40000}, {QStringLiteral("chunk"), 8000}})}),
                              SW::rule(QStringLiteral("del"))}));
        job = file_move(remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")), space.fileUrl(QStringLiteral("dest")), -1, Overwrite | HideProgress);
        expected = ERR_CANNOT_READ;
    }
    prepared(job, space);
    SubjobRecorder recorder(job);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), expected);
    // Both the subjob list and the log are checked, because deletions by the "file" worker do not
    // reach the log.
    QVERIFY(!recorder.steps.contains(QStringLiteral("del file")));
    QVERIFY(!recorder.steps.contains(QStringLiteral("del vesktest")));
    QVERIFY(space.commands(QStringLiteral("del")).isEmpty());
    QCOMPARE(readBytes(space.path(QStringLiteral("src"))), bytes);
    QCOMPARE(readBytes(space.path(QStringLiteral("dest"))), QByteArray("old contents"));
    QVERIFY(!QFile::exists(space.path(QStringLiteral("new"))));
    if (scenario == QLatin1String("put")) {
        // The reader was started and then stopped with its partner.
        QCOMPARE(recorder.steps, (QStringList{QStringLiteral("put vesktest"), QStringLiteral("get file")}));
    }
    delete job;
}

// The writer may report success before the reader has ended; the source
// of a move goes only once both have succeeded, and stays when the reader
// fails after all.
void tst_FileCopyJob::moveWaitsForTheWholeSource()
{
    // The 300 ms pause before the reader's failure gives the writer time to report success while
    // the reader is still running. Without it the failure could arrive first, and the case under
    // test would not occur.
    Workspace space;
    QVERIFY(space.isValid());
    QVERIFY(space.script({
        SW::rule(QStringLiteral("put"), {receiveInto(QString())}),
        // The reader sends its end of data and fails only afterwards.
        SW::failingRule(QStringLiteral("get"),
                        ERR_CANNOT_READ,
                        QStringLiteral("/remote/plain"),
                        {mime(),
                         step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("first")}}),
                         step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("second")}}),
                         step(QStringLiteral("data"), {{QStringLiteral("text"), QString()}}),
                         step(QStringLiteral("sleep"), {{QStringLiteral("ms"), 300}})}),
        SW::rule(QStringLiteral("del")),
    }));
    FileCopyJob *job = prepared(file_move(remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")), remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")), -1, HideProgress),
                                space);
    SubjobRecorder recorder(job);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), int(ERR_CANNOT_READ));
    QVERIFY(!recorder.steps.contains(QStringLiteral("del vesktest")));
    QVERIFY(space.commands(QStringLiteral("del")).isEmpty());
    delete job;
}

// A writer that reports success before it was handed the end of the data
// has not written the whole source: the job fails, and a move keeps its
// source even when the reader succeeds.
void tst_FileCopyJob::writerEndingEarlyFails_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void tst_FileCopyJob::writerEndingEarlyFails()
{
    QFETCH(bool, move);

    Workspace space;
    QVERIFY(space.isValid());
    // The writer asks for data once, so "first" is delivered and "second" is still on its way or
    // waiting when the writer reports success.
    QVERIFY(space.script({
        // The writer takes one chunk and declares itself done.
        SW::rule(QStringLiteral("put"), {step(QStringLiteral("dataReq"))}),
        onPath(SW::rule(QStringLiteral("get"),
                        {mime(),
                         step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("first")}}),
                         step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("second")}})}),
               QStringLiteral("/remote/plain")),
        SW::rule(QStringLiteral("del")),
    }));
    const QUrl source = remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain"));
    const QUrl destination = remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest"));
    FileCopyJob *job = prepared(move ? file_move(source, destination, -1, HideProgress) : file_copy(source, destination, -1, HideProgress), space);
    SubjobRecorder recorder(job);
    QVERIFY(finish(job));
    // Neither rule makes its worker fail, so this error has to come from the copy job itself.
    QCOMPARE(job->error(), int(ERR_INTERNAL));
    QVERIFY(!recorder.steps.contains(QStringLiteral("del vesktest")));
    QVERIFY(space.commands(QStringLiteral("del")).isEmpty());
    delete job;
}

// A move killed while the data flows: the source stays, and the
// destination keeps its old contents or does not appear at all.
void tst_FileCopyJob::killInTheMiddle_data()
{
    QTest::addColumn<bool>("destinationExists");
    QTest::newRow("existing destination") << true;
    QTest::newRow("new destination") << false;
}

void tst_FileCopyJob::killInTheMiddle()
{
    QFETCH(bool, destinationExists);

    Workspace space;
    QVERIFY(space.isValid());
    if (destinationExists) {
        QVERIFY(writeBytes(space.path(QStringLiteral("dest")), "old contents"));
    }
    // The reader announces 1000000 bytes, sends 20000 and then waits, so the job cannot complete
    // on its own before the test kills it. The progress report comes after the data, so seeing it
    // means that a chunk was already sent.
    QVERIFY(space.script({
        SW::rule(QStringLiteral("get"),
                 {mime(),
                  step(QStringLiteral("totalSize"), {{QStringLiteral("size"), 1000000}}),
                  step(QStringLiteral("data"), {{QStringLiteral("size"), 20000}}),
                  step(QStringLiteral("processedSize"), {{QStringLiteral("size"), 20000}}),
                  step(QStringLiteral("waitForKill"), {{QStringLiteral("ms"), Timeout}})}),
        SW::rule(QStringLiteral("del")),
    }));
    FileCopyJob *job = prepared(file_move(remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")), space.fileUrl(QStringLiteral("dest")), -1, Overwrite | HideProgress),
                                space);
    QSignalSpy results(job, &ZJob::result);
    // Waits for proof that data is flowing; killing earlier would only test a job that has not yet
    // begun.
    QTRY_VERIFY_WITH_TIMEOUT(job->processedAmount(ZJob::Bytes) > 0, Timeout);
    // A quiet kill emits no result signal, which is why this test watches a spy instead of calling
    // finish().
    QVERIFY(job->kill(ZJob::Quietly));
    QCOMPARE(job->error(), int(ZJob::KilledJobError));
    // The worker runs in its own process and notes the kill some time later. Waiting for that also
    // means that it has reacted before its folder is removed.
    QTRY_VERIFY_WITH_TIMEOUT(!space.events(QStringLiteral("killed")).isEmpty(), Timeout);
    QCOMPARE(results.count(), 0);
    QVERIFY(space.commands(QStringLiteral("del")).isEmpty());
    if (destinationExists) {
        QCOMPARE(readBytes(space.path(QStringLiteral("dest"))), QByteArray("old contents"));
    } else {
        QVERIFY(!QFile::exists(space.path(QStringLiteral("dest"))));
    }
    delete job;
}

// More data than the pump holds at once: the reader (the "file" worker on
// a thread) outruns the writer (a scripted worker logging every chunk), so
// the reader is held back and let go again many times on the way.
void tst_FileCopyJob::largePumpKeepsTheData()
{
    Workspace space;
    QVERIFY(space.isValid());
    // The extra 12345 bytes keep the size off a round multiple, so a short last chunk has to get
    // through too.
    const QByteArray bytes = payload(40 * 1024 * 1024 + 12345);
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    QVERIFY(space.script({SW::rule(QStringLiteral("put"), {receiveInto(space.path(QStringLiteral("received")))}), SW::rule(QStringLiteral("del"))}));
    FileCopyJob *job = prepared(file_move(space.fileUrl(QStringLiteral("src")), remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")), -1, HideProgress), space);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    // Compares the whole contents: a chunk lost or reordered while the reader was held back would
    // show here.
    QVERIFY(readBytes(space.path(QStringLiteral("received"))) == bytes);
    QVERIFY(!QFile::exists(space.path(QStringLiteral("src"))));
    delete job;
}

// A direct copy that reports 80 % and is then refused gives way to the
// pump, whose reader starts low: the job's percentage stays where it was.
void tst_FileCopyJob::percentOnlyRises()
{
    Workspace space;
    QVERIFY(space.isValid());
    // The direct copy reports 800 of 1000, which is 80 %, and is then refused. The pump's reader
    // reports 100 of 1000, or 10 %, which must not lower the job's figure, and then 1000 of 1000
    // for 100 %.
    QVERIFY(space.script({
        SW::failingRule(QStringLiteral("copy"),
                        ERR_UNSUPPORTED_ACTION,
                        QString(),
                        {step(QStringLiteral("totalSize"), {{QStringLiteral("size"), 1000}}), step(QStringLiteral("processedSize"), {{QStringLiteral("size"), 800}})}),
        SW::rule(QStringLiteral("get"),
                 {mime(),
                  step(QStringLiteral("totalSize"), {{QStringLiteral("size"), 1000}}),
                  step(QStringLiteral("processedSize"), {{QStringLiteral("size"), 100}}),
                  step(QStringLiteral("data"), {{QStringLiteral("size"), 1000}}),
                  step(QStringLiteral("processedSize"), {{QStringLiteral("size"), 1000}})}),
        SW::rule(QStringLiteral("put"), {receiveInto(QString())}),
    }));
    FileCopyJob *job = prepared(file_copy(remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")), remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")), -1, HideProgress),
                                space);
    QList<unsigned long> percents;
    // Connected before the event loop runs, so the list holds each change from the start.
    connect(job, &ZJob::percentChanged, this, [&percents](ZJob *, unsigned long percent) {
        percents.append(percent);
    });
    QList<qulonglong> processed;
    connect(job, &ZJob::processedSize, this, [&processed](ZJob *, qulonglong size) {
        processed.append(size);
    });
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    // Comes before last(), which needs a list that is not empty. On failure the message gives the
    // number of percentages seen.
    QVERIFY2(percents.contains(80), qPrintable(QString::number(percents.size())));
    QCOMPARE(percents.last(), 100ul);
    // Each value must be greater than the one before, so a repeated percentage fails as well as a
    // falling one.
    for (int i = 1; i < percents.size(); ++i) {
        QVERIFY(percents.at(i) > percents.at(i - 1));
    }
    // The amounts themselves follow the subjob that runs.
    QVERIFY(processed.contains(800));
    // 100 after 800 shows that the byte count does fall back when the pump takes over; only the
    // percentage is held.
    QVERIFY(processed.contains(100));
    delete job;
}

// Suspending reaches the subjobs that run and those started while the
// job is suspended; after resuming the copy completes intact.
void tst_FileCopyJob::suspendAndResume()
{
    Workspace space;
    QVERIFY(space.isValid());
    const QByteArray bytes = payload(100000);
    QVERIFY(writeBytes(space.path(QStringLiteral("src")), bytes));
    // The resume offer is there to stop the job at a known point: the put is running and waits for
    // an answer, and no get exists yet.
    QVERIFY(space.script({SW::rule(QStringLiteral("put"), {offerResume(10), receiveInto(space.path(QStringLiteral("received")))})}));

    FileCopyJob *job = prepared(file_copy(space.fileUrl(QStringLiteral("src")), remote(QStringLiteral("vesktest"), QStringLiteral("/remote/dest")), -1, HideProgress), space);
    AskUser *handler = giveHandler(job);
    SubjobRecorder recorder(job);
    QTRY_COMPARE_WITH_TIMEOUT(handler->questions.size(), 1, Timeout);

    // Nothing between here and finish() runs the event loop, so the plain pointers to put and get
    // stay valid and neither job can advance between the checks.
    QVERIFY(job->suspend());
    SimpleJob *put = recorder.find(CMD_PUT);
    QVERIFY(put);
    QVERIFY(put->isSuspended());

    // The answer is handled inside this call, so the get exists when it returns. It was added to a
    // suspended job and therefore has to be suspended from the start.
    handler->answer(job, AnswerOverwrite);
    SimpleJob *get = recorder.find(CMD_GET);
    QVERIFY(get);
    QVERIFY(get->isSuspended());
    QVERIFY(!job->isFinished());

    // Must reach both subjobs, the one suspended while running and the one added later; if either
    // stayed suspended, the pump would stall and finish() would time out.
    QVERIFY(job->resume());
    QVERIFY(!put->isSuspended());
    QVERIFY(!get->isSuspended());
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(readBytes(space.path(QStringLiteral("received"))), bytes);
    delete job;
}

void tst_FileCopyJob::pumpReportsMimeType()
{
    Workspace space;
    QVERIFY(space.isValid());
    QVERIFY(space.script({SW::rule(QStringLiteral("get"),
                                   {step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("text/x-vesktest")}}),
                                    step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("hello")}})})}));
    FileCopyJob *job = prepared(file_copy(remote(QStringLiteral("vesktest"), QStringLiteral("/remote/plain")), space.fileUrl(QStringLiteral("dest")), -1, HideProgress), space);
    QStringList seen;
    // A failed QCOMPARE inside the lambda marks the test as failed but leaves only the lambda, so
    // the copy still runs to its end.
    connect(job, &FileCopyJob::mimetype, this, [&seen, job](Vesk::Job *from, const QString &type) {
        QCOMPARE(from, job);
        seen << QStringLiteral("mimetype ") + type;
    });
    connect(job, &FileCopyJob::mimeTypeFound, this, [&seen](Vesk::Job *, const QString &type) {
        seen << QStringLiteral("mimeTypeFound ") + type;
    });
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    // Comparing the whole list demands that each signal comes exactly once, and mimetype before
    // mimeTypeFound.
    QCOMPARE(seen, (QStringList{QStringLiteral("mimetype text/x-vesktest"), QStringLiteral("mimeTypeFound text/x-vesktest")}));
    QCOMPARE(readBytes(space.path(QStringLiteral("dest"))), QByteArray("hello"));
    delete job;
}

// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
VESK_TEST_MAIN(tst_FileCopyJob)

#include "tst_filecopyjob.moc"
