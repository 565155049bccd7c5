/*
 * Keeps one configuration as a map of groups to keyed entries, filled from several layered files
 * and written back as single changes. ZConfig mostly forwards to ZConfigPrivate, whose load()
 * reads the layers from lowest to highest priority and keeps, beside the current value, the one
 * given beneath the user's file. The writing and deleting methods alter entries in memory and, for
 * persistent changes, mark them and set the dirty flag. sync() turns the marks into changes per
 * file, which writeFile() merges into the contents on disk at that moment. It clears the marks
 * only when its writes succeed, so a failed sync() can be repeated.
 */
#include "zconfig.h"
#include "zconfig_p.h"

#include "zconfigcoredebug_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>

using ZConfigFormat::groupSeparator;

namespace
{
QString globalsFileName()
{
    return QStringLiteral("brixglobals");
}

// The read-only folders of a location, highest priority first.
QStringList systemFolders(QStandardPaths::StandardLocation type)
{
    QStringList folders = QStandardPaths::standardLocations(type);
    // load() reads the user's file separately and last. Left in this list, its values would also
    // be recorded as defaults.
    folders.removeAll(QStandardPaths::writableLocation(type));
    return folders;
}

// The prefix alone is not enough: "Foobar" starts with "Foo" but is no child of it, so the next
// character must be the separator. The size test comes first to keep at() within the string.
bool isInGroup(const QString &group, const QString &ancestor)
{
    return group == ancestor || (group.size() > ancestor.size() && group.startsWith(ancestor) && group.at(ancestor.size()) == groupSeparator());
}

bool hasPresentEntry(const ZConfigEntryMap &entries)
{
    for (const ZConfigEntry &entry : entries) {
        if (entry.present) {
            return true;
        }
    }
    return false;
}

// The locale names that localized keys are looked up under, best first.
QStringList localeCandidates()
{
    const QString name = QLocale().name();
    if (name.isEmpty() || name == QLatin1String("C")) {
        return QStringList();
    }
    // For the locale "de_DE" the list is "de_DE", "de". For "C" it is empty, and lookups use the
    // plain key alone.
    QStringList names{name};
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    if (language != name && !language.isEmpty()) {
        names.append(language);
    }
    return names;
}

// Splits "Name[de]" into "Name" and "de"; false for a key without a suffix.
bool splitLocalized(const QString &key, QString &base, QString &locale)
{
    if (!key.endsWith(QLatin1Char(']'))) {
        return false;
    }
    const int open = key.lastIndexOf(QLatin1Char('['));
    if (open <= 0) {
        return false;
    }
    // In "Name[de]", 8 characters with the bracket at 4, this takes 8 - 4 - 2 = 2 characters from
    // position 5: "de".
    locale = key.mid(open + 1, key.size() - open - 2);
    // No locale starts with "$": that is part of the key's own name.
    if (locale.startsWith(QLatin1Char('$'))) {
        return false;
    }
    base = key.left(open);
    return true;
}
}

// Works out the paths only; load() does the reading. mainPath stays empty for an empty name, and
// for a relative one when the location has no writable folder; in the second case sync() fails
// once it has something to write there.
ZConfigPrivate::ZConfigPrivate(const QString &fileName, ZConfig::OpenFlags mode, QStandardPaths::StandardLocation type)
    : fileName(fileName)
    , mode(mode)
    , type(type)
{
    if (fileName.isEmpty()) {
        return;
    }
    if (QDir::isAbsolutePath(fileName)) {
        mainPath = QDir::cleanPath(fileName);
    } else {
        const QString folder = QStandardPaths::writableLocation(type);
        if (!folder.isEmpty()) {
            mainPath = folder + QLatin1Char('/') + fileName;
        }
    }
    // Without IncludeGlobals, globalsPath stays empty and sync() puts changes flagged Global into
    // the main file.
    if (mode & ZConfig::IncludeGlobals) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!folder.isEmpty()) {
            globalsPath = folder + QLatin1Char('/') + globalsFileName();
        }
        // If the object is opened on the user's globals file itself, load() must not read that
        // file as a lower layer too: its values would become their own defaults, and deleting one
        // would mask it instead of removing its line. The empty test keeps two missing folders
        // from counting as the same file.
        isGlobalsFile = !mainPath.isEmpty() && mainPath == globalsPath;
    }
}

