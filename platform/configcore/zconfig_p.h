#ifndef ZCONFIG_P_H
#define ZCONFIG_P_H

#include "zconfig.h"
#include "zconfigformat_p.h"

#include <QMap>
#include <QSet>

#include <memory>

struct ZSharedConfigRegistry;

/** One key of one group, with what the lower files say and what is pending. */
struct ZConfigEntry {
    enum Change : quint8 {
        Unchanged,
        /** Write the value into the user's file. */
        Written,
        /** Deleted: remove the user's line, masking a lower file's value. */
        Deleted,
        /** Back to the lower files' value: remove the user's line. */
        Reverted,
    };

    /** The current value, escaped as in the file. */
    QByteArray value;
    /** The value that the files beneath the user's give. */
    QByteArray defaultValue;
    bool present = false;
    bool hasDefault = false;
    /** The value is the user's own: read from the user's file, or written. */
    bool local = false;
    /** The user's file holds the value as it is: read from there, or written there by sync(). */
    bool stored = false;
    bool expand = false;
    bool defaultExpand = false;
    /** The pending change goes to the user's global settings file. */
    bool global = false;
    Change change = Unchanged;
};

using ZConfigEntryMap = QMap<QString, ZConfigEntry>;

class ZConfigPrivate
{
public:
    ZConfigPrivate(const QString &fileName, ZConfig::OpenFlags mode, QStandardPaths::StandardLocation type);

    void load();
    bool sync();
    void clearChanges();

    /** The entry that a read of @p key finds, localized variants first; null when none. */
    const ZConfigEntry *find(const QString &group, const QString &key) const;
    ZConfigEntry &entryForWrite(const QString &group, const QString &key);
    void write(const QString &group, const QString &key, const QByteArray &value, ZConfigBase::WriteConfigFlags flags);
    void deleteEntry(const QString &group, const QString &key, ZConfigBase::WriteConfigFlags flags);
    void revertToDefault(const QString &group, const QString &key, ZConfigBase::WriteConfigFlags flags);
    void deleteGroup(const QString &group, ZConfigBase::WriteConfigFlags flags);

    bool hasGroup(const QString &group) const;
    /** Names of the groups directly below @p parent (empty: the top level). */
    QStringList groupList(const QString &parent) const;
    QStringList keyList(const QString &group) const;
    QMap<QString, QString> entryMap(const QString &group) const;

    /** "" and "<default>" both name the top group. */
    static QString normalizedGroup(const QString &group);
    /** The key under which the current locale's variant of @p key is written. */
    static QString localizedKey(const QString &key);

    QString fileName;
    ZConfig::OpenFlags mode;
    QStandardPaths::StandardLocation type;
    QString mainPath;
    QString globalsPath;
    bool isGlobalsFile = false;

    QMap<QString, ZConfigEntryMap> groups;
    QSet<QString> deletedGroups;
    bool dirty = false;

    // Set for ZSharedConfig objects: the list of their thread.
    std::shared_ptr<ZSharedConfigRegistry> registry;

private:
    void readFile(const QString &path, bool userLayer);
    static bool writeFile(const QString &path, const ZConfigFormat::Changes &changes, const QSet<QString> &deleted);
};

#endif
