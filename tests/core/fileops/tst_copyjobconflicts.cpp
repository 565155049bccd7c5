// Conflicts of the copy job on real temporary trees through the "file"
// worker: existing items and folders answered in every way, renamed
// sources of a move, copy errors, FAT-like destinations through the
// file-system-type seam, and handlers shared by jobs or gone before they
// answer.

#include "askuseractioninterface.h"
#include "copyjob.h"
#include "silentaskuser.h"
#include "unprivileged.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zcompositejob.h"
#include "zfilesystemtype_p.h"
#include "zjobuidelegate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <utime.h>

using namespace Vesk;

namespace
{
// The root is taken without a trailing slash and nothing is checked. The name may hold several
// levels, so "/t/1/src" and "a/sub/y" give "/t/1/src/a/sub/y".
QString under(const QString &root, const QString &name)
{
    return root + QLatin1Char('/') + name;
}

// fromLocalFile() takes the string as a plain path, which the cases with special names need: the
// '?' in "c?*d" stays part of the file name instead of starting a query.
QUrl fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// Callers pass paths such as "a/sub/y" under a folder that was just made empty, so they count on
// the write to create the levels between. An mtime of 0 means "leave the time that writing gave".
bool makeFile(const QString &path, const QByteArray &contents, qint64 mtime = 0)
{
    if (!VeskTest::writeFile(path, contents)) {
        return false;
    }
    // The time is set after the contents, because writing would move it to the present again.
    // Access and modification time get the same value, in seconds since the epoch.
    if (mtime) {
        struct utimbuf times;
        times.actime = mtime;
        times.modtime = mtime;
        return ::utime(QFile::encodeName(path).constData(), &times) == 0;
    }
    return true;
}

// A file that cannot be opened yields a marker instead of empty bytes, so a comparison tells an
// absent or unreadable file from one that exists but is empty.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below @p root, relative, sorted; folders end with '/'.
QStringList tree(const QString &root)
{
    QStringList paths;
    // Hidden and system entries are listed as well, so that leftovers and dangling links show up
    // in a comparison. The iterator is not told to follow links, so a link to a folder does not
    // bring in the contents of its target.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Cutting root.size() + 1 characters drops the root and its slash: with root "/t/1/dest"
        // the path "/t/1/dest/a/x" becomes "a/x". A link gets no slash even when it points at a
        // folder, so the expected lists can tell the two apart.
        paths.append(path.mid(root.size() + 1) + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString()));
    }
    // The iterator promises no order, so the list is sorted by character code. The expected lists
    // must follow that order: "a (1)/" comes before "a/" because a space sorts before '/', and
    // "a/" comes before "ab/".
    paths.sort();
    return paths;
}

// What a job passed with one question, kept for the test to check after the job has ended. For a
// skip question `rename` is false and the URLs, sizes and times keep their defaults; for a rename
// question `text` stays empty.
struct Question {
    bool rename = true;
    QString caption;
    QUrl src;
    QUrl dest;
    int options = 0;
    quint64 sizeSrc = 0;
    quint64 sizeDest = 0;
    QDateTime mtimeSrc;
    QDateTime mtimeDest;
    QString text;
    // While asked: the job's progress timer stood still and no subjob ran.
    bool quiet = false;
};

