#ifndef VESK_MKPATHJOB_P_H
#define VESK_MKPATHJOB_P_H

#include "job_p.h"
#include "mkpathjob.h"

#include <QStringList>
#include <QUrl>

namespace Vesk
{
class MkpathJobPrivate : public JobPrivate
{
public:
    /** Works out which components of @p url are to be made; see Vesk::mkpath(). */
    MkpathJobPrivate(const QUrl &url, const QUrl &baseUrl);

    static MkpathJob *newJob(const QUrl &url, const QUrl &baseUrl, JobFlags flags);

    /** Makes the folder at the cursor, or ends the job when none is left. */
    void start();

    /** The folder made or checked last; it grows by one component per folder. */
    QUrl m_currentUrl;
    /** The components of the path that remain to be made. */
    QStringList m_missingComponents;
    /** The next component to make, an index into m_missingComponents. */
    int m_componentCursor = 0;

    Q_DECLARE_PUBLIC(MkpathJob)
};
}

#endif
