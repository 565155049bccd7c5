/*
 * Turns inotify events into dirty(), created() and deleted() signals for watched paths, including
 * paths that do not exist yet. An entry stands for a watched path and relies on watch points: the
 * path itself, a file's folder, or the nearest existing ancestor of a missing path. readEvents()
 * passes events to handleEvent(), which finds the affected entries; sync() compares an entry with
 * the disk and moves its watch points; report() queues and flushReports() emits. One mutex guards
 * the tables and the queue, and is released before signals go out.
 */
#include "zdirwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QVector>

#include <map>

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(ZDIRWATCH_LOG, "brix.coreaddons.dirwatch", QtWarningMsg)

namespace
{
// One mask for every kernel watch: a second watch on the same inode
// replaces the mask of the first, so all watch points must ask alike.
constexpr uint32_t watchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_EXCL_UNLINK;
constexpr uint32_t entryListChange = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t contentChange = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
// The kernel sends IN_UNMOUNT and IN_IGNORED without being asked, so they are missing from
// watchMask.
constexpr uint32_t selfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// Gives the form used as key in all tables: absolute, without "." or ".." parts or a trailing
// slash, so "/a/../b/" becomes "/b". Symbolic links are not resolved, so two spellings through a
// link remain two entries. An empty path stays empty instead of becoming the current folder.
QString normalized(const QString &path)
{
    if (path.isEmpty()) {
        return QString();
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // "/usr" has its only slash at 0 and gives "/"; "/usr/lib" has its last one at 4 and gives
    // "/usr". The root is its own parent, so loops that climb must stop there.
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return path.left(slash);
}

QString childOf(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

bool isBelow(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/")) {
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    }
    // The slash must follow directly after the folder's name: "/a/bc" is not below "/a/b". A
    // folder is not below itself either.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

struct Entry {
    bool isDir = false;
    // Counts addDir() and addFile() calls not yet undone. The entry lives until this and
    // parentRefs are both 0.
    int clientRefs = 0;
    // Held by the folder above for WatchSubDirs.
    int parentRefs = 0;
    ZDirWatch::WatchModes modes;
    bool exists = false;
    bool stopped = false;
    // While stopped: whether a report was held back, and whether the path
    // existed when the reports stopped.
    mutable bool missed = false;
    bool existedWhenStopped = false;
    // The watch points this entry holds a reference on; each is matched by one pair in dependents.
    QStringList points;
    // Child folders for which this entry holds one parentRefs each. A path must be in here exactly
    // as long as that reference is held.
    QSet<QString> subDirs;
};

struct Report {
    enum Kind { Dirty, Created, Deleted } kind;
    QString path;
};
}

class ZDirWatchPrivate
{
public:
    explicit ZDirWatchPrivate(ZDirWatch *qq);
    ~ZDirWatchPrivate();

    // The methods that change the tables expect the caller to hold the mutex. readEvents() and
    // flushReports() take it themselves and must be called without it, since the mutex is not
    // recursive.
    void add(const QString &path, bool isDir, ZDirWatch::WatchModes modes, bool asClient);
    void release(const QString &path, bool asClient);
    void sync(const QString &path, bool report);
    void addSubDirs(const QString &path);
    void dropSubDirs(const QString &path);

    // 0, or the errno of the refused watch.
    int acquirePoint(const QString &path);
    void releasePoint(const QString &path);
    void forgetWatchDescriptor(int wd);

    void readEvents();
    void handleEvent(int wd, uint32_t mask, const QString &name);
    void report(Report::Kind kind, const QString &path, const Entry &owner);
    void flushReports();

    ZDirWatch *const q;
    mutable QMutex mutex;
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    std::map<QString, Entry> entries;
    // A kernel watch as seen from one path. While wd is -1 there is no watch to remove, but the
    // references still count.
    struct Point {
        int wd = -1;
        int refs = 0;
    };
    QHash<QString, Point> points;
    // inotify gives the same descriptor for the same inode, so paths that reach one folder through
    // different links share it. The kernel watch may go only when its list is empty.
    QHash<int, QStringList> pathsByWd;
    // Watch point path -> paths of the entries that rely on it.
    QMultiHash<QString, QString> dependents;
    QVector<Report> pending;
};

ZDirWatchPrivate::ZDirWatchPrivate(ZDirWatch *qq)
    : q(qq)
{
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        qCWarning(ZDIRWATCH_LOG) << "Cannot watch files: inotify_init1 failed:" << strerror(errno);
        return;
    }
    // As a child of the watcher the notifier follows it in moveToThread(), which the global
    // watcher relies on.
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, q);
    QObject::connect(notifier, &QSocketNotifier::activated, q, [this]() {
        readEvents();
    });
}

