/*
 * Runs a worker's side of its link to the application: it reads commands, unpacks their payloads,
 * calls the matching virtual method and sends back data, progress and an outcome. dispatchLoop()
 * passes commands to dispatch(), or to dispatchOpenCommand() from opened() until the next
 * finished() or error(); an operation that needs a reply reads the same link through
 * waitForAnswer(). m_state in the private object records whether the current command already has
 * its outcome, so a second one is dropped and a missing one is supplied. runInThread decides
 * whether a failed link ends the whole process or just the loop.
 */
#include "slavebase.h"
#include "slavebase_p.h"

#include "authinfo.h"
#include "commands.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zlocalizedstring.h"
#include "zremoteencoding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QHostInfo>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <limits>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;

namespace
{
// Process-wide state that the signal handlers reach. Only a worker built on
// the application object's thread (a worker process) installs them.
volatile sig_atomic_t s_writeError = 0;
SlaveBase *s_processWorker = nullptr;

// Chunks of data() and listEntries() stay below the frame limit, so that a
// large answer is split rather than ending the worker with a failed write.
constexpr int MaxChunkSize = ConnectionBackend::MaxPayloadSize - 1;

// The button code with which the application answers "continue".
constexpr int ContinueButton = 5;

QString applicationName()
{
    return QCoreApplication::applicationName();
}
}

extern "C" {
// Without a handler, the default action of SIGPIPE would end the process in the middle of a write,
// before send() could log the failure and leave through exit().
static void sigpipe_handler(int)
{
    // Only noted here: send() checks the flag after each write.
    s_writeError = 1;
}

// Ignoring the signal from here on means that a repeated SIGTERM neither interrupts the shutdown
// again nor restarts the five seconds.
static void genericsig_handler(int sigNumber)
{
    ::signal(sigNumber, SIG_IGN);
    // The loop leaves at the next command; protocol code may check
    // wasKilled() to stop early. A worker that does not leave within five
    // seconds is ended by the alarm.
    if (s_processWorker) {
        s_processWorker->setKillFlag();
    }
    ::signal(SIGALRM, SIG_DFL);
    // The default action of SIGALRM terminates the process, which is why it is restored before the
    // alarm is set: a handler or an ignored signal would let a stuck worker live on.
    alarm(5);
}
}

// Commands without a case of their own, such as CMD_READ, CMD_SEEK or CMD_TRUNCATE, get the
// default text, which shows the bare command number. The UNSUPPORTED macro below turns the result
// into the error() of the default operations.
QString Vesk::unsupportedActionErrorString(const QString &protocol, int command)
{
    switch (command) {
    case CMD_OPEN_CONNECTION:
        return i18n("Opening connections is not supported with the protocol %1.", protocol);
    case CMD_CLOSE_CONNECTION:
        return i18n("Closing connections is not supported with the protocol %1.", protocol);
    case CMD_GET:
        return i18n("Retrieving data from %1 is not supported.", protocol);
    case CMD_PUT:
        return i18n("Writing to %1 is not supported.", protocol);
    case CMD_STAT:
        return i18n("Accessing files is not supported with the protocol %1.", protocol);
    case CMD_MIMETYPE:
        return i18n("Retrieving mime type information from %1 is not supported.", protocol);
    case CMD_LIST_DIR:
        return i18n("Listing folders is not supported for protocol %1.", protocol);
    case CMD_MKDIR:
        return i18n("Creating folders is not supported with protocol %1.", protocol);
    case CMD_RENAME:
        return i18n("Renaming or moving files within %1 is not supported.", protocol);
    case CMD_COPY:
        return i18n("Copying files within %1 is not supported.", protocol);
    case CMD_DEL:
        return i18n("Deleting files from %1 is not supported.", protocol);
    case CMD_CHMOD:
        return i18n("Changing the attributes of files is not supported with protocol %1.", protocol);
    case CMD_SPECIAL:
        return i18n("There are no special actions available for protocol %1.", protocol);
    case CMD_SYMLINK:
        return i18n("Creating symlinks is not supported with protocol %1.", protocol);
    case CMD_SET_SUB_URL:
        return i18n("Using sub-URLs with %1 is not supported.", protocol);
    case CMD_MULTI_GET:
        return i18n("Multiple get is not supported with protocol %1.", protocol);
    case CMD_OPEN:
        return i18n("Opening files is not supported with protocol %1.", protocol);
    case CMD_CHOWN:
        return i18n("Changing the ownership of files is not supported with protocol %1.", protocol);
    default:
        return i18n("Protocol %1 does not support action %2.", protocol, command);
    }
}

// SlaveBasePrivate

SlaveBasePrivate::SlaveBasePrivate(SlaveBase *owner)
    : q(owner)
{
    // listEntry() sends a batch once it holds more than 200 entries, so this room covers nearly
    // all of a batch without growing the list.
    pendingListEntries.reserve(200);
    // Tasks are fetched by dispatchLoop() and readMessage() when they want one. This lets an
    // operation deep in a call wait for its answer without another command being started behind
    // its back.
    appConnection.setReadMode(Connection::Polled);
}

SlaveBasePrivate::~SlaveBasePrivate()
{
    // The group was built on the config object, so it goes first. rebuildConfig() keeps the same
    // order.
    delete configGroup;
    delete config;
    delete remotefile;
}

// Lists the commands that may arrive while an operation is waiting for something else.
// waitForAnswer() and mimeType() dispatch them on the spot and go on waiting; waitForAnswer()
// treats any other unexpected command as a broken protocol. A command added here must therefore
// tolerate running nested inside another operation.
bool SlaveBasePrivate::isSubCommand(int cmd)
{
    switch (cmd) {
    case CMD_SLAVE_STATUS:
    case CMD_APP_CONNECT:
    case CMD_HOLD:
    case CMD_REPARSE_CONFIGURATION:
    case CMD_META_DATA:
    case CMD_SET_SUB_URL:
    case CMD_CONFIG:
    case CMD_MULTI_GET:
        return true;
    default:
        return false;
    }
}

// Must follow every change to configData or mIncomingMetaData, or configValue() and config() keep
// answering from the old values. It also deletes the group that config() handed out, so a worker
// must not keep that pointer past the end of a command or past a wait in which new metadata can
// arrive.
void SlaveBasePrivate::rebuildConfig()
{
    // Most commands never look at the merged map; it is built when asked for.
    mapConfigStale = true;
    delete configGroup;
    configGroup = nullptr;
    delete config;
    config = nullptr;
}

// Merges two layers into one map, the configuration first and the command's metadata on top. If
// configData has ReadTimeout=15 and the metadata has ReadTimeout=30, the second insert replaces
// the first and the map holds 30. This is the same precedence as in metaData(). The reference
// points at the cached map, whose contents change at the first call after a rebuildConfig().
const QMap<QString, QVariant> &SlaveBasePrivate::currentMapConfig()
{
    if (mapConfigStale) {
        mapConfigStale = false;
        mapConfig.clear();
        for (auto it = configData.constBegin(); it != configData.constEnd(); ++it) {
            mapConfig.insert(it.key(), QVariant(it.value().toUtf8()));
        }
        for (auto it = q->mIncomingMetaData.constBegin(); it != q->mIncomingMetaData.constEnd(); ++it) {
            mapConfig.insert(it.key(), QVariant(it.value().toUtf8()));
        }
    }
    return mapConfig;
}

