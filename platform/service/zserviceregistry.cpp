/*
 * Finds the installed applications, legacy services and MIME associations below the data and
 * config folders and answers lookups from an indexed snapshot of them.
 * ZServiceRegistry::snapshot() compares the held snapshot's layout and stamps with the present
 * state and has ZServiceSnapshot::build() make a new one when they differ. The indexes hold
 * positions in m_services, applications first and legacy services after them, so that list must
 * keep its order once they are filled. Lookups turn positions into new ZService objects with
 * copyOf().
 */
#include "zserviceregistry_p.h"
#include "zservice_p.h"
#include "zservicedebug_p.h"
#include "zservicegroup_p.h"

#include "zconfig.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zlocalizedstring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>
#include <time.h>

namespace
{
// File systems stamp times from a coarse clock: a change made shortly
// after the registry read a folder may carry the very time it had then.
// Folders changed this recently are read again at the next lookup, until
// their times lie safely in the past.
constexpr qint64 s_settleNanoseconds = 50 * 1000 * 1000;
// Symbolic links may loop; no real menu goes deeper than this.
constexpr int s_maximumDepth = 16;

qint64 nowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Resolves an alias to the database's main name, so that a desktop file, a mimeapps.list and a
// query using different aliases meet at one key. An unknown type keeps its name.
QString canonicalMimeName(const QMimeDatabase &db, const QString &name)
{
    const QMimeType type = db.mimeTypeForName(name);
    return type.isValid() ? type.name() : name;
}

// The type itself, then its ancestors as the MIME database orders them.
// A type the database does not know has no ancestors and matches by name.
QStringList typeChain(const QMimeDatabase &db, const QString &name)
{
    const QMimeType type = db.mimeTypeForName(name);
    if (!type.isValid()) {
        return {name};
    }
    QStringList chain{type.name()};
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (!chain.contains(ancestor)) {
            chain.append(ancestor);
        }
    }
    return chain;
}

struct FoundFile {
    QString absolutePath;
    QString relativePath;
};

// Stamps @p folder and everything below it, and collects its desktop
// files, each folder's in name order.
void walk(const QString &folder, const QString &relative, int depth, QSet<QString> &visited, QVector<ZFileStamp> &stamps, QVector<FoundFile> &files)
{
    // Stamped before any early return: a folder that does not exist gets a stamp too, so its later
    // creation shows up as a difference in isCurrent().
    stamps.append(ZFileStamp::of(folder));
    const QFileInfo info(folder);
    if (!info.isDir() || depth > s_maximumDepth) {
        return;
    }
    // The canonical path is the same however many links lead to a folder, so a link back to a
    // folder already listed ends here.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) {
        return;
    }
    visited.insert(canonical);
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            walk(entry.filePath(), relative + name + QLatin1Char('/'), depth + 1, visited, stamps, files);
        } else if (name.endsWith(QLatin1String(".desktop"))) {
            files.append({entry.filePath(), relative + name});
        }
    }
}

// Lists the paths from most to least important: config folders before data folders, and in each
// folder the desktop-specific names before the plain one. With desktop "KDE", config folder /c and
// data folder /d that gives /c/kde-mimeapps.list, /c/mimeapps.list,
// /d/applications/kde-mimeapps.list and /d/applications/mimeapps.list.
QStringList mimeAppsCandidates(const ZRegistryLayout &layout)
{
    QStringList names;
    for (const QString &desktop : layout.desktops) {
        names.append(desktop.toLower() + QLatin1String("-mimeapps.list"));
    }
    names.append(QStringLiteral("mimeapps.list"));

    QStringList paths;
    for (const QString &dir : layout.configDirs) {
        for (const QString &name : qAsConst(names)) {
            paths.append(dir + QLatin1Char('/') + name);
        }
    }
    for (const QString &dir : layout.dataDirs) {
        for (const QString &name : qAsConst(names)) {
            paths.append(dir + QLatin1String("/applications/") + name);
        }
    }
    return paths;
}

// Types that may stand in an "applications" folder without being broken.
bool isQuietlySkippedType(const QString &type)
{
    return type == QLatin1String("Link") || type == QLatin1String("Directory") || type == QLatin1String("FSDevice") || type == QLatin1String("Service")
        || type == QLatin1String("ServiceType");
}