ZDirWatchPrivate::~ZDirWatchPrivate()
{
    if (fd >= 0) {
        // The notifier goes before the descriptor it listens on is closed.
        delete notifier;
        ::close(fd);
    }
}

// Adds one reference to a watch point and makes sure its kernel watch belongs to the inode now at
// the path. On failure the reference is taken back, so only a return of 0 has to be paired with
// releasePoint().
int ZDirWatchPrivate::acquirePoint(const QString &path)
{
    Point &point = points[path];
    ++point.refs;
    // Without inotify the point is still counted, so that the entries work as usual; they just get
    // no events.
    if (fd < 0) {
        return 0;
    }
    // Asked again on every sync: the path may name another inode by now.
    const int wd = inotify_add_watch(fd, QFile::encodeName(path).constData(), watchMask);
    if (wd < 0) {
        const int error = errno;
        // A path that is missing is an ordinary case here, which sync() handles, so it brings no
        // warning.
        if (error != ENOENT && error != ENOTDIR) {
            qCWarning(ZDIRWATCH_LOG) << "Cannot watch" << path << ":" << strerror(error);
        }
        --point.refs;
        // With other references left, the point and its old descriptor stay for those who hold
        // them.
        if (point.refs == 0) {
            const int old = point.wd;
            points.remove(path);
            if (old >= 0) {
                QStringList &paths = pathsByWd[old];
                paths.removeAll(path);
                if (paths.isEmpty()) {
                    pathsByWd.remove(old);
                    inotify_rm_watch(fd, old);
                }
            }
        }
        return error;
    }
    // The path leads to another inode than before. The old kernel watch is removed unless another
    // path still uses it, and events of the new descriptor are mapped to this path.
    if (point.wd != wd) {
        if (point.wd >= 0) {
            QStringList &paths = pathsByWd[point.wd];
            paths.removeAll(path);
            if (paths.isEmpty()) {
                pathsByWd.remove(point.wd);
                inotify_rm_watch(fd, point.wd);
            }
        }
        point.wd = wd;
        QStringList &paths = pathsByWd[wd];
        if (!paths.contains(path)) {
            paths.append(path);
        }
    }
    return 0;
}

void ZDirWatchPrivate::releasePoint(const QString &path)
{
    auto it = points.find(path);
    if (it == points.end() || --it->refs > 0) {
        return;
    }
    const int wd = it->wd;
    points.erase(it);
    if (wd < 0) {
        return;
    }
    QStringList &paths = pathsByWd[wd];
    paths.removeAll(path);
    if (paths.isEmpty()) {
        pathsByWd.remove(wd);
        inotify_rm_watch(fd, wd);
    }
}

// The kernel has already dropped this watch. Setting wd to -1 keeps releasePoint() from removing
// it again and lets the next acquirePoint() start anew.
void ZDirWatchPrivate::forgetWatchDescriptor(int wd)
{
    const QStringList paths = pathsByWd.take(wd);
    for (const QString &path : paths) {
        auto it = points.find(path);
        if (it != points.end() && it->wd == wd) {
            it->wd = -1;
        }
    }
}

// Adds a reference for a client or for the folder above, creating the entry if needed. Modes only
// accumulate: what one caller asked for stays until the entry goes.
void ZDirWatchPrivate::add(const QString &path, bool isDir, ZDirWatch::WatchModes modes, bool asClient)
{
    auto it = entries.find(path);
    const bool isNew = it == entries.end();
    if (isNew) {
        it = entries.emplace(path, Entry()).first;
        it->second.isDir = isDir;
    }
    Entry &entry = it->second;
    const bool gainsSubDirs = (modes & ZDirWatch::WatchSubDirs) && !(entry.modes & ZDirWatch::WatchSubDirs);
    entry.modes |= modes;
    if (asClient) {
        ++entry.clientRefs;
    } else {
        ++entry.parentRefs;
    }
    if (isNew) {
        // The first look is silent, since what exists already is no news. It also adds the
        // subfolders, because a new entry starts as not existing and so passes through the
        // transition in sync().
        sync(path, false);
    } else if (gainsSubDirs && entry.exists) {
        addSubDirs(path);
    }
}

