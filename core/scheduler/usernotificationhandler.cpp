/*
 * Queues the questions of workers and puts them to the user one at a time through the handler of
 * the worker's job. requestMessageBox() appends to the queue, processRequest() looks at its head,
 * and slotProcessRequest() completes that head, whether the answer came from the cache, the
 * handler or a failure, and then moves on to the next. The head stays queued while its answer is
 * awaited, and m_askedInterface tells whose answer counts.
 */
#include "usernotificationhandler_p.h"

// Above this layer: a worker handle relays questions to the handlers of its job.
#include "askuseractioninterface.h"
#include "metadata.h"
#include "simplejob.h"
#include "slave.h"
#include "slavebase.h"
#include "veskcoredebug.h"

#include <QCryptographicHash>
#include <QThreadStorage>
#include <QTimer>

#include <atomic>

namespace Vesk
{
namespace
{
ZJob *servedJob(const Slave *worker)
{
    return worker->job();
}

// Shared by the relays of all threads, hence atomic: one thread may replace the lookup while
// another reads it.
std::atomic<UserNotificationHandler::JobLookup> s_jobLookup{&servedJob};

Q_GLOBAL_STATIC(QThreadStorage<UserNotificationHandler *>, s_handlers)

// Answers are remembered only while a burst of questions is pending.
constexpr int MaxCachedAnswers = 100;
}

UserNotificationHandler *UserNotificationHandler::instance()
{
    QThreadStorage<UserNotificationHandler *> *handlers = s_handlers();
    if (!handlers->hasLocalData()) {
        handlers->setLocalData(new UserNotificationHandler);
    }
    return handlers->localData();
}

void UserNotificationHandler::setJobLookup(JobLookup lookup)
{
    s_jobLookup.store(lookup ? lookup : &servedJob);
}

int UserNotificationHandler::dialogType(int workerType)
{
    switch (workerType) {
    case SlaveBase::QuestionTwoActions:
        return AskUserActionInterface::QuestionTwoActions;
    case SlaveBase::WarningTwoActions:
        return AskUserActionInterface::WarningTwoActions;
    case SlaveBase::WarningContinueCancel:
        return AskUserActionInterface::WarningContinueCancel;
    case SlaveBase::WarningTwoActionsCancel:
        return AskUserActionInterface::WarningTwoActionsCancel;
    case SlaveBase::Information:
        return AskUserActionInterface::Information;
    case SlaveBase::SSLMessageBox:
        return AskUserActionInterface::SslInfo;
    case 7:
    case 8:
    case 9:
        // Retired worker types, still understood from older workers.
        return AskUserActionInterface::QuestionTwoActions;
    case SlaveBase::WarningContinueCancelDetailed:
        return AskUserActionInterface::WarningContinueCancel;
    }
    // processRequest() answers a question of type 0 with NoAnswer and shows no dialog.
    return 0;
}

UserNotificationHandler::UserNotificationHandler(QObject *parent)
    : QObject(parent)
    , m_cachedResults(MaxCachedAnswers)
{
}

UserNotificationHandler::~UserNotificationHandler()
{
    // Only the queue records are owned here; the workers they point to are not deleted.
    qDeleteAll(m_pendingRequests);
}

void UserNotificationHandler::requestMessageBox(SlaveInterface *asker, int type, const RequestData &data)
{
    auto *request = new Request;
    request->type = type;
    request->worker = qobject_cast<Slave *>(asker);
    request->data = data;
    m_pendingRequests.append(request);

    // Only the first question of a burst starts the processing, from the event loop, after this
    // call has returned. Later ones are reached when slotProcessRequest() finishes the one before.
    if (m_pendingRequests.count() == 1) {
        QTimer::singleShot(0, this, &UserNotificationHandler::processRequest);
    }
}

int UserNotificationHandler::pendingRequestCount() const
{
    return m_pendingRequests.count();
}

QString UserNotificationHandler::makeKey(const Request &request)
{
    const Slave *worker = request.worker.data();
    if (!worker) {
        return QString();
    }
    // Port and type each go in as one character with that code, not as digits: port 80 adds "P".
    QString key = worker->protocol() + worker->host() + QChar(worker->port()) + QLatin1Char('-') + QChar(request.type);
    if (request.type == SlaveBase::SSLMessageBox) {
        // An answer about one certificate says nothing about another one
        // that a second server of the same name may present.
        const QString chain = request.data.value(MSG_META_DATA).toMap().value(QStringLiteral("ssl_peer_chain")).toString();
        // Without a chain there is nothing to tell certificates apart, so the empty key keeps the
        // answer out of the cache and the question is asked each time.
        if (chain.isEmpty()) {
            return QString();
        }
        key += QLatin1Char('-') + QString::fromLatin1(QCryptographicHash::hash(chain.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return key;
}

void UserNotificationHandler::processRequest()
{
    if (m_pendingRequests.isEmpty()) {
        return;
    }

    Request *request = m_pendingRequests.first();
    Slave *worker = request->worker.data();
    if (!worker) {
        qCWarning(VESK_CORE_LOG) << "Cannot prompt user because the requesting Vesk worker died!";
        // The key is still empty here, so this NoAnswer is not cached; the request is dropped and
        // the queue moves on.
        slotProcessRequest(NoAnswer);
        return;
    }

    request->key = makeKey(*request);
    if (!request->key.isEmpty()) {
        if (const int *cached = m_cachedResults.object(request->key)) {
            // Passed by value, because slotProcessRequest() inserts under the same key again,
            // which deletes the int that cached points to.
            slotProcessRequest(*cached);
            return;
        }
    }

    const int type = dialogType(request->type);
    ZJob *job = s_jobLookup.load()(worker);
    AskUserActionInterface *askUser = (type && job) ? findAskUserActionInterface(job) : nullptr;
    if (!askUser) {
        // The key is already set, so equal questions waiting in the queue get NoAnswer from the
        // cache as well.
        slotProcessRequest(NoAnswer);
        return;
    }

    // One handler may be asked many questions. With a second connection each answer would arrive
    // twice, and the repeat could be taken for the answer to the next question.
    connect(askUser, &AskUserActionInterface::messageBoxResult, this, &UserNotificationHandler::slotMessageBoxResult, Qt::UniqueConnection);
    // A handler that goes away with its job would otherwise leave the
    // worker, and every question queued behind it, waiting for good.
    connect(askUser, &QObject::destroyed, this, &UserNotificationHandler::slotAskUserDestroyed, Qt::UniqueConnection);
    // Set before the handler is called, since slotMessageBoxResult() would ignore an answer
    // emitted from within that call.
    m_askedInterface = askUser;

    const QVariantMap sslVariants = request->data.value(MSG_META_DATA).toMap();
    MetaData sslMetaData;
    for (auto it = sslVariants.cbegin(); it != sslVariants.cend(); ++it) {
        sslMetaData.insert(it.key(), it.value().toString());
    }
    const RequestData &data = request->data;
    // A handler that answers at once has the request deleted before this returns, so neither
    // request nor data may be used afterwards.
    askUser->requestUserMessageBox(static_cast<AskUserActionInterface::MessageDialogType>(type),
                                   data.value(MSG_TEXT).toString(),
                                   data.value(MSG_TITLE).toString(),
                                   data.value(MSG_PRIMARYACTION_TEXT).toString(),
                                   data.value(MSG_SECONDARYACTION_TEXT).toString(),
                                   data.value(MSG_PRIMARYACTION_ICON).toString(),
                                   data.value(MSG_SECONDARYACTION_ICON).toString(),
                                   data.value(MSG_DONT_ASK_AGAIN).toString(),
                                   data.value(MSG_DETAILS).toString(),
                                   sslMetaData,
                                   nullptr);
}

void UserNotificationHandler::slotMessageBoxResult(int result)
{
    // The handler may answer questions that other code asked it.
    if (!m_askedInterface || sender() != m_askedInterface) {
        return;
    }
    slotProcessRequest(result);
}

void UserNotificationHandler::slotAskUserDestroyed(QObject *object)
{
    // The object is already being destroyed, so its address is compared and nothing is called on
    // it.
    if (object == m_askedInterface) {
        slotProcessRequest(NoAnswer);
    }
}

void UserNotificationHandler::slotProcessRequest(int result)
{
    // Cleared first, so that a repeated result or the handler's destruction cannot complete
    // another question before one is put to a handler again.
    m_askedInterface = nullptr;
    if (m_pendingRequests.isEmpty()) {
        return;
    }
    Request *request = m_pendingRequests.takeFirst();
    if (!request->key.isEmpty()) {
        m_cachedResults.insert(request->key, new int(result));
    }
    if (Slave *worker = request->worker.data()) {
        worker->sendMessageBoxAnswer(result);
    }
    delete request;

    // Answers live only as long as the queue. Of three equal questions with a key, the first is
    // asked and answered with, say, 1; the other two find that 1 in the cache, through nested
    // calls of processRequest(), and the last one empties the cache. The same question asked later
    // reaches the user again.
    if (m_pendingRequests.isEmpty()) {
        m_cachedResults.clear();
    } else {
        processRequest();
    }
}
}
