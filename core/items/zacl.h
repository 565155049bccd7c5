#ifndef ZACL_H
#define ZACL_H

#include "veskcore_export.h"

#include <QList>
#include <QPair>
#include <QString>

#include <sys/types.h>

class QDataStream;

typedef QPair<QString, unsigned short> ACLUserPermissions;
typedef QList<ACLUserPermissions> ACLUserPermissionsList;
typedef QPair<QString, unsigned short> ACLGroupPermissions;
typedef QList<ACLGroupPermissions> ACLGroupPermissionsList;

/**
 * A POSIX access control list.
 *
 * This platform has no ACL support, so every ZACL is empty: queries answer
 * 0, false or empty lists, setters accept and change nothing, setACL()
 * refuses, and any two ACLs compare equal. The stream form still carries
 * one string so that it stays compatible with systems that have ACLs.
 */
class VESKCORE_EXPORT ZACL
{
public:
    ZACL();
    /** An empty ACL; the text is not parsed. */
    explicit ZACL(const QString &aclString);
    /** An empty ACL; the permissions are not used. */
    explicit ZACL(mode_t basicPermissions);
    ZACL(const ZACL &other);
    virtual ~ZACL();

    ZACL &operator=(const ZACL &other);
    bool operator==(const ZACL &other) const;
    bool operator!=(const ZACL &other) const;

    bool isValid() const;
    bool isExtended() const;

    unsigned short ownerPermissions() const;
    bool setOwnerPermissions(unsigned short permissions);
    unsigned short owningGroupPermissions() const;
    bool setOwningGroupPermissions(unsigned short permissions);
    unsigned short othersPermissions() const;
    bool setOthersPermissions(unsigned short permissions);
    mode_t basePermissions() const;

    /** 0; @p exists becomes true. */
    unsigned short maskPermissions(bool &exists) const;
    bool setMaskPermissions(unsigned short permissions);

    /** 0; @p exists is left untouched. */
    unsigned short namedUserPermissions(const QString &name, bool *exists) const;
    bool setNamedUserPermissions(const QString &name, unsigned short permissions);
    ACLUserPermissionsList allUserPermissions() const;
    bool setAllUserPermissions(const ACLUserPermissionsList &list);

    /** 0; *@p exists becomes false when given. */
    unsigned short namedGroupPermissions(const QString &name, bool *exists) const;
    bool setNamedGroupPermissions(const QString &name, unsigned short permissions);
    ACLGroupPermissionsList allGroupPermissions() const;
    bool setAllGroupPermissions(const ACLGroupPermissionsList &list);

    /** Refused: false. */
    bool setACL(const QString &aclStr);
    /** A null string. */
    QString asString() const;

protected:
    virtual void virtual_hook(int id, void *data);

private:
    class ZACLPrivate;
    ZACLPrivate *const d;
};

/** Writes asString(). */
VESKCORE_EXPORT QDataStream &operator<<(QDataStream &s, const ZACL &a);
/** Reads one string and hands it to setACL(). */
VESKCORE_EXPORT QDataStream &operator>>(QDataStream &s, ZACL &a);

#endif
