/*
 * Drives FileJob through open, read, write, seek, truncate and close, against real local files and
 * against the scripted worker. The scripted tests share one script and one log, whose paths reach
 * the workers through the environment; such a test writes its own script first, and the log is
 * removed before each test. A job is moved along by its own signals: a connected lambda starts the
 * next operation while waitForResult() runs the event loop. Auto-delete is switched off so that
 * error, size and log can be checked after the result, and the test then deletes the job.
 */
#include "scriptedjobfixture.h"

#include "filejob.h"
#include "veskerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Steps may be left out, for a command that is to be answered without any extra action.
QJsonObject rule(const QString &command, const QJsonArray &steps = QJsonArray())
{
    return SW::rule(command, steps);
}

// Every signal of the job in order, as text.
struct Recorder {
    QStringList events;
    QByteArray data;

    // The lambdas write into this recorder, so it has to live as long as the job can emit. Qt
    // calls slots in the order they were connected: calling watch() before the test connects its
    // own handlers records a signal before the reaction to it.
    void watch(FileJob *job)
    {
        QObject::connect(job, &FileJob::open, job, [this]() {
            events << QStringLiteral("open");
        });
        QObject::connect(job, &FileJob::data, job, [this](Vesk::Job *, const QByteArray &bytes) {
            // The bytes are collected across chunks, while the event keeps just the chunk's size;
            // an empty chunk shows up as "data 0".
            data += bytes;
            events << QStringLiteral("data %1").arg(bytes.size());
        });
        QObject::connect(job, &FileJob::written, job, [this](Vesk::Job *, filesize_t count) {
            events << QStringLiteral("written %1").arg(count);
        });
        QObject::connect(job, &FileJob::position, job, [this](Vesk::Job *, filesize_t offset) {
            events << QStringLiteral("position %1").arg(offset);
        });
        QObject::connect(job, &FileJob::truncated, job, [this](Vesk::Job *, filesize_t length) {
            events << QStringLiteral("truncated %1").arg(length);
        });
        QObject::connect(job, &FileJob::mimeTypeFound, job, [this](Vesk::Job *, const QString &type) {
            events << QStringLiteral("mimetype ") + type;
        });
        // The overload has to be named because close() is also the method that ends the job.
        QObject::connect(job, qOverload<Vesk::Job *>(&FileJob::close), job, [this]() {
            events << QStringLiteral("close");
        });
        QObject::connect(job, &FileJob::fileClosed, job, [this]() {
            events << QStringLiteral("fileClosed");
        });
        QObject::connect(job, &ZJob::result, job, [this]() {
            events << QStringLiteral("result");
        });
    }
};
}

class tst_FileJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void localFile();
    void openErrors_data();
    void openErrors();
    void operationsBeforeOpen();
    void closeEndsJob();
    void redirectionOnlyReported();
    void operationsAfterWorkerLoss();
    void errorEndsOpenFile();
    void largeWrite();

private:
    // The commands of an open file find the script only through the
    // environment, which the worker processes inherit.
    std::unique_ptr<ScriptedJobRun> m_run;
};

void tst_FileJob::initTestCase()
{
    m_run = std::make_unique<ScriptedJobRun>();
    QVERIFY(m_run->isValid());
    // A running process does not see later changes to its parent's environment, so both paths stay
    // fixed for the whole run and the tests replace the script's contents instead.
    qputenv(SW::ScriptVariable, m_run->scriptPath().toLocal8Bit());
    qputenv(SW::LogVariable, m_run->logPath().toLocal8Bit());
}

void tst_FileJob::init()
{
    // Counts such as the single close command in closeEndsJob() must cover the current test alone.
    QFile::remove(m_run->logPath());
}

void tst_FileJob::localFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("random.txt"));
    // These 17 bytes fix the numbers below: "wide" starts at offset 7 and ends at 11, so seeking
    // to 7, writing four bytes and truncating to 11 leaves "hello, WIDE".
    QVERIFY(VeskTest::writeFile(path, "hello, wide world"));

    FileJob *job = Vesk::open(QUrl::fromLocalFile(path), QIODevice::ReadWrite);
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    // The size is 0 until the file is open.
    QCOMPARE(job->size(), 0ull);

    // Each answer leads to the next operation.
    connect(job, &FileJob::open, this, [job]() {
        job->read(5);
    });
    connect(job, &FileJob::data, this, [job](Vesk::Job *, const QByteArray &data) {
        // An empty chunk marks the end of the data. Reacting to it would seek, and so write, a
        // second time.
        if (!data.isEmpty()) {
            job->seek(7);
        }
    });
    connect(job, &FileJob::position, this, [job]() {
        job->write("WIDE");
    });
    connect(job, &FileJob::written, this, [job]() {
        job->truncate(11);
    });
    filesize_t sizeWhileOpen = 0;
    connect(job, &FileJob::truncated, this, [job, &sizeWhileOpen]() {
        // Has to be read before close(), after which the size is 0 again.
        sizeWhileOpen = job->size();
        job->close();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    // Leave out what the worker may add: the end-of-data chunk and a MIME type.
    recorder.events.removeAll(QStringLiteral("data 0"));
    // The negative lookahead keeps the entries that do not begin with "mimetype ".
    recorder.events = recorder.events.filter(QRegularExpression(QStringLiteral("^(?!mimetype )")));
    // The worker may report the position when it opens the file.
    recorder.events = recorder.events.mid(recorder.events.indexOf(QStringLiteral("open")));
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("open"),
                          QStringLiteral("data 5"),
                          QStringLiteral("position 7"),
                          QStringLiteral("written 4"),
                          QStringLiteral("truncated 11"),
                          QStringLiteral("close"),
                          QStringLiteral("fileClosed"),
                          QStringLiteral("result")}));
    QCOMPARE(recorder.data, QByteArray("hello"));
    // Still the size from opening: truncating the file to 11 bytes does not change what the job
    // reports.
    QCOMPARE(sizeWhileOpen, 17ull);
    QCOMPARE(job->size(), 0ull);
    delete job;

    // Checks the file on disk as well, since the signals alone do not prove that the changes
    // arrived there.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("hello, WIDE"));
}

