// The clipboard after real moves, copies, renames and deletions on the
// "file" worker: moved URLs are replaced by where the job put them,
// deleted ones removed, failures change nothing.

#include "clipboardupdater_p.h"
#include "copyjob.h"
#include "deletejob.h"
#include "filecopyjob.h"
#include "simplejob.h"
#include "vesktest.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Vesk;

namespace
{
// The value picks which of three calls moves() makes. Each of them has to bring its own
// ClipboardUpdater, so a new way of moving needs a value here, a case in moves() and a row in
// moves_data().
enum class Move { Into, As, FileMove };
}
// QTest keeps column values in a QVariant, so addColumn<Move>() and QFETCH need the type declared.
// The macro has to stand at global scope, outside the namespace.
Q_DECLARE_METATYPE(Move)

class tst_ClipboardUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // QtTest runs this before every data row, not just once per function, so each row gets its own
    // empty folders "a" and "b" and a cleared clipboard.
    void init();
    void moves_data();
    void moves();
    void moveOfAnotherFile();
    void firstOccurrenceOnly();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void deletions_data();
    void deletions();
    void overwrite();
    void renames();

private:
    // The result depends on m_root, which changes with each row. The _data functions run before
    // init() and therefore store only relative names such as "a/x"; the test functions turn them
    // into URLs.
    QUrl url(const QString &name) const
    {
        return QUrl::fromLocalFile(m_root + QLatin1Char('/') + name);
    }
    bool makeFile(const QString &name, const QByteArray &contents = QByteArrayLiteral("x"))
    {
        // moves() asks for "a/tree/inner" without making "a/tree" first, so it relies on
        // writeFile() to create missing parent folders.
        return VeskTest::writeFile(m_root + QLatin1Char('/') + name, contents);
    }
    bool makeFolder(const QString &name)
    {
        return QDir().mkpath(m_root + QLatin1Char('/') + name);
    }

    // Holds the folders of all rows and removes them when the test object is destroyed.
    QTemporaryDir m_dir;
    // The current row's folder, with no slash at the end, which is why each helper puts one before
    // the name.
    QString m_root;
};

static void setClipboardUrls(const QList<QUrl> &urls)
{
    // Allocated with new and never deleted here, because setMimeData() hands the object over to
    // the clipboard.
    auto *data = new QMimeData;
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
}

static QList<QUrl> clipboardUrls()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // No data and data without URLs both give an empty list. A test that has to tell them apart,
    // such as deletions(), must ask for mimeData() itself.
    return data ? data->urls() : QList<QUrl>();
}

void tst_ClipboardUpdater::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Loading the library gave every job a way to reach the clipboard.
    QVERIFY(defaultJobUiDelegateExtension());
}

void tst_ClipboardUpdater::init()
{
    // Static, so the count runs on across all rows and functions: the first row works in "1", the
    // next in "2". A file left by an earlier row can then never force a rename in a later one.
    static int count = 0;
    m_root = m_dir.path() + QLatin1Char('/') + QString::number(++count);
    QVERIFY(makeFolder(QStringLiteral("a")));
    QVERIFY(makeFolder(QStringLiteral("b")));
    QGuiApplication::clipboard()->clear();
}

void tst_ClipboardUpdater::moves_data()
{
    QTest::addColumn<Move>("how");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("autoRename");
    // Where the item must be afterwards, relative to m_root. It equals "dest" only when that names
    // the item itself rather than the folder to put it in.
    QTest::addColumn<QString>("landed");

    QTest::newRow("into a folder URL with a slash") << Move::Into << "a/x" << "b/" << false << "b/x";
    QTest::newRow("a folder into a folder") << Move::Into << "a/tree" << "b" << false << "b/tree";
    // "b/new" does not exist, so it is taken as the new name of the item and not as a folder to
    // move into: the result is "b/new", not "b/new/x".
    QTest::newRow("onto a missing path") << Move::Into << "a/x" << "b/new" << false << "b/new";
    QTest::newRow("moveAs") << Move::As << "a/x" << "b/y" << false << "b/y";
    // moves() creates "b/x" beforehand for this row. The moved file therefore lands as "b/x (1)",
    // and the clipboard must show that name rather than the one asked for.
    QTest::newRow("renamed beside an existing item") << Move::Into << "a/x" << "b" << true << "b/x (1)";
    QTest::newRow("file_move") << Move::FileMove << "a/x" << "b/z" << false << "b/z";
}