// Looks only at direct children, so timers and jobs further down do not count. A job without a
// timer of its own gives false, which makes the check fail instead of passing for want of anything
// to look at.
bool isQuiet(ZJob *job)
{
    const auto *timer = job->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    return timer && !timer->isActive() && job->findChildren<ZJob *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

/** One scripted answer: a result, and for Rename the new URL. */
struct Answer {
    // A plain int, because the same script feeds both kinds of question: send() casts it to the
    // rename or the skip result, and Gone is neither.
    int result;
    // The default lets a script write {AnswerSkip} without a URL.
    QUrl newUrl = QUrl();
};

/**
 * Answers each question on a later turn, as a dialog would, with the
 * next of its answers (Cancel when they run out). The answer Gone deletes
 * the handler instead of answering.
 */
class ScriptedAskUser : public VeskTest::SilentAskUser
{
public:
    // Handled in answerLater() before the value is cast to a dialog result, so it is not sent to
    // the job.
    static constexpr int Gone = -1;

    /** The questions go to @p log, which outlives the handler (the job's delegate deletes it). */
    explicit ScriptedAskUser(const QList<Answer> &answers, QList<Question> *log, QObject *parent = nullptr)
        : SilentAskUser(parent)
        , questions(*log)
        , m_answers(answers)
    {
    }

    // The four unnamed or named times arrive in a fixed order; just the two modification times are
    // recorded. The question is logged before an answer is arranged, so the log is complete even
    // when the answer deletes this handler.
    void askUserRename(ZJob *job,
                       const QString &caption,
                       const QUrl &src,
                       const QUrl &dest,
                       RenameDialog_Options options,
                       quint64 sizeSrc,
                       quint64 sizeDest,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &mtimeSrc,
                       const QDateTime &mtimeDest) override
    {
        Question question;
        question.caption = caption;
        question.src = src;
        question.dest = dest;
        question.options = int(options);
        question.sizeSrc = sizeSrc;
        question.sizeDest = sizeDest;
        question.mtimeSrc = mtimeSrc;
        question.mtimeDest = mtimeDest;
        // Must be read during the call: by the time the answer goes out, on a later turn, the
        // state of the job could be another one.
        question.quiet = isQuiet(job);
        questions.append(question);
        answerLater(job, true);
    }

    // Shares the script with askUserRename(), so the answers of a mixed run are used in the order
    // of the questions, whatever their kind.
    void askUserSkip(ZJob *job, SkipDialog_Options options, const QString &text) override
    {
        Question question;
        question.rename = false;
        question.options = int(options);
        question.text = text;
        question.quiet = isQuiet(job);
        questions.append(question);
        answerLater(job, false);
    }

    QList<Question> &questions;
    /** When set, the answers wait until this many jobs ask, then go out last asker first. */
    int holdUntil = 0;

private:
    // The answer is picked while the job asks, but sent later. So the script follows the order of
    // asking even when the held answers go out in reverse.
    void answerLater(ZJob *job, bool rename)
    {
        // Running out of answers gives Cancel, so a question that the test did not expect ends the
        // job with an error instead of leaving it waiting.
        const Answer answer = m_answers.isEmpty() ? Answer{AnswerCancel} : m_answers.takeFirst();
        if (holdUntil) {
            m_held.append({job, rename, answer});
            // With holdUntil at 2, the first question is stored and nothing is sent; the second
            // brings the size to 2 and schedules both answers.
            if (m_held.size() < holdUntil) {
                return;
            }
            // With `this` as the context, the call is dropped when the handler is destroyed before
            // its turn comes.
            QTimer::singleShot(0, this, [this]() {
                // The list is copied and emptied before the first answer goes out, since a job may
                // react to its answer by asking again, and that would append to m_held during the
                // loop.
                const auto held = m_held;
                m_held.clear();
                // From the last entry to the first: with jobs one and two held in that order, two
                // is answered before one.
                for (int i = held.size() - 1; i >= 0; --i) {
                    send(held.at(i).job, held.at(i).rename, held.at(i).answer);
                }
            });
            return;
        }
        // A zero timer fires once control is back in the event loop, so the job has returned from
        // its call before the answer arrives. The job is held as a bare pointer and has to live
        // until then.
        QTimer::singleShot(0, this, [this, job, rename, answer]() {
            if (answer.result == Gone) {
                // Leaves at once after the deletion, as send() would use the object that is gone.
                // Destroying the handler also takes it out of its parent's children, so the
                // delegate does not delete it a second time.
                delete this;
                return;
            }
            send(job, rename, answer);
        });
    }

    // The signals carry the asking job, so that jobs sharing one handler can tell their own answer
    // from another's. The answer has to go out through the signal that matches the question, which
    // is why `rename` is kept beside it.
    void send(ZJob *job, bool rename, const Answer &answer)
    {
        if (rename) {
            Q_EMIT askUserRenameResult(RenameDialog_Result(answer.result), answer.newUrl, job);
        } else {
            Q_EMIT askUserSkipResult(SkipDialog_Result(answer.result), job);
        }
    }

    // An answer already taken from the script and waiting for the other askers. It remembers the
    // kind of question, which the result value alone does not tell.
    struct Held {
        ZJob *job;
        bool rename;
        Answer answer;
    };
    QList<Answer> m_answers;
    // Filled only while holdUntil is set, in the order of asking.
    QList<Held> m_held;
};

// What a finished job left behind. An error of 0 stands for success and -1 for a job that has not
// been run; `renamed` holds "old -> new" file names, and `announcements` counts the aboutToCreate
// signals.
struct Outcome {
    int error = -1;
    QString errorText;
    QStringList renamed;
    int announcements = 0;
};

// Runs @p job to its end with a plain delegate whose only child is
// @p handler (none when null).
Outcome run(CopyJob *job, ScriptedAskUser *handler)
{
    // A fresh delegate for each run keeps a handler of an earlier run out of reach.
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    if (handler) {
        // Done before the job runs, so that the handler is there for the first question. From here
        // on it belongs to the delegate: callers neither delete it nor use it after run(), and
        // read their own question log instead.
        handler->setParent(delegate);
    }
    Outcome outcome;
    // The lambdas write into a local variable by reference. That holds because exec() does not
    // return until the job has finished.
    QObject::connect(job, &CopyJob::renamed, [&outcome](Job *, const QUrl &from, const QUrl &to) {
        // fileName() is empty for a URL that ends in a slash, so the slash is stripped first; a
        // folder renamed to "x/f_lder/" is logged as "f_lder".
        outcome.renamed.append(from.fileName() + QStringLiteral(" -> ") + to.adjusted(QUrl::StripTrailingSlash).fileName());
    });
    QObject::connect(job, &CopyJob::aboutToCreate, [&outcome]() {
        ++outcome.announcements;
    });
    // exec() spins an event loop, which the zero timers of the handler depend on. Success is
    // turned into 0, and the error text is read from the job afterwards, so the job must still
    // exist when exec() returns.
    outcome.error = job->exec() ? 0 : job->error();
    outcome.errorText = job->errorText();
    return outcome;
}

// Holds the copy jobs of the two-jobs case, with the handler that both
// find through their Qt parent.
class Holder : public ZCompositeJob
{
public:
    // Empty because the holder has no work of its own: it serves as a parent and is not run.
    void start() override
    {
    }
};
}

// Lets Answer travel through the columns of the test tables; Qt covers QList<Answer> on its own
// once the element type is declared. It has to stand outside any namespace and before the first
// addColumn() or QFETCH that uses the type.
Q_DECLARE_METATYPE(Answer)

class tst_CopyJobConflicts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void itemAnswers_data();
    void itemAnswers();
    void singleItemOptions();
    void overwriteWhenOlder();
    void folderAnswers_data();
    void folderAnswers();
    void folderInTheWay();
    void folderLinkedToItself();
    void decidedWithoutQuestion_data();
    void decidedWithoutQuestion();
    void withoutHandler_data();
    void withoutHandler();
    void renameAnswerWithoutUrl_data();
    void renameAnswerWithoutUrl();
    void movedSourceConflicts_data();
    void movedSourceConflicts();
    void copyErrors_data();
    void copyErrors();
    void twoJobsOneHandler();
    void handlerGoneWhileAsking();
    void fatNames_data();
    void fatNames();
    void fatFolderNameCarriesBelow();
    void fatSymlinks();

private:
    // One temporary folder for all cases, removed with the test object. Each case works in a
    // numbered folder below it.
    QTemporaryDir m_dir;
    QString m_root;
    QString m_src;
    QString m_dest;
};

// Qt Test calls it before each data row as well, so every row starts with an empty "src" and
// "dest" of its own.
void tst_CopyJobConflicts::init()
{
    // Static, so the number goes on from row to row ("1", "2", and so on) and no row sees the
    // files of an earlier one.
    static int count = 0;
    QVERIFY(m_dir.isValid());
    m_root = under(m_dir.path(), QString::number(++count));
    m_src = under(m_root, QStringLiteral("src"));
    m_dest = under(m_root, QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(m_src));
    QVERIFY(QDir().mkpath(m_dest));
}

void tst_CopyJobConflicts::cleanup()
{
    // The types that setTypeBelow() registers are static state outside this object. Qt Test runs
    // cleanup() after a failed case too, so a pretended FAT type does not reach the next one.
    ZFileSystemTypePrivate::clearTypesBelow();
}

