/*
 * Tracks one pooled worker through the messages on its connection. The constructor queues a status
 * request, gotInput() copies each status reply into the private data, and the queries answer from
 * that copy without asking the worker again. Until the first status arrives the pid is 0 and the
 * protocol empty. Every way out, whether a lost link, an unreadable message or the move to an
 * application, ends in deleteLater().
 */
#include "idleslave.h"

#include "connection_p.h"
#include "veskcoredebug.h"
#include "workerprotocol_p.h"

#include <QDateTime>
#include <QUrl>

namespace Vesk
{
class IdleSlavePrivate
{
public:
    Connection connection;
    QString protocol;
    QString host;
    bool connected = false;
    qint64 pid = 0;
    // Counts from the creation of the handle; the worker process itself may be older.
    QDateTime birthDate = QDateTime::currentDateTime();
    bool onHold = false;
    QUrl url;
    bool hasTempAuth = false;
};

namespace
{
void endOnUnexpectedData(IdleSlave *idle)
{
    qCCritical(VESK_CORE_LOG) << "Unexpected data from Vesk worker.";
    // Deferred, because this runs inside a slot called by the connection, which is a member of the
    // object to be deleted.
    idle->deleteLater();
}
}

IdleSlave::IdleSlave(QObject *parent)
    : QObject(parent)
    , d(new IdleSlavePrivate)
{
    // Connected before anything is sent, so that no reply can arrive unheard.
    QObject::connect(&d->connection, &Connection::readyRead, this, &IdleSlave::gotInput);
    // Waits in the channel until the owner attaches the worker's connection.
    d->connection.send(CMD_SLAVE_STATUS);
}

// Defined here because the unique_ptr needs the complete IdleSlavePrivate to delete it.
IdleSlave::~IdleSlave() = default;

void IdleSlave::gotInput()
{
    int cmd = 0;
    QByteArray data;
    if (d->connection.read(&cmd, data) == -1) {
        // The link is gone.
        deleteLater();
        return;
    }

    switch (cmd) {
    case MSG_SLAVE_STATUS_FULL:
    case MSG_SLAVE_STATUS: {
        qint64 pid = 0;
        QByteArray protocol;
        QString host;
        bool connected = false;
        if (cmd == MSG_SLAVE_STATUS_FULL) {
            WorkerProtocol::SlaveStatusFull status;
            // A status that cannot be read tells nothing about the worker;
            // taken as it comes, it would wipe what the handle knows.
            if (!WorkerProtocol::unpack(data, status)) {
                endOnUnexpectedData(this);
                return;
            }
            pid = status.pid;
            protocol = status.protocol;
            host = status.host;
            connected = status.connected;
            d->hasTempAuth = status.hasTemporaryAuthorizations;
            // The flag is set but not cleared by later statuses, so match() refuses the worker
            // from then on.
            if (status.onHold) {
                d->onHold = true;
                d->url = status.onHoldUrl;
            }
        } else {
            WorkerProtocol::SlaveStatus status;
            if (!WorkerProtocol::unpack(data, status)) {
                endOnUnexpectedData(this);
                return;
            }
            pid = status.pid;
            protocol = status.protocol;
            host = status.host;
            connected = status.connected;
            // The held URL is an optional trailing field.
            if (!status.onHoldUrl.isEmpty()) {
                d->onHold = true;
                d->url = status.onHoldUrl;
            }
        }
        d->pid = pid;
        d->connected = connected;
        d->protocol = protocol.isNull() ? QString() : QString::fromLatin1(protocol);
        d->host = host;
        // Emitted after all fields are stored, so that receivers can query the handle straight
        // away.
        Q_EMIT statusUpdate(this);
        break;
    }
    case MSG_APP_CONNECT_ACK:
        // The worker has moved to an application.
        deleteLater();
        break;
    default:
        endOnUnexpectedData(this);
        break;
    }
}

void IdleSlave::connect(const QString &appSocket)
{
    d->connection.send(CMD_APP_CONNECT, WorkerProtocol::packString(appSocket));
}

void IdleSlave::reparseConfiguration()
{
    d->connection.send(CMD_REPARSE_CONFIGURATION);
}

qint64 IdleSlave::pid() const
{
    return d->pid;
}

QString IdleSlave::protocol() const
{
    return d->protocol;
}

bool IdleSlave::hasTempAuthorization() const
{
    return d->hasTempAuth;
}

// An empty host is accepted before needConnected is looked at: a request for "ftp" without a host
// takes any ftp worker that holds no URL, connected or not. With a host given, the host must be
// equal and, if asked for, the connection up.
bool IdleSlave::match(const QString &protocol, const QString &host, bool needConnected) const
{
    if (d->onHold || protocol != d->protocol) {
        return false;
    }
    if (host.isEmpty()) {
        return true;
    }
    if (host != d->host) {
        return false;
    }
    return !needConnected || d->connected;
}

bool IdleSlave::onHold(const QUrl &url) const
{
    return d->onHold && url == d->url;
}

int IdleSlave::age(const QDateTime &now) const
{
    // Negative when now lies before the creation.
    return int(d->birthDate.secsTo(now));
}

Connection *IdleSlave::connection() const
{
    return &d->connection;
}
}
