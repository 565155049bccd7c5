#include "backendlink.h"
#include "connection_p.h"
#include "connectionbackend_p.h"
#include "connectionserver.h"
#include "vesktest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vesk;
using ConnectionTest::BackendLink;
using ConnectionTest::RawLink;
using ConnectionTest::acceptOne;
using ConnectionTest::frame;
using ConnectionTest::HandOverSwitch;

namespace
{
QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        data[i] = char((i * 7 + i / 251) & 0xff);
    }
    return data;
}

// Reads one task the way a worker does: wait, then read.
Task takePolled(Connection &channel, int ms = 5000)
{
    Task task;
    task.cmd = -1;
    if (!channel.hasTaskAvailable()) {
        channel.waitForIncomingTask(ms);
    }
    channel.read(&task.cmd, task.data);
    return task;
}

// Reads one task per readyRead(), the way the application side does.
class EventReader
{
public:
    explicit EventReader(Connection &channel)
    {
        QObject::connect(&channel, &Connection::readyRead, &m_context, [this, &channel]() {
            ++readyReads;
            Task task;
            if (channel.read(&task.cmd, task.data) == -1) {
                ++ends;
            } else {
                tasks.append(task);
            }
        });
    }

    QList<Task> tasks;
    int readyReads = 0;
    int ends = 0;

private:
    QObject m_context;
};

// The application's listening end, its channel and a worker channel.
class Link
{
public:
    explicit Link(Connection::ReadMode workerMode = Connection::Polled)
    {
        worker.setReadMode(workerMode);
        QObject::connect(&server, &ConnectionServer::newConnection, &server, [this]() {
            server.setNextPendingConnection(&app);
        });
        server.listenForRemote();
    }

    bool open()
    {
        if (!server.isListening()) {
            return false;
        }
        worker.connectToRemote(server.address());
        return worker.isConnected() && QTest::qWaitFor([this]() {
            return app.isConnected();
        });
    }

    ConnectionServer server;
    Connection app;
    Connection worker;
};

int counterOf(const QUrl &address)
{
    static const QRegularExpression counter(QStringLiteral("\\.(\\d+)\\.veskworker\\.socket$"));
    return counter.match(address.path()).captured(1).toInt();
}
}

class tst_Connection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void frameHeader_data();
    void frameHeader();
    void acceptedHeaders_data();
    void acceptedHeaders();
    void brokenHeaders_data();
    void brokenHeaders();
    void truncatedFrameThenClose();

    void polledExchange();
    void eventDrivenOneTaskPerReadyRead();
    void handOver_data();
    void handOver();
    void handOverWaitsForSuspendedReader();
    void handOverSenderLearnsOfReaderEnd();
    void heldFrameGoesOut_data();
    void heldFrameGoesOut();
    void jumboFrameKeepsReadBufferSmall();
    void jumboFrameWaitsWhileSuspended();
    void queuedBeforeConnect();
    void queuedBehindOlderMessages();
    void suspendAndResume();
    void closeEmptiesQueues();
    void peerDisconnect_data();
    void peerDisconnect();
    void framesBeforePeerLeaves_data();
    void framesBeforePeerLeaves();
    void unknownScheme();
    void connectFailure();
    void payloadLimit();
    void codeLimit();

    void receiverDeletesEndpointInReadLoop();
    void receiverDeletesEndpointInWait_data();
    void receiverDeletesEndpointInWait();
    void receiverDeletesChannel();
    void receiverDeletesServer();

    void listeningAddress();
    void socketFileIsPrivate_data();
    void socketFileIsPrivate();
    void runtimeDirTooLong_data();
    void runtimeDirTooLong();
    void refusesOtherUsers();

private:
    QString m_runtimeDir;
};

void tst_Connection::initTestCase()
{
    qRegisterMetaType<Task>();
    m_runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QVERIFY(!m_runtimeDir.isEmpty());
}

void tst_Connection::frameHeader_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("header");

    QTest::newRow("5 bytes, code 0x43") << 5 << 0x43 << QByteArray("     5_43_");
    QTest::newRow("empty, code 10") << 0 << 10 << QByteArray("     0_ a_");
    QTest::newRow("300 bytes, code 0x79") << 300 << 0x79 << QByteArray("   12c_79_");
    QTest::newRow("300 bytes, code 10") << 300 << 10 << QByteArray("   12c_ a_");
    QTest::newRow("empty, code 0") << 0 << 0 << QByteArray("     0_ 0_");
    QTest::newRow("highest code") << 16 << 0xff << QByteArray("    10_ff_");
    QTest::newRow("five digits") << 0xabcde << 0x51 << QByteArray(" abcde_51_");
    QTest::newRow("largest payload") << 0xffffff << 0x64 << QByteArray("ffffff_64_");
}

void tst_Connection::frameHeader()
{
    QFETCH(int, length);
    QFETCH(int, code);
    QFETCH(QByteArray, header);

    QLocalServer server;
    QVERIFY(server.listen(m_runtimeDir + QStringLiteral("/raw.socket")));
    const QUrl address = QUrl::fromLocalFile(server.fullServerName());
    const QByteArray payload = pattern(length);

    // Writing blocks until the peer has taken the bytes, so the writer
    // needs a thread of its own when the payload exceeds the socket buffers.
    bool sent = false;
    bool connected = false;
    QScopedPointer<QThread> writer(QThread::create([&]() {
        ConnectionBackend backend;
        connected = backend.connectToRemote(address);
        sent = connected && backend.sendCommand(code, payload);
    }));
    writer->start();

    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket *peer = server.nextPendingConnection();
    QByteArray received;
    while (received.size() < ConnectionBackend::HeaderSize + length && peer->waitForReadyRead(5000)) {
        received += peer->readAll();
    }
    QVERIFY(writer->wait(5000));
    QVERIFY(connected);
    QVERIFY(sent);
    QCOMPARE(received.size(), ConnectionBackend::HeaderSize + length);
    QCOMPARE(received.left(ConnectionBackend::HeaderSize), header);
    QVERIFY(received.mid(ConnectionBackend::HeaderSize) == payload);
}

