// The client asks nobody through widgets: it replaces the dialogs that the
// widgets library installs at load by plain delegates, so that a conflict
// ends the command with its text instead of a question no terminal user
// could answer.

#include "programrun.h"
#include "vesktest.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
}

class tst_VeskNoUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conflictEndsTheCommand_data();
    void conflictEndsTheCommand();
};

void tst_VeskNoUi::conflictEndsTheCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("sourceAfter");

    QTest::newRow("cp onto a file") << QStringList{QStringLiteral("cp"), QStringLiteral("a"), QStringLiteral("b")} << QByteArray("new");
    QTest::newRow("cp -r onto a file") << QStringList{QStringLiteral("cp"), QStringLiteral("-r"), QStringLiteral("a"), QStringLiteral("b")} << QByteArray("new");
    QTest::newRow("mv onto a file") << QStringList{QStringLiteral("mv"), QStringLiteral("a"), QStringLiteral("b")} << QByteArray("new");
}

void tst_VeskNoUi::conflictEndsTheCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, sourceAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("a")), "new"));
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("b")), "old"));

    const VeskTest::ProgramRun run = VeskTest::runClient(arguments, dir.path());
    QVERIFY2(run.exitCode == 1, run.errors.constData());
    QVERIFY2(run.errors.contains("already exists"), run.errors.constData());
    // Nothing went near a dialog, not even to find it cannot show one.
    QVERIFY2(!run.errors.contains("QApplication"), run.errors.constData());
    QCOMPARE(contentsOf(dir.filePath(QStringLiteral("b"))), QByteArray("old"));
    QCOMPARE(contentsOf(dir.filePath(QStringLiteral("a"))), sourceAfter);
}

VESK_TEST_MAIN(tst_VeskNoUi)

#include "tst_vesknoui.moc"
