#ifndef ZCOMPOSITEJOB_H
#define ZCOMPOSITEJOB_H

#include "zjob.h"

#include <QList>

class ZCompositeJobPrivate;

/**
 * A job made of subjobs. A subjob becomes a Qt child of the composite; its
 * result goes to slotResult() and its info messages to slotInfoMessage().
 * By default the first failing subjob ends the composite with its error.
 */
class BRIX5COREADDONS_EXPORT ZCompositeJob : public ZJob
{
    Q_OBJECT

public:
    explicit ZCompositeJob(QObject *parent = nullptr);
    ~ZCompositeJob() override;

    bool hasSubjobs() const;
    const QList<ZJob *> &subjobs() const;

protected:
    ZCompositeJob(ZCompositeJobPrivate &dd, QObject *parent);

    /**
     * Takes @p job as a subjob: parents it to this job and routes its result
     * and info messages here. Refuses null and jobs already added.
     */
    virtual bool addSubjob(ZJob *job);
    /**
     * Lets go of @p job: cuts its connections to this job and unparents it,
     * leaving it alive (it deletes itself after its result as usual).
     * False when it is not a subjob.
     */
    virtual bool removeSubjob(ZJob *job);

    /** Lets go of every subjob, as removeSubjob() does. */
    void clearSubjobs();

protected Q_SLOTS:
    /**
     * A subjob has its result. The first subjob error becomes this job's
     * error and error text and this job emits its result; in every case the
     * subjob is removed.
     */
    virtual void slotResult(ZJob *job);
    /** Passes a subjob's info message on as this job's own. */
    virtual void slotInfoMessage(ZJob *job, const QString &plain, const QString &rich);

private:
    Q_DECLARE_PRIVATE(ZCompositeJob)
};

#endif
