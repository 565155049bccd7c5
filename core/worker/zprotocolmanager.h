#ifndef ZPROTOCOLMANAGER_H
#define ZPROTOCOLMANAGER_H

#include "veskcore_export.h"
#include "zprotocolinfo.h"

#include <QString>
#include <QStringList>

class QUrl;

/**
 * Settings and capabilities of protocols, asked for by URL.
 *
 * The capability queries answer from the description of the protocol whose
 * worker serves the URL: usually the URL's scheme, but for a protocol that
 * is reached through a proxy, the protocol that workerProtocol() chooses.
 * An invalid URL, or one whose protocol no worker describes, gets the
 * defaults: TypeNone, false, an empty list or text, SourceUrl, and true for
 * supportsPermissions().
 *
 * All operations may be called from any thread.
 */
class VESKCORE_EXPORT ZProtocolManager
{
public:
    /**
     * The protocol whose worker is to serve @p url, filling @p proxies with
     * the proxy URLs to use, in order of preference (empty when none
     * applies; may hold "DIRECT").
     */
    static QString workerProtocol(const QUrl &url, QStringList &proxies);
    static QString slaveProtocol(const QUrl &url, QStringList &proxies);
    /** Like the list form; @p proxy gets the first proxy and is left alone when there is none. */
    static QString workerProtocol(const QUrl &url, QString &proxy);

    static ZProtocolInfo::Type inputType(const QUrl &url);
    static ZProtocolInfo::Type outputType(const QUrl &url);

    /** Whether the protocol delivers data itself, rather than filtering another protocol's. */
    static bool isSourceProtocol(const QUrl &url);
    static bool supportsListing(const QUrl &url);
    /** The listing description, empty when the protocol cannot list. */
    static QStringList listing(const QUrl &url);
    static bool supportsReading(const QUrl &url);
    static bool supportsWriting(const QUrl &url);
    static bool supportsMakeDir(const QUrl &url);
    static bool supportsDeleting(const QUrl &url);
    static bool supportsLinking(const QUrl &url);
    static bool supportsMoving(const QUrl &url);
    static bool supportsOpening(const QUrl &url);
    static bool supportsTruncating(const QUrl &url);
    /** Whether the worker copies from a local file itself. */
    static bool canCopyFromFile(const QUrl &url);
    /** Whether the worker copies to a local file itself. */
    static bool canCopyToFile(const QUrl &url);
    static bool canRenameFromFile(const QUrl &url);
    static bool canRenameToFile(const QUrl &url);
    /** Whether the worker deletes a folder with its contents in one step. */
    static bool canDeleteRecursive(const QUrl &url);
    /** True unless the protocol declares that it has no permissions. */
    static bool supportsPermissions(const QUrl &url);
    static ZProtocolInfo::CopyNameSource fileNameUsedForCopying(const QUrl &url);
    static QString defaultMimetype(const QUrl &url);

private:
    ZProtocolManager() = delete;
};

#endif
