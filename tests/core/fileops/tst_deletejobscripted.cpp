/*
 * Delete jobs run here against a worker whose answers are scripted in JSON, and the tests check
 * which removals it was asked for. The helpers at the top build the rules; a test writes them into
 * a ScriptedJobRun, creates the job, attaches the run to it and waits for the result. The recorded
 * commands are read back afterwards, mostly as the short lines made by removals(). Auto-delete is
 * switched off because errors are read after the result, so a test deletes its job itself. The two
 * extra protocols exist only once initTestCase() has written their descriptions.
 */
#include "scriptedjobfixture.h"

#include "deletejob.h"
#include "veskerror.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// Protocols served by the scripted worker: one whose name starts with
// "http" (removed as web resources are), one that cannot delete.
const QString s_httpProtocol = QStringLiteral("httptest");
const QString s_noDeleteProtocol = QStringLiteral("vesknodelete");

// Makes one item for a stat answer or a listing. Name and type are inserted after the copy of
// more, so they replace keys of the same name in it.
QJsonObject entry(const QString &name, const QString &type, const QJsonObject &more = QJsonObject())
{
    QJsonObject result = more;
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("type"), type);
    return result;
}

// The rule is taken by value, so a rule shared between data rows is left without a path.
QJsonObject withPath(QJsonObject rule, const QString &path)
{
    rule.insert(QStringLiteral("path"), path);
    return rule;
}

// The entry's name is what follows the last slash: "/dir" gives "dir". Without a slash
// lastIndexOf() returns -1, and mid(0) keeps the whole string.
QJsonObject statRule(const QString &path, const QString &type)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return withPath(SW::rule(QStringLiteral("stat"), {SW::step(QStringLiteral("statEntry"), {{QStringLiteral("entry"), entry(name, type)}})}), path);
}

// All the entries go into a single listEntries step. hostileListing() relies on this when it
// expects one warning for the batch.
QJsonObject listRule(const QString &path, const QJsonArray &entries)
{
    return withPath(SW::rule(QStringLiteral("listDir"), {SW::step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}})}), path);
}

// Each removal the worker was asked for: "path file" or "path folder",
// "+recurse" when the metadata asks for the contents too.
QStringList removals(const ScriptedJobRun &run)
{
    QStringList result;
    const QList<QJsonObject> commands = run.commands(QStringLiteral("del"));
    for (const QJsonObject &command : commands) {
        QString line = QUrl(command.value(QLatin1String("url")).toString()).toDisplayString();
        // A command without an isFile key reads as false and would be shown as a folder. That is
        // why webResources() looks at the raw command instead of using these lines.
        line += command.value(QLatin1String("isFile")).toBool() ? QStringLiteral(" file") : QStringLiteral(" folder");
        // The metadata value is compared as a string. A JSON boolean true would come out of
        // toString() as an empty string and add no suffix.
        if (command.value(QLatin1String("metaData")).toObject().value(QLatin1String("recurse")).toString() == QLatin1String("true")) {
            line += QStringLiteral("+recurse");
        }
        result.append(line);
    }
    return result;
}

// Describes a protocol whose exec is the vesktest plugin, so the scripted worker serves it under
// another name. The text in extra ends the file and has to bring its own newline. QVERIFY returns
// from this function only: after a failure the caller carries on, with the failure recorded.
void writeProtocol(const QString &protocol, const QByteArray &extra)
{
    const QString plugin = VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    QVERIFY(VeskTest::writeFile(folder + protocol + QStringLiteral(".protocol"),
                                "[Protocol]\nprotocol=" + protocol.toUtf8() + "\nexec=" + plugin.toUtf8()
                                    + "\nClass=:internet\ninput=none\noutput=filesystem\nreading=true\nlisting=Name,Type,Size\n" + extra));
}
}

/**
 * The delete job on the scripted worker, which cannot delete a folder with
 * its contents: folders are listed, and hostile listings are refused.
 */
class tst_DeleteJobScripted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void listing_data();
    void listing();
    void hostileListing();
    void webResources();
    void protocolWithoutDeleting();
};

