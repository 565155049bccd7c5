/*
 * Presents one menu group as a registry entry: the service snapshot fills in its data, and the
 * code here only reads it. root() and group() ask the registry for its current snapshot, which
 * builds a new group object for each successful call, so a group held by a caller does not follow
 * later changes. property() serves by name the same values that the getters return directly.
 */
#include "zservicegroup.h"
#include "zservicegroup_p.h"
#include "zserviceregistry_p.h"

#include <algorithm>

ZServiceGroup::ZServiceGroup(ZServiceGroupPrivate *dd)
    : d(dd)
{
}

ZServiceGroup::ZServiceGroup(const ZServiceGroup &other)
    : ZRegicacheEntry(other)
    , d(other.d)
{
}

ZServiceGroup::~ZServiceGroup() = default;

ZServiceGroup::Ptr ZServiceGroup::root()
{
    return group(QString());
}

ZServiceGroup::Ptr ZServiceGroup::group(const QString &relativePath)
{
    return ZServiceRegistry::instance()->snapshot()->group(relativePath);
}

// The type test guards the static_cast, which checks nothing itself; a null entry or one of
// another type gives null. The result points at the same object as the entry, not at a copy.
ZServiceGroup::Ptr ZServiceGroup::fromEntry(const ZRegicacheEntry::Ptr &entry)
{
    if (!entry || !entry->isType(ZST_ZServiceGroup)) {
        return Ptr();
    }
    return Ptr(static_cast<ZServiceGroup *>(entry.data()));
}

ZRegicacheType ZServiceGroup::type() const
{
    return ZST_ZServiceGroup;
}

bool ZServiceGroup::isValid() const
{
    return true;
}

QString ZServiceGroup::name() const
{
    return d->relativePath;
}

QString ZServiceGroup::entryPath() const
{
    return d->relativePath;
}

// An unknown name gives an invalid QVariant. Names added here belong in propertyNames() too.
QVariant ZServiceGroup::property(const QString &name) const
{
    if (name == QLatin1String("Name")) {
        return d->caption;
    }
    if (name == QLatin1String("Icon")) {
        return d->icon;
    }
    if (name == QLatin1String("Comment")) {
        return d->comment;
    }
    if (name == QLatin1String("NoDisplay")) {
        return d->noDisplay;
    }
    if (name == QLatin1String("ChildCount")) {
        return childCount();
    }
    return QVariant();
}

QStringList ZServiceGroup::propertyNames() const
{
    return {QStringLiteral("Name"), QStringLiteral("Icon"), QStringLiteral("Comment"), QStringLiteral("NoDisplay"), QStringLiteral("ChildCount")};
}

QString ZServiceGroup::caption() const
{
    return d->caption;
}

QString ZServiceGroup::icon() const
{
    return d->icon;
}

QString ZServiceGroup::comment() const
{
    return d->comment;
}

bool ZServiceGroup::noDisplay() const
{
    return d->noDisplay;
}

int ZServiceGroup::childCount() const
{
    return d->groups.size() + d->services.size();
}

// Sorting works on local lists, which detach from the group's own, so the stored order stays as
// the registry made it. The entries themselves are shared with the group.
ZRegicacheEntry::List ZServiceGroup::entries(bool sorted) const
{
    List groups = d->groups;
    ZService::List services = d->services;
    if (sorted) {
        std::stable_sort(groups.begin(), groups.end(), [](const Ptr &a, const Ptr &b) {
            return a->caption().compare(b->caption(), Qt::CaseInsensitive) < 0;
        });
        std::stable_sort(services.begin(), services.end(), [](const ZService::Ptr &a, const ZService::Ptr &b) {
            return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
        });
    }
    ZRegicacheEntry::List list;
    list.reserve(childCount());
    for (const Ptr &group : qAsConst(groups)) {
        list.append(ZRegicacheEntry::Ptr(group.data()));
    }
    for (const ZService::Ptr &service : qAsConst(services)) {
        list.append(ZRegicacheEntry::Ptr(service.data()));
    }
    return list;
}

ZServiceGroup::List ZServiceGroup::groupEntries() const
{
    return d->groups;
}

ZService::List ZServiceGroup::serviceEntries() const
{
    return d->services;
}
