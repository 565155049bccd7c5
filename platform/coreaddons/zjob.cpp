#include "zjob.h"
#include "zjob_p.h"
#include "zjobuidelegate.h"

#include <QEventLoop>
#include <QPointer>

#include <limits>

ZJobPrivate::ZJobPrivate()
{
    // Queued connections and signal spies find argument types by name,
    // which works only once the types are registered.
    static const bool registered = [] {
        qRegisterMetaType<ZJob::Unit>();
        qRegisterMetaType<ZJob::KillVerbosity>();
        qRegisterMetaType<QPair<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered)
}

ZJobPrivate::~ZJobPrivate() = default;

ZJob::ZJob(QObject *parent)
    : ZJob(*new ZJobPrivate, parent)
{
}

ZJob::ZJob(ZJobPrivate &dd, QObject *parent)
    : QObject(parent)
    , d_ptr(&dd)
{
    d_ptr->q_ptr = this;
}

ZJob::~ZJob()
{
    Q_D(ZJob);
    if (!d->isFinished) {
        d->isFinished = true;
        Q_EMIT finished(this, QPrivateSignal());
    }
    if (d->eventLoop) {
        d->eventLoop->quit();
    }
    delete d->uiDelegate.data();
}

ZJobUiDelegate *ZJob::uiDelegate() const
{
    return d_func()->uiDelegate.data();
}

void ZJob::setUiDelegate(ZJobUiDelegate *delegate)
{
    Q_D(ZJob);
    if (delegate == d->uiDelegate) {
        return;
    }
    if (delegate && !delegate->setJob(this)) {
        return;
    }
    delete d->uiDelegate.data();
    d->uiDelegate = delegate;
}

ZJob::Capabilities ZJob::capabilities() const
{
    return d_func()->capabilities;
}

void ZJob::setCapabilities(Capabilities capabilities)
{
    d_func()->capabilities = capabilities;
}

bool ZJob::isSuspended() const
{
    return d_func()->suspended;
}

bool ZJob::isFinished() const
{
    return d_func()->isFinished;
}

bool ZJob::kill(KillVerbosity verbosity)
{
    Q_D(ZJob);
    if (d->isFinished) {
        return true;
    }
    if (!doKill()) {
        return false;
    }
    // doKill() may already have ended the job; its own outcome stands.
    if (!d->isFinished) {
        setError(KilledJobError);
        finishJob(verbosity != Quietly);
    }
    return true;
}

bool ZJob::suspend()
{
    Q_D(ZJob);
    if (d->suspended || d->isFinished || !doSuspend()) {
        return false;
    }
    d->suspended = true;
    Q_EMIT suspended(this, QPrivateSignal());
    return true;
}

bool ZJob::resume()
{
    Q_D(ZJob);
    if (!d->suspended || d->isFinished || !doResume()) {
        return false;
    }
    d->suspended = false;
    Q_EMIT resumed(this, QPrivateSignal());
    return true;
}

bool ZJob::doKill()
{
    return false;
}

bool ZJob::doSuspend()
{
    return false;
}

bool ZJob::doResume()
{
    return false;
}

void ZJob::emitResult()
{
    if (!d_func()->isFinished) {
        finishJob(true);
    }
}

void ZJob::finishJob(bool emitResult)
{
    Q_D(ZJob);
    d->isFinished = true;
    if (d->eventLoop) {
        d->eventLoop->quit();
    }

    // A receiver may delete the job despite the rules; stop touching it then.
    QPointer<ZJob> guard(this);
    Q_EMIT finished(this, QPrivateSignal());
    if (!guard) {
        return;
    }
    if (emitResult) {
        Q_EMIT result(this, QPrivateSignal());
        if (!guard) {
            return;
        }
        // A user who killed the job needs no error dialog about it.
        ZJobUiDelegate *delegate = d->uiDelegate.data();
        if (delegate && d->error != NoError && d->error != KilledJobError && delegate->isAutoErrorHandlingEnabled()) {
            delegate->showErrorMessage();
            if (!guard) {
                return;
            }
        }
    }
    if (d->autoDelete && !d->eventLoop) {
        deleteLater();
    }
}

bool ZJob::exec()
{
    Q_D(ZJob);
    if (d->isFinished) {
        return d->error == NoError;
    }

    // While the loop runs, finishJob() leaves the deferred delete to us: the
    // nested loop would otherwise run it before we could read the error.
    QPointer<ZJob> guard(this);
    QEventLoop loop;
    d->eventLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!guard) {
        // Destroyed from inside the loop (by its parent, say): no outcome to read.
        return false;
    }
    d->eventLoop = nullptr;

    const bool succeeded = d->error == NoError;
    if (d->autoDelete) {
        deleteLater();
    }
    return succeeded;
}

