/*
 * Completes typed paths, URLs, user names, environment variables and program names.
 * makeCompletion() splits the text into folder and name, saves the prefix that matches will carry,
 * and tries the complete functions in turn until one handles the text. A listing is reused while
 * its remembered key fits; otherwise it is stopped and a new one starts, in a thread or as list
 * jobs. Threads give what they have after a short wait and the full list later through
 * threadFinished(); jobs add entries as they arrive. finishCompletion() lets ZCompletion match the
 * typed text against the items.
 */
#include "zurlcompletion.h"
#include "completionthread_p.h"
#include "veskwidgetsdebug.h"
#include "zurlcompletion_p.h"

#include <listjob.h>
#include <zprotocolinfo.h>
#include <zprotocolmanager.h>
#include <zurlauthorized.h>

#include <zconfiggroup.h>
#include <zsharedconfig.h>
#include <zuser.h>

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace
{
// QDir also calls Qt resource paths, which start with ":", absolute; they are no folders on disk
// and are ruled out here.
bool isAbsoluteLocalPath(const QString &path)
{
    return !path.startsWith(QLatin1Char(':')) && !QDir::isRelativePath(path);
}

QString stripOneSlash(const QString &text)
{
    return text.endsWith(QLatin1Char('/')) ? text.left(text.size() - 1) : text;
}
}

ZUrlCompletionTypedUrl::ZUrlCompletionTypedUrl(const QString &typed, const QUrl &baseDir)
    : text(typed)
{
    QString expanded = typed;
    // "##" has to be tested first, since it begins with "#" too: "##tar" becomes "info:tar" and
    // "#tar" becomes "man:tar".
    if (expanded.startsWith(QLatin1String("##"))) {
        expanded = QLatin1String("info:") + expanded.mid(2);
    } else if (expanded.startsWith(QLatin1Char('#'))) {
        expanded = QLatin1String("man:") + expanded.mid(1);
    }
    static const QRegularExpression schemeStart(QStringLiteral("^(?![A-Za-z]:)[^/\\s\\\\]*:"));
    if (schemeStart.match(expanded).hasMatch()) {
        url = QUrl(expanded, QUrl::TolerantMode);
        hasScheme = true;
        return;
    }
    // Text with "~" or "$" in front is not joined to the base folder, so the sign stays at the
    // start of the path, where replaceTilde() looks for it.
    if (isAbsoluteLocalPath(expanded) || expanded.startsWith(QLatin1Char('~')) || expanded.startsWith(QLatin1Char('$'))) {
        url = QUrl::fromLocalFile(expanded);
    } else if (baseDir.isEmpty()) {
        // Without a base folder, relative text gives a URL that is not local, so the file lookups
        // refuse it and replacedPath() returns it unchanged.
        url = QUrl(expanded, QUrl::TolerantMode);
    } else {
        url = baseDir;
        QString path = url.path(QUrl::FullyDecoded);
        if (path.isEmpty()) {
            path = expanded;
        } else {
            if (!path.endsWith(QLatin1Char('/'))) {
                path += QLatin1Char('/');
            }
            path += expanded;
        }
        // Typed characters such as % or ? belong to the file name here, so the path is set as
        // decoded text and not parsed.
        url.setPath(path, QUrl::DecodedMode);
    }
}

