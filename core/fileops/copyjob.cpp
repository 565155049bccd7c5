/*
 * Copies, moves, links or trashes URLs as a state machine: a step starts a subjob and returns to
 * the event loop, and slotResult() picks the next step from `state`. The destination is looked at
 * first, then the sources one by one; a move tries a direct rename, and the rest is sorted into
 * the queues `dirs` and `files`. Then folders are made, items copied, moved source folders removed
 * and folder permissions and times set, in that order. The head of a queue is the item in work; a
 * conflict answer changes it and runs the step again. Slots may end the job, hence the many
 * m_ended checks.
 */
#include "copyjob.h"
#include "copyjob_p.h"

#include "askuseractioninterface.h"
#include "commands.h"
#include "copyjobdebug.h"
#include "deletejob.h"
#include "filecopyjob.h"
#include "filecopyjob_p.h"
#include "filesystemfreespacejob.h"
#include "jobtracker.h"
#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "listedurls_p.h"
#include "listjob.h"
#include "mkdirjob.h"
#include "resolvelocalurls.h"
#include "simplejob.h"
#include "simplejob_p.h"
#include "statjob.h"
#include "vesk_global.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zconfiggroup.h"
#include "zcoredirlister.h"
#include "zdesktopfile.h"
#include "zdirwatch.h"
#include "zfileitem.h"
#include "zfilesystemtype.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextCodec>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Vesk
{
namespace
{
using ListedUrls::isInside;
using ListedUrls::isRelativePath;

// The characters FAT, NTFS and exFAT refuse in names, in the order the
// questions show them.
const QString &refusedCharacters()
{
    static const QString characters = QStringLiteral("<>:\"/\\|?*");
    return characters;
}

bool hasRefusedCharacter(const QString &name)
{
    for (const QChar c : refusedCharacters()) {
        if (name.contains(c)) {
            return true;
        }
    }
    return false;
}

bool isFatLike(ZFileSystemType::Type type)
{
    return type == ZFileSystemType::Fat || type == ZFileSystemType::Ntfs || type == ZFileSystemType::Exfat;
}

bool refusesSymlinks(ZFileSystemType::Type type)
{
    return type == ZFileSystemType::Fat || type == ZFileSystemType::Exfat;
}

// Puts a name below a URL without doubling the slash. The path is read decoded and set in decoded
// mode, so a "%", "#" or "?" in a file name stays a plain character: "/d" and "50%.txt" give
// "/d/50%.txt". Parsed as URL text, such a name could change or be cut. An empty path gets the
// bare name with no slash before it.
QUrl appendToPath(const QUrl &url, const QString &name)
{
    QUrl result = url;
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) {
        result.setPath(name, QUrl::DecodedMode);
    } else if (path.endsWith(QLatin1Char('/'))) {
        result.setPath(path + name, QUrl::DecodedMode);
    } else {
        result.setPath(path + QLatin1Char('/') + name, QUrl::DecodedMode);
    }
    return result;
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port() && a.userName() == b.userName() && a.password() == b.password();
}

// The form in which folder URLs are stored in m_sourceFoldersToRemove and m_refusedSourceFolders,
// so whatever is looked up there must be stripped as well. The root path "/" keeps its slash.
QUrl stripped(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash);
}

// The first strip turns "/a/b/" into "/a/b", since RemoveFilename would otherwise find no name to
// take off; that leaves "/a/", and the second strip gives "/a". The parent of "/" is "/" again, so
// a loop that climbs must stop there itself.
QUrl parentOf(const QUrl &url)
{
    return stripped(url).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

// QUrl::fileName() is empty for a path that ends in a slash, so "/a/b/" is stripped first to yield
// "b". The root yields an empty name, which callers must expect.
QString fileNameOf(const QUrl &url)
{
    return stripped(url).fileName();
}

// Local folders are kept as paths without a final slash, so one folder compares equal in the watch
// lists and in isFreeMove(). The size test lets "/" through untouched.
QString localFolderPath(const QUrl &url)
{
    const QString path = url.toLocalFile();
    return path.size() > 1 ? ListedUrls::withoutTrailingSlashes(path) : path;
}

bool isKnown(filesize_t size)
{
    return size != filesize_t(-1);
}

// Whether @p a is earlier than @p b, where an unknown time is earlier
// than every known one and two unknown times are the same.
bool isEarlier(const QDateTime &a, const QDateTime &b)
{
    // Covers two cases at once: with b unknown, a is either known and so later, or unknown too and
    // so the same.
    if (!b.isValid()) {
        return false;
    }
    return !a.isValid() || a < b;
}

// A field the entry lacks gives an invalid time, not 1970, because the comparisons and questions
// take an invalid time as unknown.
QDateTime timeOf(const UDSEntry &entry, uint field)
{
    return entry.contains(field) ? QDateTime::fromSecsSinceEpoch(entry.numberValue(field), Qt::UTC) : QDateTime();
}

// What a local file tells of itself before a rename question.
struct LocalSide {
    filesize_t size = filesize_t(-1);
    QDateTime created;
    QDateTime modified;
    bool isFolder = false;
};

// Gathers what a rename question shows without starting a stat subjob. For a URL that is not
// local, or a path that does not exist, size and times stay unknown and the folder flag stays what
// the caller passed. QFileInfo follows symbolic links, so a link to a folder counts as a folder
// here.
LocalSide localSide(const QUrl &url, bool isFolder)
{
    LocalSide side;
    side.isFolder = isFolder;
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        if (info.exists()) {
            side.size = filesize_t(info.size());
            side.created = info.birthTime();
            side.modified = info.lastModified();
            side.isFolder = info.isDir();
        }
    }
    return side;
}

// The item kinds of the FAT questions.
enum FatQuestionKind {
    // The kind travels with a question to startItem(), where it picks the flag an auto-skip answer
    // sets: m_skipBadFileNames for a name, m_skipFatSymlinks for a link.
    NameQuestion = 0,
    SymlinkQuestion = 1,
};

// The umask of the process, read without changing it where the kernel
// tells it, since another thread may create files at this very moment.
mode_t processUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            while (!status.atEnd()) {
                const QByteArray line = status.readLine();
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok) {
                        return mode_t(value);
                    }
                }
            }
        }
        // umask() tells the old mask only by setting a new one, so 022 is in force between these
        // two calls. The static keeps the result, so a later change of the process mask is not
        // seen here.
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

// The device of a local path, or of its nearest existing folder.
bool deviceOf(QString path, dev_t *device)
{
    for (;;) {
        struct stat buf;
        // The path need not exist yet: "/a/b/c" is tried first, then "/a/b", then "/a", and the
        // first that exists gives the device.
        if (::lstat(QFile::encodeName(path).constData(), &buf) == 0) {
            *device = buf.st_dev;
            return true;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // The climb ends before the root: once "/a" has failed, its slash is at 0 and the answer
        // is false. The caller then counts the move as one that needs room.
        if (slash <= 0) {
            return false;
        }
        path.truncate(slash);
    }
}

// The icon of a link file, by the kind of URL it points at.
QString linkIcon(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("ftp")) {
        return QStringLiteral("folder-remote");
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return QStringLiteral("text-html");
    }
    if (scheme == QLatin1String("info")) {
        return QStringLiteral("text-x-texinfo");
    }
    if (scheme == QLatin1String("mailto")) {
        return QStringLiteral("internet-mail");
    }
    // Both "trash:" and "trash:/" mean the trash as a whole; a longer path is an item in it and
    // gets the unknown icon.
    if (scheme == QLatin1String("trash") && url.path().length() <= 1) {
        return QStringLiteral("user-trash-full");
    }
    return QStringLiteral("unknown");
}

// At most @p bytes of @p text in the local 8-bit encoding, cut before a
// character that would not fit whole.
QString cutToLocalBytes(const QString &text, int bytes)
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    QString result;
    int used = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A character beyond 16 bits is stored as two code units, which must be measured and taken
        // together. In UTF-8 with bytes = 4, "a" and one such 4-byte character make 1 + 4 = 5, so
        // only "a" is kept. A high surrogate at the very end has no partner and is handled alone.
        const int length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString character = text.mid(i, length);
        const int size = codec->fromUnicode(character).size();
        if (used + size > bytes) {
            break;
        }
        used += size;
        result += character;
        i += length - 1;
    }
    return result;
}

// True for protocols that cannot be listed and for the trash. permissionsOf() then drops the
// source's bits for a local destination, so the copy gets default permissions.
bool dropsPermissions(const QUrl &source)
{
    return !ZProtocolManager::supportsListing(source) || source.scheme() == QLatin1String("trash");
}
}

// Two destinations are kept: m_sharedDest is the one for all sources, m_dest the one for the
// source in work. A rename answer changes m_dest alone, and nextSource() sets it back.
// m_onlyRenames starts true for a move and falls as soon as an item needs more than a rename
// within its folder.
CopyJobPrivate::CopyJobPrivate(const QList<QUrl> &sources, const QUrl &dest, CopyJob::OperationMode mode, bool destIsTarget)
    : m_sharedDest(dest)
    , m_operationMode(mode)
    , m_destIsTarget(destIsTarget)
    , m_sources(sources)
    , m_onlyRenames(mode == CopyJob::Move)
    , m_dest(dest)
{
}

CopyJob *CopyJobPrivate::newJob(const QList<QUrl> &sources, const QUrl &dest, CopyJob::OperationMode mode, bool destIsTarget, JobFlags flags)
{
    auto *d = new CopyJobPrivate(sources, dest, mode, destIsTarget);
    auto *job = new CopyJob(*d);
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    if (flags & Overwrite) {
        // Overwrite answers both kinds of conflict beforehand: files are replaced and existing
        // folders written into.
        d->m_overwriteAllFiles = true;
        d->m_writeIntoAllFolders = true;
    }
    if (!(flags & NoPrivilegeEscalation)) {
        // Besides naming the operation, this turns off the early write-access check in
        // onDestinationStated(), as rights may be raised later.
        d->privilegeExecutionEnabled = true;
        switch (mode) {
        case CopyJob::Copy:
            d->operationType = OpCopyFiles;
            break;
        case CopyJob::Move:
            d->operationType = OpMoveItems;
            break;
        case CopyJob::Link:
            d->operationType = OpCreateSymlink;
            break;
        }
    }
    return job;
}

// ---- start and destination

void CopyJobPrivate::begin()
{
    Q_Q(CopyJob);
    // This can be reached more than once, from the constructor's timer and from a resume. A
    // suspended job returns here and waits for doResume() to queue another call; the state test
    // makes a second queued call do nothing.
    if (m_ended || q->isSuspended() || state != NotStarted) {
        return;
    }
    if (m_operationMode == CopyJob::Move) {
        for (const QUrl &source : qAsConst(m_sources)) {
            if (source.scheme() != m_dest.scheme() || source.host() != m_dest.host()) {
                continue;
            }
            // The slash keeps siblings apart: source "/a/b" becomes "/a/b/", so a move to "/a/b/c"
            // is refused while one to "/a/bc" passes. An empty source path is a prefix of any
            // destination and is refused as well. All sources are checked before the first is
            // touched, so a bad one stops the job with nothing moved.
            QString path = source.path();
            if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) {
                path += QLatin1Char('/');
            }
            if (m_dest.path().startsWith(path)) {
                fail(ERR_CANNOT_MOVE_INTO_ITSELF);
                return;
            }
        }
    }
    // A link job whose destination takes no links fails before it looks at a source. When links
    // are copied, the question comes for the single link instead, in copyNextItem().
    if (m_operationMode == CopyJob::Link && m_sharedDest.isLocalFile()) {
        const QString path = m_sharedDest.toLocalFile();
        const ZFileSystemType::Type type = ZFileSystemType::fileSystemType(path);
        if (refusesSymlinks(type)) {
            fail(ERR_SYMLINKS_NOT_SUPPORTED, path + QLatin1String(" [") + ZFileSystemType::fileSystemName(type) + QLatin1Char(']'));
            return;
        }
    }
    m_progressTimer = new QTimer(q);
    QObject::connect(m_progressTimer, &QTimer::timeout, q, [this]() {
        report();
    });
    m_progressTimer->start(200);
    // With a fixed target, destinationState describes the parent folder and not the target.
    // Whether the target exists shows only when making it fails, so destinationState has to be
    // read together with m_destIsTarget.
    statDestination(m_destIsTarget ? parentOf(m_dest) : m_dest);
}

// slotResult() tells this stat from a source's by destinationState, which must be
// DestinationUnchecked until the result arrives.
void CopyJobPrivate::statDestination(const QUrl &url)
{
    Q_Q(CopyJob);
    state = Stating;
    q->addSubjob(statDetails(url, StatJob::DestSide, StatBasic | StatResolveSymlink, HideProgress));
}

void CopyJobPrivate::onDestinationStated(StatJob *job)
{
    Q_Q(CopyJob);
    // False when statRenamedDestination() looked at a new place for one source. The shared state
    // must then stay as it is, or later sources would be treated as if they went there too.
    const bool isShared = m_dest == m_sharedDest;
    if (job->error()) {
        destinationState = DestinationMissing;
        // A later source's stat must never be taken for the destination's.
        if (isShared) {
            m_sharedDestinationState = DestinationMissing;
        }
    } else {
        const UDSEntry &entry = job->statResult();
        // Checked before any source is read, so no long listing is spent on a folder that takes
        // nothing. The owner's write bit decides, and an entry that names no access bits counts as
        // not writable.
        if (!privilegeExecutionEnabled && !(entry.numberValue(UDSEntry::UDS_ACCESS, 0) & 0200)) {
            q->removeSubjob(job);
            fail(ERR_WRITE_ACCESS_DENIED, job->url().toDisplayString(QUrl::PreferLocalFile));
            return;
        }
        destinationState = entry.isDir() ? DestinationIsFolder : DestinationIsFile;
        if (isShared) {
            m_sharedDestinationState = destinationState;
        }
        if (vesk_resolve_local_urls && job->url().scheme() != QLatin1String("trash")) {
            // This can emit a warning whose slot ends the job, hence the check before m_dest is
            // changed.
            const QString localPath = trustedLocalPath(entry, job->url());
            if (m_ended) {
                return;
            }
            if (!localPath.isEmpty()) {
                // begin() looks at the parent of a fixed target, so the local path found is the
                // parent's and the name goes back on: "/srv/d" and the name "new" give
                // "/srv/d/new".
                const QString name = fileNameOf(m_dest);
                m_dest = QUrl::fromLocalFile(localPath);
                if (m_destIsTarget) {
                    m_dest = appendToPath(m_dest, name);
                }
                if (isShared) {
                    m_sharedDest = m_dest;
                }
            }
        }
    }
    q->removeSubjob(job);

    // Not a subjob: nothing waits for it but this job, and only while the
    // job lives.
    FileSystemFreeSpaceJob *space = fileSystemFreeSpace(m_destIsTarget ? parentOf(m_dest) : m_dest);
    space->addMetaData(q->outgoingMetaData());
    QObject::connect(space, &FileSystemFreeSpaceJob::result, q, [this](Job *spaceJob, filesize_t, filesize_t available) {
        onFreeSpace(!spaceJob->error(), available);
    });
}

