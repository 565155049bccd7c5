// The delegate installed at load, on real workers: the scripted test
// worker's message boxes and resume offer reach the widget handler of the
// job's delegate, its dialogs' answers reach the worker, and a move keeps
// the clipboard in step.

#include "dialogdriver.h"
#include "filecopyjob.h"
#include "jobuitestsupport.h"
#include "renamedialog.h"
#include "scriptedworker.h"
#include "statjob.h"
#include "vesktest.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zmessagedialog.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Vesk;
using namespace JobUiTestSupport;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Milliseconds, as QTRY_COMPARE_WITH_TIMEOUT expects. It is an upper bound for a polled check, so
// a passing run does not wait this long.
constexpr int Timeout = 30000;

// The scheme comes from the scripted worker, so a job on such a URL is played from the script. The
// path must be the one given to statOf(), because a stat rule is tied to its path.
QUrl remote(const QString &path)
{
    QUrl url;
    url.setScheme(SW::protocol());
    url.setPath(path);
    return url;
}

// One script step that makes the worker ask a question. The type picks the kind of box and decides
// which number a press of the primary button is logged as: 3 for type 1 and 5 for type 3 in the
// test below.
QJsonObject messageBox(int type, const QString &dontAskAgain)
{
    return SW::step(QStringLiteral("messageBox"),
                    {{QStringLiteral("type"), type},
                     {QStringLiteral("text"), QStringLiteral("Keep the old copy?")},
                     {QStringLiteral("title"), QStringLiteral("Question")},
                     {QStringLiteral("primary"), QStringLiteral("Keep")},
                     {QStringLiteral("secondary"), QStringLiteral("Drop")},
                     {QStringLiteral("dontAskAgain"), dontAskAgain}});
}

// The given steps come first and the stat entry last, so a message box is answered before the job
// gets its result. The entry's name is the path without its leading slash: "/first" gives "first".
QJsonObject statOf(const QString &path, const QJsonArray &steps)
{
    QJsonArray all = steps;
    all.append(SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), QJsonObject{{QStringLiteral("name"), path.mid(1)}, {QStringLiteral("type"), QStringLiteral("file")}}}}));
    QJsonObject rule = SW::rule(QStringLiteral("stat"), all);
    // Ties the rule to one path, which lets several stat rules stand in the same script.
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// Reads the whole log each time, so the list grows with every job of a test and keeps the order of
// the answers.
QList<int> answersLogged(const QString &log)
{
    QList<int> answers;
    for (const QJsonObject &event : SW::events(SW::readLog(log), QStringLiteral("messageBox"))) {
        answers << event.value(QLatin1String("answer")).toInt();
    }
    return answers;
}

// The file and group in which a message box's "Do not ask again" answer is looked up, under the
// key that the script passed as dontAskAgain.
QString slaveConfigValue(const QString &key)
{
    return configValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), key);
}

}

class tst_JobUiDelegateWorkers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The script and log paths are fixed here, before any job runs. Each test changes the worker's
    // behaviour by rewriting the same script file, not by setting the variables again.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_script = m_dir.filePath(QStringLiteral("script.json"));
        m_log = m_dir.filePath(QStringLiteral("log.json"));
        qputenv(SW::ScriptVariable, QFile::encodeName(m_script));
        qputenv(SW::LogVariable, QFile::encodeName(m_log));
    }
    // Answers and offers are counted from the log, so one left by the previous test would spoil
    // the counts. Before the first test there is nothing to remove, hence the unchecked result.
    void init()
    {
        QFile::remove(m_log);
    }
    // Runs after a failed test too, where an early return may have left a dialog open.
    void cleanup()
    {
        deleteDialogs();
    }

    void workerMessageBoxes();
    void resumeOfferDuringFileCopy();
    void fileMoveUpdatesClipboard();

private:
    QTemporaryDir m_dir;
    QString m_script;
    QString m_log;
};

