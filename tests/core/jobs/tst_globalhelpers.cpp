/*
 * Checks the library's free helper functions, mostly with tables: a _data slot fills rows of input
 * and expected output, and the slot of the same name compares the helper's answer with them. Some
 * checks need a process of their own, so they start this same program again with an environment
 * variable set, and main() then runs a small child routine instead of the tests. The size child
 * hands its answers back on standard output, the terminate child through its exit status. The
 * process and ownership tests work on real processes and files, and some ownership rows are
 * skipped unless run as root.
 */
#include "vesktest.h"

#include "utils_p.h"
#include "vesk_global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;

namespace
{
// Environment of the child runs of this program: the unit dialect is read
// once per process, so each setting needs a process of its own.
const char sizeChildVariable[] = "VESK_TEST_SIZE_CHILD";
// Carries the value for the child's BinaryUnitDialect entry, or a marker that tells it to write no
// configuration.
const char dialectSettingVariable[] = "VESK_TEST_DIALECT_SETTING";
const char terminateChildVariable[] = "VESK_TEST_TERMINATE_CHILD";

// The last size is 1.5 GiB, 1610612736 bytes. The ULL suffix is needed because 3 * 1024 * 1024 *
// 1024 does not fit into an int.
const quint64 childSizes[] = {0, 512, 1536, 3ULL * 1024 * 1024 * 1024 / 2};

// Prints five lines, one for each entry of childSizes and then 1536 once more. The configuration
// has to be written before the first convertSize() call, because that call fixes the dialect for
// the rest of the process.
int runSizeChild()
{
    const QByteArray setting = qgetenv(dialectSettingVariable);
    if (setting != "<none>") {
        const QString globals = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/brixglobals");
        if (!VeskTest::writeFile(globals, "[Locale]\nBinaryUnitDialect=" + setting + "\n")) {
            // A non-zero exit code makes the parent's check fail before it compares any text.
            return 2;
        }
    }
    QStringList lines;
    for (quint64 size : childSizes) {
        lines << convertSize(size);
    }
    // Read once: a change after the first use must not show.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/brixglobals"));
    // Must repeat the third line, although the setting is gone by now.
    lines << convertSize(1536);
    // No newline follows the last line, so splitting the output gives exactly five entries and no
    // empty sixth.
    fputs(lines.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}

// Run in a session of its own: should one of these calls reach a process
// group, it ends only this child.
int runTerminateChild()
{
    const qint64 self = ::getpid();
    // For kill(), 0 addresses the caller's own process group and a negative number the group with
    // that id. The third value, cut to 32 bits, is this process's own id. If one of them got
    // through, SIGTERM would end the child before it returns 0.
    VeskPrivate::sendTerminateSignal(0);
    VeskPrivate::sendTerminateSignal(-self);
    VeskPrivate::sendTerminateSignal((qint64(1) << 32) + self);
    return 0;
}

// Starts its program in a new session. setsid() also makes the child the leader of a new process
// group whose id equals its process id, so the group that -self names exists and does not contain
// the test run.
class SessionLeaderProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        ::setsid();
    }
};

// The link's own text, not resolved against its folder.
QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer));
    // readlink() adds no terminating zero, so the length it returns has to be used. A failure,
    // such as a path that is no link, gives an empty string.
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

// A process of a user that may not be signalled from here.
class ForeignUserProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group any more. On failure _exit() ends the child at once, without running the exit
        // handlers it shares with the parent, and the sleep program never starts under the wrong
        // user.
        if (::setgid(4343) != 0 || ::setuid(4242) != 0) {
            ::_exit(127);
        }
    }
};

struct FileOwner {
    uid_t user;
    gid_t group;
};

// With followLinks off, the answer is about the link itself instead of the file it points to.
FileOwner ownerOf(const QString &path, bool followLinks = true)
{
    struct stat info;
    const QByteArray encoded = QFile::encodeName(path);
    if ((followLinks ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info)) != 0) {
        // An owner of -1 matches none of the expected ids, so a failed stat shows up as a failed
        // comparison.
        return {uid_t(-1), gid_t(-1)};
    }
    return {info.st_uid, info.st_gid};
}
}

