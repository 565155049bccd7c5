/*
 * Turns a worker whose operations return a WorkerResult into the SlaveBase interface, where an
 * operation reports its outcome by calling finished(), error(), connected() or opened(). Commands
 * come in through the bridge's overrides, which call the WorkerBase method and translate the
 * returned result into the matching call. In the other direction, the helpers a worker calls while
 * it runs, such as data() or metaData(), pass through the private object to the same bridge, so
 * both sides share one SlaveBase state. Operations that a worker does not override return a
 * failure by default, and the bridge then sends it as an error.
 */
#include "workerbase.h"
#include "workerbase_p.h"
#include "slavebase_p.h"

#include "commands.h"
#include "workerprotocol_p.h"

#include <QDateTime>

using namespace Vesk;

// The bridge

WorkerSlaveBaseBridge::WorkerSlaveBaseBridge(WorkerBase *base, const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket)
    : SlaveBase(protocol, poolSocket, appSocket)
    , m_base(base)
{
}

// Sends the one outcome of a command that is complete when the worker's method returns. A worker
// must therefore leave finished() and error() to the bridge, or the command would end twice.
void WorkerSlaveBaseBridge::finalize(const WorkerResult &result)
{
    if (result.success()) {
        finished();
    } else {
        error(result.error(), result.errorString());
    }
}

// For steps on an open file, which are not the end of the job: success sends nothing here, because
// finished() is due only when close() returns. The worker itself has to report progress from
// inside the step, with calls such as written() or position().
void WorkerSlaveBaseBridge::maybeError(const WorkerResult &result)
{
    if (!result.success()) {
        error(result.error(), result.errorString());
    }
}

void WorkerSlaveBaseBridge::setHost(const QString &host, quint16 port, const QString &user, const QString &pass)
{
    // There is no result to translate, so a worker that dislikes these values can fail only later,
    // in openConnection() or in the operation itself.
    m_base->setHost(host, port, user, pass);
}

void WorkerSlaveBaseBridge::openConnection()
{
    const WorkerResult result = m_base->openConnection();
    // Success is announced by connected() and not by finished(), so finalize() does not fit here.
    if (result.success()) {
        connected();
    } else {
        error(result.error(), result.errorString());
    }
}

void WorkerSlaveBaseBridge::closeConnection()
{
    // Returns nothing and sends no outcome, so a failure while disconnecting cannot be reported
    // through a result.
    m_base->closeConnection();
}

void WorkerSlaveBaseBridge::get(const QUrl &url)
{
    finalize(m_base->get(url));
}

void WorkerSlaveBaseBridge::open(const QUrl &url, QIODevice::OpenMode mode)
{
    const WorkerResult result = m_base->open(url, mode);
    // A successful open() starts a session instead of ending the job: opened() goes out now,
    // read(), write(), seek() and truncate() may follow, and finished() comes from close(). Using
    // finalize() here would end the job before the first read.
    if (result.success()) {
        opened();
    } else {
        error(result.error(), result.errorString());
    }
}

void WorkerSlaveBaseBridge::read(filesize_t size)
{
    maybeError(m_base->read(size));
}

void WorkerSlaveBaseBridge::write(const QByteArray &data)
{
    maybeError(m_base->write(data));
}

void WorkerSlaveBaseBridge::seek(filesize_t offset)
{
    maybeError(m_base->seek(offset));
}

void WorkerSlaveBaseBridge::close()
{
    // This is where a job begun by open() gets its finished(), or its error() if closing fails.
    finalize(m_base->close());
}

void WorkerSlaveBaseBridge::put(const QUrl &url, int permissions, JobFlags flags)
{
    finalize(m_base->put(url, permissions, flags));
}

void WorkerSlaveBaseBridge::stat(const QUrl &url)
{
    finalize(m_base->stat(url));
}

void WorkerSlaveBaseBridge::mimetype(const QUrl &url)
{
    finalize(m_base->mimetype(url));
}

void WorkerSlaveBaseBridge::listDir(const QUrl &url)
{
    finalize(m_base->listDir(url));
}

void WorkerSlaveBaseBridge::mkdir(const QUrl &url, int permissions)
{
    finalize(m_base->mkdir(url, permissions));
}

