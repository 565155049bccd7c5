/*
 * Keeps the system's Samba user shares in a map from share name to share data and answers queries
 * from that map. The map is filled by running "net usershare info" and parsing its text, once at
 * construction and again whenever the watcher reports the user-share folder as changed. Saving and
 * removing run "net usershare add" and "net usershare delete", while settings are asked from
 * testparm. Every tool goes through one blocking helper, which returns output, error text and a
 * success flag.
 */
#include "zsambashare.h"
#include "zsambashare_p.h"
#include "zsambasharedata_p.h"

#include "veskcoredebug.h"
#include "zdirwatch.h"
#include "zuser.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(VESK_SAMBASHARE_LOG, "brix.vesk.core.sambashare", QtWarningMsg)

namespace
{
// smbd often lives in folders that a normal user's PATH lacks, so these are searched instead of
// PATH.
QStringList s_daemonFolders{QStringLiteral("/usr/sbin/"), QStringLiteral("/usr/local/sbin/")};
// Milliseconds for one tool run, so 30000 is 30 seconds.
int s_toolTimeout = 30000;

// The header pattern in parse() excludes the same characters, so a change here has to be made
// there too.
const QString forbiddenNameCharacters()
{
    return QStringLiteral("%<>*?|/+=;:\",");
}
}

// Replaces values that all instances share. To influence the first reading of the shares, this has
// to run before the first ZSambaShare::instance() call.
void ZSambaSharePrivate::setTestOverrides(const QStringList &daemonFolders, int toolTimeoutMs)
{
    s_daemonFolders = daemonFolders;
    s_toolTimeout = toolTimeoutMs;
}

// Runs testparm and then net, each waiting up to the timeout, so the first instance() call can
// block for about 60 seconds with the default of 30. The share folder has to be known when this
// returns, because the ZSambaShare constructor decides from it whether to watch.
ZSambaSharePrivate::ZSambaSharePrivate(ZSambaShare *parent)
    : q(parent)
{
    findUserSharePath();
    findSmbConf();
    data = parse(userShareList());
}

ZSambaSharePrivate::~ZSambaSharePrivate() = default;

// Searches anew on each call, so Samba being installed or removed while the program runs is
// noticed. The "net" tool is not looked for here; runTool() reports it when it is missing.
bool ZSambaSharePrivate::isSambaInstalled()
{
    if (QStandardPaths::findExecutable(QStringLiteral("smbd"), s_daemonFolders).isEmpty()) {
        qCDebug(VESK_SAMBASHARE_LOG) << "ZSambaShare: Could not find smbd";
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("testparm")).isEmpty()) {
        qCDebug(VESK_SAMBASHARE_LOG) << "ZSambaShare: Could not find testparm tool, most likely samba-client isn't installed";
        return false;
    }
    return true;
}

// Success is set only at the very end, after a normal exit with code 0. Each earlier return leaves
// the defaults of ToolRun in place, though output may already be filled in. With cLocale the tool
// prints untranslated messages, which callers need when they compare its text.
ZSambaSharePrivate::ToolRun ZSambaSharePrivate::runTool(const QString &name, const QStringList &arguments, bool cLocale)
{
    ToolRun run;
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "Could not find an executable named:" << name;
        return run;
    }

    QProcess process;
    // Callers parse standard output, so error text must not be mixed into it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (cLocale) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    // False means either a timeout or a program that never started; the process state tells the
    // two apart.
    if (!process.waitForFinished(s_toolTimeout)) {
        if (process.state() != QProcess::NotRunning) {
            qCWarning(VESK_CORE_LOG) << name << "did not finish in time; stopping it";
            process.kill();
            // Waits without limit for the killed process to end, so that the QProcess is not
            // destroyed while it still runs. What the tool printed until then is kept below.
            process.waitForFinished(-1);
        }
        run.standardOutput = process.readAllStandardOutput();
        run.standardError = process.readAllStandardError();
        return run;
    }
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    // The exit code means nothing after a crash, so it is not read.
    if (process.exitStatus() != QProcess::NormalExit) {
        qCWarning(VESK_CORE_LOG) << name << "crashed";
        return run;
    }
    run.exitCode = process.exitCode();
    run.succeeded = run.exitCode == 0;
    return run;
}

