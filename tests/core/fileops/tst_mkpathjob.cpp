/*
 * Runs mkpath jobs in two settings and compares what they report with what they did. The
 * components rows give the job a scripted worker whose mkdir answers come from rules, so both the
 * signals and the commands sent can be checked. The local rows work in a real temporary folder and
 * look at the disk afterwards. Both tests turn automatic deletion off, wait for the result, read
 * error, amounts and signals from the job, and then delete it by hand.
 */
#include "scriptedjobfixture.h"

#include "mkpathjob.h"
#include "veskerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Keeps the path of the URL in each signal's first argument, in order of emission, so that
// scripted and file URLs both compare with plain strings.
QStringList pathsOf(const QSignalSpy &spy)
{
    QStringList paths;
    for (const QList<QVariant> &arguments : spy) {
        paths.append(arguments.at(0).toUrl().path());
    }
    return paths;
}
}

/**
 * Making paths: which components cost a mkdir (scripted worker, every
 * command seen), and local paths through the "file" worker.
 */
class tst_MkpathJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void components_data();
    void components();
    void local_data();
    void local();
};

void tst_MkpathJob::init()
{
    // QtTest calls init() before each data row, so every row starts from the same URL rules.
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_MkpathJob::components_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("basePath");
    // mkdir commands that fail, as "path=code".
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QStringList>("mkdirs");
    // Paths expected from directoryCreated. A folder that turned out to exist already is among
    // them; one whose mkdir failed with another error is not.
    QTest::addColumn<QStringList>("created");
    // Folders the job announces. This can exceed the mkdirs sent when the job stops early, as in
    // the last row: 3 announced, 2 sent, 1 created.
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("error");

    QTest::newRow("no base") << "/a/b" << QString() << QStringList() << QStringList{"/a", "/a/b"} << QStringList{"/a", "/a/b"} << 2 << 0;
    // "/a" is shared with the base and gets no mkdir, which leaves "b" and "c": two commands and a
    // total of 2.
    QTest::newRow("below the base") << "/a/b/c" << "/a" << QStringList() << QStringList{"/a/b", "/a/b/c"} << QStringList{"/a/b", "/a/b/c"} << 2 << 0;
    // The trailing slash of the base makes no difference. Nothing is left to make, so the job
    // succeeds without sending a command.
    QTest::newRow("the base itself") << "/a/b" << "/a/b/" << QStringList() << QStringList() << QStringList() << 0 << 0;
    // The shared part ends at the first difference, even where later
    // components match again.
    QTest::newRow("diverging from the base") << "/a/b/c" << "/a/x/c" << QStringList() << QStringList{"/a/b", "/a/b/c"} << QStringList{"/a/b", "/a/b/c"}
                                             << 2 << 0;
    // "A" and "a" already differ at the first component, so nothing is shared and both levels are
    // made.
    QTest::newRow("case matters") << "/A/b" << "/a/b" << QStringList() << QStringList{"/A", "/A/b"} << QStringList{"/A", "/A/b"} << 2 << 0;
    QTest::newRow("empty components") << "/a//b/" << QString() << QStringList() << QStringList{"/a", "/a/b"} << QStringList{"/a", "/a/b"} << 2 << 0;
    QTest::newRow("an existing folder counts as made")
        << "/a/b" << QString() << QStringList{QStringLiteral("/a=%1").arg(ERR_FOLDER_ALREADY_EXISTS)} << QStringList{"/a", "/a/b"}
        << QStringList{"/a", "/a/b"} << 2 << 0;
    // The folders made so far stay.
    QTest::newRow("another error stops")
        << "/a/b/c" << QString() << QStringList{QStringLiteral("/a/b=%1").arg(ERR_FILE_ALREADY_EXISTS)} << QStringList{"/a", "/a/b"} << QStringList{"/a"}
        << 3 << int(ERR_FILE_ALREADY_EXISTS);
}

