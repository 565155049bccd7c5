/*
 * Runs the Samba share classes against shell scripts that take the place of net, testparm and
 * smbd. The scripts answer from small files in a state folder and record their arguments, so a
 * slot prepares a reply with setState(), calls the share classes and then checks what net was
 * asked to do. The share list is read when the instance is created and again when the watched
 * user-share folder changes. Slots run in declaration order on that one instance: the failure test
 * needs the "media" share that removeAndReload() takes away, and withoutSamba() works on the list
 * removeAndReload() leaves.
 */
#include "vesktest.h"

#include "zdirwatch.h"
#include "zsambashare.h"
#include "zsambashare_p.h"
#include "zuser.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

namespace
{
// Stand-ins for the Samba tools: they answer from files in a state folder
// and record how they were called.
const char netScript[] = R"SH(#!/bin/sh
STATE='@STATE@'
printf '%s' "$LC_ALL" > "$STATE/net.lcall"
echo "$*" >> "$STATE/net.calls"
printf '%s\n' "$@" > "$STATE/net.args"
case "$(cat "$STATE/net.mode" 2>/dev/null)" in
  hang) exec sleep 30 ;;
  crash) kill -SEGV $$ ;;
esac
case "$2" in
  info) cat "$STATE/info.out" 2>/dev/null; cat "$STATE/info.err" >&2 2>/dev/null; exit 0 ;;
  add|delete) cat "$STATE/$2.err" >&2 2>/dev/null; exit "$(cat "$STATE/$2.rc" 2>/dev/null || echo 0)" ;;
esac
exit 1
)SH";

// The parameter asked for is expected as the fourth argument. A missing state file prints nothing
// and still exits with 0, which the tests use for a setting that has no answer.
const char testparmScript[] = R"SH(#!/bin/sh
STATE='@STATE@'
printf '%s' "$LC_ALL" > "$STATE/testparm.lcall"
case "$4" in
  "usershare path") cat "$STATE/usershare_path" 2>/dev/null ;;
  "usershare owner only") cat "$STATE/owner_only" 2>/dev/null ;;
  "usershare allow guests") cat "$STATE/allow_guests" 2>/dev/null ;;
esac
cat "$STATE/testparm.err" >&2 2>/dev/null
exit 0
)SH";

// One sample holds the parser's cases: an indented section and blanks around "=" are accepted,
// "docs" loses its trailing slash, and "other" repeats the folder of "docs". The unknown key
// "weird" causes a warning, while the line without "=" ends the reading, so "late" is not found.
// "dashed" and "-rf" bring in values that the setters would refuse.
const QByteArray initialList = "[docs]\n"
                               "path=/srv/docs/\n"
                               "comment=Documents\n"
                               "usershare_acl=Everyone:R,\n"
                               "guest_ok=n\n"
                               "\n"
                               "  [media]\n"
                               "  path = /srv/media\n"
                               "comment=\n"
                               "usershare_acl=Everyone:F,\n"
                               "guest_ok=y\n"
                               "[dashed]\n"
                               "path=/srv/dashed\n"
                               "comment=--delete-everything\n"
                               "[-rf]\n"
                               "path=/srv/rf\n"
                               "[other]\n"
                               "path=/srv/docs\n"
                               "weird=1\n"
                               "this line stops the parse\n"
                               "[late]\n"
                               "path=/srv/late\n";
}

class tst_ZSambaShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void readsTheShares();
    void names_data();
    void names();
    void paths();
    void ownerOnlyNeedsAccess();
    void acls_data();
    void acls();
    void guests();
    void copiesShareOneRecord();
    void saveNewShare();
    void saveRefusals();
    void saveFailures_data();
    void saveFailures();
    void optionLikeValuesNeverReachNet();
    void removeAndReload();
    void withoutSamba();
    // Must stay last: once disabled, user shares stay off for the process.
    void disabledUserShares();

private:
    QString state(const QString &name) const
    {
        return m_state.path() + QLatin1Char('/') + name;
    }
    void setState(const QString &name, const QByteArray &contents)
    {
        // A failing QVERIFY leaves just this function: the test is marked as failed, but the
        // calling slot carries on.
        QVERIFY(VeskTest::writeFile(state(name), contents));
    }
    QStringList lastNetArguments() const;
    int netCalls() const;

    QTemporaryDir m_tools;
    QTemporaryDir m_state;
    QTemporaryDir m_files;
    QString m_userShares;
};