// Returns an empty string when Samba is absent, the tool fails to print, or the parameter has no
// value; callers cannot tell these apart.
QString ZSambaSharePrivate::testparmParamValue(const QString &parameterName)
{
    if (!isSambaInstalled()) {
        return QString();
    }
    // Without "-s" testparm waits for a key press before it goes on, which would use up the whole
    // timeout.
    const ToolRun run = runTool(QStringLiteral("testparm"),
                                {QStringLiteral("-d0"), QStringLiteral("-s"), QStringLiteral("--parameter-name"), parameterName},
                                true);

    // Error text is only logged and does not affect the returned value. Lines that testparm prints
    // in normal operation are dropped first, so that the log shows real problems.
    if (!run.standardError.isEmpty()) {
        QStringList lines = QString::fromLocal8Bit(run.standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Matched by prefix because the path of the configuration file follows on the same line;
        // the other lines are compared whole.
        lines.erase(std::remove_if(lines.begin(),
                                   lines.end(),
                                   [](const QString &line) {
                                       return line.startsWith(QLatin1String("Load smb config files from"));
                                   }),
                    lines.end());
        lines.removeOne(QStringLiteral("Loaded services file OK."));
        lines.removeOne(QStringLiteral("Weak crypto is allowed"));
        const QString netbiosWarning = QStringLiteral("WARNING: The 'netbios name' is too long (max. 15 chars).");
        if (lines.removeOne(netbiosWarning)) {
            // A host named "studio" gives "studio-W", 8 characters, and the first message. A
            // 15-character host name gives 17 characters and the second message.
            const QString defaultName = QHostInfo::localHostName() + QStringLiteral("-W");
            if (defaultName.size() < 15) {
                qCDebug(VESK_CORE_LOG) << "Your samba 'netbios name' parameter was longer than the authorized 15 characters.\n"
                                       << "Please define a 'netbios name' parameter in /etc/samba/smb.conf at most 15 characters long";
            } else {
                qCDebug(VESK_CORE_LOG) << "Your samba 'netbios name' parameter was longer than the authorized 15 characters.\n"
                                       << "It defaulted to" << defaultName << ", which is itself too long.\n"
                                       << "Please define a 'netbios name' parameter in /etc/samba/smb.conf at most 15 characters long";
            }
        }
        if (!lines.isEmpty()) {
            qCDebug(VESK_CORE_LOG) << "We got some errors while running testparm" << lines.join(QLatin1Char('\n'));
        }
    }

    const QByteArray value = run.standardOutput.trimmed();
    return value.isEmpty() ? QString() : QString::fromLocal8Bit(value);
}

// An empty name passes here, since there is no character to object to; save() rejects it itself.
bool ZSambaSharePrivate::isValidShareName(const QString &name)
{
    // "net" would read a leading "-" as the start of an option.
    if (name.startsWith(QLatin1Char('-'))) {
        return false;
    }
    const QString forbidden = forbiddenNameCharacters();
    for (const QChar c : name) {
        if (forbidden.contains(c)) {
            return false;
        }
    }
    return true;
}

// Accepts a list of entries of the form name:letter, with an optional domain before a backslash.
// "Everyone:r,OFFICE\bob:F" passes, "Everyone:x" does not, and an empty list passes.
bool ZSambaSharePrivate::isValidAcl(const QString &acl)
{
    static const QRegularExpression pattern(QStringLiteral("^((\\w[\\w ]*\\\\)?\\w+ *:[fFrRd],?)*$"));
    return pattern.match(acl).hasMatch();
}

QByteArray ZSambaSharePrivate::userShareList()
{
    if (skipUserShare || !isSambaInstalled()) {
        return QByteArray();
    }
    const ToolRun run = runTool(QStringLiteral("net"), {QStringLiteral("usershare"), QStringLiteral("info")}, true);
    if (!run.standardError.isEmpty()) {
        if (run.standardError.contains("You do not have permission to create a usershare")
            || run.standardError.contains("usershares are currently disabled")) {
            // This refusal is remembered: later calls return empty at once instead of starting a
            // tool that would be refused again.
            skipUserShare = true;
        } else {
            qCDebug(VESK_CORE_LOG) << "We got some errors while running 'net usershare info'";
            qCDebug(VESK_CORE_LOG) << run.standardError;
        }
    }
    return run.standardOutput;
}

// Reads sections made of a "[name]" line followed by "key=value" lines. A header only selects the
// current share, so when a name occurs twice, the later values overwrite the earlier ones in the
// same entry.
QMap<QString, ZSambaShareData> ZSambaSharePrivate::parse(const QByteArray &userShareList)
{
    static const QRegularExpression headerPattern(QStringLiteral("^\\s*\\[([^%<>*\\?|/+=;:\",]+)\\]$"));
    // The key cannot contain "=", so the split is at the first one: "comment=a=b" gives the key
    // "comment" and the value "a=b".
    static const QRegularExpression entryPattern(QStringLiteral("^\\s*([\\w\\d\\s]+)=(.*)$"));

    QMap<QString, ZSambaShareData> shares;
    QString currentShare;
    const QStringList lines = QString::fromLocal8Bit(userShareList).split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        const QRegularExpressionMatch header = headerPattern.match(line);
        if (header.hasMatch()) {
            currentShare = header.captured(1).trimmed();
            if (!shares.contains(currentShare)) {
                ZSambaShareData share;
                share.dd->name = currentShare;
                shares.insert(currentShare, share);
            }
            continue;
        }
        const QRegularExpressionMatch entry = entryPattern.match(line);
        if (entry.hasMatch()) {
            const QString key = entry.captured(1).trimmed();
            const QString value = entry.captured(2).trimmed();
            ZSambaShareData &share = shares[currentShare];
            if (key == QLatin1String("path")) {
                // "/srv/docs/" is stored as "/srv/docs". Lookups by path and the check in save()
                // compare strings exactly, so the stored form matters.
                share.dd->path = value.endsWith(QLatin1Char('/')) ? value.left(value.size() - 1) : value;
            } else if (key == QLatin1String("comment")) {
                share.dd->comment = value;
            } else if (key == QLatin1String("usershare_acl")) {
                share.dd->acl = value;
            } else if (key == QLatin1String("guest_ok")) {
                share.dd->guestPermission = value;
            } else {
                qCWarning(VESK_CORE_LOG) << "Something nasty happen while parsing 'net usershare info'"
                                         << "share:" << currentShare << "key:" << key;
            }
            continue;
        }
        if (line.isEmpty()) {
            continue;
        }
        // The first line that is neither header, entry nor blank ends the parsing; shares read up
        // to there are kept.
        break;
    }
    return shares;
}

