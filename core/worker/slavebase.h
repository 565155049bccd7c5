#ifndef VESK_SLAVEBASE_H
#define VESK_SLAVEBASE_H

#include "global.h"
#include "metadata.h"
#include "udsentry.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

class QDateTime;
class QHostInfo;
class ZConfigGroup;
class ZRemoteEncoding;

namespace Vesk
{
class AuthInfo;
class SlaveBasePrivate;

/**
 * The text of the error that a worker sends for an operation it does not
 * implement: @p command is the command code of the operation (87 for the
 * link destination, 95 for free space, 96 for truncation).
 */
VESKCORE_EXPORT QString unsupportedActionErrorString(const QString &protocol, int command);

/**
 * The base of every protocol worker.
 *
 * A worker runs in a process of its own (started by the worker launcher)
 * or on a thread of the application. The base connects to the
 * application's socket, runs the dispatch loop that turns each command
 * into a call of one of the virtual operations, and offers the answer
 * functions through which an operation reports data, entries, progress
 * and its outcome.
 *
 * Every operation that the application starts as a job must end with
 * exactly one call of finished() or error(). The base logs a second
 * outcome and does not send it; an operation that returns without one
 * gets finished() sent on its behalf, with a complaint in the log.
 *
 * Operations the protocol does not override answer with error
 * ERR_UNSUPPORTED_ACTION. Long operations should look at wasKilled() now
 * and then: the application may ask the worker to stop.
 *
 * Newer workers should derive from WorkerBase, whose operations return
 * their outcome instead.
 */
class VESKCORE_EXPORT SlaveBase
{
public:
    /**
     * Connects to the application at @p app_socket (a "local:" URL).
     * @p pool_socket is where an idle worker goes when the application
     * lets it go; empty for a worker that ends then.
     *
     * A worker constructed on a thread other than the application
     * object's (or without an application object) runs in thread mode
     * from the start: if this first connection fails, only its dispatch
     * loop ends (it returns at once), never the application. A worker
     * process exits with status 255. Only a worker process installs the
     * signal handlers (interrupt, quit and terminate set the kill flag).
     */
    SlaveBase(const QByteArray &protocol, const QByteArray &pool_socket, const QByteArray &app_socket);
    virtual ~SlaveBase();

    /**
     * Ends the worker: the dispatch loop leaves before the next command.
     * A worker process exits at once with status 255; a worker in a
     * thread is marked killed and returns.
     */
    void exit();

    /** Serves commands until the worker is told to exit or its link ends. */
    void dispatchLoop();

    // Answers. Codes and payloads are those of the worker protocol.

    /** Sends a chunk of the data that get() or read() produces. */
    void data(const QByteArray &data);
    /** Asks the application for the next chunk of data to write; collect it with readData(). */
    void dataReq();
    /** Reports that open() succeeded; the worker takes open-file commands until the next outcome. */
    void opened();
    /** Ends the current command with a failure; see ErrorCode for the codes. */
    void error(int errorCode, const QString &text);
    /** Reports that openConnection() succeeded. */
    void connected();
    /** Ends the current command successfully. */
    void finished();
    /** Asks the application for the data of the sub-URL. */
    void needSubUrlData();
    /** Answers a status request with the host the worker is connected to. */
    void slaveStatus(const QString &host, bool connected);
    /** The same as slaveStatus(). */
    void workerStatus(const QString &host, bool connected)
    {
        slaveStatus(host, connected);
    }
    /** Sends the entry that stat() found. */
    void statEntry(const UDSEntry &entry);
    /** Sends the given entries at once, in one message. */
    void listEntries(const UDSEntryList &entries);
    /**
     * Offers to resume at @p offset; true when the application agrees.
     * Offset 0 is only announced and returns true at once.
     */
    bool canResume(filesize_t offset);
    /** Tells the application that the worker resumes without asking. */
    void canResume();
    void totalSize(filesize_t bytes);
    /** Reports progress; throttled to one message every 100 ms except for the final size. */
    void processedSize(filesize_t bytes);
    /**
     * For the rest of the current command, its size reports (totalSize(),
     * processedSize()) wait for the next other message or wait of the
     * worker, the outcome at the latest, and go to the application in one
     * write with it. For commands too short for their reports to be worth
     * a wake-up of the application each; ends with the outcome.
     */
    void batchSizeReports();
    void position(filesize_t position);
    void written(filesize_t bytes);
    void truncated(filesize_t length);
    /** Does nothing; the application computes percentages itself. */
    void processedPercent(float percent);
    void speed(unsigned long bytesPerSecond);
    void redirection(const QUrl &url);
    /** Tells the application that the data that follows is an error page of the server. */
    void errorPage();
    /**
     * Announces the MIME type of the data and waits until the application
     * has taken it in (it may put the worker on hold meanwhile).
     */
    void mimeType(const QString &type);
    void warning(const QString &message);
    void infoMessage(const QString &message);

