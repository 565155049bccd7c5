/*
 * Runs a worker's side of the conversation inside the application. send() unpacks a command and
 * calls the subclass, whose answers go out as signals at once or wait in m_dispatchQueue. A zero
 * timer empties that queue one reply per turn of the event loop, so receivers get control between
 * replies. Suspending stops the timer and keeps the queue; resuming starts it again where it left
 * off.
 */
#include "dataworker_p.h"

#include "commands.h"
#include "slave_p.h"
#include "slavebase.h"
#include "veskerror.h"
#include "workerprotocol_p.h"

#include <QTimer>

namespace Vesk
{
DataWorker::DataWorker()
    : Slave(*new SlavePrivate(QStringLiteral("data")), nullptr)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &DataWorker::dispatchNext);
}

DataWorker::~DataWorker() = default;

void DataWorker::send(int cmd, const QByteArray &arr)
{
    switch (cmd) {
    case CMD_GET:
    case CMD_MIMETYPE: {
        QUrl url;
        if (!WorkerProtocol::unpackUrl(arr, url)) {
            // Not an empty document: the request itself is broken.
            Q_EMIT error(ERR_INTERNAL, WorkerProtocol::malformedRequestText(QStringLiteral("data"), cmd));
            break;
        }
        if (cmd == CMD_GET) {
            get(url);
        } else {
            mimetype(url);
        }
        break;
    }
    // These carry nothing that an in-process answer depends on, so they are dropped without an
    // error.
    case CMD_REPARSE_CONFIGURATION:
    case CMD_META_DATA:
    case CMD_SET_SUB_URL:
        break;
    default:
        Q_EMIT error(ERR_UNSUPPORTED_ACTION, unsupportedActionErrorString(QStringLiteral("data"), cmd));
        break;
    }
}

void DataWorker::suspend()
{
    m_suspended = true;
    m_timer->stop();
}

void DataWorker::resume()
{
    m_suspended = false;
    // With nothing queued the timer stays off until enqueue() starts it.
    if (!m_dispatchQueue.isEmpty()) {
        m_timer->start(0);
    }
}

bool DataWorker::suspended()
{
    return m_suspended;
}

void DataWorker::setHost(const QString &, quint16, const QString &, const QString &)
{
}

void DataWorker::setConfig(const MetaData &)
{
}

void DataWorker::hold(const QUrl &)
{
}

// Replies leave in the order they came in. The timer repeats, so one that is already running picks
// up the new entry by itself.
void DataWorker::enqueue(QueuedReply reply)
{
    m_dispatchQueue.append(std::move(reply));
    // A suspended handle keeps its replies until it is resumed.
    if (!m_suspended && !m_timer->isActive()) {
        m_timer->start(0);
    }
}

void DataWorker::dispatch_mimeType(const QString &type)
{
    if (m_suspended) {
        enqueue({QueueMimeType, type, -1, QByteArray()});
    } else {
        Q_EMIT mimeType(type);
    }
}

void DataWorker::dispatch_totalSize(filesize_t size)
{
    if (m_suspended) {
        enqueue({QueueTotalSize, QString(), qint64(size), QByteArray()});
    } else {
        Q_EMIT totalSize(size);
    }
}

void DataWorker::dispatch_data(const QByteArray &data)
{
    if (m_suspended) {
        enqueue({QueueData, QString(), -1, data});
    } else {
        Q_EMIT this->data(data);
    }
}

void DataWorker::dispatch_finished()
{
    // Queued even when not suspended, so the caller of send() returns before the job hears of its
    // end.
    enqueue({QueueFinished, QString(), -1, QByteArray()});
}

void DataWorker::setAllMetaData(const MetaData &metaData)
{
    m_metaData = metaData;
}

void DataWorker::sendMetaData()
{
    if (m_suspended) {
        enqueue({QueueSendMetaData, QString(), -1, QByteArray()});
    } else {
        Q_EMIT metaData(m_metaData);
    }
}

void DataWorker::dispatchNext()
{
    // The timer runs one turn longer than the queue and stops here.
    if (m_dispatchQueue.isEmpty()) {
        m_timer->stop();
        return;
    }
    // Taken out before the signal goes out, because a receiver may suspend the handle or cause
    // further replies to be queued.
    const QueuedReply reply = m_dispatchQueue.takeFirst();
    switch (reply.kind) {
    case QueueMimeType:
        Q_EMIT mimeType(reply.text);
        break;
    case QueueTotalSize:
        Q_EMIT totalSize(filesize_t(reply.size));
        break;
    case QueueSendMetaData:
        // Sends the metadata as they are now, not as they were when the reply was queued.
        Q_EMIT metaData(m_metaData);
        break;
    case QueueData:
        Q_EMIT data(reply.bytes);
        break;
    case QueueFinished:
        Q_EMIT finished();
        break;
    }
}
}
