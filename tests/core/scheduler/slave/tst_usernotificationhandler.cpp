// Message boxes that workers ask for: from the worker's reply to the
// ask-user handler of the job it serves, one question at a time, and
// back; the answers kept within a burst; the type and icon mapping; and
// the questions of handles on other threads.

#include "slavetestutils.h"

#include "slavebase.h"
#include "usernotificationhandler_p.h"
#include "vesktest.h"
#include "workerprotocol_p.h"
#include "zjobuidelegate.h"
#include "zlocalizedstring.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
using SlaveTest::FakeWorker;
using SlaveTest::RecordingAskUser;
using SlaveTest::TestSlave;

namespace
{
// The type is the worker's number, not the dialog's. The remember name is built from the text, so
// "Go on?" travels with "remember-Go on?" and each question carries a name of its own.
QByteArray messageBoxPayload(int type, const QString &text, const QString &primary = QString(), const QString &secondary = QString())
{
    MessageBoxRequest request;
    request.type = type;
    request.text = text;
    request.title = QStringLiteral("Title");
    request.primaryActionText = primary;
    request.secondaryActionText = secondary;
    request.dontAskAgainName = QStringLiteral("remember-") + text;
    return pack(request);
}

// The answers that reached a worker.
QList<int> answers(const FakeWorker &worker)
{
    // The worker also receives other commands, such as the host, so answers are picked out by
    // command. They stay in order of arrival, which lets a test compare a whole list such as {3,
    // 4}.
    QList<int> result;
    for (const Task &task : worker.received()) {
        if (task.cmd == CMD_MESSAGE_BOX_ANSWER) {
            qint32 value = 0;
            unpackInt32(task.data, value);
            result << value;
        }
    }
    return result;
}

// One handle joined to a fake worker, with a recording handler for its questions. askUser does not
// own what it points to. Members are destroyed in reverse order, so the worker goes before the
// slave.
struct Link {
    std::unique_ptr<TestSlave> slave;
    std::unique_ptr<FakeWorker> worker;
    RecordingAskUser *askUser = nullptr;

    // Two links built with the defaults share host "h" and port 443, which the tests of kept
    // answers rely on. Without withAskUser, askUser stays null and must not be used.
    explicit Link(const QString &host = QStringLiteral("h"), quint16 port = 443, bool withAskUser = true)
        : slave(new TestSlave(QStringLiteral("vtslave")))
        , worker(new FakeWorker)
    {
        slave->setHost(host, port, QString(), QString());
        if (withAskUser) {
            askUser = SlaveTest::giveJobWithAskUser(slave.get());
        }
    }
    // Returns false if the connection fails or if nothing reaches the worker before the wait times
    // out. Once it returns true, the host command is already in received().
    bool connect()
    {
        if (!worker->connectTo(slave.get())) {
            return false;
        }
        // setHost() went out first.
        return QTest::qWaitFor([this]() {
            return !worker->received().isEmpty();
        });
    }
};
}

