#include "trashpath.h"

#include "localpath.h"

#include <QStringList>
#include <QUrl>

TrashPath TrashPath::fromUrl(const QUrl &url)
{
    TrashPath result;
    if (!url.isValid() || url.scheme() != QLatin1String("trash") || !url.host().isEmpty() || url.port() != -1 || !url.userInfo().isEmpty()) {
        return result;
    }
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (encoded.isEmpty() || encoded == QLatin1String("/")) {
        result.m_valid = true;
        return result;
    }
    // Decoded as the file worker decodes the paths of its URLs, so that a
    // name of bytes that are no text reaches the same file.
    QUrl local;
    local.setScheme(QStringLiteral("file"));
    local.setPath(encoded, QUrl::TolerantMode);
    QString path = LocalPath::pathOf(local);
    if (path.isNull()) {
        return result;
    }
    // Folders are often named with a slash at the end.
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QStringList components = path.mid(1).split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")) {
            return result;
        }
    }
    result.m_item = components.first();
    result.m_inner = components.mid(1).join(QLatin1Char('/'));
    result.m_valid = true;
    return result;
}

QString TrashPath::fileName() const
{
    if (m_inner.isEmpty()) {
        return m_item;
    }
    return m_inner.mid(m_inner.lastIndexOf(QLatin1Char('/')) + 1);
}
