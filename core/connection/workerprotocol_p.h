#ifndef VESK_WORKERPROTOCOL_P_H
#define VESK_WORKERPROTOCOL_P_H

#include "commands.h"
#include "global.h"
#include "metadata.h"
#include "udsentry.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrl>

class QHostInfo;

namespace Vesk
{
/** Codes of the informational replies of a worker. */
enum Info {
    /** 64-bit size. */
    INF_TOTAL_SIZE = 10,
    /** 64-bit size. */
    INF_PROCESSED_SIZE = 11,
    /** 32-bit bytes per second. */
    INF_SPEED = 12,
    /** QUrl. */
    INF_REDIRECTION = 20,
    /** QString MIME type name. */
    INF_MIME_TYPE = 21,
    /** Empty. */
    INF_ERROR_PAGE = 22,
    /** QString. */
    INF_WARNING = 23,
    /** Any payload; accepted and ignored, never sent. */
    INF_RESERVED = 24,
    /** QString. */
    INF_INFO_MESSAGE = 26,
    /** Metadata. */
    INF_META_DATA = 27,
    /** Application to worker: bool. Ends a network-request wait. */
    INF_NETWORK_ANSWER = 28,
    /** MessageBoxRequest. */
    INF_MESSAGE_BOX = 29,
    /** 64-bit position. */
    INF_POSITION = 30,
    /** 64-bit length. */
    INF_TRUNCATED = 31,
};

/** Codes of the other replies of a worker. */
enum Message {
    /** Raw bytes, in both directions; an empty chunk ends the data. */
    MSG_DATA = 100,
    /** Empty. */
    MSG_DATA_REQ = 101,
    /** ErrorReply. */
    MSG_ERROR = 102,
    /** Empty. */
    MSG_CONNECTED = 103,
    /** Empty. */
    MSG_FINISHED = 104,
    /** One UDSEntry. */
    MSG_STAT_ENTRY = 105,
    /** UDSEntry values up to the end of the payload, without a count. */
    MSG_LIST_ENTRIES = 106,
    /** 64-bit offset. */
    MSG_CAN_RESUME_OFFSET = 108,
    /** SlaveStatus. */
    MSG_SLAVE_STATUS = 109,
    /** Empty, on the link the worker is about to leave. */
    MSG_APP_CONNECT_ACK = 110,
    /** NetworkRequest. */
    MSG_REQUEST_NETWORK = 111,
    /** NetworkRequest. */
    MSG_DROP_NETWORK = 112,
    /** Empty. */
    MSG_NEED_SUB_URL_DATA = 113,
    /** Empty: the worker resumes without asking. */
    MSG_CAN_RESUME = 114,
    /** Empty. */
    MSG_OPENED = 117,
    /** 64-bit byte count. */
    MSG_WRITTEN = 118,
    /** QString host name. */
    MSG_LOOKUP_HOST = 119,
    /** Worker to application: empty. Application to worker: PrivilegeOperationAnswer. */
    MSG_PRIVILEGE_OPERATION = 120,
    /** SlaveStatusFull. */
    MSG_SLAVE_STATUS_FULL = 121,
};

/**
 * The one place where the payloads of the worker protocol are written and
 * read, for both the application and the worker side.
 *
 * Payloads are their fields written in order with a QDataStream of the
 * default version. Every unpack function answers false on a payload that is
 * cut short or malformed and then leaves its output default-constructed
 * (empty); bytes after the last field are ignored. Raw payloads (MSG_DATA,
 * CMD_WRITE, CMD_SPECIAL) are not parsed here.
 */
namespace WorkerProtocol
{
/**
 * The text of the ERR_INTERNAL a worker of @p protocol answers a command
 * whose payload it cannot read with.
 */
VESKCORE_TESTS_EXPORT QString malformedRequestText(const QString &protocol, int cmd);

// Payloads of one value.

/** CMD_GET, CMD_STAT, CMD_MIMETYPE, CMD_LIST_DIR, CMD_HOLD, CMD_SET_SUB_URL, CMD_FILE_SYSTEM_FREE_SPACE, INF_REDIRECTION. */
VESKCORE_TESTS_EXPORT QByteArray packUrl(const QUrl &url);
VESKCORE_TESTS_EXPORT bool unpackUrl(const QByteArray &payload, QUrl &url);

/** CMD_APP_CONNECT, INF_MIME_TYPE, INF_WARNING, INF_INFO_MESSAGE, MSG_LOOKUP_HOST. */
VESKCORE_TESTS_EXPORT QByteArray packString(const QString &text);
VESKCORE_TESTS_EXPORT bool unpackString(const QByteArray &payload, QString &text);

/**
 * A 64-bit size, offset or position: CMD_READ, CMD_SEEK, CMD_TRUNCATE,
 * INF_TOTAL_SIZE, INF_PROCESSED_SIZE, INF_POSITION, INF_TRUNCATED,
 * MSG_WRITTEN, MSG_CAN_RESUME_OFFSET.
 */
VESKCORE_TESTS_EXPORT QByteArray packSize(filesize_t size);
VESKCORE_TESTS_EXPORT bool unpackSize(const QByteArray &payload, filesize_t &size);

/** CMD_MESSAGE_BOX_ANSWER. */
VESKCORE_TESTS_EXPORT QByteArray packInt32(qint32 value);
VESKCORE_TESTS_EXPORT bool unpackInt32(const QByteArray &payload, qint32 &value);

/** INF_SPEED. */
VESKCORE_TESTS_EXPORT QByteArray packUInt32(quint32 value);
VESKCORE_TESTS_EXPORT bool unpackUInt32(const QByteArray &payload, quint32 &value);

/** INF_NETWORK_ANSWER. */
VESKCORE_TESTS_EXPORT QByteArray packBool(bool value);
VESKCORE_TESTS_EXPORT bool unpackBool(const QByteArray &payload, bool &value);

/** CMD_META_DATA, CMD_CONFIG, INF_META_DATA. */
VESKCORE_TESTS_EXPORT QByteArray packMetaData(const MetaData &metaData);
VESKCORE_TESTS_EXPORT bool unpackMetaData(const QByteArray &payload, MetaData &metaData);

/** MSG_STAT_ENTRY. */
VESKCORE_TESTS_EXPORT QByteArray packEntry(const UDSEntry &entry);
VESKCORE_TESTS_EXPORT bool unpackEntry(const QByteArray &payload, UDSEntry &entry);

/** MSG_LIST_ENTRIES: the entries back to back; an empty payload is an empty list. */
VESKCORE_TESTS_EXPORT QByteArray packEntries(const UDSEntryList &entries);
VESKCORE_TESTS_EXPORT bool unpackEntries(const QByteArray &payload, UDSEntryList &entries);

/**
 * CMD_HOST_INFO: host name, addresses, error and error text. Unpacking
 * fails on an error value that QHostInfo does not know.
 */
VESKCORE_TESTS_EXPORT QByteArray packHostInfo(const QHostInfo &info);
VESKCORE_TESTS_EXPORT bool unpackHostInfo(const QByteArray &payload, QHostInfo &info);

// Payloads of several fields, in wire order.

/** CMD_SET_HOST. */
struct SetHostArgs {
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
};

/** CMD_PUT. */
struct PutArgs {
    QUrl url;
    bool overwrite = false;
    bool resume = false;
    qint32 permissions = -1;

