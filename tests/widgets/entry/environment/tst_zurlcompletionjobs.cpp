/*
 * Completes paths in a temporary folder and checks answers that arrive later: makeCompletion()
 * starts the listing, isRunning() turns false when it has ended, and a spy on matches() holds the
 * result. The one test first completes by prefix, then repeats the listing with a second object
 * that accepts executables only.
 */
#include "vesktest.h"

#include <zurlcompletion.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

// With ZURLCOMPLETION_LOCAL_VESK local folders go through list jobs on the
// file worker instead of a thread.
class tst_ZUrlCompletionJobs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localFolderByJobs()
    {
        QTemporaryDir dir;
        for (const char *name : {"apple", "apricot", "banana", ".avocado"}) {
            QVERIFY(VeskTest::writeFile(dir.filePath(QLatin1String(name)), "x"));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("archive")));
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        QSignalSpy matches(&completion, &ZCompletion::matches);
        const QString folder = dir.path() + QLatin1Char('/');
        QVERIFY(completion.makeCompletion(folder + QStringLiteral("a")).isEmpty());
        QVERIFY(completion.isRunning());
        QTRY_VERIFY(!completion.isRunning());
        // The last emission is read because matches() may come more than once. Its order is not
        // relied on, hence the sort; the folder comes back with a trailing slash.
        QStringList found = matches.last().at(0).toStringList();
        found.sort();
        QCOMPARE(found, (QStringList{folder + "apple", folder + "apricot", folder + "archive/"}));

        // Executables through the entries' access bits.
        QFile::setPermissions(dir.filePath("apple"), QFile::ReadOwner | QFile::ExeOwner);
        ZUrlCompletion programs(ZUrlCompletion::ExecutableCompletion);
        programs.setCompletionMode(ZCompletion::CompletionPopup);
        QSignalSpy programMatches(&programs, &ZCompletion::matches);
        // With nothing after the slash there is no prefix to filter by, so only the access bits
        // narrow the result. The folder "archive" stays in it, while "apricot" and "banana" drop
        // out.
        programs.makeCompletion(folder);
        QTRY_VERIFY(!programs.isRunning());
        found = programMatches.last().at(0).toStringList();
        found.sort();
        QCOMPARE(found, (QStringList{folder + "apple", folder + "archive/"}));
    }
};

VESK_TEST_MAIN_IMPL(tst_ZUrlCompletionJobs, QApplication)

#include "tst_zurlcompletionjobs.moc"
