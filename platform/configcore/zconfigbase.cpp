/*
 * The group calls here forward unchanged to protected virtuals, so derived classes supply the
 * behaviour behind one non-virtual interface.
 */
#include "zconfigbase.h"
#include "zconfiggroup.h"

ZConfigBase::ZConfigBase() = default;

ZConfigBase::~ZConfigBase() = default;

bool ZConfigBase::hasGroup(const QString &group) const
{
    return hasGroupImpl(group);
}

ZConfigGroup ZConfigBase::group(const QString &group)
{
    return groupImpl(group);
}

const ZConfigGroup ZConfigBase::group(const QString &group) const
{
    // A const object selects the const groupImpl overload, which derived classes implement
    // separately.
    return groupImpl(group);
}

void ZConfigBase::deleteGroup(const QString &group, WriteConfigFlags flags)
{
    deleteGroupImpl(group, flags);
}

bool ZConfigBase::isGroupImmutable(const QString &group) const
{
    return isGroupImmutableImpl(group);
}
