#ifndef ZSERVICE_H
#define ZSERVICE_H

#include "brix5service_export.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

/**
 * An installed application or service.
 *
 * Deliberately minimal for now: this platform has no service registry yet,
 * so a service is only ever made ad hoc from a name, an Exec line and an
 * icon; lookups that would find installed services answer null. The rest
 * of the interface grows with the registry.
 */
class BRIX5SERVICE_EXPORT ZService : public QSharedData
{
public:
    /** Shared handle; a null pointer means "no service". */
    using Ptr = QExplicitlySharedDataPointer<ZService>;

    ZService(const QString &name, const QString &exec, const QString &icon);
    ~ZService();

    /** False for a service without an Exec line: there is nothing to start. */
    bool isValid() const;
    QString name() const;
    QString exec() const;
    QString icon() const;
    /** Changes this object only, never an installed service. */
    void setExec(const QString &exec);

private:
    QString m_name;
    QString m_exec;
    QString m_icon;
};

#endif