QString ZUrlCompletionTypedUrl::folderPart() const
{
    // For "/usr/li" this gives "/usr/" and namePart() gives "li". Without a slash lastIndexOf() is
    // -1, so this part is empty and the name is the whole path. Joined, the two parts restore the
    // path, which expandedPath() relies on.
    const QString path = url.path(QUrl::FullyDecoded);
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ZUrlCompletionTypedUrl::namePart() const
{
    const QString path = url.path(QUrl::FullyDecoded);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

ZUrlCompletionPrivate::ZUrlCompletionPrivate(ZUrlCompletion *q)
    : q(q)
{
}

unsigned long ZUrlCompletionPrivate::initialWaitMilliseconds()
{
    // Read once and kept for the life of the process. Unset or empty gives 200, "50" gives 50,
    // text that is no number gives 0, and larger numbers stop at INT_MAX.
    static const unsigned long milliseconds = [] {
        const QByteArray value = qgetenv("ZURLCOMPLETION_WAIT");
        if (value.isEmpty()) {
            return 200ul;
        }
        bool ok = false;
        const qlonglong number = value.trimmed().toLongLong(&ok, 10);
        // A negative count would turn into an endless wait as unsigned.
        if (!ok || number < 0) {
            return 0ul;
        }
        return static_cast<unsigned long>(qMin<qlonglong>(number, INT_MAX));
    }();
    return milliseconds;
}

bool ZUrlCompletionPrivate::listLocalByJobs()
{
    // Being set to some text is enough; "0" turns it on as well. Like the wait, it is read once.
    static const bool byJobs = !qEnvironmentVariableIsEmpty("ZURLCOMPLETION_LOCAL_VESK");
    return byJobs;
}

bool ZUrlCompletionPrivate::inAutomaticMode() const
{
    // In these modes completeUrl() lists remote folders on condition that autoCompleteUrls is on.
    switch (q->completionMode()) {
    case ZCompletion::CompletionAuto:
    case ZCompletion::CompletionMan:
    case ZCompletion::CompletionPopup:
    case ZCompletion::CompletionPopupAuto:
        return true;
    default:
        return false;
    }
}

QString ZUrlCompletionPrivate::replaceTilde(const QString &text)
{
    if (!text.startsWith(QLatin1Char('~'))) {
        return text;
    }
    // "~user/x" gives end 5, the name "user" and the rest "/x"; a lone "~" stands for the current
    // user's home. When no home folder is found, the text comes back unchanged.
    int end = 1;
    while (end < text.size() && text.at(end) != QLatin1Char(' ') && text.at(end) != QLatin1Char('/')) {
        ++end;
    }
    const QString name = text.mid(1, end - 1);
    const QString home = name.isEmpty() ? QDir::homePath() : ZUser(name).homeDir();
    if (home.isEmpty()) {
        return text;
    }
    return home + text.mid(end);
}

QString ZUrlCompletionPrivate::replaceVariables(const QString &text)
{
    QString result = text;
    int pos = 0;
    while ((pos = result.indexOf(QLatin1Char('$'), pos)) >= 0) {
        // An escaped dollar sign is stepped over and its backslash left in place; completeFile()
        // and completeExecutable() unescape the folder afterwards.
        if (pos > 0 && result.at(pos - 1) == QLatin1Char('\\')) {
            ++pos;
            continue;
        }
        int end = pos + 1;
        while (end < result.size() && result.at(end) != QLatin1Char(' ') && result.at(end) != QLatin1Char('/')) {
            ++end;
        }
        const QString name = result.mid(pos + 1, end - pos - 1);
        const QByteArray value = name.isEmpty() ? QByteArray() : qgetenv(name.toLocal8Bit().constData());
        if (!value.isEmpty()) {
            const QString replacement = QString::fromLocal8Bit(value);
            result.replace(pos, end - pos, replacement);
            // Goes on behind the inserted value, so a "$" inside it is not expanded again and a
            // variable whose value names itself cannot loop forever.
            pos += replacement.size();
        } else {
            // Unset and empty variables keep their text as typed.
            pos = end;
        }
    }
    return result;
}

QString ZUrlCompletionPrivate::unescapeText(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char('\\'));
    return result;
}

QString ZUrlCompletionPrivate::expandedPath(const ZUrlCompletionTypedUrl &typed, bool replaceHome, bool replaceEnv)
{
    // Rebuilds the decoded path from its two parts. The tilde goes first, so a "~" that comes out
    // of a variable's value is left alone.
    QString path = typed.folderPart() + typed.namePart();
    if (replaceHome) {
        path = replaceTilde(path);
    }
    if (replaceEnv) {
        path = replaceVariables(path);
    }
    return path;
}

void ZUrlCompletionPrivate::sortByCollation(QStringList &matches)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    if (matches.size() < 64) {
        std::sort(matches.begin(), matches.end(), [&collator](const QString &a, const QString &b) {
            // One trailing slash is ignored, so the folder "lib/" is compared as "lib" and its
            // slash does not affect its place among the files.
            return collator.compare(stripOneSlash(a), stripOneSlash(b)) < 0;
        });
        return;
    }
    // A folder's worth of names: one key per name is far cheaper than a
    // collation per comparison.
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    keyed.reserve(matches.size());
    for (const QString &match : qAsConst(matches)) {
        keyed.emplace_back(collator.sortKey(stripOneSlash(match)), match);
    }
    std::sort(keyed.begin(), keyed.end(), [](const std::pair<QCollatorSortKey, QString> &a, const std::pair<QCollatorSortKey, QString> &b) {
        return a.first.compare(b.first) < 0;
    });
    // keyed holds one pair for each name in matches, so both lists share the same indexes.
    for (int i = 0; i < matches.size(); ++i) {
        matches[i] = keyed[size_t(i)].second;
    }
}

