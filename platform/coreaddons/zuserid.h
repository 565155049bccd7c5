#ifndef ZUSERID_H
#define ZUSERID_H

#include "brix5coreaddons_export.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <sys/types.h>

/** A numeric user id, or an invalid one (native value -1). */
class BRIX5COREADDONS_EXPORT ZUserId
{
public:
    using NativeType = uid_t;

    constexpr ZUserId() = default;
    constexpr explicit ZUserId(uid_t uid)
        : m_id(uid)
    {
    }

    constexpr bool isValid() const
    {
        return m_id != uid_t(-1);
    }
    /** The id for system calls; -1 (all bits set) when invalid, which chown reads as "unchanged". */
    constexpr uid_t nativeId() const
    {
        return m_id;
    }
    /** The decimal id, or an empty string when invalid. */
    QString toString() const;

    constexpr bool operator==(ZUserId other) const
    {
        return m_id == other.m_id;
    }
    constexpr bool operator!=(ZUserId other) const
    {
        return m_id != other.m_id;
    }

    /** The id of the user account @p name; invalid for an empty or unknown name. */
    static ZUserId fromName(const QString &name);
    static ZUserId currentUserId();
    static ZUserId currentEffectiveUserId();

private:
    uid_t m_id = uid_t(-1);
};

Q_DECLARE_TYPEINFO(ZUserId, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(ZUserId)

inline uint qHash(ZUserId id, uint seed = 0)
{
    return qHash(id.nativeId(), seed);
}

#endif
