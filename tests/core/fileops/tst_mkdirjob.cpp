/*
 * A folder is asked for at "/a" while the scripted worker answers with a redirection, and the test
 * checks whether the job goes on to the new place. Each data row scripts the answer for "/a"; the
 * one for "/b" is a plain success. The job's signals are written as strings into one list, so that
 * their order can be compared too. Afterwards the worker's record shows which folders it was asked
 * to make and with which permissions.
 */
#include "scriptedjobfixture.h"

#include "mkdirjob.h"
#include "veskerror.h"

#include <QSignalSpy>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// An error of 0 makes a rule that succeeds. With any other value the steps are still played before
// the failure, which lets a row redirect first and fail afterwards. The text "mkdir failed" is
// repeated in the data row that expects it.
QJsonObject mkdirRule(const QString &path, const QJsonArray &steps, int error = 0)
{
    QJsonObject rule = error ? SW::failingRule(QStringLiteral("mkdir"), error, QStringLiteral("mkdir failed"), steps) : SW::rule(QStringLiteral("mkdir"), steps);
    rule.insert(QStringLiteral("path"), path);
    return rule;
}
}

/** The folder-creation job on the scripted worker: the redirections it follows or refuses. */
class tst_MkdirJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void redirections_data();
    void redirections();
};

// The first two columns script the answer for "/a", the third switches redirection handling, and
// the rest is expected. The last entry of madePaths is also the path the job's URL must end on.
void tst_MkdirJob::redirections_data()
{
    QTest::addColumn<QJsonArray>("firstSteps");
    QTest::addColumn<int>("firstError");
    QTest::addColumn<bool>("handling");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QStringList>("madePaths");

    const QJsonObject toB = SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/b")}});
    // The metadata step goes before the redirection in the rows that use it, yet the job is
    // expected to emit redirection first and permanentRedirection second.
    const QJsonObject permanent =
        SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("permanent-redirect")}, {QStringLiteral("value"), QStringLiteral("true")}});
    // The path has to match the one refused by the URL rule in redirections().
    const QJsonObject toForbidden = SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/forbidden")}});

    QTest::newRow("followed") << QJsonArray{toB} << 0 << true << QStringList{"redirection vesktest:/b", "result"} << 0 << QString()
                              << QStringList{"/a", "/b"};
    QTest::newRow("permanent") << QJsonArray{permanent, toB} << 0 << true
                               << QStringList{"redirection vesktest:/b", "permanentRedirection vesktest:/a vesktest:/b", "result"} << 0 << QString()
                               << QStringList{"/a", "/b"};
    // With handling off both signals are still expected, but "/b" is never asked for and the job's
    // URL stays at "/a".
    QTest::newRow("handling off") << QJsonArray{permanent, toB} << 0 << false
                                  << QStringList{"redirection vesktest:/b", "permanentRedirection vesktest:/a vesktest:/b", "result"} << 0 << QString()
                                  << QStringList{"/a"};
    // The worker is left to finish, and the job ends with the refusal.
    QTest::newRow("refused") << QJsonArray{toForbidden} << 0 << true << QStringList{"result"} << int(ERR_ACCESS_DENIED) << "vesktest:/forbidden"
                             << QStringList{"/a"};
    // A worker that failed after naming the new place has said nothing
    // about it: its failure stands.
    QTest::newRow("error after redirection") << QJsonArray{toB} << int(ERR_CANNOT_MAKE_FOLDER) << true << QStringList{"redirection vesktest:/b", "result"}
                                             << int(ERR_CANNOT_MAKE_FOLDER) << "mkdir failed" << QStringList{"/a"};
}

void tst_MkdirJob::redirections()
{
    QFETCH(QJsonArray, firstSteps);
    QFETCH(int, firstError);
    QFETCH(bool, handling);
    QFETCH(QStringList, expectedEvents);
    QFETCH(int, error);
    QFETCH(QString, errorText);
    QFETCH(QStringList, madePaths);

    QVERIFY(VeskTest::configureUrlRules("[Brix URL Restrictions]\nrule_count=1\nrule_1=redirect,vesktest,,,vesktest,,/forbidden,false\n"));
    ScriptedJobRun run;
    // "/b" has its rule in every row, so when it is absent from the record the job did not ask,
    // rather than found no answer.
    QVERIFY(run.write({mkdirRule(QStringLiteral("/a"), firstSteps, firstError), mkdirRule(QStringLiteral("/b"), {})}));

    MkdirJob *job = Vesk::mkdir(scriptedUrl(QStringLiteral("/a")), 0750);
    job->setAutoDelete(false);
    job->setRedirectionHandlingEnabled(handling);
    run.attach(job);
    // The handlers below append here by reference, so the list has to outlive the job's signals.
    QStringList events;
    connect(job, &MkdirJob::redirection, this, [&](Job *, const QUrl &url) {
        events.append(QStringLiteral("redirection ") + url.toString());
    });
    connect(job, &MkdirJob::permanentRedirection, this, [&](Job *, const QUrl &from, const QUrl &to) {
        events.append(QStringLiteral("permanentRedirection ") + from.toString() + QLatin1Char(' ') + to.toString());
    });
    // The result goes into the same list, which shows that the redirection signals come before it.
    connect(job, &ZJob::result, this, [&] {
        events.append(QStringLiteral("result"));
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(events, expectedEvents);
    QCOMPARE(job->error(), error);
    QCOMPARE(job->errorText(), errorText);
    // When "/b" was made this is "/b"; in the refused row the URL must not have moved to
    // "/forbidden".
    QCOMPARE(job->url().path(), madePaths.last());
    delete job;

    QCOMPARE(run.paths(QStringLiteral("mkdir")), madePaths);
    // The folder is made at the new place as it was asked for at the old.
    const QList<QJsonObject> made = run.commands(QStringLiteral("mkdir"));
    // A followed redirection leaves two commands to check, the first for "/a" and the second for
    // "/b". The mode is octal, so 0750 is the number 488 in the recorded JSON.
    for (const QJsonObject &command : made) {
        QCOMPARE(command.value(QLatin1String("permissions")).toInt(), 0750);
    }
}

VESK_TEST_MAIN(tst_MkdirJob)

#include "tst_mkdirjob.moc"
