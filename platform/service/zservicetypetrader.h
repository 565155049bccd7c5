#ifndef ZSERVICETYPETRADER_H
#define ZSERVICETYPETRADER_H

#include "brix5service_export.h"
#include "zservice.h"

/**
 * All services of a service type ("Application", or a legacy type such as
 * "ThumbCreator"), by "X-Oprel-InitialPreference" (highest first) and
 * entry path.
 *
 * A constraint narrows the answer. It is made of terms joined by "and":
 * "exist X" (the service has the property X), "not exist X",
 * "X == 'v'" (the property as text is v) and "'v' in X" (the property as a
 * list holds v). Any other text is refused with a warning and an empty
 * answer.
 */
class BRIX5SERVICE_EXPORT ZServiceTypeTrader
{
public:
    static ZServiceTypeTrader *self();

    ZService::List query(const QString &serviceType, const QString &constraint = QString()) const;
    /** The first service of the type, or null. */
    ZService::Ptr preferredService(const QString &serviceType) const;

    /**
     * The services of @p list that satisfy @p constraint, in their order;
     * empty, with a warning, when the constraint cannot be read.
     */
    static ZService::List applyConstraints(const ZService::List &list, const QString &constraint);

private:
    ZServiceTypeTrader() = default;
    Q_DISABLE_COPY(ZServiceTypeTrader)
};

#endif