struct MainCategory {
    const char *name;
    const char *caption;
    const char *icon;
};

const MainCategory s_mainCategories[] = {
    {"AudioVideo", "Multimedia", "applications-multimedia"},
    {"Development", "Development", "applications-development"},
    {"Education", "Education", "applications-education"},
    {"Game", "Games", "applications-games"},
    {"Graphics", "Graphics", "applications-graphics"},
    {"Network", "Internet", "applications-internet"},
    {"Office", "Office", "applications-office"},
    {"Science", "Science", "applications-science"},
    {"Settings", "Settings", "preferences-system"},
    {"System", "System", "applications-system"},
    {"Utility", "Utilities", "applications-utilities"},
};

// Returns a pointer into the static table, or null for a category that has no menu group. "Audio"
// and "Video" find the "AudioVideo" row.
const MainCategory *mainCategory(const QString &name)
{
    const QString folded = (name == QLatin1String("Audio") || name == QLatin1String("Video")) ? QStringLiteral("AudioVideo") : name;
    for (const MainCategory &category : s_mainCategories) {
        if (folded == QLatin1String(category.name)) {
            return &category;
        }
    }
    return nullptr;
}

// Strips every trailing slash, so "Development", "Development/" and "Development//" name one
// group, and "/" becomes the root's empty path.
QString folded(const QString &relativePath)
{
    QString path = relativePath;
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}
}

// Reads the three association groups of one file into hashes keyed by canonical MIME name, each
// entry holding desktop file ids in their listed order. Keys without ids leave no entry.
ZMimeAppsList ZMimeAppsList::read(const QString &path)
{
    ZMimeAppsList list;
    list.path = path;
    const ZConfig config(path, ZConfig::SimpleConfig);
    const QMimeDatabase db;
    const auto readGroup = [&](const char *name, QHash<QString, QStringList> &target) {
        const ZConfigGroup group(&config, QString::fromLatin1(name));
        QStringList keys = group.keyList();
        keys.removeDuplicates();
        for (const QString &key : qAsConst(keys)) {
            QStringList ids = group.readXdgListEntry(key);
            ids.removeAll(QString());
            if (ids.isEmpty()) {
                continue;
            }
            // Two keys may be aliases of one type and land in the same list, so ids are appended
            // rather than assigned, and an id already there keeps its earlier place.
            QStringList &entry = target[canonicalMimeName(db, key.trimmed())];
            for (const QString &id : qAsConst(ids)) {
                if (!entry.contains(id)) {
                    entry.append(id);
                }
            }
        }
    };
    readGroup("Default Applications", list.defaults);
    readGroup("Added Associations", list.added);
    readGroup("Removed Associations", list.removed);
    return list;
}

// Follows symbolic links, as stat() does, so the stamp describes the target. When stat() fails,
// only the path is filled in.
ZFileStamp ZFileStamp::of(const QString &path)
{
    ZFileStamp stamp;
    stamp.path = QFile::encodeName(path);
    struct stat buffer;
    if (::stat(stamp.path.constData(), &buffer) == 0) {
        stamp.exists = true;
        stamp.mtime = qint64(buffer.st_mtim.tv_sec) * 1000000000 + buffer.st_mtim.tv_nsec;
        stamp.ctime = qint64(buffer.st_ctim.tv_sec) * 1000000000 + buffer.st_ctim.tv_nsec;
        stamp.inode = buffer.st_ino;
        stamp.size = buffer.st_size;
    }
    return stamp;
}

bool ZFileStamp::operator==(const ZFileStamp &other) const
{
    return path == other.path && exists == other.exists && mtime == other.mtime && ctime == other.ctime && inode == other.inode && size == other.size;
}

ZRegistryLayout ZRegistryLayout::current()
{
    ZRegistryLayout layout;
    layout.dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    layout.configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    layout.desktops = currentDesktops();
    return layout;
}