// Drops all entries and pending changes, then reads system globals, the user's globals, the system
// files of this name and the user's file. The order matters, as a later file overrides an earlier
// one. With an empty file name nothing is read and the configuration ends up empty.
void ZConfigPrivate::load()
{
    groups.clear();
    deletedGroups.clear();
    dirty = false;
    if (fileName.isEmpty()) {
        return;
    }

    if ((mode & ZConfig::IncludeGlobals) && !isGlobalsFile) {
        const QStringList folders = systemFolders(QStandardPaths::GenericConfigLocation);
        // The list has the highest priority first, so it is walked backwards to let that folder
        // have the last word.
        for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
            readFile(*it + QLatin1Char('/') + globalsFileName(), false);
        }
        if (!globalsPath.isEmpty()) {
            readFile(globalsPath, false);
        }
    }
    if ((mode & ZConfig::CascadeConfig) && !QDir::isAbsolutePath(fileName)) {
        const QStringList folders = systemFolders(type);
        for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
            readFile(*it + QLatin1Char('/') + fileName, false);
        }
    }
    if (!mainPath.isEmpty()) {
        readFile(mainPath, true);
    }
}

// Reads one layer into the entries. A file that is missing, unreadable or too large is skipped as
// a whole, and what the other layers gave stands.
void ZConfigPrivate::readFile(const QString &path, bool userLayer)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return;
    }
    if (!info.isFile() || info.size() > ZConfigFormat::maximumFileSize) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Not reading configuration file" << path << "- not a regular file or too large";
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Cannot read configuration file" << path << file.errorString();
        return;
    }
    // The size may have changed since the check; never read more than the cap.
    const QByteArray data = ZConfigFormat::readFile(file);
    if (data.size() > ZConfigFormat::maximumFileSize) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Not reading configuration file" << path << "- too large";
        return;
    }

    const int malformed = ZConfigFormat::parse(data, [this, userLayer](const QByteArray &, const ZConfigFormat::Line &line) {
        if (line.kind != ZConfigFormat::Line::Entry) {
            return;
        }
        // All layers share one entry per key, created on first mention, so a lower file's value
        // survives in defaultValue when the user's file replaces the current one.
        ZConfigEntry &entry = groups[line.group][line.key];
        if (userLayer) {
            // A deletion in the user's file hides the entry but leaves its default fields alone,
            // so revertToDefault() can bring the lower value back.
            entry.present = !line.deleted;
            entry.local = true;
            entry.stored = true;
            entry.value = line.value;
            entry.expand = line.expand;
        } else if (line.deleted) {
            // A lower file may take back what an even lower one said.
            entry = ZConfigEntry();
        } else {
            // Each lower file replaces both the value and the default, so the default ends up as
            // that of the last lower file to name the key.
            entry.value = entry.defaultValue = line.value;
            entry.expand = entry.defaultExpand = line.expand;
            entry.present = entry.hasDefault = true;
        }
    });
    if (malformed) {
        qCDebug(BRIX_CONFIG_CORE_LOG) << "Ignored" << malformed << "malformed lines in" << path;
    }
}

// Returns false when any step fails, and the caller must then keep its changes pending.
bool ZConfigPrivate::writeFile(const QString &path, const ZConfigFormat::Changes &changes, const QSet<QString> &deleted)
{
    const QFileInfo info(path);
    // The folder has to exist before the lock is tried, because the lock file lies next to the
    // configuration file.
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Cannot create the folder of configuration file" << path;
        return false;
    }
    // Serialises our own writers; other programs are covered by re-reading
    // right before the write and replacing the file in one step.
    QLockFile lock(path + QLatin1String(".lock"));
    // Waits up to 5 seconds for another writer. The lock is released when the object goes out of
    // scope, whichever return is taken.
    if (!lock.tryLock(5000)) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Cannot lock configuration file" << path;
        return false;
    }

    QByteArray current;
    if (info.exists()) {
        // What cannot be read completely cannot be merged; rewriting it
        // would lose the rest of it.
        if (!info.isFile() || info.size() > ZConfigFormat::maximumFileSize) {
            qCWarning(BRIX_CONFIG_CORE_LOG) << "Not writing configuration file" << path << "- not a regular file or too large";
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(BRIX_CONFIG_CORE_LOG) << "Cannot read configuration file" << path << "before writing it:" << file.errorString();
            return false;
        }
        current = ZConfigFormat::readFile(file);
        if (current.size() > ZConfigFormat::maximumFileSize) {
            qCWarning(BRIX_CONFIG_CORE_LOG) << "Not writing configuration file" << path << "- too large";
            return false;
        }
    }

    const QByteArray merged = ZConfigFormat::merge(current, changes, deleted);
    // Identical contents are not rewritten. The exists() test matters for a new file: an empty
    // merge result equals the empty current contents, yet the file is still created.
    if (merged == current && info.exists()) {
        return true;
    }
    QSaveFile file(path);
    // A short write counts as a failure. QSaveFile works on a temporary file until commit()
    // succeeds, so the old file stays whole if a step fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(merged) != merged.size() || !file.commit()) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Cannot write configuration file" << path << file.errorString();
        return false;
    }
    return true;
}

