#ifndef ZSERVICEACTION_H
#define ZSERVICEACTION_H

#include "brix5service_export.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

class ZService;
class ZServiceActionPrivate;

/**
 * One extra action of a service: a "Desktop Action <name>" group of its
 * desktop file, or a separator where the "Actions" list holds
 * "_SEPARATOR_". Implicitly shared; storable in a QVariant.
 */
class BRIX5SERVICE_EXPORT ZServiceAction
{
public:
    /** An empty action: no name, no service. */
    ZServiceAction();
    ZServiceAction(const QString &name,
                   const QString &text,
                   const QString &icon,
                   const QString &exec,
                   bool noDisplay = false,
                   const QExplicitlySharedDataPointer<ZService> &service = QExplicitlySharedDataPointer<ZService>());
    ZServiceAction(const ZServiceAction &other);
    ZServiceAction &operator=(const ZServiceAction &other);
    ~ZServiceAction();

    /** The action's name in its desktop file ("_separator_" for a separator). */
    QString name() const;
    /** The text to show (the group's "Name"). */
    QString text() const;
    QString icon() const;
    QString exec() const;
    bool noDisplay() const;
    bool isSeparator() const;
    /** The service the action belongs to; null for an action made on its own. */
    QExplicitlySharedDataPointer<ZService> service() const;

    /** A value the caller attaches (for example a tag telling built-in actions apart). */
    QVariant data() const;
    void setData(const QVariant &data);

private:
    QSharedDataPointer<ZServiceActionPrivate> d;
};

Q_DECLARE_METATYPE(ZServiceAction)

#endif
