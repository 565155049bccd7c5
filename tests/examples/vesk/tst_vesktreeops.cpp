// "vesk chmod", "chown", "restore" and "empty-trash" run as users run them,
// on real temporary trees and the trash of the test's own data folder.

#include "unprivileged.h"
#include "programrun.h"
#include "vesktest.h"
#include "zuser.h"
#include "zusergroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Run = VeskTest::ProgramRun;

Run runVesk(const QStringList &arguments, const QString &folder)
{
    return VeskTest::runClient(arguments, folder);
}

// Uses lstat, so a symbolic link is not followed. The mask keeps the set-ID and sticky bits beside
// the permissions. A failed call gives -1, which equals no real mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The mode is set after the file is written: the umask then has no say in it, and writing cannot
// clear a set-ID bit that a test asks for.
bool makeFile(const QString &path, int mode)
{
    return VeskTest::writeFile(path, "data") && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// mkpath() also succeeds for a folder that exists, so this can be called again just to set the
// mode.
bool makeFolder(const QString &path, int mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QString trashFolder()
{
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
}

// Hidden entries are included, so a dot file left in the trash would be noticed. A trash folder
// that does not exist gives an empty list, the same as an emptied one.
QStringList trashedNames()
{
    return QDir(trashFolder() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString self()
{
    return ZUser(ZUserId::currentEffectiveUserId()).loginName();
}
}

class tst_VeskTreeOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void chmodModes_data();
    void chmodModes();
    void chmodRefusals_data();
    void chmodRefusals();
    void chownClearsSpecialBits();
    void refusedChownIsAWarning();
    void usageNamesTheSpecialBits();
    void restoreAndEmptyTrash();

private:
    // Held by pointer so that init() can give each test and data row a new folder. m_root is its
    // path and is valid until cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void tst_VeskTreeOps::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
    // The trash lies outside m_dir and would carry items over from one test to the next, so it is
    // removed both before and after each.
    QDir(trashFolder()).removeRecursively();
}

void tst_VeskTreeOps::cleanup()
{
    m_dir.reset();
    QDir(trashFolder()).removeRecursively();
}

void tst_VeskTreeOps::chmodModes_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "PATH MODE" afterwards.
    QTest::addColumn<QStringList>("expected");

    // Without -R the mode is applied as given, set-user-ID bit included. The neighbour "top/run"
    // and the folder keep 700.
    QTest::newRow("one file, exactly") << QStringList{"chmod", "4750", "top/plain"} << QStringList{"top/plain 4750", "top/run 700", "top 700"};
    QTest::newRow("several, not into folders") << QStringList{"chmod", "755", "top", "top/plain"}
                                               << QStringList{"top 755", "top/plain 755", "top/sub 700"};
    // 755 without its execute bits is 644. "plain" (600) and "deep" (640) had none and get 644;
    // "run" (700) had one and gets 755, as folders do.
    QTest::newRow("a tree: no execute bits for files without")
        << QStringList{"chmod", "-R", "755", "top"} << QStringList{"top 755", "top/plain 644", "top/run 755", "top/sub 755", "top/sub/deep 644"};
    QTest::newRow("a tree: bits taken away") << QStringList{"chmod", "-R", "700", "top"}
                                             << QStringList{"top 700", "top/plain 600", "top/run 700", "top/sub 700", "top/sub/deep 600"};
    // The link is met twice, named directly and found within the tree. Were it followed either
    // time, "outside" would lose its 600. "plain" shows that the rest of the tree did change: 777
    // without execute bits is 666.
    QTest::newRow("a link and what it points to stay")
        << QStringList{"chmod", "-R", "777", "top/link", "top"} << QStringList{"top/plain 666", "outside 600"};
}

void tst_VeskTreeOps::chmodModes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    QVERIFY(makeFile(m_root + QStringLiteral("/outside"), 0600));
    QVERIFY(makeFolder(m_root + QStringLiteral("/top/sub"), 0700));
    // The call above already created "top" on its way to "sub", with a mode that depends on the
    // umask. This one sets it to 0700.
    QVERIFY(makeFolder(m_root + QStringLiteral("/top"), 0700));
    QVERIFY(makeFile(m_root + QStringLiteral("/top/plain"), 0600));
    QVERIFY(makeFile(m_root + QStringLiteral("/top/run"), 0700));
    QVERIFY(makeFile(m_root + QStringLiteral("/top/sub/deep"), 0640));
    QVERIFY(QFile::link(m_root + QStringLiteral("/outside"), m_root + QStringLiteral("/top/link")));

    const Run run = runVesk(arguments, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.output, QByteArray());
    QStringList found;
    // Rebuilds each expected line with the mode found on disk, in octal, so one comparison covers
    // every path and a mismatch names the file.
    for (const QString &line : qAsConst(expected)) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        found.append(path + QLatin1Char(' ') + QString::number(modeOf(m_root + QLatin1Char('/') + path), 8));
    }
    QCOMPARE(found, expected);
}