QSharedPointer<const ZServiceSnapshot> ZServiceSnapshot::build(const ZRegistryLayout &layout)
{
    QSharedPointer<ZServiceSnapshot> snapshot(new ZServiceSnapshot);
    snapshot->m_layout = layout;
    // Stamps are taken before anything is read: a change that comes in
    // between is read now and seen again as a change at the next lookup.
    snapshot->m_settledBefore = nowNanoseconds() - s_settleNanoseconds;

    QVector<QVector<FoundFile>> applicationFiles;
    QVector<FoundFile> legacyFiles;
    for (const QString &dir : layout.dataDirs) {
        QSet<QString> visited;
        applicationFiles.append(QVector<FoundFile>());
        walk(dir + QLatin1String("/applications"), QString(), 0, visited, snapshot->m_stamps, applicationFiles.last());
    }
    for (const QString &dir : layout.dataDirs) {
        QSet<QString> visited;
        walk(dir + QLatin1String("/zservices5"), QString(), 0, visited, snapshot->m_stamps, legacyFiles);
    }
    const QStringList mimeAppsPaths = mimeAppsCandidates(layout);
    for (const QString &path : mimeAppsPaths) {
        snapshot->m_stamps.append(ZFileStamp::of(path));
    }
    // With the build starting at 1000 ms, a folder changed at 970 ms marks the snapshot as racy,
    // and isCurrent() then refuses it even if no stamp differs; one changed at 940 ms does not.
    // ctime is tested too, because a program can set mtime back.
    for (const ZFileStamp &stamp : qAsConst(snapshot->m_stamps)) {
        if (stamp.exists && (stamp.mtime >= snapshot->m_settledBefore || stamp.ctime >= snapshot->m_settledBefore)) {
            snapshot->m_racy = true;
        }
    }

    // Ids taken so far, the more important folders coming first. Only a usable or a hidden entry
    // takes its id; a broken file, or one whose TryExec program is missing, leaves it open for a
    // file in a less important folder.
    QSet<QString> takenIds;
    for (const QVector<FoundFile> &files : qAsConst(applicationFiles)) {
        for (const FoundFile &found : files) {
            // The menu id joins the folders with dashes: "office/writer.desktop" becomes
            // "office-writer.desktop". A file of that very name at the top level therefore
            // competes for the same id.
            QString id = found.relativePath;
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (takenIds.contains(id)) {
                continue;
            }
            const ZDesktopFile file(found.absolutePath);
            ZService::Ptr service(new ZService(&file, QString()));
            ZServicePrivate *d = service->d.data();
            d->entryPath = found.absolutePath;
            d->menuId = id;
            // Checked before unusableReason(), so a file holding little more than its Hidden key
            // still takes its id instead of being reported as broken.
            if (d->boolProperty("Hidden")) {
                // A hidden entry deletes the entries of less important folders.
                takenIds.insert(id);
                continue;
            }
            const QString reason = d->unusableReason();
            if (!reason.isEmpty() || !service->isApplication()) {
                if (isQuietlySkippedType(d->stringProperty("Type"))) {
                    qCDebug(BRIX_SERVICE_LOG) << "Skipping" << found.absolutePath << reason;
                } else if (firstWarningFor(found.absolutePath)) {
                    qCWarning(BRIX_SERVICE_LOG) << "Skipping desktop file" << found.absolutePath << "which" << qPrintable(reason);
                }
                continue;
            }
            if (!file.tryExec()) {
                qCDebug(BRIX_SERVICE_LOG) << "Skipping" << found.absolutePath << "whose TryExec program is not installed";
                continue;
            }
            takenIds.insert(id);
            snapshot->m_services.append(service);
        }
    }
    // From here on, positions below this count are applications and later ones legacy services;
    // applications() and servicesOfType() rely on that border.
    snapshot->m_applicationCount = snapshot->m_services.size();

    // Legacy services are told apart by their path below "zservices5" as it stands, not by a
    // dashed id, so two files with one name in different subfolders both remain.
    QSet<QString> takenPaths;
    for (const FoundFile &found : qAsConst(legacyFiles)) {
        if (takenPaths.contains(found.relativePath)) {
            continue;
        }
        const ZDesktopFile file(found.absolutePath);
        ZService::Ptr service(new ZService(&file, found.relativePath));
        ZServicePrivate *d = service->d.data();
        // A legacy service has no menu id; serviceByStorageId() finds it by its path instead.
        d->menuId.clear();
        if (d->boolProperty("Hidden")) {
            takenPaths.insert(found.relativePath);
            continue;
        }
        const QString type = d->stringProperty("Type");
        if (!d->hasDesktopGroup || type != QLatin1String("Service")) {
            if (d->hasDesktopGroup && type == QLatin1String("ServiceType")) {
                qCDebug(BRIX_SERVICE_LOG) << "Skipping service type definition" << found.absolutePath;
            } else if (firstWarningFor(found.absolutePath)) {
                qCWarning(BRIX_SERVICE_LOG) << "Skipping service file" << found.absolutePath << "which"
                                            << qPrintable(d->hasDesktopGroup ? QStringLiteral("is not of type Service") : d->unusableReason());
            }
            continue;
        }
        takenPaths.insert(found.relativePath);
        snapshot->m_services.append(service);
    }

    const QMimeDatabase db;
    for (int i = 0; i < snapshot->m_services.size(); ++i) {
        const ZService::Ptr &service = snapshot->m_services.at(i);
        const bool application = i < snapshot->m_applicationCount;
        if (application) {
            snapshot->m_byMenuId.insert(service->menuId(), i);
            const QStringList mimeTypes = service->mimeTypes();
            // A desktop file may list a type and its alias; the set keeps the application from
            // being entered twice under the one canonical name.
            QSet<QString> claimed;
            for (const QString &mimeType : mimeTypes) {
                const QString name = canonicalMimeName(db, mimeType);
                if (!claimed.contains(name)) {
                    claimed.insert(name);
                    snapshot->m_claimers[name].append(i);
                }
            }
            if (!service->noDisplay()) {
                const MainCategory *category = nullptr;
                const QStringList categories = service->categories();
                // The order in the file decides: "Qt;Audio;Game;" goes to "AudioVideo", as "Qt"
                // has no group and "Audio" comes before "Game".
                for (const QString &name : categories) {
                    if ((category = mainCategory(name))) {
                        break;
                    }
                }
                if (category) {
                    snapshot->m_categories[QLatin1String(category->name)].append(i);
                } else {
                    snapshot->m_uncategorised.append(i);
                }
            }
        } else {
            snapshot->m_byLegacyPath.insert(service->entryPath(), i);
            const QStringList types = service->serviceTypes();
            for (const QString &type : types) {
                snapshot->m_byServiceType[type].append(i);
            }
        }
        snapshot->m_byEntryPath.insert(service->entryPath(), i);
        const QString name = service->desktopEntryName();
        // The first holder of a name keeps it, so an application wins over a legacy service, and
        // an application of a more important folder over one of a later folder.
        if (!snapshot->m_byName.contains(name)) {
            snapshot->m_byName.insert(name, i);
        }
        if (!snapshot->m_byLowerName.contains(name.toLower())) {
            snapshot->m_byLowerName.insert(name.toLower(), i);
        }
    }

    // Sorted once here, so that queries keep these orders as they are.
    for (auto it = snapshot->m_claimers.begin(); it != snapshot->m_claimers.end(); ++it) {
        snapshot->sortByPreference(it.value());
    }
    for (auto it = snapshot->m_byServiceType.begin(); it != snapshot->m_byServiceType.end(); ++it) {
        snapshot->sortByPreference(it.value());
    }

    // The files stay in order of importance, which applicationsForMimeType() needs to let a
    // removal work downwards. Missing ones are dropped here, though their stamps stay and reveal
    // their creation.
    for (const QString &path : mimeAppsPaths) {
        if (QFileInfo::exists(path)) {
            snapshot->m_mimeApps.append(ZMimeAppsList::read(path));
        }
    }
    return snapshot;
}

