// Permission and owner changes of file items and trees: real files through
// the "file" worker, the order and metadata of the commands on the
// scripted worker, and the question about an owner change that fails.

#include "chmodjob.h"
#include "chmodjob_p.h"
#include "scriptedjobfixture.h"
#include "silentaskuser.h"
#include "udsentry.h"
#include "unprivileged.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zfileitem.h"
#include "zjobuidelegate.h"
#include "zuser.h"
#include "zusergroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
struct Outcome {
    int error = -1;
    QString errorText;
    QStringList warnings;
};

// Runs @p job to its result. Without @p handler the job has a delegate
// with no handler at all; with one, the handler is the delegate's child.
Outcome run(ChmodJob *job, AskUserActionInterface *handler = nullptr)
{
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    if (handler) {
        handler->setParent(delegate);
    }
    Outcome outcome;
    QObject::connect(job, &ZJob::warning, [&outcome](ZJob *, const QString &plain, const QString &) {
        outcome.warnings.append(plain);
    });
    outcome.error = job->exec() ? 0 : job->error();
    outcome.errorText = job->errorText();
    return outcome;
}

struct Question {
    SkipDialog_Options options;
    QString message;
};

/**
 * Answers each skip question, on a later turn as a dialog would, with the
 * next of its answers; -1 deletes the handler instead of answering, -2
 * answers Cancel for another job and then Skip, -3 never answers. A hook
 * may change the files before the answer goes out.
 */
class ScriptedAskUser : public VeskTest::SilentAskUser
{
public:
    explicit ScriptedAskUser(const QList<int> &answers)
        : m_answers(answers)
    {
    }

    void askUserSkip(ZJob *job, SkipDialog_Options options, const QString &message) override
    {
        questions.append({options, message});
        const int answer = m_answers.isEmpty() ? int(AnswerCancel) : m_answers.takeFirst();
        if (answer == -3) {
            return;
        }
        QTimer::singleShot(0, this, [this, job, answer]() {
            if (beforeAnswer) {
                beforeAnswer();
            }
            if (answer == -1) {
                delete this;
                return;
            }
            if (answer == -2) {
                Q_EMIT askUserSkipResult(AnswerCancel, nullptr);
                Q_EMIT askUserSkipResult(AnswerSkip, job);
                return;
            }
            Q_EMIT askUserSkipResult(SkipDialog_Result(answer), job);
        });
    }

    QList<Question> questions;
    std::function<void()> beforeAnswer;

private:
    QList<int> m_answers;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

uid_t ownerOf(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

/**
 * Makes the tree of @p spec below @p root: "d PATH MODE" a folder, "f PATH
 * MODE" a file, "l PATH TARGET" a symbolic link. Modes are octal and set
 * after creation, past the umask.
 */
bool makeTree(const QString &root, const QStringList &spec)
{
    for (const QString &line : spec) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() != 3) {
            return false;
        }
        const QByteArray path = encoded(root + QLatin1Char('/') + parts.at(1));
        if (parts.at(0) == QLatin1String("l")) {
            if (::symlink(encoded(parts.at(2)).constData(), path.constData()) != 0) {
                return false;
            }
            continue;
        }
        bool made = false;
        if (parts.at(0) == QLatin1String("d")) {
            made = ::mkdir(path.constData(), 0700) == 0;
        } else {
            made = VeskTest::writeFile(QFile::decodeName(path), "data");
        }
        if (!made || ::chmod(path.constData(), mode_t(parts.at(2).toInt(nullptr, 8))) != 0) {
            return false;
        }
    }
    return true;
}

// Opens every folder of the tree to its owner again, whatever modes a case
// left, so that it can be removed.
void makeRemovable(const QString &folder)
{
    if (::chmod(encoded(folder).constData(), 0700) != 0) {
        return;
    }
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink()) {
            makeRemovable(entry.filePath());
        }
    }
}

ZFileItemList localItems(const QString &root, const QStringList &names)
{
    ZFileItemList items;
    for (const QString &name : names) {
        items.append(ZFileItem(QUrl::fromLocalFile(root + QLatin1Char('/') + name)));
    }
    return items;
}

UDSEntry entry(const QString &name, mode_t type, int access, const QString &linkDest = QString())
{
    UDSEntry e;
    e.fastInsert(UDSEntry::UDS_NAME, name);
    e.fastInsert(UDSEntry::UDS_FILE_TYPE, type);
    e.fastInsert(UDSEntry::UDS_ACCESS, access);
    if (!linkDest.isEmpty()) {
        e.fastInsert(UDSEntry::UDS_LINK_DEST, linkDest);
    }
    return e;
}

