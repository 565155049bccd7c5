/*
 * Drives an accepted connection endpoint with seeded pseudo-random traffic and checks which frames
 * it hands on. The tests build their bytes with validStream() or randomBytes(), push them through
 * Feed::write() in uneven chunks, then wait on the counters and task list that Feed inherits.
 * Payload, damage and chunk sizes come from one generator per test, so the order of the draws
 * decides what a seed produces. Three of the tests close the raw socket after writing and expect a
 * single disconnection.
 */
#include "backendlink.h"
#include "connectionbackend_p.h"
#include "vesktest.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace Vesk;
using ConnectionTest::frame;

namespace
{
QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(random.bounded(256));
    }
    return bytes;
}

struct Stream {
    QList<Task> tasks;
    QByteArray bytes;
    // Where each frame ends in bytes.
    QList<int> ends;
};

// About one frame in eight gets 32768 to 52767 payload bytes, the others 0 to 299, so empty
// payloads occur too. Each entry in ends is the running total, which makes it the offset just past
// that frame.
Stream validStream(QRandomGenerator &random, int count)
{
    Stream stream;
    for (int i = 0; i < count; ++i) {
        Task task;
        task.cmd = random.bounded(256);
        // Mostly small frames, now and then one larger than the standard buffer.
        const int size = random.bounded(8) == 0 ? 32768 + random.bounded(20000) : random.bounded(300);
        task.data = randomBytes(random, size);
        stream.bytes += frame(task.cmd, task.data);
        stream.ends.append(stream.bytes.size());
        stream.tasks.append(task);
    }
    return stream;
}

// An accepted endpoint fed by a bare socket in chunks of random size.
class Feed : public ConnectionTest::BackendLink
{
public:
    void write(QRandomGenerator &random, const QByteArray &bytes)
    {
        int offset = 0;
        // The endpoint may drop the link while broken input is still being written. The state
        // check then ends the loop and the remaining bytes are not sent.
        while (offset < bytes.size() && raw.state() == QLocalSocket::ConnectedState) {
            const int chunk = qMin(bytes.size() - offset, 1 + int(random.bounded(4096)));
            raw.write(bytes.constData() + offset, chunk);
            offset += chunk;
            // Let the endpoint see partial headers and payloads.
            if (random.bounded(4) == 0) {
                QCoreApplication::processEvents();
            }
        }
    }
};

bool sameTask(const Task &a, const Task &b)
{
    // QByteArray's == treats null and empty as equal, so a zero-length payload matches in either
    // form.
    return a.cmd == b.cmd && a.data == b.data;
}
}

class tst_ConnectionFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void chunkedValidStream_data();
    void chunkedValidStream();
    void randomBytes_data();
    void randomBytes();
    void truncatedStream_data();
    void truncatedStream();
    void corruptedStream_data();
    void corruptedStream();
};

void tst_ConnectionFuzz::initTestCase()
{
    qRegisterMetaType<Task>();
    // Broken links are expected by the hundred here.
    QLoggingCategory::setFilterRules(QStringLiteral("brix.vesk.core.warning=false"));
}