// Sorts the marked entries into changes for the main file and for the user's globals, then writes
// each file that has some. If either write fails, the marks for both stay, and the next call tries
// both again.
bool ZConfigPrivate::sync()
{
    if (!dirty) {
        return true;
    }
    if (fileName.isEmpty()) {
        // Lives in memory only: there is nowhere to write to.
        clearChanges();
        return true;
    }

    ZConfigFormat::Changes mainChanges;
    ZConfigFormat::Changes globalChanges;
    // False when there is no globals path or the main file is the globals file; then everything
    // goes to the main file.
    const bool separateGlobals = !globalsPath.isEmpty() && !isGlobalsFile;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        for (auto it = group->cbegin(); it != group->cend(); ++it) {
            const ZConfigEntry &entry = it.value();
            ZConfigFormat::Change change;
            switch (entry.change) {
            case ZConfigEntry::Unchanged:
                continue;
            case ZConfigEntry::Written:
                change.kind = ZConfigFormat::Change::Write;
                change.value = entry.value;
                break;
            case ZConfigEntry::Deleted:
                // If a lower file has "Size=10" and the user's "Size=20", merely removing the
                // user's line would bring 10 back at the next load(), so the deletion is written
                // down as a mask. Without a default, removing the line is enough.
                change.kind = entry.hasDefault ? ZConfigFormat::Change::Mask : ZConfigFormat::Change::Remove;
                break;
            case ZConfigEntry::Reverted:
                change.kind = ZConfigFormat::Change::Remove;
                break;
            }
            ZConfigFormat::Changes &target = entry.global && separateGlobals ? globalChanges : mainChanges;
            target[group.key()].insert(it.key(), change);
        }
    }

    bool ok = true;
    if (!mainChanges.isEmpty() || !deletedGroups.isEmpty()) {
        if (mainPath.isEmpty()) {
            qCWarning(BRIX_CONFIG_CORE_LOG) << "No writable folder for configuration file" << fileName;
            ok = false;
        } else {
            ok = writeFile(mainPath, mainChanges, deletedGroups);
        }
    }
    if (!globalChanges.isEmpty()) {
        // writeFile() stands before "ok" so that the globals are written even when the main file
        // failed. The empty set is passed because group deletions apply to the main file alone.
        ok = writeFile(globalsPath, globalChanges, QSet<QString>()) && ok;
    }
    if (ok) {
        for (auto group = groups.begin(); group != groups.end(); ++group) {
            for (ZConfigEntry &entry : *group) {
                if (entry.change != ZConfigEntry::Unchanged) {
                    // Only a value written to the main file counts as stored. If one written to
                    // separate globals did too, write() would later skip putting the same value
                    // into the main file.
                    entry.stored = entry.change == ZConfigEntry::Written && !(entry.global && separateGlobals);
                }
            }
        }
        clearChanges();
    }
    return ok;
}

// Ends the pending state but leaves the values in memory readable. After markAsClean(), which also
// comes here, those values are no longer due to be written.
void ZConfigPrivate::clearChanges()
{
    for (auto group = groups.begin(); group != groups.end();) {
        for (auto it = group->begin(); it != group->end();) {
            it->change = ZConfigEntry::Unchanged;
            it->global = false;
            // An absent entry without a default says nothing more and can go. One with a default
            // stays, because it records that the lower value is masked.
            if (!it->present && !it->hasDefault) {
                it = group->erase(it);
            } else {
                ++it;
            }
        }
        if (group->isEmpty()) {
            group = groups.erase(group);
        } else {
            ++group;
        }
    }
    deletedGroups.clear();
    dirty = false;
}

