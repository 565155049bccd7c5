#ifndef VESK_JOB_P_H
#define VESK_JOB_P_H

#include "job.h"
#include "metadata.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>

class QUrl;

namespace Vesk
{
class JobUiDelegateExtension;

/**
 * The kind of operation a worker asks root privileges for; it selects the
 * confirmation title and message of the privilege answer. The values are
 * set by the job factories together with privilege execution.
 */
enum PrivilegeOperationType {
    OpUnset = -1, ///< no type: the answer carries whatever title and message were set before
    OpChangeAttribute = 0,
    OpCopyFiles = 1,
    OpDeleteFiles = 2,
    OpCreateFolder = 3,
    OpMoveItems = 4,
    OpRename = 5,
    OpCreateSymlink = 6,
    OpTransferData = 7,
};

/**
 * The private record of Vesk::Job. Every file job's record derives from
 * it and is handed to Job(JobPrivate &), which takes ownership.
 */
class VESKCORE_EXPORT JobPrivate
{
public:
    /** Bits of extraFlags. */
    enum ExtraFlag : quint32 {
        /** The transfer job supplies its data asynchronously. */
        EF_TransferJobAsync = 0x01,
        /** The worker is waiting for data. */
        EF_TransferJobNeedData = 0x02,
        /** The job reports the data it sends itself: the worker's sizes and speed are not forwarded. */
        EF_TransferJobDataSent = 0x04,
        /** The list job lists unrestricted. */
        EF_ListJobUnrestricted = 0x08,
        /** kill() has been called; a pending restart must not schedule the job again. */
        EF_KillCalled = 0x10,
    };

    JobPrivate();
    virtual ~JobPrivate();

    static JobPrivate *get(Job *job)
    {
        return job->d_func();
    }

    /**
     * The payload of MSG_PRIVILEGE_OPERATION for a worker of this job: the
     * status (qint32), the confirmation title and message. A job with a
     * parent job answers with the top job's answer and takes its "TestData"
     * metadata; otherwise the answer follows privilegeExecutionEnabled and
     * operationType.
     */
    QByteArray privilegeOperationData();

    // Progress descriptions: the ZJob::description() signal with a fixed
    // title and fields. URLs are shown for people: local files as paths,
    // "data" URLs as "data:[...]", long ones shortened in the middle.
    static void emitMoving(ZJob *job, const QUrl &source, const QUrl &destination);
    static void emitRenaming(ZJob *job, const QUrl &source, const QUrl &destination);
    static void emitCopying(ZJob *job, const QUrl &source, const QUrl &destination);
    static void emitCreatingDir(ZJob *job, const QUrl &url);
    static void emitDeleting(ZJob *job, const QUrl &url);
    static void emitStating(ZJob *job, const QUrl &url);
    static void emitTransferring(ZJob *job, const QUrl &url);
    static void emitMounting(ZJob *job, const QString &device, const QString &mountPoint);
    static void emitUnmounting(ZJob *job, const QString &mountPoint);

    // The "modified" metadata a worker reads: @p time as
    // QDateTime::toString(Qt::ISODate) gives it, written directly for local
    // and UTC times of the years 0 to 9999, which a copy sends for every file.
    static QString modificationTimeText(const QDateTime &time);

    // Not owned; a guarded pointer, because a parent job may end first.
    QPointer<Job> parentJob;
    quint32 extraFlags = 0;
    /** Received from the worker. */
    MetaData incomingMetaData;
    /** The worker's keys that begin with "{internal~", for the scheduler. */
    MetaData internalMetaData;
    /** To be sent to the worker. */
    MetaData outgoingMetaData;
    // Not owned.
    JobUiDelegateExtension *uiDelegateExtension;
    Job *q_ptr = nullptr;
    bool privilegeExecutionEnabled = false;
    QString confirmationTitle;
    QString confirmationMessage;
    PrivilegeOperationType operationType = OpUnset;

    Q_DECLARE_PUBLIC(Job)

private:
    Q_DISABLE_COPY(JobPrivate)
};
}

#endif