// The first existing file wins, so the order of the candidates is their priority.
void ZSambaSharePrivate::findSmbConf()
{
    static const char *const candidates[] = {"/etc/samba/smb.conf",
                                             "/etc/smb.conf",
                                             "/usr/local/etc/smb.conf",
                                             "/usr/local/samba/lib/smb.conf",
                                             "/usr/samba/lib/smb.conf",
                                             "/usr/lib/smb.conf",
                                             "/usr/local/lib/smb.conf"};
    for (const char *candidate : candidates) {
        const QString path = QString::fromLatin1(candidate);
        if (QFileInfo::exists(path)) {
            smbConf = path;
            return;
        }
    }
    qCDebug(VESK_SAMBASHARE_LOG) << "ZSambaShare: Could not find smb.conf!";
}

// The path stays unset unless it names an existing folder, and then no watch is set up.
void ZSambaSharePrivate::findUserSharePath()
{
    const QString path = testparmParamValue(QStringLiteral("usershare path"));
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        userSharePath = path;
    }
}

// The watcher's signal may name other paths, which are ignored. The map is replaced as a whole
// before changed() is emitted, so listeners that query at once get the new shares.
void ZSambaSharePrivate::reload(const QString &path)
{
    // The watcher reports the path cleaned, without a trailing "/".
    if (path != userSharePath && path != QDir::cleanPath(userSharePath)) {
        return;
    }
    data = parse(userShareList());
    qCDebug(VESK_CORE_LOG) << "reloading data; path changed:" << path;
    Q_EMIT q->changed();
}