void WorkerSlaveBaseBridge::rename(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    finalize(m_base->rename(src, dest, flags));
}

void WorkerSlaveBaseBridge::symlink(const QString &target, const QUrl &dest, JobFlags flags)
{
    finalize(m_base->symlink(target, dest, flags));
}

void WorkerSlaveBaseBridge::chmod(const QUrl &url, int permissions)
{
    finalize(m_base->chmod(url, permissions));
}

void WorkerSlaveBaseBridge::chown(const QUrl &url, const QString &owner, const QString &group)
{
    finalize(m_base->chown(url, owner, group));
}

void WorkerSlaveBaseBridge::setModificationTime(const QUrl &url, const QDateTime &mtime)
{
    finalize(m_base->setModificationTime(url, mtime));
}

void WorkerSlaveBaseBridge::copy(const QUrl &src, const QUrl &dest, int permissions, JobFlags flags)
{
    finalize(m_base->copy(src, dest, permissions, flags));
}

void WorkerSlaveBaseBridge::del(const QUrl &url, bool isfile)
{
    finalize(m_base->del(url, isfile));
}

void WorkerSlaveBaseBridge::special(const QByteArray &data)
{
    finalize(m_base->special(data));
}

void WorkerSlaveBaseBridge::multiGet(const QByteArray &data)
{
    finalize(m_base->multiGet(data));
}

void WorkerSlaveBaseBridge::slave_status()
{
    // No result comes back, so the worker must answer by calling workerStatus() itself. The
    // default worker_status() does so.
    m_base->worker_status();
}

void WorkerSlaveBaseBridge::reparseConfiguration()
{
    m_base->reparseConfiguration();
    // The worker's override is not expected to call the SlaveBase version, and the default one is
    // empty, so the bridge has to call it after the worker's own.
    SlaveBase::reparseConfiguration();
}

void WorkerSlaveBaseBridge::setIncomingMetaData(const MetaData &metaData)
{
    // Replaces the earlier metadata as a whole: a key missing from the new map is gone. The
    // assignment comes before rebuildConfig() so that a rebuild sees the new values. For a key set
    // to 1 in the configuration and 2 in the metadata, the merged map gives 2.
    mIncomingMetaData = metaData;
    // The merged settings map holds the metadata too.
    SlaveBase::d->rebuildConfig();
}

ConnectionBackend::FileFrame WorkerSlaveBaseBridge::sendFileData(int fd, int maxLength, int *length)
{
    // As data() does: the metadata set so far goes ahead of the data.
    sendMetaData();
    // Sent as MSG_DATA, so the bytes arrive as the same kind of message as other data. One call
    // sends at most maxLength bytes, so a larger file takes several calls, and the caller must
    // check the returned frame status each time.
    return SlaveBase::d->sendFileFrame(MSG_DATA, fd, maxLength, length);
}

// A free function, so it reaches the bridge through WorkerBasePrivate::of(). The conditions of
// SlaveBasePrivate::sendFileFrame() apply: only a worker running as its own process may use it.
ConnectionBackend::FileFrame Vesk::sendFileData(WorkerBase *worker, int fd, int maxLength, int *length)
{
    return WorkerBasePrivate::of(worker)->bridge.sendFileData(fd, maxLength, length);
}

// Carries the operations that have no virtual method of their own in SlaveBase. The id decides
// what the untyped data pointer refers to, so each cast must match what the sender of that id
// passes; the compiler cannot check it.
void WorkerSlaveBaseBridge::virtual_hook(int id, void *data)
{
    switch (id) {
    // A notification only: data is not read and no outcome is sent. Each case returns instead of
    // breaking, because the code after the switch sends an error.
    case SlaveBase::AppConnectionMade:
        m_base->appConnectionMade();
        return;
    case SlaveBase::GetFileSystemFreeSpace:
        finalize(m_base->fileSystemFreeSpace(*static_cast<const QUrl *>(data)));
        return;
    case SlaveBase::Truncate:
        // Like read() and write(), a step on an open file, so success is silent and the job goes
        // on until close().
        maybeError(m_base->truncate(*static_cast<const filesize_t *>(data)));
        return;
    }
    // Reached only for an id not handled above. An error is sent so that the request does not stay
    // unanswered.
    error(ERR_UNSUPPORTED_ACTION, unsupportedActionErrorString(QString::fromLatin1(mProtocol), id));
}

