// The scripted test worker for the protocol "vesktest". Its script and log
// formats are documented in tests/shared/scriptedworker.h.

#include "scriptedworker.h"

#include "udsentry.h"
#include "veskerror.h"
#include "workerbase.h"
#include "workerfactory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <functional>
#include <unistd.h>

using Vesk::WorkerResult;

namespace
{
// Ties a key a script may use inside an entry object to the UDSEntry field code it stands for.
struct FieldName {
    const char *name;
    uint code;
};

// Searched from top to bottom by fieldCode() with a case-sensitive comparison. A field without a
// row here can still be set from a script by writing its numeric code as the key.
const FieldName s_fieldNames[] = {
    {"name", Vesk::UDSEntry::UDS_NAME},
    {"size", Vesk::UDSEntry::UDS_SIZE},
    {"user", Vesk::UDSEntry::UDS_USER},
    {"group", Vesk::UDSEntry::UDS_GROUP},
    {"iconName", Vesk::UDSEntry::UDS_ICON_NAME},
    {"localPath", Vesk::UDSEntry::UDS_LOCAL_PATH},
    {"hidden", Vesk::UDSEntry::UDS_HIDDEN},
    {"access", Vesk::UDSEntry::UDS_ACCESS},
    {"mtime", Vesk::UDSEntry::UDS_MODIFICATION_TIME},
    {"atime", Vesk::UDSEntry::UDS_ACCESS_TIME},
    {"ctime", Vesk::UDSEntry::UDS_CREATION_TIME},
    {"type", Vesk::UDSEntry::UDS_FILE_TYPE},
    {"linkDest", Vesk::UDSEntry::UDS_LINK_DEST},
    {"url", Vesk::UDSEntry::UDS_URL},
    {"mimeType", Vesk::UDSEntry::UDS_MIME_TYPE},
    {"guessedMimeType", Vesk::UDSEntry::UDS_GUESSED_MIME_TYPE},
    {"xmlProperties", Vesk::UDSEntry::UDS_XML_PROPERTIES},
    {"extendedAcl", Vesk::UDSEntry::UDS_EXTENDED_ACL},
    {"aclString", Vesk::UDSEntry::UDS_ACL_STRING},
    {"defaultAclString", Vesk::UDSEntry::UDS_DEFAULT_ACL_STRING},
    {"displayName", Vesk::UDSEntry::UDS_DISPLAY_NAME},
    {"targetUrl", Vesk::UDSEntry::UDS_TARGET_URL},
    {"displayType", Vesk::UDSEntry::UDS_DISPLAY_TYPE},
    {"iconOverlayNames", Vesk::UDSEntry::UDS_ICON_OVERLAY_NAMES},
    {"comment", Vesk::UDSEntry::UDS_COMMENT},
    {"deviceId", Vesk::UDSEntry::UDS_DEVICE_ID},
    {"inode", Vesk::UDSEntry::UDS_INODE},
    {"recursiveSize", Vesk::UDSEntry::UDS_RECURSIVE_SIZE},
};

// Looks a script key up in the table first and then tries it as a decimal number. So "size" gives
// UDS_SIZE, "123" gives 123, and "foo" gives 0, which entryFromJson() takes to mean that there is
// no such field.
uint fieldCode(const QString &key)
{
    for (const FieldName &field : s_fieldNames) {
        if (key == QLatin1String(field.name)) {
            return field.code;
        }
    }
    // toUInt() reads base 10 here, so a code written in hexadecimal such as "0x10" does not parse
    // and ends up as 0.
    bool ok = false;
    const uint code = key.toUInt(&ok);
    return ok ? code : 0;
}

// Builds an entry from a script object. The field code, not the JSON type, decides whether a value
// is stored as text or as a number, so a script may write either form for both kinds of field.
Vesk::UDSEntry entryFromJson(const QJsonObject &object)
{
    Vesk::UDSEntry entry;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const uint code = fieldCode(it.key());
        // Unknown keys are dropped without a log line, so a misspelled field shows up only as a
        // field missing from the entry.
        if (!code) {
            continue;
        }
        const QJsonValue value = it.value();
        if (code & Vesk::UDSEntry::UDS_STRING) {
            // A number given for a text field is written with up to 17 significant digits, enough
            // to keep a double exact: 1000 becomes "1000". A JSON true or null has no numeric
            // value and becomes "0".
            entry.replace(code, value.isString() ? value.toString() : QString::number(value.toDouble(), 'g', 17));
        } else if (code == Vesk::UDSEntry::UDS_FILE_TYPE && value.isString()) {
            const QString type = value.toString();
            // The octal values are the file type bits of a Unix mode: directory, symbolic link and
            // regular file. Any text other than "dir" or "link" counts as a regular file; a
            // numeric type skips this branch and is stored as given.
            entry.replace(code, type == QLatin1String("dir") ? 0040000 : type == QLatin1String("link") ? 0120000 : 0100000);
        } else {
            // Writing a large integer as a string keeps it exact, because a JSON number passes
            // through a double and loses precision above 2^53. Strings are read as decimal, so
            // "0755" is 755 and not the octal mode 493; text that does not parse gives 0. A JSON
            // true also gives 0, so a flag such as "hidden" must be written as 1.
            entry.replace(code, value.isString() ? value.toString().toLongLong() : qint64(value.toDouble()));
        }
    }
    return entry;
}