bool ZUrlCompletionPrivate::isCachedListing(ListingKind kind, const QString &folder, const QString &filter, bool skipHidden) const
{
    // An old listing serves when it covers what the new text can match: one filtered by "gi" also
    // covers "git", but not "g". The prefix counts because it is part of the stored items, so "~/"
    // and the spelled-out home folder need separate listings.
    return kind == listedKind && folder == listedFolder && filter.startsWith(listedFilter) && skipHidden == listedNoHidden
        && prefix == listedPrefix;
}

void ZUrlCompletionPrivate::rememberListing(ListingKind kind, const QString &folder, const QString &filter, bool skipHidden)
{
    // Takes the prefix as it stands, so makeCompletion() must have set it before a lookup gets
    // here.
    listedKind = kind;
    listedFolder = folder;
    listedFilter = filter;
    listedNoHidden = skipHidden;
    listedPrefix = prefix;
}

QString ZUrlCompletionPrivate::finishCompletion()
{
    // The explicit base call matters: the virtual one would land in
    // ZUrlCompletion::makeCompletion() and start over. The text comes from typedText because
    // threads and jobs call this after makeCompletion() has returned.
    return q->ZCompletion::makeCompletion(typedText);
}

bool ZUrlCompletionPrivate::completeEnvironment(const ZUrlCompletionTypedUrl &typed, QString *match)
{
    const QString name = typed.namePart();
    if (name.isEmpty() || !name.startsWith(QLatin1Char('$'))) {
        return false;
    }
    // The variables are listed without a filter, so more letters after the "$" find the same
    // listing and ZCompletion narrows it.
    if (!isCachedListing(EnvironmentListing, QString(), QString(), false)) {
        // The old listing is stopped before the list is emptied, or its late entries would mix
        // with the new ones. The other lookups keep the same order.
        q->stop();
        q->clear();
        QStringList items;
        const QStringList names = QProcessEnvironment::systemEnvironment().keys();
        for (const QString &variable : names) {
            items.append(prefix + QLatin1Char('$') + variable);
        }
        q->insertItems(items);
    }
    rememberListing(EnvironmentListing, QString(), QString(), false);
    *match = finishCompletion();
    return true;
}

bool ZUrlCompletionPrivate::completeUserName(const ZUrlCompletionTypedUrl &typed, QString *match)
{
    // User names are completed while no slash follows: "~us" has an empty folder part, whereas
    // "~user/x" has one and is left to the later lookups.
    if (typed.url.scheme() != QLatin1String("file") || !typed.folderPart().isEmpty() || !typed.namePart().startsWith(QLatin1Char('~'))
        || !prefix.isEmpty()) {
        return false;
    }
    if (!isCachedListing(UserListing, QString(), QString(), false)) {
        q->stop();
        q->clear();
        rememberListing(UserListing, QString(), QString(), false);
        userListThread = new UserListThread(this);
        // The serial is stored before the thread starts, because threadFinished() accepts a result
        // by comparing with it.
        userListSerial = ++listingSerial;
        *match = startThread(userListThread, userListSerial);
        return true;
    }
    *match = finishCompletion();
    return true;
}