// Costs one stat() for each stamped path, up to the first difference. The layout comparison
// notices changed folder lists or desktops, which no stamp would show.
bool ZServiceSnapshot::isCurrent(const ZRegistryLayout &layout) const
{
    if (m_racy || !(layout == m_layout)) {
        return false;
    }
    for (const ZFileStamp &stamp : m_stamps) {
        if (!(ZFileStamp::of(QFile::decodeName(stamp.path)) == stamp)) {
            return false;
        }
    }
    return true;
}

// Lookups give out a new object made from the stored one, so that the snapshot's own services stay
// with it. The index must be a valid position.
ZService::Ptr ZServiceSnapshot::copyOf(int index) const
{
    return ZService::Ptr(new ZService(*m_services.at(index)));
}

ZService::List ZServiceSnapshot::copiesOf(const QVector<int> &indexes) const
{
    ZService::List list;
    list.reserve(indexes.size());
    for (int index : indexes) {
        list.append(copyOf(index));
    }
    return list;
}

// Higher preference first, so 8 stands before 5 whatever the names; then the name without regard
// to case, then the storage id, which puts services of one name in a fixed order.
void ZServiceSnapshot::sortByPreference(QVector<int> &indexes) const
{
    std::stable_sort(indexes.begin(), indexes.end(), [this](int a, int b) {
        const ZService &first = *m_services.at(a);
        const ZService &second = *m_services.at(b);
        if (first.initialPreference() != second.initialPreference()) {
            return first.initialPreference() > second.initialPreference();
        }
        const int byName = first.name().compare(second.name(), Qt::CaseInsensitive);
        if (byName != 0) {
            return byName < 0;
        }
        return first.storageId() < second.storageId();
    });
}