QJsonObject toJson(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

// Used for the configuration map, whose values are variants. Each is logged as text, so the number
// 5 appears as "5", and a type without a string conversion appears as an empty string.
QJsonObject toJson(const QMap<QString, QVariant> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), it.value().toString());
    }
    return object;
}

// Tells the "die" step whether it may end the process. Without an application object the answer is
// false, which selects the gentler path of leaving the loop.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// What one command brought along, for the steps that answer it.
struct Context {
    Context() = default;
    explicit Context(const QUrl &commandUrl)
        : url(commandUrl)
    {
    }

    // Stays empty for commands without an address, such as read or write. A rule that names a
    // non-empty "url" or "path" therefore cannot match them. Commands with two addresses store one
    // of them here.
    QUrl url;
    // The raw bytes of write, special and multiGet. A rule can select on them through "hex", and
    // the "written" step reports their size when it names none itself.
    QByteArray payload;
    // Set by seek, and reported by a "position" step that has no offset of its own.
    Vesk::filesize_t offset = 0;
    // Set by read and truncate, and reported by a "truncated" step that has no length of its own.
    Vesk::filesize_t length = 0;
};

// The overrides share one pattern: pack the arguments into a JSON object for the log, put what
// rules and steps may need into a Context, and hand both to run() or runVoid(). The call to the
// base class travels along as a fallback, so a command that no rule answers can behave as in a
// worker that never overrode it.
class ScriptedWorker : public Vesk::WorkerBase
{
public:
    ScriptedWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
        : WorkerBase(QByteArrayLiteral("vesktest"), poolSocket, appSocket)
    {
    }

    void appConnectionMade() override
    {
        runVoid(QStringLiteral("appConnectionMade"), QJsonObject());
    }

    void setHost(const QString &host, quint16 port, const QString &user, const QString &pass) override
    {
        // runVoid() matches with an empty Context, so a rule can pick this command by its name and
        // metadata but not by host, port or user. Those values appear only in the log.
        runVoid(QStringLiteral("setHost"),
                {{QStringLiteral("host"), host}, {QStringLiteral("port"), port}, {QStringLiteral("user"), user}, {QStringLiteral("password"), pass}});
    }

    WorkerResult openConnection() override
    {
        // The fallback is called inside run() or not at all, so it never outlives this call. The
        // qualified name matters: without WorkerBase:: the call would come back to this override
        // and recurse.
        return run(QStringLiteral("openConnection"), QJsonObject(), Context(), [this] {
            return WorkerBase::openConnection();
        });
    }

    void closeConnection() override
    {
        runVoid(QStringLiteral("closeConnection"), QJsonObject());
    }

    WorkerResult get(const QUrl &url) override
    {
        return run(QStringLiteral("get"), urlArgs(url), Context{url}, [this, url] {
            return WorkerBase::get(url);
        });
    }

    WorkerResult open(const QUrl &url, QIODevice::OpenMode mode) override
    {
        QJsonObject args = urlArgs(url);
        // Logged as the numeric value of the flag set, for example 1 for ReadOnly and 3 for
        // ReadWrite.
        args.insert(QStringLiteral("mode"), int(mode));
        return run(QStringLiteral("open"), args, Context{url}, [this, url, mode] {
            return WorkerBase::open(url, mode);
        });
    }

    WorkerResult read(Vesk::filesize_t size) override
    {
        Context context;
        // The requested size travels in the length field; the log line calls it "size".
        context.length = size;
        return run(QStringLiteral("read"), {{QStringLiteral("size"), qint64(size)}}, context, [this, size] {
            return WorkerBase::read(size);
        });
    }

    WorkerResult write(const QByteArray &data) override
    {
        Context context;
        // Keeps the bytes for rule matching and for the "written" step, while rawArgs() puts the
        // same bytes into the log as hex.
        context.payload = data;
        return run(QStringLiteral("write"), rawArgs(data), context, [this, data] {
            return WorkerBase::write(data);
        });
    }

    WorkerResult seek(Vesk::filesize_t offset) override
    {
        Context context;
        context.offset = offset;
        return run(QStringLiteral("seek"), {{QStringLiteral("offset"), qint64(offset)}}, context, [this, offset] {
            return WorkerBase::seek(offset);
        });
    }

