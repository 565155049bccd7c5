#ifndef VESK_COPYJOB_P_H
#define VESK_COPYJOB_P_H

#include "copyjob.h"
#include "job_p.h"
#include "jobuidelegateextension.h"
#include "udsentry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include <functional>

class QTimer;

namespace Vesk
{
class AskUserActionInterface;
class FileCopyJob;
class ListJob;
class StatJob;

enum CopyJobPhase {
    NotStarted = 0,
    Stating = 1,
    DirectRenaming = 2,
    Listing = 3,
    CreatingFolders = 4,
    ResolvingFolderConflict = 5,
    CopyingItems = 6,
    ResolvingFileConflict = 7,
    RemovingSourceFolders = 8,
    SettingFolderTimes = 9,
};

enum DestinationState {
    DestinationUnchecked = 0,
    DestinationIsFolder = 1,
    DestinationIsFile = 2,
    DestinationMissing = 3,
};

class VESKCORE_TESTS_EXPORT CopyJobPrivate : public JobPrivate
{
public:
    CopyJobPrivate(const QList<QUrl> &sources, const QUrl &dest, CopyJob::OperationMode mode, bool destIsTarget);

    static CopyJob *newJob(const QList<QUrl> &sources, const QUrl &dest, CopyJob::OperationMode mode, bool destIsTarget, JobFlags flags);

    // The road, one step each.
    void begin();
    void statDestination(const QUrl &url);
    void onDestinationStated(StatJob *job);
    void onFreeSpace(bool known, filesize_t available);
    void examineSource();
    void nextSource();
    void skipSource(bool isFolder);
    void onSourceStatResult(StatJob *job);
    void onSourceStated(const UDSEntry &entry, const QUrl &srcUrl);
    /**
     * Turns one entry into an item or folder to create; false when it was
     * left out (with a warning) for a name or URL that is refused.
     */
    bool addItem(const UDSEntry &entry, const QUrl &srcUrl, bool srcIsDir, const QUrl &destBase);
    void listSource(const QUrl &src);
    void addListedEntries(ListJob *job, const UDSEntryList &entries);
    void tryDirectRename(const QUrl &workerUrl);
    void onRenameResult(ZJob *job);
    void renameFallback();
    void createNextFolder();
    /**
     * Creates the first folder of dirs after the answer to a name question
     * (-1: none was asked) has been applied.
     */
    void makeFolder(int answer);
    void onFolderCreated(ZJob *job);
    void copyNextItem();
    /** Starts the first item of files after the answer (-1: none) to a FAT question of @p kind. */
    void startItem(int answer, int kind);
    void startItemSubjob(const CopyInfo &item);
    FileCopyJob *newItemCopy(const CopyInfo &item, JobFlags flags);
    void watchItemProgress(ZJob *job);
    Job *linkItem(const QUrl &uSource, const QUrl &uDest, JobFlags flags);
    void onItemDone(ZJob *job);
    void removeNextSourceFolder();
    void onSourceFolderRemoved(ZJob *job);
    void stampNextFolder();
    void report();
    void onItemProgress(filesize_t size);
    void onItemTotal(filesize_t size);
    QUrl finalUrl(const QUrl &src, const QUrl &dest) const;
    void keepAncestors(const QUrl &url, bool isFolder);

    // Conflicts and errors: each is decided by the flags, or asked of the
    // handler, or (without one) ends the job.
    void renameConflict(ZJob *job);
    void applyRenameAnswer(int answer, const QUrl &newUrl, const QUrl &dest, bool sourceIsFolder, bool destIsFolder, const QDateTime &sourceTime, const QDateTime &destTime);
    void statRenamedDestination();
    void folderConflict(ZJob *job);
    void onFolderConflictStated(StatJob *job);
    void applyFolderAnswer(int answer, const QUrl &newUrl);
    void itemConflict(ZJob *job);
    void onItemConflictStated(StatJob *job);
    void itemCopyError(ZJob *job);
    void applyItemAnswer(int answer, const QUrl &newUrl, const QDateTime &destTime);
    void badFolderName(const QString &text);
    void badItemName(const QString &text);
    void askAboutBadName(const QString &text, bool skipAll, int count, const std::function<void(int)> &apply);
    void fatSymlink(const QString &text);