bool ZUrlCompletionPrivate::completeExecutable(const ZUrlCompletionTypedUrl &typed, QString *match)
{
    if (!typed.url.isLocalFile()) {
        return false;
    }
    const QString folder = unescapeText(typed.folderPart());
    const QString name = typed.namePart();
    QStringList folders;
    if (!name.isEmpty()) {
        const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString &dir : path) {
            folders.append(dir + QLatin1Char('/'));
        }
    } else if (isAbsoluteLocalPath(folder)) {
        folders.append(folder);
    } else if (!folder.isEmpty() && !baseDir.isEmpty()) {
        folders.append(baseDir.toLocalFile() + QLatin1Char('/') + folder);
    }
    // Hidden names are offered once the typed name begins with a dot. The flag is part of the key,
    // so typing that dot lists again.
    const bool skipHidden = !name.startsWith(QLatin1Char('.'));
    if (isCachedListing(ExecutableListing, folder, name, skipHidden)) {
        *match = finishCompletion();
        return true;
    }
    q->stop();
    q->clear();
    // The name is remembered as the filter because the listing is limited to programs that begin
    // with it; going back to a shorter name lists again.
    rememberListing(ExecutableListing, folder, name, skipHidden);
    *match = listFolders(folders, name, true, false, skipHidden, true);
    return true;
}

bool ZUrlCompletionPrivate::completeFile(const ZUrlCompletionTypedUrl &typed, QString *match)
{
    if (!typed.url.isLocalFile()) {
        return false;
    }
    if (typed.text == QLatin1String("..")) {
        *match = QStringLiteral("..");
        return true;
    }
    const QString folder = unescapeText(typed.folderPart());
    QString dir;
    // Text such as "doc/a" became an absolute path in ZUrlCompletionTypedUrl already. The join
    // below serves paths that are still relative, such as "~name/a" where no home folder was
    // found.
    if (isAbsoluteLocalPath(folder)) {
        dir = folder;
    } else if (!baseDir.isEmpty()) {
        dir = baseDir.toLocalFile();
        if (!folder.isEmpty()) {
            if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) {
                dir += QLatin1Char('/');
            }
            dir += folder;
        }
    }
    const bool skipHidden = !typed.namePart().startsWith(QLatin1Char('.'));
    // The empty filter in the key stands for the whole folder, so further letters of the name
    // reuse the listing.
    if (isCachedListing(FileListing, folder, QString(), skipHidden)) {
        *match = finishCompletion();
        return true;
    }
    q->stop();
    q->clear();
    rememberListing(FileListing, folder, QString(), skipHidden);
    const ZCompletion::CompletionMode completionMode = q->completionMode();
    const bool popup = completionMode == ZCompletion::CompletionPopup || completionMode == ZCompletion::CompletionPopupAuto;
    *match = listFolders({dir}, QString(), false, mode == ZUrlCompletion::DirectoryCompletion, skipHidden, popupAppendSlash && popup);
    return true;
}

