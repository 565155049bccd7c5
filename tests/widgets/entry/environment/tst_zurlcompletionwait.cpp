#include "vesktest.h"

#include <zurlcompletion.h>
#include <zurlcompletion_p.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

// The wait for a new listing thread as ZURLCOMPLETION_WAIT sets it; a
// negative or unreadable value means no wait at all, never an endless one.
class tst_ZUrlCompletionWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitIsRead()
    {
        QCOMPARE(ZUrlCompletionPrivate::initialWaitMilliseconds(), static_cast<unsigned long>(EXPECTED_WAIT));
    }

    void fullListArrivesLater()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 200; ++i) {
            QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("n%1").arg(i)), "x"));
        }
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        QSignalSpy matches(&completion, &ZCompletion::matches);
        completion.makeCompletion(dir.path() + QStringLiteral("/n"));
        QVERIFY(matches.count() >= 1);
        QTRY_VERIFY(!completion.isRunning());
        QTRY_COMPARE(matches.last().at(0).toStringList().size(), 200);
    }
};

VESK_TEST_MAIN_IMPL(tst_ZUrlCompletionWait, QApplication)

#include "tst_zurlcompletionwait.moc"
