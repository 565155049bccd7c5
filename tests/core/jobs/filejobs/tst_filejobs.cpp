/*
 * Runs jobs for single file operations inside a temporary folder and compares their outcome with
 * what is then on disk. Each data row carries a function that makes the job, the expected error
 * code and text, and a function that inspects the folder afterwards; one test body executes them
 * all. The folder is rebuilt before each row, so rows may change or destroy its files without
 * affecting the next. Two further tests look at the workers behind the jobs: one reads their
 * process ids from the scheduler's idle pool, the other runs a chain of renames in which each job
 * needs the result of the one before.
 */
#include "mkdirjob.h"
#include "scheduler_p.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "slave.h"
#include "veskerror.h"
#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace Vesk;

namespace
{
using JobMaker = std::function<SimpleJob *(const QString &dir)>;
using Check = std::function<bool(const QString &dir)>;

QUrl fileUrl(const QString &dir, const QString &name)
{
    return QUrl::fromLocalFile(dir + QLatin1Char('/') + name);
}

bool exists(const QString &dir, const QString &name)
{
    // QFileInfo::exists() follows links and reports false for a dangling one, so the second test
    // is what makes a broken link count as present.
    return QFileInfo(dir + QLatin1Char('/') + name).exists() || QFileInfo(dir + QLatin1Char('/') + name).isSymLink();
}

QByteArray contents(const QString &dir, const QString &name)
{
    QFile file(dir + QLatin1Char('/') + name);
    // A file that can't be opened reads as empty, just like an empty one. Checks therefore compare
    // with the non-empty texts written by init().
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// QTest stores column values by their metatype, so both function types must be declared, and at
// global scope, before addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(JobMaker)
Q_DECLARE_METATYPE(Check)

/**
 * The jobs of the simple commands on real files. The same suite runs twice:
 * with the "file" worker on a thread, and (FILEJOBS_WORKER_PROCESS) with
 * worker threads switched off, in veskslave5 processes.
 */
class tst_FileJobs : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run: init() deletes and recreates it under the same path.
    QTemporaryDir m_dir;

    QString dir() const
    {
        return m_dir.path();
    }

private Q_SLOTS:
    void init();
    void jobs_data();
    void jobs();
    void workerKind();
    void oneWorkerServesManyJobs();
};

// QTest calls this before each test function and again before each data row, so a c.txt left by
// "rename" is gone when the next row starts.
void tst_FileJobs::init()
{
    QVERIFY(m_dir.isValid());
    QDir(dir()).removeRecursively();
    QVERIFY(QDir().mkpath(dir()));
    QVERIFY(VeskTest::writeFile(dir() + QLatin1String("/a.txt"), "alpha"));
    QVERIFY(VeskTest::writeFile(dir() + QLatin1String("/b.txt"), "beta"));
    QVERIFY(QDir(dir()).mkdir(QStringLiteral("folder")));
    // The file inside keeps "full" from being empty, which "rmdir a full folder" depends on.
    QVERIFY(VeskTest::writeFile(dir() + QLatin1String("/full/inside"), "x"));
}

// Rows only store functions; these run later in jobs(), after init() has prepared the folder, and
// get its path as argument. Values must be streamed in column order and with the exact column
// type, hence the int(), JobMaker() and Check() wrappers.
void tst_FileJobs::jobs_data()
{
    QTest::addColumn<JobMaker>("make");
    QTest::addColumn<int>("error");
    // The error text relative to the temporary folder; "%1" stands for it.
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<Check>("check");

    QTest::newRow("rename") << JobMaker([](const QString &d) { return Vesk::rename(fileUrl(d, "a.txt"), fileUrl(d, "c.txt")); }) << 0 << QString()
                            << Check([](const QString &d) { return !exists(d, "a.txt") && contents(d, "c.txt") == "alpha"; });
    // Without Overwrite the job must fail and leave both files with their old contents.
    QTest::newRow("rename onto a file") << JobMaker([](const QString &d) { return Vesk::rename(fileUrl(d, "a.txt"), fileUrl(d, "b.txt")); })
                                        << int(ERR_FILE_ALREADY_EXISTS) << "A file named %1/b.txt already exists."
                                        << Check([](const QString &d) { return contents(d, "a.txt") == "alpha" && contents(d, "b.txt") == "beta"; });
    QTest::newRow("rename overwriting") << JobMaker([](const QString &d) { return Vesk::rename(fileUrl(d, "a.txt"), fileUrl(d, "b.txt"), Overwrite); })
                                        << 0 << QString() << Check([](const QString &d) { return !exists(d, "a.txt") && contents(d, "b.txt") == "alpha"; });
    QTest::newRow("rename a missing file") << JobMaker([](const QString &d) { return Vesk::rename(fileUrl(d, "none"), fileUrl(d, "c.txt")); })
                                           << int(ERR_DOES_NOT_EXIST) << "The file or folder %1/none does not exist."
                                           << Check([](const QString &d) { return !exists(d, "c.txt"); });
    QTest::newRow("file_delete") << JobMaker([](const QString &d) { return file_delete(fileUrl(d, "a.txt")); }) << 0 << QString()
                                 << Check([](const QString &d) { return !exists(d, "a.txt") && exists(d, "b.txt"); });
    // A failed delete of a missing name leaves nothing to inspect, so the error code and text are
    // the whole test.
    QTest::newRow("file_delete a missing file") << JobMaker([](const QString &d) { return file_delete(fileUrl(d, "none")); })
                                                << int(ERR_DOES_NOT_EXIST) << "The file or folder %1/none does not exist."
                                                << Check([](const QString &) { return true; });
    QTest::newRow("rmdir") << JobMaker([](const QString &d) { return rmdir(fileUrl(d, "folder")); }) << 0 << QString()
                           << Check([](const QString &d) { return !exists(d, "folder"); });
    // The surviving inner file shows that rmdir doesn't delete recursively.
    QTest::newRow("rmdir a full folder") << JobMaker([](const QString &d) { return rmdir(fileUrl(d, "full")); }) << int(ERR_CANNOT_REMOVE_FOLDER)
                                         << "Could not remove folder %1/full." << Check([](const QString &d) { return exists(d, "full/inside"); });
    QTest::newRow("mkdir") << JobMaker([](const QString &d) { return Vesk::mkdir(fileUrl(d, "new"), 0700); }) << 0 << QString()
                           << Check([](const QString &d) {
                                  const QFileInfo info(d + "/new");
                                  // The comparison is exact, so a group or other bit would fail
                                  // it. The User flags describe the user running the test, who
                                  // owns the new folder, and so mirror the Owner flags.
                                  return info.isDir() && info.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
                              });
    QTest::newRow("mkdir over a folder") << JobMaker([](const QString &d) { return Vesk::mkdir(fileUrl(d, "folder")); })
                                         << int(ERR_FOLDER_ALREADY_EXISTS) << "A folder named %1/folder already exists."
                                         << Check([](const QString &d) { return QFileInfo(d + "/folder").isDir(); });
    // The error names the missing parent "no", not the requested "no/such", and the check makes
    // sure the parent wasn't created along the way.
    QTest::newRow("mkdir without parent") << JobMaker([](const QString &d) { return Vesk::mkdir(fileUrl(d, "no/such")); }) << int(ERR_DOES_NOT_EXIST)
                                          << "The file or folder %1/no does not exist." << Check([](const QString &d) { return !exists(d, "no"); });
    // The relative target is resolved from the link's own folder, so reading "link" yields the
    // text of a.txt.
    QTest::newRow("symlink") << JobMaker([](const QString &d) { return Vesk::symlink(QStringLiteral("a.txt"), fileUrl(d, "link")); }) << 0 << QString()
                             << Check([](const QString &d) {
                                    const QFileInfo info(d + "/link");
                                    return info.isSymLink() && contents(d, "link") == "alpha";
                                });
    QTest::newRow("symlink onto a file") << JobMaker([](const QString &d) { return Vesk::symlink(QStringLiteral("a.txt"), fileUrl(d, "b.txt")); })
                                         << int(ERR_FILE_ALREADY_EXISTS) << "A file named %1/b.txt already exists."
                                         << Check([](const QString &d) { return !QFileInfo(d + "/b.txt").isSymLink(); });
    // Reading through b.txt now gives "alpha" instead of its former "beta", as the link has
    // replaced the file.
    QTest::newRow("symlink overwriting") << JobMaker([](const QString &d) { return Vesk::symlink(QStringLiteral("a.txt"), fileUrl(d, "b.txt"), Overwrite); })
                                         << 0 << QString() << Check([](const QString &d) { return QFileInfo(d + "/b.txt").isSymLink() && contents(d, "b.txt") == "alpha"; });
    QTest::newRow("chmod") << JobMaker([](const QString &d) { return Vesk::chmod(fileUrl(d, "a.txt"), 0604); }) << 0 << QString()
                           << Check([](const QString &d) {
                                  // Mode 0604 means read and write for the owner, nothing for the
                                  // group and read for others.
                                  return QFileInfo(d + "/a.txt").permissions()
                                      == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadOther);
                              });
    QTest::newRow("chmod a missing file") << JobMaker([](const QString &d) { return Vesk::chmod(fileUrl(d, "none"), 0600); }) << int(ERR_DOES_NOT_EXIST)
                                          << "The file or folder %1/none does not exist." << Check([](const QString &) { return true; });
}

