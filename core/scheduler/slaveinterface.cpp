/*
 * Turns a worker's messages into Qt signals and sends the answers it asks for. dispatch() reads
 * one message from the connection, and its overload chooses the signal by the message code; false
 * from either means that the worker has to be given up, with protocolFault naming the reason if it
 * broke the protocol. The same switch keeps what later steps need: resume offset, processed size,
 * SSL details and the details for privilege prompts. From the sizes calcSpeed() works out a
 * transfer rate about once a second, until the worker reports a speed itself.
 */
#include "slaveinterface.h"
#include "slaveinterface_p.h"

#include "connection_p.h"
#include "hostinfo.h"
#include "slavebase.h"
#include "usernotificationhandler_p.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zlocalizedstring.h"

#include <QHostInfo>

#include <algorithm>
#include <limits>

namespace Vesk
{
using namespace WorkerProtocol;

SlaveInterfacePrivate::SlaveInterfacePrivate()
{
    // Only sets the pace; the timer starts with INF_TOTAL_SIZE, when a transfer is known to begin.
    speedTimer.setInterval(1000);
}

SlaveInterfacePrivate::~SlaveInterfacePrivate()
{
    delete connection;
}

// The subclass passes in its own, larger private object, so that one allocation serves both levels
// of the class.
SlaveInterface::SlaveInterface(SlaveInterfacePrivate &dd, QObject *parent)
    : QObject(parent)
    , d_ptr(&dd)
{
    // Receivers on other threads and signal spies need the argument types by name.
    static const bool registered = [] {
        qRegisterMetaType<Vesk::filesize_t>("Vesk::filesize_t");
        qRegisterMetaType<Vesk::UDSEntry>();
        qRegisterMetaType<Vesk::UDSEntryList>("Vesk::UDSEntryList");
        qRegisterMetaType<Vesk::MetaData>("Vesk::MetaData");
        return true;
    }();
    Q_UNUSED(registered)
    connect(&d_ptr->speedTimer, &QTimer::timeout, this, &SlaveInterface::calcSpeed);
}

SlaveInterface::~SlaveInterface() = default;

// Only replaces the pointer: an earlier connection is not deleted, while the new one is deleted
// together with the private object.
void SlaveInterface::setConnection(Connection *connection)
{
    Q_D(SlaveInterface);
    d->connection = connection;
}

Connection *SlaveInterface::connection() const
{
    Q_D(const SlaveInterface);
    return d->connection;
}

// The offset is the part of the file that was there before the transfer; calcSpeed() subtracts it,
// so that it does not count as transferred.
void SlaveInterface::setOffset(filesize_t offset)
{
    Q_D(SlaveInterface);
    d->offset = offset;
}

filesize_t SlaveInterface::offset() const
{
    Q_D(const SlaveInterface);
    return d->offset;
}

// Reads and handles a single message. False without a protocolFault means that the link has ended,
// which Slave::reportDeath() reports as a died process.
bool SlaveInterface::dispatch()
{
    Q_D(SlaveInterface);
    if (!d->connection) {
        return false;
    }
    int cmd = 0;
    QByteArray data;
    if (d->connection->read(&cmd, data) == -1) {
        // Tells a link that was closed here, because its data made no sense, from one that the
        // worker ended; only the first is the worker's fault.
        if (d->connection->closedForBrokenFrame()) {
            d->protocolFault = i18n("a message whose frame header cannot be read");
        }
        return false;
    }
    return dispatch(cmd, data);
}

// Measures over a sliding window of up to MaxSpeedSamples samples: the rate is the progress since
// the oldest sample divided by the time since then, which evens out short bursts.
void SlaveInterface::calcSpeed()
{
    Q_D(SlaveInterface);
    // Stops itself once the worker sends its own figures or the link is gone; the next
    // INF_TOTAL_SIZE starts it again.
    if (d->slaveCalcsSpeed || !d->connection || !d->connection->isConnected()) {
        d->speedTimer.stop();
        return;
    }

    const qint64 elapsed = d->transferElapsed();
    // A late tick can be followed closely by the next one: after one delayed to 1900 ms, another
    // at 2000 ms would measure only 100 ms and is skipped.
    if (elapsed - d->lastSampleTime < 900) {
        return;
    }
    d->lastSampleTime = elapsed;

    // The window is full: the oldest sample drops out and the others move down one place, which
    // frees the last slot. std::copy may overlap here because it copies towards the front.
    if (d->sampleCount == SlaveInterfacePrivate::MaxSpeedSamples) {
        std::copy(d->sampleSizes + 1, d->sampleSizes + d->sampleCount, d->sampleSizes);
        std::copy(d->sampleTimes + 1, d->sampleTimes + d->sampleCount, d->sampleTimes);
        --d->sampleCount;
    }
    // A worker may report a smaller size than before (or than the resume
    // offset); that is no progress, not a wrapped-around huge one.
    const filesize_t transferred = d->processed > d->offset ? d->processed - d->offset : 0;
    d->sampleTimes[d->sampleCount] = elapsed;
    d->sampleSizes[d->sampleCount] = transferred;
    ++d->sampleCount;

    filesize_t bytesPerSecond = 0;
    const qint64 window = elapsed - d->sampleTimes[0];
    // No elapsed time would divide by zero, and a size below the oldest sample would wrap around
    // in the unsigned subtraction; both leave the rate at 0.
    if (window > 0 && transferred > d->sampleSizes[0]) {
        // Split so that 1000 * difference cannot overflow for absurd sizes.
        const filesize_t difference = transferred - d->sampleSizes[0];
        const filesize_t span = filesize_t(window);
        // For 2500 bytes in 2000 ms: 2500 / 2000 * 1000 gives 1000, the remainder 500 * 1000 /
        // 2000 gives 250, together 1250 bytes per second.
        bytesPerSecond = difference / span * 1000 + difference % span * 1000 / span;
    }
    // Nothing measurable has moved, so the window starts again from now. Otherwise the idle time
    // would be averaged into the rate once the transfer goes on.
    if (bytesPerSecond == 0) {
        d->sampleTimes[0] = elapsed;
        d->sampleSizes[0] = transferred;
        d->sampleCount = 1;
    }
    // unsigned long has only 32 bits on some platforms; a larger rate is cut to its maximum
    // instead of wrapping to a small one.
    Q_EMIT speed(static_cast<unsigned long>(std::min<filesize_t>(bytesPerSecond, std::numeric_limits<unsigned long>::max())));
}

// False comes from an unreadable entry, an unreadable listing or an unknown code, and each sets
// protocolFault first so that the job can be told the reason. MSG_ERROR returns true: it reports a
// failed command, after which the worker can still be used.
bool SlaveInterface::dispatch(int cmd, const QByteArray &rawdata)
{
    Q_D(SlaveInterface);

    switch (cmd) {
    case MSG_DATA:
        Q_EMIT data(rawdata);
        break;
    case MSG_DATA_REQ:
        Q_EMIT dataReq();
        break;
    case MSG_OPENED:
        Q_EMIT open();
        break;
    case MSG_FINISHED:
        // Reset before finished() goes out: a receiver may prepare the next command there, and a
        // later reset would wipe the offset it has set.
        d->offset = 0;
        d->speedTimer.stop();
        Q_EMIT finished();
        break;
    case MSG_STAT_ENTRY: {
        // An empty payload is an entry without fields. One that cannot be
        // read would pass for a valid result, and the worker that sent it
        // cannot be trusted with the rest of the command.
        UDSEntry entry;
        if (!unpackEntry(rawdata, entry) && !rawdata.isEmpty()) {
            qCWarning(VESK_CORE_LOG) << "Worker sends an entry that cannot be read, dropping worker.";
            d->protocolFault = i18n("an entry that cannot be read");
            return false;
        }
        Q_EMIT statEntry(entry);
        break;
    }
    case MSG_LIST_ENTRIES: {
        // Entries that cannot be read would silently vanish from a listing
        // that still succeeds.
        UDSEntryList list;
        if (!unpackEntries(rawdata, list)) {
            qCWarning(VESK_CORE_LOG) << "Worker sends an entry that cannot be read, dropping worker.";
            d->protocolFault = i18n("an entry that cannot be read");
            return false;
        }
        Q_EMIT listEntries(list);
        break;
    }
    case MSG_ERROR: {
        ErrorReply reply;
        const bool readable = unpack(rawdata, reply);
        if (!readable || reply.code == 0) {
            // Code 0 means no error: a job would take the failed command
            // for a success.
            qCWarning(VESK_CORE_LOG) << "Worker sends an error reply without an error code";
            // Also replaces the code of a reply that could not be read. A text from the worker is
            // kept: code 0 with "disk full" arrives as ERR_INTERNAL with "disk full".
            reply.code = ERR_INTERNAL;
            if (reply.text.isEmpty()) {
                reply.text = i18n("The worker sent an error without an error code.");
            }
        }
        Q_EMIT error(reply.code, reply.text);
        break;
    }
    case MSG_SLAVE_STATUS: {
        SlaveStatus status;
        unpack(rawdata, status);
        Q_EMIT slaveStatus(status.pid, status.protocol, status.host, status.connected);
        break;
    }
    // Unpacked into its own type, but announced by the same signal with the same four values as
    // the short form.
    case MSG_SLAVE_STATUS_FULL: {
        SlaveStatusFull status;
        unpack(rawdata, status);
        Q_EMIT slaveStatus(status.pid, status.protocol, status.host, status.connected);
        break;
    }
    case MSG_CONNECTED:
        Q_EMIT connected();
        break;
    case MSG_WRITTEN: {
        filesize_t size = 0;
        unpackSize(rawdata, size);
        Q_EMIT written(size);
        break;
    }
    case INF_TOTAL_SIZE: {
        filesize_t size = 0;
        unpackSize(rawdata, size);
        // Starts a new measurement with a sample of 0 bytes at time 0, so that the first tick
        // already has something to compare with. processed begins at the offset: resuming at 5000
        // gives 5000 - 5000 = 0 bytes transferred so far.
        d->transferTimer.start();
        d->sampleTimes[0] = 0;
        d->sampleSizes[0] = 0;
        d->sampleCount = 1;
        d->lastSampleTime = 0;
        d->processed = d->offset;
        // A speed reported during an earlier transfer does not count for this one; the worker has
        // to send INF_SPEED again to take over.
        d->slaveCalcsSpeed = false;
        d->speedTimer.start();
        Q_EMIT totalSize(size);
        break;
    }
    // The size counts from the start of the file, including a resumed part; calcSpeed() takes the
    // offset off again.
    case INF_PROCESSED_SIZE: {
        filesize_t size = 0;
        unpackSize(rawdata, size);
        Q_EMIT processedSize(size);
        d->processed = size;
        break;
    }
    case INF_POSITION: {
        filesize_t pos = 0;
        unpackSize(rawdata, pos);
        Q_EMIT position(pos);
        break;
    }
    case INF_TRUNCATED: {
        filesize_t length = 0;
        unpackSize(rawdata, length);
        Q_EMIT truncated(length);
        break;
    }
    case INF_SPEED: {
        quint32 bytesPerSecond = 0;
        unpackUInt32(rawdata, bytesPerSecond);
        // From here on the worker's own figures are passed on, and the timer stops so that the two
        // sources do not alternate.
        d->slaveCalcsSpeed = true;
        d->speedTimer.stop();
        Q_EMIT speed(bytesPerSecond);
        break;
    }
    case INF_ERROR_PAGE:
        Q_EMIT errorPage();
        break;
    case INF_REDIRECTION: {
        QUrl url;
        unpackUrl(rawdata, url);
        Q_EMIT redirection(url);
        break;
    }
    case INF_MIME_TYPE: {
        QString type;
        unpackString(rawdata, type);
        // A receiver may suspend the channel or remove it while handling this signal, so both are
        // checked only afterwards.
        Q_EMIT mimeType(type);
        // A receiver that suspended the channel answers the worker itself,
        // once it knows whether it keeps the worker.
        if (d->connection && !d->connection->suspended()) {
            d->connection->sendnow(CMD_NONE, QByteArray());
        }
        break;
    }
    case INF_WARNING: {
        QString text;
        unpackString(rawdata, text);
        Q_EMIT warning(text);
        break;
    }
    case INF_MESSAGE_BOX: {
        MessageBoxRequest request;
        unpack(rawdata, request);
        // Returns before the user has answered; the result goes back to the worker later, through
        // sendMessageBoxAnswer().
        messageBox(request.type, request.text, request.title, request.primaryActionText, request.secondaryActionText, request.dontAskAgainName);
        break;
    }
    case INF_INFO_MESSAGE: {
        QString text;
        unpackString(rawdata, text);
        Q_EMIT infoMessage(text);
        break;
    }
    case INF_META_DATA: {
        MetaData incoming;
        unpackMetaData(rawdata, incoming);
        // Marks a report on the state of a secured connection. Its "ssl_" entries are stored over
        // earlier ones and stay until the host is set or reset, for message boxes about the
        // connection and for Slave::setJob(), which repeats them to the next job.
        if (incoming.contains(QStringLiteral("ssl_in_use"))) {
            const QLatin1String sslPrefix("ssl_");
            for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
                if (it.key().startsWith(sslPrefix)) {
                    d->sslMetaData.insert(it.key(), it.value());
                }
            }
        } else {
            const auto details = incoming.constFind(QStringLiteral("privilege_conf_details"));
            if (details != incoming.cend()) {
                // Kept for a later message box of the type WarningContinueCancelDetailed, which
                // shows it as its details.
                d->privilegeConfMetaData = details.value();
            }
        }
        // The job gets the whole map, including the entries stored above.
        Q_EMIT metaData(incoming);
        break;
    }
    case MSG_NEED_SUB_URL_DATA:
        Q_EMIT needSubUrlData();
        break;
    case MSG_CAN_RESUME_OFFSET: {
        filesize_t offset = 0;
        unpackSize(rawdata, offset);
        // Stored before the signal, so that a receiver asking for offset() already gets the new
        // value.
        d->offset = offset;
        Q_EMIT canResume(offset);
        break;
    }
    // Carries no offset of its own: the one set earlier holds, so progress is counted from there
    // and the signal passes 0.
    case MSG_CAN_RESUME:
        d->processed = d->offset;
        Q_EMIT canResume(0);
        break;
    case MSG_REQUEST_NETWORK: {
        NetworkRequest request;
        unpack(rawdata, request);
        requestNetwork(request.host, request.workerId);
        break;
    }
    case MSG_DROP_NETWORK: {
        NetworkRequest request;
        unpack(rawdata, request);
        dropNetwork(request.host, request.workerId);
        break;
    }
    case MSG_LOOKUP_HOST: {
        QString hostName;
        unpackString(rawdata, hostName);
        // Does not wait for the lookup; slotHostInfo() sends the answer once there is a result.
        HostInfo::lookupHost(hostName, this, SLOT(slotHostInfo(QHostInfo)));
        break;
    }
    case MSG_PRIVILEGE_OPERATION:
        Q_EMIT privilegeOperationRequested();
        break;
    // Known but without effect. It needs its own case, as the default below would drop the worker
    // for it.
    case INF_RESERVED:
        break;
    default:
        qCWarning(VESK_CORE_LOG).nospace() << "Worker sends unknown command (" << cmd << "), dropping worker.";
        d->protocolFault = i18n("an unknown reply (code %1)", cmd);
        return false;
    }
    return true;
}

