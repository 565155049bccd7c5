/*
 * Implements the ACL class for a platform without ACLs: every object holds an empty private part,
 * and the methods answer with constants whatever they are given. Only the stream operators do real
 * work, passing one string through asString() and setACL().
 */
#include "zacl.h"

#include <QDataStream>

// Empty; it exists only to give d something to point to.
class ZACL::ZACLPrivate
{
};

ZACL::ZACL()
    : d(new ZACLPrivate)
{
}

ZACL::ZACL(const QString &)
    : d(new ZACLPrivate)
{
}

ZACL::ZACL(mode_t)
    : d(new ZACLPrivate)
{
}

// Allocates its own private part: copying d would make both destructors delete the same object.
ZACL::ZACL(const ZACL &)
    : d(new ZACLPrivate)
{
}

ZACL::~ZACL()
{
    delete d;
}

// There is nothing to copy, and d must stay: each object keeps the private part it will delete.
ZACL &ZACL::operator=(const ZACL &)
{
    return *this;
}

bool ZACL::operator==(const ZACL &) const
{
    return true;
}

// Derived from operator==, so it is always false here.
bool ZACL::operator!=(const ZACL &other) const
{
    return !operator==(other);
}

bool ZACL::isValid() const
{
    return false;
}

bool ZACL::isExtended() const
{
    return false;
}

unsigned short ZACL::ownerPermissions() const
{
    return 0;
}

bool ZACL::setOwnerPermissions(unsigned short)
{
    return true;
}

unsigned short ZACL::owningGroupPermissions() const
{
    return 0;
}

bool ZACL::setOwningGroupPermissions(unsigned short)
{
    return true;
}

unsigned short ZACL::othersPermissions() const
{
    return 0;
}

bool ZACL::setOthersPermissions(unsigned short)
{
    return true;
}

mode_t ZACL::basePermissions() const
{
    return 0;
}

unsigned short ZACL::maskPermissions(bool &exists) const
{
    exists = true;
    return 0;
}

bool ZACL::setMaskPermissions(unsigned short)
{
    return true;
}

unsigned short ZACL::namedUserPermissions(const QString &, bool *) const
{
    return 0;
}

bool ZACL::setNamedUserPermissions(const QString &, unsigned short)
{
    return true;
}

ACLUserPermissionsList ZACL::allUserPermissions() const
{
    return ACLUserPermissionsList();
}

bool ZACL::setAllUserPermissions(const ACLUserPermissionsList &)
{
    return true;
}

unsigned short ZACL::namedGroupPermissions(const QString &, bool *exists) const
{
    if (exists) {
        *exists = false;
    }
    return 0;
}

bool ZACL::setNamedGroupPermissions(const QString &, unsigned short)
{
    return true;
}

ACLGroupPermissionsList ZACL::allGroupPermissions() const
{
    return ACLGroupPermissionsList();
}

bool ZACL::setAllGroupPermissions(const ACLGroupPermissionsList &)
{
    return true;
}

bool ZACL::setACL(const QString &)
{
    return false;
}

QString ZACL::asString() const
{
    return QString();
}

void ZACL::virtual_hook(int, void *)
{
}

QDataStream &operator<<(QDataStream &s, const ZACL &a)
{
    s << a.asString();
    return s;
}

// The string is read even though setACL() discards it, so that the next value in the stream is
// read from the right position.
QDataStream &operator>>(QDataStream &s, ZACL &a)
{
    QString str;
    s >> str;
    a.setACL(str);
    return s;
}
