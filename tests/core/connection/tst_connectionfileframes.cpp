#include "backendlink.h"
#include "connectionbackend_p.h"

#include <QAtomicInt>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace Vesk;
using ConnectionTest::BackendLink;
using ConnectionTest::acceptOne;
using ConnectionTest::frame;
using ConnectionTest::HandOverSwitch;

// Frames whose payload the system moves from a file to the socket, as a
// worker process sends the data of a get: on the wire they must be the
// frames sendCommand() writes, in order with the others, under the same
// back-pressure.

namespace
{
QByteArray pattern(int size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        data[i] = char((i * 7 + i / 251 + seed) & 0xff);
    }
    return data;
}

class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int descriptor() const
    {
        return m_fd;
    }

private:
    int m_fd;
};

// What arrived within five seconds; the caller compares it.
QByteArray readAtLeast(QLocalSocket &socket, int size)
{
    QByteArray received;
    static_cast<void>(QTest::qWaitFor(
        [&]() {
            received += socket.readAll();
            return received.size() >= size;
        },
        5000));
    return received;
}

}

class tst_ConnectionFileFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void framesOfAFile_data();
    void framesOfAFile();
    void keepsOrderWithOtherFrames();
    void unsupported_data();
    void unsupported();
    void inMemoryPeerIsUnsupported();
    void peerGone();
    void waitsForSuspendedReader();

private:
    QByteArray writeFile(const QByteArray &contents);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ConnectionFileFrames::initTestCase()
{
    // A worker process handles SIGPIPE; so must this one, where a peer that
    // left is a result to check.
    ::signal(SIGPIPE, SIG_IGN);
}

void tst_ConnectionFileFrames::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QByteArray tst_ConnectionFileFrames::writeFile(const QByteArray &contents)
{
    const QString path = m_dir->filePath(QStringLiteral("data.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return QByteArray();
    }
    return QFile::encodeName(path);
}

void tst_ConnectionFileFrames::framesOfAFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("maxLength");

    QTest::newRow("empty") << 0 << 0 << 65536;
    QTest::newRow("one byte") << 1 << 0 << 65536;
    QTest::newRow("shorter than a frame") << 5000 << 0 << 65536;
    QTest::newRow("exactly a frame") << 65536 << 0 << 65536;
    QTest::newRow("a frame and a byte") << 65537 << 0 << 65536;
    QTest::newRow("several frames") << 3 * 65536 + 17 << 0 << 65536;
    // From within a page the pipe's slots hold less than a frame: frames
    // come shorter, never longer, and the bytes stay the same.
    QTest::newRow("from within a page") << 3 * 65536 << 1000 << 65536;
    QTest::newRow("offset at the end") << 4096 << 4096 << 65536;
    QTest::newRow("frames as large as a worker's") << 600 * 1024 << 0 << 512 * 1024;
}

void tst_ConnectionFileFrames::framesOfAFile()
{
    QFETCH(int, size);
    QFETCH(int, offset);
    QFETCH(int, maxLength);

    const QByteArray contents = pattern(size);
    const QByteArray path = writeFile(contents);
    QVERIFY(!path.isEmpty());
    const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.descriptor() >= 0);
    QCOMPARE(::lseek(fd.descriptor(), offset, SEEK_SET), off_t(offset));

    BackendLink link;
    QVERIFY(link.open());

    QByteArray expected;
    int position = offset;
    for (;;) {
        int length = -1;
        const ConnectionBackend::FileFrame result = link.accepted->sendFileFrame(0x64, fd.descriptor(), maxLength, &length);
        if (result == ConnectionBackend::FileFrameEnd) {
            QCOMPARE(length, 0);
            break;
        }
        QCOMPARE(result, ConnectionBackend::FileFrameSent);
        QVERIFY(length > 0);
        QVERIFY(length <= maxLength);
        expected += frame(0x64, contents.mid(position, length));
        position += length;
        QVERIFY(position <= size);
    }
    QCOMPARE(position, size);
    // The end sends nothing; the frame after it shows that.
    QVERIFY(link.accepted->sendCommand(0x65, "after"));
    expected += frame(0x65, "after");

    const QByteArray received = readAtLeast(link.raw, expected.size());
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