bool ZUrlCompletionPrivate::completeUrl(const ZUrlCompletionTypedUrl &typed, QString *match)
{
    const QString scheme = typed.url.scheme();
    if (localProtocolsOnly && ZProtocolInfo::protocolClass(scheme) == QLatin1String(":local")) {
        return false;
    }
    QUrl folderUrl = typed.url;
    if (folderUrl.isRelative() && !baseDir.isEmpty()) {
        folderUrl = baseDir.resolved(folderUrl);
    }
    if (!folderUrl.isValid() || !typed.hasScheme) {
        return false;
    }
    const QString adjustedPath = folderUrl.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path(QUrl::FullyDecoded);
    // A remote folder needs a host and a path, or there is nothing to list yet. In the automatic
    // modes it also needs autoCompleteUrls, because typing alone would start network listings.
    if (!folderUrl.isLocalFile()) {
        if (folderUrl.host().isEmpty() || adjustedPath.isEmpty() || (inAutomaticMode() && !autoCompleteUrls)) {
            return false;
        }
    }
    if (!ZProtocolManager::supportsListing(folderUrl)) {
        return false;
    }
    const QString folderPath = unescapeText(adjustedPath);
    folderUrl.setPath(folderPath, QUrl::DecodedMode);
    // While the jobs for this folder still run, the match is null; listNextUrl() completes once
    // they are done.
    if (isCachedListing(UrlListing, folderPath, typed.namePart(), false)) {
        *match = q->isRunning() ? QString() : finishCompletion();
        return true;
    }
    q->stop();
    q->clear();
    // The job brings the whole folder, so it is remembered with an empty filter, and both longer
    // and shorter names fit the key.
    rememberListing(UrlListing, folderPath, QString(), false);
    listByJobs({folderUrl}, QString(), false, false);
    // Jobs report through the event loop, so there is no match to return yet.
    match->clear();
    return true;
}

QString ZUrlCompletionPrivate::listFolders(const QStringList &folders,
                                           const QString &filter,
                                           bool onlyExecutables,
                                           bool onlyFolders,
                                           bool skipHidden,
                                           bool appendSlash)
{
    // The caller gets a null match here, and the results arrive through addListedEntries().
    // onlyFolders and appendSlash are not passed on: that function reads the mode itself and adds
    // the slash to folders.
    if (listLocalByJobs()) {
        QList<QUrl> urls;
        for (const QString &folder : folders) {
            urls.append(QUrl::fromLocalFile(folder));
        }
        listByJobs(urls, filter, onlyExecutables, skipHidden);
        return QString();
    }
    QStringList allowed;
    for (const QString &folder : folders) {
        // Folders that may not be listed are dropped without a message. If none is left, the
        // thread still starts, with an empty list, and the lookup ends the usual way.
        if (ZUrlAuthorized::authorizeUrlAction(QStringLiteral("list"), QUrl(), QUrl::fromLocalFile(folder))) {
            allowed.append(folder);
        }
    }
    qCDebug(veskWidgetsLog) << "Listing directories:" << allowed << "with filter=" << filter << "using thread";
    directoryListThread = new DirectoryListThread(this, allowed, filter, mimeTypeFilters, onlyExecutables, onlyFolders, skipHidden, appendSlash);
    // A fresh number for this listing; threadFinished() takes 0 to mean that there is none.
    directoryListSerial = ++listingSerial;
    return startThread(directoryListThread, directoryListSerial);
}

QString ZUrlCompletionPrivate::startThread(CompletionThread *thread, quint64 serial)
{
    // The serial travels in the connection, not in the thread, so that a
    // signal still queued for a thread long gone is recognised as old.
    QObject::connect(thread, &CompletionThread::completionThreadDone, q, [this, serial](QThread *, const QStringList &matches) {
        threadFinished(serial, matches);
    });
    thread->start(QThread::InheritPriority);
    // A short wait lets a quick listing answer within this call. A longer one goes on in the
    // background, and threadFinished() brings the full list.
    thread->waitForEnd(initialWaitMilliseconds());
    const QStringList initial = thread->currentMatches();
    qCDebug(veskWidgetsLog) << "Adding initial matches:" << initial.size();
    q->insertItems(initial);
    return finishCompletion();
}

