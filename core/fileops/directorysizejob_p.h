#ifndef VESK_DIRECTORYSIZEJOB_P_H
#define VESK_DIRECTORYSIZEJOB_P_H

#include "directorysizejob.h"
#include "job_p.h"
#include "udsentry.h"
#include "zfileitemlist.h"

#include <QHash>
#include <QSet>

namespace Vesk
{
class DirectorySizeJobPrivate : public JobPrivate
{
public:
    explicit DirectorySizeJobPrivate(const ZFileItemList &items)
        : m_items(items)
    {
    }

    /** A job that lists @p url at once. */
    static DirectorySizeJob *newJob(const QUrl &url);
    /** A job that looks at @p items from the next turn of the event loop on. */
    static DirectorySizeJob *newJob(const ZFileItemList &items);

    /** Counts the next items until one is a folder, whose listing then runs; ends the job after the last. */
    void processNextItem();
    void startListing(const QUrl &url);
    void slotEntries(const UDSEntryList &list);

    filesize_t m_totalSize = 0;
    filesize_t m_totalFiles = 0;
    filesize_t m_totalSubdirs = 0;
    ZFileItemList m_items;
    int m_nextItem = 0;
    // Device ids and inodes are 64 bits wide on current systems: narrower
    // keys would take distinct files for hard links of each other.
    QHash<quint64, QSet<quint64>> m_visitedInodes;

    Q_DECLARE_PUBLIC(DirectorySizeJob)
};
}

#endif
