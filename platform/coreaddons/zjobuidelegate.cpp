/*
 * Ties a delegate to one job and passes on that job's warnings while automatic warning handling is
 * on. ZJob::setUiDelegate() binds it through setJob(); errors take another path, as the job itself
 * checks the error flag and calls showErrorMessage().
 */
#include "zjobuidelegate.h"
#include "zjob.h"

#include <QPointer>

class ZJobUiDelegatePrivate
{
public:
    QPointer<ZJob> job;
    bool autoErrorHandling = false;
    bool autoWarningHandling = false;
};

ZJobUiDelegate::ZJobUiDelegate(Flags flags)
    : d(new ZJobUiDelegatePrivate)
{
    d->autoErrorHandling = flags & AutoErrorHandlingEnabled;
    d->autoWarningHandling = flags & AutoWarningHandlingEnabled;
}

ZJobUiDelegate::~ZJobUiDelegate() = default;

ZJob *ZJobUiDelegate::job() const
{
    return d->job.data();
}

bool ZJobUiDelegate::setJob(ZJob *job)
{
    if (!job || (d->job && d->job != job)) {
        return false;
    }
    // Binding the same job again must stop here, or a second connection would report each warning
    // twice.
    if (d->job == job) {
        return true;
    }
    d->job = job;
    connect(job, &ZJob::warning, this, [this](ZJob *source, const QString &plain, const QString &rich) {
        // Read at each warning, so switching the flag takes effect on a job already bound.
        if (d->autoWarningHandling) {
            slotWarning(source, plain, rich);
        }
    });
    return true;
}

void ZJobUiDelegate::showErrorMessage()
{
}

void ZJobUiDelegate::setAutoErrorHandlingEnabled(bool enable)
{
    d->autoErrorHandling = enable;
}

bool ZJobUiDelegate::isAutoErrorHandlingEnabled() const
{
    return d->autoErrorHandling;
}

void ZJobUiDelegate::setAutoWarningHandlingEnabled(bool enable)
{
    d->autoWarningHandling = enable;
}

bool ZJobUiDelegate::isAutoWarningHandlingEnabled() const
{
    return d->autoWarningHandling;
}

void ZJobUiDelegate::slotWarning(ZJob *job, const QString &plain, const QString &rich)
{
    Q_UNUSED(job)
    Q_UNUSED(plain)
    Q_UNUSED(rich)
}