// Returns the arguments of the latest net run; the script overwrites this file on each call, while
// net.calls grows.
QStringList tst_ZSambaShare::lastNetArguments() const
{
    QFile file(state(QStringLiteral("net.args")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // The script ends each argument with a newline, so only the last newline is dropped. Arguments
    // "a" and "" are stored as "a\n\n", cut to "a\n" and split into two entries, which keeps an
    // empty final argument.
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

int tst_ZSambaShare::netCalls() const
{
    QFile file(state(QStringLiteral("net.calls")));
    // A line is appended for a call before the script looks at its mode, so crashing and hanging
    // runs count as well. No file yet means no calls.
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

void tst_ZSambaShare::initTestCase()
{
    QVERIFY(m_tools.isValid() && m_state.isValid() && m_files.isValid());
    // The script is taken by value because the placeholder is replaced in it. A failed check
    // inside returns from the lambda and not from initTestCase().
    auto install = [this](const char *name, QByteArray script) {
        script.replace("@STATE@", QFile::encodeName(m_state.path()));
        const QString path = m_tools.path() + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(VeskTest::writeFile(path, script));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    install("net", netScript);
    install("testparm", testparmScript);
    // Does nothing but exist and succeed; withoutSamba() later names a folder that lacks it.
    install("smbd", "#!/bin/sh\nexit 0\n");

    // Before the first use: the tools are looked up in PATH on every run.
    qputenv("PATH", QFile::encodeName(m_tools.path()) + ":/usr/bin:/bin");
    ZSambaSharePrivate::setTestOverrides({m_tools.path()}, 2000);

    m_userShares = m_files.path() + QStringLiteral("/usershares");
    // The folder has to exist, and testparm has to name it, before the instance is created; later
    // writes into it are what cause a new reading.
    QVERIFY(QDir().mkpath(m_userShares));
    setState(QStringLiteral("usershare_path"), QFile::encodeName(m_userShares) + "\n");
    setState(QStringLiteral("info.out"), initialList);
    // testparm prints such messages on standard error, and they must not end up in the values read
    // from its standard output.
    setState(QStringLiteral("testparm.err"), "Load smb config files from /etc/samba/smb.conf\nLoaded services file OK.\n");

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Something nasty happen while parsing 'net usershare info' share: \"other\" key: \"weird\"$")));
    QVERIFY(ZSambaShare::instance());
    QCOMPARE(ZSambaShare::instance(), ZSambaShare::instance());
    // Creating the instance runs net once; asking for it again costs no further run.
    QCOMPARE(netCalls(), 1);
}

// Qt Test calls this after each slot and after each data row. Removing these files brings the
// scripts back to success and the settings back to unanswered; info.out and the user-share path
// stay, because the list is read from them later.
void tst_ZSambaShare::cleanup()
{
    for (const char *name : {"net.mode", "add.rc", "add.err", "delete.rc", "delete.err", "owner_only", "allow_guests"}) {
        QFile::remove(state(QLatin1String(name)));
    }
}

void tst_ZSambaShare::readsTheShares()
{
    const ZSambaShare *shares = ZSambaShare::instance();
    QCOMPARE(shares->shareNames(), (QStringList{"-rf", "dashed", "docs", "media", "other"}));

    const ZSambaShareData docs = shares->getShareByName(QStringLiteral("docs"));
    QCOMPARE(docs.name(), QStringLiteral("docs"));
    QCOMPARE(docs.path(), QStringLiteral("/srv/docs"));
    QCOMPARE(docs.comment(), QStringLiteral("Documents"));
    QCOMPARE(docs.acl(), QStringLiteral("Everyone:R,"));
    QCOMPARE(docs.guestPermission(), ZSambaShareData::GuestsDenied);
    const ZSambaShareData media = shares->getShareByName(QStringLiteral("media"));
    QCOMPARE(media.path(), QStringLiteral("/srv/media"));
    QCOMPARE(media.guestPermission(), ZSambaShareData::GuestsPermitted);

    QVERIFY(shares->isDirectoryShared(QStringLiteral("/srv/docs")));
    // The stored path has no trailing slash and the question is not tidied up, so this spelling
    // does not match.
    QVERIFY(!shares->isDirectoryShared(QStringLiteral("/srv/docs/")));
    QVERIFY(!shares->isDirectoryShared(QStringLiteral("/srv/late")));
    // Folders follow the order of the share names, and "/srv/docs" appears once although both
    // "docs" and "other" use it.
    QCOMPARE(shares->sharedDirectories(), (QStringList{"/srv/rf", "/srv/dashed", "/srv/docs", "/srv/media"}));
    const QList<ZSambaShareData> byPath = shares->getSharesByPath(QStringLiteral("/srv/docs"));
    QCOMPARE(byPath.size(), 2);
    QCOMPARE(byPath.at(0).name(), QStringLiteral("docs"));
    QCOMPARE(byPath.at(1).name(), QStringLiteral("other"));

    const ZSambaShareData none = shares->getShareByName(QStringLiteral("none"));
    QVERIFY(none.name().isEmpty());
    // Equality means the same record, not the same values: two lookups of an unknown name give two
    // separate empty records.
    QVERIFY(none != shares->getShareByName(QStringLiteral("none")));

    QVERIFY(shares->lastSystemErrorString().isEmpty());
    // Messages that are matched against English texts are asked for in English.
    QFile lcAll(state(QStringLiteral("net.lcall")));
    QVERIFY(lcAll.open(QIODevice::ReadOnly));
    QCOMPARE(lcAll.readAll(), QByteArray("C"));
}

void tst_ZSambaShare::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");

    QTest::newRow("plain") << QStringLiteral("photos") << int(ZSambaShareData::NameAccepted);
    QTest::newRow("blank inside") << QStringLiteral("my photos") << int(ZSambaShareData::NameAccepted);
    QTest::newRow("colon") << QStringLiteral("a:b") << int(ZSambaShareData::NameRejected);
    for (const QChar c : QStringLiteral("%<>*?|/+=;\",")) {
        QTest::newRow(qPrintable(QStringLiteral("forbidden ") + c)) << QStringLiteral("x") + c << int(ZSambaShareData::NameRejected);
    }
    // net would take a leading dash for the start of an option.
    QTest::newRow("leading dash") << QStringLiteral("-rf") << int(ZSambaShareData::NameRejected);
    QTest::newRow("dash inside") << QStringLiteral("a-b") << int(ZSambaShareData::NameAccepted);
    QTest::newRow("existing share") << QStringLiteral("docs") << int(ZSambaShareData::NameTaken);
    const QStringList users = ZUser::allUserNames();
    // The accounts depend on the machine, so the row is left out where none can be listed.
    if (!users.isEmpty()) {
        QTest::newRow("user account") << users.first() << int(ZSambaShareData::NameTaken);
    }
}

void tst_ZSambaShare::names()
{
    QFETCH(QString, name);
    QFETCH(int, status);

    ZSambaShareData share;
    QCOMPARE(int(share.setName(name)), status);
    // A refused name is not stored, and availability is false both for a name that is malformed
    // and for one in use.
    QCOMPARE(share.name(), status == ZSambaShareData::NameAccepted ? name : QString());
    QCOMPARE(ZSambaShare::instance()->isShareNameAvailable(name), status == ZSambaShareData::NameAccepted);
}

void tst_ZSambaShare::paths()
{
    const QString folder = m_files.path() + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(folder));
    const QString file = m_files.path() + QStringLiteral("/file.txt");
    QVERIFY(VeskTest::writeFile(file, "x"));
    // This folder exists below the working directory set next, so the refusal of "some/dir" is due
    // to its being relative and not to its being missing.
    QVERIFY(QDir().mkpath(m_files.path() + QStringLiteral("/some/dir")));
    const QString savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_files.path()));

    ZSambaShareData share;
    // The three results are collected first and the working directory is put back before the first
    // comparison, since a failing QCOMPARE returns at once and would leave the process in the
    // temporary folder.
    const ZSambaShareData::ShareStatus missing = share.setPath(m_files.path() + QStringLiteral("/missing"));
    const ZSambaShareData::ShareStatus notFolder = share.setPath(file);
    const ZSambaShareData::ShareStatus relative = share.setPath(QStringLiteral("some/dir"));
    QDir::setCurrent(savedCwd);
    QCOMPARE(missing, ZSambaShareData::PathNotFound);
    QCOMPARE(notFolder, ZSambaShareData::PathNotFolder);
    QCOMPARE(relative, ZSambaShareData::PathRelative);
    QVERIFY(share.path().isEmpty());

    QCOMPARE(share.setPath(folder), ZSambaShareData::PathAccepted);
    QCOMPARE(share.path(), folder);
}