    // Copies ahead: small local files behind the current item are copied
    // while it is, each by its own worker, since a file of a few KiB takes
    // less time to copy than the round trip to its worker. Their outcomes
    // are taken in the items' order, as if they had been copied one after
    // another; one that failed is copied again on the usual road, under the
    // answers given meanwhile.
    void fillAhead();
    bool mayStartAhead(const CopyInfo &item, filesize_t reserved) const;
    // Whether the item at @p index writes where an item before it writes,
    // or reads what one writes.
    bool meetsItemBefore(int index) const;
    bool holdAheadResult(ZJob *job);
    bool isAheadRunning() const;
    void takeAheadItem();
    void dropAheadItems();
    void retryItem(ZJob *job);
    bool noteItemDone(const CopyInfo &item);

    // Questions. Only one is open at a time; while it is, no subjob runs
    // and the progress timer stands still.
    void askRename(AskUserActionInterface *handler,
                   const QString &caption,
                   const QUrl &src,
                   const QUrl &dest,
                   RenameDialog_Options options,
                   filesize_t sizeSrc,
                   filesize_t sizeDest,
                   const QDateTime &ctimeSrc,
                   const QDateTime &ctimeDest,
                   const QDateTime &mtimeSrc,
                   const QDateTime &mtimeDest,
                   int goneError,
                   const QString &goneText,
                   const std::function<void(int, const QUrl &)> &apply);
    void askSkip(AskUserActionInterface *handler, SkipDialog_Options options, const QString &text, int goneError, const QString &goneText, const std::function<void(int)> &apply);
    /** Stops the progress timer and watches @p handler, whose going counts as no handler: the job fails with @p goneError. */
    void openQuestion(AskUserActionInterface *handler, int goneError, const QString &goneText);
    /** Drops every answer connection of the open question and restarts the progress timer. */
    void closeQuestion();

    // Name rules.
    QUrl suggestFreeUrl(const QUrl &url) const;
    /** Gives the first folder of dirs the destination @p newUrl, and everything below it the new prefix. */
    void renameFolderItem(const QUrl &newUrl);
    /** @p url with every refused character of its last path segment replaced by '_'. */
    static QUrl replaceBadChars(const QUrl &url);

    // The rules that decide a conflict without asking.
    bool isSkipped(const QString &path) const;
    bool mayOverwrite(const QString &path) const;
    bool mayWriteInto(const QString &path) const;
    void addSkipPrefix(const QString &path);

    /** Ends the job with @p code and @p text through emitResult(). */
    void fail(int code, const QString &text = QString());
    /** Ends the job with the error of @p job, as the base's subjob handling does. */
    void failWith(ZJob *job);
    /**
     * The job has ended (a result or a kill): nothing more runs, and the
     * folder watching it paused is resumed.
     */
    void end();
    /** Notes a local folder whose watching pauses in a move; @p now pauses it at once. */
    void pauseWatching(const QString &path, bool now);
    /**
     * The permissions to give a created item: its source's, or -1 (the
     * default) when they are unknown, not wanted, or not to be carried.
     */
    int permissionsOf(const CopyInfo &item) const;
    /** A warning that the job's user sees; false when the job was deleted by a receiver. */
    bool warn(const QString &text);
    /** The local path of an entry, when its protocol may name one. */
    QString trustedLocalPath(const UDSEntry &entry, const QUrl &url);

    bool isFreeMove(const QUrl &source) const;

