#ifndef VESK_DIRECTCOPYJOB_P_H
#define VESK_DIRECTCOPYJOB_P_H

#include "global.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QUrl>

namespace Vesk
{
class DirectCopyJobPrivate;

/**
 * The copy of a file by one worker (CMD_COPY), which the file copy job
 * tries before it pumps the data itself. The worker may offer to resume
 * a partial destination; canResume() passes the offer on, and the worker
 * waits for its answer when the offset is not 0.
 */
class VESKCORE_TESTS_EXPORT DirectCopyJob : public SimpleJob
{
    Q_OBJECT

public:
    /** A copy with the arguments @p packedArgs on the worker of @p workerUrl, with the default UI delegate and no tracking. */
    DirectCopyJob(const QUrl &workerUrl, const QByteArray &packedArgs);
    ~DirectCopyJob() override;

Q_SIGNALS:
    void canResume(Vesk::Job *job, Vesk::filesize_t offset);

private Q_SLOTS:
    void slotCanResume(Vesk::filesize_t offset);

private:
    Q_DECLARE_PRIVATE(DirectCopyJob)
};

class DirectCopyJobPrivate : public SimpleJobPrivate
{
public:
    DirectCopyJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs)
        : SimpleJobPrivate(url, command, packedArgs)
    {
    }

    void startOnWorker(Slave *slave) override;

    Q_DECLARE_PUBLIC(DirectCopyJob)
};
}

#endif