void tst_ZSambaShare::ownerOnlyNeedsAccess()
{
    const QString folder = m_files.path() + QStringLiteral("/readonly");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    ZSambaShareData share;
    QCOMPARE(share.setPath(folder), ZSambaShareData::PathAccepted);

    setState(QStringLiteral("owner_only"), "Yes\n");
    // The setting is asked for on this call, so the folder accepted a moment ago is now refused.
    const ZSambaShareData::ShareStatus status = share.setPath(folder);
    // Write permission returns before the skip or a failed comparison can leave the function.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (geteuid() == 0) {
        QSKIP("the super user may write anywhere");
    }
    QCOMPARE(status, ZSambaShareData::PathNotPermitted);
}

void tst_ZSambaShare::acls_data()
{
    QTest::addColumn<QString>("acl");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("everyone read") << QStringLiteral("Everyone:R,") << true;
    QTest::newRow("several") << QStringLiteral("Everyone:r,joe:F,ann:d") << true;
    QTest::newRow("domain") << QStringLiteral("OFFICE\\joe:f") << true;
    // A blank is allowed in the domain part and before the colon, but not in a bare name such as
    // "a b".
    QTest::newRow("domain with blank") << QStringLiteral("MY OFFICE\\joe :R") << true;
    QTest::newRow("unknown letter") << QStringLiteral("Everyone:X") << false;
    QTest::newRow("two letters") << QStringLiteral("Everyone:RF") << false;
    QTest::newRow("no colon") << QStringLiteral("Everyone") << false;
    QTest::newRow("blank in name") << QStringLiteral("a b:r") << false;
    QTest::newRow("leading dash") << QStringLiteral("-x:r") << false;
}

