/*
 * Renders user ids as decimal text and obtains them from the password database or from the real or
 * effective user of the process.
 */
#include "zuserid.h"
#include "zuserlookup_p.h"

#include <unistd.h>

QString ZUserId::toString() const
{
    return isValid() ? QString::number(qulonglong(m_id)) : QString();
}

ZUserId ZUserId::fromName(const QString &name)
{
    ZUserLookup::PasswdEntry entry;
    return ZUserLookup::passwdByName(name, &entry) ? ZUserId(entry.uid) : ZUserId();
}

ZUserId ZUserId::currentUserId()
{
    return ZUserId(getuid());
}

ZUserId ZUserId::currentEffectiveUserId()
{
    return ZUserId(geteuid());
}
