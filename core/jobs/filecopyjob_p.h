#ifndef VESK_FILECOPYJOB_P_H
#define VESK_FILECOPYJOB_P_H

#include "filecopyjob.h"
#include "job_p.h"
#include "jobuidelegateextension.h"

#include <QByteArray>
#include <QList>
#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <limits>

namespace Vesk
{
class SimpleJob;
class TransferJob;

class FileCopyJobPrivate : public JobPrivate
{
public:
    static constexpr filesize_t UnknownSize = std::numeric_limits<filesize_t>::max();
    // The reader pauses while this much is waiting for the writer, and
    // goes on once the writer has taken it down to the lower mark: a slow
    // destination bounds the memory, and a fast one rarely stops the
    // reader (each pause and resume of a worker link has its cost).
    static constexpr qint64 BufferHighWater = 8 * 1024 * 1024;
    static constexpr qint64 BufferLowWater = 2 * 1024 * 1024;

    FileCopyJobPrivate(const QUrl &source, const QUrl &dest, int permissions, bool move, JobFlags flags)
        : m_src(source)
        , m_dest(dest)
        , m_permissions(permissions)
        , m_move(move)
        , m_flags(flags)
    {
    }

    /** Whether a new job starts itself on the next turn or is started by its maker. */
    enum StartMode {
        StartOnNextTurn,
        StartedByCaller,
    };

    /**
     * The job of file_copy() (@p move false) or file_move(). With
     * StartedByCaller the maker calls startNow() before the event loop
     * runs again: no call is queued for the start.
     */
    static FileCopyJob *newJob(const QUrl &source, const QUrl &dest, int permissions, bool move, JobFlags flags, StartMode mode = StartOnNextTurn);

    void start();
    // Starts now instead of on the next turn: for a parent job that made
    // this one, set its size and time and connected to it already, as a
    // tree copy does for every file.
    void startNow();
    void startBestCopyMethod();
    void startRenameJob(const QUrl &workerUrl);
    void startCopyJob(const QUrl &workerUrl);
    void startDataPump();
    void startDeletion();

    /** Takes @p job as a subjob; a job added while this one is suspended starts suspended. */
    void adopt(ZJob *job);
    /** Follows the progress of the rename, copy or get job as this job's own. */
    void connectProgress(SimpleJob *job);

    void slotCanResume(Vesk::Job *job, filesize_t offset);
    void askResume(Vesk::Job *job, filesize_t offset);
    void decide(Vesk::Job *job, RenameDialog_Result answer, filesize_t offset);
    void startReading(filesize_t offset);
    void slotData(Vesk::Job *job, const QByteArray &data);
    void slotDataReq(Vesk::Job *job, QByteArray &data);
    /** Hands @p data to the writer when it waits, else keeps it; an empty chunk ends the data. */
    void queueForWriter(const QByteArray &data);
    void sendResumeAnswerToWriter();
    /** Hands @p data to the writer; an empty chunk is the end of the data. */
    void sendToWriter(const QByteArray &data);
    void dropQuestion();
    /** Kills a subjob quietly and lets go of it. */
    void discard(ZJob *job);
    void fail(int error, const QString &text);

    filesize_t m_sourceSize = UnknownSize;
    QDateTime m_modificationTime;
    QUrl m_src;
    QUrl m_dest;
    // Chunks read and not yet written, in order; an empty chunk is the end
    // of the source.
    QList<QByteArray> m_buffer;
    qint64 m_bufferedBytes = 0;
    SimpleJob *m_renameJob = nullptr;
    SimpleJob *m_copyJob = nullptr;
    SimpleJob *m_delJob = nullptr;
    SimpleJob *m_chmodJob = nullptr;
    TransferJob *m_getJob = nullptr;
    TransferJob *m_putJob = nullptr;
    int m_permissions;
    bool m_move;
    bool m_canResume = false;
    bool m_resumeAnswerSent = false;
    bool m_mustChmod = false;
    bool m_started = false;
    // A move deletes its source only once both sides of the pump have
    // succeeded, whichever ends last.
    bool m_getSucceeded = false;
    bool m_putSucceeded = false;
    // The writer has asked for data that has not arrived yet.
    bool m_writerWaiting = false;
    // The end of the source is in the buffer or with the writer.
    bool m_endQueued = false;
    // The writer has been handed the end of the source: only then has a
    // writer that succeeds written the whole file.
    bool m_endSent = false;
    // The reader is paused because the buffer is full.
    bool m_readerThrottled = false;
    JobFlags m_flags;

    // The pending resume question: the handler is shared by every job of
    // a delegate, so only the answer for the job that asked is taken.
    QMetaObject::Connection m_questionConnection;

    Q_DECLARE_PUBLIC(FileCopyJob)
};
}

#endif
