#ifndef VESK_COMMANDS_H
#define VESK_COMMANDS_H

namespace Vesk
{
/**
 * Codes of the commands that the application sends to a worker, one per
 * message. The payload of each is written and read by the helpers of the
 * worker protocol; the replies have codes of their own.
 *
 * Codes 66 ('B') and 87 ('W') carry no command.
 */
enum Command {
    /** QString host, quint16 port, QString user, QString password. No reply. */
    CMD_SET_HOST = '0',
    /** Empty. Answered by MSG_CONNECTED or MSG_ERROR. */
    CMD_OPEN_CONNECTION = '1',
    /** Empty. No reply. */
    CMD_CLOSE_CONNECTION = '2',
    /** Empty. Answered by a worker status message. */
    CMD_SLAVE_STATUS = '3',
    /** QString socket address of the application to talk to from now on. */
    CMD_APP_CONNECT = '4',
    /** QUrl that the worker keeps for a later job while it is detached. */
    CMD_HOLD = '5',
    /** Empty. Ends the MIME-type handshake; as an answer to a resume offer, start over. */
    CMD_NONE = 'A',
    /** QUrl. */
    CMD_GET = 'C',
    /** QUrl, qint8 overwrite, qint8 resume, qint32 permissions. */
    CMD_PUT = 'D',
    /** QUrl. */
    CMD_STAT = 'E',
    /** QUrl. */
    CMD_MIMETYPE = 'F',
    /** QUrl. */
    CMD_LIST_DIR = 'G',
    /** QUrl, qint32 permissions. */
    CMD_MKDIR = 'H',
    /** QUrl source, QUrl destination, qint8 overwrite. */
    CMD_RENAME = 'I',
    /** QUrl source, QUrl destination, qint32 permissions, qint8 overwrite. */
    CMD_COPY = 'J',
    /** QUrl, qint8 is-file (read as 0 when absent). */
    CMD_DEL = 'K',
    /** QUrl, qint32 permissions. */
    CMD_CHMOD = 'L',
    /** Raw bytes that the protocol parses itself. */
    CMD_SPECIAL = 'M',
    /** QUrl, QDateTime. */
    CMD_SET_MODIFICATION_TIME = 'N',
    /** Empty. No reply. */
    CMD_REPARSE_CONFIGURATION = 'O',
    /** Metadata for the next command. No reply. */
    CMD_META_DATA = 'P',
    /** QString target, QUrl link, qint8 overwrite. */
    CMD_SYMLINK = 'Q',
    /** QUrl. */
    CMD_SET_SUB_URL = 'R',
    /** qint32 button code. Ends a message-box wait. */
    CMD_MESSAGE_BOX_ANSWER = 'S',
    /** Empty. Resume from the offered offset. */
    CMD_RESUME_ANSWER = 'T',
    /** Metadata: the worker's configuration. No reply. */
    CMD_CONFIG = 'U',
    /** Raw: qint32 count, then per request a QUrl and its metadata. */
    CMD_MULTI_GET = 'V',
    /** QUrl, qint32 open mode. Answered by MSG_OPENED or MSG_ERROR. */
    CMD_OPEN = 'X',
    /** QUrl, QString owner, QString group. */
    CMD_CHOWN = 'Y',
    /** 64-bit byte count. Open files only. */
    CMD_READ = 'Z',
    /** Raw bytes. Open files only. */
    CMD_WRITE = '[',
    /** 64-bit offset. Open files only. */
    CMD_SEEK = '\\',
    /** Empty. Open files only. */
    CMD_CLOSE = ']',
    /** QString host name, QList<QHostAddress>, qint32 error, QString error text. Ends a host-lookup wait. */
    CMD_HOST_INFO = '^',
    /** QUrl. */
    CMD_FILE_SYSTEM_FREE_SPACE = '_',
    /** 64-bit length. Open files only. */
    CMD_TRUNCATE = '`',
};
}

#endif
