#ifndef VESK_EMPTYTRASHJOB_H
#define VESK_EMPTYTRASHJOB_H

#include "simplejob.h"
#include "veskcore_export.h"

namespace Vesk
{
class EmptyTrashJobPrivate;

/** Empties the trash; see Vesk::emptyTrash(). */
class VESKCORE_EXPORT EmptyTrashJob : public SimpleJob
{
    Q_OBJECT

public:
    ~EmptyTrashJob() override;

protected Q_SLOTS:
    void slotFinished() override;

protected:
    explicit EmptyTrashJob(EmptyTrashJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(EmptyTrashJob)
};

/** Empties the whole trash through the "trash" worker. */
VESKCORE_EXPORT EmptyTrashJob *emptyTrash();
}

#endif