// Three sources are copied: a.txt and b.txt exist at the destination, c.txt does not. The count of
// questions therefore shows whether an answer settled one conflict or also the next: 2 for "skip
// each", 1 for "skip all".
void tst_CopyJobConflicts::itemAnswers_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("questions");
    // What a.txt and b.txt hold at the destination afterwards, and the other names there.
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QStringList>("others");

    const QStringList none;
    // Not even c.txt arrives, although nothing stands in its way: cancelling at the first conflict
    // stops the items after it.
    QTest::newRow("cancel") << QList<Answer>{{AnswerCancel}} << int(ERR_USER_CANCELED) << 1 << QByteArray("old a") << QByteArray("old b") << none;
    QTest::newRow("skip each") << QList<Answer>{{AnswerSkip}, {AnswerSkip}} << 0 << 2 << QByteArray("old a") << QByteArray("old b") << QStringList{"c.txt"};
    QTest::newRow("skip all") << QList<Answer>{{AnswerAutoSkip}} << 0 << 1 << QByteArray("old a") << QByteArray("old b") << QStringList{"c.txt"};
    QTest::newRow("overwrite each") << QList<Answer>{{AnswerOverwrite}, {AnswerOverwrite}} << 0 << 2 << QByteArray("new a") << QByteArray("new b") << QStringList{"c.txt"};
    QTest::newRow("overwrite all") << QList<Answer>{{AnswerOverwriteAll}} << 0 << 1 << QByteArray("new a") << QByteArray("new b") << QStringList{"c.txt"};
    // The table holds just a name, since the destination folder is not known when the rows are
    // made; itemAnswers() turns it into a full URL.
    QTest::newRow("rename, then skip") << QList<Answer>{{AnswerRename, QUrl(QStringLiteral("renamed.txt"))}, {AnswerSkip}} << 0 << 2 << QByteArray("old a") << QByteArray("old b")
                                       << QStringList{"c.txt", "renamed.txt"};
    // A single answer covers both conflicts, and the number goes before the extension: "a (1).txt"
    // and "b (1).txt".
    QTest::newRow("auto rename") << QList<Answer>{{AnswerAutoRename}} << 0 << 1 << QByteArray("old a") << QByteArray("old b") << QStringList{"a (1).txt", "b (1).txt", "c.txt"};
    // Three questions for two conflicts: a.txt is asked about, retried and asked about again, then
    // comes b.txt.
    QTest::newRow("retry asks again") << QList<Answer>{{AnswerRetry}, {AnswerSkip}, {AnswerSkip}} << 0 << 3 << QByteArray("old a") << QByteArray("old b") << QStringList{"c.txt"};
    // Resume on a.txt leads to a second question about it, which Overwrite settles; the third
    // question is about b.txt.
    QTest::newRow("a resume answer retries") << QList<Answer>{{AnswerResume}, {AnswerOverwrite}, {AnswerSkip}} << 0 << 3 << QByteArray("new a") << QByteArray("old b") << QStringList{"c.txt"};
}

void tst_CopyJobConflicts::itemAnswers()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, error);
    QFETCH(int, questions);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QStringList, others);
    // Qt Test builds the table before init() runs for a row, so m_dest can be filled in only here:
    // "renamed.txt" becomes a file URL below this row's destination. Answers without a URL stay as
    // they are.
    for (Answer &answer : answers) {
        if (answer.newUrl.isValid() && !answer.newUrl.isEmpty()) {
            answer.newUrl = fileUrl(under(m_dest, answer.newUrl.path()));
        }
    }
    QVERIFY(makeFile(under(m_src, QStringLiteral("a.txt")), "new a"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("b.txt")), "new b"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("c.txt")), "new c"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("a.txt")), "old a"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("b.txt")), "old b"));

    QList<Question> questionLog;
    auto *handler = new ScriptedAskUser(answers, &questionLog);
    // The order of the sources fixes the order of the questions, and with it which scripted answer
    // meets which file.
    const QList<QUrl> sources{fileUrl(under(m_src, QStringLiteral("a.txt"))), fileUrl(under(m_src, QStringLiteral("b.txt"))), fileUrl(under(m_src, QStringLiteral("c.txt")))};
    const Outcome outcome = run(Vesk::copy(sources, fileUrl(m_dest), HideProgress), handler);
    QCOMPARE(outcome.error, error);
    QCOMPARE(questionLog.size(), questions);
    // Each question is checked, the repeated ones after a retry included: the job has to be at
    // rest again every time it asks.
    for (const Question &question : qAsConst(questionLog)) {
        QVERIFY(question.quiet);
    }
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("a.txt"))), a);
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("b.txt"))), b);
    QStringList rest = tree(m_dest);
    // Both names exist at the destination from the start and their contents were compared above,
    // so just the new names are left to check.
    rest.removeAll(QStringLiteral("a.txt"));
    rest.removeAll(QStringLiteral("b.txt"));
    QCOMPARE(rest, others);
    for (const QString &name : others) {
        // The source is read off the first letter, so "b (1).txt" must hold "new b". "renamed.txt"
        // is the exception: its name does not tell that it came from a.txt.
        QCOMPARE(contentsOf(under(m_dest, name)), QByteArray("new ") + (name == QLatin1String("renamed.txt") ? "a" : name.left(1).toLatin1()));
    }
}

