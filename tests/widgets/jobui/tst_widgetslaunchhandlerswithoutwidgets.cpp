// The widget launch handlers in a program without a QApplication, where
// building a widget would abort it: every question is answered at once as
// if there were no handler, with one warning; a kept choice still holds.

#include "launchhandlers.h"
#include "vesktest.h"

#include "applicationlauncherjob.h"
#include "jobuidelegatefactory.h"
#include "jobuihandler.h"
#include "veskerror.h"
#include "zconfiggroup.h"
#include "zjobuidelegate.h"
#include "zsharedconfig.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace Vesk;

namespace
{
// Counts the warnings logged while it lives.
class WarningCounter
{
public:
    // Starts from zero each time because the count is static and would otherwise carry over from
    // an earlier counter. Two counters alive at once would share it, so only one should exist at a
    // time.
    WarningCounter()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter()
    {
        // Puts back the handler that was active before, so messages after this scope are handled
        // as usual again.
        qInstallMessageHandler(m_previous);
    }
    int count() const
    {
        return s_count;
    }

private:
    // Static because qInstallMessageHandler takes a plain function pointer, which is also why the
    // count cannot be an ordinary member. Messages of every type are swallowed while the counter
    // lives; nothing is passed on to m_previous.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &)
    {
        if (type == QtWarningMsg) {
            ++s_count;
        }
    }
    static int s_count;
    QtMessageHandler m_previous;
};
int WarningCounter::s_count = 0;

void setBehaviour(const QString &value)
{
    ZConfigGroup group(ZSharedConfig::openConfig(QStringLiteral("veskrc")), QStringLiteral("Executable scripts"));
    // An empty value removes the key instead of storing an empty string, so the rows with "" run
    // with no kept choice at all.
    if (value.isEmpty()) {
        group.deleteEntry("behaviourOnLaunch");
    } else {
        group.writeEntry("behaviourOnLaunch", value);
    }
    group.sync();
}
}

class tst_WidgetsLaunchHandlersWithoutWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAtOnce_data()
    {
        QTest::addColumn<HandlerKind>("kind");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("warnings");

        // An untrusted program is refused with a false result, while the two open dialogs answer
        // as canceled. Only the rows with a kept choice expect no warning, since there the answer
        // comes from the configuration and no dialog is needed.
        QTest::newRow("untrusted program") << Untrusted << "" << "result(false)" << 1;
        QTest::newRow("open with") << OpenWith << "" << "canceled" << 1;
        QTest::newRow("open or execute") << OpenOrExecute << "" << "canceled" << 1;
        QTest::newRow("open or execute, kept execute") << OpenOrExecute << "execute" << "executeFile(true)" << 0;
        QTest::newRow("open or execute, kept open") << OpenOrExecute << "open" << "executeFile(false)" << 0;
    }

    void answersAtOnce()
    {
        QFETCH(HandlerKind, kind);
        QFETCH(QString, behaviour);
        QFETCH(QString, answer);
        QFETCH(int, warnings);

        setBehaviour(behaviour);
        AskedHandler asked(kind);
        TestJob job;
        // Created after the setup, so that only warnings logged from ask() onwards are counted.
        WarningCounter counter;
        asked.ask(&job);
        // Compared without running the event loop in between, so an answer that came later would
        // fail here. The list must hold exactly one answer; a second one fails too.
        QCOMPARE(asked.answers, QStringList{answer});
        QCOMPARE(counter.count(), warnings);
        // Clears the kept choice for whatever runs next. A failed comparison above returns before
        // this line, but each row also sets its own value at the start.
        setBehaviour(QString());
    }

    // The whole road: the launcher hears the refusal and runs nothing.
    void untrustedDesktopFileNotRun()
    {
        QTemporaryDir folder;
        const QString ran = folder.filePath(QStringLiteral("ran"));
        const QString desktop = folder.filePath(QStringLiteral("downloaded.desktop"));
        // The command would create the file "ran" through the shell, so the existence of that file
        // tells whether the program was started.
        const QByteArray contents = "[Desktop Entry]\nType=Application\nName=Downloaded\nExec=/bin/sh -c 'echo > " + QFile::encodeName(ran) + "'\n";
        VeskTest::writeFile(desktop, contents);
        // Leaves the file without an execute bit, so the launcher has to ask before running it.
        QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        auto *job = new ApplicationLauncherJob(ZService::Ptr(new ZService(desktop)));
        // The delegate the widgets library installed at load, as any job gets it.
        job->setUiDelegate(Vesk::createDefaultJobUiDelegate());
        // Makes sure the refusal below comes from the widgets handler, not from a job that has no
        // handler at all.
        QVERIFY(qobject_cast<WidgetsUntrustedProgramHandler *>(jobUiHandler<UntrustedProgramHandlerInterface>(job)));
        // The job is read after it has finished, so it must not delete itself; the unique_ptr
        // below owns it instead. This has to be set before start().
        job->setAutoDelete(false);
        std::unique_ptr<ZJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE(result.count(), 1);
        QCOMPARE(job->error(), int(ERR_USER_CANCELED));
        QFile file(desktop);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A refusal must also leave the desktop file byte for byte as it was.
        QCOMPARE(file.readAll(), contents);
        QVERIFY(!QFile::exists(ran));
    }
};

VESK_TEST_MAIN(tst_WidgetsLaunchHandlersWithoutWidgets)

#include "tst_widgetslaunchhandlerswithoutwidgets.moc"
