/*
 * Searches a list of file items by name or URL and gathers their URLs. The searches go from the
 * front and stop at the first match, so list order decides between duplicates, and with no index
 * kept the cost grows with the list. The URL collectors keep the list's order and its duplicates.
 */
#include "zfileitemlist.h"

ZFileItemList::ZFileItemList() = default;

ZFileItemList::ZFileItemList(const QList<ZFileItem> &items)
    : QList<ZFileItem>(items)
{
}

ZFileItemList::ZFileItemList(std::initializer_list<ZFileItem> items)
    : QList<ZFileItem>(items)
{
}

ZFileItem ZFileItemList::findByName(const QString &fileName) const
{
    for (const ZFileItem &item : *this) {
        if (item.name() == fileName) {
            return item;
        }
    }
    return ZFileItem();
}

ZFileItem ZFileItemList::findByUrl(const QUrl &url) const
{
    for (const ZFileItem &item : *this) {
        if (item.url() == url) {
            return item;
        }
    }
    return ZFileItem();
}

QList<QUrl> ZFileItemList::urlList() const
{
    QList<QUrl> urls;
    urls.reserve(size());
    for (const ZFileItem &item : *this) {
        urls.append(item.url());
    }
    return urls;
}

QList<QUrl> ZFileItemList::targetUrlList() const
{
    QList<QUrl> urls;
    urls.reserve(size());
    for (const ZFileItem &item : *this) {
        urls.append(item.targetUrl());
    }
    return urls;
}