void tst_CopyJobConflicts::singleItemOptions()
{
    // One file: no Skip and no "multiple"; several: both. The question
    // names both sides with their sizes and times.
    QVERIFY(makeFile(under(m_src, QStringLiteral("a.txt")), "new a", 1500000000));
    // Contents of different length and different times let the checks below notice swapped sides:
    // 5 bytes and 1500000000 for the source, 3 bytes and 1400000000 for the destination.
    QVERIFY(makeFile(under(m_dest, QStringLiteral("a.txt")), "old", 1400000000));
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({{AnswerSkip}}, &asked);
    const Outcome outcome = run(Vesk::copy(fileUrl(under(m_src, QStringLiteral("a.txt"))), fileUrl(m_dest), HideProgress), handler);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(asked.size(), 1);
    const Question &question = asked.first();
    QCOMPARE(question.caption, QStringLiteral("File Already Exists"));
    // Compared as a whole, not bit by bit, so an option offered in addition fails the case as
    // well.
    QCOMPARE(question.options, int(RenameDialog_OfferOverwrite));
    QCOMPARE(question.src, fileUrl(under(m_src, QStringLiteral("a.txt"))));
    QCOMPARE(question.dest, fileUrl(under(m_dest, QStringLiteral("a.txt"))));
    QCOMPARE(question.sizeSrc, quint64(5));
    QCOMPARE(question.sizeDest, quint64(3));
    QCOMPARE(question.mtimeSrc.toSecsSinceEpoch(), qint64(1500000000));
    QCOMPARE(question.mtimeDest.toSecsSinceEpoch(), qint64(1400000000));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("a.txt"))), QByteArray("old"));

    // b.txt has no counterpart at the destination. The second run thus has two sources but one
    // conflict, which shows that the number of sources, not of conflicts, brings in Skip and
    // "multiple".
    QVERIFY(makeFile(under(m_src, QStringLiteral("b.txt")), "b"));
    // Empties the list that `question` points into, so that reference must not be used from here
    // on.
    asked.clear();
    // The first handler belonged to the delegate of the first job, so the second run needs a new
    // one.
    auto *second = new ScriptedAskUser({{AnswerAutoSkip}}, &asked);
    const QList<QUrl> both{fileUrl(under(m_src, QStringLiteral("a.txt"))), fileUrl(under(m_src, QStringLiteral("b.txt")))};
    QCOMPARE(run(Vesk::copy(both, fileUrl(m_dest), HideProgress), second).error, 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().options, int(RenameDialog_OfferOverwrite | RenameDialog_OfferSkip | RenameDialog_MultipleItems));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("b.txt"))), QByteArray("b"));
}

void tst_CopyJobConflicts::overwriteWhenOlder()
{
    // The first answer decides the later conflicts by their times: an
    // older destination is overwritten, a newer or as new one skipped.
    QVERIFY(makeFile(under(m_src, QStringLiteral("1-older.txt")), "new 1", 1500000000));
    QVERIFY(makeFile(under(m_src, QStringLiteral("2-newer.txt")), "new 2", 1500000000));
    QVERIFY(makeFile(under(m_src, QStringLiteral("3-same.txt")), "new 3", 1500000000));
    QVERIFY(makeFile(under(m_src, QStringLiteral("4-older.txt")), "new 4", 1500000000));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("1-older.txt")), "old 1", 1400000000));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("2-newer.txt")), "old 2", 1600000000));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("3-same.txt")), "old 3", 1500000000));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("4-older.txt")), "old 4", 1000));
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({{AnswerOverwriteWhenOlder}}, &asked);
    // copyAs() puts the contents of "src" straight onto "dest" instead of making "dest/src", so
    // the files of both folders meet.
    CopyJob *job = Vesk::copyAs(fileUrl(m_src), fileUrl(m_dest), HideProgress);
    // Without it the existing "dest" folder would be a conflict by itself and use up the one
    // scripted answer before a file is reached.
    job->setWriteIntoExistingDirectories(true);
    QCOMPARE(run(job, handler).error, 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("1-older.txt"))), QByteArray("new 1"));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("2-newer.txt"))), QByteArray("old 2"));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("3-same.txt"))), QByteArray("old 3"));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("4-older.txt"))), QByteArray("new 4"));
}

void tst_CopyJobConflicts::folderAnswers_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("expected");

    // Skipping "a" leaves it with just its old file and drops everything listed below the source
    // folder, while "ab" is still copied.
    const QStringList skipped{"a/", "a/old", "ab/", "ab/z"};
    QTest::newRow("cancel") << QList<Answer>{{AnswerCancel}} << int(ERR_USER_CANCELED) << QStringList{"a/", "a/old"};
    // Overwriting a folder means merging: "a/old" has no counterpart in the source and survives
    // next to the new "a/x" and "a/sub/y". Overwrite and OverwriteAll end alike here, since "a" is
    // the only conflict.
    QTest::newRow("write into") << QList<Answer>{{AnswerOverwrite}} << 0 << QStringList{"a/", "a/old", "a/sub/", "a/sub/y", "a/x", "ab/", "ab/z"};
    QTest::newRow("write into all") << QList<Answer>{{AnswerOverwriteAll}} << 0 << QStringList{"a/", "a/old", "a/sub/", "a/sub/y", "a/x", "ab/", "ab/z"};
    QTest::newRow("skip") << QList<Answer>{{AnswerSkip}} << 0 << skipped;
    QTest::newRow("skip all") << QList<Answer>{{AnswerAutoSkip}} << 0 << skipped;
    // The new name has to reach what lies below: "a/sub/y" of the source arrives as "a2/sub/y",
    // and the existing "a" is left alone.
    QTest::newRow("rename") << QList<Answer>{{AnswerRename, QUrl(QStringLiteral("a2"))}} << 0 << QStringList{"a/", "a/old", "a2/", "a2/sub/", "a2/sub/y", "a2/x", "ab/", "ab/z"};
    QTest::newRow("auto rename") << QList<Answer>{{AnswerAutoRename}} << 0 << QStringList{"a (1)/", "a (1)/sub/", "a (1)/sub/y", "a (1)/x", "a/", "a/old", "ab/", "ab/z"};
    QTest::newRow("retry, then skip") << QList<Answer>{{AnswerRetry}, {AnswerSkip}} << 0 << skipped;
}

void tst_CopyJobConflicts::folderAnswers()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, error);
    QFETCH(QStringList, expected);
    for (Answer &answer : answers) {
        // The new name from the table is placed below this row's destination, as in itemAnswers().
        if (!answer.newUrl.isEmpty()) {
            answer.newUrl = fileUrl(under(m_dest, answer.newUrl.path()));
        }
    }
    // "ab" begins with the name of the skipped "a": it is no part of it.
    QVERIFY(makeFile(under(m_src, QStringLiteral("a/x")), "x"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("a/sub/y")), "y"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("ab/z")), "z"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("a/old")), "old"));
    QList<Question> asked;
    auto *handler = new ScriptedAskUser(answers, &asked);
    CopyJob *job = Vesk::copy({fileUrl(under(m_src, QStringLiteral("a"))), fileUrl(under(m_src, QStringLiteral("ab")))}, fileUrl(m_dest), HideProgress);
    const Outcome outcome = run(job, handler);
    QCOMPARE(outcome.error, error);
    QCOMPARE(tree(m_dest), expected);
    QVERIFY(!asked.isEmpty());
    const Question &question = asked.first();
    QVERIFY(question.quiet);
    QCOMPARE(question.caption, QStringLiteral("Folder Already Exists"));
    // The exact set of options is pinned, so adding or dropping a single one for an existing
    // folder fails each row.
    QCOMPARE(question.options, 0x18d);
    // The URL has no trailing slash. QUrl compares "a" and "a/" as different, so the form of the
    // destination is checked as well.
    QCOMPARE(question.dest, fileUrl(under(m_dest, QStringLiteral("a"))));
    if (answers.first().result == AnswerRename || answers.first().result == AnswerAutoRename) {
        // Folders and items once, and both again under the new name.
        QCOMPARE(outcome.announcements, 4);
        // One signal for the folder; the items moved below the new name are not reported one by
        // one.
        QCOMPARE(outcome.renamed.size(), 1);
    }
}

