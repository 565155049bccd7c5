/*
 * Sums up a selection of file items in a few yes-or-no answers and a common MIME type. Setting the
 * items computes the flags in one pass, and their getters only read them. The type and group are
 * filled in on demand by const calls that write to mutable fields. All of it sits in a record
 * shared by copies of the outer object, so a type worked out through one copy serves the others,
 * while setting new items first separates the record.
 */
#include "zfileitemlistproperties.h"

#include "zprotocolmanager.h"

#include <QFileInfo>
#include <QSharedData>

class ZFileItemListPropertiesPrivate : public QSharedData
{
public:
    void setItems(const ZFileItemList &list);
    void determineMimeTypeAndGroup() const;

    ZFileItemList items;
    mutable QString mimeType;
    mutable QString mimeGroup;
    bool isDirectory : 1;
    bool isFile : 1;
    bool supportsReading : 1;
    bool supportsDeleting : 1;
    bool supportsWriting : 1;
    bool supportsMoving : 1;
    bool isLocal : 1;

    ZFileItemListPropertiesPrivate()
        : isDirectory(false)
        , isFile(false)
        , supportsReading(false)
        , supportsDeleting(false)
        , supportsWriting(false)
        , supportsMoving(false)
        , isLocal(true)
    {
    }
};

// The flags start true for a non-empty list, and an item can only turn them off; a capability
// already off is not looked up again. With no items the loop does nothing and the start values are
// the result: false, except for isLocal.
void ZFileItemListPropertiesPrivate::setItems(const ZFileItemList &list)
{
    items = list;
    const bool any = !items.isEmpty();
    isDirectory = any;
    isFile = any;
    supportsReading = any;
    supportsDeleting = any;
    supportsWriting = any;
    supportsMoving = any;
    isLocal = true;
    // Without this, a type kept from the previous items would pass for the answer, since the
    // getters compute only when it is empty.
    mimeType.clear();
    mimeGroup.clear();

    // One stat per parent folder: a selection usually shares one.
    QFileInfo parentInfo;
    QString parentPath;
    for (const ZFileItem &item : qAsConst(items)) {
        const QUrl url = item.url();
        const ZFileItem::MostLocalUrlResult mostLocal = item.isMostLocalUrl();
        isLocal = isLocal && mostLocal.local;

        if (supportsReading) {
            supportsReading = ZProtocolManager::supportsReading(url);
        }
        if (supportsDeleting) {
            supportsDeleting = ZProtocolManager::supportsDeleting(url);
        }
        if (supportsWriting) {
            supportsWriting = ZProtocolManager::supportsWriting(url) && item.isWritable();
        }
        if (supportsMoving) {
            supportsMoving = ZProtocolManager::supportsMoving(url);
        }

        if (isLocal && (supportsDeleting || supportsMoving)) {
            const QString folder = mostLocal.url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile();
            // Only the folder last examined is remembered: /home/a/x and /home/a/y both give
            // /home/a and share one QFileInfo setup, while a list that alternates between two
            // folders sets it anew each time.
            if (folder != parentPath) {
                parentPath = folder;
                parentInfo.setFile(folder);
            }
            // Removing or renaming an entry changes the folder that holds it, so the folder's
            // permission counts here, not the item's.
            if (!parentInfo.isWritable()) {
                supportsDeleting = false;
                supportsMoving = false;
            }
        }

        if (isDirectory) {
            isDirectory = item.isDir();
        }
        if (isFile) {
            isFile = item.isFile();
        }
    }
}

void ZFileItemListPropertiesPrivate::determineMimeTypeAndGroup() const
{
    if (items.isEmpty()) {
        return;
    }
    mimeType = items.first().mimetype();
    mimeGroup = mimeType.section(QLatin1Char('/'), 0, 0);
    for (const ZFileItem &item : items) {
        const QString type = item.mimetype();
        // For text/plain, text/html and image/png, the second item empties the type but leaves the
        // group at text, and the third then empties the group. Once emptied, the type differs from
        // every later non-empty one, so the group is still compared.
        if (mimeType != type) {
            mimeType.clear();
            if (mimeGroup != type.section(QLatin1Char('/'), 0, 0)) {
                mimeGroup.clear();
            }
        }
    }
}

ZFileItemListProperties::ZFileItemListProperties()
    : d(new ZFileItemListPropertiesPrivate)
{
}

ZFileItemListProperties::ZFileItemListProperties(const ZFileItemList &items)
    : d(new ZFileItemListPropertiesPrivate)
{
    setItems(items);
}

ZFileItemListProperties::ZFileItemListProperties(const ZFileItemListProperties &other) = default;
ZFileItemListProperties &ZFileItemListProperties::operator=(const ZFileItemListProperties &other) = default;
ZFileItemListProperties::~ZFileItemListProperties() = default;

void ZFileItemListProperties::setItems(const ZFileItemList &items)
{
    // The explicitly shared pointer does not detach by itself; without this call the new items
    // would show up in all copies too.
    d.detach();
    d->setItems(items);
}

bool ZFileItemListProperties::supportsReading() const
{
    return d->supportsReading;
}

bool ZFileItemListProperties::supportsDeleting() const
{
    return d->supportsDeleting;
}

bool ZFileItemListProperties::supportsWriting() const
{
    return d->supportsWriting;
}

bool ZFileItemListProperties::supportsMoving() const
{
    return d->supportsMoving && d->supportsDeleting;
}

bool ZFileItemListProperties::isLocal() const
{
    return d->isLocal;
}

bool ZFileItemListProperties::isDirectory() const
{
    return d->isDirectory;
}

bool ZFileItemListProperties::isFile() const
{
    return d->isFile;
}

ZFileItemList ZFileItemListProperties::items() const
{
    return d->items;
}

QList<QUrl> ZFileItemListProperties::urlList() const
{
    return d->items.targetUrlList();
}

QString ZFileItemListProperties::mimeType() const
{
    if (d->mimeType.isEmpty()) {
        d->determineMimeTypeAndGroup();
    }
    return d->mimeType;
}

QString ZFileItemListProperties::mimeGroup() const
{
    if (d->mimeType.isEmpty()) {
        d->determineMimeTypeAndGroup();
    }
    return d->mimeGroup;
}
