#ifndef ZFILEITEMLIST_H
#define ZFILEITEMLIST_H

#include "veskcore_export.h"
#include "zfileitem.h"

#include <QList>
#include <QUrl>

#include <initializer_list>

/** A list of file items, with lookups by name and URL. */
class VESKCORE_EXPORT ZFileItemList : public QList<ZFileItem>
{
public:
    ZFileItemList();
    ZFileItemList(const QList<ZFileItem> &items);
    ZFileItemList(std::initializer_list<ZFileItem> items);

    /** The first item of that name, or the null item. */
    ZFileItem findByName(const QString &fileName) const;
    /** The first item of that URL, or the null item. */
    ZFileItem findByUrl(const QUrl &url) const;
    /** The url() of every item, in order. */
    QList<QUrl> urlList() const;
    /** The targetUrl() of every item, in order. */
    QList<QUrl> targetUrlList() const;
};

Q_DECLARE_METATYPE(ZFileItemList)

#endif