void tst_FileJob::openErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("error");

    QTest::newRow("missing, read") << "missing" << int(QIODevice::ReadOnly) << int(ERR_DOES_NOT_EXIST);
    // An empty name stands for the temporary folder itself.
    QTest::newRow("folder") << "" << int(QIODevice::ReadOnly) << int(ERR_IS_FOLDER);
}

void tst_FileJob::openErrors()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
    FileJob *job = Vesk::open(QUrl::fromLocalFile(path), QIODevice::OpenMode(mode));
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    // The error text is the bare local path, not a URL.
    QCOMPARE(job->errorText(), path);
    // An error ends the job without closing anything.
    QCOMPARE(recorder.events, QStringList{QStringLiteral("result")});
    delete job;
}

void tst_FileJob::operationsBeforeOpen()
{
    QVERIFY(m_run->write({rule(QStringLiteral("open")), rule(QStringLiteral("close"))}, QStringLiteral("pass")));
    FileJob *job = Vesk::open(scriptedUrl(QStringLiteral("/f")), QIODevice::ReadOnly);
    job->setAutoDelete(false);
    // The event loop has not run yet, so the file cannot be open. These calls must be dropped
    // rather than queued for later.
    job->read(10);
    job->write("x");
    job->seek(1);
    job->truncate(1);
    job->close();
    connect(job, &FileJob::open, this, [job]() {
        // Closes once more when the file is open, which brings the result the test waits for.
        job->close();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    delete job;
    QStringList commands;
    for (const QJsonObject &command : m_run->commands()) {
        commands << command.value(QLatin1String("command")).toString();
    }
    // Close is left out of these checks because the handler above sends one legitimately.
    QVERIFY(!commands.contains(QStringLiteral("read")));
    QVERIFY(!commands.contains(QStringLiteral("write")));
    QVERIFY(!commands.contains(QStringLiteral("seek")));
    QVERIFY(!commands.contains(QStringLiteral("truncate")));
}

void tst_FileJob::closeEndsJob()
{
    // The worker announces 42 bytes while it handles the open command, so the size is already
    // known when the open signal arrives.
    QVERIFY(m_run->write({rule(QStringLiteral("open"), {SW::step(QStringLiteral("totalSize"), {{QStringLiteral("size"), 42}})}), rule(QStringLiteral("close"))},
                         QStringLiteral("pass")));
    FileJob *job = Vesk::open(scriptedUrl(QStringLiteral("/f")), QIODevice::ReadOnly);
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    filesize_t sizeWhileOpen = 0;
    connect(job, &FileJob::open, this, [job, &sizeWhileOpen]() {
        sizeWhileOpen = job->size();
        job->close();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(sizeWhileOpen, 42ull);
    // A requested close emits both closing signals before the result.
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("open"), QStringLiteral("close"), QStringLiteral("fileClosed"), QStringLiteral("result")}));
    delete job;
    // The release's second CMD_CLOSE reaches a worker that has no file
    // open any more, which drops it.
    QCOMPARE(m_run->commands(QStringLiteral("close")).size(), 1);
}

void tst_FileJob::redirectionOnlyReported()
{
    const QUrl url = scriptedUrl(QStringLiteral("/f"));
    QVERIFY(m_run->write({rule(QStringLiteral("open"), {SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scriptedUrl(QStringLiteral("/g")).toString()}})}),
                          rule(QStringLiteral("close"))},
                         QStringLiteral("pass")));
    FileJob *job = Vesk::open(url, QIODevice::ReadOnly);
    job->setAutoDelete(false);
    QSignalSpy redirected(job, &FileJob::redirection);
    connect(job, &FileJob::open, this, [job]() {
        job->close();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(redirected.count(), 1);
    // Argument 0 of the signal is the job, argument 1 the new URL.
    QCOMPARE(redirected.at(0).at(1).toUrl(), scriptedUrl(QStringLiteral("/g")));
    // The job does not follow the redirection: its URL stays the same and the worker was asked to
    // open /f once, never /g.
    QCOMPARE(job->url(), url);
    QCOMPARE(m_run->paths(QStringLiteral("open")), QStringList{QStringLiteral("/f")});
    delete job;
}

void tst_FileJob::operationsAfterWorkerLoss()
{
    // The worker exits in the middle of the read command, which the job reports as
    // ERR_PROCESS_DIED.
    QVERIFY(m_run->write({rule(QStringLiteral("open")), rule(QStringLiteral("read"), {SW::step(QStringLiteral("die"), {{QStringLiteral("code"), 9}})})},
                         QStringLiteral("pass")));
    FileJob *job = Vesk::open(scriptedUrl(QStringLiteral("/f")), QIODevice::ReadOnly);
    job->setAutoDelete(false);
    connect(job, &FileJob::open, this, [job]() {
        job->read(1);
    });
    // The job still thinks the file open, but its worker is gone.
    connect(job, &ZJob::result, this, [job]() {
        job->read(1);
        job->write("x");
        job->seek(0);
        job->truncate(0);
        job->close();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), int(ERR_PROCESS_DIED));
    // Repeats calls after the result has been delivered. Nothing is compared afterwards; the test
    // passes if they return without harm.
    job->read(1);
    job->close();
    delete job;
}

// A failed read ends the job: the file is no longer open, so it has no
// size, and it was not closed.
void tst_FileJob::errorEndsOpenFile()
{
    QVERIFY(m_run->write({rule(QStringLiteral("open"), {SW::step(QStringLiteral("totalSize"), {{QStringLiteral("size"), 42}})}),
                          SW::failingRule(QStringLiteral("read"), ERR_CANNOT_READ, QStringLiteral("vesktest:/f"))},
                         QStringLiteral("pass")));
    FileJob *job = Vesk::open(scriptedUrl(QStringLiteral("/f")), QIODevice::ReadOnly);
    job->setAutoDelete(false);
    Recorder recorder;
    recorder.watch(job);
    filesize_t sizeWhileOpen = 0;
    connect(job, &FileJob::open, this, [job, &sizeWhileOpen]() {
        sizeWhileOpen = job->size();
        job->read(1);
    });
    // Starts at 1 so that the 0 expected below can only come from the result handler.
    filesize_t sizeAtResult = 1;
    connect(job, &ZJob::result, this, [job, &sizeAtResult]() {
        sizeAtResult = job->size();
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), int(ERR_CANNOT_READ));
    QCOMPARE(sizeWhileOpen, 42ull);
    // The size is already gone when the result is emitted, not merely afterwards.
    QCOMPARE(sizeAtResult, 0ull);
    QCOMPARE(job->size(), 0ull);
    // No data and neither of the closing signals may appear between these two.
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("open"), QStringLiteral("result")}));
    delete job;
}

