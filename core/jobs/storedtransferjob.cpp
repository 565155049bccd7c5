/*
 * Keeps the payload of a transfer in one byte array: received chunks are appended to it, and
 * requested upload chunks are cut from it. The StoredTransferJob constructor ties both to the
 * data() and dataReq() signals, so the transfer base drives them. The factory functions pack the
 * arguments for their command and create the job. POST targets pass through checkPostTarget()
 * first, and a refusal still returns a job, one that carries its error and finishes without a
 * worker. The http_post() and http_delete() functions otherwise return plain transfer jobs, which
 * do not collect the data.
 */
#include "storedtransferjob.h"
#include "storedtransferjob_p.h"

#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"
#include "zurlauthorized.h"

#include <QDataStream>
#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace Vesk
{
namespace
{
// Ports of services that a crafted POST body could talk to.
const int s_restrictedPorts[] = {1,   7,   9,   11,  13,  15,  17,  19,  20,  21,  22,  23,  25,   37,   42,   43,   53,   77,   79,   87,
                                 95,  101, 102, 103, 104, 109, 110, 111, 113, 115, 117, 119, 123,  135,  139,  143,  179,  389,  512,  513,
                                 514, 515, 526, 530, 531, 532, 540, 556, 587, 601, 989, 990, 992, 993, 995, 1080, 2049, 4045, 6000, 6667};

// The binary search needs the table in ascending order; a port added out of place could be missed
// or hide others. A URL that names no port passes -1, which is not in the table.
bool isRestrictedPort(int port)
{
    return std::binary_search(std::begin(s_restrictedPorts), std::end(s_restrictedPorts), port);
}

// Read once, at the first POST to a restricted port, and kept for the
// life of the process.
const QList<int> &overriddenPorts()
{
    static QList<int> ports;
    static std::once_flag loaded;
    // Threads that arrive together wait here until the list is filled. After that it is only read,
    // so the returned reference needs no lock.
    std::call_once(loaded, []() {
        const ZConfig config(QStringLiteral("vesk_httprc"));
        ports = config.group(QString()).readEntry(QStringLiteral("OverriddenPorts"), QList<int>());
    });
    return ports;
}

// The stream carries no field names, so the reader must take the same order and widths: a 32-bit
// 1, the URL, then a 64-bit size. The size is -1 when postSize() cannot tell it.
QByteArray postArgs(const QUrl &url, qint64 size)
{
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    stream << qint32(1) << url << size;
    return packed;
}

QByteArray postErrorArgs(const QUrl &url)
{
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    stream << qint32(1) << url;
    return packed;
}

// The error text of a refused post, which the user gets to see: the URL
// without its password.
QString refusalText(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword);
}

QByteArray putArgs(const QUrl &url, int permissions, JobFlags flags)
{
    WorkerProtocol::PutArgs args;
    args.url = url;
    args.overwrite = flags & Overwrite;
    args.resume = flags & Resume;
    args.permissions = permissions;
    return WorkerProtocol::pack(args);
}

// Gives a job that already has its error the usual UI delegate and tracking, so the failure is
// reported the way other failures are. It returns the same pointer it was given.
StoredTransferJob *failedJob(StoredTransferJob *job, JobFlags flags)
{
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        if (ZJobTrackerInterface *tracker = getJobTracker()) {
            tracker->registerJob(job);
        }
    }
    return job;
}

// The URL a POST goes to: a URL without a path posts to "/".
QUrl postUrl(const QUrl &url, bool *changed)
{
    // The flag is written on every call, so its pointer must not be null. Only an empty path
    // changes: a query ?a=1 after the host is kept and becomes /?a=1.
    QUrl result = url;
    *changed = result.path().isEmpty();
    if (*changed) {
        result.setPath(QStringLiteral("/"));
    }
    return result;
}

// A caller's size of 0 or more wins, even over the device. With -1, a 300-byte file yields 300,
// while a sequential device such as a socket, or no device, yields -1.
qint64 postSize(QIODevice *device, qint64 size)
{
    if (size >= 0) {
        return size;
    }
    return device && !device->isSequential() ? device->size() : -1;
}

// The caller learns the adjusted URL as if the server had redirected.
void announceAdjustedUrl(TransferJob *job)
{
    // Delayed to the event loop because the caller can connect to redirection() only after the
    // factory has returned the job. If the job is deleted first, the call is dropped.
    QTimer::singleShot(0, job, [job]() {
        Q_EMIT job->redirection(job, job->url());
    });
}
}

StoredTransferJobPrivate::~StoredTransferJobPrivate() = default;

