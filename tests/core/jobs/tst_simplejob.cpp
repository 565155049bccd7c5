#include "commands.h"
#include "emptytrashjob.h"
#include "jobtracker.h"
#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "silentjobuiextension.h"
#include "mkdirjob.h"
#include "scheduler.h"
#include "scriptedworker.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "specialjob.h"
#include "slave.h"
#include "veskerror.h"
#include "vesktest.h"
#include "workerconfig.h"
#include "zjobtrackerinterface.h"
#include "zjobuidelegate.h"

#include <QDataStream>
#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace Vesk;
namespace Scripted = VeskTest::ScriptedWorker;

namespace
{
using JobMaker = std::function<SimpleJob *()>;

template<typename... Fields>
QByteArray streamed(const Fields &...fields)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    (stream << ... << fields);
    return bytes;
}

QUrl testUrl(const QString &path)
{
    return QUrl(QStringLiteral("vesktest:") + path);
}

class RecordingTracker : public ZJobTrackerInterface
{
    Q_OBJECT

public:
    void registerJob(ZJob *job) override
    {
        registered.append(job);
        ZJobTrackerInterface::registerJob(job);
    }
    void description(ZJob *, const QString &title, const QPair<QString, QString> &field1, const QPair<QString, QString> &field2) override
    {
        descriptions.append(QStringList{title, field1.second, field2.second});
    }

    QList<ZJob *> registered;
    QList<QStringList> descriptions;
};

class RecordingExtension : public VeskTest::SilentJobUiExtension
{
public:
    QObject *createClipboardUpdater(Job *job, ClipboardUpdaterMode mode) override
    {
        updaters.append({job, mode});
        return nullptr;
    }
    void updateUrlInClipboard(const QUrl &src, const QUrl &dest) override
    {
        clipboardUpdates.append({src, dest});
    }

    QList<QPair<Job *, ClipboardUpdaterMode>> updaters;
    QList<QPair<QUrl, QUrl>> clipboardUpdates;
};

}

Q_DECLARE_METATYPE(JobMaker)

namespace
{
class TestDelegateFactory : public JobUiDelegateFactory
{
public:
    ZJobUiDelegate *newJobUiDelegate() const override
    {
        return new ZJobUiDelegate;
    }
};
}

class tst_SimpleJob : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString scriptPath() const
    {
        return m_dir.filePath(QStringLiteral("script.json"));
    }
    QString logPath() const
    {
        return m_dir.filePath(QStringLiteral("log.jsonl"));
    }
    QList<QJsonObject> loggedCommands() const
    {
        return Scripted::commands(Scripted::readLog(logPath()));
    }
    // Runs @p job to its result, which it is kept for.
    static bool run(SimpleJob *job)
    {
        job->setAutoDelete(false);
        return job->exec();
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void payloads_data();
    void payloads();
    void commandsReachWorker_data();
    void commandsReachWorker();
    void workerErrors_data();
    void workerErrors();
    void invalidUrlFailsLater_data();
    void invalidUrlFailsLater();
    void oversizedCommandFailsLater_data();
    void oversizedCommandFailsLater();
    void trackerRegistration_data();
    void trackerRegistration();
    void mountDescriptions();
    void privilegeExecution_data();
    void privilegeExecution();
    void delegateDecidesAuthPrompt();
    void clipboardExtension();
    void metaDataFromWorker();
    void warningsAndInfo();
    void killQueuedJob();
    void killRunningJob();
    void deleteRunningJob();
    void putOnHoldWithoutWorker();
};

void tst_SimpleJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv(Scripted::ScriptVariable, scriptPath().toLocal8Bit());
    qputenv(Scripted::LogVariable, logPath().toLocal8Bit());
}

void tst_SimpleJob::init()
{
    QFile::remove(logPath());
    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray(), QStringLiteral("pass")));
}

void tst_SimpleJob::cleanup()
{
    setJobTracker(nullptr);
    setDefaultJobUiDelegateFactory(nullptr);
    WorkerConfig::self()->reset();
}

