#ifndef ZFILEITEM_H
#define ZFILEITEM_H

#include "global.h"
#include "udsentry.h"
#include "veskcore_export.h"
#include "zacl.h"

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QMimeType>
#include <QStringList>
#include <QUrl>

#include <sys/types.h>

class QDataStream;
class QDebug;
class ZFileItemPrivate;

/**
 * One file or folder as applications see it: its URL, name, type,
 * permissions, owner, times and size, taken from the entry a worker sent
 * or, for local files, from the file system on first need.
 *
 * Copies share one record. The expensive facts (a local stat, the MIME
 * type, the icon, the permission string, whether the file system is slow)
 * are computed on first request and kept in that record for every copy;
 * an item and its copies must therefore be used from one thread at a time.
 * Remote items never touch the local file system.
 *
 * A default-constructed item is null: every query answers an empty value.
 */
class VESKCORE_EXPORT ZFileItem
{
    Q_GADGET
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
    Q_PROPERTY(QString user READ user)
    Q_PROPERTY(QString group READ group)
    Q_PROPERTY(bool isLink READ isLink)
    Q_PROPERTY(bool isDir READ isDir)
    Q_PROPERTY(bool isFile READ isFile)
    Q_PROPERTY(bool isReadable READ isReadable)
    Q_PROPERTY(bool isWritable READ isWritable)
    Q_PROPERTY(bool isHidden READ isHidden)
    Q_PROPERTY(bool isSlow READ isSlow)
    Q_PROPERTY(bool isDesktopFile READ isDesktopFile)
    Q_PROPERTY(QString linkDest READ linkDest)
    Q_PROPERTY(QUrl targetUrl READ targetUrl)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath)
    Q_PROPERTY(bool isLocalFile READ isLocalFile)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString mimetype READ mimetype)
    Q_PROPERTY(QMimeType determineMimeType READ determineMimeType)
    Q_PROPERTY(QMimeType currentMimeType READ currentMimeType)
    Q_PROPERTY(bool isFinalIconKnown READ isFinalIconKnown)
    Q_PROPERTY(bool isMimeTypeKnown READ isMimeTypeKnown)
    Q_PROPERTY(QString mimeComment READ mimeComment)
    Q_PROPERTY(QString iconName READ iconName)
    Q_PROPERTY(QStringList overlays READ overlays)
    Q_PROPERTY(QString comment READ comment)
    Q_PROPERTY(QString getStatusBarInfo READ getStatusBarInfo)
    Q_PROPERTY(bool isRegularFile READ isRegularFile)

