#ifndef ZUSERLOOKUP_P_H
#define ZUSERLOOKUP_P_H

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Reentrant reads of the password and group databases (the *_r calls), so
// that workers running in application threads may look users up at once.
namespace ZUserLookup
{
struct PasswdEntry {
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    QString name;
    QString homeDir;
    QString shell;
    QString gecos;
};

struct GroupEntry {
    gid_t gid = gid_t(-1);
    QString name;
    QStringList members;
};

bool passwdByUid(uid_t uid, PasswdEntry *entry);
bool passwdByName(const QString &name, PasswdEntry *entry);
bool groupByGid(gid_t gid, GroupEntry *entry);
bool groupByName(const QString &name, GroupEntry *entry);

// Whole-database walks use the non-reentrant enumeration calls, serialised
// by one lock; maxCount < 0 means all.
QStringList allUserNames(int maxCount);
QStringList allGroupNames(int maxCount);
}

#endif
