#ifndef ZUSERGROUP_H
#define ZUSERGROUP_H

#include "brix5coreaddons_export.h"
#include "zgroupid.h"
#include "zuserid.h"

#include <QList>
#include <QSharedDataPointer>
#include <QStringList>

class ZUser;
class ZUserGroupData;

/**
 * A group of the system's group database, read once when the object is
 * made (implicitly shared). The lookups are reentrant, so groups may be
 * looked up from any thread.
 */
class BRIX5COREADDONS_EXPORT ZUserGroup
{
public:
    enum UIDMode {
        UseEffectiveUID, ///< the effective group of this process
        UseRealUserID, ///< the real group of this process
    };

    /** The primary group of this process. */
    explicit ZUserGroup(UIDMode mode = UseEffectiveUID);
    explicit ZUserGroup(ZGroupId gid);
    explicit ZUserGroup(const QString &name);
    ZUserGroup(const ZUserGroup &other);
    ZUserGroup(ZUserGroup &&other) noexcept;
    ZUserGroup &operator=(const ZUserGroup &other);
    ZUserGroup &operator=(ZUserGroup &&other) noexcept;
    ~ZUserGroup();

    /** Same group id; two invalid groups are equal. */
    bool operator==(const ZUserGroup &other) const;
    bool operator!=(const ZUserGroup &other) const;

    /** False when the group does not exist. */
    bool isValid() const;
    ZGroupId groupId() const;
    QString name() const;

    /** The login names listed as members (not the users whose primary group this is). */
    QStringList userNames() const;
    /** The valid users among userNames(). */
    QList<ZUser> users() const;

    /** Names of the groups in the database, at most @p maxCount (negative: all). */
    static QStringList allGroupNames(int maxCount = -1);
    static QList<ZUserGroup> allGroups(int maxCount = -1);

private:
    QSharedDataPointer<ZUserGroupData> d;
};

Q_DECLARE_METATYPE(ZUserGroup)

#endif
