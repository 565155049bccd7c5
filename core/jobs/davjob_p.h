#ifndef VESK_DAVJOB_P_H
#define VESK_DAVJOB_P_H

#include "commands.h"
#include "davjob.h"
#include "transferjob_p.h"

#include <QByteArray>
#include <QDomDocument>

namespace Vesk
{
class DavJobPrivate : public TransferJobPrivate
{
public:
    /** The sub-command of CMD_SPECIAL that carries a WebDAV request. */
    static constexpr qint32 DavCommand = 7;

    explicit DavJobPrivate(const QUrl &url)
        : TransferJobPrivate(url, CMD_SPECIAL, QByteArray(), QByteArray())
    {
    }

    /** The common creation: the default UI delegate, tracking unless HideProgress. */
    static DavJob *createJob(const QUrl &url, int method, const QString &request, JobFlags flags);

    /** The job is about to start again elsewhere: what the worker sends now is the old location's. */
    bool redirectionPending() const;

    // The transfer job empties its static data as it sends it; a job
    // restarted at a redirection needs the body once more.
    QByteArray savedStaticData;
    QByteArray str_response;
    QDomDocument m_response;

    Q_DECLARE_PUBLIC(DavJob)
};
}

#endif