// A refusal is sent as CMD_NONE; there is no separate command for it.
void SlaveInterface::sendResumeAnswer(bool resume)
{
    Q_D(SlaveInterface);
    if (d->connection) {
        d->connection->sendnow(resume ? CMD_RESUME_ANSWER : CMD_NONE, QByteArray());
    }
}

void SlaveInterface::sendMessageBoxAnswer(int result)
{
    Q_D(SlaveInterface);
    if (!d->connection) {
        return;
    }
    // Lifts the suspension made by messageBox(); without this the worker's messages after the
    // answer would never be read.
    if (d->connection->suspended()) {
        d->connection->resume();
    }
    d->connection->sendnow(CMD_MESSAGE_BOX_ANSWER, packInt32(result));
}

// A request without a name for "do not ask again" takes the same path with an empty one.
void SlaveInterface::messageBox(int type, const QString &text, const QString &title, const QString &primaryActionText, const QString &secondaryActionText)
{
    messageBox(type, text, title, primaryActionText, secondaryActionText, QString());
}

void SlaveInterface::messageBox(int type,
                                const QString &text,
                                const QString &title,
                                const QString &primaryActionText,
                                const QString &secondaryActionText,
                                const QString &dontAskAgainName)
{
    Q_D(SlaveInterface);
    // The worker waits for the answer; what it sends meanwhile stays in
    // the socket until the answer has gone out.
    if (d->connection) {
        d->connection->suspend();
    }

    UserNotificationHandler::RequestData data;
    data.insert(UserNotificationHandler::MSG_TEXT, text);
    data.insert(UserNotificationHandler::MSG_TITLE, title);
    data.insert(UserNotificationHandler::MSG_PRIMARYACTION_TEXT, primaryActionText);
    data.insert(UserNotificationHandler::MSG_SECONDARYACTION_TEXT, secondaryActionText);

    // The labels arrive translated, so they are compared with the translations made here,
    // including the "&" of the shortcut. A label that matches none of them just gets no icon.
    if (primaryActionText == i18n("&Details")) {
        data.insert(UserNotificationHandler::MSG_PRIMARYACTION_ICON, QStringLiteral("help-about"));
    } else if (primaryActionText == i18n("&Forever")) {
        data.insert(UserNotificationHandler::MSG_PRIMARYACTION_ICON, QStringLiteral("flag-green"));
    } else if (primaryActionText == i18n("C&ontinue Loading")) {
        data.insert(UserNotificationHandler::MSG_PRIMARYACTION_ICON, QStringLiteral("arrow-right"));
    }
    if (secondaryActionText == i18n("Co&ntinue")) {
        data.insert(UserNotificationHandler::MSG_SECONDARYACTION_ICON, QStringLiteral("arrow-right"));
    } else if (secondaryActionText == i18n("&Current Session only")) {
        data.insert(UserNotificationHandler::MSG_SECONDARYACTION_ICON, QStringLiteral("chronometer"));
    }

    data.insert(UserNotificationHandler::MSG_DONT_ASK_AGAIN, dontAskAgainName);

    if (type == SlaveBase::WarningContinueCancelDetailed) {
        data.insert(UserNotificationHandler::MSG_DETAILS, d->privilegeConfMetaData);
    } else if (type == SlaveBase::SSLMessageBox) {
        // Copied entry by entry, because the request carries its values as variants and not as a
        // MetaData.
        QVariantMap sslMetaData;
        for (auto it = d->sslMetaData.cbegin(); it != d->sslMetaData.cend(); ++it) {
            sslMetaData.insert(it.key(), it.value());
        }
        data.insert(UserNotificationHandler::MSG_META_DATA, sslMetaData);
    }

    UserNotificationHandler::instance()->requestMessageBox(this, type, data);
}

// Grants every request at once, whatever the host, and keeps no record of it.
void SlaveInterface::requestNetwork(const QString &host, const QString &workerId)
{
    Q_UNUSED(host)
    Q_UNUSED(workerId)
    Q_D(SlaveInterface);
    if (d->connection) {
        d->connection->sendnow(INF_NETWORK_ANSWER, packBool(true));
    }
}

// requestNetwork() has recorded nothing, so there is nothing to release.
void SlaveInterface::dropNetwork(const QString &host, const QString &workerId)
{
    Q_UNUSED(host)
    Q_UNUSED(workerId)
}

// A failed lookup is sent as well, since the error in info is not checked here; the worker gets an
// answer either way. The link may have gone while the lookup ran, hence the check.
void SlaveInterface::slotHostInfo(const QHostInfo &info)
{
    Q_D(SlaveInterface);
    if (d->connection) {
        d->connection->send(CMD_HOST_INFO, packHostInfo(info));
    }
}
}