void tst_ClipboardUpdater::moves()
{
    QFETCH(Move, how);
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(bool, autoRename);
    QFETCH(QString, landed);

    QVERIFY(makeFile(QStringLiteral("a/x"), "moved"));
    QVERIFY(makeFile(QStringLiteral("a/tree/inner")));
    QVERIFY(makeFile(QStringLiteral("a/other")));
    if (autoRename) {
        QVERIFY(makeFile(QStringLiteral("b/x"), "already there"));
    }
    const QUrl src = url(source);
    // The moved URL stands between two others, so the final comparison also proves that its
    // position is kept and its neighbours are untouched. "a/unrelated" is never created: for the
    // clipboard it is just a URL.
    setClipboardUrls({url(QStringLiteral("a/other")), src, url(QStringLiteral("a/unrelated"))});

    Vesk::Job *job = nullptr;
    const QUrl destUrl = url(dest);
    switch (how) {
    case Move::Into: {
        CopyJob *copyJob = Vesk::move(src, destUrl, HideProgress);
        copyJob->setAutoRename(autoRename);
        job = copyJob;
        break;
    }
    case Move::As:
        job = Vesk::moveAs(src, destUrl, HideProgress);
        break;
    case Move::FileMove:
        job = Vesk::file_move(src, destUrl, -1, HideProgress);
        break;
    }
    // Looked up before exec(), since the job deletes itself after its result. Nothing in this test
    // creates an updater, so it must have come with the job.
    QVERIFY(job->findChild<ClipboardUpdater *>());
    QVERIFY2(job->exec(), qPrintable(job->errorString()));

    QVERIFY2(QFileInfo::exists(m_root + QLatin1Char('/') + landed), qPrintable(landed));
    QCOMPARE(clipboardUrls(), (QList<QUrl>{url(QStringLiteral("a/other")), url(landed), url(QStringLiteral("a/unrelated"))}));
}

void tst_ClipboardUpdater::moveOfAnotherFile()
{
    QVERIFY(makeFile(QStringLiteral("a/x")));
    setClipboardUrls({url(QStringLiteral("a/other"))});
    // The pointer is kept, not the contents. Writing equal URLs back would install a new object
    // and fail the comparison below, although the list would look the same.
    const QMimeData *before = QGuiApplication::clipboard()->mimeData();
    // Created after the clipboard is filled, so that this test's own change is not counted.
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);

    CopyJob *job = Vesk::move(url(QStringLiteral("a/x")), url(QStringLiteral("b")), HideProgress);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));

    QCOMPARE(changes.count(), 0);
    QCOMPARE(QGuiApplication::clipboard()->mimeData(), before);
}

void tst_ClipboardUpdater::firstOccurrenceOnly()
{
    // A copy runs no rename of its own, so only the updater touches the
    // clipboard here.
    QVERIFY(makeFile(QStringLiteral("a/x")));
    const QUrl src = url(QStringLiteral("a/x"));
    setClipboardUrls({src, src});
    CopyJob *job = Vesk::copy(src, url(QStringLiteral("b")), HideProgress);
    // Added by hand because the test needs one on a copy, and before exec() so that it is there
    // while the job runs.
    new ClipboardUpdater(job, JobUiDelegateExtension::UpdateContent);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    // From [a/x, a/x] only the first entry becomes b/x. The second still names the source, which a
    // copy leaves in place.
    QCOMPARE(clipboardUrls(), (QList<QUrl>{url(QStringLiteral("b/x")), src}));
}