// Exit code 2 marks a command line refused as a whole, and 1 an item that failed.
void tst_VeskTreeOps::chmodRefusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    // One octal digit more than 7777, the largest value the permission and special bits can form.
    QTest::newRow("mode too large") << QStringList{"chmod", "17777", "f"} << 2 << QByteArray("invalid mode '17777'");
    QTest::newRow("mode not octal") << QStringList{"chmod", "-R", "u+x", "f"} << 2 << QByteArray("invalid mode 'u+x'");
    QTest::newRow("no URL") << QStringList{"chmod", "-R", "644"} << 2 << QByteArray("usage: vesk chmod");
    // "f" comes first and could be changed, yet has to stay as it was: the missing second file
    // must be noticed before any mode is set.
    QTest::newRow("missing file") << QStringList{"chmod", "644", "f", "missing"} << 1 << QByteArray("missing");
    QTest::newRow("unknown user") << QStringList{"chown", "no-such-user-x", "f"} << 2 << QByteArray("unknown user 'no-such-user-x'");
    QTest::newRow("unknown group") << QStringList{"chown", "-R", QStringLiteral(":no-such-group-x"), "f"} << 2
                                   << QByteArray("unknown group 'no-such-group-x'");
    QTest::newRow("not local") << QStringList{"chown", "root", "trash:/f"} << 2 << QByteArray("only local files change owners");
}

// A refused command line or a failing item changes nothing: the mode of
// the file given first stays.
void tst_VeskTreeOps::chmodRefusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    // 0600 differs from the 644 that the rows with a valid mode ask for, so a change made before
    // the refusal would show below.
    QVERIFY(makeFile(m_root + QStringLiteral("/f"), 0600));
    const Run run = runVesk(arguments, m_root);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(message), run.errors.constData());
    QCOMPARE(modeOf(m_root + QStringLiteral("/f")), 0600);
}

// A change of owner takes the set-group-id bit of a folder with it, and the
// sticky bit, as the usage text says; the permission bits stay.
void tst_VeskTreeOps::chownClearsSpecialBits()
{
    const QString folder = m_root + QStringLiteral("/shared");
    QVERIFY(makeFolder(folder, 02775));
    QVERIFY(makeFile(folder + QStringLiteral("/sticky"), 01644));
    // The new owner and group are the user's own, so the change needs no privileges and the test
    // can run as an ordinary user.
    const ZUser user(ZUserId::currentEffectiveUserId());
    const QString owner = self() + QLatin1Char(':') + ZUserGroup(user.groupId()).name();

    const Run run = runVesk({QStringLiteral("chown"), QStringLiteral("-R"), owner, QStringLiteral("shared")}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.errors, QByteArray());
    // 02775 loses its set-group-ID bit and becomes 0775; the file's 01644 loses the sticky bit and
    // becomes 0644.
    QCOMPARE(modeOf(folder), 0775);
    QCOMPARE(modeOf(folder + QStringLiteral("/sticky")), 0644);
    QCOMPARE(QFileInfo(folder).ownerId(), user.userId().nativeId());
}

