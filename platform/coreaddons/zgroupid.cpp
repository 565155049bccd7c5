/*
 * Makes group ids from a name or the running process; a failed name lookup gives a
 * default-constructed id, and an invalid id prints as empty text.
 */
#include "zgroupid.h"
#include "zuserlookup_p.h"

#include <unistd.h>

QString ZGroupId::toString() const
{
    return isValid() ? QString::number(qulonglong(m_id)) : QString();
}

ZGroupId ZGroupId::fromName(const QString &name)
{
    ZUserLookup::GroupEntry entry;
    return ZUserLookup::groupByName(name, &entry) ? ZGroupId(entry.gid) : ZGroupId();
}

ZGroupId ZGroupId::currentGroupId()
{
    return ZGroupId(getgid());
}

ZGroupId ZGroupId::currentEffectiveGroupId()
{
    return ZGroupId(getegid());
}