QJsonObject jsonEntry(const QString &name, const QString &type, int access, const QString &linkDest = QString())
{
    QJsonObject e{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}, {QStringLiteral("access"), access}};
    if (!linkDest.isEmpty()) {
        e.insert(QStringLiteral("linkDest"), linkDest);
    }
    return e;
}

QJsonObject listing(const QString &path, const QJsonArray &entries)
{
    QJsonObject rule = SW::rule(QStringLiteral("listDir"), {SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}})});
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// "path mode" of each chmod command the scripted worker got, in order.
QStringList chmodCommands(const ScriptedJobRun &run)
{
    QStringList result;
    const QList<QJsonObject> found = run.commands(QStringLiteral("chmod"));
    for (const QJsonObject &line : found) {
        result.append(QUrl(line.value(QLatin1String("url")).toString()).path() + QLatin1Char(' ')
                      + QString::number(line.value(QLatin1String("permissions")).toInt(), 8));
    }
    return result;
}
}

class tst_ChmodJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void modes_data();
    void modes();
    void linksLeftAlone();
    void orderAndMetadata();
    void subjobErrorEnds_data();
    void subjobErrorEnds();
    void unknownNamesWarned();
    void ownerChangeRefused_data();
    void ownerChangeRefused();
    void retryRepeatsOwnerChange();
    void killedWhileAsking();
    void ownerChangeKeepsLinkTargets();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void tst_ChmodJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
}

void tst_ChmodJob::cleanup()
{
    makeRemovable(m_root);
    m_dir.reset();
    QVERIFY(!QFileInfo::exists(m_root));
}

void tst_ChmodJob::modes_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("recursive");
    // "PATH MODE" afterwards.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("special bits cleared") << QStringList{"f f 04755"} << QStringList{"f"} << 0644 << 0777 << false << QStringList{"f 644"};
    QTest::newRow("masked bits kept") << QStringList{"f f 0640"} << QStringList{"f"} << 0004 << 0007 << false << QStringList{"f 644"};
    // What chown asks for: nothing but the special bits changes.
    QTest::newRow("empty mask, a set-group-id folder") << QStringList{"d d 02775"} << QStringList{"d"} << 0 << 0 << false << QStringList{"d 775"};
    QTest::newRow("given items get execute bits as asked")
        << QStringList{"f f 0600"} << QStringList{"f"} << 0755 << 0777 << false << QStringList{"f 755"};
    QTest::newRow("not into a folder unless recursive")
        << QStringList{"d d 0700", "f d/in 0600"} << QStringList{"d"} << 0755 << 0777 << false << QStringList{"d 755", "d/in 600"};
    QTest::newRow("execute only where executable")
        << QStringList{"d top 0700", "f top/plain 0644", "f top/run 0700", "d top/sub 0700", "f top/sub/deep 0600"} << QStringList{"top"} << 0755
        << 0111 << true << QStringList{"top 711", "top/plain 644", "top/run 711", "top/sub 711", "top/sub/deep 600"};
    QTest::newRow("set-group-id keeps group execute")
        << QStringList{"d top 0755", "f top/plain 0644"} << QStringList{"top"} << 02775 << 02775 << true << QStringList{"top 2775", "top/plain 2674"};
    QTest::newRow("full mask, as the client's chmod -R")
        << QStringList{"d top 0700", "f top/plain 0600", "f top/run 0700", "d top/.hidden 0700"} << QStringList{"top"} << 0755 << 07777 << true
        << QStringList{"top 755", "top/plain 644", "top/run 755", "top/.hidden 755"};
    QTest::newRow("several items, one recursive")
        << QStringList{"d a 0700", "f a/x 0600", "f b 0600"} << QStringList{"a", "b"} << 0640 << 0777 << true << QStringList{"a 640", "a/x 640", "b 640"};
}

void tst_ChmodJob::modes()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, items);
    QFETCH(int, permissions);
    QFETCH(int, mask);
    QFETCH(bool, recursive);
    QFETCH(QStringList, expected);

    QVERIFY(makeTree(m_root, tree));
    const Outcome outcome = run(Vesk::chmod(localItems(m_root, items), permissions, mask, QString(), QString(), recursive, HideProgress));
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.warnings, QStringList());
    QStringList found;
    for (const QString &line : qAsConst(expected)) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        found.append(path + QLatin1Char(' ') + QString::number(modeOf(m_root + QLatin1Char('/') + path), 8));
    }
    QCOMPARE(found, expected);
}