public:
    enum FileTimes {
        ModificationTime = 0,
        AccessTime = 1,
        CreationTime = 2,
    };
    Q_ENUM(FileTimes)

    enum MimeTypeDetermination {
        NormalMimeTypeDetermination = 0,
        /** The MIME type comes from the name only, never from the contents. */
        SkipMimeTypeFromContent = 1,
    };
    Q_ENUM(MimeTypeDetermination)

    /** The null item. */
    ZFileItem();
    /**
     * The item a worker described in @p entry. @p itemOrDirUrl is the
     * item's own URL, or with @p urlIsDirectory the URL of the folder that
     * was listed (the entry's name is then joined to it, unless the entry
     * carries its own URL or is "."). With @p delayedMimeTypes the MIME
     * type is at first guessed from the name, for fast listings.
     */
    ZFileItem(const Vesk::UDSEntry &entry, const QUrl &itemOrDirUrl, bool delayedMimeTypes = false, bool urlIsDirectory = false);
    /**
     * An item of file type @p mode (the S_IFMT bits) and permission bits
     * @p permissions; (mode_t)-1 means unknown.
     */
    ZFileItem(mode_t mode, mode_t permissions, const QUrl &url, bool delayedMimeTypes = false);
    /** An item whose MIME type, when @p mimeType names one, is known from the start. */
    explicit ZFileItem(const QUrl &url, const QString &mimeType = QString(), mode_t mode = mode_t(-1));
    ZFileItem(const QUrl &url, MimeTypeDetermination determination);
    ZFileItem(const ZFileItem &other);
    ZFileItem(ZFileItem &&other) noexcept;
    ZFileItem &operator=(const ZFileItem &other);
    ZFileItem &operator=(ZFileItem &&other) noexcept;
    ~ZFileItem();

    /** Shares @p other's record. */
    void assign(const ZFileItem &other);

    /** Also sets the name from the URL's file name. */
    void setUrl(const QUrl &url);
    void setName(const QString &name);
    /** Stores @p path as the item's local path (UDS_LOCAL_PATH). */
    void setLocalPath(const QString &path);
    /**
     * Forgets mode, permissions, hidden state, MIME type and the entry, and
     * reads a local file again. A remote item loses what its entry said.
     */
    void refresh();
    /** Forgets the MIME type and the icon. */
    void refreshMimeType();
    void setDelayedMimeTypes(bool b);
    /** Marks the item hidden whatever its name says (names listed in ".hidden"). */
    void markHidden();

    bool isNull() const;

    QUrl url() const;
    /** UDS_TARGET_URL when the entry has one, else url(). */
    QUrl targetUrl() const;
    /** The name; with @p lowerCase its lower-case form (cached). */
    QString name(bool lowerCase = false) const;
    /** The text to show for the item. */
    QString text() const;
    bool isLocalFile() const;
    /** The local file path of a local URL, else UDS_LOCAL_PATH. */
    QString localPath() const;

    struct MostLocalUrlResult {
        QUrl url;
        bool local;
    };
    /** The local path as a "file" URL when there is one, else the URL itself. */
    MostLocalUrlResult isMostLocalUrl() const;
    QUrl mostLocalUrl(bool *local = nullptr) const;

    /** The entry, completed by the local stat. */
    Vesk::UDSEntry entry() const;

    /** UDS_SIZE, else a local file's size, else 0. */
    Vesk::filesize_t size() const;
    /** UDS_RECURSIVE_SIZE, else 0. */
    Vesk::filesize_t recursiveSize() const;
    /** The time in local time; invalid when unknown. */
    Q_INVOKABLE QDateTime time(ZFileItem::FileTimes which) const;
    /** The time in the system locale's long format. */
    Q_INVOKABLE QString timeString(ZFileItem::FileTimes which = ModificationTime) const;
    /** The same for a field code: creation, access, or else modification time. */
    QString timeString(unsigned int field) const;

    QString user() const;
    QString group() const;
    /** The file type bits; (mode_t)0xFFFF while unknown. */
    mode_t mode() const;
    /** The permission bits; (mode_t)0xFFFF while unknown. */
    mode_t permissions() const;
    /** "drwxr-xr-x" and the like, "+" added with an extended ACL; empty while unknown. */
    QString permissionsString() const;

    bool isLink() const;
    QString linkDest() const;
    bool isDir() const;
    bool isFile() const;
    bool isRegularFile() const;
    bool isHidden() const;
    bool isReadable() const;
    bool isWritable() const;
    /** On a network file system, or without a local path. */
    bool isSlow() const;

    bool hasExtendedACL() const;
    ZACL ACL() const;
    ZACL defaultACL() const;

    /** UDS_COMMENT. */
    QString comment() const;

    // The MIME type and what depends on it.

    /** The final MIME type; may read the file's contents. */
    QMimeType determineMimeType() const;
    /** The MIME type known now, found quickly when none is known yet. */
    QMimeType currentMimeType() const;
    /** The name of determineMimeType(). */
    QString mimetype() const;
    bool isMimeTypeKnown() const;
    bool isFinalIconKnown() const;
    QString iconName() const;
    QStringList overlays() const;
    /** The type description to show. */
    QString mimeComment() const;
    /** A one-line description: name, type and size or link target. */
    QString getStatusBarInfo() const;
    /** A readable local desktop-entry file. */
    bool isDesktopFile() const;
    /** A writable folder, a local desktop-entry file or a local executable. */
    bool acceptsDrops() const;

    /** Whether the two describe the same state of a file; the URLs are not compared. */
    bool cmp(const ZFileItem &other) const;

    /** Same URL; two null items are equal. */
    bool operator==(const ZFileItem &other) const;
    bool operator!=(const ZFileItem &other) const;
    /** By URL; the null item comes first. */
    bool operator<(const ZFileItem &other) const;
    bool operator<(const QUrl &other) const;

    operator QVariant() const;

private:
    friend class ZFileItemPrivate;
    friend VESKCORE_EXPORT QDataStream &operator<<(QDataStream &s, const ZFileItem &a);
    friend VESKCORE_EXPORT QDataStream &operator>>(QDataStream &s, ZFileItem &a);
    friend VESKCORE_EXPORT QDebug operator<<(QDebug stream, const ZFileItem &item);

    QExplicitlySharedDataPointer<ZFileItemPrivate> d;
};

/** Writes the URL, the name and the text. */
VESKCORE_EXPORT QDataStream &operator<<(QDataStream &s, const ZFileItem &a);
/**
 * Reads URL, name and text. An empty URL makes the item null; otherwise
 * the item is refreshed.
 */
VESKCORE_EXPORT QDataStream &operator>>(QDataStream &s, ZFileItem &a);
VESKCORE_EXPORT QDebug operator<<(QDebug stream, const ZFileItem &item);

Q_DECLARE_TYPEINFO(ZFileItem, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(ZFileItem)
// Qt declares no meta-type for QMimeType; the properties above need one.
Q_DECLARE_METATYPE(QMimeType)

#include "zfileitemlist.h"

#endif