void ZDirWatchPrivate::release(const QString &path, bool asClient)
{
    auto it = entries.find(path);
    if (it == entries.end()) {
        return;
    }
    Entry &entry = it->second;
    if (asClient) {
        // A client that removes more often than it added must not use up the reference held by the
        // folder above.
        if (entry.clientRefs == 0) {
            return;
        }
        --entry.clientRefs;
    } else if (entry.parentRefs > 0) {
        --entry.parentRefs;
    }
    if (entry.clientRefs + entry.parentRefs > 0) {
        return;
    }
    // The folders below hold references through this entry, so they are released while it still
    // exists.
    dropSubDirs(path);
    it = entries.find(path);
    for (const QString &point : qAsConst(it->second.points)) {
        dependents.remove(point, path);
        releasePoint(point);
    }
    entries.erase(it);
}

void ZDirWatchPrivate::addSubDirs(const QString &path)
{
    // Linked folders are left out, which keeps a link to a folder further up from leading the
    // descent round in circles.
    const QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        auto it = entries.find(path);
        if (it == entries.end()) {
            return;
        }
        const QString child = childOf(path, name);
        // One reference for each child, however often the folder is listed again.
        if (it->second.subDirs.contains(child)) {
            continue;
        }
        it->second.subDirs.insert(child);
        // The child inherits the modes, WatchSubDirs among them, and so the whole tree is covered
        // level by level.
        add(child, true, it->second.modes, false);
    }
}

void ZDirWatchPrivate::dropSubDirs(const QString &path)
{
    auto it = entries.find(path);
    if (it == entries.end()) {
        return;
    }
    // Taken out first, so that the recursion below finds an empty set and no child is released
    // twice.
    const QSet<QString> subDirs = std::move(it->second.subDirs);
    it->second.subDirs.clear();
    for (const QString &child : subDirs) {
        // A folder moved away takes its watches along; reporting from the
        // old path first keeps deleted() coming for everything below.
        sync(child, true);
        release(child, false);
    }
}

// Brings an entry in line with the disk: picks new watch points, swaps them for the old ones, and
// handles a change between existing and missing. With reportTransition false nothing is reported
// for this path itself.
void ZDirWatchPrivate::sync(const QString &path, bool reportTransition)
{
    auto it = entries.find(path);
    if (it == entries.end()) {
        return;
    }
    const QFileInfo info(path);
    // For a folder entry, a plain file at the path counts as missing.
    bool nowExists = it->second.isDir ? info.isDir() : info.exists();
    const auto ownPoint = points.constFind(path);
    const int previousWd = ownPoint != points.constEnd() ? ownPoint->wd : -1;
    bool replaced = false;

    QStringList wanted;
    if (nowExists) {
        const int error = acquirePoint(path);
        if (error == 0) {
            wanted.append(path);
            // Another watch descriptor means another inode: the path was
            // moved away or deleted and something else put in its place
            // before we got to look.
            replaced = previousWd >= 0 && points.value(path).wd != previousWd;
        } else if (error == ENOENT || error == ENOTDIR) {
            // The path vanished between the look and the watch, so it is treated as missing and
            // waits on an ancestor. After other errors it still counts as existing, though without
            // a watch of its own.
            nowExists = false;
        }
    }
    if (nowExists && !it->second.isDir) {
        // The folder tells when the file is deleted or replaced.
        const QString parent = parentOf(path);
        if (acquirePoint(parent) == 0) {
            wanted.append(parent);
        }
    }
    if (!nowExists) {
        // Climbs to the nearest folder that exists. Waiting for "/a/b/c" with only "/a" present
        // watches "/a"; once "b" appears, the next sync moves the watch down to "/a/b".
        QString ancestor = parentOf(path);
        while (ancestor != QLatin1String("/") && !QFileInfo(ancestor).isDir()) {
            ancestor = parentOf(ancestor);
        }
        if (acquirePoint(ancestor) == 0) {
            wanted.append(ancestor);
        }
    }

    it = entries.find(path);
    Entry &entry = it->second;
    // Old points are released only after the new ones are acquired. A point in both sets keeps at
    // least one reference, so its kernel watch is not removed and added again, which could lose
    // events.
    for (const QString &point : qAsConst(entry.points)) {
        dependents.remove(point, path);
        releasePoint(point);
    }
    entry.points = wanted;
    for (const QString &point : qAsConst(wanted)) {
        dependents.insert(point, path);
    }

    // No transition, but the inode may have changed: a file replaced by a rename existed before
    // and after, and is reported as dirty.
    if (nowExists == entry.exists) {
        if (replaced && reportTransition) {
            report(Report::Dirty, path, entry);
        }
        // The folders below belonged to the one that went.
        if (replaced && entry.isDir && (entry.modes & ZDirWatch::WatchSubDirs)) {
            dropSubDirs(path);
            addSubDirs(path);
        }
        return;
    }
    entry.exists = nowExists;
    if (reportTransition) {
        report(nowExists ? Report::Created : Report::Deleted, path, entry);
    }
    if (entry.isDir && (entry.modes & ZDirWatch::WatchSubDirs)) {
        if (nowExists) {
            addSubDirs(path);
        } else {
            dropSubDirs(path);
        }
    }
}

