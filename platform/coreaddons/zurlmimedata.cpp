/*
 * Writes URL lists to MIME data and reads them back, under the standard type and a second one for
 * the most local form. setUrls() adds the second list only when it says something new, and
 * urlsFromMimeData() falls back to the standard list when the second yields no URL.
 */
#include "zurlmimedata.h"

#include <QMimeData>

namespace
{
QString uriListType()
{
    return QStringLiteral("text/uri-list");
}

QString mostLocalType()
{
    return QStringLiteral("application/x-brix5-mostlocal-urilist");
}

QByteArray encodeUriList(const QList<QUrl> &urls)
{
    QByteArray list;
    for (const QUrl &url : urls) {
        // The encoded form holds no raw line breaks, so a URL cannot run into the next line.
        list += url.toEncoded();
        list += "\r\n";
    }
    return list;
}

// RFC 2483: CRLF-separated, "#" starts a comment line. Bare LF is taken
// too, since many writers use it.
QList<QUrl> decodeUriList(const QByteArray &data)
{
    QList<QUrl> urls;
    const QList<QByteArray> lines = data.split('\n');
    for (QByteArray line : lines) {
        // Removes the CR that splitting at LF leaves behind. The empty piece after the final line
        // break is skipped below.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isValid()) {
            urls.append(url);
        }
    }
    return urls;
}
}

void ZUrlMimeData::setUrls(const QList<QUrl> &urls, const QList<QUrl> &mostLocalUrls, QMimeData *mimeData)
{
    if (!mimeData) {
        return;
    }
    mimeData->setUrls(urls);
    if (!mostLocalUrls.isEmpty() && mostLocalUrls != urls) {
        mimeData->setData(mostLocalType(), encodeUriList(mostLocalUrls));
    } else {
        // Clears a list left from an earlier call, which would no longer match the new URLs.
        mimeData->removeFormat(mostLocalType());
    }
}

QStringList ZUrlMimeData::mimeDataTypes()
{
    return {mostLocalType(), uriListType()};
}

QList<QUrl> ZUrlMimeData::urlsFromMimeData(const QMimeData *mimeData, DecodeOptions options)
{
    if (!mimeData) {
        return QList<QUrl>();
    }
    if (options & PreferMostLocalUrls) {
        const QList<QUrl> local = decodeUriList(mimeData->data(mostLocalType()));
        if (!local.isEmpty()) {
            return local;
        }
    }
    return decodeUriList(mimeData->data(uriListType()));
}
