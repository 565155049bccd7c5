// The "vesk" example program, run with byte-exact command lines against
// real temporary folders.

#include "bytefiles.h"
#include "vesktest.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using VeskTest::Bytes::namesIn;
using VeskTest::Bytes::readFile;
using VeskTest::Bytes::writeFile;

// Runs vesk in @p folder with @p arguments passed as they are (a QProcess
// would convert them to text and back); its exit code, or -1. What it
// writes to standard output goes to @p output when that is not null.
int runVesk(const QList<QByteArray> &arguments, const QByteArray &folder, QByteArray *output = nullptr)
{
    const QByteArray program = QFile::encodeName(VeskTest::binDir() + QStringLiteral("/vesk"));
    // argv holds bare pointers into program and the caller's list, so both must stay alive and
    // unchanged until the child has called execv. The casts are there because execv takes pointers
    // to non-const char.
    QVector<char *> argv;
    argv.append(const_cast<char *>(program.constData()));
    for (const QByteArray &argument : arguments) {
        argv.append(const_cast<char *>(argument.constData()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.append(nullptr);
    int pipeFds[2] = {-1, -1};
    // Close-on-exec drops both original pipe ends when vesk starts. The copy that dup2 puts on
    // standard output does not inherit the flag, so that one stays open for vesk to write to.
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (output) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
        }
        // A failed chdir or execv ends the child with 127, which no test takes for success. _exit
        // leaves out the exit handlers and the buffered output that the child copied from the test
        // process.
        if (::chdir(folder.constData()) == 0) {
            ::execv(program.constData(), argv.data());
        }
        ::_exit(127);
    }
    // The parent has to close its own write end, or read would never report the end of the output.
    // Reading comes before waitpid, because a child with more output than the pipe holds would
    // block and never exit.
    if (output) {
        ::close(pipeFds[1]);
        // Emptied first, so a test can pass the same array to several runs and see just the last
        // one's output.
        output->clear();
        char buffer[4096];
        ssize_t count;
        // 0 is the end of the output. A negative count with EINTR means that a signal broke in,
        // and the read is tried again; another error ends the loop with what was read so far.
        while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
            if (count > 0) {
                output->append(buffer, int(count));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A program killed by a signal has no exit code and gives -1, so a crash differs from each
    // code that vesk can return itself.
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
    void treesMadeAndRemoved();
    void listingInOrder_data();
    void listingInOrder();
    void longListingColumns();
    void longListingPermissions_data();
    void longListingPermissions();
    void longListingOfManyEntries();
    void applicationsForType_data();
    void applicationsForType();
    void trashUrls();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
};

// Qt Test calls this before each test function and each data row, so every run starts in an empty
// folder of its own. m_root is the same path as bytes, to which names that are no UTF-8 can be
// joined.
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
    // This has to come after removeTree, which needs the files that QTemporaryDir could not name.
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
    // Two stray bytes become two replacement characters: each \xe9 is no valid UTF-8 where it
    // stands, so a decoding reader would arrive at the sibling's name.
    QTest::newRow("rm, no UTF-8, relative") << QByteArray("rm") << QByteArray("a\xe9t\xe9") << QByteArray("a\xef\xbf\xbdt\xef\xbf\xbd") << false;
}

void tst_Vesk::namesTakenExactly()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, sibling);
    QFETCH(bool, absolute);

    const QByteArray argument = absolute ? m_root + '/' + name : name;
    // The sibling is there before the command runs. Were the name read carelessly, cp would write
    // over this file or rm would remove it, and the last check of the test would find "keep me"
    // gone.
    QVERIFY(writeFile(m_root + '/' + sibling, "keep me"));
    if (command == "rm") {
        QVERIFY(writeFile(m_root + '/' + name, "remove me"));
        QCOMPARE(runVesk({"rm", argument}, m_root), 0);
        QCOMPARE(namesIn(m_root), QList<QByteArray>{sibling});
    } else {
        QVERIFY(writeFile(m_root + "/source", "new data"));
        // --overwrite lets a misread name go through without a conflict, so the damage would show
        // in the sibling's contents.
        QCOMPARE(runVesk({"cp", "--overwrite", "source", argument}, m_root), 0);
        QList<QByteArray> expected{name, sibling, "source"};
        // The lists are compared item by item, so the expected names are put in byte order first.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesIn(m_root), expected);
        QCOMPARE(readFile(m_root + '/' + name), QByteArray("new data"));
    }
    QCOMPARE(readFile(m_root + '/' + sibling), QByteArray("keep me"));
}