void tst_Connection::acceptedHeaders_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");

    QTest::newRow("formatted") << QByteArray("     3_41_") << 0x41 << 3;
    QTest::newRow("leading zeros") << QByteArray("000003_07_") << 7 << 3;
    QTest::newRow("upper-case digits") << QByteArray("    1A_ F_") << 0xf << 0x1a;
    QTest::newRow("separators unchecked") << QByteArray("     2x 9x") << 9 << 2;
    QTest::newRow("empty payload") << QByteArray("     0_7a_") << 0x7a << 0;
}

void tst_Connection::acceptedHeaders()
{
    QFETCH(QByteArray, header);
    QFETCH(int, code);
    QFETCH(int, length);

    RawLink link;
    QVERIFY(link.open());
    EventReader reader(link.app);
    const QByteArray payload = pattern(length);
    link.raw.write(header + payload + frame(0x42, "next"));

    QTRY_COMPARE(reader.tasks.size(), 2);
    QCOMPARE(reader.tasks.at(0).cmd, code);
    QCOMPARE(reader.tasks.at(0).data, payload);
    QCOMPARE(reader.tasks.at(1).cmd, 0x42);
    QCOMPARE(reader.tasks.at(1).data, QByteArray("next"));
    QVERIFY(link.app.isConnected());
}

void tst_Connection::brokenHeaders_data()
{
    QTest::addColumn<QByteArray>("header");

    QTest::newRow("negative length") << QByteArray("-00010_ 1_");
    QTest::newRow("spaced negative length") << QByteArray("   -10_ 1_");
    QTest::newRow("largest negative length") << QByteArray("-fffff_ 1_");
    QTest::newRow("plus sign") << QByteArray("+00010_ 1_");
    QTest::newRow("hex prefix") << QByteArray("0x0010_ 1_");
    QTest::newRow("length without digits") << QByteArray("      _ 1_");
    QTest::newRow("junk after digits") << QByteArray("  12zz_ 1_");
    QTest::newRow("space between digits") << QByteArray("  1 20_ 1_");
    QTest::newRow("seven-digit length") << QByteArray("1000000_ 1_").left(10);
    QTest::newRow("tab padding") << QByteArray("\t\t\t\t\t5_ 1_");
    QTest::newRow("code without digits") << QByteArray("     5_  _");
    QTest::newRow("code junk") << QByteArray("     5_g1_");
    QTest::newRow("negative code") << QByteArray("     5_-1_");
    QTest::newRow("binary") << QByteArray("\x00\xff\x10\x80\x7f\x01\x02\x03\x04\x05", 10);
    QTest::newRow("text") << QByteArray("GET / HTTP");
    // Only an endpoint of this process that shares the in-memory link may
    // say that a payload waits there.
    QTest::newRow("hand-over mark without a link") << QByteArray("     5_41*");
    QTest::newRow("hand-over mark of an empty payload") << QByteArray("     0_41*");
}

void tst_Connection::brokenHeaders()
{
    QFETCH(QByteArray, header);

    RawLink link;
    QVERIFY(link.open());
    EventReader reader(link.app);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("broken frame header")));
    link.raw.write(header + QByteArray(64, 'x'));

    // Handled as a lost peer: the channel closes and says so once.
    QTRY_COMPARE(reader.ends, 1);
    QVERIFY(reader.tasks.isEmpty());
    QVERIFY(!link.app.isConnected());
    QVERIFY(!link.app.isInitialized());
    QTRY_COMPARE(link.raw.state(), QLocalSocket::UnconnectedState);
    QCoreApplication::processEvents();
    QCOMPARE(reader.readyReads, 1);
}

void tst_Connection::truncatedFrameThenClose()
{
    BackendLink link;
    QVERIFY(link.open());
    QSignalSpy disconnected(link.accepted.data(), &ConnectionBackend::disconnected);

    // The largest length the header can claim, then the peer gives up.
    link.raw.write(QByteArray("ffffff_ 1_") + QByteArray(100, 'p'));
    QVERIFY(link.raw.waitForBytesWritten(5000) || link.raw.bytesToWrite() == 0);
    QTest::qWait(50);
    link.raw.disconnectFromServer();

    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(link.tasks.isEmpty());
    QCOMPARE(link.accepted->state(), ConnectionBackend::Idle);
}

void tst_Connection::polledExchange()
{
    Link link(Connection::Polled);
    QVERIFY(link.open());
    QSignalSpy workerReadyRead(&link.worker, &Connection::readyRead);

    QVERIFY(!link.worker.waitForIncomingTask(0));

    QVERIFY(link.app.send(0x41, "first"));
    QVERIFY(link.app.send(0x42));
    QVERIFY(link.app.send(0x43, pattern(70000)));

    // Frames already on their way satisfy even an unlimited wait.
    QVERIFY(link.worker.waitForIncomingTask(-1));
    Task task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0x41);
    QCOMPARE(task.data, QByteArray("first"));
    task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0x42);
    QVERIFY(task.data.isEmpty());
    task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0x43);
    QVERIFY(task.data == pattern(70000));
    QVERIFY(!link.worker.hasTaskAvailable());
    QCOMPARE(link.worker.read(&task.cmd, task.data), -1);

    // Answers travel back to the event-driven side.
    EventReader reader(link.app);
    QVERIFY(link.worker.send(0x0f, "answer"));
    QTRY_COMPARE(reader.tasks.size(), 1);
    QCOMPARE(reader.tasks.at(0).cmd, 0x0f);
    QCOMPARE(reader.tasks.at(0).data, QByteArray("answer"));

    QCoreApplication::processEvents();
    QCOMPARE(workerReadyRead.count(), 0);
}

