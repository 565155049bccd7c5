#include "multigetjob.h"
#include "multigetjob_p.h"

#include "jobuidelegatefactory.h"
#include "scheduler.h"
#include "slave.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zurlauthorized.h"

#include <QPointer>

namespace Vesk
{
MultiGetJobPrivate::~MultiGetJobPrivate() = default;

void MultiGetJobPrivate::batchMatchingRequests(QList<MultiGetRequest> &queue)
{
    const QString scheme = m_url.scheme();
    const QString host = m_url.host(QUrl::FullyDecoded);
    const int port = m_url.port();
    const QString user = m_url.userName(QUrl::FullyDecoded);

    for (auto it = m_waitingQueue.begin(); it != m_waitingQueue.end();) {
        const QUrl &url = it->url;
        if (url.scheme() == scheme && url.host(QUrl::FullyDecoded) == host && url.port() == port && url.userName(QUrl::FullyDecoded) == user) {
            queue.append(*it);
            it = m_waitingQueue.erase(it);
        } else {
            ++it;
        }
    }

    QList<WorkerProtocol::MultiGetRequest> batch;
    batch.reserve(queue.size());
    for (const MultiGetRequest &request : std::as_const(queue)) {
        batch.append({request.url, request.metaData});
    }
    m_packedArgs = WorkerProtocol::pack(batch);
    m_command = CMD_MULTI_GET;
    // Each request carries its own.
    outgoingMetaData.clear();
}

void MultiGetJobPrivate::startOnWorker(Slave *slave)
{
    Q_Q(MultiGetJob);
    if (m_waitingQueue.isEmpty()) {
        // Nothing to ask for: give the worker back and end the job rather
        // than keep the worker waiting for a command that never comes.
        m_slave = slave;
        QMetaObject::invokeMethod(
            q,
            [q]() {
                q->TransferJob::slotFinished();
            },
            Qt::QueuedConnection);
        return;
    }

    MultiGetRequest first = m_waitingQueue.takeFirst();
    m_activeQueue.append(first);
    m_url = first.url;

    if (m_url.scheme().startsWith(QLatin1String("http"))) {
        batchMatchingRequests(m_activeQueue);
        m_isMultiGet = true;
    } else {
        m_packedArgs = WorkerProtocol::packUrl(first.url);
        outgoingMetaData = first.metaData;
        m_command = CMD_GET;
        m_isMultiGet = false;
    }
    m_pendingCommands = 1;

    TransferJobPrivate::startOnWorker(slave);
}

bool MultiGetJobPrivate::selectCurrentRequest()
{
    if (m_isMultiGet) {
        const long id = incomingMetaData.value(QStringLiteral("request-id")).toLong();
        for (const MultiGetRequest &request : std::as_const(m_activeQueue)) {
            if (request.id == id) {
                m_currentEntry = request;
                return true;
            }
        }
        m_currentEntry.id = 0;
        return false;
    }
    if (m_activeQueue.isEmpty()) {
        return false;
    }
    m_currentEntry = m_activeQueue.first();
    return true;
}

void MultiGetJobPrivate::endRequest(const MultiGetRequest &request, int error, const QString &errorText)
{
    Q_Q(MultiGetJob);
    m_redirectionCounts.remove(request.id);
    if (error) {
        Q_EMIT q->failed(request.id, error, errorText);
    }
    Q_EMIT q->result(request.id);
    if (!error) {
        Q_EMIT q->fileTransferred(request.id);
    }
}

MultiGetJob::MultiGetJob(MultiGetJobPrivate &dd)
    : TransferJob(dd)
{
}

MultiGetJob::~MultiGetJob() = default;

void MultiGetJob::get(long id, const QUrl &url, const Vesk::MetaData &metaData)
{
    Q_D(MultiGetJob);
    MultiGetRequest request;
    request.id = id;
    request.url = url;
    request.metaData = metaData;
    request.metaData.insert(QStringLiteral("request-id"), QString::number(id));
    d->m_waitingQueue.append(request);
}

void MultiGetJob::slotMimetype(const QString &mimeType)
{
    Q_D(MultiGetJob);
    if (d->m_isMultiGet && d->m_slave) {
        // The worker is between answers: the best moment to hand it the
        // requests for its server that came in meanwhile.
        QList<MultiGetRequest> newQueue;
        d->batchMatchingRequests(newQueue);
        if (!newQueue.isEmpty()) {
            d->m_activeQueue.append(newQueue);
            d->m_slave->send(d->m_command, d->m_packedArgs);
            ++d->m_pendingCommands;
        }
    }
    if (d->selectCurrentRequest()) {
        Q_EMIT mimetype(d->m_currentEntry.id, mimeType);
        Q_EMIT mimeTypeFound(d->m_currentEntry.id, mimeType);
    }
}

void MultiGetJob::slotData(const QByteArray &data)
{
    Q_D(MultiGetJob);
    // A plain get serves one request, whether or not a MIME type came
    // first; without it, the current request would still be the one the
    // worker served before.
    if (!d->m_isMultiGet) {
        d->selectCurrentRequest();
    }
    if (d->m_redirectionURL.isEmpty() || !d->m_redirectionURL.isValid() || error()) {
        Q_EMIT this->data(d->m_currentEntry.id, data);
        Q_EMIT dataReceived(d->m_currentEntry.id, data);
    }
}

void MultiGetJob::slotRedirection(const QUrl &url)
{
    Q_D(MultiGetJob);
    if (!d->selectCurrentRequest()) {
        return;
    }
    if (!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), d->m_url, url)) {
        qCWarning(VESK_CORE_LOG) << "Redirection from" << d->m_currentEntry.url << "to" << url << "REJECTED!";
        return;
    }
    int &count = d->m_redirectionCounts[d->m_currentEntry.id];
    if (count >= TransferJobPrivate::MaxRedirections) {
        // The request ends with this error when the worker finishes it.
        setError(ERR_CYCLIC_LINK);
        setErrorText(d->m_currentEntry.url.toDisplayString());
        return;
    }
    ++count;
    d->m_redirectionURL = url;
    get(d->m_currentEntry.id, url, d->m_currentEntry.metaData);
}