// Qt Test calls initTestCase() before the other slots and runs a slot once for each row its _data
// slot adds.
class tst_GlobalHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void convertSizeDialect_data();
    void convertSizeDialect();
    void convertSizeFromKiB();
    void number_data();
    void number();
    void remaining_data();
    void remaining();
    void convertSeconds_data();
    void convertSeconds();
    void itemsSummary_data();
    void itemsSummary();

    void fileNameEncoding_data();
    void fileNameEncoding();
    void upUrl_data();
    void upUrl();
    void suggestName_data();
    void suggestName();

    void cacheControl_data();
    void cacheControl();
    void cacheControlString_data();
    void cacheControlString();
    void convertPermissions_data();
    void convertPermissions();

    void standardDirectoryIcon_data();
    void standardDirectoryIcon();

    void processAliveAndTerminated();
    void processOfAnotherUserIsAlive();
    void processIdsOfGroups_data();
    void processIdsOfGroups();
    void terminateNeverReachesGroups();
    void createSymlink_data();
    void createSymlink();
    void changeOwnership_data();
    void changeOwnership();
    void changeOwnershipFollowsLinks();
};

void tst_GlobalHelpers::initTestCase()
{
    // The icon map is built on first use, so the user-dirs file has to be
    // in place before anything asks for an icon.
    const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/user-dirs.dirs");
    // The quoted, unindented templates and public share lines count. The unquoted and the indented
    // templates lines must be ignored, and must not displace Vorlagen. The last line also lists
    // the home folder as a public share, without replacing the first public share entry; the home
    // icon still has to win there.
    QVERIFY(VeskTest::writeFile(userDirs,
                                "# written by the test\n"
                                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
                                "XDG_PUBLICSHARE_DIR=\"/srv/public share\"\n"
                                "XDG_TEMPLATES_DIR=$HOME/Unquoted\n"
                                "  XDG_TEMPLATES_DIR=\"$HOME/Indented\"\n"
                                "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"));
}

void tst_GlobalHelpers::convertSizeDialect_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QStringList>("expected");

    // The entries follow the child's output: the four sizes, then 1536 again after the setting was
    // removed.
    const QStringList iec{QStringLiteral("0 B"), QStringLiteral("512 B"), QStringLiteral("1.5 KiB"), QStringLiteral("1.5 GiB"),
                          QStringLiteral("1.5 KiB")};
    const QStringList jedec{QStringLiteral("0 B"), QStringLiteral("512 B"), QStringLiteral("1.5 KB"), QStringLiteral("1.5 GB"),
                            QStringLiteral("1.5 KB")};
    // Here units are powers of 1000: 1536 bytes are 1.536 kB, shown as 1.5, and 1610612736 bytes
    // are 1.61 GB, shown as 1.6. The other two dialects divide by 1024 and differ from each other
    // in the unit names alone.
    const QStringList metric{QStringLiteral("0 B"), QStringLiteral("512 B"), QStringLiteral("1.5 kB"), QStringLiteral("1.6 GB"),
                             QStringLiteral("1.5 kB")};
    QTest::newRow("no setting") << QByteArray("<none>") << iec;
    QTest::newRow("IEC") << QByteArray("0") << iec;
    QTest::newRow("JEDEC") << QByteArray("1") << jedec;
    QTest::newRow("metric") << QByteArray("2") << metric;
    // Values outside 0 to 2, and text that is no number, fall back to IEC, the same as no setting.
    QTest::newRow("out of range") << QByteArray("3") << iec;
    QTest::newRow("negative") << QByteArray("-1") << iec;
    QTest::newRow("not a number") << QByteArray("metric") << iec;
}

void tst_GlobalHelpers::convertSizeDialect()
{
    QFETCH(QByteArray, setting);
    QFETCH(QStringList, expected);

    QProcess child;
    // Extends the inherited environment instead of replacing it, so the child still finds its
    // libraries and folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(sizeChildVariable), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(dialectSettingVariable), QString::fromLatin1(setting));
    child.setProcessEnvironment(environment);
    // Standard error passes straight through, so warnings remain visible without mixing into the
    // lines that are compared.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // No arguments are passed; main() recognizes the child by the variable set above.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n')), expected);
}

void tst_GlobalHelpers::convertSizeFromKiB()
{
    QCOMPARE(Vesk::convertSizeFromKiB(0), QStringLiteral("0 B"));
    QCOMPARE(Vesk::convertSizeFromKiB(1), QStringLiteral("1.0 KiB"));
    // 1536 KiB are 1.5 * 1024 KiB, hence 1.5 MiB. The unit names here rely on the default dialect.
    QCOMPARE(Vesk::convertSizeFromKiB(1536), QStringLiteral("1.5 MiB"));
    // 2^40 KiB are 2^50 bytes, so both calls must give the same text. The shift is done in 64
    // bits, since an int could not hold either value.
    QCOMPARE(Vesk::convertSizeFromKiB(quint64(1) << 40), Vesk::convertSize(quint64(1) << 50));
}