void tst_CopyJobConflicts::folderInTheWay()
{
    // A file where a folder is to be: the question offers no overwriting.
    QVERIFY(makeFile(under(m_src, QStringLiteral("a/x")), "x"));
    // The name is taken by a plain file, so there is nothing to write into and "a/x" has no place
    // to go. Skip must leave that file with its contents.
    QVERIFY(makeFile(under(m_dest, QStringLiteral("a")), "file"));
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({{AnswerSkip}}, &asked);
    QCOMPARE(run(Vesk::copy(fileUrl(under(m_src, QStringLiteral("a"))), fileUrl(m_dest), HideProgress), handler).error, 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().options, 0x8c);
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("a"))), QByteArray("file"));
}

void tst_CopyJobConflicts::folderLinkedToItself()
{
    // A folder copied onto itself: overwriting would be onto itself, so
    // only that wording is offered.
    QVERIFY(makeFile(under(m_src, QStringLiteral("a/x")), "x"));
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({{AnswerCancel}}, &asked);
    // Used as source and destination of copyAs(), which makes the folder its own conflict.
    const QUrl folder = fileUrl(under(m_src, QStringLiteral("a")));
    QCOMPARE(run(Vesk::copyAs(folder, folder, HideProgress), handler).error, int(ERR_USER_CANCELED));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().options, 0x18e);
    // The source is also the destination here, so an item created, renamed or removed by mistake
    // would show in its own listing.
    QCOMPARE(tree(under(m_src, QStringLiteral("a"))), QStringList{"x"});

    // The file worker does not follow a link in the way of a new folder:
    // it is a file there, and the question says so.
    QVERIFY(QFile::link(under(m_src, QStringLiteral("a")), under(m_dest, QStringLiteral("a"))));
    asked.clear();
    QCOMPARE(run(Vesk::copy(folder, fileUrl(m_dest), HideProgress), new ScriptedAskUser({{AnswerSkip}}, &asked)).error, 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().options, 0x8c);
    // Shows that nothing went through the link into the source.
    QCOMPARE(tree(under(m_src, QStringLiteral("a"))), QStringList{"x"});
}

// The column `how` picks the setting under test. The sources are one file and one folder that both
// exist at the destination, and the folder holds one new and one existing file.
void tst_CopyJobConflicts::decidedWithoutQuestion_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("Overwrite flag") << "flag" << 0 << QStringList{"f/", "f/new", "f/old", "file"} << QByteArray("new");
    // The folder is skipped as a whole, so "f/new" does not arrive although it would clash with
    // nothing.
    QTest::newRow("auto skip") << "skip" << 0 << QStringList{"f/", "f/old", "file"} << QByteArray("old");
    // The copied folder takes the new name with all its contents, so "f/old" finds no conflict
    // inside "f (1)".
    QTest::newRow("auto rename") << "rename" << 0 << QStringList{"f (1)/", "f (1)/new", "f (1)/old", "f/", "f/old", "file", "file (1)"} << QByteArray("old");
    // Folders are written into, yet the file is still asked about (and skipped).
    QTest::newRow("write into folders") << "merge" << 2 << QStringList{"f/", "f/new", "f/old", "file"} << QByteArray("old");
}

void tst_CopyJobConflicts::decidedWithoutQuestion()
{
    QFETCH(QString, how);
    QFETCH(int, questions);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, file);
    QVERIFY(makeFile(under(m_src, QStringLiteral("file")), "new"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("f/new")), "n"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("f/old")), "o"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("file")), "old"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("f/old")), "kept"));
    QList<Question> questionLog;
    // Every row gets two Skips, but only "merge" needs them. In the other rows the question count
    // of 0 proves that the setting decided and not the handler.
    auto *handler = new ScriptedAskUser({{AnswerSkip}, {AnswerSkip}}, &questionLog);
    const QList<QUrl> sources{fileUrl(under(m_src, QStringLiteral("file"))), fileUrl(under(m_src, QStringLiteral("f")))};
    // Overwriting is a flag given when the job is made; the other settings are made on the
    // finished job and must be in place before run() starts it.
    CopyJob *job = Vesk::copy(sources, fileUrl(m_dest), HideProgress | (how == QLatin1String("flag") ? Overwrite : DefaultFlags));
    if (how == QLatin1String("skip")) {
        job->setAutoSkip(true);
    } else if (how == QLatin1String("rename")) {
        job->setAutoRename(true);
    } else if (how == QLatin1String("merge")) {
        job->setWriteIntoExistingDirectories(true);
    }
    QCOMPARE(run(job, handler).error, 0);
    QCOMPARE(questionLog.size(), questions);
    QCOMPARE(tree(m_dest), expected);
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("file"))), file);
    // The listing looks the same whether "f/old" was replaced or kept, so its contents decide: "o"
    // comes from the source, "kept" was there before.
    if (how == QLatin1String("flag")) {
        QCOMPARE(contentsOf(under(m_dest, QStringLiteral("f/old"))), QByteArray("o"));
    } else if (how != QLatin1String("rename")) {
        QCOMPARE(contentsOf(under(m_dest, QStringLiteral("f/old"))), QByteArray("kept"));
    }
}

// The same situation for a file and for a folder, since each has an error code of its own.
void tst_CopyJobConflicts::withoutHandler_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("error");
    QTest::newRow("an existing file") << "file" << int(ERR_FILE_ALREADY_EXISTS);
    QTest::newRow("an existing folder") << "f" << int(ERR_FOLDER_ALREADY_EXISTS);
}