// More than one message may carry: written in pieces, none lost.
void tst_FileJob::largeWrite()
{
    QVERIFY(m_run->write({rule(QStringLiteral("open")), rule(QStringLiteral("write"), {SW::step(QStringLiteral("written"))}), rule(QStringLiteral("close"))},
                         QStringLiteral("pass")));
    FileJob *job = Vesk::open(scriptedUrl(QStringLiteral("/f")), QIODevice::WriteOnly);
    job->setAutoDelete(false);
    // The lambdas hold this array by reference; it lives until the job has finished because
    // waitForResult() runs inside this function.
    const QByteArray contents(20000000, 'w');
    filesize_t written = 0;
    connect(job, &FileJob::open, this, [job, &contents]() {
        job->write(contents);
    });
    connect(job, &FileJob::written, this, [job, &written, &contents](Vesk::Job *, filesize_t count) {
        written += count;
        // The job reports progress piece by piece. Closing at the first report would cut off the
        // rest, so the counts are added up until all 20000000 bytes are confirmed.
        if (written >= filesize_t(contents.size())) {
            job->close();
        }
    });
    QVERIFY(VeskTest::waitForResult(job, 60000));
    QCOMPARE(job->error(), 0);
    QCOMPARE(written, filesize_t(contents.size()));
    delete job;
    QList<qint64> sizes;
    for (const QJsonObject &command : m_run->commands(QStringLiteral("write"))) {
        sizes << command.value(QLatin1String("size")).toVariant().toLongLong();
    }
    // One message carries at most 0xE00000 = 14680064 bytes of the contents, which leaves 5319936
    // for the second. The order matters too, since the pieces are logged as they arrive.
    QCOMPARE(sizes, (QList<qint64>{0xE00000, 20000000 - 0xE00000}));
}

VESK_TEST_MAIN(tst_FileJob)

#include "tst_filejob.moc"