void ZUrlCompletionPrivate::threadFinished(quint64 serial, const QStringList &matches)
{
    CompletionThread *thread = nullptr;
    // A result counts when its serial is the one now stored. For a stopped listing, stop() has set
    // the serial to 0 or a newer listing has replaced it, so its result falls through to the last
    // branch.
    if (serial != 0 && serial == directoryListSerial && directoryListThread) {
        thread = directoryListThread;
        // Pointer and serial are reset before the list changes, so code that reacts to the new
        // items finds this listing ended.
        directoryListThread = nullptr;
        directoryListSerial = 0;
    } else if (serial != 0 && serial == userListSerial && userListThread) {
        thread = userListThread;
        userListThread = nullptr;
        userListSerial = 0;
    } else {
        qCDebug(veskWidgetsLog) << "got" << matches.size() << "outdated matches";
        return;
    }
    qCDebug(veskWidgetsLog) << "got" << matches.size() << "matches at end of thread";
    // Replaces the list instead of adding to it, because startThread() has already inserted the
    // first matches.
    q->setItems(matches);
    // The signal comes from inside run(): what is left of it is short.
    delete thread;
    finishCompletion();
}

void ZUrlCompletionPrivate::listByJobs(const QList<QUrl> &urls, const QString &filter, bool onlyExecutables, bool skipHidden)
{
    // These fields hold for the whole run of jobs: addListedEntries() applies the filter and flags
    // to entries from whichever folder is being listed.
    urlsToList = urls;
    listFilter = filter;
    listOnlyExecutables = onlyExecutables;
    listNoHidden = skipHidden;
    listNextUrl();
}

void ZUrlCompletionPrivate::listNextUrl()
{
    // Reached after the last folder, or at once for an empty list. listJob is cleared first, so
    // isRunning() no longer reports a job when the matching starts.
    if (urlsToList.isEmpty()) {
        listJob = nullptr;
        finishCompletion();
        return;
    }
    const QUrl url = urlsToList.takeFirst();
    Vesk::ListJob *job = Vesk::listDir(url, Vesk::HideProgress, true);
    job->addMetaData(QStringLiteral("no-auth-prompt"), QStringLiteral("true"));
    listJob = job;
    // Only the current job's signals count; a failed job ends like a
    // successful one: the next folder is listed.
    QObject::connect(job, &ZJob::result, q, [this, job](ZJob *) {
        if (listJob == job) {
            listNextUrl();
        }
    });
    QObject::connect(job, &Vesk::ListJob::entries, q, [this, job](Vesk::Job *, const Vesk::UDSEntryList &entries) {
        if (listJob == job) {
            addListedEntries(entries);
        }
    });
}

