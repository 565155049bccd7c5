/*
 * Holds the values of one service action behind a shared pointer and hands them out through plain
 * getters. Copies share one data block until setData() writes through one of them, which then gets
 * its own block, so a tag set on one copy does not reach the others.
 */
#include "zserviceaction.h"
#include "zservice.h"

class ZServiceActionPrivate : public QSharedData
{
public:
    QString name;
    QString text;
    QString icon;
    QString exec;
    bool noDisplay = false;
    ZService::Ptr service;
    QVariant data;
};

ZServiceAction::ZServiceAction()
    : d(new ZServiceActionPrivate)
{
}

ZServiceAction::ZServiceAction(const QString &name,
                               const QString &text,
                               const QString &icon,
                               const QString &exec,
                               bool noDisplay,
                               const QExplicitlySharedDataPointer<ZService> &service)
    : d(new ZServiceActionPrivate)
{
    d->name = name;
    d->text = text;
    d->icon = icon;
    d->exec = exec;
    d->noDisplay = noDisplay;
    d->service = service;
}

// Defined here, where ZServiceActionPrivate is complete; QSharedDataPointer needs that to copy and
// delete it.
ZServiceAction::ZServiceAction(const ZServiceAction &other) = default;
ZServiceAction &ZServiceAction::operator=(const ZServiceAction &other) = default;
ZServiceAction::~ZServiceAction() = default;

QString ZServiceAction::name() const
{
    return d->name;
}

QString ZServiceAction::text() const
{
    return d->text;
}

QString ZServiceAction::icon() const
{
    return d->icon;
}

QString ZServiceAction::exec() const
{
    return d->exec;
}

bool ZServiceAction::noDisplay() const
{
    return d->noDisplay;
}

// The match is exact and case-sensitive: "_separator_" is a separator, "_SEPARATOR_" would be an
// ordinary name.
bool ZServiceAction::isSeparator() const
{
    return d->name == QLatin1String("_separator_");
}

QExplicitlySharedDataPointer<ZService> ZServiceAction::service() const
{
    return d->service;
}

QVariant ZServiceAction::data() const
{
    return d->data;
}

void ZServiceAction::setData(const QVariant &data)
{
    d->data = data;
}
