// The handle of a worker that waits in a pool: what it asks the worker,
// what it learns from the status replies, and when it goes away.

#include "commands.h"
#include "connection_p.h"
#include "connectionserver.h"
#include "idleslave.h"
#include "vesktest.h"
#include "workerharness.h"
#include "workerprotocol_p.h"

#include <QDateTime>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;

namespace
{
// A pool worker's end of the link to its idle handle.
struct PoolLink {
    // The server takes the incoming link on behalf of the idle handle, and worker is the far end
    // that the tests speak through. The handle is kept in a QPointer because it deletes itself in
    // some tests.
    ConnectionServer server;
    Connection worker;
    QList<Task> received;
    QPointer<IdleSlave> idle = new IdleSlave;

    // Links both ends and runs the event loop until the handle's connection is up, or returns
    // false on a timeout. Callers wrap it in QVERIFY, since without a link no status could arrive.
    bool connect()
    {
        // Listening comes first, because the worker's end below needs the server's address to
        // connect to.
        server.listenForRemote();
        QObject::connect(&server, &ConnectionServer::newConnection, &server, [this]() {
            server.setNextPendingConnection(idle->connection());
        });
        QObject::connect(&worker, &Connection::readyRead, &worker, [this]() {
            int cmd = 0;
            QByteArray data;
            // Reads until nothing is left, as one readyRead may stand for several commands.
            while (worker.read(&cmd, data) != -1) {
                received.append(Task{cmd, data});
            }
        });
        worker.connectToRemote(server.address());
        return QTest::qWaitFor([this]() {
            return idle->connection()->isConnected();
        });
    }

    // Runs before the members are destroyed, so the handle goes while both ends of the link still
    // exist. If it has already deleted itself the pointer is null, and deleting null does nothing.
    ~PoolLink()
    {
        delete idle.data();
    }
};

// Builds a status with the fields that most tests vary; the rest keep their defaults. The test
// slot of the same name hides this function inside the class, hence the calls written as
// ::fullStatus.
SlaveStatusFull fullStatus(const QByteArray &protocol, const QString &host, bool connected)
{
    SlaveStatusFull status;
    status.pid = 321;
    status.protocol = protocol;
    status.host = host;
    status.connected = connected;
    return status;
}
}

