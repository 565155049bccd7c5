// "vesk cp", "mv" and "trash" run as users run them, on real temporary
// trees and the trash of the test's own data folder.

#include "unprivileged.h"
#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Run = VeskTest::ProgramRun;

// The rows name their files relative to the test's root, as in "a.txt", so callers pass that root
// as the folder to run in.
Run runVesk(const QStringList &arguments, const QString &folder)
{
    return VeskTest::runClient(arguments, folder);
}

// A file that is missing or cannot be opened reads as empty data, the same as an empty file.
// Callers that must tell these apart check existence as well, as overwrite() does.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat() rather than stat(), so that a link reports its own mode and not that of its target.
    // A failure gives -1, which no mode masked with 07777 can equal.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool makeFolder(const QString &path, int mode)
{
    // mkpath() also makes missing parents and succeeds when the folder is already there. The
    // chmod() then sets the exact mode whatever the umask is, but only on the last folder of the
    // path; parents keep the default mode.
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// A tree with what a copy must carry: a hidden file, a private folder and
// file, a link as a link, an empty folder.
bool makeTree(const QString &path)
{
    // The steps depend on their order: the folders come first, then the files inside them, and the
    // first failure ends the chain with false. "sub" gets its mode from the umask, as only
    // "private" is passed to chmod(). The link text is relative to "sub", so in a copy it leads to
    // the top.txt of that copy and not back to the source.
    return makeFolder(path + QStringLiteral("/sub/private"), 0755) && ::chmod(QFile::encodeName(path + QStringLiteral("/sub/private")).constData(), 0700) == 0
        && makeFolder(path + QStringLiteral("/empty"), 0750) && VeskTest::writeFile(path + QStringLiteral("/top.txt"), "top")
        && VeskTest::writeFile(path + QStringLiteral("/.hidden"), "hidden") && VeskTest::writeFile(path + QStringLiteral("/sub/private/secret"), "secret")
        && ::chmod(QFile::encodeName(path + QStringLiteral("/sub/private/secret")).constData(), 0600) == 0
        && QFile::link(QStringLiteral("../top.txt"), path + QStringLiteral("/sub/link"));
}

// One line per item below @p root, sorted: path, mode, and the data of a
// file or the target of a link. Empty when @p root is missing.
QStringList describe(const QString &root)
{
    QStringList lines;
    if (!QFileInfo::exists(root)) {
        return lines;
    }
    // Hidden is needed for names such as ".hidden", and System makes the iterator report links
    // whose target is gone. Without FollowSymlinks, a link to a folder is listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Cutting off the root and its slash lets trees in different places compare equal. With
        // the root "/t/tree" (7 characters), "/t/tree/sub/private/secret" is cut at 8, and its
        // line becomes "sub/private/secret 600 secret".
        QString line = path.mid(root.size() + 1) + QLatin1Char(' ') + QString::number(modeOf(path), 8);
        // Links must be tested first, because isFile() follows them and would describe a link to a
        // file by the data of its target. symLinkTarget() gives an absolute path, which differs
        // between a source and its copy, so only the last part is kept: "../top.txt" ends up as "
        // -> top.txt".
        if (info.isSymLink()) {
            line += QStringLiteral(" -> ") + info.symLinkTarget().section(QLatin1Char('/'), -1);
        } else if (info.isFile()) {
            line += QLatin1Char(' ') + QString::fromUtf8(contents(path));
        }
        lines.append(line);
    }
    // QDirIterator promises no order, so without sorting two equal trees could give different
    // lists.
    lines.sort();
    return lines;
}

// A writable folder on another file system than @p than, so that a move
// there copies and deletes instead of renaming; empty when there is none.
QString otherFileSystemFolder(const QString &than)
{
    // Two paths are on the same file system when their st_dev values match. A /dev/shm that is
    // missing, not writable or on the same device gives the empty result, on which the callers
    // skip their row.
    struct stat here;
    struct stat there;
    if (::stat(QFile::encodeName(than).constData(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev
        || ::access("/dev/shm", W_OK) != 0) {
        return QString();
    }
    // mkdtemp() writes the final name over the X characters, so this has to be a writable array
    // and not a pointer to a literal. The caller owns the folder; the tests keep it in m_elsewhere
    // for cleanup() to delete.
    char templ[] = "/dev/shm/vesk-copy-test-XXXXXX";
    const char *made = ::mkdtemp(templ);
    return made ? QFile::decodeName(made) : QString();
}

QString trashFolder()
{
    // XDG_DATA_HOME must be set to a folder that belongs to the test, because init() and cleanup()
    // delete the result with everything in it.
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
}
}

// Qt Test calls init() before and cleanup() after every data row, so each row builds its own tree
// under m_root, runs the program once or more and compares what is on disk afterwards. The rows
// share nothing but the members, which cleanup() has to bring back to their starting state.
class tst_VeskCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void copyShapes_data();
    void copyShapes();
    void folderNeedsRecursive_data();
    void folderNeedsRecursive();
    void overwrite_data();
    void overwrite();
    void moveTrees_data();
    void moveTrees();
    void trashPrintsEachUrl();
    void unreadableFolderIsAWarning_data();
    void unreadableFolderIsAWarning();

private:
    // Held by pointer so that init() can make a new folder for each row; destroying the object
    // deletes the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The path of m_dir, without a trailing slash. describe() relies on that when it skips one
    // character after the root.
    QString m_root;
    // A folder on a second file system, set only by rows that move across file systems and empty
    // otherwise. m_dir does not cover it, so cleanup() deletes it separately.
    QString m_elsewhere;
};