void tst_SimpleJob::payloads_data()
{
    QTest::addColumn<JobMaker>("make");
    QTest::addColumn<int>("command");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("payload");

    const QUrl url(QStringLiteral("vesktest:/dir/file"));
    const QUrl other(QStringLiteral("vesktest:/dir/other"));
    const QDateTime mtime = QDateTime::fromMSecsSinceEpoch(1600000000123, Qt::UTC);
    const QUrl root(QStringLiteral("file:///"));

    QTest::newRow("file_delete") << JobMaker([=] { return file_delete(url); }) << int(CMD_DEL) << url << streamed(url, qint8(1));
    QTest::newRow("rmdir") << JobMaker([=] { return rmdir(url); }) << int(CMD_DEL) << url << streamed(url, qint8(0));
    QTest::newRow("chmod") << JobMaker([=] { return Vesk::chmod(url, 0640); }) << int(CMD_CHMOD) << url << streamed(url, qint32(0640));
    QTest::newRow("chown") << JobMaker([=] { return Vesk::chown(url, QStringLiteral("ann"), QStringLiteral("staff")); }) << int(CMD_CHOWN) << url
                           << streamed(url, QStringLiteral("ann"), QStringLiteral("staff"));
    QTest::newRow("setModificationTime") << JobMaker([=] { return setModificationTime(url, mtime); }) << int(CMD_SET_MODIFICATION_TIME) << url
                                         << streamed(url, mtime);
    QTest::newRow("rename") << JobMaker([=] { return Vesk::rename(url, other); }) << int(CMD_RENAME) << url << streamed(url, other, qint8(0));
    QTest::newRow("rename overwriting") << JobMaker([=] { return Vesk::rename(url, other, Overwrite | HideProgress); }) << int(CMD_RENAME) << url
                                        << streamed(url, other, qint8(4));
    QTest::newRow("symlink") << JobMaker([=] { return Vesk::symlink(QStringLiteral("../target"), other); }) << int(CMD_SYMLINK) << other
                             << streamed(QStringLiteral("../target"), other, qint8(0));
    QTest::newRow("symlink overwriting") << JobMaker([=] { return Vesk::symlink(QStringLiteral("t"), other, Overwrite); }) << int(CMD_SYMLINK) << other
                                         << streamed(QStringLiteral("t"), other, qint8(4));
    QTest::newRow("special") << JobMaker([=] { return special(url, QByteArray("\x00\x01raw", 5)); }) << int(CMD_SPECIAL) << url << QByteArray("\x00\x01raw", 5);
    QTest::newRow("mount") << JobMaker([=] { return mount(true, QByteArray("ext4\0junk", 9), QStringLiteral("/dev/sdb1"), QStringLiteral("/mnt"), HideProgress); })
                           << int(CMD_SPECIAL) << root
                           << streamed(qint32(1), qint8(1), QStringLiteral("ext4"), QStringLiteral("/dev/sdb1"), QStringLiteral("/mnt"));
    QTest::newRow("mount without type") << JobMaker([=] { return mount(false, QByteArray(), QStringLiteral("d"), QStringLiteral("p"), HideProgress); })
                                        << int(CMD_SPECIAL) << root << streamed(qint32(1), qint8(0), QString(), QStringLiteral("d"), QStringLiteral("p"));
    QTest::newRow("unmount") << JobMaker([=] { return unmount(QStringLiteral("/mnt"), HideProgress); }) << int(CMD_SPECIAL) << root
                             << streamed(qint32(2), QStringLiteral("/mnt"));
    QTest::newRow("http_update_cache") << JobMaker([=] { return http_update_cache(url, true, mtime); }) << int(CMD_SPECIAL) << url
                                       << streamed(qint32(2), url, true, qint64(1600000000));
    QTest::newRow("http_update_cache before the epoch")
        << JobMaker([=] { return http_update_cache(url, false, QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)); }) << int(CMD_SPECIAL) << url
        << streamed(qint32(2), url, false, qint64(-1));
    QTest::newRow("mkdir") << JobMaker([=] { return Vesk::mkdir(url, 0700); }) << int(CMD_MKDIR) << url << streamed(url, qint32(0700));
    QTest::newRow("mkdir, worker's permissions") << JobMaker([=] { return Vesk::mkdir(url); }) << int(CMD_MKDIR) << url << streamed(url, qint32(-1));
    QTest::newRow("emptyTrash") << JobMaker([] { return emptyTrash(); }) << int(CMD_SPECIAL) << QUrl(QStringLiteral("trash:/")) << streamed(qint32(1));
}

