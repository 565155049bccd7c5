#include "vtslaveworker.h"

#include "udsentry.h"
#include "veskerror.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

VtSlaveWorker::VtSlaveWorker(const QByteArray &pool, const QByteArray &app)
    : Vesk::SlaveBase("vtslave", pool, app)
{
}

void VtSlaveWorker::stat(const QUrl &url)
{
    Vesk::UDSEntry entry;
    entry.fastInsert(Vesk::UDSEntry::UDS_NAME, url.path());
    entry.fastInsert(Vesk::UDSEntry::UDS_SIZE, QCoreApplication::applicationPid());
    const bool onMainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    entry.fastInsert(Vesk::UDSEntry::UDS_COMMENT, onMainThread ? QStringLiteral("main") : QStringLiteral("thread"));
    statEntry(entry);
    finished();
}

void VtSlaveWorker::get(const QUrl &url)
{
    const QString path = url.path();
    if (path == QLatin1String("/hang")) {
        dataReq();
        QByteArray buffer;
        if (readData(buffer) < 0) {
            error(Vesk::ERR_CONNECTION_BROKEN, path);
            return;
        }
        finished();
        return;
    }
    if (path == QLatin1String("/stream")) {
        // Large chunks without end: once the handle stops reading, the
        // worker waits for room to send.
        const QByteArray chunk(1 << 20, 's');
        while (!wasKilled()) {
            data(chunk);
        }
        error(Vesk::ERR_USER_CANCELED, path);
        return;
    }
    if (path == QLatin1String("/count")) {
        // Large chunks, each followed by a small message: in a thread the
        // chunks travel in memory and the messages through the socket.
        for (int i = 0; i < 12 && !wasKilled(); ++i) {
            data(QByteArray(1 << 20, char('a' + i)));
            infoMessage(QString::number(i));
        }
        data(QByteArray());
        finished();
        return;
    }
    if (path == QLatin1String("/spin")) {
        while (!wasKilled()) {
            QThread::msleep(5);
        }
        error(Vesk::ERR_USER_CANCELED, path);
        return;
    }
    data(path.toUtf8());
    data(QByteArray());
    finished();
}