void tst_CopyJobConflicts::withoutHandler()
{
    QFETCH(QString, source);
    QFETCH(int, error);
    QVERIFY(makeFile(under(m_src, QStringLiteral("file")), "new"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("f/x")), "x"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("file")), "old"));
    QVERIFY(QDir().mkpath(under(m_dest, QStringLiteral("f"))));
    // The null handler leaves the delegate without children, so there is nobody to ask and the
    // conflict itself becomes the job's error.
    const Outcome outcome = run(Vesk::copy(fileUrl(under(m_src, source)), fileUrl(m_dest), HideProgress), nullptr);
    QCOMPARE(outcome.error, error);
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("file"))), QByteArray("old"));
    // The destination folder was made empty, so a file in it would mean that the job had gone on
    // in spite of the error.
    QVERIFY(!QFileInfo::exists(under(m_dest, QStringLiteral("f/x"))));
}

// An empty URL and one that does not parse (its bracket is left open) are handed to the job as
// they are. The last row moves instead of copying, to reach the question about a renamed source
// too.
void tst_CopyJobConflicts::renameAnswerWithoutUrl_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QUrl>("newUrl");
    QTest::newRow("item, empty") << "file" << false << QUrl();
    QTest::newRow("item, invalid") << "file" << false << QUrl(QStringLiteral("http://[::1"));
    QTest::newRow("folder, empty") << "f" << false << QUrl();
    QTest::newRow("moved source, empty") << "file" << true << QUrl();
}

void tst_CopyJobConflicts::renameAnswerWithoutUrl()
{
    // Nothing may be made, moved or overwritten on a destination that names nothing.
    QFETCH(QString, source);
    QFETCH(bool, move);
    QFETCH(QUrl, newUrl);
    QVERIFY(makeFile(under(m_src, QStringLiteral("file")), "new"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("f/x")), "x"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("file")), "old"));
    QVERIFY(QDir().mkpath(under(m_dest, QStringLiteral("f"))));
    // Taken from the common root, so the later comparison covers the source as well as the
    // destination; a file lost by a failed move would show.
    const QStringList before = tree(m_root);
    const QUrl src = fileUrl(under(m_src, source));
    CopyJob *job = move ? Vesk::move(src, fileUrl(m_dest), HideProgress) : Vesk::copy(src, fileUrl(m_dest), HideProgress);
    QList<Question> asked;
    QCOMPARE(run(job, new ScriptedAskUser({{AnswerRename, newUrl}}, &asked)).error, int(ERR_MALFORMED_URL));
    QCOMPARE(tree(m_root), before);
    // The listing holds only names, so an overwritten file would pass it; the contents settle
    // that.
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("file"))), QByteArray("old"));
}

// For each answer the table gives both sides after the move. The source is empty just where the
// file really went over, so "cancel" and "skip" still list it there.
void tst_CopyJobConflicts::movedSourceConflicts_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("src");
    QTest::addColumn<QStringList>("dest");
    QTest::addColumn<QByteArray>("a");

    QTest::newRow("cancel") << Answer{AnswerCancel} << int(ERR_USER_CANCELED) << QStringList{"a.txt"} << QStringList{"a.txt"} << QByteArray("old");
    QTest::newRow("skip") << Answer{AnswerSkip} << 0 << QStringList{"a.txt"} << QStringList{"a.txt"} << QByteArray("old");
    QTest::newRow("overwrite") << Answer{AnswerOverwrite} << 0 << QStringList() << QStringList{"a.txt"} << QByteArray("new");
    QTest::newRow("rename") << Answer{AnswerRename, QUrl(QStringLiteral("other.txt"))} << 0 << QStringList() << QStringList{"a.txt", "other.txt"} << QByteArray("old");
    QTest::newRow("auto rename") << Answer{AnswerAutoRename} << 0 << QStringList() << QStringList{"a (1).txt", "a.txt"} << QByteArray("old");
    // With 1400000000 at the destination and 1500000000 at the source the existing file is the
    // older one, so the move replaces it.
    QTest::newRow("overwrite when older") << Answer{AnswerOverwriteWhenOlder} << 0 << QStringList() << QStringList{"a.txt"} << QByteArray("new");
}

void tst_CopyJobConflicts::movedSourceConflicts()
{
    // A move on one file system renames the source; an existing name
    // there is asked about before anything else happens.
    QFETCH(Answer, answer);
    QFETCH(int, error);
    QFETCH(QStringList, src);
    QFETCH(QStringList, dest);
    QFETCH(QByteArray, a);
    if (!answer.newUrl.isEmpty()) {
        answer.newUrl = fileUrl(under(m_dest, answer.newUrl.path()));
    }
    QVERIFY(makeFile(under(m_src, QStringLiteral("a.txt")), "new", 1500000000));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("a.txt")), "old", 1400000000));
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({answer}, &asked);
    const Outcome outcome = run(Vesk::move(fileUrl(under(m_src, QStringLiteral("a.txt"))), fileUrl(m_dest), HideProgress), handler);
    QCOMPARE(outcome.error, error);
    QCOMPARE(tree(m_src), src);
    QCOMPARE(tree(m_dest), dest);
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("a.txt"))), a);
    // Two names at the destination mean that the file arrived under a new one. Its place follows
    // from the sorting: "other.txt" comes after "a.txt" (index 1), but "a (1).txt" comes before it
    // (index 0), as a space sorts before a dot.
    if (dest.size() == 2) {
        QCOMPARE(contentsOf(under(m_dest, dest.at(answer.result == AnswerRename ? 1 : 0))), QByteArray("new"));
        QCOMPARE(outcome.renamed.size(), 1);
    }
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().quiet);
    QCOMPARE(asked.first().caption, QStringLiteral("File Already Exists"));
    // One source, so no Skip and no "multiple", just as for a copied single file.
    QCOMPARE(asked.first().options, int(RenameDialog_OfferOverwrite));
    QCOMPARE(asked.first().sizeSrc, quint64(3));
    QCOMPARE(asked.first().mtimeDest.toSecsSinceEpoch(), qint64(1400000000));
}