void tst_SimpleJob::payloads()
{
    QFETCH(JobMaker, make);
    QFETCH(int, command);
    QFETCH(QUrl, url);
    QFETCH(QByteArray, payload);

    SimpleJob *job = make();
    SimpleJobPrivate *d = SimpleJobPrivate::get(job);
    QCOMPARE(d->m_command, command);
    QCOMPARE(job->url(), url);
    QCOMPARE(d->m_packedArgs.toHex(), payload.toHex());
    // Queued, not started yet.
    QVERIFY(d->m_schedSerial != 0);
    QVERIFY(!d->m_slave);
    job->kill(ZJob::Quietly);
}

void tst_SimpleJob::commandsReachWorker_data()
{
    QTest::addColumn<JobMaker>("make");
    QTest::addColumn<QJsonObject>("expected");

    const QUrl file = testUrl(QStringLiteral("/dir/file"));
    const QUrl other = testUrl(QStringLiteral("/dir/other"));
    const QString fileText = file.toString();
    const QString otherText = other.toString();
    const QDateTime mtime = QDateTime::fromMSecsSinceEpoch(1600000000123, Qt::UTC);

    QTest::newRow("file_delete") << JobMaker([=] { return file_delete(file); })
                                 << QJsonObject{{"command", "del"}, {"url", fileText}, {"isFile", true}};
    QTest::newRow("rmdir") << JobMaker([=] { return rmdir(file); }) << QJsonObject{{"command", "del"}, {"url", fileText}, {"isFile", false}};
    QTest::newRow("chmod") << JobMaker([=] { return Vesk::chmod(file, 0640); })
                           << QJsonObject{{"command", "chmod"}, {"url", fileText}, {"permissions", 0640}};
    QTest::newRow("chown") << JobMaker([=] { return Vesk::chown(file, QStringLiteral("ann"), QStringLiteral("staff")); })
                           << QJsonObject{{"command", "chown"}, {"url", fileText}, {"owner", "ann"}, {"group", "staff"}};
    QTest::newRow("setModificationTime") << JobMaker([=] { return setModificationTime(file, mtime); })
                                         << QJsonObject{{"command", "setModificationTime"}, {"url", fileText}, {"mtime", mtime.toString(Qt::ISODateWithMs)}};
    QTest::newRow("rename") << JobMaker([=] { return Vesk::rename(file, other); })
                            << QJsonObject{{"command", "rename"}, {"source", fileText}, {"destination", otherText}, {"flags", 0}};
    QTest::newRow("rename overwriting") << JobMaker([=] { return Vesk::rename(file, other, Overwrite); })
                                        << QJsonObject{{"command", "rename"}, {"source", fileText}, {"destination", otherText}, {"flags", int(Overwrite)}};
    QTest::newRow("symlink") << JobMaker([=] { return Vesk::symlink(QStringLiteral("../target"), other, Overwrite); })
                             << QJsonObject{{"command", "symlink"}, {"target", "../target"}, {"url", otherText}, {"flags", int(Overwrite)}};
    QTest::newRow("special") << JobMaker([=] { return special(file, QByteArray("\x00\x01raw", 5)); })
                             << QJsonObject{{"command", "special"}, {"hex", "0001726177"}};
    QTest::newRow("http_update_cache") << JobMaker([=] { return http_update_cache(file, true, mtime); })
                                       << QJsonObject{{"command", "special"}, {"hex", QString::fromLatin1(streamed(qint32(2), file, true, qint64(1600000000)).toHex())}};
    QTest::newRow("mkdir") << JobMaker([=] { return Vesk::mkdir(file, 0700); })
                           << QJsonObject{{"command", "mkdir"}, {"url", fileText}, {"permissions", 0700}};
}

void tst_SimpleJob::commandsReachWorker()
{
    QFETCH(JobMaker, make);
    QFETCH(QJsonObject, expected);

    SimpleJob *job = make();
    QVERIFY2(run(job), qPrintable(job->errorString()));
    QCOMPARE(job->error(), 0);
    delete job;

    const QList<QJsonObject> commands = loggedCommands();
    QVERIFY(!commands.isEmpty());
    const QJsonObject logged = commands.last();
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVERIFY2(logged.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(logged.value(it.key()), it.value());
    }
    // No delegate: nobody could answer a password question.
    QCOMPARE(logged.value(QLatin1String("metaData")).toObject().value(QLatin1String("no-auth-prompt")).toString(), QStringLiteral("true"));
}