void tst_GlobalHelpers::number_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << quint64(0) << QStringLiteral("0");
    QTest::newRow("small") << quint64(4096) << QStringLiteral("4096");
    QTest::newRow("largest signed") << quint64(std::numeric_limits<qint64>::max()) << QStringLiteral("9223372036854775807");
    // One more than the largest signed value: a conversion through qint64 would print a negative
    // number.
    QTest::newRow("2^63") << (quint64(1) << 63) << QStringLiteral("9223372036854775808");
    QTest::newRow("largest") << std::numeric_limits<quint64>::max() << QStringLiteral("18446744073709551615");
}

void tst_GlobalHelpers::number()
{
    QFETCH(quint64, value);
    QFETCH(QString, expected);
    QCOMPARE(Vesk::number(value), expected);
}

void tst_GlobalHelpers::remaining_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("processed");
    QTest::addColumn<quint64>("speed");
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QTime>("time");

    const quint64 huge = quint64(1) << 62;
    // Without a speed no time can be given, so the QTime is invalid while the seconds are 0. The
    // next row also has 0 seconds but a valid midnight, as there is nothing left to do.
    QTest::newRow("no speed") << quint64(1000) << quint64(0) << quint64(0) << quint64(0) << QTime();
    QTest::newRow("no total") << quint64(0) << quint64(0) << quint64(10) << quint64(0) << QTime(0, 0);
    // (2000 - 1000) / 10 = 100 seconds, or one minute and forty seconds.
    QTest::newRow("halfway") << quint64(2000) << quint64(1000) << quint64(10) << quint64(100) << QTime(0, 1, 40);
    // 1000 / 3 is cut to 333 seconds, which is 5 minutes and 33 seconds.
    QTest::newRow("rounded down") << quint64(1000) << quint64(0) << quint64(3) << quint64(333) << QTime(0, 5, 33);
    QTest::newRow("done") << quint64(1000) << quint64(1000) << quint64(10) << quint64(0) << QTime(0, 0);
    // More processed than the total counts as finished. Plain unsigned subtraction would wrap
    // around to an enormous time.
    QTest::newRow("past the total") << quint64(1000) << quint64(5000) << quint64(10) << quint64(0) << QTime(0, 0);
    // A QTime ends at 23:59:59, so a day or more is held at that value while the seconds keep the
    // true figure.
    QTest::newRow("one day") << quint64(86400) << quint64(0) << quint64(1) << quint64(86400) << QTime(23, 59, 59);
    QTest::newRow("huge") << huge << quint64(0) << quint64(1) << huge << QTime(23, 59, 59);
}

void tst_GlobalHelpers::remaining()
{
    QFETCH(quint64, total);
    QFETCH(quint64, processed);
    QFETCH(quint64, speed);
    QFETCH(quint64, seconds);
    QFETCH(QTime, time);

    QCOMPARE(calculateRemainingSeconds(total, processed, speed), seconds);
    const QTime remaining = calculateRemaining(total, processed, speed);
    // Compared on its own so that a mix-up of "unknown" and "no time left" is reported plainly.
    QCOMPARE(remaining.isValid(), time.isValid());
    QCOMPARE(remaining, time);
}

void tst_GlobalHelpers::convertSeconds_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0u << QStringLiteral("00:00:00");
    QTest::newRow("minute") << 61u << QStringLiteral("00:01:01");
    QTest::newRow("last second of a day") << 86399u << QStringLiteral("23:59:59");
    QTest::newRow("one day") << 86400u << QStringLiteral("1 day 00:00:00");
    // 90061 = 86400 + 3600 + 60 + 1, one of each unit.
    QTest::newRow("day, hour, minute, second") << 90061u << QStringLiteral("1 day 01:01:01");
    // From two days on the plural is used, and the clock part keeps its leading zeros.
    QTest::newRow("two days") << 2u * 86400 + 5 << QStringLiteral("2 days 00:00:05");
    // 4294967295 seconds are 49710 days of 86400 and a rest of 23295, which is 6 hours, 28 minutes
    // and 15 seconds.
    QTest::newRow("largest") << std::numeric_limits<uint>::max() << QStringLiteral("49710 days 06:28:15");
}

