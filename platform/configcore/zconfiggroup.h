#ifndef ZCONFIGGROUP_H
#define ZCONFIGGROUP_H

#include "zconfigbase.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

class QByteArray;
class QDateTime;
class QPoint;
class QSize;
class QUrl;
class ZConfig;
class ZSharedConfig;
class ZConfigGroupPrivate;

/**
 * A group of a configuration file: a cheap value that names the group and
 * refers to its ZConfig, where the entries live. Reads and writes go
 * straight to the ZConfig; nothing reaches the disk before sync().
 *
 * A group made from a plain ZConfig pointer must not outlive it; a group
 * made from a ZSharedConfig keeps that configuration alive.
 *
 * Value forms: booleans are "true"/"false" (also read: "on"/"off",
 * "yes"/"no", "1"/"0"); numbers are decimal; lists are comma-separated,
 * a "," inside an item written "\,"; XDG lists (readXdgListEntry) end every
 * item with ";", a ";" inside an item written "\;"; date-times are ISO 8601
 * with milliseconds; QSize and QPoint are two integers "a,b". A value that
 * does not parse as the requested type reads as the default.
 */
class BRIX5CONFIGCORE_EXPORT ZConfigGroup : public ZConfigBase
{
public:
    /** An invalid group, bound to no configuration. */
    ZConfigGroup();
    /**
     * The group @p group of @p master: a top-level group when @p master is
     * a ZConfig, a nested group when it is a ZConfigGroup.
     */
    ZConfigGroup(ZConfigBase *master, const QString &group);
    /** As above, for reading only: writes through this group are ignored. */
    ZConfigGroup(const ZConfigBase *master, const QString &group);
    /** A top-level group of a shared configuration, which it keeps alive. */
    ZConfigGroup(const QExplicitlySharedDataPointer<ZSharedConfig> &master, const QString &group);

    ZConfigGroup(const ZConfigGroup &other);
    ZConfigGroup &operator=(const ZConfigGroup &other);
    ~ZConfigGroup() override;

    /** False for a default-constructed group. */
    bool isValid() const;

    /** The group's own name ("<default>" for the unnamed top group). */
    QString name() const;

    /** True when the group or one nested in it holds at least one entry. */
    bool exists() const;

    ZConfig *config();
    const ZConfig *config() const;

    /** The enclosing group; for a top-level group, the "<default>" group. */
    ZConfigGroup parent() const;

    /** Writes the group's configuration (all its pending changes). */
    bool sync() override;
    void markAsClean() override;
    bool isImmutable() const override;

    /** Names of the groups nested directly in this one that hold entries. */
    QStringList groupList() const override;

    /** Removes this group with its nested groups and entries. */
    void deleteGroup(WriteConfigFlags flags = Normal);
    using ZConfigBase::deleteGroup;

    /** Keys of this group (localized variants folded into their plain key). */
    QStringList keyList() const;
    /** The group's entries as plain strings, as ZConfig::entryMap(). */
    QMap<QString, QString> entryMap() const;

    bool hasKey(const QString &key) const;
    bool hasKey(const char *key) const;

    /** Locked-down entries are not supported: always false. */
    bool isEntryImmutable(const QString &key) const;
    bool isEntryImmutable(const char *key) const;

    /** Removes the entry from this file; a system default masked by it stays masked. */
    void deleteEntry(const QString &key, WriteConfigFlags flags = Normal);
    void deleteEntry(const char *key, WriteConfigFlags flags = Normal);

    /** Drops this file's value so that the system default (if any) shows again. */
    void revertToDefault(const QString &key, WriteConfigFlags flags = Normal);
    void revertToDefault(const char *key, WriteConfigFlags flags = Normal);

    /** True when a file beneath the user's (system folder or globals) sets the key. */
    bool hasDefault(const QString &key) const;
    bool hasDefault(const char *key) const;

