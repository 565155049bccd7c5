#ifndef ZCONFIGBASE_H
#define ZCONFIGBASE_H

#include "brix5configcore_export.h"

#include <QFlags>
#include <QStringList>

class ZConfigGroup;

/**
 * The part that configuration files (ZConfig) and their groups
 * (ZConfigGroup) have in common: both hold named groups.
 *
 * Group names are plain text; a ZConfig's groups are the top-level groups
 * of its file ("[Name]"), a ZConfigGroup's groups are nested below it
 * ("[Parent][Name]"). The empty name and "<default>" both name the unnamed
 * top group, the keys that stand before any group header.
 */
class BRIX5CONFIGCORE_EXPORT ZConfigBase
{
public:
    /** How a write is to be stored. */
    enum WriteConfigFlag {
        /** Written to the file at the next sync(); without it the change stays in memory. */
        Persistent = 0x01,
        /** Written to the user's global settings file ("brixglobals") instead of this file. */
        Global = 0x02,
        /** Written under the current locale's name, as "key[locale]". */
        Localized = 0x04,
        /** Written like Persistent; this build has no change broadcast to tell others. */
        Notify = 0x08,
        Normal = Persistent,
    };
    Q_DECLARE_FLAGS(WriteConfigFlags, WriteConfigFlag)

    ZConfigBase();
    virtual ~ZConfigBase();

    /** Names of the groups directly below this object that hold at least one entry. */
    virtual QStringList groupList() const = 0;

    /** True when the group, or a group nested in it, holds at least one entry. */
    bool hasGroup(const QString &group) const;

    /** The group @p group of this object; it need not exist yet. */
    ZConfigGroup group(const QString &group);
    const ZConfigGroup group(const QString &group) const;

    /** Removes the group, its nested groups and all their entries. */
    void deleteGroup(const QString &group, WriteConfigFlags flags = Normal);

    /** Locked-down groups are not supported: always false. */
    bool isGroupImmutable(const QString &group) const;

    /** Writes pending changes; false when they could not be stored. */
    virtual bool sync() = 0;

    /** Forgets that there are pending changes without writing them. */
    virtual void markAsClean() = 0;

    /** Locked-down configuration is not supported: always false. */
    virtual bool isImmutable() const = 0;

protected:
    // Copies only as part of a ZConfigGroup value; ZConfig objects have identity.
    ZConfigBase(const ZConfigBase &) = default;
    ZConfigBase &operator=(const ZConfigBase &) = default;

    virtual bool hasGroupImpl(const QString &group) const = 0;
    virtual ZConfigGroup groupImpl(const QString &group) = 0;
    virtual const ZConfigGroup groupImpl(const QString &group) const = 0;
    virtual void deleteGroupImpl(const QString &group, WriteConfigFlags flags) = 0;
    virtual bool isGroupImmutableImpl(const QString &group) const = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZConfigBase::WriteConfigFlags)

#endif