// A link, given or listed, changes neither itself nor what it points to;
// the owner of the target stays too.
void tst_ChmodJob::linksLeftAlone()
{
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(makeTree(outside.path(), {"f target 0600", "d folder 0700"}));
    QVERIFY(makeTree(m_root, {"d top 0700", QStringLiteral("l top/link %1/target").arg(outside.path()),
                              QStringLiteral("l top/dirlink %1/folder").arg(outside.path()), QStringLiteral("l given %1/target").arg(outside.path())}));
    const uid_t targetOwner = ownerOf(outside.filePath(QStringLiteral("target")));
    const QString self = ZUser(ZUserId::currentEffectiveUserId()).loginName();

    const Outcome outcome = run(Vesk::chmod(localItems(m_root, {"given", "top"}), 0777, 0777, self, QString(), true, HideProgress));
    QCOMPARE(outcome.error, 0);
    QCOMPARE(modeOf(m_root + QStringLiteral("/top")), 0777);
    QCOMPARE(modeOf(outside.filePath(QStringLiteral("target"))), 0600);
    QCOMPARE(modeOf(outside.filePath(QStringLiteral("folder"))), 0700);
    QCOMPARE(ownerOf(outside.filePath(QStringLiteral("target"))), targetOwner);
}

// Last found first: the last listed entries, then the folder's own
// changes, the first given item last. Links and ".." get no command, "."
// gets its own; the ACL texts go with every command.
void tst_ChmodJob::orderAndMetadata()
{
    ScriptedJobRun scripted;
    QVERIFY(scripted.isValid());
    QVERIFY(scripted.write({listing(QStringLiteral("/a"),
                                    {jsonEntry(".", "dir", 0700), jsonEntry("..", "dir", 0700), jsonEntry("x", "file", 0600),
                                     jsonEntry("l", "link", 0777, "x"), jsonEntry("sub", "dir", 0700)}),
                            listing(QStringLiteral("/a/sub"), {jsonEntry(".", "dir", 0700), jsonEntry("y", "file", 0700)}),
                            SW::rule(QStringLiteral("chmod"))}));

    ZFileItemList items{ZFileItem(entry(QStringLiteral("a"), S_IFDIR, 0700), scriptedUrl(QStringLiteral("/a"))),
                        ZFileItem(entry(QStringLiteral("b"), S_IFREG, 0600), scriptedUrl(QStringLiteral("/b"))),
                        ZFileItem(entry(QStringLiteral("c"), S_IFLNK, 0777, QStringLiteral("b")), scriptedUrl(QStringLiteral("/c")))};
    ChmodJob *job = Vesk::chmod(items, 0750, 0777, QString(), QString(), true, HideProgress);
    scripted.attach(job);
    job->addMetaData(QStringLiteral("ACL_STRING"), QStringLiteral("user::rwx"));
    JobPrivate::get(job)->incomingMetaData.insert(QStringLiteral("DEFAULT_ACL_STRING"), QStringLiteral("group::r-x"));
    // Owners are for local files only.
    const Outcome outcome = run(job);
    QCOMPARE(outcome.error, 0);

    QCOMPARE(chmodCommands(scripted), (QStringList{"/b 750", "/a/sub/y 750", "/a/sub 750", "/a/x 640", "/a/. 750", "/a 750"}));
    const QList<QJsonObject> commands = scripted.commands(QStringLiteral("chmod"));
    for (const QJsonObject &command : commands) {
        const QJsonObject metaData = command.value(QLatin1String("metaData")).toObject();
        QCOMPARE(metaData.value(QLatin1String("ACL_STRING")).toString(), QStringLiteral("user::rwx"));
        QCOMPARE(metaData.value(QLatin1String("DEFAULT_ACL_STRING")).toString(), QStringLiteral("group::r-x"));
    }
}

void tst_ChmodJob::subjobErrorEnds_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("done");

    // The scripted worker fails with the URL's path as the text.
    QTest::newRow("listing") << "listDir" << int(ERR_CANNOT_ENTER_FOLDER) << QStringList();
    // The pending changes stay undone, the given folder among them.
    QTest::newRow("chmod") << "chmod" << int(ERR_CANNOT_CHANGE_PERMISSIONS) << QStringList{"/a/x 600"};
}

