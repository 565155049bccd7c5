#include "deletejob.h"
#include "deletejob_p.h"
#include "resolvelocalurls.h"
#include "smallfilesystem.h"
#include "veskerror.h"
#include "vesktest.h"
#include "zdirwatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

using namespace Vesk;

namespace
{
bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

bool makeFile(const QString &path, const QByteArray &contents = QByteArrayLiteral("x"))
{
    return VeskTest::writeFile(path, contents);
}

int entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size();
}

QList<QUrl> urlsOf(const QString &root, const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names) {
        urls.append(QUrl::fromLocalFile(root + QLatin1Char('/') + name));
    }
    return urls;
}

/**
 * Holds the thread that emits a signal connected to answered(), at its
 * n-th emission, until release().
 */
class IOThreadGate : public QObject
{
    Q_OBJECT

public:
    explicit IOThreadGate(int at)
        : m_at(at)
    {
    }
    // A test that fails while the thread is held must not leave it held.
    ~IOThreadGate() override
    {
        if (isHolding() && !m_released) {
            release();
        }
    }

    bool isHolding() const
    {
        return m_holding.loadAcquire();
    }

    void release()
    {
        m_released = true;
        m_release.release();
    }

public Q_SLOTS:
    void answered()
    {
        if (++m_seen == m_at) {
            m_holding.storeRelease(1);
            m_release.acquire();
        }
    }

private:
    const int m_at;
    int m_seen = 0;
    bool m_released = false;
    QAtomicInt m_holding;
    QSemaphore m_release;
};

/** Sets vesk_resolve_local_urls for one test. */
class ResolveLocalUrls
{
public:
    explicit ResolveLocalUrls(bool resolve)
        : m_saved(vesk_resolve_local_urls)
    {
        vesk_resolve_local_urls = resolve;
    }
    ~ResolveLocalUrls()
    {
        vesk_resolve_local_urls = m_saved;
    }

private:
    bool m_saved;
};
}

/**
 * The delete job on real trees through the "file" worker. The same suite
 * runs twice: with the worker on a thread, and (DELETEJOB_WORKER_PROCESS)
 * with worker threads switched off, in veskslave5 processes.
 */
class tst_DeleteJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tree_data();
    void tree();
    void failedStatRemovesNothing_data();
    void failedStatRemovesNothing();
    void refusedRemoval();
    void emptyList();
    void progress();
    void watchingResumes_data();
    void watchingResumes();
    void killMidRun();
};

void tst_DeleteJob::tree_data()
{
    QTest::addColumn<bool>("resolve");
    // With local URLs resolved each source is stat'ed through the worker;
    // otherwise the job reads the file system itself.
    QTest::newRow("stat through the worker") << true;
    QTest::newRow("local classification") << false;
}

void tst_DeleteJob::tree()
{
    QFETCH(bool, resolve);
    const ResolveLocalUrls setting(resolve);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // A tree with hidden items at every level, a link to a folder outside
    // it, a loose file and a loose link beside it.
    QVERIFY(makeFile(root + QStringLiteral("/tree/.hidden")));
    QVERIFY(makeFile(root + QStringLiteral("/tree/a/b/c/deep")));
    QVERIFY(makeFile(root + QStringLiteral("/tree/a/.dot/inner")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/tree/empty")));
    QVERIFY(makeFile(root + QStringLiteral("/outside/kept"), "target"));
    QVERIFY(QFile::link(root + QStringLiteral("/outside"), root + QStringLiteral("/tree/a/link")));
    QVERIFY(makeFile(root + QStringLiteral("/loose")));
    QVERIFY(QFile::link(root + QStringLiteral("/outside"), root + QStringLiteral("/looselink")));

    DeleteJob *job = Vesk::del(urlsOf(root, {QStringLiteral("tree"), QStringLiteral("loose"), QStringLiteral("looselink")}), HideProgress);
    QCOMPARE(job->urls().size(), 3);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));

    QVERIFY(!exists(root + QStringLiteral("/tree")));
    QVERIFY(!exists(root + QStringLiteral("/loose")));
    QVERIFY(!exists(root + QStringLiteral("/looselink")));
    // Links are removed as links: what they point at stays.
    QFile kept(root + QStringLiteral("/outside/kept"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("target"));
}

void tst_DeleteJob::failedStatRemovesNothing_data()
{
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("left");

    // Every source is classified before anything is removed.
    QTest::newRow("stat through the worker") << true << int(ERR_DOES_NOT_EXIST) << QStringList{"a", "b", "d"};
    // Read from the file system, the missing source is a file whose
    // removal fails after the file before it is gone; folders come last.
    QTest::newRow("local classification") << false << int(ERR_DOES_NOT_EXIST) << QStringList{"b", "d"};
}

void tst_DeleteJob::failedStatRemovesNothing()
{
    QFETCH(bool, resolve);
    QFETCH(int, error);
    QFETCH(QStringList, left);
    const ResolveLocalUrls setting(resolve);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(makeFile(root + QStringLiteral("/a")));
    QVERIFY(makeFile(root + QStringLiteral("/b/inner")));
    QVERIFY(makeFile(root + QStringLiteral("/d")));

    DeleteJob *job = Vesk::del(urlsOf(root, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("d")}), HideProgress);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), error);
    QVERIFY2(job->errorText().contains(QStringLiteral("missing")), qPrintable(job->errorText()));
    QStringList found = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    found.sort();
    QCOMPARE(found, left);
}