void tst_VeskCopy::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
    // The trash lies outside m_dir and could hold items from an earlier run. trashPrintsEachUrl()
    // needs it empty, or its first "note" would not get the plain name.
    QDir(trashFolder()).removeRecursively();
}

void tst_VeskCopy::cleanup()
{
    // A folder left unreadable by a failed case would stop the clean-up.
    QDirIterator it(m_root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ::chmod(QFile::encodeName(it.next()).constData(), 0700);
    }
    // This deletes the tree, so it has to come after the loop that opens up the folders.
    m_dir.reset();
    // The check matters: QDir treats an empty path as the current directory, which
    // removeRecursively() would then delete. Clearing the member afterwards keeps the next row
    // from using a folder that is gone.
    if (!m_elsewhere.isEmpty()) {
        QDir(m_elsewhere).removeRecursively();
        m_elsewhere.clear();
    }
    QDir(trashFolder()).removeRecursively();
}

void tst_VeskCopy::copyShapes_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "COPY=SOURCE": the copy must be described as the source is.
    QTest::addColumn<QStringList>("copies");

    // A destination that does not exist becomes the copy itself, while an existing folder receives
    // each source under the source's own name.
    QTest::newRow("file onto a missing path") << QStringList{"cp", "a.txt", "b.txt"} << QStringList{"b.txt=a.txt"};
    QTest::newRow("file into a folder") << QStringList{"cp", "a.txt", "into"} << QStringList{"into/a.txt=a.txt"};
    QTest::newRow("files into a folder") << QStringList{"cp", "a.txt", "tree/top.txt", "into"} << QStringList{"into/a.txt=a.txt", "into/top.txt=tree/top.txt"};
    QTest::newRow("folder onto a missing path") << QStringList{"cp", "-r", "tree", "copy"} << QStringList{"copy=tree"};
    // Qt Test collects the rows before it calls init(), so the root is not known yet. "%1" stands
    // in for it until copyShapes() fills it in.
    QTest::newRow("folder into a folder, as URLs") << QStringList{"cp", "-R", "file://%1/tree", "file://%1/into"} << QStringList{"into/tree=tree"};
    QTest::newRow("folder and file into a folder") << QStringList{"cp", "-r", "tree", "a.txt", "into"} << QStringList{"into/tree=tree", "into/a.txt=a.txt"};
}

// What the sources were, the copies are: data, modes (a 0700 folder stays
// 0700), links as links, hidden names; the sources stay as they were.
void tst_VeskCopy::copyShapes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, copies);

    QVERIFY(makeTree(m_root + QStringLiteral("/tree")));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/a.txt"), "a"));
    // 0640 differs from the 0644 that the common umask 022 gives a new file, so a copy that took
    // the default mode instead of the source's would be noticed.
    QVERIFY(::chmod(QFile::encodeName(m_root + QStringLiteral("/a.txt")).constData(), 0640) == 0);
    QVERIFY(makeFolder(m_root + QStringLiteral("/into"), 0755));
    const QStringList before = describe(m_root);
    for (QString &argument : arguments) {
        argument.replace(QStringLiteral("%1"), m_root);
    }

    const Run run = runVesk(arguments, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.output, QByteArray());
    QCOMPARE(run.errors, QByteArray());
    for (const QString &pair : qAsConst(copies)) {
        // "into/a.txt=a.txt" splits into the copy "into/a.txt" and the source "a.txt", both below
        // the root.
        const QString copy = m_root + QLatin1Char('/') + pair.section(QLatin1Char('='), 0, 0);
        const QString source = m_root + QLatin1Char('/') + pair.section(QLatin1Char('='), 1);
        if (QFileInfo(source).isDir()) {
            // describe() covers only what is below a folder, so the mode of the top folder is
            // compared on its own.
            QCOMPARE(modeOf(copy), modeOf(source));
            QCOMPARE(describe(copy), describe(source));
        } else {
            QCOMPARE(modeOf(copy), modeOf(source));
            QCOMPARE(contents(copy), contents(source));
        }
    }
    // Nothing of the sources changed.
    QStringList after = describe(m_root);
    for (const QString &pair : qAsConst(copies)) {
        const QString copy = pair.section(QLatin1Char('='), 0, 0);
        // Takes the lines of the copies out of the new listing, so that the rest must equal the
        // listing from before the run. The blank or slash after the name marks its end: for
        // "copy", the lines "copy 755" and "copy/top.txt ..." go, while a name such as "copy2"
        // would stay.
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&copy](const QString &line) {
                                       return line.startsWith(copy + QLatin1Char(' ')) || line.startsWith(copy + QLatin1Char('/'));
                                   }),
                    after.end());
    }
    // Besides changed sources, this catches stray items that the command left anywhere under the
    // root.
    QCOMPARE(after, before);
}