// Called after an operation returns. The application waits for exactly this outcome, so a worker
// that forgot it would leave the job hanging; the finished() sent here closes the command as a
// success.
void SlaveBasePrivate::verifyState(const char *cmdName)
{
    if (m_state != FinishedCalled && m_state != ErrorCalled) {
        qCWarning(VESK_CORE_LOG).noquote()
            << QStringLiteral("%1 did not call finished() or error()! Please fix the %2 Vesk worker.").arg(QLatin1String(cmdName), applicationName());
        // Every command that expects an outcome gets one.
        q->finished();
    }
}

void SlaveBasePrivate::verifyErrorFinishedNotCalled(const char *cmdName)
{
    // Can only report the mistake: by now the outcome has been sent and cannot be taken back.
    if (m_state == FinishedCalled || m_state == ErrorCalled) {
        qCWarning(VESK_CORE_LOG).noquote()
            << QStringLiteral("%1 called finished() or error(), but it's not supposed to! Please fix the %2 Vesk worker.")
                   .arg(QLatin1String(cmdName), applicationName());
    }
}

// Blocks without a time limit until a task is there or the link ends. The callers take -1 from the
// read as a lost link, so the result of the wait itself needs no check.
int SlaveBasePrivate::readMessage(int *cmd, QByteArray &data)
{
    if (!appConnection.hasTaskAvailable()) {
        appConnection.waitForIncomingTask(-1);
    }
    return appConnection.read(cmd, data);
}

// Answers a payload that could not be unpacked. The operation has not been called at that point,
// so with expectsOutcome the error() here is the one reply the application gets; for commands that
// report no outcome, a log line is all.
void SlaveBasePrivate::rejectMalformed(int cmd, bool expectsOutcome)
{
    qCWarning(VESK_CORE_LOG) << "Malformed payload of command" << cmd << "from the application";
    if (expectsOutcome) {
        // error() drops its message when the state still says that an outcome was given.
        // dispatchOpenCommand() does not reset the state, so a close() that ended in finished()
        // leaves FinishedCalled behind; setting InsideMethod first makes sure that this error goes
        // out.
        m_state = InsideMethod;
        q->error(ERR_INTERNAL, WorkerProtocol::malformedRequestText(QString::fromLatin1(q->mProtocol), cmd));
        m_state = Idle;
    }
}

// All messages except file frames pass through here, so this is where a dead link is noticed. With
// withNext the frame is handed to sendWithNext(), for messages that another one is sure to follow.
// On a thread the call returns even after a failure, and the operation carries on until it checks
// wasKilled() or returns to the loop.
void SlaveBasePrivate::send(int cmd, const QByteArray &arr, bool withNext)
{
    const auto write = [&] {
        return withNext ? appConnection.sendWithNext(cmd, arr) : appConnection.send(cmd, arr);
    };
    // The thread branch relies on the write's result alone. s_writeError belongs to the whole
    // process and says nothing about which link failed.
    if (runInThread) {
        if (!write()) {
            qCWarning(VESK_CORE_LOG) << "A write to the application failed; the worker thread ends its loop";
            q->exit();
        }
        return;
    }

    // Cleared first, so that a SIGPIPE noted during some earlier write is not blamed on this one.
    // Afterwards either sign, a false result or the signal, counts as failure.
    s_writeError = 0;
    if (!write()) {
        s_writeError = 1;
    }
    if (s_writeError) {
        qCWarning(VESK_CORE_LOG) << "A write to the application failed; the worker process ends";
        q->exit();
    }
}

// Sends up to maxLength bytes from a file descriptor as the payload of one frame and reports the
// amount through length, which is 0 if nothing was sent. A caller must be ready for
// FileFrameUnsupported, the fixed answer on a thread, and fall back to reading the file and
// calling data().
ConnectionBackend::FileFrame SlaveBasePrivate::sendFileFrame(int cmd, int fd, int maxLength, int *length)
{
    *length = 0;
    if (runInThread) {
        // A thread hands its data over in memory; SIGPIPE from a splice
        // would also end the application.
        return ConnectionBackend::FileFrameUnsupported;
    }
    s_writeError = 0;
    const ConnectionBackend::FileFrame result = appConnection.sendFileFrame(cmd, fd, maxLength, length);
    if (result == ConnectionBackend::FileFrameLinkFailed || s_writeError) {
        qCWarning(VESK_CORE_LOG) << "A write to the application failed; the worker process ends";
        q->exit();
    }
    return result;
}

// Runs after each outcome that was sent, so that nothing granted or set for one command reaches
// the next. Privileges in particular fall back to OperationNotAllowed, which makes the next
// operation ask again, and clearing inOpenLoop is what ends open-file mode.
void SlaveBasePrivate::resetAfterOutcome()
{
    inOpenLoop = false;
    batchSizeReports = false;
    totalSize = 0;
    m_privilegeOperationStatus = OperationNotAllowed;
    m_confirmationAsked = false;
}

// SlaveBase

SlaveBase::SlaveBase(const QByteArray &protocol, const QByteArray &pool_socket, const QByteArray &app_socket)
    : mProtocol(protocol)
    , d(new SlaveBasePrivate(this))
{
    if (!qEnvironmentVariableIsEmpty("VESKSLAVE_ENABLE_TESTMODE")) {
        QStandardPaths::setTestModeEnabled(true);
        d->testMode = true;
    }
    d->poolSocket = QFile::decodeName(pool_socket);

    // Thread mode is decided here, before the first connection: a worker
    // hosted on a thread must never end the application's process, also
    // when that connection fails. The thread host confirms it later with
    // setRunInThread().
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object this is false too, so such a worker is treated like one on a
    // thread: it installs no signal handlers and does not end the process when its link fails.
    const bool onApplicationThread = app && QThread::currentThread() == app->thread();
    d->runInThread = !onApplicationThread;

    // Signal handlers are process-wide and reach one worker through s_processWorker, so the first
    // worker on the application's thread takes that place and a later one leaves it alone.
    if (onApplicationThread && !s_processWorker) {
        s_processWorker = this;

        struct sigaction act;
        act.sa_handler = sigpipe_handler;
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;
        sigaction(SIGPIPE, &act, nullptr);

        ::signal(SIGINT, &genericsig_handler);
        ::signal(SIGQUIT, &genericsig_handler);
        ::signal(SIGTERM, &genericsig_handler);
    }

    d->isConnectedToApp = true;
    // Protocol name and process id joined, for example "ftp" and 4321 to "ftp4321".
    // requestNetwork() and dropNetwork() send it with the host, so both name the same requester.
    d->slaveid = QString::fromUtf8(protocol) + QString::number(QCoreApplication::applicationPid());

    // Comes last because a failed connect calls exit(), which reads runInThread, and because the
    // handlers should be in place before anything is written. On a thread a failure leaves
    // exit_loop set, so a later dispatchLoop() returns without handling a command.
    connectSlave(QFile::decodeName(app_socket));
}

