/*
 * Converts the arguments and replies exchanged with workers to byte arrays and back. Each pack
 * function writes its fields in a fixed order with no names or type tags, so the matching unpack
 * function must read the same types in the same order. Simple values go through PayloadWriter and
 * PayloadReader, while structures go through QDataStream and the local Reader, which adds checks
 * on lists and dates. An unpack function returns false for input it cannot read and then resets
 * the output to a default value, so callers never see half-read data.
 */
#include "workerprotocol_p.h"

#include "payloadstream_p.h"
#include "zlocalizedstring.h"

#include <QDataStream>
#include <QHostInfo>
#include <QTimeZone>
#include <QVector>

namespace Vesk
{
namespace WorkerProtocol
{
// The command appears as its number, since only the integer is known here.
QString malformedRequestText(const QString &protocol, int cmd)
{
    return i18n("The worker for %1 received a malformed request (command %2).", protocol, cmd);
}

namespace
{
// Accepts relative names such as "Europe/Berlin" and refuses those that could lead out of the zone
// folder: "/etc/x" for its leading slash, "Europe/../../x" for its ".." parts.
bool isZoneDatabaseName(const QString &zoneId)
{
    if (zoneId.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QVector<QStringRef> parts = zoneId.splitRef(QLatin1Char('/'));
    for (const QStringRef &part : parts) {
        // Only a whole component equal to ".." counts; dots inside a longer name are let through.
        if (part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// Writes the arguments from left to right. The static type of each one decides how many bytes it
// takes, which is why callers cast enums and flags to a fixed-width integer.
template<typename... Fields>
QByteArray write(const Fields &...fields)
{
    QByteArray payload;
    // The stream keeps Qt's default format version, as does the one in Reader; setting a version
    // on one side alone could break the match.
    QDataStream stream(&payload, QIODevice::WriteOnly);
    (stream << ... << fields);
    return payload;
}

// Reads the fields of one payload. Optional trailing fields are read only
// while bytes remain, so a shorter form of a payload still reads cleanly.
class Reader
{
public:
    explicit Reader(const QByteArray &payload)
        : m_stream(payload)
    {
    }

    // Takes the types that have no overload of their own. The non-template overloads below win for
    // address lists and dates, so those are checked even in the middle of a chain of reads.
    template<typename T>
    Reader &operator>>(T &field)
    {
        m_stream >> field;
        return *this;
    }

    Reader &operator>>(QList<QHostAddress> &addresses)
    {
        addresses.clear();
        quint32 count = 0;
        m_stream >> count;
        // Each address takes at least its protocol byte; Qt's own list
        // reader would reserve whatever count it is told.
        if (ok() && count > quint64(bytesLeft())) {
            // With 3 bytes left, a count of 5 is refused here, before any memory is reserved for
            // it.
            m_stream.setStatus(QDataStream::ReadCorruptData);
        }
        if (!ok()) {
            return *this;
        }
        // The check above has bounded the count by the payload's own size, so a few forged bytes
        // cannot request a huge allocation.
        addresses.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            QHostAddress address;
            m_stream >> address;
            if (!ok()) {
                // One unreadable address empties the whole list, so a partial list is never
                // mistaken for a full one.
                addresses.clear();
                break;
            }
            addresses.append(address);
        }
        return *this;
    }

    // Qt reads a named time zone by opening the file of that name in the
    // zone database, so a crafted name could reach any file, a FIFO that
    // never answers among them. The zone name is checked before Qt sees it.
    Reader &operator>>(QDateTime &dateTime)
    {
        QIODevice *device = m_stream.device();
        // The date is read twice: first piece by piece to look at the zone name, then from this
        // position again by Qt's own reader.
        const qint64 start = device->pos();
        QDate date;
        QTime time;
        qint8 spec = 0;
        m_stream >> date >> time >> spec;
        if (ok() && spec == Qt::TimeZone) {
            QString zoneId;
            m_stream >> zoneId;
            // Qt writes this marker in front of a custom zone's details, so the name to check is
            // the string after it.
            if (zoneId == QLatin1String("OffsetFromUtc")) {
                m_stream >> zoneId;
            }
            if (ok() && !isZoneDatabaseName(zoneId)) {
                fail();
            }
        }
        if (ok()) {
            // Without going back, Qt would take the bytes after the zone name for the start of the
            // date.
            device->seek(start);
            m_stream >> dateTime;
            // A zone that Qt could not make sense of leaves a value that
            // crashes Qt as soon as it is written out again.
            if (ok() && dateTime.timeSpec() == Qt::TimeZone && !dateTime.timeZone().isValid()) {
                fail();
            }
        }
        return *this;
    }

    // Leaves the field untouched when the payload has ended, so callers must give it its default
    // first. If some bytes remain but too few for the field, the read fails like any other.
    template<typename T>
    Reader &optional(T &field)
    {
        if (ok() && !m_stream.atEnd()) {
            *this >> field;
        }
        return *this;
    }

    // Marks the input as corrupt for reasons the stream itself cannot see, such as a number out of
    // range. QDataStream keeps its first error, so a call after an earlier failure changes
    // nothing.
    void fail()
    {
        m_stream.setStatus(QDataStream::ReadCorruptData);
    }

    bool ok() const
    {
        return m_stream.status() == QDataStream::Ok;
    }

    qint64 bytesLeft() const
    {
        return m_stream.device()->bytesAvailable();
    }

    QDataStream &stream()
    {
        return m_stream;
    }

    // Leaves nothing half-read behind in the output.
    template<typename T>
    bool finish(T &out)
    {
        // The stream status sticks after the first failure, so this one check at the end covers a
        // whole chain of reads.
        if (!ok()) {
            out = T();
            return false;
        }
        return true;
    }

private:
    QDataStream m_stream;
};

// The counterpart of readPayload that goes through Reader and its checks.
template<typename T>
bool unpackValue(const QByteArray &payload, T &value)
{
    Reader reader(payload);
    reader >> value;
    return reader.finish(value);
}

// The payloads that nearly every command and reply carries go straight
// in and out of the bytes, in the same encoding (see PayloadReader).
template<typename T>
QByteArray writePayload(const T &value)
{
    QByteArray payload;
    {
        // The inner scope ends the writer's life before the payload is returned.
        PayloadWriter writer(&payload);
        writer << value;
    }
    return payload;
}

// Follows the same contract as Reader::finish: on failure the value is reset and false is
// returned.
template<typename T>
bool readPayload(const QByteArray &payload, T &value)
{
    PayloadReader reader(payload);
    reader >> value;
    if (reader.status() != QDataStream::Ok) {
        value = T();
        return false;
    }
    return true;
}
}

QByteArray packUrl(const QUrl &url)
{
    return writePayload(url);
}

bool unpackUrl(const QByteArray &payload, QUrl &url)
{
    return readPayload(payload, url);
}

QByteArray packString(const QString &text)
{
    return writePayload(text);
}

bool unpackString(const QByteArray &payload, QString &text)
{
    return readPayload(payload, text);
}

// The bytes do not say which integer type they hold, so a size must be read with unpackSize and
// not with one of the 32-bit functions.
QByteArray packSize(filesize_t size)
{
    return writePayload(size);
}

bool unpackSize(const QByteArray &payload, filesize_t &size)
{
    return readPayload(payload, size);
}

QByteArray packInt32(qint32 value)
{
    return writePayload(value);
}

bool unpackInt32(const QByteArray &payload, qint32 &value)
{
    return readPayload(payload, value);
}

QByteArray packUInt32(quint32 value)
{
    return writePayload(value);
}

bool unpackUInt32(const QByteArray &payload, quint32 &value)
{
    return readPayload(payload, value);
}

QByteArray packBool(bool value)
{
    return writePayload(value);
}

bool unpackBool(const QByteArray &payload, bool &value)
{
    return readPayload(payload, value);
}

QByteArray packMetaData(const MetaData &metaData)
{
    return writePayload(metaData);
}

bool unpackMetaData(const QByteArray &payload, MetaData &metaData)
{
    return readPayload(payload, metaData);
}

QByteArray packEntry(const UDSEntry &entry)
{
    return writePayload(entry);
}

bool unpackEntry(const QByteArray &payload, UDSEntry &entry)
{
    return readPayload(payload, entry);
}

// Writes the entries back to back with no count in front, so an empty list gives an empty payload.
QByteArray packEntries(const UDSEntryList &entries)
{
    QByteArray payload;
    {
        PayloadWriter writer(&payload);
        for (const UDSEntry &entry : entries) {
            writer << entry;
        }
    }
    return payload;
}

// Reads entries until the bytes run out. An empty payload is therefore a valid empty list, unlike
// in the multi-get format below, where a missing count is an error.
bool unpackEntries(const QByteArray &payload, UDSEntryList &entries)
{
    entries.clear();
    PayloadReader reader(payload);
    while (reader.status() == QDataStream::Ok && !reader.atEnd()) {
        UDSEntry entry;
        reader >> entry;
        // An entry that failed to read must not be appended; the status is tested again because
        // the loop condition was checked before the read.
        if (reader.status() == QDataStream::Ok) {
            entries.append(std::move(entry));
        }
    }
    if (reader.status() != QDataStream::Ok) {
        // One bad entry discards the ones read before it, so the caller gets the whole listing or
        // nothing.
        entries = UDSEntryList();
        return false;
    }
    return true;
}

// QHostInfo is taken apart into name, addresses, error number and error text, in the order that
// unpackHostInfo expects.
QByteArray packHostInfo(const QHostInfo &info)
{
    return write(info.hostName(), info.addresses(), qint32(info.error()), info.errorString());
}

bool unpackHostInfo(const QByteArray &payload, QHostInfo &info)
{
    QString hostName;
    QList<QHostAddress> addresses;
    qint32 error = 0;
    QString errorString;
    Reader reader(payload);
    reader >> hostName >> addresses >> error >> errorString;
    // The number is compared with the three known values before it is cast to the enum below; 7,
    // for example, makes the payload corrupt.
    if (reader.ok() && error != QHostInfo::NoError && error != QHostInfo::HostNotFound && error != QHostInfo::UnknownError) {
        reader.fail();
    }
    if (!reader.finish(info)) {
        return false;
    }
    // Starting from a fresh object keeps anything the caller's QHostInfo held before from
    // surviving into the result.
    info = QHostInfo();
    info.setHostName(hostName);
    info.setAddresses(addresses);
    info.setError(QHostInfo::HostInfoError(error));
    info.setErrorString(errorString);
    return true;
}

QByteArray pack(const SetHostArgs &args)
{
    return write(args.host, args.port, args.user, args.password);
}

bool unpack(const QByteArray &payload, SetHostArgs &args)
{
    Reader reader(payload);
    reader >> args.host >> args.port >> args.user >> args.password;
    return reader.finish(args);
}

// The permissions come last here, after both flags, whereas CopyArgs puts them before its flag.
QByteArray pack(const PutArgs &args)
{
    return write(args.url, qint8(args.overwrite), qint8(args.resume), args.permissions);
}

bool unpack(const QByteArray &payload, PutArgs &args)
{
    Reader reader(payload);
    reader >> args.url >> args.overwrite >> args.resume >> args.permissions;
    return reader.finish(args);
}

QByteArray pack(const UrlPermissionsArgs &args)
{
    return write(args.url, args.permissions);
}

bool unpack(const QByteArray &payload, UrlPermissionsArgs &args)
{
    Reader reader(payload);
    reader >> args.url >> args.permissions;
    return reader.finish(args);
}

QByteArray pack(const RenameArgs &args)
{
    return write(args.source, args.destination, qint8(args.overwrite));
}

bool unpack(const QByteArray &payload, RenameArgs &args)
{
    Reader reader(payload);
    reader >> args.source >> args.destination >> args.overwrite;
    return reader.finish(args);
}

QByteArray pack(const CopyArgs &args)
{
    return write(args.source, args.destination, args.permissions, qint8(args.overwrite));
}

bool unpack(const QByteArray &payload, CopyArgs &args)
{
    Reader reader(payload);
    reader >> args.source >> args.destination >> args.permissions >> args.overwrite;
    return reader.finish(args);
}

QByteArray pack(const DelArgs &args)
{
    return write(args.url, qint8(args.isFile));
}

bool unpack(const QByteArray &payload, DelArgs &args)
{
    Reader reader(payload);
    // The flag may be missing from the payload. Resetting it first makes a payload with only a URL
    // mean false, whatever the caller's structure held before.
    args.isFile = false;
    reader >> args.url;
    reader.optional(args.isFile);
    return reader.finish(args);
}

QByteArray pack(const SetModificationTimeArgs &args)
{
    return write(args.url, args.mtime);
}

bool unpack(const QByteArray &payload, SetModificationTimeArgs &args)
{
    Reader reader(payload);
    reader >> args.url >> args.mtime;
    return reader.finish(args);
}

QByteArray pack(const SymlinkArgs &args)
{
    return write(args.target, args.link, qint8(args.overwrite));
}

bool unpack(const QByteArray &payload, SymlinkArgs &args)
{
    Reader reader(payload);
    reader >> args.target >> args.link >> args.overwrite;
    return reader.finish(args);
}

QByteArray pack(const OpenArgs &args)
{
    return write(args.url, qint32(args.mode));
}

bool unpack(const QByteArray &payload, OpenArgs &args)
{
    // The mode travels as a 32-bit integer, so it is read into a local of that width and then
    // converted to the flags type.
    qint32 mode = 0;
    Reader reader(payload);
    reader >> args.url >> mode;
    args.mode = QIODevice::OpenMode(mode);
    return reader.finish(args);
}

QByteArray pack(const ChownArgs &args)
{
    return write(args.url, args.owner, args.group);
}

bool unpack(const QByteArray &payload, ChownArgs &args)
{
    Reader reader(payload);
    reader >> args.url >> args.owner >> args.group;
    return reader.finish(args);
}

// Unlike the entry list, this format starts with a signed 32-bit count, followed by a URL and a
// metadata map for each request.
QByteArray pack(const QList<MultiGetRequest> &requests)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << qint32(requests.size());
    for (const MultiGetRequest &request : requests) {
        stream << request.url << request.metaData;
    }
    return payload;
}

bool unpack(const QByteArray &payload, QList<MultiGetRequest> &requests)
{
    requests.clear();
    Reader reader(payload);
    qint32 count = 0;
    reader >> count;
    // A request takes at least the four-byte lengths of its URL and its map.
    if (reader.ok() && (count < 0 || count > reader.bytesLeft() / 8)) {
        reader.fail();
    }
    if (reader.ok()) {
        requests.reserve(count);
    }
    // The count keeps its value after a failure, so the status in the condition is what stops the
    // loop.
    for (qint32 i = 0; i < count && reader.ok(); ++i) {
        MultiGetRequest request;
        reader >> request.url >> request.metaData;
        if (reader.ok()) {
            requests.append(std::move(request));
        }
    }
    return reader.finish(requests);
}

QByteArray pack(const PrivilegeOperationAnswer &answer)
{
    return write(qint32(answer.status), answer.title, answer.text);
}

bool unpack(const QByteArray &payload, PrivilegeOperationAnswer &answer)
{
    qint32 status = 0;
    Reader reader(payload);
    reader >> status >> answer.title >> answer.text;
    // The check treats these two enumerators as the ends of the valid range; a status added
    // outside them would be refused until the check is widened.
    if (status < OperationAllowed || status > OperationNotAllowed) {
        reader.fail();
    }
    // The cast happens only once the number has passed the range check; otherwise the answer falls
    // back to a refusal, and finish then resets the whole structure.
    answer.status = reader.ok() ? PrivilegeOperationStatus(status) : OperationNotAllowed;
    return reader.finish(answer);
}

QByteArray pack(const MessageBoxRequest &request)
{
    return write(request.type,
                 request.text,
                 request.title,
                 request.primaryActionText,
                 request.secondaryActionText,
                 request.dontAskAgainName);
}

bool unpack(const QByteArray &payload, MessageBoxRequest &request)
{
    Reader reader(payload);
    // Cleared first because the name is optional: a reused request would otherwise keep the name
    // from an earlier message.
    request.dontAskAgainName.clear();
    reader >> request.type >> request.text >> request.title >> request.primaryActionText >> request.secondaryActionText;
    reader.optional(request.dontAskAgainName);
    return reader.finish(request);
}

QByteArray pack(const ErrorReply &reply)
{
    return write(reply.code, reply.text);
}

bool unpack(const QByteArray &payload, ErrorReply &reply)
{
    Reader reader(payload);
    reader >> reply.code >> reply.text;
    return reader.finish(reply);
}

QByteArray pack(const NetworkRequest &request)
{
    return write(request.host, request.workerId);
}

bool unpack(const QByteArray &payload, NetworkRequest &request)
{
    Reader reader(payload);
    reader >> request.host >> request.workerId;
    return reader.finish(request);
}

QByteArray pack(const SlaveStatus &status)
{
    return write(status.pid, status.protocol, status.host, qint8(status.connected), status.onHoldUrl);
}

bool unpack(const QByteArray &payload, SlaveStatus &status)
{
    Reader reader(payload);
    // The URL may be missing, so an old one must not linger and make the worker look as if it were
    // on hold.
    status.onHoldUrl.clear();
    reader >> status.pid >> status.protocol >> status.host >> status.connected;
    reader.optional(status.onHoldUrl);
    return reader.finish(status);
}

QByteArray pack(const SlaveStatusFull &status)
{
    return write(status.pid,
                 status.protocol,
                 status.host,
                 qint8(status.connected),
                 status.onHold,
                 status.onHoldUrl,
                 status.hasTemporaryAuthorizations);
}

// All seven fields are required here, unlike in the shorter SlaveStatus, so a payload that stops
// before the last one is rejected.
bool unpack(const QByteArray &payload, SlaveStatusFull &status)
{
    Reader reader(payload);
    reader >> status.pid >> status.protocol >> status.host >> status.connected >> status.onHold >> status.onHoldUrl >> status.hasTemporaryAuthorizations;
    return reader.finish(status);
}
}
}
