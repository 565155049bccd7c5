#ifndef SLAVETESTUTILS_H
#define SLAVETESTUTILS_H

#include "askuseractioninterface.h"
#include "connection_p.h"
#include "metadata.h"
#include "silentaskuser.h"
#include "slave.h"
#include "slave_p.h"
#include "zjob.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <functional>

/**
 * Fixtures for the suites of the application side of the worker
 * protocol: a worker handle that shows its insides, the worker end of its
 * link driven by hand, a job with an ask-user handler that records the
 * questions, and the test worker plug-ins.
 */
namespace SlaveTest
{
/** A plug-in folder of the suites: "threads" (a worker factory) or "plain" (none). */
QString pluginFolder(const QString &which);

/** Registers the metatypes that signal spies of the handle need. */
void registerMetaTypes();

/** A worker handle whose record and protected operations the suites reach. */
class TestSlave : public Vesk::Slave
{
    Q_OBJECT

public:
    explicit TestSlave(const QString &protocol, QObject *parent = nullptr)
        : Vesk::Slave(protocol, parent)
    {
    }

    Vesk::SlavePrivate *record() const
    {
        return static_cast<Vesk::SlavePrivate *>(d_ptr.get());
    }
    /** The address the handle listens on, until its worker has connected. */
    QUrl address() const;

    using Vesk::Slave::calcSpeed;
    using Vesk::Slave::dispatch;
};

/**
 * The worker end of one handle's link, run by hand on the test's thread:
 * sends replies and keeps what the handle sends.
 */
class FakeWorker : public QObject
{
    Q_OBJECT

public:
    FakeWorker();

    /** Connects to the handle's address and waits until the handle took the link. */
    bool connectTo(TestSlave *slave);
    /** Sends one reply. */
    void reply(int cmd, const QByteArray &payload = QByteArray());
    /** Closes the link from the worker's side. */
    void close();
    bool isConnected() const;

    /** What the handle sent, in order. */
    QList<Vesk::Task> received() const
    {
        return m_received;
    }
    QList<int> receivedCodes() const;
    void clearReceived()
    {
        m_received.clear();
    }

private:
    Vesk::Connection m_link;
    QList<Vesk::Task> m_received;
};

/** One message box that reached the ask-user handler. */
struct AskedMessageBox {
    int type = 0;
    QString text;
    QString title;
    QString primaryText;
    QString secondaryText;
    QString primaryIcon;
    QString secondaryIcon;
    QString dontAskAgainName;
    QString details;
    Vesk::MetaData sslMetaData;
    QThread *thread = nullptr;
};

/** Records the message boxes it is asked; the suite answers them with answer(). */
class RecordingAskUser : public VeskTest::SilentAskUser
{
    Q_OBJECT

public:
    using SilentAskUser::SilentAskUser;

    void requestUserMessageBox(MessageDialogType type,
                               const QString &text,
                               const QString &caption,
                               const QString &primaryActionText,
                               const QString &secondaryActionText,
                               const QString &primaryActionIcon,
                               const QString &secondaryActionIcon,
                               const QString &rememberAnswerKey,
                               const QString &details,
                               const Vesk::MetaData &sslDetails,
                               QWidget *parent) override;

    /** Answers the question shown now. */
    void answer(int result)
    {
        Q_EMIT messageBoxResult(result);
    }

    QList<AskedMessageBox> asked;
};

/** A job that does nothing; it carries a UI delegate for the questions of its worker. */
class TestJob : public ZJob
{
    Q_OBJECT

public:
    using ZJob::ZJob;
    void start() override
    {
    }
};

/**
 * A job with a UI delegate whose direct child is a RecordingAskUser, made
 * the job through which @p slave asks its questions.
 */
RecordingAskUser *giveJobWithAskUser(Vesk::Slave *slave, TestJob **job = nullptr);
/** Makes @p job the job of @p slave for its questions (null: none). */
void setQuestionJob(Vesk::Slave *slave, ZJob *job);

/**
 * Runs @p work and fails the process if it does not return within
 * @p seconds: for teardown that must end, where a hang would otherwise
 * stall the suite until its time-out.
 */
void runBounded(const char *what, int seconds, const std::function<void()> &work);

/** Processes whose parent is this process and which are zombies. */
QList<qint64> zombieChildren();
/** Whether @p pid has ended: gone, or a zombie that is not this process's child. */
bool processEnded(qint64 pid);
}

#endif
