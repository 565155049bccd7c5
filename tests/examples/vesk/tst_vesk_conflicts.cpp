// "vesk cp" and "vesk mv" meeting existing files and folders, answered on
// the terminal (-i) or settled by options, and "vesk batch-rename", run
// as users run them on real temporary trees.

#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace
{
using Run = VeskTest::ProgramRun;

// @p input goes to standard input, which is closed after it.
Run runVesk(const QStringList &arguments, const QString &folder, const QByteArray &input = QByteArray())
{
    // Without input the program meets the end of its standard input at once, so an unexpected
    // question cannot leave a test waiting.
    return VeskTest::runClient(arguments, folder, input);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, and it shows up in
    // the message of a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList tree(const QString &root)
{
    QStringList paths;
    // Hidden entries are listed too, so a leftover temporary file with a dot name would fail the
    // comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are cut to be relative to root, and folders get a slash at the end: f/x below dest
        // becomes "f/x", the folder itself "f/".
        paths.append(path.mid(root.size() + 1) + (QFileInfo(path).isDir() ? QStringLiteral("/") : QString()));
    }
    // QDirIterator promises no order. Sorted as text, "f (1)/" comes before "f/", since a space
    // sorts before a slash; the expected lists have to follow this.
    paths.sort();
    return paths;
}
}

class tst_VeskConflicts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void answers_data();
    void answers();
    void options_data();
    void options();
    void batchRename_data();
    void batchRename();

private:
    QTemporaryDir m_dir;
    QString m_root;
};

void tst_VeskConflicts::init()
{
    // Counts across all calls, so each data row works in a new numbered folder inside the one
    // temporary folder and needs no clean-up before the next.
    static int count = 0;
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path() + QLatin1Char('/') + QString::number(++count);
    // src/a, src/b and src/f/x; dest/a, dest/b and dest/f/old exist.
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/src/a"), "new a"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/src/b"), "new b"));
    // The two folders f hold different files, so a merge shows both x and old, and a skipped
    // folder shows old alone.
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/src/f/x"), "x"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/dest/a"), "old a"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/dest/b"), "old b"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/dest/f/old"), "old"));
}

// dest is the expected tree below dest after the run, a the contents of dest/a, and questions how
// often the program had to ask.
void tst_VeskConflicts::answers_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("dest");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<int>("questions");

    // Folders are made before items: the folder f is asked about first,
    // then a, then b.
    const QStringList merged{"a", "b", "f/", "f/old", "f/x"};
    const QStringList untouched{"a", "b", "f/", "f/old"};
    // The three answers go to f, a and b in turn. For a folder "overwrite" means writing into it,
    // so f/old survives beside f/x.
    QTest::newRow("write into, overwrite, skip") << false << QByteArray("overwrite\noverwrite\nskip\n") << 0 << merged << QByteArray("new a") << 3;
    // The second answer, given for a, also settles b, which leaves two questions for three
    // conflicts.
    QTest::newRow("write into, overwrite all") << false << QByteArray("overwrite\noverwrite-all\n") << 0 << merged << QByteArray("new a") << 2;
    QTest::newRow("skip the folder, skip all") << false << QByteArray("skip\nskip-all\n") << 0 << untouched << QByteArray("old a") << 2;
    QTest::newRow("rename") << false << QByteArray("skip\nrename a2\nskip\n") << 0 << QStringList{"a", "a2", "b", "f/", "f/old"} << QByteArray("old a") << 3;
    // Four questions: f is skipped, a is refused the name outside the folder and asked about
    // again, then b.
    QTest::newRow("a name out of the folder asks again") << false << QByteArray("skip\nrename ../evil\nskip\nskip\n") << 0 << untouched << QByteArray("old a") << 4;
    // The answer for f does not carry over to a, but the one for a does to b: b (1) appears
    // without a third question.
    QTest::newRow("auto rename") << false << QByteArray("auto-rename\nauto-rename\n") << 0 << QStringList{"a", "a (1)", "b", "b (1)", "f (1)/", "f (1)/x", "f/", "f/old"} << QByteArray("old a") << 2;
    QTest::newRow("nonsense asks again") << false << QByteArray("skip\nperhaps\nskip-all\n") << 0 << untouched << QByteArray("old a") << 3;
    QTest::newRow("cancel") << false << QByteArray("cancel\n") << 1 << untouched << QByteArray("old a") << 1;
    // No answer at all ends like "cancel": exit code 1 and nothing changed.
    QTest::newRow("end of input cancels") << false << QByteArray() << 1 << untouched << QByteArray("old a") << 1;
    // A move renames each source first: a is asked about, b follows that
    // answer, and the folder is asked about once.
    QTest::newRow("move, overwrite all") << true << QByteArray("overwrite-all\noverwrite-all\n") << 0 << merged << QByteArray("new a") << 2;
}

