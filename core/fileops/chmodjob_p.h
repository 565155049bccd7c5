#ifndef VESK_CHMODJOB_P_H
#define VESK_CHMODJOB_P_H

#include "chmodjob.h"
#include "job_p.h"
#include "udsentry.h"
#include "zfileitemlist.h"
#include "zgroupid.h"
#include "zuserid.h"

#include <QMetaObject>
#include <QPointer>
#include <QStack>
#include <QUrl>

namespace Vesk
{
class AskUserActionInterface;
class ListJob;

/** One permission change still to make. */
struct ChmodChange {
    QUrl url;
    int permissions = 0;
};

class VESKCORE_TESTS_EXPORT ChmodJobPrivate : public JobPrivate
{
public:
    enum Phase {
        Collecting = 0,
        Changing = 1,
    };

    ChmodJobPrivate(const ZFileItemList &items, int permissions, int mask, ZUserId owner, ZGroupId group, bool recursive)
        : m_permissions(permissions)
        , m_mask(mask)
        , m_newOwner(owner)
        , m_newGroup(group)
        , m_recursive(recursive)
        , m_items(items)
    {
    }

    static ChmodJob *newJob(const ZFileItemList &items,
                            int permissions,
                            int mask,
                            const QString &owner,
                            const QString &group,
                            bool recursive,
                            JobFlags flags);

    /** Takes items from the front until one needs a listing, then changes. */
    void collect();
    /** Pushes a change for each listed entry of the first item's folder. */
    void addListedEntries(const UDSEntryList &entries);
    /** Makes the change on top of the stack, or ends the job when none is left. */
    void changeNext();
    /** Sends the permission change of @p change. */
    void startChmod(const ChmodChange &change);
    /** Acts on the answer to the question about a failed owner change. */
    void answerOwnerQuestion(int answer);
    /** Runs changeNext() on the next turn of the event loop. */
    void changeNextLater();

    Phase m_phase = Collecting;
    int m_permissions;
    int m_mask;
    ZUserId m_newOwner;
    ZGroupId m_newGroup;
    bool m_recursive;
    bool m_skipOwnerFailures = false;
    ZFileItemList m_items;
    QStack<ChmodChange> m_pendingChanges;

    /** Names given for an owner or group that name nobody; warned about at the start. */
    QString m_unknownOwner;
    QString m_unknownGroup;

    /** The change whose owner change is being asked about. */
    ChmodChange m_askedChange;
    QPointer<AskUserActionInterface> m_askedHandler;
    QMetaObject::Connection m_answerConnection;
    QMetaObject::Connection m_handlerGoneConnection;

    Q_DECLARE_PUBLIC(ChmodJob)
};
}

#endif
