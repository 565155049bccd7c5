/*
 * Runs MimetypeJob and SpecialJob through to their result and compares what they report with a
 * worker log. Except for the local file test, a test first writes JSON rules that script the
 * worker's answers, then creates the job, attaches the run to it and waits. Auto-delete is turned
 * off before the wait, because error, type and URL are read from the job afterwards and the test
 * deletes it itself. The commands the worker received are then read back from the run to check
 * paths, arguments and metadata.
 */
#include "scriptedjobfixture.h"

#include "mimetypejob.h"
#include "specialjob.h"
#include "veskerror.h"
#include "workerprotocol_p.h"

#include <QTemporaryDir>

using namespace Vesk;
using VeskTest::ScriptedJobRun;
using VeskTest::scriptedUrl;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
// The script step with which the worker announces a type. A rule without this step lets a command
// end with no type named.
QJsonObject mimeTypeStep(const QString &type)
{
    return SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), type}});
}
}

class tst_MimetypeJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void answers_data();
    void answers();
    void localFiles_data();
    void localFiles();
    void redirections_data();
    void redirections();
    void permanentRedirection_data();
    void permanentRedirection();
    void specialArguments_data();
    void specialArguments();
    void specialData();
};

// Qt Test calls this before every test function and again before every data row, so no row sees
// URL rules left by another. If the check fails, the row is not run.
void tst_MimetypeJob::init()
{
    QVERIFY(VeskTest::configureUrlRules(QByteArray()));
}

void tst_MimetypeJob::answers_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<int>("workerError");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("error");

    // A workerError of 0 selects a rule that ends normally; any other value becomes the error the
    // worker ends with.
    QTest::newRow("reported") << QJsonArray{mimeTypeStep(QStringLiteral("text/plain"))} << 0 << QStringList{"text/plain"} << "text/plain" << 0;
    // A folder is a folder, not a failure.
    QTest::newRow("folder") << QJsonArray{} << int(ERR_IS_FOLDER) << QStringList{"inode/directory"} << "inode/directory" << 0;
    // Counterpart to the folder row: this error reaches the caller unchanged, and no type is
    // reported.
    QTest::newRow("other error") << QJsonArray{} << int(ERR_DOES_NOT_EXIST) << QStringList{} << QString() << int(ERR_DOES_NOT_EXIST);
}

