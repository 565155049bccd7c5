/*
 * Runs WebDAV jobs against a scripted worker and checks what they send and what they make of the
 * answer. A test writes rules for the "special" command, creates a job through a factory function,
 * attaches it to the Run and waits for it with finish(). Afterwards it reads the worker's log:
 * parseArguments() unpacks the command's arguments and Run::bodies() rebuilds the uploaded data.
 * The expected arguments and bodies are built here independently of the job, so a change in the
 * wire format shows up as a difference.
 */
#include "../scriptedjobfixture.h"

#include "davjob.h"
#include "scriptedworker.h"
#include "veskerror.h"
#include "vesktest.h"

#include <QDataStream>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace Vesk;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
constexpr int Timeout = 30000;

// The prolog ends in a carriage return and a line feed, both of which count towards the announced
// length.
const QByteArray Prolog = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");

// The href is the one text in this document, and responses() reads it back to see that the answer
// was really parsed.
const char *const Multistatus = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/new</D:href></D:response></D:multistatus>";

// The URL has a scheme and a path but no host.
QUrl davUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("webdav"));
    url.setPath(path);
    return url;
}

/** The arguments of a WebDAV command as the job must send them. */
QByteArray davArguments(const QUrl &url, qint32 method, qint64 length)
{
    // QDataStream writes fields without names, so order and integer widths are the format. The
    // command number and method must be 32 bits and the length 64 bits, exactly as
    // parseArguments() reads them back.
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    stream << qint32(7) << url << method << length;
    return packed;
}

// The unpacked form of what davArguments() packs. The other fields mean something only if valid is
// true.
struct DavArguments {
    qint32 command = 0;
    QUrl url;
    qint32 method = 0;
    qint64 length = 0;
    bool valid = false;
};

DavArguments parseArguments(const QJsonObject &special)
{
    DavArguments result;
    // The log holds the payload as hex text. If the entry is missing, the conversion gives an
    // empty array, the reads run past its end, and valid becomes false instead of the test
    // crashing.
    QDataStream stream(QByteArray::fromHex(special.value(QLatin1String("hex")).toString().toLatin1()));
    stream >> result.command >> result.url >> result.method >> result.length;
    // The status is sticky, so one check after the last read covers all four fields.
    result.valid = stream.status() == QDataStream::Ok;
    return result;
}

QJsonObject step(const QString &action, const QJsonObject &arguments = QJsonObject())
{
    return SW::step(action, arguments);
}

QJsonObject text(const QString &data)
{
    return step(QStringLiteral("data"), {{QStringLiteral("text"), data}});
}

// Ties a rule to one exact argument payload. The rule is taken by value, so the caller's object is
// not changed.
QJsonObject onPayload(QJsonObject rule, const QByteArray &payload)
{
    rule.insert(QStringLiteral("hex"), QString::fromLatin1(payload.toHex()));
    return rule;
}

// Adds a view of the uploaded data to the scripted run.
class Run : public VeskTest::ScriptedJobRun
{
public:
    /** The request bodies the workers received, one per command. */
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> result;
        // Collects the chunks of one command. The events data "ab", data "c", dataEnd give the
        // single body "abc".
        QByteArray current;
        const QList<QJsonObject> log = SW::readLog(logPath());
        for (const QJsonObject &line : log) {
            const QString event = line.value(QLatin1String("event")).toString();
            if (event == QLatin1String("data")) {
                current += QByteArray::fromHex(line.value(QLatin1String("hex")).toString().toLatin1());
            } else if (event == QLatin1String("dataEnd")) {
                // A body is stored at its end marker, even when no data came before it. A command
                // without a body therefore gives an empty entry, while data with no end marker
                // after it is left out.
                result.append(current);
                current.clear();
            }
        }
        return result;
    }
};

bool finish(ZJob *job)
{
    return VeskTest::waitForResult(job, Timeout);
}

using Factory = std::function<DavJob *(const QUrl &)>;

// Builds a small request with a namespace prefix. The tests serialise it once for the expected
// body and pass a fresh copy to the job.
QDomDocument propertiesDocument()
{
    QDomDocument document;
    QDomElement propfind = document.createElementNS(QStringLiteral("DAV:"), QStringLiteral("D:propfind"));
    QDomElement prop = document.createElementNS(QStringLiteral("DAV:"), QStringLiteral("D:prop"));
    prop.appendChild(document.createElementNS(QStringLiteral("DAV:"), QStringLiteral("D:getetag")));
    propfind.appendChild(prop);
    document.appendChild(propfind);
    return document;
}