    WorkerResult truncate(Vesk::filesize_t length) override
    {
        Context context;
        context.length = length;
        return run(QStringLiteral("truncate"), {{QStringLiteral("length"), qint64(length)}}, context, [this, length] {
            return WorkerBase::truncate(length);
        });
    }

    WorkerResult close() override
    {
        return run(QStringLiteral("close"), QJsonObject(), Context(), [this] {
            return WorkerBase::close();
        });
    }

    WorkerResult put(const QUrl &url, int permissions, Vesk::JobFlags flags) override
    {
        QJsonObject args = urlArgs(url);
        args.insert(QStringLiteral("permissions"), permissions);
        args.insert(QStringLiteral("flags"), int(flags));
        return run(QStringLiteral("put"), args, Context{url}, [=] {
            return WorkerBase::put(url, permissions, flags);
        });
    }

    WorkerResult stat(const QUrl &url) override
    {
        return run(QStringLiteral("stat"), urlArgs(url), Context{url}, [this, url] {
            return WorkerBase::stat(url);
        });
    }

    WorkerResult mimetype(const QUrl &url) override
    {
        return run(QStringLiteral("mimetype"), urlArgs(url), Context{url}, [this, url] {
            return WorkerBase::mimetype(url);
        });
    }

    WorkerResult listDir(const QUrl &url) override
    {
        return run(QStringLiteral("listDir"), urlArgs(url), Context{url}, [this, url] {
            return WorkerBase::listDir(url);
        });
    }

    WorkerResult mkdir(const QUrl &url, int permissions) override
    {
        QJsonObject args = urlArgs(url);
        args.insert(QStringLiteral("permissions"), permissions);
        return run(QStringLiteral("mkdir"), args, Context{url}, [=] {
            return WorkerBase::mkdir(url, permissions);
        });
    }

    WorkerResult rename(const QUrl &src, const QUrl &dest, Vesk::JobFlags flags) override
    {
        // Both addresses are logged, but the Context takes the source alone, so "url" and "path"
        // in a rename rule are compared with the source and cannot select on the destination.
        const QJsonObject args{{QStringLiteral("source"), src.toString()}, {QStringLiteral("destination"), dest.toString()}, {QStringLiteral("flags"), int(flags)}};
        return run(QStringLiteral("rename"), args, Context{src}, [=] {
            return WorkerBase::rename(src, dest, flags);
        });
    }

    WorkerResult symlink(const QString &target, const QUrl &dest, Vesk::JobFlags flags) override
    {
        // Here the Context holds the place of the new link. The target is a plain string that is
        // logged but cannot be matched by a rule.
        const QJsonObject args{{QStringLiteral("target"), target}, {QStringLiteral("url"), dest.toString()}, {QStringLiteral("flags"), int(flags)}};
        return run(QStringLiteral("symlink"), args, Context{dest}, [=] {
            return WorkerBase::symlink(target, dest, flags);
        });
    }

    WorkerResult chmod(const QUrl &url, int permissions) override
    {
        QJsonObject args = urlArgs(url);
        args.insert(QStringLiteral("permissions"), permissions);
        return run(QStringLiteral("chmod"), args, Context{url}, [=] {
            return WorkerBase::chmod(url, permissions);
        });
    }

    WorkerResult chown(const QUrl &url, const QString &owner, const QString &group) override
    {
        QJsonObject args = urlArgs(url);
        args.insert(QStringLiteral("owner"), owner);
        args.insert(QStringLiteral("group"), group);
        return run(QStringLiteral("chown"), args, Context{url}, [=] {
            return WorkerBase::chown(url, owner, group);
        });
    }

    WorkerResult setModificationTime(const QUrl &url, const QDateTime &mtime) override
    {
        QJsonObject args = urlArgs(url);
        // Milliseconds are kept. A UTC time ends in "Z" while a local time carries no offset, so
        // the logged text of a local time depends on the time zone of the process.
        args.insert(QStringLiteral("mtime"), mtime.toString(Qt::ISODateWithMs));
        return run(QStringLiteral("setModificationTime"), args, Context{url}, [=] {
            return WorkerBase::setModificationTime(url, mtime);
        });
    }

    WorkerResult copy(const QUrl &src, const QUrl &dest, int permissions, Vesk::JobFlags flags) override
    {
        // As with rename, a rule is matched against the source address.
        const QJsonObject args{{QStringLiteral("source"), src.toString()},
                               {QStringLiteral("destination"), dest.toString()},
                               {QStringLiteral("permissions"), permissions},
                               {QStringLiteral("flags"), int(flags)}};
        return run(QStringLiteral("copy"), args, Context{src}, [=] {
            return WorkerBase::copy(src, dest, permissions, flags);
        });
    }

