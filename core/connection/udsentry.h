#ifndef VESK_UDSENTRY_H
#define VESK_UDSENTRY_H

#include "veskcore_export.h"

#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QVector>

class QDataStream;
class QDebug;
struct stat;

namespace Vesk
{
class UDSEntryPrivate;

/**
 * The attributes of one file as a worker describes it.
 *
 * An entry is a short list of fields. Each field has a 32-bit code whose
 * type bits (UDS_STRING, UDS_NUMBER) tell whether it carries a string or a
 * signed 64-bit number. Fields keep their insertion order; when a code
 * occurs more than once, lookups see its first occurrence.
 *
 * Entries are implicitly shared: copies are cheap and the fields are copied
 * only when a shared entry is modified. A moved-from entry may only be
 * assigned to or destroyed.
 */
class VESKCORE_EXPORT UDSEntry
{
public:
    /** Field codes. Bits 24 to 26 give the kind of the value. */
    enum StandardFieldTypes : uint {
        /** The value is a QString. */
        UDS_STRING = 0x01000000,
        /** The value is a qint64. */
        UDS_NUMBER = 0x02000000,
        /** The number is a time in seconds since the epoch; always a number. */
        UDS_TIME = 0x04000000 | UDS_NUMBER,

        /** Size in bytes. */
        UDS_SIZE = 1 | UDS_NUMBER,
        UDS_SIZE_LARGE = 2 | UDS_NUMBER,
        /** Owner's user name. */
        UDS_USER = 3 | UDS_STRING,
        /** Icon name that overrides the one of the MIME type. */
        UDS_ICON_NAME = 4 | UDS_STRING,
        /** Owner's group name. */
        UDS_GROUP = 5 | UDS_STRING,
        /** File name; a relative path in recursive listings. */
        UDS_NAME = 6 | UDS_STRING,
        /** Local path of the item, when it has one. */
        UDS_LOCAL_PATH = 7 | UDS_STRING,
        /** 1 when the item is hidden. */
        UDS_HIDDEN = 8 | UDS_NUMBER,
        /** Permission bits (mode & 07777). */
        UDS_ACCESS = 9 | UDS_NUMBER,
        UDS_MODIFICATION_TIME = 10 | UDS_TIME,
        UDS_ACCESS_TIME = 11 | UDS_TIME,
        UDS_CREATION_TIME = 12 | UDS_TIME,
        /** File type bits (mode & 0xF000). */
        UDS_FILE_TYPE = 13 | UDS_NUMBER,
        /** Target of a symbolic link. */
        UDS_LINK_DEST = 14 | UDS_STRING,
        /** URL of the item. */
        UDS_URL = 15 | UDS_STRING,
        UDS_MIME_TYPE = 16 | UDS_STRING,
        /** MIME type the worker guessed, for a job to confirm. */
        UDS_GUESSED_MIME_TYPE = 17 | UDS_STRING,
        UDS_XML_PROPERTIES = 18 | UDS_STRING,
        /** 1 when the item has an access control list. */
        UDS_EXTENDED_ACL = 19 | UDS_NUMBER,
        UDS_ACL_STRING = 20 | UDS_STRING,
        UDS_DEFAULT_ACL_STRING = 21 | UDS_STRING,
        /** Name to show instead of UDS_NAME. */
        UDS_DISPLAY_NAME = 22 | UDS_STRING,
        /** URL that the item stands for. */
        UDS_TARGET_URL = 23 | UDS_STRING,
        /** Type description to show. */
        UDS_DISPLAY_TYPE = 24 | UDS_STRING,
        /** Overlay icon names, comma separated. */
        UDS_ICON_OVERLAY_NAMES = 26 | UDS_STRING,
        UDS_COMMENT = 28 | UDS_STRING,
        UDS_DEVICE_ID = 29 | UDS_NUMBER,
        UDS_INODE = 30 | UDS_NUMBER,
        /** Size of a folder with everything in it. */
        UDS_RECURSIVE_SIZE = 31 | UDS_NUMBER,