StoredTransferJob *StoredTransferJobPrivate::createJob(const QUrl &url, int command, const QByteArray &packedArgs, const QByteArray &staticData, JobFlags flags)
{
    auto *job = new StoredTransferJob(*new StoredTransferJobPrivate(url, command, packedArgs, staticData));
    TransferJobPrivate::finishCreation(job, flags);
    return job;
}

StoredTransferJob *StoredTransferJobPrivate::createJob(const QUrl &url, int command, const QByteArray &packedArgs, QIODevice *device, JobFlags flags)
{
    auto *job = new StoredTransferJob(*new StoredTransferJobPrivate(url, command, packedArgs, device));
    TransferJobPrivate::finishCreation(job, flags);
    return job;
}

// Supplying the last chunk empties m_data, so a restarted upload would have nothing to send. The
// first start therefore keeps the buffer in m_upload, and a later one puts it back and rewinds the
// offset. The shared QByteArray makes keeping it cheap. This comes before the base call, which
// sends the command.
void StoredTransferJobPrivate::startOnWorker(Slave *slave)
{
    if (m_command == CMD_PUT) {
        if (m_uploadStarted) {
            m_data = m_upload;
            m_uploadOffset = 0;
        } else {
            m_upload = m_data;
        }
    }
    TransferJobPrivate::startOnWorker(slave);
}

void StoredTransferJobPrivate::appendReceivedData(const QByteArray &data)
{
    if (!data.isEmpty()) {
        m_data.append(data);
    }
}

// Moves an offset instead of removing bytes from the front, which would shift the rest each time.
// A buffer of two and a half chunks goes out as full, full, half; the half empties the buffer and
// resets the offset, so a further request gets an empty array. A remainder of exactly
// UploadChunkSize counts as the last piece.
void StoredTransferJobPrivate::supplyNextChunk(QByteArray &chunk)
{
    const int remaining = m_data.size() - m_uploadOffset;
    if (remaining <= UploadChunkSize) {
        // The last piece: no copy when the whole buffer goes at once.
        chunk = m_uploadOffset == 0 ? m_data : m_data.mid(m_uploadOffset);
        m_data = QByteArray();
        m_uploadOffset = 0;
    } else {
        chunk = m_data.mid(m_uploadOffset, UploadChunkSize);
        m_uploadOffset += UploadChunkSize;
    }
}

// The lambdas hold the record by reference, so it must live as long as the job can emit these
// signals. A caller's receiver of data() finds the new chunk already in the stored bytes.
StoredTransferJob::StoredTransferJob(StoredTransferJobPrivate &dd)
    : TransferJob(dd)
{
    // Made before any receiver of the caller's, so they run first.
    connect(this, &TransferJob::data, this, [&dd](Vesk::Job *, const QByteArray &data) {
        dd.appendReceivedData(data);
    }, Qt::DirectConnection);
    // The chunk is filled through the reference, and the emitter reads it as soon as the signal
    // returns, so the call must be direct.
    connect(this, &TransferJob::dataReq, this, [&dd](Vesk::Job *, QByteArray &chunk) {
        dd.supplyNextChunk(chunk);
    }, Qt::DirectConnection);
}

StoredTransferJob::~StoredTransferJob() = default;

// The offset belongs to the old buffer; left in place, it would make the upload skip the start of
// the new one.
void StoredTransferJob::setData(const QByteArray &arr)
{
    Q_D(StoredTransferJob);
    d->m_data = arr;
    d->m_uploadOffset = 0;
    setTotalSize(filesize_t(arr.size()));
}

// For an upload this is the full buffer until the last chunk is handed out, and empty from then
// on, not the part still to be sent.
QByteArray StoredTransferJob::data() const
{
    return d_func()->m_data;
}

// The empty URL is not valid, so building the base sets ERR_MALFORMED_URL and schedules the finish
// without a worker. The body runs after that and replaces the error, so the result reports the one
// given here.
PostErrorJob::PostErrorJob(int error, const QString &url, const QByteArray &packedArgs, const QByteArray &postData)
    : StoredTransferJob(*new StoredTransferJobPrivate(QUrl(), CMD_SPECIAL, packedArgs, postData))
{
    setError(error);
    setErrorText(url);
}

PostErrorJob::PostErrorJob(int error, const QString &url, const QByteArray &packedArgs, QIODevice *device)
    : StoredTransferJob(*new StoredTransferJobPrivate(QUrl(), CMD_SPECIAL, packedArgs, device))
{
    setError(error);
    setErrorText(url);
}