void tst_ZSambaShare::acls()
{
    QFETCH(QString, acl);
    QFETCH(bool, accepted);

    ZSambaShareData share;
    // Starts from a known value so that a refusal can be told from one that clears the field.
    QCOMPARE(share.setAcl(QStringLiteral("Everyone:R")), ZSambaShareData::AclAccepted);
    QCOMPARE(share.setAcl(acl), accepted ? ZSambaShareData::AclAccepted : ZSambaShareData::AclRejected);
    QCOMPARE(share.acl(), accepted ? acl : QStringLiteral("Everyone:R"));
}

void tst_ZSambaShare::guests()
{
    ZSambaShareData share;
    QCOMPARE(share.guestPermission(), ZSambaShareData::GuestsPermitted);
    // testparm prints nothing here, which counts as permission.
    QVERIFY(ZSambaShare::instance()->areGuestsAllowed());
    QCOMPARE(share.setGuestPermission(ZSambaShareData::GuestsDenied), ZSambaShareData::GuestsAccepted);
    QCOMPARE(share.guestPermission(), ZSambaShareData::GuestsDenied);

    setState(QStringLiteral("allow_guests"), "No\n");
    QVERIFY(!ZSambaShare::instance()->areGuestsAllowed());
    QCOMPARE(share.setGuestPermission(ZSambaShareData::GuestsPermitted), ZSambaShareData::GuestsForbidden);
    QCOMPARE(share.guestPermission(), ZSambaShareData::GuestsDenied);
    QCOMPARE(share.setGuestPermission(ZSambaShareData::GuestsDenied), ZSambaShareData::GuestsAccepted);

    // The answer is matched by exact spelling: "No" forbids guests, "no" does not. It is also read
    // again for each decision, so a new state file takes effect at once.
    setState(QStringLiteral("allow_guests"), "no\n");
    QCOMPARE(share.setGuestPermission(ZSambaShareData::GuestsPermitted), ZSambaShareData::GuestsAccepted);
    QCOMPARE(share.guestPermission(), ZSambaShareData::GuestsPermitted);
}

