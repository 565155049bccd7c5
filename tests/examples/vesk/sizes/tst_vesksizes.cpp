// "vesk du", run as users run it, on real temporary trees.

#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Run = VeskTest::ProgramRun;
using VeskTest::runProgram;

Run runVesk(const QStringList &arguments, const QString &folder)
{
    // "du" goes in front here, so the tests name just the operands, and an empty list runs a bare
    // "vesk du".
    return VeskTest::runClient(QStringList{QStringLiteral("du")} + arguments, folder);
}

qint64 ownSize(const QString &path)
{
    // lstat measures a link itself and not its target. A folder's own size depends on the file
    // system, so the expected totals have to ask for it at run time; -1 means the path could not
    // be read.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}
}

class tst_VeskSizes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void linesPerArgument();
    void sameBytesAsDu();
    void failures_data();
    void failures();

private:
    // The tests share this one tree, filled by initTestCase. A test that changed it would upset
    // the totals of the others.
    QTemporaryDir m_dir;
    QString m_tree;
};

void tst_VeskSizes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    // The three files hold 100 + 20 + 3 = 123 bytes, the constant part of the totals below.
    QVERIFY(VeskTest::writeFile(m_tree + QStringLiteral("/a"), QByteArray(100, 'a')));
    QVERIFY(VeskTest::writeFile(m_tree + QStringLiteral("/sub/b"), QByteArray(20, 'b')));
    QVERIFY(VeskTest::writeFile(m_tree + QStringLiteral("/sub/deeper/c"), QByteArray(3, 'c')));
    // A second name of a counts once.
    QCOMPARE(::link(QFile::encodeName(m_tree + QStringLiteral("/a")).constData(), QFile::encodeName(m_tree + QStringLiteral("/sub/also-a")).constData()), 0);
}

void tst_VeskSizes::linesPerArgument()
{
    // Relative names, a file and a folder, each printed as given.
    const Run run = runVesk({QStringLiteral("tree"), QStringLiteral("tree/sub/b"), m_tree + QStringLiteral("/sub")}, m_dir.path());
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    const qint64 folders = ownSize(m_tree) + ownSize(m_tree + QStringLiteral("/sub")) + ownSize(m_tree + QStringLiteral("/sub/deeper"));
    // The columns are bytes, files, folders below the argument, and the name. tree holds 2
    // folders, sub and sub/deeper, and does not count itself. Under sub the bytes are 123 again:
    // also-a lies there, so the 100 bytes of a join the 20 and 3 of b and c.
    const QByteArray expected = QByteArray::number(123 + folders) + "\t3\t2\ttree\n"
        + "20\t1\t0\ttree/sub/b\n"
        + QByteArray::number(123 + ownSize(m_tree + QStringLiteral("/sub")) + ownSize(m_tree + QStringLiteral("/sub/deeper"))) + "\t3\t1\t"
        + QFile::encodeName(m_tree) + "/sub\n";
    QCOMPARE(run.output, expected);
}

void tst_VeskSizes::sameBytesAsDu()
{
    const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
    if (du.isEmpty()) {
        QSKIP("du is not installed");
    }
    const Run ours = runVesk({m_tree}, m_dir.path());
    // -b makes du add up apparent bytes and not disk blocks, and -s prints just the total, so the
    // numbers before the first tab can be compared.
    const Run theirs = runProgram(du, {QStringLiteral("-sb"), m_tree}, m_dir.path());
    QCOMPARE(ours.exitCode, 0);
    QCOMPARE(theirs.exitCode, 0);
    QCOMPARE(ours.output.left(ours.output.indexOf('\t')), theirs.output.left(theirs.output.indexOf('\t')));
}

void tst_VeskSizes::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("no argument") << QStringList() << 2 << QByteArray() << QByteArray("usage: vesk du URL...");
    // What was counted before the failure stays printed.
    QTest::newRow("missing second") << QStringList{QStringLiteral("tree/a"), QStringLiteral("missing")} << 1 << QByteArray("100\t1\t0\ttree/a\n")
                                    << QByteArray("does not exist");
}

void tst_VeskSizes::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    const Run run = runVesk(arguments, m_dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.output, output);
    // The message is matched by a fragment, while exit code and output must be exact.
    QVERIFY2(run.errors.contains(error), run.errors.constData());
}

VESK_TEST_MAIN(tst_VeskSizes)

#include "tst_vesksizes.moc"