void tst_Connection::eventDrivenOneTaskPerReadyRead()
{
    RawLink link;
    QVERIFY(link.open());

    QList<Task> tasks;
    QList<bool> moreWaiting;
    QObject context;
    connect(&link.app, &Connection::readyRead, &context, [&]() {
        Task task;
        if (link.app.read(&task.cmd, task.data) >= 0) {
            tasks.append(task);
            moreWaiting.append(link.app.hasTaskAvailable());
        }
    });

    // Two frames in one write arrive in one read.
    link.raw.write(frame(0x0b, "one") + frame(0x0c, "two"));
    QTRY_COMPARE(tasks.size(), 2);
    QCOMPARE(tasks.at(0).cmd, 0x0b);
    QCOMPARE(tasks.at(0).data, QByteArray("one"));
    QCOMPARE(tasks.at(1).cmd, 0x0c);
    QCOMPARE(tasks.at(1).data, QByteArray("two"));
    // The second frame waited while the first one was handled.
    QCOMPARE(moreWaiting, QList<bool>({true, false}));
    QCoreApplication::processEvents();
    QCOMPARE(tasks.size(), 2);
}

namespace
{
QList<Task> receiveTasks(ConnectionBackend &endpoint, int count)
{
    QList<Task> tasks;
    QObject context;
    QObject::connect(&endpoint, &ConnectionBackend::commandReceived, &context, [&tasks](const Task &task) {
        tasks.append(task);
    });
    while (tasks.size() < count && endpoint.waitForIncomingTask(5000)) { }
    return tasks;
}

bool sameTasks(const QList<Task> &tasks, const QList<int> &sizes)
{
    if (tasks.size() != sizes.size()) {
        return false;
    }
    for (int i = 0; i < sizes.size(); ++i) {
        if (tasks.at(i).cmd != 0x40 + i || tasks.at(i).data != pattern(sizes.at(i))) {
            return false;
        }
    }
    return true;
}

}

void tst_Connection::handOver_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("in memory") << true;
    QTest::newRow("through the socket") << false;
}

void tst_Connection::handOver()
{
    QFETCH(bool, enabled);
    HandOverSwitch handOverSwitch(enabled);

    ConnectionBackend listener;
    QVERIFY(listener.listenForRemote());
    const QUrl address = listener.address();

    // Around the size from which payloads are handed over, mixed with
    // small frames, so that order and contents both show; both ways, as
    // between the application and a worker thread.
    const QList<int> sizes = {10, ConnectionBackend::HandOverSize - 1, ConnectionBackend::HandOverSize, 0, 1 << 20, 5, 700000};
    bool workerHandsOver = false;
    bool workerReceived = false;
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        ConnectionBackend connector;
        if (!connector.connectToRemote(address)) {
            return;
        }
        for (int i = 0; i < sizes.size(); ++i) {
            connector.sendCommand(0x40 + i, pattern(sizes.at(i)));
        }
        workerReceived = sameTasks(receiveTasks(connector, sizes.size()), sizes);
        workerHandsOver = connector.handsOverPayloads();
        // A frame held back for its successor goes out with it, in order.
        connector.sendCommandWithNext(0x40, pattern(3));
        connector.sendCommand(0x41, pattern(1 << 20));
        receiveTasks(connector, 1);
    }));
    worker->start();
    std::unique_ptr<ConnectionBackend> accepted = acceptOne(listener);
    QVERIFY(accepted);
    QCOMPARE(accepted->handsOverPayloads(), enabled);

    QVERIFY(sameTasks(receiveTasks(*accepted, sizes.size()), sizes));
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(accepted->sendCommand(0x40 + i, pattern(sizes.at(i))));
    }
    QVERIFY(sameTasks(receiveTasks(*accepted, 2), {3, 1 << 20}));
    accepted->sendCommand(0x42, QByteArray());
    QVERIFY(worker->wait(5000));
    QVERIFY(workerReceived);
    QCOMPARE(workerHandsOver, enabled);
}

void tst_Connection::handOverWaitsForSuspendedReader()
{
    ConnectionBackend listener;
    QVERIFY(listener.listenForRemote());
    const QUrl address = listener.address();

    // A worker thread streams more than the link holds while the
    // application does not read.
    constexpr int Frames = 12;
    QAtomicInt sent;
    std::unique_ptr<QThread> worker(QThread::create([address, &sent]() {
        ConnectionBackend connector;
        if (!connector.connectToRemote(address)) {
            return;
        }
        for (int i = 0; i < Frames; ++i) {
            if (!connector.sendCommand(0x41, pattern(1 << 20))) {
                return;
            }
            sent.fetchAndAddOrdered(1);
        }
        connector.sendCommand(0x42, QByteArray("end"));
        connector.waitForIncomingTask(5000);
    }));
    worker->start();
    std::unique_ptr<ConnectionBackend> accepted = acceptOne(listener);
    QVERIFY(accepted);
    accepted->setSuspended(true);
    QTRY_VERIFY(accepted->handsOverPayloads());

    QList<Task> tasks;
    QObject::connect(accepted.get(), &ConnectionBackend::commandReceived, accepted.get(), [&tasks](const Task &task) {
        tasks.append(task);
    });
    QTest::qWait(300);
    QVERIFY(sent.loadAcquire() < Frames);

    accepted->setSuspended(false);
    QTRY_COMPARE(tasks.size(), Frames + 1);
    for (int i = 0; i < Frames; ++i) {
        QCOMPARE(tasks.at(i).cmd, 0x41);
        QVERIFY(tasks.at(i).data == pattern(1 << 20));
    }
    QCOMPARE(tasks.at(Frames).data, QByteArray("end"));
    accepted->sendCommand(0x43, QByteArray());
    QVERIFY(worker->wait(5000));
}

