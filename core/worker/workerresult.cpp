/*
 * Keeps an operation's outcome in a heap record that each WorkerResult owns alone: copies
 * duplicate the record, moves hand it over. The constructor is private, so new outcomes come from
 * pass() or fail().
 */
#include "workerresult.h"

namespace Vesk
{
class WorkerResultPrivate
{
public:
    bool success;
    int error;
    QString errorString;
};
}

using namespace Vesk;

WorkerResult::WorkerResult(bool success, int error, const QString &errorString)
    : d(new WorkerResultPrivate{success, error, errorString})
{
}

WorkerResult::WorkerResult(const WorkerResult &other)
    : d(new WorkerResultPrivate(*other.d))
{
}

WorkerResult &WorkerResult::operator=(const WorkerResult &other)
{
    // Assigning a moved-from result to itself would otherwise dereference its null record.
    if (this != &other) {
        // The target may have been moved from and hold no record.
        d.reset(new WorkerResultPrivate(*other.d));
    }
    return *this;
}

// Defaulted here, where WorkerResultPrivate is complete, as unique_ptr needs that to delete it.
WorkerResult::WorkerResult(WorkerResult &&other) noexcept = default;
WorkerResult &WorkerResult::operator=(WorkerResult &&other) noexcept = default;
WorkerResult::~WorkerResult() = default;

bool WorkerResult::success() const
{
    return d->success;
}

int WorkerResult::error() const
{
    return d->error;
}

QString WorkerResult::errorString() const
{
    return d->errorString;
}

WorkerResult WorkerResult::fail(int error, const QString &errorString)
{
    // The flag alone marks failure: even error 0 gives success() == false.
    return WorkerResult(false, error, errorString);
}

WorkerResult WorkerResult::pass()
{
    return WorkerResult(true, 0, QString());
}
