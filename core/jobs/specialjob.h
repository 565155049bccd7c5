#ifndef VESK_SPECIALJOB_H
#define VESK_SPECIALJOB_H

#include "transferjob.h"
#include "veskcore_export.h"

#include <QByteArray>

namespace Vesk
{
/**
 * Sends a protocol's own command (CMD_SPECIAL) with argument bytes the
 * caller composes, and exchanges data with the worker like any transfer:
 * what the worker sends arrives as data(), what it asks for is requested
 * with dataReq().
 *
 * Unlike Vesk::special(), it may take over a worker held for its URL. It
 * gets no UI delegate and no progress tracking.
 */
class VESKCORE_EXPORT SpecialJob : public TransferJob
{
    Q_OBJECT

public:
    explicit SpecialJob(const QUrl &url, const QByteArray &data = QByteArray());
    ~SpecialJob() override;

    /** Replaces the argument bytes; effective until the job reaches its worker. */
    void setArguments(const QByteArray &data);
    QByteArray arguments() const;

private:
    Q_DECLARE_PRIVATE(TransferJob)
};
}

#endif
