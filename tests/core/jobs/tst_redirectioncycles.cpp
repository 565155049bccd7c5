// Every job that follows a worker's redirections stops at a cycle: a URL
// it has been at already, or more redirections than any real server sends.

#include "scriptedjobfixture.h"

#include "listjob.h"
#include "mimetypejob.h"
#include "mkdirjob.h"
#include "simplejob_p.h"
#include "statjob.h"
#include "transferjob.h"
#include "transferjob_p.h"
#include "veskerror.h"

#include <QSignalSpy>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// The kind is stored in the data table as an int and cast back in cycles(). Mimetype and Get are
// the transfers, which have a limit of their own for repeated URLs in cycles_data().
enum Kind { Stat, List, Mkdir, Mimetype, Get };

// The name serves twice: the worker's rules are written for it, and cycles() counts the received
// commands by it, so the two must agree.
QString commandOf(Kind kind)
{
    switch (kind) {
    case Stat:
        return QStringLiteral("stat");
    case List:
        return QStringLiteral("listDir");
    case Mkdir:
        return QStringLiteral("mkdir");
    case Mimetype:
        return QStringLiteral("mimetype");
    case Get:
        return QStringLiteral("get");
    }
    return QString();
}

SimpleJob *makeJob(Kind kind, const QUrl &url)
{
    switch (kind) {
    case Stat:
        return Vesk::stat(url, HideProgress);
    case List:
        return Vesk::listDir(url, HideProgress);
    case Mkdir:
        return Vesk::mkdir(url, 0700);
    case Mimetype:
        return Vesk::mimetype(url, HideProgress);
    case Get:
        return Vesk::get(url, NoReload, HideProgress);
    }
    return nullptr;
}

// What the worker answers at the end of a chain, so that each job kind
// succeeds there.
QJsonArray answer(Kind kind)
{
    switch (kind) {
    case Stat:
        return {SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), QJsonObject{{QStringLiteral("name"), QStringLiteral("end")}}}})};
    case Mimetype:
    case Get:
        return {SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("text/plain")}})};
    case List:
    case Mkdir:
        break;
    }
    return {};
}

// Builds a rule that sends a request for path on to target. The rule is keyed by a bare path, but
// the redirection step carries a full URL, hence scriptedUrl().
QJsonObject redirecting(Kind kind, const QString &path, const QString &target)
{
    QJsonObject rule = SW::rule(commandOf(kind), {SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), scriptedUrl(target).toString()}})});
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

QJsonObject answering(Kind kind, const QString &path)
{
    QJsonObject rule = SW::rule(commandOf(kind), answer(kind));
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// /r0 -> /r1 -> ... -> /r<length>, which answers.
QJsonArray chain(Kind kind, int length)
{
    QJsonArray rules;
    // A length of 2 gives /r0 to /r1, /r1 to /r2 and an answer at /r2: two redirections, three
    // commands. /r0 must stay first, because cycles() starts at the path of the first rule.
    for (int i = 0; i < length; ++i) {
        rules.append(redirecting(kind, QStringLiteral("/r%1").arg(i), QStringLiteral("/r%1").arg(i + 1)));
    }
    rules.append(answering(kind, QStringLiteral("/r%1").arg(length)));
    return rules;
}
}

class tst_RedirectionCycles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cycles_data();
    void cycles();
};

void tst_RedirectionCycles::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_RedirectionCycles::cycles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<int>("error");
    // Commands the worker received, and redirections the job announced.
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("redirections");
    QTest::addColumn<QString>("finalPath");

    const int max = SimpleJobPrivate::MaxRedirections;
    const struct {
        Kind kind;
        const char *name;
    } kinds[] = {{Stat, "stat"}, {List, "list"}, {Mkdir, "mkdir"}, {Mimetype, "mimetype"}, {Get, "get"}};

    for (const auto &k : kinds) {
        const QByteArray name(k.name);
        // Transfers may come back to a URL a few times, as web servers
        // send them back while they set a cookie; other jobs never.
        const bool transfer = k.kind == Mimetype || k.kind == Get;
        // How often a job may be sent to a URL it has been at. With 0, /loop is requested once and
        // its redirection refused, so the next row expects 1 command and 0 announced redirections.
        const int returns = transfer ? TransferJobPrivate::MaxRepeatedRedirections : 0;

        QTest::newRow((name + ": to itself").constData())
            << int(k.kind) << QJsonArray{redirecting(k.kind, QStringLiteral("/loop"), QStringLiteral("/loop"))} << int(ERR_CYCLIC_LINK) << returns + 1
            << returns << "/loop";
        if (!transfer) {
            // /a leads to /b, which is announced; /b leads back to /a, which is refused. That
            // makes 2 commands, 1 redirection and /b as the last URL.
            QTest::newRow((name + ": back to the start").constData())
                << int(k.kind)
                << QJsonArray{redirecting(k.kind, QStringLiteral("/a"), QStringLiteral("/b")), redirecting(k.kind, QStringLiteral("/b"), QStringLiteral("/a"))}
                << int(ERR_CYCLIC_LINK) << 2 << 1 << "/b";
        }
        // This row and the next share their counts and final URL and differ in what that URL
        // sends: here one more redirection, which exceeds the limit. The chain of 30 must stay
        // longer than MaxRedirections for that.
        QTest::newRow((name + ": new URL each time").constData())
            << int(k.kind) << chain(k.kind, 30) << int(ERR_CYCLIC_LINK) << max + 1 << max << QStringLiteral("/r%1").arg(max);
        QTest::newRow((name + ": the longest chain followed").constData())
            << int(k.kind) << chain(k.kind, max) << 0 << max + 1 << max << QStringLiteral("/r%1").arg(max);
    }
}

void tst_RedirectionCycles::cycles()
{
    QFETCH(int, kind);
    QFETCH(QJsonArray, rules);
    QFETCH(int, error);
    QFETCH(int, commands);
    QFETCH(int, redirections);
    QFETCH(QString, finalPath);

    ScriptedJobRun run;
    QVERIFY(run.write(rules));
    const QString start = rules.first().toObject().value(QLatin1String("path")).toString();
    SimpleJob *job = makeJob(Kind(kind), scriptedUrl(start));
    job->setAutoDelete(false);
    run.attach(job);
    // The signal is looked up by name in the job's real class, since job is a plain SimpleJob
    // pointer here; isValid() catches a kind that lacks it.
    QSignalSpy redirected(job, SIGNAL(redirection(Vesk::Job *, QUrl)));
    QVERIFY(redirected.isValid());

    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    // A refused redirection leaves the job at the URL that sent it, and the error text names that
    // URL rather than the refused target.
    QCOMPARE(job->url().path(), finalPath);
    if (error == ERR_CYCLIC_LINK) {
        QCOMPARE(job->errorText(), job->url().toDisplayString());
    }
    QCOMPARE(redirected.count(), redirections);
    // Counting at the worker as well shows that the refused target was not requested.
    QCOMPARE(run.commands(commandOf(Kind(kind))).size(), commands);
    delete job;
}

VESK_TEST_MAIN(tst_RedirectionCycles)
#include "tst_redirectioncycles.moc"
