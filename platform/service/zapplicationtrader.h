#ifndef ZAPPLICATIONTRADER_H
#define ZAPPLICATIONTRADER_H

#include "brix5service_export.h"
#include "zservice.h"

/** Which applications handle a MIME type, in the user's order of preference. */
namespace ZApplicationTrader
{
/**
 * The user's preferred application for @p mimeType (also for the
 * "x-scheme-handler/<scheme>" types), or null when there is none. Null
 * always, until this platform has a service registry.
 */
BRIX5SERVICE_EXPORT ZService::Ptr preferredService(const QString &mimeType);
}

#endif
