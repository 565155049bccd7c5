/*
 * Writes small netrc files below the test's home directory and checks which logins, passwords and
 * macros NetRC::lookup() takes from them. Two files play a part: "vesknetrc" in the configuration
 * directory, and ".netrc" in the home directory for lookups that ask for it. NetRC::self() is
 * shared by the tests and keeps its entries from the first lookup until reload(), after which
 * files are read on each lookup. The order of the first two test functions therefore matters, as
 * the second relies on entries left by the first; QTest runs them as declared.
 */
#include "netrc.h"

#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using AutoLogin = Vesk::NetRC::AutoLogin;
using Vesk::NetRC;

// Makes the flags usable as a column of lookup_data() and with QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(NetRC::LookUpMode)

namespace
{
// The location depends on the environment; initTestCase() makes sure that it lies in the test home
// before any test writes or removes the file.
QString configNetrc()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vesknetrc");
}

QString homeNetrc()
{
    return QDir::homePath() + QStringLiteral("/.netrc");
}

// chmod() sets the mode exactly, whatever the umask allowed when the file was created. The default
// of 0600 is the one mode that permissions() expects to be accepted. If the writing fails, the
// mode is left alone and the result is false.
bool writeNetrc(const QString &path, const QByteArray &contents, mode_t mode = 0600)
{
    return VeskTest::writeFile(path, contents) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A login given beforehand restricts the search to entries with that login, while an empty one
// leaves it open.
AutoLogin presetRecord(const QString &login)
{
    AutoLogin record;
    record.login = login;
    return record;
}

// Global because a message handler is a plain function and gets no pointer to a test object.
QStringList s_messages;
// The filter found in place by passwordsNeverLogged(), which puts it back at the end.
QLoggingCategory::CategoryFilter s_defaultFilter = nullptr;

// The suites run with debug output switched off in the environment, which
// outranks filter rules; a filter does not.
void enableVeskDebug(QLoggingCategory *category)
{
    // installFilter() runs the new filter over the known categories before it returns the old one,
    // so the pointer is still null during that first pass.
    if (s_defaultFilter) {
        s_defaultFilter(category);
    }
    // Nine is the length of "brix.vesk", so the categories whose names begin with it are switched
    // on and others keep what the earlier filter decided.
    if (qstrncmp(category->categoryName(), "brix.vesk", 9) == 0) {
        category->setEnabled(QtDebugMsg, true);
    }
}

// Keeps the text and passes nothing on, so messages do not reach the test log while it is
// installed. There is no lock, as the lookups made meanwhile run in the main thread.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages.append(message);
}
}