void tst_GlobalHelpers::convertSeconds()
{
    QFETCH(uint, seconds);
    QFETCH(QString, expected);
    QCOMPARE(Vesk::convertSeconds(seconds), expected);
}

void tst_GlobalHelpers::itemsSummary_data()
{
    QTest::addColumn<uint>("items");
    QTest::addColumn<uint>("files");
    QTest::addColumn<uint>("folders");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<bool>("withSize");
    QTest::addColumn<QString>("expected");

    const uint most = std::numeric_limits<uint>::max();
    QTest::newRow("nothing") << 0u << 0u << 0u << quint64(0) << true << QStringLiteral("0 Items");
    // The item count is shown because 5 is more than the 2 files and 1 folder together. The size
    // is 3000 / 1024 = 2.93, shown as 2.9 KiB.
    QTest::newRow("items, folder, files, size") << 5u << 2u << 1u << quint64(3000) << true
                                                << QStringLiteral("5 Items: 1 Folder, 2 Files (2.9 KiB)");
    QTest::newRow("items, folder, files") << 5u << 2u << 1u << quint64(3000) << false << QStringLiteral("5 Items: 1 Folder, 2 Files");
    // Here 1 file and 2 folders add up to the 3 items, so the item count is left out. The columns
    // give files first, while the text names folders first.
    QTest::newRow("folders and files, size") << 3u << 1u << 2u << quint64(512) << true << QStringLiteral("2 Folders, 1 File (512 B)");
    QTest::newRow("folders and files") << 3u << 1u << 2u << quint64(512) << false << QStringLiteral("2 Folders, 1 File");
    // The size belongs to the files; with no file in the count it is not shown even when asked
    // for.
    QTest::newRow("one folder, size ignored") << 1u << 0u << 1u << quint64(512) << true << QStringLiteral("1 Folder");
    QTest::newRow("files, size") << 2u << 2u << 0u << quint64(1024) << true << QStringLiteral("2 Files (1.0 KiB)");
    QTest::newRow("one file") << 1u << 1u << 0u << quint64(1024) << false << QStringLiteral("1 File");
    QTest::newRow("items only") << 4u << 0u << 0u << quint64(0) << true << QStringLiteral("4 Items");
    QTest::newRow("one item") << 1u << 0u << 0u << quint64(0) << false << QStringLiteral("1 Item");
    QTest::newRow("items and a folder") << 3u << 0u << 1u << quint64(0) << true << QStringLiteral("3 Items: 1 Folder");
    // An item count below the number of files is ignored instead of being shown as a
    // contradiction.
    QTest::newRow("fewer items than files") << 0u << 2u << 0u << quint64(0) << false << QStringLiteral("2 Files");
    // In 32 bits the largest count plus 1 wraps to 0, and 10 items would then seem to exceed the
    // files and folders. The expected text has no item count, so the sum must not wrap.
    QTest::newRow("counts near the top") << 10u << most << 1u << quint64(0) << false
                                         << QStringLiteral("1 Folder, %1 Files").arg(most);
}

void tst_GlobalHelpers::itemsSummary()
{
    QFETCH(uint, items);
    QFETCH(uint, files);
    QFETCH(uint, folders);
    QFETCH(quint64, size);
    QFETCH(bool, withSize);
    QFETCH(QString, expected);
    QCOMPARE(itemsSummaryString(items, files, folders, size, withSize), expected);
}

void tst_GlobalHelpers::fileNameEncoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");

    // U+2044 looks much like a slash but does not separate folders, so it can stand in a file
    // name.
    const QChar fractionSlash(0x2044);
    QTest::newRow("plain") << QStringLiteral("report.txt") << QStringLiteral("report.txt");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one slash") << QStringLiteral("a/b") << (QStringLiteral("a") + fractionSlash + QStringLiteral("b"));
    QTest::newRow("only slashes") << QStringLiteral("//") << QString(2, fractionSlash);
    // A fraction slash that was there before looks the same as an encoded slash, so the original
    // name cannot be recovered from the encoded one.
    QTest::newRow("fraction slash already") << (QStringLiteral("1") + fractionSlash + QStringLiteral("2"))
                                            << (QStringLiteral("1") + fractionSlash + QStringLiteral("2"));
    QTest::newRow("backslash kept") << QStringLiteral("a\\b/") << (QStringLiteral("a\\b") + fractionSlash);
}