void tst_VeskCopy::folderNeedsRecursive_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    // Exit code 1 stands for a command that is well formed but cannot be carried out on these
    // files, 2 for one that is wrong in itself, such as a missing destination or an unknown
    // option.
    QTest::newRow("a folder") << QStringList{"cp", "tree", "copy"} << 1 << QByteArray("'%1/tree' is a folder; cp copies folders with -r");
    // Every source is looked at before anything is copied.
    QTest::newRow("a file, then a folder") << QStringList{"cp", "a.txt", "tree", "into"} << 1 << QByteArray("'%1/tree' is a folder; cp copies folders with -r");
    QTest::newRow("several sources onto a file") << QStringList{"cp", "a.txt", "a.txt", "b.txt"} << 1 << QByteArray("b.txt");
    QTest::newRow("no destination") << QStringList{"cp", "-r", "tree"} << 2 << QByteArray("cp needs SRC... DEST");
    QTest::newRow("-r is not for mv") << QStringList{"mv", "-r", "tree", "copy"} << 2 << QByteArray("unknown option '-r' for mv");
    // -r is given here so that the missing source is the only reason left to fail.
    QTest::newRow("a missing source") << QStringList{"cp", "-r", "missing", "copy"} << 1 << QByteArray("missing");
}

// A refused command copies nothing: the folder holds what it held.
void tst_VeskCopy::folderNeedsRecursive()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    QVERIFY(makeTree(m_root + QStringLiteral("/tree")));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/a.txt"), "a"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/b.txt"), "b"));
    QVERIFY(makeFolder(m_root + QStringLiteral("/into"), 0755));
    const QStringList before = describe(m_root);

    const Run run = runVesk(arguments, m_root);
    QCOMPARE(run.exitCode, exitCode);
    // The messages are byte arrays, so the root is put in as the encoded file name. Messages
    // without "%1" stay as they are, and some, such as "b.txt", are only a part of what is
    // printed.
    QVERIFY2(run.errors.contains(message.replace("%1", QFile::encodeName(m_root))), run.errors.constData());
    QCOMPARE(run.output, QByteArray());
    QCOMPARE(describe(m_root), before);
}

void tst_VeskCopy::overwrite_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // "PATH DATA" afterwards; a missing file has no data.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a file, refused") << QStringList{"cp", "new/f", "old/f"} << 1 << QStringList{"old/f old", "new/f new"};
    QTest::newRow("a file, replaced") << QStringList{"cp", "--overwrite", "new/f", "old/f"} << 0 << QStringList{"old/f new", "new/f new"};
    QTest::newRow("a file into a folder, replaced") << QStringList{"cp", "--overwrite", "new/f", "old"} << 0 << QStringList{"old/f new", "old/kept kept"};
    // "into" already holds a "new" folder, so the copy would land on into/new and is refused as a
    // whole without --overwrite.
    QTest::newRow("a folder into itself elsewhere, refused")
        << QStringList{"cp", "-r", "new", "into"} << 1 << QStringList{"into/new/f old", "into/new/kept kept"};
    // Written into: the existing file replaced, what only it held kept.
    QTest::newRow("a folder into its copy, written into")
        << QStringList{"cp", "-r", "--overwrite", "new", "into"} << 0 << QStringList{"into/new/f new", "into/new/kept kept", "into/new/more more"};
    // "new/f" without data says that the source must be gone after the move.
    QTest::newRow("a move, replaced") << QStringList{"mv", "--overwrite", "new/f", "old/f"} << 0 << QStringList{"old/f new", "new/f"};
    QTest::newRow("a move, refused") << QStringList{"mv", "new/f", "old/f"} << 1 << QStringList{"old/f old", "new/f new"};
}