    WorkerResult del(const QUrl &url, bool isfile) override
    {
        QJsonObject args = urlArgs(url);
        args.insert(QStringLiteral("isFile"), isfile);
        return run(QStringLiteral("del"), args, Context{url}, [=] {
            return WorkerBase::del(url, isfile);
        });
    }

    WorkerResult special(const QByteArray &data) override
    {
        Context context;
        context.payload = data;
        return run(QStringLiteral("special"), rawArgs(data), context, [this, data] {
            return WorkerBase::special(data);
        });
    }

    WorkerResult multiGet(const QByteArray &data) override
    {
        Context context;
        context.payload = data;
        return run(QStringLiteral("multiGet"), rawArgs(data), context, [this, data] {
            return WorkerBase::multiGet(data);
        });
    }

    WorkerResult fileSystemFreeSpace(const QUrl &url) override
    {
        return run(QStringLiteral("fileSystemFreeSpace"), urlArgs(url), Context{url}, [this, url] {
            return WorkerBase::fileSystemFreeSpace(url);
        });
    }

    void worker_status() override
    {
        // Scripts must use the name "workerStatus", which differs from the method name. The base
        // class answers when no rule matched and also when the script could not be read, so a
        // status request still gets its normal handling in both cases.
        if (!runVoid(QStringLiteral("workerStatus"), QJsonObject())) {
            WorkerBase::worker_status();
        }
    }

    void reparseConfiguration() override
    {
        runVoid(QStringLiteral("reparseConfiguration"), QJsonObject());
    }

private:
    // Uses the same toString() form that matches() compares with, so an address copied from the
    // log works as the "url" of a rule.
    static QJsonObject urlArgs(const QUrl &url)
    {
        return {{QStringLiteral("url"), url.toString()}};
    }

    // Hex keeps arbitrary bytes intact in a JSON text: the three bytes "AB" and a newline become
    // "41420a" with size 3. The digits are lower case, as matches() expects them in a rule.
    static QJsonObject rawArgs(const QByteArray &data)
    {
        return {{QStringLiteral("hex"), QString::fromLatin1(data.toHex())}, {QStringLiteral("size"), data.size()}};
    }

    // Metadata of the current command wins over the environment variable. An empty metadata value
    // counts as not set, so it cannot be used to switch off a path given by the environment.
    // Nothing is cached: log and script path can change from one command to the next.
    QString setting(const QString &key, const char *variable) const
    {
        const QString value = metaData(key);
        return value.isEmpty() ? qEnvironmentVariable(variable) : value;
    }

    void log(const QJsonObject &line)
    {
        const QString path = setting(VeskTest::ScriptedWorker::logKey(), VeskTest::ScriptedWorker::LogVariable);
        if (path.isEmpty()) {
            return;
        }
        QFile file(path);
        // The file is created if needed, and opened and closed for each line, so a line has left
        // the buffer of this object before the next step runs. That matters for "die", which skips
        // normal cleanup. Compact JSON holds no raw line breaks, which keeps it to one object per
        // line. If opening fails, the line is dropped and the command goes on.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        }
    }

    // Takes the fields by value because it adds to them. Lines written here carry "event", whereas
    // the line for a received command carries "command", which lets a reader of the log tell them
    // apart.
    void logEvent(const QString &event, QJsonObject fields = QJsonObject())
    {
        fields.insert(QStringLiteral("event"), event);
        log(fields);
    }

    // The script of the current command; an empty object without one,
    // false with @p error set when it cannot be read.
    bool loadScript(QJsonObject &script, QString &scriptPath, QString &error)
    {
        // The path is also handed back to the caller, since findRule() needs it to count rule uses
        // per script.
        scriptPath = setting(VeskTest::ScriptedWorker::scriptKey(), VeskTest::ScriptedWorker::ScriptVariable);
        // Having no script is not an error: the object stays empty, no rule is found, and the
        // command goes to its fallback.
        if (scriptPath.isEmpty()) {
            return true;
        }
        QFile file(scriptPath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("vesktest: cannot read the script %1").arg(scriptPath);
            return false;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        // Covers both a parse error, which yields a null document, and valid JSON whose top level
        // is an array. In the second case the parser's own text reports no error, so the words
        // before it carry the message.
        if (!document.isObject()) {
            error = QStringLiteral("vesktest: the script %1 is not a JSON object: %2").arg(scriptPath, parseError.errorString());
            return false;
        }
        script = document.object();
        return true;
    }

    // All conditions a rule states must hold, and a condition it leaves out matches anything. The
    // command name is the exception: a rule without one compares as an empty string and never
    // matches.
    bool matches(const QJsonObject &rule, const QString &command, const Context &context) const
    {
        if (rule.value(QLatin1String("command")).toString() != command) {
            return false;
        }
        if (rule.contains(QLatin1String("url")) && rule.value(QLatin1String("url")).toString() != context.url.toString()) {
            return false;
        }
        if (rule.contains(QLatin1String("path")) && rule.value(QLatin1String("path")).toString() != context.url.path()) {
            return false;
        }
        // A plain text comparison against lower-case digits without separators, so "0A" in a rule
        // does not match the byte 0x0a.
        if (rule.contains(QLatin1String("hex")) && rule.value(QLatin1String("hex")).toString() != QString::fromLatin1(context.payload.toHex())) {
            return false;
        }
        // The rule may name a part of the metadata; further keys on the command are ignored.
        // Values must be written as JSON strings, because toString() turns a number such as 5 into
        // an empty string.
        const QJsonObject wanted = rule.value(QLatin1String("metaData")).toObject();
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            if (metaData(it.key()) != it.value().toString()) {
                return false;
            }
        }
        return true;
    }

