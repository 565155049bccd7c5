/*
 * Checks, by comparing text alone, that paths and URLs stay below a given folder; isInside() cuts
 * the folder's path off and leaves the rest to isRelativePath().
 */
#include "listedurls_p.h"

#include <QStringList>
#include <QVector>

namespace Vesk
{
bool ListedUrls::isRelativePath(const QString &path, int components)
{
    if (path.isEmpty()) {
        return false;
    }
    // Empty parts are kept, so "/a", "a//b" and "a/" all fail the loop below.
    const QVector<QStringRef> parts = path.splitRef(QLatin1Char('/'));
    if (components > 0 && parts.size() != components) {
        return false;
    }
    for (const QStringRef &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

QString ListedUrls::withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

bool ListedUrls::isInside(const QUrl &url, const QUrl &folder)
{
    if (!url.isValid() || url.scheme() != folder.scheme() || url.host().compare(folder.host(), Qt::CaseInsensitive) != 0 || url.port() != folder.port()) {
        return false;
    }
    // Decoding first exposes an encoded "..". The added slash keeps "/data/ab" from passing as
    // inside "/data/a", and turns the root folder into "/".
    const QString base = withoutTrailingSlashes(folder.path(QUrl::FullyDecoded)) + QLatin1Char('/');
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(base)) {
        return false;
    }
    QString relative = path.mid(base.size());
    // Only one slash is forgiven: "a/" passes, "a//" does not.
    if (relative.endsWith(QLatin1Char('/'))) {
        relative.chop(1);
    }
    return isRelativePath(relative);
}
}
