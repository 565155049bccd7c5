/*
 * Resolves a group of the system database into an implicitly shared record and answers the
 * accessors from that copy. Each lookup constructor goes through ZUserLookup and falls back to an
 * empty record, so d is set even when the group is unknown and the accessors read it without a
 * null check. Validity rests on the stored id alone.
 */
#include "zusergroup.h"
#include "zuser.h"
#include "zuserlookup_p.h"

#include <unistd.h>

class ZUserGroupData : public QSharedData
{
public:
    explicit ZUserGroupData(const ZUserLookup::GroupEntry &entry)
        : gid(entry.gid)
        , name(entry.name)
        , members(entry.members)
    {
    }
    ZUserGroupData() = default;

    ZGroupId gid;
    QString name;
    QStringList members;
};

namespace
{
// Returns a new record in both cases; the QSharedDataPointer it is given to takes ownership.
ZUserGroupData *dataForGid(gid_t gid)
{
    ZUserLookup::GroupEntry entry;
    return ZUserLookup::groupByGid(gid, &entry) ? new ZUserGroupData(entry) : new ZUserGroupData;
}
}

ZUserGroup::ZUserGroup(UIDMode mode)
    : d(dataForGid(mode == UseRealUserID ? getgid() : getegid()))
{
}

ZUserGroup::ZUserGroup(ZGroupId gid)
    : d(gid.isValid() ? dataForGid(gid.nativeId()) : new ZUserGroupData)
{
}

ZUserGroup::ZUserGroup(const QString &name)
{
    ZUserLookup::GroupEntry entry;
    d = ZUserLookup::groupByName(name, &entry) ? new ZUserGroupData(entry) : new ZUserGroupData;
}

// Defaulted here because the header only forward-declares ZUserGroupData, and copying or deleting
// it needs the complete type.
ZUserGroup::ZUserGroup(const ZUserGroup &other) = default;
ZUserGroup::ZUserGroup(ZUserGroup &&other) noexcept = default;
ZUserGroup &ZUserGroup::operator=(const ZUserGroup &other) = default;
ZUserGroup &ZUserGroup::operator=(ZUserGroup &&other) noexcept = default;
ZUserGroup::~ZUserGroup() = default;

bool ZUserGroup::operator==(const ZUserGroup &other) const
{
    return d->gid == other.d->gid;
}

bool ZUserGroup::operator!=(const ZUserGroup &other) const
{
    return !(*this == other);
}

bool ZUserGroup::isValid() const
{
    return d->gid.isValid();
}

ZGroupId ZUserGroup::groupId() const
{
    return d->gid;
}

QString ZUserGroup::name() const
{
    return d->name;
}

QStringList ZUserGroup::userNames() const
{
    return d->members;
}

// Does one account lookup per member; names without an account are dropped, so the list can be
// shorter than userNames().
QList<ZUser> ZUserGroup::users() const
{
    QList<ZUser> result;
    for (const QString &member : qAsConst(d->members)) {
        ZUser user(member);
        if (user.isValid()) {
            result.append(user);
        }
    }
    return result;
}

QStringList ZUserGroup::allGroupNames(int maxCount)
{
    return ZUserLookup::allGroupNames(maxCount);
}

QList<ZUserGroup> ZUserGroup::allGroups(int maxCount)
{
    QList<ZUserGroup> groups;
    // The limit applies to the names. A group that vanishes before its own lookup is left out and
    // not replaced.
    const QStringList names = allGroupNames(maxCount);
    groups.reserve(names.size());
    for (const QString &name : names) {
        ZUserGroup group(name);
        if (group.isValid()) {
            groups.append(group);
        }
    }
    return groups;
}
