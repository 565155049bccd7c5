/*
 * Answers MIME type queries from the registry's current snapshot: query() takes the matching
 * services in the order the snapshot gives them and puts them through the constraint, and
 * preferredService() takes the head of that list.
 */
#include "zmimetypetrader.h"
#include "zserviceregistry_p.h"
#include "zservicetypetrader.h"

ZMimeTypeTrader *ZMimeTypeTrader::self()
{
    static ZMimeTypeTrader trader;
    return &trader;
}

ZService::List ZMimeTypeTrader::query(const QString &mimeType, const QString &serviceType, const QString &constraint) const
{
    const ZService::List list = ZServiceRegistry::instance()->snapshot()->servicesForMimeType(mimeType, serviceType);
    return ZServiceTypeTrader::applyConstraints(list, constraint);
}

ZService::Ptr ZMimeTypeTrader::preferredService(const QString &mimeType, const QString &serviceType) const
{
    const ZService::List list = query(mimeType, serviceType);
    return list.isEmpty() ? ZService::Ptr() : list.first();
}
