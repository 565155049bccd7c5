#include "vesktest.h"
#include "silentaskuser.h"
#include "silentjobuiextension.h"

#include "askuseractioninterface.h"
#include "job.h"
#include "job_p.h"
#include "jobuidelegateextension.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zstringhandler.h"
#include "zjobuidelegate.h"

#include <QPointer>
#include <QSignalSpy>

#include <functional>

using namespace Vesk;

namespace
{
class TestJob : public Job
{
    Q_OBJECT

public:
    using Job::addSubjob;
    using Job::removeSubjob;

    JobPrivate *record()
    {
        return JobPrivate::get(this);
    }
};

// A job of the base library, not a file job.
class PlainJob : public ZJob
{
    Q_OBJECT

public:
    void start() override
    {
    }
    bool refuseSuspend = false;
    bool refuseResume = false;
    int suspendCalls = 0;
    int resumeCalls = 0;

protected:
    bool doKill() override
    {
        return true;
    }
    bool doSuspend() override
    {
        ++suspendCalls;
        return !refuseSuspend;
    }
    bool doResume() override
    {
        ++resumeCalls;
        return !refuseResume;
    }
};

using Extension = VeskTest::SilentJobUiExtension;
using AskUser = VeskTest::SilentAskUser;

WorkerProtocol::PrivilegeOperationAnswer answerOf(TestJob &job)
{
    WorkerProtocol::PrivilegeOperationAnswer answer;
    if (!WorkerProtocol::unpack(job.record()->privilegeOperationData(), answer)) {
        qWarning("privilege answer does not unpack");
    }
    return answer;
}

using Emitter = std::function<void(ZJob *)>;
}

Q_DECLARE_METATYPE(Emitter)

class tst_Job : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void metaDataOperations_data();
    void metaDataOperations();
    void queryLooksOnlyAtIncoming();
    void addSubjobPassesOnSettings();
    void addSubjobOfPlainJob();
    void addSubjobTwice();
    void killReachesSubjobs();
    void suspendAndResumeWalkSubjobs_data();
    void suspendAndResumeWalkSubjobs();
    void descriptions_data();
    void descriptions();
    void privilegeAnswerPerType_data();
    void privilegeAnswerPerType();
    void privilegeAnswerWhenDisabled();
    void privilegeAnswerKeepsEarlierTexts();
    void privilegeAnswerFromTopJob();
    void parentJobIsForgottenWhenDestroyed();
    void handlerFoundThroughParentJob();
    void errorString_data();
    void errorString();
    void modificationTimeText_data();
    void modificationTimeText();
};

void tst_Job::construction()
{
    Extension extension;
    setDefaultJobUiDelegateExtension(&extension);
    TestJob job;
    setDefaultJobUiDelegateExtension(nullptr);

    QCOMPARE(job.capabilities(), ZJob::Killable | ZJob::Suspendable);
    QCOMPARE(job.uiDelegateExtension(), &extension);
    QVERIFY(!job.parentJob());
    QVERIFY(!job.ui());
    QCOMPARE(job.record()->q_ptr, &job);
    QCOMPARE(job.record()->extraFlags, 0u);
    QCOMPARE(job.record()->operationType, OpUnset);

    // File jobs start themselves; start() must not end the job.
    job.start();
    QVERIFY(!job.isFinished());

    auto *delegate = new ZJobUiDelegate;
    job.setUiDelegate(delegate);
    QCOMPARE(job.ui(), delegate);
}