// Two files that cannot be read and one that can. The expected list holds just "c", so a failed
// copy must not leave an empty or partial "a" or "b" behind.
void tst_CopyJobConflicts::copyErrors_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("skip each") << QList<Answer>{{AnswerSkip}, {AnswerSkip}} << 0 << 2 << QStringList{"c"};
    QTest::newRow("skip all") << QList<Answer>{{AnswerAutoSkip}} << 0 << 1 << QStringList{"c"};
    QTest::newRow("retry, then skip") << QList<Answer>{{AnswerRetry}, {AnswerSkip}, {AnswerSkip}} << 0 << 3 << QStringList{"c"};
    // Cancelling at the first error keeps the readable "c" from being copied too.
    QTest::newRow("cancel") << QList<Answer>{{AnswerCancel}} << int(ERR_USER_CANCELED) << 1 << QStringList();
}

void tst_CopyJobConflicts::copyErrors()
{
    // Unreadable files cannot be copied; root reads them all, so the case
    // runs as an ordinary user.
    if (VeskTest::runsAsRoot()) {
        QByteArray output;
        QVERIFY2(VeskTest::passesUnprivileged(QTest::currentTestFunction(), QTest::currentDataTag(), &output), output.constData());
        return;
    }
    QFETCH(QList<Answer>, answers);
    QFETCH(int, error);
    QFETCH(int, questions);
    QFETCH(QStringList, expected);
    QVERIFY(makeFile(under(m_src, QStringLiteral("a")), "a"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("b")), "b"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("c")), "c"));
    // Taken away after writing, as a file without any permission could not be filled by an
    // ordinary user. Deleting it later still works, since that depends on the rights of the
    // folder.
    QVERIFY(::chmod(QFile::encodeName(under(m_src, QStringLiteral("a"))).constData(), 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(under(m_src, QStringLiteral("b"))).constData(), 0) == 0);
    QList<Question> asked;
    auto *handler = new ScriptedAskUser(answers, &asked);
    const QList<QUrl> sources{fileUrl(under(m_src, QStringLiteral("a"))), fileUrl(under(m_src, QStringLiteral("b"))), fileUrl(under(m_src, QStringLiteral("c")))};
    QCOMPARE(run(Vesk::copy(sources, fileUrl(m_dest), HideProgress), handler).error, error);
    QCOMPARE(asked.size(), questions);
    // A copy error goes to the skip question, not to the rename one, and its options hold the
    // "multiple" flag because three sources were given.
    QVERIFY(!asked.first().rename);
    QVERIFY(asked.first().quiet);
    QCOMPARE(asked.first().options, int(SkipDialog_MultipleItems));
    QVERIFY2(asked.first().text.contains(under(m_src, QStringLiteral("a"))), qPrintable(asked.first().text));
    QCOMPARE(tree(m_dest), expected);
}

void tst_CopyJobConflicts::twoJobsOneHandler()
{
    // Both jobs wait on one handler, which answers the later asker first:
    // each job acts on its own answer only.
    QVERIFY(makeFile(under(m_src, QStringLiteral("one")), "new one"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("two")), "new two"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("one")), "old one"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("two")), "old two"));
    QList<Question> asked;
    auto *holder = new Holder;
    auto *delegate = new ZJobUiDelegate;
    holder->setUiDelegate(delegate);
    // Both answers stand in one script: the job that asks first takes Skip, the other Overwrite,
    // no matter which is answered first.
    auto *handler = new ScriptedAskUser({{AnswerSkip}, {AnswerOverwrite}}, &asked, delegate);
    // Has to be set before a job asks, or the first one would be answered alone and the two would
    // not wait at the same time.
    handler->holdUntil = 2;
    CopyJob *first = Vesk::copy(fileUrl(under(m_src, QStringLiteral("one"))), fileUrl(m_dest), HideProgress);
    CopyJob *second = Vesk::copy(fileUrl(under(m_src, QStringLiteral("two"))), fileUrl(m_dest), HideProgress);
    // -1 means "not finished yet", which the wait below tests; 0 is the wanted result.
    int errors[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        CopyJob *job = i == 0 ? first : second;
        // The job gives up its own delegate, so the handler can be found only through the parent
        // set on the next line.
        job->setUiDelegate(nullptr);
        job->setParent(holder);
        QObject::connect(job, &ZJob::result, [&errors, i](ZJob *done) {
            errors[i] = done->error();
        });
    }
    // The jobs are not run through exec(): the first one gets no answer until the second has
    // asked, so both must go on in the same event loop, which this wait keeps turning. The limit
    // of 20 seconds ends a case in which one never finishes.
    QTRY_VERIFY_WITH_TIMEOUT(errors[0] != -1 && errors[1] != -1, 20000);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(errors[0], 0);
    QCOMPARE(errors[1], 0);
    // The first asker got Skip, the second Overwrite.
    const bool firstAskedFirst = asked.first().dest.fileName() == QLatin1String("one");
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("one"))), firstAskedFirst ? QByteArray("old one") : QByteArray("new one"));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("two"))), firstAskedFirst ? QByteArray("new two") : QByteArray("old two"));
    // Deleted by hand because the holder is not run; its delegate and the handler were made for it
    // and are not used after this.
    delete holder;
}

void tst_CopyJobConflicts::handlerGoneWhileAsking()
{
    // A handler that goes without answering counts as none: the job ends
    // with the conflict's error instead of waiting for ever.
    QList<Question> asked;
    QVERIFY(makeFile(under(m_src, QStringLiteral("file")), "new"));
    QVERIFY(makeFile(under(m_dest, QStringLiteral("file")), "old"));
    // Gone deletes the handler on the turn on which an answer was due, while the job is waiting.
    const Outcome outcome = run(Vesk::copy(fileUrl(under(m_src, QStringLiteral("file"))), fileUrl(m_dest), HideProgress), new ScriptedAskUser({{ScriptedAskUser::Gone}}, &asked));
    QCOMPARE(outcome.error, int(ERR_FILE_ALREADY_EXISTS));
    // The error text is the bare path of the existing destination file, not a sentence.
    QCOMPARE(outcome.errorText, under(m_dest, QStringLiteral("file")));
    QCOMPARE(contentsOf(under(m_dest, QStringLiteral("file"))), QByteArray("old"));
}