void tst_SimpleJob::workerErrors_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedString");

    QTest::newRow("access denied") << testUrl("/a") << int(ERR_ACCESS_DENIED) << "/a" << "/a" << "Access denied to /a.";
    QTest::newRow("does not exist") << testUrl("/b") << int(ERR_DOES_NOT_EXIST) << "/b" << "/b" << "The file or folder /b does not exist.";
    QTest::newRow("unknown host, no host") << testUrl("/c") << int(ERR_UNKNOWN_HOST) << "ignored" << QString() << "No hostname specified.";
    QTest::newRow("unknown host with a host") << QUrl(QStringLiteral("vesktest://nowhere/c")) << int(ERR_UNKNOWN_HOST) << "nowhere" << "nowhere"
                                              << "Unknown host nowhere";
}

void tst_SimpleJob::workerErrors()
{
    QFETCH(QUrl, url);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedString);

    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray{Scripted::failingRule(QStringLiteral("del"), code, text)}, QStringLiteral("pass")));
    SimpleJob *job = file_delete(url, HideProgress);
    QVERIFY(!run(job));
    QCOMPARE(job->error(), code);
    QCOMPARE(job->errorText(), expectedText);
    QCOMPARE(job->errorString(), expectedString);
    delete job;

    // The worker is healthy and serves the next job.
    SimpleJob *next = Vesk::chmod(url, 0600);
    QVERIFY2(run(next), qPrintable(next->errorString()));
    delete next;
}

void tst_SimpleJob::invalidUrlFailsLater_data()
{
    QTest::addColumn<QUrl>("url");
    // The error text is shown to users: it never carries the password.
    QTest::addColumn<QString>("text");
    const QUrl relative(QStringLiteral("relative/path"));
    QTest::newRow("no scheme") << relative << relative.toString();
    QTest::newRow("invalid") << QUrl(QStringLiteral("vesktest://[bad/")) << QString();
    QTest::newRow("empty") << QUrl() << QString();
    QUrl withPassword;
    withPassword.setUserName(QStringLiteral("user"));
    withPassword.setPassword(QStringLiteral("secret"));
    withPassword.setHost(QStringLiteral("host"));
    withPassword.setPath(QStringLiteral("/path"));
    QTest::newRow("no scheme, with a password") << withPassword << QStringLiteral("//user@host/path");
}

void tst_SimpleJob::invalidUrlFailsLater()
{
    QFETCH(QUrl, url);
    QFETCH(QString, text);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid URL:")));
    SimpleJob *job = Vesk::chmod(url, 0600);
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    QCOMPARE(results.size(), 0);
    QCOMPARE(SimpleJobPrivate::get(job)->m_schedSerial, 0);
    QVERIFY(results.wait(1000));
    QCOMPARE(job->error(), int(ERR_MALFORMED_URL));
    QCOMPARE(job->errorText(), text);
    QCOMPARE(job->errorString(), QStringLiteral("Malformed URL %1.").arg(text));
    delete job;
}

void tst_SimpleJob::oversizedCommandFailsLater_data()
{
    QTest::addColumn<JobMaker>("make");
    const QUrl url(QStringLiteral("vesktest://user:secret@host/dir"));
    const QByteArray huge(16 * 1024 * 1024, 'x');
    QTest::newRow("special()") << JobMaker([=] {
        return Vesk::special(url, huge, HideProgress);
    });
    QTest::newRow("SpecialJob") << JobMaker([=]() -> SimpleJob * {
        return new SpecialJob(url, huge);
    });
}

void tst_SimpleJob::oversizedCommandFailsLater()
{
    // More than one message can carry: the job fails before it is queued,
    // instead of waiting for the answer to a command that never left.
    QFETCH(JobMaker, make);
    SimpleJob *job = make();
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    QCOMPARE(SimpleJobPrivate::get(job)->m_schedSerial, 0);
    QVERIFY(results.wait(5000));
    QCOMPARE(job->error(), int(ERR_INTERNAL));
    QVERIFY(job->errorText().contains(QLatin1String("vesktest://user@host/dir")));
    QVERIFY(!job->errorText().contains(QLatin1String("secret")));
    QVERIFY(!QFile::exists(logPath()));
    delete job;
}

