/*
 * Fixes the command of a transfer job to CMD_SPECIAL, with the caller's bytes travelling as packed
 * arguments and the static upload data left empty.
 */
#include "specialjob.h"

#include "commands.h"
#include "transferjob_p.h"

using namespace Vesk;

SpecialJob::SpecialJob(const QUrl &url, const QByteArray &data)
    : TransferJob(*new TransferJobPrivate(url, CMD_SPECIAL, data, QByteArray()))
{
}

SpecialJob::~SpecialJob() = default;

void SpecialJob::setArguments(const QByteArray &data)
{
    d_func()->m_packedArgs = data;
}

QByteArray SpecialJob::arguments() const
{
    return d_func()->m_packedArgs;
}
