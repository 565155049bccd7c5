/*
 * Checks how the size job adds up folders. Some tests build real trees in temporary folders and
 * compare with sizes read by lstat(); others feed made-up listings to a scripted worker, for inode
 * numbers or sizes a disk would hardly supply. In most tests run() drives a job to its result,
 * copies the counters into a Totals and deletes the job, so that plain values are left to compare.
 */
#include "directorysizejob.h"
#include "scriptedworker.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zfileitem.h"
#include "zfileitemlist.h"

#include "zjob.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// The defaults mark a job that gave no result: -1 is no success, so comparing the error with 0
// fails when run() times out.
struct Totals {
    int results = 0;
    int error = -1;
    filesize_t size = 0;
    filesize_t files = 0;
    filesize_t subdirs = 0;
};

Totals run(DirectorySizeJob *job)
{
    Totals totals;
    // The job has to outlive its result, as its counters are read afterwards; in return run()
    // deletes it on both ways out.
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    if (!results.wait(20000)) {
        delete job;
        return totals;
    }
    // A second result signal would turn up in these rounds and be seen in the count.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    totals.results = results.count();
    totals.error = job->error();
    totals.size = job->totalSize();
    totals.files = job->totalFiles();
    totals.subdirs = job->totalSubdirs();
    delete job;
    return totals;
}

/** The size a folder's own entry reports, as the file worker reads it. */
filesize_t ownSize(const QString &path)
{
    // lstat() describes a link itself instead of its target. The size of a folder entry differs
    // between file systems, so the tests ask for it instead of fixing a number.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? filesize_t(st.st_size) : 0;
}

QJsonObject entry(const QString &name, const QString &type, const QJsonObject &more = QJsonObject())
{
    // The extra fields go in first, so the name and type given here win over equal keys in them.
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("type"), type);
    return result;
}

// The scheme sends the job to the scripted worker instead of the local file one.
QUrl scriptedUrl(const QString &path)
{
    QUrl url;
    url.setScheme(SW::protocol());
    url.setPath(path);
    return url;
}
}

class tst_DirectorySizeJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hardLinksCountOnce();
    void linksAreNeitherFollowedNorSized();
    void items();
    void emptyItemList();
    void failingListing_data();
    void failingListing();
    void scriptedEntries_data();
    void scriptedEntries();

private:
    QTemporaryDir m_dir;
    QString m_scriptPath;
    QString m_logPath;
};

void tst_DirectorySizeJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_scriptPath = m_dir.filePath(QStringLiteral("script.json"));
    m_logPath = m_dir.filePath(QStringLiteral("log.jsonl"));
    // The worker finds its script and log through the environment, so both are set before a
    // scripted job starts; scriptedEntries() rewrites the script for each data row.
    qputenv(SW::ScriptVariable, QFile::encodeName(m_scriptPath));
    qputenv(SW::LogVariable, QFile::encodeName(m_logPath));
}

void tst_DirectorySizeJob::hardLinksCountOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("a")), QByteArray(1000, 'x')));
    // A second name for the same inode: two entries of 1000 bytes are listed, and one of them
    // counts.
    QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("a"))).constData(), QFile::encodeName(dir.filePath(QStringLiteral("b"))).constData()), 0);

    const Totals totals = run(Vesk::directorySize(QUrl::fromLocalFile(dir.path())));
    QCOMPARE(totals.results, 1);
    QCOMPARE(totals.error, 0);
    // The folder's own entry adds its size; the folder itself is not counted.
    QCOMPARE(totals.size, 1000 + ownSize(dir.path()));
    QCOMPARE(totals.files, filesize_t(1));
    QCOMPARE(totals.subdirs, filesize_t(0));
}

void tst_DirectorySizeJob::linksAreNeitherFollowedNorSized()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(VeskTest::writeFile(root + QStringLiteral("/f"), QByteArray(10, 'f')));
    QVERIFY(VeskTest::writeFile(root + QStringLiteral("/sub/g"), QByteArray(5, 'g')));
    // A big file outside, reached only through links.
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // Following either link would add 100000 bytes, which the exact total below would show.
    QVERIFY(VeskTest::writeFile(outside.filePath(QStringLiteral("big")), QByteArray(100000, 'b')));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("big")), root + QStringLiteral("/to-file")));
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/to-folder")));
    QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling")));

    const Totals totals = run(Vesk::directorySize(QUrl::fromLocalFile(root)));
    QCOMPARE(totals.error, 0);
    // Both real folders add their own entry; the three links add nothing, not even the few bytes a
    // link itself takes up.
    QCOMPARE(totals.size, 10 + 5 + ownSize(root) + ownSize(root + QStringLiteral("/sub")));
    // f, g and the links to a file and to nothing; the link to a folder is
    // described as one.
    QCOMPARE(totals.files, filesize_t(4));
    // These are "sub" and the link to a folder; the root is not counted.
    QCOMPARE(totals.subdirs, filesize_t(2));
}