    /** The kinds of message boxes, as the application shows them. */
    enum MessageBoxType {
        QuestionTwoActions = 1,
        WarningTwoActions = 2,
        WarningContinueCancel = 3,
        WarningTwoActionsCancel = 4,
        Information = 5,
        SSLMessageBox = 6,
        /** A continue/cancel warning with the metadata "privilege_conf_details" as its details. */
        WarningContinueCancelDetailed = 10,
    };

    /**
     * Asks the user through the application and blocks until the answer
     * comes: the button code, or 0 when the link was lost.
     */
    int messageBox(MessageBoxType type,
                   const QString &text,
                   const QString &title = QString(),
                   const QString &primaryActionText = QString(),
                   const QString &secondaryActionText = QString());
    /**
     * As above, with the name under which the application may remember
     * the answer ("don't ask again").
     */
    int messageBox(const QString &text,
                   MessageBoxType type,
                   const QString &title,
                   const QString &primaryActionText,
                   const QString &secondaryActionText,
                   const QString &dontAskAgainName);

    // Metadata and configuration.

    /** Sets an outgoing metadata entry; it goes out with the next data, outcome or sendMetaData(). */
    void setMetaData(const QString &key, const QString &value);
    /** Whether the current command's metadata or the configuration has @p key. */
    bool hasMetaData(const QString &key) const;
    /** The value of @p key in the current command's metadata, else in the configuration, else a null string. */
    QString metaData(const QString &key) const;
    /** The metadata that came with the current command (without the configuration). */
    MetaData allMetaData() const;
    /** The configuration merged with the current command's metadata. */
    QMap<QString, QVariant> mapConfig() const;
    bool configValue(const QString &key, bool defaultValue) const;
    int configValue(const QString &key, int defaultValue) const;
    QString configValue(const QString &key, const QString &defaultValue = QString()) const;
    /** The merged configuration as a configuration group kept in memory. */
    ZConfigGroup *config();
    /** Sends the outgoing metadata now and clears it. */
    void sendMetaData();
    /** Sends the outgoing metadata now and keeps it for the next message. */
    void sendAndKeepMetaData();
    /** The encoding of remote file names, from the "Charset" setting. */
    ZRemoteEncoding *remoteEncoding();

    // The operations. Protocols override those they support.

    /** Called before the operations that need a host; must not send an outcome. */
    virtual void setHost(const QString &host, quint16 port, const QString &user, const QString &pass);
    /** Must not send an outcome. */
    virtual void setSubUrl(const QUrl &url);
    /** Connects to the host set by setHost(); answer connected() or error(). */
    virtual void openConnection();
    /** Must not send an outcome. */
    virtual void closeConnection();
    virtual void get(const QUrl &url);
    virtual void open(const QUrl &url, QIODevice::OpenMode mode);
    virtual void read(filesize_t size);
    virtual void write(const QByteArray &data);
    virtual void seek(filesize_t offset);
    virtual void close();
    virtual void put(const QUrl &url, int permissions, JobFlags flags);
    virtual void stat(const QUrl &url);
    /** Finds the MIME type with mimeType(); the default runs get(), which should announce it. */
    virtual void mimetype(const QUrl &url);
    virtual void listDir(const QUrl &url);
    virtual void mkdir(const QUrl &url, int permissions);
    virtual void rename(const QUrl &src, const QUrl &dest, JobFlags flags);
    virtual void symlink(const QString &target, const QUrl &dest, JobFlags flags);
    virtual void chmod(const QUrl &url, int permissions);
    virtual void chown(const QUrl &url, const QString &owner, const QString &group);
    virtual void setModificationTime(const QUrl &url, const QDateTime &mtime);
    virtual void copy(const QUrl &src, const QUrl &dest, int permissions, JobFlags flags);
    virtual void del(const QUrl &url, bool isfile);
    /** No command reaches this; kept for protocols that call it themselves. */
    virtual void setLinkDest(const QUrl &url, const QString &target);
    virtual void special(const QByteArray &data);
    virtual void multiGet(const QByteArray &data);
    /** Answers a status request; the default reports no host. */
    virtual void slave_status();
    /** The configuration changed; the default drops the cached remote encoding. */
    virtual void reparseConfiguration();