QString ZConfigPrivate::normalizedGroup(const QString &group)
{
    return group.isEmpty() ? ZConfigFormat::defaultGroupName() : group;
}

QString ZConfigPrivate::localizedKey(const QString &key)
{
    const QStringList names = localeCandidates();
    // Writing uses the most specific name: "Name" becomes "Name[de_DE]" in that locale and stays
    // "Name" under "C".
    return names.isEmpty() ? key : key + QLatin1Char('[') + names.first() + QLatin1Char(']');
}

// The result points into the groups map, so it must not be kept across a change or a load().
const ZConfigEntry *ZConfigPrivate::find(const QString &group, const QString &key) const
{
    const auto entries = groups.constFind(group);
    if (entries == groups.constEnd()) {
        return nullptr;
    }
    // Most keys have no localized variants; one ordered lookup tells.
    const QString prefix = key + QLatin1Char('[');
    // Keys starting with "Name[" lie together in the sorted map. If the first key at or after that
    // prefix does not start with it, there are no variants and the locale need not be asked.
    const auto variant = entries->lowerBound(prefix);
    if (variant != entries->constEnd() && variant.key().startsWith(prefix)) {
        const QStringList names = localeCandidates();
        for (const QString &name : names) {
            // Under "de_DE" a read of "Name" tries "Name[de_DE]", then "Name[de]", and last the
            // plain key. A deleted variant is passed over.
            const auto it = entries->constFind(prefix + name + QLatin1Char(']'));
            if (it != entries->constEnd() && it->present) {
                return &it.value();
            }
        }
    }
    const auto it = entries->constFind(key);
    return it != entries->constEnd() && it->present ? &it.value() : nullptr;
}

ZConfigEntry &ZConfigPrivate::entryForWrite(const QString &group, const QString &key)
{
    // A new key gets an entry that is not present, which lookups ignore until the caller fills it
    // in.
    return groups[group][key];
}

namespace
{
// A change that others are to be told about is a stored change.
bool isPersistent(ZConfigBase::WriteConfigFlags flags)
{
    return flags & (ZConfigBase::Persistent | ZConfigBase::Notify);
}
}

// Expects the value already escaped as in the file. A value equal to a lower file's is still
// marked for writing, since only the user's own file sets the stored flag; the user's choice then
// outlasts a later change of the default.
void ZConfigPrivate::write(const QString &group, const QString &key, const QByteArray &value, ZConfigBase::WriteConfigFlags flags)
{
    const QString storedKey = (flags & ZConfigBase::Localized) ? localizedKey(key) : key;
    ZConfigEntry &entry = entryForWrite(group, storedKey);
    const bool global = flags & ZConfigBase::Global;
    const bool pendingRemoval = entry.change == ZConfigEntry::Deleted || entry.change == ZConfigEntry::Reverted;
    // Equal values alone do not suffice: an expanding entry must become a plain one, a Global
    // write may go to another file, and a group marked for deletion loses its lines at the next
    // sync().
    if (entry.present && entry.stored && !entry.expand && entry.value == value && !pendingRemoval && entry.global == global
        && !deletedGroups.contains(group)) {
        // The file already says so: nothing to write.
        return;
    }
    entry.value = value;
    entry.present = true;
    entry.local = true;
    entry.stored = false;
    entry.expand = false;
    if (isPersistent(flags)) {
        entry.change = ZConfigEntry::Written;
        entry.global = global;
        dirty = true;
    }
}

// A key that is unknown or already absent is left alone. Deleting a localized variant does not
// touch the plain key, which find() can still return.
void ZConfigPrivate::deleteEntry(const QString &group, const QString &key, ZConfigBase::WriteConfigFlags flags)
{
    const auto entries = groups.find(group);
    if (entries == groups.end()) {
        return;
    }
    const QString storedKey = (flags & ZConfigBase::Localized) ? localizedKey(key) : key;
    const auto it = entries->find(storedKey);
    if (it == entries->end() || !it->present) {
        return;
    }
    // The entry stays in the map although it is absent: sync() finds the deletion through it and
    // needs hasDefault to choose between masking and removing.
    it->present = false;
    it->local = true;
    it->stored = false;
    it->expand = false;
    if (isPersistent(flags)) {
        it->change = ZConfigEntry::Deleted;
        it->global = flags & ZConfigBase::Global;
        dirty = true;
    }
}