void ZDirWatchPrivate::report(Report::Kind kind, const QString &path, const Entry &owner)
{
    // The owner is the entry whose scan may be stopped. For a file seen through a watched folder
    // that is the folder, not the file.
    if (owner.stopped) {
        owner.missed = true;
        return;
    }
    // Drops a report only when the latest one pending for the same path is of the same kind.
    // Dirty, Dirty becomes one; Dirty, Deleted, Dirty stays three, so the order of events is kept.
    for (int i = pending.size() - 1; i >= 0; --i) {
        if (pending.at(i).path == path) {
            if (pending.at(i).kind == kind) {
                return;
            }
            break;
        }
    }
    pending.append(Report{kind, path});
}

void ZDirWatchPrivate::handleEvent(int wd, uint32_t mask, const QString &name)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: everything may have changed.
        QStringList all;
        for (const auto &entry : entries) {
            all.append(entry.first);
        }
        // Walks over a copy of the paths, because sync() can add and erase entries on the way.
        for (const QString &path : qAsConst(all)) {
            auto it = entries.find(path);
            if (it != entries.end()) {
                if (it->second.exists) {
                    report(Report::Dirty, path, it->second);
                }
                sync(path, true);
            }
        }
        return;
    }

    // Copied before the descriptor is forgotten, since the paths are still needed to sync their
    // entries.
    const QStringList watchPaths = pathsByWd.value(wd);
    if (mask & IN_IGNORED) {
        forgetWatchDescriptor(wd);
    }
    for (const QString &point : watchPaths) {
        const QStringList affected = dependents.values(point);
        // An event without a name is about the watched object itself; one with a name is about
        // something inside the watched folder.
        if (name.isEmpty()) {
            for (const QString &path : affected) {
                auto it = entries.find(path);
                if (it == entries.end()) {
                    continue;
                }
                if (mask & selfGone) {
                    sync(path, true);
                } else if (path == point && it->second.exists && (mask & contentChange)) {
                    // Unlinking changes the link count, which arrives as an
                    // attribute change just before the folder reports the deletion.
                    if ((mask & IN_ATTRIB) && !QFileInfo::exists(path)) {
                        continue;
                    }
                    // For a folder only attribute changes count here; changes to its contents
                    // arrive with a name.
                    if (!it->second.isDir || (mask & IN_ATTRIB)) {
                        report(Report::Dirty, path, it->second);
                    }
                }
            }
            continue;
        }

        const QString child = childOf(point, name);
        auto folder = entries.find(point);
        if (folder != entries.end() && folder->second.isDir && folder->second.exists) {
            const Entry &dir = folder->second;
            const bool watchFiles = dir.modes & ZDirWatch::WatchFiles;
            if (mask & (IN_CREATE | IN_MOVED_TO)) {
                report(Report::Dirty, point, dir);
                // A new subfolder is reported here because add() takes it in silently further
                // down. Its deletion needs no such case: sync() on the child's own entry reports
                // that.
                if (watchFiles || ((dir.modes & ZDirWatch::WatchSubDirs) && (mask & IN_ISDIR))) {
                    report(Report::Created, child, dir);
                }
            } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
                report(Report::Dirty, point, dir);
                if (watchFiles) {
                    report(Report::Deleted, child, dir);
                }
            } else if ((mask & contentChange) && watchFiles) {
                report(Report::Dirty, child, dir);
                // With WatchFiles a change to a file marks both the file and its folder as dirty,
                // while WatchFileContents alone marks the file only.
                report(Report::Dirty, point, dir);
            } else if ((mask & contentChange) && (dir.modes & ZDirWatch::WatchFileContents)) {
                report(Report::Dirty, child, dir);
            }
        }

        if (mask & entryListChange) {
            for (const QString &path : affected) {
                // Picks the entries that the name can concern: the child itself, or a missing path
                // below it that waits on this folder. The folder's own entry was dealt with above.
                if (path == point || (path != child && !isBelow(path, child))) {
                    continue;
                }
                auto it = entries.find(path);
                if (it == entries.end()) {
                    continue;
                }
                const bool existed = it->second.exists;
                sync(path, true);
                it = entries.find(path);
                // A file renamed over an existing one is there before and after, so sync() may see
                // no transition. If it already reported the change, report() merges the two.
                if (it != entries.end() && existed && it->second.exists && path == child && (mask & (IN_CREATE | IN_MOVED_TO))) {
                    report(Report::Dirty, path, it->second);
                }
            }
            // The sync() calls above may have changed the entries, so the folder is looked up
            // again.
            folder = entries.find(point);
            if (folder != entries.end() && (folder->second.modes & ZDirWatch::WatchSubDirs)) {
                if ((mask & (IN_CREATE | IN_MOVED_TO)) && (mask & IN_ISDIR) && !folder->second.subDirs.contains(child)) {
                    folder->second.subDirs.insert(child);
                    add(child, true, folder->second.modes, false);
                } else if ((mask & IN_MOVED_TO) && (mask & IN_ISDIR)) {
                    // A folder renamed over one we watch already: take the new one.
                    sync(child, true);
                } else if ((mask & (IN_DELETE | IN_MOVED_FROM)) && folder->second.subDirs.contains(child)) {
                    // The child leaves the set together with its reference. sync() comes before
                    // release(), because deleted() can only be reported while the entry exists.
                    folder->second.subDirs.remove(child);
                    sync(child, true);
                    release(child, false);
                }
            }
        } else if (mask & contentChange) {
            auto it = entries.find(child);
            // A file entry also relies on its folder, so its change can arrive here and through
            // its own watch; report() keeps one of the two.
            if (it != entries.end() && !it->second.isDir && it->second.exists && it->second.points.contains(point)) {
                report(Report::Dirty, child, it->second);
            }
        }
    }
}