void tst_DeleteJobScripted::initTestCase()
{
    // Checked before the descriptions are written, since both name this plugin as their worker. If
    // it is missing, the run stops here with a plain cause instead of in each job.
    QVERIFY(QFile::exists(VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesktest.so")));
    writeProtocol(s_httpProtocol, "deleting=true\n");
    writeProtocol(s_noDeleteProtocol, "deleting=false\n");
}

// Qt Test calls this before each test function and each data row, so each of them starts with an
// empty set of URL rules.
void tst_DeleteJobScripted::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_DeleteJobScripted::listing_data()
{
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("expected");

    const QJsonObject stat = statRule(QStringLiteral("/dir"), QStringLiteral("dir"));
    // The entry "." stands for the listed folder itself and must not add a removal of its own:
    // "/dir" appears once in the expected lists. The link is to be removed under its own path,
    // "/dir/l", and its destination never appears. The link also stands before .hidden and sub, so
    // the expected order can't come from simply following the listing.
    const QJsonObject top = listRule(QStringLiteral("/dir"),
                                     {entry(QStringLiteral("."), QStringLiteral("dir")),
                                      entry(QStringLiteral("a"), QStringLiteral("file")),
                                      entry(QStringLiteral("l"), QStringLiteral("link"), {{QStringLiteral("linkDest"), QStringLiteral("/elsewhere")}}),
                                      entry(QStringLiteral(".hidden"), QStringLiteral("file")),
                                      entry(QStringLiteral("sub"), QStringLiteral("dir"))});
    const QJsonObject sub = listRule(QStringLiteral("/dir/sub"), {entry(QStringLiteral("b"), QStringLiteral("file"))});
    // This rule has no path and answers the removals in general. In the row where a removal fails
    // it stands behind the rule for "/dir/.hidden", so "/dir/a" still succeeds first.
    const QJsonObject remove = SW::rule(QStringLiteral("del"));

    // Files first, then links, then folders from the deepest listed up.
    QTest::newRow("tree") << QJsonArray{stat, top, sub, remove} << 0
                          << QStringList{"vesktest:/dir/a file",
                                         "vesktest:/dir/.hidden file",
                                         "vesktest:/dir/sub/b file",
                                         "vesktest:/dir/l file",
                                         "vesktest:/dir/sub folder+recurse",
                                         "vesktest:/dir folder+recurse"};
    // A folder that cannot be listed is still removed; it may be empty.
    QTest::newRow("listing fails") << QJsonArray{stat, withPath(SW::failingRule(QStringLiteral("listDir"), ERR_CANNOT_ENTER_FOLDER, QStringLiteral("/dir")), QStringLiteral("/dir")), remove}
                                   << 0 << QStringList{"vesktest:/dir folder+recurse"};
    // The first failed removal ends the job; nothing after it is asked for.
    QTest::newRow("removal fails") << QJsonArray{stat, top, sub, withPath(SW::failingRule(QStringLiteral("del"), ERR_ACCESS_DENIED, QStringLiteral("/dir/.hidden")), QStringLiteral("/dir/.hidden")), remove}
                                   << int(ERR_ACCESS_DENIED) << QStringList{"vesktest:/dir/a file", "vesktest:/dir/.hidden file"};
}

void tst_DeleteJobScripted::listing()
{
    QFETCH(QJsonArray, rules);
    QFETCH(int, error);
    QFETCH(QStringList, expected);

    ScriptedJobRun run;
    QVERIFY(run.write(rules));
    DeleteJob *job = Vesk::del(scriptedUrl(QStringLiteral("/dir")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    delete job;
    // The whole list is compared, so a removal that is extra, missing or out of order fails the
    // row.
    QCOMPARE(removals(run), expected);

    // The listing asks for names and types only, and is made wherever the
    // user's listing rules would refuse it.
    const QList<QJsonObject> listings = run.commands(QStringLiteral("listDir"));
    // Without this check the loop below would pass for a job that listed nothing.
    QVERIFY(!listings.isEmpty());
    for (const QJsonObject &listing : listings) {
        const QJsonObject metaData = listing.value(QLatin1String("metaData")).toObject();
        QCOMPARE(metaData.value(QLatin1String("details")).toString(), QStringLiteral("0"));
        QCOMPARE(metaData.value(QLatin1String("statDetails")).toString(), QStringLiteral("1"));
    }
}

void tst_DeleteJobScripted::hostileListing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A real file, so that a removal let through by mistake would show on disk as well as in the
    // worker's record.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(VeskTest::writeFile(victim, "precious"));

    // A worker names items by URL: only those inside the listed folder, on
    // its server, are deleted.
    const auto named = [](const QString &name, const QString &url) {
        return entry(name, QStringLiteral("file"), {{QStringLiteral("url"), url}});
    };
    ScriptedJobRun run;
    // Eight items are listed, and six point elsewhere: a local file, another folder, "/dirt",
    // which merely begins with the same letters as "/dir", another host, a path whose dots lead to
    // "/etc", and the listed folder itself. Left are "ok", whose URL lies inside the folder, and
    // "plain", which has no URL and is placed by its name.
    QVERIFY(run.write({statRule(QStringLiteral("/dir"), QStringLiteral("dir")),
                       listRule(QStringLiteral("/dir"),
                                {named(QStringLiteral("evil"), QUrl::fromLocalFile(victim).toString()),
                                 named(QStringLiteral("far"), QStringLiteral("vesktest:/elsewhere/far")),
                                 named(QStringLiteral("prefix"), QStringLiteral("vesktest:/dirt/prefix")),
                                 named(QStringLiteral("host"), QStringLiteral("vesktest://otherhost/dir/host")),
                                 named(QStringLiteral("dots"), QStringLiteral("vesktest:/dir/sub/../../etc")),
                                 named(QStringLiteral("itself"), QStringLiteral("vesktest:/dir/")),
                                 named(QStringLiteral("ok"), QStringLiteral("vesktest:/dir/ok")),
                                 entry(QStringLiteral("plain"), QStringLiteral("file"))}),
                       SW::rule(QStringLiteral("del"))}));

    DeleteJob *job = Vesk::del(scriptedUrl(QStringLiteral("/dir")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QSignalSpy warnings(job, &ZJob::warning);
    QVERIFY(VeskTest::waitForResult(job));
    // Items left alone do not fail the job, and the listed folder is still asked for at the end.
    QCOMPARE(job->error(), 0);
    delete job;

    QCOMPARE(removals(run), (QStringList{"vesktest:/dir/ok file", "vesktest:/dir/plain file", "vesktest:/dir folder+recurse"}));
    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("precious"));
    // One warning for the batch, naming how many were left alone.
    QCOMPARE(warnings.count(), 1);
    // The first argument of the signal is the job and the second the text. The count is 8 listed
    // items less "ok" and "plain", so the 6 below changes with the listing above.
    const QString text = warnings.first().at(1).toString();
    QVERIFY2(text.contains(QLatin1String("6")) && text.contains(QLatin1String("vesktest:/dir")), qPrintable(text));
}

void tst_DeleteJobScripted::webResources()
{
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/page"), QStringLiteral("file")), SW::rule(QStringLiteral("del"))}));
    // The scheme is spelled out and has to stay the same as s_httpProtocol, whose description
    // initTestCase() writes.
    QUrl url(QStringLiteral("httptest:/page"));
    DeleteJob *job = Vesk::del(url, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    delete job;
    // The web form of the command carries the URL alone, no file flag.
    const QList<QJsonObject> commands = run.commands(QStringLiteral("del"));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().value(QLatin1String("url")).toString(), url.toString());
    // toBool() gives false for a missing key too, so this holds whether the flag is left out or
    // sent as false.
    QCOMPARE(commands.first().value(QLatin1String("isFile")).toBool(), false);
    QVERIFY(!commands.first().value(QLatin1String("metaData")).toObject().contains(QLatin1String("recurse")));
}

void tst_DeleteJobScripted::protocolWithoutDeleting()
{
    ScriptedJobRun run;
    QVERIFY(run.write({statRule(QStringLiteral("/f"), QStringLiteral("file")), SW::rule(QStringLiteral("del"))}));
    const QUrl refused(s_noDeleteProtocol + QStringLiteral(":/x"));
    // The refused URL comes first, so the removal of "/f" shows that the job went on after
    // skipping it.
    DeleteJob *job = Vesk::del(QList<QUrl>{refused, scriptedUrl(QStringLiteral("/f"))}, HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QSignalSpy warnings(job, &ZJob::warning);
    QVERIFY(VeskTest::waitForResult(job));
    // Skipped with a warning; the rest is deleted and the job succeeds.
    QCOMPARE(job->error(), 0);
    QCOMPARE(warnings.count(), 1);
    // The warning uses the text of ERR_CANNOT_DELETE, although the job's own error stays 0.
    QCOMPARE(warnings.first().at(1).toString(), buildErrorString(ERR_CANNOT_DELETE, refused.toDisplayString()));
    delete job;
    QCOMPARE(removals(run), QStringList{"vesktest:/f file"});
    // The one stat belongs to "/f". A stat of the refused URL would make it two, so that source is
    // dropped before any worker is asked about it.
    QCOMPARE(run.commands(QStringLiteral("stat")).size(), 1);
}

VESK_TEST_MAIN(tst_DeleteJobScripted)

#include "tst_deletejobscripted.moc"