    /** Overwrite and Resume as the flags of the put operation. */
    JobFlags flags() const
    {
        JobFlags result;
        if (overwrite) {
            result |= Overwrite;
        }
        if (resume) {
            result |= Resume;
        }
        return result;
    }
};

/** CMD_MKDIR and CMD_CHMOD. */
struct UrlPermissionsArgs {
    QUrl url;
    qint32 permissions = -1;
};
typedef UrlPermissionsArgs MkdirArgs;
typedef UrlPermissionsArgs ChmodArgs;

/** CMD_RENAME. */
struct RenameArgs {
    QUrl source;
    QUrl destination;
    bool overwrite = false;
};

/** CMD_COPY. */
struct CopyArgs {
    QUrl source;
    QUrl destination;
    qint32 permissions = -1;
    bool overwrite = false;
};

/** CMD_DEL. A payload of the URL alone (sent for HTTP deletes) reads as isFile false. */
struct DelArgs {
    QUrl url;
    bool isFile = false;
};

/** CMD_SET_MODIFICATION_TIME. */
struct SetModificationTimeArgs {
    QUrl url;
    QDateTime mtime;
};

/** CMD_SYMLINK. */
struct SymlinkArgs {
    QString target;
    QUrl link;
    bool overwrite = false;
};

/** CMD_OPEN. The mode travels as a qint32. */
struct OpenArgs {
    QUrl url;
    QIODevice::OpenMode mode = QIODevice::NotOpen;
};

/** CMD_CHOWN. */
struct ChownArgs {
    QUrl url;
    QString owner;
    QString group;
};

/** One request of CMD_MULTI_GET, which travels as a qint32 count and the requests. */
struct MultiGetRequest {
    QUrl url;
    MetaData metaData;
};

/** MSG_PRIVILEGE_OPERATION from the application. Unpacking fails on an unknown status. */
struct PrivilegeOperationAnswer {
    PrivilegeOperationStatus status = OperationNotAllowed;
    QString title;
    QString text;
};

/** INF_MESSAGE_BOX. A payload without the sixth field reads as an empty name. */
struct MessageBoxRequest {
    qint32 type = 0;
    QString text;
    QString title;
    QString primaryActionText;
    QString secondaryActionText;
    QString dontAskAgainName;
};

/** MSG_ERROR. */
struct ErrorReply {
    qint32 code = 0;
    QString text;
};

/** MSG_REQUEST_NETWORK and MSG_DROP_NETWORK. */
struct NetworkRequest {
    QString host;
    QString workerId;
};

/** MSG_SLAVE_STATUS. The on-hold URL is read only when the payload goes on after the fourth field. */
struct SlaveStatus {
    qint64 pid = 0;
    QByteArray protocol;
    QString host;
    bool connected = false;
    QUrl onHoldUrl;
};

/** MSG_SLAVE_STATUS_FULL. */
struct SlaveStatusFull {
    qint64 pid = 0;
    QByteArray protocol;
    QString host;
    bool connected = false;
    bool onHold = false;
    QUrl onHoldUrl;
    bool hasTemporaryAuthorizations = false;
};

VESKCORE_TESTS_EXPORT QByteArray pack(const SetHostArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, SetHostArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const PutArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, PutArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const UrlPermissionsArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, UrlPermissionsArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const RenameArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, RenameArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const CopyArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, CopyArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const DelArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, DelArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const SetModificationTimeArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, SetModificationTimeArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const SymlinkArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, SymlinkArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const OpenArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, OpenArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const ChownArgs &args);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, ChownArgs &args);
VESKCORE_TESTS_EXPORT QByteArray pack(const QList<MultiGetRequest> &requests);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, QList<MultiGetRequest> &requests);
VESKCORE_TESTS_EXPORT QByteArray pack(const PrivilegeOperationAnswer &answer);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, PrivilegeOperationAnswer &answer);
VESKCORE_TESTS_EXPORT QByteArray pack(const MessageBoxRequest &request);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, MessageBoxRequest &request);
VESKCORE_TESTS_EXPORT QByteArray pack(const ErrorReply &reply);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, ErrorReply &reply);
VESKCORE_TESTS_EXPORT QByteArray pack(const NetworkRequest &request);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, NetworkRequest &request);
VESKCORE_TESTS_EXPORT QByteArray pack(const SlaveStatus &status);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, SlaveStatus &status);
VESKCORE_TESTS_EXPORT QByteArray pack(const SlaveStatusFull &status);
VESKCORE_TESTS_EXPORT bool unpack(const QByteArray &payload, SlaveStatusFull &status);
}
}

#endif