void tst_FileJobs::jobs()
{
    QFETCH(JobMaker, make);
    QFETCH(int, error);
    QFETCH(QString, errorString);
    QFETCH(Check, check);

    SimpleJob *job = make(dir());
    // The job has to outlive exec() because its error and text are read afterwards; the test
    // deletes it itself.
    job->setAutoDelete(false);
    // The spy must be connected before exec(), or it would miss the signal. One result is expected
    // on failure as well as on success.
    QSignalSpy results(job, &ZJob::result);
    QCOMPARE(job->exec(), error == 0);
    QCOMPARE(results.size(), 1);
    QCOMPARE(job->error(), error);
    if (error) {
        // Puts the real folder path in place of %1, giving for example "<folder>/none" in the
        // message. Rows expecting success skip this comparison.
        QCOMPARE(job->errorString(), errorString.arg(dir()));
    }
    delete job;
    QVERIFY(check(dir()));
}

void tst_FileJobs::workerKind()
{
    SimpleJob *job = Vesk::chmod(fileUrl(dir(), "a.txt"), 0600);
    job->setAutoDelete(false);
    QVERIFY(job->exec());
    delete job;
    // The worker that served it waits in the idle pool.
    ProtoQueue *queue = SchedulerPrivate::self()->existingProtoQ(QStringLiteral("file"));
    QVERIFY(queue);
    const QList<Slave *> idle = queue->m_slaveKeeper.allSlaves();
    // With an empty list the loop below would pass without having checked a single worker.
    QVERIFY(!idle.isEmpty());
    for (Slave *worker : idle) {
#ifdef FILEJOBS_WORKER_PROCESS
        QVERIFY(worker->slave_pid() > 0);
#else
        // A worker on a thread has no process of its own and reports 0.
        QCOMPARE(worker->slave_pid(), qint64(0));
#endif
    }
}

void tst_FileJobs::oneWorkerServesManyJobs()
{
    // Back and forth, each job after the one before: the idle worker is
    // taken every time.
    for (int i = 0; i < 20; ++i) {
        // Even rounds move a.txt to "moved", odd rounds move it back: i = 0 goes forth, i = 19
        // returns. The number of rounds must stay even for the final check on a.txt to hold.
        const bool forth = i % 2 == 0;
        SimpleJob *job = Vesk::rename(fileUrl(dir(), forth ? "a.txt" : "moved"), fileUrl(dir(), forth ? "moved" : "a.txt"), HideProgress);
        job->setAutoDelete(false);
        QVERIFY2(job->exec(), qPrintable(job->errorString()));
        delete job;
    }
    QCOMPARE(contents(dir(), "a.txt"), QByteArray("alpha"));
}

VESK_TEST_MAIN(tst_FileJobs)

#include "tst_filejobs.moc"
