#ifndef ZPLUGININFO_H
#define ZPLUGININFO_H

#include "brix5service_export.h"
#include "zservice.h"

#include <QSharedDataPointer>

class ZPluginInfoPrivate;
class ZPluginMetaData;

/**
 * Plug-in metadata of a legacy service: a service of the registry whose
 * desktop file names a plug-in library ("X-Oprel-Library"). Invalid for
 * anything else, so callers fall back to reading the desktop file.
 */
class BRIX5SERVICE_EXPORT ZPluginInfo
{
public:
    ZPluginInfo();
    explicit ZPluginInfo(const ZService::Ptr &service);
    ZPluginInfo(const ZPluginInfo &other);
    ZPluginInfo &operator=(const ZPluginInfo &other);
    ~ZPluginInfo();

    bool isValid() const;
    /** The desktop entry name, which is the plug-in id. */
    QString pluginName() const;
    QString name() const;
    QString comment() const;
    QString icon() const;
    QString libraryPath() const;
    ZService::Ptr service() const;

    /**
     * The metadata as a plug-in would carry it: "BrixPlugin" with "Id",
     * "Name", "Description", "Icon", "MimeTypes" and "ServiceTypes", and
     * every other property of the desktop group at the top level. The
     * file name is the library. Invalid for an invalid info.
     */
    ZPluginMetaData toMetaData() const;

private:
    QSharedDataPointer<ZPluginInfoPrivate> d;
};

#endif