void tst_GlobalHelpers::fileNameEncoding()
{
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    QCOMPARE(encodeFileName(name), encoded);
    QVERIFY(!encodeFileName(name).contains(QLatin1Char('/')));
    // Decoding leaves the encoded form as it is; it does not bring the slashes back.
    QCOMPARE(decodeFileName(encoded), encoded);
}

void tst_GlobalHelpers::upUrl_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("folder with slash") << QUrl(QStringLiteral("file:///a/b/")) << QUrl(QStringLiteral("file:///a/"));
    QTest::newRow("file") << QUrl(QStringLiteral("file:///a/b")) << QUrl(QStringLiteral("file:///a/"));
    QTest::newRow("fragment dropped") << QUrl(QStringLiteral("file:///a/b#part")) << QUrl(QStringLiteral("file:///a/"));
    QTest::newRow("top level") << QUrl(QStringLiteral("file:///a")) << QUrl(QStringLiteral("file:///"));
    // The root is its own parent, so a caller that climbs in a loop has to stop when the URL no
    // longer changes.
    QTest::newRow("root stays") << QUrl(QStringLiteral("file:///")) << QUrl(QStringLiteral("file:///"));
    QTest::newRow("remote with user") << QUrl(QStringLiteral("sftp://user@host:2222/x/y.txt"))
                                      << QUrl(QStringLiteral("sftp://user@host:2222/x/"));
    // A URL with a query goes up by losing the query alone; the path stays whole. In that case the
    // fragment is kept, as the next row shows, whereas going up a folder drops it.
    QTest::newRow("query dropped") << QUrl(QStringLiteral("http://host/a/b?q=1")) << QUrl(QStringLiteral("http://host/a/b"));
    QTest::newRow("query dropped, fragment kept") << QUrl(QStringLiteral("http://host/a/b/?q=1#f"))
                                                  << QUrl(QStringLiteral("http://host/a/b/#f"));
    // A relative, empty or invalid URL has no parent and gives an empty URL. The last row is
    // invalid because the bracket of its IPv6 address is never closed.
    QTest::newRow("relative") << QUrl(QStringLiteral("a/b")) << QUrl();
    QTest::newRow("empty") << QUrl() << QUrl();
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://[::1/x")) << QUrl();
}

void tst_GlobalHelpers::upUrl()
{
    QFETCH(QUrl, url);
    QFETCH(QUrl, expected);
    QCOMPARE(Vesk::upUrl(url), expected);
}

void tst_GlobalHelpers::suggestName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The number goes in front of the extension and counts up until the name is free: with "report
    // (1).txt" taken as well, the next is 2.
    QTest::newRow("taken once") << QStringList{QStringLiteral("report.txt")} << QStringLiteral("report.txt")
                                << QStringLiteral("report (1).txt");
    QTest::newRow("taken twice") << QStringList{QStringLiteral("report.txt"), QStringLiteral("report (1).txt")}
                                 << QStringLiteral("report.txt") << QStringLiteral("report (2).txt");
}

void tst_GlobalHelpers::suggestName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &file : existing) {
        // The helper is given just the folder and the name, so the taken names have to exist on
        // disk.
        QVERIFY(VeskTest::writeFile(folder.filePath(file), "x"));
    }
    QCOMPARE(Vesk::suggestName(QUrl::fromLocalFile(folder.path()), name), expected);
}

void tst_GlobalHelpers::cacheControl_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("expected");

    QTest::newRow("cacheonly") << QStringLiteral("cacheonly") << int(CC_CacheOnly);
    QTest::newRow("CacheOnly") << QStringLiteral("CacheOnly") << int(CC_CacheOnly);
    QTest::newRow("CACHE") << QStringLiteral("CACHE") << int(CC_Cache);
    QTest::newRow("verify") << QStringLiteral("verify") << int(CC_Verify);
    QTest::newRow("Refresh") << QStringLiteral("Refresh") << int(CC_Refresh);
    QTest::newRow("RELOAD") << QStringLiteral("RELOAD") << int(CC_Reload);
    // Whatever is not exactly one of the five words, apart from upper and lower case, means
    // Verify. Spaces are not trimmed and a beginning such as "cach" does not match.
    QTest::newRow("empty") << QString() << int(CC_Verify);
    QTest::newRow("unknown") << QStringLiteral("sometimes") << int(CC_Verify);
    QTest::newRow("padded") << QStringLiteral(" reload") << int(CC_Verify);
    QTest::newRow("prefix of a word") << QStringLiteral("cach") << int(CC_Verify);
}