void MultiGetJob::slotFinished()
{
    Q_D(MultiGetJob);
    if (!d->m_slave && error()) {
        // The job failed before any worker took it (a malformed URL): so
        // does every request.
        const QList<MultiGetRequest> requests = d->m_activeQueue + d->m_waitingQueue;
        d->m_activeQueue.clear();
        d->m_waitingQueue.clear();
        for (const MultiGetRequest &request : requests) {
            d->endRequest(request, error(), errorText());
        }
        TransferJob::slotFinished();
        return;
    }

    if (d->m_pendingCommands > 0) {
        --d->m_pendingCommands;
    }
    // A worker answers each command with exactly one finish or error; once
    // it has answered them all, or is gone, nothing more comes for the
    // requests it was given.
    const bool workerLost = !d->m_slave || !d->m_slave->isAlive();
    const bool workerEnded = d->m_pendingCommands == 0 || workerLost;
    const bool matched = d->selectCurrentRequest();
    if (!matched && !workerEnded) {
        // An answer that names no request of ours; wait for the others.
        return;
    }

    const int errorCode = error();
    const QString text = errorText();
    if (matched) {
        const MultiGetRequest current = d->m_currentEntry;
        const bool redirected = !d->m_redirectionURL.isEmpty();
        d->m_activeQueue.removeAll(current);
        if (!redirected) {
            d->endRequest(current, errorCode, text);
        }
    }
    if (workerEnded) {
        const QList<MultiGetRequest> unanswered = d->m_activeQueue;
        d->m_activeQueue.clear();
        // The worker's outcome of the command is theirs too, unless it
        // named another request.
        const bool shared = !matched || workerLost;
        for (const MultiGetRequest &request : unanswered) {
            d->endRequest(request, shared ? errorCode : 0, shared ? text : QString());
        }
    }

    d->m_redirectionURL.clear();
    setError(0);
    setErrorText(QString());
    d->incomingMetaData.clear();

    if (!d->m_activeQueue.isEmpty()) {
        return;
    }
    if (!d->m_waitingQueue.isEmpty()) {
        d->workerDone();
        d->m_url = d->m_waitingQueue.first().url;
        if (!(d->extraFlags & JobPrivate::EF_KillCalled)) {
            Scheduler::doJob(this);
        }
        return;
    }
    TransferJob::slotFinished();
}

MultiGetJob *multi_get(long id, const QUrl &url, const Vesk::MetaData &metaData)
{
    MultiGetJob *job = MultiGetJobPrivate::newJob(url);
    job->setUiDelegate(createDefaultJobUiDelegate());
    job->get(id, url, metaData);
    return job;
}
}