// WorkerBase

WorkerBase::WorkerBase(const QByteArray &protocol, const QByteArray &poolSocket, const QByteArray &appSocket)
    : d(new WorkerBasePrivate(this, protocol, poolSocket, appSocket))
{
}

// Defaulted here, where WorkerBasePrivate is a complete type, and not inline in the header, where
// it may be only declared.
WorkerBase::~WorkerBase() = default;

SlaveBase *WorkerBase::slaveBase() const
{
    // Points into the private object, so it is valid only as long as this worker lives and the
    // caller must not delete it.
    return &d->bridge;
}

// Only builds the failure; nothing is sent until the bridge gets it back. For example, a worker
// without mkdir() returns this result for CMD_MKDIR, finalize() sees that success() is false, and
// error() sends ERR_UNSUPPORTED_ACTION with a text made from the protocol name and the command.
static WorkerResult unsupported(const WorkerSlaveBaseBridge &bridge, int command)
{
    return WorkerResult::fail(ERR_UNSUPPORTED_ACTION, unsupportedActionErrorString(QString::fromLatin1(bridge.protocolName()), command));
}

void WorkerBase::exit()
{
    d->bridge.exit();
}

void WorkerBase::dispatchLoop()
{
    d->bridge.dispatchLoop();
}

void WorkerBase::connectWorker(const QString &address)
{
    d->bridge.connectSlave(address);
}

void WorkerBase::disconnectWorker()
{
    d->bridge.disconnectSlave();
}

void WorkerBase::data(const QByteArray &data)
{
    d->bridge.data(data);
}

void WorkerBase::dataReq()
{
    d->bridge.dataReq();
}

void WorkerBase::needSubUrlData()
{
    d->bridge.needSubUrlData();
}

void WorkerBase::workerStatus(const QString &host, bool connected)
{
    d->bridge.slaveStatus(host, connected);
}

void WorkerBase::canResume()
{
    d->bridge.canResume();
}

bool WorkerBase::canResume(filesize_t offset)
{
    return d->bridge.canResume(offset);
}

void WorkerBase::totalSize(filesize_t bytes)
{
    d->bridge.totalSize(bytes);
}

void WorkerBase::processedSize(filesize_t bytes)
{
    d->bridge.processedSize(bytes);
}

// The setting lasts only until the outcome of the current command, so an operation that wants it
// must ask for it each time.
void WorkerBase::batchSizeReports()
{
    d->bridge.batchSizeReports();
}

void WorkerBase::position(filesize_t position)
{
    d->bridge.position(position);
}

void WorkerBase::written(filesize_t bytes)
{
    d->bridge.written(bytes);
}

void WorkerBase::truncated(filesize_t length)
{
    d->bridge.truncated(length);
}

void WorkerBase::speed(unsigned long bytesPerSecond)
{
    d->bridge.speed(bytesPerSecond);
}

void WorkerBase::redirection(const QUrl &url)
{
    d->bridge.redirection(url);
}

void WorkerBase::errorPage()
{
    d->bridge.errorPage();
}

void WorkerBase::mimeType(const QString &type)
{
    d->bridge.mimeType(type);
}

void WorkerBase::warning(const QString &message)
{
    d->bridge.warning(message);
}

void WorkerBase::infoMessage(const QString &message)
{
    d->bridge.infoMessage(message);
}

void WorkerBase::statEntry(const UDSEntry &entry)
{
    d->bridge.statEntry(entry);
}

void WorkerBase::listEntry(const UDSEntry &entry)
{
    d->bridge.listEntry(entry);
}

void WorkerBase::listEntries(const UDSEntryList &entries)
{
    d->bridge.listEntries(entries);
}

int WorkerBase::messageBox(MessageBoxType type, const QString &text, const QString &title, const QString &primaryActionText, const QString &secondaryActionText)
{
    // The cast copies the number without a check, so the values of the two MessageBoxType enums
    // must stay equal. A value added to one has to be added to the other.
    return d->bridge.messageBox(static_cast<SlaveBase::MessageBoxType>(type), text, title, primaryActionText, secondaryActionText);
}

