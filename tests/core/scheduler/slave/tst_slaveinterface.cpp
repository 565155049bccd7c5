// The reply decoding of a worker handle, with the worker end of its link
// driven by hand: every reply as its signal, the handshakes the handle
// answers itself, the kept SSL and privilege metadata, the speed
// estimate, and what makes the handle give its worker up.

#include "slavetestutils.h"

#include "commands.h"
#include "slaveinterface_p.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerprotocol_p.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Vesk;
using namespace Vesk::WorkerProtocol;
using SlaveTest::FakeWorker;
using SlaveTest::TestSlave;

// Feeds hand-made replies into a worker handle and checks which signals come out, which frames go
// back to the worker and which state stays behind. Most tests build a Link, connect it, attach
// spies or an order log, and then act on one end. Replies sent through the worker end travel over
// a real local socket, so their effects are awaited with QTRY macros; calls to dispatch(),
// calcSpeed() or timeout() act at once and are checked directly. Spies have to be attached before
// the reply is sent, and expected warnings registered before they are printed.
Q_DECLARE_METATYPE(QList<QVariant>)

namespace
{
UDSEntry entryNamed(const QString &name, long long size)
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, name);
    entry.fastInsert(UDSEntry::UDS_SIZE, size);
    return entry;
}

// Signal arguments compared by value, also for the types QVariant cannot compare.
bool sameArguments(const QList<QVariant> &actual, const QList<QVariant> &expected)
{
    if (actual.size() != expected.size()) {
        return false;
    }
    for (int i = 0; i < actual.size(); ++i) {
        const QVariant &a = actual.at(i);
        const QVariant &e = expected.at(i);
        if (e.userType() == qMetaTypeId<UDSEntry>()) {
            if (qvariant_cast<UDSEntry>(a) != qvariant_cast<UDSEntry>(e)) {
                return false;
            }
        } else if (e.userType() == qMetaTypeId<UDSEntryList>()) {
            if (qvariant_cast<UDSEntryList>(a) != qvariant_cast<UDSEntryList>(e)) {
                return false;
            }
        } else if (e.userType() == qMetaTypeId<MetaData>()) {
            if (qvariant_cast<MetaData>(a) != qvariant_cast<MetaData>(e)) {
                return false;
            }
        } else if (a != e) {
            return false;
        }
    }
    return true;
}

// The error text of a worker given up for breaking the protocol.
QString protocolFaultText(const QString &argument, const QString &fault)
{
    // Both places are filled by one arg() call, so a percent sign followed by a digit inside the
    // argument is not taken for a second placeholder.
    return QStringLiteral("The worker for %1 was stopped because it broke the worker protocol: it sent %2.").arg(argument, fault);
}

// A handle with its worker end connected.
struct Link {
    std::unique_ptr<TestSlave> slave;
    std::unique_ptr<FakeWorker> worker;

    // Construction leaves the two ends unlinked. Tests use that gap to set a host or queue
    // commands before the worker arrives.
    explicit Link(const QString &protocol = QStringLiteral("vtslave"))
        : slave(new TestSlave(protocol))
        , worker(new FakeWorker)
    {
    }
    // Returns false if the worker end could not reach the handle; callers wrap it in QVERIFY, so a
    // test stops there and not in a later timeout.
    bool connect()
    {
        return worker->connectTo(slave.get());
    }
};
}