SlaveBase::~SlaveBase()
{
    // Must happen before d is deleted: a signal arriving afterwards would otherwise set the kill
    // flag in freed memory.
    if (s_processWorker == this) {
        s_processWorker = nullptr;
    }
    delete d;
}

// Behaves differently in the two modes. In a worker process it does not return. On a thread it
// only raises two flags and returns, so the code after a call must leave by itself, as
// connectSlave() and mimeType() do. WorkerThread::abort() uses it from another thread to end the
// loop after the current command.
void SlaveBase::exit()
{
    d->exit_loop = true;
    if (d->runInThread) {
        d->wasKilled = true;
        return;
    }
    // A worker process has nothing left to do once its link is gone.
    ::exit(255);
}

// One turn runs an expired timeout command, waits for a task, dispatches it, and deals with a lost
// link. The loop ends when exit() was called, when the worker was killed, or when the link is gone
// and there is no pool to go back to.
void SlaveBase::dispatchLoop()
{
    while (!d->exit_loop) {
        if (d->nextTimeout.isValid() && d->nextTimeout.hasExpired(d->nextTimeoutMsecs)) {
            // The data is taken and the timer stopped before special() runs. That lets special()
            // arm the next timeout itself; clearing afterwards would wipe what it had just set.
            const QByteArray data = d->timeoutData;
            d->nextTimeout.invalidate();
            d->timeoutData = QByteArray();
            // In this state finished() returns at once and error() only logs. No command from the
            // application is behind this call, so an outcome sent now would be taken for the
            // answer to something else.
            d->m_state = SlaveBasePrivate::InsideTimeoutSpecial;
            special(data);
            d->m_state = SlaveBasePrivate::Idle;
        }

        int ms = -1;
        if (d->nextTimeout.isValid()) {
            // Waits for what is left of the timeout. With 5000 ms set and 3200 gone that is 1800.
            // If the time runs out between the check above and this line, the rest can be 0 or
            // negative; the lower bound turns it into 1, since -1 would mean waiting without a
            // limit.
            ms = int(qBound<qint64>(1, d->nextTimeoutMsecs - d->nextTimeout.elapsed(), std::numeric_limits<int>::max()));
        }

        // The worker sleeps in the wait until the next command or the end
        // of the link comes: a worker that polled for it instead would burn
        // a processor and save no round trip, which the application's
        // turns set.
        int ret = -1;
        if (d->appConnection.hasTaskAvailable() || d->appConnection.waitForIncomingTask(ms)) {
            int cmd = 0;
            QByteArray data;
            ret = d->appConnection.read(&cmd, data);
            if (ret != -1) {
                if (d->inOpenLoop) {
                    dispatchOpenCommand(cmd, data);
                } else {
                    dispatch(cmd, data);
                }
            }
        } else {
            // A wait that ends with no task has two causes. If the link still stands, the time ran
            // out and 0 sends the loop round to the timeout command; otherwise -1 leads to the
            // handling of a lost link below.
            ret = d->appConnection.isConnected() ? 0 : -1;
        }

        if (ret == -1) { // the link is gone
            // A worker with a pool socket goes back to the pool when its application leaves, ready
            // for another one. If the link that broke was the pool's own, isConnectedToApp is
            // already false and the loop ends instead of reconnecting again and again.
            if (d->exit_loop || !d->isConnectedToApp || d->poolSocket.isEmpty()) {
                break;
            }
            d->appConnection.close();
            d->isConnectedToApp = false;
            // The protocol's connection to its server is dropped before the worker waits in the
            // pool.
            closeConnection();
            connectSlave(d->poolSocket);
        }

        if (d->wasKilled) {
            break;
        }

        // Objects that operations released with deleteLater(): there is
        // no event loop to deliver them otherwise.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The break statements above skip the delivery inside the loop, so objects released during the
    // last turn are deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SlaveBase::connectSlave(const QString &address)
{
    d->appConnection.connectToRemote(QUrl(address));

    if (!d->appConnection.isConnected()) {
        qCWarning(VESK_CORE_LOG) << "Worker failed to connect to application at" << address << d->appConnection.errorString();
        exit();
        return;
    }

    // A new link starts with ordinary commands; a file that was open over the old one is not
    // carried on.
    d->inOpenLoop = false;
}

void SlaveBase::disconnectSlave()
{
    d->appConnection.close();
}

// Collects values until the next sendMetaData(), which data(), opened() and finished() call before
// their own message. error() throws them away unsent.
void SlaveBase::setMetaData(const QString &key, const QString &value)
{
    mOutgoingMetaData.insert(key, value);
}

QString SlaveBase::metaData(const QString &key) const
{
    auto it = mIncomingMetaData.find(key);
    if (it != mIncomingMetaData.end()) {
        return it.value();
    }
    return d->configData.value(key);
}

MetaData SlaveBase::allMetaData() const
{
    return mIncomingMetaData;
}

bool SlaveBase::hasMetaData(const QString &key) const
{
    return mIncomingMetaData.contains(key) || d->configData.contains(key);
}

QMap<QString, QVariant> SlaveBase::mapConfig() const
{
    return d->currentMapConfig();
}

// The default stands in for a missing key only. Values are stored as UTF-8 bytes and converted by
// QVariant, so for a key that exists an empty value, "0" and "false" read as false and other text
// as true.
bool SlaveBase::configValue(const QString &key, bool defaultValue) const
{
    const QMap<QString, QVariant> &map = d->currentMapConfig();
    auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toBool();
}

// A key that exists but holds no number gives 0, not defaultValue.
int SlaveBase::configValue(const QString &key, int defaultValue) const
{
    const QMap<QString, QVariant> &map = d->currentMapConfig();
    auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toInt();
}

QString SlaveBase::configValue(const QString &key, const QString &defaultValue) const
{
    const QMap<QString, QVariant> &map = d->currentMapConfig();
    auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toString();
}

// Built on first use from the merged map and kept until rebuildConfig(). The group stays the
// property of the private object and callers must not delete it.
ZConfigGroup *SlaveBase::config()
{
    if (!d->configGroup) {
        d->config = new ZConfig(QString(), ZConfig::SimpleConfig);
        d->configGroup = new ZConfigGroup(d->config, QString());
        const QMap<QString, QVariant> &map = d->currentMapConfig();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            d->configGroup->writeEntry(it.key(), it->toString().toUtf8());
        }
    }
    return d->configGroup;
}

void SlaveBase::sendMetaData()
{
    sendAndKeepMetaData();
    mOutgoingMetaData.clear();
}

// Keeps the values for a caller that may have to send them again. An empty map sends nothing, so
// the application never sees an empty metadata message from here.
void SlaveBase::sendAndKeepMetaData()
{
    if (!mOutgoingMetaData.isEmpty()) {
        send(INF_META_DATA, packMetaData(mOutgoingMetaData));
    }
}

// The charset is read once, at first use. A Charset that changes later takes effect after
// CMD_CONFIG or reparseConfiguration() has deleted the object, not through new metadata alone.
ZRemoteEncoding *SlaveBase::remoteEncoding()
{
    if (!d->remotefile) {
        const QByteArray charset = metaData(QStringLiteral("Charset")).toLatin1();
        d->remotefile = new ZRemoteEncoding(charset.constData());
    }
    return d->remotefile;
}

// Metadata goes first, so that the application knows it before the bytes it describes. An empty
// array has to take the short path: it still sends one MSG_DATA with no payload, whereas the loop
// below would send nothing at all.
void SlaveBase::data(const QByteArray &data)
{
    sendMetaData();
    if (data.size() <= MaxChunkSize) {
        send(MSG_DATA, data);
        return;
    }
    // With a limit of 10, for instance, 25 bytes would go out as 10, 10 and 5. mid() stops at the
    // end of the array, so the last piece needs no special care.
    for (int offset = 0; offset < data.size(); offset += MaxChunkSize) {
        send(MSG_DATA, data.mid(offset, MaxChunkSize));
    }
}

// Asks for the next block of a put(), which readData() then receives. If the worker has not called
// canResume() itself by the first request, offset 0 is reported here; that call clears
// needSendCanResume, so later requests do not repeat it.
void SlaveBase::dataReq()
{
    if (d->needSendCanResume) {
        canResume(0);
    }
    send(MSG_DATA_REQ);
}

// The flag changes which function receives the following commands: dispatchLoop() passes them to
// dispatchOpenCommand() until finished() or error() resets it.
void SlaveBase::opened()
{
    sendMetaData();
    send(MSG_OPENED);
    d->inOpenLoop = true;
}

// Ends the current command with a failure. The first outcome wins: after an earlier error() or
// finished() the call is logged and nothing is sent, because a second outcome would be read as the
// answer to the next command.
void SlaveBase::error(int errid, const QString &text)
{
    if (d->m_state == SlaveBasePrivate::InsideTimeoutSpecial) {
        qCWarning(VESK_CORE_LOG) << "TimeoutSpecialCommand failed with" << errid << text;
        return;
    }

    if (!d->m_finalityCommand) {
        qCWarning(VESK_CORE_LOG).noquote()
            << QStringLiteral("error() was called, but it's not supposed to! Please fix the %1 Vesk worker.").arg(applicationName());
    }

    if (d->m_state == SlaveBasePrivate::ErrorCalled) {
        qCWarning(VESK_CORE_LOG).noquote() << QStringLiteral("error() called twice! Please fix the %1 Vesk worker.").arg(applicationName());
        return;
    } else if (d->m_state == SlaveBasePrivate::FinishedCalled) {
        qCWarning(VESK_CORE_LOG).noquote() << QStringLiteral("error() called after finished()! Please fix the %1 Vesk worker.").arg(applicationName());
        return;
    }

    // The state is set first, then everything that belonged to the command is dropped, including
    // metadata the worker had collected but not sent. The command's incoming metadata goes too, so
    // values a worker needs after this call must be read before it.
    d->m_state = SlaveBasePrivate::ErrorCalled;
    mIncomingMetaData.clear();
    d->rebuildConfig();
    mOutgoingMetaData.clear();
    // Entries of a failed listing belong to no result: they must not go out
    // with the next command's finished().
    d->pendingListEntries.clear();
    d->m_rootEntryListed = false;
    send(MSG_ERROR, pack(ErrorReply{errid, text}));
    d->resetAfterOutcome();
}

void SlaveBase::connected()
{
    send(MSG_CONNECTED);
}

// Ends the current command with success. Remaining list entries and metadata go out ahead of
// MSG_FINISHED, since the application regards the command as over once that message arrives.
void SlaveBase::finished()
{
    if (d->m_state == SlaveBasePrivate::InsideTimeoutSpecial) {
        return;
    }

    if (!d->pendingListEntries.isEmpty()) {
        // The check applies to entries still waiting here. The flag may have been set by an
        // earlier batch of the same listing, so a "." that has already gone out is not added
        // twice.
        if (!d->m_rootEntryListed) {
            qCWarning(VESK_CORE_LOG).noquote() << "UDSEntry for '.' not found, creating a default one. Please fix the" << applicationName() << "Vesk worker.";
            UDSEntry entry;
            entry.reserve(4);
            entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("."));
            entry.fastInsert(UDSEntry::UDS_FILE_TYPE, 0x4000);
            entry.fastInsert(UDSEntry::UDS_SIZE, 0);
            entry.fastInsert(UDSEntry::UDS_ACCESS, 0775);
            d->pendingListEntries.append(entry);
        }

        listEntries(d->pendingListEntries);
        d->pendingListEntries.clear();
    }

    if (!d->m_finalityCommand) {
        qCWarning(VESK_CORE_LOG).noquote()
            << QStringLiteral("finished() was called, but it's not supposed to! Please fix the %1 Vesk worker.").arg(applicationName());
    }

    if (d->m_state == SlaveBasePrivate::ErrorCalled) {
        qCWarning(VESK_CORE_LOG).noquote() << QStringLiteral("finished() called after error()! Please fix the %1 Vesk worker.").arg(applicationName());
        return;
    } else if (d->m_state == SlaveBasePrivate::FinishedCalled) {
        qCWarning(VESK_CORE_LOG).noquote() << QStringLiteral("finished() called twice! Please fix the %1 Vesk worker.").arg(applicationName());
        return;
    }

    d->m_state = SlaveBasePrivate::FinishedCalled;
    // Clears what the application sent for this command, whereas the worker's own outgoing
    // metadata is still delivered two lines further on.
    mIncomingMetaData.clear();
    d->rebuildConfig();
    sendMetaData();
    send(MSG_FINISHED);
    d->resetAfterOutcome();
    d->m_rootEntryListed = false;
}

