#ifndef VESKTEST_SCRIPTEDWORKER_H
#define VESKTEST_SCRIPTEDWORKER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

/**
 * The scripted test worker: a worker plug-in for the protocol "vesktest"
 * (tests/workers/scripted, built on Vesk::WorkerBase) that records every
 * command it gets and answers as a script says. It runs in a veskslave5
 * process (the application starts it for "vesktest" URLs) or on a thread
 * (its root object is a Vesk::RealWorkerFactory).
 *
 * Where the script and the log are
 * --------------------------------
 * For each command the worker looks for the metadata "vesktest-script"
 * (the path of the script file) and "vesktest-log" (the path of the log
 * file); the metadata may come with the command or with the worker's
 * configuration. Without them it takes the environment variables
 * VESKTEST_SCRIPT and VESKTEST_LOG. The metadata of a command ends with its
 * outcome, so the commands of an open file (read, write, seek, truncate,
 * close) find the paths only in the configuration or the environment. The
 * script is read afresh for each command, so a test may rewrite it between
 * commands. Without a script every command gets the default answer (see
 * "default").
 *
 * Script format (JSON)
 * --------------------
 *     {
 *       "default": "unsupported",
 *       "rules": [
 *         { "command": "stat", "path": "/dir/file",
 *           "steps": [ { "do": "statEntry", "entry": { "name": "file", "type": "file", "size": 5 } } ] },
 *         { "command": "get", "times": 1,
 *           "steps": [ { "do": "mimeType", "type": "text/plain" }, { "do": "data", "text": "hello" } ] },
 *         { "command": "del", "result": { "error": 115, "text": "/dir/file" } }
 *       ]
 *     }
 *
 * "default" answers commands that no rule matches: "unsupported" (the
 * default: the base class's answer, ERR_UNSUPPORTED_ACTION; for
 * "mimetype" that runs the rules of "get") or "pass" (success, nothing
 * sent).
 *
 * A rule matches a command when all its conditions hold:
 *   "command"  the operation: setHost, openConnection, closeConnection,
 *              get, put, stat, mimetype, listDir, mkdir, rename, symlink,
 *              chmod, chown, setModificationTime, copy, del, special,
 *              multiGet, fileSystemFreeSpace, open, read, write, seek,
 *              truncate, close, appConnectionMade, reparseConfiguration,
 *              workerStatus (required);
 *   "url"      the command's URL (the source URL for rename and copy) in
 *              its full string form;
 *   "path"     the path of that URL;
 *   "metaData" an object of key/value pairs that metaData() must give;
 *   "times"    how often the rule may match (counted per worker); once
 *              used up it is skipped.
 * The first matching rule runs: its "steps" in order, then its "result":
 * "pass" (the default) or { "error": code, "text": text }. Operations
 * without a result (setHost, closeConnection, appConnectionMade,
 * reparseConfiguration, workerStatus) only run their steps; a rule for
 * workerStatus replaces the default status answer.
 *
 * Steps, each an object with "do" and its arguments:
 *   statEntry    { "entry": ENTRY }
 *   listEntry    { "entry": ENTRY }   one entry, batched by the base
 *   listEntries  { "entries": [ENTRY, ...] }   one message
 *   listMany     { "count": n, "prefix": "file", "dot": true }   n file
 *                entries named prefix0, prefix1, ... through listEntry,
 *                preceded by a "." entry when "dot" is true
 *   data         { "text": "..." } | { "hex": "..." } |
 *                { "size": n, "fill": "x", "chunk": bytes } |
 *                { "file": path, "chunk": bytes }; "chunk" splits the data
 *                into several data() calls (default: one)
 *   receiveData  { "file": path }   requests and reads data until the
 *                empty chunk; logs each chunk and the end; appends the
 *                data to "file" when given
 *   dataReq, errorPage, needSubUrlData, sendMetaData   no arguments
 *   totalSize    { "size": n }      processedSize { "size": n }
 *   speed        { "bytesPerSecond": n }
 *   position     { "offset": n }    default: the seek offset
 *   written      { "size": n }      default: the size of the written data
 *   truncated    { "length": n }    default: the truncate length
 *   redirection  { "url": "..." }
 *   mimeType     { "type": "..." }
 *   metaData     { "key": "...", "value": "..." }   outgoing metadata
 *   warning      { "text": "..." }  infoMessage { "text": "..." }
 *   messageBox   { "type": n, "text", "title", "primary", "secondary",
 *                  "dontAskAgain", "cancelUnless": n }   a missing text
 *                argument is a null string; logs the answer; with
 *                "cancelUnless" another answer ends the command with
 *                ERR_USER_CANCELED
 *   canResume    { "offset": n } logs the answer; without "offset" the
 *                worker announces that it resumes without asking
 *   lookupHost   { "host": "..." }  asks and waits; logs the answer
 *   requestPrivilege { "details": "..." }   logs the status
 *   temporaryAuthorization { "action": "..." }
 *   timeoutSpecial { "seconds": n, "data": "..." }   the timed special
 *                command; it runs the "special" rules
 *   sleep        { "ms": n }   stops early when the worker is killed
 *   waitForKill  { "ms": n }   sleeps until killed (logs "killed") or n ms
 *   note         { "text": "..." }   only logged
 *   die          { "code": n }   a worker process ends at once with the
 *                status (a crash); a worker thread leaves its loop
 *
 * ENTRY: an object of fields. Keys are the field names without "UDS_" in
 * lower camel case (name, size, user, group, iconName, localPath, hidden,
 * access, mtime, atime, ctime, type, linkDest, url, mimeType,
 * guessedMimeType, displayName, targetUrl, displayType, comment,
 * recursiveSize, deviceId, inode, iconOverlayNames, extendedAcl,
 * aclString, defaultAclString, xmlProperties) or decimal field codes.
 * "type" also takes "dir", "file" and "link".
 *
 * Log format
 * ----------
 * One JSON object per line, appended as things happen (several workers
 * may share a log). Each command gives
 *     { "command": "stat", "url": "vesktest:/a", "metaData": {...}, "config": {...} }
 * with the command's arguments under their names (url, source,
 * destination, target, permissions, flags, isFile, owner, group, mtime in
 * ISO form, mode, size, offset, length, host, port, user, password, and
 * "hex" for raw payloads), the incoming metadata under "metaData" and the
 * merged configuration under "config". Steps that get answers add
 * { "event": ... } lines: "messageBox" (answer), "canResume" (offset,
 * answer), "hostInfo" (hostName, addresses, error, errorString),
 * "privilege" (status), "data" (size, hex when 4096 bytes or less),
 * "dataEnd" (size), "killed", "note" (text), "scriptError" (text).
 */