void tst_ZSambaShare::copiesShareOneRecord()
{
    const ZSambaShare *shares = ZSambaShare::instance();
    ZSambaShareData a = shares->getShareByName(QStringLiteral("docs"));
    ZSambaShareData b = shares->getShareByName(QStringLiteral("docs"));
    QVERIFY(a == b);
    QVERIFY(!(a != b));

    // The setter writes through to the shared record, so the other copy and the instance's list
    // see an edit that was not saved.
    QCOMPARE(a.setComment(QStringLiteral("Edited")), ZSambaShareData::CommentAccepted);
    QCOMPARE(b.comment(), QStringLiteral("Edited"));
    QCOMPARE(shares->getShareByName(QStringLiteral("docs")).comment(), QStringLiteral("Edited"));

    // Renaming a copy of a named, shared record makes a new share.
    QCOMPARE(a.setName(QStringLiteral("docs-copy")), ZSambaShareData::NameAccepted);
    QCOMPARE(a.name(), QStringLiteral("docs-copy"));
    QCOMPARE(b.name(), QStringLiteral("docs"));
    QVERIFY(a != b);
    // The split-off record starts with the values of the old one; from here on edits stay apart.
    QCOMPARE(a.comment(), QStringLiteral("Edited"));
    QCOMPARE(a.setComment(QStringLiteral("Only the copy")), ZSambaShareData::CommentAccepted);
    QCOMPARE(b.comment(), QStringLiteral("Edited"));

    // A new record is named in place.
    ZSambaShareData fresh;
    // Both handles refer to one unnamed record, and naming it does not split them, unlike the
    // rename above.
    ZSambaShareData alias = fresh;
    QCOMPARE(fresh.setName(QStringLiteral("newname")), ZSambaShareData::NameAccepted);
    QCOMPARE(alias.name(), QStringLiteral("newname"));
    // This record belongs to the instance's list, so the first comment is put back for later
    // slots.
    b.setComment(QStringLiteral("Documents"));
}

void tst_ZSambaShare::saveNewShare()
{
    const QString folder = m_files.path() + QStringLiteral("/fresh");
    QVERIFY(QDir().mkpath(folder));

    ZSambaShareData share;
    QCOMPARE(share.setName(QStringLiteral("fresh")), ZSambaShareData::NameAccepted);
    QCOMPARE(share.setPath(folder), ZSambaShareData::PathAccepted);
    QCOMPARE(share.setComment(QStringLiteral("A new share")), ZSambaShareData::CommentAccepted);
    QCOMPARE(share.setAcl(QStringLiteral("Everyone:R,")), ZSambaShareData::AclAccepted);
    QCOMPARE(share.setGuestPermission(ZSambaShareData::GuestsDenied), ZSambaShareData::GuestsAccepted);
    setState(QStringLiteral("add.err"), "net: note about the share\n");

    QCOMPARE(share.save(), ZSambaShareData::ShareCommandDone);
    QCOMPARE(lastNetArguments(), (QStringList{"usershare", "add", "fresh", folder, "A new share", "Everyone:R,", "guest_ok=n"}));
    // Text on standard error is kept although the command succeeded.
    QCOMPARE(ZSambaShare::instance()->lastSystemErrorString(), QStringLiteral("net: note about the share\n"));
    // info.out does not list "fresh", so save() itself must have entered the share, and the
    // comparison below shows that it entered this very record and not a copy.
    QVERIFY(ZSambaShare::instance()->shareNames().contains(QStringLiteral("fresh")));
    QVERIFY(ZSambaShare::instance()->getShareByName(QStringLiteral("fresh")) == share);

    // Empty values are passed as empty arguments; a new record permits guests.
    QFile::remove(state(QStringLiteral("add.err")));
    ZSambaShareData bare;
    QCOMPARE(bare.setName(QStringLiteral("bare")), ZSambaShareData::NameAccepted);
    QCOMPARE(bare.setPath(folder), ZSambaShareData::PathAccepted);
    QCOMPARE(bare.save(), ZSambaShareData::ShareCommandDone);
    QCOMPARE(lastNetArguments(), (QStringList{"usershare", "add", "bare", folder, "", "", "guest_ok=y"}));
    QVERIFY(ZSambaShare::instance()->lastSystemErrorString().isEmpty());
}

void tst_ZSambaShare::saveRefusals()
{
    const int calls = netCalls();
    ZSambaShareData noName;
    // This record lacks a folder too; the name is checked first.
    QCOMPARE(noName.save(), ZSambaShareData::NameRejected);
    QCOMPARE(noName.remove(), ZSambaShareData::NameRejected);

    ZSambaShareData noPath;
    QCOMPARE(noPath.setName(QStringLiteral("nopath")), ZSambaShareData::NameAccepted);
    QCOMPARE(noPath.save(), ZSambaShareData::PathEmpty);
    QCOMPARE(noPath.remove(), ZSambaShareData::NameRejected); // no such share
    QCOMPARE(netCalls(), calls);
}