void tst_ClipboardUpdater::failuresChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("move of a missing file") << "move";
    QTest::newRow("delete of a missing file") << "delete";
    QTest::newRow("killed move") << "killed move";
    QTest::newRow("killed delete") << "killed delete";
}

void tst_ClipboardUpdater::failuresChangeNothing()
{
    QFETCH(QString, kind);
    QVERIFY(makeFile(QStringLiteral("a/x")));
    const QUrl missing = url(QStringLiteral("a/missing"));
    const QUrl present = url(QStringLiteral("a/x"));
    // Both URLs are on the clipboard in every row, so a wrong replacement or removal shows
    // whichever of the two the job works on.
    setClipboardUrls({missing, present});
    const QMimeData *before = QGuiApplication::clipboard()->mimeData();
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);

    Vesk::Job *job = nullptr;
    if (kind == QLatin1String("move")) {
        job = Vesk::move(missing, url(QStringLiteral("b")), HideProgress);
    } else if (kind == QLatin1String("delete")) {
        job = Vesk::del(missing, HideProgress);
    } else if (kind == QLatin1String("killed move")) {
        job = Vesk::move(present, url(QStringLiteral("b")), HideProgress);
    } else {
        // Only "killed delete" is left for this branch. A new kind would end up here too unless it
        // gets a branch of its own.
        job = Vesk::del(present, HideProgress);
    }
    // The job deletes itself after its result: keep what it said.
    int results = 0;
    int error = 0;
    // Connected before kill(), so that a result delivered during that call is counted as well.
    connect(job, &ZJob::result, this, [&results, &error](ZJob *finished) {
        ++results;
        error = finished->error();
    });
    if (kind.startsWith(QLatin1String("killed"))) {
        // Killed before the event loop has run again, so the job is stopped before it can report
        // success. EmitResult makes it report a result all the same, which the wait below depends
        // on.
        QVERIFY(job->kill(ZJob::EmitResult));
    }
    // There is no exec() here: the wait runs the event loop, in which the jobs that were not
    // killed do their work and fail.
    QTRY_COMPARE(results, 1);
    QVERIFY(error);

    QCOMPARE(changes.count(), 0);
    QCOMPARE(QGuiApplication::clipboard()->mimeData(), before);
}

void tst_ClipboardUpdater::deletions_data()
{
    // True runs file_delete() on the first name alone, so such a row should list a single file.
    // False passes the whole list to del().
    QTest::addColumn<bool>("simpleJob");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("clipboard");
    QTest::addColumn<QStringList>("left");

    // Unlike a move, which replaces one entry, a deletion removes all equal ones: x, keep, y, x
    // without x and y leaves just keep.
    QTest::newRow("del: every occurrence goes") << false << QStringList{"a/x", "a/y"} << QStringList{"a/x", "a/keep", "a/y", "a/x"} << QStringList{"a/keep"};
    QTest::newRow("del: the only file") << false << QStringList{"a/x"} << QStringList{"a/x"} << QStringList{};
    QTest::newRow("file_delete: twice on the clipboard") << true << QStringList{"a/x"} << QStringList{"a/x", "a/keep", "a/x"} << QStringList{"a/keep"};
}

void tst_ClipboardUpdater::deletions()
{
    QFETCH(bool, simpleJob);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, clipboard);
    QFETCH(QStringList, left);

    QList<QUrl> urls;
    for (const QString &name : qAsConst(deleted)) {
        QVERIFY(makeFile(name));
        urls.append(url(name));
    }
    QList<QUrl> before;
    for (const QString &name : qAsConst(clipboard)) {
        before.append(url(name));
    }
    setClipboardUrls(before);

    // The two calls return different job classes, and the conditional operator needs a common
    // type. Casting one side to the base class lets the other convert to it.
    Vesk::Job *job = simpleJob ? static_cast<Vesk::Job *>(Vesk::file_delete(urls.first(), HideProgress)) : Vesk::del(urls, HideProgress);
    QVERIFY(job->findChild<ClipboardUpdater *>());
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QVERIFY(!QFileInfo::exists(urls.first().toLocalFile()));

    QList<QUrl> expected;
    for (const QString &name : qAsConst(left)) {
        expected.append(url(name));
    }
    // Even with nothing left the clipboard holds (empty) data, not the deleted file.
    QVERIFY(QGuiApplication::clipboard()->mimeData());
    QCOMPARE(clipboardUrls(), expected);
}

