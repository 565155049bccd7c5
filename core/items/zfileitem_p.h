#ifndef ZFILEITEM_P_H
#define ZFILEITEM_P_H

#include "udsentry.h"
#include "zfileitemlist.h"

#include <QMimeType>
#include <QSharedData>
#include <QString>
#include <QUrl>

class ZFileItemPrivate : public QSharedData
{
public:
    static constexpr ushort unknown = 0xFFFF;

    enum HiddenState : uint { HiddenByName = 0, Hidden = 1, Shown = 2 };
    enum SlowState : uint { SlowUnknown = 0, Fast = 1, Slow = 2 };
    enum LowerCaseState : uint { LowerCaseUnknown = 0, LowerCaseIsName = 1, LowerCaseApart = 2 };

    ZFileItemPrivate(const Vesk::UDSEntry &entry, const QUrl &url, bool delayedMimeTypes, ushort mode, ushort permissions);

    /** Takes name, text, type, flags and the URL from the entry. */
    void readUDSEntry(bool urlIsDirectory);
    /** The lazy stat of a local file; runs once unless refresh() asks again. */
    void init() const;
    void ensureInit() const
    {
        if (!initDone) {
            init();
        }
    }

    QString localPath() const;
    Vesk::filesize_t size() const;
    bool isDir() const;
    QString user() const;
    QString group() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isSlow() const;

    /** The type of the URL: from its name only when the contents may not be read. */
    QMimeType findMimeType(const QUrl &url) const;
    QMimeType currentMimeType() const;
    QMimeType determineMimeType() const;
    bool isDesktopFile(const QMimeType &type) const;
    QString iconName() const;

    /**
     * Empties @p items, letting go of the items in the order of their
     * records in memory. The items of a large folder are made one after
     * another, so their records lie together in the heap; sorted by URL
     * they are all over it, and freeing them in that order misses the
     * processor's caches at every record.
     */
    static void releaseAll(ZFileItemList &items);

    /**
     * The name: the entry's UDS_NAME for an item made from an entry that
     * has one, which is every listed item, so that the item keeps no copy
     * of its own; else the one kept apart.
     */
    QString name() const
    {
        if (nameInEntry) {
            return entry.stringValue(Vesk::UDSEntry::UDS_NAME);
        }
        return rare ? rare->name : QString();
    }
    /** Sets the name where it is kept, text and lower-case name left as they are. */
    void storeName(const QString &value)
    {
        if (nameInEntry) {
            entry.replace(Vesk::UDSEntry::UDS_NAME, value);
        } else if (rare || !value.isNull()) {
            rare.get().name = value;
        }
    }
    /** Keeps the name apart from the entry, before the entry is emptied. */
    void keepNameApart()
    {
        if (nameInEntry) {
            const QString value = name();
            nameInEntry = false;
            storeName(value);
        }
    }

    /** The text to show: the name unless a display name was given. */
    QString text() const
    {
        return textIsName ? name() : rare->text;
    }
    void setText(const QString &value);
    /** Takes a new name; the text follows it unless the name is empty. */
    void setName(const QString &value);
    QString lowerCaseName() const;
    const QString &guessedMimeType() const
    {
        return rare ? rare->guessedMimeType : rare.none();
    }

    /**
     * What few items need: a text apart from the name, a lower-case name
     * apart from the name, a guessed type, the permission text, a name
     * that no entry holds. A listed item without them holds one pointer
     * instead of five strings.
     */
    struct Rare {
        QString name;
        QString text;
        QString lowerCaseName;
        QString guessedMimeType;
        QString permissionsString;
    };
    class RarePointer
    {
    public:
        RarePointer() = default;
        RarePointer(const RarePointer &other)
            : m_rare(other.m_rare ? new Rare(*other.m_rare) : nullptr)
        {
        }
        RarePointer &operator=(const RarePointer &) = delete;
        ~RarePointer()
        {
            delete m_rare;
        }
        explicit operator bool() const
        {
            return m_rare != nullptr;
        }
        const Rare *operator->() const
        {
            return m_rare;
        }
        Rare &get()
        {
            if (!m_rare) {
                m_rare = new Rare;
            }
            return *m_rare;
        }
        static const QString &none()
        {
            static const QString empty;
            return empty;
        }

    private:
        Rare *m_rare = nullptr;
    };

    // Everything below is also written by const queries of shared items.
    mutable ushort fileMode;
    mutable ushort permissions;
    mutable Vesk::UDSEntry entry;
    QUrl url;
    mutable QMimeType mimeType;
    mutable QString iconNameCache;
    mutable RarePointer rare;
    mutable bool isLink : 1;
    bool isLocalUrl : 1;
    mutable bool mimeTypeKnown : 1;
    mutable bool delayedMimeTypes : 1;
    mutable bool iconNameCached : 1;
    uint hiddenState : 3;
    mutable uint slowState : 3;
    bool skipMimeTypeFromContent : 1;
    mutable bool initDone : 1;
    bool textIsName : 1;
    mutable uint lowerCaseState : 2;
    bool nameInEntry : 1;
};

#endif