// Returns 0 when the POST may go ahead, otherwise the error for the job. Port 25 is denied unless
// the user's settings list it; 8080 is not restricted.
int checkPostTarget(const QUrl &url)
{
    const int port = url.port();
    int error = isRestrictedPort(port) ? int(ERR_POST_PORT_DENIED) : 0;
    // Testing the error first means the settings are read only for a restricted port.
    if (error && overriddenPorts().contains(port)) {
        error = 0;
    }
    // Comes after the override, so a listed port does not admit another scheme.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        error = ERR_POST_PORT_DENIED;
    }
    if (!error && !ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), QUrl(), url)) {
        error = ERR_ACCESS_DENIED;
    }
    return error;
}

StoredTransferJob *storedGet(const QUrl &url, LoadType reload, JobFlags flags)
{
    StoredTransferJob *job = StoredTransferJobPrivate::createJob(url, CMD_GET, WorkerProtocol::packUrl(url), QByteArray(), flags);
    if (reload == Reload) {
        job->addMetaData(QStringLiteral("cache"), QStringLiteral("reload"));
    }
    return job;
}

StoredTransferJob *storedPut(const QByteArray &arr, const QUrl &url, int permissions, JobFlags flags)
{
    StoredTransferJob *job = StoredTransferJobPrivate::createJob(url, CMD_PUT, putArgs(url, permissions, flags), QByteArray(), flags);
    // Goes through setData() because that also sets the total size, which the empty array given at
    // creation does not.
    job->setData(arr);
    return job;
}

StoredTransferJob *storedPut(QIODevice *device, const QUrl &url, int permissions, JobFlags flags)
{
    // A missing device also gives a job, so the caller learns of it in the result handler and
    // needs no check for null.
    if (!device) {
        const QString text = i18n("No data source was given for the upload to %1.", url.toDisplayString());
        return failedJob(new PostErrorJob(ERR_INTERNAL, text, putArgs(url, permissions, flags), QByteArray()), flags);
    }
    StoredTransferJob *job = StoredTransferJobPrivate::createJob(url, CMD_PUT, putArgs(url, permissions, flags), device, flags);
    // A sequential device has no size known in advance, so the total stays unset for it.
    if (!device->isSequential()) {
        job->setTotalSize(filesize_t(device->size()));
    }
    return job;
}

TransferJob *http_post(const QUrl &url, const QByteArray &postData, JobFlags flags)
{
    bool adjusted = false;
    const QUrl target = postUrl(url, &adjusted);
    if (const int error = checkPostTarget(target)) {
        return failedJob(new PostErrorJob(error, refusalText(target), postErrorArgs(target), postData), flags);
    }
    // The adjusted target goes into both the job and its packed arguments, so that the two name
    // the same URL.
    TransferJob *job = TransferJobPrivate::createJob(target, CMD_SPECIAL, postArgs(target, postData.size()), postData, flags);
    if (adjusted) {
        announceAdjustedUrl(job);
    }
    return job;
}

TransferJob *http_post(const QUrl &url, QIODevice *device, qint64 size, JobFlags flags)
{
    bool adjusted = false;
    const QUrl target = postUrl(url, &adjusted);
    if (const int error = checkPostTarget(target)) {
        return failedJob(new PostErrorJob(error, refusalText(target), postErrorArgs(target), device), flags);
    }
    TransferJob *job = TransferJobPrivate::createJob(target, CMD_SPECIAL, postArgs(target, postSize(device, size)), device, flags);
    if (adjusted) {
        announceAdjustedUrl(job);
    }
    return job;
}

StoredTransferJob *storedHttpPost(const QByteArray &arr, const QUrl &url, JobFlags flags)
{
    bool adjusted = false;
    const QUrl target = postUrl(url, &adjusted);
    if (const int error = checkPostTarget(target)) {
        return failedJob(new PostErrorJob(error, refusalText(target), postErrorArgs(target), arr), flags);
    }
    return StoredTransferJobPrivate::createJob(target, CMD_SPECIAL, postArgs(target, arr.size()), arr, flags);
}

StoredTransferJob *storedHttpPost(QIODevice *device, const QUrl &url, qint64 size, JobFlags flags)
{
    bool adjusted = false;
    const QUrl target = postUrl(url, &adjusted);
    if (const int error = checkPostTarget(target)) {
        return failedJob(new PostErrorJob(error, refusalText(target), postErrorArgs(target), device), flags);
    }
    return StoredTransferJobPrivate::createJob(target, CMD_SPECIAL, postArgs(target, postSize(device, size)), device, flags);
}

// A transfer job rather than the simple job of file_delete(), so what the worker sends back can
// arrive through data().
TransferJob *http_delete(const QUrl &url, JobFlags flags)
{
    return TransferJobPrivate::createJob(url, CMD_DEL, WorkerProtocol::packUrl(url), QByteArray(), flags);
}
}
