#ifndef VESK_LISTJOB_P_H
#define VESK_LISTJOB_P_H

#include "listjob.h"
#include "simplejob_p.h"
#include "udsentry.h"

#include <QString>
#include <QUrl>
#include <QVector>

namespace Vesk
{
class ListJobPrivate : public SimpleJobPrivate
{
public:
    ListJobPrivate(const QUrl &url, bool recursive, const QString &prefix, const QString &displayPrefix, bool includeHidden);
    ~ListJobPrivate() override;

    /** A job that nobody watches: a subfolder's listing. */
    static ListJob *newJobNoUi(const QUrl &url, bool recursive, const QString &prefix, const QString &displayPrefix, bool includeHidden);
    static ListJob *newJob(const QUrl &url, bool recursive, bool includeHidden, JobFlags flags);

    void startOnWorker(Slave *slave) override;
    void slotListEntries(const UDSEntryList &list);
    void slotRedirection(const QUrl &url);

    bool recursive;
    bool includeHidden;
    /** Path of the folder relative to the listed one, ending with "/"; null for the top job. */
    QString m_prefix;
    QString m_displayPrefix;
    quint32 m_processedEntries = 0;
    QUrl m_redirectionURL;
    // The folders being listed above this one, including it, for subfolders
    // that a worker places elsewhere by UDS_URL: one that leads back up
    // would make the listing go round for ever.
    QVector<QUrl> m_listedFolders;

    Q_DECLARE_PUBLIC(ListJob)

private:
    void startSubJob(const UDSEntry &entry);
    UDSEntryList filtered(const UDSEntryList &list) const;
};
}

#endif