void tst_SimpleJob::trackerRegistration_data()
{
    QTest::addColumn<JobMaker>("make");
    QTest::addColumn<bool>("registered");

    const QUrl file = testUrl(QStringLiteral("/f"));
    QTest::newRow("file_delete") << JobMaker([=] { return file_delete(file); }) << true;
    QTest::newRow("file_delete hidden") << JobMaker([=] { return file_delete(file, HideProgress); }) << false;
    QTest::newRow("rename") << JobMaker([=] { return Vesk::rename(file, testUrl("/g")); }) << true;
    QTest::newRow("rename hidden") << JobMaker([=] { return Vesk::rename(file, testUrl("/g"), HideProgress); }) << false;
    QTest::newRow("symlink") << JobMaker([=] { return Vesk::symlink(QStringLiteral("t"), file); }) << true;
    QTest::newRow("special") << JobMaker([=] { return special(file, QByteArray("x")); }) << true;
    QTest::newRow("rmdir") << JobMaker([=] { return rmdir(file); }) << false;
    QTest::newRow("chmod") << JobMaker([=] { return Vesk::chmod(file, 0600); }) << false;
    QTest::newRow("chown") << JobMaker([=] { return Vesk::chown(file, QString(), QString()); }) << false;
    QTest::newRow("http_update_cache") << JobMaker([=] { return http_update_cache(file, false, QDateTime::currentDateTimeUtc()); }) << false;
    QTest::newRow("setModificationTime") << JobMaker([=] { return setModificationTime(file, QDateTime::currentDateTimeUtc()); }) << false;
    QTest::newRow("mkdir") << JobMaker([=] { return Vesk::mkdir(file); }) << false;
}

void tst_SimpleJob::trackerRegistration()
{
    QFETCH(JobMaker, make);
    QFETCH(bool, registered);

    RecordingTracker tracker;
    setJobTracker(&tracker);
    SimpleJob *job = make();
    QCOMPARE(tracker.registered.contains(job), registered);
    QVERIFY(run(job));
    delete job;
}

void tst_SimpleJob::mountDescriptions()
{
    RecordingTracker tracker;
    setJobTracker(&tracker);
    SimpleJob *mountJob = mount(false, "ext4", QStringLiteral("/dev/sdb1"), QStringLiteral("/mnt/usb"));
    SimpleJob *unmountJob = unmount(QStringLiteral("/mnt/usb"));
    SimpleJob *hidden = unmount(QStringLiteral("/mnt/other"), HideProgress);
    QCOMPARE(tracker.descriptions,
             (QList<QStringList>{{QStringLiteral("Mounting"), QStringLiteral("/dev/sdb1"), QStringLiteral("/mnt/usb")},
                                 {QStringLiteral("Unmounting"), QStringLiteral("/mnt/usb"), QString()}}));
    for (SimpleJob *job : {mountJob, unmountJob, hidden}) {
        job->kill(ZJob::Quietly);
    }
}

void tst_SimpleJob::privilegeExecution_data()
{
    QTest::addColumn<JobMaker>("make");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("operation");

    const QUrl file = testUrl(QStringLiteral("/f"));
    QTest::newRow("file_delete") << JobMaker([=] { return file_delete(file); }) << true << int(OpDeleteFiles);
    QTest::newRow("rmdir") << JobMaker([=] { return rmdir(file); }) << true << int(OpDeleteFiles);
    QTest::newRow("rename") << JobMaker([=] { return Vesk::rename(file, testUrl("/g")); }) << true << int(OpRename);
    QTest::newRow("symlink") << JobMaker([=] { return Vesk::symlink(QStringLiteral("t"), file); }) << true << int(OpCreateSymlink);
    QTest::newRow("chmod") << JobMaker([=] { return Vesk::chmod(file, 0600); }) << true << int(OpChangeAttribute);
    QTest::newRow("chown") << JobMaker([=] { return Vesk::chown(file, QString(), QString()); }) << true << int(OpChangeAttribute);
    QTest::newRow("special") << JobMaker([=] { return special(file, QByteArray("x")); }) << true << int(OpUnset);
    QTest::newRow("rename refusing escalation") << JobMaker([=] { return Vesk::rename(file, testUrl("/g"), NoPrivilegeEscalation); }) << false << int(OpUnset);
    QTest::newRow("setModificationTime") << JobMaker([=] { return setModificationTime(file, QDateTime::currentDateTimeUtc()); }) << false << int(OpUnset);
    QTest::newRow("mkdir") << JobMaker([=] { return Vesk::mkdir(file); }) << false << int(OpUnset);
}

