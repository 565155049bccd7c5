/*
 * Checks how FileSystemFreeSpaceJob turns a worker's metadata into a total and an available
 * figure, and which error it ends with. A table row becomes script steps for the worker, the job
 * is pointed at that script through its metadata, and the handlers record the figures and the
 * order of the two result signals. A last test asks about a real folder and a missing one, where
 * only relations between the figures can be checked.
 */
#include "scriptedjobfixture.h"

#include "filesystemfreespacejob.h"
#include "veskerror.h"

#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

class tst_FileSystemFreeSpaceJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void figures_data();
    void figures();
    void localFolder();
};

void tst_FileSystemFreeSpaceJob::figures_data()
{
    QTest::addColumn<QStringList>("metaData"); // key, value, key, value...
    QTest::addColumn<int>("workerError");
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<qulonglong>("available");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("both") << QStringList{"total", "1000", "available", "250"} << 0 << 1000ull << 250ull << 0 << QString();
    // A missing total is no error; it is reported as 0.
    QTest::newRow("no total") << QStringList{"available", "250"} << 0 << 0ull << 250ull << 0 << QString();
    // "available" decides: without it the job fails even though the worker reported success.
    QTest::newRow("nothing") << QStringList{} << 0 << 0ull << 0ull << int(ERR_UNSUPPORTED_ACTION) << QString();
    // Text that is no unsigned number counts as 0. The key is present, though, so there is no
    // error.
    QTest::newRow("not numbers") << QStringList{"total", "lots", "available", "-5"} << 0 << 0ull << 0ull << 0 << QString();
    // The first value is the largest a 64-bit unsigned number holds; a detour through a signed
    // type would spoil it.
    QTest::newRow("huge") << QStringList{"total", "18446744073709551615", "available", "18446744073709551614"} << 0 << 18446744073709551615ull
                          << 18446744073709551614ull << 0 << QString();
    // A worker error keeps its text; without "available" the code says the
    // worker cannot tell.
    QTest::newRow("worker error") << QStringList{} << int(ERR_CANNOT_STAT) << 0ull << 0ull << int(ERR_UNSUPPORTED_ACTION) << "vesktest:/d";
    QTest::newRow("worker error with figures") << QStringList{"available", "7"} << int(ERR_CANNOT_STAT) << 0ull << 7ull << int(ERR_CANNOT_STAT) << "vesktest:/d";
}

void tst_FileSystemFreeSpaceJob::figures()
{
    QFETCH(QStringList, metaData);
    QFETCH(int, workerError);
    QFETCH(qulonglong, size);
    QFETCH(qulonglong, available);
    QFETCH(int, error);
    QFETCH(QString, errorText);

    QJsonArray steps;
    // Takes the list in pairs: four entries give steps for i = 0 and i = 2, an empty list gives
    // none.
    for (int i = 0; i + 1 < metaData.size(); i += 2) {
        steps.append(SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), metaData.at(i)}, {QStringLiteral("value"), metaData.at(i + 1)}}));
    }
    steps.append(SW::step(QStringLiteral("sendMetaData")));
    ScriptedJobRun run;
    const QString command = QStringLiteral("fileSystemFreeSpace");
    QVERIFY(run.write({workerError ? SW::failingRule(command, workerError, QStringLiteral("vesktest:/d"), steps) : SW::rule(command, steps)}));

    FileSystemFreeSpaceJob *job = fileSystemFreeSpace(scriptedUrl(QStringLiteral("/d")));
    job->setAutoDelete(false);
    // Has to happen before waitForResult() runs the event loop, so that the worker learns of its
    // script in time.
    run.attach(job);
    QStringList order;
    QList<QPair<qulonglong, qulonglong>> figures;
    // The overload with three arguments carries the figures; the plain result signal of ZJob is
    // connected separately below.
    connect(job, qOverload<Job *, filesize_t, filesize_t>(&FileSystemFreeSpaceJob::result), this, [&](Job *, filesize_t total, filesize_t free) {
        order.append(QStringLiteral("figures"));
        figures.append({total, free});
    });
    connect(job, &ZJob::result, this, [&] {
        order.append(QStringLiteral("result"));
    });
    QVERIFY(VeskTest::waitForResult(job));
    // The figures must come exactly once and before the plain result, also when the job fails.
    // This check also ensures that first() below has an element.
    QCOMPARE(order, (QStringList{"figures", "result"}));
    QCOMPARE(figures.first().first, size);
    QCOMPARE(figures.first().second, available);
    QCOMPARE(job->error(), error);
    QCOMPARE(job->errorText(), errorText);
    delete job;
    // The worker was asked once, so an error does not lead to a second try.
    QCOMPARE(run.commands(command).size(), 1);
}

void tst_FileSystemFreeSpaceJob::localFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FileSystemFreeSpaceJob *job = fileSystemFreeSpace(QUrl::fromLocalFile(dir.path()));
    job->setAutoDelete(false);
    filesize_t total = 0;
    filesize_t available = 0;
    connect(job, qOverload<Job *, filesize_t, filesize_t>(&FileSystemFreeSpaceJob::result), this, [&](Job *, filesize_t t, filesize_t a) {
        total = t;
        available = a;
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    // The real numbers differ between machines, so only what holds everywhere is checked.
    QVERIFY(total > 0);
    QVERIFY(available <= total);
    delete job;

    job = fileSystemFreeSpace(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))));
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    // A path that does not exist yields no figures, and so the same code as the "nothing" row.
    QCOMPARE(job->error(), int(ERR_UNSUPPORTED_ACTION));
    QCOMPARE(job->errorText(), dir.filePath(QStringLiteral("missing")));
    delete job;
}

VESK_TEST_MAIN(tst_FileSystemFreeSpaceJob)

#include "tst_filesystemfreespacejob.moc"
