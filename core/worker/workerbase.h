#ifndef VESK_WORKERBASE_H
#define VESK_WORKERBASE_H

#include "global.h"
#include "metadata.h"
#include "udsentry.h"
#include "veskcore_export.h"
#include "workerresult.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QDateTime;
class QHostInfo;
class ZConfigGroup;
class ZRemoteEncoding;

namespace Vesk
{
class AuthInfo;
class SlaveBase;
class WorkerBasePrivate;

/**
 * The base of protocol workers whose operations return their outcome.
 *
 * Each operation returns a WorkerResult; the base sends the message that
 * ends the command from it (finished, opened, connected or error). There
 * is no finished() or error() to call, so a command cannot end twice or
 * not at all. Operations the protocol does not override fail with
 * ERR_UNSUPPORTED_ACTION.
 *
 * Everything else (answers, metadata, the waits for the application)
 * behaves exactly as in SlaveBase, on which this class runs.
 */
class VESKCORE_EXPORT WorkerBase
{
public:
    /** As SlaveBase::SlaveBase(): connects to the application at @p appSocket. */
    WorkerBase(const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket);
    virtual ~WorkerBase();

    /** Ends the worker; see SlaveBase::exit(). */
    void exit();
    /** Serves commands until the worker is told to exit or its link ends. */
    void dispatchLoop();
    void connectWorker(const QString &address);
    void disconnectWorker();

    // Answers, as in SlaveBase.

    void data(const QByteArray &data);
    void dataReq();
    void needSubUrlData();
    void workerStatus(const QString &host, bool connected);
    void canResume();
    bool canResume(filesize_t offset);
    void totalSize(filesize_t bytes);
    void processedSize(filesize_t bytes);
    /** As SlaveBase::batchSizeReports(). */
    void batchSizeReports();
    void position(filesize_t position);
    void written(filesize_t bytes);
    void truncated(filesize_t length);
    void speed(unsigned long bytesPerSecond);
    void redirection(const QUrl &url);
    void errorPage();
    void mimeType(const QString &type);
    void warning(const QString &message);
    void infoMessage(const QString &message);
    void statEntry(const UDSEntry &entry);
    void listEntry(const UDSEntry &entry);
    void listEntries(const UDSEntryList &entries);

    /** The same values as SlaveBase::MessageBoxType. */
    enum MessageBoxType {
        QuestionTwoActions = 1,
        WarningTwoActions = 2,
        WarningContinueCancel = 3,
        WarningTwoActionsCancel = 4,
        Information = 5,
        SSLMessageBox = 6,
        WarningContinueCancelDetailed = 10,
    };

    int messageBox(MessageBoxType type,
                   const QString &text,
                   const QString &title = QString(),
                   const QString &primaryActionText = QString(),
                   const QString &secondaryActionText = QString());
    int messageBox(const QString &text,
                   MessageBoxType type,
                   const QString &title,
                   const QString &primaryActionText,
                   const QString &secondaryActionText,
                   const QString &dontAskAgainName);

    // Metadata and configuration, as in SlaveBase.

    void setMetaData(const QString &key, const QString &value);
    bool hasMetaData(const QString &key) const;
    QString metaData(const QString &key) const;
    MetaData allMetaData() const;
    QMap<QString, QVariant> mapConfig() const;
    bool configValue(const QString &key, bool defaultValue) const;
    int configValue(const QString &key, int defaultValue) const;
    QString configValue(const QString &key, const QString &defaultValue = QString()) const;
    ZConfigGroup *config();
    void sendMetaData();
    void sendAndKeepMetaData();
    ZRemoteEncoding *remoteEncoding();
    /** Replaces the current command's metadata, as if the application had sent it. */
    void setIncomingMetaData(const MetaData &metaData);

    // The operations. Protocols override those they support.

    /** The worker has been handed to an application. */
    virtual void appConnectionMade();
    virtual void setHost(const QString &host, quint16 port, const QString &user, const QString &pass);
    /** Success sends connected(). */
    virtual WorkerResult openConnection();
    virtual void closeConnection();
    virtual WorkerResult get(const QUrl &url);
    /** Success sends opened(): the worker then takes read, write, seek, truncate and close. */
    virtual WorkerResult open(const QUrl &url, QIODevice::OpenMode mode);
    /** Success sends nothing more: send the bytes with data(). */
    virtual WorkerResult read(filesize_t size);
    /** Success sends nothing more: report with written(). */
    virtual WorkerResult write(const QByteArray &data);
    /** Success sends nothing more: report with position(). */
    virtual WorkerResult seek(filesize_t offset);
    /** Success sends nothing more: report with truncated(). */
    virtual WorkerResult truncate(filesize_t size);
    /** Success ends open-file mode with finished(). */
    virtual WorkerResult close();
    virtual WorkerResult put(const QUrl &url, int permissions, JobFlags flags);
    virtual WorkerResult stat(const QUrl &url);
    /** The default returns the result of get(). */
    virtual WorkerResult mimetype(const QUrl &url);
    virtual WorkerResult listDir(const QUrl &url);
    virtual WorkerResult mkdir(const QUrl &url, int permissions);
    virtual WorkerResult rename(const QUrl &src, const QUrl &dest, JobFlags flags);
    virtual WorkerResult symlink(const QString &target, const QUrl &dest, JobFlags flags);
    virtual WorkerResult chmod(const QUrl &url, int permissions);
    virtual WorkerResult chown(const QUrl &url, const QString &owner, const QString &group);
    virtual WorkerResult setModificationTime(const QUrl &url, const QDateTime &mtime);
    virtual WorkerResult copy(const QUrl &src, const QUrl &dest, int permissions, JobFlags flags);
    virtual WorkerResult del(const QUrl &url, bool isfile);
    virtual WorkerResult special(const QByteArray &data);
    virtual WorkerResult multiGet(const QByteArray &data);
    /** Reports the sizes as the metadata "total" and "available". */
    virtual WorkerResult fileSystemFreeSpace(const QUrl &url);
    /** The default reports no host. */
    virtual void worker_status();
    virtual void reparseConfiguration();

    int connectTimeout();
    int proxyConnectTimeout();
    int responseTimeout();
    int readTimeout();

    void setTimeoutSpecialCommand(int timeout, const QByteArray &data = QByteArray());

    int readData(QByteArray &buffer);
    int waitForAnswer(int expected1, int expected2, QByteArray &data, int *pCmd = nullptr);

    /**
     * Asks the user for credentials: 0 when new ones were given, else an
     * error code. There is no password dialog in this system: returns
     * ERR_PASSWORD_SERVER and leaves @p info unchanged.
     */
    int openPasswordDialog(AuthInfo &info, const QString &errorMsg = QString());
    bool checkCachedAuthentication(AuthInfo &info);
    bool cacheAuthentication(const AuthInfo &info);

    bool wasKilled() const;

    void lookupHost(const QString &host);
    int waitForHostInfo(QHostInfo &info);

    PrivilegeOperationStatus requestPrivilegeOperation(const QString &operationDetails);
    void addTemporaryAuthorization(const QString &action);

private:
    Q_DISABLE_COPY(WorkerBase)
    // Hosts that run the loop themselves need the SlaveBase underneath.
    friend class WorkerThread;
    friend class WorkerBasePrivate;
    SlaveBase *slaveBase() const;

    std::unique_ptr<WorkerBasePrivate> d;
};
}

#endif