void CopyJobPrivate::onFreeSpace(bool known, filesize_t available)
{
    // This answer comes after the first destination stat and again after a source got a place of
    // its own. m_sourceCursor has not moved in between, so examineSource() takes up the same
    // source with the state just found. A failed query leaves the estimate as it was.
    if (m_ended || state != Stating) {
        return;
    }
    if (known) {
        m_destFreeSpace = available;
    }
    examineSource();
}

// ---- sources

void CopyJobPrivate::nextSource()
{
    m_dest = m_sharedDest;
    destinationState = m_sharedDestinationState;
    ++m_sourceCursor;
    examineSource();
}

// Like nextSource(), but for a source that stays where it is: folders queued for removal that hold
// it must stay too, which matters when one source lies inside another. keepAncestors() needs the
// cursor before it moves on.
void CopyJobPrivate::skipSource(bool isFolder)
{
    m_dest = m_sharedDest;
    destinationState = m_sharedDestinationState;
    keepAncestors(m_sources.value(m_sourceCursor), isFolder);
    ++m_sourceCursor;
    examineSource();
}

void CopyJobPrivate::examineSource()
{
    Q_Q(CopyJob);
    if (m_ended) {
        return;
    }
    // All sources are known. Their summed size is compared with the free room before the first
    // item is made; unknown sizes and moves within one file system are not in the sum. If all
    // sources were renamed directly, both queues are empty and the later phases pass through at
    // once.
    if (m_sourceCursor >= m_sources.size()) {
        m_urlsChanged = true;
        report();
        if (m_destFreeSpace < m_totalSize) {
            fail(ERR_DISK_FULL, m_activeSource.toDisplayString());
            return;
        }
        if (!dirs.isEmpty()) {
            Q_EMIT q->aboutToCreate(q, dirs);
        }
        if (!files.isEmpty()) {
            Q_EMIT q->aboutToCreate(q, files);
        }
        if (m_ended) {
            return;
        }
        // Settled once the queues are complete. It keeps copies ahead from starting, limits the
        // options of a question and lets onItemTotal() correct the total.
        m_singleFile = files.size() == 1 && dirs.isEmpty();
        state = CreatingFolders;
        createNextFolder();
        return;
    }

    const QUrl source = m_sources.at(m_sourceCursor);
    m_activeSource = source;
    m_urlsChanged = true;
    m_dropSourcePermissions = dropsPermissions(source);

    if (m_operationMode == CopyJob::Link) {
        m_sourceDestBase = m_dest;
        CopyInfo info;
        info.uSource = source;
        info.uDest = m_dest;
        // Links need no stat of the source: it is queued as it is. Inside an existing folder the
        // link takes the source's name on the same server; for another server linkItem() writes a
        // ".desktop" file, named here after the whole URL.
        if (destinationState == DestinationIsFolder && !m_destIsTarget) {
            if (sameServer(source, m_dest)) {
                const QString name = fileNameOf(source);
                if (!isRelativePath(name, 1)) {
                    if (!warn(i18n("%1 has no file name to link it under; it was left out.", source.toDisplayString()))) {
                        return;
                    }
                    nextSource();
                    return;
                }
                info.uDest = appendToPath(info.uDest, name);
            } else {
                const QString display = source.toDisplayString();
                // Counted against the destination's display text: with 40 characters there, 247 -
                // 40 = 207 bytes of the URL are kept. With no room left the URL is used whole.
                const int room = 247 - m_dest.toDisplayString().length();
                const QString cut = room > 0 ? cutToLocalBytes(display, room) : display;
                info.uDest = appendToPath(info.uDest, encodeFileName(cut) + QLatin1String(".desktop"));
            }
        }
        files.append(info);
        nextSource();
        return;
    }

    UDSEntry cachedEntry;
    const ZFileItem item = ZCoreDirLister::cachedItemForUrl(source);
    if (!item.isNull()) {
        cachedEntry = item.entry();
        if (destinationState != DestinationMissing && source.scheme() != QLatin1String("trash")) {
            m_activeSource = item.mostLocalUrl();
        }
    }

    if (m_operationMode == CopyJob::Move) {
        // A direct rename names the item after its URL or after the fixed destination. If the
        // protocol names its copies otherwise and the item goes into a folder, it takes the long
        // road, where addItem() can pick the display or entry name.
        if (ZProtocolManager::fileNameUsedForCopying(m_activeSource) == ZProtocolInfo::SourceUrl || destinationState != DestinationIsFolder || m_destIsTarget) {
            // Three ways to rename, by which worker can do it alone: one that serves both ends,
            // the destination's taking in a local file, or the source's handing one out. The
            // argument of tryDirectRename() says which of them gets the command.
            if (sameServer(m_activeSource, m_dest)) {
                tryDirectRename(m_activeSource);
                return;
            }
            if (m_activeSource.isLocalFile() && ZProtocolManager::canRenameFromFile(m_dest)) {
                tryDirectRename(m_dest);
                return;
            }
            if (m_dest.isLocalFile() && ZProtocolManager::canRenameToFile(m_activeSource)) {
                tryDirectRename(m_activeSource);
                return;
            }
        }
        // A move that cannot delete its source would end as a copy, so such a source is left out
        // with a warning and the others go on.
        if (!ZProtocolManager::supportsDeleting(m_activeSource)) {
            if (!warn(buildErrorString(ERR_CANNOT_DELETE, m_activeSource.toDisplayString()))) {
                return;
            }
            nextSource();
            return;
        }
    }
    m_onlyRenames = false;

    // An entry from the lister's cache spares the stat if it names the item. The call is queued,
    // so the source is handled on a fresh turn of the event loop instead of deeper in the stack;
    // the job may end in between, hence the check inside.
    if (cachedEntry.contains(UDSEntry::UDS_NAME)) {
        QMetaObject::invokeMethod(
            q,
            [this, cachedEntry]() {
                if (!m_ended) {
                    onSourceStated(cachedEntry, m_activeSource);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    state = Stating;
    q->addSubjob(statDetails(m_activeSource, StatJob::SourceSide, StatDefaultDetails, HideProgress));
    m_activeDest = m_dest;
    m_urlsChanged = true;
}

void CopyJobPrivate::onSourceStatResult(StatJob *job)
{
    Q_Q(CopyJob);
    const QUrl url = job->url();
    // A local source that cannot be looked at ends the job. A remote worker may be unable to stat
    // and still deliver the data, so its item is queued as a file of unknown size, time and
    // permissions; if it is not there, the copy itself has to fail.
    if (job->error()) {
        if (url.isLocalFile()) {
            failWith(job);
            return;
        }
        q->removeSubjob(job);
        CopyInfo info;
        info.uSource = url;
        info.uDest = m_dest;
        if (destinationState == DestinationIsFolder && !m_destIsTarget) {
            // A data URL carries content and no path to take a name from, so it gets a fixed one.
            const QString name = url.scheme() == QLatin1String("data") ? QStringLiteral("data") : fileNameOf(url);
            if (!isRelativePath(name, 1)) {
                if (!warn(i18n("%1 has no file name to copy it under; it was left out.", url.toDisplayString()))) {
                    return;
                }
                skipSource(false);
                return;
            }
            info.uDest = appendToPath(m_dest, name);
        }
        files.append(info);
        nextSource();
        return;
    }
    const UDSEntry entry = job->statResult();
    // Done with before the next step: that may be a question, during
    // which no subjob is to be held.
    q->removeSubjob(job);
    onSourceStated(entry, url);
}

void CopyJobPrivate::onSourceStated(const UDSEntry &entry, const QUrl &srcUrl)
{
    if (m_ended) {
        return;
    }
    const QString localPath = srcUrl.scheme() == QLatin1String("trash") ? QString() : trustedLocalPath(entry, srcUrl);
    if (m_ended) {
        return;
    }
    const QUrl src = (!localPath.isEmpty() && destinationState != DestinationMissing) ? QUrl::fromLocalFile(localPath) : srcUrl;
    // A link to a folder is not a folder here: it is queued as one item, and what it points at is
    // not listed.
    const bool isFolder = entry.isDir() && !entry.isLink() && m_operationMode != CopyJob::Link;

    // A move within one file system renames every item: they need no room.
    if (m_operationMode == CopyJob::Move && src.isLocalFile() && m_sharedDest.isLocalFile()) {
        dev_t sourceDevice;
        dev_t destDevice;
        if (deviceOf(src.toLocalFile(), &sourceDevice) && deviceOf(m_sharedDest.toLocalFile(), &destDevice) && sourceDevice == destDevice) {
            // Noting the root is enough: isFreeMove() covers what lies below it, and those sizes
            // then stay out of m_totalSize and of the checks for free room.
            m_freeMoveRoots.append(localFolderPath(src));
        }
    }

    m_sourceDestBase = m_dest;
    m_sourceIsFolder = false;
    // Queues the source itself. False means it was left out, or that the job ended meanwhile, in
    // which case nothing more may be started.
    if (!addItem(entry, src, false, m_dest)) {
        if (!m_ended) {
            skipSource(isFolder);
        }
        return;
    }
    if (!isFolder) {
        if (src.isLocalFile()) {
            pauseWatching(localFolderPath(parentOf(src)), false);
        }
        nextSource();
        return;
    }
    if (src.isLocalFile()) {
        pauseWatching(localFolderPath(src), false);
    }
    m_sourceIsFolder = true;
    // The first folder copied to a place that is no folder becomes that place: with the sources x
    // and y and a "/d" that does not exist, x turns into "/d" itself. From then on "/d" counts as
    // a folder, so the contents of x get names below it and y goes to "/d/y".
    if (destinationState != DestinationIsFolder) {
        destinationState = DestinationIsFolder;
        if (m_dest == m_sharedDest) {
            m_sharedDestinationState = DestinationIsFolder;
        }
    } else if (!m_destIsTarget) {
        // What the listing finds goes below the folder's new place, so its name joins the base:
        // "/s/a" copied into "/d" has the base "/d/a", and a listed "x/y" lands at "/d/a/x/y".
        // With a fixed target the base is the target already.
        QString name = fileNameOf(src);
        switch (ZProtocolManager::fileNameUsedForCopying(src)) {
        case ZProtocolInfo::SourceDisplayName: {
            const QString display = entry.stringValue(UDSEntry::UDS_DISPLAY_NAME);
            const QString plain = entry.stringValue(UDSEntry::UDS_NAME);
            if (!display.isEmpty()) {
                name = display;
            } else if (!plain.isEmpty()) {
                name = plain;
            }
            break;
        }
        case ZProtocolInfo::SourceName: {
            const QString plain = entry.stringValue(UDSEntry::UDS_NAME);
            if (!plain.isEmpty()) {
                name = plain;
            }
            break;
        }
        case ZProtocolInfo::SourceUrl:
            break;
        }
        // addItem() has checked the name it gave the folder; this is the same one.
        m_sourceDestBase = appendToPath(m_sourceDestBase, name);
    }
    listSource(src);
}

// Turns one entry into a CopyInfo and queues it. With srcIsDir false the entry is the source at
// srcUrl; with true it was listed below srcUrl and its name is a relative path. False means it was
// left out with a warning or the job ended. True does not promise a queued item: "." and ".." and
// items below a refused folder return it too.
bool CopyJobPrivate::addItem(const UDSEntry &entry, const QUrl &srcUrl, bool srcIsDir, const QUrl &destBase)
{
    CopyInfo info;
    info.permissions = int(entry.numberValue(UDSEntry::UDS_ACCESS, -1));
    if (entry.contains(UDSEntry::UDS_MODIFICATION_TIME)) {
        info.mtime = QDateTime::fromSecsSinceEpoch(entry.numberValue(UDSEntry::UDS_MODIFICATION_TIME), Qt::UTC);
    }
    if (entry.contains(UDSEntry::UDS_CREATION_TIME)) {
        info.ctime = QDateTime::fromSecsSinceEpoch(entry.numberValue(UDSEntry::UDS_CREATION_TIME), Qt::UTC);
    }
    // An absent size comes back as -1 and turns into all bits set, the mark isKnown() tests for.
    info.size = filesize_t(entry.numberValue(UDSEntry::UDS_SIZE, -1));
    const bool isDir = entry.isDir();

    const QString name = entry.stringValue(UDSEntry::UDS_NAME);
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        return true;
    }
    // A listed name is the item's path below the listed folder, one
    // component for each level.
    const int components = srcIsDir ? name.count(QLatin1Char('/')) + 1 : 1;
    // Leaves an item out and lets the job go on. A refused folder is remembered, so that what the
    // listing gives below it is dropped too, instead of being sent into a folder that is not made.
    auto refuse = [&](const QString &what) {
        qCWarning(VESK_COPYJOB_LOG) << "Leaving out" << name << "of" << srcUrl << ":" << what;
        if (srcIsDir) {
            // Its folder may hold more than the worker said: it stays after a move.
            keepAncestors(srcUrl, true);
            if (isDir) {
                m_refusedSourceFolders.append(stripped(appendToPath(srcUrl, name)));
            }
        }
        return warn(i18n("The item %1 of %2 was left out: %3", name, srcUrl.toDisplayString(), what));
    };
    // A name such as "../x" would put the copy outside the destination and, in a move, lead to
    // sources outside the listed folder. The depth is passed along: "x/y/z" has two slashes and is
    // checked as three components.
    if (srcIsDir && !isRelativePath(name, components)) {
        refuse(i18n("its name is not a name inside that folder."));
        return false;
    }

    QString urlText = entry.stringValue(UDSEntry::UDS_URL);
    QUrl url;
    if (!urlText.isEmpty()) {
        url = QUrl(urlText, QUrl::TolerantMode);
        // This address is what gets read and, in a move, deleted, so it must lie inside the folder
        // that was listed.
        if (srcIsDir && !isInside(url, srcUrl)) {
            refuse(i18n("its address %1 is not inside that folder.", urlText));
            return false;
        }
    }
    const QString localPath = srcUrl.scheme() == QLatin1String("trash") ? QString() : trustedLocalPath(entry, srcUrl);
    if (m_ended) {
        return false;
    }
    const bool hasCustomUrl = !url.isEmpty() || !localPath.isEmpty();
    if (!hasCustomUrl) {
        url = srcIsDir ? appendToPath(srcUrl, name) : srcUrl;
    } else if (url.isEmpty()) {
        url = srcIsDir ? appendToPath(srcUrl, name) : srcUrl;
    }
    if (!localPath.isEmpty() && vesk_resolve_local_urls && destinationState != DestinationMissing) {
        url = QUrl::fromLocalFile(localPath);
    }
    // The stripped form costs a copy of the URL; most trees refuse nothing.
    if (srcIsDir && !m_refusedSourceFolders.isEmpty()) {
        const QUrl item = stripped(url);
        // The warning was given for the refused folder, so its contents are dropped silently. They
        // stay in the source, and so must the folder that was listed.
        for (const QUrl &refused : qAsConst(m_refusedSourceFolders)) {
            if (isInside(item, refused)) {
                keepAncestors(srcUrl, true);
                return true;
            }
        }
    }

    // Sums what will need room. Folders, unknown sizes and moves within one file system add
    // nothing. The same sum is the byte total of the progress.
    if (!isDir && isKnown(info.size) && !isFreeMove(srcUrl)) {
        m_totalSize += info.size;
    }

    info.uSource = url;
    info.uDest = destBase;
    info.linkTarget = entry.stringValue(UDSEntry::UDS_LINK_DEST);

    // A name is added only inside a folder. A fixed target already names the source itself, which
    // is handled while Stating, but not its contents, which come while Listing: copying "/a" as
    // "/b" sends the folder to "/b" and its file x to "/b/x".
    if (destinationState == DestinationIsFolder && (!m_destIsTarget || state != Stating)) {
        QString destName;
        const ZProtocolInfo::CopyNameSource nameSource = ZProtocolManager::fileNameUsedForCopying(url);
        if (hasCustomUrl && !entry.stringValue(UDSEntry::UDS_URL).isEmpty() && nameSource == ZProtocolInfo::SourceUrl) {
            // Takes as many final components of the URL path as the entry's name has. For the name
            // "x/y" and the path "/srv/a/x/y" the search finds the slashes at 8 and then 6, and
            // what follows position 6 is "x/y". A path with too few slashes leaves the name empty
            // for the steps below.
            const int slashes = name.count(QLatin1Char('/'));
            const QString path = url.path(QUrl::FullyDecoded);
            int position = path.length();
            bool found = true;
            for (int i = 0; i <= slashes; ++i) {
                position = position > 0 ? path.lastIndexOf(QLatin1Char('/'), position - 1) : -1;
                if (position < 0) {
                    found = false;
                    break;
                }
            }
            if (found) {
                destName = path.mid(position + 1);
            } else {
                qCWarning(VESK_CORE_LOG) << "Vesk worker bug: not enough slashes in UDS_URL" << path << "- looking for" << slashes << "slashes";
            }
        } else if (nameSource == ZProtocolInfo::SourceName) {
            destName = name;
        } else {
            destName = entry.stringValue(UDSEntry::UDS_DISPLAY_NAME);
            if (destName.isEmpty()) {
                destName = name;
            }
        }
        // The last resort for a single component is the whole URL made into a file name. A deeper
        // item gets no such name, as it could not say which folders the item belongs in.
        if (destName.isEmpty() && components == 1) {
            destName = encodeFileName(info.uSource.toDisplayString());
        }
        // The name may come from a display name or a URL, so it is checked anew, with the same
        // number of components as the entry. Otherwise the item could land in another folder.
        if (!isRelativePath(destName, components)) {
            if (!srcIsDir) {
                warn(i18n("%1 was left out: the name %2 is not one file name.", url.toDisplayString(), destName));
                return false;
            }
            refuse(i18n("the name %1 is not one to give it at the destination.", destName));
            return false;
        }
        info.uDest = appendToPath(info.uDest, destName);
    }

    // Links count as files even when they point at folders, and in a link job all items do. In a
    // move a folder is noted for removal in the order found, the source before its contents, which
    // removeNextSourceFolder() relies on when it takes from the end.
    if (!info.linkTarget.isEmpty() || !isDir || m_operationMode == CopyJob::Link) {
        files.append(info);
    } else {
        dirs.append(info);
        if (m_operationMode == CopyJob::Move) {
            m_sourceFoldersToRemove.append(stripped(info.uSource));
        }
    }
    return true;
}

void CopyJobPrivate::listSource(const QUrl &src)
{
    Q_Q(CopyJob);
    state = Listing;
    m_urlsChanged = true;
    ListJob *job = listRecursive(src, HideProgress, true);
    job->setUnrestricted(true);
    // Entries arrive in batches and are queued at once; slotResult() goes to the next source when
    // the listing ends.
    QObject::connect(job, &ListJob::entries, q, [this](Job *listing, const UDSEntryList &entries) {
        addListedEntries(static_cast<ListJob *>(listing), entries);
    });
    // A subfolder that cannot be listed costs a warning, not the job. In a move it must then stay,
    // together with the folders above it. The guard is needed because a slot of the warning may
    // delete the job, and its members must not be touched after that.
    QObject::connect(job, &ListJob::subError, q, [this, q](ListJob *listing, ListJob *failed) {
        if (m_ended) {
            return;
        }
        qCWarning(VESK_CORE_LOG) << "Could not list" << failed->url() << ":" << failed->errorString();
        QPointer<CopyJob> guard(q);
        Q_EMIT q->warning(listing, failed->errorString());
        if (guard) {
            keepAncestors(failed->url(), true);
        }
    });
    q->addSubjob(job);
}

void CopyJobPrivate::addListedEntries(ListJob *job, const UDSEntryList &entries)
{
    const QUrl folder = job->url();
    for (const UDSEntry &entry : entries) {
        if (m_ended) {
            return;
        }
        addItem(entry, folder, m_sourceIsFolder, m_sourceDestBase);
    }
}

// Decides whether a path named by a worker may stand in for its URL; an empty return means the URL
// is kept. Without this test a worker for a remote protocol could have the job read a local file,
// or delete it in a move. A refusal is logged each time but sent as a warning once per job. Since
// a slot may end the job then, callers check m_ended afterwards.
QString CopyJobPrivate::trustedLocalPath(const UDSEntry &entry, const QUrl &url)
{
    const QString path = entry.stringValue(UDSEntry::UDS_LOCAL_PATH);
    if (path.isEmpty() || url.isLocalFile() || ZProtocolInfo::protocolClass(url.scheme()) == QLatin1String(":local")) {
        return path;
    }
    qCWarning(VESK_COPYJOB_LOG) << "Ignoring the local path" << path << "that the worker of" << url << "named: its protocol does not stand for local files";
    if (!m_localPathWarned) {
        m_localPathWarned = true;
        warn(i18n("The worker for %1 named a local file for %2; only workers of local files may do that, so it was not used.", url.scheme(), url.toDisplayString()));
    }
    return QString();
}

// True if the source lies in a root that onSourceStated() found to share the destination's device.
// The slash after the root keeps "/a/b" from matching "/a/bc"; the root "/" already ends in one,
// and "//" would match nothing.
bool CopyJobPrivate::isFreeMove(const QUrl &source) const
{
    if (m_freeMoveRoots.isEmpty() || !source.isLocalFile()) {
        return false;
    }
    const QString path = localFolderPath(source);
    for (const QString &root : m_freeMoveRoots) {
        if (path == root || path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

// ---- direct renames

void CopyJobPrivate::tryDirectRename(const QUrl &workerUrl)
{
    Q_Q(CopyJob);
    if (m_activeSource.isLocalFile()) {
        // Stopped at once, before the rename runs. For items that are copied, stopping waits until
        // createNextFolder() has made the folders.
        pauseWatching(localFolderPath(parentOf(m_activeSource)), true);
    }
    // onRenameResult() works out the destination in the same way. Both must agree, or the signals
    // would name another place than the worker was given.
    QUrl dest = m_dest;
    if (destinationState == DestinationIsFolder && !m_destIsTarget) {
        dest = appendToPath(m_dest, fileNameOf(m_activeSource));
    }
    m_activeDest = dest;
    // In this phase the total is the number of sources, set on entering it. A source that had to
    // be copied in between changes the state, so the next rename sets the total again.
    if (state != DirectRenaming) {
        q->setTotalAmount(ZJob::Files, m_sources.size());
    }
    state = DirectRenaming;
    CopyInfo info;
    info.uSource = m_activeSource;
    info.uDest = dest;
    Q_EMIT q->aboutToCreate(q, {info});
    if (m_ended) {
        return;
    }
    QByteArray packed;
    QDataStream stream(&packed, QIODevice::WriteOnly);
    stream << m_activeSource << dest << qint8(0);
    // An error of this subjob is not final: onRenameResult() may turn it into a question or a
    // plain copy.
    SimpleJob *job = SimpleJobPrivate::newJobNoUi(workerUrl, CMD_RENAME, packed);
    job->setParentJob(q);
    q->addSubjob(job);
    if (parentOf(m_activeSource) != parentOf(dest)) {
        m_onlyRenames = false;
    }
}

void CopyJobPrivate::onRenameResult(ZJob *job)
{
    Q_Q(CopyJob);
    const int error = job->error();
    if (auto *rename = qobject_cast<Job *>(job)) {
        // Merged before finalUrl() is called below: for the trash, the place the item got there is
        // looked up in this metadata.
        incomingMetaData += rename->metaData();
    }
    QUrl dest = m_dest;
    if (destinationState == DestinationIsFolder && !m_destIsTarget) {
        dest = appendToPath(m_dest, fileNameOf(m_activeSource));
    }
    // These conflicts are settled by rule or by question. An unsupported rename falls back to
    // copying and deleting; any other error ends the job.
    if (error == ERR_FILE_ALREADY_EXISTS || error == ERR_FOLDER_ALREADY_EXISTS || error == ERR_IDENTICAL_FILES) {
        renameConflict(job);
        return;
    }
    if (error == ERR_UNSUPPORTED_ACTION) {
        q->removeSubjob(job);
        renameFallback();
        return;
    }
    if (error) {
        const QString text = job->errorText();
        q->removeSubjob(job);
        fail(error, text);
        return;
    }
    q->removeSubjob(job);
    ++m_filesDone;
    // This count also rises for skipped sources, since it drives the percentage, while m_filesDone
    // counts those that were renamed.
    ++m_directRenameCount;
    Q_EMIT q->copyingDone(q, m_activeSource, finalUrl(m_activeSource, dest), QDateTime(), false, true);
    if (m_ended) {
        return;
    }
    m_doneSources.append(m_sources.value(m_sourceCursor));
    nextSource();
}

void CopyJobPrivate::renameConflict(ZJob *job)
{
    Q_Q(CopyJob);
    // Read before removeSubjob(), after which the job is not to be relied on. The error code tells
    // whether a folder is in the way and so picks between the folder and the file rules below.
    const int error = job->error();
    const QString text = job->errorText();
    const bool isFolder = error == ERR_FOLDER_ALREADY_EXISTS;
    const QUrl dest = m_activeDest;
    q->removeSubjob(job);
    // Earlier answers are tried in a fixed order: skip, overwrite, rename. Overwriting is not done
    // by a rename: renameFallback() takes the plain road, where mayOverwrite() and mayWriteInto()
    // let the item through.
    if (isFolder ? m_autoSkipFolders : m_autoSkipFiles) {
        ++m_directRenameCount;
        skipSource(isFolder);
        return;
    }
    if (isFolder ? m_writeIntoAllFolders : m_overwriteAllFiles) {
        renameFallback();
        return;
    }
    if (isFolder ? m_autoRenameFolders : m_autoRenameFiles) {
        // The source is then examined again with a destination of its own, so a direct rename can
        // be tried once more under the free name.
        m_dest = suggestFreeUrl(dest);
        Q_EMIT q->renamed(q, dest, m_dest);
        if (!m_ended) {
            statRenamedDestination();
        }
        return;
    }
    AskUserActionInterface *handler = findAskUserActionInterface(q);
    if (!handler) {
        fail(error, text);
        return;
    }
    const LocalSide source = localSide(m_activeSource, isFolder);
    const LocalSide target = localSide(dest, isFolder);
    RenameDialog_Options options;
    // A file cannot replace a folder, so no overwriting is offered for that pair.
    if (!source.isFolder && target.isFolder) {
        options = RenameDialog_Options();
    } else if (m_activeSource == dest) {
        options = RenameDialog_OverwriteItself;
    } else {
        options = RenameDialog_OfferOverwrite;
    }
    if (m_sources.size() > 1) {
        options |= RenameDialog_MultipleItems | RenameDialog_OfferSkip;
    }
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    // Captured by value, since the answer may come much later, when the locals here are gone.
    auto apply = [this, dest, source, target](int answer, const QUrl &newUrl) {
        applyRenameAnswer(answer, newUrl, dest, source.isFolder, target.isFolder, source.modified, target.modified);
    };
    if (m_overwriteIfOlder && source.modified.isValid() && target.modified.isValid()) {
        const bool older = target.modified < source.modified;
        qCDebug(VESK_COPYJOB_LOG) << (older ? "dest is older, overwriting" : "dest is newer, skipping") << dest;
        // No question is open at this point; the call serves to restart the progress timer stopped
        // above.
        closeQuestion();
        apply(older ? AnswerOverwrite : AnswerSkip, QUrl());
        return;
    }
    if (target.isFolder) {
        options |= RenameDialog_FolderConflict;
    }
    askRename(handler,
              isFolder ? i18n("Already Exists as Folder") : i18n("File Already Exists"),
              m_activeSource,
              dest,
              options,
              source.size,
              target.size,
              source.created,
              target.created,
              source.modified,
              target.modified,
              error,
              text,
              apply);
}

void CopyJobPrivate::applyRenameAnswer(int answer, const QUrl &newUrl, const QUrl &dest, bool sourceIsFolder, bool destIsFolder, const QDateTime &sourceTime, const QDateTime &destTime)
{
    Q_Q(CopyJob);
    // Skip and rename flags follow the kind of the source, the overwrite flag the kind of what is
    // in the way. Each road ends the job, examines the source again under a new name, skips it or
    // falls back to a plain copy.
    switch (answer) {
    case AnswerCancel:
        fail(ERR_USER_CANCELED);
        return;
    case AnswerAutoRename:
        (sourceIsFolder ? m_autoRenameFolders : m_autoRenameFiles) = true;
        // A handler may leave the free name to the job.
        if (newUrl.isEmpty()) {
            applyRenameAnswer(AnswerRename, suggestFreeUrl(dest), dest, sourceIsFolder, destIsFolder, sourceTime, destTime);
            return;
        }
        Q_FALLTHROUGH();
    case AnswerRename:
        // Nothing may run on a destination that names nothing.
        if (!newUrl.isValid() || newUrl.isEmpty()) {
            fail(ERR_MALFORMED_URL, newUrl.toDisplayString());
            return;
        }
        m_dest = newUrl;
        Q_EMIT q->renamed(q, dest, m_dest);
        if (!m_ended) {
            statRenamedDestination();
        }
        return;
    case AnswerAutoSkip:
        (sourceIsFolder ? m_autoSkipFolders : m_autoSkipFiles) = true;
        Q_FALLTHROUGH();
    case AnswerSkip:
        ++m_directRenameCount;
        skipSource(sourceIsFolder);
        return;
    case AnswerOverwrite:
        // Holds for this path alone. The plain copy meets the same conflict later and finds the
        // path in this set.
        m_overwritePaths.insert(dest.path());
        renameFallback();
        return;
    case AnswerOverwriteAll:
        (destIsFolder ? m_writeIntoAllFolders : m_overwriteAllFiles) = true;
        renameFallback();
        return;
    case AnswerOverwriteWhenOlder:
        m_overwriteIfOlder = true;
        // The flag serves later conflicts, this call the present one. Equal times skip; an unknown
        // destination time with a known source time overwrites.
        applyRenameAnswer(isEarlier(destTime, sourceTime) ? AnswerOverwrite : AnswerSkip, newUrl, dest, sourceIsFolder, destIsFolder, sourceTime, destTime);
        return;
    default:
        renameFallback();
        return;
    }
}

void CopyJobPrivate::statRenamedDestination()
{
    Q_Q(CopyJob);
    // Unchecked sends the result to onDestinationStated(). From there the free room is asked for
    // again and the same source examined once more.
    destinationState = DestinationUnchecked;
    state = Stating;
    q->addSubjob(statDetails(m_dest, StatJob::DestSide, StatDefaultDetails, HideProgress));
}

void CopyJobPrivate::renameFallback()
{
    Q_Q(CopyJob);
    // Puts the source on the plain road of stat, queue and copy. destinationState is known by now,
    // so slotResult() hands this result to onSourceStatResult().
    state = Stating;
    m_onlyRenames = false;
    q->addSubjob(statDetails(m_activeSource, StatJob::SourceSide, StatDefaultDetails, HideProgress));
}

// ---- folders

void CopyJobPrivate::createNextFolder()
{
    Q_Q(CopyJob);
    if (m_ended) {
        return;
    }
    // A skipped folder takes along what lies below it. Its own entry went when it was skipped;
    // here go the subfolders that start with its path.
    while (!dirs.isEmpty() && isSkipped(dirs.first().uDest.path())) {
        dirs.removeFirst();
    }
    if (dirs.isEmpty()) {
        q->setProcessedAmount(ZJob::Directories, m_foldersDone);
        if (m_operationMode == CopyJob::Move) {
            // The folders noted by pauseWatching() are stopped now, before files start to leave
            // them. Those this job did stop are listed apart, because end() must restart only
            // these.
            for (const QString &path : qAsConst(m_pausedWatchDirs)) {
                if (ZDirWatch::exists() && !m_stoppedWatchDirs.contains(path) && ZDirWatch::self()->stopDirScan(path)) {
                    m_stoppedWatchDirs.append(path);
                }
            }
        }
        state = CopyingItems;
        // Counts the item about to be copied, so the number shown is that of the item in work.
        // copyNextItem() takes it back once the queue is empty.
        ++m_filesDone;
        copyNextItem();
        return;
    }
    const CopyInfo &folder = dirs.first();
    if (folder.uDest.isLocalFile()) {
        const QString parent = localFolderPath(parentOf(folder.uDest));
        // The type is taken from the parent, as the folder itself is yet to be made.
        const ZFileSystemType::Type type = ZFileSystemType::fileSystemType(parent);
        const QString name = fileNameOf(folder.uDest);
        if (isFatLike(type) && hasRefusedCharacter(name)) {
            badFolderName(i18n("Could not create \"%1\".\nThe destination filesystem (%2) disallows the following characters in folder names: %3\nSelecting Replace will replace any invalid characters (in the destination folder name) with an underscore \"_\".",
                               folder.uDest.toDisplayString(QUrl::PreferLocalFile),
                               ZFileSystemType::fileSystemName(type),
                               refusedCharacters()));
            return;
        }
    }
    makeFolder(-1);
}

// -1 asks for default permissions. Both the creation and stampNextFolder() go by this answer, so
// they agree on whether the source's bits count.
int CopyJobPrivate::permissionsOf(const CopyInfo &item) const
{
    if (m_defaultPermissions || item.permissions == -1 || (item.uDest.isLocalFile() && dropsPermissions(item.uSource))) {
        return -1;
    }
    return item.permissions;
}

void CopyJobPrivate::makeFolder(int answer)
{
    Q_Q(CopyJob);
    if (m_ended || dirs.isEmpty()) {
        return;
    }
    // The answer is -1 when nothing was asked. The folder stays at the head of the queue until
    // onFolderCreated() takes it out, so a conflict can still rename it and try again.
    switch (answer) {
    case AnswerCancel:
        fail(ERR_USER_CANCELED);
        return;
    case AnswerAutoSkip:
        m_skipBadFolderNames = true;
        Q_FALLTHROUGH();
    case AnswerSkip: {
        const CopyInfo folder = dirs.takeFirst();
        // The prefix keeps the job from making anything below. In a move the source folders must
        // stay as well, because their contents have gone nowhere.
        addSkipPrefix(folder.uDest.path());
        keepAncestors(folder.uSource, true);
        ++m_foldersDone;
        createNextFolder();
        return;
    }
    case AnswerReplaceAll:
        m_replaceBadChars = true;
        Q_FALLTHROUGH();
    case AnswerReplace: {
        // What lies below goes into the folder under its new name, not
        // into one that the file system would refuse.
        const QUrl replaced = replaceBadChars(stripped(dirs.first().uDest));
        if (replaced != stripped(dirs.first().uDest)) {
            renameFolderItem(replaced);
            if (m_ended) {
                return;
            }
        }
        break;
    }
    default:
        break;
    }
    const CopyInfo &folder = dirs.first();
    // Filled first, so the owner may write into it whatever the source allows.
    const int permissions = permissionsOf(folder);
    // A source folder of 0555 is made with 0555 | 0700 = 0755; stampNextFolder() sets its own bits
    // later.
    MkdirJob *job = mkdir(folder.uDest, permissions == -1 ? -1 : (permissions | 0700));
    job->setParentJob(q);
    if (mayOverwrite(folder.uDest.path())) {
        job->addMetaData(QStringLiteral("overwrite"), QStringLiteral("true"));
    }
    m_activeDest = folder.uDest;
    m_urlsChanged = true;
    q->addSubjob(job);
}

void CopyJobPrivate::onFolderCreated(ZJob *job)
{
    Q_Q(CopyJob);
    if (job->error()) {
        // Kept in a member because the question is asked after a further subjob, when this one is
        // gone.
        m_lastConflictError = job->error();
        if (m_lastConflictError == ERR_FILE_ALREADY_EXISTS || m_lastConflictError == ERR_FOLDER_ALREADY_EXISTS) {
            folderConflict(job);
            return;
        }
        failWith(job);
        return;
    }
    const CopyInfo folder = dirs.takeFirst();
    q->removeSubjob(job);
    // Remembered for stampNextFolder(), as permissions and times can be set only after the
    // contents are in.
    m_createdFolders.append(folder);
    ++m_foldersDone;
    Q_EMIT q->copyingDone(q, folder.uSource, finalUrl(folder.uSource, folder.uDest), folder.mtime, true, false);
    createNextFolder();
}

void CopyJobPrivate::folderConflict(ZJob *job)
{
    Q_Q(CopyJob);
    const CopyInfo folder = dirs.first();
    // Answers given earlier are used first: skip, write into, rename. If none applies, the place
    // is looked at for the question, and the folder remains the head of the queue meanwhile.
    if (m_autoSkipFolders) {
        addSkipPrefix(folder.uDest.path());
        keepAncestors(folder.uSource, true);
        dirs.removeFirst();
    } else if (mayWriteInto(folder.uDest.path())) {
        dirs.removeFirst();
        ++m_foldersDone;
        q->removeSubjob(job);
        // Not made here: its time and permissions stay as they are.
        Q_EMIT q->copyingDone(q, folder.uSource, finalUrl(folder.uSource, folder.uDest), folder.mtime, true, false);
        createNextFolder();
        return;
    } else if (!m_autoRenameFolders) {
        if (!findAskUserActionInterface(q)) {
            failWith(job);
            return;
        }
        q->removeSubjob(job);
        state = ResolvingFolderConflict;
        q->addSubjob(statDetails(folder.uDest, StatJob::DestSide, StatDefaultDetails, HideProgress));
        return;
    } else {
        q->removeSubjob(job);
        // The new name also goes to what is queued below, then the creation is tried again. If
        // that name is taken in the meantime, the job comes back here.
        renameFolderItem(suggestFreeUrl(folder.uDest));
        createNextFolder();
        return;
    }
    q->removeSubjob(job);
    createNextFolder();
}

void CopyJobPrivate::onFolderConflictStated(StatJob *job)
{
    Q_Q(CopyJob);
    // A failed stat does not stop the question; it then shows a size of 0 and no times for the
    // destination.
    const UDSEntry entry = job->error() ? UDSEntry() : job->statResult();
    q->removeSubjob(job);
    const CopyInfo folder = dirs.first();
    const QString path = folder.uDest.toDisplayString(QUrl::PreferLocalFile);
    // The handler may have gone while the stat ran: then no one is asked.
    AskUserActionInterface *handler = findAskUserActionInterface(q);
    if (!handler) {
        fail(m_lastConflictError, path);
        return;
    }
    const filesize_t destSize = filesize_t(entry.numberValue(UDSEntry::UDS_SIZE, 0));
    const QString destLinkTarget = entry.stringValue(UDSEntry::UDS_LINK_DEST);
    QDateTime destCreated;
    QDateTime destModified;
    RenameDialog_Options options = RenameDialog_OfferSkip | RenameDialog_MultipleItems | RenameDialog_FolderConflict;
    // Writing into the place is offered only if a folder is there. With a file in the way the
    // folder can be renamed or skipped, but there is nothing to merge with.
    if (m_lastConflictError == ERR_FOLDER_ALREADY_EXISTS) {
        options |= RenameDialog_NoContentCompare;
        // The destination can be the source itself by URL, or as a link back to it: "/d/a"
        // pointing at "/s/a" while "/s/a" is copied there.
        const bool itself = folder.uSource == folder.uDest
            || (folder.uSource.scheme() == folder.uDest.scheme() && stripped(folder.uSource).path() == destLinkTarget);
        if (itself) {
            options |= RenameDialog_OverwriteItself;
        } else {
            destModified = timeOf(entry, UDSEntry::UDS_MODIFICATION_TIME);
            destCreated = timeOf(entry, UDSEntry::UDS_CREATION_TIME);
            options |= RenameDialog_OfferOverwrite;
        }
    }
    askRename(handler,
              i18n("Folder Already Exists"),
              folder.uSource,
              folder.uDest,
              options,
              folder.size,
              destSize,
              folder.ctime,
              destCreated,
              folder.mtime,
              destModified,
              m_lastConflictError,
              path,
              [this](int answer, const QUrl &newUrl) {
                  applyFolderAnswer(answer, newUrl);
              });
}

void CopyJobPrivate::applyFolderAnswer(int answer, const QUrl &newUrl)
{
    Q_Q(CopyJob);
    // Renaming leaves the folder at the head, to be created again under its new name. Skipping and
    // overwriting take it out of the queue.
    switch (answer) {
    case AnswerCancel:
        fail(ERR_USER_CANCELED);
        return;
    case AnswerAutoRename:
        m_autoRenameFolders = true;
        if (newUrl.isEmpty()) {
            renameFolderItem(suggestFreeUrl(dirs.first().uDest));
            break;
        }
        Q_FALLTHROUGH();
    case AnswerRename:
        if (!newUrl.isValid() || newUrl.isEmpty()) {
            fail(ERR_MALFORMED_URL, newUrl.toDisplayString());
            return;
        }
        renameFolderItem(newUrl);
        break;
    case AnswerAutoSkip:
        m_autoSkipFolders = true;
        Q_FALLTHROUGH();
    case AnswerSkip: {
        const CopyInfo folder = dirs.takeFirst();
        addSkipPrefix(folder.uDest.path());
        keepAncestors(folder.uSource, true);
        ++m_foldersDone;
        break;
    }
    case AnswerOverwrite:
    case AnswerOverwriteAll: {
        const CopyInfo folder = dirs.takeFirst();
        // The existing folder is used as it is and no further creation is sent. Files inside it
        // are still asked about on their own.
        if (answer == AnswerOverwriteAll) {
            m_writeIntoAllFolders = true;
        } else {
            m_overwritePaths.insert(folder.uDest.path());
        }
        ++m_foldersDone;
        Q_EMIT q->copyingDone(q, folder.uSource, finalUrl(folder.uSource, folder.uDest), folder.mtime, true, false);
        break;
    }
    default:
        break;
    }
    // A slot of the signals above may have ended the job, and the state must not go back to a
    // running one then.
    if (m_ended) {
        return;
    }
    state = CreatingFolders;
    createNextFolder();
}

void CopyJobPrivate::badFolderName(const QString &text)
{
    askAboutBadName(text, m_skipBadFolderNames, dirs.size(), [this](int answer) {
        makeFolder(answer);
    });
}

// A name the destination's file system refuses: replaced or skipped as the
// earlier answers say, else asked about. Without a handler nothing more is
// made: the item and what is left are missing, which must not read as
// success.
void CopyJobPrivate::askAboutBadName(const QString &text, bool skipAll, int count, const std::function<void(int)> &apply)
{
    Q_Q(CopyJob);
    // A replace-all answer holds for files and folders alike, while skipping is remembered apart
    // for the two and comes in as skipAll.
    if (m_replaceBadChars) {
        apply(AnswerReplace);
        return;
    }
    if (skipAll) {
        apply(AnswerSkip);
        return;
    }
    AskUserActionInterface *handler = findAskUserActionInterface(q);
    if (!handler) {
        qCWarning(VESK_COPYJOB_LOG) << text;
        fail(ERR_SENDER_DEFINED, text);
        return;
    }
    SkipDialog_Options options = SkipDialog_ReplaceInvalidChars;
    if (count >= 2) {
        options |= SkipDialog_MultipleItems;
    }
    askSkip(handler, options, text, ERR_SENDER_DEFINED, text, apply);
}

// ---- items

int CopyJobPrivate::sharedDestFileSystemType()
{
    const QString path = m_sharedDest.toLocalFile();
    // Asked for before an item is copied and again for copies ahead, so the type is kept for as
    // long as the path stays the same.
    if (m_sharedDestTypePath.isNull() || path != m_sharedDestTypePath) {
        m_sharedDestTypePath = path;
        m_sharedDestType = ZFileSystemType::fileSystemType(path);
    }
    return m_sharedDestType;
}

void CopyJobPrivate::copyNextItem()
{
    Q_Q(CopyJob);
    if (m_ended) {
        return;
    }
    const bool destIsLocal = m_sharedDest.isLocalFile();
    const auto type = destIsLocal ? ZFileSystemType::Type(sharedDestFileSystemType()) : ZFileSystemType::Unknown;
    while (!files.isEmpty()) {
        const CopyInfo &item = files.first();
        // Files below a skipped folder are dropped here without a question.
        if (isSkipped(item.uDest.path())) {
            files.removeFirst();
            continue;
        }
        if (type == ZFileSystemType::Fat && item.size >= (filesize_t(1) << 32) && item.linkTarget.isEmpty() && m_operationMode != CopyJob::Link) {
            fail(ERR_FILE_TOO_LARGE_FOR_DEST, item.uDest.toDisplayString());
            return;
        }
        break;
    }
    if (files.isEmpty()) {
        // Takes back the step that createNextFolder() counted for an item in work, as none is
        // left.
        --m_filesDone;
        report();
        removeNextSourceFolder();
        return;
    }
    // Unless it is an item to try again, the current item's copy may be under way.
    if (!m_ahead.isEmpty() && m_ahead.first().source == files.first().uSource && m_ahead.first().dest == files.first().uDest) {
        takeAheadItem();
        return;
    }
    const CopyInfo item = files.first();
    if (isFatLike(type)) {
        // NTFS is among the file systems with name rules but not among those that refuse links, so
        // a link there goes on to the name check.
        if (!item.linkTarget.isEmpty() && refusesSymlinks(type)) {
            fatSymlink(i18nc("The first arg is the path to the symlink that couldn't be created, the secondarg is the filesystem type (e.g. vfat, exfat)",
                             "Could not create symlink \"%1\".\nThe destination filesystem (%2) doesn't support symlinks.",
                             item.uDest.toLocalFile(),
                             ZFileSystemType::fileSystemName(type)));
            return;
        }
        if (hasRefusedCharacter(fileNameOf(item.uDest))) {
            badItemName(i18n("Could not create \"%1\".\nThe destination filesystem (%2) disallows the following characters in file names: %3\nSelecting Replace will replace any invalid characters (in the destination file name) with an underscore \"_\".",
                             item.uDest.toDisplayString(QUrl::PreferLocalFile),
                             ZFileSystemType::fileSystemName(type),
                             refusedCharacters()));
            return;
        }
    }
    startItem(-1, NameQuestion);
}

void CopyJobPrivate::fatSymlink(const QString &text)
{
    Q_Q(CopyJob);
    // The answer for links is kept apart from the one for names, so skipping all links does not
    // skip files with refused characters.
    if (m_skipFatSymlinks) {
        startItem(AnswerSkip, SymlinkQuestion);
        return;
    }
    const QString path = files.first().uDest.toLocalFile();
    const ZFileSystemType::Type type = ZFileSystemType::fileSystemType(m_sharedDest.toLocalFile());
    const QString failText = path + QLatin1String(" [") + ZFileSystemType::fileSystemName(type) + QLatin1Char(']');
    AskUserActionInterface *handler = findAskUserActionInterface(q);
    if (!handler) {
        qCWarning(VESK_COPYJOB_LOG) << text;
        fail(ERR_SYMLINKS_NOT_SUPPORTED, failText);
        return;
    }
    // Retry is hidden, since the same file system would refuse the link again.
    SkipDialog_Options options = SkipDialog_HideRetry;
    if (files.size() >= 2) {
        options |= SkipDialog_MultipleItems;
    }
    askSkip(handler, options, text, ERR_SYMLINKS_NOT_SUPPORTED, failText, [this](int answer) {
        startItem(answer, SymlinkQuestion);
    });
}

void CopyJobPrivate::badItemName(const QString &text)
{
    askAboutBadName(text, m_skipBadFileNames, files.size(), [this](int answer) {
        startItem(answer, NameQuestion);
    });
}

void CopyJobPrivate::startItem(int answer, int kind)
{
    Q_Q(CopyJob);
    if (m_ended || files.isEmpty()) {
        return;
    }
    // The answer is -1 for a plain start; otherwise it comes from a question or an earlier rule.
    // Name and room are settled here for the head of the queue, then startItemSubjob() makes the
    // job.
    switch (answer) {
    case AnswerCancel:
        fail(ERR_USER_CANCELED);
        return;
    case AnswerAutoSkip:
        (kind == SymlinkQuestion ? m_skipFatSymlinks : m_skipBadFileNames) = true;
        Q_FALLTHROUGH();
    case AnswerSkip: {
        const CopyInfo skipped = files.takeFirst();
        // Its source stays, and so do the folders that hold it.
        keepAncestors(skipped.uSource, false);
        copyNextItem();
        return;
    }
    case AnswerReplaceAll:
        m_replaceBadChars = true;
        Q_FALLTHROUGH();
    case AnswerReplace: {
        CopyInfo &item = files.first();
        const QUrl replaced = replaceBadChars(item.uDest);
        if (replaced != item.uDest) {
            const QUrl old = item.uDest;
            item.uDest = replaced;
            m_urlsChanged = true;
            Q_EMIT q->renamed(q, old, replaced);
            if (m_ended) {
                return;
            }
        }
        break;
    }
    default:
        break;
    }
    const CopyInfo item = files.first();
    // The estimate is taken as long as it suffices: with 500 bytes left and an item of 800, the
    // file system is asked again. Links and moves within one file system are exempt.
    const bool needsRoom = isKnown(m_destFreeSpace) && isKnown(item.size) && m_destFreeSpace < item.size && item.linkTarget.isEmpty()
        && m_operationMode != CopyJob::Link && !(m_operationMode == CopyJob::Move && isFreeMove(item.uSource));
    if (!needsRoom) {
        startItemSubjob(item);
        return;
    }
    // The estimate only shrinks, yet overwritten files gave their room
    // back: only the file system's own answer may refuse the item.
    FileSystemFreeSpaceJob *space = fileSystemFreeSpace(m_destIsTarget && m_sharedDest == item.uDest ? parentOf(m_sharedDest) : m_sharedDest);
    space->addMetaData(q->outgoingMetaData());
    m_freeSpaceRecheck = true;
    QObject::connect(space, &FileSystemFreeSpaceJob::result, q, [this, item](Job *spaceJob, filesize_t, filesize_t available) {
        // m_freeSpaceRecheck lets this answer start the item once. If the query fails, the copy is
        // tried anyway and has to fail by itself on a full disk.
        if (m_ended || !m_freeSpaceRecheck) {
            return;
        }
        m_freeSpaceRecheck = false;
        if (!spaceJob->error()) {
            m_destFreeSpace = available;
            if (available < item.size) {
                fail(ERR_DISK_FULL);
                return;
            }
        }
        startItemSubjob(item);
    });
}

void CopyJobPrivate::startItemSubjob(const CopyInfo &item)
{
    Q_Q(CopyJob);
    // A source that is its own destination does not get the Overwrite flag, whatever was answered
    // before, since the copy would destroy what it reads.
    const bool overwrite = item.uSource == item.uDest ? false : mayOverwrite(item.uDest.path());
    const JobFlags flags = (overwrite ? Overwrite : DefaultFlags) | HideProgress;
    m_linkInProgress = false;

    Job *job = nullptr;
    FileCopyJob *fileCopy = nullptr;
    if (m_operationMode == CopyJob::Link) {
        // No job comes back if a link file was written at once, if the job failed or if a conflict
        // is being settled. linkItem() has then arranged what comes next.
        job = linkItem(item.uSource, item.uDest, flags);
        if (!job) {
            return;
        }
    } else if (!item.linkTarget.isEmpty() && sameServer(item.uSource, item.uDest)) {
        // Within one server a link is made anew with the same target text; between servers the
        // item goes to a FileCopyJob instead. m_linkInProgress later tells onItemDone() that a
        // move must still delete the old link.
        job = symlink(item.linkTarget, item.uDest, flags);
        job->setParentJob(q);
        m_activeSource = QUrl::fromUserInput(item.linkTarget);
        m_activeDest = item.uDest;
        m_urlsChanged = true;
        m_linkInProgress = true;
    } else {
        fileCopy = newItemCopy(item, flags);
        m_activeSource = item.uSource;
        m_activeDest = item.uDest;
        m_urlsChanged = true;
        job = fileCopy;
    }
    // Set before the job is started, since progress and errors are matched against m_itemJob to
    // see whether they belong to the current item.
    m_itemJob = job;
    m_itemStartedAhead = false;
    q->addSubjob(job);
    watchItemProgress(job);
    if (fileCopy) {
        // Everything it needs is set: its command goes out on this turn
        // instead of the next, one turn of the event loop less per file.
        static_cast<FileCopyJobPrivate *>(JobPrivate::get(fileCopy))->startNow();
    }
    fillAhead();
}

FileCopyJob *CopyJobPrivate::newItemCopy(const CopyInfo &item, JobFlags flags)
{
    Q_Q(CopyJob);
    // Started by the caller once set up: no start is queued for it.
    FileCopyJob *copy = FileCopyJobPrivate::newJob(item.uSource, item.uDest, permissionsOf(item), m_operationMode == CopyJob::Move, flags,
                                                   FileCopyJobPrivate::StartedByCaller);
    copy->setParentJob(q);
    // Passed on only if known, because the mark for an unknown size would read as an enormous
    // file.
    if (isKnown(item.size)) {
        copy->setSourceSize(item.size);
    }
    if (item.mtime.isValid()) {
        copy->setModificationTime(item.mtime);
    }
    return copy;
}

void CopyJobPrivate::watchItemProgress(ZJob *job)
{
    Q_Q(CopyJob);
    // Only the current item counts: one copied ahead is counted whole
    // when its turn comes.
    QObject::connect(job, &ZJob::processedSize, q, [this, job](ZJob *, qulonglong size) {
        if (m_itemJob == job) {
            onItemProgress(size);
        }
    });
    QObject::connect(job, &ZJob::totalSize, q, [this, job](ZJob *, qulonglong size) {
        if (m_itemJob == job) {
            onItemTotal(size);
        }
    });
}

// ---- copies ahead

namespace
{
// Up to this many files are copied while the current one is, and only
// files up to this size: beyond it the copy takes longer than the round
// trip that copying ahead saves.
constexpr int MaxCopiesAhead = 7;
// 1048576 bytes. Together with the current item, at most 1 + 7 = 8 copies run side by side.
constexpr filesize_t MaxAheadFileSize = 1024 * 1024;
}

void CopyJobPrivate::fillAhead()
{
    Q_Q(CopyJob);
    // Only plain copies between local files: questions never depend on
    // another item's outcome there, and no server sees more connections
    // than it did.
    if (m_ended || state != CopyingItems || m_operationMode != CopyJob::Copy || m_singleFile || q->isSuspended() || files.size() < 2
        || !m_sharedDest.isLocalFile() || isFatLike(ZFileSystemType::Type(sharedDestFileSystemType()))) {
        return;
    }
    // The room the items under way take, against the free-space estimate.
    filesize_t reserved = 0;
    // m_ahead holds the items right behind the head in queue order, so files 0 to m_ahead.size()
    // are under way or not yet taken off the estimate. With two ahead, files 0, 1 and 2 are summed
    // and index 3 is the next candidate.
    for (int i = 0; i <= m_ahead.size() && i < files.size(); ++i) {
        if (isKnown(files.at(i).size)) {
            reserved += files.at(i).size;
        }
    }
    for (int i = m_ahead.size() + 1; i < files.size() && m_ahead.size() < MaxCopiesAhead; ++i) {
        const CopyInfo &item = files.at(i);
        // In order: an item that must wait holds back those behind it.
        if (!mayStartAhead(item, reserved) || meetsItemBefore(i)) {
            break;
        }
        // mayStartAhead() has turned away unknown sizes, so the all-bits-set mark cannot get into
        // the sum.
        reserved += item.size;
        // Never over an existing file: that one fails and comes again on the
        // usual road, so a job cancelled at a question has replaced nothing
        // it had not reached.
        FileCopyJob *copy = newItemCopy(item, HideProgress);
        // Added, watched and entered in m_ahead before it is started, so that holdAheadResult()
        // recognises its result however soon it comes.
        q->addSubjob(copy);
        watchItemProgress(copy);
        AheadItem ahead;
        ahead.job = copy;
        ahead.source = item.uSource;
        ahead.dest = item.uDest;
        m_ahead.append(ahead);
        static_cast<FileCopyJobPrivate *>(JobPrivate::get(copy))->startNow();
    }
}

// Marks a file by device, inode and change time in nanoseconds, so another file put at the same
// path later, or this one written to since, is told apart. A link is looked at itself, not its
// target. If nothing is there the stamp stays invalid, and dropAheadItems() leaves the path alone.
CopyJobPrivate::FileStamp CopyJobPrivate::FileStamp::of(const QByteArray &path)
{
    FileStamp stamp;
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        stamp.valid = true;
        stamp.device = quint64(st.st_dev);
        stamp.inode = quint64(st.st_ino);
        stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    return stamp;
}

// Admits small local files of known size that fit the room left. With 900 bytes reserved of 1000,
// a file of 100 may start and one of 101 waits for its turn. Without an estimate, room is no
// limit.
bool CopyJobPrivate::mayStartAhead(const CopyInfo &item, filesize_t reserved) const
{
    return item.linkTarget.isEmpty() && item.uSource.isLocalFile() && item.uDest.isLocalFile() && item.uSource != item.uDest && isKnown(item.size)
        && item.size <= MaxAheadFileSize && !isSkipped(item.uDest.path()) && (!isKnown(m_destFreeSpace) || reserved + item.size <= m_destFreeSpace);
}

bool CopyJobPrivate::meetsItemBefore(int index) const
{
    // The files of one source each go to a place of their own, where no
    // other file is read. Several sources can share a name, or one lie
    // where another goes: such an item waits for the items before it, as
    // it would one after another. Copied side by side, a small file behind
    // a large one of the same name would take the name first.
    if (m_sources.size() < 2) {
        return false;
    }
    const CopyInfo &item = files.at(index);
    for (int i = 0; i < index; ++i) {
        const QUrl &dest = files.at(i).uDest;
        // An equal destination is a clash of names. A destination equal to this item's source
        // means the file to read is yet to be written.
        if (dest == item.uDest || dest == item.uSource) {
            return true;
        }
    }
    return false;
}

bool CopyJobPrivate::holdAheadResult(ZJob *job)
{
    Q_Q(CopyJob);
    for (AheadItem &ahead : m_ahead) {
        if (ahead.job != job) {
            continue;
        }
        // The outcome is only noted. Signals, counts and errors wait until the item reaches the
        // head, so they come out in the order of the queue.
        if (!ahead.finished) {
            ahead.finished = true;
            ahead.error = job->error();
            if (const auto *done = qobject_cast<Job *>(job)) {
                ahead.metaData = done->metaData();
            }
            if (!ahead.error) {
                // Taken right after the copy, as the mark by which dropAheadItems() knows the file
                // again.
                ahead.made = FileStamp::of(QFile::encodeName(ahead.dest.toLocalFile()));
            }
            q->removeSubjob(job);
        }
        if (m_failedItemJob && !isAheadRunning()) {
            // The current item failed while copies ahead were running, and this was the last of
            // them, so its error can be dealt with now. Deletion is only scheduled, so
            // onItemDone() can still read the job. That call may change m_ahead, so the loop must
            // not go on after it.
            ZJob *failed = m_failedItemJob;
            m_failedItemJob.clear();
            failed->deleteLater();
            onItemDone(failed);
        }
        return true;
    }
    return false;
}

// An entry whose job is gone without a result does not count as running, or a held error would
// wait for ever.
bool CopyJobPrivate::isAheadRunning() const
{
    return std::any_of(m_ahead.cbegin(), m_ahead.cend(), [](const AheadItem &ahead) {
        return !ahead.finished && ahead.job;
    });
}

void CopyJobPrivate::takeAheadItem()
{
    // The copy ahead becomes the current item. If it succeeded it is counted and signalled now; if
    // it failed or its job is gone, the item starts again on the plain road, where overwriting and
    // questions are possible; if it still runs, it takes over m_itemJob.
    const AheadItem next = m_ahead.takeFirst();
    const CopyInfo item = files.first();
    m_activeSource = item.uSource;
    m_activeDest = item.uDest;
    m_urlsChanged = true;
    m_linkInProgress = false;
    if (next.finished && !next.error) {
        if (!noteItemDone(item)) {
            return;
        }
        if (isKnown(item.size)) {
            // Its bytes were not counted while it ran ahead, so the whole size is added at once.
            m_processedBytes += item.size;
        }
        m_currentFileBytes = 0;
        incomingMetaData += next.metaData;
        copyNextItem();
        return;
    }
    if (next.finished || !next.job) {
        startItem(-1, NameQuestion);
        return;
    }
    m_itemJob = next.job;
    m_itemStartedAhead = true;
    // The copy may be partly done by now; from here on its progress signals count as the current
    // item's.
    m_currentFileBytes = filesize_t(next.job->processedAmount(ZJob::Bytes));
    fillAhead();
}

void CopyJobPrivate::retryItem(ZJob *job)
{
    Q_Q(CopyJob);
    // Started before the answers that came meanwhile: the usual road
    // decides under them, asking again if it must.
    q->removeSubjob(job);
    m_itemJob = nullptr;
    m_itemStartedAhead = false;
    // What the failed attempt had reported is dropped, as the new one counts from zero.
    m_currentFileBytes = 0;
    startItem(-1, NameQuestion);
}

void CopyJobPrivate::dropAheadItems()
{
    // Emptied before the kills, so that nothing they set off finds an entry to work on.
    const QList<AheadItem> ahead = std::exchange(m_ahead, {});
    for (const AheadItem &item : ahead) {
        if (!item.finished && item.job) {
            item.job->kill(ZJob::Quietly);
        }
        // A job that ends before an item has not copied it, as far as
        // anyone can tell: what was copied ahead of where it ended goes.
        const QByteArray path = QFile::encodeName(item.dest.toLocalFile());
        // A file that no longer bears the mark of this job's copy is left alone. Items whose turn
        // has come are out of m_ahead and keep their files, so after a full run there is nothing
        // to take back.
        if (item.made.valid && FileStamp::of(path) == item.made) {
            ::unlink(path.constData());
        }
    }
    if (m_failedItemJob) {
        // Automatic deletion was switched off for this job when its error was held back, so it has
        // to be scheduled here.
        m_failedItemJob->deleteLater();
        m_failedItemJob.clear();
    }
}

// Makes a real link within one server. Otherwise a local ".desktop" file holding the URL is
// written, and a destination that is not local fails the job. That file is written directly,
// without a subjob, hence the null return at its end.
Job *CopyJobPrivate::linkItem(const QUrl &uSource, const QUrl &uDest, JobFlags flags)
{
    Q_Q(CopyJob);
    if (sameServer(uSource, uDest)) {
        SimpleJob *job = symlink(uSource.path(), uDest, flags);
        job->setParentJob(q);
        m_linkInProgress = true;
        m_activeSource = uSource;
        m_activeDest = uDest;
        m_urlsChanged = true;
        return job;
    }
    if (!uDest.isLocalFile()) {
        fail(ERR_CANNOT_CREATE_SYMLINK, uDest.toDisplayString());
        return nullptr;
    }
    const QString path = uDest.toLocalFile();
    const QFileInfo existing(path);
    // exists() follows a link and is false for a dangling one, so isSymLink() is asked too.
    // Otherwise the file would be written through the link to wherever it points.
    if (existing.exists() || existing.isSymLink()) {
        if (!mayOverwrite(uDest.path())) {
            m_lastConflictError = ERR_FILE_ALREADY_EXISTS;
            // No subjob failed here, so the conflict is settled without one; itemConflict()
            // accepts null.
            itemConflict(nullptr);
            return nullptr;
        }
        // Replaced, not merged into: no key of the old file may survive.
        QFile::remove(path);
    }
    QFile file(path);
    // Creates the file and shows whether the place can be written to before the entries go in.
    if (!file.open(QIODevice::ReadWrite)) {
        fail(ERR_CANNOT_OPEN_FOR_WRITING, path);
        return nullptr;
    }
    file.close();
    {
        ZDesktopFile desktopFile(path);
        ZConfigGroup group = desktopFile.desktopGroup();
        // A password is kept out of the file; a user name stays in the text.
        QString urlText = uSource.adjusted(QUrl::RemovePassword).toString();
        const QString name = urlText;
        // Path entries expand "$NAME" when read; the URL is to read back as it is.
        urlText.replace(QLatin1Char('$'), QLatin1String("$$"));
        group.writePathEntry("URL", urlText);
        group.writeEntry("Name", name);
        group.writeEntry("Type", QStringLiteral("Link"));
        group.writeEntry("Icon", linkIcon(uSource));
        // Written over the name set above, so a link to the trash as a whole shows a readable name
        // instead of its URL.
        if (uSource.scheme() == QLatin1String("trash") && uSource.path().length() <= 1) {
            group.writeEntry("Name", i18n("Trash"));
            group.writeEntry("EmptyIcon", QStringLiteral("user-trash"));
        }
        group.sync();
    }
    files.removeFirst();
    ++m_filesDone;
    // On the next turn: many link files in a row must not nest calls.
    QMetaObject::invokeMethod(
        q,
        [this]() {
            copyNextItem();
        },
        Qt::QueuedConnection);
    return nullptr;
}

void CopyJobPrivate::onItemDone(ZJob *job)
{
    Q_Q(CopyJob);
    // The head of the queue is the item this result belongs to. On a conflict or another error to
    // ask about it stays there, to be tried again or given up by the answer; otherwise it leaves
    // the queue here or in noteItemDone().
    const CopyInfo item = files.first();
    if (job->error()) {
        if (m_autoSkipFiles) {
            keepAncestors(item.uSource, false);
            if (isKnown(item.size)) {
                // A skipped file counts as processed, or the bar would stop short of the total.
                m_currentFileBytes = item.size;
            }
            files.removeFirst();
        } else {
            m_lastConflictError = job->error();
            if (m_lastConflictError == ERR_FILE_ALREADY_EXISTS || m_lastConflictError == ERR_FOLDER_ALREADY_EXISTS || m_lastConflictError == ERR_IDENTICAL_FILES) {
                itemConflict(job);
                return;
            }
            if (m_linkInProgress && qobject_cast<DeleteJob *>(job)) {
                // The link was made; its old place stays.
                if (isKnown(item.size)) {
                    m_currentFileBytes = item.size;
                }
                ++m_filesDone;
                files.removeFirst();
            } else {
                itemCopyError(job);
                return;
            }
        }
    } else if (m_linkInProgress && m_operationMode == CopyJob::Move && !qobject_cast<DeleteJob *>(job)) {
        // A moved link takes two steps: now that the new link exists, the old one is deleted. The
        // item stays at the head, and the result of the DeleteJob comes back to this method to
        // finish it.
        q->removeSubjob(job);
        DeleteJob *removal = del(item.uSource, HideProgress);
        removal->setParentJob(q);
        q->addSubjob(removal);
        return;
    } else if (!noteItemDone(item)) {
        return;
    }
    // The item's bytes pass from the running count to the finished sum. report() adds the two, so
    // the running count has to be cleared in the same step.
    m_processedBytes += m_currentFileBytes;
    m_currentFileBytes = 0;
    if (auto *done = qobject_cast<Job *>(job)) {
        incomingMetaData += done->metaData();
    }
    q->removeSubjob(job);
    copyNextItem();
}

bool CopyJobPrivate::noteItemDone(const CopyInfo &item)
{
    Q_Q(CopyJob);
    // The signals go out while the item is still at the head; only then is it taken off. False
    // tells the caller that a slot ended the job and that it must stop.
    const QUrl final = finalUrl(item.uSource, item.uDest);
    if (m_linkInProgress) {
        const QString target = m_operationMode == CopyJob::Link ? item.uSource.path() : item.linkTarget;
        Q_EMIT q->copyingLinkDone(q, item.uSource, target, final);
    } else {
        Q_EMIT q->copyingDone(q, item.uSource, final, item.mtime, false, false);
        m_doneSources.append(item.uSource);
        if (isKnown(m_destFreeSpace) && isKnown(item.size) && !(m_operationMode == CopyJob::Move && isFreeMove(item.uSource))) {
            // Held at zero because the size is unsigned: 300 left minus 500 gives 0 and not a huge
            // number.
            m_destFreeSpace = m_destFreeSpace > item.size ? m_destFreeSpace - item.size : 0;
        }
    }
    if (m_ended) {
        return false;
    }
    files.removeFirst();
    ++m_filesDone;
    return true;
}

void CopyJobPrivate::itemConflict(ZJob *job)
{
    Q_Q(CopyJob);
    CopyInfo &item = files.first();
    if (m_autoRenameFiles) {
        // The head gets a free name and is copied again. It is announced anew through
        // aboutToCreate(), because the place given before no longer holds.
        const QUrl newUrl = suggestFreeUrl(item.uDest);
        const QUrl old = item.uDest;
        item.uDest = newUrl;
        m_urlsChanged = true;
        if (job) {
            q->removeSubjob(job);
        }
        Q_EMIT q->renamed(q, old, newUrl);
        if (m_ended) {
            return;
        }
        Q_EMIT q->aboutToCreate(q, {files.first()});
        if (m_ended) {
            return;
        }
        state = CopyingItems;
        copyNextItem();
        return;
    }
    // For an item with a subjob the skip rule was applied in onItemDone(); a link file comes
    // without one and gets it here.
    if (!job && m_autoSkipFiles) {
        applyItemAnswer(AnswerSkip, QUrl(), QDateTime());
        return;
    }
    if (!findAskUserActionInterface(q)) {
        if (job) {
            failWith(job);
        } else {
            fail(m_lastConflictError, item.uDest.toDisplayString(QUrl::PreferLocalFile));
        }
        return;
    }
    if (job) {
        q->removeSubjob(job);
    }
    // This state sends the result of the stat to onItemConflictStated() and not back to
    // onItemDone().
    state = ResolvingFileConflict;
    q->addSubjob(statDetails(item.uDest, StatJob::DestSide, StatBasic | StatTime, HideProgress));
}

void CopyJobPrivate::onItemConflictStated(StatJob *job)
{
    Q_Q(CopyJob);
    if (m_progressTimer) {
        // Stopped until there is an answer; closeQuestion() and applyItemAnswer() start it again.
        m_progressTimer->stop();
    }
    const UDSEntry entry = job->error() ? UDSEntry() : job->statResult();
    q->removeSubjob(job);
    const CopyInfo item = files.first();
    const QString path = item.uDest.toDisplayString(QUrl::PreferLocalFile);
    // The handler may have gone while the stat ran: then no one is asked.
    AskUserActionInterface *handler = findAskUserActionInterface(q);
    if (!handler) {
        fail(m_lastConflictError, path);
        return;
    }
    const filesize_t destSize = filesize_t(entry.numberValue(UDSEntry::UDS_SIZE, 0));
    const QString destLinkTarget = entry.stringValue(UDSEntry::UDS_LINK_DEST);
    QDateTime destCreated;
    QDateTime destModified;
    QString caption;
    RenameDialog_Options options;
    if (m_lastConflictError == ERR_FOLDER_ALREADY_EXISTS) {
        caption = i18n("Already Exists as Folder");
        options = RenameDialog_FolderConflict;
    } else {
        caption = i18n("File Already Exists");
        // If the destination is the item itself, directly or as a link back to it, no plain
        // overwriting is offered. The overwrite-when-older rule is passed over as well, since it
        // would compare the file with itself.
        const bool itself = item.uSource == item.uDest || (item.uSource.scheme() == item.uDest.scheme() && stripped(item.uSource).path() == destLinkTarget);
        if (itself) {
            options = RenameDialog_OverwriteItself;
        } else {
            destModified = timeOf(entry, UDSEntry::UDS_MODIFICATION_TIME);
            // An earlier answer decides without a question if both times are known: a destination
            // from 10:00 is replaced by a source from 11:00, and equal times skip. If one is
            // unknown, the user is asked.
            if (m_overwriteIfOlder && item.mtime.isValid() && destModified.isValid()) {
                const bool older = destModified < item.mtime;
                qCDebug(VESK_COPYJOB_LOG) << (older ? "dest is older, overwriting" : "dest is newer, skipping") << item.uDest;
                applyItemAnswer(older ? AnswerOverwrite : AnswerSkip, QUrl(), destModified);
                return;
            }
            destCreated = timeOf(entry, UDSEntry::UDS_CREATION_TIME);
            options = RenameDialog_OfferOverwrite;
        }
    }
    if (!m_singleFile) {
        options |= RenameDialog_MultipleItems | RenameDialog_OfferSkip;
    }
    askRename(handler,
              caption,
              item.uSource,
              item.uDest,
              options,
              item.size,
              destSize,
              item.ctime,
              destCreated,
              item.mtime,
              destModified,
              m_lastConflictError,
              path,
              [this, destModified](int answer, const QUrl &newUrl) {
                  applyItemAnswer(answer, newUrl, destModified);
              });
}

void CopyJobPrivate::itemCopyError(ZJob *job)
{
    Q_Q(CopyJob);
    AskUserActionInterface *handler = findAskUserActionInterface(q);
    if (!handler) {
        failWith(job);
        return;
    }
    // Read before the subjob is taken out, since the question needs them afterwards.
    const int error = job->error();
    const QString errorText = job->errorText();
    const QString text = job->errorString();
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    q->removeSubjob(job);
    // A subjob that the user cancelled ends the whole job without a further question.
    if (error == ERR_USER_CANCELED) {
        applyItemAnswer(AnswerCancel, QUrl(), QDateTime());
        return;
    }
    // An answer that asks for another try falls to the default case of applyItemAnswer(), and the
    // item, still at the head, is copied again.
    askSkip(handler, files.size() >= 2 ? SkipDialog_MultipleItems : SkipDialog_Options(), text, error, errorText, [this](int answer) {
        applyItemAnswer(answer, QUrl(), QDateTime());
    });
}

void CopyJobPrivate::applyItemAnswer(int answer, const QUrl &newUrl, const QDateTime &destTime)
{
    Q_Q(CopyJob);
    if (m_progressTimer && !m_ended) {
        // The timer may have been stopped for a stat or an error without a question being opened,
        // so closeQuestion() alone would not restart it.
        m_progressTimer->start(200);
    }
    switch (answer) {
    case AnswerCancel:
        fail(ERR_USER_CANCELED);
        return;
    case AnswerAutoRename:
        m_autoRenameFiles = true;
        if (newUrl.isEmpty()) {
            // The handler may leave the name open; a free one is found, and the call runs once
            // more as a plain rename.
            applyItemAnswer(AnswerRename, suggestFreeUrl(files.first().uDest), destTime);
            return;
        }
        Q_FALLTHROUGH();
    case AnswerRename: {
        // Nothing may run on a destination that names nothing.
        if (!newUrl.isValid() || newUrl.isEmpty()) {
            fail(ERR_MALFORMED_URL, newUrl.toDisplayString());
            return;
        }
        CopyInfo &item = files.first();
        const QUrl old = item.uDest;
        item.uDest = newUrl;
        m_urlsChanged = true;
        Q_EMIT q->renamed(q, old, newUrl);
        if (m_ended) {
            return;
        }
        Q_EMIT q->aboutToCreate(q, {files.first()});
        break;
    }
    case AnswerAutoSkip:
        m_autoSkipFiles = true;
        Q_FALLTHROUGH();
    case AnswerSkip: {
        const CopyInfo item = files.takeFirst();
        keepAncestors(item.uSource, false);
        if (isKnown(item.size)) {
            m_processedBytes += item.size;
        }
        break;
    }
    case AnswerOverwrite:
        // Good for this path alone: the item is started again, and mayOverwrite() now gives it the
        // Overwrite flag.
        m_overwritePaths.insert(files.first().uDest.path());
        break;
    case AnswerOverwriteAll:
        m_overwriteAllFiles = true;
        break;
    case AnswerOverwriteWhenOlder:
        m_overwriteIfOlder = true;
        applyItemAnswer(isEarlier(destTime, files.first().mtime) ? AnswerOverwrite : AnswerSkip, newUrl, destTime);
        return;
    default:
        break;
    }
    if (m_ended) {
        return;
    }
    state = CopyingItems;
    copyNextItem();
}

// ---- questions

void CopyJobPrivate::openQuestion(AskUserActionInterface *handler, int goneError, const QString &goneText)
{
    Q_Q(CopyJob);
    // No progress is sent on the timer while the user decides.
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    m_questionHandler = handler;
    // A handler that goes unanswered must not leave the job waiting for ever.
    m_handlerGoneConnection = QObject::connect(handler, &QObject::destroyed, q, [this, goneError, goneText]() {
        QObject::disconnect(m_handlerGoneConnection);
        m_questionHandler.clear();
        fail(goneError, goneText);
    });
}

void CopyJobPrivate::closeQuestion()
{
    Q_Q(CopyJob);
    // Disconnected before an answer is applied: the answer may open the next question on the same
    // handler, and connections left from this one would then react to it too.
    QObject::disconnect(m_handlerGoneConnection);
    if (m_questionHandler) {
        QObject::disconnect(m_questionHandler.data(), &AskUserActionInterface::askUserRenameResult, q, nullptr);
        QObject::disconnect(m_questionHandler.data(), &AskUserActionInterface::askUserSkipResult, q, nullptr);
    }
    m_questionHandler.clear();
    if (m_progressTimer && !m_ended) {
        m_progressTimer->start(200);
    }
}

void CopyJobPrivate::askRename(AskUserActionInterface *handler,
                               const QString &caption,
                               const QUrl &src,
                               const QUrl &dest,
                               RenameDialog_Options options,
                               filesize_t sizeSrc,
                               filesize_t sizeDest,
                               const QDateTime &ctimeSrc,
                               const QDateTime &ctimeDest,
                               const QDateTime &mtimeSrc,
                               const QDateTime &mtimeDest,
                               int goneError,
                               const QString &goneText,
                               const std::function<void(int, const QUrl &)> &apply)
{
    Q_Q(CopyJob);
    openQuestion(handler, goneError, goneText);
    QObject::connect(handler, &AskUserActionInterface::askUserRenameResult, q, [this, apply](RenameDialog_Result result, const QUrl &newUrl, ZJob *job) {
        // The handler may serve other jobs too: only this job's answer counts.
        if (job != q_func() || m_ended) {
            return;
        }
        closeQuestion();
        apply(result, newUrl);
    });
    // Called after the connection is made, so an answer given within this very call is heard.
    handler->askUserRename(q, caption, src, dest, options, sizeSrc, sizeDest, ctimeSrc, ctimeDest, mtimeSrc, mtimeDest);
}

void CopyJobPrivate::askSkip(AskUserActionInterface *handler,
                             SkipDialog_Options options,
                             const QString &text,
                             int goneError,
                             const QString &goneText,
                             const std::function<void(int)> &apply)
{
    Q_Q(CopyJob);
    openQuestion(handler, goneError, goneText);
    QObject::connect(handler, &AskUserActionInterface::askUserSkipResult, q, [this, apply](SkipDialog_Result result, ZJob *job) {
        // Answers meant for other jobs and answers that come after the end are passed over.
        if (job != q_func() || m_ended) {
            return;
        }
        closeQuestion();
        apply(result);
    });
    handler->askUserSkip(q, options, text);
}

// ---- name rules

QUrl CopyJobPrivate::suggestFreeUrl(const QUrl &url) const
{
    // The name is looked for in the folder that holds the URL. Nothing reserves it, so it can be
    // taken before it is used, which the conflict roads then handle again.
    const QUrl folder = parentOf(url);
    return appendToPath(folder, Vesk::suggestName(folder, fileNameOf(url)));
}

void CopyJobPrivate::renameFolderItem(const QUrl &newUrl)
{
    Q_Q(CopyJob);
    CopyInfo &folder = dirs.first();
    const QUrl old = folder.uDest;
    Q_EMIT q->renamed(q, old, newUrl);
    if (m_ended) {
        return;
    }
    auto withSlash = [](QString path) {
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        return path;
    };
    // The slash at the end limits the match to contents: with "/d/a" renamed to "/d/b", "/d/a/x"
    // becomes "/d/b/" plus "x", while "/d/ab" stays as it is. Without this step the contents would
    // still be sent to the old place.
    const QString oldPath = withSlash(old.path(QUrl::FullyDecoded));
    const QString newPath = withSlash(newUrl.path(QUrl::FullyDecoded));
    dirs.first().uDest = stripped(newUrl);
    auto move = [&](CopyInfo &info) {
        const QString path = info.uDest.path(QUrl::FullyDecoded);
        if (path.startsWith(oldPath)) {
            info.uDest.setPath(newPath + path.mid(oldPath.size()), QUrl::DecodedMode);
        }
    };
    for (int i = 1; i < dirs.size(); ++i) {
        move(dirs[i]);
    }
    for (CopyInfo &item : files) {
        move(item);
    }
    m_urlsChanged = true;
    if (!dirs.isEmpty()) {
        // The places announced earlier are out of date for the renamed part, so both queues are
        // announced again as a whole.
        Q_EMIT q->aboutToCreate(q, dirs);
    }
    if (!files.isEmpty() && !m_ended) {
        Q_EMIT q->aboutToCreate(q, files);
    }
}

// Changes the last component alone: "/d/a:b?" becomes "/d/a_b_". If nothing has to be replaced the
// URL comes back as it was, which lets callers see by comparing whether a rename is needed.
QUrl CopyJobPrivate::replaceBadChars(const QUrl &url)
{
    const QString name = fileNameOf(url);
    QString replaced = name;
    for (const QChar c : refusedCharacters()) {
        replaced.replace(c, QLatin1Char('_'));
    }
    if (replaced == name) {
        return url;
    }
    QString path = stripped(url).path(QUrl::FullyDecoded);
    path.replace(path.size() - name.size(), name.size(), replaced);
    QUrl result = url;
    result.setPath(path, QUrl::DecodedMode);
    return result;
}

// ---- the end

void CopyJobPrivate::removeNextSourceFolder()
{
    Q_Q(CopyJob);
    if (m_ended) {
        return;
    }
    if (m_operationMode == CopyJob::Move && !m_sourceFoldersToRemove.isEmpty()) {
        m_urlsChanged = true;
        state = RemovingSourceFolders;
        // Taken from the end: folders were noted before their contents, so the deepest go first
        // and a parent can be empty when its turn comes. keepAncestors() has already taken out
        // those known to hold something that stays.
        SimpleJob *job = Vesk::rmdir(m_sourceFoldersToRemove.takeLast());
        job->setParentJob(q);
        q->addSubjob(job);
        return;
    }
    // Folder times come last, since creating anything inside a folder changes its modification
    // time.
    state = SettingFolderTimes;
    m_nextFolderToStamp = 0;
    m_folderChmodDone = false;
    stampNextFolder();
}

void CopyJobPrivate::onSourceFolderRemoved(ZJob *job)
{
    Q_Q(CopyJob);
    // A folder that cannot be removed, for example because something is left in it, is passed
    // over; the move does not fail for it.
    if (!job->error()) {
        m_doneSources.append(static_cast<SimpleJob *>(job)->url());
    }
    q->removeSubjob(job);
    removeNextSourceFolder();
}

void CopyJobPrivate::stampNextFolder()
{
    Q_Q(CopyJob);
    if (m_ended) {
        return;
    }
    // A folder may be visited twice: first for its permissions, then, with m_folderChmodDone set,
    // for its time. The result of either subjob leads back here through slotResult(), whether it
    // failed or not.
    while (m_nextFolderToStamp < m_createdFolders.size()) {
        const CopyInfo &folder = m_createdFolders.at(m_nextFolderToStamp);
        const int permissions = permissionsOf(folder);
        // Its own permissions come once it is filled, as when copying by hand.
        if (permissions != -1 && !m_folderChmodDone) {
            m_folderChmodDone = true;
            // The umask is taken off as it would be for a newly made folder: 0777 with a umask of
            // 022 gives 0777 & ~022 = 0755. The last mask keeps everything above the permission
            // bits out.
            SimpleJob *job = Vesk::chmod(folder.uDest, int(permissions & ~processUmask() & 07777));
            job->setParentJob(q);
            q->addSubjob(job);
            return;
        }
        m_folderChmodDone = false;
        ++m_nextFolderToStamp;
        if (folder.mtime.isValid()) {
            SimpleJob *job = setModificationTime(folder.uDest, folder.mtime);
            job->setParentJob(q);
            q->addSubjob(job);
            return;
        }
    }
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    // The end without an error; errors leave through fail() or failWith().
    q->emitResult();
}

void CopyJobPrivate::fail(int code, const QString &text)
{
    Q_Q(CopyJob);
    // The first error stands, and later ones are dropped. Emitting the result runs end(), so a
    // caller must return at once and start nothing more.
    if (m_ended) {
        return;
    }
    q->setError(code);
    q->setErrorText(text);
    q->emitResult();
}

void CopyJobPrivate::failWith(ZJob *job)
{
    Q_Q(CopyJob);
    if (m_ended) {
        q->removeSubjob(job);
        return;
    }
    // Ended first, so nothing more runs once the subjob's error becomes the job's own. The base
    // version of slotResult() is called directly, because CopyJob's would merely drop the subjob
    // now that m_ended is set.
    end();
    q->Job::slotResult(job);
}

void CopyJobPrivate::end()
{
    if (m_ended) {
        return;
    }
    // Set before the copies ahead are killed: results that still come in are turned away by this
    // flag. It also makes the later calls, from emitResult() and the finished signal, do nothing.
    m_ended = true;
    dropAheadItems();
    QObject::disconnect(m_handlerGoneConnection);
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    if (!m_stoppedWatchDirs.isEmpty() && ZDirWatch::exists()) {
        for (const QString &path : qAsConst(m_stoppedWatchDirs)) {
            ZDirWatch::self()->restartDirScan(path);
        }
    }
    m_stoppedWatchDirs.clear();
}

void CopyJobPrivate::pauseWatching(const QString &path, bool now)
{
    // A folder is noted once, however many items it holds. With `now` false it is only noted, and
    // createNextFolder() stops the watching later if the job is a move.
    if (m_pausedWatchDirs.contains(path)) {
        return;
    }
    m_pausedWatchDirs.append(path);
    // This job must not resume the watching that another one paused.
    if (now && ZDirWatch::exists() && ZDirWatch::self()->stopDirScan(path)) {
        m_stoppedWatchDirs.append(path);
    }
}

bool CopyJobPrivate::warn(const QString &text)
{
    Q_Q(CopyJob);
    QPointer<CopyJob> guard(q);
    Q_EMIT q->warning(q, text);
    // The pointer is tested before the member, as a slot may have deleted the job. False tells the
    // caller to return without touching it.
    return guard && !m_ended;
}

void CopyJobPrivate::keepAncestors(const QUrl &url, bool isFolder)
{
    // Takes the folders that hold a kept item off the removal list. With "/a", "/a/b" and "/a/b/c"
    // noted and the file "/a/b/f" kept, "/a/b" and then "/a" are taken off and the climb ends at
    // the first folder not listed; "/a/b/c" is still removed.
    QUrl folder = isFolder ? stripped(url) : parentOf(url);
    while (m_sourceFoldersToRemove.removeAll(folder) > 0) {
        const QUrl parent = parentOf(folder);
        // The root is its own parent, so the climb has to stop there.
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
}

QUrl CopyJobPrivate::finalUrl(const QUrl &src, const QUrl &dest) const
{
    if (dest.scheme() == QLatin1String("trash")) {
        // The metadata can name the item's real place in the trash, under a key made from the
        // source path. Without such an entry the planned destination is returned.
        const QString value = incomingMetaData.value(QLatin1String("trashURL-") + src.path());
        if (!value.isEmpty()) {
            return QUrl(value);
        }
    }
    return dest;
}

// ---- the rules of conflicts

bool CopyJobPrivate::isSkipped(const QString &path) const
{
    // Prefixes end in a slash, which addSkipPrefix() sees to: "/d/a/" matches "/d/a/x" but neither
    // "/d/ab" nor "/d/a" itself. The folder's own entry must therefore be taken from dirs
    // separately.
    for (const QString &prefix : m_skippedPrefixes) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// Single answers for files and folders share one set of paths. The rules for all items are two
// flags, so writing into all folders does not replace the files in them.
bool CopyJobPrivate::mayOverwrite(const QString &path) const
{
    return m_overwriteAllFiles || m_overwritePaths.contains(path);
}

bool CopyJobPrivate::mayWriteInto(const QString &path) const
{
    return m_writeIntoAllFolders || m_overwritePaths.contains(path);
}

void CopyJobPrivate::addSkipPrefix(const QString &path)
{
    m_skippedPrefixes.append(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
}

// ---- progress

void CopyJobPrivate::report()
{
    Q_Q(CopyJob);
    // Nothing is sent while suspended, which is why doSuspend() calls this before it suspends.
    if (q->isSuspended() || m_ended) {
        return;
    }
    switch (state) {
    case Stating:
    case Listing:
        // URLs are sent only after a change and not on each tick of the timer. Code that changes
        // the active URLs has to set this flag to have them shown.
        if (m_urlsChanged) {
            m_urlsChanged = false;
            if (m_operationMode == CopyJob::Move) {
                emitMoving(q, m_activeSource, m_activeDest);
            } else {
                emitCopying(q, m_activeSource, m_activeDest);
            }
        }
        q->setProgressUnit(ZJob::Bytes);
        q->setTotalAmount(ZJob::Bytes, m_totalSize);
        // Sources that were renamed or skipped in the rename phase are not in the queue, so they
        // are added to the number of files.
        q->setTotalAmount(ZJob::Files, files.size() + m_directRenameCount);
        q->setTotalAmount(ZJob::Directories, dirs.size());
        break;
    case DirectRenaming:
        if (m_urlsChanged) {
            m_urlsChanged = false;
            emitMoving(q, m_activeSource, m_activeDest);
            Q_EMIT q->moving(q, m_activeSource, m_activeDest);
        }
        q->setProcessedAmount(ZJob::Files, m_filesDone);
        // A rename copies no bytes, so the percentage counts sources here.
        q->emitPercent(m_directRenameCount, q->totalAmount(ZJob::Files));
        break;
    case CreatingFolders:
        q->setProcessedAmount(ZJob::Directories, m_foldersDone);
        if (m_urlsChanged) {
            m_urlsChanged = false;
            Q_EMIT q->creatingDir(q, m_activeDest);
            emitCreatingDir(q, m_activeDest);
        }
        break;
    case CopyingItems:
        q->setProcessedAmount(ZJob::Files, m_filesDone);
        // Finished items plus the running count of the current one; copies ahead are not in it
        // until their turn comes.
        q->setProcessedAmount(ZJob::Bytes, m_processedBytes + m_currentFileBytes);
        if (m_urlsChanged) {
            m_urlsChanged = false;
            if (m_operationMode == CopyJob::Move) {
                emitMoving(q, m_activeSource, m_activeDest);
                Q_EMIT q->moving(q, m_activeSource, m_activeDest);
            } else {
                emitCopying(q, m_activeSource, m_activeDest);
                if (m_operationMode == CopyJob::Link) {
                    Q_EMIT q->linking(q, m_activeSource.path(), m_activeDest);
                } else {
                    Q_EMIT q->copying(q, m_activeSource, m_activeDest);
                }
            }
        }
        break;
    default:
        break;
    }
}

void CopyJobPrivate::onItemProgress(filesize_t size)
{
    Q_Q(CopyJob);
    m_currentFileBytes = size;
    // Sizes from the listing can be too small, or unknown and so left out of the sum. The total
    // then grows: 900 done and 200 of the current file lift a total of 1000 to 1100, so the bar
    // does not pass its end.
    if (m_processedBytes + size > m_totalSize) {
        m_totalSize = m_processedBytes + size;
        q->setTotalAmount(ZJob::Bytes, m_totalSize);
    }
}

void CopyJobPrivate::onItemTotal(filesize_t size)
{
    Q_Q(CopyJob);
    // With a single file the size the copy reports can replace the total; with more items it says
    // nothing about the sum.
    if (m_singleFile && size != m_totalSize) {
        m_totalSize = size;
        q->setTotalAmount(ZJob::Bytes, m_totalSize);
    }
}

// ---- the job

CopyJob::CopyJob(CopyJobPrivate &dd)
    : Job(dd)
{
    // Registered once per process, so signals with these types can travel over queued connections.
    static const bool registered = [] {
        qRegisterMetaType<UDSEntry>("Vesk::UDSEntry");
        qRegisterMetaType<CopyInfo>();
        qRegisterMetaType<QList<CopyInfo>>();
        return true;
    }();
    Q_UNUSED(registered)
    setProperty("destUrl", dd.m_dest.toString());
    // However the job ends (its own result, a subjob's error, a kill),
    // nothing runs after it and paused watching resumes.
    connect(this, &ZJob::finished, this, [this]() {
        d_func()->end();
    });
    // Started from the event loop, so the creator can still connect signals and set options after
    // the job is returned.
    QTimer::singleShot(0, this, [this]() {
        d_func()->begin();
    });
}

CopyJob::~CopyJob() = default;

QList<QUrl> CopyJob::srcUrls() const
{
    return d_func()->m_sources;
}

QUrl CopyJob::destUrl() const
{
    // May differ from what the caller passed: it can have become a local path, or be the new place
    // chosen for the source in work.
    return d_func()->m_dest;
}

CopyJob::OperationMode CopyJob::operationMode() const
{
    return d_func()->m_operationMode;
}

void CopyJob::setDefaultPermissions(bool defaultPermissions)
{
    // permissionsOf() then gives -1 for all items, and stampNextFolder() leaves out its permission
    // step.
    d_func()->m_defaultPermissions = defaultPermissions;
}

// Sets the same rules as an auto-skip answer: what meets a conflict is left out without a
// question, and in a move it stays at the source.
void CopyJob::setAutoSkip(bool autoSkip)
{
    Q_D(CopyJob);
    d->m_autoSkipFiles = autoSkip;
    d->m_autoSkipFolders = autoSkip;
}

// Sets the same rules as an auto-rename answer: a conflict is met with a free name from
// suggestFreeUrl().
void CopyJob::setAutoRename(bool autoRename)
{
    Q_D(CopyJob);
    d->m_autoRenameFiles = autoRename;
    d->m_autoRenameFolders = autoRename;
}

void CopyJob::setWriteIntoExistingDirectories(bool overwriteAll)
{
    // Concerns folders alone: contents are merged, while the rule for files inside them stays as
    // it was.
    d_func()->m_writeIntoAllFolders = overwriteAll;
}

bool CopyJob::doSuspend()
{
    d_func()->report();
    return Job::doSuspend();
}

bool CopyJob::doResume()
{
    Q_D(CopyJob);
    // A job suspended before it began had its start turned down in begin(), so another one is
    // queued. It runs after this call has returned.
    if (d->state == NotStarted) {
        QTimer::singleShot(0, this, [this]() {
            d_func()->begin();
        });
    }
    return Job::doResume();
}

void CopyJob::emitResult()
{
    Q_D(CopyJob);
    if (!d->m_onlyRenames) {
        // For a fixed target, or a destination that is no folder, the new item shows up in the
        // parent, otherwise in the destination itself.
        const QUrl changed = (d->m_sharedDestinationState != DestinationIsFolder || d->m_destIsTarget) ? parentOf(d->m_sharedDest) : d->m_sharedDest;
        qCDebug(VESK_COPYJOB_LOG) << "new items in" << changed;
        if (d->m_operationMode == Move && !d->m_doneSources.isEmpty()) {
            qCDebug(VESK_COPYJOB_LOG) << "moved away:" << d->m_doneSources;
        }
    }
    // Done before the result goes out, so slots connected to it find the watching resumed and no
    // copy ahead running.
    d->end();
    Job::emitResult();
}

void CopyJob::slotResult(ZJob *job)
{
    Q_D(CopyJob);
    // A result that arrives after the end is only taken off the list.
    if (d->m_ended) {
        removeSubjob(job);
        return;
    }
    // Asked first, because the handlers below would take a copy ahead for the current item.
    if (d->holdAheadResult(job)) {
        return;
    }
    switch (d->state) {
    case Stating:
        if (auto *stat = qobject_cast<StatJob *>(job)) {
            if (d->destinationState == DestinationUnchecked) {
                d->onDestinationStated(stat);
            } else {
                d->onSourceStatResult(stat);
            }
            return;
        }
        break;
    case DirectRenaming:
        d->onRenameResult(job);
        return;
    case Listing:
        if (qobject_cast<ListJob *>(job)) {
            // An error of the listing as a whole ends the job, unlike one of a subfolder, which
            // arrives through subError.
            if (job->error()) {
                d->failWith(job);
                return;
            }
            removeSubjob(job);
            d->nextSource();
            return;
        }
        break;
    case CreatingFolders:
        d->onFolderCreated(job);
        return;
    case ResolvingFolderConflict:
        if (auto *stat = qobject_cast<StatJob *>(job)) {
            d->onFolderConflictStated(stat);
            return;
        }
        break;
    case CopyingItems:
        if (job->error() && job == d->m_itemJob) {
            // retryItem() clears this flag, so an error of the second attempt is dealt with as a
            // real one.
            if (d->m_itemStartedAhead) {
                d->retryItem(job);
                return;
            }
            if (d->isAheadRunning()) {
                // No question while other copies run: it waits for them.
                job->setAutoDelete(false);
                // Kept until the last copy ahead has ended; holdAheadResult() then hands the job
                // to onItemDone() and schedules its deletion.
                d->m_failedItemJob = job;
                return;
            }
        }
        d->onItemDone(job);
        return;
    case ResolvingFileConflict:
        if (auto *stat = qobject_cast<StatJob *>(job)) {
            d->onItemConflictStated(stat);
            return;
        }
        break;
    case RemovingSourceFolders:
        d->onSourceFolderRemoved(job);
        return;
    case SettingFolderTimes:
        // Neither the permissions nor the time of a folder is worth failing for.
        removeSubjob(job);
        d->stampNextFolder();
        return;
    default:
        break;
    }
    // No handler took the result: the subjob is dropped and the state stays as it was.
    removeSubjob(job);
}

namespace
{
// Shared by move() and moveAs(). There may be no extension; the job then does the same work and
// leaves the clipboard alone.
CopyJob *moveJob(const QList<QUrl> &src, const QUrl &dest, bool destIsTarget, JobFlags flags)
{
    CopyJob *job = CopyJobPrivate::newJob(src, dest, CopyJob::Move, destIsTarget, flags);
    if (JobUiDelegateExtension *extension = job->uiDelegateExtension()) {
        // Moved URLs change in the clipboard; the updater lives as a child of the job.
        extension->createClipboardUpdater(job, JobUiDelegateExtension::UpdateContent);
    }
    return job;
}
}

// With destIsTarget false an existing folder takes the source in under a name of its own, while a
// destination that is no folder becomes the copy itself.
CopyJob *copy(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    return CopyJobPrivate::newJob({src}, dest, CopyJob::Copy, false, flags);
}

CopyJob *copy(const QList<QUrl> &src, const QUrl &dest, JobFlags flags)
{
    return CopyJobPrivate::newJob(src, dest, CopyJob::Copy, false, flags);
}

// With destIsTarget true, dest is the full name of the copy. If a folder of that name exists, the
// source is not put inside it but meets a conflict.
CopyJob *copyAs(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    return CopyJobPrivate::newJob({src}, dest, CopyJob::Copy, true, flags);
}

CopyJob *move(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    return moveJob({src}, dest, false, flags);
}

CopyJob *move(const QList<QUrl> &src, const QUrl &dest, JobFlags flags)
{
    return moveJob(src, dest, false, flags);
}

CopyJob *moveAs(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    return moveJob({src}, dest, true, flags);
}

// An existing destDir takes the link in under a name made from the source; otherwise destDir is
// the place of the link itself.
CopyJob *link(const QUrl &src, const QUrl &destDir, JobFlags flags)
{
    return CopyJobPrivate::newJob({src}, destDir, CopyJob::Link, false, flags);
}

CopyJob *link(const QList<QUrl> &src, const QUrl &destDir, JobFlags flags)
{
    return CopyJobPrivate::newJob(src, destDir, CopyJob::Link, false, flags);
}

CopyJob *linkAs(const QUrl &src, const QUrl &dest, JobFlags flags)
{
    return CopyJobPrivate::newJob({src}, dest, CopyJob::Link, true, flags);
}

// Trashing is a move to the root of the trash. It goes to newJob() directly, so no clipboard
// updater is created as it is for move().
CopyJob *trash(const QUrl &src, JobFlags flags)
{
    return CopyJobPrivate::newJob({src}, QUrl(QStringLiteral("trash:/")), CopyJob::Move, false, flags);
}

CopyJob *trash(const QList<QUrl> &src, JobFlags flags)
{
    return CopyJobPrivate::newJob(src, QUrl(QStringLiteral("trash:/")), CopyJob::Move, false, flags);
}
}