int ZJob::error() const
{
    return d_func()->error;
}

QString ZJob::errorText() const
{
    return d_func()->errorText;
}

QString ZJob::errorString() const
{
    return d_func()->errorText;
}

void ZJob::setError(int errorCode)
{
    d_func()->error = errorCode;
}

void ZJob::setErrorText(const QString &errorText)
{
    d_func()->errorText = errorText;
}

qulonglong ZJob::processedAmount(Unit unit) const
{
    if (unit < 0 || unit >= UnitsCount) {
        return 0;
    }
    return d_func()->processedAmount[unit];
}

qulonglong ZJob::totalAmount(Unit unit) const
{
    if (unit < 0 || unit >= UnitsCount) {
        return 0;
    }
    return d_func()->totalAmount[unit];
}

unsigned long ZJob::percent() const
{
    return d_func()->percentage;
}

unsigned long ZJob::speed() const
{
    return d_func()->speed;
}

ZJob::Unit ZJob::progressUnit() const
{
    return d_func()->progressUnit;
}

void ZJob::setProcessedAmount(Unit unit, qulonglong amount)
{
    Q_D(ZJob);
    if (unit < 0 || unit >= UnitsCount || d->processedAmount[unit] == amount) {
        return;
    }
    d->processedAmount[unit] = amount;
    Q_EMIT processedAmount(this, unit, amount);
    if (unit == Bytes) {
        Q_EMIT processedSize(this, amount, QPrivateSignal());
    }
    if (unit == d->progressUnit) {
        emitPercent(amount, d->totalAmount[unit]);
    }
}

void ZJob::setTotalAmount(Unit unit, qulonglong amount)
{
    Q_D(ZJob);
    if (unit < 0 || unit >= UnitsCount || d->totalAmount[unit] == amount) {
        return;
    }
    d->totalAmount[unit] = amount;
    Q_EMIT totalAmount(this, unit, amount);
    if (unit == Bytes) {
        Q_EMIT totalSize(this, amount, QPrivateSignal());
    }
    if (unit == d->progressUnit) {
        emitPercent(d->processedAmount[unit], amount);
    }
}

void ZJob::setProgressUnit(Unit unit)
{
    Q_D(ZJob);
    if (unit < 0 || unit >= UnitsCount) {
        return;
    }
    d->progressUnit = unit;
    emitPercent(d->processedAmount[unit], d->totalAmount[unit]);
}

void ZJob::setPercent(unsigned long percentage)
{
    Q_D(ZJob);
    if (d->percentage != percentage) {
        d->percentage = percentage;
        Q_EMIT percentChanged(this, percentage, QPrivateSignal());
    }
}

void ZJob::emitPercent(qulonglong processedAmount, qulonglong totalAmount)
{
    if (totalAmount == 0) {
        return;
    }
    // A processed amount beyond the total (a file that grew) shows as done, not 140 %.
    if (processedAmount >= totalAmount) {
        setPercent(100);
        return;
    }
    // In whole numbers, since a ratio in floating point falls short of
    // exact quotients (29 of 100 would show as 28 %).
    if (processedAmount <= std::numeric_limits<qulonglong>::max() / 100) {
        setPercent(static_cast<unsigned long>(processedAmount * 100 / totalAmount));
        return;
    }
    // processed * 100 overflows 64 bits past 184 PB: add processed to itself
    // a hundred times modulo the total instead, counting the wraps.
    unsigned long percentage = 0;
    qulonglong remainder = 0;
    const qulonglong gap = totalAmount - processedAmount;
    for (int i = 0; i < 100; ++i) {
        if (remainder >= gap) {
            remainder -= gap;
            ++percentage;
        } else {
            remainder += processedAmount;
        }
    }
    setPercent(percentage);
}

void ZJob::emitSpeed(unsigned long value)
{
    d_func()->speed = value;
    Q_EMIT speed(this, value);
}

bool ZJob::isAutoDelete() const
{
    return d_func()->autoDelete;
}

void ZJob::setAutoDelete(bool autoDelete)
{
    d_func()->autoDelete = autoDelete;
}

bool ZJob::isFinishedNotificationHidden() const
{
    return d_func()->finishedNotificationHidden;
}

void ZJob::setFinishedNotificationHidden(bool hide)
{
    d_func()->finishedNotificationHidden = hide;
}
