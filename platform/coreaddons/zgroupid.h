#ifndef ZGROUPID_H
#define ZGROUPID_H

#include "brix5coreaddons_export.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <sys/types.h>

/** A numeric group id, or an invalid one (native value -1). */
class BRIX5COREADDONS_EXPORT ZGroupId
{
public:
    using NativeType = gid_t;

    constexpr ZGroupId() = default;
    constexpr explicit ZGroupId(gid_t gid)
        : m_id(gid)
    {
    }

    constexpr bool isValid() const
    {
        return m_id != gid_t(-1);
    }
    /** The id for system calls; -1 (all bits set) when invalid, which chown reads as "unchanged". */
    constexpr gid_t nativeId() const
    {
        return m_id;
    }
    /** The decimal id, or an empty string when invalid. */
    QString toString() const;

    constexpr bool operator==(ZGroupId other) const
    {
        return m_id == other.m_id;
    }
    constexpr bool operator!=(ZGroupId other) const
    {
        return m_id != other.m_id;
    }

    /** The id of the group @p name; invalid for an empty or unknown name. */
    static ZGroupId fromName(const QString &name);
    static ZGroupId currentGroupId();
    static ZGroupId currentEffectiveGroupId();

private:
    gid_t m_id = gid_t(-1);
};

Q_DECLARE_TYPEINFO(ZGroupId, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(ZGroupId)

inline uint qHash(ZGroupId id, uint seed = 0)
{
    return qHash(id.nativeId(), seed);
}

#endif