// Qt Test runs a slot once per row of the slot with the same name and the suffix _data. Tests
// create their handles locally, so neither a killed worker nor kept metadata carries over to the
// next row.
class tst_SlaveInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the first test. QSignalSpy can record an argument only if its type is
        // known to the meta-type system, and the signals here carry the project's own types.
        SlaveTest::registerMetaTypes();
    }

    void replySignals_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("signal");
        // QFETCH looks a column up by this name and checks its type, so a change here has to be
        // made in the test slot as well.
        QTest::addColumn<QList<QVariant>>("arguments");

        const UDSEntry entry = entryNamed(QStringLiteral("file"), 5);
        const UDSEntryList entries{entryNamed(QStringLiteral("a"), 1), entryNamed(QStringLiteral("b"), 2)};
        const MetaData plainMeta{{QStringLiteral("content-type"), QStringLiteral("text/plain")}};

        // The signal travels as the text made by SIGNAL(), which lets one test body spy on signals
        // of different signatures.
        auto row = [](const char *name, int cmd, const QByteArray &payload, const char *signal, const QList<QVariant> &arguments) {
            QTest::newRow(name) << cmd << payload << QByteArray(signal) << arguments;
        };
        // The namespace is spelled out in the signature because string-based signal lookup
        // compares text: a typedef or a shorter spelling of the same type would not be found.
        row("total size", INF_TOTAL_SIZE, packSize(12345), SIGNAL(totalSize(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(12345)});
        row("processed size", INF_PROCESSED_SIZE, packSize(99), SIGNAL(processedSize(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(99)});
        // The wire value is an unsigned 32-bit number: above 2^31 it stays positive.
        row("speed", INF_SPEED, packUInt32(4000000000U), SIGNAL(speed(ulong)), {QVariant::fromValue<unsigned long>(4000000000UL)});
        row("redirection",
            INF_REDIRECTION,
            packUrl(QUrl(QStringLiteral("vtslave://h/new"))),
            SIGNAL(redirection(QUrl)),
            {QUrl(QStringLiteral("vtslave://h/new"))});
        row("error page", INF_ERROR_PAGE, QByteArray(), SIGNAL(errorPage()), {});
        row("warning", INF_WARNING, packString(QStringLiteral("careful")), SIGNAL(warning(QString)), {QStringLiteral("careful")});
        row("info message", INF_INFO_MESSAGE, packString(QStringLiteral("busy")), SIGNAL(infoMessage(QString)), {QStringLiteral("busy")});
        row("metadata", INF_META_DATA, packMetaData(plainMeta), SIGNAL(metaData(Vesk::MetaData)), {QVariant::fromValue(plainMeta)});
        row("position", INF_POSITION, packSize(77), SIGNAL(position(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(77)});
        row("truncated", INF_TRUNCATED, packSize(8), SIGNAL(truncated(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(8)});
        // The length is given because of the zero byte inside: three characters, the zero and five
        // more make 9. Without it the array would end after "raw" and the row would not show that
        // binary data passes unchanged.
        row("data", MSG_DATA, QByteArray("raw\0bytes", 9), SIGNAL(data(QByteArray)), {QByteArray("raw\0bytes", 9)});
        row("data request", MSG_DATA_REQ, QByteArray(), SIGNAL(dataReq()), {});
        // An error reported by the worker is an ordinary result. Code and text pass through
        // unchanged and, as for the other rows, the handle must stay alive afterwards.
        row("error", MSG_ERROR, pack(ErrorReply{ERR_DOES_NOT_EXIST, QStringLiteral("/x")}), SIGNAL(error(int, QString)), {int(ERR_DOES_NOT_EXIST), QStringLiteral("/x")});
        row("connected", MSG_CONNECTED, QByteArray(), SIGNAL(connected()), {});
        row("finished", MSG_FINISHED, QByteArray(), SIGNAL(finished()), {});
        row("stat entry", MSG_STAT_ENTRY, packEntry(entry), SIGNAL(statEntry(Vesk::UDSEntry)), {QVariant::fromValue(entry)});
        row("list entries", MSG_LIST_ENTRIES, packEntries(entries), SIGNAL(listEntries(Vesk::UDSEntryList)), {QVariant::fromValue(entries)});
        // No payload at all is a valid empty batch and must still be announced. Only a batch that
        // breaks off inside an entry counts as unreadable.
        row("empty listing", MSG_LIST_ENTRIES, QByteArray(), SIGNAL(listEntries(Vesk::UDSEntryList)), {QVariant::fromValue(UDSEntryList())});
        row("can resume at offset", MSG_CAN_RESUME_OFFSET, packSize(1000), SIGNAL(canResume(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(1000)});
        // This reply has no payload but shares its signal with the reply that carries an offset;
        // the receiver sees offset 0.
        row("resumes without asking", MSG_CAN_RESUME, QByteArray(), SIGNAL(canResume(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(0)});
        row("written", MSG_WRITTEN, packSize(4096), SIGNAL(written(Vesk::filesize_t)), {QVariant::fromValue<filesize_t>(4096)});
        row("needs sub-URL data", MSG_NEED_SUB_URL_DATA, QByteArray(), SIGNAL(needSubUrlData()), {});
        row("opened", MSG_OPENED, QByteArray(), SIGNAL(open()), {});
        row("privilege request", MSG_PRIVILEGE_OPERATION, QByteArray(), SIGNAL(privilegeOperationRequested()), {});

        SlaveStatus status;
        status.pid = 4242;
        status.protocol = "vtslave";
        status.host = QStringLiteral("h");
        status.connected = true;
        row("status", MSG_SLAVE_STATUS, pack(status), SIGNAL(slaveStatus(qint64, QByteArray, QString, bool)), {qint64(4242), QByteArray("vtslave"), QStringLiteral("h"), true});
        SlaveStatusFull full;
        full.pid = 7;
        full.protocol = "vtslave";
        full.host = QStringLiteral("g");
        full.onHold = true;
        full.onHoldUrl = QUrl(QStringLiteral("vtslave://g/held"));
        // The full status goes out through the same four-argument signal as the short one, so the
        // hold flag and the held URL do not appear in it. The connected flag was not set above,
        // hence the expected false.
        row("full status", MSG_SLAVE_STATUS_FULL, pack(full), SIGNAL(slaveStatus(qint64, QByteArray, QString, bool)), {qint64(7), QByteArray("vtslave"), QStringLiteral("g"), false});
    }

    void replySignals()
    {
        QFETCH(int, cmd);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, signal);
        QFETCH(QList<QVariant>, arguments);

        Link link;
        QVERIFY(link.connect());
        // This overload takes the SIGNAL() text. If the signature matches no signal the spy stays
        // invalid and its count remains 0, so a misspelled row fails in the wait below.
        QSignalSpy spy(link.slave.get(), signal.constData());
        QSignalSpy died(link.slave.get(), &Slave::slaveDied);
        link.worker->reply(cmd, payload);
        // The reply has to cross the socket, which needs the event loop; QTRY_COMPARE keeps it
        // running until the count is reached or the wait times out.
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY2(sameArguments(spy.first(), arguments), qPrintable(QTest::toString(spy.first())));
        QVERIFY(link.slave->isAlive());
        QCOMPARE(died.count(), 0);
    }

    // Codes that are not replies, or that only the idle-worker handle takes.
    void unknownReplyDropsWorker_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("argument");
        QTest::newRow("25") << 25 << QString() << QStringLiteral("vtslave");
        QTest::newRow("107") << 107 << QStringLiteral("h") << QStringLiteral("vtslave://h");
        QTest::newRow("app connect ack") << int(MSG_APP_CONNECT_ACK) << QString() << QStringLiteral("vtslave");
        QTest::newRow("115") << 115 << QString() << QStringLiteral("vtslave");
        QTest::newRow("below the replies") << 9 << QString() << QStringLiteral("vtslave");
        QTest::newRow("above the replies") << 122 << QString() << QStringLiteral("vtslave");
    }

    void unknownReplyDropsWorker()
    {
        QFETCH(int, cmd);
        QFETCH(QString, host);
        QFETCH(QString, argument);

        Link link;
        if (!host.isEmpty()) {
            // Has to come before the reply, since the error text is built from the host the handle
            // knows at the moment it gives the worker up.
            link.slave->setHost(host, 0, QString(), QString());
        }
        QVERIFY(link.connect());
        QSignalSpy errors(link.slave.get(), &SlaveInterface::error);
        QSignalSpy died(link.slave.get(), &Slave::slaveDied);
        // Must be registered before the reply is sent. It also works as a check: the test fails if
        // the warning is not printed with exactly this text.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Worker sends unknown command (%1), dropping worker.").arg(cmd)));
        link.worker->reply(cmd);
        // Waiting for the death is enough for both spies, because the error is emitted before
        // slaveDied; the error count can then be compared without another wait.
        QTRY_COMPARE(died.count(), 1);
        QCOMPARE(errors.count(), 1);
        // Given up for what it sent, not dead: the error says which.
        QCOMPARE(errors.first().at(0).toInt(), int(ERR_INTERNAL));
        QCOMPARE(errors.first().at(1).toString(), protocolFaultText(argument, QStringLiteral("an unknown reply (code %1)").arg(cmd)));
        QVERIFY(!link.slave->isAlive());
        QVERIFY(!link.slave->connection()->isInitialized());
        // The handle has already dropped its side at this point, but the worker end learns of it
        // through its own socket events, so this needs a wait where the checks above do not.
        QTRY_VERIFY(!link.worker->isConnected());
    }

    // Entries that cannot be read end the worker instead of passing for a
    // result: a stat would succeed empty, a listing would lose a batch.
    void unreadableEntriesDropWorker_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QByteArray>("payload");
        const QByteArray one = packEntry(entryNamed(QStringLiteral("a"), 1));
        // Two complete entries packed together, so that a cut near the end damages the second one
        // and leaves the first readable.
        const QByteArray two = packEntries({entryNamed(QStringLiteral("a"), 1), entryNamed(QStringLiteral("b"), 2)});
        QTest::newRow("stat entry cut short") << int(MSG_STAT_ENTRY) << one.left(one.size() - 3);
        QTest::newRow("stat entry count only") << int(MSG_STAT_ENTRY) << one.left(2);
        // The first entry of this batch is intact, yet nothing of the batch may be delivered: the
        // listEntries count has to stay 0.
        QTest::newRow("second listed entry cut short") << int(MSG_LIST_ENTRIES) << two.left(two.size() - 3);
        QTest::newRow("listed entry cut short") << int(MSG_LIST_ENTRIES) << one.left(one.size() - 1);
    }

    void unreadableEntriesDropWorker()
    {
        QFETCH(int, cmd);
        QFETCH(QByteArray, payload);

        Link link;
        QVERIFY(link.connect());
        QSignalSpy errors(link.slave.get(), &SlaveInterface::error);
        QSignalSpy died(link.slave.get(), &Slave::slaveDied);
        QSignalSpy stat(link.slave.get(), &SlaveInterface::statEntry);
        QSignalSpy listed(link.slave.get(), &SlaveInterface::listEntries);
        // The same warning covers both reply codes, so one expectation fits the rows for stat and
        // for listing.
        QTest::ignoreMessage(QtWarningMsg, "Worker sends an entry that cannot be read, dropping worker.");
        link.worker->reply(cmd, payload);
        QTRY_COMPARE(died.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(ERR_INTERNAL));
        QCOMPARE(errors.first().at(1).toString(), protocolFaultText(QStringLiteral("vtslave"), QStringLiteral("an entry that cannot be read")));
        // Checked after the death was seen, when the reply has been fully handled, so a zero here
        // cannot simply mean that the signal is still on its way.
        QCOMPARE(stat.count(), 0);
        QCOMPARE(listed.count(), 0);
        QVERIFY(!link.slave->isAlive());
    }

    // A frame header that cannot be read ends the link as a lost peer
    // would, but the worker is named for its fault, not as crashed; what it
    // sent before the broken frame still arrives first.
    void brokenFrameDropsWorker_data()
    {
        QTest::addColumn<QByteArray>("header");
        // The three headers are each ten bytes long, the same as the well-formed one the test
        // sends first. They are therefore read as complete headers and rejected for their content,
        // not held back while more bytes are awaited.
        QTest::newRow("text") << QByteArray("GET / HTTP");
        QTest::newRow("negative length") << QByteArray("   -10_ 1_");
        // Length and code are well formed here; the header differs from an ordinary one in its
        // last byte, a star where the good header has an underscore.
        QTest::newRow("hand-over mark from another process") << QByteArray("     5_41*");
    }

    void brokenFrameDropsWorker()
    {
        QFETCH(QByteArray, header);

        Link link;
        link.slave->setHost(QStringLiteral("h"), 0, QString(), QString());
        // A bare socket takes the place of the fake worker, because the test has to write bytes
        // that do not form a proper frame.
        QLocalSocket raw;
        raw.connectToServer(link.slave->address().path());
        QVERIFY(raw.waitForConnected(5000));
        // The client side can be connected before the handle has accepted it. Accepting takes the
        // event loop, so the handle's own view is awaited as well.
        QTRY_VERIFY(link.slave->connection()->isConnected());

        // One list collects all three signals, because separate spies would give counts but not
        // the order between them.
        QStringList order;
        connect(link.slave.get(), &SlaveInterface::finished, this, [&order]() {
            order << QStringLiteral("finished");
        });
        connect(link.slave.get(), &SlaveInterface::error, this, [&order](int code, const QString &text) {
            order << QStringLiteral("error %1 %2").arg(code).arg(text);
        });
        connect(link.slave.get(), &Slave::slaveDied, this, [&order]() {
            order << QStringLiteral("died");
        });
        // A pattern is used so that only part of the message has to match; the rest of the warning
        // may vary with the header.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("broken frame header")));
        // A valid empty frame, length 0 and code 68, goes out in the same write as the broken
        // header. The handle may thus find both in its buffer at once and still has to deliver
        // finished first. The 64 filler bytes keep the broken header from being the end of the
        // data.
        raw.write(QByteArray("     0_68_") + header + QByteArray(64, 'x'));
        QTRY_COMPARE(order.count(), 3);
        QCOMPARE(order,
                 QStringList({QStringLiteral("finished"),
                              QStringLiteral("error %1 %2")
                                  .arg(int(ERR_INTERNAL))
                                  .arg(protocolFaultText(QStringLiteral("vtslave://h"), QStringLiteral("a message whose frame header cannot be read"))),
                              QStringLiteral("died")}));
        QVERIFY(!link.slave->isAlive());
    }

    void reservedReplyIsAccepted()
    {
        Link link;
        QVERIFY(link.connect());
        QSignalSpy died(link.slave.get(), &Slave::slaveDied);
        QSignalSpy finished(link.slave.get(), &SlaveInterface::finished);
        link.worker->reply(INF_RESERVED, QByteArray("anything"));
        // Serves as a marker. Replies are handled in the order they were sent, so once finished
        // arrives the reserved reply has been dealt with and the checks below are meaningful.
        link.worker->reply(MSG_FINISHED);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(died.count(), 0);
        QVERIFY(link.slave->isAlive());
        // Straight, without a link.
        QVERIFY(link.slave->dispatch(INF_RESERVED, QByteArray()));
    }

    void replyPayloadCutShort()
    {
        // Read with default values, handled normally; an error stays an error.
        Link link;
        QVERIFY(link.connect());
        QSignalSpy errors(link.slave.get(), &SlaveInterface::error);
        QSignalSpy total(link.slave.get(), &SlaveInterface::totalSize);
        QTest::ignoreMessage(QtWarningMsg, "Worker sends an error reply without an error code");
        link.worker->reply(MSG_ERROR, QByteArray("\0\0", 2));
        // One byte is too short for a size, so the handle reports 0 and carries on. This is more
        // lenient than for entries, where a payload cut short costs the worker its life.
        link.worker->reply(INF_TOTAL_SIZE, QByteArray("\1", 1));
        // The size was sent after the error, so its arrival shows that the error reply has been
        // handled too and its count is final.
        QTRY_COMPARE(total.count(), 1);
        QCOMPARE(total.first().at(0).value<filesize_t>(), filesize_t(0));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(ERR_INTERNAL));
        QVERIFY(link.slave->isAlive());
    }

    // An error reply that carries no error code still fails the command:
    // code 0 would make the job report success.
    void errorReplyWithoutCode_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        const QString fallback = QStringLiteral("The worker sent an error without an error code.");
        QTest::newRow("empty payload") << QByteArray() << fallback;
        QTest::newRow("code cut short") << QByteArray("\0\0\0", 3) << fallback;
        // Ten bytes leave the reply incomplete although it starts with a real error code. The
        // reply is then treated as one without a code: the receiver gets ERR_INTERNAL and the
        // fallback text, not ERR_DOES_NOT_EXIST with half a path.
        QTest::newRow("text cut short") << pack(ErrorReply{ERR_DOES_NOT_EXIST, QStringLiteral("/gone")}).left(10) << fallback;
        // A text that can be read is kept even though its code is replaced, so the reason given by
        // the worker still reaches the user.
        QTest::newRow("code 0 with a text") << pack(ErrorReply{0, QStringLiteral("disk on fire")}) << QStringLiteral("disk on fire");
        QTest::newRow("code 0 without a text") << pack(ErrorReply{0, QString()}) << fallback;
    }

    void errorReplyWithoutCode()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);

        Link link;
        QVERIFY(link.connect());
        QSignalSpy errors(link.slave.get(), &SlaveInterface::error);
        // Every row has to print this warning, including those with a readable text, since what
        // triggers it is the missing or zero code.
        QTest::ignoreMessage(QtWarningMsg, "Worker sends an error reply without an error code");
        link.worker->reply(MSG_ERROR, payload);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(ERR_INTERNAL));
        QCOMPARE(errors.first().at(1).toString(), text);
        QVERIFY(link.slave->isAlive());
    }

    void linkLossKillsWorker_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("argument");
        QTest::newRow("with host") << QStringLiteral("ftp") << QStringLiteral("h") << QStringLiteral("ftp://h");
        QTest::newRow("without host") << QStringLiteral("file") << QString() << QStringLiteral("file");
    }

    void linkLossKillsWorker()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, host);
        QFETCH(QString, argument);

        Link link(protocol);
        if (!host.isEmpty()) {
            link.slave->setHost(host, 21, QString(), QString());
        }
        QVERIFY(link.connect());

        QStringList order;
        connect(link.slave.get(), &SlaveInterface::error, this, [&order](int code, const QString &text) {
            order << QStringLiteral("error %1 %2").arg(code).arg(text);
        });
        connect(link.slave.get(), &Slave::slaveDied, this, [&order, &link](Slave *slave) {
            // A failing QCOMPARE returns from the lambda, so a wrong pointer also leaves out the
            // "died" entry and the wait for two entries below runs into its timeout.
            QCOMPARE(slave, link.slave.get());
            order << QStringLiteral("died");
        });
        link.worker->close();
        QTRY_COMPARE(order.count(), 2);
        // The code is written as a number, so renumbering the error codes fails here even if the
        // names still match. The text is just the argument; the sentence for the user is built
        // from both, as the next check shows. A worker stopped for breaking the protocol differs:
        // its error already carries the whole sentence.
        QCOMPARE(order, QStringList({QStringLiteral("error 143 %1").arg(argument), QStringLiteral("died")}));
        QCOMPARE(buildErrorString(ERR_PROCESS_DIED, argument), QStringLiteral("The process for the %1 protocol died unexpectedly.").arg(argument));
    }

    // The outcome a worker sent just before it went reaches its job first;
    // only then is the worker reported dead.
    void lastRepliesBeforeLinkLoss()
    {
        Link link;
        QVERIFY(link.connect());

        QStringList order;
        connect(link.slave.get(), &SlaveInterface::data, this, [&order](const QByteArray &data) {
            order << QStringLiteral("data ") + QString::fromLatin1(data);
        });
        connect(link.slave.get(), &SlaveInterface::error, this, [&order](int code, const QString &text) {
            order << QStringLiteral("error %1 %2").arg(code).arg(text);
        });
        connect(link.slave.get(), &Slave::slaveDied, this, [&order]() {
            order << QStringLiteral("died");
        });
        link.worker->reply(MSG_DATA, QByteArray("tail"));
        link.worker->reply(MSG_ERROR, pack(ErrorReply{ERR_DISK_FULL, QStringLiteral("/x")}));
        // Gone at once, as a worker process that ends: the replies and the
        // end of the link arrive together.
        link.worker.reset();
        // Two errors are expected. The first is the outcome of the command, the second reports the
        // worker itself, and slaveDied comes last.
        QTRY_COMPARE(order.count(), 4);
        QCOMPARE(order,
                 QStringList({QStringLiteral("data tail"),
                              QStringLiteral("error %1 /x").arg(int(ERR_DISK_FULL)),
                              QStringLiteral("error 143 vtslave"),
                              QStringLiteral("died")}));
    }

    void killedWorkerIsNotReported()
    {
        Link link;
        QVERIFY(link.connect());
        // A handle starts with one reference and is deleted when the last one goes. With a second
        // one held, giving up a single reference during the kill cannot delete the object that the
        // Link still owns.
        link.slave->ref();
        QSignalSpy errors(link.slave.get(), &SlaveInterface::error);
        QSignalSpy died(link.slave.get(), &Slave::slaveDied);
        link.slave->kill();
        QVERIFY(!link.slave->isAlive());
        link.worker->close();
        // Sent through an end that is already closed, on top of a handle that was killed: neither
        // may lead to a signal.
        link.worker->reply(MSG_FINISHED);
        // Something that must not happen cannot be polled for, so the event loop runs for 50 ms to
        // give a late error or death the chance to show up before the counts are compared.
        QTest::qWait(50);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(died.count(), 0);
    }

    // A command that is always followed by another may wait for it; either
    // way both arrive, in order, and a lone one still goes out.
    void sendWithNext_data()
    {
        QTest::addColumn<bool>("connectFirst");
        QTest::addColumn<bool>("followed");
        QTest::newRow("followed") << true << true;
        QTest::newRow("alone") << true << false;
        QTest::newRow("before connecting, followed") << false << true;
        QTest::newRow("before connecting, alone") << false << false;
    }

    // The rows cross two conditions: whether the link exists when the command is issued, and
    // whether another command follows it.
    void sendWithNext()
    {
        QFETCH(bool, connectFirst);
        QFETCH(bool, followed);

        Link link;
        if (connectFirst) {
            QVERIFY(link.connect());
        }
        const MetaData metaData{{QStringLiteral("k"), QStringLiteral("v")}};
        // May be held back for its successor. In the rows without one nothing else is sent before
        // the wait below, so the handle has to release the command by itself.
        link.slave->sendWithNext(CMD_META_DATA, packMetaData(metaData));
        QList<int> expected{CMD_META_DATA};
        if (followed) {
            link.slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vtslave://h/a"))));
            expected << CMD_STAT;
        }
        if (!connectFirst) {
            QVERIFY(link.connect());
        }
        // Comparing the whole list catches a reversed order, a lost command and one sent twice,
        // once as held and once with its successor.
        QTRY_COMPARE(link.worker->receivedCodes(), expected);
        MetaData received;
        QVERIFY(unpackMetaData(link.worker->received().at(0).data, received));
        QCOMPARE(received, metaData);

        // Nothing waits behind a plain send afterwards.
        link.worker->clearReceived();
        // Shows that waiting belongs to the single call and does not stick to the handle: a plain
        // send goes out on its own, and the metadata sent earlier does not come a second time.
        link.slave->send(CMD_SLAVE_STATUS);
        QTRY_COMPARE(link.worker->receivedCodes(), QList<int>{CMD_SLAVE_STATUS});
    }

    // Handles that serve commands themselves see those sent with their
    // successor like any other.
    void sendWithNextGoesThroughSend()
    {
        // Overrides send() to log each code and then passes the command on, so the base class
        // behaves as usual. If sendWithNext() went around the virtual call, the log would hold
        // CMD_STAT alone.
        struct RecordingSlave : TestSlave {
            using TestSlave::TestSlave;
            void send(int cmd, const QByteArray &arr) override
            {
                codes << cmd;
                TestSlave::send(cmd, arr);
            }
            QList<int> codes;
        };
        RecordingSlave slave(QStringLiteral("vtslave"));
        slave.sendWithNext(CMD_META_DATA, packMetaData({}));
        slave.send(CMD_STAT, packUrl(QUrl(QStringLiteral("vtslave://h/a"))));
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro arguments at the comma inside the braces. No wait is necessary, as the codes are
        // logged during the calls.
        QCOMPARE(slave.codes, (QList<int>{CMD_META_DATA, CMD_STAT}));
    }

    void queuedBeforeConnecting()
    {
        Link link;
        const MetaData config{{QStringLiteral("UserAgent"), QStringLiteral("tester")}};
        // Configuration and host go first, and the test expects them to reach the worker first
        // too: the queue must keep the order of the calls, or a command could run before the
        // worker knows its host.
        link.slave->setConfig(config);
        link.slave->setHost(QStringLiteral("h"), 8080, QStringLiteral("u"), QStringLiteral("p"));
        link.slave->send(CMD_META_DATA, packMetaData({{QStringLiteral("k"), QStringLiteral("v")}}));
        link.slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vtslave://h/a"))));
        QVERIFY(link.connect());
        // Four calls were made before the link existed, and each must turn into exactly one frame.
        QTRY_COMPARE(link.worker->received().count(), 4);

        const QList<Task> frames = link.worker->received();
        QCOMPARE(link.worker->receivedCodes(), QList<int>({CMD_CONFIG, CMD_SET_HOST, CMD_META_DATA, CMD_STAT}));
        MetaData sentConfig;
        QVERIFY(unpackMetaData(frames.at(0).data, sentConfig));
        QCOMPARE(sentConfig, config);
        SetHostArgs host;
        QVERIFY(unpack(frames.at(1).data, host));
        QCOMPARE(host.host, QStringLiteral("h"));
        QCOMPARE(host.port, quint16(8080));
        QCOMPARE(host.user, QStringLiteral("u"));
        QCOMPARE(host.password, QStringLiteral("p"));
        QUrl url;
        QVERIFY(unpackUrl(frames.at(3).data, url));
        QCOMPARE(url, QUrl(QStringLiteral("vtslave://h/a")));

        // The handle keeps its own copy of the host data besides sending it, so it can be asked
        // for them without going to the worker.
        QCOMPARE(link.slave->host(), QStringLiteral("h"));
        QCOMPARE(link.slave->port(), quint16(8080));
        QCOMPARE(link.slave->user(), QStringLiteral("u"));
        QCOMPARE(link.slave->passwd(), QStringLiteral("p"));
        // The listening end goes once the worker is there.
        QVERIFY(!link.slave->record()->server);
    }

    void mimeTypeHandshake_data()
    {
        QTest::addColumn<bool>("receiverSuspends");
        QTest::newRow("answered here") << false;
        QTest::newRow("left to the receiver") << true;
    }

    void mimeTypeHandshake()
    {
        QFETCH(bool, receiverSuspends);
        Link link;
        QVERIFY(link.connect());
        QSignalSpy mimeTypes(link.slave.get(), &SlaveInterface::mimeType);
        if (receiverSuspends) {
            // The slot runs inside the emission of the signal, so by the time the emission returns
            // the handle is already suspended and can see that the receiver took over the answer.
            connect(link.slave.get(), &SlaveInterface::mimeType, link.slave.get(), &Slave::suspend);
        }
        link.worker->reply(INF_MIME_TYPE, packString(QStringLiteral("text/html")));
        QTRY_COMPARE(mimeTypes.count(), 1);
        QCOMPARE(mimeTypes.first().at(0).toString(), QStringLiteral("text/html"));
        QCOMPARE(link.slave->suspended(), receiverSuspends);

        // A later command shows whether the answer went out before it.
        link.slave->resume();
        link.slave->send(CMD_STAT, packUrl(QUrl(QStringLiteral("vtslave:/x"))));
        QTRY_VERIFY(link.worker->receivedCodes().contains(CMD_STAT));
        // Without a suspending receiver the handle itself answers with CMD_NONE right after the
        // signal. With one, that answer is left out for good: resume() does not send it later, so
        // the receiver has to reply to the worker.
        const QList<int> expected = receiverSuspends ? QList<int>{CMD_STAT} : QList<int>{CMD_NONE, CMD_STAT};
        QCOMPARE(link.worker->receivedCodes(), expected);
    }

    void keptMetaData_data()
    {
        QTest::addColumn<MetaData>("incoming");
        QTest::addColumn<MetaData>("keptSsl");
        QTest::addColumn<QString>("keptPrivilege");

        // Of these five pairs two are kept. The prefix ssl_ is matched by case, so SSL_upper is
        // passed over, "other" has no such prefix, and the privilege details are not kept while
        // ssl_in_use is TRUE.
        QTest::newRow("secured") << MetaData{{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")},
                                             {QStringLiteral("ssl_peer_chain"), QStringLiteral("CHAIN")},
                                             {QStringLiteral("SSL_upper"), QStringLiteral("no")},
                                             {QStringLiteral("privilege_conf_details"), QStringLiteral("ignored")},
                                             {QStringLiteral("other"), QStringLiteral("x")}}
                                 << MetaData{{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}, {QStringLiteral("ssl_peer_chain"), QStringLiteral("CHAIN")}}
                                 << QString();
        // Without ssl_in_use set to TRUE in the same reply, even a pair with the right prefix is
        // not kept.
        QTest::newRow("not secured") << MetaData{{QStringLiteral("ssl_peer_chain"), QStringLiteral("CHAIN")}} << MetaData() << QString();
        // Outside a secured reply the privilege details are stored apart from the SSL pairs, as a
        // plain string.
        QTest::newRow("privilege details") << MetaData{{QStringLiteral("privilege_conf_details"), QStringLiteral("rm /etc/x")}} << MetaData()
                                           << QStringLiteral("rm /etc/x");
    }

    void keptMetaData()
    {
        QFETCH(MetaData, incoming);
        QFETCH(MetaData, keptSsl);
        QFETCH(QString, keptPrivilege);

        Link link;
        QVERIFY(link.connect());
        QSignalSpy metaData(link.slave.get(), &SlaveInterface::metaData);
        link.worker->reply(INF_META_DATA, packMetaData(incoming));
        QTRY_COMPARE(metaData.count(), 1);
        // Keeping a part of the metadata does not filter the signal: the receiver still gets every
        // incoming pair.
        QCOMPARE(metaData.first().at(0).value<MetaData>(), incoming);
        QCOMPARE(link.slave->record()->sslMetaData, keptSsl);
        QCOMPARE(link.slave->record()->privilegeConfMetaData, keptPrivilege);

        // The next job on this worker learns about the secured connection.
        metaData.clear();
        // Setting a job makes the handle announce the kept SSL pairs again, even for a null job.
        // This happens inside the call, so the count is compared without waiting, and with nothing
        // kept no signal is sent.
        link.slave->setJob(nullptr);
        QCOMPARE(metaData.count(), keptSsl.isEmpty() ? 0 : 1);
        if (!keptSsl.isEmpty()) {
            QCOMPARE(metaData.first().at(0).value<MetaData>(), keptSsl);
        }

        // A new host is a new connection.
        link.slave->setHost(QStringLiteral("other"), 0, QString(), QString());
        QVERIFY(link.slave->record()->sslMetaData.isEmpty());
    }

    void keptSslPairsAreReplacedNotRemoved()
    {
        Link link;
        QVERIFY(link.connect());
        QSignalSpy metaData(link.slave.get(), &SlaveInterface::metaData);
        link.worker->reply(INF_META_DATA,
                           packMetaData({{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}, {QStringLiteral("ssl_cipher"), QStringLiteral("A")}}));
        link.worker->reply(INF_META_DATA,
                           packMetaData({{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")}, {QStringLiteral("ssl_peer_ip"), QStringLiteral("1.2.3.4")}}));
        // Lacks ssl_in_use, so it is announced but changes nothing that is kept: the cipher stays
        // A and does not become B.
        link.worker->reply(INF_META_DATA, packMetaData({{QStringLiteral("ssl_cipher"), QStringLiteral("B")}}));
        QTRY_COMPARE(metaData.count(), 3);
        // The union of the first two replies. The second one does not mention the cipher, and the
        // value from the first survives; a later reply adds to what is kept and does not start it
        // afresh.
        const MetaData expected{{QStringLiteral("ssl_in_use"), QStringLiteral("TRUE")},
                                {QStringLiteral("ssl_cipher"), QStringLiteral("A")},
                                {QStringLiteral("ssl_peer_ip"), QStringLiteral("1.2.3.4")}};
        QCOMPARE(link.slave->record()->sslMetaData, expected);

        // Giving up the host ends the connection the pairs described, so they go as well. The host
        // then reads as a marker text and not as an empty string.
        link.slave->resetHost();
        QVERIFY(link.slave->record()->sslMetaData.isEmpty());
        QCOMPARE(link.slave->host(), QStringLiteral("<reset>"));
    }

    void resumeOffsets()
    {
        Link link;
        QVERIFY(link.connect());
        QSignalSpy canResume(link.slave.get(), &SlaveInterface::canResume);
        QSignalSpy finished(link.slave.get(), &SlaveInterface::finished);

        link.worker->reply(MSG_CAN_RESUME_OFFSET, packSize(1000));
        QTRY_COMPARE(canResume.count(), 1);
        QCOMPARE(link.slave->offset(), filesize_t(1000));
        // Agreeing to resume is sent as CMD_RESUME_ANSWER without a payload, refusing as CMD_NONE;
        // the list of received codes further down shows both.
        link.slave->sendResumeAnswer(true);

        link.worker->reply(MSG_CAN_RESUME);
        QTRY_COMPARE(canResume.count(), 2);
        QCOMPARE(canResume.at(1).at(0).value<filesize_t>(), filesize_t(0));
        // The signal reported 0 this time, but progress is still counted from the offset 1000
        // learned before.
        QCOMPARE(link.slave->record()->processed, filesize_t(1000));
        link.slave->sendResumeAnswer(false);

        link.worker->reply(MSG_FINISHED);
        QTRY_COMPARE(finished.count(), 1);
        // The offset belongs to one transfer. It is cleared when the command finishes, so the next
        // one does not start from 1000.
        QCOMPARE(link.slave->offset(), filesize_t(0));

        QTRY_COMPARE(link.worker->receivedCodes(), QList<int>({CMD_RESUME_ANSWER, CMD_NONE}));
        QVERIFY(link.worker->received().at(0).data.isEmpty());

        link.slave->setOffset(50);
        QCOMPARE(link.slave->offset(), filesize_t(50));
    }

    void networkAndHostAnswers()
    {
        Link link;
        QVERIFY(link.connect());
        link.worker->reply(MSG_REQUEST_NETWORK, pack(NetworkRequest{QStringLiteral("h"), QStringLiteral("vtslave42")}));
        link.worker->reply(MSG_DROP_NETWORK, pack(NetworkRequest{QStringLiteral("h"), QStringLiteral("vtslave42")}));
        link.worker->reply(MSG_LOOKUP_HOST, packString(QStringLiteral("127.0.0.1")));
        // Three replies go in but two answers come back: giving the network up is not answered.
        // Since the order is kept, the first frame belongs to the network request and the second
        // to the host lookup.
        QTRY_COMPARE(link.worker->received().count(), 2);

        const QList<Task> frames = link.worker->received();
        QCOMPARE(frames.at(0).cmd, int(INF_NETWORK_ANSWER));
        bool granted = false;
        QVERIFY(unpackBool(frames.at(0).data, granted));
        QVERIFY(granted);

        QCOMPARE(frames.at(1).cmd, int(CMD_HOST_INFO));
        QHostInfo info;
        QVERIFY(unpackHostInfo(frames.at(1).data, info));
        QCOMPARE(info.error(), QHostInfo::NoError);
        QCOMPARE(info.addresses(), QList<QHostAddress>({QHostAddress(QStringLiteral("127.0.0.1"))}));
        QVERIFY(link.slave->isAlive());
    }

    void holdGivesWorkerUp()
    {
        Link link;
        QVERIFY(link.connect());
        QSignalSpy died(link.slave.get(), &Slave::slaveDied);
        QSignalSpy errors(link.slave.get(), &SlaveInterface::error);
        link.slave->hold(QUrl(QStringLiteral("vtslave://h/held")));
        // The death is announced within hold() itself, so the handle is finished even though the
        // worker has not yet read its command.
        QCOMPARE(died.count(), 1);
        QVERIFY(!link.slave->isAlive());
        QTRY_COMPARE(link.worker->receivedCodes(), QList<int>({CMD_HOLD}));
        QUrl held;
        QVERIFY(unpackUrl(link.worker->received().at(0).data, held));
        QCOMPARE(held, QUrl(QStringLiteral("vtslave://h/held")));
        // The link closes only after the hold command has got through; closing it earlier would
        // leave the worker without the URL it is to hold.
        QTRY_VERIFY(!link.worker->isConnected());
        // Checked after the link has gone, which shows that closing it on purpose is not reported
        // as a crash.
        QCOMPARE(errors.count(), 0);
    }

    void speedEstimate_data()
    {
        // Steps: "t=<ms>" advances the clock and runs the estimate, "p=<size>"
        // reports a processed size. Expected: the speeds emitted, in order.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<qulonglong>>("speeds");
        // Number of samples left in the window after the last step; it shows whether the window
        // went on growing, was restarted or reached its limit.
        QTest::addColumn<int>("windowAfter");

        // The first sample is size 0 at time 0, taken when the total size arrives. The second
        // estimate covers the whole window, 2000 bytes in 2 s, and leaves three samples.
        QTest::newRow("steady") << QStringList{QStringLiteral("p=1000"), QStringLiteral("t=1000"), QStringLiteral("p=2000"), QStringLiteral("t=2000")}
                                << QList<qulonglong>{1000, 1000} << 3;
        // At 1899 ms only 899 ms have passed since the last sample, so that call neither emits nor
        // samples. At 1900 ms the gap is 900 ms, and 5000 bytes in 1.9 s give 2631 after rounding
        // down.
        QTest::newRow("too soon")
            << QStringList{QStringLiteral("p=1000"), QStringLiteral("t=1000"), QStringLiteral("p=5000"), QStringLiteral("t=1899"), QStringLiteral("t=1900")}
            << QList<qulonglong>{1000, 2631} << 3;
        // No progress restarts the window, from where the rate is measured.
        QTest::newRow("stalled") << QStringList{QStringLiteral("t=1000"), QStringLiteral("t=2000"), QStringLiteral("p=3000"), QStringLiteral("t=3000")}
                                 << QList<qulonglong>{0, 0, 3000} << 2;

        // Eight samples at most: the oldest drop out. 100 bytes a second for
        // seven seconds, then 8000.
        QStringList slowThenFast;
        for (int second = 1; second <= 9; ++second) {
            // Gives 100, 200 and so on up to 700 at the seventh second, then 8700 and 16700.
            const int size = second <= 7 ? second * 100 : 700 + (second - 7) * 8000;
            slowThenFast << QStringLiteral("p=%1").arg(size) << QStringLiteral("t=%1").arg(second * 1000);
        }
        // (8700 - 100) bytes from 1 s to 8 s, then (16700 - 200) from 2 s to 9 s.
        QTest::newRow("window of eight") << slowThenFast << QList<qulonglong>{100, 100, 100, 100, 100, 100, 100, 1228, 2357} << 8;

        // A size below the oldest sample of the window is no progress, not
        // a wrapped-around huge one; the window restarts there.
        QStringList goesDown;
        // Seven steps plus the sample at time 0 fill the window with eight. The eighth step pushes
        // that first sample out, so the oldest one left is 1000 and the drop to 0 really lies
        // below it. The restarted window then measures 500 bytes over one second.
        for (int second = 1; second <= 7; ++second) {
            goesDown << QStringLiteral("p=%1").arg(second * 1000) << QStringLiteral("t=%1").arg(second * 1000);
        }
        goesDown << QStringLiteral("p=0") << QStringLiteral("t=8000") << QStringLiteral("p=500") << QStringLiteral("t=9000");
        QTest::newRow("size goes down") << goesDown << QList<qulonglong>{1000, 1000, 1000, 1000, 1000, 1000, 1000, 0, 500} << 2;
    }

    void speedEstimate()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<qulonglong>, speeds);
        QFETCH(int, windowAfter);

        Link link;
        QVERIFY(link.connect());
        qint64 now = 0;
        // Has to be replaced before the total size is dispatched, because that call starts the
        // window with a sample taken from this clock.
        link.slave->record()->transferClock = [&now]() {
            return now;
        };
        QSignalSpy speedSpy(link.slave.get(), &SlaveInterface::speed);
        QSignalSpy processed(link.slave.get(), &SlaveInterface::processedSize);
        QVERIFY(link.slave->dispatch(INF_TOTAL_SIZE, packSize(1000000)));
        QVERIFY(link.slave->record()->speedTimer.isActive());

        // The loop does not return to the event loop, so the real timer cannot fire between the
        // steps and every estimate comes from an explicit calcSpeed().
        for (const QString &step : qAsConst(steps)) {
            // Skips the letter and the equals sign, so both kinds of step share the parsing:
            // "t=1899" gives 1899.
            const qint64 value = step.mid(2).toLongLong();
            if (step.startsWith(QLatin1String("p="))) {
                QVERIFY(link.slave->dispatch(INF_PROCESSED_SIZE, packSize(filesize_t(value))));
            } else {
                now = value;
                link.slave->calcSpeed();
            }
        }
        QList<qulonglong> emitted;
        for (const QList<QVariant> &arguments : qAsConst(speedSpy)) {
            // The signal carries an unsigned long, whose size differs between platforms; the wider
            // type makes the lists comparable everywhere.
            emitted << arguments.at(0).toULongLong();
        }
        QCOMPARE(emitted, speeds);
        QCOMPARE(link.slave->record()->sampleCount, windowAfter);

        // The end of the command has to stop the timer, or the handle would go on estimating with
        // no transfer running.
        QVERIFY(link.slave->dispatch(MSG_FINISHED, QByteArray()));
        QVERIFY(!link.slave->record()->speedTimer.isActive());
    }

    void speedEstimateWithResumeOffset()
    {
        Link link;
        QVERIFY(link.connect());
        qint64 now = 0;
        link.slave->record()->transferClock = [&now]() {
            return now;
        };
        QSignalSpy speedSpy(link.slave.get(), &SlaveInterface::speed);
        // Has to precede the total size, since progress for the new transfer then starts at the
        // offset and not at 0.
        link.slave->setOffset(10000);
        QVERIFY(link.slave->dispatch(INF_TOTAL_SIZE, packSize(50000)));
        QCOMPARE(link.slave->record()->processed, filesize_t(10000));
        QVERIFY(link.slave->dispatch(INF_PROCESSED_SIZE, packSize(12000)));
        now = 1000;
        link.slave->calcSpeed();
        QCOMPARE(speedSpy.count(), 1);
        // The 2000 bytes gained beyond the offset in one second count, not the 12000 reported; the
        // part that was already there would otherwise look like a burst.
        QCOMPARE(speedSpy.first().at(0).toULongLong(), qulonglong(2000));

        // Below the resume offset.
        QVERIFY(link.slave->dispatch(INF_PROCESSED_SIZE, packSize(4000)));
        now = 2000;
        link.slave->calcSpeed();
        QCOMPARE(speedSpy.count(), 2);
        QCOMPARE(speedSpy.at(1).at(0).toULongLong(), qulonglong(0));
    }

    void workerSpeedWins()
    {
        Link link;
        QVERIFY(link.connect());
        qint64 now = 0;
        link.slave->record()->transferClock = [&now]() {
            return now;
        };
        QSignalSpy speedSpy(link.slave.get(), &SlaveInterface::speed);
        QVERIFY(link.slave->dispatch(INF_TOTAL_SIZE, packSize(1000)));
        // From here on the worker is taken to measure its own speed, which stops the timer of the
        // handle.
        QVERIFY(link.slave->dispatch(INF_SPEED, packUInt32(123)));
        QVERIFY(!link.slave->record()->speedTimer.isActive());
        QVERIFY(link.slave->dispatch(INF_PROCESSED_SIZE, packSize(500)));
        now = 5000;
        // Called by hand although the timer is off: 500 bytes in 5 s would have given an estimate
        // of 100, but the value from the worker must remain the only one emitted.
        link.slave->calcSpeed();
        QCOMPARE(speedSpy.count(), 1);
        QCOMPARE(speedSpy.first().at(0).toULongLong(), qulonglong(123));

        // The next transfer estimates again.
        QVERIFY(link.slave->dispatch(INF_TOTAL_SIZE, packSize(1000)));
        // A new total size starts a new transfer and takes back the priority given to the worker,
        // so a worker that reports its speed once does not silence later estimates.
        QVERIFY(!link.slave->record()->slaveCalcsSpeed);
        QVERIFY(link.slave->record()->speedTimer.isActive());
    }

    void speedEstimateStopsWithoutLink()
    {
        TestSlave slave(QStringLiteral("vtslave"));
        QSignalSpy speedSpy(&slave, &SlaveInterface::speed);
        QVERIFY(slave.dispatch(INF_TOTAL_SIZE, packSize(1000)));
        QVERIFY(slave.record()->speedTimer.isActive());
        // The timer was started although no worker is linked. The first estimate notices this and
        // stops it without emitting a speed, so a handle without a peer does not keep ticking.
        slave.calcSpeed();
        QVERIFY(!slave.record()->speedTimer.isActive());
        QCOMPARE(speedSpy.count(), 0);
    }

    void handleAccessors()
    {
        TestSlave slave(QStringLiteral("vtslave"));
        QCOMPARE(slave.protocol(), QStringLiteral("vtslave"));
        QCOMPARE(slave.slaveProtocol(), QStringLiteral("vtslave"));
        // The two names start out equal but are stored apart. Changing the protocol leaves
        // slaveProtocol() as it was when the handle was created.
        slave.setProtocol(QStringLiteral("vtproxy"));
        QCOMPARE(slave.protocol(), QStringLiteral("vtproxy"));
        QCOMPARE(slave.slaveProtocol(), QStringLiteral("vtslave"));
        QCOMPARE(slave.idleTime(), 0);
        slave.setIdle();
        // Idle time is 0 both before the handle is idle and right after it became so, so this
        // value alone does not tell the two cases apart.
        QCOMPARE(slave.idleTime(), 0);
        QVERIFY(!slave.isConnected());
        // This flag is set by hand and is independent of the socket: no worker end exists in this
        // test, and the handle still reports itself connected.
        slave.setConnected(true);
        QVERIFY(slave.isConnected());
        QVERIFY(slave.isAlive());
        QCOMPARE(slave.slave_pid(), qint64(0));
        slave.setPID(77);
        QCOMPARE(slave.slave_pid(), qint64(77));
        // The address is there from the start, before any worker connects, because the worker
        // needs it to find the handle.
        QVERIFY(!slave.address().isEmpty());
        QCOMPARE(slave.address().scheme(), QStringLiteral("local"));

        // A handle for the same protocol exists at this point, yet neither call finds a held
        // worker for the URL.
        QVERIFY(!Slave::holdSlave(QStringLiteral("vtslave"), QUrl(QStringLiteral("vtslave://h/"))));
        QVERIFY(!Slave::checkForHeldSlave(QUrl(QStringLiteral("vtslave://h/"))));
    }

    void lastReferenceDeletesHandle()
    {
        // A QPointer turns null when its object is deleted, so the test can tell whether the
        // handle is gone without touching freed memory. The handle deletes itself, so no owning
        // pointer is used.
        QPointer<TestSlave> slave = new TestSlave(QStringLiteral("vtslave"));
        QSignalSpy died(slave.data(), &Slave::slaveDied);
        bool reached = false;
        connect(slave.data(), &SlaveInterface::finished, this, [&reached]() {
            reached = true;
        });
        // The count goes from 1 to 2 and back to 1 with the next line, so the handle has to
        // survive the first deref().
        slave->ref();
        slave->deref();
        QVERIFY(slave);
        slave->aboutToDelete();
        // No signal reaches a receiver from a handle that is going away.
        Q_EMIT slave->finished();
        QVERIFY(!reached);
        // Takes the count from 1 to 0. The pointer is checked straight afterwards, so the deletion
        // has to happen inside the call and not later in the event loop.
        slave->deref();
        QVERIFY(!slave);
    }

    void watchdogReportsUnconnectedWorker()
    {
        // A handle without process whose worker never connected.
        std::unique_ptr<TestSlave> slave(new TestSlave(QStringLiteral("vtslave")));
        QSignalSpy errors(slave.get(), &SlaveInterface::error);
        QSignalSpy died(slave.get(), &Slave::slaveDied);
        // The watchdog slot is called directly, which spares the test the real waiting time. The
        // error and the death are emitted before it returns.
        slave->timeout();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(ERR_PROCESS_DIED));
        QCOMPARE(died.count(), 1);
        QVERIFY(!slave->isAlive());

        // A connected worker is left alone.
        Link link;
        QVERIFY(link.connect());
        QSignalSpy linkDied(link.slave.get(), &Slave::slaveDied);
        // The same call on a linked handle must change nothing, since the watchdog is only
        // concerned with workers that failed to appear.
        link.slave->timeout();
        QCOMPARE(linkDied.count(), 0);
    }
};

// The test class with its Q_OBJECT macro lives in a source file, so the moc output has to be
// included at the very end, where the class is already complete.
VESK_TEST_MAIN(tst_SlaveInterface)

#include "tst_slaveinterface.moc"