QString searchText()
{
    QDomDocument document;
    QDomElement root = document.createElementNS(QStringLiteral("DAV:"), QStringLiteral("searchrequest"));
    QDomElement query = document.createElementNS(QStringLiteral("urn:vesk:test"), QStringLiteral("basicsearch"));
    // The quotes and the ampersand are deliberate input: in the serialised text the ampersand
    // becomes &amp;, so a job that pasted the query in unescaped would send a different body.
    query.appendChild(document.createTextNode(QStringLiteral("name = \"a&b\"")));
    root.appendChild(query);
    document.appendChild(root);
    // An indent of 1 is part of the expected bytes. The text ends in a line feed, which the
    // callers remove with chopped(1).
    return document.toString(1);
}
}

// Qt Test keeps column values in its meta-type system, so the function type has to be declared
// there before it can be a column. The macro must stand at global scope.
Q_DECLARE_METATYPE(Factory)

class tst_DavJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framing_data();
    void framing();
    void responses_data();
    void responses();
    void redirection_data();
    void redirection();
};

// What each factory sends: the method in the arguments, the body after
// the XML prolog with only a final line feed dropped, its length (or -1
// and no body), and the depth as metadata.
void tst_DavJob::framing_data()
{
    QTest::addColumn<Factory>("factory");
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("depth");

    const QString properties = QStringLiteral("<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>");
    // The lambda copies the text it captures, because framing() calls it after this function has
    // returned. The 52 characters of properties and the 40 bytes of the prolog make a length of
    // 92, with the added line feed not counted.
    QTest::newRow("PROPFIND text ending in a line feed") << Factory([=](const QUrl &url) {
        return davPropFind(url, properties + QLatin1Char('\n'), QStringLiteral("1"), HideProgress);
    }) << 6 << Prolog + properties.toUtf8()
                                                         << "1";
    // The counterpart of the row above: the same 92 bytes are expected, so cutting the last
    // character without looking at it would lose the closing ">".
    QTest::newRow("PROPFIND text without a final line feed keeps its last character") << Factory([=](const QUrl &url) {
        return davPropFind(url, properties, QStringLiteral("0"), HideProgress);
    }) << 6 << Prolog + properties.toUtf8()
                                                                                        << "0";
    // toString(1) ends in a line feed, so the expected body is one byte shorter than the
    // serialised text.
    const QString serialised = propertiesDocument().toString(1);
    QTest::newRow("PROPFIND document") << Factory([](const QUrl &url) {
        return davPropFind(url, propertiesDocument(), QStringLiteral("infinity"), HideProgress);
    }) << 6 << Prolog + serialised.toUtf8().chopped(1)
                                       << "infinity";
    // No depth is passed here, and the empty last column means that the metadata key must be
    // absent.
    QTest::newRow("PROPPATCH text") << Factory([=](const QUrl &url) {
        return davPropPatch(url, properties, HideProgress);
    }) << 7 << Prolog + properties.toUtf8()
                                    << "";
    QTest::newRow("PROPPATCH document") << Factory([](const QUrl &url) {
        return davPropPatch(url, propertiesDocument(), HideProgress);
    }) << 7 << Prolog + serialised.toUtf8().chopped(1)
                                        << "";
    // The factory gets the namespace, the element name and the query separately, and must build
    // the same document as searchText().
    QTest::newRow("SEARCH") << Factory([](const QUrl &url) {
        return davSearch(url, QStringLiteral("urn:vesk:test"), QStringLiteral("basicsearch"), QStringLiteral("name = \"a&b\""), HideProgress);
    }) << 13 << Prolog + searchText().toUtf8().chopped(1)
                            << "";
    QTest::newRow("REPORT") << Factory([](const QUrl &url) {
        return davReport(url, QStringLiteral("<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>\n"), QStringLiteral("1"), HideProgress);
    }) << 18 << Prolog + QByteArray("<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>")
                            << "1";
    // An empty text gets no prolog either. The length must then be -1 and not 0.
    QTest::newRow("empty request: no body") << Factory([](const QUrl &url) {
        return davPropFind(url, QString(), QStringLiteral("1"), HideProgress);
    }) << 6 << QByteArray()
                                            << "1";
}