void tst_GlobalHelpers::cacheControl()
{
    QFETCH(QString, word);
    QFETCH(int, expected);
    QCOMPARE(int(parseCacheControl(word)), expected);
}

void tst_GlobalHelpers::cacheControlString_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");

    // The values are plain numbers so that 5 and -1, just outside the enumeration, can be tried
    // too; they give an empty string.
    QTest::newRow("0") << 0 << QStringLiteral("CacheOnly");
    QTest::newRow("1") << 1 << QStringLiteral("Cache");
    QTest::newRow("2") << 2 << QStringLiteral("Verify");
    QTest::newRow("3") << 3 << QStringLiteral("Refresh");
    QTest::newRow("4") << 4 << QStringLiteral("Reload");
    QTest::newRow("5") << 5 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void tst_GlobalHelpers::cacheControlString()
{
    QFETCH(int, value);
    QFETCH(QString, expected);

    const QString word = getCacheControlString(static_cast<CacheControl>(value));
    QCOMPARE(word, expected);
    // A name must parse back to its own value. The empty string is left out because it parses as
    // Verify, which is neither 5 nor -1.
    if (!word.isEmpty()) {
        QCOMPARE(int(parseCacheControl(word)), value);
    }
}

void tst_GlobalHelpers::convertPermissions_data()
{
    QTest::addColumn<int>("permissions");
    // As a plain number: the flag type has no metatype.
    QTest::addColumn<int>("expected");

    using P = QFileDevice;
    // The nine ordinary permission bits, as the Owner, Group and Other flags. The User flags are
    // not expected, so a result that sets them would fail the comparison.
    const QFileDevice::Permissions all = P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::WriteGroup | P::ExeGroup
        | P::ReadOther | P::WriteOther | P::ExeOther;
    QTest::newRow("zero") << 0 << int(QFileDevice::Permissions());
    // In -1 all bits are set, so testing bit by bit would grant everything; a negative mode must
    // grant nothing instead.
    QTest::newRow("negative") << -1 << int(QFileDevice::Permissions());
    // Octal digit by digit: 6 is read and write for the owner, 4 is read for the group and 4 is
    // read for others.
    QTest::newRow("0644") << 0644 << int((P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther));
    QTest::newRow("0755") << 0755 << int((P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther));
    QTest::newRow("0777") << 0777 << int(all);
    QTest::newRow("0070") << 0070 << int((P::ReadGroup | P::WriteGroup | P::ExeGroup));
    QTest::newRow("0001") << 0001 << int(QFileDevice::Permissions(P::ExeOther));
    // The leading 7 holds the set-user-id, set-group-id and sticky bits, which have no counterpart
    // among the flags; the rest equals 0777.
    QTest::newRow("set-id and sticky dropped") << 07777 << int(all);
    QTest::newRow("sticky only") << 01000 << int(QFileDevice::Permissions());
}

void tst_GlobalHelpers::convertPermissions()
{
    QFETCH(int, permissions);
    QFETCH(int, expected);
    QCOMPARE(int(Vesk::convertPermissions(permissions)), expected);
}

void tst_GlobalHelpers::standardDirectoryIcon_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("icon");

    const QString home = QDir::homePath();
    QTest::newRow("templates") << home + QStringLiteral("/Vorlagen") << QStringLiteral("folder-templates");
    QTest::newRow("public share") << QStringLiteral("/srv/public share") << QStringLiteral("folder-public");
    // The home folder is in the map twice over, through the user-dirs file as well; its own icon
    // takes precedence.
    QTest::newRow("home listed as public share") << home << QStringLiteral("user-home");
    QTest::newRow("music") << QStandardPaths::writableLocation(QStandardPaths::MusicLocation) << QStringLiteral("folder-music");
    QTest::newRow("videos") << QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) << QStringLiteral("folder-videos");
    QTest::newRow("pictures") << QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) << QStringLiteral("folder-pictures");
    QTest::newRow("temporary") << QStandardPaths::writableLocation(QStandardPaths::TempLocation) << QStringLiteral("folder-temp");
    QTest::newRow("downloads") << QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) << QStringLiteral("folder-download");
    QTest::newRow("documents") << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               << QStringLiteral("folder-documents");
    QTest::newRow("desktop") << QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) << QStringLiteral("user-desktop");
    // These three rows depend on the lines written in initTestCase(): two that are malformed for
    // this reader and one whose key it does not use. An empty string means no special icon.
    QTest::newRow("unquoted line ignored") << home + QStringLiteral("/Unquoted") << QString();
    QTest::newRow("indented line ignored") << home + QStringLiteral("/Indented") << QString();
    QTest::newRow("other keys ignored") << home + QStringLiteral("/Schreibtisch") << QString();
    // Paths are compared as text, so the slash makes it a different path. Callers have to pass
    // folders without one.
    QTest::newRow("trailing slash is another path") << home + QLatin1Char('/') << QString();
    QTest::newRow("sub-folder") << QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + QStringLiteral("/Albums") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_GlobalHelpers::standardDirectoryIcon()
{
    QFETCH(QString, path);
    QFETCH(QString, icon);
    QCOMPARE(VeskPrivate::standardDirectoryIcon(path), icon);
}

