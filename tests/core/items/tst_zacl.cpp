/*
 * Pins down an access control list that stores nothing. Whether built by default, from text or
 * from a mode, it reads as empty, equals any other, and is streamed as a null string. The setters
 * for single entries still report success, so their return value doesn't tell a caller that
 * anything was kept. The tests share no state and can run in any order.
 */
#include "vesktest.h"

#include "zacl.h"

#include <QDataStream>

class tst_ZACL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everythingIsEmpty();
    void settersChangeNothing();
    void anyTwoAreEqual();
    void streaming();
};

void tst_ZACL::everythingIsEmpty()
{
    // The second and third are built from real permissions, none of which may show up in the
    // getters.
    const ZACL acls[] = {ZACL(), ZACL(QStringLiteral("user::rwx\ngroup::r-x\nother::r--\n")), ZACL(mode_t(0755))};
    for (const ZACL &acl : acls) {
        QVERIFY(!acl.isValid());
        QVERIFY(!acl.isExtended());
        QCOMPARE(acl.ownerPermissions(), 0);
        QCOMPARE(acl.owningGroupPermissions(), 0);
        QCOMPARE(acl.othersPermissions(), 0);
        QCOMPARE(acl.basePermissions(), mode_t(0));
        // Starts as false so that the check sees the call set it: the mask is reported as present
        // although its value is 0.
        bool exists = false;
        QCOMPARE(acl.maskPermissions(exists), 0);
        QVERIFY(exists);
        // Starts as true and serves both lookups. The user lookup must come first, as it leaves
        // the flag alone while the group lookup clears it.
        bool found = true;
        QCOMPARE(acl.namedUserPermissions(QStringLiteral("root"), &found), 0);
        QVERIFY(found); // left untouched
        QCOMPARE(acl.namedUserPermissions(QStringLiteral("root"), nullptr), 0);
        QCOMPARE(acl.namedGroupPermissions(QStringLiteral("wheel"), &found), 0);
        QVERIFY(!found);
        QCOMPARE(acl.namedGroupPermissions(QStringLiteral("wheel"), nullptr), 0);
        QVERIFY(acl.allUserPermissions().isEmpty());
        QVERIFY(acl.allGroupPermissions().isEmpty());
        // Stricter than a check for emptiness: the string must be null.
        QVERIFY(acl.asString().isNull());
    }
}

void tst_ZACL::settersChangeNothing()
{
    ZACL acl;
    QVERIFY(acl.setOwnerPermissions(7));
    QVERIFY(acl.setOwningGroupPermissions(5));
    QVERIFY(acl.setOthersPermissions(4));
    QVERIFY(acl.setMaskPermissions(7));
    QVERIFY(acl.setNamedUserPermissions(QStringLiteral("u"), 7));
    QVERIFY(acl.setAllUserPermissions({{QStringLiteral("u"), 7}}));
    QVERIFY(acl.setNamedGroupPermissions(QStringLiteral("g"), 5));
    QVERIFY(acl.setAllGroupPermissions({{QStringLiteral("g"), 5}}));
    // Setting the whole list from text is the one setter here that reports failure.
    QVERIFY(!acl.setACL(QStringLiteral("user::rwx\n")));
    QCOMPARE(acl.ownerPermissions(), 0);
    QVERIFY(acl.allUserPermissions().isEmpty());
    QVERIFY(acl.asString().isNull());
}

void tst_ZACL::anyTwoAreEqual()
{
    const ZACL a(QStringLiteral("user::rwx\n"));
    ZACL b(mode_t(0600));
    QVERIFY(a == b);
    QVERIFY(!(a != b));
    // Assignment and copying have to work and leave the values equal, although a and b began with
    // different permissions.
    b = a;
    const ZACL c(a);
    QVERIFY(c == ZACL());
}

void tst_ZACL::streaming()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << ZACL(mode_t(0644)) << qint32(42);
    }
    QByteArray nullString;
    {
        QDataStream out(&nullString, QIODevice::WriteOnly);
        out << QString();
    }
    // QDataStream writes a null string as a bare length marker, so the output has to begin with
    // exactly those bytes.
    QVERIFY(bytes.startsWith(nullString));

    // Reading consumes one string, whatever it holds.
    QByteArray foreign;
    {
        QDataStream out(&foreign, QIODevice::WriteOnly);
        out << QStringLiteral("user::rwx\ngroup::r--\nother::---\n") << qint32(7);
    }
    QDataStream in(foreign);
    ZACL acl;
    // The 7 arrives only if the read takes exactly the string before it; taking more or less would
    // shift the number.
    qint32 after = 0;
    in >> acl >> after;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(after, 7);
    QVERIFY(acl.asString().isNull());
}

VESK_TEST_MAIN(tst_ZACL)

#include "tst_zacl.moc"
