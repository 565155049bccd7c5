#ifndef VESK_MULTIGETJOB_P_H
#define VESK_MULTIGETJOB_P_H

#include "metadata.h"
#include "multigetjob.h"
#include "transferjob_p.h"

#include <QHash>
#include <QList>
#include <QUrl>

namespace Vesk
{
/** One request of a multi-get job. Requests with the same id are the same request. */
struct MultiGetRequest {
    long id = 0;
    QUrl url;
    MetaData metaData;

    bool operator==(const MultiGetRequest &other) const
    {
        return id == other.id;
    }
};

class MultiGetJobPrivate : public TransferJobPrivate
{
public:
    explicit MultiGetJobPrivate(const QUrl &url)
        : TransferJobPrivate(url, 0, QByteArray(), QByteArray())
    {
    }
    ~MultiGetJobPrivate() override;

    static MultiGetJob *newJob(const QUrl &url)
    {
        return new MultiGetJob(*new MultiGetJobPrivate(url));
    }

    void startOnWorker(Slave *slave) override;

    /**
     * Moves the waiting requests for the job URL's server into @p queue
     * and makes the job's command a CMD_MULTI_GET of everything in it.
     */
    void batchMatchingRequests(QList<MultiGetRequest> &queue);

    /** Finds the active request the worker's latest answer belongs to. */
    bool selectCurrentRequest();

    /** Ends the current request: failed() when @p error is set, result(), and fileTransferred() on success. */
    void endRequest(const MultiGetRequest &request, int error, const QString &errorText);

    QList<MultiGetRequest> m_waitingQueue;
    QList<MultiGetRequest> m_activeQueue;
    MultiGetRequest m_currentEntry;
    bool m_isMultiGet = false;
    /** Commands sent to the current worker that it has not answered yet; it answers each with one finish or error. */
    int m_pendingCommands = 0;
    /** Redirections followed per request id, so that a request cannot be redirected for ever. */
    QHash<long, int> m_redirectionCounts;

    Q_DECLARE_PUBLIC(MultiGetJob)
};
}

#endif
