/*
 * Fixes the rules for proposing a free file name and for collecting files from several folders.
 * makeSuggestedName() works on the name alone and raises or adds a number in parentheses.
 * suggestName() is checked against real folders filled by the test, where a taken proposal leads
 * on to the next number. findAllUniqueFiles() is checked for which folder wins when two hold a
 * file of the same name.
 */
#include "vesktest.h"

#include "zfileutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

class tst_ZFileUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table through the _data suffix and runs it once per row, so
    // the two must be renamed together.
    void makeSuggestedName_data();
    void makeSuggestedName();
    void suggestNameInLocalFolder_data();
    void suggestNameInLocalFolder();
    void suggestNameCountsDanglingLinks();
    void suggestNameRemote();
    void findAllUniqueFiles();
};

void tst_ZFileUtils::makeSuggestedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("extension") << QStringLiteral("report.txt") << QStringLiteral("report (1).txt");
    QTest::newRow("numbered") << QStringLiteral("report (1).txt") << QStringLiteral("report (2).txt");
    QTest::newRow("to two digits") << QStringLiteral("report (9).txt") << QStringLiteral("report (10).txt");
    // The number goes before the whole of .tar.gz, whereas the next but one row splits at the last
    // dot only.
    QTest::newRow("double extension") << QStringLiteral("archive.tar.gz") << QStringLiteral("archive (1).tar.gz");
    QTest::newRow("numbered double extension") << QStringLiteral("archive (3).tar.gz") << QStringLiteral("archive (4).tar.gz");
    QTest::newRow("unknown extension") << QStringLiteral("notes.v2.zqx") << QStringLiteral("notes.v2 (1).zqx");
    QTest::newRow("no extension") << QStringLiteral("Makefile") << QStringLiteral("Makefile (1)");
    QTest::newRow("numbered without extension") << QStringLiteral("folder (2)") << QStringLiteral("folder (3)");
    // A leading dot does not start an extension, even when the rest looks like a known one, as in
    // the row after this.
    QTest::newRow("hidden file") << QStringLiteral(".profile") << QStringLiteral(".profile (1)");
    QTest::newRow("hidden known suffix") << QStringLiteral(".txt") << QStringLiteral(".txt (1)");
    QTest::newRow("trailing dot") << QStringLiteral("file.") << QStringLiteral("file. (1)");
    QTest::newRow("words in parentheses") << QStringLiteral("draft (old).txt") << QStringLiteral("draft (old) (1).txt");
    QTest::newRow("empty parentheses") << QStringLiteral("a ().txt") << QStringLiteral("a () (1).txt");
    // A conversion that accepts a sign would read 4 here and propose "a (5)"; the parentheses must
    // hold digits alone to count as a number.
    QTest::newRow("signed number") << QStringLiteral("a (+4)") << QStringLiteral("a (+4) (1)");
    // This is the largest 64-bit unsigned value. Adding one would wrap to 0, so the parentheses
    // are kept as part of the name and a new number is appended.
    QTest::newRow("number at the limit") << QStringLiteral("a (18446744073709551615)") << QStringLiteral("a (18446744073709551615) (1)");
    QTest::newRow("number beyond the limit") << QStringLiteral("a (99999999999999999999)") << QStringLiteral("a (99999999999999999999) (1)");
}

void tst_ZFileUtils::makeSuggestedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ZFileUtils::makeSuggestedName(name), expected);
}

void tst_ZFileUtils::suggestNameInLocalFolder_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free at once") << QStringList{QStringLiteral("report.txt")} << QStringLiteral("report.txt") << QStringLiteral("report (1).txt");
    QTest::newRow("skips taken numbers")
        << QStringList{QStringLiteral("report.txt"), QStringLiteral("report (1).txt"), QStringLiteral("report (2).txt")} << QStringLiteral("report.txt")
        << QStringLiteral("report (3).txt");
    // The trailing slash tells the test function to create a folder instead of a file.
    QTest::newRow("folders count too") << QStringList{QStringLiteral("dir"), QStringLiteral("dir (1)/")} << QStringLiteral("dir") << QStringLiteral("dir (2)");
    // Counting starts at 1 and stops at the first free name, so the existing (2) does not push the
    // proposal to (3).
    QTest::newRow("a gap is used") << QStringList{QStringLiteral("a.txt"), QStringLiteral("a (2).txt")} << QStringLiteral("a.txt") << QStringLiteral("a (1).txt");
}

void tst_ZFileUtils::suggestNameInLocalFolder()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &entry : existing) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkdir(entry));
        } else {
            QVERIFY(VeskTest::writeFile(dir.filePath(entry), "x"));
        }
    }
    QCOMPARE(ZFileUtils::suggestName(QUrl::fromLocalFile(dir.path()), name), expected);
    // A folder URL with a trailing slash names the same folder.
    QCOMPARE(ZFileUtils::suggestName(QUrl::fromLocalFile(dir.path() + QLatin1Char('/')), name), expected);
}

void tst_ZFileUtils::suggestNameCountsDanglingLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The link target does not exist. QFile::exists() follows links and would call photo (1).jpg
    // free, although the name is taken in the folder.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("photo (1).jpg"))));
    QCOMPARE(ZFileUtils::suggestName(QUrl::fromLocalFile(dir.path()), QStringLiteral("photo.jpg")), QStringLiteral("photo (2).jpg"));
}

void tst_ZFileUtils::suggestNameRemote()
{
    // A remote folder cannot be looked into here: the first suggestion stands.
    QCOMPARE(ZFileUtils::suggestName(QUrl(QStringLiteral("sftp://host/dir")), QStringLiteral("report (4).txt")), QStringLiteral("report (5).txt"));
}

void tst_ZFileUtils::findAllUniqueFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    // Neither folder has been made yet, so writeFile() has to create the parents; the mkdir()
    // further down relies on second being there.
    QVERIFY(VeskTest::writeFile(first + QStringLiteral("/b.desktop"), "1"));
    QVERIFY(VeskTest::writeFile(first + QStringLiteral("/a.desktop"), "1"));
    QVERIFY(VeskTest::writeFile(first + QStringLiteral("/readme.txt"), "1"));
    QVERIFY(VeskTest::writeFile(second + QStringLiteral("/a.desktop"), "2"));
    QVERIFY(VeskTest::writeFile(second + QStringLiteral("/c.desktop"), "2"));
    QVERIFY(QDir(second).mkdir(QStringLiteral("d.desktop"))); // a folder, not a file

    const QStringList dirs{first, second, dir.filePath(QStringLiteral("missing"))};
    // a.desktop is in both folders and the earlier folder wins. Within first, a comes before b
    // although b was written earlier, so the result does not follow creation order.
    const QStringList found = ZFileUtils::findAllUniqueFiles(dirs, {QStringLiteral("*.desktop")});
    QCOMPARE(found,
             (QStringList{first + QStringLiteral("/a.desktop"), first + QStringLiteral("/b.desktop"), second + QStringLiteral("/c.desktop")}));

    // Without a filter readme.txt joins a, b and c, which makes 4. The second a.desktop, the
    // folder d.desktop and the missing directory add nothing.
    QCOMPARE(ZFileUtils::findAllUniqueFiles(dirs).size(), 4);
}

VESK_TEST_MAIN(tst_ZFileUtils)

#include "tst_zfileutils.moc"
