#ifndef ZURLCOMPLETION_P_H
#define ZURLCOMPLETION_P_H

#include "zurlcompletion.h"

#include <udsentry.h>

#include <QPointer>
#include <QUrl>

class CompletionThread;
class DirectoryListThread;
class UserListThread;
class QThread;

namespace Vesk
{
class Job;
class ListJob;
}

/** The typed text, parsed once per completion. */
struct VESKWIDGETS_TESTS_EXPORT ZUrlCompletionTypedUrl {
    QUrl url;
    QString text;
    bool hasScheme = false;

    ZUrlCompletionTypedUrl(const QString &typed, const QUrl &baseDir);
    /** The decoded path without its file name; ends with '/' when not empty. */
    QString folderPart() const;
    /** The decoded file name (last path segment). */
    QString namePart() const;
};

class VESKWIDGETS_TESTS_EXPORT ZUrlCompletionPrivate
{
public:
    enum ListingKind {
        NoListing,
        EnvironmentListing,
        UserListing,
        ExecutableListing,
        FileListing,
        UrlListing,
    };

    explicit ZUrlCompletionPrivate(ZUrlCompletion *q);

    bool completeEnvironment(const ZUrlCompletionTypedUrl &typed, QString *match);
    bool completeUserName(const ZUrlCompletionTypedUrl &typed, QString *match);
    bool completeExecutable(const ZUrlCompletionTypedUrl &typed, QString *match);
    bool completeFile(const ZUrlCompletionTypedUrl &typed, QString *match);
    bool completeUrl(const ZUrlCompletionTypedUrl &typed, QString *match);

    bool isCachedListing(ListingKind kind, const QString &folder, const QString &filter, bool skipHidden) const;
    void rememberListing(ListingKind kind, const QString &folder, const QString &filter, bool skipHidden);

    QString listFolders(const QStringList &folders, const QString &filter, bool onlyExecutables, bool onlyFolders, bool skipHidden, bool appendSlash);
    void listByJobs(const QList<QUrl> &urls, const QString &filter, bool onlyExecutables, bool skipHidden);
    void listNextUrl();
    void addListedEntries(const Vesk::UDSEntryList &entries);
    /** Starts @p thread, waits the initial time for it and takes what it found so far. */
    QString startThread(CompletionThread *thread, quint64 serial);
    void threadFinished(quint64 serial, const QStringList &matches);
    QString finishCompletion();
    bool inAutomaticMode() const;

    static QString replaceTilde(const QString &text);
    static QString replaceVariables(const QString &text);
    static QString unescapeText(const QString &text);
    /** The path of @p url, tilde- and variable-expanded as the flags say. */
    static QString expandedPath(const ZUrlCompletionTypedUrl &typed, bool replaceHome, bool replaceEnv);
    static void sortByCollation(QStringList &matches);
    static QString appendPathToUrl(const QUrl &url, const QString &name);
    /** A listed @p name as a match after @p prefix: a URL's display string or plain text. */
    static QString buildMatch(const QString &prefix, bool buildUrls, const QString &name);
    /** ZURLCOMPLETION_WAIT, read once per process. */
    static unsigned long initialWaitMilliseconds();
    static bool listLocalByJobs();
    /** How long stop() waits for a thread before it gives it up. */
    static constexpr unsigned long StopWaitMilliseconds = 50;

    ZUrlCompletion *const q;
    QList<QUrl> urlsToList;
    bool localProtocolsOnly = false;
    bool autoCompleteUrls = true;
    bool popupAppendSlash = true;
    bool listedNoHidden = false;
    QString listedFolder;
    QString listedFilter;
    QString listedPrefix;
    ListingKind listedKind = NoListing;
    QUrl baseDir;
    ZUrlCompletion::Mode mode = ZUrlCompletion::FileCompletion;
    bool replaceEnv = true;
    bool replaceHome = true;
    bool typedIsUrl = false;
    QPointer<Vesk::ListJob> listJob;
    QString prefix;
    QString typedText;
    bool listOnlyExecutables = false;
    bool listNoHidden = false;
    QString listFilter;
    UserListThread *userListThread = nullptr;
    DirectoryListThread *directoryListThread = nullptr;
    QStringList mimeTypeFilters;

    // Every listing gets a new number; a thread's late signal counts only
    // while its number is the current one, whatever became of the thread
    // object (a new one may sit at the same address).
    quint64 listingSerial = 0;
    quint64 userListSerial = 0;
    quint64 directoryListSerial = 0;

    enum { NoSorter, PlainSorter, CollationSorter };
    int installedSorter = NoSorter;
};

#endif