namespace VeskTest
{
namespace ScriptedWorker
{
/** The protocol the worker serves. */
inline QString protocol()
{
    return QStringLiteral("vesktest");
}
/** Metadata naming the script file. */
inline QString scriptKey()
{
    return QStringLiteral("vesktest-script");
}
/** Metadata naming the log file. */
inline QString logKey()
{
    return QStringLiteral("vesktest-log");
}
constexpr const char *ScriptVariable = "VESKTEST_SCRIPT";
constexpr const char *LogVariable = "VESKTEST_LOG";

/** One rule: @p command with @p steps and success. */
QJsonObject rule(const QString &command, const QJsonArray &steps = QJsonArray());
/** One rule whose result is the error @p code with @p text. */
QJsonObject failingRule(const QString &command, int code, const QString &text, const QJsonArray &steps = QJsonArray());
/** A step: { "do": @p action } plus @p arguments. */
QJsonObject step(const QString &action, const QJsonObject &arguments = QJsonObject());

/** Writes a script of @p rules to @p path; false when the file cannot be written. */
bool writeScript(const QString &path, const QJsonArray &rules, const QString &defaultAnswer = QString());
/** The lines of a log file, each parsed; lines that do not parse are skipped. */
QList<QJsonObject> readLog(const QString &path);
/** The command lines of a log (those with a "command" key). */
QList<QJsonObject> commands(const QList<QJsonObject> &log);
/** The event lines of a log whose "event" is @p event. */
QList<QJsonObject> events(const QList<QJsonObject> &log, const QString &event);
}
}

#endif