void tst_ZSambaShare::saveFailures_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("exitCode");

    QTest::newRow("non-zero exit") << QByteArray() << QByteArray("255");
    QTest::newRow("crash") << QByteArray("crash") << QByteArray();
    // The script sleeps for 30 seconds, so save() has to stop waiting on its own.
    QTest::newRow("time-out") << QByteArray("hang") << QByteArray();
}

void tst_ZSambaShare::saveFailures()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, exitCode);

    const QString folder = m_files.path() + QStringLiteral("/failing");
    QVERIFY(QDir().mkpath(folder));
    ZSambaShareData share;
    QCOMPARE(share.setName(QStringLiteral("failing")), ZSambaShareData::NameAccepted);
    QCOMPARE(share.setPath(folder), ZSambaShareData::PathAccepted);
    if (!mode.isEmpty()) {
        setState(QStringLiteral("net.mode"), mode);
    }
    // An empty exit code stands for the rows in which net never reaches its answer, so the error
    // text is prepared and checked for the exit row alone.
    if (!exitCode.isEmpty()) {
        setState(QStringLiteral("add.rc"), exitCode);
        setState(QStringLiteral("add.err"), "net: permission denied\n");
    }
    QCOMPARE(share.save(), ZSambaShareData::SambaFailed);
    QVERIFY(!ZSambaShare::instance()->shareNames().contains(QStringLiteral("failing")));
    if (!exitCode.isEmpty()) {
        QCOMPARE(ZSambaShare::instance()->lastSystemErrorString(), QStringLiteral("net: permission denied\n"));
    }

    // Deleting fails the same way.
    ZSambaShareData media = ZSambaShare::instance()->getShareByName(QStringLiteral("media"));
    // delete has its own exit code file, while net.mode applies to both commands.
    if (!exitCode.isEmpty()) {
        setState(QStringLiteral("delete.rc"), exitCode);
    }
    QCOMPARE(media.remove(), ZSambaShareData::SambaFailed);
}

void tst_ZSambaShare::optionLikeValuesNeverReachNet()
{
    const int calls = netCalls();

    ZSambaShareData share;
    QCOMPARE(share.setComment(QStringLiteral("-rf")), ZSambaShareData::CommentRejected);
    QVERIFY(share.comment().isEmpty());
    QCOMPARE(share.setComment(QStringLiteral("a - b")), ZSambaShareData::CommentAccepted);

    // Shares read from the system have not been through the setters.
    ZSambaShareData dashed = ZSambaShare::instance()->getShareByName(QStringLiteral("dashed"));
    QCOMPARE(dashed.comment(), QStringLiteral("--delete-everything"));
    // save() checks the stored values again before it runs net.
    QCOMPARE(dashed.save(), ZSambaShareData::CommentRejected);
    ZSambaShareData rf = ZSambaShare::instance()->getShareByName(QStringLiteral("-rf"));
    QCOMPARE(rf.name(), QStringLiteral("-rf"));
    QCOMPARE(rf.save(), ZSambaShareData::NameRejected);
    // Although "-rf" is in the list, remove() refuses it as well, because the name would become a
    // command argument.
    QCOMPARE(rf.remove(), ZSambaShareData::NameRejected);
    QCOMPARE(netCalls(), calls);
}