// An exact match wins; only without one is the name compared in lower case. With entries "Editor"
// and "editor", each spelling finds its own, while "EDITOR" finds the one that was indexed first.
ZService::Ptr ZServiceSnapshot::serviceByDesktopName(const QString &name) const
{
    if (name.isEmpty()) {
        return ZService::Ptr();
    }
    int index = m_byName.value(name, -1);
    if (index < 0) {
        index = m_byLowerName.value(name.toLower(), -1);
    }
    return index < 0 ? ZService::Ptr() : copyOf(index);
}

ZService::Ptr ZServiceSnapshot::serviceByStorageId(const QString &id) const
{
    int index = m_byMenuId.value(id, -1);
    if (index < 0) {
        index = m_byLegacyPath.value(id, -1);
    }
    return index < 0 ? ZService::Ptr() : copyOf(index);
}

ZService::Ptr ZServiceSnapshot::serviceByMenuId(const QString &menuId) const
{
    const int index = m_byMenuId.value(menuId, -1);
    return index < 0 ? ZService::Ptr() : copyOf(index);
}

// Tries three readings in turn: the path as it stands, an absolute path cleaned up
// ("/a//b.desktop" as "/a/b.desktop"), and a relative path as a menu id ("office/writer.desktop"
// as "office-writer.desktop"). An absolute path is never tried as a menu id.
ZService::Ptr ZServiceSnapshot::serviceByDesktopPath(const QString &path) const
{
    if (path.isEmpty()) {
        return ZService::Ptr();
    }
    int index = m_byEntryPath.value(path, -1);
    if (index < 0 && QDir::isAbsolutePath(path)) {
        index = m_byEntryPath.value(QDir::cleanPath(path), -1);
    }
    if (index < 0 && QDir::isRelativePath(path)) {
        QString id = path;
        index = m_byMenuId.value(id.replace(QLatin1Char('/'), QLatin1Char('-')), -1);
    }
    return index < 0 ? ZService::Ptr() : copyOf(index);
}

ZService::List ZServiceSnapshot::allServices() const
{
    ZService::List list;
    list.reserve(m_services.size());
    for (int i = 0; i < m_services.size(); ++i) {
        list.append(copyOf(i));
    }
    return list;
}

ZService::List ZServiceSnapshot::applications() const
{
    ZService::List list;
    list.reserve(m_applicationCount);
    for (int i = 0; i < m_applicationCount; ++i) {
        list.append(copyOf(i));
    }
    return list;
}

