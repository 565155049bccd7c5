/*
 * Answers application queries from the service registry's current snapshot, narrowed by an
 * optional filter; preferredService() takes the first entry of the unfiltered MIME type query.
 */
#include "zapplicationtrader.h"
#include "zserviceregistry_p.h"

#include <algorithm>

namespace
{
ZService::List filtered(ZService::List list, const ZApplicationTrader::FilterFunc &filter)
{
    if (filter) {
        // remove_if keeps the order of the services that stay, so filtering doesn't disturb the
        // registry's ranking.
        list.erase(std::remove_if(list.begin(), list.end(), [&filter](const ZService::Ptr &service) {
                       return !filter(service);
                   }),
                   list.end());
    }
    return list;
}
}

ZService::List ZApplicationTrader::query(const FilterFunc &filter)
{
    return filtered(ZServiceRegistry::instance()->snapshot()->applications(), filter);
}

ZService::List ZApplicationTrader::queryByMimeType(const QString &mimeType, const FilterFunc &filter)
{
    return filtered(ZServiceRegistry::instance()->snapshot()->applicationsForMimeType(mimeType), filter);
}

ZService::Ptr ZApplicationTrader::preferredService(const QString &mimeType)
{
    const ZService::List list = queryByMimeType(mimeType);
    // No application for the type gives an empty Ptr, which callers must check for.
    return list.isEmpty() ? ZService::Ptr() : list.first();
}