void tst_Connection::handOverSenderLearnsOfReaderEnd()
{
    ConnectionBackend listener;
    QVERIFY(listener.listenForRemote());
    const QUrl address = listener.address();

    // A sender waiting for room must not wait for a reader that is gone.
    QAtomicInt result(-1);
    std::unique_ptr<QThread> worker(QThread::create([address, &result]() {
        ConnectionBackend connector;
        if (!connector.connectToRemote(address)) {
            return;
        }
        for (int i = 0; i < 64; ++i) {
            if (!connector.sendCommand(0x41, pattern(1 << 20))) {
                result.storeRelease(0);
                return;
            }
        }
        result.storeRelease(1);
    }));
    worker->start();
    std::unique_ptr<ConnectionBackend> accepted = acceptOne(listener);
    QVERIFY(accepted);
    accepted->setSuspended(true);
    QTRY_VERIFY(accepted->handsOverPayloads());
    QTest::qWait(100);
    accepted.reset();

    QVERIFY(worker->wait(5000));
    QCOMPARE(result.loadAcquire(), 0);
}

void tst_Connection::heldFrameGoesOut_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("inChain");
    QTest::newRow("alone, once the event loop runs") << QStringLiteral("loop") << false;
    QTest::newRow("with its successor") << QStringLiteral("successor") << false;
    QTest::newRow("with a large successor") << QStringLiteral("large") << false;
    QTest::newRow("before a wait") << QStringLiteral("wait") << false;
    QTest::newRow("when the endpoint goes") << QStringLiteral("delete") << false;
    QTest::newRow("chain: alone, once the chain ended") << QStringLiteral("loop") << true;
    QTest::newRow("chain: with its successor") << QStringLiteral("successor") << true;
    QTest::newRow("chain: with a large successor") << QStringLiteral("large") << true;
    QTest::newRow("chain: when the endpoint goes") << QStringLiteral("delete") << true;
}

void tst_Connection::heldFrameGoesOut()
{
    QFETCH(QString, then);
    QFETCH(bool, inChain);
    BackendLink link;
    QVERIFY(link.open());

    // A frame meant to be followed by another is held back for it, but
    // never lost and never overtaken, whatever comes next. Two rounds: the
    // held frames' buffer is kept from one to the next.
    const int rounds = then == QLatin1String("delete") ? 1 : 2;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray held = round == 0 ? QByteArray("held, a longer payload") : QByteArray("held");
        if (inChain) {
            link.accepted->beginChain();
        }
        QVERIFY(link.accepted->sendCommandWithNext(0x30, held));
        QByteArray expected = frame(0x30, held);
        if (then == QLatin1String("successor")) {
            QVERIFY(link.accepted->sendCommand(0x31, "next"));
            expected += frame(0x31, "next");
        } else if (then == QLatin1String("large")) {
            const QByteArray large = pattern(3 * ConnectionBackend::StandardBufferSize);
            QVERIFY(link.accepted->sendCommand(0x31, large));
            expected += frame(0x31, large);
        } else if (then == QLatin1String("wait")) {
            QVERIFY(!link.accepted->waitForIncomingTask(10));
        }
        if (inChain) {
            link.accepted->endChain();
        }
        if (then == QLatin1String("delete")) {
            delete link.accepted;
        }

        QByteArray received;
        QVERIFY(QTest::qWaitFor([&]() {
            received += link.raw.readAll();
            return received.size() >= expected.size();
        }));
        QCOMPARE(received, expected);
    }
}

void tst_Connection::jumboFrameKeepsReadBufferSmall()
{
    BackendLink link;
    QVERIFY(link.open());
    QCOMPARE(link.accepted->socket()->readBufferSize(), qint64(ConnectionBackend::StandardBufferSize));

    // Two large frames, the first in pieces; the receiver still holds the
    // first payload when the second arrives, which must not overwrite it.
    const QByteArray first = pattern(100000);
    const QByteArray second = QByteArray(150000, 's');
    const QByteArray whole = frame(0x41, first);
    for (int offset = 0; offset < whole.size(); offset += 30000) {
        link.raw.write(whole.mid(offset, 30000));
        link.raw.flush();
        QTest::qWait(20);
    }
    QTRY_COMPARE(link.tasks.size(), 1);
    link.raw.write(frame(0x42, second) + frame(0x43, "small"));

    QTRY_COMPARE(link.tasks.size(), 3);
    QCOMPARE(link.tasks.at(0).cmd, 0x41);
    QVERIFY(link.tasks.at(0).data == first);
    QCOMPARE(link.tasks.at(1).cmd, 0x42);
    QVERIFY(link.tasks.at(1).data == second);
    QCOMPARE(link.tasks.at(2).data, QByteArray("small"));
    QCOMPARE(link.accepted->socket()->readBufferSize(), qint64(ConnectionBackend::StandardBufferSize));

    // Once nobody holds a payload its buffer serves the next one.
    link.tasks.clear();
    link.raw.write(frame(0x44, first));
    QTRY_COMPARE(link.tasks.size(), 1);
    QVERIFY(link.tasks.at(0).data == first);
}