// Checks the fields before starting any process, and returns the first problem found. Whether the
// share was stored is decided by the tool's exit code alone; error text is just logged and kept
// for lastSystemErrorString().
ZSambaShareData::ShareStatus ZSambaSharePrivate::save(const ZSambaShareData &share)
{
    const ZSambaShareDataPrivate &fields = *share.dd;
    if (fields.name.isEmpty()) {
        return ZSambaShareData::NameRejected;
    }
    if (fields.path.isEmpty()) {
        return ZSambaShareData::PathEmpty;
    }
    // Each value is one argument of "net"; none may pass for an option.
    // Shares read from the system have not been through the setters.
    if (fields.name.startsWith(QLatin1Char('-'))) {
        return ZSambaShareData::NameRejected;
    }
    if (fields.path.startsWith(QLatin1Char('-'))) {
        return ZSambaShareData::PathRelative;
    }
    if (fields.comment.startsWith(QLatin1Char('-'))) {
        return ZSambaShareData::CommentRejected;
    }
    if (fields.acl.startsWith(QLatin1Char('-'))) {
        return ZSambaShareData::AclRejected;
    }
    if (!isSambaInstalled()) {
        return ZSambaShareData::SambaFailed;
    }
    // The same name with the same path counts as an update. If "docs" is at "/srv/docs", saving it
    // with "/srv/other" gives NameTaken, while "/srv/docs" goes on to the tool.
    const auto existing = data.constFind(fields.name);
    if (existing != data.constEnd() && existing->path() != fields.path) {
        return ZSambaShareData::NameTaken;
    }

    // Any permission other than GuestsPermitted is sent as "n".
    const QString guestOk = QStringLiteral("guest_ok=%1").arg(share.guestPermission() == ZSambaShareData::GuestsPermitted ? QStringLiteral("y") : QStringLiteral("n"));
    const QStringList arguments{QStringLiteral("usershare"), QStringLiteral("add"), fields.name, fields.path, fields.comment, fields.acl, guestOk};
    // The user's locale is kept, since this error text is passed on and not parsed.
    const ToolRun run = runTool(QStringLiteral("net"), arguments, false);
    lastStandardError = run.standardError;
    if (!run.standardError.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "We got some errors while running 'net usershare add'" << arguments;
        qCWarning(VESK_CORE_LOG) << run.standardError;
    }
    if (!run.succeeded) {
        return ZSambaShareData::SambaFailed;
    }
    // Makes a new share visible to queries without waiting for the watcher. An entry already
    // present stays as it is until reload() rebuilds the map.
    if (!data.contains(fields.name)) {
        data.insert(fields.name, share);
    }
    return ZSambaShareData::ShareCommandDone;
}

// Only names in the map can be deleted. The map itself is not changed here; the entry goes away
// with the next reload().
ZSambaShareData::ShareStatus ZSambaSharePrivate::remove(const ZSambaShareData &share)
{
    const QString &name = share.dd->name;
    if (name.isEmpty()) {
        return ZSambaShareData::NameRejected;
    }
    if (!isSambaInstalled()) {
        return ZSambaShareData::SambaFailed;
    }
    if (!data.contains(name) || name.startsWith(QLatin1Char('-'))) {
        return ZSambaShareData::NameRejected;
    }
    const QStringList arguments{QStringLiteral("usershare"), QStringLiteral("delete"), name};
    const ToolRun run = runTool(QStringLiteral("net"), arguments, false);
    lastStandardError = run.standardError;
    if (!run.standardError.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "We got some errors while running 'net usershare delete'" << arguments;
        qCWarning(VESK_CORE_LOG) << run.standardError;
    }
    return run.succeeded ? ZSambaShareData::ShareCommandDone : ZSambaShareData::SambaFailed;
}