void tst_VeskCopy::overwrite()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);

    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/new/f"), "new"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/new/more"), "more"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/old/f"), "old"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/old/kept"), "kept"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/into/new/f"), "old"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/into/new/kept"), "kept"));

    const Run run = runVesk(arguments, m_root);
    QVERIFY2(run.exitCode == exitCode, run.errors.constData());
    if (exitCode != 0) {
        QVERIFY2(run.errors.startsWith("vesk: "), run.errors.constData());
    }
    for (const QString &line : qAsConst(expected)) {
        const QString path = m_root + QLatin1Char('/') + line.section(QLatin1Char(' '), 0, 0);
        const QString data = line.section(QLatin1Char(' '), 1);
        // Empty data means that the path must not exist: "old/f new" expects a file holding "new",
        // while "new/f" alone expects no file. A row therefore cannot ask for a file that exists
        // and is empty.
        QVERIFY2(QFileInfo::exists(path) == !data.isEmpty(), qPrintable(line));
        QCOMPARE(QString::fromUtf8(contents(path)), data);
    }
}

void tst_VeskCopy::moveTrees_data()
{
    QTest::addColumn<bool>("acrossFileSystems");
    QTest::addColumn<bool>("intoFolder");

    QTest::newRow("renamed onto a missing path") << false << false;
    QTest::newRow("renamed into a folder") << false << true;
    QTest::newRow("copied and deleted onto a missing path") << true << false;
    QTest::newRow("copied and deleted into a folder") << true << true;
}

// A moved tree arrives whole, with its modes and links, and leaves nothing
// behind, also where it cannot be renamed.
void tst_VeskCopy::moveTrees()
{
    QFETCH(bool, acrossFileSystems);
    QFETCH(bool, intoFolder);

    QString target = m_root;
    if (acrossFileSystems) {
        // Stored in the member at once, so that cleanup() deletes the folder however the row ends.
        m_elsewhere = otherFileSystemFolder(m_root);
        if (m_elsewhere.isEmpty()) {
            QSKIP("no writable /dev/shm on another file system than the temporary folder");
        }
        target = m_elsewhere;
    }
    QVERIFY(makeTree(m_root + QStringLiteral("/tree")));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/a.txt"), "a"));
    QVERIFY(makeFolder(target + QStringLiteral("/into"), 0755));
    // Taken before the run, since a successful move leaves no source to compare with.
    const QStringList tree = describe(m_root + QStringLiteral("/tree"));
    const int treeMode = modeOf(m_root + QStringLiteral("/tree"));

    const QStringList sources = intoFolder ? QStringList{"tree", "a.txt"} : QStringList{"tree"};
    const QString dest = target + (intoFolder ? QStringLiteral("/into") : QStringLiteral("/moved"));
    const Run run = runVesk(QStringList{"mv"} + sources + QStringList{dest}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.errors, QByteArray());

    // Moved into a folder, the tree keeps its name and arrives as "into/tree"; moved onto a
    // missing path, it becomes "moved" itself.
    const QString moved = intoFolder ? dest + QStringLiteral("/tree") : dest;
    QCOMPARE(describe(moved), tree);
    QCOMPARE(modeOf(moved), treeMode);
    if (intoFolder) {
        QCOMPARE(contents(dest + QStringLiteral("/a.txt")), QByteArray("a"));
    }
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/tree")));
    // a.txt is among the sources only when moving into a folder. In the other rows it must still
    // be in place.
    QCOMPARE(QFileInfo::exists(m_root + QStringLiteral("/a.txt")), !intoFolder);
}