void tst_Connection::jumboFrameWaitsWhileSuspended()
{
    BackendLink link;
    QVERIFY(link.open());

    // Part of a large frame has been read when the endpoint is
    // suspended: the rest must wait for the resume.
    const QByteArray payload = pattern(100000);
    const QByteArray whole = frame(0x41, payload);
    link.raw.write(whole.left(ConnectionBackend::HeaderSize + 1000));
    link.raw.flush();
    QTest::qWait(100);
    link.accepted->setSuspended(true);
    link.raw.write(whole.mid(ConnectionBackend::HeaderSize + 1000));
    link.raw.flush();
    QTest::qWait(200);
    QVERIFY(link.tasks.isEmpty());
    QCOMPARE(link.accepted->socket()->readBufferSize(), qint64(1));

    link.accepted->setSuspended(false);
    QTRY_COMPARE(link.tasks.size(), 1);
    QCOMPARE(link.tasks.at(0).cmd, 0x41);
    QVERIFY(link.tasks.at(0).data == payload);
}

void tst_Connection::queuedBeforeConnect()
{
    Link link(Connection::Polled);
    EventReader reader(link.app);

    // Both channels are without endpoint: everything waits.
    QVERIFY(link.app.send(0x30, "app 1"));
    QVERIFY(link.app.send(0x31, "app 2"));
    QVERIFY(link.app.send(0x32, "app 3"));
    QVERIFY(link.worker.send(0x10, "worker 1"));
    QVERIFY(link.worker.send(0x11, "worker 2"));
    QVERIFY(!link.app.isInitialized());
    QVERIFY(!link.worker.isInitialized());

    QVERIFY(link.open());

    for (int i = 0; i < 3; ++i) {
        const Task task = takePolled(link.worker);
        QCOMPARE(task.cmd, 0x30 + i);
        QCOMPARE(task.data, QByteArray("app ") + QByteArray::number(i + 1));
    }
    QTRY_COMPARE(reader.tasks.size(), 2);
    QCOMPARE(reader.tasks.at(0).cmd, 0x10);
    QCOMPARE(reader.tasks.at(0).data, QByteArray("worker 1"));
    QCOMPARE(reader.tasks.at(1).cmd, 0x11);
    QCOMPARE(reader.tasks.at(1).data, QByteArray("worker 2"));
}

void tst_Connection::queuedBehindOlderMessages()
{
    Link link(Connection::Polled);
    // A suspended channel keeps its queue when the connection arrives.
    link.app.suspend();
    QVERIFY(link.app.send(0x41, "a"));
    QVERIFY(link.app.send(0x42, "b"));
    QVERIFY(link.open());

    QVERIFY(link.app.send(0x43, "c"));
    QVERIFY(link.app.sendnow(0x50, "now"));
    Task task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0x50);
    QCOMPARE(task.data, QByteArray("now"));
    QVERIFY(!link.worker.waitForIncomingTask(0));

    // The resumed channel writes its queue from the event loop.
    link.app.resume();
    for (const char *expected : {"a", "b", "c"}) {
        QTRY_VERIFY(link.worker.hasTaskAvailable());
        QVERIFY(link.worker.read(&task.cmd, task.data) >= 0);
        QCOMPARE(task.data, QByteArray(expected));
        QCOMPARE(task.cmd, 0x41 + (expected[0] - 'a'));
    }
}

void tst_Connection::suspendAndResume()
{
    Link link(Connection::Polled);
    QVERIFY(link.open());
    EventReader reader(link.app);

    link.app.suspend();
    QVERIFY(link.app.suspended());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(link.worker.send(0x10 + i, QByteArray::number(i)));
    }
    // Nothing may come through while suspended; give it the chance.
    QSignalSpy readyRead(&link.app, &Connection::readyRead);
    QVERIFY(!readyRead.wait(200));
    QVERIFY(reader.tasks.isEmpty());
    QVERIFY(!link.app.hasTaskAvailable());

    link.app.resume();
    QVERIFY(!link.app.suspended());
    QTRY_COMPARE(reader.tasks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(reader.tasks.at(i).cmd, 0x10 + i);
        QCOMPARE(reader.tasks.at(i).data, QByteArray::number(i));
    }

    // Suspending again holds back what arrives next, too.
    link.app.suspend();
    QVERIFY(link.worker.send(0x20, "later"));
    QVERIFY(!readyRead.wait(200));
    QCOMPARE(reader.tasks.size(), 3);
    link.app.resume();
    QTRY_COMPARE(reader.tasks.size(), 4);
    QCOMPARE(reader.tasks.at(3).data, QByteArray("later"));
}

void tst_Connection::closeEmptiesQueues()
{
    Link link(Connection::Polled);
    QVERIFY(link.worker.send(0x10, "dropped"));
    link.worker.close();
    QVERIFY(link.open());
    QVERIFY(link.worker.send(0x11, "kept"));

    link.app.suspend();
    QVERIFY(link.worker.send(0x12, "waiting"));
    link.app.resume();
    QTRY_VERIFY(link.app.hasTaskAvailable());

    link.app.close();
    QVERIFY(!link.app.hasTaskAvailable());
    QVERIFY(!link.app.isInitialized());
    QVERIFY(!link.app.isConnected());
    int cmd = 0;
    QByteArray data;
    QCOMPARE(link.app.read(&cmd, data), -1);
    QVERIFY(link.app.errorString().isEmpty());

    // Without endpoint, sending queues again.
    QVERIFY(link.app.send(0x13, "queued"));

    // The worker sees its peer gone once the endpoint is deleted.
    QTRY_VERIFY(!link.worker.waitForIncomingTask(10) && !link.worker.isConnected());
}

void tst_Connection::peerDisconnect_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("event-driven") << int(Connection::EventDriven);
    QTest::newRow("polled") << int(Connection::Polled);
}

