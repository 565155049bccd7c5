#ifndef ZMIMETYPETRADER_H
#define ZMIMETYPETRADER_H

#include "brix5service_export.h"
#include "zservice.h"

/**
 * The services of a service type that handle a MIME type.
 *
 * For "Application" these are ZApplicationTrader::queryByMimeType(); for
 * other types the legacy services of that type that list the MIME type (or
 * a parent type, or its whole media type: "image/" and an asterisk), those listing it
 * directly first, each part by "X-Oprel-InitialPreference" and name. The
 * constraint is the one ZServiceTypeTrader describes.
 */
class BRIX5SERVICE_EXPORT ZMimeTypeTrader
{
public:
    static ZMimeTypeTrader *self();

    ZService::List query(const QString &mimeType,
                         const QString &serviceType = QStringLiteral("Application"),
                         const QString &constraint = QString()) const;
    /** The first service that query() gives without a constraint, or null. */
    ZService::Ptr preferredService(const QString &mimeType, const QString &serviceType = QStringLiteral("Application")) const;

private:
    ZMimeTypeTrader() = default;
    Q_DISABLE_COPY(ZMimeTypeTrader)
};

#endif
