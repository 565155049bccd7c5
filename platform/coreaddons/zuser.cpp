/*
 * Answers questions about a user account from a snapshot of its passwd entry. The constructors
 * look the entry up once through ZUserLookup and keep it in a shared data object; the accessors
 * read only that, so later changes to the account do not show. Group membership is the exception:
 * groups() asks the system on each call.
 */
#include "zuser.h"
#include "zuserlookup_p.h"

#include <QVector>

#include <grp.h>
#include <unistd.h>

class ZUserData : public QSharedData
{
public:
    explicit ZUserData(const ZUserLookup::PasswdEntry &entry)
        : uid(entry.uid)
        , gid(entry.gid)
        , loginName(entry.name)
        , homeDir(entry.homeDir)
        , shell(entry.shell)
        , fullName(entry.gecos.section(QLatin1Char(','), 0, 0))
    {
    }
    ZUserData() = default;

    ZUserId uid;
    ZGroupId gid;
    QString loginName;
    QString homeDir;
    QString shell;
    QString fullName;
};

namespace
{
ZUserData *dataForUid(uid_t uid)
{
    ZUserLookup::PasswdEntry entry;
    // A failed lookup still allocates data, so the accessors can use d without a null test.
    return ZUserLookup::passwdByUid(uid, &entry) ? new ZUserData(entry) : new ZUserData;
}
}

ZUser::ZUser(UIDMode mode)
    : d(dataForUid(mode == UseRealUserID ? getuid() : geteuid()))
{
}

ZUser::ZUser(ZUserId uid)
    : d(uid.isValid() ? dataForUid(uid.nativeId()) : new ZUserData)
{
}

ZUser::ZUser(const QString &name)
{
    ZUserLookup::PasswdEntry entry;
    d = ZUserLookup::passwdByName(name, &entry) ? new ZUserData(entry) : new ZUserData;
}

ZUser::ZUser(const ZUser &other) = default;
ZUser::ZUser(ZUser &&other) noexcept = default;
ZUser &ZUser::operator=(const ZUser &other) = default;
ZUser &ZUser::operator=(ZUser &&other) noexcept = default;
ZUser::~ZUser() = default;

bool ZUser::operator==(const ZUser &other) const
{
    // Only the user id is compared; a different login name or home folder does not make users
    // unequal.
    return d->uid == other.d->uid;
}

bool ZUser::operator!=(const ZUser &other) const
{
    return !(*this == other);
}

bool ZUser::isValid() const
{
    return d->uid.isValid();
}

ZUserId ZUser::userId() const
{
    return d->uid;
}

ZGroupId ZUser::groupId() const
{
    return d->gid;
}

bool ZUser::isSuperUser() const
{
    return d->uid == ZUserId(0);
}

QString ZUser::loginName() const
{
    return d->loginName;
}

QString ZUser::homeDir() const
{
    return d->homeDir;
}

QString ZUser::shell() const
{
    return d->shell;
}

QString ZUser::fullName() const
{
    return d->fullName;
}

QList<ZUserGroup> ZUser::groups(int maxCount) const
{
    QList<ZUserGroup> result;
    // Zero asks for no groups, while a negative maxCount means no limit.
    if (!isValid() || maxCount == 0) {
        return result;
    }
    const QByteArray name = d->loginName.toLocal8Bit();
    // getgrouplist() tells how many groups there are when the array is short.
    QVector<gid_t> gids(16);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int count = gids.size();
        // On success count is the number of groups filled in, so the array shrinks to it. With 40
        // groups, the first call fails on 16 places and sets count to 40, and the second one fits.
        if (getgrouplist(name.constData(), d->gid.nativeId(), gids.data(), &count) >= 0) {
            gids.resize(count);
            break;
        }
        // A failure that asks for no more room cannot be cured by growing, and the upper limit
        // bounds the allocation. The primary group is still reported then.
        if (count <= gids.size() || count > 65536) {
            gids.clear();
            break;
        }
        gids.resize(count);
    }
    // Primary group first, each group once.
    QVector<gid_t> ordered{d->gid.nativeId()};
    for (gid_t gid : qAsConst(gids)) {
        if (!ordered.contains(gid)) {
            ordered.append(gid);
        }
    }
    for (gid_t gid : qAsConst(ordered)) {
        ZUserGroup group{ZGroupId(gid)};
        // Invalid groups are skipped before counting, so they take no place within maxCount.
        if (group.isValid()) {
            result.append(group);
            if (maxCount > 0 && result.size() >= maxCount) {
                break;
            }
        }
    }
    return result;
}

QStringList ZUser::groupNames(int maxCount) const
{
    QStringList names;
    const QList<ZUserGroup> all = groups(maxCount);
    names.reserve(all.size());
    for (const ZUserGroup &group : all) {
        names.append(group.name());
    }
    return names;
}

QStringList ZUser::allUserNames(int maxCount)
{
    return ZUserLookup::allUserNames(maxCount);
}

QList<ZUser> ZUser::allUsers(int maxCount)
{
    QList<ZUser> users;
    const QStringList names = allUserNames(maxCount);
    users.reserve(names.size());
    for (const QString &name : names) {
        // Each name is looked up again, and one that gives no valid user is left out. The result
        // can therefore be shorter than maxCount even when more accounts exist.
        ZUser user(name);
        if (user.isValid()) {
            users.append(user);
        }
    }
    return users;
}
