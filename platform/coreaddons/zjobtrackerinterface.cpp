/*
 * Feeds a job's signals into virtual slots, so that a tracker shows progress by overriding the
 * ones it needs. registerJob() makes the connections and unregisterJob() drops them; in between,
 * the job's emissions drive the slots directly, and no list of jobs is kept here. The slot bodies
 * are empty, so an override has no base behaviour to call there, unlike in the two registration
 * methods.
 */
#include "zjobtrackerinterface.h"

class ZJobTrackerInterfacePrivate
{
};

ZJobTrackerInterface::ZJobTrackerInterface(QObject *parent)
    : QObject(parent)
{
}

// Defaulted here, where ZJobTrackerInterfacePrivate is a complete type: unique_ptr could not
// delete it through the header's forward declaration.
ZJobTrackerInterface::~ZJobTrackerInterface() = default;

void ZJobTrackerInterface::registerJob(ZJob *job)
{
    if (!job) {
        return;
    }
    // UniqueConnection: registering a job twice must not double its reports.
    const auto unique = Qt::UniqueConnection;
    // finished() is followed instead of result(), because a quiet kill emits only finished().
    connect(job, &ZJob::finished, this, &ZJobTrackerInterface::finished, unique);
    connect(job, &ZJob::suspended, this, &ZJobTrackerInterface::suspended, unique);
    connect(job, &ZJob::resumed, this, &ZJobTrackerInterface::resumed, unique);
    connect(job, &ZJob::description, this, &ZJobTrackerInterface::description, unique);
    connect(job, &ZJob::infoMessage, this, &ZJobTrackerInterface::infoMessage, unique);
    connect(job, &ZJob::warning, this, &ZJobTrackerInterface::warning, unique);
    // ZJob has a getter of the same name, so qOverload has to pick the signal.
    connect(job, qOverload<ZJob *, ZJob::Unit, qulonglong>(&ZJob::totalAmount), this, &ZJobTrackerInterface::totalAmount, unique);
    connect(job, qOverload<ZJob *, ZJob::Unit, qulonglong>(&ZJob::processedAmount), this, &ZJobTrackerInterface::processedAmount, unique);
    connect(job, &ZJob::percentChanged, this, &ZJobTrackerInterface::percent, unique);
    connect(job, qOverload<ZJob *, unsigned long>(&ZJob::speed), this, &ZJobTrackerInterface::speed, unique);
}

void ZJobTrackerInterface::unregisterJob(ZJob *job)
{
    if (job) {
        // Cuts every connection from the job to this tracker, including those a subclass added
        // itself.
        job->disconnect(this);
    }
}

// May be called from ZJob's destructor, when the subclass part of the job is already gone: use
// only what ZJob itself offers.
void ZJobTrackerInterface::finished(ZJob *job)
{
    Q_UNUSED(job)
}

void ZJobTrackerInterface::suspended(ZJob *job)
{
    Q_UNUSED(job)
}

void ZJobTrackerInterface::resumed(ZJob *job)
{
    Q_UNUSED(job)
}

void ZJobTrackerInterface::description(ZJob *job, const QString &title, const QPair<QString, QString> &field1, const QPair<QString, QString> &field2)
{
    Q_UNUSED(job)
    Q_UNUSED(title)
    Q_UNUSED(field1)
    Q_UNUSED(field2)
}

void ZJobTrackerInterface::infoMessage(ZJob *job, const QString &plain, const QString &rich)
{
    Q_UNUSED(job)
    Q_UNUSED(plain)
    Q_UNUSED(rich)
}

void ZJobTrackerInterface::warning(ZJob *job, const QString &plain, const QString &rich)
{
    Q_UNUSED(job)
    Q_UNUSED(plain)
    Q_UNUSED(rich)
}

void ZJobTrackerInterface::totalAmount(ZJob *job, ZJob::Unit unit, qulonglong amount)
{
    Q_UNUSED(job)
    Q_UNUSED(unit)
    Q_UNUSED(amount)
}

void ZJobTrackerInterface::processedAmount(ZJob *job, ZJob::Unit unit, qulonglong amount)
{
    Q_UNUSED(job)
    Q_UNUSED(unit)
    Q_UNUSED(amount)
}

void ZJobTrackerInterface::percent(ZJob *job, unsigned long percent)
{
    Q_UNUSED(job)
    Q_UNUSED(percent)
}

void ZJobTrackerInterface::speed(ZJob *job, unsigned long value)
{
    Q_UNUSED(job)
    Q_UNUSED(value)
}
