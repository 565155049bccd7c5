/*
 * Checks the search for helper directories: the order of the candidates, the lookup of a path that
 * exists, and the resolving of a relative path from an address inside the library. Expected paths
 * start from the directory of the test program, so the results depend on the build layout.
 */
#include "vesktest.h"

#include "zlibexec.h"

#include <QDir>
#include <QTemporaryDir>

class tst_ZLibexec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidatesOrder();
    void absolutePath();
    void path();
    void pathFromAddress();
};

void tst_ZLibexec::candidatesOrder()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = ZLibexec::pathCandidates(QStringLiteral("brix5"));
    QCOMPARE(candidates.size(), 4);
    // cleanPath folds the "..": with the program in /b/bin this is /b/lib/libexec/brix5.
    QCOMPARE(candidates.at(0), QDir::cleanPath(appDir + QStringLiteral("/../lib/libexec/brix5")));
    QCOMPARE(candidates.at(1), QDir::cleanPath(appDir + QStringLiteral("/../libexec/brix5")));
    QCOMPARE(candidates.at(2), appDir);
    QVERIFY2(candidates.at(3).endsWith(QStringLiteral("/lib/libexec/brix5")), qPrintable(candidates.at(3)));
    QVERIFY(QDir::isAbsolutePath(candidates.at(3)));
}

void tst_ZLibexec::absolutePath()
{
    // An absolute path is folded to /opt/tools and is followed by the program's directory alone,
    // with no "lib" variants.
    const QStringList candidates = ZLibexec::pathCandidates(QStringLiteral("/opt/helpers/../tools"));
    QCOMPARE(candidates, (QStringList{QStringLiteral("/opt/tools"), QCoreApplication::applicationDirPath()}));
}

void tst_ZLibexec::path()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(ZLibexec::path(dir.path()), dir.path());
    QCOMPARE(ZLibexec::path(QStringLiteral("no-such-helper-folder-zq/x")), QString());
}

void tst_ZLibexec::pathFromAddress()
{
    void *address = reinterpret_cast<void *>(&ZLibexec::pathFromAddress);
    const QString resolved = ZLibexec::pathFromAddress(QStringLiteral("libexec/brix5"), address);
    QVERIFY(QDir::isAbsolutePath(resolved));
    QVERIFY2(resolved.endsWith(QStringLiteral("/lib/libexec/brix5")), qPrintable(resolved)); // the library lives in lib/
    // Without an address there is nothing to resolve against, so the relative path comes back
    // unchanged. An absolute path ignores the address.
    QCOMPARE(ZLibexec::pathFromAddress(QStringLiteral("libexec/brix5"), nullptr), QStringLiteral("libexec/brix5"));
    QCOMPARE(ZLibexec::pathFromAddress(QStringLiteral("/abs/path"), address), QStringLiteral("/abs/path"));
}

VESK_TEST_MAIN(tst_ZLibexec)

#include "tst_zlibexec.moc"