void tst_SimpleJob::privilegeExecution()
{
    QFETCH(JobMaker, make);
    QFETCH(bool, enabled);
    QFETCH(int, operation);

    SimpleJob *job = make();
    SimpleJobPrivate *d = SimpleJobPrivate::get(job);
    QCOMPARE(d->privilegeExecutionEnabled, enabled);
    QCOMPARE(int(d->operationType), operation);
    job->kill(ZJob::Quietly);
}

void tst_SimpleJob::delegateDecidesAuthPrompt()
{
    TestDelegateFactory factory;
    setDefaultJobUiDelegateFactory(&factory);

    SimpleJob *withDelegate = Vesk::chmod(testUrl(QStringLiteral("/a")), 0600);
    QVERIFY(withDelegate->uiDelegate());
    QVERIFY(run(withDelegate));
    delete withDelegate;
    QVERIFY(!loggedCommands().last().value(QLatin1String("metaData")).toObject().contains(QLatin1String("no-auth-prompt")));

    // Built without the common creation: no delegate even now.
    SimpleJob *without = setModificationTime(testUrl(QStringLiteral("/a")), QDateTime::currentDateTimeUtc());
    QVERIFY(!without->uiDelegate());
    QVERIFY(run(without));
    delete without;
    QCOMPARE(loggedCommands().last().value(QLatin1String("metaData")).toObject().value(QLatin1String("no-auth-prompt")).toString(),
             QStringLiteral("true"));
}

void tst_SimpleJob::clipboardExtension()
{
    RecordingExtension extension;
    setDefaultJobUiDelegateExtension(&extension);

    SimpleJob *deletion = file_delete(testUrl(QStringLiteral("/gone")), HideProgress);
    QCOMPARE(extension.updaters.size(), 1);
    QCOMPARE(extension.updaters.first().first, deletion);
    QCOMPARE(extension.updaters.first().second, JobUiDelegateExtension::RemoveContent);
    QVERIFY(run(deletion));
    delete deletion;

    SimpleJob *renaming = Vesk::rename(testUrl(QStringLiteral("/a")), testUrl(QStringLiteral("/b")), HideProgress);
    QVERIFY(run(renaming));
    delete renaming;
    QCOMPARE(extension.clipboardUpdates, (QList<QPair<QUrl, QUrl>>{{testUrl(QStringLiteral("/a")), testUrl(QStringLiteral("/b"))}}));

    // A failed rename leaves the clipboard alone.
    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray{Scripted::failingRule(QStringLiteral("rename"), ERR_ACCESS_DENIED, QStringLiteral("/c"))}));
    SimpleJob *failing = Vesk::rename(testUrl(QStringLiteral("/c")), testUrl(QStringLiteral("/d")), HideProgress);
    QVERIFY(!run(failing));
    delete failing;
    QCOMPARE(extension.clipboardUpdates.size(), 1);

    setDefaultJobUiDelegateExtension(nullptr);
}

void tst_SimpleJob::metaDataFromWorker()
{
    const QJsonArray steps{Scripted::step(QStringLiteral("metaData"), {{"key", "plain"}, {"value", "p"}}),
                           Scripted::step(QStringLiteral("metaData"), {{"key", "{internal~currenthost}Dialect"}, {"value", "v2"}}),
                           Scripted::step(QStringLiteral("sendMetaData"))};
    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray{Scripted::rule(QStringLiteral("chmod"), steps)}));
    SimpleJob *job = Vesk::chmod(QUrl(QStringLiteral("vesktest://somehost/a")), 0600);
    QVERIFY2(run(job), qPrintable(job->errorString()));
    QCOMPARE(job->queryMetaData(QStringLiteral("plain")), QStringLiteral("p"));
    // Internal keys are not the job's; they became settings of the host.
    QCOMPARE(job->queryMetaData(QStringLiteral("{internal~currenthost}Dialect")), QString());
    QCOMPARE(WorkerConfig::self()->configData(QStringLiteral("vesktest"), QStringLiteral("somehost"), QStringLiteral("Dialect")), QStringLiteral("v2"));
    delete job;
}

