#ifndef VESK_DATAWORKER_P_H
#define VESK_DATAWORKER_P_H

#include "slave.h"
#include "veskcore_export.h"

#include <QList>

class QTimer;

namespace Vesk
{
/**
 * A worker handle that answers its commands itself, in process, by
 * emitting the reply signals of SlaveInterface: no worker, no socket.
 *
 * CMD_GET and CMD_MIMETYPE go to get() and mimetype() (a payload without
 * a URL is answered with ERR_INTERNAL); everything else is answered at
 * once with ERR_UNSUPPORTED_ACTION (metadata and the sub-URL are taken
 * silently). The answers come synchronously from send(), except
 * those that the deferred emitters queue: they follow on later turns of
 * the event loop, one per turn, and wait while the handle is suspended.
 */
class VESKCORE_TESTS_EXPORT DataWorker : public Slave
{
    Q_OBJECT

public:
    DataWorker();
    ~DataWorker() override;

    void send(int cmd, const QByteArray &arr = QByteArray()) override;
    void suspend() override;
    void resume() override;
    bool suspended() override;
    void setHost(const QString &host, quint16 port, const QString &user, const QString &passwd) override;
    void setConfig(const MetaData &config) override;
    void hold(const QUrl &url) override;

    virtual void get(const QUrl &url) = 0;
    virtual void mimetype(const QUrl &url) = 0;

protected:
    // Each emits at once unless the handle is suspended; then the reply
    // waits in the queue.
    void dispatch_mimeType(const QString &type);
    void dispatch_totalSize(filesize_t size);
    void dispatch_data(const QByteArray &data);
    /** Always queued: a command never finishes inside the send() that started it. */
    void dispatch_finished();

    /** The parameters of the URL served last, given out with metaData(). */
    void setAllMetaData(const MetaData &metaData);
    void sendMetaData();

protected Q_SLOTS:
    void dispatchNext();

private:
    enum ReplyKind {
        QueueMimeType = 1,
        QueueTotalSize,
        QueueSendMetaData,
        QueueData,
        QueueFinished,
    };
    struct QueuedReply {
        ReplyKind kind;
        QString text;
        qint64 size = -1;
        QByteArray bytes;
    };

    void enqueue(QueuedReply reply);

    QList<QueuedReply> m_dispatchQueue;
    MetaData m_metaData;
    bool m_suspended = false;
    QTimer *m_timer = nullptr;
};
}

#endif
