#ifndef ZUSER_H
#define ZUSER_H

#include "brix5coreaddons_export.h"
#include "zgroupid.h"
#include "zuserid.h"
#include "zusergroup.h"

#include <QList>
#include <QSharedDataPointer>
#include <QStringList>

class ZUserData;

/**
 * A user account of the system's password database, read once when the
 * object is made (implicitly shared). The lookups are reentrant, so users
 * may be looked up from any thread.
 */
class BRIX5COREADDONS_EXPORT ZUser
{
public:
    enum UIDMode {
        UseEffectiveUID, ///< the effective user of this process
        UseRealUserID, ///< the real user of this process
    };

    /** The user running this process. */
    explicit ZUser(UIDMode mode = UseEffectiveUID);
    explicit ZUser(ZUserId uid);
    /** The account with login name @p name. */
    explicit ZUser(const QString &name);
    ZUser(const ZUser &other);
    ZUser(ZUser &&other) noexcept;
    ZUser &operator=(const ZUser &other);
    ZUser &operator=(ZUser &&other) noexcept;
    ~ZUser();

    /** Same user id; two invalid users are equal. */
    bool operator==(const ZUser &other) const;
    bool operator!=(const ZUser &other) const;

    /** False when the account does not exist. */
    bool isValid() const;
    ZUserId userId() const;
    /** The primary group. */
    ZGroupId groupId() const;
    bool isSuperUser() const;

    QString loginName() const;
    /** The home folder recorded for the account (not $HOME). */
    QString homeDir() const;
    QString shell() const;
    /** The first comma-separated field of the account's comment (GECOS) field. */
    QString fullName() const;

    /** The groups the user belongs to, primary group first; at most @p maxCount (negative: all). */
    QList<ZUserGroup> groups(int maxCount = -1) const;
    QStringList groupNames(int maxCount = -1) const;

    /** Login names of the accounts in the database, at most @p maxCount (negative: all). */
    static QStringList allUserNames(int maxCount = -1);
    static QList<ZUser> allUsers(int maxCount = -1);

private:
    QSharedDataPointer<ZUserData> d;
};

Q_DECLARE_METATYPE(ZUser)

#endif