void tst_CopyJobConflicts::fatNames_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("expected");

    // Each refused character becomes one underscore: "a:b" turns into "a_b" and "c?*d", with two
    // of them in a row, into "c__d". The one answer covers both names; "plain" needs no question.
    QTest::newRow("replace all") << QList<Answer>{{AnswerReplaceAll}} << 0 << 1 << QStringList{"a_b", "c__d", "plain"};
    // Replace holds for "a:b" alone, so "c?*d" is asked about again and skipped.
    QTest::newRow("replace, then skip") << QList<Answer>{{AnswerReplace}, {AnswerSkip}} << 0 << 2 << QStringList{"a_b", "plain"};
    QTest::newRow("skip all") << QList<Answer>{{AnswerAutoSkip}} << 0 << 1 << QStringList{"plain"};
    // On a file system that is not really FAT, a Retry shows that the
    // item goes to the worker unchanged.
    QTest::newRow("retry starts it unchanged") << QList<Answer>{{AnswerRetry}, {AnswerAutoSkip}} << 0 << 2 << QStringList{"a:b", "plain"};
    QTest::newRow("cancel") << QList<Answer>{{AnswerCancel}} << int(ERR_USER_CANCELED) << 1 << QStringList();
}

void tst_CopyJobConflicts::fatNames()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, error);
    QFETCH(int, questions);
    QFETCH(QStringList, expected);
    QVERIFY(makeFile(under(m_src, QStringLiteral("a:b")), "ab"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("c?*d")), "cd"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("plain")), "p"));
    // Only paths below the destination are taken for FAT, and only by the code that asks for the
    // type; the disk itself still accepts these names. It must be set before the job runs.
    ZFileSystemTypePrivate::setTypeBelow(m_dest, ZFileSystemType::Fat);
    QList<Question> asked;
    auto *handler = new ScriptedAskUser(answers, &asked);
    const QList<QUrl> sources{fileUrl(under(m_src, QStringLiteral("a:b"))), fileUrl(under(m_src, QStringLiteral("c?*d"))), fileUrl(under(m_src, QStringLiteral("plain")))};
    QCOMPARE(run(Vesk::copy(sources, fileUrl(m_dest), HideProgress), handler).error, error);
    QCOMPARE(asked.size(), questions);
    QVERIFY(!asked.first().rename);
    QVERIFY(asked.first().quiet);
    QCOMPARE(asked.first().options, int(SkipDialog_ReplaceInvalidChars | SkipDialog_MultipleItems));
    // The message has to name the destination path with the refused name, not the replaced one.
    QVERIFY2(asked.first().text.startsWith(QStringLiteral("Could not create \"%1\"").arg(under(m_dest, QStringLiteral("a:b")))), qPrintable(asked.first().text));
    QVERIFY(asked.first().text.contains(QStringLiteral("(FAT)")));
    QVERIFY(asked.first().text.contains(QStringLiteral("<>:\"/\\|?*")));
    QCOMPARE(tree(m_dest), expected);
}

// A single folder is copied whose name is refused, while "inside" and "deeper/more" have names
// that are allowed. One answer must be enough for the whole tree.
void tst_CopyJobConflicts::fatFolderNameCarriesBelow()
{
    // The folder's new name holds what was listed below it too, instead of
    // those items going to a folder that the file system refuses.
    QVERIFY(makeFile(under(m_src, QStringLiteral("f?lder/inside")), "in"));
    QVERIFY(makeFile(under(m_src, QStringLiteral("f?lder/deeper/more")), "more"));
    ZFileSystemTypePrivate::setTypeBelow(m_dest, ZFileSystemType::Ntfs);
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({{AnswerReplace}}, &asked);
    const Outcome outcome = run(Vesk::copy(fileUrl(under(m_src, QStringLiteral("f?lder"))), fileUrl(m_dest), HideProgress), handler);
    QCOMPARE(outcome.error, 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().options, int(SkipDialog_ReplaceInvalidChars | SkipDialog_MultipleItems));
    QVERIFY(asked.first().text.contains(QStringLiteral("in folder names")));
    // The inner parentheses keep the commas of the list from being read as further arguments of
    // the macro.
    QCOMPARE(tree(m_dest), (QStringList{"f_lder/", "f_lder/deeper/", "f_lder/deeper/more", "f_lder/inside"}));
    // The folder is reported once; the items below it moved along without a signal of their own.
    QCOMPARE(outcome.renamed, QStringList{"f?lder -> f_lder"});
}

void tst_CopyJobConflicts::fatSymlinks()
{
    // exFAT takes no symbolic links: asked once without Retry; Skip All
    // skips the later links silently, and the files go on.
    QVERIFY(makeFile(under(m_src, QStringLiteral("t/file")), "f"));
    // The target is relative to the link, so both links lead to "t/file" and would be valid in the
    // copied folder too.
    QVERIFY(QFile::link(QStringLiteral("file"), under(m_src, QStringLiteral("t/link1"))));
    QVERIFY(QFile::link(QStringLiteral("file"), under(m_src, QStringLiteral("t/link2"))));
    ZFileSystemTypePrivate::setTypeBelow(m_dest, ZFileSystemType::Exfat);
    QList<Question> asked;
    auto *handler = new ScriptedAskUser({{AnswerAutoSkip}}, &asked);
    QCOMPARE(run(Vesk::copy(fileUrl(under(m_src, QStringLiteral("t"))), fileUrl(m_dest), HideProgress), handler).error, 0);
    QCOMPARE(asked.size(), 1);
    // Only the two options that matter are masked out, one that must be set and one that must not;
    // the others are left open.
    QCOMPARE(asked.first().options & int(SkipDialog_HideRetry), int(SkipDialog_HideRetry));
    QCOMPARE(asked.first().options & int(SkipDialog_ReplaceInvalidChars), 0);
    // The expected start ends at "t/link", without number or closing quote, because the order in
    // which the folder is listed does not say whether link1 or link2 comes first.
    QVERIFY2(asked.first().text.startsWith(QStringLiteral("Could not create symlink \"%1").arg(under(m_dest, QStringLiteral("t/link")))), qPrintable(asked.first().text));
    QVERIFY(asked.first().text.contains(QStringLiteral("(ExFAT) doesn't support symlinks.")));
    QCOMPARE(tree(m_dest), (QStringList{"t/", "t/file"}));
}

// Needs no display: a core application is enough for the event loop on which the jobs and the
// handler's timers run.
QTEST_GUILESS_MAIN(tst_CopyJobConflicts)

#include "tst_copyjobconflicts.moc"