void tst_ChmodJob::subjobErrorEnds()
{
    QFETCH(QString, failing);
    QFETCH(int, error);
    QFETCH(QStringList, done);

    ScriptedJobRun scripted;
    QVERIFY(scripted.isValid());
    QJsonArray rules;
    if (failing == QLatin1String("listDir")) {
        rules.append(SW::failingRule(failing, error, QStringLiteral("/a")));
    } else {
        rules.append(listing(QStringLiteral("/a"), {jsonEntry(".", "dir", 0700), jsonEntry("x", "file", 0600)}));
        QJsonObject first = SW::rule(QStringLiteral("chmod"));
        first.insert(QStringLiteral("times"), 1);
        rules.append(first);
        rules.append(SW::failingRule(failing, error, QStringLiteral("/a/.")));
    }
    QVERIFY(scripted.write(rules));
    ChmodJob *job = Vesk::chmod({ZFileItem(entry(QStringLiteral("a"), S_IFDIR, 0700), scriptedUrl(QStringLiteral("/a")))}, 0700, 0111, QString(), QString(),
                                true, HideProgress);
    scripted.attach(job);
    const Outcome outcome = run(job);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.errorText, QStringLiteral("/a") + (failing == QLatin1String("chmod") ? QStringLiteral("/.") : QString()));
    QStringList sent = chmodCommands(scripted);
    if (!sent.isEmpty()) {
        sent.removeLast(); // the failing one
    }
    QCOMPARE(sent, done);
}

// A name that names nobody is said so, and the rest goes on.
void tst_ChmodJob::unknownNamesWarned()
{
    QVERIFY(makeTree(m_root, {"f f 0600"}));
    const uid_t owner = ownerOf(m_root + QStringLiteral("/f"));
    const Outcome outcome = run(Vesk::chmod(localItems(m_root, {"f"}), 0640, 0777, QStringLiteral("no-such-user-x"), QStringLiteral("no-such-group-x"),
                                            false, HideProgress));
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.warnings.size(), 2);
    QVERIFY2(outcome.warnings.at(0).contains(QLatin1String("no-such-user-x")), qPrintable(outcome.warnings.at(0)));
    QVERIFY2(outcome.warnings.at(1).contains(QLatin1String("no-such-group-x")), qPrintable(outcome.warnings.at(1)));
    QCOMPARE(modeOf(m_root + QStringLiteral("/f")), 0640);
    QCOMPARE(ownerOf(m_root + QStringLiteral("/f")), owner);
}

void tst_ChmodJob::ownerChangeRefused_data()
{
    QTest::addColumn<bool>("withHandler");
    // -1: the handler goes away instead of answering; -2: Cancel for
    // another job of the same handler comes first, then Skip.
    QTest::addColumn<QList<int>>("answers");
    // The files each question named, in order.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("secondMode");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("warnings");

    QTest::newRow("skip") << true << QList<int>{AnswerSkip, AnswerSkip} << QStringList{"second", "first"} << 0600 << 0600 << 0 << 0;
    QTest::newRow("answers for another job ignored") << true << QList<int>{-2, -2} << QStringList{"second", "first"} << 0600 << 0600 << 0 << 0;
    QTest::newRow("auto skip") << true << QList<int>{AnswerAutoSkip} << QStringList{"second"} << 0640 << 0600 << 0 << 0;
    QTest::newRow("retry") << true << QList<int>{AnswerRetry, AnswerSkip, AnswerSkip} << QStringList{"second", "second", "first"} << 0600 << 0600 << 0
                           << 0;
    QTest::newRow("cancel") << true << QList<int>{AnswerCancel} << QStringList{"second"} << 0600 << 0600 << int(ERR_USER_CANCELED) << 0;
    QTest::newRow("no handler") << false << QList<int>() << QStringList() << 0640 << 0640 << 0 << 2;
    QTest::newRow("handler gone") << true << QList<int>{-1} << QStringList{"second"} << 0640 << 0640 << 0 << 2;
}

