#ifndef ZSERVICEGROUP_H
#define ZSERVICEGROUP_H

#include "brix5service_export.h"
#include "zregicacheentry.h"
#include "zservice.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedDataPointer>

class ZServiceGroupPrivate;

/**
 * The application menu, built from the "Categories" of the installed
 * applications: the root ("") holds one group per main category that a
 * displayed application uses ("Development/", "Graphics/", ...) and the
 * displayed applications of no main category. An application stands in
 * the group of the first main category it lists; "Audio" and "Video"
 * count as "AudioVideo". Applications that menus do not show
 * (ZService::noDisplay()) are in no group.
 */
class BRIX5SERVICE_EXPORT ZServiceGroup : public ZRegicacheEntry
{
public:
    using Ptr = QExplicitlySharedDataPointer<ZServiceGroup>;
    using List = QList<Ptr>;

    ZServiceGroup(const ZServiceGroup &other);
    ~ZServiceGroup() override;

    /** The root group. */
    static Ptr root();
    /**
     * The group at @p relativePath ("" for the root, "Development/";
     * the trailing "/" may be left out), or null when there is none.
     */
    static Ptr group(const QString &relativePath);
    /** @p entry as a group; null when it is none. */
    static Ptr fromEntry(const ZRegicacheEntry::Ptr &entry);

    ZRegicacheType type() const override;
    bool isValid() const override;
    /** The relative path, as entryPath(). */
    QString name() const override;
    QString entryPath() const override;
    /** "Name", "Icon", "Comment", "NoDisplay" and "ChildCount". */
    QVariant property(const QString &name) const override;
    QStringList propertyNames() const override;

    /** The text to show for the group. */
    QString caption() const;
    QString icon() const;
    QString comment() const;
    bool noDisplay() const;
    /** The number of services and subgroups in the group. */
    int childCount() const;

    /**
     * The subgroups and services of the group: subgroups first, then
     * services; with @p sorted each part by caption or name, ignoring case,
     * otherwise in the registry's order.
     */
    ZRegicacheEntry::List entries(bool sorted = false) const;
    List groupEntries() const;
    ZService::List serviceEntries() const;

private:
    friend class ZServiceSnapshot;
    explicit ZServiceGroup(ZServiceGroupPrivate *dd);
    ZServiceGroup &operator=(const ZServiceGroup &) = delete;
    QSharedDataPointer<ZServiceGroupPrivate> d;
};

#endif