    // Finds the rule for the command and counts its use.
    bool findRule(const QJsonObject &script, const QString &scriptPath, const QString &command, const Context &context, QJsonObject &rule)
    {
        // Rules are tried in script order and the first usable one wins, so a specific rule must
        // stand before a general one for the same command.
        const QJsonArray rules = script.value(QLatin1String("rules")).toArray();
        for (int i = 0; i < rules.size(); ++i) {
            const QJsonObject candidate = rules.at(i).toObject();
            if (!matches(candidate, command, context)) {
                continue;
            }
            // The key is the path and the position, for example "/tmp/a.json#0" for the first
            // rule. Counts follow the position, so a script rewritten under the same path while
            // the worker lives inherits the counts of the old rules.
            const QString useKey = scriptPath + QLatin1Char('#') + QString::number(i);
            // With "times" set to 2, the stored counts 0 and 1 let the rule through and 2 makes
            // the search move on to later rules. This allows a sequence such as failing twice and
            // then succeeding. Zero disables a rule, and leaving the key out sets no limit.
            if (candidate.contains(QLatin1String("times")) && m_uses.value(useKey) >= candidate.value(QLatin1String("times")).toInt()) {
                continue;
            }
            // Counted when the rule is chosen, before its steps run, so a rule whose steps fail
            // has still used up one turn.
            ++m_uses[useKey];
            rule = candidate;
            return true;
        }
        return false;
    }

    // Answers one command in a fixed order: log it, load the script, find a rule, run its steps,
    // then apply its result. The script is read afresh for each command, so a test may change it
    // between two commands.
    WorkerResult run(const QString &command, QJsonObject args, const Context &context, const std::function<WorkerResult()> &fallback)
    {
        args.insert(QStringLiteral("command"), command);
        args.insert(QStringLiteral("metaData"), toJson(allMetaData()));
        args.insert(QStringLiteral("config"), toJson(mapConfig()));
        // Logged before the script is touched, so that a command leaves its line even when the
        // script is broken or a step ends the process.
        log(args);

        QJsonObject script;
        QString scriptPath;
        QString error;
        if (!loadScript(script, scriptPath, error)) {
            logEvent(QStringLiteral("scriptError"), {{QStringLiteral("text"), error}});
            return WorkerResult::fail(Vesk::ERR_INTERNAL, error);
        }
        QJsonObject rule;
        if (!findRule(script, scriptPath, command, context, rule)) {
            // Setting "default" to "pass" makes commands without a rule succeed without doing
            // anything; any other value leads to the base class. A command whose rule has run out
            // of "times" ends up here too.
            if (script.value(QLatin1String("default")).toString() == QLatin1String("pass")) {
                return WorkerResult::pass();
            }
            return fallback();
        }

        // A failing step takes precedence: the "result" of the rule is not looked at then.
        const WorkerResult stepsResult = runSteps(rule.value(QLatin1String("steps")).toArray(), context);
        if (!stepsResult.success()) {
            return stepsResult;
        }
        const QJsonValue result = rule.value(QLatin1String("result"));
        // Only an object means failure. A missing result or a plain string counts as success. The
        // error is a numeric code; if it is absent or not a number, ERR_UNKNOWN is used.
        if (result.isObject()) {
            const QJsonObject failure = result.toObject();
            return WorkerResult::fail(failure.value(QLatin1String("error")).toInt(Vesk::ERR_UNKNOWN), failure.value(QLatin1String("text")).toString());
        }
        return WorkerResult::pass();
    }

    // Operations without a result; true when a rule answered.
    bool runVoid(const QString &command, QJsonObject args)
    {
        args.insert(QStringLiteral("command"), command);
        args.insert(QStringLiteral("metaData"), toJson(allMetaData()));
        args.insert(QStringLiteral("config"), toJson(mapConfig()));
        log(args);

        QJsonObject script;
        QString scriptPath;
        QString error;
        // There is no result through which to report the problem, so the log event is the only
        // trace of it. The false return makes the caller treat the command as unanswered.
        if (!loadScript(script, scriptPath, error)) {
            logEvent(QStringLiteral("scriptError"), {{QStringLiteral("text"), error}});
            return false;
        }
        QJsonObject rule;
        if (!findRule(script, scriptPath, command, Context(), rule)) {
            return false;
        }
        // The outcome of the steps is dropped, though a failing step still ends the sequence. The
        // empty Context means that a "position" step without an offset reports 0. The "default"
        // and "result" keys have no effect on these commands.
        runSteps(rule.value(QLatin1String("steps")).toArray(), Context());
        return true;
    }

