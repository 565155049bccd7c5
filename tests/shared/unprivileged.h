#ifndef VESKTEST_UNPRIVILEGED_H
#define VESKTEST_UNPRIVILEGED_H

#include <QByteArray>
#include <QStringList>

/**
 * Cases that need an ordinary user (a refused chown, an unreadable
 * folder) cannot happen as root, where CI runs the suites. There the
 * suite runs those cases again in a child of its own executable as the
 * user and group 65534, with no supplementary groups, started through
 * "setpriv --reuid=65534 --regid=65534 --clear-groups". The child makes
 * its own temporary home and folders, so it owns what it works on.
 *
 * In a test function:
 *
 *     if (VeskTest::runsAsRoot()) {
 *         QVERIFY2(VeskTest::passesUnprivileged(QTest::currentTestFunction(), QTest::currentDataTag()), ...);
 *         return;
 *     }
 *     ... the case itself, as an ordinary user ...
 */
namespace VeskTest
{
/** True when the process has root's effective user id. */
bool runsAsRoot();

/**
 * Runs the test function @p function (with the data row @p dataTag, when
 * given) of this executable as user 65534 and returns whether it passed;
 * @p output receives what the child printed. False also when setpriv is
 * missing or the child cannot start.
 */
bool passesUnprivileged(const char *function, const char *dataTag = nullptr, QByteArray *output = nullptr);
}

#endif