class tst_IdleSlave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Until the link is up the handle has nobody to ask, so nothing arrives. Once linked it sends
    // a single status request with an empty payload, without being told to; later requests follow
    // in the order of the calls.
    void asksForStatusOnceLinked()
    {
        PoolLink link;
        QTest::qWait(20);
        QVERIFY(link.received.isEmpty());
        QVERIFY(link.connect());
        QTRY_COMPARE(link.received.count(), 1);
        QCOMPARE(link.received.first().cmd, int(CMD_SLAVE_STATUS));
        QVERIFY(link.received.first().data.isEmpty());

        // The address travels as a packed string and is only passed on: the test has no
        // application listening there.
        link.idle->connect(QStringLiteral("local:/run/app.socket"));
        link.idle->reparseConfiguration();
        QTRY_COMPARE(link.received.count(), 3);
        QCOMPARE(link.received.at(1).cmd, int(CMD_APP_CONNECT));
        QString address;
        QVERIFY(unpackString(link.received.at(1).data, address));
        QCOMPARE(address, QStringLiteral("local:/run/app.socket"));
        QCOMPARE(link.received.at(2).cmd, int(CMD_REPARSE_CONFIGURATION));
    }

    void fullStatus()
    {
        PoolLink link;
        QVERIFY(link.connect());
        QSignalSpy updates(link.idle.data(), &IdleSlave::statusUpdate);
        SlaveStatusFull status = ::fullStatus("ftp", QStringLiteral("h"), true);
        status.hasTemporaryAuthorizations = true;
        link.worker.send(MSG_SLAVE_STATUS_FULL, pack(status));
        QTRY_COMPARE(updates.count(), 1);
        // The signal carries the handle itself, so one receiver can serve several handles.
        QCOMPARE(updates.first().at(0).value<IdleSlave *>(), link.idle.data());
        QCOMPARE(link.idle->pid(), qint64(321));
        QCOMPARE(link.idle->protocol(), QStringLiteral("ftp"));
        QVERIFY(link.idle->hasTempAuthorization());
        QVERIFY(!link.idle->onHold(QUrl(QStringLiteral("ftp://h/x"))));

        // A held worker answers for its exact URL and no other. It also drops out of ordinary
        // matching: protocol "ftp" with an empty host would fit this worker if it were not on
        // hold.
        status.onHold = true;
        status.onHoldUrl = QUrl(QStringLiteral("ftp://h/held"));
        link.worker.send(MSG_SLAVE_STATUS_FULL, pack(status));
        QTRY_COMPARE(updates.count(), 2);
        QVERIFY(link.idle->onHold(QUrl(QStringLiteral("ftp://h/held"))));
        QVERIFY(!link.idle->onHold(QUrl(QStringLiteral("ftp://h/other"))));
        QVERIFY(!link.idle->match(QStringLiteral("ftp"), QString(), false));
    }

    // The short status is sent here without a hold flag; a URL in onHoldUrl is enough to put the
    // handle on hold.
    void shortStatusAndHeldUrl()
    {
        PoolLink link;
        QVERIFY(link.connect());
        QSignalSpy updates(link.idle.data(), &IdleSlave::statusUpdate);
        SlaveStatus status;
        status.pid = 5;
        status.protocol = "ftp";
        status.host = QStringLiteral("h");
        link.worker.send(MSG_SLAVE_STATUS, pack(status));
        QTRY_COMPARE(updates.count(), 1);
        QVERIFY(link.idle->match(QStringLiteral("ftp"), QStringLiteral("h"), false));

        status.onHoldUrl = QUrl(QStringLiteral("ftp://h/held"));
        link.worker.send(MSG_SLAVE_STATUS, pack(status));
        QTRY_COMPARE(updates.count(), 2);
        QVERIFY(link.idle->onHold(QUrl(QStringLiteral("ftp://h/held"))));

        // Once on hold, always on hold.
        status.onHoldUrl = QUrl();
        // An empty URL neither lifts the hold nor replaces the URL remembered from the status
        // before.
        link.worker.send(MSG_SLAVE_STATUS, pack(status));
        QTRY_COMPARE(updates.count(), 3);
        QVERIFY(link.idle->onHold(QUrl(QStringLiteral("ftp://h/held"))));
    }

    // The worker's side is fixed to "ftp" on host "h"; the rows vary the question and whether the
    // worker is connected. An empty host accepts any worker of the protocol and ignores
    // needConnected, which counts only once a host is named.
    void match_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("needConnected");
        QTest::addColumn<bool>("workerConnected");
        QTest::addColumn<bool>("matches");
        QTest::newRow("any host") << QStringLiteral("ftp") << QString() << true << true << true;
        QTest::newRow("any host, not connected") << QStringLiteral("ftp") << QString() << true << false << true;
        QTest::newRow("same host") << QStringLiteral("ftp") << QStringLiteral("h") << false << false << true;
        QTest::newRow("same host, connected needed") << QStringLiteral("ftp") << QStringLiteral("h") << true << false << false;
        QTest::newRow("same host, connected") << QStringLiteral("ftp") << QStringLiteral("h") << true << true << true;
        QTest::newRow("other host") << QStringLiteral("ftp") << QStringLiteral("g") << false << true << false;
        QTest::newRow("other protocol") << QStringLiteral("sftp") << QString() << false << true << false;
    }

    void match()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, host);
        QFETCH(bool, needConnected);
        QFETCH(bool, workerConnected);
        QFETCH(bool, matches);

        PoolLink link;
        QVERIFY(link.connect());
        QSignalSpy updates(link.idle.data(), &IdleSlave::statusUpdate);
        link.worker.send(MSG_SLAVE_STATUS_FULL, pack(::fullStatus("ftp", QStringLiteral("h"), workerConnected)));
        // The handle knows protocol, host and connection state from the status, so match() can be
        // asked only after the update.
        QTRY_COMPARE(updates.count(), 1);
        QCOMPARE(link.idle->match(protocol, host, needConnected), matches);
    }

    // A cmd of -1 stands for closing the link instead of sending a message. The last column says
    // whether the end is worth a critical log entry: moving to an application and a closed link
    // are normal ends, the rest are not.
    void endsItself_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("complains");
        const QByteArray full = pack(::fullStatus("ftp", QStringLiteral("h"), true));
        SlaveStatus status;
        status.protocol = "ftp";
        status.host = QStringLiteral("h");
        const QByteArray shortStatus = pack(status);
        QTest::newRow("moved to an application") << int(MSG_APP_CONNECT_ACK) << QByteArray() << false;
        QTest::newRow("unexpected") << int(MSG_FINISHED) << QByteArray() << true;
        QTest::newRow("link closed") << -1 << QByteArray() << false;
        // One byte is missing from an otherwise valid payload, so the reader has to notice the
        // failure at the very end.
        QTest::newRow("full status cut short") << int(MSG_SLAVE_STATUS_FULL) << full.left(full.size() - 1) << true;
        QTest::newRow("status cut short") << int(MSG_SLAVE_STATUS) << shortStatus.left(shortStatus.size() - 1) << true;
        QTest::newRow("empty status") << int(MSG_SLAVE_STATUS) << QByteArray() << true;
    }

    void endsItself()
    {
        QFETCH(int, cmd);
        QFETCH(QByteArray, payload);
        QFETCH(bool, complains);
        PoolLink link;
        QVERIFY(link.connect());
        QSignalSpy updates(link.idle.data(), &IdleSlave::statusUpdate);
        VeskTest::LogCapture log;
        if (cmd < 0) {
            link.worker.close();
        } else {
            link.worker.send(cmd, payload);
        }
        // The QPointer turns null when the handle has deleted itself, which needs the event loop
        // to run.
        QTRY_VERIFY(!link.idle);
        // A status that cannot be read in full must not be announced as an update before the
        // handle goes.
        QCOMPARE(updates.count(), 0);
        QCOMPARE(log.count(QStringLiteral("Unexpected data from Vesk worker.")), complains ? 1 : 0);
        // Together with the line above, this shows that the expected message is the one critical
        // entry and that a normal end logs none.
        QCOMPARE(log.countOfType(QtCriticalMsg), complains ? 1 : 0);
    }

    // Works on a handle that was never linked: until a status arrives the pid is 0 and the
    // protocol null.
    void age()
    {
        IdleSlave idle;
        const QDateTime now = QDateTime::currentDateTime();
        // The clock may pass into the next second between creating the handle and reading the
        // time, so 1 is accepted besides 0.
        QVERIFY(idle.age(now) <= 1);
        // Comparing two ages of the same handle cancels out its creation time and shows that the
        // unit is seconds.
        QCOMPARE(idle.age(now.addSecs(90)) - idle.age(now), 90);
        QCOMPARE(idle.pid(), qint64(0));
        QVERIFY(idle.protocol().isNull());
        QVERIFY(!idle.hasTempAuthorization());
    }
};

VESK_TEST_MAIN(tst_IdleSlave)

#include "tst_idleslave.moc"