    // Sleeps in short naps so that a kill is noticed within about 10 ms instead of after the full
    // time. Returns true if the worker was killed.
    bool sleepUnlessKilled(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (wasKilled()) {
                return true;
            }
            // Naps for the remaining time, held between 1 and 10 ms: a wait of 25 ms becomes
            // roughly 10, 10 and 5. The lower bound is needed because time may run out between the
            // loop test and this line, leaving zero or a negative remainder.
            QThread::msleep(qBound<qint64>(1, ms - timer.elapsed(), 10));
        }
        // Catches a kill that arrived during the last nap, and gives the right answer when the
        // time is zero and the loop never ran.
        return wasKilled();
    }

    // A key left out of the step becomes a null QString, which stands for an argument that was not
    // given.
    static QString nullableString(const QJsonObject &object, const char *key)
    {
        return object.contains(QLatin1String(key)) ? object.value(QLatin1String(key)).toString() : QString();
    }

    void sendData(const QByteArray &bytes, int chunk)
    {
        // A chunk of zero, which is what a step without "chunk" yields, sends everything in one
        // call. Empty data also lands here and still causes one data() call.
        if (chunk <= 0 || chunk >= bytes.size()) {
            data(bytes);
            return;
        }
        // Ten bytes with a chunk of 4 go out as 4, 4 and 2, since mid() cuts the last piece at the
        // end of the data.
        for (int offset = 0; offset < bytes.size(); offset += chunk) {
            data(bytes.mid(offset, chunk));
        }
    }

    // Runs the steps in script order and stops at the first one that fails. What earlier steps
    // have sent is not taken back, so a script can produce partial output followed by an error. An
    // empty list succeeds.
    WorkerResult runSteps(const QJsonArray &steps, const Context &context)
    {
        for (const QJsonValue &value : steps) {
            const QJsonObject step = value.toObject();
            const QString action = step.value(QLatin1String("do")).toString();

            if (action == QLatin1String("statEntry")) {
                statEntry(entryFromJson(step.value(QLatin1String("entry")).toObject()));
            } else if (action == QLatin1String("listEntry")) {
                listEntry(entryFromJson(step.value(QLatin1String("entry")).toObject()));
            } else if (action == QLatin1String("listEntries")) {
                Vesk::UDSEntryList entries;
                for (const QJsonValue &entry : step.value(QLatin1String("entries")).toArray()) {
                    entries.append(entryFromJson(entry.toObject()));
                }
                listEntries(entries);
            } else if (action == QLatin1String("listMany")) {
                if (step.value(QLatin1String("dot")).toBool()) {
                    listEntry(entryFromJson({{QStringLiteral("name"), QStringLiteral(".")}, {QStringLiteral("type"), QStringLiteral("dir")}}));
                }
                const QString prefix = step.value(QLatin1String("prefix")).toString(QStringLiteral("file"));
                const int count = step.value(QLatin1String("count")).toInt();
                for (int i = 0; i < count; ++i) {
                    Vesk::UDSEntry entry;
                    entry.reserve(3);
                    // Names and sizes follow the index, so "file7" has size 7 and a receiver can
                    // check that no entry was lost or mixed up. The loop sends entries one at a
                    // time, unlike "listEntries", which passes a whole list in one call.
                    entry.fastInsert(Vesk::UDSEntry::UDS_NAME, prefix + QString::number(i));
                    entry.fastInsert(Vesk::UDSEntry::UDS_FILE_TYPE, 0100000);
                    entry.fastInsert(Vesk::UDSEntry::UDS_SIZE, i);
                    listEntry(entry);
                }
            } else if (action == QLatin1String("data")) {
                const int chunk = step.value(QLatin1String("chunk")).toInt();
                // If a step has several sources, the first in the order text, hex, file is taken;
                // generated filler is the last resort.
                if (step.contains(QLatin1String("text"))) {
                    sendData(step.value(QLatin1String("text")).toString().toUtf8(), chunk);
                } else if (step.contains(QLatin1String("hex"))) {
                    sendData(QByteArray::fromHex(step.value(QLatin1String("hex")).toString().toLatin1()), chunk);
                } else if (step.contains(QLatin1String("file"))) {
                    QFile file(step.value(QLatin1String("file")).toString());
                    if (!file.open(QIODevice::ReadOnly)) {
                        return WorkerResult::fail(Vesk::ERR_CANNOT_OPEN_FOR_READING, file.fileName());
                    }
                    sendData(file.readAll(), chunk);
                } else {
                    // Only the first byte of the UTF-8 form is repeated, so the filler should be
                    // an ASCII character. Without a "size" the result is empty.
                    const QByteArray fill = step.value(QLatin1String("fill")).toString(QStringLiteral("x")).toUtf8();
                    const int size = step.value(QLatin1String("size")).toInt();
                    sendData(QByteArray(size, fill.isEmpty() ? 'x' : fill.at(0)), chunk);
                }
            } else if (action == QLatin1String("receiveData")) {
                const QString path = step.value(QLatin1String("file")).toString();
                QFile file(path);
                // Without a "file" the data is only counted and logged. Appending keeps what the
                // file already held, so a test that expects exact content must start with a fresh
                // file.
                if (!path.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                    return WorkerResult::fail(Vesk::ERR_CANNOT_OPEN_FOR_WRITING, path);
                }
                qint64 total = 0;
                for (;;) {
                    // Each block has to be requested before it is read, so the request sits inside
                    // the loop. An empty block marks the end; a negative size is a broken
                    // connection and returns without a "dataEnd" event.
                    dataReq();
                    QByteArray buffer;
                    const int size = readData(buffer);
                    if (size < 0) {
                        return WorkerResult::fail(Vesk::ERR_CONNECTION_BROKEN, QStringLiteral("vesktest"));
                    }
                    QJsonObject chunk{{QStringLiteral("size"), size}};
                    // Limits a log line to 8192 hex digits. A block of 4097 bytes is logged with
                    // its size alone.
                    if (size <= 4096) {
                        chunk.insert(QStringLiteral("hex"), QString::fromLatin1(buffer.toHex()));
                    }
                    // Logged before the test for the end, so the closing empty block appears in
                    // the log as well, with size 0.
                    logEvent(QStringLiteral("data"), chunk);
                    if (size == 0) {
                        break;
                    }
                    total += size;
                    if (file.isOpen()) {
                        file.write(buffer);
                    }
                }
                logEvent(QStringLiteral("dataEnd"), {{QStringLiteral("size"), total}});
            } else if (action == QLatin1String("dataReq")) {
                dataReq();
            } else if (action == QLatin1String("errorPage")) {
                errorPage();
            } else if (action == QLatin1String("needSubUrlData")) {
                needSubUrlData();
            } else if (action == QLatin1String("sendMetaData")) {
                sendMetaData();
            } else if (action == QLatin1String("totalSize")) {
                // Going through a variant lets the script write the size as a number or as a
                // string; the string form stays exact above 2^53.
                totalSize(step.value(QLatin1String("size")).toVariant().toULongLong());
            } else if (action == QLatin1String("processedSize")) {
                processedSize(step.value(QLatin1String("size")).toVariant().toULongLong());
            } else if (action == QLatin1String("speed")) {
                speed(step.value(QLatin1String("bytesPerSecond")).toVariant().toULongLong());
            } else if (action == QLatin1String("position")) {
                // Without an offset the step echoes the one that seek asked for, so a single rule
                // can serve any seek. "written" and "truncated" fall back to the Context in the
                // same way.
                position(step.contains(QLatin1String("offset")) ? step.value(QLatin1String("offset")).toVariant().toULongLong() : context.offset);
            } else if (action == QLatin1String("written")) {
                written(step.contains(QLatin1String("size")) ? step.value(QLatin1String("size")).toVariant().toULongLong() : context.payload.size());
            } else if (action == QLatin1String("truncated")) {
                truncated(step.contains(QLatin1String("length")) ? step.value(QLatin1String("length")).toVariant().toULongLong() : context.length);
            } else if (action == QLatin1String("redirection")) {
                redirection(QUrl(step.value(QLatin1String("url")).toString()));
            } else if (action == QLatin1String("mimeType")) {
                mimeType(step.value(QLatin1String("type")).toString());
            } else if (action == QLatin1String("metaData")) {
                setMetaData(step.value(QLatin1String("key")).toString(), step.value(QLatin1String("value")).toString());
            } else if (action == QLatin1String("warning")) {
                warning(step.value(QLatin1String("text")).toString());
            } else if (action == QLatin1String("infoMessage")) {
                infoMessage(step.value(QLatin1String("text")).toString());
            } else if (action == QLatin1String("messageBox")) {
                const int answer = messageBox(nullableString(step, "text"),
                                              static_cast<MessageBoxType>(step.value(QLatin1String("type")).toInt(QuestionTwoActions)),
                                              nullableString(step, "title"),
                                              nullableString(step, "primary"),
                                              nullableString(step, "secondary"),
                                              nullableString(step, "dontAskAgain"));
                logEvent(QStringLiteral("messageBox"), {{QStringLiteral("answer"), answer}});
                // Turns an answer other than the wanted one into a cancel by the user and skips
                // the remaining steps. Without the key, the steps go on whatever the answer was.
                // The answer is logged in either case.
                if (step.contains(QLatin1String("cancelUnless")) && answer != step.value(QLatin1String("cancelUnless")).toInt()) {
                    return WorkerResult::fail(Vesk::ERR_USER_CANCELED, QString());
                }
            } else if (action == QLatin1String("canResume")) {
                // The form with an offset yields an answer, which is logged but does not change
                // the course of the steps. The form without one yields nothing to log.
                if (step.contains(QLatin1String("offset"))) {
                    const Vesk::filesize_t offset = step.value(QLatin1String("offset")).toVariant().toULongLong();
                    const bool answer = canResume(offset);
                    logEvent(QStringLiteral("canResume"), {{QStringLiteral("offset"), qint64(offset)}, {QStringLiteral("answer"), answer}});
                } else {
                    canResume();
                }
            } else if (action == QLatin1String("lookupHost")) {
                // The lookup must be started before waiting for its answer. A failed lookup does
                // not fail the step; its error code and text go into the log event instead.
                lookupHost(step.value(QLatin1String("host")).toString());
                QHostInfo info;
                waitForHostInfo(info);
                QJsonArray addresses;
                for (const QHostAddress &address : info.addresses()) {
                    addresses.append(address.toString());
                }
                logEvent(QStringLiteral("hostInfo"),
                         {{QStringLiteral("hostName"), info.hostName()},
                          {QStringLiteral("addresses"), addresses},
                          {QStringLiteral("error"), int(info.error())},
                          {QStringLiteral("errorString"), info.errorString()}});
            } else if (action == QLatin1String("requestPrivilege")) {
                const int status = requestPrivilegeOperation(step.value(QLatin1String("details")).toString());
                logEvent(QStringLiteral("privilege"), {{QStringLiteral("status"), status}});
            } else if (action == QLatin1String("temporaryAuthorization")) {
                addTemporaryAuthorization(step.value(QLatin1String("action")).toString());
            } else if (action == QLatin1String("timeoutSpecial")) {
                setTimeoutSpecialCommand(step.value(QLatin1String("seconds")).toInt(), step.value(QLatin1String("data")).toString().toUtf8());
            } else if (action == QLatin1String("sleep")) {
                // A kill merely shortens the sleep. The next step runs all the same, so a script
                // that should react to a kill needs "waitForKill" to record it.
                sleepUnlessKilled(step.value(QLatin1String("ms")).toInt());
            } else if (action == QLatin1String("waitForKill")) {
                // Waits up to 30 seconds unless "ms" says otherwise. If the time runs out without
                // a kill, no event is logged and the steps continue, so a test has to look for the
                // "killed" line.
                if (sleepUnlessKilled(step.value(QLatin1String("ms")).toInt(30000))) {
                    logEvent(QStringLiteral("killed"));
                }
            } else if (action == QLatin1String("note")) {
                logEvent(QStringLiteral("note"), {{QStringLiteral("text"), step.value(QLatin1String("text")).toString()}});
            } else if (action == QLatin1String("die")) {
                // _exit() ends the whole process at once, without destructors or exit handlers,
                // which is how a crash looks from outside. That is acceptable only when the worker
                // owns the main thread; elsewhere it would take the hosting process down too.
                if (onMainThread()) {
                    ::_exit(step.value(QLatin1String("code")).toInt(1));
                }
                // A thread cannot crash alone: drop the link and leave the loop.
                disconnectWorker();
                // Called without an argument, so this is the worker's own inherited method and not
                // the C library function, which needs a status. Control returns here, and the
                // steps after "die" are skipped by the return below.
                exit();
                return WorkerResult::pass();
            } else {
                // A misspelled action fails the command and is logged, so it cannot pass for a
                // step that did nothing.
                const QString error = QStringLiteral("vesktest: unknown step \"%1\"").arg(action);
                logEvent(QStringLiteral("scriptError"), {{QStringLiteral("text"), error}});
                return WorkerResult::fail(Vesk::ERR_INTERNAL, error);
            }
        }
        return WorkerResult::pass();
    }

    // Number of uses per rule, keyed by script path and rule position. It lives as long as the
    // worker object, so "times" counts across commands and connections of one worker, and a new
    // worker starts again from zero.
    QHash<QString, int> m_uses;
};
}

// Entry point of the plug-in. Because the class uses Q_OBJECT inside a source file, the generated
// .moc file must be included at the end, after the class is complete.
class VeskTestWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "vesktest.json")

public:
    // Creates a new worker on each call and passes its ownership to the caller. The workers share
    // no rule counts, since those are kept in the object.
    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<ScriptedWorker>(poolSocket, appSocket);
    }
};

#include "scriptedworker.moc"
