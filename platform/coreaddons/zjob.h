#ifndef ZJOB_H
#define ZJOB_H

#include "brix5coreaddons_export.h"

#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class ZJobUiDelegate;
class ZJobPrivate;

/**
 * The base of every asynchronous job.
 *
 * A job is started (by start() or by itself), reports progress through
 * signals, and ends exactly once: finished() and then, unless it was killed
 * quietly, result(). With auto-delete on (the default) it then deletes itself
 * on a later turn of the event loop, so a result slot may still use it but
 * must not delete it.
 *
 * Errors are values: error() is 0 on success, KilledJobError after kill(),
 * or a code of the job's own from UserDefinedError on, with errorText()
 * holding the detail.
 */
class BRIX5COREADDONS_EXPORT ZJob : public QObject
{
    Q_OBJECT

public:
    enum Unit {
        Bytes = 0,
        Files = 1,
        Directories = 2,
        Items = 3,
        UnitsCount = 4, ///< number of units, not a unit
    };
    Q_ENUM(Unit)

    enum Capability {
        NoCapabilities = 0x0000,
        Killable = 0x0001,
        Suspendable = 0x0002,
    };
    Q_DECLARE_FLAGS(Capabilities, Capability)
    Q_FLAG(Capabilities)

    enum KillVerbosity {
        Quietly = 0, ///< the killed job emits finished() but no result()
        EmitResult = 1, ///< the killed job emits finished() and result()
    };
    Q_ENUM(KillVerbosity)

    enum {
        NoError = 0,
        KilledJobError = 1,
        UserDefinedError = 100,
    };

    explicit ZJob(QObject *parent = nullptr);
    /** A job destroyed before it ended still emits finished(), so that trackers let go of it. */
    ~ZJob() override;

    /** The delegate set with setUiDelegate(), or null. */
    ZJobUiDelegate *uiDelegate() const;
    /**
     * Hands @p delegate to this job, which owns it from now on; the previous
     * delegate is deleted. A delegate already serving another job is refused
     * (and stays with its caller). Null removes the current delegate.
     */
    void setUiDelegate(ZJobUiDelegate *delegate);

    Capabilities capabilities() const;
    bool isSuspended() const;
    /** True once finished() has been emitted. */
    bool isFinished() const;

    /** Starts the work. Jobs that start themselves make this a no-op. */
    virtual void start() = 0;

    /**
     * Runs a nested event loop until the job has finished and answers
     * whether it succeeded. It starts nothing itself: the job must already
     * be started or start itself from the event loop. Meant for tests and
     * simple callers; the job is deleted afterwards when auto-delete is on.
     * A job that has already finished answers at once.
     */
    bool exec();

    int error() const;
    QString errorText() const;
    /** The full user-visible message; by default errorText(). */
    virtual QString errorString() const;

    void setError(int errorCode);
    void setErrorText(const QString &errorText);

    qulonglong processedAmount(Unit unit) const;
    qulonglong totalAmount(Unit unit) const;
    unsigned long percent() const;
    /** The last speed given to emitSpeed(), in bytes per second. */
    unsigned long speed() const;
    Unit progressUnit() const;

    /** Emits processedAmount() (and processedSize() for bytes) when the amount changes. */
    void setProcessedAmount(Unit unit, qulonglong amount);
    /** Emits totalAmount() (and totalSize() for bytes) when the amount changes. */
    void setTotalAmount(Unit unit, qulonglong amount);
    /** The unit whose processed and total amounts drive percent(); bytes by default. */
    void setProgressUnit(Unit unit);
    /** Sets percent() directly, for jobs that know it better than their amounts. */
    void setPercent(unsigned long percentage);
    /** Sets percent() from @p processedAmount of @p totalAmount; a total of 0 changes nothing. */
    void emitPercent(qulonglong processedAmount, qulonglong totalAmount);
    void emitSpeed(unsigned long speed);

    bool isAutoDelete() const;
    void setAutoDelete(bool autoDelete);

    /** For trackers: the end of this job is not worth a notification. */
    bool isFinishedNotificationHidden() const;
    void setFinishedNotificationHidden(bool hide = true);

public Q_SLOTS:
    /**
     * Kills the job if doKill() agrees. A killed job gets KilledJobError,
     * emits finished(), emits result() only with EmitResult, and deletes
     * itself later when auto-delete is on. Answers whether the job is
     * killed (true for a job that has already finished).
     */
    bool kill(ZJob::KillVerbosity verbosity = Quietly);
    /** Suspends the job if doSuspend() agrees; false when already suspended or finished. */
    bool suspend();
    /** Resumes a suspended job if doResume() agrees. */
    bool resume();

Q_SIGNALS:
    /** The job has ended, by its result or by kill(). Emitted once, before result(). */
    void finished(ZJob *job, QPrivateSignal);
    void suspended(ZJob *job, QPrivateSignal);
    void resumed(ZJob *job, QPrivateSignal);
    /** The job's outcome; error() tells success. Not emitted by a quiet kill. */
    void result(ZJob *job, QPrivateSignal);

    void description(ZJob *job,
                     const QString &title,
                     const QPair<QString, QString> &field1 = QPair<QString, QString>(),
                     const QPair<QString, QString> &field2 = QPair<QString, QString>());
    void infoMessage(ZJob *job, const QString &plain, const QString &rich = QString());
    /** A problem that does not stop the job. */
    void warning(ZJob *job, const QString &plain, const QString &rich = QString());

    // These three share their names with getters, so they stay public to
    // be reachable with qOverload; emit them only through the setters.
    void totalAmount(ZJob *job, ZJob::Unit unit, qulonglong amount);
    void processedAmount(ZJob *job, ZJob::Unit unit, qulonglong amount);
    void speed(ZJob *job, unsigned long speed);

    void totalSize(ZJob *job, qulonglong size, QPrivateSignal);
    void processedSize(ZJob *job, qulonglong size, QPrivateSignal);
    void percentChanged(ZJob *job, unsigned long percent, QPrivateSignal);

protected:
    ZJob(ZJobPrivate &dd, QObject *parent);

    void setCapabilities(Capabilities capabilities);

    /** Ends the job: finished(), result(), then deletion when auto-delete is on. Later calls are ignored. */
    void emitResult();

    /** Stops the work; true when the job may be considered killed. The default refuses. */
    virtual bool doKill();
    virtual bool doSuspend();
    virtual bool doResume();

    std::unique_ptr<ZJobPrivate> const d_ptr;

private:
    void finishJob(bool emitResult);

    Q_DECLARE_PRIVATE(ZJob)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZJob::Capabilities)

#endif