void tst_Vesk::copyIntoFolderKeepsNames()
{
    // One name is no UTF-8, one holds characters with a meaning in URLs (%, # and ?), and one is
    // plain. A path pasted into a URL without escaping would lose everything from the # on.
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

// "mkdir -p" makes a folder with its missing parents and takes an existing
// one for made; "rm -r" removes folders with all they hold, several at once,
// and keeps what a link inside points to.
void tst_Vesk::treesMadeAndRemoved()
{
    QCOMPARE(runVesk({"mkdir", "-p", "a/b/c"}, m_root), 0);
    QVERIFY(namesIn(m_root + "/a/b").contains("c"));
    // With -p an existing folder is a success; the next line shows that without it the same call
    // fails.
    QCOMPARE(runVesk({"mkdir", "-p", "a/b"}, m_root), 0);
    QVERIFY(runVesk({"mkdir", "a/b"}, m_root) != 0);

    QVERIFY(writeFile(m_root + "/a/b/c/.hidden file", "x"));
    QVERIFY(writeFile(m_root + "/a/top", "y"));
    QCOMPARE(::mkdir((m_root + "/kept").constData(), 0755), 0);
    QVERIFY(writeFile(m_root + "/kept/inside", "z"));
    // The target is relative to the folder of the link, so a/link leads to kept beside a. If "rm
    // -r" followed the link, kept/inside would be gone.
    QCOMPARE(::symlink("../kept", (m_root + "/a/link").constData()), 0);
    QCOMPARE(::mkdir((m_root + "/second").constData(), 0755), 0);
    QVERIFY(writeFile(m_root + "/second/f", "w"));

    // Without -r a folder is refused, and it must still be there afterwards.
    QVERIFY(runVesk({"rm", "a"}, m_root) != 0);
    QVERIFY(namesIn(m_root).contains("a"));
    QCOMPARE(runVesk({"rm", "-r", "a", "second"}, m_root), 0);
    QCOMPARE(namesIn(m_root), (QList<QByteArray>{"kept"}));
    QCOMPARE(readFile(m_root + "/kept/inside"), QByteArray("z"));
    QVERIFY(runVesk({"rm", "-r", "missing"}, m_root) != 0);
}

// The rows share the tree that listingInOrder builds, so a name added there has to be added to the
// expected text of each row that would show it.
void tst_Vesk::listingInOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("expected");

    // Sorted by the names' text, whatever order the folder gives: capitals
    // first, "café" after "cafe", paths of a recursive listing right after
    // their folders, hidden names only with -a.
    QTest::newRow("names") << QList<QByteArray>{"ls", "."} << QByteArray("B\na\ncafe\ncaf\xc3\xa9\nlink\nsub\n");
    QTest::newRow("hidden names") << QList<QByteArray>{"ls", "-a", "."} << QByteArray(".\n..\n.hidden\nB\na\ncafe\ncaf\xc3\xa9\nlink\nsub\n");
    QTest::newRow("recursive") << QList<QByteArray>{"ls", "-R", "."} << QByteArray("B\na\ncafe\ncaf\xc3\xa9\nlink\nsub\nsub/inner\nsub/z\n");
    // "." and ".." stand at the top alone and are not repeated for sub, while .deep shows that -a
    // reaches into subfolders.
    QTest::newRow("recursive, hidden") << QList<QByteArray>{"ls", "-Ra", "."}
                                       << QByteArray(".\n..\n.hidden\nB\na\ncafe\ncaf\xc3\xa9\nlink\nsub\nsub/.deep\nsub/inner\nsub/z\n");
}

void tst_Vesk::listingInOrder()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, expected);

    // The files are made in an order other than the sorted one, so a listing in order of creation
    // would not pass.
    for (const QByteArray name : {"a", "B", "cafe", "caf\xc3\xa9", ".hidden"}) {
        QVERIFY(writeFile(m_root + '/' + name, name));
    }
    QCOMPARE(::mkdir((m_root + "/sub").constData(), 0755), 0);
    for (const QByteArray name : {"z", "inner", ".deep"}) {
        QVERIFY(writeFile(m_root + "/sub/" + name, name));
    }
    // The plain listing shows a link by its bare name; the arrow to its target belongs to "ls -l".
    QCOMPARE(::symlink("a", (m_root + "/link").constData()), 0);

    QByteArray output;
    QCOMPARE(runVesk(arguments, m_root, &output), 0);
    QCOMPARE(output, expected);
}