void tst_MkpathJob::components()
{
    QFETCH(QString, path);
    QFETCH(QString, basePath);
    QFETCH(QStringList, failures);
    QFETCH(QStringList, mkdirs);
    QFETCH(QStringList, created);
    QFETCH(int, total);
    QFETCH(int, error);

    ScriptedJobRun run;
    QJsonArray rules;
    // An entry splits at "=" into path and error code, so a path in this table must not contain
    // "=" itself.
    for (const QString &failure : failures) {
        const QStringList parts = failure.split(QLatin1Char('='));
        QJsonObject rule = SW::failingRule(QStringLiteral("mkdir"), parts.at(1).toInt(), parts.at(0));
        rule.insert(QStringLiteral("path"), parts.at(0));
        rules.append(rule);
    }
    // Appended after the failing rules, so that those stay ahead of this one, which names no path
    // and answers the remaining mkdirs.
    rules.append(SW::rule(QStringLiteral("mkdir")));
    QVERIFY(run.write(rules));

    MkpathJob *job = Vesk::mkpath(scriptedUrl(path), basePath.isNull() ? QUrl() : scriptedUrl(basePath), HideProgress);
    // Error, amounts and percentage are read after the job has finished, so it must not delete
    // itself at that point.
    job->setAutoDelete(false);
    run.attach(job);
    QSignalSpy made(job, &MkpathJob::directoryCreated);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    QCOMPARE(pathsOf(made), created);
    // The total counts the folders to make; the processed amount those asked for.
    QCOMPARE(job->totalAmount(ZJob::Directories), qulonglong(total));
    // A mkdir that failed counts as processed too: when "/a/b" fails below "/a", the amount is 2
    // although only one folder was created.
    QCOMPARE(job->processedAmount(ZJob::Directories), qulonglong(mkdirs.size()));
    // A run that stopped early or had nothing to make is not held to 100 percent.
    if (!error && total) {
        QCOMPARE(job->percent(), 100ul);
    }
    delete job;
    // Compares the commands the worker received, in order, so an extra, missing or swapped mkdir
    // fails the row even if the signals look right.
    QCOMPARE(run.paths(QStringLiteral("mkdir")), mkdirs);
    // Each mkdir asks for the worker's default permissions.
    const QList<QJsonObject> commands = run.commands(QStringLiteral("mkdir"));
    for (const QJsonObject &command : commands) {
        QCOMPARE(command.value(QLatin1String("permissions")).toInt(), -1);
    }
}

void tst_MkpathJob::local_data()
{
    // Entries ending in "/" are made as folders, the rest as files, all relative to the temporary
    // folder.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<int>("error");

    // Existing leading folders are skipped without a worker: the total
    // counts only the missing ones.
    QTest::newRow("partly there") << QStringList{"a/"} << "a/b/c" << QStringList{"a/b", "a/b/c"} << 0;
    QTest::newRow("all there") << QStringList{"a/b/"} << "a/b" << QStringList() << 0;
    // A file in the way is where creating starts, and the worker's
    // answer is the job's.
    QTest::newRow("a file in the way") << QStringList{"a/file"} << "a/file/b" << QStringList() << int(ERR_FILE_ALREADY_EXISTS);
    QTest::newRow("double slashes") << QStringList() << "x//y" << QStringList{"x", "x/y"} << 0;
}

void tst_MkpathJob::local()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, target);
    QFETCH(QStringList, created);
    QFETCH(int, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    for (const QString &item : existing) {
        if (item.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + item));
        } else {
            QVERIFY(VeskTest::writeFile(root + QLatin1Char('/') + item, "x"));
        }
    }

    MkpathJob *job = Vesk::mkpath(QUrl::fromLocalFile(root + QLatin1Char('/') + target), QUrl(), HideProgress);
    job->setAutoDelete(false);
    QSignalSpy made(job, &MkpathJob::directoryCreated);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    // The table holds relative names because the temporary folder differs from run to run; they
    // become full paths here.
    QStringList expected;
    for (const QString &name : created) {
        expected.append(QDir::cleanPath(root + QLatin1Char('/') + name));
    }
    QCOMPARE(pathsOf(made), expected);
    // After an error the list of created folders says nothing about the total: for "a/file/b" it
    // is empty although there was something to make.
    if (!error) {
        QCOMPARE(job->totalAmount(ZJob::Directories), qulonglong(created.size()));
        QVERIFY(QFileInfo(root + QLatin1Char('/') + target).isDir());
    }
    delete job;
}

VESK_TEST_MAIN(tst_MkpathJob)

#include "tst_mkpathjob.moc"