// Walks from the asked type to its ancestors and for each puts the defaults first, then the added
// applications, then those whose desktop files claim the type. An application keeps the first
// place it gets, so matches on the asked type stand before those known only through a parent.
ZService::List ZServiceSnapshot::applicationsForMimeType(const QString &mimeType) const
{
    if (mimeType.isEmpty()) {
        return {};
    }
    const QMimeDatabase db;
    const QStringList chain = typeChain(db, mimeType);
    const QString &asked = chain.first();

    // What any file removes for the asked type holds for its parents too:
    // an application the user took away does not come back through them.
    QSet<QString> removedForAsked;
    for (const ZMimeAppsList &file : m_mimeApps) {
        for (const QString &id : file.removed.value(asked)) {
            removedForAsked.insert(id);
        }
    }

    QVector<int> result;
    QSet<int> seen;
    const auto append = [&](int index) {
        if (!seen.contains(index)) {
            seen.insert(index);
            result.append(index);
        }
    };
    for (int level = 0; level < chain.size(); ++level) {
        const QString &type = chain.at(level);
        const bool isAsked = level == 0;
        // A removal holds in its own file and every less important one.
        QSet<QString> removedSoFar = isAsked ? QSet<QString>() : removedForAsked;
        QVector<int> defaults;
        QVector<int> added;
        // Within one file the removals are read before its defaults and additions and so override
        // them. A removal in a less important file comes too late for an id already accepted: if
        // the first file adds an application and the second removes it, it stays.
        for (const ZMimeAppsList &file : m_mimeApps) {
            for (const QString &id : file.removed.value(type)) {
                removedSoFar.insert(id);
            }
            for (const QString &id : file.defaults.value(type)) {
                const int index = m_byMenuId.value(id, -1);
                if (index >= 0 && !removedSoFar.contains(id)) {
                    defaults.append(index);
                }
            }
            for (const QString &id : file.added.value(type)) {
                const int index = m_byMenuId.value(id, -1);
                if (index >= 0 && !removedSoFar.contains(id)) {
                    added.append(index);
                }
            }
        }
        const QVector<int> claimers = m_claimers.value(type);
        for (int index : qAsConst(defaults)) {
            append(index);
        }
        for (int index : qAsConst(added)) {
            append(index);
        }
        for (int index : qAsConst(claimers)) {
            // By now removedSoFar holds the removals of every file for this type, so a claim in a
            // desktop file ranks below them all.
            if (!removedSoFar.contains(m_services.at(index)->menuId())) {
                append(index);
            }
        }
    }
    return copiesOf(result);
}

// Applications need no index, as they fill the first m_applicationCount positions. Unlike in
// sortByPreference(), equal preferences are ordered by entry path, not by name.
ZService::List ZServiceSnapshot::servicesOfType(const QString &serviceType) const
{
    QVector<int> indexes;
    if (serviceType == QLatin1String("Application")) {
        for (int i = 0; i < m_applicationCount; ++i) {
            indexes.append(i);
        }
    } else {
        indexes = m_byServiceType.value(serviceType);
    }
    std::stable_sort(indexes.begin(), indexes.end(), [this](int a, int b) {
        const ZService &first = *m_services.at(a);
        const ZService &second = *m_services.at(b);
        if (first.initialPreference() != second.initialPreference()) {
            return first.initialPreference() > second.initialPreference();
        }
        return first.entryPath() < second.entryPath();
    });
    return copiesOf(indexes);
}

