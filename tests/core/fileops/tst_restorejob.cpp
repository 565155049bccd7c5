// Restoring trashed items and emptying the trash on the real "trash"
// worker (in veskslave5), over a trash in the temporary XDG_DATA_HOME and a
// "trashrc" in the temporary XDG_CONFIG_HOME.

#include "commands.h"
#include "emptytrashjob.h"
#include "restorejob.h"
#include "scriptedjobfixture.h"
#include "simplejob_p.h"
#include "veskerror.h"
#include "vesktest.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;

namespace
{
QString trashFolder()
{
    // The environment is read on each call, so the path follows the data folder set for the test
    // run.
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
}

QStringList trashedNames()
{
    // Hidden and system entries count too, so no leftover goes unnoticed, and sorting by name lets
    // the list compare directly. A missing folder gives an empty list, just like an empty trash.
    return QDir(trashFolder() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QUrl trashUrl(const QString &name)
{
    QUrl url;
    url.setScheme(QStringLiteral("trash"));
    // An empty name gives the root, "trash:/"; "a" gives "trash:/a".
    url.setPath(QLatin1Char('/') + name);
    return url;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads the same as an empty one, so the result is only telling
    // when compared with text that isn't empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Moves the local file @p path into the trash, as a move to "trash:/" asks
// the trash worker to.
bool moveToTrash(const QString &path)
{
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    // Source, destination and one byte, in the order the command's payload expects. The cast
    // matters: a plain 0 is an int and would be streamed as four bytes.
    stream << QUrl::fromLocalFile(path) << trashUrl(QString()) << qint8(0);
    SimpleJob *job = SimpleJobPrivate::createJob(trashUrl(QString()), CMD_RENAME, packed);
    job->setUiDelegate(nullptr);
    return job->exec();
}
}

class tst_RestoreJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void restoresInOrderUntilTheFirstFailure();
    void emptyList();
    void nonTrashUrlsRefused();
    void emptyTrash();

private:
    // Where the files are trashed from and restored to, new for each test function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_RestoreJob::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The trash lies outside m_dir and outlasts a test function. An item left by an earlier one
    // would clash with the new names and change the lists compared below.
    QDir(trashFolder()).removeRecursively();
}

void tst_RestoreJob::cleanup()
{
    m_dir.reset();
}

// The second item's place is taken: the first is back, the job ends with
// the trash worker's error, and the third stays in the trash.
void tst_RestoreJob::restoresInOrderUntilTheFirstFailure()
{
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString &name : names) {
        QVERIFY(VeskTest::writeFile(m_dir->filePath(name), "trashed " + name.toUtf8()));
        QVERIFY(moveToTrash(m_dir->filePath(name)));
    }
    QCOMPARE(trashedNames(), names);
    // Written only after "b" has been trashed, so its original path is occupied again when the
    // restore gets there.
    QVERIFY(VeskTest::writeFile(m_dir->filePath(QStringLiteral("b")), "newer b"));

    RestoreJob *job = restoreFromTrash({trashUrl(QStringLiteral("a")), trashUrl(QStringLiteral("b")), trashUrl(QStringLiteral("c"))}, HideProgress);
    job->setUiDelegate(nullptr);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), int(ERR_FILE_ALREADY_EXISTS));
    QCOMPARE(job->totalAmount(ZJob::Files), 3ULL);
    // The failing item counts as processed: "a" and "b" make 2, while "c" was never reached and
    // still belongs to the total of 3.
    QCOMPARE(job->processedAmount(ZJob::Files), 2ULL);

    QCOMPARE(contentsOf(m_dir->filePath(QStringLiteral("a"))), QByteArray("trashed a"));
    // The newer file keeps its contents; the failed restore has not overwritten it.
    QCOMPARE(contentsOf(m_dir->filePath(QStringLiteral("b"))), QByteArray("newer b"));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("c"))));
    QCOMPARE(trashedNames(), (QStringList{"b", "c"}));
}

void tst_RestoreJob::emptyList()
{
    // Nothing to restore is a success, not an error.
    RestoreJob *job = restoreFromTrash({}, HideProgress);
    job->setUiDelegate(nullptr);
    QVERIFY(job->exec());
    QCOMPARE(job->totalAmount(ZJob::Files), 0ULL);
}

// The restore payload means something to the trash worker only: a job with
// any other URL restores nothing and sends nothing.
void tst_RestoreJob::nonTrashUrlsRefused()
{
    QVERIFY(VeskTest::writeFile(m_dir->filePath(QStringLiteral("a")), "a"));
    QVERIFY(moveToTrash(m_dir->filePath(QStringLiteral("a"))));
    ScriptedJobRun scripted;
    QVERIFY(scripted.isValid());
    // With this rule the scripted worker has an answer ready for a "special" command, so the empty
    // command list at the end shows that none was sent.
    QVERIFY(scripted.write({VeskTest::ScriptedWorker::rule(QStringLiteral("special"))}));

    const QUrl other = scriptedUrl(QStringLiteral("/anything"));
    // The valid trash item comes first on purpose. It must stay in the trash as well, so the whole
    // list has to be checked before any item is restored.
    RestoreJob *job = restoreFromTrash({trashUrl(QStringLiteral("a")), other}, HideProgress);
    scripted.attach(job);
    job->setUiDelegate(nullptr);
    QVERIFY(!job->exec());
    QCOMPARE(job->error(), int(ERR_UNSUPPORTED_ACTION));
    // The message has to name the URL that was refused, not just the kind of error.
    QVERIFY2(job->errorString().contains(other.toDisplayString()), qPrintable(job->errorString()));
    QCOMPARE(job->processedAmount(ZJob::Files), 0ULL);
    QCOMPARE(trashedNames(), QStringList{"a"});
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("a"))));
    QCOMPARE(scripted.commands().size(), 0);
}

void tst_RestoreJob::emptyTrash()
{
    // A plain file and a folder with something in it, so that emptying has to deal with both.
    for (const QString &name : {QStringLiteral("f"), QStringLiteral("folder")}) {
        const QString path = m_dir->filePath(name);
        QVERIFY(name == QLatin1String("f") ? VeskTest::writeFile(path, "f") : VeskTest::writeFile(path + QStringLiteral("/inside"), "i"));
        QVERIFY(moveToTrash(path));
    }
    const QString trashrc = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/trashrc");
    // Moving items in has already set the flag to false; emptying must turn it to true, which the
    // last check reads from the same file.
    QCOMPARE(QSettings(trashrc, QSettings::IniFormat).value(QStringLiteral("Status/Empty")).toString(), QStringLiteral("false"));

    EmptyTrashJob *job = Vesk::emptyTrash();
    job->setUiDelegate(nullptr);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(trashedNames(), QStringList());
    // The records in "info" have to go along with the entries in "files".
    QCOMPARE(QDir(trashFolder() + QStringLiteral("/info")).entryList(QDir::Files), QStringList());
    QCOMPARE(QSettings(trashrc, QSettings::IniFormat).value(QStringLiteral("Status/Empty")).toString(), QStringLiteral("true"));
}

VESK_TEST_MAIN(tst_RestoreJob)

#include "tst_restorejob.moc"
