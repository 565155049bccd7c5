// The "vesk" example program, run with byte-exact command lines against
// real temporary folders.

#include "bytefiles.h"
#include "vesktest.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using VeskTest::Bytes::namesIn;
using VeskTest::Bytes::readFile;
using VeskTest::Bytes::writeFile;

// Runs vesk in @p folder with @p arguments passed as they are (a QProcess
// would convert them to text and back); its exit code, or -1.
int runVesk(const QList<QByteArray> &arguments, const QByteArray &folder)
{
    const QByteArray program = QFile::encodeName(VeskTest::binDir() + QStringLiteral("/vesk"));
    QVector<char *> argv;
    argv.append(const_cast<char *>(program.constData()));
    for (const QByteArray &argument : arguments) {
        argv.append(const_cast<char *>(argument.constData()));
    }
    argv.append(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (::chdir(folder.constData()) == 0) {
            ::execv(program.constData(), argv.data());
        }
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

class tst_Vesk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void namesTakenExactly_data();
    void namesTakenExactly();
    void copyIntoFolderKeepsNames();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
};

void tst_Vesk::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_root = QFile::encodeName(m_dir->path());
}

void tst_Vesk::cleanup()
{
    // Byte by byte: the temporary folder's own clean-up goes by text and
    // misses names that are no UTF-8.
    VeskTest::Bytes::removeTree(m_root);
    m_dir.reset();
}

void tst_Vesk::namesTakenExactly_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("sibling");
    QTest::addColumn<bool>("absolute");

    // Each name beside the one that a careless reading of it would give:
    // white space trimmed, or bytes that are no UTF-8 decoded to U+FFFD,
    // whose UTF-8 the sibling is.
    QTest::newRow("cp onto a trailing space") << QByteArray("cp") << QByteArray("notes ") << QByteArray("notes") << true;
    QTest::newRow("cp onto a trailing newline") << QByteArray("cp") << QByteArray("notes\n") << QByteArray("notes") << true;
    QTest::newRow("cp onto a leading space, relative") << QByteArray("cp") << QByteArray(" notes") << QByteArray("notes") << false;
    QTest::newRow("cp onto no UTF-8") << QByteArray("cp") << QByteArray("\xff") << QByteArray("\xef\xbf\xbd") << true;
    QTest::newRow("rm, no UTF-8") << QByteArray("rm") << QByteArray("\xff") << QByteArray("\xef\xbf\xbd") << true;
    QTest::newRow("rm, no UTF-8, relative") << QByteArray("rm") << QByteArray("a\xe9t\xe9") << QByteArray("a\xef\xbf\xbdt\xef\xbf\xbd") << false;
}

void tst_Vesk::namesTakenExactly()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, sibling);
    QFETCH(bool, absolute);

    const QByteArray argument = absolute ? m_root + '/' + name : name;
    QVERIFY(writeFile(m_root + '/' + sibling, "keep me"));
    if (command == "rm") {
        QVERIFY(writeFile(m_root + '/' + name, "remove me"));
        QCOMPARE(runVesk({"rm", argument}, m_root), 0);
        QCOMPARE(namesIn(m_root), QList<QByteArray>{sibling});
    } else {
        QVERIFY(writeFile(m_root + "/source", "new data"));
        QCOMPARE(runVesk({"cp", "--overwrite", "source", argument}, m_root), 0);
        QList<QByteArray> expected{name, sibling, "source"};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesIn(m_root), expected);
        QCOMPARE(readFile(m_root + '/' + name), QByteArray("new data"));
    }
    QCOMPARE(readFile(m_root + '/' + sibling), QByteArray("keep me"));
}

void tst_Vesk::copyIntoFolderKeepsNames()
{
    const QList<QByteArray> names{"caf\xe9", "100% sure #1?", "plain"};
    for (const QByteArray &name : names) {
        QVERIFY(writeFile(m_root + '/' + name, "data of " + name));
    }
    QCOMPARE(::mkdir((m_root + "/into").constData(), 0755), 0);
    QList<QByteArray> arguments{"cp"};
    arguments << names << QByteArray("into");
    QCOMPARE(runVesk(arguments, m_root), 0);

    QList<QByteArray> expected = names;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(namesIn(m_root + "/into"), expected);
    for (const QByteArray &name : names) {
        QCOMPARE(readFile(m_root + "/into/" + name), "data of " + name);
    }
}

VESK_TEST_MAIN(tst_Vesk)

#include "tst_vesk.moc"