// Owner changes that the system refuses: only an ordinary user can be
// refused, so as root the cases run as user 65534.
void tst_ChmodJob::ownerChangeRefused()
{
    if (VeskTest::runsAsRoot()) {
        QByteArray output;
        QVERIFY2(VeskTest::passesUnprivileged(QTest::currentTestFunction(), QTest::currentDataTag(), &output), output.constData());
        return;
    }
    QFETCH(bool, withHandler);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(int, firstMode);
    QFETCH(int, secondMode);
    QFETCH(int, error);
    QFETCH(int, warnings);

    QVERIFY(makeTree(m_root, {"f first 0600", "f second 0600"}));
    QPointer<ScriptedAskUser> handler = withHandler ? new ScriptedAskUser(answers) : nullptr;
    QList<Question> questions;
    if (handler) {
        // Kept outside the handler, which may be gone at the end.
        handler->beforeAnswer = [&questions, handler]() {
            questions = handler->questions;
        };
    }
    const Outcome outcome = run(Vesk::chmod(localItems(m_root, {"first", "second"}), 0640, 0777, QStringLiteral("root"), QString(), false, HideProgress),
                                handler);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.warnings.size(), warnings);
    for (const QString &warning : outcome.warnings) {
        QVERIFY2(warning.startsWith(QLatin1String("Could not modify the ownership of file ") + m_root), qPrintable(warning));
    }
    QCOMPARE(modeOf(m_root + QStringLiteral("/first")), firstMode);
    QCOMPARE(modeOf(m_root + QStringLiteral("/second")), secondMode);

    QCOMPARE(questions.size(), asked.size());
    for (int i = 0; i < asked.size(); ++i) {
        const QString path = m_root + QLatin1Char('/') + asked.at(i);
        QCOMPARE(questions.at(i).message,
                 QStringLiteral("Could not modify the ownership of file %1. You have insufficient access to the file to perform the change.").arg(path));
        // The question about the last change offers no "skip all".
        QCOMPARE(questions.at(i).options, asked.at(i) == QLatin1String("second") ? SkipDialog_Options(SkipDialog_MultipleItems) : SkipDialog_Options());
    }
}

// A retry does the owner change again, and then the permission change: the
// first try fails on a file that is not there yet.
void tst_ChmodJob::retryRepeatsOwnerChange()
{
    const QString path = m_root + QStringLiteral("/late");
    auto *handler = new ScriptedAskUser({AnswerRetry});
    handler->beforeAnswer = [path]() {
        QVERIFY(makeTree(QFileInfo(path).path(), {"f late 0600"}));
    };
    const QString self = ZUser(ZUserId::currentEffectiveUserId()).loginName();
    const ZFileItem item(S_IFREG, 0600, QUrl::fromLocalFile(path));
    const Outcome outcome = run(Vesk::chmod({item}, 0604, 0777, self, QString(), false, HideProgress), handler);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(modeOf(path), 0604);
}

// A job killed while its question is open goes with its delegate and the
// handler in it: the handler's end must not set the dying job going again.
void tst_ChmodJob::killedWhileAsking()
{
    auto *handler = new ScriptedAskUser({-3});
    const QString self = ZUser(ZUserId::currentEffectiveUserId()).loginName();
    // The owner change fails on a file that is not there.
    const ZFileItem item(S_IFREG, 0600, QUrl::fromLocalFile(m_root + QStringLiteral("/missing")));
    ChmodJob *job = Vesk::chmod({item}, 0604, 0777, self, QString(), false, HideProgress);
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    handler->setParent(delegate);
    QPointer<ChmodJob> watched(job);
    QTRY_COMPARE(handler->questions.size(), 1);
    QVERIFY(job->kill(ZJob::Quietly));
    QTRY_VERIFY(watched.isNull());
    QCOMPARE(modeOf(m_root + QStringLiteral("/missing")), -1);
}

// Between the listing and the owner change an entry is replaced by a link
// to a file of root's: the link changes hands, its target does not.
void tst_ChmodJob::ownerChangeKeepsLinkTargets()
{
    if (!VeskTest::runsAsRoot()) {
        QSKIP("giving a file away needs root");
    }
    const ZUser nobody(QStringLiteral("nobody"));
    if (!nobody.isValid()) {
        QSKIP("there is no user nobody");
    }
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("target"));
    QVERIFY(makeTree(outside.path(), {"f target 0600"}));
    QVERIFY(makeTree(m_root, {"f entry 0600"}));
    const QString entryPath = m_root + QStringLiteral("/entry");

    ZFileItemList items = localItems(m_root, {"entry"});
    QVERIFY(!items.first().isLink());
    ChmodJob *job = Vesk::chmod(items, 0, 0, QStringLiteral("nobody"), QStringLiteral("nogroup"), false, HideProgress);
    QVERIFY(QFile::remove(entryPath));
    QVERIFY(QFile::link(target, entryPath));

    const Outcome outcome = run(job);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(ownerOf(target), uid_t(0));
    QCOMPARE(ownerOf(entryPath), nobody.userId().nativeId());
}

VESK_TEST_MAIN(tst_ChmodJob)

#include "tst_chmodjob.moc"