void tst_Job::metaDataOperations_data()
{
    QTest::addColumn<MetaData>("initial");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<MetaData>("values");
    QTest::addColumn<MetaData>("expected");

    const MetaData ab{{"a", "1"}, {"b", "2"}};
    QTest::newRow("set replaces all") << ab << "set" << MetaData{{"c", "3"}} << MetaData{{"c", "3"}};
    QTest::newRow("set empty clears") << ab << "set" << MetaData() << MetaData();
    QTest::newRow("add one overwrites") << ab << "addOne" << MetaData{{"a", "new"}} << MetaData{{"a", "new"}, {"b", "2"}};
    QTest::newRow("add one inserts") << ab << "addOne" << MetaData{{"c", "3"}} << MetaData{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    QTest::newRow("add map overwrites") << ab << "addMap" << MetaData{{"a", "new"}, {"c", "3"}} << MetaData{{"a", "new"}, {"b", "2"}, {"c", "3"}};
    QTest::newRow("merge keeps existing") << ab << "merge" << MetaData{{"a", "new"}, {"c", "3"}} << MetaData{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    QTest::newRow("merge keeps an empty value") << MetaData{{"e", ""}} << "merge" << MetaData{{"e", "x"}} << MetaData{{"e", ""}};
    QTest::newRow("merge into nothing") << MetaData() << "merge" << ab << ab;
}

void tst_Job::metaDataOperations()
{
    QFETCH(MetaData, initial);
    QFETCH(QString, operation);
    QFETCH(MetaData, values);

    TestJob job;
    job.setMetaData(initial);
    if (operation == QLatin1String("set")) {
        job.setMetaData(values);
    } else if (operation == QLatin1String("addOne")) {
        job.addMetaData(values.firstKey(), values.first());
    } else if (operation == QLatin1String("addMap")) {
        job.addMetaData(static_cast<const QMap<QString, QString> &>(values));
    } else {
        job.mergeMetaData(values);
    }

    QTEST(job.outgoingMetaData(), "expected");
    // None of these reach what the worker sent.
    QVERIFY(job.metaData().isEmpty());
}

void tst_Job::queryLooksOnlyAtIncoming()
{
    TestJob job;
    job.addMetaData(QStringLiteral("outgoing"), QStringLiteral("yes"));
    job.record()->incomingMetaData.insert(QStringLiteral("content-type"), QStringLiteral("text/plain"));
    job.record()->internalMetaData.insert(QStringLiteral("{internal~x"), QStringLiteral("1"));

    QCOMPARE(job.queryMetaData(QStringLiteral("outgoing")), QString());
    QCOMPARE(job.queryMetaData(QStringLiteral("{internal~x")), QString());
    QCOMPARE(job.queryMetaData(QStringLiteral("content-type")), QStringLiteral("text/plain"));
    QCOMPARE(job.metaData(), (MetaData{{"content-type", "text/plain"}}));
}

void tst_Job::addSubjobPassesOnSettings()
{
    Extension extension;
    TestJob parent;
    parent.setUiDelegateExtension(&extension);
    parent.setMetaData(MetaData{{"shared", "parent"}, {"only-parent", "p"}});
    parent.setProperty("widget", QStringLiteral("the widget"));
    parent.setProperty("userTimestamp", 1234);

    auto *child = new TestJob;
    child->addMetaData(QStringLiteral("shared"), QStringLiteral("child"));
    child->setProperty("window", QStringLiteral("stale window"));

    QVERIFY(parent.addSubjob(child));
    QCOMPARE(child->parent(), &parent);
    QCOMPARE(child->outgoingMetaData(), (MetaData{{"shared", "child"}, {"only-parent", "p"}}));
    QCOMPARE(child->property("widget"), QVariant(QStringLiteral("the widget")));
    QCOMPARE(child->property("userTimestamp"), QVariant(1234));
    // The parent has no window: the child's own is cleared, not kept.
    QVERIFY(!child->property("window").isValid());
    QVERIFY(!child->dynamicPropertyNames().contains("window"));
    QCOMPARE(child->uiDelegateExtension(), &extension);
    QVERIFY(!child->parentJob());

    QSignalSpy speed(&parent, qOverload<ZJob *, unsigned long>(&ZJob::speed));
    child->emitSpeed(4096);
    QCOMPARE(speed.count(), 1);
    QCOMPARE(speed.at(0).at(0).value<ZJob *>(), &parent);
    QCOMPARE(speed.at(0).at(1).toULongLong(), 4096ull);
    QCOMPARE(parent.speed(), 4096ul);

    // Once removed, the child's speed is its own business.
    QVERIFY(parent.removeSubjob(child));
    child->emitSpeed(1);
    QCOMPARE(speed.count(), 1);
    QVERIFY(!child->parent());
    delete child;
}

void tst_Job::addSubjobOfPlainJob()
{
    TestJob parent;
    parent.setMetaData(MetaData{{"k", "v"}});
    parent.setProperty("widget", QStringLiteral("w"));

    auto *plain = new PlainJob;
    plain->setProperty("widget", QStringLiteral("own"));
    QVERIFY(parent.addSubjob(plain));
    QVERIFY(parent.hasSubjobs());
    QCOMPARE(plain->property("widget"), QVariant(QStringLiteral("own")));

    QSignalSpy speed(&parent, qOverload<ZJob *, unsigned long>(&ZJob::speed));
    plain->emitSpeed(10);
    QCOMPARE(speed.count(), 0);
}

void tst_Job::addSubjobTwice()
{
    TestJob parent;
    parent.setMetaData(MetaData{{"k", "v"}});
    auto *child = new TestJob;
    QVERIFY(parent.addSubjob(child));
    QVERIFY(!parent.addSubjob(child));
    QVERIFY(!parent.addSubjob(nullptr));
    QCOMPARE(parent.subjobs().size(), 1);

    // A refused addition copies nothing and connects nothing twice.
    QSignalSpy speed(&parent, qOverload<ZJob *, unsigned long>(&ZJob::speed));
    child->emitSpeed(7);
    QCOMPARE(speed.count(), 1);
}

void tst_Job::killReachesSubjobs()
{
    auto *parent = new TestJob;
    QPointer<TestJob> first = new TestJob;
    QPointer<PlainJob> second = new PlainJob;
    QPointer<TestJob> third = new TestJob;
    QVector<ZJob *> order;
    int results = 0;
    for (ZJob *job : {static_cast<ZJob *>(first.data()), static_cast<ZJob *>(second.data()), static_cast<ZJob *>(third.data())}) {
        QVERIFY(parent->addSubjob(job));
        connect(job, &ZJob::finished, this, [&order](ZJob *finished) {
            order.append(finished);
        });
        connect(job, &ZJob::result, this, [&results] {
            ++results;
        });
    }
    QSignalSpy parentResult(parent, &ZJob::result);

    QVERIFY(parent->kill(ZJob::EmitResult));

    QCOMPARE(order, (QVector<ZJob *>{first.data(), second.data(), third.data()}));
    QCOMPARE(results, 0);
    QVERIFY(!parent->hasSubjobs());
    QCOMPARE(first->error(), int(ZJob::KilledJobError));
    QCOMPARE(third->error(), int(ZJob::KilledJobError));
    QVERIFY(!first->parent());
    QCOMPARE(parentResult.count(), 1);
    QCOMPARE(parent->error(), int(ERR_USER_CANCELED));

    // Everything deletes itself later.
    QTRY_VERIFY(!first && !second && !third);
}

void tst_Job::suspendAndResumeWalkSubjobs_data()
{
    QTest::addColumn<int>("subjobs");
    QTest::addColumn<int>("refusing");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QVector<int>>("calls");

    QTest::newRow("no subjobs") << 0 << -1 << true << QVector<int>();
    QTest::newRow("all agree") << 3 << -1 << true << QVector<int>{1, 1, 1};
    QTest::newRow("first refuses") << 3 << 0 << false << QVector<int>{1, 0, 0};
    QTest::newRow("middle refuses") << 3 << 1 << false << QVector<int>{1, 1, 0};
    QTest::newRow("last refuses") << 3 << 2 << false << QVector<int>{1, 1, 1};
}

void tst_Job::suspendAndResumeWalkSubjobs()
{
    QFETCH(int, subjobs);
    QFETCH(int, refusing);
    QFETCH(bool, expected);
    QFETCH(QVector<int>, calls);

    const auto callsOf = [](const QVector<PlainJob *> &jobs, int PlainJob::*counter) {
        QVector<int> result;
        for (PlainJob *job : jobs) {
            result.append(job->*counter);
        }
        return result;
    };

    {
        TestJob parent;
        QVector<PlainJob *> jobs;
        for (int i = 0; i < subjobs; ++i) {
            auto *job = new PlainJob;
            job->refuseSuspend = i == refusing;
            QVERIFY(parent.addSubjob(job));
            jobs.append(job);
        }
        QCOMPARE(parent.suspend(), expected);
        QCOMPARE(parent.isSuspended(), expected);
        QCOMPARE(callsOf(jobs, &PlainJob::suspendCalls), calls);
    }

    {
        TestJob parent;
        QVector<PlainJob *> jobs;
        for (int i = 0; i < subjobs; ++i) {
            auto *job = new PlainJob;
            QVERIFY(parent.addSubjob(job));
            jobs.append(job);
        }
        QVERIFY(parent.suspend());
        if (refusing >= 0) {
            jobs[refusing]->refuseResume = true;
        }
        QCOMPARE(parent.resume(), expected);
        QCOMPARE(parent.isSuspended(), !expected);
        QCOMPARE(callsOf(jobs, &PlainJob::resumeCalls), calls);
    }
}

void tst_Job::descriptions_data()
{
    QTest::addColumn<Emitter>("emitter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("value1");
    QTest::addColumn<QString>("label2");
    QTest::addColumn<QString>("value2");

    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/home/user/a b.txt"));
    const QUrl remote(QStringLiteral("sftp://user:secret@example.org/srv/file"));
    const QUrl data(QStringLiteral("data:text/plain;base64,SGVsbG8="));
    const QUrl longUrl(QStringLiteral("http://example.org/") + QString(200, QLatin1Char('x')));
    const QString longShown = ZStringHandler::csqueeze(longUrl.toDisplayString(QUrl::PreferLocalFile), 100);

    QTest::newRow("moving") << Emitter([=](ZJob *j) { JobPrivate::emitMoving(j, local, remote); }) << "Moving" << "Source"
                            << "/home/user/a b.txt"
                            << "Destination"
                            << "sftp://user@example.org/srv/file";
    QTest::newRow("renaming") << Emitter([=](ZJob *j) { JobPrivate::emitRenaming(j, remote, local); }) << "Renaming" << "Source"
                              << "sftp://user@example.org/srv/file"
                              << "Destination"
                              << "/home/user/a b.txt";
    QTest::newRow("copying data") << Emitter([=](ZJob *j) { JobPrivate::emitCopying(j, data, local); }) << "Copying" << "Source"
                                  << "data:[...]"
                                  << "Destination"
                                  << "/home/user/a b.txt";
    QTest::newRow("creating directory") << Emitter([=](ZJob *j) { JobPrivate::emitCreatingDir(j, local); }) << "Creating directory" << "Directory"
                                        << "/home/user/a b.txt" << QString() << QString();
    QTest::newRow("deleting long") << Emitter([=](ZJob *j) { JobPrivate::emitDeleting(j, longUrl); }) << "Deleting" << "File" << longShown << QString()
                                   << QString();
    QTest::newRow("examining") << Emitter([=](ZJob *j) { JobPrivate::emitStating(j, remote); }) << "Examining" << "File"
                               << "sftp://user@example.org/srv/file" << QString() << QString();
    QTest::newRow("transferring") << Emitter([=](ZJob *j) { JobPrivate::emitTransferring(j, data); }) << "Transferring" << "Source"
                                  << "data:[...]" << QString() << QString();
    QTest::newRow("mounting") << Emitter([](ZJob *j) { JobPrivate::emitMounting(j, QStringLiteral("/dev/sdb1"), QStringLiteral("/media/stick")); })
                              << "Mounting" << "Device"
                              << "/dev/sdb1"
                              << "Mountpoint"
                              << "/media/stick";
    QTest::newRow("unmounting") << Emitter([](ZJob *j) { JobPrivate::emitUnmounting(j, QStringLiteral("/media/stick")); }) << "Unmounting"
                                << "Mountpoint"
                                << "/media/stick" << QString() << QString();
}

void tst_Job::descriptions()
{
    QFETCH(Emitter, emitter);

    TestJob job;
    QSignalSpy spy(&job, &ZJob::description);
    emitter(&job);
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> arguments = spy.at(0);
    QCOMPARE(arguments.at(0).value<ZJob *>(), &job);
    QTEST(arguments.at(1).toString(), "title");
    const auto field1 = arguments.at(2).value<QPair<QString, QString>>();
    const auto field2 = arguments.at(3).value<QPair<QString, QString>>();
    QTEST(field1.first, "label1");
    QTEST(field1.second, "value1");
    QTEST(field2.first, "label2");
    QTEST(field2.second, "value2");
    QVERIFY(field1.second.size() <= 100);
}

void tst_Job::privilegeAnswerPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    QTest::newRow("change attribute") << int(OpChangeAttribute) << "Change Attribute"
                                      << "Root privileges are required to change file attributes. Do you want to continue?";
    QTest::newRow("copy") << int(OpCopyFiles) << "Copy Files" << "Root privileges are required to complete the copy operation. Do you want to continue?";
    QTest::newRow("delete") << int(OpDeleteFiles) << "Delete Files"
                            << "Root privileges are required to complete the delete operation. However, doing so may damage your system. Do you want "
                               "to continue?";
    QTest::newRow("create folder") << int(OpCreateFolder) << "Create Folder"
                                   << "Root privileges are required to create this folder. Do you want to continue?";
    QTest::newRow("move") << int(OpMoveItems) << "Move Items" << "Root privileges are required to complete the move operation. Do you want to continue?";
    QTest::newRow("rename") << int(OpRename) << "Rename" << "Root privileges are required to complete renaming. Do you want to continue?";
    QTest::newRow("symlink") << int(OpCreateSymlink) << "Create Symlink" << "Root privileges are required to create a symlink. Do you want to continue?";
    QTest::newRow("transfer") << int(OpTransferData) << "Transfer data"
                              << "Root privileges are required to complete transferring data. Do you want to continue?";
    QTest::newRow("unset") << int(OpUnset) << QString() << QString();
}

void tst_Job::privilegeAnswerPerType()
{
    QFETCH(int, type);

    TestJob job;
    job.record()->privilegeExecutionEnabled = true;
    job.record()->operationType = PrivilegeOperationType(type);

    const QByteArray payload = job.record()->privilegeOperationData();
    // The layout the worker reads: qint32 status, title, message.
    QDataStream stream(payload);
    qint32 status = 0;
    QString title;
    QString message;
    stream >> status >> title >> message;
    QCOMPARE(stream.status(), QDataStream::Ok);
    QVERIFY(stream.atEnd());
    QCOMPARE(status, qint32(OperationAllowed));
    QTEST(title, "title");
    QTEST(message, "message");
    // No test marker unless asked for.
    QCOMPARE(job.queryMetaData(QStringLiteral("TestData")), QString());

    job.addMetaData(QStringLiteral("UnitTesting"), QStringLiteral("true"));
    QCOMPARE(answerOf(job).status, OperationAllowed);
    QCOMPARE(job.queryMetaData(QStringLiteral("TestData")), QStringLiteral("PrivilegeOperationAllowed"));
}

void tst_Job::privilegeAnswerWhenDisabled()
{
    TestJob job;
    job.record()->operationType = OpDeleteFiles;
    job.addMetaData(QStringLiteral("UnitTesting"), QStringLiteral("true"));

    const WorkerProtocol::PrivilegeOperationAnswer answer = answerOf(job);
    QCOMPARE(answer.status, OperationNotAllowed);
    QCOMPARE(answer.title, QString());
    QCOMPARE(answer.text, QString());
    QVERIFY(!job.metaData().contains(QStringLiteral("TestData")));

    // Only exactly "true" turns the marker on.
    TestJob other;
    other.record()->privilegeExecutionEnabled = true;
    other.addMetaData(QStringLiteral("UnitTesting"), QStringLiteral("True"));
    QCOMPARE(answerOf(other).status, OperationAllowed);
    QVERIFY(!other.metaData().contains(QStringLiteral("TestData")));
}

void tst_Job::privilegeAnswerKeepsEarlierTexts()
{
    TestJob job;
    job.record()->privilegeExecutionEnabled = true;
    job.record()->operationType = OpRename;
    QCOMPARE(answerOf(job).title, QStringLiteral("Rename"));

    // Switching off keeps what the last answer set.
    job.record()->privilegeExecutionEnabled = false;
    WorkerProtocol::PrivilegeOperationAnswer answer = answerOf(job);
    QCOMPARE(answer.status, OperationNotAllowed);
    QCOMPARE(answer.title, QStringLiteral("Rename"));

    job.record()->privilegeExecutionEnabled = true;
    job.record()->operationType = OpUnset;
    answer = answerOf(job);
    QCOMPARE(answer.status, OperationAllowed);
    QCOMPARE(answer.text, QStringLiteral("Root privileges are required to complete renaming. Do you want to continue?"));
}

void tst_Job::privilegeAnswerFromTopJob()
{
    TestJob top;
    top.record()->privilegeExecutionEnabled = true;
    top.record()->operationType = OpCopyFiles;
    top.addMetaData(QStringLiteral("UnitTesting"), QStringLiteral("true"));

    TestJob middle;
    middle.record()->privilegeExecutionEnabled = false;
    middle.setParentJob(&top);

    TestJob bottom;
    bottom.record()->privilegeExecutionEnabled = true;
    bottom.record()->operationType = OpDeleteFiles;
    bottom.setParentJob(&middle);
    QCOMPARE(bottom.parentJob(), &middle);

    const WorkerProtocol::PrivilegeOperationAnswer answer = answerOf(bottom);
    QCOMPARE(answer.status, OperationAllowed);
    QCOMPARE(answer.title, QStringLiteral("Copy Files"));
    // The marker travels down the chain.
    QCOMPARE(top.queryMetaData(QStringLiteral("TestData")), QStringLiteral("PrivilegeOperationAllowed"));
    QCOMPARE(middle.queryMetaData(QStringLiteral("TestData")), QStringLiteral("PrivilegeOperationAllowed"));
    QCOMPARE(bottom.queryMetaData(QStringLiteral("TestData")), QStringLiteral("PrivilegeOperationAllowed"));
    // The bottom job's own settings played no part.
    QVERIFY(bottom.record()->confirmationTitle.isEmpty());

    // A parent without the marker gives an empty one.
    TestJob plainTop;
    TestJob child;
    child.record()->incomingMetaData.insert(QStringLiteral("TestData"), QStringLiteral("old"));
    child.setParentJob(&plainTop);
    QCOMPARE(answerOf(child).status, OperationNotAllowed);
    QCOMPARE(child.metaData().value(QStringLiteral("TestData"), QStringLiteral("absent")), QString());
}

void tst_Job::parentJobIsForgottenWhenDestroyed()
{
    auto *parent = new TestJob;
    parent->record()->privilegeExecutionEnabled = true;
    TestJob child;
    child.setParentJob(parent);
    delete parent;

    // A parent that has ended must not be asked.
    QVERIFY(!child.parentJob());
    QCOMPARE(answerOf(child).status, OperationNotAllowed);
}

void tst_Job::handlerFoundThroughParentJob()
{
    TestJob parent;
    auto *delegate = new ZJobUiDelegate;
    parent.setUiDelegate(delegate);
    auto *handler = new AskUser(delegate);

    TestJob child;
    QVERIFY(!findAskUserActionInterface(&child));
    child.setParentJob(&parent);
    QCOMPARE(findAskUserActionInterface(&child), handler);
}

void tst_Job::errorString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no error") << 0 << QString() << buildErrorString(0, QString());
    QTest::newRow("does not exist") << int(ERR_DOES_NOT_EXIST) << "/tmp/gone" << "The file or folder /tmp/gone does not exist.";
    QTest::newRow("no host") << int(ERR_UNKNOWN_HOST) << QString() << "No hostname specified.";
    QTest::newRow("sender defined") << int(ERR_SENDER_DEFINED) << "As the worker says" << "As the worker says";
}

void tst_Job::errorString()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    TestJob job;
    job.setError(code);
    job.setErrorText(text);
    QTEST(job.errorString(), "expected");
    QVERIFY(!job.errorString().isEmpty());
}

VESK_TEST_MAIN(tst_Job)

void tst_Job::modificationTimeText_data()
{
    QTest::addColumn<QDateTime>("time");
    const QTime clock(7, 5, 3, 250);
    QTest::newRow("local") << QDateTime(QDate(2026, 12, 27), clock, Qt::LocalTime);
    QTest::newRow("local, from seconds") << QDateTime::fromSecsSinceEpoch(1798385867);
    QTest::newRow("UTC") << QDateTime(QDate(1999, 1, 2), clock, Qt::UTC);
    QTest::newRow("offset") << QDateTime(QDate(2020, 6, 30), clock, Qt::OffsetFromUTC, -5400);
    QTest::newRow("midnight of year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::LocalTime);
    QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), clock, Qt::UTC);
    QTest::newRow("before year 1") << QDateTime(QDate(-44, 3, 15), clock, Qt::UTC);
    QTest::newRow("invalid") << QDateTime();
}

// What a worker parses back: exactly Qt's own text, or the time changes.
void tst_Job::modificationTimeText()
{
    QFETCH(QDateTime, time);
    QCOMPARE(JobPrivate::modificationTimeText(time), time.toString(Qt::ISODate));
}

#include "tst_job.moc"
