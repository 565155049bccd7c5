#ifndef VESK_BATCHRENAMEJOB_P_H
#define VESK_BATCHRENAMEJOB_P_H

#include "batchrenamejob.h"
#include "job_p.h"

#include <QList>
#include <QTimer>
#include <QUrl>

namespace Vesk
{
class VESKCORE_TESTS_EXPORT BatchRenameJobPrivate : public JobPrivate
{
public:
    BatchRenameJobPrivate(const QList<QUrl> &src, const QString &newName, int index, QChar placeHolder, JobFlags flags);

    static BatchRenameJob *newJob(const QList<QUrl> &src, const QString &newName, int index, QChar placeHolder, JobFlags flags);

    /** The name, without extension, for the number @p index. */
    QString indexedName(int index) const;
    /** Starts the move of the next source, or ends the job. */
    void renameNext();
    void report();

    QList<QUrl> m_srcList;
    QString m_newName;
    int m_index;
    QChar m_placeHolder;
    /** The source being renamed, an index into m_srcList. */
    int m_nextSource = 0;
    bool m_allExtensionsDifferent = true;
    bool m_useIndex = true;
    bool m_appendIndex = false;
    QUrl m_oldUrl;
    QUrl m_newUrl;
    /** The running move has put its file in place (not skipped it). */
    bool m_landed = false;
    JobFlags m_flags;
    QTimer m_reportTimer;

    Q_DECLARE_PUBLIC(BatchRenameJob)
};
}

#endif