void tst_VeskConflicts::answers()
{
    QFETCH(bool, move);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QStringList, dest);
    QFETCH(QByteArray, a);
    QFETCH(int, questions);
    const QStringList arguments{move ? QStringLiteral("mv") : QStringLiteral("cp"), QStringLiteral("-r"), QStringLiteral("-i"), QStringLiteral("src/a"), QStringLiteral("src/b"), QStringLiteral("src/f"), QStringLiteral("dest")};
    QStringList args = arguments;
    // mv is run without -r, though it moves the folder f as well.
    if (move) {
        args.removeAll(QStringLiteral("-r"));
    }
    const Run run = runVesk(args, m_root, input);
    QVERIFY2(run.exitCode == exitCode, run.errors.constData());
    QCOMPARE(tree(m_root + QStringLiteral("/dest")), dest);
    QCOMPARE(contentsOf(m_root + QStringLiteral("/dest/a")), a);
    // Each question ends with its choices in brackets.
    QVERIFY2(run.errors.count("]? ") == questions, run.errors.constData());
    QVERIFY2(run.errors.contains("Already Exists"), run.errors.constData());
    // In the rename row the new data must be in a2, while dest/a was just seen to keep the old.
    if (dest.contains(QStringLiteral("a2"))) {
        QCOMPARE(contentsOf(m_root + QStringLiteral("/dest/a2")), QByteArray("new a"));
    }
}

void tst_VeskConflicts::options_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("dest");
    QTest::addColumn<QByteArray>("a");

    QTest::newRow("none: the conflict's text") << QStringList() << 1 << QStringList{"a", "b", "f/", "f/old"} << QByteArray("old a");
    // The folder f exists too, so it is skipped whole and f/x is not copied.
    QTest::newRow("skip existing") << QStringList{"--skip-existing"} << 0 << QStringList{"a", "b", "f/", "f/old"} << QByteArray("old a");
    QTest::newRow("auto rename") << QStringList{"--auto-rename"} << 0 << QStringList{"a", "a (1)", "b", "b (1)", "f (1)/", "f (1)/x", "f/", "f/old"} << QByteArray("old a");
    // The folder is written into, yet a is asked about: without -i that ends it before f/x.
    QTest::newRow("merge: files still conflict") << QStringList{"--merge"} << 1 << QStringList{"a", "b", "f/", "f/old"} << QByteArray("old a");
    // An existing folder is written into and not replaced: f/old is still there next to the new
    // f/x.
    QTest::newRow("overwrite") << QStringList{"--overwrite"} << 0 << QStringList{"a", "b", "f/", "f/old", "f/x"} << QByteArray("new a");
}

void tst_VeskConflicts::options()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, dest);
    QFETCH(QByteArray, a);
    const Run run = runVesk(QStringList{QStringLiteral("cp"), QStringLiteral("-r")} + options + QStringList{"src/a", "src/b", "src/f", "dest"}, m_root);
    QVERIFY2(run.exitCode == exitCode, run.errors.constData());
    QCOMPARE(tree(m_root + QStringLiteral("/dest")), dest);
    QCOMPARE(contentsOf(m_root + QStringLiteral("/dest/a")), a);
    // Without -i a conflict ends in an error text and no prompt may appear.
    if (exitCode) {
        QVERIFY2(run.errors.contains("already exists"), run.errors.constData());
        QVERIFY(!run.errors.contains("]? "));
    }
}

void tst_VeskConflicts::batchRename_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    // The number of # signs is the least width, filled with zeros: ## turns 1 into 01.
    QTest::newRow("from 1") << QStringList{"Photo ##", "src/a", "src/b"} << 0 << QStringList{"Photo 01", "Photo 02", "f/", "f/x"};
    // A file name cannot hold a slash, so U+2044, the fraction slash, takes its place and no
    // folder "1" is looked for.
    QTest::newRow("a slash stays in the name") << QStringList{"1/2 #", "src/a"} << 0 << QStringList{QStringLiteral("1\u20442 1"), "b", "f/", "f/x"};
    // A single # grows with the number, from n9 to n10. In the sorted list n10 comes first.
    QTest::newRow("from 9") << QStringList{"--start", "9", "n#", "src/a", "src/b"} << 0 << QStringList{"f/", "f/x", "n10", "n9"};
    // A start that is no number is a usage error, exit code 2, found before a file is renamed.
    QTest::newRow("a bad start") << QStringList{"--start", "x", "n#", "src/a"} << 2 << QStringList{"a", "b", "f/", "f/x"};
    // a takes the name first; b then finds it in use and keeps its own, so the run fails but the
    // first rename stands.
    QTest::newRow("one name for two") << QStringList{"same", "src/a", "src/b"} << 1 << QStringList{"b", "f/", "f/x", "same"};
}

void tst_VeskConflicts::batchRename()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    const Run run = runVesk(QStringList{QStringLiteral("batch-rename")} + arguments, m_root);
    QVERIFY2(run.exitCode == exitCode, run.errors.constData());
    QCOMPARE(tree(m_root + QStringLiteral("/src")), expected);
    if (!exitCode) {
        // One line with an arrow is printed for each renamed file. The arguments that are no files
        // are taken off: the pattern alone, or --start, its value and the pattern. The row from 9
        // has 5 - 3 = 2 files.
        QCOMPARE(run.output.count(" -> "), arguments.size() - (arguments.first() == QLatin1String("--start") ? 3 : 1));
    }
}

QTEST_GUILESS_MAIN(tst_VeskConflicts)

#include "tst_vesk_conflicts.moc"