void tst_Connection::peerDisconnect()
{
    QFETCH(int, mode);
    const auto readMode = Connection::ReadMode(mode);

    auto *link = new Link(Connection::Polled);
    QVERIFY(link->open());
    Connection &channel = link->app;
    channel.setReadMode(readMode);
    QSignalSpy readyRead(&channel, &Connection::readyRead);

    link->worker.close();

    if (readMode == Connection::EventDriven) {
        QTRY_COMPARE(readyRead.count(), 1);
    } else {
        QTRY_VERIFY(!channel.waitForIncomingTask(10) && !channel.isConnected());
        QCoreApplication::processEvents();
        QCOMPARE(readyRead.count(), 0);
    }
    QVERIFY(!channel.isConnected());
    int cmd = 0;
    QByteArray data;
    QCOMPARE(channel.read(&cmd, data), -1);
    QVERIFY(!channel.isInitialized());
    delete link;
}

void tst_Connection::framesBeforePeerLeaves_data()
{
    QTest::addColumn<bool>("suspendOnFirst");
    QTest::newRow("read at once") << false;
    QTest::newRow("suspended by the reader of the first") << true;
}

// A worker's last replies, its outcome among them, often come just before
// it goes: they are read before the end of the link is.
void tst_Connection::framesBeforePeerLeaves()
{
    QFETCH(bool, suspendOnFirst);

    RawLink link;
    QVERIFY(link.open());
    EventReader reader(link.app);
    QObject context;
    if (suspendOnFirst) {
        connect(&link.app, &Connection::readyRead, &context, [&link]() {
            link.app.suspend();
        });
    }

    // Both frames and the end arrive in one turn of the event loop.
    link.raw.write(frame(0x66, "last data") + frame(0x68));
    link.raw.flush();
    link.raw.disconnectFromServer();

    if (suspendOnFirst) {
        QTRY_COMPARE(reader.tasks.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(reader.readyReads, 1);
        QObject::disconnect(&link.app, &Connection::readyRead, &context, nullptr);
        link.app.resume();
    }
    QTRY_COMPARE(reader.ends, 1);
    QCOMPARE(reader.tasks.size(), 2);
    QCOMPARE(reader.tasks.at(0).cmd, 0x66);
    QCOMPARE(reader.tasks.at(0).data, QByteArray("last data"));
    QCOMPARE(reader.tasks.at(1).cmd, 0x68);
    QCOMPARE(reader.tasks.at(1).data, QByteArray());
    // One readyRead() per message, then one for the end, and no more.
    QCOMPARE(reader.readyReads, 3);
    QCoreApplication::processEvents();
    QCOMPARE(reader.readyReads, 3);
    QVERIFY(!link.app.isConnected());
    QVERIFY(!link.app.isInitialized());
}

void tst_Connection::unknownScheme()
{
    Connection channel;
    QTest::ignoreMessage(QtWarningMsg, "Unknown protocol requested: http (http://user@example.com/socket)");
    channel.connectToRemote(QUrl(QStringLiteral("http://user:secret@example.com/socket")));
    QVERIFY(!channel.isInitialized());
    QVERIFY(!channel.isConnected());
    QVERIFY(channel.send(0x10, "queued"));
    QVERIFY(!channel.waitForIncomingTask(0));
}

void tst_Connection::connectFailure()
{
    Connection channel;
    QUrl address;
    address.setScheme(QStringLiteral("local"));
    address.setPath(m_runtimeDir + QStringLiteral("/nobody-listens.socket"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot connect to")));
    channel.connectToRemote(address);
    QVERIFY(channel.isInitialized());
    QVERIFY(!channel.isConnected());
    QVERIFY(!channel.errorString().isEmpty());
    QVERIFY(!channel.send(0x10, "lost"));
    QVERIFY(!channel.sendnow(0x10, "lost"));
    QVERIFY(!channel.waitForIncomingTask(0));
}

void tst_Connection::payloadLimit()
{
    const QByteArray tooLarge(ConnectionBackend::MaxPayloadSize, 'z');
    const QRegularExpression warning(QStringLiteral("Cannot send a payload of 16777216 bytes"));

    // Refused before it is queued, so that it cannot vanish silently later.
    Link link(Connection::Polled);
    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!link.app.send(0x41, tooLarge));
    QVERIFY(link.app.send(0x42, "after"));
    QVERIFY(link.open());
    Task task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0x42);

    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!link.app.sendnow(0x41, tooLarge));
    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!link.app.send(0x41, tooLarge));
    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!link.worker.sendnow(0x41, tooLarge));

    // Nothing of it went out: the next frame follows directly.
    QVERIFY(link.app.send(0x43, "next"));
    task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0x43);
    QCOMPARE(task.data, QByteArray("next"));
    QVERIFY(link.app.isConnected());
}

void tst_Connection::codeLimit()
{
    Link link(Connection::Polled);
    QVERIFY(link.open());
    for (int code : {-1, 0x100, 0x1000}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot send code")));
        QVERIFY(!link.app.sendnow(code, "x"));
    }
    QVERIFY(link.app.send(0xff, "last"));
    const Task task = takePolled(link.worker);
    QCOMPARE(task.cmd, 0xff);
    QCOMPARE(task.data, QByteArray("last"));
}

void tst_Connection::receiverDeletesEndpointInReadLoop()
{
    BackendLink link;
    QVERIFY(link.open());
    int received = 0;
    connect(link.accepted.data(), &ConnectionBackend::commandReceived, &link.context, [&]() {
        ++received;
        delete link.accepted.data();
    });

    link.raw.write(frame(1, "a") + frame(2, "b") + frame(3, "c"));
    QTRY_VERIFY(link.accepted.isNull());
    QCOMPARE(received, 1);
    QTRY_COMPARE(link.raw.state(), QLocalSocket::UnconnectedState);
}

