#ifndef VESK_STATJOB_P_H
#define VESK_STATJOB_P_H

#include "simplejob_p.h"
#include "statjob.h"
#include "udsentry.h"

#include <QUrl>

namespace Vesk
{
class StatJobPrivate : public SimpleJobPrivate
{
public:
    StatJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs)
        : SimpleJobPrivate(url, command, packedArgs)
    {
    }
    ~StatJobPrivate() override;

    /** The job for CMD_STAT on @p url with the default UI delegate and, unless hidden, progress. */
    static StatJob *newJob(const QUrl &url, JobFlags flags);

    void startOnWorker(Slave *slave) override;
    void workerStatEntry(const UDSEntry &entry) override;
    void workerRedirection(const QUrl &url) override;

    UDSEntry m_statResult;
    QUrl m_redirectionURL;
    bool m_bSource = true;
    StatDetails m_details = StatDefaultDetails;
    // Whether a worker was asked, and whether the one asked last answered
    // with an entry: an entry kept from before a redirection is no answer
    // of the worker that runs on the new URL.
    bool m_askedWorker = false;
    bool m_workerSentEntry = false;

    Q_DECLARE_PUBLIC(StatJob)
};
}

#endif