void tst_DavJob::framing()
{
    QFETCH(Factory, factory);
    QFETCH(int, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, depth);

    Run run;
    QVERIFY(run.isValid());
    // The worker takes in the request body before it answers, so the body is in the log by the
    // time the job finishes.
    QVERIFY(run.write({SW::rule(QStringLiteral("special"), {step(QStringLiteral("receiveData")), text(QString::fromLatin1(Multistatus))})}));
    const QUrl url = davUrl(QStringLiteral("/dav/collection"));
    DavJob *job = factory(url);
    // The job is examined after it has finished, so it must not delete itself. The test deletes it
    // at the end.
    job->setAutoDelete(false);
    run.attach(job);
    // The spy has to exist before the job runs, or signals sent in the meantime would be missed.
    QSignalSpy dataSpy(job, &TransferJob::data);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);

    const QList<QJsonObject> specials = run.commands(QStringLiteral("special"));
    QCOMPARE(specials.size(), 1);
    const DavArguments arguments = parseArguments(specials.first());
    QVERIFY(arguments.valid);
    QCOMPARE(arguments.command, 7);
    QCOMPARE(arguments.url, url);
    QCOMPARE(arguments.method, method);
    // The length counts the prolog as well as the request text.
    QCOMPARE(arguments.length, body.isEmpty() ? qint64(-1) : qint64(body.size()));
    // Comparing the whole list also proves that one body was sent, which for the empty request is
    // one empty entry.
    QCOMPARE(run.bodies(), QList<QByteArray>{body});

    const QJsonObject metaData = specials.first().value(QLatin1String("metaData")).toObject();
    // An absent key and an empty value would look alike in the next comparison, so presence is
    // checked on its own.
    QCOMPARE(metaData.contains(QLatin1String("davDepth")), !depth.isEmpty());
    QCOMPARE(metaData.value(QLatin1String("davDepth")).toString(), depth);

    // The response is collected, not passed on as data.
    QCOMPARE(dataSpy.count(), 0);
    QCOMPARE(job->responseData(), QByteArray(Multistatus));
    delete job;
}

void tst_DavJob::responses_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("offending");

    const QString multistatus = QString::fromLatin1(Multistatus);
    QTest::newRow("well-formed") << QJsonArray{text(multistatus)} << 0 << "multistatus" << "";
    // The first cut falls inside the XML declaration, after 20 characters, and the second right
    // after the "<" of the response tag. The pieces cannot be parsed alone, so the job has to join
    // them first.
    QTest::newRow("in several chunks") << QJsonArray{text(multistatus.left(20)), text(multistatus.mid(20, 50)), text(multistatus.mid(70))} << 0
                                       << "multistatus" << "";
    // A broken answer does not make the job fail: the error stays 0, and the unparsable text is
    // wrapped in an error report, with its markup kept as plain text.
    QTest::newRow("not well-formed") << QJsonArray{text(QStringLiteral("<D:multistatus xmlns:D=\"DAV:\"><oops></D:multistatus> & more"))} << 0
                                     << "error-report" << "<D:multistatus xmlns:D=\"DAV:\"><oops></D:multistatus> & more";
    // When the worker fails without sending anything, the job has an error code and the report's
    // inner element is empty.
    QTest::newRow("worker error, no response") << QJsonArray() << int(ERR_CANNOT_CONNECT) << "error-report" << "";
}