void tst_ZSambaShare::removeAndReload()
{
    ZSambaShare *shares = ZSambaShare::instance();
    QSignalSpy changed(shares, &ZSambaShare::changed);

    ZSambaShareData media = shares->getShareByName(QStringLiteral("media"));
    QCOMPARE(media.remove(), ZSambaShareData::ShareCommandDone);
    QCOMPARE(lastNetArguments(), (QStringList{"usershare", "delete", "media"}));
    // remove() leaves the list alone: the share goes when the folder change is noticed and net is
    // asked again, unlike save(), which enters its record at once.
    QVERIFY(shares->shareNames().contains(QStringLiteral("media")));

    // Another watched path of the process changes: nothing is read again.
    const QString elsewhere = m_files.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    ZDirWatch::self()->addDir(elsewhere);
    // Waiting for this signal shows that the change was delivered; without it, a count of 0 below
    // could mean that nothing had arrived yet.
    QSignalSpy dirty(ZDirWatch::self(), &ZDirWatch::dirty);
    QVERIFY(VeskTest::writeFile(elsewhere + QStringLiteral("/x"), "x"));
    QTRY_VERIFY(dirty.count() >= 1);
    QCOMPARE(changed.count(), 0);
    ZDirWatch::self()->removeDir(elsewhere);

    // Someone else takes a name meanwhile, for another folder.
    ZSambaShareData pending;
    QCOMPARE(pending.setName(QStringLiteral("pending")), ZSambaShareData::NameAccepted);
    QCOMPARE(pending.setPath(m_files.path()), ZSambaShareData::PathAccepted);

    // The user-share folder changes as "net" would change it.
    setState(QStringLiteral("info.out"), "[docs]\npath=/srv/docs\n[fresh]\npath=/srv/fresh\n[pending]\npath=/srv/pending\n");
    // info.out was replaced first, because this write starts the new reading.
    QVERIFY(VeskTest::writeFile(m_userShares + QStringLiteral("/pending"), "path=/srv/pending\n"));
    QTRY_VERIFY(changed.count() >= 1);
    // The reading replaces the list: "bare", saved earlier, is gone as net does not report it, and
    // "pending" now stands for the other folder.
    QCOMPARE(shares->shareNames(), (QStringList{"docs", "fresh", "pending"}));
    QVERIFY(!shares->isDirectoryShared(QStringLiteral("/srv/media")));

    const int calls = netCalls();
    // The name was free when it was set; save() compares again with the present list and finds it
    // used for another folder.
    QCOMPARE(pending.save(), ZSambaShareData::NameTaken);
    QCOMPARE(netCalls(), calls);
}

void tst_ZSambaShare::withoutSamba()
{
    const int calls = netCalls();
    ZSambaSharePrivate::setTestOverrides({m_files.path() + QStringLiteral("/no-daemon-here")}, 2000);
    setState(QStringLiteral("allow_guests"), "No\n");

    ZSambaShareData docs = ZSambaShare::instance()->getShareByName(QStringLiteral("docs"));
    // Results are collected and the process-wide override is undone before the comparisons, since
    // a failing one would return and leave later slots without Samba.
    const ZSambaShareData::ShareStatus saved = docs.save();
    const ZSambaShareData::ShareStatus removed = docs.remove();
    const bool guests = ZSambaShare::instance()->areGuestsAllowed();
    ZSambaShareData share;
    const ZSambaShareData::ShareStatus guestStatus = share.setGuestPermission(ZSambaShareData::GuestsPermitted);
    ZSambaSharePrivate::setTestOverrides({m_tools.path()}, 2000);

    QCOMPARE(saved, ZSambaShareData::SambaFailed);
    QCOMPARE(removed, ZSambaShareData::SambaFailed);
    // The prepared "No" is not used: without Samba, guests count as allowed.
    QVERIFY(guests);
    QCOMPARE(guestStatus, ZSambaShareData::GuestsAccepted);
    QCOMPARE(netCalls(), calls);
}

void tst_ZSambaShare::disabledUserShares()
{
    ZSambaShare *shares = ZSambaShare::instance();
    QSignalSpy changed(shares, &ZSambaShare::changed);
    // This message on standard error marks user shares as switched off for the rest of the
    // process.
    setState(QStringLiteral("info.err"), "net usershare: usershares are currently disabled\n");
    setState(QStringLiteral("info.out"), "");
    QVERIFY(VeskTest::writeFile(m_userShares + QStringLiteral("/trigger1"), "1"));
    QTRY_VERIFY(changed.count() >= 1);
    QVERIFY(shares->shareNames().isEmpty());

    const int calls = netCalls();
    changed.clear();
    // net would now report a share, but it is not asked again; the folder change still emits
    // changed().
    setState(QStringLiteral("info.out"), "[back]\npath=/srv/back\n");
    QVERIFY(VeskTest::writeFile(m_userShares + QStringLiteral("/trigger2"), "2"));
    QTRY_VERIFY(changed.count() >= 1);
    QCOMPARE(netCalls(), calls);
    QVERIFY(shares->shareNames().isEmpty());
}

VESK_TEST_MAIN(tst_ZSambaShare)

#include "tst_zsambashare.moc"
