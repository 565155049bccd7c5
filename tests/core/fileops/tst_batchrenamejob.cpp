// Batch renames on real files through the "file" worker: the names made
// from a pattern, names that must be refused, and a name that exists.

#include "batchrenamejob.h"
#include "jobuidelegateextension.h"
#include "silentaskuser.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zjobuidelegate.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Vesk;

namespace
{
// Answers every rename question with AutoRename, on a later turn.
class AutoRenamer : public VeskTest::SilentAskUser
{
public:
    void askUserRename(ZJob *job,
                       const QString &,
                       const QUrl &,
                       const QUrl &,
                       RenameDialog_Options,
                       quint64,
                       quint64,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &,
                       const QDateTime &) override
    {
        ++questions;
        // With the handler as context object the pending answer is dropped if the handler is
        // destroyed first.
        QTimer::singleShot(0, this, [this, job]() {
            // The URL stays empty because the handler proposes no name of its own. The job goes
            // back with the answer to tell whose question it settles.
            Q_EMIT askUserRenameResult(answer, QUrl(), job);
        });
    }
    int questions = 0;
    RenameDialog_Result answer = AnswerAutoRename;
};
}

class tst_BatchRenameJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void names_data();
    void names();
    void conflict_data();
    void conflict();

private:
    QList<QUrl> makeFiles(const QStringList &names);
    QTemporaryDir m_dir;
    QString m_folder;
};

// Runs before each data row, and the static counter gives each its own folder: "1", "2" and so on.
// The rows reuse names such as "a.txt" and compare whole listings, so leftovers would break them.
void tst_BatchRenameJob::init()
{
    static int count = 0;
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path() + QLatin1Char('/') + QString::number(++count);
    QVERIFY(QDir().mkpath(m_folder));
}

// Writes each file's own name into it, so that after a rename the content still tells which file
// it was. An empty list means that a file could not be written.
QList<QUrl> tst_BatchRenameJob::makeFiles(const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names) {
        const QString path = m_folder + QLatin1Char('/') + name;
        if (!VeskTest::writeFile(path, name.toUtf8())) {
            return {};
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

void tst_BatchRenameJob::names_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("pattern");
    // The number the first file gets; each further file counts one up.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("error");
    // The new names in the order of the files; those not renamed keep theirs.
    QTest::addColumn<QStringList>("expected");

    // The run's length is the least number of digits: "###" turns 1 into "001".
    QTest::newRow("padded") << QStringList{"a.jpg", "b.png"} << "Photo ###" << 1 << 0 << QStringList{"Photo 001.jpg", "Photo 002.png"};
    // A single placeholder starting at 9 gives 9, 10 and 11, so a number may outgrow its run.
    QTest::newRow("numbers are never cut") << QStringList{"a.txt", "b.png", "c.jpg"} << "Photo #" << 9 << 0 << QStringList{"Photo 9.txt", "Photo 10.png", "Photo 11.jpg"};
    // With two runs no place for the number is clear, so the pattern stays as it is. Different
    // extensions already keep the names apart; in the next row they are shared, and the number is
    // appended to avoid a clash.
    QTest::newRow("two runs, extensions differ") << QStringList{"x.txt", "y.png"} << "#a#" << 1 << 0 << QStringList{"#a#.txt", "#a#.png"};
    QTest::newRow("two runs, extensions shared") << QStringList{"x.txt", "y.txt"} << "#a#" << 1 << 0 << QStringList{"#a#1.txt", "#a#2.txt"};
    // Both parts of ".tar.gz" survive, and a file without an extension gets none, yet still uses
    // up a number.
    QTest::newRow("compound suffix") << QStringList{"backup.tar.gz", "notes"} << "Saved #" << 1 << 0 << QStringList{"Saved 1.tar.gz", "Saved 2"};
    // A slash would name a folder "1", so the fraction slash U+2044 takes its place.
    QTest::newRow("slash is no folder") << QStringList{"a.txt"} << "1/2 #" << 1 << 0 << QStringList{QStringLiteral("1\u20442 1.txt")};
    QTest::newRow("other placeholder") << QStringList{"a.txt", "b.txt"} << "file-@@" << 7 << 0 << QStringList{"file-07.txt", "file-08.txt"};
    // "plain" has no extension, so the new name would be exactly the empty pattern, and in the
    // next rows "." or "..", none of which can name a file.
    QTest::newRow("empty name") << QStringList{"plain"} << "" << 1 << int(ERR_MALFORMED_URL) << QStringList{"plain"};
    QTest::newRow("dot") << QStringList{"plain"} << "." << 1 << int(ERR_MALFORMED_URL) << QStringList{"plain"};
    QTest::newRow("dot dot") << QStringList{"plain", "other"} << ".." << 1 << int(ERR_MALFORMED_URL) << QStringList{"plain", "other"};
    QTest::newRow("dot dot through a placeholder run") << QStringList{"a.txt", "plain"} << "#" << 1 << 0 << QStringList{"1.txt", "2"};
}

void tst_BatchRenameJob::names()
{
    QFETCH(QStringList, files);
    QFETCH(QString, pattern);
    QFETCH(int, index);
    QFETCH(int, error);
    QFETCH(QStringList, expected);
    const QList<QUrl> urls = makeFiles(files);
    QCOMPARE(urls.size(), files.size());
    // Only a pattern with "@" switches the placeholder; all other rows use "#".
    const QChar placeholder = pattern.contains(QLatin1Char('@')) ? QLatin1Char('@') : QLatin1Char('#');
    BatchRenameJob *job = Vesk::batchRename(urls, pattern, index, placeholder, HideProgress);
    QSignalSpy renamed(job, &BatchRenameJob::fileRenamed);
    QCOMPARE(job->exec() ? 0 : job->error(), error);
    // Hidden files are listed too, so a stray dot file would show. Both lists are sorted because
    // the rows follow the order of the files, while as text "Photo 10.png" comes before "Photo
    // 9.txt".
    QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    QStringList sortedExpected = expected;
    names.sort();
    sortedExpected.sort();
    QCOMPARE(names, sortedExpected);
    if (!error) {
        // One signal per file, in the order given, with the old URL first and the new one second.
        QCOMPARE(renamed.count(), files.size());
        for (int i = 0; i < renamed.count(); ++i) {
            QCOMPARE(renamed.at(i).at(0).toUrl(), urls.at(i));
            QCOMPARE(renamed.at(i).at(1).toUrl().fileName(), expected.at(i));
        }
        // The contents went with the names.
        for (int i = 0; i < files.size(); ++i) {
            QFile file(m_folder + QLatin1Char('/') + expected.at(i));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), files.at(i).toUtf8());
        }
    } else {
        // A refused name must stop the batch before the first file is renamed.
        QCOMPARE(renamed.count(), 0);
    }
}

