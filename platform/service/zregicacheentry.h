#ifndef ZREGICACHEENTRY_H
#define ZREGICACHEENTRY_H

#include "brix5service_export.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QVariant>

/** The kinds of registry entries, as isType() names them. */
enum ZRegicacheType {
    ZST_ZService = 1,
    ZST_ZServiceGroup = 7,
};

/**
 * What services and service groups have in common: a name, the path of
 * the entry in the registry, and properties read from its file.
 *
 * Entries are handed out in shared pointers; each lookup gives the caller
 * its own object, so changing one (ZService::setExec()) never changes
 * what other callers or later lookups see.
 */
class BRIX5SERVICE_EXPORT ZRegicacheEntry : public QSharedData
{
public:
    using Ptr = QExplicitlySharedDataPointer<ZRegicacheEntry>;
    using List = QList<Ptr>;

    virtual ~ZRegicacheEntry();

    virtual ZRegicacheType type() const = 0;
    bool isType(ZRegicacheType t) const
    {
        return type() == t;
    }

    virtual QString name() const = 0;
    /**
     * Where the entry comes from: the absolute path of an application's
     * desktop file, the path of a legacy service below its "zservices5"
     * folder, the relative path of a group ("Development/", the root "").
     */
    virtual QString entryPath() const = 0;
    virtual bool isValid() const = 0;
    /** The value of a property; an invalid QVariant when there is none. */
    virtual QVariant property(const QString &name) const = 0;
    virtual QStringList propertyNames() const = 0;

protected:
    ZRegicacheEntry();
    ZRegicacheEntry(const ZRegicacheEntry &other);

private:
    ZRegicacheEntry &operator=(const ZRegicacheEntry &) = delete;
};

#endif
