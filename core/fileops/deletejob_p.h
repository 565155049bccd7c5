#ifndef VESK_DELETEJOB_P_H
#define VESK_DELETEJOB_P_H

#include "deletejob.h"
#include "job_p.h"
#include "udsentry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>

class QThread;
class QTimer;

namespace Vesk
{
class ListJob;

/**
 * Removes local files and empty folders for a delete job, in the job's
 * I/O thread; each request is answered by one signal.
 */
class VESKCORE_TESTS_EXPORT DeleteJobIOWorker : public QObject
{
    Q_OBJECT

public:
    /**
     * Requests that arrive from now on remove nothing and are not
     * answered; callable from any thread. A job that ended may still have
     * sent one.
     */
    void cancel()
    {
        m_cancelled.store(true);
    }

public Q_SLOTS:
    void rmfile(const QUrl &url, bool isLink);
    void rmdir(const QUrl &url);

Q_SIGNALS:
    void rmfileResult(bool succeeded, bool isLink);
    void rmddirResult(bool succeeded);

private:
    std::atomic<bool> m_cancelled{false};
};

enum DeleteJobPhase {
    Classifying = 0,
    RemovingFiles = 1,
    RemovingFolders = 2,
};

class VESKCORE_TESTS_EXPORT DeleteJobPrivate : public JobPrivate
{
public:
    explicit DeleteJobPrivate(const QList<QUrl> &sources);
    /** Ends the I/O thread, waiting for a removal it is doing. */
    ~DeleteJobPrivate() override;

    static DeleteJob *newJob(const QList<QUrl> &sources, JobFlags flags);

    void classifyNextSource();
    void addClassifiedSource(bool isDir, bool isLink);
    void addListedEntries(ListJob *job, const UDSEntryList &entries);
    void endClassification();

    void removeNextFile();
    void fileRemoved(bool succeeded, bool isLink);
    void removeFileBySubjob(const QUrl &url, bool isLink);
    void removeNextFolder();
    void folderRemoved(bool succeeded);
    void removeFolderBySubjob(const QUrl &url);

    void reportProgress();
    void finish();
    /**
     * The job has ended (a result or a kill): nothing is removed from now
     * on, and every folder whose reports it stopped reports again.
     */
    void end();
    /** Stops the reports of the local folder @p path for the job's lifetime. */
    void stopWatching(const QString &path);

    DeleteJobIOWorker *ioWorker();

    DeleteJobPhase m_phase = Classifying;
    int m_processedFiles = 0;
    int m_processedFolders = 0;
    int m_total = 0;
    QUrl m_currentUrl;
    QList<QUrl> m_files;
    QList<QUrl> m_symlinks;
    QList<QUrl> m_folders;
    QList<QUrl> m_sources;
    int m_nextSource = 0;
    /** Decoded local paths of the parent folders of local sources. */
    QSet<QString> m_parentFolders;
    QTimer *m_reportTimer = nullptr;
    DeleteJobIOWorker *m_ioWorker = nullptr;
    QThread *m_ioThread = nullptr;
    /** The folders whose reports this job stopped, to be resumed however it ends. */
    QStringList m_stoppedFolders;
    bool m_ended = false;

    Q_DECLARE_PUBLIC(DeleteJob)
};
}

#endif