void tst_ConnectionFileFrames::keepsOrderWithOtherFrames()
{
    const QByteArray contents = pattern(100000, 3);
    const QByteArray path = writeFile(contents);
    const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.descriptor() >= 0);

    BackendLink link;
    QVERIFY(link.open());

    // A frame held back for its successor goes before the file's frame, a
    // frame sent after it behind it; twice, so that the pipe is reused.
    QByteArray expected;
    for (int round = 0; round < 2; ++round) {
        QVERIFY(link.accepted->sendCommandWithNext(0x30, "held"));
        int length = 0;
        QCOMPARE(link.accepted->sendFileFrame(0x64, fd.descriptor(), 60000, &length), ConnectionBackend::FileFrameSent);
        QCOMPARE(length, round == 0 ? 60000 : 40000);
        QVERIFY(link.accepted->sendCommand(0x31, "after"));
        expected += frame(0x30, "held") + frame(0x64, contents.mid(round * 60000, length)) + frame(0x31, "after");
    }
    const QByteArray received = readAtLeast(link.raw, expected.size());
    QVERIFY(received == expected);

    // The receiving endpoint cuts them into the same tasks.
    BackendLink reader;
    QVERIFY(reader.open());
    reader.raw.write(received);
    reader.raw.flush();
    QTRY_COMPARE(reader.tasks.size(), 6);
    QCOMPARE(reader.tasks.at(1).cmd, 0x64);
    QVERIFY(reader.tasks.at(1).data == contents.left(60000));
    QVERIFY(reader.tasks.at(4).data == contents.mid(60000));
}

void tst_ConnectionFileFrames::unsupported_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("maxLength");

    QTest::newRow("an event counter") << QStringLiteral("eventfd") << 0x64 << 65536;
    QTest::newRow("a folder") << QStringLiteral("folder") << 0x64 << 65536;
    QTest::newRow("a file open for writing only") << QStringLiteral("write-only") << 0x64 << 65536;
    QTest::newRow("no length") << QStringLiteral("file") << 0x64 << 0;
    QTest::newRow("a payload too long for the header") << QStringLiteral("file") << 0x64 << int(ConnectionBackend::MaxPayloadSize);
    QTest::newRow("a code too large") << QStringLiteral("file") << 0x100 << 65536;
}

void tst_ConnectionFileFrames::unsupported()
{
    QFETCH(QString, source);
    QFETCH(int, cmd);
    QFETCH(int, maxLength);

    const QByteArray path = writeFile(pattern(10000));
    int fd = -1;
    if (source == QLatin1String("eventfd")) {
        fd = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    } else if (source == QLatin1String("folder")) {
        fd = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    } else if (source == QLatin1String("write-only")) {
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    } else {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    const Fd closer(fd);
    QVERIFY(fd >= 0);

    BackendLink link;
    QVERIFY(link.open());
    // The caller then reads and sends the data itself: nothing may have
    // been taken from the source or written to the link.
    int length = -1;
    QCOMPARE(link.accepted->sendFileFrame(cmd, fd, maxLength, &length), ConnectionBackend::FileFrameUnsupported);
    QCOMPARE(length, 0);
    if (source == QLatin1String("file")) {
        QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(0));
    }
    QVERIFY(link.accepted->sendCommand(0x65, "next"));
    QCOMPARE(readAtLeast(link.raw, ConnectionBackend::HeaderSize + 4), frame(0x65, "next"));
}