void SlaveBase::needSubUrlData()
{
    send(MSG_NEED_SUB_URL_DATA);
}

void SlaveBase::slaveStatus(const QString &host, bool connected)
{
    SlaveStatusFull status;
    status.pid = QCoreApplication::applicationPid();
    status.protocol = mProtocol;
    status.host = host;
    status.connected = connected;
    status.onHold = d->onHold;
    status.onHoldUrl = d->onHoldUrl;
    status.hasTemporaryAuthorizations = !d->m_tempAuths.isEmpty();
    send(MSG_SLAVE_STATUS_FULL, pack(status));
}

void SlaveBase::canResume()
{
    send(MSG_CAN_RESUME);
}

// Remembers the total for processedSize(), which lets the report that reaches it through at any
// time. A worker should therefore call this before it starts to report progress.
void SlaveBase::totalSize(filesize_t bytes)
{
    d->totalSize = bytes;
    d->send(INF_TOTAL_SIZE, packSize(bytes), d->batchSizeReports);
}

// Limits progress messages to about one per 100 ms. With a total of 1000, a report of 100 at the
// start is sent, 400 after 40 ms is dropped, and 1000 after 60 ms is sent because it equals the
// total. Dropped values are not kept; the next report that passes carries the newer figure.
void SlaveBase::processedSize(filesize_t bytes)
{
    bool emitSignal = false;
    if (bytes == d->totalSize) {
        emitSignal = true;
    } else if (!d->lastTimeout.isValid()) {
        emitSignal = true;
    } else {
        emitSignal = d->lastTimeout.elapsed() > 100;
    }

    if (emitSignal) {
        d->send(INF_PROCESSED_SIZE, packSize(bytes), d->batchSizeReports);
        d->lastTimeout.start();
    }
}

