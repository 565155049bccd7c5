#ifndef VESK_WORKERRESULT_H
#define VESK_WORKERRESULT_H

#include "veskcore_export.h"
#include "veskerror.h"

#include <QString>

#include <memory>

namespace Vesk
{
class WorkerResultPrivate;

/**
 * The outcome of one operation of a WorkerBase: success, or an error code
 * (see ErrorCode) with its text. The base turns it into the message that
 * ends the command, so an operation cannot end twice or not at all.
 */
class VESKCORE_EXPORT WorkerResult
{
public:
    WorkerResult(const WorkerResult &other);
    WorkerResult &operator=(const WorkerResult &other);
    /** A moved-from result may only be assigned to or destroyed. */
    WorkerResult(WorkerResult &&other) noexcept;
    WorkerResult &operator=(WorkerResult &&other) noexcept;
    ~WorkerResult();

    bool success() const;
    /** The error code; 0 on success. */
    int error() const;
    /** The error text; null on success. */
    QString errorString() const;

    /** A failure with @p error and its text (for most codes the name of the item concerned). */
    Q_REQUIRED_RESULT static WorkerResult fail(int error = ERR_UNKNOWN, const QString &errorString = QString());
    /** Success. */
    Q_REQUIRED_RESULT static WorkerResult pass();

private:
    WorkerResult(bool success, int error, const QString &errorString);
    std::unique_ptr<WorkerResultPrivate> d;
};
}

#endif