void ZDirWatchPrivate::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    QMutexLocker locker(&mutex);
    // One buffer per notification: the notifier fires again while more
    // wait, and a process that keeps writing into a watched folder cannot
    // hold this thread in here for as long as it writes.
    ssize_t size;
    do {
        size = ::read(fd, buffer, sizeof(buffer));
    } while (size < 0 && errno == EINTR);
    if (size > 0) {
        for (ssize_t offset = 0; offset + ssize_t(sizeof(struct inotify_event)) <= size;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            const ssize_t next = offset + ssize_t(sizeof(struct inotify_event)) + ssize_t(event->len);
            if (next > size) {
                break;
            }
            // The length includes padding zeros, and QByteArray stops at the first of them. No
            // length means no name, which handleEvent() tells apart.
            const QString name = event->len ? QFile::decodeName(QByteArray(event->name)) : QString();
            handleEvent(event->wd, event->mask, name);
            offset = next;
        }
    }
    // flushReports() locks the mutex again, so holding it here would block this thread for good.
    locker.unlock();
    flushReports();
}

void ZDirWatchPrivate::flushReports()
{
    QVector<Report> reports;
    {
        QMutexLocker locker(&mutex);
        // The queue is taken as a whole under the lock and emitted without it, so that connected
        // slots may call addDir() or removeDir() on this watcher. What they cause to be queued
        // waits for a later flush.
        reports.swap(pending);
    }
    for (const Report &r : qAsConst(reports)) {
        switch (r.kind) {
        case Report::Dirty:
            Q_EMIT q->dirty(r.path);
            break;
        case Report::Created:
            Q_EMIT q->created(r.path);
            break;
        case Report::Deleted:
            Q_EMIT q->deleted(r.path);
            break;
        }
    }
}

