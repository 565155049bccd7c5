/*
 * Answers service queries by taking the registry's current snapshot, picking the services of one
 * type and keeping, in the same order, those that satisfy a constraint text parsed once per query.
 */
#include "zservicetypetrader.h"
#include "zservicedebug_p.h"
#include "zserviceregistry_p.h"
#include "ztraderconstraint_p.h"

ZServiceTypeTrader *ZServiceTypeTrader::self()
{
    static ZServiceTypeTrader trader;
    return &trader;
}

ZService::List ZServiceTypeTrader::query(const QString &serviceType, const QString &constraint) const
{
    return applyConstraints(ZServiceRegistry::instance()->snapshot()->servicesOfType(serviceType), constraint);
}

ZService::Ptr ZServiceTypeTrader::preferredService(const QString &serviceType) const
{
    // Without a constraint the list comes back unfiltered, so its first entry is the one the
    // snapshot ranks highest.
    const ZService::List list = query(serviceType);
    return list.isEmpty() ? ZService::Ptr() : list.first();
}

ZService::List ZServiceTypeTrader::applyConstraints(const ZService::List &list, const QString &constraint)
{
    // A blank constraint gives the list back as it is, null entries included; the loop below drops
    // those.
    if (constraint.trimmed().isEmpty()) {
        return list;
    }
    const ZTraderConstraint parsed(constraint);
    if (!parsed.isValid()) {
        qCWarning(BRIX_SERVICE_LOG) << "Cannot read the trader constraint" << constraint << "-" << qPrintable(parsed.errorString());
        return {};
    }
    ZService::List result;
    for (const ZService::Ptr &service : list) {
        if (service && parsed.matches(*service)) {
            result.append(service);
        }
    }
    return result;
}
