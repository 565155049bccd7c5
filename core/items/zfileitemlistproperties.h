#ifndef ZFILEITEMLISTPROPERTIES_H
#define ZFILEITEMLISTPROPERTIES_H

#include "veskcore_export.h"
#include "zfileitem.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QUrl>

class ZFileItemListPropertiesPrivate;

/**
 * What can be done with a selection of file items: whether they are all
 * folders or all files, whether their protocols allow reading, deleting,
 * writing and moving, whether they are all local, and their common MIME
 * type. The capabilities are worked out once, when the items are set; the
 * MIME type and group on first request. Copies share one record.
 */
class VESKCORE_EXPORT ZFileItemListProperties
{
public:
    /** No items: isLocal() is true, everything else false. */
    ZFileItemListProperties();
    explicit ZFileItemListProperties(const ZFileItemList &items);
    ZFileItemListProperties(const ZFileItemListProperties &other);
    ZFileItemListProperties &operator=(const ZFileItemListProperties &other);
    virtual ~ZFileItemListProperties();

    void setItems(const ZFileItemList &items);

    bool supportsReading() const;
    /** The protocols allow deleting and, for local items, the parent folders are writable. */
    bool supportsDeleting() const;
    /** The protocols allow writing and every item is writable. */
    bool supportsWriting() const;
    /** Moving is allowed, and so is deleting the sources. */
    bool supportsMoving() const;
    /** Every item's most local URL is a local file. */
    bool isLocal() const;
    bool isDirectory() const;
    bool isFile() const;

    ZFileItemList items() const;
    /** The targetUrl() of every item. */
    QList<QUrl> urlList() const;

    /** The MIME type of all items, or empty when they differ. */
    QString mimeType() const;
    /** The part before "/" that all MIME types share, or empty when they differ. */
    QString mimeGroup() const;

private:
    QExplicitlySharedDataPointer<ZFileItemListPropertiesPrivate> d;
};

#endif