        /** First of the free-form columns that a protocol names in its metadata. */
        UDS_EXTRA = 100 | UDS_STRING,
        /** Last of the free-form columns. */
        UDS_EXTRA_END = 140 | UDS_STRING,
    };

    UDSEntry();
    /**
     * The entry of a local file: its name, size, device, inode, type,
     * permissions, modification and access times, owner and group names.
     */
    UDSEntry(const struct stat &buff, const QString &name);
    UDSEntry(const UDSEntry &other);
    UDSEntry(UDSEntry &&other) noexcept;
    ~UDSEntry();
    UDSEntry &operator=(const UDSEntry &other);
    UDSEntry &operator=(UDSEntry &&other) noexcept;

    void swap(UDSEntry &other) noexcept
    {
        d.swap(other.d);
    }

    /** The string of the field, or a null string when absent or a number. */
    QString stringValue(uint field) const;
    /**
     * The number of the field, or @p defaultValue when absent. A string
     * field yields the smallest qint64.
     */
    long long numberValue(uint field, long long defaultValue = -1) const;

    /** True when UDS_FILE_TYPE says folder. */
    bool isDir() const;
    /** True when UDS_LINK_DEST is not empty. */
    bool isLink() const;

    /** Makes room for @p size fields. */
    void reserve(int size);

    /**
     * Appends a field without looking for @p field first: the caller
     * promises that the entry does not hold it yet. This is what workers
     * use when they build an entry.
     */
    void fastInsert(uint field, const QString &value);
    void fastInsert(uint field, QString &&value);
    void fastInsert(uint field, long long value);

    /** Sets the first field with the code, or appends one. */
    void insert(uint field, const QString &value);
    void insert(uint field, long long value);
    /** The same as insert(). */
    void replace(uint field, const QString &value);
    void replace(uint field, long long value);

    /** The number of fields. */
    int count() const;
    bool contains(uint field) const;
    /** Removes every field, keeping the room. */
    void clear();

    /** The field codes in storage order. */
    QList<uint> listFields() const;
    /** The field codes in storage order. */
    QVector<uint> fields() const;

private:
    friend class UDSEntryPrivate;

    QSharedDataPointer<UDSEntryPrivate> d;
};

/** The entries of one listing message. */
typedef QList<UDSEntry> UDSEntryList;

inline void swap(UDSEntry &a, UDSEntry &b) noexcept
{
    a.swap(b);
}

/**
 * Equal when both entries have the same number of fields and each code of
 * @p entry has the same value in @p other, in whatever order.
 */
VESKCORE_EXPORT bool operator==(const UDSEntry &entry, const UDSEntry &other);
VESKCORE_EXPORT bool operator!=(const UDSEntry &entry, const UDSEntry &other);

/**
 * Stream form: a qint32 field count, then per field its quint32 code and,
 * for a string code, a QString, for a number code, a qint64. A code of
 * neither kind is written alone and is dropped again when read.
 */
VESKCORE_EXPORT QDataStream &operator<<(QDataStream &s, const UDSEntry &entry);
/**
 * Reads one entry. A count that is negative or larger than the rest of the
 * stream could hold, or a field cut short, leaves @p entry empty and the
 * stream in error (ReadCorruptData or ReadPastEnd).
 */
VESKCORE_EXPORT QDataStream &operator>>(QDataStream &s, UDSEntry &entry);

/** Stream form of a list: a quint32 count, then the entries. */
VESKCORE_EXPORT QDataStream &operator<<(QDataStream &s, const UDSEntryList &list);
/** Reads a list; on any error the list is left empty and the stream in error. */
VESKCORE_EXPORT QDataStream &operator>>(QDataStream &s, UDSEntryList &list);

/** Prints [ "UDS_NAME"="file" "UDS_SIZE"=42 ]. */
VESKCORE_EXPORT QDebug operator<<(QDebug stream, const UDSEntry &entry);
}

Q_DECLARE_TYPEINFO(Vesk::UDSEntry, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Vesk::UDSEntry)
Q_DECLARE_METATYPE(Vesk::UDSEntryList)

#endif