void tst_DirectorySizeJob::items()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(VeskTest::writeFile(root + QStringLiteral("/file"), QByteArray(7, 'x')));
    QVERIFY(VeskTest::writeFile(root + QStringLiteral("/folder/inner"), QByteArray(30, 'y')));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/folder/deeper")));
    QVERIFY(QFile::link(root + QStringLiteral("/file"), root + QStringLiteral("/link")));

    ZFileItemList list;
    // The list mixes three kinds of item, and the indexes checked below rely on this order.
    for (const QString &name : {QStringLiteral("file"), QStringLiteral("link"), QStringLiteral("folder")}) {
        ZFileItem item(QUrl::fromLocalFile(root + QLatin1Char('/') + name));
        QVERIFY(item.isLocalFile());
        list.append(item);
    }
    QVERIFY(list.at(1).isLink());
    QVERIFY(list.at(2).isDir());

    const Totals totals = run(Vesk::directorySize(list));
    QCOMPARE(totals.results, 1);
    QCOMPARE(totals.error, 0);
    // The link counts as a file without size; the folder adds its own
    // size and what is inside.
    QCOMPARE(totals.size, 7 + 30 + ownSize(root + QStringLiteral("/folder")) + ownSize(root + QStringLiteral("/folder/deeper")));
    // These are "file", "link" and the "inner" found while listing "folder".
    QCOMPARE(totals.files, filesize_t(3));
    // "deeper" counts, while "folder" does not: an item that is listed is treated like the root in
    // the URL form.
    QCOMPARE(totals.subdirs, filesize_t(1));
}

void tst_DirectorySizeJob::emptyItemList()
{
    DirectorySizeJob *job = Vesk::directorySize(ZFileItemList());
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    // With nothing to list, the job still reports later and not from within directorySize(), so
    // the spy is connected in time; one pass of the event loop is enough.
    QCoreApplication::processEvents();
    QCOMPARE(results.count(), 1);
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->totalSize(), filesize_t(0));
    QCOMPARE(job->totalFiles(), filesize_t(0));
    QCOMPARE(job->totalSubdirs(), filesize_t(0));
    delete job;
}

void tst_DirectorySizeJob::failingListing_data()
{
    QTest::addColumn<bool>("missingFirst");
    QTest::addColumn<int>("error");

    // Only the last listing's error reaches the result.
    QTest::newRow("missing folder first") << true << 0;
    QTest::newRow("missing folder last") << false << int(ERR_DOES_NOT_EXIST);
}