void ZConfigPrivate::revertToDefault(const QString &group, const QString &key, ZConfigBase::WriteConfigFlags flags)
{
    const auto entries = groups.find(group);
    if (entries == groups.end()) {
        return;
    }
    const auto it = entries->find(key);
    // The local flag is also set for a deletion, so a default that the user's file masks can be
    // reverted to.
    if (it == entries->end() || !it->local) {
        return;
    }
    // With default "10" and user value "20" the entry reads "10" again; without a default it
    // becomes absent. A persistent revert makes sync() remove the user's line and write no mask.
    it->value = it->defaultValue;
    it->expand = it->defaultExpand;
    it->present = it->hasDefault;
    it->local = false;
    it->stored = false;
    if (isPersistent(flags)) {
        it->change = ZConfigEntry::Reverted;
        it->global = flags & ZConfigBase::Global;
        dirty = true;
    }
}

void ZConfigPrivate::deleteGroup(const QString &group, ZConfigBase::WriteConfigFlags flags)
{
    const bool persistent = isPersistent(flags);
    // Names sharing a prefix are neighbours in the sorted map, so the walk can stop at the first
    // one without it. For "Foo" it also meets siblings such as "Foobar", which isInGroup() filters
    // out.
    for (auto it = groups.lowerBound(group); it != groups.end() && it.key().startsWith(group); ++it) {
        if (!isInGroup(it.key(), group)) {
            continue;
        }
        for (ZConfigEntry &entry : *it) {
            // A default that the user's file masks must stay masked when the
            // group's lines, the mask among them, go from the file.
            if (!entry.present && entry.change == ZConfigEntry::Unchanged && !entry.hasDefault) {
                continue;
            }
            entry.present = false;
            entry.local = true;
            entry.stored = false;
            entry.expand = false;
            if (persistent) {
                entry.change = ZConfigEntry::Deleted;
                entry.global = false;
            }
        }
    }
    if (persistent) {
        // The name is recorded even when no entry in memory matched, so the deletion still reaches
        // the file.
        deletedGroups.insert(group);
        dirty = true;
    }
}

// A group counts as existing when it or a group at any depth below it has a present entry. One
// whose entries are all deleted does not.
bool ZConfigPrivate::hasGroup(const QString &group) const
{
    for (auto it = groups.lowerBound(group); it != groups.cend() && it.key().startsWith(group); ++it) {
        if (isInGroup(it.key(), group) && hasPresentEntry(*it)) {
            return true;
        }
    }
    return false;
}

QStringList ZConfigPrivate::groupList(const QString &parent) const
{
    const bool top = parent.isEmpty() || parent == ZConfigFormat::defaultGroupName();
    const QString prefix = top ? QString() : parent + groupSeparator();
    QStringList names;
    for (auto it = groups.lowerBound(prefix); it != groups.cend() && it.key().startsWith(prefix); ++it) {
        if (it.key() == ZConfigFormat::defaultGroupName() || !hasPresentEntry(*it)) {
            continue;
        }
        // Taking the first part after the prefix lists a parent even when only its nested groups
        // have entries.
        const QString name = it.key().mid(prefix.size()).section(groupSeparator(), 0, 0);
        if (!name.isEmpty() && (names.isEmpty() || names.last() != name)) {
            names.append(name);
        }
    }
    // The check against the last name catches neighbours only. A sibling whose next character
    // sorts below the separator can come between a group and its children, and the name would then
    // appear twice.
    names.removeDuplicates();
    return names;
}

QStringList ZConfigPrivate::keyList(const QString &group) const
{
    QStringList keys;
    const auto entries = groups.constFind(group);
    if (entries == groups.constEnd()) {
        return keys;
    }
    const QStringList names = localeCandidates();
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        if (!it->present) {
            continue;
        }
        QString base;
        QString locale;
        if (!splitLocalized(it.key(), base, locale)) {
            keys.append(it.key());
        } else if (names.contains(locale)) {
            // Variants for other locales are left out, so a key that has only those is not listed.
            keys.append(base);
        }
    }
    // Stripping suffixes can upset the map's order: "Name", "NameX", "Name[de]" gives "Name",
    // "NameX", "Name". std::unique() drops only adjacent duplicates, so the sort must come first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QMap<QString, QString> ZConfigPrivate::entryMap(const QString &group) const
{
    QMap<QString, QString> map;
    const QStringList keys = keyList(group);
    for (const QString &key : keys) {
        if (const ZConfigEntry *entry = find(group, key)) {
            const QString value = ZConfigFormat::decodeString(entry->value);
            // The escapes are decoded first, and variables are expanded only in entries flagged
            // for it.
            map.insert(key, entry->expand ? ZConfigFormat::expandVariables(value) : value);
        }
    }
    return map;
}