void tst_Vesk::longListingColumns()
{
    QVERIFY(writeFile(m_root + "/small", "x"));
    QVERIFY(writeFile(m_root + "/large", QByteArray(12345, 'y')));
    QCOMPARE(::mkdir((m_root + "/folder").constData(), 0755), 0);
    QCOMPARE(::symlink("small", (m_root + "/pointer").constData()), 0);
    // A time in the middle of a minute, so that the minute shown is its own.
    const time_t modified = 1700000030;
    // utimes follows links, so pointer is left out of the loop below. Its own time stays that of
    // its creation, and the check of the time skips it.
    const struct timeval times[2] = {{modified, 0}, {modified, 0}};
    for (const QByteArray name : {"small", "large", "folder"}) {
        QCOMPARE(::utimes((m_root + '/' + name).constData(), times), 0);
    }

    QByteArray output;
    QCOMPARE(runVesk({"ls", "-l", "."}, m_root, &output), 0);
    const QList<QByteArray> lines = output.split('\n');
    // Four entries make four lines, and the newline after the last one leaves an empty fifth
    // piece.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.last(), QByteArray());

    // The expected text uses local time, as vesk does; the program inherits this process's
    // environment and with it the time zone.
    const QByteArray when = QDateTime::fromSecsSinceEpoch(modified).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toLatin1();
    const QList<QByteArray> names{"folder", "large", "pointer -> small", "small"};
    const QList<QByteArray> sizes{"12345", "1"};
    int nameColumn = -1;
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray &line = lines.at(i);
        QVERIFY2(line.endsWith(' ' + names.at(i)), line.constData());
        // Every name starts in the same column.
        const int column = line.size() - names.at(i).size();
        // nameColumn is -1 until the first line has set it; each later line must then agree with
        // the one before.
        QVERIFY2(nameColumn == -1 || column == nameColumn, line.constData());
        nameColumn = column;
        // simplified() folds the padding between columns into single spaces. Six fields are left,
        // the permissions first and the date and time as the last two.
        const QList<QByteArray> fields = line.left(column).simplified().split(' ');
        QCOMPARE(fields.size(), 6);
        // The literal is indexed by line: d for folder, - for large, l for the link, - for small.
        QCOMPARE(fields.at(0).at(0), "d-l-"[i]);
        if (i != 2) {
            QCOMPARE(fields.at(4) + ' ' + fields.at(5), when);
        }
    }
    // Sizes line up on the right.
    const int largeEnd = lines.at(1).indexOf(" 12345 ") + 6;
    // Both ends are the position of the space after the number. The search starts past the first
    // space of the line. If " 1 " is not found, the result is -1 + 2 = 1, which cannot equal
    // largeEnd.
    const int smallEnd = lines.at(3).indexOf(" 1 ", lines.at(3).indexOf(' ') + 1) + 2;
    // A missing " 12345 " would give -1 + 6 = 5, so this also proves that the size was found.
    QVERIFY(largeEnd > 6);
    QCOMPARE(smallEnd, largeEnd);
}

void tst_Vesk::longListingPermissions_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");

    // The special bits take the place of an x: small s or t when the execute bit below is set,
    // capital when it is not. 04755 has the owner's x and gives rws; 02644 has no x for the group
    // and gives r-S; 01770 has none for others and gives --T.
    QTest::newRow("plain file") << false << 0644 << QByteArray("-rw-r--r--");
    QTest::newRow("set-user-id, executable") << false << 04755 << QByteArray("-rwsr-xr-x");
    QTest::newRow("set-group-id, not executable") << false << 02644 << QByteArray("-rw-r-Sr--");
    QTest::newRow("sticky folder") << true << 01777 << QByteArray("drwxrwxrwt");
    QTest::newRow("sticky folder, not searchable") << true << 01770 << QByteArray("drwxrwx--T");
    QTest::newRow("nothing") << false << 0 << QByteArray("----------");
}

void tst_Vesk::longListingPermissions()
{
    QFETCH(bool, folder);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);

    const QByteArray path = m_root + "/entry";
    if (folder) {
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
    } else {
        QVERIFY(writeFile(path, "data"));
    }
    // chmod sets the exact mode. The modes given to mkdir and to a new file pass through the
    // umask, which would make the result depend on the environment.
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);

    QByteArray output;
    QCOMPARE(runVesk({"ls", "-l", "."}, m_root, &output), 0);
    // The space after the ten characters makes sure that nothing is added to them. The folder
    // holds this one entry, so start and end belong to the same line.
    QVERIFY2(output.startsWith(expected + ' '), output.constData());
    QVERIFY(output.endsWith(" entry\n"));
}

