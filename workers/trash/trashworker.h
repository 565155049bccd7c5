#ifndef VESK_TRASH_TRASHWORKER_H
#define VESK_TRASH_TRASHWORKER_H

#include "fileworker.h"

#include <QString>

class TrashInfo;
class TrashPath;

/**
 * The worker of the "trash" protocol: the user's home trash, as the XDG
 * trash layout has it. Each trashed item is "files/NAME" below the trash
 * folder, with "info/NAME.trashinfo" telling where it came from and when;
 * "trash:/NAME" names it.
 *
 * Items are local files, so reading, listing and removing them are the
 * file worker's own operations on the item's path; what this worker adds
 * is the naming, the info files, moving items in and out (a rename where
 * both ends share a file system, else the file worker's copy and then the
 * removal of the source), emptying, restoring, and the "trashrc" status.
 */
class TrashWorker : public FileWorker
{
public:
    TrashWorker(const QByteArray &poolSocket, const QByteArray &appSocket);
    ~TrashWorker() override;

    Vesk::WorkerResult stat(const QUrl &url) override;
    Vesk::WorkerResult listDir(const QUrl &url) override;
    Vesk::WorkerResult mimetype(const QUrl &url) override;
    Vesk::WorkerResult get(const QUrl &url) override;
    Vesk::WorkerResult del(const QUrl &url, bool isFile) override;
    Vesk::WorkerResult rename(const QUrl &src, const QUrl &dest, Vesk::JobFlags flags) override;
    Vesk::WorkerResult special(const QByteArray &data) override;

    // Nothing is written into the trash but whole items moved there.
    Vesk::WorkerResult put(const QUrl &url, int permissions, Vesk::JobFlags flags) override;
    Vesk::WorkerResult copy(const QUrl &src, const QUrl &dest, int permissions, Vesk::JobFlags flags) override;
    Vesk::WorkerResult mkdir(const QUrl &url, int permissions) override;
    Vesk::WorkerResult symlink(const QString &target, const QUrl &dest, Vesk::JobFlags flags) override;
    Vesk::WorkerResult chmod(const QUrl &url, int permissions) override;
    Vesk::WorkerResult chown(const QUrl &url, const QString &owner, const QString &group) override;
    Vesk::WorkerResult setModificationTime(const QUrl &url, const QDateTime &mtime) override;
    Vesk::WorkerResult fileSystemFreeSpace(const QUrl &url) override;
    Vesk::WorkerResult open(const QUrl &url, QIODevice::OpenMode mode) override;

private:
    // Where the trash is: read at every command, as the environment of
    // a long-lived worker is that of the application that started it.
    static QString trashFolder();
    static QString filesFolder();
    static QString infoFolder();
    static QString infoFileOf(const QString &item);
    static QString localPathOf(const TrashPath &path);
    static QUrl urlOfItem(const QString &item);

    /** Makes the trash and its two folders (mode 0700) where they are missing. */
    Vesk::WorkerResult makeTrash();
    /** The info file of @p item; an empty one when it is missing or unreadable. */
    TrashInfo readInfo(const QString &item) const;
    /** Reserves a free name for an item wanted as @p wanted by creating its info file. */
    Vesk::WorkerResult reserveName(const QString &wanted, const TrashInfo &info, QString *reserved);

    Vesk::WorkerResult trashLocalFile(const QUrl &src, const QUrl &dest);
    Vesk::WorkerResult moveOut(const TrashPath &path, const QString &destPath, bool overwrite);
    Vesk::WorkerResult restore(const QUrl &url);
    Vesk::WorkerResult emptyTrash();

    /**
     * Moves @p from to @p to, which must not exist unless @p overwrite
     * (and then only a file is replaced): a rename, or across file systems
     * a copy and the removal of the source. A failed copy is removed and
     * leaves the source as it was.
     */
    Vesk::WorkerResult moveLocal(const QString &from, const QString &to, bool overwrite);
    /** Copies the tree at @p from to @p to, which must not exist; @p made tells whether @p to was created. */
    Vesk::WorkerResult copyTree(const QString &from, const QString &to, bool *made);
    /** Removes whatever is at @p path, a folder with all it holds. */
    Vesk::WorkerResult removeTree(const QString &path);

    void addInfoFields(Vesk::UDSEntry &entry, const QString &item);

    /** Writes whether the trash is empty to "trashrc", for those who show its state. */
    void updateStatus();
};

#endif