namespace
{
struct GlobalWatch {
    GlobalWatch()
    {
        // Reports are delivered by the event loop of the thread the
        // watcher lives on; the main thread's outlives everyone else's.
        QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() != QThread::currentThread()) {
            watch.moveToThread(app->thread());
        }
    }
    ZDirWatch watch;
};
Q_GLOBAL_STATIC(GlobalWatch, s_globalWatch)
}

ZDirWatch::ZDirWatch(QObject *parent)
    : QObject(parent)
    , d(new ZDirWatchPrivate(this))
{
}

ZDirWatch::~ZDirWatch() = default;

ZDirWatch *ZDirWatch::self()
{
    GlobalWatch *global = s_globalWatch();
    // Null once the global object has been destroyed at program end, so late callers must check.
    return global ? &global->watch : nullptr;
}

bool ZDirWatch::exists()
{
    // Asks without creating the watcher, unlike self().
    return s_globalWatch.exists() && !s_globalWatch.isDestroyed();
}

bool ZDirWatch::isValid() const
{
    return d->fd >= 0;
}

void ZDirWatch::addDir(const QString &path, WatchModes watchModes)
{
    const QString clean = normalized(path);
    if (clean.isEmpty()) {
        return;
    }
    QMutexLocker locker(&d->mutex);
    d->add(clean, true, watchModes, true);
}

void ZDirWatch::addFile(const QString &file)
{
    const QString clean = normalized(file);
    if (clean.isEmpty()) {
        return;
    }
    QMutexLocker locker(&d->mutex);
    d->add(clean, false, WatchDirOnly, true);
}

void ZDirWatch::removeDir(const QString &path)
{
    const QString clean = normalized(path);
    QMutexLocker locker(&d->mutex);
    d->release(clean, true);
}

void ZDirWatch::removeFile(const QString &file)
{
    // Entries are found by path alone, so files and folders are released in the same way.
    removeDir(file);
}

bool ZDirWatch::contains(const QString &path) const
{
    const QString clean = normalized(path);
    QMutexLocker locker(&d->mutex);
    // Also true for subfolders that were taken in through WatchSubDirs.
    return d->entries.find(clean) != d->entries.end();
}

bool ZDirWatch::stopDirScan(const QString &path)
{
    const QString clean = normalized(path);
    QMutexLocker locker(&d->mutex);
    auto it = d->entries.find(clean);
    if (it == d->entries.end()) {
        return false;
    }
    Entry &entry = it->second;
    // A second stop must not overwrite the state remembered by the first, or changes in between
    // would be lost.
    if (!entry.stopped) {
        entry.stopped = true;
        entry.missed = false;
        entry.existedWhenStopped = entry.exists;
    }
    return true;
}

bool ZDirWatch::restartDirScan(const QString &path)
{
    const QString clean = normalized(path);
    QMutexLocker locker(&d->mutex);
    auto it = d->entries.find(clean);
    if (it == d->entries.end()) {
        return false;
    }
    Entry &entry = it->second;
    if (!entry.stopped) {
        return true;
    }
    // Cleared before report() is called, which would otherwise hold this report back too.
    entry.stopped = false;
    // What changed meanwhile comes as one report, so that whoever shows
    // the folder reads it again instead of keeping what went or changed.
    bool held = true;
    // Compares the two ends only: deleted and created again gives one dirty(), deleted gives
    // deleted(), and created and deleted again gives nothing.
    if (entry.exists != entry.existedWhenStopped) {
        d->report(entry.exists ? Report::Created : Report::Deleted, clean, entry);
    } else if (entry.missed && entry.exists) {
        d->report(Report::Dirty, clean, entry);
    } else {
        held = false;
    }
    entry.missed = false;
    locker.unlock();
    if (held) {
        // Queued, so the signal comes from the event loop of the watcher's thread and not from
        // inside this call, which may run on another thread.
        QMetaObject::invokeMethod(this, [this] { d->flushReports(); }, Qt::QueuedConnection);
    }
    return true;
}