// Lets size reports travel with the message that follows them. It holds until the command's
// outcome, so a worker that wants it calls it in each operation, and should do so only where more
// messages follow soon.
void SlaveBase::batchSizeReports()
{
    d->batchSizeReports = true;
}

void SlaveBase::written(filesize_t bytes)
{
    send(MSG_WRITTEN, packSize(bytes));
}

void SlaveBase::position(filesize_t position)
{
    send(INF_POSITION, packSize(position));
}

void SlaveBase::truncated(filesize_t length)
{
    send(INF_TRUNCATED, packSize(length));
}

void SlaveBase::processedPercent(float percent)
{
    Q_UNUSED(percent);
}

void SlaveBase::speed(unsigned long bytesPerSecond)
{
    send(INF_SPEED, packUInt32(quint32(bytesPerSecond)));
}

void SlaveBase::redirection(const QUrl &url)
{
    send(INF_REDIRECTION, packUrl(url));
}

void SlaveBase::errorPage()
{
    send(INF_ERROR_PAGE);
}

// Announces the type and holds the worker until the application answers CMD_NONE, its go-ahead.
// Sub-commands are carried out in between, so metadata may change during the call. Any other
// command, such as a repeated CMD_GET, is not dispatched: it leaves the inner loop, and the
// metadata and type are sent once more.
void SlaveBase::mimeType(const QString &type)
{
    int cmd = CMD_NONE;
    do {
        if (!mOutgoingMetaData.isEmpty()) {
            send(INF_META_DATA, packMetaData(mOutgoingMetaData));
        }
        send(INF_MIME_TYPE, packString(type));
        for (;;) {
            cmd = 0;
            QByteArray data;
            if (d->readMessage(&cmd, data) == -1) {
                qCWarning(VESK_CORE_LOG) << "Link to the application lost during the MIME-type handshake";
                exit();
                return;
            }
            if (cmd == CMD_SET_HOST) {
                continue; // the application starts over with the same host
            }
            if (!SlaveBasePrivate::isSubCommand(cmd)) {
                break;
            }
            dispatch(cmd, data);
        }
    } while (cmd != CMD_NONE);
    // Cleared only now, because each round of the handshake has to send the same metadata again.
    mOutgoingMetaData.clear();
}

void SlaveBase::warning(const QString &message)
{
    send(INF_WARNING, packString(message));
}

void SlaveBase::infoMessage(const QString &message)
{
    send(INF_INFO_MESSAGE, packString(message));
}

void SlaveBase::statEntry(const UDSEntry &entry)
{
    // The command's outcome always follows, and the application uses the
    // entry only once that has arrived.
    d->send(MSG_STAT_ENTRY, packEntry(entry), true);
}

// With ready set, the entry itself is not added; the call just sends what is waiting. A "." passed
// this way still counts as listed, which keeps finished() from adding a default one.
void SlaveBase::listEntry(const UDSEntry &entry, bool ready)
{
    if (ready) {
        if (entry.stringValue(UDSEntry::UDS_NAME) == QLatin1String(".")) {
            d->m_rootEntryListed = true;
        }
        if (!d->pendingListEntries.isEmpty()) {
            listEntries(d->pendingListEntries);
            d->pendingListEntries.clear();
        }
    } else {
        listEntry(entry);
    }
}

// The clock starts with the first entry of a batch, and is looked at only when another entry
// arrives. The 201st entry sends the batch regardless of time. What remains at the end goes out
// through finished() or a listEntry() call with ready set.
void SlaveBase::listEntry(const UDSEntry &entry)
{
    if (entry.stringValue(UDSEntry::UDS_NAME) == QLatin1String(".")) {
        d->m_rootEntryListed = true;
    }

    if (d->pendingListEntries.isEmpty()) {
        d->m_timeSinceLastBatch.start();
    }
    d->pendingListEntries.append(entry);

    // Batches keep the application's views responsive: a first batch
    // goes out after 300 ms even when few entries are ready.
    if (d->m_timeSinceLastBatch.elapsed() > 300 || d->pendingListEntries.size() > 200) {
        listEntries(d->pendingListEntries);
        d->pendingListEntries.clear();
        d->m_timeSinceLastBatch.start();
    }
}

// Packs first, because the size of a batch is known only then. A list of 201 entries that is too
// large becomes 100 and 101, each packed and split again if needed, and the order of entries is
// kept. The splitting stops at a single entry.
void SlaveBase::listEntries(const UDSEntryList &list)
{
    const QByteArray payload = packEntries(list);
    if (payload.size() > MaxChunkSize && list.size() > 1) {
        // Too much for one frame: the application reads each message as a
        // batch of its own, so two halves list the same.
        const int half = list.size() / 2;
        listEntries(list.mid(0, half));
        listEntries(list.mid(half));
        return;
    }
    send(MSG_LIST_ENTRIES, payload);
}

void SlaveBase::send(int cmd, const QByteArray &arr)
{
    d->send(cmd, arr, false);
}

void SlaveBase::setHost(const QString &, quint16, const QString &, const QString &)
{
}

// Usable only inside members of the class, as it needs mProtocol and error(). It gives the command
// its outcome, so a default operation has nothing more to do after it.
#define UNSUPPORTED(command) error(ERR_UNSUPPORTED_ACTION, unsupportedActionErrorString(QString::fromLatin1(mProtocol), command))

void SlaveBase::openConnection()
{
    UNSUPPORTED(CMD_OPEN_CONNECTION);
}

// Does nothing and sends nothing, unlike the other defaults. dispatchLoop() also calls it after
// the application's link has been closed, when there is no one to receive an error; an override
// should not count on a listener either.
void SlaveBase::closeConnection()
{
}

void SlaveBase::stat(const QUrl &)
{
    UNSUPPORTED(CMD_STAT);
}

void SlaveBase::put(const QUrl &, int, JobFlags)
{
    UNSUPPORTED(CMD_PUT);
}

void SlaveBase::special(const QByteArray &)
{
    UNSUPPORTED(CMD_SPECIAL);
}

void SlaveBase::listDir(const QUrl &)
{
    UNSUPPORTED(CMD_LIST_DIR);
}

void SlaveBase::get(const QUrl &)
{
    UNSUPPORTED(CMD_GET);
}

void SlaveBase::open(const QUrl &, QIODevice::OpenMode)
{
    UNSUPPORTED(CMD_OPEN);
}

void SlaveBase::read(filesize_t)
{
    UNSUPPORTED(CMD_READ);
}

void SlaveBase::write(const QByteArray &)
{
    UNSUPPORTED(CMD_WRITE);
}

void SlaveBase::seek(filesize_t)
{
    UNSUPPORTED(CMD_SEEK);
}

void SlaveBase::close()
{
    UNSUPPORTED(CMD_CLOSE);
}

// By default the type is found by starting the whole retrieval: get() is expected to announce it
// through mimeType() and to give the command's outcome. A worker that can tell the type more
// cheaply should override this.
void SlaveBase::mimetype(const QUrl &url)
{
    get(url);
}

void SlaveBase::rename(const QUrl &, const QUrl &, JobFlags)
{
    UNSUPPORTED(CMD_RENAME);
}