int WorkerBase::messageBox(const QString &text,
                           MessageBoxType type,
                           const QString &title,
                           const QString &primaryActionText,
                           const QString &secondaryActionText,
                           const QString &dontAskAgainName)
{
    // Here the text comes before the type, which is what tells this overload from the one above.
    return d->bridge.messageBox(text, static_cast<SlaveBase::MessageBoxType>(type), title, primaryActionText, secondaryActionText, dontAskAgainName);
}

void WorkerBase::setMetaData(const QString &key, const QString &value)
{
    d->bridge.setMetaData(key, value);
}

bool WorkerBase::hasMetaData(const QString &key) const
{
    return d->bridge.hasMetaData(key);
}

QString WorkerBase::metaData(const QString &key) const
{
    return d->bridge.metaData(key);
}

MetaData WorkerBase::allMetaData() const
{
    return d->bridge.allMetaData();
}

QMap<QString, QVariant> WorkerBase::mapConfig() const
{
    return d->bridge.mapConfig();
}

bool WorkerBase::configValue(const QString &key, bool defaultValue) const
{
    return d->bridge.configValue(key, defaultValue);
}

int WorkerBase::configValue(const QString &key, int defaultValue) const
{
    return d->bridge.configValue(key, defaultValue);
}

// Give the default as a QString. A plain string literal would select the bool overload, since C++
// prefers the built-in conversion from pointer to bool over the constructor of QString.
QString WorkerBase::configValue(const QString &key, const QString &defaultValue) const
{
    return d->bridge.configValue(key, defaultValue);
}

ZConfigGroup *WorkerBase::config()
{
    return d->bridge.config();
}

void WorkerBase::sendMetaData()
{
    d->bridge.sendMetaData();
}

void WorkerBase::sendAndKeepMetaData()
{
    d->bridge.sendAndKeepMetaData();
}

ZRemoteEncoding *WorkerBase::remoteEncoding()
{
    return d->bridge.remoteEncoding();
}

void WorkerBase::setIncomingMetaData(const MetaData &metaData)
{
    // Goes through the bridge's override and not straight to the stored metadata, so that the
    // merged settings are marked for rebuilding too.
    d->bridge.setIncomingMetaData(metaData);
}

// An optional hook: doing nothing is a valid answer, as the bridge expects no result.
void WorkerBase::appConnectionMade()
{
}

// Ignores the host, so a worker that needs none can leave this alone.
void WorkerBase::setHost(const QString &host, quint16 port, const QString &user, const QString &pass)
{
    Q_UNUSED(host);
    Q_UNUSED(port);
    Q_UNUSED(user);
    Q_UNUSED(pass);
}

WorkerResult WorkerBase::openConnection()
{
    return unsupported(d->bridge, CMD_OPEN_CONNECTION);
}

void WorkerBase::closeConnection()
{
}

WorkerResult WorkerBase::get(const QUrl &)
{
    return unsupported(d->bridge, CMD_GET);
}

WorkerResult WorkerBase::open(const QUrl &, QIODevice::OpenMode)
{
    return unsupported(d->bridge, CMD_OPEN);
}

WorkerResult WorkerBase::read(filesize_t)
{
    return unsupported(d->bridge, CMD_READ);
}

WorkerResult WorkerBase::write(const QByteArray &)
{
    return unsupported(d->bridge, CMD_WRITE);
}

WorkerResult WorkerBase::seek(filesize_t)
{
    return unsupported(d->bridge, CMD_SEEK);
}

WorkerResult WorkerBase::truncate(filesize_t)
{
    return unsupported(d->bridge, CMD_TRUNCATE);
}

WorkerResult WorkerBase::close()
{
    return unsupported(d->bridge, CMD_CLOSE);
}

WorkerResult WorkerBase::put(const QUrl &, int, JobFlags)
{
    return unsupported(d->bridge, CMD_PUT);
}

WorkerResult WorkerBase::stat(const QUrl &)
{
    return unsupported(d->bridge, CMD_STAT);
}

WorkerResult WorkerBase::mimetype(const QUrl &url)
{
    // Calls the worker's own get(), so a worker that implements only get() can still answer a type
    // request, at the cost of doing whatever get() does, including sending data. If get() is not
    // overridden either, the error names CMD_GET.
    return get(url);
}