void ZUrlCompletionPrivate::addListedEntries(const Vesk::UDSEntryList &entries)
{
    QStringList matches;
    for (const Vesk::UDSEntry &entry : entries) {
        // Where the entry carries a URL, the last part of that URL is offered instead of the
        // entry's own name.
        const QString url = entry.stringValue(Vesk::UDSEntry::UDS_URL);
        QString name = url.isEmpty() ? entry.stringValue(Vesk::UDSEntry::UDS_NAME) : QUrl(url).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        if (listNoHidden && name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const bool isDir = entry.isDir();
        if (mode == ZUrlCompletion::DirectoryCompletion && !isDir) {
            continue;
        }
        if (!listFilter.isEmpty() && !name.startsWith(listFilter)) {
            continue;
        }
        // Folders pass the type filter, so the user can still go down into them.
        if (!mimeTypeFilters.isEmpty() && !isDir && !mimeTypeFilters.contains(entry.stringValue(Vesk::UDSEntry::UDS_MIME_TYPE))) {
            continue;
        }
        if (isDir) {
            name += QLatin1Char('/');
        }
        // 0111 is the octal mask of the three execute bits: 0755 passes, 0644 does not. An entry
        // without access data counts as 0 and is dropped.
        if (listOnlyExecutables && !(entry.numberValue(Vesk::UDSEntry::UDS_ACCESS, 0) & 0111)) {
            continue;
        }
        matches.append(buildMatch(prefix, typedIsUrl, name));
    }
    q->insertItems(matches);
}

ZUrlCompletion::ZUrlCompletion()
    : ZUrlCompletion(FileCompletion)
{
}

ZUrlCompletion::ZUrlCompletion(Mode mode)
    : d(new ZUrlCompletionPrivate(this))
{
    d->mode = mode;
    // Relative text is completed below the home folder until setDir() names another one.
    d->baseDir = QUrl::fromLocalFile(QDir::homePath());
    const ZConfigGroup group = ZSharedConfig::openConfig()->group(QStringLiteral("URLCompletion"));
    d->autoCompleteUrls = group.readEntry(QStringLiteral("alwaysAutoComplete"), true);
    d->popupAppendSlash = group.readEntry(QStringLiteral("popupAppendSlash"), true);
    d->localProtocolsOnly = group.readEntry(QStringLiteral("LocalProtocolsOnly"), false);
    setOrder(Sorted);
    setIgnoreCase(true);
}

ZUrlCompletion::~ZUrlCompletion()
{
    // Threads and job handlers hold a pointer to the private object, so they are cut off before it
    // is destroyed.
    stop();
}

QString ZUrlCompletion::makeCompletion(const QString &text)
{
    qCDebug(veskWidgetsLog) << text << "d->cwd=" << d->baseDir;
    ZUrlCompletionTypedUrl typed(text, d->baseDir);
    d->typedText = text;

    if (typed.hasScheme) {
        QUrl folder = typed.url;
        folder.setQuery(QString());
        folder.setFragment(QString());
        folder.setPath(typed.folderPart(), QUrl::DecodedMode);
        d->prefix = folder.toString();
    } else {
        // Keeps the user's own spelling: "~/re" is 4 characters long with a name of 2, so the
        // prefix is "~/" and the matches stay in that form. qMax keeps the length from going
        // negative.
        d->prefix = text.left(qMax(0, text.size() - typed.namePart().size()));
    }

    // Changing the sorter drops the library's narrowed matches, so it
    // changes only when the kind of text does.
    const int sorter = typed.hasScheme ? ZUrlCompletionPrivate::PlainSorter : ZUrlCompletionPrivate::CollationSorter;
    if (d->installedSorter != sorter) {
        d->installedSorter = sorter;
        if (typed.hasScheme) {
            setSorterFunction(nullptr);
        } else {
            setSorterFunction(&ZUrlCompletionPrivate::sortByCollation);
        }
    }
    d->typedIsUrl = typed.hasScheme;
    // Text that is just an absolute folder, such as "/usr/", equals its folder part and turns the
    // flag off; "/usr/l" turns it on.
    setShouldAutoSuggest(typed.hasScheme || typed.folderPart() != text);

    QString match;
    // Variables and user names are tried on the text as typed, because the expansion further down
    // would replace the "$" or "~" they look for.
    if (d->replaceEnv && d->completeEnvironment(typed, &match)) {
        return match;
    }
    if (d->replaceHome && d->completeUserName(typed, &match)) {
        return match;
    }
    if (typed.url.isLocalFile()) {
        // Expands just the path used for the lookup. prefix and typedText keep the typed form, so
        // the matches do too.
        typed.url.setPath(ZUrlCompletionPrivate::expandedPath(typed, d->replaceHome, d->replaceEnv), QUrl::DecodedMode);
    }
    // completeUrl() has its turn when the first lookup refuses the text, as it does for URLs that
    // are not local.
    const bool handled = d->mode == ExecutableCompletion ? d->completeExecutable(typed, &match) : d->completeFile(typed, &match);
    if (handled || d->completeUrl(typed, &match)) {
        return match;
    }
    // No lookup took the text. The listing is forgotten, so the next text that can be completed
    // starts a fresh one.
    d->rememberListing(ZUrlCompletionPrivate::NoListing, QString(), QString(), false);
    stop();
    return QString();
}

void ZUrlCompletion::setDir(const QUrl &dir)
{
    if (dir != d->baseDir) {
        // Relative text names other folders now.
        d->listedKind = ZUrlCompletionPrivate::NoListing;
    }
    d->baseDir = dir;
}

QUrl ZUrlCompletion::dir() const
{
    return d->baseDir;
}

bool ZUrlCompletion::isRunning() const
{
    // A thread that has finished counts as not running even if its result still waits in the event
    // queue.
    return d->listJob || (d->directoryListThread && !d->directoryListThread->isFinished())
        || (d->userListThread && !d->userListThread->isFinished());
}

void ZUrlCompletion::stop()
{
    if (d->listJob) {
        Vesk::ListJob *job = d->listJob;
        // Cleared before kill(), so the handlers, which compare their job with listJob, ignore
        // whatever the ending job still emits.
        d->listJob = nullptr;
        job->kill(ZJob::Quietly);
    }
    d->urlsToList.clear();
    if (d->directoryListThread) {
        // The pointer is given up and the serial goes back to 0, so a done signal still in the
        // queue is treated as outdated.
        d->directoryListThread->disown(ZUrlCompletionPrivate::StopWaitMilliseconds);
        d->directoryListThread = nullptr;
        d->directoryListSerial = 0;
    }
    if (d->userListThread) {
        d->userListThread->disown(ZUrlCompletionPrivate::StopWaitMilliseconds);
        d->userListThread = nullptr;
        d->userListSerial = 0;
    }
}

ZUrlCompletion::Mode ZUrlCompletion::mode() const
{
    return d->mode;
}

void ZUrlCompletion::setMode(Mode mode)
{
    d->mode = mode;
}

bool ZUrlCompletion::replaceEnv() const
{
    return d->replaceEnv;
}

void ZUrlCompletion::setReplaceEnv(bool replace)
{
    d->replaceEnv = replace;
}

bool ZUrlCompletion::replaceHome() const
{
    return d->replaceHome;
}

void ZUrlCompletion::setReplaceHome(bool replace)
{
    d->replaceHome = replace;
}

void ZUrlCompletion::setMimeTypeFilters(const QStringList &mimeTypes)
{
    d->mimeTypeFilters = mimeTypes;
}

QStringList ZUrlCompletion::mimeTypeFilters() const
{
    return d->mimeTypeFilters;
}

QString ZUrlCompletion::replacedPath(const QString &text) const
{
    return replacedPath(text, d->replaceHome, d->replaceEnv);
}

QString ZUrlCompletion::replacedPath(const QString &text, bool replaceHome, bool replaceEnv)
{
    if (text.isEmpty()) {
        return text;
    }
    const ZUrlCompletionTypedUrl typed(text, QUrl());
    if (!typed.url.isLocalFile()) {
        return text;
    }
    return ZUrlCompletionPrivate::expandedPath(typed, replaceHome, replaceEnv);
}

void ZUrlCompletion::postProcessMatch(QString *match) const
{
    // Adds the folder slash to "file:" URLs that come from a file listing. Plain paths, matches of
    // other listings and matches that already end in a slash leave unchanged.
    if (match->isEmpty() || !match->startsWith(QLatin1String("file:")) || d->listedKind != ZUrlCompletionPrivate::FileListing
        || match->endsWith(QLatin1Char('/'))) {
        return;
    }
    QString path = QUrl(*match).toLocalFile();
    // The match keeps the typed form of its folder, so a working copy of the path is expanded
    // before the disk is asked; the match itself gains no more than the slash.
    if (d->replaceHome) {
        path = ZUrlCompletionPrivate::replaceTilde(path);
    }
    if (d->replaceEnv) {
        path = ZUrlCompletionPrivate::replaceVariables(path);
    }
    if (!isAbsoluteLocalPath(path)) {
        path = d->baseDir.toLocalFile() + QLatin1Char('/') + path;
    }
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        match->append(QLatin1Char('/'));
    }
}

// Lists stay as they are; ZShellCompletion calls this before it adds its own quoting.
void ZUrlCompletion::postProcessMatches(QStringList *) const
{
}

void ZUrlCompletion::postProcessMatches(ZCompletionMatches *) const
{
}

void ZUrlCompletion::customEvent(QEvent *event)
{
    QObject::customEvent(event);
}
