#ifndef ZDIRWATCH_H
#define ZDIRWATCH_H

#include "brix5coreaddons_export.h"

#include <QFlags>
#include <QObject>
#include <QScopedPointer>
#include <QString>

class ZDirWatchPrivate;

/**
 * Watches local files and folders and reports their changes as they
 * happen, through the kernel's change notifications (never by polling).
 *
 * A watched folder reports dirty(folder) when entries appear in it, vanish
 * or are renamed, and when the folder's own attributes change; with
 * WatchFiles also dirty(folder) and dirty(entry) when an entry's contents
 * or attributes change, and created(entry) / deleted(entry) for entries that
 * come and go; with WatchFileContents dirty(entry) alone for such changes; with WatchSubDirs every folder below it is watched the same
 * way, including folders created later. A watched file reports dirty(file)
 * when it is written, its attributes change or it is replaced (an editor
 * renaming a new copy over it). Either kind reports deleted(path) when it
 * disappears and created(path) when it appears again; a path that does not
 * exist yet may be watched and reports created(path) once it does.
 *
 * Paths are reported as they were given (made absolute and cleaned: no
 * trailing "/"), or below them. Every add must be matched by one remove:
 * the path is watched while at least one add is outstanding, with all the
 * modes any of them asked for.
 *
 * The methods may be called from any thread. Signals are emitted on the
 * thread the watcher lives on; self() lives on the application's main
 * thread. Changes that arrive together are reported together, in order,
 * with repeated reports of the same path folded into one.
 */
class BRIX5COREADDONS_EXPORT ZDirWatch : public QObject
{
    Q_OBJECT
public:
    enum WatchMode {
        /** The folder and its list of entries. */
        WatchDirOnly = 0,
        /** Also changes of the entries themselves. */
        WatchFiles = 0x01,
        /** Also every folder below, recursively. */
        WatchSubDirs = 0x02,
        /**
         * Also dirty(entry), and only that, when a direct entry's contents or
         * attributes change: enough for a view to refresh that one item
         * (a download growing in place) without listing the folder again.
         */
        WatchFileContents = 0x04,
    };
    Q_DECLARE_FLAGS(WatchModes, WatchMode)
    Q_FLAG(WatchModes)

    /** A watcher of its own; most code shares self(). */
    explicit ZDirWatch(QObject *parent = nullptr);
    ~ZDirWatch() override;

    /** The process-wide watcher, created on first use. */
    static ZDirWatch *self();
    /** Whether self() has been created and not yet destroyed, without creating it. */
    static bool exists();

    /**
     * False when the kernel refused a notification queue (for example at
     * its limit of queues); such a watcher accepts paths and reports nothing.
     */
    bool isValid() const;

    void addDir(const QString &path, WatchModes watchModes = WatchDirOnly);
    void addFile(const QString &file);
    /** Drops one add of @p path; unknown paths are ignored. */
    void removeDir(const QString &path);
    void removeFile(const QString &file);

    /** Whether @p path is watched, directly or below a WatchSubDirs folder. */
    bool contains(const QString &path) const;

    /**
     * Keeps watching @p path but reports nothing about it until
     * restartDirScan(), which reports once what changed in between: dirty()
     * for changes, created() or deleted() when the path itself came or
     * went. False when @p path is not watched.
     */
    bool stopDirScan(const QString &path);
    /** Resumes the reports of @p path. False when it is not watched. */
    bool restartDirScan(const QString &path);

Q_SIGNALS:
    void dirty(const QString &path);
    void created(const QString &path);
    void deleted(const QString &path);

private:
    friend class ZDirWatchPrivate;
    QScopedPointer<ZDirWatchPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZDirWatch::WatchModes)

#endif