void tst_ConnectionFileFrames::inMemoryPeerIsUnsupported()
{
    // Between two endpoints of one process payloads are handed over in
    // memory; a frame from the file would overtake none of them, but it
    // would cost more than reading the file.
    const QByteArray path = writeFile(pattern(10000));
    const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.descriptor() >= 0);

    ConnectionBackend listener;
    QVERIFY(listener.listenForRemote());
    ConnectionBackend connector;
    QVERIFY(connector.connectToRemote(listener.address()));
    std::unique_ptr<ConnectionBackend> accepted = acceptOne(listener);
    QVERIFY(accepted);
    QVERIFY(connector.handsOverPayloads());

    int length = -1;
    QCOMPARE(connector.sendFileFrame(0x64, fd.descriptor(), 65536, &length), ConnectionBackend::FileFrameUnsupported);
    QCOMPARE(accepted->sendFileFrame(0x64, fd.descriptor(), 65536, &length), ConnectionBackend::FileFrameUnsupported);
    QCOMPARE(::lseek(fd.descriptor(), 0, SEEK_CUR), off_t(0));
}

void tst_ConnectionFileFrames::peerGone()
{
    const QByteArray path = writeFile(pattern(10000));
    const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.descriptor() >= 0);

    BackendLink link;
    QVERIFY(link.open());
    link.raw.abort();

    // Whether the endpoint has noticed yet or not, the frame fails.
    int length = -1;
    QCOMPARE(link.accepted->sendFileFrame(0x64, fd.descriptor(), 65536, &length), ConnectionBackend::FileFrameLinkFailed);
    QCOMPARE(length, 0);
}

void tst_ConnectionFileFrames::waitsForSuspendedReader()
{
    // A sender in another thread streams more than the system holds while
    // the reader is suspended: it must wait for the resume, and then every
    // byte arrives in order. Through the socket, as from a worker process.
    HandOverSwitch throughTheSocket(false);
    constexpr int Frames = 16;
    constexpr int FrameSize = 512 * 1024;
    const QByteArray contents = pattern(Frames * FrameSize, 5);
    const QByteArray path = writeFile(contents);
    QVERIFY(!path.isEmpty());

    ConnectionBackend listener;
    QVERIFY(listener.listenForRemote());
    const QUrl address = listener.address();
    QAtomicInt sent;
    QAtomicInt failures;
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        ConnectionBackend connector;
        if (fd.descriptor() < 0 || !connector.connectToRemote(address)) {
            failures.fetchAndAddOrdered(1);
            return;
        }
        for (;;) {
            int length = 0;
            const ConnectionBackend::FileFrame result = connector.sendFileFrame(0x64, fd.descriptor(), FrameSize, &length);
            if (result == ConnectionBackend::FileFrameEnd) {
                break;
            }
            if (result != ConnectionBackend::FileFrameSent) {
                failures.fetchAndAddOrdered(1);
                return;
            }
            sent.fetchAndAddOrdered(length);
        }
        connector.sendCommand(0x42, "end");
        connector.waitForIncomingTask(5000);
    }));
    worker->start();
    std::unique_ptr<ConnectionBackend> accepted = acceptOne(listener);
    QVERIFY(accepted);
    accepted->setSuspended(true);
    QVERIFY(!accepted->handsOverPayloads());

    QList<Task> tasks;
    QObject::connect(accepted.get(), &ConnectionBackend::commandReceived, accepted.get(), [&tasks](const Task &task) {
        tasks.append(task);
    });
    QTest::qWait(300);
    QVERIFY(tasks.isEmpty());
    QVERIFY(sent.loadAcquire() < contents.size());

    accepted->setSuspended(false);
    QTRY_VERIFY(!tasks.isEmpty() && tasks.last().cmd == 0x42);
    QCOMPARE(failures.loadAcquire(), 0);
    QByteArray received;
    for (int i = 0; i + 1 < tasks.size(); ++i) {
        QCOMPARE(tasks.at(i).cmd, 0x64);
        QVERIFY(tasks.at(i).data.size() <= FrameSize);
        received += tasks.at(i).data;
    }
    QCOMPARE(received.size(), contents.size());
    QVERIFY(received == contents);
    accepted->sendCommand(0x43, QByteArray());
    QVERIFY(worker->wait(5000));
}

QTEST_GUILESS_MAIN(tst_ConnectionFileFrames)

#include "tst_connectionfileframes.moc"