void tst_GlobalHelpers::processAliveAndTerminated()
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();
    QVERIFY(pid > 0);
    QVERIFY(VeskPrivate::isProcessAlive(pid));

    VeskPrivate::sendTerminateSignal(pid);
    // Also collects the exit status of the ended child. Until that happens the process id still
    // exists as a zombie and would look alive.
    QVERIFY(sleeper.waitForFinished(10000));
    // Qt reports an end by signal as a crash, which proves that the signal and not the 30 seconds
    // ended the program.
    QCOMPARE(sleeper.exitStatus(), QProcess::CrashExit);
    QTRY_VERIFY(!VeskPrivate::isProcessAlive(pid));

    QVERIFY(VeskPrivate::isProcessAlive(QCoreApplication::applicationPid()));
}

void tst_GlobalHelpers::processOfAnotherUserIsAlive()
{
    // kill() answers EPERM for a process that exists but is not ours.
    if (::geteuid() != 0) {
        // Process 1 always exists and belongs to root, so for an ordinary user it serves as the
        // foreign process.
        QVERIFY(VeskPrivate::isProcessAlive(1));
        return;
    }
    // Root may signal anyone, so here a process under another user id is needed, and the check has
    // to be made with lowered rights.
    ForeignUserProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();

    // Without root's right to signal anyone, for just this one question.
    QCOMPARE(::seteuid(65534), 0);
    const bool alive = VeskPrivate::isProcessAlive(pid);
    // Comes before the check of the answer, because a failing QVERIFY leaves the function and the
    // remaining tests would run with the wrong user id. Root's rights are also needed to kill the
    // sleeper below.
    QCOMPARE(::seteuid(0), 0);
    QVERIFY(alive);

    sleeper.kill();
    QVERIFY(sleeper.waitForFinished(10000));
}

void tst_GlobalHelpers::processIdsOfGroups_data()
{
    QTest::addColumn<qint64>("pid");

    const qint64 self = QCoreApplication::applicationPid();
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("minus one") << qint64(-1);
    QTest::newRow("own group") << -self;
    // The low 32 bits are this process's own id, so a careless conversion to pid_t would report it
    // as alive.
    QTest::newRow("truncated to own id") << (qint64(1) << 32) + self;
    // The low 32 bits are all ones, which becomes -1 when cut: for kill() that is every process
    // the caller may signal.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
}

void tst_GlobalHelpers::processIdsOfGroups()
{
    // These would address process groups or, cut to 32 bits, this process.
    QFETCH(qint64, pid);
    QVERIFY(!VeskPrivate::isProcessAlive(pid));
}

void tst_GlobalHelpers::terminateNeverReachesGroups()
{
    // The new session keeps a wrongly sent signal inside the child instead of ending the test run.
    SessionLeaderProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(terminateChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    // A child ended by SIGTERM would show up here as a crash exit.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void tst_GlobalHelpers::createSymlink_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("expected");

    // The source is the text stored in the link, so it is neither resolved nor required to exist,
    // as the two rows after this one show.
    QTest::newRow("to a file") << QStringLiteral("target.txt") << QStringLiteral("link") << true;
    QTest::newRow("relative target kept") << QStringLiteral("../elsewhere/x") << QStringLiteral("link") << true;
    QTest::newRow("dangling") << QStringLiteral("missing") << QStringLiteral("link") << true;
    QTest::newRow("non-ASCII names") << QStringLiteral("zi\u00ebl.txt") << QStringLiteral("verkn\u00fcpfung") << true;
    // The test creates target.txt beforehand; an existing file must be left alone and the call
    // must fail.
    QTest::newRow("destination exists") << QStringLiteral("target.txt") << QStringLiteral("target.txt") << false;
    QTest::newRow("no such folder") << QStringLiteral("target.txt") << QStringLiteral("no/such/link") << false;
}

void tst_GlobalHelpers::createSymlink()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(VeskTest::writeFile(folder.filePath(QStringLiteral("target.txt")), "data"));
    const QString linkPath = folder.filePath(destination);

    QCOMPARE(VeskPrivate::createSymlink(source, linkPath, VeskPrivate::FileSymlink), expected);
    if (expected) {
        QVERIFY(QFileInfo(linkPath).isSymLink());
        // Reads the raw link text, since QFileInfo would give an absolute path and hide a
        // rewritten relative target.
        QCOMPARE(linkText(linkPath), source);
    }
}