void SlaveBase::symlink(const QString &, const QUrl &, JobFlags)
{
    UNSUPPORTED(CMD_SYMLINK);
}

void SlaveBase::copy(const QUrl &, const QUrl &, int, JobFlags)
{
    UNSUPPORTED(CMD_COPY);
}

void SlaveBase::del(const QUrl &, bool)
{
    UNSUPPORTED(CMD_DEL);
}

void SlaveBase::setLinkDest(const QUrl &, const QString &)
{
    UNSUPPORTED(87); // no command carries the link destination
}

void SlaveBase::mkdir(const QUrl &, int)
{
    UNSUPPORTED(CMD_MKDIR);
}

void SlaveBase::chmod(const QUrl &, int)
{
    UNSUPPORTED(CMD_CHMOD);
}

void SlaveBase::setModificationTime(const QUrl &, const QDateTime &)
{
    UNSUPPORTED(CMD_SET_MODIFICATION_TIME);
}

void SlaveBase::chown(const QUrl &, const QString &, const QString &)
{
    UNSUPPORTED(CMD_CHOWN);
}

void SlaveBase::setSubUrl(const QUrl &)
{
    UNSUPPORTED(CMD_SET_SUB_URL);
}

void SlaveBase::multiGet(const QByteArray &)
{
    UNSUPPORTED(CMD_MULTI_GET);
}

// Reports no host and no connection. A worker that keeps a connection overrides this and calls
// slaveStatus() with its own values.
void SlaveBase::slave_status()
{
    slaveStatus(QString(), false);
}

void SlaveBase::reparseConfiguration()
{
    delete d->remotefile;
    d->remotefile = nullptr;
}

int SlaveBase::openPasswordDialogV2(AuthInfo &info, const QString &errorMsg)
{
    Q_UNUSED(info);
    Q_UNUSED(errorMsg);
    // No password dialog is reachable from a worker here. Answering 0 would
    // tell the worker that the user gave new credentials, and a worker that
    // retries its login with them would retry for ever.
    return ERR_PASSWORD_SERVER;
}

bool SlaveBase::openPasswordDialog(AuthInfo &info, const QString &errorMsg)
{
    return openPasswordDialogV2(info, errorMsg) == 0;
}

bool SlaveBase::checkCachedAuthentication(AuthInfo &info)
{
    Q_UNUSED(info);
    return false;
}

bool SlaveBase::cacheAuthentication(const AuthInfo &info)
{
    Q_UNUSED(info);
    return true;
}

// Differs from the overload below in the order of its first two arguments, and passes an empty
// name for the "do not ask again" setting.
int SlaveBase::messageBox(MessageBoxType type, const QString &text, const QString &title, const QString &primaryActionText, const QString &secondaryActionText)
{
    return messageBox(text, type, title, primaryActionText, secondaryActionText, QString());
}

// Sends the question and blocks until the answer comes. The result is the button's code, or 0 if
// the link broke, another command came instead, or the answer could not be read; callers must
// treat 0 as no consent. Just a null button text gets a default, while an empty one that is not
// null is sent as it is.
int SlaveBase::messageBox(const QString &text,
                          MessageBoxType type,
                          const QString &title,
                          const QString &primaryActionText,
                          const QString &secondaryActionText,
                          const QString &dontAskAgainName)
{
    MessageBoxRequest request;
    request.type = type;
    request.text = text;
    request.title = title;
    request.primaryActionText = primaryActionText;
    request.secondaryActionText = secondaryActionText;
    request.dontAskAgainName = dontAskAgainName;

    if (primaryActionText.isNull()) {
        qCWarning(VESK_CORE_LOG) << "Deprecated: messageBox() called with null primaryActionText arg."
                                 << "type:" << type << "text:" << text;
        request.primaryActionText = i18n("&Yes");
    }
    if (secondaryActionText.isNull()) {
        qCWarning(VESK_CORE_LOG) << "Deprecated: messageBox() called with null secondaryActionText arg."
                                 << "type:" << type << "text:" << text;
        request.secondaryActionText = i18n("&No");
    }

    send(INF_MESSAGE_BOX, pack(request));

    QByteArray data;
    if (waitForAnswer(CMD_MESSAGE_BOX_ANSWER, CMD_MESSAGE_BOX_ANSWER, data) == -1) {
        return 0;
    }
    qint32 answer = 0;
    if (!unpackInt32(data, answer)) {
        qCWarning(VESK_CORE_LOG) << "Malformed message box answer from the application";
        return 0;
    }
    return answer;
}

// Tells the application from which offset a put() can go on. Offset 0 means a start from the
// beginning, which needs no permission, so it returns true without waiting. Otherwise
// CMD_RESUME_ANSWER means yes, and CMD_NONE or a failed wait means no.
bool SlaveBase::canResume(filesize_t offset)
{
    d->needSendCanResume = false;
    send(MSG_CAN_RESUME_OFFSET, packSize(offset));
    if (offset) {
        QByteArray data;
        int cmd = 0;
        if (waitForAnswer(CMD_RESUME_ANSWER, CMD_NONE, data, &cmd) != -1) {
            return cmd == CMD_RESUME_ANSWER;
        }
        return false;
    }
    return true;
}

// Reads until one of two commands arrives; callers with a single choice pass it twice.
// Sub-commands that come first are dispatched here, so incoming metadata and configuration can
// differ after the call. On -1 the caller must not use data, and has to end its operation with an
// error of its own.
int SlaveBase::waitForAnswer(int expected1, int expected2, QByteArray &data, int *pCmd)
{
    for (;;) {
        int cmd = 0;
        const int result = d->readMessage(&cmd, data);
        if (result == -1) {
            return -1;
        }
        if (cmd == expected1 || cmd == expected2) {
            if (pCmd) {
                *pCmd = cmd;
            }
            return result;
        }
        if (SlaveBasePrivate::isSubCommand(cmd)) {
            dispatch(cmd, data);
            continue;
        }
        // The application broke the protocol. Ending here would take a
        // worker thread's whole application with it; failing the wait lets
        // the operation report an error instead.
        qCCritical(VESK_CORE_LOG, "Fatal Error: Got cmd %d, while waiting for an answer!", cmd);
        data.clear();
        return -1;
    }
}

// Receives the block that dataReq() asked for; calling it without that request would wait for
// something the application has no reason to send. On failure the buffer is emptied, so no part of
// another message is mistaken for data.
int SlaveBase::readData(QByteArray &buffer)
{
    int cmd = 0;
    const int result = waitForAnswer(MSG_DATA, MSG_DATA, buffer, &cmd);
    if (result == -1) {
        buffer.clear();
    }
    return result;
}

// Arranges for special() to be called with data once the worker has been told to wait timeout
// seconds: 5 becomes 5000 ms. A negative value cancels. There is one slot, so a new call replaces
// the earlier timeout and its data. The loop checks it between commands, so a long operation
// delays it.
void SlaveBase::setTimeoutSpecialCommand(int timeout, const QByteArray &data)
{
    if (timeout > 0) {
        d->nextTimeoutMsecs = qint64(timeout) * 1000;
        d->nextTimeout.start();
    } else if (timeout == 0) {
        d->nextTimeoutMsecs = 1000; // at the next opportunity, but not at once
        d->nextTimeout.start();
    } else {
        d->nextTimeout.invalidate();
    }
    d->timeoutData = data;
}

