#ifndef VESK_MKDIRJOB_H
#define VESK_MKDIRJOB_H

#include "simplejob.h"
#include "veskcore_export.h"

namespace Vesk
{
class MkdirJobPrivate;

/** Makes one folder; see Vesk::mkdir(). */
class VESKCORE_EXPORT MkdirJob : public SimpleJob
{
    Q_OBJECT

public:
    ~MkdirJob() override;

protected:
    explicit MkdirJob(MkdirJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(MkdirJob)
};

/**
 * Makes the folder @p url with @p permissions (the bits of mode_t; -1 for
 * the worker's default). The parent folder must exist.
 */
VESKCORE_EXPORT MkdirJob *mkdir(const QUrl &url, int permissions = -1);
}

#endif