ZConfig::ZConfig(const QString &fileName, OpenFlags mode, QStandardPaths::StandardLocation type)
    : d(new ZConfigPrivate(fileName, mode, type))
{
    d->load();
}

// Pending changes are written when the object goes away; call markAsClean() or rollback() first to
// drop them. The result is not reported here, so a caller that needs it must call sync() itself.
ZConfig::~ZConfig()
{
    if (d->dirty && !d->fileName.isEmpty()) {
        sync();
    }
}

QString ZConfig::name() const
{
    return d->fileName;
}

QStandardPaths::StandardLocation ZConfig::locationType() const
{
    return d->type;
}

ZConfig::OpenFlags ZConfig::openFlags() const
{
    return d->mode;
}

QString ZConfig::mainFilePath() const
{
    return d->mainPath;
}

void ZConfig::reparseConfiguration()
{
    if (d->dirty && !d->sync()) {
        // Keep what could not be written rather than lose it to the re-read.
        QMap<QString, ZConfigEntryMap> pending;
        for (auto group = d->groups.cbegin(); group != d->groups.cend(); ++group) {
            for (auto it = group->cbegin(); it != group->cend(); ++it) {
                if (it->change != ZConfigEntry::Unchanged) {
                    pending[group.key()].insert(it.key(), it.value());
                }
            }
        }
        // load() clears the deleted groups and the dirty flag along with the entries, so they are
        // saved here and set again afterwards.
        const QSet<QString> deleted = d->deletedGroups;
        d->load();
        for (auto group = pending.cbegin(); group != pending.cend(); ++group) {
            for (auto it = group->cbegin(); it != group->cend(); ++it) {
                ZConfigEntry &entry = d->groups[group.key()][it.key()];
                // The defaults are kept from the fresh read, as the lower files may have changed.
                // sync() relies on them to choose between masking and removing, and
                // revertToDefault() to restore a value.
                const QByteArray defaultValue = entry.defaultValue;
                const bool hasDefault = entry.hasDefault;
                const bool defaultExpand = entry.defaultExpand;
                entry = it.value();
                entry.defaultValue = defaultValue;
                entry.hasDefault = hasDefault;
                entry.defaultExpand = defaultExpand;
            }
        }
        d->deletedGroups = deleted;
        d->dirty = true;
        return;
    }
    d->load();
}

bool ZConfig::sync()
{
    return d->sync();
}

bool ZConfig::isDirty() const
{
    return d->dirty;
}

void ZConfig::markAsClean()
{
    d->clearChanges();
}

void ZConfig::rollback()
{
    d->load();
}

bool ZConfig::isImmutable() const
{
    return false;
}

QStringList ZConfig::groupList() const
{
    return d->groupList(QString());
}

QMap<QString, QString> ZConfig::entryMap(const QString &group) const
{
    return d->entryMap(ZConfigPrivate::normalizedGroup(group));
}

QString ZConfig::mainConfigName()
{
    const QString application = QCoreApplication::applicationName();
    // An application called "viewer" gets "viewerrc". Without an application name the result is
    // "brixrc", so the name has to be set before this is called.
    return (application.isEmpty() ? QStringLiteral("brix") : application) + QStringLiteral("rc");
}

bool ZConfig::hasGroupImpl(const QString &group) const
{
    return d->hasGroup(ZConfigPrivate::normalizedGroup(group));
}

ZConfigGroup ZConfig::groupImpl(const QString &group)
{
    return ZConfigGroup(this, group);
}

const ZConfigGroup ZConfig::groupImpl(const QString &group) const
{
    return ZConfigGroup(this, group);
}

void ZConfig::deleteGroupImpl(const QString &group, WriteConfigFlags flags)
{
    // Groups are looked up by their exact stored name, so an empty name must become "<default>"
    // first.
    d->deleteGroup(ZConfigPrivate::normalizedGroup(group), flags);
}

bool ZConfig::isGroupImmutableImpl(const QString &) const
{
    return false;
}