class tst_UserNotificationHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SlaveTest::registerMetaTypes();
    }

    // Runs after each test and each data row. The handler instance is shared by the tests, so a
    // question left open here would hold up the first question of the next one.
    void cleanup()
    {
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 0);
    }

    // Worker types on the left, dialog types on the right. The two numberings differ: 2 becomes 3,
    // and 10 shares dialog type 5 with 3. The retired numbers 7 to 9 still become a plain
    // question, while 0 and 11 give 0, meaning no dialog.
    void dialogTypes_data()
    {
        QTest::addColumn<int>("workerType");
        QTest::addColumn<int>("dialogType");
        QTest::newRow("question") << 1 << 1;
        QTest::newRow("warning two actions") << 2 << 3;
        QTest::newRow("warning continue") << 3 << 5;
        QTest::newRow("warning two actions cancel") << 4 << 4;
        QTest::newRow("information") << 5 << 7;
        QTest::newRow("ssl") << 6 << 6;
        QTest::newRow("retired 7") << 7 << 1;
        QTest::newRow("retired 8") << 8 << 1;
        QTest::newRow("retired 9") << 9 << 1;
        QTest::newRow("privilege") << 10 << 5;
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("unknown") << 11 << 0;
    }

    void dialogTypes()
    {
        QFETCH(int, workerType);
        QFETCH(int, dialogType);
        QCOMPARE(UserNotificationHandler::dialogType(workerType), dialogType);
    }

    void questionAndAnswer()
    {
        Link link;
        QVERIFY(link.connect());
        link.worker->clearReceived();
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(SlaveBase::WarningContinueCancel, QStringLiteral("Go on?"), QStringLiteral("Yes")));
        // A reply sent meanwhile waits until the answer went out.
        link.worker->reply(MSG_FINISHED);
        // The spy has to be connected before the waits below run the event loop, or the finished
        // signal could pass uncounted.
        QSignalSpy finished(link.slave.get(), &SlaveInterface::finished);

        QTRY_COMPARE(link.askUser->asked.count(), 1);
        // The handle is suspended as long as its question is open, and that is what holds back the
        // MSG_FINISHED sent above.
        QVERIFY(link.slave->suspended());
        const SlaveTest::AskedMessageBox box = link.askUser->asked.first();
        // The request was sent with the SlaveBase value, and the handler must see the matching
        // AskUserActionInterface value.
        QCOMPARE(box.type, int(AskUserActionInterface::WarningContinueCancel));
        QCOMPARE(box.text, QStringLiteral("Go on?"));
        QCOMPARE(box.title, QStringLiteral("Title"));
        QCOMPARE(box.primaryText, QStringLiteral("Yes"));
        QCOMPARE(box.dontAskAgainName, QStringLiteral("remember-Go on?"));
        // Runs the event loop for a moment, so that a reply wrongly let through would show up.
        // Without the wait the count would be zero whatever the handle does.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 0);

        link.askUser->answer(AskUserActionInterface::Continue);
        // Checked without waiting: the handle is resumed within the call to answer(), before the
        // event loop runs again.
        QVERIFY(!link.slave->suspended());
        QTRY_COMPARE(answers(*link.worker), QList<int>({AskUserActionInterface::Continue}));
        QTRY_COMPARE(finished.count(), 1);
    }

    void fiveFieldQuestion()
    {
        // Older workers send no remember-the-answer name.
        Link link;
        QVERIFY(link.connect());
        QByteArray payload;
        {
            // The fields are written by hand because pack() would add the sixth. Their order is
            // type, text, title, primary and secondary action. The inner block closes the stream
            // before the payload is sent.
            QDataStream stream(&payload, QIODevice::WriteOnly);
            stream << qint32(1) << QStringLiteral("Text") << QStringLiteral("Title") << QStringLiteral("A") << QStringLiteral("B");
        }
        link.worker->reply(INF_MESSAGE_BOX, payload);
        QTRY_COMPARE(link.askUser->asked.count(), 1);
        QCOMPARE(link.askUser->asked.first().text, QStringLiteral("Text"));
        QCOMPARE(link.askUser->asked.first().secondaryText, QStringLiteral("B"));
        // A missing last field reads as an empty name and does not cause the question to be
        // refused.
        QVERIFY(link.askUser->asked.first().dontAskAgainName.isEmpty());
        link.askUser->answer(3);
        QTRY_COMPARE(answers(*link.worker), QList<int>({3}));
    }

    // Icons are chosen by the text of the label. The known labels go through i18n(), so they are
    // compared in translated form. The "continue loading" row shows that each button is judged by
    // itself: "Cancel" gets no icon although its neighbour has one.
    void buttonIcons_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("primaryIcon");
        QTest::addColumn<QString>("secondaryIcon");
        QTest::newRow("details") << i18n("&Details") << i18n("Co&ntinue") << QStringLiteral("help-about") << QStringLiteral("arrow-right");
        QTest::newRow("forever") << i18n("&Forever") << i18n("&Current Session only") << QStringLiteral("flag-green") << QStringLiteral("chronometer");
        QTest::newRow("continue loading") << i18n("C&ontinue Loading") << QStringLiteral("Cancel") << QStringLiteral("arrow-right") << QString();
        QTest::newRow("plain") << QStringLiteral("Yes") << QStringLiteral("No") << QString() << QString();
    }

    void buttonIcons()
    {
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, primaryIcon);
        QFETCH(QString, secondaryIcon);

        Link link;
        QVERIFY(link.connect());
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(SlaveBase::QuestionTwoActions, QStringLiteral("Q"), primary, secondary));
        QTRY_COMPARE(link.askUser->asked.count(), 1);
        QCOMPARE(link.askUser->asked.first().primaryIcon, primaryIcon);
        QCOMPARE(link.askUser->asked.first().secondaryIcon, secondaryIcon);
        // The icons are already checked. The answer is needed to empty the queue, which cleanup()
        // waits for.
        link.askUser->answer(3);
        QTRY_COMPARE(answers(*link.worker).count(), 1);
    }

    // Each row receives both kinds of meta data, so a row also fails when the handler is given
    // data that belongs to another type of question.
    void detailsAndSslMetaData_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("hasDetails");
        QTest::addColumn<bool>("hasSsl");
        QTest::newRow("privilege") << int(SlaveBase::WarningContinueCancelDetailed) << true << false;
        QTest::newRow("certificate") << int(SlaveBase::SSLMessageBox) << false << true;
        QTest::newRow("question") << int(SlaveBase::QuestionTwoActions) << false << false;
    }

    void detailsAndSslMetaData()
    {
        QFETCH(int, type);
        QFETCH(bool, hasDetails);
        QFETCH(bool, hasSsl);

        Link link;
        QVERIFY(link.connect());
        const MetaData ssl{{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}, {QStringLiteral("ssl_peer_chain"), QStringLiteral("CERT-A")}};
        // Meta data and question use the same connection, so sending the data first means the
        // handle knows it when the question arrives.
        link.worker->reply(INF_META_DATA, packMetaData(ssl));
        link.worker->reply(INF_META_DATA, packMetaData({{QStringLiteral("privilege_conf_details"), QStringLiteral("chmod 600 /etc/x")}}));
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(type, QStringLiteral("Q")));
        QTRY_COMPARE(link.askUser->asked.count(), 1);
        const SlaveTest::AskedMessageBox box = link.askUser->asked.first();
        QCOMPARE(box.details, hasDetails ? QStringLiteral("chmod 600 /etc/x") : QString());
        // Compares the whole map, so the privilege details, sent to the same handle, must not turn
        // up among the SSL entries.
        QCOMPARE(box.sslMetaData, hasSsl ? ssl : MetaData());
        link.askUser->answer(1);
        QTRY_COMPARE(answers(*link.worker).count(), 1);
    }

    void oneQuestionAtATime()
    {
        // The hosts differ on purpose. With equal hosts the second question would be served by the
        // first one's answer and never shown.
        Link first(QStringLiteral("one"));
        Link second(QStringLiteral("two"));
        QVERIFY(first.connect());
        QVERIFY(second.connect());
        first.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        // Two connections give no order between their messages. Waiting here makes sure that
        // "first" is the question on show and "second" the one behind it.
        QTRY_COMPARE(first.askUser->asked.count(), 1);
        second.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("second")));
        // The question on show counts as pending too, hence 2 and not 1.
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 2);
        QTest::qWait(20);
        QCOMPARE(second.askUser->asked.count(), 0);

        first.askUser->answer(3);
        QTRY_COMPARE(second.askUser->asked.count(), 1);
        QCOMPARE(second.askUser->asked.first().text, QStringLiteral("second"));
        second.askUser->answer(4);
        QTRY_COMPARE(answers(*first.worker), QList<int>({3}));
        QTRY_COMPARE(answers(*second.worker), QList<int>({4}));
    }

    // A kept answer is found by host, port and type. The text plays no part: "first" and "second"
    // differ, yet with h, 443 and type 1 on both sides the second is not asked. One differing
    // value is enough for it to be asked.
    void answerKeptWithinBurst_data()
    {
        QTest::addColumn<QString>("secondHost");
        QTest::addColumn<int>("secondPort");
        QTest::addColumn<int>("secondType");
        QTest::addColumn<bool>("asked");
        QTest::newRow("same host, port and type") << QStringLiteral("h") << 443 << 1 << false;
        QTest::newRow("other host") << QStringLiteral("g") << 443 << 1 << true;
        QTest::newRow("other port") << QStringLiteral("h") << 8443 << 1 << true;
        QTest::newRow("other type") << QStringLiteral("h") << 443 << 3 << true;
    }

    void answerKeptWithinBurst()
    {
        QFETCH(QString, secondHost);
        QFETCH(int, secondPort);
        QFETCH(int, secondType);
        QFETCH(bool, asked);

        Link first;
        Link second(secondHost, quint16(secondPort));
        QVERIFY(first.connect());
        QVERIFY(second.connect());
        first.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        QTRY_COMPARE(first.askUser->asked.count(), 1);
        second.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(secondType, QStringLiteral("second")));
        // Both questions must be queued before the first is answered. Otherwise the queue could
        // run empty in between, which ends the burst and drops the answer.
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 2);

        first.askUser->answer(3);
        if (asked) {
            QTRY_COMPARE(second.askUser->asked.count(), 1);
            second.askUser->answer(4);
            QTRY_COMPARE(answers(*second.worker), QList<int>({4}));
        } else {
            // The first question is answered with 3 and a second one would get 4, so a 3 here can
            // only be the kept answer.
            QTRY_COMPARE(answers(*second.worker), QList<int>({3}));
            QCOMPARE(second.askUser->asked.count(), 0);
        }
        QTRY_COMPARE(answers(*first.worker), QList<int>({3}));
    }

    void answerForgottenAfterBurst()
    {
        Link first;
        Link second;
        QVERIFY(first.connect());
        QVERIFY(second.connect());
        first.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        QTRY_COMPARE(first.askUser->asked.count(), 1);
        first.askUser->answer(3);
        // An empty queue ends the burst. From here on, an equal question has to be asked again,
        // although host, port and type are the same.
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 0);

        second.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("second")));
        QTRY_COMPARE(second.askUser->asked.count(), 1);
        second.askUser->answer(4);
        QTRY_COMPARE(answers(*second.worker), QList<int>({4}));
    }

    // One server name, two certificates: accepting one says nothing of the other.
    void certificateAnswersKeyedByCertificate_data()
    {
        // In the "no certificate" row the second handle reports SSL in use but sends no chain.
        // That must not count as equal to CERT-A.
        QTest::addColumn<QString>("secondChain");
        QTest::addColumn<bool>("asked");
        QTest::newRow("same certificate") << QStringLiteral("CERT-A") << false;
        QTest::newRow("other certificate") << QStringLiteral("CERT-B") << true;
        QTest::newRow("no certificate") << QString() << true;
    }

    void certificateAnswersKeyedByCertificate()
    {
        QFETCH(QString, secondChain);
        QFETCH(bool, asked);

        // Both links use the default host and port and ask the same type of question, so the
        // certificate chain is all that can tell the two apart.
        Link first;
        Link second;
        QVERIFY(first.connect());
        QVERIFY(second.connect());
        first.worker->reply(INF_META_DATA,
                            packMetaData({{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}, {QStringLiteral("ssl_peer_chain"), QStringLiteral("CERT-A")}}));
        MetaData secondSsl{{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}};
        // For an empty chain the key is left out altogether instead of being sent with an empty
        // value.
        if (!secondChain.isEmpty()) {
            secondSsl.insert(QStringLiteral("ssl_peer_chain"), secondChain);
        }
        second.worker->reply(INF_META_DATA, packMetaData(secondSsl));

        first.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(SlaveBase::SSLMessageBox, QStringLiteral("first")));
        QTRY_COMPARE(first.askUser->asked.count(), 1);
        second.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(SlaveBase::SSLMessageBox, QStringLiteral("second")));
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 2);

        first.askUser->answer(3);
        if (asked) {
            QTRY_COMPARE(second.askUser->asked.count(), 1);
            // The question shown must carry the second handle's own data, not that of the
            // certificate just answered.
            QCOMPARE(second.askUser->asked.first().sslMetaData, secondSsl);
            second.askUser->answer(4);
            QTRY_COMPARE(answers(*second.worker), QList<int>({4}));
        } else {
            QTRY_COMPARE(answers(*second.worker), QList<int>({3}));
            QCOMPARE(second.askUser->asked.count(), 0);
        }
    }

    // Three ways to end up without a handler: no job entered for the handle, no lookup function
    // set by the test, and a job whose delegate has no handler. All of them must come out the same
    // for the worker.
    void nobodyToAsk_data()
    {
        QTest::addColumn<bool>("withJob");
        QTest::addColumn<bool>("defaultLookup");
        QTest::newRow("no job") << false << false;
        QTest::newRow("no job served") << false << true;
        QTest::newRow("job without handler") << true << false;
    }

    void nobodyToAsk()
    {
        QFETCH(bool, withJob);
        QFETCH(bool, defaultLookup);
        Link link(QStringLiteral("h"), 443, false);
        if (defaultLookup) {
            UserNotificationHandler::setJobLookup(nullptr);
        }
        SlaveTest::TestJob job;
        if (withJob) {
            // A delegate, but no handler among its children.
            job.setUiDelegate(new ZJobUiDelegate);
            SlaveTest::setQuestionJob(link.slave.get(), &job);
        }
        QVERIFY(link.connect());
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("Q")));
        // The worker is blocked until it gets a reply, so it is sent NoAnswer instead of nothing,
        // and the handle must not stay suspended.
        QTRY_COMPARE(answers(*link.worker), QList<int>({UserNotificationHandler::NoAnswer}));
        QVERIFY(!link.slave->suspended());
        // The job is a local variable, so its entry is taken back before it is destroyed.
        SlaveTest::setQuestionJob(link.slave.get(), nullptr);
    }

    void unknownTypeIsNotAsked()
    {
        Link link;
        QVERIFY(link.connect());
        // 42 has no dialog type, just as 11 maps to 0 in dialogTypes(). The worker still gets
        // NoAnswer, although a handler is there to be asked.
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(42, QStringLiteral("Q")));
        QTRY_COMPARE(answers(*link.worker), QList<int>({UserNotificationHandler::NoAnswer}));
        QCOMPARE(link.askUser->asked.count(), 0);
    }

    void askerGoneBeforeItsTurn()
    {
        Link first;
        auto second = std::make_unique<Link>(QStringLiteral("other"));
        QVERIFY(first.connect());
        QVERIFY(second->connect());
        first.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        QTRY_COMPARE(first.askUser->asked.count(), 1);
        second->worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("second")));
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 2);

        // Destroys the handle alone. Its request stays in the queue and is dropped when its turn
        // comes, after the first answer.
        second->slave.reset();
        // Has to be set up before the answer that triggers the warning. It also makes the test
        // fail if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "Cannot prompt user because the requesting Vesk worker died!");
        first.askUser->answer(3);
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 0);
        QTRY_COMPARE(answers(*first.worker), QList<int>({3}));
    }

    void askerGoneWhileShown()
    {
        // Its answer still serves the equal question behind it.
        auto first = std::make_unique<Link>();
        Link second;
        QVERIFY(first->connect());
        QVERIFY(second.connect());
        first->worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        QTRY_COMPARE(first->askUser->asked.count(), 1);
        second.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("second")));
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 2);

        // The handler outlives the handle here.
        RecordingAskUser *askUser = first->askUser;
        // Detached from its parent, the handler is no longer deleted along with it. From here on
        // the test owns it, through keep below.
        askUser->setParent(nullptr);
        std::unique_ptr<RecordingAskUser> keep(askUser);
        first->slave.reset();
        // The handle that asked is gone, so nobody receives this 3 directly. It is still kept for
        // h, 443 and type 1, which is how the second worker gets it without being asked.
        askUser->answer(3);
        QTRY_COMPARE(answers(*second.worker), QList<int>({3}));
        QCOMPARE(second.askUser->asked.count(), 0);
    }

    void handlerGoneWhileShown()
    {
        // A job that goes away with its question open must not leave the
        // worker, and every question behind it, waiting for good.
        Link first;
        Link second(QStringLiteral("other"));
        QVERIFY(first.connect());
        QVERIFY(second.connect());
        first.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        QTRY_COMPARE(first.askUser->asked.count(), 1);
        second.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("second")));
        QTRY_COMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 2);

        // Leaves first.askUser dangling, so it is not used again below. Deleting the handler
        // counts as NoAnswer for its worker and makes room for the next question.
        delete first.askUser;
        QTRY_COMPARE(answers(*first.worker), QList<int>({UserNotificationHandler::NoAnswer}));
        // The other host keeps this question from being served by an earlier result, so it must
        // really be shown.
        QTRY_COMPARE(second.askUser->asked.count(), 1);
        second.askUser->answer(4);
        QTRY_COMPARE(answers(*second.worker), QList<int>({4}));
    }

    void answersForOthersAreIgnored()
    {
        Link link;
        QVERIFY(link.connect());
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("first")));
        QTRY_COMPARE(link.askUser->asked.count(), 1);
        link.askUser->answer(3);
        QTRY_COMPARE(answers(*link.worker), QList<int>({3}));

        // The handler answers a question that some other code asked it.
        link.askUser->answer(5);
        // Same host, port and type as before, but the queue has been empty since, so it is asked
        // anew. If the stray 5 had been taken as an answer, it would show up in the final list,
        // which must be exactly 3 and 4.
        link.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("second")));
        QTRY_COMPARE(link.askUser->asked.count(), 2);
        link.askUser->answer(4);
        QTRY_COMPARE(answers(*link.worker), QList<int>({3, 4}));
    }

    // A handle on another thread is asked, and answered, on that thread.
    void questionsStayOnTheirThread()
    {
        QThread thread;
        // The context has no parent, as moveToThread() requires. It serves as the target for calls
        // that have to run on the thread.
        QObject context;
        context.moveToThread(&thread);
        thread.start();
        // Blocks until the work is done on the other thread. That makes it possible to capture
        // locals by reference and to read the results right after the call. Calling it from that
        // thread itself would deadlock.
        auto onThread = [&context](const std::function<void()> &work) {
            QMetaObject::invokeMethod(&context, work, Qt::BlockingQueuedConnection);
        };

        Link mainLink;
        QVERIFY(mainLink.connect());

        // Plain pointers, because these objects must be created, used and deleted on the thread
        // they belong to. A Link on this stack would be destroyed on the wrong one.
        TestSlave *threadSlave = nullptr;
        RecordingAskUser *threadAskUser = nullptr;
        FakeWorker *threadWorker = nullptr;
        bool connected = false;
        onThread([&]() {
            threadSlave = new TestSlave(QStringLiteral("vtslave"));
            threadSlave->setHost(QStringLiteral("h"), 443, QString(), QString());
            threadAskUser = SlaveTest::giveJobWithAskUser(threadSlave);
            threadWorker = new FakeWorker;
            // The result is carried out in a flag because a failing QVERIFY inside the lambda
            // would return from the lambda alone and not end the test.
            connected = threadWorker->connectTo(threadSlave);
        });
        QVERIFY(connected);

        // Equal questions on both threads at once: neither relay knows the other's.
        mainLink.worker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("main")));
        onThread([&]() {
            threadWorker->reply(INF_MESSAGE_BOX, messageBoxPayload(1, QStringLiteral("thread")));
        });
        // Both questions have host h, port 443 and type 1. With a shared queue one would wait
        // behind the other and then take over its answer. Here both must be shown while neither is
        // answered.
        QTRY_COMPARE(mainLink.askUser->asked.count(), 1);
        QCOMPARE(mainLink.askUser->asked.first().thread, QThread::currentThread());

        QThread *askedOn = nullptr;
        // The recorded questions belong to the other thread, so each round of the wait fetches the
        // value over there and tests the local copy.
        QVERIFY(QTest::qWaitFor([&]() {
            onThread([&]() {
                askedOn = threadAskUser->asked.isEmpty() ? nullptr : threadAskUser->asked.first().thread;
            });
            return askedOn != nullptr;
        }));
        QCOMPARE(askedOn, &thread);
        // instance() belongs to the calling thread: two questions are open at this point, but this
        // count sees the main thread's alone.
        QCOMPARE(UserNotificationHandler::instance()->pendingRequestCount(), 1);

        // The two answers differ, 4 here and 3 on the main thread, so one that crossed over to the
        // other worker would be noticed.
        onThread([&]() {
            threadAskUser->answer(4);
        });
        mainLink.askUser->answer(3);
        QTRY_COMPARE(answers(*mainLink.worker), QList<int>({3}));

        QList<int> threadAnswers;
        QVERIFY(QTest::qWaitFor([&]() {
            onThread([&]() {
                threadAnswers = answers(*threadWorker);
            });
            return !threadAnswers.isEmpty();
        }));
        QCOMPARE(threadAnswers, QList<int>({4}));

        // Must come before quit(): once the thread's event loop has ended, a blocking call would
        // wait forever. The worker goes before the slave, the same order as in Link.
        onThread([&]() {
            delete threadWorker;
            delete threadSlave;
        });
        thread.quit();
        // A QThread must not be destroyed while it is still running, so the test waits for it to
        // end before the locals go.
        thread.wait();
    }
};

VESK_TEST_MAIN(tst_UserNotificationHandler)

#include "tst_usernotificationhandler.moc"