void tst_DeleteJob::refusedRemoval()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(makeFile(root + QStringLiteral("/tree/first")));
    QVERIFY(makeFile(root + QStringLiteral("/tree/sub/second")));

    // Root may remove anything in a read-only folder; a folder that is a
    // mount point it cannot remove (EBUSY).
    QScopedPointer<VeskTest::SmallFileSystem> mounted;
    if (::geteuid() == 0) {
        mounted.reset(new VeskTest::SmallFileSystem(QFile::encodeName(root + QStringLiteral("/tree/sub/mounted")), 64));
        if (!mounted->isMounted()) {
            QSKIP("cannot mount a tmpfs here");
        }
        QVERIFY(makeFile(root + QStringLiteral("/tree/sub/mounted/inside")));
    } else {
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/tree/sub"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    }

    DeleteJob *job = Vesk::del(QUrl::fromLocalFile(root + QStringLiteral("/tree")), HideProgress);
    QVERIFY(!job->exec());
    QVERIFY2(job->error() == ERR_CANNOT_REMOVE_FOLDER || job->error() == ERR_CANNOT_DELETE || job->error() == ERR_ACCESS_DENIED, qPrintable(job->errorString()));
    QVERIFY(exists(root + QStringLiteral("/tree/sub")));
    if (mounted) {
        QVERIFY(exists(root + QStringLiteral("/tree/sub/mounted")));
    } else {
        QVERIFY(exists(root + QStringLiteral("/tree/sub/second")));
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/tree/sub"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

void tst_DeleteJob::emptyList()
{
    DeleteJob *job = Vesk::del(QList<QUrl>(), HideProgress);
    job->setAutoDelete(false);
    QSignalSpy result(job, &ZJob::result);
    // The result comes on the first turn of the event loop, no worker asked.
    QCoreApplication::processEvents();
    QCOMPARE(result.count(), 1);
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->totalAmount(ZJob::Files), 0ull);
    QCOMPARE(job->totalAmount(ZJob::Directories), 0ull);
    delete job;
}

void tst_DeleteJob::progress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(makeFile(root + QStringLiteral("/f1")));
    QVERIFY(makeFile(root + QStringLiteral("/f2")));
    QVERIFY(QFile::link(root + QStringLiteral("/f1"), root + QStringLiteral("/link")));
    QVERIFY(makeFile(root + QStringLiteral("/folder/inner")));

    DeleteJob *job = Vesk::del(urlsOf(root, {QStringLiteral("folder"), QStringLiteral("f1"), QStringLiteral("link"), QStringLiteral("f2")}), HideProgress);
    job->setAutoDelete(false);
    QSignalSpy deleting(job, &DeleteJob::deleting);
    QSignalSpy description(job, &ZJob::description);
    QVERIFY(job->exec());

    // Files and links count together; the folder's contents were never
    // listed, since the worker removes a folder with its contents.
    QCOMPARE(job->totalAmount(ZJob::Files), 3ull);
    QCOMPARE(job->totalAmount(ZJob::Directories), 1ull);
    QCOMPARE(job->processedAmount(ZJob::Files), 3ull);
    QCOMPARE(job->processedAmount(ZJob::Directories), 1ull);
    QCOMPARE(job->percent(), 100ul);
    // At least the report at the end of the classification.
    QVERIFY(!deleting.isEmpty());
    QCOMPARE(deleting.count(), description.count());
    QCOMPARE(description.first().at(1).toString(), QStringLiteral("Deleting"));
    QCOMPARE(entriesIn(root), 0);
    delete job;
}