void tst_Vesk::longListingOfManyEntries()
{
    // More entries than one batch of the worker holds, and than one write
    // of the output takes: none lost, none twice, all in order.
    const int count = 3000;
    QByteArray expected;
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i) {
        names.append("file-" + QByteArray::number(i));
        const int fd = ::open((m_root + '/' + names.last()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // Order is by text and not by number: file-10 comes before file-2.
    std::sort(names.begin(), names.end());

    QByteArray output;
    QCOMPARE(runVesk({"ls", "-l", "."}, m_root, &output), 0);
    QList<QByteArray> lines = output.split('\n');
    // The output ends in a newline, so the last piece must be empty; taking it off leaves one line
    // for each entry.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i) {
        QVERIFY2(lines.at(i).endsWith(' ' + names.at(i)), lines.at(i).constData());
    }
    QCOMPARE(runVesk({"ls", "."}, m_root, &output), 0);
    // Here the whole output is compared, so a lost, doubled or misplaced name fails as well.
    QCOMPARE(output, names.join('\n') + '\n');
}

void tst_Vesk::applicationsForType_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("expected");

    // gamma is first because mimeapps.list makes it the default, though its own file names no
    // type. beta has a preference of 3 and alpha states none, so beta goes before alpha.
    QTest::newRow("default first, then by preference")
        << QByteArray("text/plain") << QByteArray("gamma.desktop\tGamma\nbeta.desktop\tBeta\nalpha.desktop\tAlpha\n");
    // The ID of an application in a subfolder joins the path with a dash: net/web.desktop becomes
    // net-web.desktop.
    QTest::newRow("scheme handler, in a subfolder") << QByteArray("x-scheme-handler/http") << QByteArray("net-web.desktop\tWeb browser\n");
    // A type that nothing handles is no error: the output is empty and the exit code still 0.
    QTest::newRow("no application") << QByteArray("x-scheme-handler/gopher") << QByteArray();
}

void tst_Vesk::applicationsForType()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, expected);

    // The program reads the XDG folders of the test's environment; the
    // system data folders are this test's own.
    const QString home = VeskTest::testHome();
    const QString apps = home + QLatin1String("/.local/share/applications/");
    QVERIFY(VeskTest::writeFile(apps + QLatin1String("alpha.desktop"), "[Desktop Entry]\nType=Application\nName=Alpha\nExec=alpha %f\nMimeType=text/plain;\n"));
    QVERIFY(VeskTest::writeFile(apps + QLatin1String("beta.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Beta\nExec=beta %f\nMimeType=text/plain;\nX-Oprel-InitialPreference=3\n"));
    QVERIFY(VeskTest::writeFile(apps + QLatin1String("gamma.desktop"), "[Desktop Entry]\nType=Application\nName=Gamma\nExec=gamma %f\n"));
    QVERIFY(VeskTest::writeFile(apps + QLatin1String("net/web.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Web browser\nExec=web %u\nMimeType=x-scheme-handler/http;\n"));
    QVERIFY(VeskTest::writeFile(home + QLatin1String("/.config/mimeapps.list"), "[Default Applications]\ntext/plain=gamma.desktop\n"));
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // m_root holds no applications folder, so programs installed on the machine cannot join the
    // list. runVesk starts the child with this process's environment, which is how the change
    // reaches it.
    qputenv("XDG_DATA_DIRS", m_root);
    QByteArray output;
    const int status = runVesk({"apps", "--type", type}, m_root, &output);
    // Put back before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave the changed value to later tests.
    qputenv("XDG_DATA_DIRS", dataDirs);
    QCOMPARE(status, 0);
    QCOMPARE(output, expected);
}

void tst_Vesk::trashUrls()
{
    // The trash of the test's own data folder, gone afterwards.
    const QByteArray files = qgetenv("XDG_DATA_HOME") + "/Trash/files";
    // A guard, since a failed check returns early; a trash left behind would show up in the next
    // listing.
    const auto removeTrash = qScopeGuard([] {
        VeskTest::Bytes::removeTree(qgetenv("XDG_DATA_HOME") + "/Trash");
    });
    QVERIFY(writeFile(m_root + "/note.txt", "a note"));
    QCOMPARE(::mkdir((m_root + "/folder").constData(), 0755), 0);
    QVERIFY(writeFile(m_root + "/folder/inside", "inside"));

    QCOMPARE(runVesk({"mv", "note.txt", "trash:/"}, m_root), 0);
    QCOMPARE(runVesk({"mv", "folder", "trash:/"}, m_root), 0);
    QCOMPARE(namesIn(m_root), QList<QByteArray>());
    QByteArray output;
    QCOMPARE(runVesk({"ls", "trash:/"}, m_root, &output), 0);
    QCOMPARE(output, QByteArray("folder\nnote.txt\n"));
    QCOMPARE(runVesk({"cat", "trash:/note.txt"}, m_root, &output), 0);
    QCOMPARE(output, QByteArray("a note"));
    QCOMPARE(runVesk({"stat", "trash:/note.txt"}, m_root, &output), 0);
    // "a note" is 6 bytes long. The newlines on both sides keep a size such as 60 from matching.
    QVERIFY2(output.contains("\nsize: 6\n"), output.constData());

    QCOMPARE(runVesk({"rm", "trash:/note.txt"}, m_root), 0);
    QCOMPARE(runVesk({"rm", "-r", "trash:/folder"}, m_root), 0);
    // Looks at the folder on disk and not through vesk, so the items must really be gone from it.
    QCOMPARE(namesIn(files), QList<QByteArray>());
}

VESK_TEST_MAIN(tst_Vesk)

#include "tst_vesk.moc"
