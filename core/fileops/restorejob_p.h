#ifndef VESK_RESTOREJOB_P_H
#define VESK_RESTOREJOB_P_H

#include "job_p.h"
#include "restorejob.h"

#include <QList>
#include <QUrl>

namespace Vesk
{
class VESKCORE_TESTS_EXPORT RestoreJobPrivate : public JobPrivate
{
public:
    RestoreJobPrivate(const QList<QUrl> &urls, JobFlags flags)
        : m_urls(urls)
        , m_flags(flags)
    {
    }

    static RestoreJob *newJob(const QList<QUrl> &urls, JobFlags flags);

    /** Restores the item at the cursor, or ends the job when none is left. */
    void restoreNext();

    QList<QUrl> m_urls;
    /** The item being restored, an index into m_urls. */
    int m_nextUrl = 0;
    int m_restored = 0;
    JobFlags m_flags;

    Q_DECLARE_PUBLIC(RestoreJob)
};
}

#endif