void tst_DeleteJob::watchingResumes_data()
{
    QTest::addColumn<bool>("fails");

    QTest::newRow("success") << false;
    // A stat that fails ends the job after the folder's reports were
    // stopped during its classification.
    QTest::newRow("error") << true;
}

void tst_DeleteJob::watchingResumes()
{
    QFETCH(bool, fails);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString parent = dir.path() + QStringLiteral("/parent");
    const QString folder = parent + QStringLiteral("/folder");
    QVERIFY(makeFile(folder + QStringLiteral("/inner")));
    QVERIFY(makeFile(parent + QStringLiteral("/file")));

    ZDirWatch *watch = ZDirWatch::self();
    watch->addDir(parent);
    watch->addDir(folder);
    QSignalSpy dirty(watch, &ZDirWatch::dirty);

    QList<QUrl> sources{QUrl::fromLocalFile(parent + QStringLiteral("/file"))};
    if (fails) {
        sources.prepend(QUrl::fromLocalFile(folder));
        sources.append(QUrl::fromLocalFile(parent + QStringLiteral("/missing")));
    }
    DeleteJob *job = Vesk::del(sources, HideProgress);
    QCOMPARE(job->exec(), !fails);

    // Both folders report changes again.
    dirty.clear();
    QVERIFY(makeFile(parent + QStringLiteral("/new")));
    QTRY_VERIFY(dirty.contains(QVariantList{parent}));
    if (fails) {
        QVERIFY(makeFile(folder + QStringLiteral("/new")));
        QTRY_VERIFY(dirty.contains(QVariantList{folder}));
    }
    watch->removeDir(folder);
    watch->removeDir(parent);
}

void tst_DeleteJob::killMidRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const int count = 200;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(QStringLiteral("f%1").arg(i));
        QVERIFY(makeFile(root + QLatin1Char('/') + names.last()));
    }
    const ResolveLocalUrls setting(false);
    QPointer<DeleteJob> job = Vesk::del(urlsOf(root, names), HideProgress);
    QSignalSpy result(job.data(), &ZJob::result);
    auto *d = static_cast<DeleteJobPrivate *>(JobPrivate::get(job));
    QTRY_VERIFY(d->m_ioWorker);

    // The I/O thread is held in its answer to the tenth removal it reports
    // from here on, after the answer went to the job: the job takes it
    // and sends the next removal, which waits in the I/O thread's queue
    // while the job is killed.
    IOThreadGate gate(10);
    QVERIFY(connect(d->m_ioWorker, SIGNAL(rmfileResult(bool, bool)), &gate, SLOT(answered()), Qt::DirectConnection));
    QTRY_VERIFY(gate.isHolding());
    QCoreApplication::processEvents();
    QVERIFY(job->kill());
    const int atKill = entriesIn(root);
    gate.release();
    // Whatever the I/O thread had queued when the job was killed has run
    // once this comes through behind it.
    QSemaphore drained;
    QMetaObject::invokeMethod(
        d->m_ioWorker,
        [&drained]() {
            drained.release();
        },
        Qt::QueuedConnection);
    QVERIFY(drained.tryAcquire(1, 10000));
    QTRY_VERIFY(!job);

    QCOMPARE(entriesIn(root), atKill);
    QVERIFY(atKill < count);
    QCOMPARE(result.count(), 0);
}

VESK_TEST_MAIN(tst_DeleteJob)

#include "tst_deletejob.moc"