void tst_GlobalHelpers::changeOwnership_data()
{
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<ZUserId>("user");
    QTest::addColumn<ZGroupId>("group");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<uint>("expectedUser");
    QTest::addColumn<uint>("expectedGroup");

    const ZUserId me = ZUserId::currentEffectiveUserId();
    const ZGroupId myGroup = ZGroupId::currentEffectiveGroupId();
    QTest::newRow("own ids") << false << me << myGroup << true << uint(me.nativeId()) << uint(myGroup.nativeId());
    // A default-constructed id means "leave as it is", so the new file keeps the ids it was
    // created with.
    QTest::newRow("both unchanged") << false << ZUserId() << ZGroupId() << true << uint(me.nativeId()) << uint(myGroup.nativeId());
    // The numbers need no matching account, because ownership is stored as plain ids.
    QTest::newRow("other user, group unchanged") << true << ZUserId(4242) << ZGroupId() << true << 4242u << uint(myGroup.nativeId());
    QTest::newRow("user unchanged, other group") << true << ZUserId() << ZGroupId(4343) << true << uint(me.nativeId()) << 4343u;
    QTest::newRow("other user and group") << true << ZUserId(4242) << ZGroupId(4343) << true << 4242u << 4343u;
}

void tst_GlobalHelpers::changeOwnership()
{
    QFETCH(bool, needsRoot);
    QFETCH(ZUserId, user);
    QFETCH(ZGroupId, group);
    QFETCH(bool, expected);
    QFETCH(uint, expectedUser);
    QFETCH(uint, expectedGroup);

    // An ordinary user can still run the rows that keep the present owner.
    if (needsRoot && ::geteuid() != 0) {
        QSKIP("giving files away needs root");
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("owned"));
    QVERIFY(VeskTest::writeFile(path, "x"));

    QCOMPARE(VeskPrivate::changeOwnership(path, user, group), expected);
    const FileOwner owner = ownerOf(path);
    QCOMPARE(uint(owner.user), expectedUser);
    QCOMPARE(uint(owner.group), expectedGroup);

    // A missing file has to fail with any ids, even in the row that changes nothing.
    QVERIFY(!VeskPrivate::changeOwnership(folder.filePath(QStringLiteral("missing")), user, group));
}

void tst_GlobalHelpers::changeOwnershipFollowsLinks()
{
    if (::geteuid() != 0) {
        QSKIP("giving files away needs root");
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("target"));
    const QString link = folder.filePath(QStringLiteral("link"));
    QVERIFY(VeskTest::writeFile(target, "x"));
    QVERIFY(QFile::link(target, link));

    QVERIFY(VeskPrivate::changeOwnership(link, ZUserId(4242), ZGroupId(4343)));
    // The call was given the link, yet the new ids must appear on the file behind it.
    QCOMPARE(uint(ownerOf(target).user), 4242u);
    QCOMPARE(uint(ownerOf(target).group), 4343u);
    // Asked without following links: the link itself still belongs to the user who made it.
    QCOMPARE(ownerOf(link, false).user, ::geteuid());
}

int main(int argc, char **argv)
{
    // Comes first so that the child runs, too, look up their configuration in the test environment
    // and not in the user's own.
    VeskTest::setupTestEnvironment();
    QCoreApplication app(argc, argv);
    // The tests set these variables only in the environment of the process they start, so a normal
    // run goes on to the tests and a child never starts children itself.
    if (qEnvironmentVariableIsSet(sizeChildVariable)) {
        return runSizeChild();
    }
    if (qEnvironmentVariableIsSet(terminateChildVariable)) {
        return runTerminateChild();
    }
    tst_GlobalHelpers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalhelpers.moc"
