/*
 * Test doubles for both sides of a worker handle, plus process watching. FakeWorker speaks the
 * worker protocol over a real connection and appends what it reads to a list, while
 * RecordingAskUser stores each question with the thread it arrived on. The map s_jobs, guarded by
 * s_jobsLock, ties a handle to the job whose delegate owns that recorder: setQuestionJob writes it
 * and installs questionJob as the lookup. runBounded turns a hang into a fatal message, and the
 * /proc readers tell a running process from a zombie or one that is gone.
 */
#include "slavetestutils.h"

#include "connectionserver.h"
#include "usernotificationhandler_p.h"
#include "zjobuidelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <unistd.h>

namespace SlaveTest
{
QString pluginFolder(const QString &which)
{
    return QStringLiteral(SLAVE_TEST_PLUGIN_ROOT) + QLatin1Char('/') + which;
}

void registerMetaTypes()
{
    qRegisterMetaType<Vesk::filesize_t>("Vesk::filesize_t");
    qRegisterMetaType<Vesk::UDSEntry>();
    qRegisterMetaType<Vesk::UDSEntryList>("Vesk::UDSEntryList");
    qRegisterMetaType<Vesk::MetaData>("Vesk::MetaData");
    qRegisterMetaType<Vesk::Slave *>("Vesk::Slave*");
}

QUrl TestSlave::address() const
{
    return record()->server ? record()->server->address() : QUrl();
}

FakeWorker::FakeWorker()
{
    connect(&m_link, &Vesk::Connection::readyRead, this, [this]() {
        int cmd = 0;
        QByteArray data;
        // One readyRead may stand for several queued commands, so read until -1; taking one per
        // signal could leave the others unread.
        while (m_link.read(&cmd, data) != -1) {
            m_received.append(Vesk::Task{cmd, data});
        }
    });
}

bool FakeWorker::connectTo(TestSlave *slave)
{
    const QUrl address = slave->address();
    // An empty address means the handle has no server to connect to, so there is nothing to try.
    if (address.isEmpty()) {
        return false;
    }
    m_link.connectToRemote(address);
    if (!m_link.isConnected()) {
        return false;
    }
    // The handle takes the link on its next turn of the event loop.
    return QTest::qWaitFor([slave]() {
        return slave->connection() && slave->connection()->isConnected();
    });
}

void FakeWorker::reply(int cmd, const QByteArray &payload)
{
    m_link.send(cmd, payload);
}

void FakeWorker::close()
{
    m_link.close();
}

bool FakeWorker::isConnected() const
{
    return m_link.isConnected();
}

QList<int> FakeWorker::receivedCodes() const
{
    QList<int> codes;
    for (const Vesk::Task &task : m_received) {
        codes.append(task.cmd);
    }
    return codes;
}

void RecordingAskUser::requestUserMessageBox(MessageDialogType type,
                                             const QString &text,
                                             const QString &caption,
                                             const QString &primaryActionText,
                                             const QString &secondaryActionText,
                                             const QString &primaryActionIcon,
                                             const QString &secondaryActionIcon,
                                             const QString &rememberAnswerKey,
                                             const QString &details,
                                             const Vesk::MetaData &sslDetails,
                                             QWidget *parent)
{
    Q_UNUSED(parent)
    AskedMessageBox box;
    box.type = type;
    box.text = text;
    box.title = caption;
    box.primaryText = primaryActionText;
    box.secondaryText = secondaryActionText;
    box.primaryIcon = primaryActionIcon;
    box.secondaryIcon = secondaryActionIcon;
    box.dontAskAgainName = rememberAnswerKey;
    box.details = details;
    box.sslMetaData = sslDetails;
    box.thread = QThread::currentThread();
    asked.append(box);
}

namespace
{
// Guards s_jobs, so the lookup may run on another thread than the one that adds or removes jobs.
QMutex s_jobsLock;
QHash<const Vesk::Slave *, ZJob *> s_jobs;

ZJob *questionJob(const Vesk::Slave *slave)
{
    QMutexLocker locker(&s_jobsLock);
    return s_jobs.value(slave);
}
}

void setQuestionJob(Vesk::Slave *slave, ZJob *job)
{
    // Installed on each call, which puts the lookup back after a test has reset it to null.
    Vesk::UserNotificationHandler::setJobLookup(&questionJob);
    QMutexLocker locker(&s_jobsLock);
    if (job) {
        s_jobs.insert(slave, job);
    } else {
        s_jobs.remove(slave);
    }
}

RecordingAskUser *giveJobWithAskUser(Vesk::Slave *slave, TestJob **jobOut)
{
    auto *job = new TestJob(slave);
    job->setAutoDelete(false);
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    auto *askUser = new RecordingAskUser(delegate);
    setQuestionJob(slave, job);
    // The entry goes while the handle is being destroyed, so the map keeps no job that dies with
    // it. The handle is by then half destroyed and serves as a key, without being dereferenced.
    QObject::connect(slave, &QObject::destroyed, [slave]() {
        setQuestionJob(slave, nullptr);
    });
    if (jobOut) {
        *jobOut = job;
    }
    return askUser;
}

void runBounded(const char *what, int seconds, const std::function<void()> &work)
{
    QSemaphore done;
    const QByteArray name(what);
    std::unique_ptr<QThread> watchdog(QThread::create([&done, seconds, name]() {
        // The wait is in milliseconds: 30 seconds become 30000. Running out of time aborts the
        // whole process, since a stuck work() cannot be interrupted.
        if (!done.tryAcquire(1, seconds * 1000)) {
            qFatal("%s did not end within %d seconds", name.constData(), seconds);
        }
    }));
    watchdog->start();
    work();
    done.release();
    // The thread refers to the local semaphore, so it must have ended before this function
    // returns.
    watchdog->wait();
}

namespace
{
// The state letter and the parent of @p pid from /proc, or false when it is gone.
bool readProcessState(qint64 pid, char *state, qint64 *parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray stat = file.readAll();
    // The command name is in parentheses and may hold spaces.
    const int close = stat.lastIndexOf(')');
    // A process that ends between open and read can leave the text empty, which counts as gone.
    if (close < 0) {
        return false;
    }
    // Skips the parenthesis and the space after it: "42 (a b) S 17 1" gives "S", "17", "1", so the
    // state comes first and the parent second.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty()) {
        return false;
    }
    *state = fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}
}

QList<qint64> zombieChildren()
{
    QList<qint64> result;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        char state = 0;
        qint64 parent = 0;
        // Entries such as "self" are not numbers and drop out through ok.
        if (ok && readProcessState(pid, &state, &parent) && parent == self && state == 'Z') {
            result.append(pid);
        }
    }
    return result;
}

bool processEnded(qint64 pid)
{
    char state = 0;
    qint64 parent = 0;
    if (!readProcessState(pid, &state, &parent)) {
        return true;
    }
    // A zombie of this process does not count as ended, because it still waits to be reaped here.
    return state == 'Z' && parent != QCoreApplication::applicationPid();
}
}
