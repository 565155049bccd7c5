// When an event-driven channel hands out what it received: one message per
// turn of the event loop, however the requests to hand one out pile up;
// and what a polling reader may learn without reading or waiting.

#include "backendlink.h"
#include "connection_p.h"
#include "connectionserver.h"
#include "vesktest.h"

#include <QLocalSocket>

using namespace Vesk;

using ConnectionTest::frame;
using ConnectionTest::RawLink;

class tst_ConnectionDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneMessagePerTurn_data()
    {
        QTest::addColumn<bool>("suspendFirst");
        QTest::addColumn<int>("resumes");
        QTest::newRow("a burst") << false << 0;
        QTest::newRow("a burst while suspended, resumed once") << true << 1;
        QTest::newRow("a burst while suspended, resumed twice") << true << 2;
    }

    void oneMessagePerTurn()
    {
        QFETCH(bool, suspendFirst);
        QFETCH(int, resumes);

        RawLink link;
        QVERIFY(link.open());
        QList<int> codes;
        int deliveredThisTurn = 0;
        int mostInOneTurn = 0;
        QObject context;
        connect(&link.app, &Connection::readyRead, &context, [&]() {
            int cmd = 0;
            QByteArray data;
            if (link.app.read(&cmd, data) != -1) {
                codes.append(cmd);
                mostInOneTurn = qMax(mostInOneTurn, ++deliveredThisTurn);
            }
        });

        if (suspendFirst) {
            link.app.suspend();
        }
        link.write(frame(0x41, "a") + frame(0x42) + frame(0x43, "c") + frame(0x44));
        if (suspendFirst) {
            // The frames reach the channel's socket, and nothing is handed out.
            QTRY_VERIFY(link.app.hasIncomingData());
            QCoreApplication::processEvents();
            QVERIFY(codes.isEmpty());
            for (int i = 0; i < resumes; ++i) {
                link.app.resume();
            }
        }
        for (int turn = 0; turn < 200 && codes.size() < 4; ++turn) {
            deliveredThisTurn = 0;
            QCoreApplication::processEvents();
        }
        QCOMPARE(codes, (QList<int>{0x41, 0x42, 0x43, 0x44}));
        QCOMPARE(mostInOneTurn, 1);
    }

    void incomingDataWithoutReading()
    {
        RawLink link;
        QVERIFY(link.open());
        link.app.setReadMode(Connection::Polled);
        QVERIFY(!link.app.hasIncomingData());

        link.write(frame(0x51, "x"));
        QTRY_VERIFY(link.app.hasIncomingData());
        QVERIFY(link.app.waitForIncomingTask(5000));
        QVERIFY(link.app.hasIncomingData());
        int cmd = 0;
        QByteArray data;
        QCOMPARE(link.app.read(&cmd, data), 1);
        QCOMPARE(cmd, 0x51);
        QVERIFY(!link.app.hasIncomingData());

        // The end of the link is something to take as well.
        link.raw.disconnectFromServer();
        QTRY_VERIFY(link.app.hasIncomingData() || !link.app.isConnected());
    }

    void incomingDataWithoutEndpoint()
    {
        Connection channel;
        QVERIFY(!channel.hasIncomingData());
    }
};

VESK_TEST_MAIN(tst_ConnectionDelivery)

#include "tst_connectiondelivery.moc"
