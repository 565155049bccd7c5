/*
 * Describes one file or folder through facts that are gathered only when asked for. ZFileItem is a
 * shared handle that checks for null and mostly forwards to ZFileItemPrivate. The facts come from
 * the entry a listing supplies or, for local URLs, from a stat in init(), which writes them into
 * the same entry so that later lookups read one place. MIME type and icon are worked out on
 * demand, and flags record whether the result is final or a guess from the name. Setters detach
 * before they write, so copies keep their own state, while const methods fill caches that the
 * copies share.
 */
#include "zfileitem.h"
#include "zfileitem_p.h"

#include "itempath_p.h"
#include "utils_p.h"
#include "vesk_global.h"
#include "veskcoredebug.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zfilesystemtype.h"
#include "zlocalizedstring.h"
#include "zmountpoint.h"
#include "znfsshare.h"
#include "zprotocolmanager.h"
#include "zsambashare.h"
#include "zshell.h"
#include "zuser.h"
#include "zusergroup.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

using Vesk::UDSEntry;

namespace
{
const QString desktopMimeType()
{
    return QStringLiteral("application/x-desktop");
}

const QString directoryMimeType()
{
    return QStringLiteral("inode/directory");
}

// Turns "/a//" into "/a" but leaves "/" alone. Callers need this for links: with a slash at the
// end, the system would look at the folder behind the link instead of the link.
QString stripTrailingSlash(const QString &path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    return result;
}

// How a URL is named in the status line.
QString displayOf(const QUrl &url)
{
    return url.isLocalFile() ? ZShell::tildeCollapse(url.toLocalFile()) : url.toDisplayString();
}

// Where the link of @p d points. A relative target is relative to the
// link's folder; read as typed input it would become a web address.
QUrl linkTargetUrl(const ZFileItemPrivate &d, const QString &dest)
{
    if (d.isLocalUrl) {
        // With the slash stripped, the folder of "/a/link/" is "/a"; otherwise QFileInfo would
        // take "/a/link" as the folder.
        const QString folder = QFileInfo(stripTrailingSlash(d.url.toLocalFile())).absolutePath();
        return QUrl::fromUserInput(dest, folder, QUrl::AssumeLocalFile);
    }
    const QUrl relative(dest);
    if (!dest.isEmpty() && relative.isRelative() && !dest.startsWith(QLatin1Char('/'))) {
        return d.url.resolved(relative);
    }
    return QUrl::fromUserInput(dest);
}

// Unless a folder says it is an empty mount point (size 0), its
// ".directory" file may be read.
bool isMounted(const QString &folderPath)
{
    // A path that is missing or is no folder counts as mounted, since only a folder of size 0 is
    // turned away.
    const QFileInfo info(folderPath);
    return !(info.isDir() && info.size() == 0);
}

// Returns the file's ordinary icon, except for a link to the trash that also names an EmptyIcon:
// that one is used while the trash is empty. An empty result tells iconName() to try its next
// source.
QString iconFromDesktopFile(const QString &path)
{
    const ZDesktopFile file(path);
    const QString icon = file.readIcon();
    if (file.hasLinkType()) {
        const QString emptyIcon = file.desktopGroup().readEntry("EmptyIcon", QString());
        if (!emptyIcon.isEmpty() && QUrl(file.readUrl(), QUrl::TolerantMode).scheme() == QLatin1String("trash")) {
            const ZConfig trash(QStringLiteral("trashrc"), ZConfig::SimpleConfig);
            // A missing key reads as true, so a trash without a recorded status counts as empty.
            if (trash.group(QStringLiteral("Status")).readEntry("Empty", true)) {
                return emptyIcon;
            }
        }
    }
    return icon;
}

// Takes a folder's icon from its ".directory" file. The result is empty when there is no such file
// or it names no icon, and the caller then falls back to the standard folder icons.
QString iconFromDirectoryFile(const QString &folderPath)
{
    const QString dotDirectory = folderPath + QStringLiteral("/.directory");
    if (!QFileInfo(dotDirectory).isFile()) {
        return QString();
    }
    const ZDesktopFile file(dotDirectory);
    QString icon = file.readIcon();
    const QString emptyIcon = file.desktopGroup().readEntry("EmptyIcon", QString());
    if (!emptyIcon.isEmpty()) {
        // The folder is listed only when an EmptyIcon exists, since this costs a full directory
        // read. Hidden and system entries are included, so a folder holding ".directory" and
        // ".git" is not empty, while one holding just ".directory" is.
        const QStringList entries = QDir(folderPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        const bool empty = std::all_of(entries.cbegin(), entries.cend(), [](const QString &entry) {
            return entry == QLatin1String(".directory");
        });
        if (empty) {
            icon = emptyIcon;
        }
    }
    if (icon.startsWith(QLatin1String("./"))) {
        // Only the dot is dropped, so "./logo.png" in "/a" becomes "/a/logo.png".
        return folderPath + icon.midRef(1);
    }
    return icon;
}

// One database for the whole file, built on first use rather than during static initialisation.
QMimeDatabase &mimeDatabase()
{
    static QMimeDatabase db;
    return db;
}

// A QMimeType made anew allocates its private data, also when invalid; the
// items of a large folder share one until each learns its own type.
const QMimeType &unknownMimeType()
{
    static const QMimeType unknown;
    return unknown;
}
}

// A folder of a million items holds a million of these; with the heap's
// eight bytes in front, 56 is what fits a block of 64.
static_assert(sizeof(ZFileItemPrivate) <= 56, "a listed item fits a heap block of 64 bytes");

// Makes no system call: unknown mode or permissions are left for init() to find out. Each
// ZFileItem constructor that creates this object must follow up with setName() or readUDSEntry(),
// because the name is not set here.
ZFileItemPrivate::ZFileItemPrivate(const UDSEntry &entry, const QUrl &url, bool delayedMimeTypes, ushort mode, ushort permissions)
    : fileMode(mode)
    , permissions(permissions)
    , entry(entry)
    , url(url)
    , mimeType(unknownMimeType())
    , isLink(false)
    , isLocalUrl(url.isLocalFile())
    , mimeTypeKnown(false)
    , delayedMimeTypes(delayedMimeTypes)
    , iconNameCached(false)
    , hiddenState(HiddenByName)
    , slowState(SlowUnknown)
    , skipMimeTypeFromContent(false)
    , initDone(false)
    , textIsName(true)
    , lowerCaseState(LowerCaseUnknown)
    , nameInEntry(false)
{
}

// Stores the text separately only when it differs from the name, which saves a string for most
// listings' plain names. The comparison is against the current name, so a new name has to be
// stored before this is called.
void ZFileItemPrivate::setText(const QString &value)
{
    const QString name = this->name();
    if (value.isSharedWith(name) || value == name) {
        textIsName = true;
        if (rare) {
            rare.get().text.clear();
        }
        return;
    }
    rare.get().text = value;
    textIsName = false;
}

void ZFileItemPrivate::setName(const QString &value)
{
    if (!value.isEmpty()) {
        storeName(value);
        setText(Vesk::decodeFileName(value));
    } else {
        // An empty name leaves the text as it was.
        const QString oldText = text();
        // The old text was fetched first because it may be the name itself, which this call
        // replaces. Setting it again afterwards compares it with the new name and keeps it apart
        // if needed.
        storeName(value);
        setText(oldText);
    }
    // The cached lower-case form belongs to the old name, so both the state and the stored string
    // are dropped.
    lowerCaseState = LowerCaseUnknown;
    if (rare) {
        rare.get().lowerCaseName.clear();
    }
}

void ZFileItemPrivate::releaseAll(ZFileItemList &items)
{
    // Items that others hold stay; sorting would only copy the list.
    if (items.size() > 1 && items.isDetached()) {
        // After sorting, clear() lets go of the items in the order of their data's addresses.
        // std::less is used because it orders unrelated pointers reliably, which the plain
        // operator need not do.
        std::sort(items.begin(), items.end(), [](const ZFileItem &a, const ZFileItem &b) {
            return std::less<const ZFileItemPrivate *>()(a.d.constData(), b.d.constData());
        });
    }
    items.clear();
}

// Works the form out once and remembers which of two cases applies: "readme" is its own lower-case
// form and needs no second string, while for "README" the result "readme" is stored apart. Storing
// a new name must reset the state, as setName() and the stream operator do.
QString ZFileItemPrivate::lowerCaseName() const
{
    const QString name = this->name();
    if (lowerCaseState == LowerCaseUnknown) {
        // Most names are lower case already: toLower() gives the name back.
        QString lower = name.toLower();
        if (lower.isSharedWith(name) || lower == name) {
            lowerCaseState = LowerCaseIsName;
        } else {
            // The string is stored before the state changes, as the return below reads it whenever
            // the state is not LowerCaseIsName.
            rare.get().lowerCaseName = std::move(lower);
            lowerCaseState = LowerCaseApart;
        }
    }
    return lowerCaseState == LowerCaseIsName ? name : rare->lowerCaseName;
}

// Copies the facts of a listing's entry into the members, so that common questions need no search
// in the entry. When the URL given is the listed folder's, the last step appends the item's name
// to it.
void ZFileItemPrivate::readUDSEntry(bool urlIsDirectory)
{
    // A field missing from the entry becomes unknown, which later makes init() stat a local item.
    fileMode = ushort(entry.numberValue(UDSEntry::UDS_FILE_TYPE, unknown));
    permissions = ushort(entry.numberValue(UDSEntry::UDS_ACCESS, unknown));

    // A listed item's name is its entry's.
    nameInEntry = entry.contains(UDSEntry::UDS_NAME);
    const QString name = this->name();
    const QString displayName = entry.stringValue(UDSEntry::UDS_DISPLAY_NAME);
    // A display name from the entry wins; otherwise the text is the decoded file name.
    setText(displayName.isEmpty() ? Vesk::decodeFileName(name) : displayName);

    const QString urlText = entry.stringValue(UDSEntry::UDS_URL);
    const bool hasOwnUrl = !urlText.isEmpty();
    if (hasOwnUrl) {
        url = QUrl(urlText, QUrl::TolerantMode);
        if (url.isLocalFile()) {
            isLocalUrl = true;
        }
    }

    const QString mimeTypeName = entry.stringValue(UDSEntry::UDS_MIME_TYPE);
    mimeTypeKnown = !mimeTypeName.isEmpty();
    if (mimeTypeKnown) {
        mimeType = mimeDatabase().mimeTypeForName(mimeTypeName);
    }

    const QString guessed = entry.stringValue(UDSEntry::UDS_GUESSED_MIME_TYPE);
    // An empty guess is written only if the rare data exists already, so that ordinary items do
    // not need that block.
    if (!guessed.isEmpty() || rare) {
        rare.get().guessedMimeType = guessed;
    }
    isLink = !entry.stringValue(UDSEntry::UDS_LINK_DEST).isEmpty();

    const long long hidden = entry.numberValue(UDSEntry::UDS_HIDDEN, -1);
    // Only 1 and 0 are explicit answers. A missing field reads as -1 and leaves the decision to
    // the leading dot of the name.
    hiddenState = hidden == 1 ? Hidden : hidden == 0 ? Shown : HiddenByName;

    // Turns the folder's URL into the item's: "/home" and "a" give "/home/a". The name "." stands
    // for the folder itself, and an entry with a URL of its own is complete already, so both are
    // left alone.
    if (urlIsDirectory && !hasOwnUrl && !name.isEmpty() && name != QLatin1String(".")) {
        const QString folderPath = url.path(QUrl::FullyDecoded);
        QString path;
        if (folderPath.isEmpty()) {
            // A URL with a host needs an absolute path to stay valid.
            path = url.host().isEmpty() ? name : VeskPrivate::joinedPath(QStringLiteral("/"), name);
        } else {
            path = VeskPrivate::joinedPath(folderPath, name);
        }
        // The path was read fully decoded and is set as decoded text, so a percent sign in a file
        // name stays a literal character and is not taken for an escape.
        url.setPath(path, QUrl::DecodedMode);
    }

    iconNameCache.clear();
}

// Completes the item with a stat when it is local and something is missing. It is const because
// getters trigger it; the members it fills are caches of what is on disk.
void ZFileItemPrivate::init() const
{
    if (rare) {
        // The string was built from permissions that may change below, so permissionsString() has
        // to build it again.
        rare.get().permissionsString.clear();
    }
    // A listing that supplied type and permissions costs no stat at all. Remote items have nothing
    // to ask here and keep what their entry says.
    if ((fileMode == unknown || permissions == unknown || entry.count() == 0) && isLocalUrl) {
        // Without stripping, lstat() on "/a/link/" would follow the link and isLink would stay
        // false.
        const QByteArray path = QFile::encodeName(stripTrailingSlash(url.toLocalFile()));
        struct stat buf;
        if (::lstat(path.constData(), &buf) == 0) {
            // Room for the nine fields written below, so the entry need not grow step by step.
            entry.reserve(9);
            // Device and inode are recorded before a link is followed, so they identify the link
            // itself. Size, type, permissions, times and owner below are the target's when the
            // target exists.
            entry.replace(UDSEntry::UDS_DEVICE_ID, static_cast<long long>(buf.st_dev));
            entry.replace(UDSEntry::UDS_INODE, static_cast<long long>(buf.st_ino));

            mode_t mode = buf.st_mode;
            if (S_ISLNK(buf.st_mode)) {
                isLink = true;
                struct stat target;
                if (::stat(path.constData(), &target) == 0) {
                    buf = target;
                    mode = target.st_mode;
                } else {
                    // A dangling link: what it points to has no type.
                    mode = 0xEFFF;
                }
            }

            entry.replace(UDSEntry::UDS_SIZE, static_cast<long long>(buf.st_size));
            // For a dangling link the mode 0xEFFF leaves 0xE000 here, which is none of the types
            // this code tests for, so the item is neither a folder nor a regular file. Its size
            // and times remain those of the link, as the buffer was not replaced.
            entry.replace(UDSEntry::UDS_FILE_TYPE, static_cast<long long>(mode & S_IFMT));
            entry.replace(UDSEntry::UDS_ACCESS, static_cast<long long>(mode & 07777));
            entry.replace(UDSEntry::UDS_MODIFICATION_TIME, static_cast<long long>(buf.st_mtime));
            entry.replace(UDSEntry::UDS_ACCESS_TIME, static_cast<long long>(buf.st_atime));
            entry.replace(UDSEntry::UDS_USER, ZUser(ZUserId(buf.st_uid)).loginName());
            entry.replace(UDSEntry::UDS_GROUP, ZUserGroup(ZGroupId(buf.st_gid)).name());

            // Values handed to the constructor or read from a listing take precedence over the
            // stat; only unknown ones are filled in. The entry itself receives the stat's values
            // in either case.
            if (fileMode == unknown) {
                fileMode = ushort(mode & S_IFMT);
            }
            if (permissions == unknown) {
                permissions = ushort(mode & 07777);
            }
        }
    }
    // Set even when lstat() failed, so a missing file counts as examined. refresh() gets a new
    // look by calling init() directly.
    initDone = true;
}

// A local URL gives the path at once, without a stat. Other items have one only if their entry
// names it, so callers must expect an empty string.
QString ZFileItemPrivate::localPath() const
{
    if (isLocalUrl) {
        return url.toLocalFile();
    }
    ensureInit();
    return entry.stringValue(UDSEntry::UDS_LOCAL_PATH);
}

// The entry's size comes first, with -1 meaning that it has none. A local file is then asked
// directly, and a remote one reports 0, which callers cannot tell from an empty file.
Vesk::filesize_t ZFileItemPrivate::size() const
{
    ensureInit();
    const long long size = entry.numberValue(UDSEntry::UDS_SIZE, -1);
    if (size != -1) {
        return Vesk::filesize_t(size);
    }
    if (isLocalUrl) {
        return Vesk::filesize_t(QFileInfo(url.toLocalFile()).size());
    }
    return 0;
}

// A known MIME type decides before the file mode does, which spares the stat and lets an item
// created with a type but no mode answer correctly.
bool ZFileItemPrivate::isDir() const
{
    if (mimeTypeKnown && mimeType.isValid()) {
        return mimeType.inherits(directoryMimeType());
    }
    // Answers without touching the disk; only a known MIME type, tested above, can make such an
    // item a folder.
    if (skipMimeTypeFromContent) {
        return false;
    }
    ensureInit();
    return fileMode != unknown && (fileMode & S_IFMT) == S_IFDIR;
}

QString ZFileItemPrivate::user() const
{
    ensureInit();
    return entry.stringValue(UDSEntry::UDS_USER);
}

QString ZFileItemPrivate::group() const
{
    ensureInit();
    return entry.stringValue(UDSEntry::UDS_GROUP);
}

// The permission bits settle the clear cases: no read bit at all means no, all three mean yes. A
// mode such as 0640 depends on who is asking, so a local file is then tested for the current user,
// while a remote one is assumed readable.
bool ZFileItemPrivate::isReadable() const
{
    ensureInit();
    if (permissions != unknown) {
        const mode_t readBits = S_IRUSR | S_IRGRP | S_IROTH;
        if ((permissions & readBits) == 0) {
            return false;
        }
        if ((permissions & readBits) == readBits) {
            return true;
        }
    }
    if (!isLocalUrl) {
        return true;
    }
    return QFileInfo(localPath()).isReadable();
}

// Only the absence of every write bit is conclusive. Bits that are set do not prove that this user
// may write, so the protocol or the local file is asked.
bool ZFileItemPrivate::isWritable() const
{
    ensureInit();
    if (permissions != unknown && (permissions & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return false;
    }
    if (!isLocalUrl) {
        return ZProtocolManager::supportsWriting(url);
    }
    return QFileInfo(localPath()).isWritable();
}

// The file system's type is looked up once and cached. Items without a local path count as slow,
// as do those on NFS or SMB mounts.
bool ZFileItemPrivate::isSlow() const
{
    if (slowState == SlowUnknown) {
        const QString path = localPath();
        if (path.isEmpty()) {
            slowState = Slow;
        } else {
            const ZFileSystemType::Type type = ZFileSystemType::fileSystemType(path);
            slowState = (type == ZFileSystemType::Nfs || type == ZFileSystemType::Smbfs) ? Slow : Fast;
        }
    }
    return slowState == Slow;
}

// Normally the database may look into the file. In the skipping mode only the extension counts, so
// "/a/b.png" is an image whatever it contains, and web or mail addresses get the generic type
// because their paths say nothing reliable about the content.
QMimeType ZFileItemPrivate::findMimeType(const QUrl &forUrl) const
{
    if (skipMimeTypeFromContent) {
        const QString scheme = forUrl.scheme();
        if (scheme.startsWith(QLatin1String("http")) || scheme == QLatin1String("mailto")) {
            return mimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
        }
        return mimeDatabase().mimeTypeForFile(forUrl.path(QUrl::FullyDecoded), QMimeDatabase::MatchExtension);
    }
    return mimeDatabase().mimeTypeForUrl(forUrl);
}

// Gives the final type, reading content if need be. A guess left by currentMimeType() does not
// stop the search, since mimeTypeKnown is still false then.
QMimeType ZFileItemPrivate::determineMimeType() const
{
    if (!mimeType.isValid() || !mimeTypeKnown) {
        if (isDir()) {
            mimeType = mimeDatabase().mimeTypeForName(directoryMimeType());
        } else {
            const QString path = localPath();
            // A remote item with a local path is examined through that path, so its content can be
            // read as well.
            mimeType = findMimeType(path.isEmpty() ? url : QUrl::fromLocalFile(path));
        }
        mimeTypeKnown = true;
    }
    // The real type ends the delayed phase. The flag must be cleared before iconName() runs,
    // because that method opens no desktop or ".directory" files while it is set; clearing
    // iconNameCached makes it compute the icon anew instead of returning the provisional one.
    if (delayedMimeTypes) {
        delayedMimeTypes = false;
        iconNameCached = false;
        iconName();
    }
    return mimeType;
}

// Returns the best type available at present, which may be a guess while types are delayed.
// mimeTypeKnown tells the two apart, and determineMimeType() replaces a guess.
QMimeType ZFileItemPrivate::currentMimeType() const
{
    if (url.isEmpty()) {
        return QMimeType();
    }
    // A valid guess is returned as well, so repeated calls do not search the database again.
    if (mimeType.isValid()) {
        return mimeType;
    }
    if (isDir()) {
        mimeType = mimeDatabase().mimeTypeForName(directoryMimeType());
        return mimeType;
    }
    const QString path = localPath();
    const QUrl mostLocal = path.isEmpty() ? url : QUrl::fromLocalFile(path);
    if (delayedMimeTypes) {
        // Only the name is matched here. A single candidate is taken as final; with several, the
        // first is a provisional choice; with none, the generic type stands in until the content
        // is read.
        const QList<QMimeType> types = mimeDatabase().mimeTypesForFileName(QFileInfo(mostLocal.path(QUrl::FullyDecoded)).fileName());
        if (types.isEmpty()) {
            mimeType = mimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
            mimeTypeKnown = false;
        } else {
            mimeType = types.first();
            mimeTypeKnown = types.size() == 1;
        }
    } else {
        mimeType = findMimeType(mostLocal);
        mimeTypeKnown = true;
    }
    return mimeType;
}

// Takes the type as an argument so that the caller chooses its cost: overlays() passes the current
// type, while ZFileItem::isDesktopFile() passes the determined one. The file must also be regular,
// readable and reachable by a local path.
bool ZFileItemPrivate::isDesktopFile(const QMimeType &type) const
{
    if (localPath().isEmpty()) {
        return false;
    }
    ensureInit();
    if ((fileMode & S_IFMT) != S_IFREG || fileMode == unknown) {
        return false;
    }
    return isReadable() && type.inherits(desktopMimeType());
}

// Tries the sources from the most specific to the most general: the cache, the entry's icon, a
// desktop file, the folder's ".directory" file, the standard folder icon and at last the icon of
// the MIME type.
QString ZFileItemPrivate::iconName() const
{
    if (iconNameCached && !iconNameCache.isEmpty()) {
        return iconNameCache;
    }

    // The icon counts as cached only if the MIME type is final. With a guessed type the next call
    // works it out again, so a better type can still change it.
    auto remember = [this](const QString &icon) {
        iconNameCache = icon;
        iconNameCached = mimeTypeKnown;
        return icon;
    };

    iconNameCache = entry.stringValue(UDSEntry::UDS_ICON_NAME);
    if (!iconNameCache.isEmpty()) {
        iconNameCached = mimeTypeKnown;
        return iconNameCache;
    }

    const QString path = localPath();
    const bool local = !path.isEmpty() || isLocalUrl;
    const QString &guessed = guessedMimeType();
    // A guess supplied by the listing is used for the icon alone and does not become the item's
    // own type.
    const QMimeType type = guessed.isEmpty() ? currentMimeType() : mimeDatabase().mimeTypeForName(guessed);

    // While types are delayed no file is opened, which keeps listing a large folder quick;
    // determineMimeType() later comes back here with the flag cleared.
    if (local && !delayedMimeTypes) {
        const QString filePath = path.isEmpty() ? url.toLocalFile() : path;
        if (type.inherits(desktopMimeType())) {
            const QString icon = iconFromDesktopFile(filePath);
            if (!icon.isEmpty()) {
                return remember(icon);
            }
        }
        if (isDir()) {
            if (isMounted(filePath)) {
                const QString icon = iconFromDirectoryFile(filePath);
                if (!icon.isEmpty()) {
                    return remember(icon);
                }
            }
            const QString icon = VeskPrivate::standardDirectoryIcon(filePath);
            if (!icon.isEmpty()) {
                return remember(icon);
            }
        }
    }
    return remember(type.iconName());
}

// ZFileItem

ZFileItem::ZFileItem() = default;

// An entry with fields describes the item fully, and urlIsDirectory then says that the URL is the
// containing folder's. An empty entry leaves just the URL, whose last part becomes the name.
ZFileItem::ZFileItem(const UDSEntry &entry, const QUrl &itemOrDirUrl, bool delayedMimeTypes, bool urlIsDirectory)
    : d(new ZFileItemPrivate(entry, itemOrDirUrl, delayedMimeTypes, ZFileItemPrivate::unknown, ZFileItemPrivate::unknown))
{
    if (entry.count() > 0) {
        d->readUDSEntry(urlIsDirectory);
    } else {
        d->setName(itemOrDirUrl.fileName(QUrl::FullyDecoded));
    }
}

// Known mode and permissions are stored as given; passing the unknown value for either lets init()
// stat a local file for it.
ZFileItem::ZFileItem(mode_t mode, mode_t permissions, const QUrl &url, bool delayedMimeTypes)
    : d(new ZFileItemPrivate(UDSEntry(), url, delayedMimeTypes, ushort(mode), ushort(permissions)))
{
    d->setName(url.fileName(QUrl::FullyDecoded));
}

ZFileItem::ZFileItem(const QUrl &url, const QString &mimeType, mode_t mode)
    : d(new ZFileItemPrivate(UDSEntry(), url, false, ushort(mode), ZFileItemPrivate::unknown))
{
    d->setName(url.fileName(QUrl::FullyDecoded));
    // A blank type counts as none. A name that the database does not know yields an invalid type,
    // which determineMimeType() replaces although mimeTypeKnown is set.
    if (!mimeType.simplified().isEmpty()) {
        d->mimeTypeKnown = true;
        d->mimeType = mimeDatabase().mimeTypeForName(mimeType);
    }
}

ZFileItem::ZFileItem(const QUrl &url, MimeTypeDetermination determination)
    : d(new ZFileItemPrivate(UDSEntry(), url, false, ZFileItemPrivate::unknown, ZFileItemPrivate::unknown))
{
    d->setName(url.fileName(QUrl::FullyDecoded));
    d->skipMimeTypeFromContent = determination == SkipMimeTypeFromContent;
}

ZFileItem::ZFileItem(const ZFileItem &other) = default;
ZFileItem::ZFileItem(ZFileItem &&other) noexcept = default;
ZFileItem &ZFileItem::operator=(const ZFileItem &other) = default;
ZFileItem &ZFileItem::operator=(ZFileItem &&other) noexcept = default;
ZFileItem::~ZFileItem() = default;

void ZFileItem::assign(const ZFileItem &other)
{
    d = other.d;
}

void ZFileItem::setUrl(const QUrl &url)
{
    if (!d) {
        qCWarning(VESK_CORE_LOG) << "null item";
        return;
    }
    d.detach();
    d->url = url;
    // A renamed item may have changed protocol as well; local facts must follow.
    d->isLocalUrl = url.isLocalFile();
    // Comes after the URL and isLocalUrl are updated, because setName() makes sure that the item
    // is initialised, and a stat at that point has to look at the new location.
    setName(url.fileName(QUrl::FullyDecoded));
}

void ZFileItem::setName(const QString &name)
{
    if (!d) {
        qCWarning(VESK_CORE_LOG) << "null item";
        return;
    }
    // Initialising before the detach puts the gathered facts into the data that the copies still
    // share, so they need no stat of their own.
    d->ensureInit();
    d.detach();
    d->setName(name);
    // The name in the entry must agree with the new one. The field is not added if it was absent,
    // as for items made from a plain URL.
    if (d->entry.contains(UDSEntry::UDS_NAME)) {
        d->entry.replace(UDSEntry::UDS_NAME, name);
    }
}

// Stores the path in the entry, where localPath() finds it for remote items. For a local URL it
// has no effect on localPath(), which takes the path from the URL.
void ZFileItem::setLocalPath(const QString &path)
{
    if (!d) {
        qCWarning(VESK_CORE_LOG) << "null item";
        return;
    }
    d.detach();
    d->entry.replace(UDSEntry::UDS_LOCAL_PATH, path);
}

// Forgets what was learned about the file and examines it again, keeping URL, name and text. Only
// a local item gets its entry refilled; a remote one is left with an empty entry until a new
// listing replaces it.
void ZFileItem::refresh()
{
    if (!d) {
        qCWarning(VESK_CORE_LOG) << "null item";
        return;
    }
    d.detach();
    d->fileMode = ZFileItemPrivate::unknown;
    d->permissions = ZFileItemPrivate::unknown;
    d->hiddenState = ZFileItemPrivate::HiddenByName;
    refreshMimeType();
    // The name may live only in the entry, so it has to be moved out before the entry is cleared.
    d->keepNameApart();
    d->entry.clear();
    // A local file is stat'ed again, which tells whether it is still a
    // link; a link replaced by a file must not stay one.
    if (d->isLocalUrl) {
        d->isLink = false;
    }
    // Called directly, since initDone may be set from an earlier look and would otherwise keep the
    // stat from happening.
    d->init();
}

void ZFileItem::refreshMimeType()
{
    if (!d) {
        return;
    }
    d.detach();
    d->mimeType = unknownMimeType();
    d->mimeTypeKnown = false;
    // Emptying the icon is enough to force a new search, as iconName() trusts its cache only when
    // the flag is set and the string is not empty.
    d->iconNameCache.clear();
}

void ZFileItem::setDelayedMimeTypes(bool b)
{
    if (!d) {
        return;
    }
    d.detach();
    d->delayedMimeTypes = b;
}

// Overrides the rule of the leading dot for this item and its later copies, until refresh()
// returns the decision to the name.
void ZFileItem::markHidden()
{
    if (!d) {
        return;
    }
    d.detach();
    d->hiddenState = ZFileItemPrivate::Hidden;
}

bool ZFileItem::isNull() const
{
    return !d;
}

QUrl ZFileItem::url() const
{
    return d ? d->url : QUrl();
}

QUrl ZFileItem::targetUrl() const
{
    if (!d) {
        return QUrl();
    }
    const QString target = d->entry.stringValue(UDSEntry::UDS_TARGET_URL);
    return target.isEmpty() ? d->url : QUrl(target, QUrl::TolerantMode);
}

QString ZFileItem::name(bool lowerCase) const
{
    if (!d) {
        return QString();
    }
    if (!lowerCase) {
        return d->name();
    }
    return d->lowerCaseName();
}

QString ZFileItem::text() const
{
    return d ? d->text() : QString();
}

bool ZFileItem::isLocalFile() const
{
    return d && d->isLocalUrl;
}

QString ZFileItem::localPath() const
{
    return d ? d->localPath() : QString();
}

// Prefers a file URL made from the local path, so a remote item whose entry names such a path can
// be opened directly. Otherwise it returns the item's own URL and says whether that is local.
ZFileItem::MostLocalUrlResult ZFileItem::isMostLocalUrl() const
{
    if (!d) {
        return {QUrl(), false};
    }
    const QString path = d->localPath();
    if (!path.isEmpty()) {
        return {QUrl::fromLocalFile(path), true};
    }
    return {d->url, d->isLocalUrl};
}

QUrl ZFileItem::mostLocalUrl(bool *local) const
{
    if (!d) {
        // For a null item the caller's flag is not written, so it should be given a value
        // beforehand.
        return QUrl();
    }
    const MostLocalUrlResult result = isMostLocalUrl();
    if (local) {
        *local = result.local;
    }
    return result.url;
}

UDSEntry ZFileItem::entry() const
{
    if (!d) {
        return UDSEntry();
    }
    d->ensureInit();
    return d->entry;
}

Vesk::filesize_t ZFileItem::size() const
{
    return d ? d->size() : 0;
}

Vesk::filesize_t ZFileItem::recursiveSize() const
{
    // No stat could supply this field, so the entry is read without initialising. A result of 0
    // may also mean that the size is not known.
    if (!d || !d->entry.contains(UDSEntry::UDS_RECURSIVE_SIZE)) {
        return 0;
    }
    return Vesk::filesize_t(d->entry.numberValue(UDSEntry::UDS_RECURSIVE_SIZE, 0));
}

QDateTime ZFileItem::time(FileTimes which) const
{
    if (!d) {
        return QDateTime();
    }
    uint field;
    switch (which) {
    case ModificationTime:
        field = UDSEntry::UDS_MODIFICATION_TIME;
        break;
    case AccessTime:
        field = UDSEntry::UDS_ACCESS_TIME;
        break;
    case CreationTime:
        field = UDSEntry::UDS_CREATION_TIME;
        break;
    default:
        return QDateTime();
    }
    d->ensureInit();
    // Without this test a missing time would appear as the start of 1970. The stat in init()
    // records no creation time, so items filled that way give an invalid date for it.
    if (!d->entry.contains(field)) {
        return QDateTime();
    }
    return QDateTime::fromSecsSinceEpoch(d->entry.numberValue(field, 0));
}

QString ZFileItem::timeString(FileTimes which) const
{
    return d ? QLocale::system().toString(time(which), QLocale::LongFormat) : QString();
}

QString ZFileItem::timeString(unsigned int field) const
{
    switch (field) {
    case UDSEntry::UDS_CREATION_TIME:
        return timeString(CreationTime);
    case UDSEntry::UDS_ACCESS_TIME:
        return timeString(AccessTime);
    // Any field other than creation or access time is shown as the modification time.
    default:
        return timeString(ModificationTime);
    }
}

QString ZFileItem::user() const
{
    return d ? d->user() : QString();
}

QString ZFileItem::group() const
{
    return d ? d->group() : QString();
}

mode_t ZFileItem::mode() const
{
    if (!d) {
        return 0;
    }
    d->ensureInit();
    // May be the unknown marker when neither the entry nor a stat supplied a mode.
    return d->fileMode;
}

mode_t ZFileItem::permissions() const
{
    if (!d) {
        return 0;
    }
    d->ensureInit();
    return d->permissions;
}

QString ZFileItem::permissionsString() const
{
    if (!d) {
        return QString();
    }
    d->ensureInit();
    if (d->permissions == ZFileItemPrivate::unknown) {
        return QString();
    }
    // Reuses the string built earlier; init() clears it when the permissions may have changed.
    if (d->rare && !d->rare->permissionsString.isNull()) {
        return d->rare->permissionsString;
    }

    const mode_t perm = d->permissions;
    QChar type = QLatin1Char('-');
    // The link mark is checked first because fileMode describes the link's target, so a link to a
    // folder shows "l" and not "d".
    if (d->isLink) {
        type = QLatin1Char('l');
    } else if (d->fileMode != ZFileItemPrivate::unknown) {
        switch (d->fileMode & S_IFMT) {
        case S_IFIFO:
            type = QLatin1Char('p');
            break;
        case S_IFCHR:
            type = QLatin1Char('c');
            break;
        case S_IFDIR:
            type = QLatin1Char('d');
            break;
        case S_IFBLK:
            type = QLatin1Char('b');
            break;
        case S_IFSOCK:
            type = QLatin1Char('s');
            break;
        default:
            break;
        }
    }
    // Folds a special bit into the execute column, with a capital letter where the execute bit is
    // missing. Mode 04755 gives "rwsr-xr-x": the owner has both bits, hence "s". Mode 04644 gives
    // "rwSr--r--".
    auto exec = [perm](mode_t special, mode_t execute, char both, char specialOnly) {
        if (perm & special) {
            return QLatin1Char((perm & execute) ? both : specialOnly);
        }
        return QLatin1Char((perm & execute) ? 'x' : '-');
    };

    QString text;
    // One character for the type, nine for the permissions and one for the optional plus sign.
    text.reserve(11);
    text += type;
    text += QLatin1Char((perm & S_IRUSR) ? 'r' : '-');
    text += QLatin1Char((perm & S_IWUSR) ? 'w' : '-');
    text += exec(S_ISUID, S_IXUSR, 's', 'S');
    text += QLatin1Char((perm & S_IRGRP) ? 'r' : '-');
    text += QLatin1Char((perm & S_IWGRP) ? 'w' : '-');
    text += exec(S_ISGID, S_IXGRP, 's', 'S');
    text += QLatin1Char((perm & S_IROTH) ? 'r' : '-');
    text += QLatin1Char((perm & S_IWOTH) ? 'w' : '-');
    text += exec(S_ISVTX, S_IXOTH, 't', 'T');
    if (d->entry.contains(UDSEntry::UDS_EXTENDED_ACL)) {
        text += QLatin1Char('+');
    }
    d->rare.get().permissionsString = text;
    return text;
}

bool ZFileItem::isLink() const
{
    if (!d) {
        return false;
    }
    d->ensureInit();
    return d->isLink;
}

QString ZFileItem::linkDest() const
{
    if (!d) {
        return QString();
    }
    d->ensureInit();
    const QString dest = d->entry.stringValue(UDSEntry::UDS_LINK_DEST);
    if (!dest.isEmpty()) {
        // The entry's target is returned as the listing gave it, so it may be relative.
        return dest;
    }
    if (d->isLocalUrl) {
        // Used for items that were stat'ed, since init() sets isLink but records no target. Qt
        // returns an absolute path here, and the stripped slash makes it read the link itself.
        return QFile::symLinkTarget(stripTrailingSlash(d->url.toLocalFile()));
    }
    return QString();
}

bool ZFileItem::isDir() const
{
    return d && d->isDir();
}

bool ZFileItem::isFile() const
{
    // Everything that is not a folder counts, including devices, sockets and items of unknown
    // type; isRegularFile() is the strict test.
    return d && !d->isDir();
}

bool ZFileItem::isRegularFile() const
{
    if (!d) {
        return false;
    }
    d->ensureInit();
    return d->fileMode != ZFileItemPrivate::unknown && (d->fileMode & S_IFMT) == S_IFREG;
}

bool ZFileItem::isHidden() const
{
    if (!d) {
        return false;
    }
    // An explicit answer from the listing or from markHidden() overrules the name.
    if (d->hiddenState != ZFileItemPrivate::HiddenByName) {
        return d->hiddenState == ZFileItemPrivate::Hidden;
    }
    QString fileName = d->url.fileName(QUrl::FullyDecoded);
    if (fileName.isEmpty()) {
        fileName = d->name();
    }
    // The length test keeps "." itself visible, while ".bashrc" is hidden.
    return fileName.size() > 1 && fileName.startsWith(QLatin1Char('.'));
}

bool ZFileItem::isReadable() const
{
    return d && d->isReadable();
}

bool ZFileItem::isWritable() const
{
    return d && d->isWritable();
}

bool ZFileItem::isSlow() const
{
    return d && d->isSlow();
}

bool ZFileItem::hasExtendedACL() const
{
    if (!d) {
        return false;
    }
    d->ensureInit();
    return d->entry.contains(UDSEntry::UDS_EXTENDED_ACL);
}

ZACL ZFileItem::ACL() const
{
    if (!d) {
        return ZACL();
    }
    // This call also initialises the item, so the permissions used in the fallback below have been
    // looked up by then.
    if (hasExtendedACL()) {
        const QString acl = d->entry.stringValue(UDSEntry::UDS_ACL_STRING);
        if (!acl.isEmpty()) {
            return ZACL(acl);
        }
    }
    return ZACL(mode_t(d->permissions));
}

ZACL ZFileItem::defaultACL() const
{
    if (!d) {
        return ZACL();
    }
    d->ensureInit();
    const QString acl = d->entry.stringValue(UDSEntry::UDS_DEFAULT_ACL_STRING);
    return acl.isEmpty() ? ZACL() : ZACL(acl);
}

QString ZFileItem::comment() const
{
    return d ? d->entry.stringValue(UDSEntry::UDS_COMMENT) : QString();
}

QMimeType ZFileItem::determineMimeType() const
{
    return d ? d->determineMimeType() : QMimeType();
}

QMimeType ZFileItem::currentMimeType() const
{
    return d ? d->currentMimeType() : QMimeType();
}

QString ZFileItem::mimetype() const
{
    return d ? d->determineMimeType().name() : QString();
}

bool ZFileItem::isMimeTypeKnown() const
{
    // A guess from the listing means that the type has yet to be confirmed, even if mimeTypeKnown
    // is set.
    return d && d->mimeTypeKnown && d->guessedMimeType().isEmpty();
}

bool ZFileItem::isFinalIconKnown() const
{
    return d && d->mimeTypeKnown && !d->delayedMimeTypes;
}

QString ZFileItem::iconName() const
{
    return d ? d->iconName() : QString();
}

// Starts with the names that the listing supplies and appends those derived from the item's state,
// so several emblems can apply at once.
QStringList ZFileItem::overlays() const
{
    if (!d) {
        return QStringList();
    }
    d->ensureInit();

    QStringList names = d->entry.stringValue(UDSEntry::UDS_ICON_OVERLAY_NAMES).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (d->isLink) {
        names.append(QStringLiteral("emblem-symbolic-link"));
    }
    if (!isReadable()) {
        names.append(QStringLiteral("emblem-locked"));
    }
    // The current type is used instead of the determined one, so that drawing an emblem does not
    // force a delayed item to have its content read.
    if (d->isDesktopFile(d->currentMimeType())) {
        const QString path = localPath();
        const ZDesktopFile file(path);
        // The warning emblem is for desktop files that would run a command without being
        // authorised to do so.
        if (file.desktopGroup().hasKey("Exec") && !ZDesktopFile::isAuthorizedDesktopFile(path)) {
            names.append(QStringLiteral("emblem-important"));
        }
        if (file.hasDeviceType()) {
            const QString device = file.readDevice();
            if (!device.isEmpty() && ZMountPoint::currentMountPoints().findByDevice(device)) {
                names.append(QStringLiteral("emblem-mounted"));
            }
        }
    }
    if (isHidden()) {
        names.append(QStringLiteral("hidden"));
    }
    if (isDir()) {
        const MostLocalUrlResult mostLocal = isMostLocalUrl();
        // Share tables hold local paths, so a remote folder is checked only if it has a local
        // path. Being shared by either service is enough.
        if (mostLocal.local) {
            const QString path = mostLocal.url.toLocalFile();
            const ZSambaShare *samba = ZSambaShare::instance();
            const ZNFSShare *nfs = ZNFSShare::instance();
            if ((samba && samba->isDirectoryShared(path)) || (nfs && nfs->isDirectoryShared(path))) {
                names.append(QStringLiteral("emblem-shared"));
            }
        }
    }
    return names;
}

// Looks for the most specific description first: the listing's display type, the comment in a
// desktop or ".directory" file, then the MIME type's own comment, or its name if it has none.
QString ZFileItem::mimeComment() const
{
    if (!d) {
        return QString();
    }
    const QString displayType = d->entry.stringValue(UDSEntry::UDS_DISPLAY_TYPE);
    if (!displayType.isEmpty()) {
        return displayType;
    }

    const MostLocalUrlResult mostLocal = isMostLocalUrl();
    const QMimeType type = currentMimeType();
    // Files on slow or remote file systems are not opened just for a description.
    if (mostLocal.local && !isSlow()) {
        const QString path = mostLocal.url.toLocalFile();
        if (type.inherits(desktopMimeType())) {
            const QString comment = ZDesktopFile(path).desktopGroup().readEntry("Comment", QString());
            if (!comment.isEmpty()) {
                return comment;
            }
        }
        if (isDir() && isMounted(path)) {
            const QString comment = ZDesktopFile(VeskPrivate::joinedPath(path, QStringLiteral(".directory"))).readComment();
            if (!comment.isEmpty()) {
                return comment;
            }
        }
    }
    const QString comment = type.comment();
    return comment.isEmpty() ? type.name() : comment;
}

// Builds the text followed by one remark in brackets. Being a link comes before pointing to
// another URL, which comes before a regular file's type and size; the rest show the type alone.
QString ZFileItem::getStatusBarInfo() const
{
    if (!d) {
        return QString();
    }
    QString text = d->text();
    const QString comment = mimeComment();

    if (d->isLink) {
        const QString target = displayOf(linkTargetUrl(*d, linkDest()));
        text += QLatin1Char(' ');
        if (comment.isEmpty()) {
            text += i18n("(Symbolic Link to %1)", target);
        } else {
            text += i18n("(%1, Link to %2)", comment, target);
        }
    } else if (targetUrl() != url()) {
        text += i18n(" (Points to %1)", displayOf(targetUrl()));
    } else if (isRegularFile()) {
        // Both values go into one arg() call, so a "%2" inside the comment is not mistaken for the
        // second placeholder.
        text += QStringLiteral(" (%1, %2)").arg(comment, Vesk::convertSize(size()));
    } else {
        text += QStringLiteral(" (%1)").arg(comment);
    }
    return text;
}

bool ZFileItem::isDesktopFile() const
{
    return d && d->isDesktopFile(d->determineMimeType());
}

// A folder takes drops if it is writable. Otherwise the item must be a local desktop file or an
// executable, which can be started with the dropped files.
bool ZFileItem::acceptsDrops() const
{
    if (!d) {
        return false;
    }
    if (isDir()) {
        return isWritable();
    }
    if (!d->isLocalUrl) {
        return false;
    }
    return mimetype() == desktopMimeType() || QFileInfo(d->url.toLocalFile()).isExecutable();
}

// Compares the visible properties, to tell whether an item has changed, whereas operator==
// compares only the URL. URL, MIME type and access time are not part of it.
bool ZFileItem::cmp(const ZFileItem &other) const
{
    if (!d || !other.d) {
        return !d && !other.d;
    }
    // If only one side has been initialised, it may hold stat results that the other lacks, and
    // equal files would seem different. Both are therefore brought to the same stage first.
    if (d->initDone != other.d->initDone) {
        d->ensureInit();
        other.d->ensureInit();
    }
    const UDSEntry &a = d->entry;
    const UDSEntry &b = other.d->entry;
    return d->name() == other.d->name() && d->isLocalUrl == other.d->isLocalUrl && d->fileMode == other.d->fileMode
        && d->permissions == other.d->permissions && a.stringValue(UDSEntry::UDS_GROUP) == b.stringValue(UDSEntry::UDS_GROUP)
        && a.stringValue(UDSEntry::UDS_USER) == b.stringValue(UDSEntry::UDS_USER)
        && a.numberValue(UDSEntry::UDS_EXTENDED_ACL, 0) == b.numberValue(UDSEntry::UDS_EXTENDED_ACL, 0)
        && a.stringValue(UDSEntry::UDS_ACL_STRING) == b.stringValue(UDSEntry::UDS_ACL_STRING)
        && a.stringValue(UDSEntry::UDS_DEFAULT_ACL_STRING) == b.stringValue(UDSEntry::UDS_DEFAULT_ACL_STRING)
        && d->isLink == other.d->isLink && d->hiddenState == other.d->hiddenState && d->size() == other.d->size()
        && a.numberValue(UDSEntry::UDS_MODIFICATION_TIME, 0) == b.numberValue(UDSEntry::UDS_MODIFICATION_TIME, 0)
        && a.stringValue(UDSEntry::UDS_ICON_NAME) == b.stringValue(UDSEntry::UDS_ICON_NAME)
        && a.stringValue(UDSEntry::UDS_TARGET_URL) == b.stringValue(UDSEntry::UDS_TARGET_URL)
        && a.stringValue(UDSEntry::UDS_LOCAL_PATH) == b.stringValue(UDSEntry::UDS_LOCAL_PATH);
}

bool ZFileItem::operator==(const ZFileItem &other) const
{
    if (!d || !other.d) {
        return !d && !other.d;
    }
    // Two items for the same URL are equal whatever their size or times; shared data answers this
    // without comparing URLs.
    return d == other.d || d->url == other.d->url;
}

bool ZFileItem::operator!=(const ZFileItem &other) const
{
    return !operator==(other);
}

// Null items sort before those with a valid URL, and nothing sorts before a null item, so two null
// items are equivalent.
bool ZFileItem::operator<(const ZFileItem &other) const
{
    if (!other.d) {
        return false;
    }
    if (!d) {
        return other.d->url.isValid();
    }
    return d->url < other.d->url;
}

bool ZFileItem::operator<(const QUrl &other) const
{
    if (!d) {
        return other.isValid();
    }
    return d->url < other;
}

ZFileItem::operator QVariant() const
{
    return QVariant::fromValue(*this);
}

// Writes URL, name and text in the order that operator>> reads them. A null item is written as
// three empty values to keep the stream in step.
QDataStream &operator<<(QDataStream &s, const ZFileItem &a)
{
    if (a.d) {
        s << a.d->url << a.d->name() << a.d->text();
    } else {
        s << QUrl() << QString() << QString();
    }
    return s;
}

QDataStream &operator>>(QDataStream &s, ZFileItem &a)
{
    QUrl url;
    QString name;
    QString text;
    // All three values are read before any check, so the stream stands after this item even if the
    // item is not filled.
    s >> url >> name >> text;
    if (!a.d) {
        qCWarning(VESK_CORE_LOG) << "null item";
        return s;
    }
    if (url.isEmpty()) {
        // An empty URL is how a null item was written, so the item becomes null again.
        a.d.reset();
        return s;
    }
    a.d.detach();
    a.d->url = url;
    a.d->keepNameApart();
    // Stored only after keepNameApart(), and before setText(), which compares the text with this
    // name to decide whether to keep it.
    a.d->storeName(name);
    a.d->lowerCaseState = ZFileItemPrivate::LowerCaseUnknown;
    a.d->setText(text);
    a.d->isLocalUrl = url.isLocalFile();
    a.d->mimeTypeKnown = false;
    // The stream carries neither the entry nor the mode, so what belonged to the item's former
    // content is dropped and a local file is stat'ed here.
    a.refresh();
    return s;
}

QDebug operator<<(QDebug stream, const ZFileItem &item)
{
    // Restores the stream's spacing on return, so nospace() affects only this item's output.
    QDebugStateSaver saver(stream);
    stream.nospace();
    if (item.isNull()) {
        stream << "[null ZFileItem]";
    } else {
        stream << "[ZFileItem for " << item.url() << "]";
    }
    return stream;
}
