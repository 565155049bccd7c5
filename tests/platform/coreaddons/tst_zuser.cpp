/*
 * Checks user and group lookups by name and by id against the account database of the machine that
 * runs the tests. The fixed point is root, which must exist as user 0 and as group 0. Other
 * expected values are read from the running process or from a second lookup that has to agree with
 * the first. The last test repeats such lookups from several threads at once.
 */
#include "vesktest.h"

#include "zuser.h"

#include <QAtomicInt>
#include <QThread>

#include <memory>
#include <unistd.h>
#include <vector>

class tst_ZUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void currentUser();
    void root();
    void unknownNames_data();
    void unknownNames();
    void ids();
    void groups();
    void allNames();
    void concurrentLookups();
};

void tst_ZUser::currentUser()
{
    const ZUser user;
    // An id without an account entry is possible, for example in a container, and then there is
    // nothing to compare.
    if (!user.isValid()) {
        QSKIP("the user running the tests has no account entry");
    }
    // A default-constructed ZUser stands for the effective user id. The real id has to be asked
    // for with currentUserId() or UseRealUserID.
    QCOMPARE(user.userId(), ZUserId::currentEffectiveUserId());
    QVERIFY(!user.loginName().isEmpty());
    QVERIFY(!user.homeDir().isEmpty());

    // Name and id lead to the same account both ways.
    const ZUser byName(user.loginName());
    QVERIFY(byName.isValid());
    QCOMPARE(byName, user);
    QCOMPARE(byName.homeDir(), user.homeDir());
    QCOMPARE(ZUserId::fromName(user.loginName()), user.userId());
    QCOMPARE(ZUser(ZUserId::currentUserId()).userId(), ZUserId::currentUserId());
    QCOMPARE(ZUser(ZUser::UseRealUserID).userId(), ZUserId::currentUserId());

    const ZUserGroup primary{user.groupId()};
    QVERIFY(primary.isValid());
    QCOMPARE(ZGroupId::fromName(primary.name()), user.groupId());
    QCOMPARE(ZUserGroup().groupId(), ZGroupId::currentEffectiveGroupId());
}

void tst_ZUser::root()
{
    const ZUser root(ZUserId(0));
    QVERIFY(root.isValid());
    QVERIFY(root.isSuperUser());
    QCOMPARE(root.loginName(), QStringLiteral("root"));
    QVERIFY(!root.homeDir().isEmpty());
    QCOMPARE(ZUser(QStringLiteral("root")).userId(), ZUserId(0));

    // Needs a group called root with id 0, as on Linux. Systems that name group 0 differently
    // would fail here.
    const ZUserGroup rootGroup(QStringLiteral("root"));
    QVERIFY(rootGroup.isValid());
    QCOMPARE(rootGroup.groupId(), ZGroupId(0));
    QCOMPARE(ZUserGroup(ZGroupId(0)).name(), QStringLiteral("root"));
}

void tst_ZUser::unknownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("no such account") << QStringLiteral("no-such-account-zq81");
    // A name must not be cut at an embedded NUL into a real one.
    QTest::newRow("embedded NUL") << (QStringLiteral("root") + QChar(0) + QStringLiteral("x"));
}

void tst_ZUser::unknownNames()
{
    QFETCH(QString, name);

    const ZUser user(name);
    QVERIFY(!user.isValid());
    QVERIFY(user.loginName().isEmpty());
    QVERIFY(user.homeDir().isEmpty());
    QVERIFY(user.groups().isEmpty());
    QVERIFY(!ZUserId::fromName(name).isValid());
    // An invalid id holds -1 converted to the unsigned native type, its largest value. Comparing
    // with uid_t(-1) avoids a signed comparison.
    QCOMPARE(ZUserId::fromName(name).nativeId(), uid_t(-1));

    QVERIFY(!ZUserGroup(name).isValid());
    QVERIFY(!ZGroupId::fromName(name).isValid());
    QCOMPARE(ZGroupId::fromName(name).nativeId(), gid_t(-1));
}