void tst_JobUiDelegateWorkers::workerMessageBoxes()
{
    QVERIFY(SW::writeScript(m_script,
                            {statOf(QStringLiteral("/first"), {messageBox(1, QStringLiteral("keepOld"))}),
                             statOf(QStringLiteral("/second"), {messageBox(1, QStringLiteral("keepOld"))}),
                             statOf(QStringLiteral("/third"), {messageBox(3, QString())})}));

    QStringList seenButtons;
    QString seenText;
    bool sawMessageDialog = false;
    // The lambda writes to the locals above by reference, so they are declared before the driver
    // and outlive it. A QVERIFY in here returns from the lambda only, which is why
    // sawMessageDialog is recorded and checked again in the test body.
    DialogDriver driver([&](QDialog *dialog) {
        auto *message = qobject_cast<ZMessageDialog *>(dialog);
        sawMessageDialog = message;
        QVERIFY(message);
        seenText = message->text();
        seenButtons = DialogDriver::buttonTexts(dialog);
        DialogDriver::clicking(QDialogButtonBox::Yes, true)(dialog);
    });

    // The primary button with "Do not ask again" checked.
    StatJob *job = Vesk::stat(remote(QStringLiteral("/first")), HideProgress);
    // HideProgress must not cost the job its delegate: without one the question would have no way
    // to a dialog.
    QVERIFY(job->uiDelegate());
    QVERIFY(job->exec());
    // The count is cumulative over the driver's life. It stays at 1 for the second job and reaches
    // 2 with the third.
    QCOMPARE(driver.shown(), 1);
    QVERIFY(sawMessageDialog);
    QCOMPARE(seenText, QStringLiteral("Keep the old copy?"));
    QCOMPARE(seenButtons, (QStringList{QStringLiteral("Keep"), QStringLiteral("Drop")}));
    QCOMPARE(answersLogged(m_log), QList<int>{3});
    QCOMPARE(slaveConfigValue(QStringLiteral("keepOld")), QStringLiteral("true"));

    // Answered from what was kept, without a dialog.
    job = Vesk::stat(remote(QStringLiteral("/second")), HideProgress);
    // The second question uses the same key, "keepOld", so the stored answer is sent. The worker
    // still logs a 3 of its own, though no dialog was shown.
    QVERIFY(job->exec());
    QCOMPARE(driver.shown(), 1);
    QCOMPARE(answersLogged(m_log), (QList<int>{3, 3}));

    // A continue/cancel warning.
    job = Vesk::stat(remote(QStringLiteral("/third")), HideProgress);
    // This box has an empty key, so the kept answer does not apply and the driver is called again.
    // It makes the same click, but type 3 turns it into a 5.
    QVERIFY(job->exec());
    QCOMPARE(driver.shown(), 2);
    QCOMPARE(answersLogged(m_log), (QList<int>{3, 3, 5}));
}

void tst_JobUiDelegateWorkers::resumeOfferDuringFileCopy()
{
    const QString source = m_dir.filePath(QStringLiteral("source"));
    const QString received = m_dir.filePath(QStringLiteral("received"));
    // The last check goes by the size of this file alone, so nothing may be there beforehand.
    QFile::remove(received);
    // With 2000 bytes in the source and a resume offset of 500, the worker should receive 2000 -
    // 500 = 1500 bytes.
    QVERIFY(VeskTest::writeFile(source, QByteArray(2000, 'r')));
    QVERIFY(SW::writeScript(m_script,
                            {SW::rule(QStringLiteral("put"),
                                      {SW::step(QStringLiteral("canResume"), {{QStringLiteral("offset"), 500}}),
                                       SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), received}})})}));

    bool sawRenameDialog = false;
    DialogDriver driver([&](QDialog *dialog) {
        sawRenameDialog = qobject_cast<RenameDialog *>(dialog);
        QAbstractButton *resume = buttonWithText(dialog, QStringLiteral("&Resume"));
        QVERIFY(resume);
        resume->click();
    });
    FileCopyJob *job = file_copy(QUrl::fromLocalFile(source), remote(QStringLiteral("/dest")), -1, HideProgress);
    QVERIFY2(job->exec(), qPrintable(job->errorString()));
    QCOMPARE(driver.shown(), 1);
    QVERIFY(sawRenameDialog);
    // One offer in the log, answered true, shows that the click on Resume travelled back to the
    // worker and was not just accepted by the dialog.
    const QList<QJsonObject> offers = SW::events(SW::readLog(m_log), QStringLiteral("canResume"));
    QCOMPARE(offers.size(), 1);
    QCOMPARE(offers.first().value(QLatin1String("answer")).toBool(), true);
    // The worker writes this file on its own side, so the size is polled instead of being read
    // once after exec().
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received).size(), qint64(1500), Timeout);
}

void tst_JobUiDelegateWorkers::fileMoveUpdatesClipboard()
{
    const QString from = m_dir.filePath(QStringLiteral("from"));
    const QString to = m_dir.filePath(QStringLiteral("to"));
    QVERIFY(VeskTest::writeFile(from, "moved"));
    const QUrl other = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("other")));
    auto *data = new QMimeData;
    // The moved file stands second, next to an unrelated URL, to show that only the matching entry
    // is replaced and the order is kept.
    data->setUrls({other, QUrl::fromLocalFile(from)});
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);

    FileCopyJob *job = file_move(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), -1, HideProgress);
    QVERIFY(job->exec());
    QVERIFY(QFile::exists(to));
    // Fetched anew after the move, since an update of the clipboard may have replaced the object
    // set above.
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    QVERIFY(now);
    QCOMPARE(now->urls(), (QList<QUrl>{other, QUrl::fromLocalFile(to)}));
}

int main(int argc, char **argv)
{
    // Comes before the application object, so the environment is already prepared when Qt starts
    // up.
    VeskTest::setupTestEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_JobUiDelegateWorkers tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_jobuidelegateworkers.moc"
