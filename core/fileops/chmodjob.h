#ifndef VESK_CHMODJOB_H
#define VESK_CHMODJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"
#include "zfileitemlist.h"

#include <QString>

namespace Vesk
{
class ChmodJobPrivate;

/**
 * Changes the permission bits of file items, and for local items their
 * owner and group, optionally through whole folder trees; see
 * Vesk::chmod(const ZFileItemList &, int, int, const QString &, const QString &, bool, JobFlags).
 *
 * A bit set in the mask takes its value from the new permissions, a clear
 * bit keeps the item's value; the set-user-id, set-group-id and sticky
 * bits of an item are cleared unless the mask sets them. Inside a folder
 * tree a file that has no execute bit gets none (the set-group-id bit of
 * a folder's mode may still give such a file group execute). Symbolic
 * links are left alone, and so are their targets.
 *
 * The changes are made last found first: the contents of the last listed
 * folder first, the first given item last. A local item gets its owner
 * and group before its permissions, so that the set-ID bits that the
 * permission change sets are not cleared by the owner change; the owner
 * change never follows a symbolic link, also when one has taken the
 * item's place since the listing. An owner change that fails is asked
 * about through the Vesk::AskUserActionInterface of the job (skip this
 * item, skip all such failures, retry, or cancel), or, without one, is
 * reported as a warning before the permissions are changed. An owner or
 * group name that names nobody is reported as a warning and left
 * unchanged.
 *
 * The first error of a listing or a permission change ends the job with
 * it; the changes still pending are left undone.
 */
class VESKCORE_EXPORT ChmodJob : public Job
{
    Q_OBJECT

public:
    ~ChmodJob() override;

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit ChmodJob(ChmodJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(ChmodJob)
};

/**
 * Changes the permissions of @p items: the bits set in @p mask take the
 * values of @p permissions. For local items, @p owner and @p group (user
 * and group names, an empty one for "unchanged") become the owner and
 * group. With @p recursive the contents of folders are changed too.
 */
VESKCORE_EXPORT ChmodJob *chmod(const ZFileItemList &items,
                                int permissions,
                                int mask,
                                const QString &owner,
                                const QString &group,
                                bool recursive,
                                JobFlags flags = DefaultFlags);
}

#endif
