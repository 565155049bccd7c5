// Copies and moves through Vesk::file_copy and Vesk::file_move onto a file
// system too small for the file (a tmpfs the suite mounts; it runs as root
// only): the job fails with ERR_DISK_FULL, nothing cut off takes the final
// name, no partial file keeps the space, an old file stays as it was, and
// a move keeps its source.

#include "transferfiles.h"

#include "filecopyjob.h"
#include "smallfilesystem.h"
#include "veskerror.h"
#include "vesktest.h"

#include "zjob.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

using namespace Vesk;
using TransferFiles::State;

namespace
{
constexpr int Timeout = 60000;
constexpr int SourceBlocks = 16;
const QByteArray s_oldContents("the old contents");
}

class tst_FullDisks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void fullDisk_data();
    void fullDisk();

private:
    QTemporaryDir m_dir;
    QString m_source;
    QString m_small;
    std::unique_ptr<VeskTest::SmallFileSystem> m_smallFileSystem;
};

void tst_FullDisks::initTestCase()
{
    if (::geteuid() != 0) {
        QSKIP("only root mounts a small file system");
    }
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath(QStringLiteral("source"));
    QVERIFY(TransferFiles::write(m_source, SourceBlocks));
    m_small = m_dir.filePath(QStringLiteral("small"));
    m_smallFileSystem = std::make_unique<VeskTest::SmallFileSystem>(QFile::encodeName(m_small), 4096);
    if (!m_smallFileSystem->isMounted()) {
        QSKIP("no tmpfs could be mounted");
    }
}

void tst_FullDisks::cleanupTestCase()
{
    m_smallFileSystem.reset();
}

void tst_FullDisks::cleanup()
{
    QDir small(m_small);
    const QStringList names = small.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        small.remove(name);
    }
}

void tst_FullDisks::fullDisk_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("existing");
    for (bool move : {false, true}) {
        for (bool existing : {false, true}) {
            QTest::addRow("%s, %s", move ? "move" : "copy", existing ? "over an old file" : "new file") << move << existing;
        }
    }
}

void tst_FullDisks::fullDisk()
{
    QFETCH(bool, move);
    QFETCH(bool, existing);
    const QString dest = m_small + QStringLiteral("/dest");
    if (existing) {
        QVERIFY(VeskTest::writeFile(dest, s_oldContents));
    }
    // Moves work on a second name, so that the source outlives a move that
    // wrongly succeeds and the next row still has it.
    const QString source = move ? m_dir.filePath(QStringLiteral("moving")) : m_source;
    if (move) {
        QFile::remove(source);
        QCOMPARE(::link(QFile::encodeName(m_source).constData(), QFile::encodeName(source).constData()), 0);
    }

    FileCopyJob *job = move ? file_move(QUrl::fromLocalFile(source), QUrl::fromLocalFile(dest), -1, Overwrite | HideProgress)
                            : file_copy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(dest), -1, Overwrite | HideProgress);
    job->setAutoDelete(false);
    QSignalSpy result(job, &ZJob::result);
    QVERIFY2(result.wait(Timeout), "the job hung");
    QCOMPARE(job->error(), int(ERR_DISK_FULL));
    QCOMPARE(job->errorText(), dest);
    delete job;

    QCOMPARE(TransferFiles::check(source, SourceBlocks), State::Complete);
    if (existing) {
        QCOMPARE(TransferFiles::contents(dest), s_oldContents);
        QCOMPARE(QDir(m_small).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("dest")});
    } else {
        // Neither a file under the name nor a partial file that keeps the
        // space.
        QCOMPARE(QDir(m_small).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }
    // The space is back.
    QVERIFY(TransferFiles::write(m_small + QStringLiteral("/fits"), 3));
}

VESK_TEST_MAIN(tst_FullDisks)

#include "tst_fulldisks.moc"
