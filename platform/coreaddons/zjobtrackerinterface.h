#ifndef ZJOBTRACKERINTERFACE_H
#define ZJOBTRACKERINTERFACE_H

#include "brix5coreaddons_export.h"
#include "zjob.h"

#include <QPair>

#include <memory>

class ZJobTrackerInterfacePrivate;

/**
 * Shows the progress of registered jobs. registerJob() routes a job's
 * signals to the protected slots below, which do nothing here; a tracker
 * overrides those it shows.
 */
class BRIX5COREADDONS_EXPORT ZJobTrackerInterface : public QObject
{
    Q_OBJECT

public:
    explicit ZJobTrackerInterface(QObject *parent = nullptr);
    ~ZJobTrackerInterface() override;

public Q_SLOTS:
    /** Follows @p job from now on. Overrides call this base version. */
    virtual void registerJob(ZJob *job);
    /** Stops following @p job. Overrides call this base version. */
    virtual void unregisterJob(ZJob *job);

protected Q_SLOTS:
    /** The job has ended (killed or not); its progress may disappear. */
    virtual void finished(ZJob *job);
    virtual void suspended(ZJob *job);
    virtual void resumed(ZJob *job);
    virtual void description(ZJob *job, const QString &title, const QPair<QString, QString> &field1, const QPair<QString, QString> &field2);
    virtual void infoMessage(ZJob *job, const QString &plain, const QString &rich);
    virtual void warning(ZJob *job, const QString &plain, const QString &rich);
    virtual void totalAmount(ZJob *job, ZJob::Unit unit, qulonglong amount);
    virtual void processedAmount(ZJob *job, ZJob::Unit unit, qulonglong amount);
    virtual void percent(ZJob *job, unsigned long percent);
    virtual void speed(ZJob *job, unsigned long value);

private:
    std::unique_ptr<ZJobTrackerInterfacePrivate> const d;
};

#endif