void tst_SimpleJob::warningsAndInfo()
{
    const QJsonArray steps{Scripted::step(QStringLiteral("warning"), {{"text", "careful"}}), Scripted::step(QStringLiteral("infoMessage"), {{"text", "busy"}})};
    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray{Scripted::rule(QStringLiteral("chmod"), steps)}));
    SimpleJob *job = Vesk::chmod(testUrl(QStringLiteral("/a")), 0600);
    QSignalSpy warnings(job, &ZJob::warning);
    QSignalSpy infos(job, &ZJob::infoMessage);
    QVERIFY(run(job));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().at(1).toString(), QStringLiteral("careful"));
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first().at(1).toString(), QStringLiteral("busy"));
    delete job;
}

void tst_SimpleJob::killQueuedJob()
{
    SimpleJob *job = file_delete(testUrl(QStringLiteral("/never")), HideProgress);
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    QVERIFY(job->kill(ZJob::EmitResult));
    QCOMPARE(results.size(), 1);
    QCOMPARE(job->error(), int(ERR_USER_CANCELED));
    QCOMPARE(SimpleJobPrivate::get(job)->m_schedSerial, 0);
    delete job;

    // Another job runs; the killed one never reached a worker.
    SimpleJob *next = Vesk::chmod(testUrl(QStringLiteral("/other")), 0600);
    QVERIFY(run(next));
    delete next;
    for (const QJsonObject &command : loggedCommands()) {
        QVERIFY(command.value(QLatin1String("command")).toString() != QLatin1String("del"));
    }
}

void tst_SimpleJob::killRunningJob()
{
    const QJsonArray steps{Scripted::step(QStringLiteral("note"), {{"text", "started"}}), Scripted::step(QStringLiteral("waitForKill"), {{"ms", 20000}})};
    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray{Scripted::rule(QStringLiteral("del"), steps)}, QStringLiteral("pass")));
    SimpleJob *job = file_delete(testUrl(QStringLiteral("/slow")), HideProgress);
    job->setAutoDelete(false);
    QTRY_VERIFY_WITH_TIMEOUT(!Scripted::events(Scripted::readLog(logPath()), QStringLiteral("note")).isEmpty(), 10000);
    QPointer<Slave> worker = SimpleJobPrivate::get(job)->m_slave.data();
    QVERIFY(worker);

    QSignalSpy results(job, &ZJob::result);
    QVERIFY(job->kill(ZJob::EmitResult));
    QCOMPARE(results.size(), 1);
    QCOMPARE(job->error(), int(ERR_USER_CANCELED));
    QCOMPARE(job->errorString(), QStringLiteral("User canceled action\n"));
    // The worker was ended rather than left busy.
    QVERIFY(!worker);
    delete job;

    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray(), QStringLiteral("pass")));
    SimpleJob *next = file_delete(testUrl(QStringLiteral("/quick")), HideProgress);
    QVERIFY2(run(next), qPrintable(next->errorString()));
    delete next;
}

void tst_SimpleJob::deleteRunningJob()
{
    const QJsonArray steps{Scripted::step(QStringLiteral("note"), {{"text", "started"}}), Scripted::step(QStringLiteral("waitForKill"), {{"ms", 20000}})};
    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray{Scripted::rule(QStringLiteral("chmod"), steps)}, QStringLiteral("pass")));
    SimpleJob *job = Vesk::chmod(testUrl(QStringLiteral("/slow")), 0600);
    QTRY_VERIFY_WITH_TIMEOUT(!Scripted::events(Scripted::readLog(logPath()), QStringLiteral("note")).isEmpty(), 10000);
    QPointer<Slave> worker = SimpleJobPrivate::get(job)->m_slave.data();
    QVERIFY(worker);
    delete job;
    QVERIFY(!worker);

    QVERIFY(Scripted::writeScript(scriptPath(), QJsonArray(), QStringLiteral("pass")));
    SimpleJob *next = Vesk::chmod(testUrl(QStringLiteral("/quick")), 0600);
    QVERIFY2(run(next), qPrintable(next->errorString()));
    delete next;
}

void tst_SimpleJob::putOnHoldWithoutWorker()
{
    SimpleJob *job = special(testUrl(QStringLiteral("/x")), QByteArray("x"), HideProgress);
    job->setAutoDelete(false);
    QSignalSpy results(job, &ZJob::result);
    job->putOnHold();
    QVERIFY(job->isFinished());
    QCOMPARE(results.size(), 0);
    QVERIFY(!Scheduler::isWorkerOnHoldFor(testUrl(QStringLiteral("/x"))));
    delete job;
}

VESK_TEST_MAIN(tst_SimpleJob)

#include "tst_simplejob.moc"
