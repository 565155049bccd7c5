#ifndef VESK_MIMETYPEJOB_H
#define VESK_MIMETYPEJOB_H

#include "global.h"
#include "transferjob.h"
#include "veskcore_export.h"

namespace Vesk
{
class MimetypeJobPrivate;

/**
 * Asks the worker of a URL for its MIME type, read with mimetype() once
 * the job has ended (or as mimeTypeFound() says it). A folder, which the
 * worker answers with ERR_IS_FOLDER, is "inode/directory" and no error.
 */
class VESKCORE_EXPORT MimetypeJob : public TransferJob
{
    Q_OBJECT

public:
    ~MimetypeJob() override;

protected Q_SLOTS:
    void slotFinished() override;

protected:
    explicit MimetypeJob(MimetypeJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(MimetypeJob)
    friend class MimetypeJobPrivate;
};

/** Finds the MIME type of @p url. */
VESKCORE_EXPORT MimetypeJob *mimetype(const QUrl &url, JobFlags flags = DefaultFlags);
}

#endif