void tst_DirectorySizeJob::failingListing()
{
    QFETCH(bool, missingFirst);
    QFETCH(int, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("here/file")), QByteArray(3, 'x')));
    const ZFileItem here(QUrl::fromLocalFile(dir.filePath(QStringLiteral("here"))));
    // An item known as a folder that is gone by the time it is listed.
    const ZFileItem gone(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))), QString(), S_IFDIR);
    // The same two folders are used in both orders, so the order alone decides the expected error.
    const ZFileItemList list = missingFirst ? ZFileItemList{gone, here} : ZFileItemList{here, gone};

    const Totals totals = run(Vesk::directorySize(list));
    QCOMPARE(totals.results, 1);
    QCOMPARE(totals.error, error);
    // The missing folder adds nothing and does not stop the job: the other one is counted in full
    // in both orders.
    QCOMPARE(totals.size, 3 + ownSize(dir.filePath(QStringLiteral("here"))));
    QCOMPARE(totals.files, filesize_t(1));

    // The URL form fails with its listing's error.
    const Totals single = run(Vesk::directorySize(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone")))));
    QCOMPARE(single.error, int(ERR_DOES_NOT_EXIST));
}

void tst_DirectorySizeJob::scriptedEntries_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<filesize_t>("size");
    QTest::addColumn<filesize_t>("files");
    QTest::addColumn<filesize_t>("subdirs");

    const auto at = [](qint64 device, qint64 inode, qint64 size) {
        return QJsonObject{{QStringLiteral("deviceId"), device}, {QStringLiteral("inode"), inode}, {QStringLiteral("size"), size}};
    };
    // This is 2^32, so adding it leaves the low 32 bits unchanged: high + 5 cut to 32 bits would
    // be 5 again. The sizes in the first row are powers of two, so the total tells which entries
    // were added: 1 + 2 + 4 + 8 = 15, while "again" repeats the device and inode of "b" and its 16
    // is missing.
    const qint64 high = qint64(1) << 32;

    // Numbers that agree in their low 32 bits are still other files.
    QTest::newRow("inodes above 2^32") << QJsonArray{entry(QStringLiteral("a"), QStringLiteral("file"), at(7, 5, 1)),
                                                     entry(QStringLiteral("b"), QStringLiteral("file"), at(7, high + 5, 2)),
                                                     entry(QStringLiteral("c"), QStringLiteral("file"), at(high + 7, 5, 4)),
                                                     entry(QStringLiteral("d"), QStringLiteral("file"), at(7, 2 * high + 5, 8)),
                                                     entry(QStringLiteral("again"), QStringLiteral("file"), at(7, high + 5, 16))}
                                       << filesize_t(15) << filesize_t(4) << filesize_t(0);
    // The repeated pair 3 and 9 is skipped for folders too: 100 is added once and one subfolder is
    // counted.
    QTest::newRow("hard link of a folder entry") << QJsonArray{entry(QStringLiteral("x"), QStringLiteral("dir"), at(3, 9, 100)),
                                                               entry(QStringLiteral("y"), QStringLiteral("dir"), at(3, 9, 100))}
                                                 << filesize_t(100) << filesize_t(0) << filesize_t(1);
    // Without a device id nothing is taken for a hard link; links never are.
    QJsonObject linkAt = at(7, 5, 50);
    linkAt.insert(QStringLiteral("linkDest"), QStringLiteral("a"));
    // The sum is 1 + 2 + 4 = 7: the links' 50 is not added, though both count as files. "p" and
    // "q" share inode 5 on device 0 and are both counted, giving 5 files.
    QTest::newRow("no device, links") << QJsonArray{entry(QStringLiteral("a"), QStringLiteral("file"), at(7, 5, 1)),
                                                    entry(QStringLiteral("l"), QStringLiteral("link"), linkAt),
                                                    entry(QStringLiteral("l2"), QStringLiteral("link"), linkAt),
                                                    entry(QStringLiteral("p"), QStringLiteral("file"), at(0, 5, 2)),
                                                    entry(QStringLiteral("q"), QStringLiteral("file"), at(0, 5, 4))}
                                      << filesize_t(7) << filesize_t(5) << filesize_t(0);
    // "." adds its size without being counted; ".." adds nothing.
    QTest::newRow("dot entries") << QJsonArray{entry(QStringLiteral("."), QStringLiteral("dir"), at(7, 1, 4096)),
                                               entry(QStringLiteral(".."), QStringLiteral("dir"), at(7, 2, 999)),
                                               entry(QStringLiteral("f"), QStringLiteral("file"), at(7, 3, 1))}
                                 << filesize_t(4097) << filesize_t(1) << filesize_t(0);
    // A size below zero adds nothing, yet the file still counts.
    QTest::newRow("negative size") << QJsonArray{entry(QStringLiteral("f"), QStringLiteral("file"), at(7, 3, -5))} << filesize_t(0) << filesize_t(1)
                                   << filesize_t(0);
}

void tst_DirectorySizeJob::scriptedEntries()
{
    QFETCH(QJsonArray, entries);
    QFETCH(filesize_t, size);
    QFETCH(filesize_t, files);
    QFETCH(filesize_t, subdirs);

    // Folders in these listings have no listing of their own: their
    // listing fails, which a recursive listing does not count as its own.
    QFile::remove(m_logPath);
    // The log was removed first so that the commands read at the end belong to this row alone. The
    // rule gets its path in the next step, to tie these entries to "/top" and not to the
    // subfolders in them.
    QJsonObject listing = SW::rule(QStringLiteral("listDir"), {SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}})});
    listing.insert(QStringLiteral("path"), QStringLiteral("/top"));
    QVERIFY(SW::writeScript(m_scriptPath, {listing, SW::failingRule(QStringLiteral("listDir"), ERR_CANNOT_ENTER_FOLDER, QStringLiteral("sub"))}));

    const Totals totals = run(Vesk::directorySize(scriptedUrl(QStringLiteral("/top"))));
    QCOMPARE(totals.results, 1);
    QCOMPARE(totals.error, 0);
    QCOMPARE(totals.size, size);
    QCOMPARE(totals.files, files);
    QCOMPARE(totals.subdirs, subdirs);

    // The listing asks for link targets and inode numbers, in both forms.
    QList<QJsonObject> sent = SW::commands(SW::readLog(m_logPath));
    // Commands other than listDir are dropped, so the first one left is the listing of "/top".
    sent.erase(std::remove_if(sent.begin(), sent.end(), [](const QJsonObject &line) {
        return line.value(QLatin1String("command")).toString() != QLatin1String("listDir");
    }), sent.end());
    // constFirst() may not be called on an empty list.
    QVERIFY(!sent.isEmpty());
    const QJsonObject metaData = sent.constFirst().value(QLatin1String("metaData")).toObject();
    QCOMPARE(metaData.value(QLatin1String("details")).toString(), QStringLiteral("3"));
    QCOMPARE(metaData.value(QLatin1String("statDetails")).toString(), QStringLiteral("41"));
}

VESK_TEST_MAIN(tst_DirectorySizeJob)

#include "tst_directorysizejob.moc"