void tst_MimetypeJob::answers()
{
    QFETCH(QJsonArray, steps);
    QFETCH(int, workerError);
    QFETCH(QStringList, found);
    QFETCH(QString, mimeType);
    QFETCH(int, error);

    ScriptedJobRun run;
    const QString command = QStringLiteral("mimetype");
    // The failing rule also carries "vesktest:/x" as its error text, which matters for the
    // errorText check below.
    QVERIFY(run.write({workerError ? SW::failingRule(command, workerError, QStringLiteral("vesktest:/x"), steps) : SW::rule(command, steps)}));
    MimetypeJob *job = Vesk::mimetype(scriptedUrl(QStringLiteral("/x")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QStringList reported;
    QStringList older;
    // The same type must arrive through both signals, once each. They are recorded separately so
    // that a missing or doubled emission in one cannot be hidden by the other.
    connect(job, &TransferJob::mimeTypeFound, this, [&](Job *, const QString &type) {
        reported.append(type);
    });
    // The name mimetype is also the getter used below, so qOverload is needed to pick the signal
    // with two arguments.
    connect(job, qOverload<Job *, const QString &>(&TransferJob::mimetype), this, [&](Job *, const QString &type) {
        older.append(type);
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(reported, found);
    QCOMPARE(older, found);
    QCOMPARE(job->mimetype(), mimeType);
    QCOMPARE(job->error(), error);
    // In the folder row the worker did send an error with a text. Turning that into success has to
    // drop the text as well as the code.
    if (!error) {
        QVERIFY(job->errorText().isEmpty());
    }
    delete job;
    // One command must be enough in every row: neither the folder answer nor the plain error may
    // lead to a second attempt.
    QCOMPARE(run.commands(command).size(), 1);
}

void tst_MimetypeJob::localFiles_data()
{
    // A name that ends in a slash asks localFiles() to create a folder; other names become files
    // with the given contents.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("mimeType");

    QTest::newRow("text") << "notes.txt" << QByteArray("plain words\n") << "text/plain";
    // There is no extension to go by, so the type has to come from the leading %PDF- bytes.
    QTest::newRow("by content") << "noextension" << QByteArray("%PDF-1.4\n") << "application/pdf";
    QTest::newRow("folder") << "sub/" << QByteArray() << "inode/directory";
}

void tst_MimetypeJob::localFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, mimeType);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (name.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(VeskTest::writeFile(path, contents));
    }
    // No script is written and no run attached here: the job works on a real file URL, and the
    // type depends on what is on disk.
    MimetypeJob *job = Vesk::mimetype(QUrl::fromLocalFile(path), HideProgress);
    job->setAutoDelete(false);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(job->mimetype(), mimeType);
    delete job;
}

void tst_MimetypeJob::redirections_data()
{
    // firstError is what the command for /a ends with after it has named /b. askedPaths lists the
    // mimetype commands expected in the log, in order.
    QTest::addColumn<int>("firstError");
    QTest::addColumn<QStringList>("askedPaths");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("error");

    QTest::newRow("followed") << 0 << QStringList{"/a", "/b"} << "image/png" << 0;
    // Failed after naming the new place: the failure stands.
    QTest::newRow("error after redirection") << int(ERR_CANNOT_STAT) << QStringList{"/a"} << QString() << int(ERR_CANNOT_STAT);
}

void tst_MimetypeJob::redirections()
{
    QFETCH(int, firstError);
    QFETCH(QStringList, askedPaths);
    QFETCH(QString, mimeType);
    QFETCH(int, error);

    const QString command = QStringLiteral("mimetype");
    // Both rows send this same redirection, so the way the first command ends is the only
    // difference between following it and stopping.
    const QJsonArray steps{SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/b")}})};
    QJsonObject first = firstError ? SW::failingRule(command, firstError, QStringLiteral("vesktest:/a"), steps) : SW::rule(command, steps);
    // The path ties a rule to one URL. Without it the two rules would both fit any mimetype
    // command, and /a could get the answer meant for /b.
    first.insert(QStringLiteral("path"), QStringLiteral("/a"));
    QJsonObject second = SW::rule(command, {mimeTypeStep(QStringLiteral("image/png"))});
    second.insert(QStringLiteral("path"), QStringLiteral("/b"));
    ScriptedJobRun run;
    QVERIFY(run.write({first, second}));

    MimetypeJob *job = Vesk::mimetype(scriptedUrl(QStringLiteral("/a")), HideProgress);
    job->setAutoDelete(false);
    run.attach(job);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), error);
    // In the error row this stays empty although the rule for /b would have offered image/png,
    // which shows that /b was not asked.
    QCOMPARE(job->mimetype(), mimeType);
    delete job;
    QCOMPARE(run.paths(command), askedPaths);
    // The restarted command carries the new URL as its argument.
    const QList<QJsonObject> asked = run.commands(command);
    QCOMPARE(asked.last().value(QLatin1String("url")).toString(), QStringLiteral("vesktest:") + askedPaths.last());
}

void tst_MimetypeJob::permanentRedirection_data()
{
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("askedPaths");

    QTest::newRow("followed") << true << QStringList{"/a", "/b"};
    QTest::newRow("handling off") << false << QStringList{"/a"};
}

// A permanent move is reported once, whether the job follows it or not.
void tst_MimetypeJob::permanentRedirection()
{
    QFETCH(bool, handled);
    QFETCH(QStringList, askedPaths);

    const QString command = QStringLiteral("mimetype");
    // The order of the steps matters: the flag is set, then sent, and only then comes the
    // redirection, so the job already knows the move is permanent when the new URL arrives.
    QJsonObject first = SW::rule(command,
                                 {SW::step(QStringLiteral("metaData"), {{QStringLiteral("key"), QStringLiteral("permanent-redirect")}, {QStringLiteral("value"), QStringLiteral("true")}}),
                                  SW::step(QStringLiteral("sendMetaData")),
                                  SW::step(QStringLiteral("redirection"), {{QStringLiteral("url"), QStringLiteral("vesktest:/b")}})});
    first.insert(QStringLiteral("path"), QStringLiteral("/a"));
    QJsonObject second = SW::rule(command, {mimeTypeStep(QStringLiteral("image/png"))});
    second.insert(QStringLiteral("path"), QStringLiteral("/b"));
    ScriptedJobRun run;
    QVERIFY(run.write({first, second}));

    MimetypeJob *job = Vesk::mimetype(scriptedUrl(QStringLiteral("/a")), HideProgress);
    job->setAutoDelete(false);
    // Has to be set before the wait, since the redirection is dealt with while waiting.
    job->setRedirectionHandlingEnabled(handled);
    run.attach(job);
    QSignalSpy permanent(job, &TransferJob::permanentRedirection);
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    QCOMPARE(permanent.count(), 1);
    // Argument 0 of the signal is the job, 1 the old URL and 2 the new one.
    QCOMPARE(permanent.at(0).at(1).toUrl(), scriptedUrl(QStringLiteral("/a")));
    QCOMPARE(permanent.at(0).at(2).toUrl(), scriptedUrl(QStringLiteral("/b")));
    // The job's own URL moves only when the redirection is followed: /b with handling on, /a with
    // it off.
    QCOMPARE(job->url(), scriptedUrl(askedPaths.last()));
    delete job;
    QCOMPARE(run.paths(command), askedPaths);
}

void tst_MimetypeJob::specialArguments_data()
{
    QTest::addColumn<QByteArray>("created");
    QTest::addColumn<QByteArray>("replaced");
    QTest::addColumn<bool>("replace");

    // The length is spelled out because the data starts with zero bytes: 4 bytes plus the 7 of
    // "payload" make 11. Without it QByteArray would stop at the first zero and be empty.
    QTest::newRow("as given") << QByteArray("\x00\x00\x00\x07payload", 11) << QByteArray() << false;
    QTest::newRow("set later") << QByteArray("old") << QByteArray("\x01\x02\x03\xff", 4) << true;
    QTest::newRow("empty") << QByteArray() << QByteArray() << false;
}

void tst_MimetypeJob::specialArguments()
{
    QFETCH(QByteArray, created);
    QFETCH(QByteArray, replaced);
    QFETCH(bool, replace);

    ScriptedJobRun run;
    // The rule has no steps, so the worker just finishes; the test is about what it was sent.
    QVERIFY(run.write({SW::rule(QStringLiteral("special"))}));
    auto *job = new SpecialJob(scriptedUrl(QStringLiteral("/s")), created);
    job->setAutoDelete(false);
    run.attach(job);
    QCOMPARE(job->arguments(), created);
    // Arguments set between creation and the wait must fully replace those given to the
    // constructor.
    if (replace) {
        job->setArguments(replaced);
        QCOMPARE(job->arguments(), replaced);
    }
    // No delegate, so no questions: the worker is told not to prompt.
    QVERIFY(!job->uiDelegate());
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    delete job;
    const QList<QJsonObject> specials = run.commands(QStringLiteral("special"));
    QCOMPARE(specials.size(), 1);
    // The log keeps the payload as hex, so zero bytes and 0xff survive the JSON text. The 11 bytes
    // of the first row are logged as 22 digits and turned back here.
    QCOMPARE(QByteArray::fromHex(specials.first().value(QLatin1String("hex")).toString().toLatin1()), replace ? replaced : created);
    QCOMPARE(specials.first().value(QLatin1String("metaData")).toObject().value(QLatin1String("no-auth-prompt")).toString(), QStringLiteral("true"));
}

void tst_MimetypeJob::specialData()
{
    ScriptedJobRun run;
    const QString received = run.scriptPath() + QStringLiteral(".received");
    // Covers both directions in one command: the worker first sends its text, then asks for data
    // and stores what it gets in the file.
    QVERIFY(run.write({SW::rule(QStringLiteral("special"),
                                {SW::step(QStringLiteral("data"), {{QStringLiteral("text"), QStringLiteral("from the worker")}}),
                                 SW::step(QStringLiteral("receiveData"), {{QStringLiteral("file"), received}})})}));
    auto *job = new SpecialJob(scriptedUrl(QStringLiteral("/s")), "cmd");
    job->setAutoDelete(false);
    run.attach(job);
    QByteArray got;
    // Appends rather than assigns, so the result does not depend on how many pieces the data comes
    // in.
    connect(job, &TransferJob::data, this, [&](Job *, const QByteArray &data) {
        got += data;
    });
    QList<QByteArray> toSend{"to ", "the worker"};
    // Each request takes one chunk from the list, "to " and then "the worker". Once the list is
    // empty, data is left as it was passed in.
    connect(job, &TransferJob::dataReq, this, [&](Job *, QByteArray &data) {
        if (!toSend.isEmpty()) {
            data = toSend.takeFirst();
        }
    });
    QVERIFY(VeskTest::waitForResult(job));
    QCOMPARE(job->error(), 0);
    delete job;
    QCOMPARE(got, QByteArray("from the worker"));
    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("to the worker"));
}

VESK_TEST_MAIN(tst_MimetypeJob)

#include "tst_mimetypejob.moc"