void tst_Connection::receiverDeletesEndpointInWait_data()
{
    QTest::addColumn<bool>("onFrame");
    QTest::newRow("on a frame") << true;
    QTest::newRow("on disconnection") << false;
}

void tst_Connection::receiverDeletesEndpointInWait()
{
    QFETCH(bool, onFrame);

    QLocalServer server;
    QVERIFY(server.listen(m_runtimeDir + QStringLiteral("/wait.socket")));
    QPointer<ConnectionBackend> backend = new ConnectionBackend;
    QVERIFY(backend->connectToRemote(QUrl::fromLocalFile(server.fullServerName())));
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket *peer = server.nextPendingConnection();

    QObject context;
    auto deleteIt = [&]() {
        delete backend.data();
    };
    if (onFrame) {
        connect(backend.data(), &ConnectionBackend::commandReceived, &context, deleteIt);
        peer->write(frame(1, "a") + frame(2, "b"));
        QVERIFY(peer->waitForBytesWritten(5000));
    } else {
        connect(backend.data(), &ConnectionBackend::disconnected, &context, deleteIt);
        peer->write(QByteArray("     9_ 1_") + "part");
        peer->flush();
        peer->disconnectFromServer();
    }
    QCOMPARE(backend->waitForIncomingTask(5000), onFrame);
    QVERIFY(backend.isNull());
}

void tst_Connection::receiverDeletesChannel()
{
    ConnectionServer server;
    QPointer<Connection> channel = new Connection;
    connect(&server, &ConnectionServer::newConnection, &server, [&]() {
        server.setNextPendingConnection(channel);
    });
    server.listenForRemote();
    QVERIFY(server.isListening());
    int readyReads = 0;
    connect(channel.data(), &Connection::readyRead, &server, [&]() {
        ++readyReads;
        delete channel.data();
    });

    Connection worker;
    worker.setReadMode(Connection::Polled);
    worker.connectToRemote(server.address());
    QTRY_VERIFY(channel->isConnected());
    QVERIFY(worker.send(1, "a"));
    QVERIFY(worker.send(2, "b"));
    QVERIFY(worker.send(3, "c"));

    QTRY_VERIFY(channel.isNull());
    QCoreApplication::processEvents();
    QCOMPARE(readyReads, 1);
    QTRY_VERIFY(!worker.waitForIncomingTask(10) && !worker.isConnected());
}

void tst_Connection::receiverDeletesServer()
{
    Connection app;
    QPointer<ConnectionServer> server = new ConnectionServer;
    server->listenForRemote();
    QVERIFY(server->isListening());
    const QString path = server->address().path();
    connect(server.data(), &ConnectionServer::newConnection, &app, [&]() {
        server->setNextPendingConnection(&app);
        delete server.data();
    });
    QVERIFY(app.send(0x41, "queued"));

    Connection worker;
    worker.setReadMode(Connection::Polled);
    worker.connectToRemote(server->address());
    QTRY_VERIFY(server.isNull());
    QVERIFY(app.isConnected());
    const Task task = takePolled(worker);
    QCOMPARE(task.cmd, 0x41);
    QCOMPARE(task.data, QByteArray("queued"));
    QTRY_VERIFY(!QFileInfo::exists(path));
}

void tst_Connection::listeningAddress()
{
    ConnectionServer first;
    ConnectionServer second;
    QVERIFY(first.address().isEmpty());
    QVERIFY(!first.isListening());
    first.listenForRemote();
    second.listenForRemote();
    QVERIFY(first.isListening());
    QVERIFY(second.isListening());

    const QUrl address = first.address();
    QCOMPARE(address.scheme(), QStringLiteral("local"));
    QVERIFY(address.host().isEmpty());
    QVERIFY(address.query().isEmpty());
    const QFileInfo info(address.path());
    QCOMPARE(info.absolutePath(), m_runtimeDir);
    const QString name = QCoreApplication::applicationName();
    QVERIFY2(QRegularExpression(QStringLiteral("^%1[A-Za-z0-9]{6}\\.\\d+\\.veskworker\\.socket$").arg(QRegularExpression::escape(name)))
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(info.fileName()));
    QVERIFY(info.exists());
    QCOMPARE(counterOf(second.address()), counterOf(address) + 1);
    QVERIFY(first.address() != second.address());

    first.close();
    QVERIFY(!first.isListening());
    QVERIFY(first.address().isEmpty());
    QVERIFY(!QFileInfo::exists(address.path()));
    QVERIFY(first.nextPendingConnection() == nullptr);

    // Slashes in the application name would name folders.
    QCoreApplication::setApplicationName(QStringLiteral("suite/with%slash"));
    ConnectionServer renamed;
    renamed.listenForRemote();
    QCoreApplication::setApplicationName(name);
    QVERIFY(renamed.isListening());
    QVERIFY2(QFileInfo(renamed.address().path()).fileName().startsWith(QStringLiteral("suite_with%slash")), qPrintable(renamed.address().path()));
    QCOMPARE(QFileInfo(renamed.address().path()).absolutePath(), m_runtimeDir);
}

void tst_Connection::socketFileIsPrivate_data()
{
    QTest::addColumn<QString>("subfolder");

    QTest::newRow("the runtime folder") << QString();
    // Bound through another road: Qt names a socket it is handed by its
    // Latin-1 bytes.
    QTest::newRow("a runtime folder named in Cyrillic") << QStringLiteral("\u043f\u0430\u043f\u043a\u0430");
}

