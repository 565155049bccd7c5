#ifndef ZRECENTDOCUMENT_H
#define ZRECENTDOCUMENT_H

#include "veskcore_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

/**
 * The documents the user opened, and with which application.
 *
 * Two stores are kept side by side: the bookmark file "recently-used.xbel"
 * in the generic data folder, which other desktop programs read and write
 * too (guarded by "recently-used.xbel.lock" and replaced atomically), and
 * one link file per document in its folder "RecentDocuments", bounded by
 * the group "RecentDocuments" of the application's configuration
 * ("UseRecent", "MaxEntries", "IgnoreHidden"; they govern the links only).
 *
 * Files below QDir::tempPath() are never recorded. Passwords of URLs are
 * written to neither store.
 */
class VESKCORE_EXPORT ZRecentDocument
{
public:
    // Any other value is written as Development.
    enum RecentDocumentGroup : int {
        Development = 0,
        Office,
        Database,
        Email,
        Presentation,
        Spreadsheet,
        WordProcessor,
        Graphics,
        TextEditor,
        Viewer,
        Archive,
        Multimedia,
        Audio,
        Video,
        Photo,
        Application,
    };
    typedef QList<RecentDocumentGroup> RecentDocumentGroups;

    /** The folder of the link files, with a trailing "/". */
    static QString recentDocumentDirectory();
    /**
     * The link files, newest first. Links to local files that no longer
     * exist are deleted on the way; the folder is created when missing.
     */
    static QStringList recentDocuments();
    /** Every recorded document once, from both stores, oldest first. */
    static QList<QUrl> recentUrls();

    /**
     * Records @p url as opened by this application: its "desktopFileName"
     * property, else its name.
     */
    static void add(const QUrl &url);
    static void add(const QUrl &url, const RecentDocumentGroups &groups);
    /** Records @p url as opened by the application @p desktopEntryName. */
    static void add(const QUrl &url, const QString &desktopEntryName);
    /**
     * The main form: with no @p groups, images, videos and sounds get the
     * group of their kind. Never fails towards the caller; problems are
     * logged.
     */
    static void add(const QUrl &url, const QString &desktopEntryName, const RecentDocumentGroups &groups);

    /** Deletes every link file and the bookmark file. */
    static void clear();

    /** "MaxEntries": how many link files are kept (10 by default). */
    static int maximumItems();

private:
    ZRecentDocument() = delete;
};

#endif
