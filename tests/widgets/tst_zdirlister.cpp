// The widget directory lister on a real folder: its list jobs belong to
// the main window, else to the error window, else to none, and the lister
// counts as busy while they run.

#include "listjob.h"
#include "vesktest.h"
#include "zdirlister.h"
#include "zjobwidgets.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

namespace
{
class RecordingLister : public ZDirLister
{
public:
    // An entry is null when the job had no window, and also turns null if the window is deleted
    // later.
    QList<QPointer<QWidget>> windows;
    QList<bool> finishedAtStart;

protected:
    void jobStarted(Vesk::ListJob *job) override
    {
        // The base class goes first, so that the values recorded below are the state it leaves
        // behind for the new job.
        ZDirLister::jobStarted(job);
        windows.append(ZJobWidgets::window(job));
        finishedAtStart.append(isFinished());
    }
};
}

class tst_ZDirLister : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void jobWindow_data()
    {
        QTest::addColumn<bool>("mainWindow");
        QTest::addColumn<bool>("errorParent");
        QTest::addColumn<bool>("deleteMainWindow");
        QTest::addColumn<QString>("expected");

        // The expected text is the object name of the window, with an empty string for no window.
        // The last row sets both windows and then deletes the main one, so the error window has to
        // take over.
        QTest::newRow("none") << false << false << false << QString();
        QTest::newRow("error window") << false << true << false << QStringLiteral("error");
        QTest::newRow("main window wins") << true << true << false << QStringLiteral("main");
        QTest::newRow("main window alone") << true << false << false << QStringLiteral("main");
        QTest::newRow("main window gone") << true << true << true << QStringLiteral("error");
    }

    void jobWindow()
    {
        QFETCH(bool, mainWindow);
        QFETCH(bool, errorParent);
        QFETCH(bool, deleteMainWindow);
        QFETCH(QString, expected);

        // On the heap so that a row can delete it halfway. The error window is declared before the
        // lister and so outlives it.
        auto *main = new QWidget;
        main->setObjectName(QStringLiteral("main"));
        QWidget error;
        error.setObjectName(QStringLiteral("error"));

        RecordingLister lister;
        if (mainWindow) {
            lister.setMainWindow(main);
            QCOMPARE(lister.mainWindow(), main);
        }
        if (errorParent) {
            // Automatic error handling is switched off here, yet the window passed along must
            // still be used for the jobs.
            lister.setAutoErrorHandlingEnabled(false, &error);
            QVERIFY(!lister.autoErrorHandlingEnabled());
            QVERIFY(!lister.property("autoErrorHandlingEnabled").toBool());
        }
        if (deleteMainWindow) {
            delete main;
            // Makes the delete at the end of the test harmless, as deleting a null pointer does
            // nothing.
            main = nullptr;
            // The lister must notice the deletion itself; nobody resets its main window here.
            QCOMPARE(lister.mainWindow(), nullptr);
        }

        // Starts as true so that the check below also fails if the started signal never comes.
        bool finishedWhenStarted = true;
        connect(&lister, &ZCoreDirLister::started, this, [&] {
            finishedWhenStarted = lister.isFinished();
        });
        QSignalSpy completed(&lister, qOverload<>(&ZCoreDirLister::completed));
        // Each row gets a folder of its own, named after its tag, such as "main window gone", so
        // no row opens a folder that an earlier one has already listed.
        const QUrl url = QUrl::fromLocalFile(m_dir.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(url.toLocalFile()));
        lister.openUrl(url);
        // The job is started within openUrl(): no event loop has run yet, so the recorded window
        // can be checked right away.
        QCOMPARE(lister.windows.size(), 1);
        const QWidget *window = lister.windows.first();
        QCOMPARE(window ? window->objectName() : QString(), expected);
        // The core lister's bookkeeping still runs under the override.
        QCOMPARE(lister.finishedAtStart, QList<bool>{false});
        QVERIFY(!finishedWhenStarted);
        QVERIFY(!lister.isFinished());
        // Only here does the event loop run and the listing finish. The busy checks have to come
        // before it.
        QVERIFY(completed.wait());
        QVERIFY(lister.isFinished());
        delete main;
    }

    void relistIsBusyAgain()
    {
        const QString dir = m_dir.filePath(QStringLiteral("relist"));
        QVERIFY(VeskTest::writeFile(dir + QStringLiteral("/a.txt"), "a"));
        QVERIFY(VeskTest::writeFile(dir + QStringLiteral("/b.txt"), "b"));
        RecordingLister lister;
        QSignalSpy completed(&lister, qOverload<>(&ZCoreDirLister::completed));
        lister.openUrl(QUrl::fromLocalFile(dir));
        QVERIFY(completed.wait());
        QVERIFY(lister.isFinished());
        QCOMPARE(lister.items().size(), 2);

        // Reload asks for a new listing of a folder that is already held, and so a second job has
        // to start: the records grow from one to two.
        lister.openUrl(QUrl::fromLocalFile(dir), ZCoreDirLister::Reload);
        QCOMPARE(lister.finishedAtStart.size(), 2);
        QVERIFY(!lister.isFinished());
        // The spy still holds the signal of the first listing, so the total to wait for is 2.
        QTRY_COMPARE(completed.count(), 2);
        QVERIFY(lister.isFinished());
    }

private:
    // Shared by the tests of this class, which work in subfolders of it; the folder is removed
    // together with the test object.
    QTemporaryDir m_dir;
};

VESK_TEST_MAIN_IMPL(tst_ZDirLister, QApplication)

#include "tst_zdirlister.moc"