// Runs one command. Most cases follow the same steps: unpack, set InsideMethod, call the
// operation, let verifyState() supply a missing outcome, and return to Idle. Skipping InsideMethod
// in a new case would let a state left by an earlier command suppress its outcome. It is also
// called from within waiting operations for sub-commands.
void SlaveBase::dispatch(int command, const QByteArray &data)
{
    d->m_finalityCommand = true; // the default

    switch (command) {
    case CMD_SET_HOST: {
        SetHostArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, false);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        // No job waits for the result of setHost(), so an outcome reported from inside it is
        // logged as a mistake.
        d->m_finalityCommand = false;
        setHost(args.host, args.port, args.user, args.password);
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_OPEN_CONNECTION:
        openConnection();
        break;
    case CMD_CLOSE_CONNECTION:
        closeConnection();
        break;
    case CMD_SLAVE_STATUS:
        d->m_finalityCommand = false;
        d->m_state = SlaveBasePrivate::InsideMethod;
        slave_status();
        d->m_state = SlaveBasePrivate::Idle;
        break;
    case CMD_REPARSE_CONFIGURATION:
        d->m_finalityCommand = false;
        d->m_state = SlaveBasePrivate::InsideMethod;
        reparseConfiguration();
        d->m_state = SlaveBasePrivate::Idle;
        break;
    case CMD_APP_CONNECT: {
        QString appSocket;
        if (!unpackString(data, appSocket)) {
            d->rejectMalformed(command, false);
            break;
        }
        d->onHold = false;
        // The acknowledgement has to leave on the old link before it is closed; the new link leads
        // to a different listener. After that the worker connects to the address from the payload
        // and tells the subclass through the hook.
        send(MSG_APP_CONNECT_ACK);
        d->appConnection.close();
        d->isConnectedToApp = true;
        connectSlave(appSocket);
        virtual_hook(AppConnectionMade, nullptr);
        break;
    }
    case CMD_HOLD: {
        QUrl url;
        if (!unpackUrl(data, url)) {
            d->rejectMalformed(command, false);
            break;
        }
        // The worker keeps its open request and remembers the URL, which slaveStatus() reports,
        // while it changes from the application to the pool. Without a pool socket it stays
        // unconnected, and the loop ends at its next turn.
        d->onHoldUrl = url;
        d->onHold = true;
        disconnectSlave();
        d->isConnectedToApp = false;
        if (!d->poolSocket.isEmpty()) {
            connectSlave(d->poolSocket);
        }
        break;
    }
    case CMD_NONE:
        qCWarning(VESK_CORE_LOG) << "Got unexpected CMD_NONE!";
        break;
    case CMD_SET_SUB_URL: {
        QUrl url;
        if (!unpackUrl(data, url)) {
            d->rejectMalformed(command, false);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        setSubUrl(url);
        d->verifyErrorFinishedNotCalled("setSubUrl()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    // These five carry nothing but a URL, so they share the unpacking and differ in the call and
    // in the name that verifyState() puts in its warning.
    case CMD_GET:
    case CMD_STAT:
    case CMD_MIMETYPE:
    case CMD_LIST_DIR:
    case CMD_FILE_SYSTEM_FREE_SPACE: {
        QUrl url;
        if (!unpackUrl(data, url)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        const char *name = nullptr;
        switch (command) {
        case CMD_GET:
            get(url);
            name = "get()";
            break;
        case CMD_STAT:
            stat(url);
            name = "stat()";
            break;
        case CMD_MIMETYPE:
            mimetype(url);
            name = "mimetype()";
            break;
        case CMD_LIST_DIR:
            listDir(url);
            name = "listDir()";
            break;
        // The outer labels leave only CMD_FILE_SYSTEM_FREE_SPACE for this branch. It goes through
        // virtual_hook(), which takes the URL as an untyped pointer.
        default:
            virtual_hook(GetFileSystemFreeSpace, &url);
            name = "fileSystemFreeSpace()";
            break;
        }
        d->verifyState(name);
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_PUT: {
        PutArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        // The application learns the resume offset before the first data request.
        d->needSendCanResume = true;
        put(args.url, args.permissions, args.flags());
        d->verifyState("put()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_MKDIR:
    case CMD_CHMOD: {
        UrlPermissionsArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        if (command == CMD_MKDIR) {
            mkdir(args.url, args.permissions);
            d->verifyState("mkdir()");
        } else {
            chmod(args.url, args.permissions);
            d->verifyState("chmod()");
        }
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_RENAME: {
        RenameArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        rename(args.source, args.destination, args.overwrite ? Overwrite : DefaultFlags);
        d->verifyState("rename()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_SYMLINK: {
        SymlinkArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        symlink(args.target, args.link, args.overwrite ? Overwrite : DefaultFlags);
        d->verifyState("symlink()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_COPY: {
        CopyArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        copy(args.source, args.destination, args.permissions, args.overwrite ? Overwrite : DefaultFlags);
        d->verifyState("copy()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_DEL: {
        DelArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        del(args.url, args.isFile);
        d->verifyState("del()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_SPECIAL:
        d->m_state = SlaveBasePrivate::InsideMethod;
        special(data);
        d->verifyState("special()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    case CMD_MULTI_GET:
        d->m_state = SlaveBasePrivate::InsideMethod;
        multiGet(data);
        d->verifyState("multiGet()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    case CMD_SET_MODIFICATION_TIME: {
        SetModificationTimeArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        setModificationTime(args.url, args.mtime);
        d->verifyState("setModificationTime()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_CHOWN: {
        ChownArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        chown(args.url, args.owner, args.group);
        d->verifyState("chown()");
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_OPEN: {
        OpenArgs args;
        if (!unpack(data, args)) {
            d->rejectMalformed(command, true);
            break;
        }
        d->m_state = SlaveBasePrivate::InsideMethod;
        open(args.url, args.mode);
        // There is no verifyState() here: an open() that succeeds ends with opened(), not
        // finished(), and the outcome follows when the file is closed or an error occurs.
        d->m_state = SlaveBasePrivate::Idle;
        break;
    }
    case CMD_META_DATA: {
        MetaData metaData;
        if (!unpackMetaData(data, metaData)) {
            d->rejectMalformed(command, false);
            break;
        }
        // Replaces the earlier metadata as a whole; keys missing from the new map are gone, not
        // kept.
        mIncomingMetaData = metaData;
        d->rebuildConfig();
        break;
    }
    case CMD_CONFIG: {
        MetaData configData;
        if (!unpackMetaData(data, configData)) {
            d->rejectMalformed(command, false);
            break;
        }
        d->configData = configData;
        d->rebuildConfig();
        // The charset may come from the configuration, so the encoding object is dropped and
        // remoteEncoding() makes a new one when it is next needed.
        delete d->remotefile;
        d->remotefile = nullptr;
        break;
    }
    default:
        // Answers that arrive outside a wait and open-file commands outside
        // open-file mode.
        break;
    }
}

// Handles the commands for an open file. A file can take many reads and writes before its one
// outcome, so nothing here checks for finished() after each call. An error() from any of them ends
// open-file mode, and close() has to call finished() to do the same.
void SlaveBase::dispatchOpenCommand(int command, const QByteArray &data)
{
    switch (command) {
    case CMD_READ: {
        filesize_t bytes = 0;
        if (!unpackSize(data, bytes)) {
            d->rejectMalformed(command, true);
            break;
        }
        read(bytes);
        break;
    }
    case CMD_WRITE:
        write(data);
        break;
    case CMD_SEEK: {
        filesize_t offset = 0;
        if (!unpackSize(data, offset)) {
            d->rejectMalformed(command, true);
            break;
        }
        seek(offset);
        break;
    }
    case CMD_TRUNCATE: {
        filesize_t length = 0;
        if (!unpackSize(data, length)) {
            d->rejectMalformed(command, true);
            break;
        }
        virtual_hook(Truncate, &length);
        break;
    }
    case CMD_CLOSE:
        close();
        break;
    default:
        // Only file commands are taken while a file is open.
        break;
    }
}

// A long operation should check this between steps and return early. It turns true after a
// termination signal and, on a thread, after exit(), which includes a failed write.
bool SlaveBase::wasKilled() const
{
    return d->wasKilled;
}

// Called from a signal handler, so it must stay a plain assignment: no logging, locking or
// allocation.
void SlaveBase::setKillFlag()
{
    d->wasKilled = true;
}

// Decides what exit() does and whether sendFileFrame() may be used, so it should be set before the
// loop starts.
void SlaveBase::setRunInThread(bool b)
{
    d->runInThread = b;
}

// The default applies when the metadata and configuration hold no value or one that is not a
// number: "30" gives 30, while a missing value or "abc" gives 20. Numbers are passed on without a
// range check. The three functions below work the same way with their own keys and defaults.
int SlaveBase::connectTimeout()
{
    bool ok = false;
    const int result = metaData(QStringLiteral("ConnectTimeout")).toInt(&ok);
    return ok ? result : 20;
}

int SlaveBase::proxyConnectTimeout()
{
    bool ok = false;
    const int result = metaData(QStringLiteral("ProxyConnectTimeout")).toInt(&ok);
    return ok ? result : 10;
}

int SlaveBase::responseTimeout()
{
    bool ok = false;
    const int result = metaData(QStringLiteral("ResponseTimeout")).toInt(&ok);
    return ok ? result : 600;
}

int SlaveBase::readTimeout()
{
    bool ok = false;
    const int result = metaData(QStringLiteral("ReadTimeout")).toInt(&ok);
    return ok ? result : 15;
}

// Only sends the question. waitForHostInfo() must follow to collect the answer, or it would turn
// up later outside a wait and be ignored by dispatch().
void SlaveBase::lookupHost(const QString &host)
{
    send(MSG_LOOKUP_HOST, packString(host));
}

// A failed wait and an unreadable answer end alike: info carries an error and the result is -1, so
// a caller may check either one.
int SlaveBase::waitForHostInfo(QHostInfo &info)
{
    QByteArray data;
    const int result = waitForAnswer(CMD_HOST_INFO, CMD_HOST_INFO, data);
    if (result == -1 || !unpackHostInfo(data, info)) {
        info.setError(QHostInfo::UnknownError);
        info.setErrorString(i18n("Unknown Error"));
        return -1;
    }
    return result;
}

// Counts as granted only if a readable answer says so; a lost link or a malformed reply gives
// false. A granted request is given back with dropNetwork() for the same host.
bool SlaveBase::requestNetwork(const QString &host)
{
    send(MSG_REQUEST_NETWORK, pack(NetworkRequest{host, d->slaveid}));
    QByteArray data;
    if (waitForAnswer(INF_NETWORK_ANSWER, INF_NETWORK_ANSWER, data) == -1) {
        return false;
    }
    bool answer = false;
    return unpackBool(data, answer) && answer;
}

void SlaveBase::dropNetwork(const QString &host)
{
    send(MSG_DROP_NETWORK, pack(NetworkRequest{host, d->slaveid}));
}

// Asks in two steps: first whether the application permits elevated rights at all, then, once per
// operation, whether the user agrees. The status is kept until the command's outcome, so further
// calls within one operation normally return it without asking again. A worker must go ahead only
// on OperationAllowed.
PrivilegeOperationStatus SlaveBase::requestPrivilegeOperation(const QString &operationDetails)
{
    if (d->m_privilegeOperationStatus == OperationNotAllowed) {
        send(MSG_PRIVILEGE_OPERATION);
        QByteArray buffer;
        PrivilegeOperationAnswer answer;
        if (waitForAnswer(MSG_PRIVILEGE_OPERATION, MSG_PRIVILEGE_OPERATION, buffer) != -1 && unpack(buffer, answer)) {
            d->m_privilegeOperationStatus = answer.status;
            d->m_warningTitle = answer.title;
            d->m_warningMessage = answer.text;
        } else {
            // No usable answer: nothing that reads as allowed.
            d->m_privilegeOperationStatus = 0;
            d->m_warningTitle = QString();
            d->m_warningMessage = QString();
        }
    }

    // Test suites skip the confirmation; any job can set the metadata, so
    // it counts only in a worker started in test mode.
    if (d->testMode && metaData(QStringLiteral("UnitTesting")) == QLatin1String("true")) {
        return static_cast<PrivilegeOperationStatus>(d->m_privilegeOperationStatus);
    }

    if (d->m_privilegeOperationStatus == OperationAllowed && !d->m_confirmationAsked) {
        // The details travel as metadata ahead of the message box, so the application has them
        // when it shows the question.
        setMetaData(QStringLiteral("privilege_conf_details"), operationDetails);
        sendMetaData();

        const int result = messageBox(d->m_warningMessage, WarningContinueCancelDetailed, d->m_warningTitle, QString(), QString(), QString());
        // Just the continue button counts as consent. A broken link makes messageBox() return 0,
        // which becomes OperationCanceled like any other button.
        d->m_privilegeOperationStatus = result == ContinueButton ? OperationAllowed : OperationCanceled;
        d->m_confirmationAsked = true;
    }

    return static_cast<PrivilegeOperationStatus>(d->m_privilegeOperationStatus);
}

// Without details to show the user there is nothing to ask, so this form refuses at once and sends
// nothing.
PrivilegeOperationStatus SlaveBase::requestPrivilegeOperation()
{
    return OperationNotAllowed;
}

// slaveStatus() reports whether any such action has been recorded, not which ones.
void SlaveBase::addTemporaryAuthorization(const QString &action)
{
    d->m_tempAuths.insert(action);
}

// Lets operations be added without new virtual functions. What data points to depends on id: a
// QUrl for GetFileSystemFreeSpace, a filesize_t for Truncate, and null for AppConnectionMade. An
// override should pass on the ids it does not know, so that the two operations here still get
// their error and the application its outcome.
void SlaveBase::virtual_hook(int id, void *data)
{
    Q_UNUSED(data);
    switch (id) {
    case GetFileSystemFreeSpace:
        UNSUPPORTED(CMD_FILE_SYSTEM_FREE_SPACE);
        break;
    case Truncate:
        UNSUPPORTED(CMD_TRUNCATE);
        break;
    default:
        break;
    }
}