class tst_NetRC : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tests overwrite and delete these files, so with any other home directory they would
    // destroy a user's own .netrc. When a check fails here, QTest runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(VeskTest::testHome().startsWith(QStringLiteral("/tmp/")));
        QVERIFY(configNetrc().startsWith(VeskTest::testHome()));
        QCOMPARE(homeNetrc(), VeskTest::testHome() + QStringLiteral("/.netrc"));
    }

    // Removing a file that is not there merely returns false, so a test need not write both. This
    // also takes away the FIFO that notARegularFileRefused() leaves behind, but it could not
    // remove a directory.
    void cleanup()
    {
        QFile::remove(configNetrc());
        QFile::remove(homeNetrc());
    }

    // Runs first: the entries are kept from the first lookup on, and only
    // the lookups that ask for ".netrc" may see it.
    void homeNetrcConsultedPerLookup()
    {
        // Both files have an entry for own.example with different passwords, so the password found
        // tells which file it came from.
        QVERIFY(writeNetrc(configNetrc(), "machine own.example login o password op\n"));
        QVERIFY(writeNetrc(homeNetrc(),
                           "machine home.example login h password hp\n"
                           "machine own.example login other password shadowed\n"));
        const QUrl home(QStringLiteral("ftp://home.example/"));
        const QUrl own(QStringLiteral("ftp://own.example/"));

        AutoLogin record;
        QVERIFY(!NetRC::self()->lookup(home, record, false));
        QVERIFY(record.password.isEmpty());
        QVERIFY(NetRC::self()->lookup(home, record, true));
        QCOMPARE(record.login, QStringLiteral("h"));
        QCOMPARE(record.password, QStringLiteral("hp"));

        // Needs a new record: the login "h" found above would act as a preset one and keep the
        // entry with the login "o" from matching.
        record = AutoLogin();
        // Asked once more after .netrc has been read: its entries may be loaded by now, yet they
        // must stay hidden from a lookup that does not want them.
        QVERIFY(!NetRC::self()->lookup(home, record, false));

        // "vesknetrc" is read first, so its exact entry wins.
        QVERIFY(NetRC::self()->lookup(own, record, true));
        QCOMPARE(record.password, QStringLiteral("op"));
    }

    // Builds on the entries the test before left in the shared object. That test's file is gone
    // and the new one says "changed", yet "op" must still be found until reload(). Run alone, this
    // function would read the new file at once and fail its first comparison.
    void keptUntilReload()
    {
        const QUrl own(QStringLiteral("ftp://own.example/"));
        QVERIFY(writeNetrc(configNetrc(), "machine own.example login o password changed\n"));
        AutoLogin record;
        QVERIFY(NetRC::self()->lookup(own, record));
        QCOMPARE(record.password, QStringLiteral("op"));

        NetRC::self()->reload();
        record = AutoLogin();
        QVERIFY(NetRC::self()->lookup(own, record));
        QCOMPARE(record.password, QStringLiteral("changed"));

        // After a reload every lookup reads the files again.
        QVERIFY(writeNetrc(configNetrc(), "machine own.example login o password again\n"));
        record = AutoLogin();
        QVERIFY(NetRC::self()->lookup(own, record));
        QCOMPARE(record.password, QStringLiteral("again"));
    }

    // Both files are held to the same rule, that the mode is exactly 0600. The modes 0644, 0640
    // and 0604 let others read, 0700 and 04600 add a bit that a plain file of secrets does not
    // need, and 0400 lacks the owner's write bit.
    void permissions_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accepted");

        for (bool home : {false, true}) {
            const char *file = home ? ".netrc " : "vesknetrc ";
            QTest::addRow("%s0600", file) << home << 0600 << true;
            QTest::addRow("%s0644", file) << home << 0644 << false;
            QTest::addRow("%s0640", file) << home << 0640 << false;
            QTest::addRow("%s0604", file) << home << 0604 << false;
            QTest::addRow("%s0700", file) << home << 0700 << false;
            QTest::addRow("%s0400", file) << home << 0400 << false;
            QTest::addRow("%s4600", file) << home << 04600 << false;
        }
    }

    void permissions()
    {
        QFETCH(bool, home);
        QFETCH(int, mode);
        QFETCH(bool, accepted);

        QVERIFY(writeNetrc(home ? homeNetrc() : configNetrc(), "machine perm.example login u password secret\n", mode_t(mode)));
        NetRC::self()->reload();
        AutoLogin record;
        // Passing on the flag makes the lookup consult .netrc just in the rows that wrote it.
        QCOMPARE(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://perm.example")), record, home), accepted);
        QCOMPARE(record.password, accepted ? QStringLiteral("secret") : QString());
    }

    // Giving a file away takes root, hence the skip. The mode stays at 0600 and root could open
    // the file anyway, so the refusal can only come from comparing the owner.
    void fileOfAnotherOwnerRefused()
    {
        if (::geteuid() != 0) {
            QSKIP("needs to hand the file to another user");
        }
        QVERIFY(writeNetrc(configNetrc(), "machine perm.example login u password secret\n"));
        QCOMPARE(::chown(QFile::encodeName(configNetrc()).constData(), 65534, 65534), 0);
        NetRC::self()->reload();
        AutoLogin record;
        QVERIFY(!NetRC::self()->lookup(QUrl(QStringLiteral("ftp://perm.example")), record));
    }

    // A directory and then a FIFO take the place of the file. Both are given the mode 0600, so
    // that the refusal has to come from their kind and not from their permissions.
    void notARegularFileRefused()
    {
        QVERIFY(QDir().mkpath(configNetrc()));
        ::chmod(QFile::encodeName(configNetrc()).constData(), 0600);
        NetRC::self()->reload();
        AutoLogin record;
        QVERIFY(!NetRC::self()->lookup(QUrl(QStringLiteral("ftp://perm.example")), record));
        // mkfifo() needs the path to be free, and cleanup() could not remove a directory.
        QVERIFY(QDir(configNetrc()).removeRecursively());

        QCOMPARE(::mkfifo(QFile::encodeName(configNetrc()).constData(), 0600), 0);
        // Opening a FIFO for reading normally blocks until somebody writes to it, so a lookup that
        // did so would hang here. No further reload() is needed, as the one above makes later
        // lookups read the files again.
        QVERIFY(!NetRC::self()->lookup(QUrl(QStringLiteral("ftp://perm.example")), record));
    }

    // The preset login is put into the record before the lookup; the last two columns are what the
    // record must hold afterwards, found or not. Rows without a match therefore expect the preset
    // login back and an empty password.
    void lookup_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("presetLogin");
        QTest::addColumn<NetRC::LookUpMode>("mode");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");

        const NetRC::LookUpMode exact(NetRC::MatchExact);
        const NetRC::LookUpMode usual = NetRC::MatchExact | NetRC::MatchDefault;
        const NetRC::LookUpMode all = usual | NetRC::MatchPreset;
        const QString ftp = QStringLiteral("ftp://h.example/pub");

        QTest::newRow("one line, ftp by default") << QByteArray("machine h.example login u password p\n") << ftp << QString() << exact << true
                                                  << "u"
                                                  << "p";
        QTest::newRow("other host") << QByteArray("machine h.example login u password p\n") << "ftp://g.example" << QString() << usual << false
                                    << QString() << QString();
        // An entry without a type serves ftp only, so the right host under another scheme is not
        // enough.
        QTest::newRow("other scheme") << QByteArray("machine h.example login u password p\n") << "sftp://h.example" << QString() << usual << false
                                      << QString() << QString();
        QTest::newRow("own type") << QByteArray("machine h.example login u password p type sftp\n") << "sftp://h.example" << QString() << usual
                                  << true << "u"
                                  << "p";
        // The type closes the entry, so the password on the following line comes too late and the
        // login is returned without one.
        QTest::newRow("type completes an entry") << QByteArray("machine h.example login u type sftp\npassword late\n") << "sftp://h.example"
                                                 << QString() << usual << true << "u" << "";
        QTest::newRow("over two lines") << QByteArray("machine h.example\nlogin u password p\n") << ftp << QString() << exact << true << "u"
                                        << "p";
        QTest::newRow("name on the next line") << QByteArray("machine\nh.example login u password p\n") << ftp << QString() << exact << true
                                               << "u"
                                               << "p";
        QTest::newRow("white space") << QByteArray("  machine\th.example   login u\t\tpassword p  \r\n") << ftp << QString() << exact << true
                                     << "u"
                                     << "p";
        // An account stands in for a missing password. The next row shows that a real password
        // wins even when it comes after the account.
        QTest::newRow("account as password") << QByteArray("machine h.example login u account acc\n") << ftp << QString() << exact << true
                                             << "u"
                                             << "acc";
        QTest::newRow("password before account") << QByteArray("machine h.example login u account acc password p\n") << ftp << QString()
                                                 << exact << true << "u"
                                                 << "p";
        // The repeated login and password neither overwrite the first pair nor begin an entry of
        // their own.
        QTest::newRow("first value counts") << QByteArray("machine h.example login u password p login v password q\n") << ftp << QString()
                                            << exact << true << "u"
                                            << "p";
        // QUrl gives host names in lower case while the name in the file is compared as written,
        // so no URL can reach this entry.
        QTest::newRow("capitals never match") << QByteArray("machine H.Example login u password p\n") << ftp << QString() << exact << false
                                              << QString() << QString();
        // A "#" opens a comment at the start of a line, but inside the password "p#1" it is an
        // ordinary character. The commented entry names the same host, so reading it by mistake
        // would show in the result.
        QTest::newRow("comments and blank lines")
            << QByteArray("# machine h.example login evil password evil\n\n   \nmachine h.example login u password p#1\n") << ftp << QString() << exact
            << true << "u"
            << "p#1";
        QTest::newRow("two entries on one line") << QByteArray("machine g.example login x password 1 machine h.example login u password 2\n")
                                                 << ftp << QString() << exact << true << "u"
                                                 << "2";

        // An entry without a password ends at the next one.
        const QByteArray swallow("machine a.example login x\nmachine h.example login u password p\n");
        QTest::newRow("no password: own entry") << swallow << "ftp://a.example" << QString() << exact << true << "x" << "";
        QTest::newRow("no password: next entry intact") << swallow << ftp << QString() << exact << true << "u"
                                                        << "p";
        QTest::newRow("no login") << QByteArray("machine a.example password q\nmachine h.example login u password p\n") << "ftp://a.example"
                                  << QString() << exact << true << "" << "q";
        // "default" ends the entry before it just as "machine" does; otherwise a.example would be
        // given the password "dp".
        QTest::newRow("no password before default") << QByteArray("machine a.example login x\ndefault login d password dp\n")
                                                    << "ftp://a.example" << QString() << exact << true << "x" << "";
        // Neither a password nor a line end follows the login, so the end of the file has to
        // complete the entry.
        QTest::newRow("incomplete at the end") << QByteArray("machine h.example login u") << ftp << QString() << exact << true << "u" << "";

        // Keywords are whole words.
        QTest::newRow("login value holding a keyword") << QByteArray("machine h.example login passwordless\npassword p\n") << ftp << QString()
                                                       << exact << true << "passwordless"
                                                       << "p";
        QTest::newRow("longer first word") << QByteArray("machinery h.example login u password p\n") << ftp << QString() << exact << false
                                           << QString() << QString();
        QTest::newRow("defaults is no default") << QByteArray("defaults login u password p\n") << ftp << QString() << usual << false << QString()
                                                << QString();
        // A value is the word after its keyword, even one that reads like
        // the start of an entry: it neither cuts its own entry short nor
        // hands its password to every other host.
        QTest::newRow("login reading default: own entry") << QByteArray("machine h.example login default password secret\n") << ftp << QString()
                                                           << exact << true << "default"
                                                           << "secret";
        QTest::newRow("login reading default: no default entry") << QByteArray("machine a.example login default password secret\n") << ftp
                                                                  << QString() << usual << false << QString() << QString();
        QTest::newRow("password reading preset: no preset entry")
            << QByteArray("machine a.example login u password preset\nmachine g.example login v password w\n") << ftp << QString() << all << false
            << QString() << QString();
        QTest::newRow("password reading machine") << QByteArray("machine h.example login u password machine\n") << ftp << QString() << exact
                                                  << true << "u"
                                                  << "machine";
        // Behind "machine" the word is a host name, yet an entry of that name is expected to serve
        // h.example as a default entry would.
        QTest::newRow("machine named default") << QByteArray("machine default login u password p\n") << ftp << QString() << usual << true
                                               << "u"
                                               << "p";

        const QByteArray withDefault("machine g.example login x password 1\ndefault login d password dp\n");
        QTest::newRow("default for any host") << withDefault << ftp << QString() << usual << true << "d"
                                              << "dp";
        QTest::newRow("default not asked for") << withDefault << ftp << QString() << exact << false << QString() << QString();
        QTest::newRow("exact wins over default") << QByteArray("machine h.example login u password p\ndefault login u password dp\n") << ftp
                                                 << QString() << usual << true << "u"
                                                 << "p";
        // Of two default entries the later one counts. With two entries for one machine it is the
        // other way round, as the rows with two logins show.
        QTest::newRow("later default replaces") << QByteArray("default login d password 1\ndefault login d password 2\n") << ftp << QString()
                                                << usual << true << "d"
                                                << "2";
        // The default entry is read first, and its login "d" then acts like a preset one, so the
        // exact entry with the login "u" is passed over. In "exact wins over default" both entries
        // share a login and the exact one is taken.
        QTest::newRow("default login binds later entries")
            << QByteArray("default login d password dp\nmachine h.example login u password p\n") << ftp << QString() << usual << true << "d"
            << "dp";

        const QByteArray withPreset("preset login s password sp\n");
        QTest::newRow("preset asked for") << withPreset << ftp << QString() << all << true << "s"
                                          << "sp";
        QTest::newRow("preset not asked for") << withPreset << ftp << QString() << usual << false << QString() << QString();

        // The two entries differ in login and password alone. An empty preset login takes the
        // first, "b" picks the second, and "c" fits neither: the lookup fails and the record keeps
        // "c" with no password.
        const QByteArray twoLogins("machine h.example login a password 1\nmachine h.example login b password 2\n");
        QTest::newRow("preset login picks its entry") << twoLogins << ftp << "b" << exact << true << "b"
                                                      << "2";
        QTest::newRow("first entry without preset login") << twoLogins << ftp << QString() << exact << true << "a"
                                                          << "1";
        QTest::newRow("preset login nowhere") << twoLogins << ftp << "c" << usual << false << "c" << QString();
    }

    // Looks in "vesknetrc" only, as the third argument is false. The record is compared after a
    // miss too, which shows that a failed lookup leaves login and password alone.
    void lookup()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, url);
        QFETCH(QString, presetLogin);
        QFETCH(NetRC::LookUpMode, mode);
        QFETCH(bool, found);
        QFETCH(QString, login);
        QFETCH(QString, password);

        QVERIFY(writeNetrc(configNetrc(), contents));
        NetRC::self()->reload();
        AutoLogin record = presetRecord(presetLogin);
        QCOMPARE(NetRC::self()->lookup(QUrl(url), record, false, QString(), mode), found);
        QCOMPARE(record.login, login);
        QCOMPARE(record.password, password);
    }

    // One kind of filler holds no keyword at all; the other repeats a keyword whose first value
    // has already been taken.
    void longEntriesReadInOnePass_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("lines of other words") << QByteArray("x y z w\n");
        QTest::newRow("logins without a password") << QByteArray("login a\n");
    }

    void longEntriesReadInOnePass()
    {
        // An entry that goes on for hundreds of thousands of lines before it
        // is complete; reading it must not look through the entry per line.
        QFETCH(QByteArray, line);
        // Either line has 8 bytes, so the entry grows to about 3.2 MB. Going through it again for
        // each of the 400000 lines would mean some 80 billion line visits, and the test would not
        // end in reasonable time; no time is measured as such.
        const QByteArray contents = "machine long.example\n" + line.repeated(400000) + "login u password p\n"
            + "machine next.example login n password np\n";
        QVERIFY(writeNetrc(configNetrc(), contents));
        NetRC::self()->reload();
        AutoLogin record;
        // The entry behind the long one is looked up first, to show that the long entry ended
        // where it should and took nothing from its neighbour.
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://next.example")), record, false));
        QCOMPARE(record.password, QStringLiteral("np"));
        record = AutoLogin();
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://long.example")), record, false));
        // The first value of a keyword counts.
        QCOMPARE(record.login, line.startsWith("login") ? QStringLiteral("a") : QStringLiteral("u"));
        QCOMPARE(record.password, QStringLiteral("p"));
    }

    // The type passed as the fourth argument takes the place of the URL's scheme, so an http URL
    // finds the webdav entry. The macro put into the record beforehand must vanish, as a hit
    // replaces the whole record and merges nothing.
    void foundRecordIsWholeEntry()
    {
        QVERIFY(writeNetrc(configNetrc(), "machine h.example login u password p type webdav\n"));
        NetRC::self()->reload();
        AutoLogin record;
        record.macdef.insert(QStringLiteral("old"), {QStringLiteral("stale")});
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("http://h.example")), record, false, QStringLiteral("webdav")));
        QCOMPARE(record.type, QStringLiteral("webdav"));
        QCOMPARE(record.machine, QStringLiteral("h.example"));
        QVERIFY(record.macdef.isEmpty());
    }

    void notFoundLeavesRecord_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("writeFile");
        // Ports end at 65535, so 99999 makes the URL invalid although its host has an entry.
        QTest::newRow("invalid url") << QStringLiteral("ftp://h.example:99999") << true;
        QTest::newRow("no file") << QStringLiteral("ftp://h.example") << false;
        // Neither the machine entry nor the default one names a type, so both serve ftp and
        // neither is offered to smb.
        QTest::newRow("no entry of the type") << QStringLiteral("smb://h.example") << true;
    }

    void notFoundLeavesRecord()
    {
        QFETCH(QString, url);
        QFETCH(bool, writeFile);
        if (writeFile) {
            QVERIFY(writeNetrc(configNetrc(), "machine h.example login u password p\ndefault login d password dp\n"));
        }
        NetRC::self()->reload();
        AutoLogin record;
        // Marks the record, so that a lookup which clears or overwrites it before failing is
        // noticed.
        record.machine = QStringLiteral("kept");
        QVERIFY(!NetRC::self()->lookup(QUrl(url), record));
        QCOMPARE(record.machine, QStringLiteral("kept"));
        // isNull() is stricter than isEmpty(): even an empty but non-null string assigned on the
        // way would fail here.
        QVERIFY(record.password.isNull());
    }

    // The macro "orphan" comes before any entry and so belongs to none. A blank line ends a macro,
    // and the two called "init" after the entry for h.example are both kept under that name, in
    // file order.
    void macros()
    {
        QVERIFY(writeNetrc(configNetrc(),
                           "macdef orphan\nquit\n\n"
                           "machine h.example login u password p\n"
                           "macdef init\n"
                           "  cd   /pub\n"
                           "binary\n"
                           "\n"
                           "macdef init\nhash\n\n"
                           "machine g.example login x\n"
                           "macdef bye\n"
                           "# not a comment here\n"
                           "quit"));
        NetRC::self()->reload();

        AutoLogin record;
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://h.example")), record));
        QCOMPARE(record.password, QStringLiteral("p"));
        QCOMPARE(record.macdef.keys(), QStringList{QStringLiteral("init")});
        // The stored text begins with the "macdef" line itself, and white space is reduced: "  cd
        // /pub" becomes "cd /pub". The closing blank line is not part of it.
        const QStringList init{QStringLiteral("macdef init\ncd /pub\nbinary"), QStringLiteral("macdef init\nhash")};
        QCOMPARE(record.macdef.value(QStringLiteral("init")), init);

        // A macro ends the entry before it and belongs to it.
        record = AutoLogin();
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://g.example")), record));
        QCOMPARE(record.login, QStringLiteral("x"));
        QVERIFY(record.password.isEmpty());
        // Inside a macro "#" opens no comment, and the end of the file closes the macro as a blank
        // line would.
        QCOMPARE(record.macdef.value(QStringLiteral("bye")), QStringList{QStringLiteral("macdef bye\n# not a comment here\nquit")});
    }

    // The macro opens .netrc and so follows no entry of its own file. If the reader carried its
    // last entry over from one file to the next, the macro would end up with h.example from
    // "vesknetrc".
    void macrosStayInTheirFile()
    {
        QVERIFY(writeNetrc(configNetrc(), "machine h.example login u password p\n"));
        QVERIFY(writeNetrc(homeNetrc(), "macdef init\nquit\n\nmachine g.example login x password y\n"));
        NetRC::self()->reload();
        AutoLogin record;
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://h.example")), record, true));
        QVERIFY(record.macdef.isEmpty());
    }

    // Debug output is switched on and the files are made to give the reader something to report: a
    // macro with no entry before it, a "machine" with nothing behind it on its line, and a .netrc
    // whose mode is too open. The macro text and both passwords contain "secret", so one search
    // covers all three.
    void passwordsNeverLogged()
    {
        s_defaultFilter = QLoggingCategory::installFilter(enableVeskDebug);
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);

        QVERIFY(writeNetrc(configNetrc(), "macdef init\nsecret1\n\nmachine\nmachine h.example login u password secret2\n"));
        QVERIFY(writeNetrc(homeNetrc(), "machine h.example login u password secret3\n", 0644));
        NetRC::self()->reload();
        AutoLogin record;
        QVERIFY(NetRC::self()->lookup(QUrl(QStringLiteral("ftp://h.example")), record, true));

        // Put back before the final checks, so that their failures reach the test log and not
        // s_messages.
        qInstallMessageHandler(previous);
        QLoggingCategory::installFilter(s_defaultFilter);
        // With no message collected at all, the loop below would pass without having checked
        // anything.
        QVERIFY(!s_messages.isEmpty());
        for (const QString &message : qAsConst(s_messages)) {
            QVERIFY2(!message.contains(QLatin1String("secret")), qPrintable(message));
        }
    }

    // Six threads share the one NetRC object, alternating between a host found in "vesknetrc" and
    // one found only in .netrc, while reloads throw the entries away in between. Whatever the
    // timing, each lookup must find its own password.
    void severalThreads()
    {
        QVERIFY(writeNetrc(configNetrc(), "machine h.example login u password p\n"));
        QVERIFY(writeNetrc(homeNetrc(), "machine g.example login x password y\n"));
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([t, &failures] {
                for (int i = 0; i < 50; ++i) {
                    AutoLogin record;
                    // Adding the thread number makes neighbouring threads ask for different files
                    // in the same round.
                    const bool home = (i + t) % 2;
                    const QUrl url(home ? QStringLiteral("ftp://g.example") : QStringLiteral("ftp://h.example"));
                    if (!NetRC::self()->lookup(url, record, home) || record.password != (home ? QLatin1String("y") : QLatin1String("p"))) {
                        ++failures;
                    }
                    // Thread t reloads in the rounds t, t + 10 and so on up to t + 40. That makes
                    // five reloads per thread and thirty in all, spread over different rounds.
                    if (i % 10 == t) {
                        NetRC::self()->reload();
                    }
                }
            });
        }
        // All threads have to be joined before the comparison, which may return from the function
        // while they still use the counter.
        for (std::thread &thread : threads) {
            thread.join();
        }
        QCOMPARE(failures.load(), 0);
    }
};

VESK_TEST_MAIN(tst_NetRC)

#include "tst_netrc.moc"
