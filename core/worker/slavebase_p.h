#ifndef VESK_SLAVEBASE_P_H
#define VESK_SLAVEBASE_P_H

#include "connection_p.h"
#include "global.h"
#include "metadata.h"
#include "udsentry.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <atomic>

class ZConfig;
class ZConfigGroup;
class ZRemoteEncoding;

namespace Vesk
{
class SlaveBase;

class SlaveBasePrivate
{
public:
    explicit SlaveBasePrivate(SlaveBase *owner);
    ~SlaveBasePrivate();

    /** Where the current command stands: which outcome, if any, went out. */
    enum CommandState {
        Idle = 0,
        InsideMethod = 1,
        InsideTimeoutSpecial = 2,
        FinishedCalled = 3,
        ErrorCalled = 4,
    };

    /** Commands that a worker carries out while it waits for an answer. */
    static bool isSubCommand(int cmd);

    /** Configuration map and incoming metadata changed: the merged map and the config() group are rebuilt on demand. */
    void rebuildConfig();
    /** The configuration map with the incoming metadata over it. */
    const QMap<QString, QVariant> &currentMapConfig();
    /** After an operation that must end with an outcome. */
    void verifyState(const char *cmdName);
    /** After an operation that must not send one. */
    void verifyErrorFinishedNotCalled(const char *cmdName);
    /** Reads one message, blocking without limit; -1 when the link is lost. */
    int readMessage(int *cmd, QByteArray &data);
    /** Answers a command whose payload does not parse. */
    void rejectMalformed(int cmd, bool expectsOutcome);
    /**
     * Writes one message; a failed write ends the worker. With @p withNext
     * the message may wait for the next one (see Connection::sendWithNext()).
     */
    void send(int cmd, const QByteArray &arr, bool withNext);
    /**
     * Sends up to @p maxLength bytes of the file @p fd as one message (see
     * Connection::sendFileFrame()); a broken link ends the worker. Only a
     * worker process, which survives SIGPIPE, sends this way.
     */
    ConnectionBackend::FileFrame sendFileFrame(int cmd, int fd, int maxLength, int *length);
    /** The common end of finished() and error(). */
    void resetAfterOutcome();

    SlaveBase *const q;

    UDSEntryList pendingListEntries;
    QElapsedTimer m_timeSinceLastBatch;
    Connection appConnection;
    QString poolSocket;
    bool isConnectedToApp = false;
    QString slaveid;

    bool needSendCanResume = false;
    // Set by batchSizeReports() until the outcome.
    bool batchSizeReports = false;
    bool onHold = false;
    bool inOpenLoop = false;
    std::atomic<bool> wasKilled{false};
    std::atomic<bool> exit_loop{false};
    std::atomic<bool> runInThread{false};

    MetaData configData;
    ZConfig *config = nullptr;
    ZConfigGroup *configGroup = nullptr;
    QMap<QString, QVariant> mapConfig;
    bool mapConfigStale = false;
    QUrl onHoldUrl;

    QElapsedTimer lastTimeout;
    QElapsedTimer nextTimeout;
    qint64 nextTimeoutMsecs = 0;
    filesize_t totalSize = 0;
    ZRemoteEncoding *remotefile = nullptr;

    CommandState m_state = Idle;
    bool m_finalityCommand = true;
    QByteArray timeoutData;

    bool m_rootEntryListed = false;
    bool m_confirmationAsked = false;
    QSet<QString> m_tempAuths;
    QString m_warningTitle;
    QString m_warningMessage;
    int m_privilegeOperationStatus = OperationNotAllowed;

    // VESKSLAVE_ENABLE_TESTMODE was set when the worker was built: only
    // then may a job's metadata stand in for the user's confirmation.
    bool testMode = false;
};
}

#endif
