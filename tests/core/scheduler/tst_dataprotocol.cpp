// The in-process worker for "data" URLs: how a URL is taken apart and
// decoded, and in which order and on which turn its answers come.

#include "commands.h"
#include "connection_p.h"
#include "dataprotocol_p.h"
#include "slavebase.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerprotocol_p.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Vesk;

namespace
{
// The answers of a data worker by name, in order, with the turn of the
// event loop they came on.
class AnswerLog : public QObject
{
public:
    // Each signal is connected with the log as its context, so the connections end with the log.
    // Worker and log live in one thread, which makes these direct calls: an answer emitted inside
    // send() is recorded before send() returns. One shared list keeps the order between different
    // signals, which separate spies could not show.
    explicit AnswerLog(DataWorker *worker)
    {
        connect(worker, &SlaveInterface::mimeType, this, [this](const QString &type) {
            add(QStringLiteral("mimeType ") + type);
        });
        connect(worker, &SlaveInterface::totalSize, this, [this](filesize_t size) {
            add(QStringLiteral("totalSize %1").arg(size));
        });
        // The pairs are joined in the map's own iteration order, so the expected strings name
        // charset before x wherever the parameters stood in the URL.
        connect(worker, &SlaveInterface::metaData, this, [this](const MetaData &metaData) {
            QStringList pairs;
            for (auto it = metaData.cbegin(); it != metaData.cend(); ++it) {
                pairs << it.key() + QLatin1Char('=') + it.value();
            }
            add(QStringLiteral("metaData ") + pairs.join(QLatin1Char(',')));
        });
        // Hex keeps binary content readable in a failed comparison: "hi" is logged as "data 6869".
        // An empty chunk, which marks the end of the data, becomes "data " with its trailing
        // blank.
        connect(worker, &SlaveInterface::data, this, [this](const QByteArray &data) {
            add(QStringLiteral("data ") + QString::fromLatin1(data.toHex()));
        });
        connect(worker, &SlaveInterface::finished, this, [this]() {
            add(QStringLiteral("finished"));
        });
        // The code alone is logged; otherCommands() compares the message text.
        connect(worker, &SlaveInterface::error, this, [this](int code, const QString &) {
            add(QStringLiteral("error %1").arg(code));
        });
    }

    // Prefixes the answer with "later: " if it arrives after the test has set turn, so a plain
    // "finished" and a "later: finished" tell apart an answer from within send() and one from the
    // event loop.
    void add(const QString &answer)
    {
        answers << (turn ? QStringLiteral("later: ") : QString()) + answer;
    }

    QStringList answers;
    // Set by the test once send() has returned.
    bool turn = false;
};

// Packs the URL the way send() expects its payload. The tests use it for commands other than
// CMD_GET as well.
QByteArray getPayload(const QString &url)
{
    return WorkerProtocol::packUrl(QUrl(url));
}
}