// The constructor of ZSambaShare is private and this class is its friend, so the global static can
// create the object through it.
class ZSambaShareSingleton
{
public:
    ZSambaShare self;
};
Q_GLOBAL_STATIC(ZSambaShareSingleton, s_sambaShare)

ZSambaShare *ZSambaShare::instance()
{
    ZSambaShareSingleton *singleton = s_sambaShare();
    return singleton ? &singleton->self : nullptr;
}

ZSambaShare::ZSambaShare()
    : d(new ZSambaSharePrivate(this))
{
    if (!d->userSharePath.isEmpty() && QFileInfo(d->userSharePath).isDir()) {
        ZDirWatch *watch = ZDirWatch::self();
        watch->addDir(d->userSharePath, ZDirWatch::WatchFiles);
        // Passing this as context ends the connection when the object is destroyed, so the lambda
        // cannot run on a dead object.
        connect(watch, &ZDirWatch::dirty, this, [this](const QString &path) {
            d->reload(path);
        });
    }
}

ZSambaShare::~ZSambaShare()
{
    // At exit the watcher may already be gone, so exists() has to be asked before self() is used.
    if (!d->userSharePath.isEmpty() && ZDirWatch::exists() && ZDirWatch::self()->contains(d->userSharePath)) {
        ZDirWatch::self()->removeDir(d->userSharePath);
    }
}

QString ZSambaShare::smbConfPath() const
{
    return d->smbConf;
}

bool ZSambaShare::isDirectoryShared(const QString &path) const
{
    // Even in a const method d->data is not const, as the pointer does not pass constness on;
    // qAsConst keeps the loop from detaching the map.
    for (const ZSambaShareData &share : qAsConst(d->data)) {
        if (share.path() == path) {
            return true;
        }
    }
    return false;
}

bool ZSambaShare::isShareNameAvailable(const QString &name) const
{
    // The cheap character check comes first, so the accounts are listed only for names that pass
    // it.
    return ZSambaSharePrivate::isValidShareName(name) && !ZUser::allUserNames().contains(name) && !d->data.contains(name);
}

QStringList ZSambaShare::shareNames() const
{
    return d->data.keys();
}

QStringList ZSambaShare::sharedDirectories() const
{
    QStringList folders;
    // The set only answers whether a path was seen; the list keeps the order. Shares a, b and c at
    // "/x", "/y" and "/x" give "/x", "/y".
    QSet<QString> seen;
    for (const ZSambaShareData &share : qAsConst(d->data)) {
        const QString path = share.path();
        if (!seen.contains(path)) {
            seen.insert(path);
            folders.append(path);
        }
    }
    return folders;
}

ZSambaShareData ZSambaShare::getShareByName(const QString &name) const
{
    // value() does not insert, so asking for an unknown name leaves the map unchanged.
    return d->data.value(name);
}

QList<ZSambaShareData> ZSambaShare::getSharesByPath(const QString &path) const
{
    QList<ZSambaShareData> shares;
    for (const ZSambaShareData &share : qAsConst(d->data)) {
        if (share.path() == path) {
            shares.append(share);
        }
    }
    return shares;
}

QString ZSambaShare::lastSystemErrorString() const
{
    return QString::fromUtf8(d->lastStandardError);
}

// Runs testparm on each call, so an edited configuration is seen at once, but the caller blocks
// until the tool ends.
bool ZSambaShare::areGuestsAllowed() const
{
    return ZSambaSharePrivate::testparmParamValue(QStringLiteral("usershare allow guests")) != QLatin1String("No");
}
