/*
 * Adds up bytes, files and folders, either for one URL or for a list of items. Each folder is
 * listed by a recursive subjob: slotEntries() adds its batches to the shared totals, and its end
 * reaches slotResult(), which goes back to processNextItem() while items are left and otherwise
 * ends the job. Listed items therefore run one listing at a time, and the record of visited inodes
 * spans the whole job.
 */
#include "directorysizejob.h"
#include "directorysizejob_p.h"

#include "jobuidelegatefactory.h"
#include "listjob.h"
#include "statjob.h"

#include <QTimer>

using namespace Vesk;

DirectorySizeJob *DirectorySizeJobPrivate::newJob(const QUrl &url)
{
    // With an empty item list, slotResult() finds nothing left to process and ends the job after
    // this one listing.
    auto *job = new DirectorySizeJob(*new DirectorySizeJobPrivate(ZFileItemList()));
    job->setUiDelegate(createDefaultJobUiDelegate());
    job->d_func()->startListing(url);
    return job;
}

DirectorySizeJob *DirectorySizeJobPrivate::newJob(const ZFileItemList &items)
{
    auto *job = new DirectorySizeJob(*new DirectorySizeJobPrivate(items));
    job->setUiDelegate(createDefaultJobUiDelegate());
    // A list without folders is finished within a single processNextItem() call, so that call
    // waits for the event loop and the caller can connect to the result first. With the job as
    // context, the timer is dropped if the job is deleted before.
    QTimer::singleShot(0, job, [job]() {
        job->d_func()->processNextItem();
    });
    return job;
}

void DirectorySizeJobPrivate::processNextItem()
{
    Q_Q(DirectorySizeJob);
    if (q->isFinished()) {
        return;
    }
    while (m_nextItem < m_items.count()) {
        // The index moves on before a listing starts, so slotResult() resumes behind the folder.
        // For a 10-byte file, a folder and a 5-byte file, the first pass adds 10 and stops with
        // m_nextItem at 2; the second adds 5 and ends the job.
        const ZFileItem &item = m_items.at(m_nextItem++);
        // Tested before isDir(), so a link to a folder counts as a file and is not listed.
        if (item.isLink()) {
            ++m_totalFiles;
        } else if (item.isDir()) {
            startListing(item.targetUrl());
            return;
        } else {
            m_totalSize += item.size();
            ++m_totalFiles;
        }
    }
    q->emitResult();
}

void DirectorySizeJobPrivate::startListing(const QUrl &url)
{
    Q_Q(DirectorySizeJob);
    ListJob *job = Vesk::listRecursive(url, HideProgress, true);
    // Level 3 for workers that read only the old key; basic, symbolic link
    // targets and inodes for those that read the bits.
    job->addMetaData(QStringLiteral("details"), QStringLiteral("3"));
    job->addMetaData(QStringLiteral("statDetails"), QString::number(uint(StatBasic | StatResolveSymlink | StatInode)));
    QObject::connect(job, &ListJob::entries, q, [this](Job *, const UDSEntryList &list) {
        slotEntries(list);
    });
    q->addSubjob(job);
}

void DirectorySizeJobPrivate::slotEntries(const UDSEntryList &list)
{
    for (const UDSEntry &entry : list) {
        const bool isLink = entry.isLink();
        const quint64 device = quint64(entry.numberValue(UDSEntry::UDS_DEVICE_ID, 0));
        // Links stay out of the set, so a link cannot make another entry with the same numbers
        // look like a repeat.
        if (device != 0 && !isLink) {
            const quint64 inode = quint64(entry.numberValue(UDSEntry::UDS_INODE, 0));
            QSet<quint64> &seen = m_visitedInodes[device];
            const int before = seen.size();
            seen.insert(inode);
            // An unchanged size means the inode was there already: the second entry with device 5
            // and inode 42 leaves the set as it was and is skipped, bytes and count alike.
            if (seen.size() == before) {
                continue;
            }
        }

        const long long size = entry.numberValue(UDSEntry::UDS_SIZE, 0);
        // A worker's negative size is no size.
        const filesize_t bytes = size > 0 ? filesize_t(size) : 0;
        const QString name = entry.stringValue(UDSEntry::UDS_NAME);
        if (name == QLatin1String(".")) {
            m_totalSize += bytes;
        } else if (name != QLatin1String("..")) {
            if (!isLink) {
                m_totalSize += bytes;
            }
            if (entry.isDir()) {
                ++m_totalSubdirs;
            } else {
                ++m_totalFiles;
            }
        }
    }
}

DirectorySizeJob::DirectorySizeJob(DirectorySizeJobPrivate &dd)
    : Job(dd)
{
}

DirectorySizeJob::~DirectorySizeJob() = default;

filesize_t DirectorySizeJob::totalSize() const
{
    return d_func()->m_totalSize;
}

filesize_t DirectorySizeJob::totalFiles() const
{
    return d_func()->m_totalFiles;
}

filesize_t DirectorySizeJob::totalSubdirs() const
{
    return d_func()->m_totalSubdirs;
}

void DirectorySizeJob::slotResult(ZJob *job)
{
    Q_D(DirectorySizeJob);
    removeSubjob(job);
    if (d->m_nextItem < d->m_items.count()) {
        d->processNextItem();
        return;
    }
    // Reached only when no items are left, so the error of an earlier listing is dropped above.
    if (job->error()) {
        setError(job->error());
        setErrorText(job->errorText());
    }
    emitResult();
}

DirectorySizeJob *Vesk::directorySize(const QUrl &url)
{
    return DirectorySizeJobPrivate::newJob(url);
}

DirectorySizeJob *Vesk::directorySize(const ZFileItemList &items)
{
    return DirectorySizeJobPrivate::newJob(items);
}
