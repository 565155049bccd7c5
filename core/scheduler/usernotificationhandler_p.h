#ifndef VESK_USERNOTIFICATIONHANDLER_P_H
#define VESK_USERNOTIFICATIONHANDLER_P_H

#include "veskcore_export.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class ZJob;

namespace Vesk
{
class Slave;
class SlaveInterface;

/**
 * Relays the message boxes that workers ask for to the ask-user handler
 * of the job each worker serves, one question at a time, and sends the
 * answers back.
 *
 * Each thread that runs worker handles has its own relay, so that a
 * question is asked, and its answer sent, on the thread that owns the
 * asking handle. While questions are pending, answers are remembered per
 * protocol, host, port and type (and, for certificate questions, per
 * certificate), so that a burst of equal questions is asked once.
 */
class VESKCORE_TESTS_EXPORT UserNotificationHandler : public QObject
{
    Q_OBJECT

public:
    /** Keys of the request data. */
    enum MessageBoxDataType {
        MSG_TEXT = 0,
        MSG_TITLE,
        MSG_PRIMARYACTION_TEXT,
        MSG_SECONDARYACTION_TEXT,
        MSG_PRIMARYACTION_ICON,
        MSG_SECONDARYACTION_ICON,
        MSG_DONT_ASK_AGAIN,
        MSG_DETAILS,
        MSG_META_DATA,
    };
    typedef QHash<int, QVariant> RequestData;

    /** The answer given when nobody can be asked. */
    static constexpr int NoAnswer = -1;

    /** The relay of the calling thread, created on first use, destroyed with the thread. */
    static UserNotificationHandler *instance();

    /**
     * Finds the job through which a worker handle's questions are asked;
     * by default the job the handle serves (Slave::job()). Tests install
     * their own; null restores the default.
     */
    using JobLookup = ZJob *(*)(const Slave *worker);
    static void setJobLookup(JobLookup lookup);

    /**
     * The dialog type (AskUserActionInterface::MessageDialogType) for a
     * worker's message-box type (SlaveBase::MessageBoxType); 0 for a type
     * that no worker may send.
     */
    static int dialogType(int workerType);

    explicit UserNotificationHandler(QObject *parent = nullptr);
    ~UserNotificationHandler() override;

    /** Queues the question of @p asker, whose channel is already suspended. */
    void requestMessageBox(SlaveInterface *asker, int type, const RequestData &data);

    /** Questions not answered yet, the one being asked included. */
    int pendingRequestCount() const;

private Q_SLOTS:
    void processRequest();
    void slotProcessRequest(int result);
    void slotMessageBoxResult(int result);
    void slotAskUserDestroyed(QObject *object);

private:
    struct Request {
        int type = 0;
        QPointer<Slave> worker;
        RequestData data;
        QString key;
    };

    static QString makeKey(const Request &request);

    QCache<QString, int> m_cachedResults;
    QList<Request *> m_pendingRequests;
    // The handler asked the first pending question, while its answer is awaited.
    QObject *m_askedInterface = nullptr;
};
}

#endif