void tst_DavJob::responses()
{
    QFETCH(QJsonArray, steps);
    QFETCH(int, error);
    QFETCH(QString, root);
    QFETCH(QString, offending);

    Run run;
    QVERIFY(run.isValid());
    // The worker has to take in the request before the steps of the row, so this step goes in
    // front of them.
    QJsonArray all{step(QStringLiteral("receiveData"))};
    for (const QJsonValue &value : std::as_const(steps)) {
        all.append(value);
    }
    // A row with an error code makes the command fail with that code and the text "dav.example".
    // Otherwise the steps alone decide the outcome.
    QVERIFY(run.write({error ? SW::failingRule(QStringLiteral("special"), error, QStringLiteral("dav.example"), all) : SW::rule(QStringLiteral("special"), all)}));
    DavJob *job = davPropFind(davUrl(QStringLiteral("/dav")), QStringLiteral("<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>"), QStringLiteral("1"), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(finish(job));
    QCOMPARE(job->error(), error);
    if (error) {
        QCOMPARE(job->errorText(), QStringLiteral("dav.example"));
    }

    // response() holds a document in the failing rows too, so its root element tells the two kinds
    // of result apart.
    const QDomElement element = job->response().documentElement();
    QCOMPARE(element.localName(), root);
    QCOMPARE(element.namespaceURI(), QStringLiteral("DAV:"));
    if (root == QLatin1String("error-report")) {
        const QDomElement child = element.firstChildElement();
        QCOMPARE(child.localName(), QStringLiteral("offending-response"));
        QCOMPARE(child.namespaceURI(), QStringLiteral("DAV:"));
        QCOMPARE(child.text(), offending);
        // The report must hold the offending response and nothing beside it.
        QCOMPARE(element.childNodes().count(), 1);
    } else {
        // The path runs from multistatus to response to href, and shows that the content arrived
        // as well as the root.
        QCOMPARE(element.firstChildElement().firstChildElement().text(), QStringLiteral("/dav/new"));
    }
    delete job;
}

// A redirected request of any method goes to the new URL with its method
// and body again; what the old location sends after the redirection is
// dropped. The rules are keyed on the whole argument payload: a request
// sent to the old URL again meets the redirection once more, up to the
// cycle limit.
void tst_DavJob::redirection_data()
{
    // The rows have no depth column, as this test compares the method, the length and the body.
    // All of them have a body, so -1 does not occur as a length.
    QTest::addColumn<Factory>("factory");
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("body");

    const QString properties = QStringLiteral("<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>");
    QTest::newRow("PROPFIND") << Factory([=](const QUrl &url) {
        return davPropFind(url, properties + QLatin1Char('\n'), QStringLiteral("1"), HideProgress);
    }) << 6 << Prolog + properties.toUtf8();
    QTest::newRow("PROPPATCH") << Factory([](const QUrl &url) {
        return davPropPatch(url, propertiesDocument(), HideProgress);
    }) << 7 << Prolog + propertiesDocument().toString(1).toUtf8().chopped(1);
    QTest::newRow("SEARCH") << Factory([](const QUrl &url) {
        return davSearch(url, QStringLiteral("urn:vesk:test"), QStringLiteral("basicsearch"), QStringLiteral("name = \"a&b\""), HideProgress);
    }) << 13 << Prolog + searchText().toUtf8().chopped(1);
    QTest::newRow("REPORT") << Factory([](const QUrl &url) {
        return davReport(url, QStringLiteral("<D:sync-collection xmlns:D=\"DAV:\"/>"), QStringLiteral("1"), HideProgress);
    }) << 18 << Prolog + QByteArray("<D:sync-collection xmlns:D=\"DAV:\"/>");
}

void tst_DavJob::redirection()
{
    QFETCH(Factory, factory);
    QFETCH(int, method);
    QFETCH(QByteArray, body);

    const QUrl oldUrl = davUrl(QStringLiteral("/dav/old"));
    const QUrl newUrl = davUrl(QStringLiteral("/dav/new"));
    const qint64 length = body.size();

    // The two rules differ in nothing but the URL inside the payload. A second request with
    // another method or length would match neither of them.
    Run run;
    QVERIFY(run.isValid());
    QVERIFY(run.write({
        onPayload(SW::rule(QStringLiteral("special"),
                           {step(QStringLiteral("receiveData")),
                            step(QStringLiteral("redirection"), {{QStringLiteral("url"), newUrl.toString()}}),
                            text(QStringLiteral("<html>moved</html>"))}),
                  davArguments(oldUrl, method, length)),
        onPayload(SW::rule(QStringLiteral("special"), {step(QStringLiteral("receiveData")), text(QString::fromLatin1(Multistatus))}),
                  davArguments(newUrl, method, length)),
    }));

    DavJob *job = factory(oldUrl);
    job->setAutoDelete(false);
    run.attach(job);
    QSignalSpy redirections(job, &TransferJob::redirection);
    // One call covers both requests, because the job follows the redirection by itself and
    // finishes after the second answer.
    QVERIFY(finish(job));
    QCOMPARE(job->error(), 0);
    // A count of one shows that the second request did not meet the old rule again.
    QCOMPARE(redirections.count(), 1);
    // The job's own URL moves along, so callers who ask afterwards see the final location.
    QCOMPARE(job->url(), newUrl);

    const QList<QJsonObject> specials = run.commands(QStringLiteral("special"));
    // The log keeps the order of the commands, so the first entry is the request to the old
    // location and the second the repeated one.
    QCOMPARE(specials.size(), 2);
    const DavArguments first = parseArguments(specials.at(0));
    const DavArguments second = parseArguments(specials.at(1));
    QCOMPARE(first.url, oldUrl);
    QCOMPARE(second.url, newUrl);
    QCOMPARE(second.method, method);
    QCOMPARE(second.length, length);
    // The worker read the body before redirecting, so the job has to keep a copy of it to send it
    // in full a second time.
    QCOMPARE(run.bodies(), (QList<QByteArray>{body, body}));

    // Only the new location's answer makes the response.
    QCOMPARE(job->responseData(), QByteArray(Multistatus));
    QCOMPARE(job->response().documentElement().localName(), QStringLiteral("multistatus"));
    delete job;
}

VESK_TEST_MAIN(tst_DavJob)

#include "tst_davjob.moc"