WorkerResult WorkerBase::listDir(const QUrl &)
{
    return unsupported(d->bridge, CMD_LIST_DIR);
}

WorkerResult WorkerBase::mkdir(const QUrl &, int)
{
    return unsupported(d->bridge, CMD_MKDIR);
}

WorkerResult WorkerBase::rename(const QUrl &, const QUrl &, JobFlags)
{
    return unsupported(d->bridge, CMD_RENAME);
}

WorkerResult WorkerBase::symlink(const QString &, const QUrl &, JobFlags)
{
    return unsupported(d->bridge, CMD_SYMLINK);
}

WorkerResult WorkerBase::chmod(const QUrl &, int)
{
    return unsupported(d->bridge, CMD_CHMOD);
}

WorkerResult WorkerBase::chown(const QUrl &, const QString &, const QString &)
{
    return unsupported(d->bridge, CMD_CHOWN);
}

WorkerResult WorkerBase::setModificationTime(const QUrl &, const QDateTime &)
{
    return unsupported(d->bridge, CMD_SET_MODIFICATION_TIME);
}

WorkerResult WorkerBase::copy(const QUrl &, const QUrl &, int, JobFlags)
{
    return unsupported(d->bridge, CMD_COPY);
}

WorkerResult WorkerBase::del(const QUrl &, bool)
{
    return unsupported(d->bridge, CMD_DEL);
}

WorkerResult WorkerBase::special(const QByteArray &)
{
    return unsupported(d->bridge, CMD_SPECIAL);
}

WorkerResult WorkerBase::multiGet(const QByteArray &)
{
    return unsupported(d->bridge, CMD_MULTI_GET);
}

// Reached through the bridge's virtual_hook(), as truncate() is, and not through an override of
// its own.
WorkerResult WorkerBase::fileSystemFreeSpace(const QUrl &)
{
    return unsupported(d->bridge, CMD_FILE_SYSTEM_FREE_SPACE);
}

void WorkerBase::worker_status()
{
    // Reports an empty host and no connection. A worker that keeps a connection open should
    // override worker_status() and report its real state.
    workerStatus(QString(), false);
}

// Can stay empty, because the bridge itself runs the SlaveBase part after this call.
void WorkerBase::reparseConfiguration()
{
}

int WorkerBase::connectTimeout()
{
    return d->bridge.connectTimeout();
}

int WorkerBase::proxyConnectTimeout()
{
    return d->bridge.proxyConnectTimeout();
}

int WorkerBase::responseTimeout()
{
    return d->bridge.responseTimeout();
}

int WorkerBase::readTimeout()
{
    return d->bridge.readTimeout();
}

void WorkerBase::setTimeoutSpecialCommand(int timeout, const QByteArray &data)
{
    d->bridge.setTimeoutSpecialCommand(timeout, data);
}

int WorkerBase::readData(QByteArray &buffer)
{
    return d->bridge.readData(buffer);
}

int WorkerBase::waitForAnswer(int expected1, int expected2, QByteArray &data, int *pCmd)
{
    return d->bridge.waitForAnswer(expected1, expected2, data, pCmd);
}

int WorkerBase::openPasswordDialog(AuthInfo &info, const QString &errorMsg)
{
    return d->bridge.openPasswordDialogV2(info, errorMsg);
}

bool WorkerBase::checkCachedAuthentication(AuthInfo &info)
{
    return d->bridge.checkCachedAuthentication(info);
}

bool WorkerBase::cacheAuthentication(const AuthInfo &info)
{
    return d->bridge.cacheAuthentication(info);
}

// A long operation has to ask for this between steps and return early by itself. The private class
// keeps the flag atomic, so it can change while the operation is running.
bool WorkerBase::wasKilled() const
{
    return d->bridge.wasKilled();
}

void WorkerBase::lookupHost(const QString &host)
{
    d->bridge.lookupHost(host);
}

int WorkerBase::waitForHostInfo(QHostInfo &info)
{
    return d->bridge.waitForHostInfo(info);
}

PrivilegeOperationStatus WorkerBase::requestPrivilegeOperation(const QString &operationDetails)
{
    return d->bridge.requestPrivilegeOperation(operationDetails);
}

void WorkerBase::addTemporaryAuthorization(const QString &action)
{
    d->bridge.addTemporaryAuthorization(action);
}
