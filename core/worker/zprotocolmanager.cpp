/*
 * Answers capability questions about a URL by finding the record of the protocol that will serve
 * it and reading one flag or field. findRecord() does the lookup and consults workerProtocol()
 * when the scheme's record has a non-empty proxiedBy; hasFlag() and the queries for types, lists
 * and names build on it. A null record becomes the default that the query supplies, so an invalid
 * URL still gets an answer.
 */
#include "zprotocolmanager.h"

#include "zprotocolinfo_p.h"
#include "zprotocolinfofactory_p.h"

#include <QUrl>

namespace
{
// The record that answers capability questions about a URL: that of the
// protocol whose worker will serve it. Null for an invalid URL or an
// unknown protocol.
ZProtocolInfoFactory::Record findRecord(const QUrl &url)
{
    ZProtocolInfoFactory *factory = ZProtocolInfoFactory::self();
    if (!url.isValid() || !factory) {
        return {};
    }
    ZProtocolInfoFactory::Record record = factory->findProtocol(url.scheme());
    // A protocol without proxiedBy is served under its own scheme, so the proxy choice is skipped
    // for it.
    if (record && !record->proxiedBy.isEmpty()) {
        QStringList proxies;
        const QString protocol = ZProtocolManager::workerProtocol(url, proxies);
        // A second lookup is needed only for a different protocol. If that one is unknown, the
        // record becomes null and the query gives its default, not the answer of the URL's own
        // scheme.
        if (protocol != url.scheme()) {
            record = factory->findProtocol(protocol);
        }
    }
    return record;
}

bool hasFlag(const QUrl &url, ZProtocolInfoPrivate::Flag flag, bool defaultValue)
{
    const auto record = findRecord(url);
    // The default counts only when there is no record; an existing record's answer is taken as it
    // is, even where it differs from the default.
    return record ? record->has(flag) : defaultValue;
}
}

QString ZProtocolManager::workerProtocol(const QUrl &url, QStringList &proxies)
{
    // TODO: proxy selection. Until the proxy settings are read, every URL
    // goes without a proxy, which is what the default settings give.
    proxies.clear();
    return url.scheme();
}

QString ZProtocolManager::slaveProtocol(const QUrl &url, QStringList &proxies)
{
    return workerProtocol(url, proxies);
}

QString ZProtocolManager::workerProtocol(const QUrl &url, QString &proxy)
{
    // Passing a QStringList selects the list overload, so this call does not recurse.
    QStringList proxies;
    const QString protocol = workerProtocol(url, proxies);
    // Calling first() on an empty list is not allowed. Since proxy is then not written, the caller
    // must give it a meaningful value beforehand.
    if (!proxies.isEmpty()) {
        proxy = proxies.first();
    }
    return protocol;
}

ZProtocolInfo::Type ZProtocolManager::inputType(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->inputType : ZProtocolInfo::TypeNone;
}

ZProtocolInfo::Type ZProtocolManager::outputType(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->outputType : ZProtocolInfo::TypeNone;
}

bool ZProtocolManager::isSourceProtocol(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Source, false);
}

bool ZProtocolManager::supportsListing(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Listing, false);
}

QStringList ZProtocolManager::listing(const QUrl &url)
{
    const auto record = findRecord(url);
    // An empty list therefore does not tell an unknown protocol from a known one that lists
    // nothing.
    return record ? record->listing : QStringList();
}

bool ZProtocolManager::supportsReading(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Reading, false);
}

bool ZProtocolManager::supportsWriting(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Writing, false);
}

bool ZProtocolManager::supportsMakeDir(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::MakeDir, false);
}

bool ZProtocolManager::supportsDeleting(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Deleting, false);
}

bool ZProtocolManager::supportsLinking(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Linking, false);
}

bool ZProtocolManager::supportsMoving(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Moving, false);
}

bool ZProtocolManager::supportsOpening(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Opening, false);
}

bool ZProtocolManager::supportsTruncating(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::Truncating, false);
}

bool ZProtocolManager::canCopyFromFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::CopyFromFile, false);
}

bool ZProtocolManager::canCopyToFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::CopyToFile, false);
}

bool ZProtocolManager::canRenameFromFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::RenameFromFile, false);
}

bool ZProtocolManager::canRenameToFile(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::RenameToFile, false);
}

bool ZProtocolManager::canDeleteRecursive(const QUrl &url)
{
    return hasFlag(url, ZProtocolInfoPrivate::DeleteRecursive, false);
}

bool ZProtocolManager::supportsPermissions(const QUrl &url)
{
    // The one flag query that defaults to true: a URL without a record is assumed to have
    // permissions.
    return hasFlag(url, ZProtocolInfoPrivate::Permissions, true);
}

ZProtocolInfo::CopyNameSource ZProtocolManager::fileNameUsedForCopying(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->fileNameUsedForCopying : ZProtocolInfo::SourceUrl;
}

QString ZProtocolManager::defaultMimetype(const QUrl &url)
{
    const auto record = findRecord(url);
    return record ? record->defaultMimetype : QString();
}