void tst_BatchRenameJob::conflict_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("expected");
    // The new names in the order they were reported, while the column before holds the folder's
    // listing by name. That is why the "auto rename" row has the same two names in opposite order.
    QTest::addColumn<QStringList>("reported");

    // The answer 0 is only a filler here, as no handler is made to give it. The conflict ends the
    // job with an error and "b.txt" keeps its name.
    QTest::newRow("no handler") << false << 0 << int(ERR_FILE_ALREADY_EXISTS) << QStringList{"b.txt", "same.txt"} << QStringList{"same.txt"};
    QTest::newRow("auto rename") << true << int(AnswerAutoRename) << 0 << QStringList{"same (1).txt", "same.txt"} << QStringList{"same.txt", "same (1).txt"};
    // Skipping leaves the same files as having no handler, but the job counts as a success.
    QTest::newRow("skip") << true << int(AnswerSkip) << 0 << QStringList{"b.txt", "same.txt"} << QStringList{"same.txt"};
}

void tst_BatchRenameJob::conflict()
{
    // Without a placeholder both files want one name: the second move
    // meets the first's result. The first rename stays done.
    QFETCH(bool, withHandler);
    QFETCH(int, answer);
    QFETCH(int, error);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, reported);
    const QList<QUrl> urls = makeFiles({"a.txt", "b.txt"});
    BatchRenameJob *job = Vesk::batchRename(urls, QStringLiteral("same"), 1, QLatin1Char('#'), HideProgress);
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    // The handler becomes a child of the delegate and is deleted with it. Without one the job
    // still has a delegate, just nobody in it to ask.
    if (withHandler) {
        auto *handler = new AutoRenamer;
        handler->answer = RenameDialog_Result(answer);
        handler->setParent(delegate);
    }
    QSignalSpy renamed(job, &BatchRenameJob::fileRenamed);
    QCOMPARE(job->exec() ? 0 : job->error(), error);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files, QDir::Name), expected);
    QStringList names;
    for (const QList<QVariant> &signal : qAsConst(renamed)) {
        names.append(signal.at(1).toUrl().fileName());
    }
    // Where each file landed; a skipped file is not reported as renamed.
    QCOMPARE(names, reported);
}

QTEST_GUILESS_MAIN(tst_BatchRenameJob)

#include "tst_batchrenamejob.moc"