    // Reading. The value of the key (its localized form when there is one
    // for the current locale), or @p defaultValue when the key is missing
    // or its value does not parse as the type of the default.
    QString readEntry(const QString &key, const QString &defaultValue) const;
    QString readEntry(const QString &key, const char *defaultValue = nullptr) const;
    QString readEntry(const QString &key, QLatin1String defaultValue) const;
    int readEntry(const QString &key, int defaultValue) const;
    uint readEntry(const QString &key, uint defaultValue) const;
    qint64 readEntry(const QString &key, qint64 defaultValue) const;
    quint64 readEntry(const QString &key, quint64 defaultValue) const;
    bool readEntry(const QString &key, bool defaultValue) const;
    double readEntry(const QString &key, double defaultValue) const;
    QStringList readEntry(const QString &key, const QStringList &defaultValue) const;
    QList<int> readEntry(const QString &key, const QList<int> &defaultValue) const;
    QVariantList readEntry(const QString &key, const QVariantList &defaultValue) const;
    QByteArray readEntry(const QString &key, const QByteArray &defaultValue) const;
    QUrl readEntry(const QString &key, const QUrl &defaultValue) const;
    QList<QUrl> readEntry(const QString &key, const QList<QUrl> &defaultValue) const;
    QDateTime readEntry(const QString &key, const QDateTime &defaultValue) const;
    QSize readEntry(const QString &key, const QSize &defaultValue) const;
    QPoint readEntry(const QString &key, const QPoint &defaultValue) const;
    /** Read as the type of @p defaultValue; an invalid default reads the plain string. */
    QVariant readEntry(const QString &key, const QVariant &defaultValue) const;

    /** Enums read as their integer value; other types through QVariant conversion. */
    template<typename T>
    T readEntry(const QString &key, const T &defaultValue) const
    {
        if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(readEntry(key, static_cast<qint64>(defaultValue)));
        } else {
            return qvariant_cast<T>(readEntry(key, QVariant::fromValue(defaultValue)));
        }
    }
    template<typename T>
    auto readEntry(const char *key, const T &defaultValue) const -> decltype(this->readEntry(QString(), defaultValue))
    {
        return readEntry(QString::fromUtf8(key), defaultValue);
    }
    QString readEntry(const char *key, const char *defaultValue = nullptr) const;

    /**
     * A file or folder path: "$VAR", "${VAR}" and "$HOME" are replaced by
     * the environment's values (unset variables by nothing), "$$" reads as a
     * single "$"; any other "$" stays as it is. Nothing is ever executed.
     */
    QString readPathEntry(const QString &key, const QString &defaultValue) const;
    QString readPathEntry(const char *key, const QString &defaultValue) const;
    /** A list of paths, each expanded as readPathEntry() does. */
    QStringList readPathEntry(const QString &key, const QStringList &defaultValue) const;
    QStringList readPathEntry(const char *key, const QStringList &defaultValue) const;

    /** A list in the XDG desktop-entry form: "a;b;c;". */
    QStringList readXdgListEntry(const QString &key, const QStringList &defaultValue = QStringList()) const;
    QStringList readXdgListEntry(const char *key, const QStringList &defaultValue = QStringList()) const;

    // Writing. Without Persistent the change is kept in memory only.
    void writeEntry(const QString &key, const QString &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const char *value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, QLatin1String value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QByteArray &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, int value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, uint value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, qint64 value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, quint64 value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, bool value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, double value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QStringList &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QList<int> &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QVariantList &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QUrl &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QList<QUrl> &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QDateTime &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QSize &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QPoint &value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QVariant &value, WriteConfigFlags flags = Normal);

    template<typename T>
    void writeEntry(const QString &key, const T &value, WriteConfigFlags flags = Normal)
    {
        if constexpr (std::is_enum_v<T>) {
            writeEntry(key, static_cast<qint64>(value), flags);
        } else {
            writeEntry(key, QVariant::fromValue(value), flags);
        }
    }
    template<typename T>
    void writeEntry(const char *key, const T &value, WriteConfigFlags flags = Normal)
    {
        writeEntry(QString::fromUtf8(key), value, flags);
    }

    /** Writes a path for readPathEntry(); a literal "$" must be written "$$". */
    void writePathEntry(const QString &key, const QString &path, WriteConfigFlags flags = Normal);
    void writePathEntry(const char *key, const QString &path, WriteConfigFlags flags = Normal);
    void writePathEntry(const QString &key, const QStringList &paths, WriteConfigFlags flags = Normal);
    void writePathEntry(const char *key, const QStringList &paths, WriteConfigFlags flags = Normal);

    /** Writes a list in the XDG form, every item followed by ";". */
    void writeXdgListEntry(const QString &key, const QStringList &value, WriteConfigFlags flags = Normal);
    void writeXdgListEntry(const char *key, const QStringList &value, WriteConfigFlags flags = Normal);

protected:
    bool hasGroupImpl(const QString &group) const override;
    ZConfigGroup groupImpl(const QString &group) override;
    const ZConfigGroup groupImpl(const QString &group) const override;
    void deleteGroupImpl(const QString &group, WriteConfigFlags flags) override;
    bool isGroupImmutableImpl(const QString &group) const override;

private:
    friend class ZConfig;
    QExplicitlySharedDataPointer<ZConfigGroupPrivate> d;
};

#endif