void tst_ZUser::ids()
{
    // Zero is the id of root and therefore valid, so validity cannot be tested by comparing an id
    // with zero.
    QVERIFY(!ZUserId().isValid());
    QVERIFY(ZUserId(0).isValid());
    QCOMPARE(ZUserId(0).toString(), QStringLiteral("0"));
    QCOMPARE(ZUserId(1000).toString(), QStringLiteral("1000"));
    QCOMPARE(ZUserId().toString(), QString());
    QCOMPARE(ZGroupId(42).toString(), QStringLiteral("42"));
    QCOMPARE(ZGroupId().toString(), QString());
    QVERIFY(ZUserId(1) != ZUserId(2));

    // An invalid id names no account.
    QVERIFY(!ZUser(ZUserId()).isValid());
    QVERIFY(!ZUserGroup(ZGroupId()).isValid());
    // Invalid users compare equal however they came about, here from an invalid id and from an
    // unknown name.
    QCOMPARE(ZUser(ZUserId()), ZUser(QStringLiteral("no-such-account-zq81")));
}

void tst_ZUser::groups()
{
    const ZUser root(QStringLiteral("root"));
    const QList<ZUserGroup> groups = root.groups();
    QVERIFY(!groups.isEmpty());
    // The primary group comes first in the list, and groupNames() keeps the same order.
    QCOMPARE(groups.first().groupId(), root.groupId());
    QCOMPARE(root.groupNames().first(), ZUserGroup(root.groupId()).name());
    QCOMPARE(root.groups(1).size(), 1);
    // The argument is an upper limit, and 0 means no entries, not unlimited.
    QVERIFY(root.groups(0).isEmpty());
}

void tst_ZUser::allNames()
{
    const QStringList users = ZUser::allUserNames();
    QVERIFY(users.contains(QStringLiteral("root")));
    QCOMPARE(ZUser::allUserNames(1).size(), 1);
    QVERIFY(ZUser::allUserNames(0).isEmpty());
    // Both calls walk the same account list, so the counts agree as long as no account is added or
    // removed in between.
    QCOMPARE(ZUser::allUsers().size(), users.size());

    const QStringList groups = ZUserGroup::allGroupNames();
    QVERIFY(groups.contains(QStringLiteral("root")));
    QCOMPARE(ZUserGroup::allGroupNames(1).size(), 1);
}

void tst_ZUser::concurrentLookups()
{
    // Workers run in application threads and look owners up at once.
    const ZUser current;
    // The reference names are read before any thread starts. If the user has no account entry the
    // name is empty, and the workers' lookups are compared with that.
    const QString currentName = current.loginName();
    const QString currentGroup = ZUserGroup(ZGroupId::currentEffectiveGroupId()).name();

    // The workers only count, and the main thread gives the verdict. A failing QCOMPARE inside the
    // lambda would return from that worker alone.
    QAtomicInt mismatches;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 8; ++t) {
        // The lambda captures by reference, so the names and the counter must outlive the threads.
        threads.emplace_back(QThread::create([&] {
            for (int i = 0; i < 300; ++i) {
                if (ZUser(ZUserId(0)).loginName() != QLatin1String("root") || ZUserGroup(ZGroupId(0)).name() != QLatin1String("root")
                    || ZUserId::fromName(QStringLiteral("root")) != ZUserId(0) || ZGroupId::fromName(QStringLiteral("root")) != ZGroupId(0)
                    || ZUser(ZUserId::currentEffectiveUserId()).loginName() != currentName
                    || ZUserGroup(ZGroupId::currentEffectiveGroupId()).name() != currentGroup) {
                    mismatches.fetchAndAddRelaxed(1);
                }
                // Walking the whole account list is slower, so each thread does it only at i = 0,
                // 100 and 200. This mixes full walks with the single lookups of the other threads.
                if (i % 100 == 0 && !ZUser::allUserNames().contains(QStringLiteral("root"))) {
                    mismatches.fetchAndAddRelaxed(1);
                }
            }
        }));
    }
    // Starting happens in a loop of its own, after all eight threads exist, so that their lookups
    // overlap as much as possible.
    for (auto &thread : threads) {
        thread->start();
    }
    for (auto &thread : threads) {
        QVERIFY(thread->wait(120000));
    }
    // wait() has already ordered the workers' writes before this read, so a relaxed load is
    // enough.
    QCOMPARE(mismatches.loadRelaxed(), 0);
}

VESK_TEST_MAIN(tst_ZUser)

#include "tst_zuser.moc"