static void addSeeds()
{
    QTest::addColumn<quint32>("seed");
    // The seed is part of the row name, so a failing case can be rerun alone by that name.
    for (quint32 seed = 1; seed <= 24; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void tst_ConnectionFuzz::chunkedValidStream_data()
{
    addSeeds();
}

void tst_ConnectionFuzz::chunkedValidStream()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const Stream stream = validStream(random, 40);

    Feed feed;
    QVERIFY(feed.open());
    feed.write(random, stream.bytes);
    // The endpoint works through the event loop, so the count is polled until all 40 frames are in
    // or the wait times out.
    QTRY_COMPARE(feed.tasks.size(), stream.tasks.size());
    for (int i = 0; i < stream.tasks.size(); ++i) {
        QVERIFY2(sameTask(feed.tasks.at(i), stream.tasks.at(i)), qPrintable(QStringLiteral("frame %1").arg(i)));
    }
    QCOMPARE(feed.disconnections, 0);
    QCOMPARE(feed.accepted->state(), ConnectionBackend::Connected);
}

void tst_ConnectionFuzz::randomBytes_data()
{
    addSeeds();
}

void tst_ConnectionFuzz::randomBytes()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The slot of the same name hides the helper inside the class, hence the leading ::.
    const QByteArray bytes = ::randomBytes(random, 1 + random.bounded(8192));

    Feed feed;
    QVERIFY(feed.open());
    feed.write(random, bytes);
    feed.raw.flush();
    feed.raw.disconnectFromServer();

    QTRY_COMPARE(feed.disconnections, 1);
    QCOMPARE(feed.accepted->state(), ConnectionBackend::Idle);
    qint64 delivered = 0;
    for (const Task &task : std::as_const(feed.tasks)) {
        // Each delivered task must be paid for by a header and its payload. A sum above the number
        // of bytes sent would mean that data was invented or used twice.
        delivered += ConnectionBackend::HeaderSize + task.data.size();
        QVERIFY(task.cmd >= 0 && task.cmd <= ConnectionBackend::MaxCode);
    }
    QVERIFY(delivered <= bytes.size());
}

void tst_ConnectionFuzz::truncatedStream_data()
{
    addSeeds();
}

void tst_ConnectionFuzz::truncatedStream()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const Stream stream = validStream(random, 12);
    // The cut lies between 0 and size - 1, so at least the last byte is missing and the last frame
    // can't be whole.
    const int cut = random.bounded(stream.bytes.size());

    Feed feed;
    QVERIFY(feed.open());
    feed.write(random, stream.bytes.left(cut));
    feed.raw.flush();
    feed.raw.disconnectFromServer();

    QTRY_COMPARE(feed.disconnections, 1);
    // Exactly the frames that arrived whole.
    int whole = 0;
    // A frame that ends exactly at the cut has arrived. With ends 10, 250, 600 and a cut at 250,
    // whole becomes 2.
    while (whole < stream.ends.size() && stream.ends.at(whole) <= cut) {
        ++whole;
    }
    QCOMPARE(feed.tasks.size(), whole);
    for (int i = 0; i < whole; ++i) {
        QVERIFY(sameTask(feed.tasks.at(i), stream.tasks.at(i)));
    }
}

void tst_ConnectionFuzz::corruptedStream_data()
{
    addSeeds();
}

void tst_ConnectionFuzz::corruptedStream()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const Stream stream = validStream(random, 12);
    QByteArray bytes = stream.bytes;
    const int position = random.bounded(bytes.size());
    const int damage = 1 + random.bounded(16);
    // Overwrites 1 to 16 bytes, fewer if the stream ends first. A new byte may happen to equal the
    // old one.
    for (int i = position; i < qMin(bytes.size(), position + damage); ++i) {
        bytes[i] = char(random.bounded(256));
    }

    Feed feed;
    QVERIFY(feed.open());
    feed.write(random, bytes);
    feed.raw.flush();
    feed.raw.disconnectFromServer();

    QTRY_COMPARE(feed.disconnections, 1);
    // Everything before the damage comes through unchanged.
    int intact = 0;
    while (intact < stream.ends.size() && stream.ends.at(intact) <= position) {
        ++intact;
    }
    // Only a lower bound, because damage within a payload can leave the framing sound and later
    // frames may still come through.
    QVERIFY(feed.tasks.size() >= intact);
    for (int i = 0; i < intact; ++i) {
        QVERIFY(sameTask(feed.tasks.at(i), stream.tasks.at(i)));
    }
    qint64 delivered = 0;
    for (const Task &task : std::as_const(feed.tasks)) {
        delivered += ConnectionBackend::HeaderSize + task.data.size();
    }
    QVERIFY(delivered <= bytes.size());
}

VESK_TEST_MAIN(tst_ConnectionFuzz)

#include "tst_connectionfuzz.moc"