class tst_DataProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a URL, the media type and parameters expected from it, and the bytes left
    // after decoding and charset conversion. parse() checks a row against the static helpers and
    // then against a real get.
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<MetaData>("parameters");
        QTest::addColumn<QByteArray>("data");

        // The parameters expected when a URL names no charset: the default is reported as if it
        // had been written there.
        const MetaData ascii{{QStringLiteral("charset"), QStringLiteral("us-ascii")}};
        QTest::newRow("text with escapes") << QStringLiteral("data:,A%20brief%20note") << QStringLiteral("text/plain") << ascii << QByteArray("A brief note");
        QTest::newRow("base64 html") << QStringLiteral("data:text/html;charset=UTF-8;base64,PGI+SGk8L2I+") << QStringLiteral("text/html")
                                     << MetaData{{QStringLiteral("charset"), QStringLiteral("UTF-8")}} << QByteArray("<b>Hi</b>");
        // %E9 is the single byte E9, an e with acute accent in iso-8859-1, and comes out as the
        // UTF-8 pair C3 A9. The parameter name is stored in lower case and the value without its
        // quotes.
        QTest::newRow("quoted charset, converted") << QStringLiteral("data:;Charset=%22iso-8859-1%22,%E9") << QStringLiteral("text/plain")
                                                   << MetaData{{QStringLiteral("charset"), QStringLiteral("iso-8859-1")}} << QByteArray("\xC3\xA9");
        // Without a comma everything after the scheme counts as the media type, so "hello" ends up
        // there and the data is empty.
        QTest::newRow("no separator") << QStringLiteral("data:hello") << QStringLiteral("hello") << ascii << QByteArray();
        // A parameter whose value is empty at the end of the URL is left out of the result instead
        // of being stored with an empty value.
        QTest::newRow("empty value at the end") << QStringLiteral("data:text/plain;foo=") << QStringLiteral("text/plain") << ascii << QByteArray();
        QTest::newRow("base64 without data") << QStringLiteral("data:text/plain;base64") << QStringLiteral("text/plain") << ascii << QByteArray();
        // The flag is matched by case. In capitals it neither switches on decoding nor shows up as
        // a parameter, so "aGk=" is delivered as text and not as "hi".
        QTest::newRow("BASE64 is no flag") << QStringLiteral("data:text/plain;BASE64,aGk=") << QStringLiteral("text/plain") << ascii << QByteArray("aGk=");
        // The escaped blank and the exclamation mark are skipped, which leaves "aGk=", the base64
        // form of "hi".
        QTest::newRow("lenient base64") << QStringLiteral("data:;base64,aG%20k=!") << QStringLiteral("text/plain") << ascii << QByteArray("hi");
        // Unescaped, the value reads "a\"b;c" in quotes. The backslash keeps the inner quote from
        // closing the value, and a semicolon inside quotes does not start a new parameter.
        QTest::newRow("quoted with escape") << QStringLiteral("data:;name=%22a%5C%22b;c%22,x") << QStringLiteral("text/plain")
                                            << MetaData{{QStringLiteral("charset"), QStringLiteral("us-ascii")}, {QStringLiteral("name"), QStringLiteral("a\"b;c")}}
                                            << QByteArray("x");
        QTest::newRow("blanks before a quoted value") << QStringLiteral("data:;a=%20%09%22v%22%20,x") << QStringLiteral("text/plain")
                                                      << MetaData{{QStringLiteral("a"), QStringLiteral("v")}, {QStringLiteral("charset"), QStringLiteral("us-ascii")}}
                                                      << QByteArray("x");
        // A charset without a codec is still reported as a parameter, but the byte E9 passes
        // through unconverted.
        QTest::newRow("unknown charset keeps bytes") << QStringLiteral("data:;charset=vt-no-such-charset,%E9") << QStringLiteral("text/plain")
                                                     << MetaData{{QStringLiteral("charset"), QStringLiteral("vt-no-such-charset")}} << QByteArray("\xE9");
        // Both names fold to "charset", so the second value replaces the first. Read as latin1,
        // the bytes C3 A9 would have grown to four bytes in UTF-8; they stay two.
        QTest::newRow("later parameter wins") << QStringLiteral("data:;charset=latin1;Charset=utf-8,%C3%A9") << QStringLiteral("text/plain")
                                              << MetaData{{QStringLiteral("charset"), QStringLiteral("utf-8")}} << QByteArray("\xC3\xA9");
        QTest::newRow("empty") << QStringLiteral("data:") << QStringLiteral("text/plain") << ascii << QByteArray();
        QTest::newRow("blanks around media type") << QStringLiteral("data:%20text/csv%20;x=1,a") << QStringLiteral("text/csv")
                                                  << MetaData{{QStringLiteral("charset"), QStringLiteral("us-ascii")}, {QStringLiteral("x"), QStringLiteral("1")}}
                                                  << QByteArray("a");
        // An escaped NUL cuts the media type short: "ain" is dropped, yet the comma after it still
        // starts the data.
        QTest::newRow("media type up to NUL") << QStringLiteral("data:text/pl%00ain,x") << QStringLiteral("text/pl") << ascii << QByteArray("x");
        // Unlike parameter names, the media type is not folded to lower case.
        QTest::newRow("media type case kept") << QStringLiteral("data:Text/PLAIN,x") << QStringLiteral("Text/PLAIN") << ascii << QByteArray("x");
        // Without a named charset nothing is converted: the default would
        // turn every non-ASCII byte into a replacement character.
        QTest::newRow("UTF-8 text without charset") << QStringLiteral("data:,caf%C3%A9") << QStringLiteral("text/plain") << ascii << QByteArray("caf\xC3\xA9");
        // The length 10 has to be given because the expected bytes contain a NUL; without it the
        // array would end after eight bytes.
        QTest::newRow("binary without base64") << QStringLiteral("data:image/png;x=1,%89PNG%0D%0A%1A%0A%00%FF") << QStringLiteral("image/png")
                                               << MetaData{{QStringLiteral("charset"), QStringLiteral("us-ascii")}, {QStringLiteral("x"), QStringLiteral("1")}}
                                               << QByteArray("\x89PNG\r\n\x1A\n\x00\xFF", 10);
        // The first comma alone separates header and data. Later commas and semicolons belong to
        // the content.
        QTest::newRow("commas in data") << QStringLiteral("data:,a,b;c") << QStringLiteral("text/plain") << ascii << QByteArray("a,b;c");
    }

    // Runs a row through parse() and decodedData() first, then through a worker's send(), so a
    // difference between the helpers and the delivered answers shows up too.
    void parse()
    {
        QFETCH(QString, url);
        QFETCH(QString, mimeType);
        QFETCH(MetaData, parameters);
        QFETCH(QByteArray, data);

        const DataProtocol::DataUrl parsed = DataProtocol::parse(QUrl(url));
        QCOMPARE(parsed.mimeType, mimeType);
        QCOMPARE(parsed.parameters, parameters);
        QCOMPARE(DataProtocol::decodedData(parsed), data);
        // Passing true as the second argument must not change the media type that is found.
        QCOMPARE(DataProtocol::parse(QUrl(url), true).mimeType, mimeType);

        // What a get delivers.
        DataProtocol worker;
        // The spies have to be in place before send(), since these answers are emitted while it
        // runs and no event loop turn follows.
        QSignalSpy mimeTypes(&worker, &SlaveInterface::mimeType);
        QSignalSpy sizes(&worker, &SlaveInterface::totalSize);
        QSignalSpy metaData(&worker, &SlaveInterface::metaData);
        QSignalSpy chunks(&worker, &SlaveInterface::data);
        worker.send(CMD_GET, getPayload(url));
        QCOMPARE(mimeTypes.first().at(0).toString(), mimeType);
        // The size is that of the decoded data: the 12 base64 characters of the html row announce
        // 9 bytes.
        QCOMPARE(sizes.first().at(0).value<filesize_t>(), filesize_t(data.size()));
        QCOMPARE(metaData.first().at(0).value<MetaData>(), parameters);
        // The content comes as one chunk, followed by an empty one that marks the end. For "data:"
        // both chunks are empty, but there are still two.
        QCOMPARE(chunks.count(), 2);
        QCOMPARE(chunks.at(0).at(0).toByteArray(), data);
        QVERIFY(chunks.at(1).at(0).toByteArray().isEmpty());
    }

    // Shows that everything up to the empty chunk is delivered inside send(), while finished waits
    // for the event loop. A receiver can therefore still act on the worker between the two.
    void getAnswersInOrder()
    {
        // QDir::System makes the listing include sockets. The same count is taken again after the
        // get, so a socket created by the worker would show as a difference.
        const int sockets = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).entryList(QDir::System | QDir::Files).count();
        DataProtocol worker;
        AnswerLog log(&worker);
        worker.send(CMD_GET, getPayload(QStringLiteral("data:;x=1,hi")));
        log.turn = true;
        QCOMPARE(log.answers,
                 QStringList({QStringLiteral("mimeType text/plain"),
                              QStringLiteral("totalSize 2"),
                              QStringLiteral("metaData charset=us-ascii,x=1"),
                              QStringLiteral("data 6869"),
                              QStringLiteral("data ")}));
        QTRY_COMPARE(log.answers.count(), 6);
        QCOMPARE(log.answers.last(), QStringLiteral("later: finished"));
        // No socket, no listening.
        QCOMPARE(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).entryList(QDir::System | QDir::Files).count(), sockets);
        QVERIFY(!worker.connection()->isInitialized());
    }

    // Suspending from within the first answer does not stop send() at once: type, size, metadata
    // and the content chunk still go out. The empty chunk and finished are held back until
    // resume(), which makes four answers before it and six after.
    void suspendedDuringMimeType()
    {
        DataProtocol worker;
        AnswerLog log(&worker);
        connect(&worker, &SlaveInterface::mimeType, &worker, &DataWorker::suspend);
        worker.send(CMD_GET, getPayload(QStringLiteral("data:,hi")));
        log.turn = true;
        QVERIFY(worker.suspended());
        QCOMPARE(log.answers,
                 QStringList({QStringLiteral("mimeType text/plain"), QStringLiteral("totalSize 2"), QStringLiteral("metaData charset=us-ascii"), QStringLiteral("data 6869")}));
        // Nothing more while suspended.
        QTest::qWait(50);
        QCOMPARE(log.answers.count(), 4);

        worker.resume();
        // resume() itself delivers nothing; the count is unchanged right after the call, and the
        // two held answers come from the event loop.
        QCOMPARE(log.answers.count(), 4);
        QTRY_COMPARE(log.answers.count(), 6);
        QCOMPARE(log.answers.mid(4), QStringList({QStringLiteral("later: data "), QStringLiteral("later: finished")}));
    }

    // Here finished is sent inside send(), as the missing "later: " shows, and no size, metadata
    // or data comes with it. The wait makes sure that no second finished follows from the event
    // loop.
    void mimetypeOnly()
    {
        DataProtocol worker;
        AnswerLog log(&worker);
        worker.send(CMD_MIMETYPE, getPayload(QStringLiteral("data:image/png;base64,AAAA")));
        QCOMPARE(log.answers, QStringList({QStringLiteral("mimeType image/png"), QStringLiteral("finished")}));
        QTest::qWait(20);
        QCOMPARE(log.answers.count(), 2);
    }

    // Commands marked true are refused with one error; the others are accepted silently, without
    // an answer of their own.
    void otherCommands_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<bool>("unsupported");
        QTest::newRow("stat") << int(CMD_STAT) << true;
        QTest::newRow("list") << int(CMD_LIST_DIR) << true;
        QTest::newRow("put") << int(CMD_PUT) << true;
        QTest::newRow("metadata") << int(CMD_META_DATA) << false;
        QTest::newRow("sub-URL") << int(CMD_SET_SUB_URL) << false;
        QTest::newRow("reparse") << int(CMD_REPARSE_CONFIGURATION) << false;
    }

    void otherCommands()
    {
        QFETCH(int, cmd);
        QFETCH(bool, unsupported);
        DataProtocol worker;
        QSignalSpy errors(&worker, &SlaveInterface::error);
        QSignalSpy finished(&worker, &SlaveInterface::finished);
        worker.send(cmd, getPayload(QStringLiteral("data:,x")));
        QCOMPARE(errors.count(), unsupported ? 1 : 0);
        if (unsupported) {
            QCOMPARE(errors.first().at(0).toInt(), int(ERR_UNSUPPORTED_ACTION));
            QCOMPARE(errors.first().at(1).toString(), unsupportedActionErrorString(QStringLiteral("data"), cmd));
        }
        // Gives a delayed finished the chance to arrive: neither a refused nor a silently accepted
        // command may end with one.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 0);
    }

    void malformedRequest_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::newRow("get") << int(CMD_GET);
        QTest::newRow("mimetype") << int(CMD_MIMETYPE);
    }

    void malformedRequest()
    {
        // A payload that holds no URL is an error, not an empty document.
        QFETCH(int, cmd);
        DataProtocol worker;
        AnswerLog log(&worker);
        // The length is explicit because the bytes start with NUL; otherwise the payload would be
        // empty rather than cut short.
        worker.send(cmd, QByteArray("\x00\x00\x01", 3));
        // Comparing the whole list also rules out a media type before the error, and the later
        // count rules out a finished after it.
        QCOMPARE(log.answers, QStringList{QStringLiteral("error %1").arg(int(ERR_INTERNAL))});
        QTest::qWait(20);
        QCOMPARE(log.answers.count(), 1);
    }

    // Host, configuration and hold requests leave this worker as it was: the host stays empty, and
    // hold() neither ends it nor reports it as died.
    void handleOperationsDoNothing()
    {
        DataProtocol worker;
        QSignalSpy died(&worker, &Slave::slaveDied);
        worker.setHost(QStringLiteral("h"), 1, QStringLiteral("u"), QStringLiteral("p"));
        worker.setConfig({{QStringLiteral("a"), QStringLiteral("b")}});
        worker.hold(QUrl(QStringLiteral("data:,x")));
        QVERIFY(worker.host().isEmpty());
        QVERIFY(worker.isAlive());
        QCOMPARE(died.count(), 0);
        QCOMPARE(worker.protocol(), QStringLiteral("data"));
    }

    // The mimeType handler gives up the reference the worker was created with, while send() is
    // still on the stack. The worker must survive until send() has delivered the content and the
    // empty chunk, and be gone when it returns.
    void receiverDropsLastReference()
    {
        QPointer<DataProtocol> worker = new DataProtocol;
        QStringList seen;
        connect(worker.data(), &SlaveInterface::mimeType, this, [&worker, &seen](const QString &type) {
            seen << type;
            worker->deref();
        });
        connect(worker.data(), &SlaveInterface::data, this, [&seen](const QByteArray &data) {
            seen << QString::fromLatin1(data);
        });
        worker->send(CMD_GET, getPayload(QStringLiteral("data:,x")));
        // The QPointer is null without a turn of the event loop, so the deletion happens by the
        // end of send() and is not deferred.
        QVERIFY(!worker);
        QCOMPARE(seen, QStringList({QStringLiteral("text/plain"), QStringLiteral("x"), QString()}));
    }
};

VESK_TEST_MAIN(tst_DataProtocol)

#include "tst_dataprotocol.moc"