void tst_Connection::socketFileIsPrivate()
{
    QFETCH(QString, subfolder);

    const QByteArray savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    QString dir = m_runtimeDir;
    if (!subfolder.isEmpty()) {
        dir = VeskTest::testHome() + QLatin1Char('/') + subfolder;
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), dir);
    }
    auto server = std::make_unique<ConnectionServer>();
    server->listenForRemote();
    qputenv("XDG_RUNTIME_DIR", savedRuntimeDir);
    QVERIFY(server->isListening());
    const QString path = server->address().path();
    QCOMPARE(QFileInfo(path).absolutePath(), dir);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(info.st_uid, ::geteuid());

    QSignalSpy accepted(server.get(), &ConnectionServer::newConnection);
    Connection client;
    client.connectToRemote(server->address());
    QVERIFY(client.isConnected());
    QTRY_COMPARE(accepted.count(), 1);
    std::unique_ptr<Connection> peer(server->nextPendingConnection());
    QVERIFY(peer);

    server.reset();
    QVERIFY(!QFileInfo::exists(path));
}

void tst_Connection::runtimeDirTooLong_data()
{
    QTest::addColumn<int>("excess");
    QTest::addColumn<bool>("listens");

    QTest::newRow("just fits") << 0 << true;
    QTest::newRow("one byte too long") << 1 << false;
    QTest::newRow("far too long") << 60 << false;
}

void tst_Connection::runtimeDirTooLong()
{
    QFETCH(int, excess);
    QFETCH(bool, listens);

    // Learn the counter to know the length of the next socket name.
    ConnectionBackend probe;
    QVERIFY(probe.listenForRemote());
    const int nextCounter = counterOf(probe.address()) + 1;
    const int pathMax = int(sizeof(sockaddr_un::sun_path)) - 1;
    const QString fileName = QCoreApplication::applicationName() + QStringLiteral("XXXXXX.%1.veskworker.socket").arg(nextCounter);

    QString dir = VeskTest::testHome() + QStringLiteral("/long");
    const int dirLength = pathMax + excess - 1 - fileName.size();
    QVERIFY(dirLength > dir.size() + 1);
    dir += QLatin1Char('/') + QString(dirLength - dir.size() - 1, QLatin1Char('d'));
    QCOMPARE(dir.size(), dirLength);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), dir);

    ConnectionBackend backend;
    const bool listened = backend.listenForRemote();
    ConnectionServer server;
    if (!listens) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot listen for a worker: Unable to create Vesk worker: ")));
    }
    server.listenForRemote();
    qputenv("XDG_RUNTIME_DIR", savedRuntimeDir);

    QCOMPARE(listened, listens);
    QCOMPARE(server.isListening(), listens);
    if (listens) {
        QCOMPARE(backend.state(), ConnectionBackend::Listening);
        QCOMPARE(QFile::encodeName(backend.address().path()).size(), pathMax);
        QVERIFY(backend.errorString().isEmpty());
    } else {
        QCOMPARE(backend.state(), ConnectionBackend::Idle);
        QCOMPARE(backend.errorString(), QStringLiteral("Unable to create Vesk worker: ") + qt_error_string(ENAMETOOLONG));
        QVERIFY(server.address().isEmpty());
        // Nothing was left behind under a shortened name either.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }
}

void tst_Connection::refusesOtherUsers()
{
    if (::geteuid() != 0) {
        QSKIP("Connecting as another user needs root");
    }
    const uid_t otherUser = 65534;

    ConnectionServer server;
    Connection app;
    int connections = 0;
    connect(&server, &ConnectionServer::newConnection, &app, [&]() {
        ++connections;
        server.setNextPendingConnection(&app);
    });
    server.listenForRemote();
    QVERIFY(server.isListening());
    // What the first peer would be handed if it were let in.
    QVERIFY(app.send(0x41, "password"));

    // Open the way to the socket file, which its permissions alone would
    // deny, to see that the peer check refuses the other user by itself.
    const QByteArray path = QFile::encodeName(server.address().path());
    const QByteArray runtimeDir = QFile::encodeName(m_runtimeDir);
    const QByteArray home = QFile::encodeName(VeskTest::testHome());
    QCOMPARE(::chmod(home.constData(), 0711), 0);
    QCOMPARE(::chmod(runtimeDir.constData(), 0711), 0);
    QCOMPARE(::chmod(path.constData(), 0777), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refused a connection to .* from user id 65534$")));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0) {
            ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr;
        std::memset(&addr, 0, sizeof(addr));
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
            ::_exit(11);
        }
        struct pollfd readable = {fd, POLLIN, 0};
        if (::poll(&readable, 1, 20000) <= 0) {
            ::_exit(12);
        }
        char byte;
        // End of file: refused without a byte of the queued commands.
        ::_exit(::read(fd, &byte, 1) == 0 ? 0 : 13);
    }
    QVERIFY(child > 0);
    int status = -1;
    const bool ended = QTest::qWaitFor(
        [&]() {
            return ::waitpid(child, &status, WNOHANG) == child;
        },
        30000);

    ::chmod(path.constData(), 0700);
    ::chmod(runtimeDir.constData(), 0700);
    ::chmod(home.constData(), 0700);
    QVERIFY(ended);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(connections, 0);
    QVERIFY(!app.isInitialized());

    // The listening end still serves its own user.
    QLocalSocket own;
    own.connectToServer(server.address().path());
    QVERIFY(own.waitForConnected(5000));
    QTRY_COMPARE(connections, 1);
    QVERIFY(app.isConnected());
    QTRY_COMPARE(own.bytesAvailable(), qint64(ConnectionBackend::HeaderSize + 8));
    QCOMPARE(own.readAll(), frame(0x41, "password"));
}

VESK_TEST_MAIN(tst_Connection)

#include "tst_connection.moc"