// Each item's place in the trash, one line per item in the order given;
// a second item of a name already there gets a name of its own.
void tst_VeskCopy::trashPrintsEachUrl()
{
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/note"), "first"));
    QVERIFY(makeTree(m_root + QStringLiteral("/tree")));

    Run run = runVesk({QStringLiteral("trash"), QStringLiteral("note"), QStringLiteral("tree")}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.errors, QByteArray());
    QCOMPARE(run.output, QByteArray("trash:/note\ntrash:/tree\n"));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const QString files = trashFolder() + QStringLiteral("/files");
    QCOMPARE(contents(files + QStringLiteral("/note")), QByteArray("first"));
    QVERIFY(QFileInfo(files + QStringLiteral("/tree/sub/private")).isDir());

    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/note"), "second"));
    run = runVesk({QStringLiteral("trash"), QStringLiteral("note")}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    // The second name is left open: the test asks only for a single trash:/ line that differs from
    // the first one.
    QVERIFY2(run.output.startsWith("trash:/") && run.output.endsWith("\n") && run.output.count('\n') == 1, run.output.constData());
    QVERIFY2(run.output != "trash:/note\n", run.output.constData());
    // The printed URL names the item: the trash folder holds it under the
    // name the URL ends in.
    const QString name = QUrl(QString::fromUtf8(run.output.trimmed())).path().mid(1);
    QCOMPARE(contents(files + QLatin1Char('/') + name), QByteArray("second"));
    QCOMPARE(contents(files + QStringLiteral("/note")), QByteArray("first"));

    // Nothing to trash: the usage, nothing printed.
    run = runVesk({QStringLiteral("trash")}, m_root);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.output, QByteArray());
    QVERIFY2(run.errors.contains("trash needs URL..."), run.errors.constData());
}

void tst_VeskCopy::unreadableFolderIsAWarning_data()
{
    QTest::addColumn<bool>("move");

    QTest::newRow("cp -r") << false;
    // Within one file system a rename moves the tree without listing its folders, so the
    // unreadable one would not be noticed.
    QTest::newRow("mv across file systems") << true;
}

// A folder the copy cannot list is left out with a warning on standard
// error; the rest is copied and the command succeeds. A move keeps the
// unlisted folder and its ancestors where they are. Only an ordinary user
// is refused, so as root this runs as user 65534.
void tst_VeskCopy::unreadableFolderIsAWarning()
{
    QFETCH(bool, move);
    // Root may list a folder whatever its mode, so the chmod() below would have no effect. The row
    // is run again without privileges, and that run's result decides this one.
    if (VeskTest::runsAsRoot()) {
        QByteArray output;
        QVERIFY2(VeskTest::passesUnprivileged(QTest::currentTestFunction(), QTest::currentDataTag(), &output), output.constData());
        return;
    }
    QString target = m_root;
    if (move) {
        m_elsewhere = otherFileSystemFolder(m_root);
        if (m_elsewhere.isEmpty()) {
            QSKIP("no writable /dev/shm on another file system than the temporary folder");
        }
        target = m_elsewhere;
    }
    const QString tree = m_root + QStringLiteral("/tree");
    QVERIFY(VeskTest::writeFile(tree + QStringLiteral("/readable/file"), "readable"));
    QVERIFY(VeskTest::writeFile(tree + QStringLiteral("/closed/file"), "closed"));
    QVERIFY(VeskTest::writeFile(tree + QStringLiteral("/top"), "top"));
    // Closed only after its file is written, as nothing can be created inside a folder of mode 0.
    QVERIFY(::chmod(QFile::encodeName(tree + QStringLiteral("/closed")).constData(), 0) == 0);

    const QString dest = target + QStringLiteral("/copy");
    // mv refuses -r, so it gets "--" in the same place, which ends the options.
    const Run run = runVesk({move ? QStringLiteral("mv") : QStringLiteral("cp"), move ? QStringLiteral("--") : QStringLiteral("-r"), tree, dest}, m_root);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.output, QByteArray());
    // The job's warning, one line naming the folder; the library's own log
    // may say so too.
    QVERIFY2(run.errors.contains("vesk: Could not enter folder " + QFile::encodeName(tree) + "/closed.\n"), run.errors.constData());

    QCOMPARE(contents(dest + QStringLiteral("/readable/file")), QByteArray("readable"));
    QCOMPARE(contents(dest + QStringLiteral("/top")), QByteArray("top"));
    // The closed folder itself is created at the destination; only its contents are missing.
    QVERIFY(QFileInfo(dest + QStringLiteral("/closed")).isDir());
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral("/closed/file")));
    // The folder has to be opened again first, or contents() could not read the file and would
    // return empty data.
    QVERIFY(::chmod(QFile::encodeName(tree + QStringLiteral("/closed")).constData(), 0700) == 0);
    QCOMPARE(contents(tree + QStringLiteral("/closed/file")), QByteArray("closed"));
    if (move) {
        // What was copied is deleted from the source, so "readable" and "top" are gone and only
        // the folder that could not be listed remains.
        QCOMPARE(QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"closed"});
    } else {
        QCOMPARE(contents(tree + QStringLiteral("/top")), QByteArray("top"));
    }
}

VESK_TEST_MAIN(tst_VeskCopy)

#include "tst_vesk_copy.moc"