// Only applications go through the mimeapps.list data; for other service types the service's own
// list of types decides. Each service gets the level of its best entry, and the result runs from
// the lowest level up, keeping the index's preference order within a level.
ZService::List ZServiceSnapshot::servicesForMimeType(const QString &mimeType, const QString &serviceType) const
{
    if (serviceType == QLatin1String("Application")) {
        return applicationsForMimeType(mimeType);
    }
    if (mimeType.isEmpty()) {
        return {};
    }
    const QMimeDatabase db;
    const QStringList chain = typeChain(db, mimeType);
    const QString &asked = chain.first();
    // QMap iterates by ascending key, which puts the closest matches first. For a chain of three
    // types the levels are 0, 2 and 4 for the types, 1 for a media type pattern and 6 for
    // "all/all"; doubling the positions leaves 1 free between the asked type and its first parent.
    QMap<int, QVector<int>> byLevel;
    for (int index : m_byServiceType.value(serviceType)) {
        const QStringList listed = m_services.at(index)->serviceTypes();
        int level = -1;
        // The type itself first, then a pattern of its whole media type
        // ("image/" and an asterisk), then each parent type, then "all/all".
        for (const QString &entry : listed) {
            int entryLevel = -1;
            if (entry.endsWith(QLatin1String("/*"))) {
                if (asked.startsWith(entry.left(entry.size() - 1))) {
                    entryLevel = 1;
                }
            } else if (entry == QLatin1String("all/all")) {
                entryLevel = 2 * chain.size();
            } else {
                const int position = chain.indexOf(canonicalMimeName(db, entry));
                entryLevel = position < 0 ? -1 : 2 * position;
            }
            if (entryLevel >= 0 && (level < 0 || entryLevel < level)) {
                level = entryLevel;
            }
        }
        if (level >= 0) {
            byLevel[level].append(index);
        }
    }
    QVector<int> result;
    for (auto it = byLevel.cbegin(); it != byLevel.cend(); ++it) {
        result += it.value();
    }
    return copiesOf(result);
}

// The category must be a key of m_categories: those come from the table, so mainCategory() finds a
// row and main is not null. The new private object passes to the group's shared pointer, which
// deletes it.
ZServiceGroup::Ptr ZServiceSnapshot::makeGroup(const QString &category) const
{
    const MainCategory *main = mainCategory(category);
    auto *d = new ZServiceGroupPrivate;
    d->relativePath = category + QLatin1Char('/');
    d->caption = i18nc("@title:menu", main->caption);
    d->icon = QLatin1String(main->icon);
    d->services = copiesOf(m_categories.value(category));
    return ZServiceGroup::Ptr(new ZServiceGroup(d));
}

// Builds the group anew from the indexes; for the root this makes all its subgroups with their
// services as well, and leaves path, caption and icon empty.
ZServiceGroup::Ptr ZServiceSnapshot::group(const QString &relativePath) const
{
    const QString path = folded(relativePath);
    if (path.isEmpty()) {
        auto *d = new ZServiceGroupPrivate;
        for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
            d->groups.append(makeGroup(it.key()));
        }
        d->services = copiesOf(m_uncategorised);
        return ZServiceGroup::Ptr(new ZServiceGroup(d));
    }
    // The keys are table names of categories in use, so "Audio" gives null even when "AudioVideo"
    // exists, and so does a main category without displayed applications.
    if (!m_categories.contains(path)) {
        return ZServiceGroup::Ptr();
    }
    return makeGroup(path);
}

ZServiceRegistry *ZServiceRegistry::instance()
{
    static ZServiceRegistry registry;
    return &registry;
}

// The check and the build run under the mutex, so threads asking at once do not build side by
// side. A caller's shared pointer keeps its old snapshot alive after the registry has replaced it.
QSharedPointer<const ZServiceSnapshot> ZServiceRegistry::snapshot()
{
    const ZRegistryLayout layout = ZRegistryLayout::current();
    QMutexLocker locker(&m_mutex);
    if (!m_snapshot || !m_snapshot->isCurrent(layout)) {
        m_snapshot = ZServiceSnapshot::build(layout);
        ++m_buildCount;
    }
    return m_snapshot;
}

int ZServiceRegistry::buildCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_buildCount;
}

// Works on the text alone: the file need not exist, and links are not resolved. With /usr/share as
// a data folder, "/usr/share/applications/office/writer.desktop" gives "office-writer.desktop"; a
// path outside the "applications" folders gives an empty string.
QString ZServiceRegistry::menuIdForPath(const QString &path)
{
    if (!QDir::isAbsolutePath(path)) {
        return QString();
    }
    const QString clean = QDir::cleanPath(path);
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : dataDirs) {
        const QString prefix = QDir::cleanPath(dir) + QLatin1String("/applications/");
        if (clean.startsWith(prefix) && clean.size() > prefix.size()) {
            QString id = clean.mid(prefix.size());
            return id.replace(QLatin1Char('/'), QLatin1Char('-'));
        }
    }
    return QString();
}