void tst_ClipboardUpdater::overwrite()
{
    QVERIFY(makeFile(QStringLiteral("a/x"), "copied"));
    QVERIFY(makeFile(QStringLiteral("a/y")));
    QVERIFY(makeFile(QStringLiteral("b/x"), "already there"));
    // Starting from plain text shows that OverwriteContent needs no matching URL on the clipboard:
    // it puts its own list there whatever was present.
    QGuiApplication::clipboard()->setText(QStringLiteral("whatever was there"));

    // Several sources, one of them renamed beside an existing item: the
    // clipboard gets the copies in the order of the sources.
    CopyJob *job = Vesk::copy({url(QStringLiteral("a/x")), url(QStringLiteral("a/y"))}, url(QStringLiteral("b")), HideProgress);
    job->setAutoRename(true);
    new ClipboardUpdater(job, JobUiDelegateExtension::OverwriteContent);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(clipboardUrls(), (QList<QUrl>{url(QStringLiteral("b/x (1)")), url(QStringLiteral("b/y"))}));
    // Only the difference is checked, not an empty text, because QMimeData may offer its URLs as
    // text.
    QVERIFY(QGuiApplication::clipboard()->text() != QLatin1String("whatever was there"));

    FileCopyJob *fileJob = Vesk::file_copy(url(QStringLiteral("a/y")), url(QStringLiteral("b/z")), -1, HideProgress);
    // The two URLs of the previous job are still on the clipboard. Getting b/z alone shows that
    // the list is replaced and not extended.
    new ClipboardUpdater(fileJob, JobUiDelegateExtension::OverwriteContent);
    QVERIFY2(fileJob->exec(), qPrintable(fileJob->errorString()));
    QCOMPARE(clipboardUrls(), QList<QUrl>{url(QStringLiteral("b/z"))});

    // A job of another kind is not followed.
    setClipboardUrls({url(QStringLiteral("a/y"))});
    // The updater that file_delete() brings along has nothing to remove, as b/z is not on the
    // clipboard. The list could therefore change only through the one added below.
    SimpleJob *other = Vesk::file_delete(url(QStringLiteral("b/z")), HideProgress);
    new ClipboardUpdater(other, JobUiDelegateExtension::OverwriteContent);
    QVERIFY2(other->exec(), qPrintable(other->errorString()));
    QCOMPARE(clipboardUrls(), QList<QUrl>{url(QStringLiteral("a/y"))});
}

void tst_ClipboardUpdater::renames()
{
    QVERIFY(makeFile(QStringLiteral("a/x")));
    const QUrl src = url(QStringLiteral("a/x"));
    const QUrl dest = url(QStringLiteral("a/renamed"));
    setClipboardUrls({src, url(QStringLiteral("a/keep")), src});

    SimpleJob *job = Vesk::rename(src, dest, HideProgress);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    // Of the two equal entries only the first follows the rename: [x, keep, x] becomes [renamed,
    // keep, x].
    QCOMPARE(clipboardUrls(), (QList<QUrl>{dest, url(QStringLiteral("a/keep")), src}));

    // A URL that is not there, or a clipboard without URLs, stays as it is.
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    ClipboardUpdater::update(url(QStringLiteral("a/elsewhere")), dest);
    // This call is itself the one change counted below. The update before it must have added none,
    // and the one after it must leave the count at 1, although the text spells exactly the URL
    // being replaced.
    QGuiApplication::clipboard()->setText(src.toString());
    QCOMPARE(changes.count(), 1);
    ClipboardUpdater::update(src, dest);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), src.toString());
}

VESK_TEST_MAIN_IMPL(tst_ClipboardUpdater, QGuiApplication)

#include "tst_clipboardupdater.moc"
