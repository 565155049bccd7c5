/*
 * Runs the untrusted program handler against real files in temporary folders and checks its
 * answer, the file's contents, its permission bits and its error string. One part covers putting
 * an interpreter line in front of a desktop file and marking it executable, another covers adding
 * the execute bit alone. A lowered process file size limit forces a rewrite to break off midway,
 * to show that the original is left untouched. Tests with a data function run once per row, and
 * expected warnings are registered before the call that prints them.
 */
#include "vesktest.h"

#include "untrustedprogramhandlerinterface.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

using Vesk::UntrustedProgramHandlerInterface;

namespace
{
const QByteArray desktopEntry = "[Desktop Entry]\nType=Application\nName=Downloaded tool\nExec=tool %u\n";

// An unreadable or missing file gives the same empty result as an empty one, so callers check
// existence separately where the difference matters.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes writes to regular files past @p bytes fail (EFBIG instead of a
// signal), so that a rewrite fails after it has started.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit
        // is lowered.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit changes. The hard limit stays, so an unprivileged process can raise
        // the soft one again in the destructor.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back up before the signal handler returns, so no write can meet the low
        // limit with the default signal action in place.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const
    {
        return m_active;
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};
}

class tst_UntrustedProgramHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultAnswerIsNo();
    void makeServiceFileExecutable_data();
    void makeServiceFileExecutable();
    void failedRewriteLeavesFileAlone();
    void setExecuteBit_data();
    void setExecuteBit();
};

void tst_UntrustedProgramHandler::defaultAnswerIsNo()
{
    UntrustedProgramHandlerInterface handler;
    // The spy must be connected before the call, because the signal is emitted during it and would
    // otherwise be missed.
    QSignalSpy spy(&handler, &UntrustedProgramHandlerInterface::result);
    handler.showUntrustedProgramWarning(nullptr, QStringLiteral("tool"));
    // Answered before the call returns, with no event loop needed.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

void tst_UntrustedProgramHandler::makeServiceFileExecutable_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("warning");

    const QByteArray header = "#!/usr/bin/env xdg-open\n";
    QTest::newRow("desktop file") << true << desktopEntry << true << header + desktopEntry << QString();
    QTest::newRow("already has an interpreter") << true << QByteArray("#!/bin/sh\necho hi\n") << true << QByteArray("#!/bin/sh\necho hi\n") << QString();
    // Two bytes are enough to count as an interpreter line, so the contents stay as they are.
    QTest::newRow("interpreter line without a newline") << true << QByteArray("#!") << true << QByteArray("#!") << QString();
    // Shorter than the two-byte marker itself, yet not an error: the header is still added.
    QTest::newRow("one byte") << true << QByteArray("x") << true << header + "x" << QString();
    QTest::newRow("comment is no interpreter") << true << QByteArray("# note\n") << true << header + "# note\n" << QString();
    // An empty file is refused instead of being turned into a lone header, unlike the one-byte
    // file above.
    QTest::newRow("empty file") << true << QByteArray() << false << QByteArray() << "Error inspecting service";
    QTest::newRow("missing file") << false << QByteArray() << false << QByteArray() << "Error opening service";
}

void tst_UntrustedProgramHandler::makeServiceFileExecutable()
{
    QFETCH(bool, create);
    QFETCH(QByteArray, contents);
    QFETCH(bool, succeeds);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tool.desktop"));
    if (create) {
        QVERIFY(VeskTest::writeFile(path, contents));
        // Sets mode 0644 explicitly so that the result does not depend on the umask. The later
        // checks rely on no execute bit being set and on others being able to read.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    if (!warning.isEmpty()) {
        // Qt Test fails the test if a registered message never arrives, so this also proves that
        // the warning is printed. The path is escaped because characters such as the dot in
        // "tool.desktop" are special in a pattern.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + warning + QLatin1String(" \"") + QRegularExpression::escape(path)));
    }

    UntrustedProgramHandlerInterface handler;
    QString errorString;
    QCOMPARE(handler.makeServiceFileExecutable(path, errorString), succeeds);
    if (!succeeds) {
        QVERIFY(!errorString.isEmpty());
        // A failed call must neither delete an existing file nor create a missing one.
        QCOMPARE(QFile::exists(path), create);
        if (create) {
            QCOMPARE(contentsOf(path), contents);
            QVERIFY(!(QFile::permissions(path) & QFile::ExeUser));
        }
        return;
    }

    QVERIFY(errorString.isEmpty());
    QTEST(contentsOf(path), "expected");
    const QFile::Permissions permissions = QFile::permissions(path);
    QVERIFY(permissions & QFile::ExeUser);
    // Only the owner's execute bit is added.
    QVERIFY(!(permissions & (QFile::ExeGroup | QFile::ExeOther)));
    // The original's read bits have to survive the rewrite as well.
    QVERIFY(permissions & QFile::ReadOther);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tool.desktop")});
}

void tst_UntrustedProgramHandler::failedRewriteLeavesFileAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tool.desktop"));
    QVERIFY(VeskTest::writeFile(path, desktopEntry));

    UntrustedProgramHandlerInterface handler;
    QString errorString;
    // Starts as true so that only the call itself can make it false. It is checked after the
    // block, when the process-wide limit no longer affects the test's own output. With 67 bytes of
    // entry and a 24-byte header the result needs 91 bytes, while the limit allows 71.
    bool succeeded = true;
    {
        // The rewritten file is longer than the original and cannot be written whole.
        FileSizeLimit limit(desktopEntry.size() + 4);
        if (!limit.isActive()) {
            QSKIP("the file size limit cannot be lowered here");
        }
        // Buffering decides whether the failure shows while adding the header, copying or
        // committing, so any of the three messages will do.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^(Error occurred adding header for|Error copying service|Error committing changes to service) ")));
        succeeded = handler.makeServiceFileExecutable(path, errorString);
    }
    QVERIFY(!succeeded);
    QVERIFY(!errorString.isEmpty());
    QCOMPARE(contentsOf(path), desktopEntry);
    QVERIFY(!(QFile::permissions(path) & QFile::ExeUser));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tool.desktop")});
}

void tst_UntrustedProgramHandler::setExecuteBit_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("permissions");

    QTest::newRow("read-write file") << true << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QTest::newRow("already executable") << true << int(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther);
    // The permissions column is not used when no file is created.
    QTest::newRow("missing file") << false << 0;
}

void tst_UntrustedProgramHandler::setExecuteBit()
{
    QFETCH(bool, create);
    QFETCH(int, permissions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("program"));
    if (create) {
        QVERIFY(VeskTest::writeFile(path, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    } else {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1String("^Unable to change permissions for \"") + QRegularExpression::escape(path)));
    }

    UntrustedProgramHandlerInterface handler;
    QString errorString;
    QCOMPARE(handler.setExecuteBit(path, errorString), create);
    if (!create) {
        QVERIFY(!errorString.isEmpty());
        QVERIFY(!QFile::exists(path));
        return;
    }
    const QFile::Permissions after = QFile::permissions(path);
    QVERIFY(after & QFile::ExeUser);
    QVERIFY(after & QFile::ExeOwner);
    // The owner, group and other bits stay as they were, apart from the owner's execute bit.
    const int kept = (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                      | QFile::ExeOther);
    // QFile::permissions() also reports the bits of the current user, which the row never names,
    // so both sides are masked. For the first row 0640 becomes 0740, and without the owner's
    // execute bit both sides are 0640 again.
    QCOMPARE(int(after) & kept, permissions & kept);
}

VESK_TEST_MAIN(tst_UntrustedProgramHandler)

#include "tst_untrustedprogramhandler.moc"