    QUrl m_sharedDest;
    // The file-system type (a ZFileSystemType::Type) of the path in
    // m_sharedDestTypePath: asked once per destination, not once per item.
    QString m_sharedDestTypePath;
    int m_sharedDestType = 0;
    int sharedDestFileSystemType();
    DestinationState m_sharedDestinationState = DestinationUnchecked;
    bool m_defaultPermissions = false;
    bool m_urlsChanged = false;
    QList<CopyInfo> m_createdFolders;
    int m_nextFolderToStamp = 0;
    CopyJob::OperationMode m_operationMode;
    bool m_destIsTarget;
    DestinationState destinationState = DestinationUnchecked;
    CopyJobPhase state = NotStarted;
    filesize_t m_destFreeSpace = filesize_t(-1);
    filesize_t m_totalSize = 0;
    filesize_t m_processedBytes = 0;
    filesize_t m_currentFileBytes = 0;
    int m_directRenameCount = 0;
    int m_filesDone = 0;
    int m_foldersDone = 0;
    QList<CopyInfo> files;
    QList<CopyInfo> dirs;
    QList<QUrl> m_sourceFoldersToRemove;
    QList<QUrl> m_sources;
    int m_sourceCursor = 0;
    QList<QUrl> m_doneSources;
    bool m_sourceIsFolder = false;
    bool m_linkInProgress = false;
    bool m_singleFile = false;
    bool m_onlyRenames;
    QUrl m_dest;
    QUrl m_sourceDestBase;

    QStringList m_skippedPrefixes;
    QSet<QString> m_overwritePaths;
    bool m_autoRenameFiles = false;
    bool m_autoRenameFolders = false;
    bool m_autoSkipFiles = false;
    bool m_autoSkipFolders = false;
    bool m_overwriteAllFiles = false;
    bool m_writeIntoAllFolders = false;
    bool m_overwriteIfOlder = false;
    bool m_skipBadFolderNames = false;
    bool m_skipBadFileNames = false;
    bool m_replaceBadChars = false;
    bool m_skipFatSymlinks = false;
    int m_lastConflictError = 0;

    // Which file a path names, and since when it is as it is.
    struct FileStamp {
        static FileStamp of(const QByteArray &path);
        bool operator==(const FileStamp &other) const
        {
            return valid == other.valid && device == other.device && inode == other.inode && changed == other.changed;
        }
        bool valid = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changed = 0;
    };
    struct AheadItem {
        QPointer<ZJob> job;
        // The item it copies, as it was when started.
        QUrl source;
        QUrl dest;
        // Its outcome, once it has one.
        bool finished = false;
        int error = 0;
        MetaData metaData;
        // The file it made, as it was when done: removed again if the job
        // ends before reaching it, unless something else took its place.
        FileStamp made;
    };
    // The copies of files[1], files[2], ... in that order.
    QList<AheadItem> m_ahead;
    // The job of files.first(), and whether it was started ahead.
    QPointer<ZJob> m_itemJob;
    bool m_itemStartedAhead = false;
    // The current item's failure, kept until no copy ahead runs, since
    // what it leads to may be a question.
    QPointer<ZJob> m_failedItemJob;

    QTimer *m_progressTimer = nullptr;
    QUrl m_activeSource;
    QUrl m_activeDest;
    QStringList m_pausedWatchDirs;
    bool m_dropSourcePermissions = false;

    /** Folders whose watching this job stopped, to be restarted however it ends. */
    QStringList m_stoppedWatchDirs;
    /** Source paths whose items a move renames on the destination's file system. */
    QStringList m_freeMoveRoots;
    /** Source folders left out for a name that was refused, with everything below them. */
    QList<QUrl> m_refusedSourceFolders;
    bool m_localPathWarned = false;
    bool m_ended = false;
    /** A fresh free-space query for the first item is on its way. */
    bool m_freeSpaceRecheck = false;
    /** The folder at m_nextFolderToStamp has had its permissions set. */
    bool m_folderChmodDone = false;
    /** The handler of the open question, if one is open. */
    QPointer<AskUserActionInterface> m_questionHandler;
    QMetaObject::Connection m_handlerGoneConnection;

    Q_DECLARE_PUBLIC(CopyJob)
};
}

#endif