// An owner change the system refuses does not stop the command; the
// permissions are still set. Only an ordinary user is refused, so as root
// this runs as user 65534.
void tst_VeskTreeOps::refusedChownIsAWarning()
{
    // Root may give files away, so the refusal would not happen here. The same test function is
    // run again without privileges, and its output is shown if it fails.
    if (VeskTest::runsAsRoot()) {
        QByteArray output;
        QVERIFY2(VeskTest::passesUnprivileged(QTest::currentTestFunction(), nullptr, &output), output.constData());
        return;
    }
    QVERIFY(makeFile(m_root + QStringLiteral("/f"), 04750));
    const Run run = runVesk({QStringLiteral("chown"), QStringLiteral("root"), QStringLiteral("f")}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    // The whole error text is compared, so a second warning or an additional error would fail the
    // test as well.
    QCOMPARE(run.errors, QByteArray("vesk: warning: Could not modify the ownership of file ") + QFile::encodeName(m_root) + "/f\n");
    // The set-user-ID bit of 04750 is gone although the owner did not change, while the permission
    // bits 0750 stay.
    QCOMPARE(modeOf(m_root + QStringLiteral("/f")), 0750);
}

void tst_VeskTreeOps::usageNamesTheSpecialBits()
{
    const Run run = runVesk({}, m_root);
    QCOMPARE(run.exitCode, 2);
    const QList<QByteArray> lines = run.errors.split('\n');
    // The space after the name keeps a longer command that starts with the same letters from
    // matching.
    const auto chown = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        return line.trimmed().startsWith("chown ");
    });
    // Has to come before the next check, which dereferences the iterator.
    QVERIFY2(chown != lines.cend(), run.errors.constData());
    QVERIFY2(chown->contains("set-ID") && chown->contains("sticky"), chown->constData());
    for (const char *command : {"chmod [-R] MODE URL...", "restore TRASHURL...", "empty-trash"}) {
        QVERIFY2(run.errors.contains(command), command);
    }
}

void tst_VeskTreeOps::restoreAndEmptyTrash()
{
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        QVERIFY(makeFile(m_root + QLatin1Char('/') + name, 0640));
        // The items reach the trash through the client's own "mv", so "restore" works on entries
        // written by the same program.
        const Run trashed = runVesk({QStringLiteral("mv"), name, QStringLiteral("trash:/")}, m_root);
        QVERIFY2(trashed.exitCode == 0, trashed.errors.constData());
    }
    QCOMPARE(trashedNames(), (QStringList{"a", "b", "c"}));

    Run run = runVesk({QStringLiteral("restore"), QStringLiteral("trash:/a"), QStringLiteral("trash:/b")}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    // The mode is compared and not just the existence, so a restore that made a new file with
    // default permissions would fail.
    QCOMPARE(modeOf(m_root + QStringLiteral("/a")), 0640);
    QCOMPARE(modeOf(m_root + QStringLiteral("/b")), 0640);
    // "c" was not named and has to stay; it is what "empty-trash" finds to delete further down.
    QCOMPARE(trashedNames(), QStringList{"c"});

    // Only trash URLs: the local file named is left where it is.
    run = runVesk({QStringLiteral("restore"), QStringLiteral("a")}, m_root);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("is not an item of the trash"), run.errors.constData());
    QVERIFY(QFile::exists(m_root + QStringLiteral("/a")));

    run = runVesk({QStringLiteral("empty-trash")}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(trashedNames(), QStringList());
    // An empty trash alone could also mean that "c" was restored, so its old place is checked too.
    QVERIFY(!QFile::exists(m_root + QStringLiteral("/c")));
    // The command takes no arguments, and an additional one is refused as a wrong command line.
    run = runVesk({QStringLiteral("empty-trash"), QStringLiteral("more")}, m_root);
    QCOMPARE(run.exitCode, 2);
}

VESK_TEST_MAIN(tst_VeskTreeOps)

#include "tst_vesktreeops.moc"