    /** Seconds to wait for a connection ("ConnectTimeout", 20 by default). */
    int connectTimeout();
    /** Seconds to wait for a proxy connection ("ProxyConnectTimeout", 10 by default). */
    int proxyConnectTimeout();
    /** Seconds to wait for a server's first response ("ResponseTimeout", 600 by default). */
    int responseTimeout();
    /** Seconds to wait for more data ("ReadTimeout", 15 by default). */
    int readTimeout();

    /**
     * Runs special(@p data) after @p timeout seconds (0: one second; a
     * negative value cancels it), between commands. Its outcome is not
     * sent to the application.
     */
    void setTimeoutSpecialCommand(int timeout, const QByteArray &data = QByteArray());

    /** Handles one command; protocols may override it to take commands of their own. */
    virtual void dispatch(int command, const QByteArray &data);
    /** Handles one command while a file is open. */
    virtual void dispatchOpenCommand(int command, const QByteArray &data);

    /**
     * Waits for the next chunk of data after dataReq(): its size (0 at
     * the end of the data), or -1 when the wait failed.
     */
    int readData(QByteArray &buffer);
    /**
     * Blocks until the application sends @p expected1 or @p expected2,
     * carrying out management commands meanwhile. Returns the payload
     * size, or -1 when the link is lost or the application sends a
     * command that does not belong into the wait.
     */
    int waitForAnswer(int expected1, int expected2, QByteArray &data, int *pCmd = nullptr);

    /** Adds an entry to the listing; entries go out in batches of 200 or every 300 ms. */
    void listEntry(const UDSEntry &entry);
    /** Older form: @p ready true only flushes the pending batch and does not add the entry. */
    void listEntry(const UDSEntry &entry, bool ready);

    /** Connects to the application at @p path, a "local:" URL. */
    void connectSlave(const QString &path);
    void disconnectSlave();
    /** The same as connectSlave(). */
    void connectWorker(const QString &path)
    {
        connectSlave(path);
    }
    /** The same as disconnectSlave(). */
    void disconnectWorker()
    {
        disconnectSlave();
    }

    /**
     * Asks the user for credentials: 0 when new ones were given, else an
     * error code. There is no password dialog in this system: returns
     * ERR_PASSWORD_SERVER and leaves @p info unchanged.
     */
    int openPasswordDialogV2(AuthInfo &info, const QString &errorMsg = QString());
    /** Whether openPasswordDialogV2() got new credentials: false here, @p info stays unchanged. */
    bool openPasswordDialog(AuthInfo &info, const QString &errorMsg = QString());
    /** There is no credentials cache: returns false. */
    bool checkCachedAuthentication(AuthInfo &info);
    /** There is no credentials cache: returns true. */
    bool cacheAuthentication(const AuthInfo &info);

    /** Whether the application or a signal asked the worker to stop. */
    bool wasKilled() const;
    void setKillFlag();
    /** Set by the thread that hosts the worker: failures then end the loop, not the process. */
    void setRunInThread(bool b);

    /** Asks the application to resolve @p host; collect the answer with waitForHostInfo(). */
    void lookupHost(const QString &host);
    /** Waits for the answer to lookupHost(): the payload size, or -1 (the info then says "Unknown Error"). */
    int waitForHostInfo(QHostInfo &info);

    /** Asks the application for network access to @p host. */
    bool requestNetwork(const QString &host = QString());
    /** Tells the application that network access to @p host is no longer needed. */
    void dropNetwork(const QString &host = QString());

    /**
     * Asks the application whether the operation described by
     * @p operationDetails may run with elevated privileges; the user is
     * asked at most once per command.
     */
    PrivilegeOperationStatus requestPrivilegeOperation(const QString &operationDetails);
    /** Without details nothing is asked: OperationNotAllowed. */
    PrivilegeOperationStatus requestPrivilegeOperation();
    /** Notes an authorization action the worker holds; status answers report whether there are any. */
    void addTemporaryAuthorization(const QString &action);

protected:
    /** The protocol name. */
    QByteArray mProtocol;
    /** Metadata to send to the application. */
    MetaData mOutgoingMetaData;
    /** Metadata the application sent for the current command. */
    MetaData mIncomingMetaData;

    enum VirtualFunctionId {
        /** The worker has been handed to an application (data: null). */
        AppConnectionMade = 0,
        /** Free space of a file system (data: the QUrl). */
        GetFileSystemFreeSpace = 1,
        /** Truncation of the open file (data: the filesize_t length). */
        Truncate = 2,
    };
    virtual void virtual_hook(int id, void *data);

    /** Writes one message to the application; a failed write ends the worker. */
    void send(int cmd, const QByteArray &arr = QByteArray());

private:
    Q_DISABLE_COPY(SlaveBase)
    friend class SlaveBasePrivate;
    friend class WorkerSlaveBaseBridge;
    SlaveBasePrivate *const d;
};
}

#endif
